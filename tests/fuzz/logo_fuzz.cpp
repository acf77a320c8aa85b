// Logos ("mlogos.dat") of any length.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/logo_manager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::span<const uint8_t> file(data, size);
    cx_eng::LogoManager manager;
    std::vector<uint8_t> pixels;
    manager.prepareBuffer(file, pixels);
    if (pixels.size() < static_cast<size_t>(manager.numLogos()) * cx_eng::LogoManager::kLogoSize) {
        __builtin_trap(); // the buffer must hold every logo it announces
    }
    manager.copyLogosPixelsToBuffer(file, pixels.data());
    return 0;
}
