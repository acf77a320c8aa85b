/*
 * Turns map files into cached Map objects. getMap returns a cached map by number. On a miss it
 * reads the file from the custom mission folder through getMapFromPath, or else from the data set.
 * In both cases the bytes go through buildMap, which calls parseMapFile (unpacking RNC data first)
 * and parseRaw, then adds one empty top level to each column and hands the tile ids to a new Map.
 * store puts the result in cache_, dropping any map of that number, and runs patchMap on it while
 * fixMaps_ is set. Every failure returns null with cx_utl::Error::errorMsg_ set.
 */
#include "kernel/missions/map_manager.h"

#include <algorithm>

#include <fmt/format.h>

#include "kernel/missions/mission_file_reader.h"
#include "utils/byte_reader.h"
#include "utils/error.h"
#include "utils/file.h"
#include "utils/log.h"
#include "utils/rnc.h"

namespace cx_knl {

namespace {

// An empty contents whose non-empty reason makes ok() false.
MapFileContents refused(std::string reason) {
    MapFileContents contents;
    contents.reason = std::move(reason);
    return contents;
}

// Reads a raw map. A 12-byte header holds width, height and levels as little-endian u32s, followed
// by one u32 per column giving, from the header's end, where that column's levels bytes start.
// Every size and offset is checked before tiles is allocated.
MapFileContents parseRaw(std::span<const uint8_t> bytes) {
    cx_utl::ByteReader reader(bytes);
    const uint32_t width = reader.u32le();
    const uint32_t height = reader.u32le();
    const uint32_t levels = reader.u32le();
    if (!reader.ok()) {
        return refused(fmt::format("map header cut short: {} bytes", bytes.size()));
    }
    if (width < 1 || width > MapManager::kMaxMapWidth || height < 1 ||
        height > MapManager::kMaxMapHeight || levels < 1 || levels > MapManager::kMaxMapLevels) {
        return refused(fmt::format("map size {} x {} x {} outside 1..{} x 1..{} x 1..{}", width,
                                   height, levels, MapManager::kMaxMapWidth,
                                   MapManager::kMaxMapHeight, MapManager::kMaxMapLevels));
    }
    const size_t columns = static_cast<size_t>(width) * height;
    // The count includes the empty top level that buildMap adds: 512 x 512 columns of 7 levels
    // give exactly kMaxMapCells, 2,097,152, and pass, while 8 levels give 2,359,296 and are
    // refused.
    if (columns * (levels + 1) > MapManager::kMaxMapCells) {
        return refused(
            fmt::format("map size {} x {} x {} is too large: its {} cells (with the level "
                        "on top) exceed the {} a map may have",
                        width, height, levels, columns * (levels + 1), MapManager::kMaxMapCells));
    }
    const size_t data = bytes.size() - MapManager::kHeaderSize;
    // Four bytes per column entry, which is 1 MiB for a 512 x 512 map.
    if (!reader.has(4 * columns)) {
        return refused(fmt::format("column table of {} entries runs past the data ({} bytes)",
                                   columns, bytes.size()));
    }
    for (size_t c = 0; c < columns; ++c) {
        const size_t offset = reader.u32le();
        // Written as two comparisons so that offset + levels cannot overflow: with 100 data bytes
        // and 12 levels, offset 88 passes and 89 is refused.
        if (offset > data || levels > data - offset) {
            return refused(fmt::format("column ({}, {}) at offset {} runs past the data ({} bytes)",
                                       c % width, c / width, offset, bytes.size()));
        }
    }

    MapFileContents contents;
    contents.width = static_cast<int>(width);
    contents.height = static_cast<int>(height);
    contents.levels = static_cast<int>(levels);
    contents.tiles.resize(columns * levels);
    // Goes back to the column table for a second pass, now that every offset is known to fit.
    reader.seek(MapManager::kHeaderSize);
    for (size_t c = 0; c < columns; ++c) {
        const size_t offset = reader.u32le();
        const auto column = bytes.subspan(MapManager::kHeaderSize + offset, levels);
        std::copy(column.begin(), column.end(), contents.tiles.begin() + c * levels);
    }
    return contents;
}

// The largest map file: the header, every column's offset and its own tiles.
constexpr size_t kMaxFileSize =
    MapManager::kHeaderSize +
    4 * static_cast<size_t>(MapManager::kMaxMapWidth) * MapManager::kMaxMapHeight +
    MapManager::kMaxMapCells;

} // namespace

MapManager::MapManager(cx_eng::TileManager *tileManager) : tileManager_(tileManager) {}

MapManager::~MapManager() = default;

void MapManager::clearCache() {
    cache_.clear();
}

// Hands map to cache_, which destroys any map it replaces, and returns the cached pointer; that
// pointer lives until clearCache or the next replacement. Patching comes after storing because
// patchMap finds the map through cache_.
Map *MapManager::store(unsigned short mapNumber, std::unique_ptr<Map> map) {
    if (!map) {
        return nullptr;
    }
    Map *stored = (cache_[mapNumber] = std::move(map)).get();
    if (fixMaps_) {
        patchMap(mapNumber);
    }
    return stored;
}

// A cache hit is returned even when a file has changed since; only a miss reads anything.
Map *MapManager::getMap(const LevelData::MapInfos &infos) {
    if (auto it = cache_.find(infos.map); it != cache_.end()) {
        return it->second.get();
    }
    const std::string name = fmt::format("map{:02}.dat", infos.map);
    // A folder's file is final: when it fails, the data set's is not tried.
    if (const auto custom = findMissionFile(missionDir_, name)) {
        return getMapFromPath(custom->string(), infos);
    }
    const MissionFile file = readDataSetFile(name);
    if (!file.ok()) {
        // A missing file is the caller's to log; a damaged one is ours.
        if (file.found) {
            Log::error(Log::k_FLG_IO, "MapManager", "getMap", file.reason);
            cx_utl::Error::errorMsg_ = fmt::format("The map file is damaged: {}", file.reason);
        } else {
            cx_utl::Error::errorMsg_ = fmt::format("The map file {} was not found.", name);
        }
        return nullptr;
    }
    // A null from createMap leaves the cache as it was.
    return store(infos.map, createMap(infos.map, file.data.get(), file.size, infos));
}

Map *MapManager::getMapFromPath(const std::string &path, const LevelData::MapInfos &infos) {
    // Capped at kMaxFileSize, 3,145,740 bytes: the header, a 1 MiB column table and kMaxMapCells
    // tiles.
    const MissionFile file = readMissionFile(path, kMaxFileSize);
    if (!file.ok()) {
        const std::string why = file.found ? fmt::format("The map file is damaged: {}", file.reason)
                                           : fmt::format("Failed to open map file {}", path);
        Log::error(Log::k_FLG_IO, "MapManager", "getMapFromPath", why);
        cx_utl::Error::errorMsg_ = why;
        return nullptr;
    }
    // Missions may still stand on the cached map: it goes only once its
    // replacement is whole.
    std::unique_ptr<Map> map = buildMap(infos.map, file.data.get(), file.size, infos, path);
    if (!map) {
        return nullptr;
    }
    return store(infos.map, std::move(map));
}

// Only maps 91 and 39 are touched: three cells of map 91 and a 3 x 5 block of map 39 go through
// Map::patchMap.
void MapManager::patchMap(unsigned short mapNumber) {
    auto it = cache_.find(mapNumber);
    if (it == cache_.end()) {
        return;
    }
    Map &map = *it->second;
    // Cells outside a map of an unexpected size are skipped by Map::patchMap.
    if (mapNumber == 91) {
        for (int y = 27; y <= 29; ++y) {
            map.patchMap(49, y, 2, 0);
        }
    } else if (mapNumber == 39) {
        for (int x = 60; x <= 62; ++x) {
            for (int y = 63; y <= 67; ++y) {
                map.patchMap(x, y, 1, 39);
            }
        }
    }
}

bool MapManager::loadPalette(int paletteId) {
    return tileManager_ != nullptr && tileManager_->setPalette(paletteId);
}

MapFileContents MapManager::parseMapFile(std::span<const uint8_t> bytes) {
    if (!rnc::isRncCompressed(bytes.data(), bytes.size())) {
        return parseRaw(bytes);
    }
    unsigned long length = 0;
    // The packed length comes from the RNC header, so the size limit below is checked before any
    // buffer is allocated.
    if (rnc::unpackedLength(bytes.data(), bytes.size(), length) != 0) {
        return refused("packed map header cut short");
    }
    if (length == 0 || length > kMaxFileSize) {
        return refused(fmt::format("packed map of {} bytes: not a map's size", length));
    }
    std::vector<uint8_t> unpacked(length);
    unsigned long done = 0;
    const rnc::RncRetCode code = rnc::unpack(bytes.data(), bytes.size(), unpacked.data(), done);
    if (code != rnc::kNoError) {
        return refused(fmt::format("packed map: {}", rnc::errorString(code)));
    }
    // Keeps only the bytes that unpack produced, so parseRaw measures against those.
    unpacked.resize(done);
    return parseRaw(unpacked);
}

std::unique_ptr<Map> MapManager::createMap(unsigned short mapNumber, const unsigned char *data,
                                           size_t length, const LevelData::MapInfos &infos) const {
    // The reason names the data set's file, for example map09.dat for map 9.
    return buildMap(mapNumber, data, length, infos, fmt::format("map{:02}.dat", mapNumber));
}

std::unique_ptr<Map> MapManager::buildMap(unsigned short mapNumber, const unsigned char *data,
                                          size_t length, const LevelData::MapInfos &infos,
                                          const std::string &fileName) const {
    // A null data pointer becomes an empty span, which parseRaw refuses as a short header.
    const MapFileContents contents = parseMapFile(
        data != nullptr ? std::span<const uint8_t>(data, length) : std::span<const uint8_t>());
    if (!contents.ok()) {
        Log::error(Log::k_FLG_IO, "MapManager", "createMap",
                   fmt::format("Map {}: {}", mapNumber, contents.reason));
        cx_utl::Error::errorMsg_ =
            fmt::format("The map file {} is damaged: {}", fileName, contents.reason);
        return nullptr;
    }
    // Tile ids, not tile pointers, on the way: a large map's cells would
    // cost eight bytes each here.
    const int levels = contents.levels + 1;
    const size_t columns = static_cast<size_t>(contents.width) * contents.height;
    // Each column gains one zero level on top: with 12 stored levels, column c copies bytes c * 12
    // to c * 12 + 11 into c * 13 onward and leaves byte c * 13 + 12 at zero.
    std::vector<uint8_t> ids(columns * levels, 0);
    for (size_t c = 0; c < columns; ++c) {
        std::copy_n(contents.tiles.begin() + static_cast<std::ptrdiff_t>(c * contents.levels),
                    contents.levels, ids.begin() + static_cast<std::ptrdiff_t>(c * levels));
    }
    auto map = std::make_unique<Map>(tileManager_, mapNumber);
    map->setTileIds(contents.width, contents.height, levels, ids);
    // Scroll limits are the reference's values halved by shifting: minX 40 becomes 20, and an odd
    // 41 also gives 20.
    map->setScrollLimits({infos.minX >> 1, infos.minY >> 1}, {infos.maxX >> 1, infos.maxY >> 1});
    return map;
}

} // namespace cx_knl
