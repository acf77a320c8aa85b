#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "engine/tile_manager.h"

namespace cx_test {

// A tile manager holding all 256 tiles, none drawn, with the given types
// (0 for the others).
std::unique_ptr<cx_eng::TileManager> typedTileManager(const std::map<int, uint8_t> &types = {});

} // namespace cx_test
