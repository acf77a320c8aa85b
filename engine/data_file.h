#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "utils/file.h"

namespace cx_eng {

// The whole (RNC-unpacked) contents of a data-set file, or nullopt when it
// cannot be read. The asset loaders decode from these bytes.
inline std::optional<std::vector<uint8_t>> loadDataFile(const std::string &name) {
    size_t length = 0;
    std::unique_ptr<uint8_t[]> buffer(cx_utl::File::loadOriginalFile(name, length));
    if (!buffer) {
        return std::nullopt;
    }
    return std::vector<uint8_t>(buffer.get(), buffer.get() + length);
}

} // namespace cx_eng
