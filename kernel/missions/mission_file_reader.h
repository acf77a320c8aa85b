#pragma once

// The one way mission files (levels, maps, briefings) are read from a custom
// mission folder or a path: through the data set's bounded loader, so a
// packed header that lies about its sizes is refused before anything is
// unpacked.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace cx_knl {

struct MissionFile {
    std::unique_ptr<uint8_t[]> data;
    size_t size = 0;
    // The file was there to be read; false when it could not be opened.
    bool found = false;
    // Why the file is not usable; empty when it is.
    std::string reason;

    bool ok() const { return data != nullptr; }
    std::span<const uint8_t> bytes() const { return {data.get(), size}; }
};

// `name` in `folder` under the data set's spellings: lower case, upper case,
// then as given. Any entry of that name counts, so that a folder's file is
// never passed over for the data set's even when it cannot be read.
std::optional<std::filesystem::path> findMissionFile(const std::filesystem::path &folder,
                                                     const std::string &name);

// The file at `path`, unpacked when RNC-packed; neither the file nor its
// unpacked data may exceed `maxSize` bytes. An empty file is refused too.
MissionFile readMissionFile(const std::filesystem::path &path, size_t maxSize);

// A file of the data set through its loader. Not found when the data set
// has no such file; found with a reason when the file is there but cannot
// be unpacked.
MissionFile readDataSetFile(const std::string &name);

} // namespace cx_knl
