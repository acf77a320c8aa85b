#pragma once

#include <memory>

#include "kernel/missions/map_manager.h"
#include "kernel/missions/mission.h"
#include "utils/singleton.h"

namespace cx_eng {
class TileManager;
}

namespace cx_knl {

// Holds the running mission, if any, and the maps missions are built on.
class MissionManager : public Singleton<MissionManager> {
  public:
    explicit MissionManager(cx_eng::TileManager *tileManager);
    ~MissionManager() override;

    // Null outside a mission.
    Mission *mission() const { return mission_.get(); }
    // The running mission, or null when there is none or no manager at all:
    // objects that act on the mission then do nothing.
    static Mission *currentMission();

    // Makes a mission built elsewhere the current one; the previous one, if
    // any, is destroyed first.
    Mission *setMission(std::unique_ptr<Mission> mission);
    // Deletes the current mission with all its objects.
    void destroyMission();

    MapManager &mapManager() { return mapManager_; }

  private:
    MapManager mapManager_;
    std::unique_ptr<Mission> mission_;
};

} // namespace cx_knl
