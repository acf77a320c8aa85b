/*
 * Checks a data-set folder's structure: each fixed file is loaded through the data-set loader, its
 * size is checked against the format constants, and the offsets and indices inside it must stay in
 * range. Level and map files are then found by name, their headers checked and each level's map
 * reference matched to a listed map file. The first failure's text is returned; verifyOriginalData
 * turns it into a result, an optional message and a log line. Each block frees its files before
 * the next loads.
 */
#include "utils/file.h"

#include <algorithm>
#include <memory>
#include <string_view>
#include <system_error>

#include <fmt/format.h>

#include "utils/byte_reader.h"
#include "utils/data_set_format.h"
#include "utils/file_internal.h"
#include "utils/log.h"

// The structural check of a whole data-set folder.

namespace fs = std::filesystem;

namespace cx_utl {

using namespace file_internal;

namespace {

using namespace data_set;

// Limits of this check beyond the formats' own sizes.
constexpr size_t kMinGameSpriteTable = 300;
// Only the first 100 elements, 100 frames and 50 states are checked for range; later records are
// taken as they are.
constexpr size_t kMaxCheckedElements = 100;
constexpr size_t kMaxCheckedFrames = 100;
constexpr size_t kMaxCheckedStates = 50;

// Owns a loader buffer; unique_ptr<uint8_t[]> frees it with delete[], as the loader requires. The
// reader sees size bytes, not the closing zero.
struct Loaded {
    std::unique_ptr<uint8_t[]> data;
    size_t size = 0;
    explicit operator bool() const { return data != nullptr; }
    // A view only; it must not outlive the Loaded it came from.
    ByteReader reader() const { return ByteReader(data.get(), size); }
};

Loaded load(const fs::path &dir, const std::string &name) {
    Loaded loaded;
    loaded.data.reset(File::loadOriginalFileFromDir(dir, name, loaded.size));
    return loaded;
}

// Every sprite of a bank lies inside the bank's data.
bool spriteOffsetsInBounds(const Loaded &table, const Loaded &data) {
    ByteReader reader = table.reader();
    while (reader.remaining() >= kSpriteEntrySize) {
        // Widening to 64 bits keeps offset plus sprite size from wrapping. Width 10, height 4: (10
        // + 7) / 8 = 2 blocks per row, 4 * 2 * 5 = 40 bytes, so offset 100 needs 140 bytes of
        // data. A zero width or height is an empty sprite.
        const uint64_t offset = reader.u32le();
        const uint64_t w = reader.u8();
        const uint64_t h = reader.u8();
        if (w != 0 && h != 0 && offset + h * ((w + 7) / 8) * kSpriteBlockSize > data.size) {
            return false;
        }
    }
    return true;
}

// The first failure of the structural check, or an empty text.
std::string checkOriginalData(const fs::path &dir) {
    if (!isDirectory(dir)) {
        return "Data directory does not exist or is not a directory: " + dir.string();
    }

    {
        Loaded tiles = load(dir, "hblk01.dat");
        // A full index guarantees that the 1536 reads below stay inside the buffer.
        if (!tiles || tiles.size < kTileIndexSize) {
            return "Missing or invalid tile graphics: hblk01.dat";
        }
        ByteReader reader = tiles.reader();
        bool anySubtile = false;
        for (size_t i = 0; i < kTileIndexEntries; ++i) {
            const uint32_t offset = reader.u32le();
            if (offset < kTileIndexSize) {
                continue;
            }
            // Comparing offset with size first keeps the subtraction from wrapping. With 7000
            // bytes, offset 6800 leaves 200, short of a 320-byte subtile.
            if (offset > tiles.size || tiles.size - offset < kSubTileSize) {
                return "Tile subtile offset out of bounds in hblk01.dat";
            }
            anySubtile = true;
        }
        if (!anySubtile) {
            return "Tile graphics hblk01.dat has no valid subtiles";
        }
    }

    {
        Loaded columns = load(dir, "col01.dat");
        if (!columns || columns.size < kTileTypesSize) {
            return "Missing or invalid collision data: col01.dat";
        }
    }

    // Only palettes 1 and 4 are checked.
    for (const char *palette : {"hpal01.dat", "hpal04.dat"}) {
        Loaded loaded = load(dir, palette);
        if (!loaded || loaded.size < kPaletteSize) {
            return std::string("Missing or invalid palette file: ") + palette;
        }
    }

    {
        Loaded table = load(dir, "hspr-0.tab");
        Loaded data = load(dir, "hspr-0.dat");
        if (!table || !data || table.size == 0 || table.size % kSpriteEntrySize != 0 ||
            data.size == 0) {
            return "Missing or invalid gameplay sprites: hspr-0.dat / hspr-0.tab";
        }
        // 300 bytes are 50 entries of 6 bytes.
        if (table.size < kMinGameSpriteTable) {
            return "Gameplay sprite table contains unexpectedly few entries: hspr-0.tab";
        }
        if (!spriteOffsetsInBounds(table, data)) {
            return "Gameplay sprite offset out of bounds in hspr-0.dat";
        }
    }

    {
        Loaded table = load(dir, "mspr-0.tab");
        Loaded data = load(dir, "mspr-0.dat");
        if (!table || !data || table.size == 0 || table.size % kSpriteEntrySize != 0 ||
            data.size == 0) {
            return "Missing or invalid menu sprites: mspr-0.dat / mspr-0.tab";
        }
        if (!spriteOffsetsInBounds(table, data)) {
            return "Menu sprite offset out of bounds in mspr-0.dat";
        }
    }

    {
        Loaded elements = load(dir, "hele-0.ani");
        Loaded frames = load(dir, "hfra-0.ani");
        Loaded states = load(dir, "hsta-0.ani");
        if (!elements || !frames || !states || elements.size == 0 ||
            elements.size % kAnimElementSize != 0 || frames.size == 0 ||
            frames.size % kAnimFrameSize != 0 || states.size == 0 ||
            states.size % kAnimStateSize != 0) {
            return "Missing or invalid animation sequence files (*.ani)";
        }
        const size_t e = elements.size / kAnimElementSize;
        const size_t f = frames.size / kAnimFrameSize;
        const size_t s = states.size / kAnimStateSize;
        ByteReader reader = elements.reader();
        for (size_t i = 0; i < std::min(e, kMaxCheckedElements); ++i) {
            // The sizes are whole multiples of the record size, so each record view is complete;
            // the next-element index at byte 8 must name an element.
            ByteReader record = reader.sub(i * kAnimElementSize, kAnimElementSize);
            record.skip(kAnimElementNextOffset);
            if (record.u16le() >= e) {
                return "Animation element next-pointer out of range in hele-0.ani";
            }
        }
        reader = frames.reader();
        for (size_t i = 0; i < std::min(f, kMaxCheckedFrames); ++i) {
            ByteReader record = reader.sub(i * kAnimFrameSize, kAnimFrameSize);
            // Byte 0 names the frame's first element, byte 6 the next frame.
            const uint16_t first = record.u16le();
            record.seek(kAnimFrameNextOffset);
            const uint16_t next = record.u16le();
            if (first >= e || next >= f) {
                return "Animation frame pointer out of range in hfra-0.ani";
            }
        }
        reader = states.reader();
        for (size_t i = 0; i < std::min(s, kMaxCheckedStates); ++i) {
            // States are read in a row, 2 bytes each.
            if (reader.u16le() >= f) {
                return "Animation state frame index out of range in hsta-0.ani";
            }
        }
    }

    std::vector<std::string> levels;
    std::vector<std::string> maps;
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    for (fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
        std::error_code statusError;
        // An entry whose kind cannot be read counts as no regular file and is skipped.
        if (!it->is_regular_file(statusError)) {
            continue;
        }
        // The name is kept as found, for loading; only its lower-case copy is matched, so
        // "GAME01.DAT" counts as a level.
        const std::string fileName = it->path().filename().string();
        const std::string lower = asciiLower(fileName);
        if (isLevelFileName(lower)) {
            levels.push_back(fileName);
        } else if (isMapFileName(lower)) {
            maps.push_back(fileName);
        }
    }
    if (levels.empty()) {
        return "No mission level files (game*.dat) found in: " + dir.string();
    }
    if (maps.empty()) {
        return "No map files (map*.dat) found in: " + dir.string();
    }
    for (const std::string &level : levels) {
        Loaded loaded = load(dir, level);
        if (!loaded || loaded.size < kLevelFileMinSize) {
            return "Missing, corrupted, or truncated mission level data: " + level;
        }
        // Only the larger layout names a map, at byte 113960; 0 there names none.
        if (loaded.size >= kLevelFileWithMapRefSize) {
            ByteReader reader = loaded.reader();
            reader.seek(kLevelMapRefOffset);
            const uint16_t mapNumber = reader.u16le();
            if (mapNumber != 0) {
                // Map 3 gives "map03.dat", map 123 gives "map123.dat"; lower-casing the listed
                // names makes "MAP03.DAT" match as well.
                const std::string mapName = fmt::format("map{:02}.dat", mapNumber);
                const bool found = std::any_of(maps.begin(), maps.end(), [&](const auto &m) {
                    return asciiLower(m) == mapName;
                });
                if (!found) {
                    return fmt::format("Mission {} references missing map file: {}", level,
                                       mapName);
                }
            }
        }
    }
    for (const std::string &map : maps) {
        Loaded loaded = load(dir, map);
        if (!loaded || loaded.size < kMapHeaderSize) {
            return "Missing, corrupted, or truncated map data: " + map;
        }
        ByteReader reader = loaded.reader();
        // 64-bit values keep the product below from wrapping.
        const uint64_t width = reader.u32le();
        const uint64_t depth = reader.u32le();
        const uint64_t height = reader.u32le();
        if (width < 1 || width > kMapMaxWidth || depth < 1 || depth > kMapMaxDepth || height < 1 ||
            height > kMapMaxHeight) {
            return "Invalid map grid dimensions in: " + map;
        }
        // A 64 by 64 map needs 4096 columns × 4 bytes + 12 = 16396 bytes at least.
        if (loaded.size < width * depth * kMapColumnEntrySize + kMapHeaderSize) {
            return "Map tile index column table truncated in: " + map;
        }
    }
    return "";
}

} // namespace

bool File::verifyOriginalData(const fs::path &dir, std::string *error) {
    const std::string failure = checkOriginalData(dir);
    if (!failure.empty()) {
        // A null error pointer only drops the message; the failure is still logged.
        if (error != nullptr) {
            *error = failure;
        }
        Log::error(Log::k_FLG_IO, "File", "verifyOriginalData", failure);
        return false;
    }
    Log::info(Log::k_FLG_IO, "File", "verifyOriginalData",
              "Kallorine original data structural verification passed for directory: " +
                  dir.string());
    return true;
}

bool File::testOriginalData() {
    std::string failure;
    // Checks the data-set folder as currently set by setOriginalDataFolder or setFolders.
    const bool ok = verifyOriginalData(dataPath_, &failure);
    if (!ok) {
        Log::error(Log::k_FLG_IO, "File", "testOriginalData",
                   "Original Kallorine data verification failed: " + failure);
    }
    return ok;
}

} // namespace cx_utl
