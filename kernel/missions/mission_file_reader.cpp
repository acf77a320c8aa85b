/*
 * Reads mission files from a folder, a path or the data set, and reports each failure as a
 * MissionFile with no data, a `found` flag and a reason made by `refused`. findMissionFile only
 * picks the path, trying three spellings of the name. readMissionFile checks the file on disk
 * before loading it and checks the loaded length afterwards. readDataSetFile goes straight to the
 * data set loader. Both loads run through loadThroughDataSetLoader, which takes the loader's error
 * message as the reason.
 */
#include "kernel/missions/mission_file_reader.h"

#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "utils/error.h"
#include "utils/file.h"

namespace fs = std::filesystem;

namespace cx_knl {

namespace {

// Only ASCII letters change; other bytes, such as UTF-8, pass through. For example, "Miss01.DAT"
// becomes "miss01.dat" in lower case.
std::string asciiCase(std::string text, bool upper) {
    for (char &c : text) {
        if (upper && c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        } else if (!upper && c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

MissionFile refused(bool found, std::string reason) {
    MissionFile file;
    file.found = found;
    file.reason = std::move(reason);
    return file;
}

// Runs a loader of cx_utl::File and hands back the reason it leaves as the
// last error when it fails; the last error itself is kept as it was when the
// loader gives none.
template <typename Load> uint8_t *loadThroughDataSetLoader(Load load, std::string &why) {
    // The message is cleared before the load, so whatever getError gives afterwards comes from
    // this load alone.
    std::string earlier = std::exchange(cx_utl::Error::errorMsg_, std::string());
    uint8_t *data = load();
    why = cx_utl::Error::getError();
    // When this load left no message, the earlier one is put back, so a silent load does not wipe
    // an error still pending.
    if (why.empty()) {
        cx_utl::Error::errorMsg_ = std::move(earlier);
    }
    return data;
}

} // namespace

std::optional<fs::path> findMissionFile(const fs::path &folder, const std::string &name) {
    if (folder.empty() || name.empty()) {
        return std::nullopt;
    }
    // A name already in lower case is tried twice, with the same result both times.
    for (const std::string &spelling : {asciiCase(name, false), asciiCase(name, true), name}) {
        const fs::path candidate = folder / spelling;
        std::error_code error;
        // With the error_code overload, an entry that cannot be checked counts as absent instead
        // of throwing.
        if (fs::exists(candidate, error)) {
            return candidate;
        }
    }
    return std::nullopt;
}

MissionFile readMissionFile(const fs::path &path, size_t maxSize) {
    std::error_code error;
    // Missing paths, folders and entries that cannot be checked stop here with `found` false.
    if (!fs::is_regular_file(path, error)) {
        return refused(false, fmt::format("{} is not a file", path.string()));
    }
    const uintmax_t onDisk = fs::file_size(path, error);
    if (error) {
        return refused(false, fmt::format("{}: {}", path.string(), error.message()));
    }
    // An empty file is reported as found, but it is refused.
    if (onDisk == 0) {
        return refused(true, fmt::format("{} is empty", path.string()));
    }
    // This size check stops an oversized file before it is read. The check on `length` below
    // covers packed data: with maxSize 100000, a 40000-byte file that unpacks to 120000 bytes
    // passes here and is refused there.
    if (onDisk > maxSize) {
        return refused(true, fmt::format("{} of {} bytes is larger than the {} bytes allowed",
                                         path.string(), onDisk, maxSize));
    }
    std::string why;
    size_t length = 0;
    std::unique_ptr<uint8_t[]> data(loadThroughDataSetLoader(
        [&] {
            return cx_utl::File::loadOriginalFileFromDir(path.parent_path(),
                                                         path.filename().string(), length);
        },
        why));
    if (!data) {
        // This fallback text is used when the loader failed without giving a reason.
        return refused(true, fmt::format("{}: {}", path.string(),
                                         why.empty() ? std::string("cannot be read") : why));
    }
    if (length == 0) {
        return refused(true, fmt::format("{} holds no data", path.string()));
    }
    if (length > maxSize) {
        return refused(true, fmt::format("{} unpacks to {} bytes, more than the {} allowed",
                                         path.string(), length, maxSize));
    }
    MissionFile file;
    file.data = std::move(data);
    file.size = length;
    file.found = true;
    return file;
}

MissionFile readDataSetFile(const std::string &name) {
    std::string why;
    size_t length = 0;
    std::unique_ptr<uint8_t[]> data(loadThroughDataSetLoader(
        [&] { return cx_utl::File::loadOriginalFile(name, length); }, why));
    if (!data) {
        // The file counts as found only when the loader gave a reason; a silent failure is treated
        // as no such file.
        return refused(!why.empty(), why);
    }
    MissionFile file;
    file.data = std::move(data);
    file.size = length;
    file.found = true;
    return file;
}

} // namespace cx_knl
