// One frame of the gameplay screen: the mission step its tick takes and the
// map view with the control panel, on a 128 x 128 x 13 map with 256 peds.

#include <benchmark/benchmark.h>

#include <SDL3/SDL.h>

#include <cstdlib>
#include <memory>

#include "engine/app_context.h"
#include "engine/menu_manager.h"
#include "engine/sdl/system_sdl.h"
#include "game/game_menu_factory.h"
#include "game/gameplay_menu.h"
#include "support/crowded_floor.h"
#include "support/fake_system.h"
#include "utils/file.h"

namespace {

constexpr int kW = 128;
constexpr int kH = 128;
constexpr int kL = 13;
constexpr int kPeds = 256;
constexpr double kFrameSeconds = 0.030;

// The SDL platform on its software renderer without a window to show.
std::unique_ptr<cx_eng::System> softwareSystem() {
    setenv("SDL_VIDEO_DRIVER", "dummy", 0);
    setenv("SDL_RENDER_DRIVER", "software", 1);
    setenv("SDL_AUDIO_DRIVER", "dummy", 0);
    cx_utl::File::setCorvexDataFolder(CORVEXA_SOURCE_DIR "/data");
    auto system = std::make_unique<cx_eng::SystemSDL>();
    system->initialize(false);
    SDL_SetRenderVSync(system->renderer(), 0);
    return system;
}

// Argument 0: render only, on the recording System, so that only our own
// code counts. 1: a tick with its mission step, then the render, on the
// recording System. 2: the same on the SDL software renderer, presented.
void BM_GameplayFrame(benchmark::State &state) {
    const int variant = static_cast<int>(state.range(0));
    std::unique_ptr<cx_eng::System> system;
    if (variant == 2) {
        system = softwareSystem();
    } else {
        system = std::make_unique<cx_test::FakeSystem>();
    }
    auto *recording = dynamic_cast<cx_test::FakeSystem *>(system.get());
    cx_eng::AppContext context; // the hint's texts
    {
        cx_test::CrowdedFloor scene(kW, kH, kL, kPeds);

        cx_eng::MenuManager menus(new GameMenuFactory());
        {
            GameplayMenu menu(&menus);
            menu.handleBeforeShow();
            for (auto _ : state) {
                if (variant != 0) {
                    menu.handleTick(GameplayMenu::kMissionStepMs);
                }
                if (variant == 2) {
                    system->clearScreen();
                }
                menu.handleRender();
                if (variant == 2) {
                    system->updateScreen();
                }
                if (recording != nullptr) {
                    recording->clearDrawCalls();
                }
            }
            menu.handleLeave();
        }
    }
    // Time per frame over the frame's 30 ms.
    state.counters["frameShare"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kFrameSeconds,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_GameplayFrame)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

} // namespace
