#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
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

// Reads map files into maps of the tile manager's tiles and keeps them, by
// map number, until the cache is cleared between missions.
class MapManager {
  public:
    static constexpr int kMaxMapWidth = 512;
    static constexpr int kMaxMapHeight = 512;
    static constexpr int kMaxMapLevels = 64;
    // Cells of the built map (with its empty top level) at most. A mission's
    // navigation graph costs some 30 bytes and a flood step a cell, so a file
    // of a few kilobytes naming the widest and tallest map at once would cost
    // half a gigabyte and seconds of work; the data set's maps hold about
    // 128 x 128 columns of 12 levels, a tenth of this.
    static constexpr size_t kMaxMapCells = size_t{512} * 512 * 8;
    static constexpr size_t kHeaderSize = 12;

    struct Size {
        int width;
        int height;
        int levels; // stored per column
    };
    // The largest map the reader takes at the greatest width and depth.
    static constexpr Size largestMapSize() {
        return {kMaxMapWidth, kMaxMapHeight,
                static_cast<int>(kMaxMapCells / (size_t{kMaxMapWidth} * kMaxMapHeight)) - 1};
    }

    explicit MapManager(cx_eng::TileManager *tileManager);
    ~MapManager();
    MapManager(const MapManager &) = delete;
    MapManager &operator=(const MapManager &) = delete;

    // The map of the reference's number: cached, from the custom mission
    // folder when it holds the file, else from the data set. Null on failure.
    Map *getMap(const LevelData::MapInfos &infos);
    // Loads the file at `path` under the reference's number, replacing a
    // cached map of that number.
    Map *getMapFromPath(const std::string &path, const LevelData::MapInfos &infos);
    void clearCache();
    // Mends known faults of the cached map of that number.
    void patchMap(unsigned short mapNumber);
    bool loadPalette(int paletteId);

    // Decodes a map file, raw or RNC-packed. Sizes, offsets and columns are
    // checked against the data before anything is allocated.
    static MapFileContents parseMapFile(std::span<const uint8_t> bytes);

    // A new map from the bytes of a map file, or null, with the reason
    // logged, when they are not one.
    std::unique_ptr<Map> createMap(unsigned short mapNumber, const unsigned char *data,
                                   size_t length, const LevelData::MapInfos &infos) const;

    // Where custom missions are read from; empty for the data set only.
    std::string missionDir_;
    // Whether known faults of the data set's maps are mended on loading.
    bool fixMaps_ = true;

  private:
    // createMap for the file of that name or path, which its reason names.
    std::unique_ptr<Map> buildMap(unsigned short mapNumber, const unsigned char *data,
                                  size_t length, const LevelData::MapInfos &infos,
                                  const std::string &fileName) const;
    Map *store(unsigned short mapNumber, std::unique_ptr<Map> map);

    std::map<unsigned short, std::unique_ptr<Map>> cache_;
    cx_eng::TileManager *tileManager_; // not owned
};

} // namespace cx_knl
