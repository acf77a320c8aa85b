#pragma once

#include <array>
#include <cstddef>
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

// A whole level record as the level file holds it; the mission keeps its own
// copy, which the enemy squads and the editing read and change.
struct LevelDataAll {
    static constexpr size_t kSize = 116010;
    std::array<uint8_t, kSize> bytes{};
};

} // namespace cx_knl::LevelData
