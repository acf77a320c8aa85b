#pragma once

#include <cstdint>
#include <vector>

#include "engine/cx_color.h"
#include "kernel/world/tile_point.h"

namespace cx_knl {

struct FloodNode;

// One cell reached by a path search, with its index in the navigation grids.
struct FloodTile {
    int x = 0;
    int y = 0;
    int z = 0;
    uint32_t index = 0;
};

// The tiles one side of the flood reached in one expansion: a run of that
// side's tile list. 32 bits, as a side can pass 65535 cells on large maps.
struct FloodLevelRange {
    uint32_t first = 0;
    uint32_t count = 0;
};

// The lists of one search. The scratch grid holds only the search's own
// marks and levels; every cell the search marks is in one of the tile lists,
// which is how the grid is wiped afterwards without a whole-grid copy.
struct FloodSearch {
    static constexpr size_t kReserveTiles = 8192;
    static constexpr size_t kReserveLevels = 512;

    std::vector<FloodTile> baseTiles;
    std::vector<FloodTile> targetTiles;
    std::vector<FloodLevelRange> baseLevels;
    std::vector<FloodLevelRange> targetLevels;

    void reset() {
        baseTiles.clear();
        targetTiles.clear();
        baseLevels.clear();
        targetLevels.clear();
        baseTiles.reserve(kReserveTiles);
        targetTiles.reserve(kReserveTiles);
        baseLevels.reserve(kReserveLevels);
        targetLevels.reserve(kReserveLevels);
    }
};

} // namespace cx_knl
