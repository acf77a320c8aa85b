#include "kernel/missions/mission_manager.h"

#include "kernel/peds/ped_instance.h"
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

} // namespace cx_knl
