#pragma once

// The level file's 30-byte static record, as tests describe it.

#include <cstdint>
#include <vector>

#include "kernel/world/tile_point.h"

namespace cx_test {

struct StaticRecord {
    uint8_t subtype = 1;
    cx_knl::TilePoint pos{};
    uint8_t direction = 0;
    uint16_t firstAnim = 0;
    uint16_t frameIndex = 0;
    uint16_t currentAnim = 0;
    // Written into every byte the loader does not read.
    uint8_t filler = 0;
};

// Exactly 30 bytes.
std::vector<uint8_t> writeStaticRecord(const StaticRecord &record);

} // namespace cx_test
