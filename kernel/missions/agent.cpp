#include "kernel/missions/agent.h"

#include "kernel/world/weapon_instance.h"

namespace cx_knl {

Agent::Agent(const char *name, bool female) : id_(agentCnt++), name_(name), female_(female) {}

Agent::~Agent() = default;

void Agent::destroyAllWeapons() {
    deselectWeapon();
    while (numWeapons() > 0) {
        delete removeWeaponAtIndex(0);
    }
}

} // namespace cx_knl
