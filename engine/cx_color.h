#pragma once

#include <array>
#include <cstdint>

namespace cx_eng {

// A colour as RGBA bytes; alpha 255 is opaque, 0 fully transparent.
struct CXColor {
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
    uint8_t a = 255;

    // Packed with red in the lowest byte and alpha in the highest.
    constexpr uint32_t pack() const {
        return uint32_t(r) | (uint32_t(g) << 8) | (uint32_t(b) << 16) | (uint32_t(a) << 24);
    }
    static constexpr CXColor unpack(uint32_t v) {
        return CXColor{uint8_t(v & 0xFF), uint8_t((v >> 8) & 0xFF), uint8_t((v >> 16) & 0xFF),
                       uint8_t(v >> 24)};
    }

    friend bool operator==(const CXColor &, const CXColor &) = default;
};

// A palette: 256 colours, indexed by the bytes of an 8-bit picture.
using CXPalette = std::array<CXColor, 256>;

} // namespace cx_eng
