// Animation tables ("HELE-0.ANI", "HFRA-0.ANI", "HSTA-0.ANI") read, checked and
// drawn against a small game bank.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/animation_loader.h"
#include "engine/animation_manager.h"
#include "engine/initialization_failed_exception.h"
#include "fuzz/fuzz_input.h"
#include "support/asset_writers.h"
#include "support/fake_system.h"

namespace {

// Sprite table and data bytes, kept together for building the atlas.
struct Bank {
    std::vector<uint8_t> tab;
    std::vector<uint8_t> dat;
};

// Built once, on the first call, and reused by every input: 50 pattern sprites from 8 to 12 pixels
// wide and 4 to 6 high.
const Bank &gameBank() {
    static const Bank bank = [] {
        cx_test::SpriteBankWriter writer(false);
        for (int i = 0; i < 50; ++i) {
            writer.add(cx_test::Picture::pattern(8 + i % 5, 4 + i % 3, 1, 1, i, 16));
        }
        return Bank{writer.tab(), writer.dat()};
    }();
    return bank;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // The fake system is kept across inputs, so its draw calls are cleared each time to stop them
    // building up.
    static cx_test::FakeSystem system;
    system.clearDrawCalls();
    // The input is split into three parts, for elements, frames and animations. An input that any
    // reader refuses ends the run early.
    const auto parts = cx_fuzz::split(data, size, 3);
    cx_eng::AnimationManager manager;
    std::vector<uint8_t> atlas;
    manager.sprites().buildAtlas(gameBank().tab, gameBank().dat, atlas);
    using Loader = cx_eng::OriginalFilesAnimationLoader;
    if (!Loader::readElements(parts[0], manager) || !Loader::readFrames(parts[1], manager) ||
        !Loader::readAnimations(parts[2], manager)) {
        return 0;
    }
    try {
        manager.checkLoadIsOk();
    } catch (const cx_eng::InitializationFailedException &) {
        // Refused tables are still drawn: every index must stay checked.
    }
    // The loops go two past the loaded counts so that ids out of range are drawn and looked up
    // too. The caps of 512 animations and 4096 frames bound the time spent on each input. Each
    // animation is drawn at frames 0..3, with the last argument running from -1 to 2.
    const size_t animations = std::min<size_t>(manager.animations().size() + 2, 512);
    for (size_t a = 0; a < animations; ++a) {
        const auto id = static_cast<unsigned short>(a);
        for (int frame = 0; frame < 4; ++frame) {
            manager.drawFrame(id, frame, {100, 100}, frame - 1);
        }
        manager.lastFrame(id);
    }
    const size_t frames = std::min<size_t>(manager.frames().size() + 2, 4096);
    for (size_t f = 0; f < frames; ++f) {
        manager.getFrameFromFrameIndx(static_cast<unsigned short>(f));
    }
    return 0;
}
