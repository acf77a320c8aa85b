/*
 * Finds an enemy agent and a ped's shooting weapon in a running mission, for use by tests.
 */
#include "support/mission_peds.h"

#include "kernel/missions/mission.h"
#include "kernel/peds/ped_instance.h"
#include "kernel/world/weapon.h"
#include "kernel/world/weapon_instance.h"

namespace cx_test {

cx_knl::PedInstance *enemyAgent(cx_knl::Mission &mission) {
    cx_knl::PedInstance *found = nullptr;
    for (cx_knl::PedInstance *ped : mission.peds()) {
        if (ped->type() == cx_knl::PedInstance::kPedTypeAgent && ped->isOurAgent() == 0) {
            // The loop keeps going after a match, so the last matching ped in the mission's order
            // is the one returned.
            found = ped;
        }
    }
    return found;
}

std::optional<size_t> firstShootingWeapon(const cx_knl::PedInstance &ped) {
    for (size_t i = 0; i < ped.numWeapons(); ++i) {
        // Slots are checked in inventory order, and the first one whose weapon can shoot wins.
        if (ped.weapon(i)->getWeapon()->canShoot()) {
            return i;
        }
    }
    return std::nullopt;
}

} // namespace cx_test
