// Fonts: a glyph bank, the range text of the font and a text to measure and draw.

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/font.h"
#include "engine/palette.h"
#include "engine/sprite_manager.h"
#include "fuzz/fuzz_input.h"
#include "support/fake_system.h"

// Splits the input into four parts: two files loaded as the glyph bank of one sprite manager, the
// range text, and a text to use. Then a plain font, a menu font and a game font are built on those
// sprites with the same range, and each measures or draws the text.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static cx_test::FakeSystem system;
    // The system is shared by all inputs, so the draw calls recorded by the previous input are
    // dropped first.
    system.clearDrawCalls();
    // A length prefix longer than the bytes left is cut, so every input yields four parts, some
    // possibly empty.
    const auto parts = cx_fuzz::split(data, size, 4);
    const std::string range(parts[2].begin(), parts[2].end());
    const std::string text(parts[3].begin(), parts[3].end());
    cx_eng::SpriteManager sprites(true, 512);
    sprites.loadSprites(parts[0], parts[1], cx_eng::Palette::black());
    cx_eng::Font font(&sprites, 1, '!', range);
    font.textWidth(text, false);
    font.drawText(3, 4, text, true);
    cx_eng::MenuFont menu(&sprites, 1, 40, '!', range);
    menu.textWidth(text, true);
    menu.drawText(0, 0, text, true, false);
    cx_eng::GameFont game(&sprites, 1, '!', range);
    game.drawText(0, 0, text, cx_eng::CXColor{1, 2, 3, 255});
    return 0;
}
