/*
 * Builds a one-byte-per-column colour grid from the map. init first clears any earlier grid, then
 * sizes the grid to the map's x and y, and fills each column with the colour of its tile type at
 * level 0. Types outside the table colour 0, and getColourAt also answers 0 for any point not in
 * the grid.
 */
#include "kernel/world/mini_map.h"

#include <array>
#include <new>

#include "kernel/world/map.h"
#include "utils/log.h"

namespace cx_knl {

namespace {

// Colour by tile type: ground, slopes, roads and paving, water, walls.
constexpr std::array<uint8_t, 17> kColourByType = {8,  7, 7,  7,  7,  7,  10, 10, 10,
                                                   10, 0, 10, 15, 15, 10, 10, 0};

} // namespace

uint8_t MiniMap::colourOfTileType(int type) {
    return type >= 0 && type < static_cast<int>(kColourByType.size()) ? kColourByType[type] : 0;
}

bool MiniMap::init(Map *map) {
    // Cleared before the null check, so a failed init leaves an empty grid and every lookup yields
    // 0.
    colours_ = {};
    if (map == nullptr) {
        return false;
    }
    try {
        colours_ = Grid<uint8_t>(map->maxX(), map->maxY(), 1);
    } catch (const std::bad_alloc &) {
        Log::error(Log::k_FLG_MEM, "MiniMap", "MiniMap", "memory allocation failed");
        return false;
    }
    for (int y = 0; y < colours_.height(); ++y) {
        for (int x = 0; x < colours_.width(); ++x) {
            colours_.at(x, y) = colourOfTileType(map->getTileTypeAt(x, y, 0));
        }
    }
    return true;
}

uint8_t MiniMap::getColourAt(int x, int y) const {
    const uint8_t *colour = colours_.find(x, y);
    return colour != nullptr ? *colour : 0;
}

} // namespace cx_knl
