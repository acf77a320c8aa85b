#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/tile_manager.h"
#include "kernel/missions/level_data.h"
#include "kernel/world/map.h"

namespace cx_knl {

// The tile numbers of a map file, or why the file cannot be one.
struct MapFileContents {
    int width = 0;
    int height = 0;
    // Levels stored per column; the map gets one more, empty, on top.
    int levels = 0;
    // Cell (x, y, z) at (y * width + x) * levels + z.
    std::vector<uint8_t> tiles;
    std::string reason;

    bool ok() const { return reason.empty(); }
};

// Reads map files into maps of the tile manager's tiles.
class MapManager {
  public:
    static constexpr int kMaxMapWidth = 512;
    static constexpr int kMaxMapHeight = 512;
    static constexpr int kMaxMapLevels = 64;
    static constexpr size_t kHeaderSize = 12;

    explicit MapManager(cx_eng::TileManager *tileManager);

    // Decodes a map file, raw or RNC-packed. Sizes, offsets and columns are
    // checked against the data before anything is allocated.
    static MapFileContents parseMapFile(std::span<const uint8_t> bytes);

    // A new map from the bytes of a map file, or null, with the reason
    // logged, when they are not one.
    std::unique_ptr<Map> createMap(unsigned short mapNumber, const unsigned char *data,
                                   size_t length, const LevelData::MapInfos &infos) const;

  private:
    cx_eng::TileManager *tileManager_; // not owned
};

} // namespace cx_knl
