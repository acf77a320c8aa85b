#pragma once

#include <memory>

#include "engine/tile_manager.h"
#include "kernel/missions/mission_manager.h"
#include "kernel/world/map.h"

namespace cx_knl {
class Mission;
}

namespace cx_test {

// A running mission on a floor of `w` x `h` x `levels` (see floorMap) with
// `peds` civilians standing on random points within 12 tiles of the map's
// middle, the first of them our squad's member 0 at the very middle, and the
// navigation graph built: the crowd a frame of the gameplay view shows.
// The same seed gives the same crowd.
struct CrowdedFloor {
    CrowdedFloor(int w, int h, int levels, int peds, unsigned int seed = 7);

    std::unique_ptr<cx_eng::TileManager> tiles;
    std::unique_ptr<cx_knl::Map> map;
    // The peds look the mission up through its manager.
    cx_knl::MissionManager manager;
    cx_knl::Mission *mission = nullptr;
};

} // namespace cx_test
