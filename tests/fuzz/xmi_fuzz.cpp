// XMI music converted to standard MIDI songs.

#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/xmi.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    cx_eng::convertXmiToMidi(std::span<const uint8_t>(data, size));
    return 0;
}
