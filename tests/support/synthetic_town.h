#pragma once

// The synthetic data set's town loaded as a mission loads its map, for
// tests that play on it.

#include <memory>
#include <string>

#include "engine/tile_manager.h"
#include "kernel/missions/mission_manager.h"
#include "kernel/world/map.h"

namespace cx_test {

// Fills the owners with the town's tiles, its map and a mission manager
// whose current mission stands on the map; false with the reason otherwise.
// The manager must be destroyed before the map and the tiles.
bool loadSyntheticTown(std::unique_ptr<cx_eng::TileManager> &tiles,
                       std::unique_ptr<cx_knl::Map> &map,
                       std::unique_ptr<cx_knl::MissionManager> &manager, std::string *failure);

} // namespace cx_test
