#pragma once

// Writing a mission back as a level file: the pieces of the exporter that
// stand on their own (MissionManager::exportMissionToBinary and
// save_level_data are the entry points).

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "kernel/missions/level_data.h"

namespace cx_knl::LevelExport {

// The four points inside a tile that squad agents sharing it are spread to.
struct SubTileOffset {
    int x;
    int y;
};
inline constexpr SubTileOffset kSubTileSpread[4] = {{64, 64}, {192, 192}, {192, 64}, {64, 192}};

// Health a new static record gets, by type.
uint16_t newStaticHealth(uint8_t type);
// Speed byte a new car record gets, by type.
uint8_t newCarSpeed(uint8_t type);

// Clears and rebuilds the 128 × 128 tile index and the column links of every
// object record: peds, then cars, statics and weapons, each pushed in front
// of its column. Records beyond tile 127 are left out of the index.
void rebuildSpatialMapLinks(LevelData::LevelDataAll &level);

// Replaces the file at `path` with `bytes` through a temporary file beside it
// and a rename, so that a failed write leaves the old file as it was. False,
// with the reason in `why` and no temporary file left, on any failure;
// `opened` tells whether the temporary file could be made at all.
bool replaceFileContents(const std::filesystem::path &path, std::span<const uint8_t> bytes,
                         std::string &why, bool &opened);

} // namespace cx_knl::LevelExport
