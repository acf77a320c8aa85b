/*
 * Finds and checks the three files a mission needs: level data, map and briefing.
 * resolveFromAnyFile and resolveFromId fill a MissionTriadPaths by looking in the picked folder,
 * the configured data set and nearby folders, and fall back to paths that may not exist. validate
 * runs each path through probe and unreadable, then a type-specific check that reads only headers
 * or, for packed files, the unpacked data, and turns the results into wide status texts.
 * checkOverwrite reports which of the three already exist. Text moves between UTF-8 and wide
 * strings through toWide and toUtf8.
 */
#include "kernel/missions/mission_triad.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <fstream>
#include <iterator>
#include <optional>
#include <system_error>
#include <vector>

#include <fmt/format.h>
#include <fmt/xchar.h>
#include <utf8.h>

#include "kernel/missions/level_data.h"
#include "kernel/missions/map_manager.h"
#include "kernel/missions/mission_file_reader.h"
#include "utils/byte_reader.h"
#include "utils/file.h"
#include "utils/rnc.h"

namespace fs = std::filesystem;

namespace cx_knl {

namespace {

// The wide texts are filled from UTF-32 code points, which needs a four-byte wchar_t.
static_assert(sizeof(wchar_t) == 4, "the triad's texts hold one code point per wchar_t");

// The map reference's first field, the map number, and the bytes needed to
// read it.
constexpr size_t kMapIdOffset = LevelData::kMapInfosOffset;
// A file shorter than this cannot hold the map number.
constexpr size_t kMapIdEnd = kMapIdOffset + 2;

// Refuses what cannot be a mission file before it is read whole.
constexpr size_t kTriadMaxLevelFileSize = 1u << 20;
constexpr size_t kTriadMaxBriefingFileSize = 1u << 20;
// The header plus width × height × (4 + levels) bytes at the largest allowed dimensions.
constexpr size_t kMaxMapFileSize =
    MapManager::kHeaderSize + static_cast<size_t>(MapManager::kMaxMapWidth) *
                                  MapManager::kMaxMapHeight * (4 + MapManager::kMaxMapLevels);

// A file this short holds no more than a packed header.
constexpr uintmax_t kTooSmallSize = rnc::kHeaderSize;
// A packed map whose unpacked size is below this is read as it is.
constexpr unsigned long kMinPackedMapSize = 13;

// Only A to Z change, so the bytes of UTF-8 names are left as they are.
std::string lowerAscii(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    });
    return text;
}

// At least two digits: 3 gives game03.dat, and 123 gives game123.dat.
std::string levelName(int id) {
    return fmt::format("game{:02}.dat", id);
}
std::string mapName(int id) {
    return fmt::format("map{:02}.dat", id);
}
std::string briefingName(int id) {
    return fmt::format("miss{:02}.dat", id);
}

// The error_code overload does not throw; an empty path or an error counts as absent.
bool existsAt(const fs::path &path) {
    std::error_code error;
    return !path.empty() && fs::exists(path, error);
}

// The data set's folder, or nothing when none is configured.
std::optional<fs::path> dataSetFolder() {
    const std::string &folder = cx_utl::File::getOriginalDataFolder();
    if (folder.empty()) {
        return std::nullopt;
    }
    return fs::path(folder);
}

// `name` in the data set under its spellings.
std::optional<fs::path> findInDataSet(const std::string &name) {
    if (const auto folder = dataSetFolder()) {
        return findMissionFile(*folder, name);
    }
    return std::nullopt;
}

// The first run of digits of the name; 1 when there is none or it does not
// fit an int.
int missionIdFromName(const std::string &name) {
    auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    const auto first = std::find_if(name.begin(), name.end(), isDigit);
    if (first == name.end()) {
        return 1;
    }
    const auto last = std::find_if_not(first, name.end(), isDigit);
    const char *begin = name.data() + (first - name.begin());
    const char *end = name.data() + (last - name.begin());
    int id = 0;
    const auto [stop, error] = std::from_chars(begin, end, id);
    if (error != std::errc() || stop != end) {
        return 1;
    }
    return id;
}

bool startsWith(const std::string &text, const char *prefix) {
    return text.rfind(prefix, 0) == 0;
}

// Keeps the path as given when it cannot be made absolute.
fs::path absoluteOf(const fs::path &path) {
    std::error_code error;
    fs::path absolute = fs::absolute(path, error);
    return error ? path : absolute;
}

// What a check needs to know of a file before reading it.
struct Probe {
    // Unopenable also covers paths that exist but are not regular files.
    enum Kind { kMissing, kUnopenable, kReadable } kind = kMissing;
    uintmax_t size = 0;
    // The first bytes, up to a packed header's.
    std::vector<uint8_t> head;
};

// Reads at most a packed header's worth. On a shorter read the head is trimmed to what arrived,
// while size stays the file's full size.
Probe probe(const fs::path &path) {
    Probe result;
    if (!existsAt(path)) {
        return result;
    }
    result.kind = Probe::kUnopenable;
    std::error_code error;
    if (!fs::is_regular_file(path, error)) {
        return result;
    }
    const uintmax_t size = fs::file_size(path, error);
    std::ifstream in(path, std::ios::binary);
    // A failed size query is caught here together with a failed open.
    if (error || !in) {
        return result;
    }
    result.kind = Probe::kReadable;
    result.size = size;
    result.head.resize(static_cast<size_t>(std::min<uintmax_t>(size, rnc::kHeaderSize)));
    in.read(reinterpret_cast<char *>(result.head.data()),
            static_cast<std::streamsize>(result.head.size()));
    result.head.resize(static_cast<size_t>(in.gcount()));
    return result;
}

bool isPacked(const Probe &file) {
    return rnc::isRncCompressed(file.head.data(), file.head.size());
}

// The unpacked size a packed header announces, or nothing.
std::optional<unsigned long> announcedSize(const Probe &file) {
    unsigned long length = 0;
    // A nonzero return from unpackedLength marks a bad header.
    if (rnc::unpackedLength(file.head.data(), file.head.size(), length) != 0) {
        return std::nullopt;
    }
    return length;
}

// Whether the raw file holds the byte anywhere; read in pieces, so the size
// of the file does not matter.
bool fileContains(const fs::path &path, char wanted) {
    std::ifstream in(path, std::ios::binary);
    std::array<char, 4096> chunk{};
    // Each piece is searched only as far as it was filled: a 5000-byte file is read as 4096 bytes,
    // then 904. The loop ends once a read comes up short.
    while (in) {
        in.read(chunk.data(), chunk.size());
        const auto got = static_cast<size_t>(in.gcount());
        if (std::find(chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(got), wanted) !=
            chunk.begin() + static_cast<std::ptrdiff_t>(got)) {
            return true;
        }
    }
    return false;
}

struct FileCheck {
    bool ok = false;
    std::wstring status;
};

constexpr const wchar_t *kMissing = L"MISSING - File not found";
constexpr const wchar_t *kUnopenable = L"INVALID - Cannot open file";
constexpr const wchar_t *kTooSmall = L"INVALID - File is empty or too small";

// What every file of the set is checked for first: being there and readable.
std::optional<FileCheck> unreadable(const Probe &file) {
    // Missing and unopenable files fail every check in the same way; an empty result lets the
    // caller go on with its own checks.
    if (file.kind == Probe::kMissing) {
        return FileCheck{false, kMissing};
    }
    if (file.kind == Probe::kUnopenable) {
        return FileCheck{false, kUnopenable};
    }
    return std::nullopt;
}

// Files no larger than a packed header fail first. A packed level is judged by the size its header
// announces, not by unpacking; an unpacked one is judged by its raw size.
FileCheck checkLevel(const fs::path &path) {
    const Probe file = probe(path);
    if (const auto problem = unreadable(file)) {
        return *problem;
    }
    if (file.size <= kTooSmallSize) {
        return {false, kTooSmall};
    }
    if (isPacked(file)) {
        const auto length = announcedSize(file);
        if (!length || *length < LevelData::kCompleteSize) {
            return {false, L"INVALID - Corrupted RNC compression or truncated level data"};
        }
        return {true, L"OK (Compressed RNC)"};
    }
    if (file.size < LevelData::kCompleteSize) {
        return {false,
                L"INVALID - Level data smaller than Kallorine specification (114,058 bytes)"};
    }
    return {true, L"OK (Uncompressed Kallorine Level)"};
}

FileCheck checkMap(const fs::path &path) {
    const Probe file = probe(path);
    if (const auto problem = unreadable(file)) {
        return *problem;
    }
    if (file.size <= kTooSmallSize) {
        return {false, kTooSmall};
    }
    // Starts from the raw first bytes, at most a map header's worth.
    std::vector<uint8_t> header(
        file.head.begin(), file.head.begin() + static_cast<std::ptrdiff_t>(std::min(
                                                   file.head.size(), MapManager::kHeaderSize)));
    if (isPacked(file)) {
        const auto length = announcedSize(file);
        // Only a packed file that announces at least the minimum size is unpacked. When unpacking
        // fails, or the announced size is smaller, the raw bytes are checked instead.
        if (length && *length >= kMinPackedMapSize) {
            const MissionFile unpacked = readMissionFile(path, kMaxMapFileSize);
            if (unpacked.ok()) {
                if (unpacked.size < MapManager::kHeaderSize) {
                    return {false, L"INVALID - Map header too small"};
                }
                header.assign(unpacked.data.get(), unpacked.data.get() + MapManager::kHeaderSize);
            }
        }
    }
    // Three 32-bit little-endian numbers: width, height and levels. A header too short to hold
    // them leaves the reader not ok. Each must lie between 1 and its maximum, and the status shows
    // them as width x height x levels.
    cx_utl::ByteReader reader(header.data(), header.size());
    const uint32_t x = reader.u32le();
    const uint32_t y = reader.u32le();
    const uint32_t z = reader.u32le();
    if (!reader.ok() || x < 1 || x > MapManager::kMaxMapWidth || y < 1 ||
        y > MapManager::kMaxMapHeight || z < 1 || z > MapManager::kMaxMapLevels) {
        return {false, L"INVALID - Invalid map dimensions"};
    }
    return {true, fmt::format(L"OK ({}x{}x{})", x, y, z)};
}

FileCheck checkBriefing(const fs::path &path) {
    const Probe file = probe(path);
    if (const auto problem = unreadable(file)) {
        return *problem;
    }
    // Zero bytes is told apart from the too-small case that the other checks use.
    if (file.size == 0) {
        return {false, L"INVALID - File is empty"};
    }
    // An unpacked briefing is recognized by a '|' byte anywhere in it, searched in pieces without
    // loading the file.
    if (!isPacked(file)) {
        if (fileContains(path, '|')) {
            return {true, L"OK (Briefing Document)"};
        }
        return {false, L"INVALID - Unrecognized briefing structure"};
    }
    const auto length = announcedSize(file);
    if (!length || *length == 0) {
        return {false, L"INVALID - Corrupted RNC compression in briefing file"};
    }
    // A packed briefing is unpacked whole and the same '|' test is applied to the result; an
    // unpacking failure gives the same status.
    const MissionFile unpacked = readMissionFile(path, kTriadMaxBriefingFileSize);
    const auto bytes = unpacked.bytes();
    if (!unpacked.ok() || std::find(bytes.begin(), bytes.end(), '|') == bytes.end()) {
        return {false, L"INVALID - Corrupted RNC compression or unrecognized briefing structure"};
    }
    return {true, L"OK (Compressed RNC Briefing)"};
}

// Empty paths are shown as (none).
std::wstring shownPath(const fs::path &path) {
    return path.empty() ? std::wstring(L"(none)") : MissionTriad::toWide(path.string());
}

} // namespace

std::string MissionTriad::toUtf8(const std::wstring &text) {
    std::u32string points;
    points.reserve(text.size());
    for (const wchar_t c : text) {
        const auto point = static_cast<char32_t>(c);
        // Values above U+10FFFF and UTF-16 surrogates become U+FFFD, so the conversion has only
        // valid code points to encode.
        const bool character = point <= 0x10FFFF && (point < 0xD800 || point > 0xDFFF);
        points.push_back(character ? point : U'\uFFFD');
    }
    std::string out;
    utf8::utf32to8(points.begin(), points.end(), std::back_inserter(out));
    return out;
}

std::wstring MissionTriad::toWide(const std::string &text) {
    std::string valid;
    // Invalid UTF-8 sequences are replaced first, so the conversion to UTF-32 never meets them.
    utf8::replace_invalid(text.begin(), text.end(), std::back_inserter(valid));
    std::wstring out;
    utf8::utf8to32(valid.begin(), valid.end(), std::back_inserter(out));
    return out;
}

// 0 stands for no map number: an empty path, a file that cannot be read, or one too short to hold
// it.
uint16_t MissionTriad::readMapIdFromGameFile(const fs::path &path) {
    if (path.empty()) {
        return 0;
    }
    const MissionFile file = readMissionFile(path, kTriadMaxLevelFileSize);
    if (!file.ok() || file.size < kMapIdEnd) {
        return 0;
    }
    return LevelData::get16(file.bytes(), kMapIdOffset);
}

// Fills all three paths from one picked file. The picked file itself is used for the kind its name
// starts with. Each other kind is looked for under the mission number from the name, first in the
// picked folder, then in the data set. Failing both, it gets a path in the picked folder that may
// not exist, so validation can report it. Returns false only for an empty path.
bool MissionTriad::resolveFromAnyFile(const fs::path &picked, MissionTriadPaths &paths) {
    if (picked.empty()) {
        return false;
    }
    // A bare file name has an empty parent, which would name no folder.
    const fs::path file = absoluteOf(picked);
    const fs::path folder = file.parent_path();
    const std::string name = lowerAscii(file.filename().string());
    const int id = missionIdFromName(name);
    paths.missionId = id;

    auto inFolder = [&](const std::string &wanted) { return findMissionFile(folder, wanted); };
    auto fallback = [&](const std::string &wanted) {
        return folder.empty() ? fs::path(wanted) : folder / wanted;
    };

    if (startsWith(name, "game")) {
        paths.levelPath = file;
    } else if (const auto found = inFolder(levelName(id))) {
        paths.levelPath = *found;
    } else if (const auto inData = findInDataSet(levelName(id))) {
        paths.levelPath = *inData;
    } else {
        paths.levelPath = fallback(levelName(id));
    }

    // The map number in the level file, if one can be read, names the map ahead of the mission
    // number.
    const uint16_t named = readMapIdFromGameFile(paths.levelPath);
    int mapId = named != 0 ? named : id;
    // The map is looked for in this order: the picked map file with its own number, the level's
    // map in the folder, the mission number's map there, the same two in the data set, then a new
    // path under the mission number. Picking miss05.dat when game05.dat names map 12 looks for
    // map12.dat, then map05.dat.
    if (startsWith(name, "map")) {
        paths.mapPath = file;
        mapId = id;
    } else if (const auto own = inFolder(mapName(mapId))) {
        paths.mapPath = *own;
    } else if (const auto byId = inFolder(mapName(id))) {
        paths.mapPath = *byId;
        mapId = id;
    } else if (const auto dataOwn = findInDataSet(mapName(mapId))) {
        paths.mapPath = *dataOwn;
    } else if (const auto dataById = findInDataSet(mapName(id))) {
        paths.mapPath = *dataById;
        mapId = id;
    } else {
        paths.mapPath = fallback(mapName(id));
        mapId = id;
    }
    // mapId ends as the number in the chosen map's name, or the picked map file's own number.
    paths.mapId = mapId;

    if (startsWith(name, "miss")) {
        paths.briefingPath = file;
    } else if (const auto found = inFolder(briefingName(id))) {
        paths.briefingPath = *found;
    } else if (const auto inData = findInDataSet(briefingName(id))) {
        paths.briefingPath = *inData;
    } else {
        paths.briefingPath = fallback(briefingName(id));
    }
    return true;
}

// The base folder is, in order: the given folder; the data set when it holds the level file; the
// first kalo/data or data folder found under the working folder or one of its parents; else a
// relative data folder.
MissionTriadPaths MissionTriad::resolveFromId(int missionId, const fs::path &folder) {
    MissionTriadPaths paths;
    paths.missionId = missionId;
    paths.mapId = missionId;
    const std::string level = levelName(missionId);

    fs::path base;
    if (!folder.empty()) {
        base = folder;
    } else if (const auto data = dataSetFolder(); data && findMissionFile(*data, level)) {
        base = *data;
    } else {
        constexpr int kFoldersLookedAt = 6;
        std::error_code error;
        fs::path here = fs::current_path(error);
        // At most six folders are looked at, from the working folder upward, stopping early on an
        // error.
        for (int i = 0; i < kFoldersLookedAt && !error && !here.empty() && base.empty(); ++i) {
            for (const fs::path &candidate : {here / "kalo" / "data", here / "data"}) {
                if (findMissionFile(candidate, level)) {
                    base = candidate;
                    break;
                }
            }
            // The root is its own parent, so the walk stops there.
            if (here == here.parent_path()) {
                break;
            }
            here = here.parent_path();
        }
        if (base.empty()) {
            base = "data";
        }
    }

    auto at = [&](const std::string &name) {
        // A missing file still gets a path under the base, so validation reports it as missing.
        return findMissionFile(base, name).value_or(base / name);
    };
    paths.levelPath = at(level);
    // The map number comes from the level file when it has one, else from the mission number.
    if (const uint16_t named = readMapIdFromGameFile(paths.levelPath); named != 0) {
        paths.mapId = named;
    }
    paths.mapPath = at(mapName(paths.mapId));
    paths.briefingPath = at(briefingName(missionId));
    return paths;
}

TriadValidationResult MissionTriad::validate(const MissionTriadPaths &paths) {
    TriadValidationResult result;
    // All three files are checked even when one fails, so the message can report each.
    const FileCheck level = checkLevel(paths.levelPath);
    const FileCheck map = checkMap(paths.mapPath);
    const FileCheck briefing = checkBriefing(paths.briefingPath);
    result.levelOk = level.ok;
    result.levelStatus = level.status;
    result.mapOk = map.ok;
    result.mapStatus = map.status;
    result.briefingOk = briefing.ok;
    result.briefingStatus = briefing.status;
    result.ok = level.ok && map.ok && briefing.ok;
    // The message is built only on failure. Its map line shows the map number, which may differ
    // from the mission number.
    if (!result.ok) {
        result.message = fmt::format(
            L"Cannot load mission because one or more required files are missing or invalid.\n\n"
            L"All 3 files in the Kallorine mission triad are required:\n\n"
            L"\u2022 Level Data (game{:02}.dat): {}\n  {}\n\n"
            L"\u2022 Map Binary (map{:02}.dat): {}\n  {}\n\n"
            L"\u2022 Briefing File (miss{:02}.dat): {}\n  {}\n\n"
            L"Please verify that all 3 files exist and are valid.",
            paths.missionId, result.levelStatus, shownPath(paths.levelPath), paths.mapId,
            result.mapStatus, shownPath(paths.mapPath), paths.missionId, result.briefingStatus,
            shownPath(paths.briefingPath));
    }
    return result;
}

OverwriteCheckResult MissionTriad::checkOverwrite(const MissionTriadPaths &paths) {
    OverwriteCheckResult result;
    result.levelExists = existsAt(paths.levelPath);
    result.mapExists = existsAt(paths.mapPath);
    result.briefingExists = existsAt(paths.briefingPath);
    result.anyExists = result.levelExists || result.mapExists || result.briefingExists;
    if (!result.anyExists) {
        return result;
    }
    fs::path folder;
    // The folder shown is that of the first non-empty path, taken in level, map, briefing order.
    for (const fs::path *path : {&paths.levelPath, &paths.mapPath, &paths.briefingPath}) {
        if (!path->empty()) {
            folder = path->parent_path();
            break;
        }
    }
    result.message = fmt::format(L"One or more destination files already exist in:\n{}\n\n"
                                 L"The following existing file(s) will be overwritten:\n",
                                 toWide(folder.string()));
    const std::pair<bool, const fs::path *> files[] = {
        {result.levelExists, &paths.levelPath},
        {result.mapExists, &paths.mapPath},
        {result.briefingExists, &paths.briefingPath}};
    // Only the names of files that exist are listed.
    for (const auto &[exists, path] : files) {
        if (exists) {
            result.message += fmt::format(L"\u2022 {}\n", toWide(path->filename().string()));
        }
    }
    result.message += L"\nDo you want to proceed and overwrite?";
    return result;
}

} // namespace cx_knl
