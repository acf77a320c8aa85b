#pragma once

#include <cstdint>

namespace cx_knl::LevelData {

// The level file's reference to its map: the map number and the scroll
// limits, in half tiles.
struct MapInfos {
    uint16_t map = 0;
    uint16_t minX = 0;
    uint16_t minY = 0;
    uint16_t maxX = 0;
    uint16_t maxY = 0;
};

} // namespace cx_knl::LevelData
