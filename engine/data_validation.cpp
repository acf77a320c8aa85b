/*
 * Checks that a folder holds usable original game data and reports the result per asset and as
 * one-line text. verifyDataDirectories runs seven checks in a fixed order: tiles, palettes, two
 * sprite banks, animations, collisions, then missions and maps. Each check loads files through
 * cx_utl::File, tests their sizes and the offsets or dimensions they contain, and returns an
 * AssetCheckItem whose missing flag tells an absent file from a damaged one and whose problemFile
 * names the file at fault. The items are then counted and the engine's bundled files are checked
 * for existence. makeSummary and describeProblem turn all this into a wide-string summary and, on
 * failure, one sentence about the first failed item. saveOriginalDataDirToCorvexConf stores a
 * chosen folder and its signature in the configuration file.
 */
#include "engine/data_validation.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>
#include <system_error>

#include "utils/byte_reader.h"
#include "utils/corvex_config.h"
#include "utils/data_set_format.h"
#include "utils/file.h"

namespace fs = std::filesystem;

namespace cx_eng {

namespace {

using namespace cx_utl::data_set;

// Least table sizes this check accepts: 51 and 11 sprites.
constexpr size_t kGameSpriteTableMin = 306;
constexpr size_t kMenuSpriteTableMin = 66;

constexpr const char *kFileNotFound = "File not found";
constexpr const char *kFilesMissing = "File(s) missing";

// A data-set file read through the foundation's loader (case variants, "-d"
// names and RNC unpacking included), freed when it goes out of scope.
struct LoadedFile {
    // Owns the loader's buffer, so every return path of a check frees its files. size stays 0 when
    // nothing loaded.
    std::unique_ptr<uint8_t[]> buffer;
    size_t size = 0;

    bool loaded() const { return buffer != nullptr; }
    std::span<const uint8_t> bytes() const { return {buffer.get(), size}; }
};

LoadedFile load(const fs::path &folder, const std::string &name) {
    size_t length = 0;
    uint8_t *data = cx_utl::File::loadOriginalFileFromDir(folder, name, length);
    LoadedFile file;
    file.buffer.reset(data);
    file.size = data != nullptr ? length : 0;
    return file;
}

// Only ASCII A to Z are lowered and all other bytes pass unchanged, so the result does not depend
// on the locale.
std::string toLowerAscii(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    });
    return text;
}

AssetCheckItem makeItem(const char *title, const char *file) {
    AssetCheckItem item;
    item.title = title;
    item.file = file;
    return item;
}

AssetCheckItem checkTiles(const fs::path &folder) {
    AssetCheckItem item = makeItem("Tile Graphics (hblk01.dat)", "hblk01.dat");
    // Set before any test so that each failure names hblk01.dat, and cleared once the file passes.
    item.problemFile = "hblk01.dat";
    LoadedFile tiles = load(folder, "hblk01.dat");
    if (!tiles.loaded()) {
        item.message = kFileNotFound;
        item.missing = true;
        return item;
    }
    if (tiles.size < kTileIndexSize) {
        item.message = "Corrupted tile data";
        return item;
    }
    // Offsets below the index mark empty subtiles (the tile reader treats them
    // as signed), so only the ones pointing past the index must hold a subtile.
    cx_utl::ByteReader reader(tiles.bytes());
    bool anySubTile = false;
    bool inBounds = true;
    // An offset at or past the index must leave room for a whole subtile, so an offset above the
    // size minus kSubTileSize fails. A file whose offsets all fall below the index holds no
    // subtile and is refused as well.
    for (size_t i = 0; i < kTileIndexEntries; ++i) {
        int64_t offset = reader.s32le();
        if (offset >= static_cast<int64_t>(kTileIndexSize)) {
            anySubTile = true;
            if (static_cast<uint64_t>(offset) > tiles.size - kSubTileSize) {
                inBounds = false;
            }
        }
    }
    if (!inBounds || !anySubTile) {
        item.message = "Corrupted subtile index table";
        return item;
    }
    item.ok = true;
    item.problemFile.clear();
    item.message = "Verified format (256 tiles, 1536 subtiles)";
    return item;
}

AssetCheckItem checkPalettes(const fs::path &folder) {
    AssetCheckItem item = makeItem("Palette Files (hpal01.dat, hpal04.dat)", "hpal01.dat");
    LoadedFile first = load(folder, "hpal01.dat");
    LoadedFile base = load(folder, "hpal04.dat");
    if (!first.loaded() || !base.loaded()) {
        item.message = kFilesMissing;
        item.missing = true;
        // When only one file loaded, the other one is named. When both are absent, hpal01.dat is
        // named.
        item.problemFile = first.loaded() ? "hpal04.dat" : "hpal01.dat";
        return item;
    }
    if (first.size < kPaletteSize || base.size < kPaletteSize) {
        item.message = "Corrupted color palette";
        item.problemFile = first.size < kPaletteSize ? "hpal01.dat" : "hpal04.dat";
        return item;
    }
    item.ok = true;
    item.message = "Verified format (256-color RGB palettes)";
    return item;
}

struct SpriteBankCheck {
    const char *title;
    const char *file;
    const char *table;
    size_t minTableSize;
    const char *corruptData;
    const char *corruptTable;
};

AssetCheckItem checkSpriteBank(const fs::path &folder, const SpriteBankCheck &bank, bool caldrith) {
    AssetCheckItem item = makeItem(bank.title, bank.file);
    LoadedFile table = load(folder, bank.table);
    LoadedFile data = load(folder, bank.file);
    if (!table.loaded() || !data.loaded()) {
        item.message = kFilesMissing;
        item.missing = true;
        // A missing table is named before the data file, so when both are absent the table is
        // reported.
        item.problemFile = table.loaded() ? bank.file : bank.table;
        return item;
    }
    // The table must hold at least one whole entry and a whole number of entries, and the data
    // must not be empty. The data file is named only when it is the empty one, the table
    // otherwise, both under corruptData.
    if (table.size < kSpriteEntrySize || table.size % kSpriteEntrySize != 0 || data.size == 0) {
        item.message = bank.corruptData;
        item.problemFile = data.size == 0 ? bank.file : bank.table;
        return item;
    }
    const size_t entries = table.size / kSpriteEntrySize;
    cx_utl::ByteReader reader(table.bytes());
    bool inBounds = true;
    for (size_t i = 0; i < entries; ++i) {
        uint64_t offset = reader.u32le();
        uint64_t width = reader.u8();
        uint64_t height = reader.u8();
        // An entry with zero width or height has nothing to store and is not bounds-checked.
        if (width == 0 || height == 0) {
            continue;
        }
        // 64-bit sums: a hostile offset near 4 GiB must not wrap around.
        if (offset + height * ((width + 7) / 8) * kSpriteBlockSize > data.size) {
            inBounds = false;
        }
    }
    // A table whose entries all fit is still refused when it is below the bank's minimum, for
    // example a game sprite table under 306 bytes.
    if (!inBounds || table.size < bank.minTableSize) {
        item.message = bank.corruptTable;
        item.problemFile = bank.table;
        return item;
    }
    item.ok = true;
    // The Caldrith flag changes only the wording, not the checks.
    item.message = caldrith ? fmt::format("Verified format ({} sprites, Caldrith active)", entries)
                            : fmt::format("Verified format ({} sprites)", entries);
    return item;
}

AssetCheckItem checkAnimations(const fs::path &folder) {
    AssetCheckItem item = makeItem("Animation Sequences (*.ani)", "hele-0.ani");
    LoadedFile elements = load(folder, "hele-0.ani");
    LoadedFile frames = load(folder, "hfra-0.ani");
    LoadedFile states = load(folder, "hsta-0.ani");
    if (!elements.loaded() || !frames.loaded() || !states.loaded()) {
        item.message = kFilesMissing;
        item.missing = true;
        item.problemFile = !elements.loaded() ? "hele-0.ani"
                           : !frames.loaded() ? "hfra-0.ani"
                                              : "hsta-0.ani";
        return item;
    }
    // A file passes when it holds at least one record and a whole number of them. The first
    // failing file is named, in the order elements, frames, states.
    auto fits = [](size_t size, size_t record) { return size >= record && size % record == 0; };
    const bool elementsFit = fits(elements.size, kAnimElementSize);
    const bool framesFit = fits(frames.size, kAnimFrameSize);
    if (!elementsFit || !framesFit || !fits(states.size, kAnimStateSize)) {
        item.message = "Corrupted animation data";
        item.problemFile = !elementsFit ? "hele-0.ani" : !framesFit ? "hfra-0.ani" : "hsta-0.ani";
        return item;
    }
    item.ok = true;
    item.message = fmt::format("Verified format ({} elements, {} frames, {} anims)",
                               elements.size / kAnimElementSize, frames.size / kAnimFrameSize,
                               states.size / kAnimStateSize);
    return item;
}

AssetCheckItem checkCollisions(const fs::path &folder) {
    AssetCheckItem item = makeItem("Collision Data (col01.dat)", "col01.dat");
    LoadedFile collisions = load(folder, "col01.dat");
    if (!collisions.loaded()) {
        item.message = kFileNotFound;
        item.missing = true;
        item.problemFile = "col01.dat";
        return item;
    }
    if (collisions.size < kTileTypesSize) {
        item.message = "Corrupted collision data";
        item.problemFile = "col01.dat";
        return item;
    }
    item.ok = true;
    item.message = "Verified format (256 tile collision types)";
    return item;
}

// A level or map file: its lower-cased name, which the checks and messages use,
// and its name on disk, which the loader needs (a mixed-case "Map07.Dat" is
// found by none of the loader's case variants of "map07.dat").
struct ListedFile {
    std::string name;
    std::string onDisk;
};

// The level and map files directly in the folder, in listing order.
void listMissionFiles(const fs::path &folder, std::vector<ListedFile> &levels,
                      std::vector<ListedFile> &maps) {
    // Names are lowered before matching, so "GAME01.DAT" counts as a level. Files that are neither
    // levels nor maps are skipped.
    for (const fs::path &file : cx_utl::File::listRegularFiles(folder)) {
        std::string onDisk = file.filename().string();
        std::string name = toLowerAscii(onDisk);
        if (isLevelFileName(name)) {
            levels.push_back({name, onDisk});
        } else if (isMapFileName(name)) {
            maps.push_back({name, onDisk});
        }
    }
}

AssetCheckItem checkMissions(const fs::path &folder, int &missionCount) {
    AssetCheckItem item = makeItem("Missions & Maps (game*.dat, map*.dat)", "game01.dat");
    std::vector<ListedFile> levels;
    std::vector<ListedFile> maps;
    listMissionFiles(folder, levels, maps);
    // Set before the early returns, so the caller gets the level count even when this check fails.
    missionCount = static_cast<int>(levels.size());

    // These two failures leave problemFile empty, so describeProblem reports the message alone.
    if (levels.empty()) {
        item.message = "No mission level files (game*.dat) found";
        item.missing = true;
        return item;
    }
    if (maps.empty()) {
        item.message = "No map files (map*.dat) found";
        item.missing = true;
        return item;
    }
    for (const ListedFile &level : levels) {
        LoadedFile data = load(folder, level.onDisk);
        if (!data.loaded() || data.size < kLevelFileMinSize) {
            item.message = fmt::format("Corrupted or truncated mission data in {}", level.name);
            item.problemFile = level.onDisk;
            return item;
        }
        // Only a file long enough carries a map reference, a 16-bit little-endian number where 0
        // means none. For example 7 becomes "map07.dat", which is compared with the lowered listed
        // names, so "Map07.Dat" on disk satisfies it.
        if (data.size >= kLevelFileWithMapRefSize) {
            cx_utl::ByteReader reader(data.bytes());
            reader.seek(kLevelMapRefOffset);
            uint16_t mapNumber = reader.u16le();
            if (mapNumber != 0) {
                std::string mapName = fmt::format("map{:02}.dat", mapNumber);
                auto named = [&](const ListedFile &map) { return map.name == mapName; };
                if (std::none_of(maps.begin(), maps.end(), named)) {
                    item.message =
                        fmt::format("Mission {} references missing map {}", level.name, mapName);
                    item.missing = true;
                    item.problemFile = mapName;
                    return item;
                }
            }
        }
    }
    for (const ListedFile &listed : maps) {
        const std::string &map = listed.name;
        LoadedFile data = load(folder, listed.onDisk);
        // Set before the tests so that each early return names the map being checked. It is
        // cleared after all maps pass.
        item.problemFile = listed.onDisk;
        if (!data.loaded() || data.size < kMapHeaderSize) {
            item.message = fmt::format("Corrupted map data in {}", map);
            return item;
        }
        cx_utl::ByteReader reader(data.bytes());
        // The header gives three little-endian 32-bit sizes in the order width, depth, height.
        // Each must lie from 1 to its maximum.
        uint64_t width = reader.u32le();
        uint64_t depth = reader.u32le();
        uint64_t height = reader.u32le();
        if (width < 1 || width > kMapMaxWidth || depth < 1 || depth > kMapMaxDepth || height < 1 ||
            height > kMapMaxHeight) {
            item.message = fmt::format("Invalid map grid dimensions in {}", map);
            return item;
        }
        // One column entry follows the header for each width and depth cell, so width 2 and depth
        // 3 need the header plus 6 entries.
        if (data.size < kMapHeaderSize + kMapColumnEntrySize * width * depth) {
            item.message = fmt::format("Truncated tile column table in {}", map);
            return item;
        }
    }
    item.ok = true;
    item.problemFile.clear();
    item.message = fmt::format("Verified format across all {} missions and {} maps", levels.size(),
                               maps.size());
    return item;
}

// The first of the engine's own data files that is not there, or empty.
std::string firstMissingOwnFile() {
    static const char *const kOwnFiles[] = {"lang/english.lng", "ref/weapons.dat",
                                            "ref/characters.dat", "ref/research.dat"};
    // Only existence is tested. fs::exists with an error code returns false on error, so an
    // unreadable path is reported as missing. The full path is returned so that the message shows
    // where the file was looked for.
    for (const char *name : kOwnFiles) {
        std::error_code ec;
        const fs::path path(cx_utl::File::getCorvexDataFullPath(name));
        if (!fs::exists(path, ec)) {
            return path.string();
        }
    }
    return "";
}

// Whether the folder holds a file of that name in any case: a file that is
// there but did not load cannot be read, which is not the same as missing.
bool holdsFile(const fs::path &folder, const std::string &name) {
    const std::string wanted = toLowerAscii(name);
    for (const fs::path &file : cx_utl::File::listRegularFiles(folder)) {
        if (toLowerAscii(file.filename().string()) == wanted) {
            return true;
        }
    }
    return false;
}

std::string describeProblem(const fs::path &folder, const DataValidationResult &result,
                            const std::string &missingOwnFile) {
    // Reasons are tried from the most basic up: bundled data, then the folder itself, then the
    // first failed item in the order the checks ran.
    if (!result.ownDataOk) {
        return fmt::format("The bundled Corvexa data folder is missing or incomplete: {} was not "
                           "found.",
                           missingOwnFile);
    }
    if (folder.empty()) {
        return "No Kallorine data folder is set.";
    }
    std::error_code ec;
    if (!fs::exists(folder, ec)) {
        return fmt::format("The data folder \"{}\" does not exist.", folder.string());
    }
    if (!fs::is_directory(folder, ec)) {
        return fmt::format("The data folder \"{}\" is not a folder.", folder.string());
    }
    auto failed = std::find_if(result.items.begin(), result.items.end(),
                               [](const AssetCheckItem &item) { return !item.ok; });
    if (failed == result.items.end()) {
        return "";
    }
    const std::string &file = failed->problemFile;
    std::string what;
    // A message that already names the file, such as "Corrupted map data in map03.dat", is used
    // alone. A missing file is told apart as present but unreadable or as absent. Otherwise the
    // file is put in front, as in "hblk01.dat: Corrupted tile data".
    if (file.empty() ||
        toLowerAscii(failed->message).find(toLowerAscii(file)) != std::string::npos) {
        what = failed->message;
    } else if (failed->missing) {
        what = holdsFile(folder, file) ? file + " cannot be read" : file + " is missing";
    } else {
        what = file + ": " + failed->message;
    }
    return fmt::format("The data folder \"{}\" cannot be used: {}.", folder.string(), what);
}

std::wstring makeSummary(const DataValidationResult &result) {
    // At least 1 is shown, so the text never reports zero mission levels.
    const std::wstring missions = std::to_wstring(std::max(result.missionCount, 1));
    if (result.ok && result.caldrithData) {
        return L"\u2713 Kallorine: Caldrith assets verified (" + missions +
               L" mission levels detected).";
    }
    if (result.ok) {
        return L"\u2713 Original Kallorine (Base Game) assets verified (" + missions +
               L" mission levels detected).";
    }
    if (result.ownDataOk) {
        // A damaged file is not reported as a missing one: the cure differs.
        const int damaged = result.failedCount - result.missingCount;
        const std::wstring advice = L"Please specify a valid Kallorine data directory.";
        // With 3 failed items, 2 of them missing, the text is "Missing 2 ... file(s), 1 damaged".
        // With 1 failed and none missing, it is "1 ... damaged".
        if (result.missingCount == 0) {
            return L"\u2717 " + std::to_wstring(damaged) +
                   L" required Kallorine asset file(s) damaged. " + advice;
        }
        std::wstring text = L"\u2717 Missing " + std::to_wstring(result.missingCount) +
                            L" required Kallorine asset file(s)";
        if (damaged > 0) {
            text += L", " + std::to_wstring(damaged) + L" damaged";
        }
        return text + L". " + advice;
    }
    return L"\u2717 Bundled Corvexa core data files are missing or incomplete.";
}

} // namespace

DataValidationResult verifyDataDirectories(const fs::path &folder) {
    DataValidationResult result;
    result.folder = folder.string();
    result.caldrithData = cx_utl::File::hasCaldrithData(folder);

    // Built once and shared by every call. The two banks differ only in file names, minimum table
    // sizes and messages.
    static const SpriteBankCheck kGameSprites{"Gameplay Sprites (hspr-0 / hspr-0-d)",
                                              "hspr-0.dat",
                                              "hspr-0.tab",
                                              kGameSpriteTableMin,
                                              "Corrupted sprite data",
                                              "Corrupted sprite table entries"};
    static const SpriteBankCheck kMenuSprites{"Menu & UI Sprites (mspr-0 / mspr-0-d)",
                                              "mspr-0.dat",
                                              "mspr-0.tab",
                                              kMenuSpriteTableMin,
                                              "Corrupted menu sprite data",
                                              "Corrupted menu sprite table"};

    // describeProblem reports the first failed item in this order. caldrithData is read above so
    // that the sprite checks can mention it.
    result.items.push_back(checkTiles(folder));
    result.items.push_back(checkPalettes(folder));
    result.items.push_back(checkSpriteBank(folder, kGameSprites, result.caldrithData));
    result.items.push_back(checkSpriteBank(folder, kMenuSprites, result.caldrithData));
    result.items.push_back(checkAnimations(folder));
    result.items.push_back(checkCollisions(folder));
    result.items.push_back(checkMissions(folder, result.missionCount));

    result.failedCount =
        static_cast<int>(std::count_if(result.items.begin(), result.items.end(),
                                       [](const AssetCheckItem &item) { return !item.ok; }));
    result.missingCount = static_cast<int>(
        std::count_if(result.items.begin(), result.items.end(),
                      [](const AssetCheckItem &item) { return !item.ok && item.missing; }));
    // The bundled files are checked apart from the folder, and their absence alone makes the
    // result fail.
    const std::string missingOwnFile = firstMissingOwnFile();
    result.ownDataOk = missingOwnFile.empty();
    result.ok = result.ownDataOk && result.failedCount == 0;
    result.summary = makeSummary(result);
    // The problem sentence is built only on failure, so it stays empty for a usable folder.
    if (!result.ok) {
        result.problem = describeProblem(folder, result, missingOwnFile);
    }
    return result;
}

bool saveOriginalDataDirToCorvexConf(const std::string &folder, const std::string &signature) {
    // An empty folder is refused before the configuration file is touched.
    if (folder.empty()) {
        return false;
    }
    const std::string stored =
        signature.empty() ? cx_utl::File::computeDataSignature(folder) : signature;

    fs::path confPath;
    cx_utl::File::getCorvexConfFullPath(confPath);
    cx_utl::CorvexConfig config;
    // A missing or unreadable file just starts empty.
    config.load(confPath);
    config.setString("Paths", "data_dir", folder);
    // When no signature is available, data_signature is not written, so any value already loaded
    // from the file stays.
    if (!stored.empty()) {
        config.setString("Paths", "data_signature", stored);
    }
    return config.save(confPath);
}

} // namespace cx_eng
