/*
 * Times two asset paths: decoding a synthetic sprite bank into an atlas, in both bank formats, and
 * drawing a screen of text through a menu font on the fake platform. Each bank is built before the
 * timed loop, so only decoding or drawing is measured. The draw benchmark empties the fake
 * system's recorded calls between iterations with the clock paused, so every iteration starts from
 * the same empty record.
 */
#include <benchmark/benchmark.h>

#include <string>

#include "engine/font.h"
#include "engine/palette.h"
#include "engine/sprite_manager.h"
#include "support/asset_writers.h"
#include "support/fake_system.h"

namespace {

using cx_test::Picture;

// A game-sized bank: 1600 sprites of mixed sizes, as many with holes.
cx_test::SpriteBankWriter benchBank(bool rle) {
    cx_test::SpriteBankWriter bank(rle);
    for (int i = 0; i < 1600; ++i) {
        // Widths run from 4 to 48 and heights from 4 to 40; for example, i = 1 gives an 11 x 15
        // sprite.
        const int w = 4 + (i * 7) % 45;
        const int h = 4 + (i * 11) % 37;
        bank.add(Picture::pattern(w, h, 1 + i % 3, 2, i, rle ? 200 : 16, 5 + i % 7));
    }
    return bank;
}

void decodeBank(benchmark::State &state, bool rle) {
    const auto bank = benchBank(rle);
    const auto tab = bank.tab();
    cx_eng::SpriteManager manager(rle, 1024);
    // The same atlas vector is reused, so buildAtlas writes into it on every iteration.
    std::vector<uint8_t> atlas;
    for (auto _ : state) {
        const bool ok = manager.buildAtlas(tab, bank.dat(), atlas);
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(atlas.data());
    }
    // Multiplying by the bank's sprite count turns the rate into sprites decoded per second.
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(bank.count()));
    state.SetLabel("items = sprites");
}

void BM_DecodePlanarSpriteBank(benchmark::State &state) {
    decodeBank(state, false);
}
void BM_DecodeRunLengthSpriteBank(benchmark::State &state) {
    decodeBank(state, true);
}
BENCHMARK(BM_DecodePlanarSpriteBank)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeRunLengthSpriteBank)->Unit(benchmark::kMillisecond);

// A screenful of text: 40 lines of 80 characters in a menu font, on the fake platform.
void BM_DrawScreenOfText(benchmark::State &state) {
    cx_test::FakeSystem system;
    cx_test::SpriteBankWriter writer(true);
    // This covers 58 glyphs at indices 1 to 58 (code - 32), each 6 to 8 wide; for example, 'A'
    // (65) goes to index 33 with width 8.
    for (int code = 0x21; code <= 0x5A; ++code) {
        writer.set(code - 32, cx_test::glyphPicture(code, 6 + code % 3, 9));
    }
    cx_eng::SpriteManager bank(true, 512);
    bank.loadSprites(writer.tab(), writer.dat(), cx_eng::Palette::black());
    cx_eng::MenuFont font(&bank, 'A' - 32, 'A' - 32, 'A', "0x21-0x5a");
    std::string screen;
    for (int line = 0; line < 40; ++line) {
        for (int c = 0; c < 80; ++c) {
            // Every ninth column is a space, and the other columns cycle through lowercase letters
            // shifted by the line number. With the newlines the screen holds 40 x 81 = 3240
            // characters.
            screen += static_cast<char>(c % 9 == 8 ? ' ' : 'a' + (line + c) % 26);
        }
        screen += '\n';
    }
    for (auto _ : state) {
        font.drawText(0, 0, screen, false, false);
        // Clearing is kept out of the timing; without it, the fake's recorded draw and render
        // calls would grow with every iteration.
        state.PauseTiming();
        system.clearDrawCalls();
        for (cx_test::FakeTexture *t : system.textures()) {
            t->clearRenderCalls();
        }
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(screen.size()));
    state.SetLabel("items = characters");
}
BENCHMARK(BM_DrawScreenOfText)->Unit(benchmark::kMicrosecond);

} // namespace
