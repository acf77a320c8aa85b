// Palettes ("hpal0n.dat", "mselect.pal") of any length.

#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/palette.h"

// Decodes the input as a whole palette, then one entry at a time.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::span<const uint8_t> file(data, size);
    cx_eng::Palette::decode(file);
    // The indices are the first, 255 and 256, one taken from the input's length, and one far
    // beyond it.
    for (size_t index : {size_t{0}, size_t{255}, size_t{256}, size / 3, size_t{100000}}) {
        cx_eng::Palette::decodeEntry(file, index);
    }
    return 0;
}
