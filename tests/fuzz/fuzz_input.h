#pragma once

// One fuzz input carries several files: it starts with the lengths of all parts
// but the last (32-bit little-endian), then the parts one after the other. A
// length beyond what is left is cut to it, so every input splits.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <span>
#include <vector>

namespace cx_fuzz {

using Bytes = std::vector<uint8_t>;

inline std::vector<std::span<const uint8_t>> split(const uint8_t *data, size_t size, size_t count) {
    std::span<const uint8_t> rest(data, size);
    std::vector<uint32_t> lengths;
    for (size_t i = 0; i + 1 < count; ++i) {
        uint32_t length = 0;
        for (size_t b = 0; b < 4 && !rest.empty(); ++b) {
            length |= static_cast<uint32_t>(rest.front()) << (8 * b);
            rest = rest.subspan(1);
        }
        lengths.push_back(length);
    }
    std::vector<std::span<const uint8_t>> parts;
    for (uint32_t length : lengths) {
        const size_t taken = std::min<size_t>(length, rest.size());
        parts.push_back(rest.first(taken));
        rest = rest.subspan(taken);
    }
    parts.push_back(rest);
    return parts;
}

// The inverse of split, for writing seeds.
inline Bytes join(const std::vector<Bytes> &parts) {
    Bytes out;
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        const auto length = static_cast<uint32_t>(parts[i].size());
        for (int b = 0; b < 4; ++b) {
            out.push_back(static_cast<uint8_t>(length >> (8 * b)));
        }
    }
    for (const Bytes &part : parts) {
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

inline Bytes copy(std::span<const uint8_t> part) {
    return Bytes(part.begin(), part.end());
}

// For entry points that only take a path.
inline void writeFile(const std::filesystem::path &file, std::span<const uint8_t> bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

} // namespace cx_fuzz
