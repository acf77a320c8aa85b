// Frames per second of the SDL platform drawing 640 x 400 pictures from
// paletted textures on the software renderer, presentation included.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "engine/sdl/system_sdl.h"
#include "engine/sprite_manager.h"
#include "support/synthetic_dataset.h"
#include "utils/file.h"

namespace {

cx_eng::CXPalette benchPalette() {
    cx_eng::CXPalette palette{};
    for (int i = 0; i < 256; ++i)
        palette[i] = cx_eng::CXColor{uint8_t(i), uint8_t(i * 7), uint8_t(255 - i), 255};
    return palette;
}

std::unique_ptr<cx_eng::CXTexture> pattern(cx_eng::System &system, int width, int height) {
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<uint8_t>((i * 31 + i / width) & 0xFF); // some 255s: transparent
    auto texture = system.createTexture();
    texture->create8bitsSurfaceFromData(pixels.data(), width, height, 255);
    texture->setPalette(benchPalette());
    texture->loadTextureFromSurface();
    return texture;
}

class SoftwarePlatform {
  public:
    SoftwarePlatform() {
        setenv("SDL_VIDEO_DRIVER", "dummy", 0);
        setenv("SDL_RENDER_DRIVER", "software", 1);
        setenv("SDL_AUDIO_DRIVER", "dummy", 0);
        // The cursor sheet comes from the engine's own data folder.
        cx_utl::File::setCorvexDataFolder(CORVEXA_SOURCE_DIR "/data");
        system_.initialize(false);
        SDL_SetRenderVSync(system_.renderer(), 0);
    }
    cx_eng::SystemSDL &system() { return system_; }

  private:
    cx_eng::SystemSDL system_;
};

void fps(benchmark::State &state) {
    state.counters["fps"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

// One full-screen picture (a menu background) per frame.
void BM_FullFramePalettedTexture(benchmark::State &state) {
    SoftwarePlatform platform;
    auto picture = pattern(platform.system(), 640, 400);
    for (auto _ : state) {
        platform.system().clearScreen();
        picture->render({0, 0}, {0, 0}, 640, 400);
        platform.system().updateScreen();
    }
    fps(state);
}
BENCHMARK(BM_FullFramePalettedTexture)->Unit(benchmark::kMillisecond);

// The frame built from 64 x 48 keyed cells of an atlas, as the map draws it,
// with a doubled sprite layer and the software cursor on top.
void BM_TiledFramePalettedAtlas(benchmark::State &state) {
    SoftwarePlatform platform;
    auto atlas = pattern(platform.system(), 1024, 768);
    platform.system().showCursor();
    for (auto _ : state) {
        platform.system().clearScreen();
        for (int y = 0; y < 400; y += 48)
            for (int x = 0; x < 640; x += 64)
                atlas->render({(x * 3) % 960, (y * 5) % 720}, {x, y}, 64, 48);
        for (int i = 0; i < 40; ++i)
            atlas->renderExtended({i * 16, 100}, {(i * 37) % 600, (i * 53) % 360}, 16, 20, 2,
                                  (i & 1) != 0);
        platform.system().updateScreen();
    }
    fps(state);
}
BENCHMARK(BM_TiledFramePalettedAtlas)->Unit(benchmark::kMillisecond);

// A sprite bank's atlas from its two files to a texture ready to draw, as
// start-up builds the menu (512) and game (1024) atlases.
void atlasTexture(benchmark::State &state, bool rle) {
    SoftwarePlatform platform;
    const cx_test::SpriteBankFiles bank =
        rle ? cx_test::fullMenuSpriteBank() : cx_test::fullGameSpriteBank();
    std::vector<uint8_t> tab = bank.tab;
    std::vector<uint8_t> dat = bank.dat;
    cx_eng::patchWeaponSprites(rle, tab, dat);
    const unsigned long side = rle ? cx_eng::SpriteManager::kMenuSpritesTextureWidth : 1024;
    for (auto _ : state) {
        cx_eng::SpriteManager manager(rle, side);
        if (!manager.loadSprites(tab, dat, benchPalette())) {
            state.SkipWithError("atlas not built");
            break;
        }
    }
}

void BM_MenuAtlasTexture(benchmark::State &state) {
    atlasTexture(state, true);
}
void BM_GameAtlasTexture(benchmark::State &state) {
    atlasTexture(state, false);
}
BENCHMARK(BM_MenuAtlasTexture)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GameAtlasTexture)->Unit(benchmark::kMillisecond);

} // namespace
