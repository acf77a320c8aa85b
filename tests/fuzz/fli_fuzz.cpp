// Drives the film decoder over arbitrary bytes: the header, then every frame
// until the film ends or a frame fails. The sanitizers watch every read of the
// film and every write of the frame buffer; the checks below watch what the
// decoder reports.

#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/fli_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    cx_eng::FliDecoder decoder;
    if (decoder.open(std::span<const uint8_t>(data, size)) != cx_eng::FliDecoder::OpenResult::Ok) {
        return 0;
    }
    const size_t pixels = decoder.frameBuffer().size();
    if (pixels != size_t(decoder.width()) * size_t(decoder.height())) {
        __builtin_trap();
    }
    // Every frame but possibly the first steps over one frame chunk, so this
    // ends after at most the header's frame count plus one.
    while (decoder.framesLeft() > 0) {
        int paletteChanged = -1;
        const int frame = decoder.decodeFrame(paletteChanged);
        if (frame < 0) {
            break;
        }
        if (paletteChanged != 0 && paletteChanged != 256) {
            __builtin_trap();
        }
        const cx_eng::FliDecoder::LineRange lines = decoder.changedLines();
        if (!lines.empty() && (lines.first < 0 || lines.end > decoder.height())) {
            __builtin_trap();
        }
        if (decoder.frameBuffer().size() != pixels) {
            __builtin_trap();
        }
        decoder.clearChangedLines();
    }
    return 0;
}
