#include "kernel/missions/mission_manager.h"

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
    mission_.reset();
}

} // namespace cx_knl
