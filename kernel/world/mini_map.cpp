#include "kernel/world/mini_map.h"

#include <array>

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
    colours_.reset();
    width_ = 0;
    height_ = 0;
    if (map == nullptr) {
        return false;
    }
    const int width = map->maxX();
    const int height = map->maxY();
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    colours_.reset(static_cast<uint8_t *>(std::malloc(count == 0 ? 1 : count)));
    if (!colours_) {
        Log::error(Log::k_FLG_MEM, "MiniMap", "MiniMap", "memory allocation failed");
        return false;
    }
    width_ = width;
    height_ = height;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            colours_[static_cast<size_t>(y) * width + x] =
                colourOfTileType(map->getTileTypeAt(x, y, 0));
        }
    }
    return true;
}

uint8_t MiniMap::getColourAt(int x, int y) const {
    if (!colours_ || x < 0 || x >= width_ || y < 0 || y >= height_) {
        return 0;
    }
    return colours_[static_cast<size_t>(y) * width_ + x];
}

} // namespace cx_knl
