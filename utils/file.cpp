/*
 * Keeps the program's folders in static paths and resolves them: the executable's folder from the
 * system, the user folder from a given path or HOME, and the engine data folder by a fixed probe
 * order. Saved games are numbered ".cxg" files whose header titles fill a caller-sized list. Files
 * and folders can be flushed to disk, and a folder's files condensed into a signature.
 */
#include "utils/file.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <sstream>
#include <system_error>

#include <fmt/format.h>

#include "utils/file_internal.h"
#include "utils/log.h"
#include "utils/portable_file.h"

#ifdef __APPLE__
#include <mach-o/dyld.h>
#endif
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif
#include <cerrno>
#include <cstring>

namespace fs = std::filesystem;

namespace cx_utl {

// Empty until set, so data-set paths built before then are relative to the working folder.
fs::path File::dataPath_;
// Starts non-empty, so getCorvexDataFolder searches only after setFolders has emptied it;
// setCorvexDataFolder with an empty text searches at once.
fs::path File::ourDataPath_ = "./data/";
fs::path File::savePath_ = ".";
fs::path File::userConfFolderPath_;
// Holds only an override; getExecutableDirectory never stores what it finds, so each call without
// one asks the system again.
std::optional<fs::path> File::executableDirectory_;

using namespace file_internal;

namespace {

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
    // Where this link cannot be read, as on a system without /proc, the working folder stands in
    // for the executable's.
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
    // A given folder is stored even when missing, but never created; only the default one is.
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
    // Without HOME the working folder is the base. HOME "/home/u" and "/home/u/" both give
    // "/home/u/.corvex"; an empty base gives "/.corvex".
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
    // Success is judged by the folder existing afterwards, not by the error code.
    if (entryExists(userConfFolderPath_)) {
        return true;
    }
    Log::error(Log::k_FLG_GFX, "File", "getOrCreateUserConfFolder",
               "Could not create user conf folder.");
    return false;
}

bool File::getCorvexConfFullPath(fs::path &out) {
    if (userConfFolderPath_.empty()) {
        // Even when creation fails the path is set, so out still names a file inside it and the
        // result is false.
        getOrCreateUserConfFolder("");
    }
    out = userConfFolderPath_ / "corvex.conf";
    return entryExists(out);
}

void File::getDefaultSaveFolder(std::string &out) {
    // Appends rather than replaces, and creates nothing; with no user folder set the result is the
    // relative "save".
    out += (userConfFolderPath_ / "save").native();
}

void File::upsertSaveDataFolder(const std::string &dir) {
    // Kept even when it cannot be created, so slot paths then point into a missing folder and only
    // the log tells.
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
    // Probes in order: the bundle's Resources data; a working-folder data folder holding
    // ref/characters.dat; the same beside the bundle; then exe/data or the working folder's data
    // if present; else exe/data even if missing.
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
    // For an executable in "/Apps/Cx.app/Contents/MacOS" this is
    // "/Apps/Cx.app/Contents/MacOS/../../../data", which resolves to "/Apps/data"; if resolving
    // fails the path keeps its ".." parts.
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
    // Only the file name goes through the case function; the folder is used as given.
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
    // Slots up to 9 get a leading zero: slot 3 gives "03.cxg", slot 12 gives "12.cxg".
    out = (savePath_ / fmt::format("{}{}.cxg", slot <= 9 ? "0" : "", slot)).native();
}

void File::getGameSavedNames(std::vector<std::string> &titles) {
    std::error_code ec;
    // A save folder that cannot be listed leaves the titles as the caller set them.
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

namespace {

#ifndef _WIN32
// Flushes what the system holds of the open file or folder to the disk.
bool syncDescriptor(int fd) {
#ifdef F_FULLFSYNC
    // fsync alone leaves the data in the drive's cache on this system.
    if (::fcntl(fd, F_FULLFSYNC) == 0) {
        return true;
    }
#endif
    return ::fsync(fd) == 0;
}
#endif

} // namespace

#ifndef _WIN32
namespace {
// Flushes and closes a descriptor just opened for it; errno names what failed.
bool syncOpened(int fd, std::string &why) {
    if (fd < 0) {
        why = std::strerror(errno);
        return false;
    }
    const bool synced = syncDescriptor(fd);
    if (!synced) {
        why = std::strerror(errno);
    }
    ::close(fd);
    return synced;
}
} // namespace
#endif

bool File::syncFile(const fs::path &file, std::string &why) {
#ifdef _WIN32
    const int fd = _wopen(file.c_str(), _O_RDWR | _O_BINARY);
    if (fd < 0) {
        why = std::strerror(errno);
        return false;
    }
    const bool synced = _commit(fd) == 0;
    if (!synced) {
        why = std::strerror(errno);
    }
    _close(fd);
    return synced;
#else
    return syncOpened(::open(file.c_str(), O_RDONLY | O_CLOEXEC), why);
#endif
}

bool File::syncFolder(const fs::path &dir, std::string &why) {
#ifdef _WIN32
    // The system keeps a folder's entries itself; there is nothing to open.
    (void)dir;
    (void)why;
    return true;
#else
    // An empty folder means the working folder; O_DIRECTORY makes the open fail on anything that
    // is not a folder.
    return syncOpened(::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC), why);
#endif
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
    // "03.cxg" is slot 3 and kept; "12.cxg" is skipped as above 9, and slot 7 is skipped when the
    // caller's list holds only 5 titles.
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
    // A version 1.0 header is followed by a 25-byte title; any other version by a 31-byte one.
    const int titleLength = (major == 1 && minor == 0) ? 25 : 31;
    std::string title = file.read_string(titleLength, true);
    // A title of zeros only is an empty title.
    title.erase(title.find_last_not_of('\0') + 1);
    // "7.cxg" and "07.cxg" share slot 7; the one listed later wins.
    titles[slot] = title;
}

// ---------------------------------------------------------------------------
// Data-set signature

std::vector<fs::path> File::listRegularFiles(const fs::path &dir) {
    std::vector<fs::path> files;
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    // An unreadable folder fails the construction, so nothing is listed; a failed step ends the
    // listing.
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
        // A file whose size cannot be read still counts, adding 0 bytes.
        total += sizeError ? 0 : size;

        std::error_code timeError;
        fs::file_time_type time = fs::last_write_time(file, timeError);
        if (timeError) {
            // A time that cannot be read ends the scan; files after it are in neither the count,
            // the total nor the newest time.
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
    // Three files of 100, 200 and 724 bytes, the newest written at second 5000, give
    // "3:1024:5000".
    return fmt::format("{}:{}:{}", count, total, newest);
}

} // namespace cx_utl
