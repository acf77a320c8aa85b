/*
 * Turns data-set palette bytes into 256 opaque colours, filling the entries past the end of short
 * input with opaque black.
 */
#include "engine/palette.h"

namespace cx_eng {

CXColor Palette::decodeEntry(std::span<const uint8_t> file, size_t index) {
    const size_t at = index * kEntrySize;
    // at + 2 is the blue byte. Example: in a 766-byte file, index 255 starts at 765 and needs byte
    // 767, so it is black.
    if (at + 2 >= file.size()) {
        return CXColor{0, 0, 0, 255};
    }
    return CXColor{expandComponent(file[at]), expandComponent(file[at + 1]),
                   expandComponent(file[at + 2]), 255};
}

CXPalette Palette::decode(std::span<const uint8_t> file) {
    CXPalette palette;
    for (size_t i = 0; i < palette.size(); ++i) {
        palette[i] = decodeEntry(file, i);
    }
    return palette;
}

CXPalette Palette::black() {
    CXPalette palette;
    palette.fill(CXColor{0, 0, 0, 255});
    return palette;
}

} // namespace cx_eng
