#pragma once

#include <cstdint>
#include <span>

#include "engine/cx_color.h"

namespace cx_eng {

// Data-set palettes: 256 entries of three 6-bit components (red, green, blue).
class Palette {
  public:
    static constexpr size_t kEntrySize = 3;
    static constexpr size_t kFileSize = 256 * kEntrySize;

    // 6-bit data-set value to 8 bits: (v * 4) | (v / 16), kept to 8 bits.
    static uint8_t expandComponent(uint8_t value) {
        return static_cast<uint8_t>((value * 4) | (value / 16));
    }
    // Entry `index` of a palette file; (0, 0, 0, 255) when the file stops before it.
    static CXColor decodeEntry(std::span<const uint8_t> file, size_t index);
    // All 256 entries of a palette file.
    static CXPalette decode(std::span<const uint8_t> file);
    // Every entry (0, 0, 0, 255).
    static CXPalette black();
};

} // namespace cx_eng
