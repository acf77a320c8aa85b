#pragma once

// A small running mission for tests: a map drawn as text, a mission made the
// current one, peds placed on it, navigation built, time advanced.

#include <memory>
#include <vector>

#include "engine/tile_manager.h"
#include "kernel/missions/mission.h"
#include "kernel/missions/mission_manager.h"
#include "kernel/peds/ped_instance.h"
#include "kernel/world/map.h"
#include "support/ascii_map.h"

namespace cx_test {

class Scene {
  public:
    // Creates the mission manager, which must not exist yet, and makes the
    // scene's mission its current one.
    explicit Scene(const AsciiMap &ascii);
    ~Scene();
    Scene(const Scene &) = delete;
    Scene &operator=(const Scene &) = delete;

    cx_knl::Mission &mission() { return *manager_->mission(); }
    cx_knl::Map &map() { return *map_; }
    cx_knl::MissionManager &missionManager() { return *manager_; }

    // A living ped, appended to the mission's peds; its group sub-id is its
    // type, as the mission loader gives it.
    cx_knl::PedInstance *addPed(cx_knl::PedInstance::PedType type, const cx_knl::TilePoint &pos,
                                bool ourAgent = false);
    // Builds the navigation graph from where the peds stand.
    bool buildNavigation();
    // Advances every ped of the mission by `ms`.
    void tick(unsigned int ms);

  private:
    // Destroyed bottom up: the mission first, then its peds, then the map
    // and its tiles.
    std::unique_ptr<cx_eng::TileManager> tiles_;
    std::unique_ptr<cx_knl::Map> map_;
    // The mission only points at its peds for now, so the scene keeps them.
    std::vector<std::unique_ptr<cx_knl::PedInstance>> peds_;
    std::unique_ptr<cx_knl::MissionManager> manager_;
};

} // namespace cx_test
