#include "kernel/missions/mission_manager.h"

#include "kernel/missions/agent.h"
#include "kernel/missions/agent_manager.h"
#include "kernel/peds/ped_instance.h"
#include "kernel/world/squad.h"
#include "kernel/world/weapon_instance.h"

namespace cx_knl {

MissionManager::MissionManager(cx_eng::TileManager *tileManager) : mapManager_(tileManager) {}

// The mission goes before the maps it stands on.
MissionManager::~MissionManager() {
    destroyMission();
}

Mission *MissionManager::currentMission() {
    const MissionManager *manager = singletonIfAny();
    return manager != nullptr ? manager->mission() : nullptr;
}

Mission *MissionManager::setMission(std::unique_ptr<Mission> mission) {
    destroyMission();
    mission_ = std::move(mission);
    return mission_.get();
}

void MissionManager::destroyMission() {
    if (mission_ != nullptr) {
        destroyHeldWeapons(*mission_);
    }
    mission_.reset();
}

void MissionManager::destroyHeldWeapons(Mission &mission) {
    // A shot in progress still names its weapon and lets go of it when its
    // action goes: end those actions before any weapon is deleted.
    for (PedInstance *ped : mission.peds()) {
        if (ped != nullptr) {
            ped->destroyUseWeaponAction();
        }
    }
    for (PedInstance *ped : mission.peds()) {
        if (ped == nullptr) {
            continue;
        }
        ped->deselectWeapon();
        while (ped->numWeapons() > 0) {
            delete ped->removeWeaponAtIndex(0);
        }
    }
}

void MissionManager::returnSquadWeapons(Mission &mission) {
    const AgentManager *roster = AgentManager::singletonIfAny();
    if (roster == nullptr) {
        return;
    }
    // A ped of ours is made from the squad record of its slot and carries
    // that slot as its id, squad member yet or not.
    for (PedInstance *ped : mission.peds()) {
        if (ped == nullptr || ped->isOurAgent() == 0 || ped->id() >= Squad::kMaxSlot) {
            continue;
        }
        if (Agent *agent = roster->squadMember(ped->id())) {
            ped->transferWeapons(*agent);
        }
    }
}

} // namespace cx_knl
