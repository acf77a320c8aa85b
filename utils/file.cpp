#include "utils/file.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <new>
#include <sstream>
#include <string_view>
#include <system_error>

#include <fmt/format.h>

#include "utils/byte_reader.h"
#include "utils/error.h"
#include "utils/log.h"
#include "utils/portable_file.h"
#include "utils/rnc.h"

#ifdef __APPLE__
#include <mach-o/dyld.h>
#endif

namespace fs = std::filesystem;

namespace cx_utl {

fs::path File::dataPath_;
fs::path File::ourDataPath_ = "./data/";
fs::path File::savePath_ = ".";
fs::path File::userConfFolderPath_;
std::optional<fs::path> File::executableDirectory_;

namespace {

std::string asciiLower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](char c) {
        return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    });
    return text;
}

std::string asciiUpper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](char c) {
        return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    });
    return text;
}

// A failed query counts as finding nothing.
bool entryExists(const fs::path &p) {
    std::error_code ec;
    return fs::exists(p, ec);
}

bool isDirectory(const fs::path &p) {
    std::error_code ec;
    return fs::is_directory(p, ec);
}

bool isRegularFile(const fs::path &p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}

fs::path currentFolder() {
    std::error_code ec;
    fs::path cwd = fs::current_path(ec);
    return ec ? fs::path() : cwd;
}

} // namespace

// ---------------------------------------------------------------------------
// Folders

fs::path File::getExecutableDirectory() {
    if (executableDirectory_) {
        return *executableDirectory_;
    }
    fs::path exe;
#ifdef __APPLE__
    uint32_t size = 0;
    _NSGetExecutablePath(nullptr, &size);
    std::string buffer(size, '\0');
    if (_NSGetExecutablePath(buffer.data(), &size) != 0) {
        return currentFolder();
    }
    exe = buffer.c_str();
#else
    std::error_code ec;
    exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) {
        return currentFolder();
    }
#endif
    std::error_code canonicalError;
    fs::path canonical = fs::canonical(exe, canonicalError);
    if (canonicalError) {
        return currentFolder();
    }
    return canonical.parent_path();
}

bool File::getOrCreateUserConfFolder(const std::string &dir) {
    if (!dir.empty()) {
        userConfFolderPath_ = dir;
        if (entryExists(userConfFolderPath_)) {
            return true;
        }
        Log::error(Log::k_FLG_GFX, "File", "getOrCreateUserConfFolder",
                   fmt::format("Directory does not exist: {}.", dir));
        return false;
    }

    const char *home = std::getenv("HOME");
    std::string base = home != nullptr ? std::string(home) : currentFolder().string();
    if (base.empty() || base.back() != '/') {
        base += '/';
    }
    userConfFolderPath_ = base + ".corvex";

    if (entryExists(userConfFolderPath_)) {
        return true;
    }
    std::error_code ec;
    fs::create_directories(userConfFolderPath_, ec);
    if (entryExists(userConfFolderPath_)) {
        return true;
    }
    Log::error(Log::k_FLG_GFX, "File", "getOrCreateUserConfFolder",
               "Could not create user conf folder.");
    return false;
}

bool File::getCorvexConfFullPath(fs::path &out) {
    if (userConfFolderPath_.empty()) {
        getOrCreateUserConfFolder("");
    }
    out = userConfFolderPath_ / "corvex.conf";
    return entryExists(out);
}

void File::getDefaultSaveFolder(std::string &out) {
    out += (userConfFolderPath_ / "save").native();
}

void File::upsertSaveDataFolder(const std::string &dir) {
    savePath_ = dir;
    if (entryExists(savePath_)) {
        return;
    }
    std::error_code ec;
    fs::create_directories(savePath_, ec);
    if (ec || !entryExists(savePath_)) {
        Log::error(Log::k_FLG_GFX, "File", "upsertSaveDataFolder", "Could not create save folder.");
    }
}

void File::setOriginalDataFolder(const std::string &dir) {
    dataPath_ = dir.empty() ? ourDataPath_ : fs::path(dir);
}

const std::string &File::getOriginalDataFolder() {
    return dataPath_.native();
}

void File::setCorvexDataFolder(const std::string &dir) {
    if (!dir.empty()) {
        ourDataPath_ = dir;
        return;
    }

    const fs::path exe = getExecutableDirectory();
    const fs::path cwd = currentFolder();
    const fs::path characters = fs::path("ref") / "characters.dat";

    // Inside an application bundle the data sits in its Resources folder.
    const fs::path bundleData = exe / ".." / "Resources" / "data";
    if (exe.filename() == "MacOS" && isDirectory(bundleData)) {
        ourDataPath_ = bundleData;
        return;
    }
    if (!cwd.empty() && entryExists(cwd / "data" / characters)) {
        ourDataPath_ = cwd / "data";
        return;
    }
    // The data folder beside an application bundle.
    const fs::path besideBundle = exe / ".." / ".." / ".." / "data";
    if (entryExists(besideBundle / characters)) {
        std::error_code ec;
        fs::path resolved = fs::weakly_canonical(besideBundle, ec);
        ourDataPath_ = ec ? besideBundle : resolved;
        return;
    }
    if (entryExists(exe / "data")) {
        ourDataPath_ = exe / "data";
        return;
    }
    if (!cwd.empty() && entryExists(cwd / "data")) {
        ourDataPath_ = cwd / "data";
        return;
    }
    ourDataPath_ = exe / "data";
}

const fs::path &File::getCorvexDataFolder() {
    if (ourDataPath_.empty()) {
        setCorvexDataFolder("");
    }
    return ourDataPath_;
}

std::string File::getOriginalDataFullPath(const std::string &name, bool upper) {
    return (dataPath_ / (upper ? asciiUpper(name) : asciiLower(name))).native();
}

std::string File::getCorvexDataFullPath(const std::string &name) {
    return (ourDataPath_ / name).native();
}

void File::addMissingSlash(std::string &text) {
    if (text.empty() || text.back() != '/') {
        text += '/';
    }
}

File::Folders File::folders() {
    return {dataPath_, ourDataPath_, savePath_, userConfFolderPath_, executableDirectory_};
}

void File::setFolders(const Folders &folders) {
    dataPath_ = folders.dataPath;
    ourDataPath_ = folders.ourDataPath;
    savePath_ = folders.savePath;
    userConfFolderPath_ = folders.userConfFolderPath;
    executableDirectory_ = folders.executableDirectory;
}

void File::overrideExecutableDirectory(std::optional<fs::path> dir) {
    executableDirectory_ = std::move(dir);
}

// ---------------------------------------------------------------------------
// Saved-game slots

void File::getFullPathForSaveSlot(int slot, std::string &out) {
    std::string name = slot <= 9 ? "0" + std::to_string(slot) : std::to_string(slot);
    out = (savePath_ / (name + ".cxg")).native();
}

void File::getGameSavedNames(std::vector<std::string> &titles) {
    std::error_code ec;
    fs::directory_iterator it(savePath_, ec);
    if (ec) {
        return;
    }
    for (fs::directory_iterator end; it != end; it.increment(ec)) {
        addSaveFilenameAtIndex(it->path(), titles);
        if (ec) {
            break;
        }
    }
}

void File::addSaveFilenameAtIndex(const fs::path &entry, std::vector<std::string> &titles) {
    if (entry.extension().native() != ".cxg") {
        return;
    }
    // Read the way a text stream reads a number: "007" and "7" are slot 7,
    // a stem that is no number is slot 0, "-1" wraps far above 9.
    std::istringstream stem(entry.stem().native());
    unsigned int slot = 0;
    stem >> slot;
    if (slot > 9 || slot >= titles.size() || !isRegularFile(entry)) {
        return;
    }

    PortableFile file;
    file.open_to_read(entry.c_str());
    if (!file) {
        return;
    }
    uint8_t major = file.read8();
    uint8_t minor = file.read8();
    const int titleLength = (major == 1 && minor == 0) ? 25 : 31;
    std::string title = file.read_string(titleLength, true);
    // A title of zeros only is an empty title.
    title.erase(title.find_last_not_of('\0') + 1);
    titles[slot] = title;
}

// ---------------------------------------------------------------------------
// Data-set signature

std::vector<fs::path> File::listRegularFiles(const fs::path &dir) {
    std::vector<fs::path> files;
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    for (fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
        std::error_code statusError;
        fs::file_status status = it->status(statusError);
        // A dangling link reports "not found": it is no regular file, not an error.
        if (statusError && status.type() != fs::file_type::not_found) {
            break;
        }
        if (fs::is_regular_file(status)) {
            files.push_back(it->path());
        }
    }
    return files;
}

std::string File::computeDataSignature(const fs::path &dir) {
    if (!isDirectory(dir)) {
        return "";
    }
    uint64_t count = 0;
    uint64_t total = 0;
    uint64_t newest = 0;
    for (const fs::path &file : listRegularFiles(dir)) {
        ++count;
        std::error_code sizeError;
        uintmax_t size = fs::file_size(file, sizeError);
        total += sizeError ? 0 : size;

        std::error_code timeError;
        fs::file_time_type time = fs::last_write_time(file, timeError);
        if (timeError) {
            break;
        }
        auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
                           std::chrono::file_clock::to_sys(time).time_since_epoch())
                           .count();
        newest = std::max(newest, static_cast<uint64_t>(seconds));
    }
    if (count == 0) {
        return "";
    }
    return fmt::format("{}:{}:{}", count, total, newest);
}

// ---------------------------------------------------------------------------
// Data-set loaders

namespace {

struct AlternativeName {
    std::string_view base;
    std::string_view alternative;
};

// Some releases of the data set name a few banks with a "-d" suffix.
constexpr std::array<AlternativeName, 10> kAlternativeNames = {{
    {"hspr-0.dat", "hspr-0-d.dat"},
    {"hspr-0.tab", "hspr-0-d.tab"},
    {"hspr-1.dat", "hspr-1-d.dat"},
    {"hspr-1.tab", "hspr-1-d.tab"},
    {"mspr-0.dat", "mspr-0-d.dat"},
    {"mspr-0.tab", "mspr-0-d.tab"},
    {"sound-0.dat", "sound-d.dat"},
    {"sound-0.tab", "sound-d.tab"},
    {"gsound-0.dat", "gsound-d.dat"},
    {"gsound-0.tab", "gsound-d.tab"},
}};

struct FileCloser {
    void operator()(std::FILE *f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;
using Buffer = std::unique_ptr<uint8_t[]>;

// A zero-filled buffer one byte longer than size, or null when memory is short.
Buffer allocateBuffer(size_t size) {
    return Buffer(new (std::nothrow) uint8_t[size + 1]());
}

// Only regular files count: a folder under a data-file name is not that file.
FilePtr openRegularFile(const fs::path &path, const char *mode) {
    if (!isRegularFile(path)) {
        return nullptr;
    }
    return FilePtr(std::fopen(path.c_str(), mode));
}

// The RNC header: signature, unpacked size, packed size, two checksums,
// leeway and chunk count; the packed stream follows it.
constexpr size_t kRncHeaderSize = rnc::kHeaderSize;
constexpr size_t kRncPackedSizeOffset = 8;

} // namespace

uint8_t *File::loadFileFromDirToMem(const fs::path &dir, const std::string &name, size_t &length) {
    length = 0;
    const std::string lower = asciiLower(name);
    const std::string upper = asciiUpper(name);
    std::string alternative;
    bool baseRequest = false;
    for (const AlternativeName &entry : kAlternativeNames) {
        if (lower == entry.base) {
            alternative = entry.alternative;
            baseRequest = true;
        } else if (lower == entry.alternative) {
            alternative = entry.base;
        }
    }

    std::vector<std::string> candidates;
    if (baseRequest) {
        candidates.push_back(alternative);
        candidates.push_back(asciiUpper(alternative));
    }
    candidates.push_back(lower);
    candidates.push_back(upper);
    candidates.push_back(name);
    if (!alternative.empty()) {
        candidates.push_back(alternative);
        candidates.push_back(asciiUpper(alternative));
    }

    FilePtr file;
    for (const std::string &candidate : candidates) {
        file = openRegularFile(dir / candidate, "rb");
        if (file) {
            break;
        }
    }
    if (!file) {
        return nullptr;
    }

    if (fseeko(file.get(), 0, SEEK_END) != 0) {
        return nullptr;
    }
    const off_t end = ftello(file.get());
    if (end < 0 || fseeko(file.get(), 0, SEEK_SET) != 0) {
        return nullptr;
    }
    const size_t size = static_cast<size_t>(end);
    Buffer buffer = allocateBuffer(size);
    if (!buffer) {
        Error::setError(Log::k_FLG_IO, "File", "loadFileFromDirToMem",
                        "File '{}' in path {} is too large to load", name, dir.string());
        return nullptr;
    }
    const size_t got = std::fread(buffer.get(), 1, size, file.get());
    if (got == 0 && size != 0) {
        Error::setError(Log::k_FLG_IO, "File", "loadFileFromDirToMem",
                        "File '{}' in path {} is empty", name, dir.string());
        return nullptr;
    }
    // A file that shrank while being read gives what was there.
    buffer[got] = 0;
    length = got;
    return buffer.release();
}

uint8_t *File::loadOriginalFileFromDir(const fs::path &dir, const std::string &name,
                                       size_t &length) {
    Buffer packed(loadFileFromDirToMem(dir, name, length));
    if (!packed) {
        return nullptr;
    }
    if (!rnc::isRncCompressed(packed.get(), length)) {
        return packed.release();
    }
    const size_t packedLength = length;
    length = 0;

    // The header's sizes are checked against the file before anything is
    // allocated or unpacked: a corrupt header must not make us read past the
    // buffer or allocate gigabytes.
    ByteReader header(packed.get(), packedLength);
    header.seek(kRncPackedSizeOffset);
    const uint32_t declaredPacked = header.u32be();
    if (!header.ok() || packedLength < kRncHeaderSize ||
        declaredPacked > packedLength - kRncHeaderSize) {
        Error::setError(Log::k_FLG_IO, "File", "loadOriginalFileFromDir",
                        "Packed data truncated in file '{}'", name);
        return nullptr;
    }

    unsigned long unpackedSize = 0;
    const int lengthCode = rnc::unpackedLength(packed.get(), packedLength, unpackedSize);
    if (lengthCode != 0) {
        Error::setError(Log::k_FLG_IO, "File", "loadOriginalFileFromDir",
                        "Error reading length for file {} : {}", name,
                        rnc::errorString(lengthCode));
        return nullptr;
    }
    if (unpackedSize == 0) {
        Error::setError(Log::k_FLG_IO, "File", "loadOriginalFileFromDir",
                        "Read length is zero for file '{}'", name);
        return nullptr;
    }
    if (unpackedSize > kMaxUnpackedSize) {
        Error::setError(Log::k_FLG_IO, "File", "loadOriginalFileFromDir",
                        "Unpacked size too large for file '{}'", name);
        return nullptr;
    }
    Buffer out = allocateBuffer(unpackedSize);
    if (!out) {
        Error::setError(Log::k_FLG_IO, "File", "loadOriginalFileFromDir",
                        "Not enough memory to unpack file '{}'", name);
        return nullptr;
    }
    unsigned long written = 0;
    const int code = rnc::unpack(packed.get(), packedLength, out.get(), written);
    packed.reset();
    if (code < 0) {
        Error::setError(Log::k_FLG_IO, "File", "loadOriginalFileFromDir",
                        "Error loading file '{}': {}", name, rnc::errorString(code));
        return nullptr;
    }
    if (written != unpackedSize) {
        Error::setError(Log::k_FLG_IO, "File", "loadOriginalFileFromDir",
                        "Uncompressed size mismatch for file '{}'", name);
        return nullptr;
    }
    out[unpackedSize] = 0;
    length = unpackedSize;
    return out.release();
}

uint8_t *File::loadOriginalFile(const std::string &name, size_t &length) {
    return loadOriginalFileFromDir(dataPath_, name, length);
}

uint8_t *File::loadOriginalFileToMem(const std::string &name, size_t &length) {
    uint8_t *data = loadFileFromDirToMem(dataPath_, name, length);
    if (data == nullptr) {
        Error::setError(Log::k_FLG_IO, "File", "loadOriginalFileToMem",
                        "Couldn't open file '{}' in path {}", name, dataPath_.string());
    }
    return data;
}

std::FILE *File::openOriginalFile(const std::string &name) {
    const fs::path candidates[] = {getOriginalDataFullPath(name, false),
                                   getOriginalDataFullPath(name, true), dataPath_ / name};
    for (const fs::path &candidate : candidates) {
        if (FilePtr file = openRegularFile(candidate, "r")) {
            return file.release();
        }
    }
    return nullptr;
}

bool File::hasCaldrithData(const fs::path &dir) {
    const fs::path folder = dir.empty() ? dataPath_ : dir;
    if (!isDirectory(folder)) {
        return false;
    }
    for (const fs::path &file : listRegularFiles(folder)) {
        const std::string fileName = asciiLower(file.filename().string());
        if (fileName == "mspr-0-d.dat" || fileName == "mspr-0-d.tab" || fileName == "sound-d.dat") {
            return true;
        }
        if (fileName == "mspr-0.dat") {
            // The expansion's menu sprite bank is the larger one.
            std::error_code sizeError;
            uintmax_t size = fs::file_size(file, sizeError);
            if (!sizeError && size > 99999) {
                return true;
            }
        }
    }
    return false;
}

namespace {

// Thresholds of the structural check.
constexpr size_t kTileHeaderWords = 1536;
constexpr size_t kTileHeaderSize = kTileHeaderWords * 4;
constexpr size_t kSubtileSize = 320;
constexpr size_t kColumnFileSize = 256;
constexpr size_t kPaletteSize = 768;
constexpr size_t kSpriteEntrySize = 6;
constexpr size_t kMinGameSpriteTable = 300;
constexpr size_t kElementSize = 10;
constexpr size_t kFrameSize = 8;
constexpr size_t kStateSize = 2;
constexpr size_t kMaxCheckedElements = 100;
constexpr size_t kMaxCheckedFrames = 100;
constexpr size_t kMaxCheckedStates = 50;
constexpr size_t kMinLevelSize = 34816;
constexpr size_t kLevelMapRefMinSize = 114060;
constexpr size_t kLevelMapRefOffset = 113960;
constexpr size_t kMapHeaderSize = 12;

struct Loaded {
    Buffer data;
    size_t size = 0;
    explicit operator bool() const { return data != nullptr; }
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
        const uint64_t offset = reader.u32le();
        const uint64_t w = reader.u8();
        const uint64_t h = reader.u8();
        if (w != 0 && h != 0 && offset + h * ((w + 7) / 8) * 5 > data.size) {
            return false;
        }
    }
    return true;
}

bool startsEnds(const std::string &name, std::string_view prefix, std::string_view suffix,
                size_t minLength) {
    return name.size() > minLength && name.starts_with(prefix) && name.ends_with(suffix);
}

// The first failure of the structural check, or an empty text.
std::string checkOriginalData(const fs::path &dir) {
    if (!isDirectory(dir)) {
        return "Data directory does not exist or is not a directory: " + dir.string();
    }

    {
        Loaded tiles = load(dir, "hblk01.dat");
        if (!tiles || tiles.size < kTileHeaderSize) {
            return "Missing or invalid tile graphics: hblk01.dat";
        }
        ByteReader reader = tiles.reader();
        bool anySubtile = false;
        for (size_t i = 0; i < kTileHeaderWords; ++i) {
            const uint32_t offset = reader.u32le();
            if (offset < kTileHeaderSize) {
                continue;
            }
            if (offset > tiles.size || tiles.size - offset < kSubtileSize) {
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
        if (!columns || columns.size < kColumnFileSize) {
            return "Missing or invalid collision data: col01.dat";
        }
    }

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
            elements.size % kElementSize != 0 || frames.size == 0 ||
            frames.size % kFrameSize != 0 || states.size == 0 || states.size % kStateSize != 0) {
            return "Missing or invalid animation sequence files (*.ani)";
        }
        const size_t e = elements.size / kElementSize;
        const size_t f = frames.size / kFrameSize;
        const size_t s = states.size / kStateSize;
        ByteReader reader = elements.reader();
        for (size_t i = 0; i < std::min(e, kMaxCheckedElements); ++i) {
            ByteReader record = reader.sub(i * kElementSize, kElementSize);
            record.skip(8);
            if (record.u16le() >= e) {
                return "Animation element next-pointer out of range in hele-0.ani";
            }
        }
        reader = frames.reader();
        for (size_t i = 0; i < std::min(f, kMaxCheckedFrames); ++i) {
            ByteReader record = reader.sub(i * kFrameSize, kFrameSize);
            const uint16_t first = record.u16le();
            record.skip(4);
            const uint16_t next = record.u16le();
            if (first >= e || next >= f) {
                return "Animation frame pointer out of range in hfra-0.ani";
            }
        }
        reader = states.reader();
        for (size_t i = 0; i < std::min(s, kMaxCheckedStates); ++i) {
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
        if (!it->is_regular_file(statusError)) {
            continue;
        }
        const std::string fileName = it->path().filename().string();
        const std::string lower = asciiLower(fileName);
        if (startsEnds(lower, "game", ".dat", 7)) {
            levels.push_back(fileName);
        } else if (startsEnds(lower, "map", ".dat", 6)) {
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
        if (!loaded || loaded.size < kMinLevelSize) {
            return "Missing, corrupted, or truncated mission level data: " + level;
        }
        if (loaded.size >= kLevelMapRefMinSize) {
            ByteReader reader = loaded.reader();
            reader.seek(kLevelMapRefOffset);
            const uint16_t mapNumber = reader.u16le();
            if (mapNumber != 0) {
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
        const uint64_t width = reader.u32le();
        const uint64_t height = reader.u32le();
        const uint64_t levelsCount = reader.u32le();
        if (width < 1 || width > 512 || height < 1 || height > 512 || levelsCount < 1 ||
            levelsCount > 128) {
            return "Invalid map grid dimensions in: " + map;
        }
        if (loaded.size < width * height * 4 + kMapHeaderSize) {
            return "Map tile index column table truncated in: " + map;
        }
    }
    return "";
}

} // namespace

bool File::verifyOriginalData(const fs::path &dir, std::string *error) {
    const std::string failure = checkOriginalData(dir);
    if (!failure.empty()) {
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
    const bool ok = verifyOriginalData(dataPath_, &failure);
    if (!ok) {
        Log::error(Log::k_FLG_IO, "File", "testOriginalData",
                   "Original Kallorine data verification failed: " + failure);
    }
    return ok;
}

} // namespace cx_utl
