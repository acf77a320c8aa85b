// Start-up time: from the command line to the first presented frame, on the
// synthetic data set and the real SDL platform (offscreen, dummy audio),
// against a minimal SDL program that opens the same window and presents once.
// The two are timed in turns so that a busy machine slows both alike; the
// "ratio" counter is the engine's total time over the minimal program's.
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include <SDL3/SDL.h>
#include <benchmark/benchmark.h>

#include "engine/base_app.h"
#include "engine/sdl/sdl_platform.h"
#include "support/synthetic_dataset.h"
#include "support/temp_dir.h"
#include "utils/event_manager.h"
#include "utils/file.h"
#include "utils/log.h"

namespace {

using Clock = std::chrono::steady_clock;

// The first screen ends the run as soon as it is drawn: the loop presents
// that frame and returns.
class FirstFrameMenu : public cx_eng::Menu {
  public:
    explicit FirstFrameMenu(cx_eng::MenuManager *manager) : Menu(manager, 0, 0, false) {}
    void handleRender() override { EventManager::fire<QuitEvent>(); }
};

class FirstFrameFactory : public cx_eng::MenuFactory {
  public:
    cx_eng::Menu *createCustomMenu(int id) override {
        return id == 0 ? new FirstFrameMenu(manager_) : nullptr;
    }
};

class StartupApp : public cx_eng::BaseApp {
  public:
    StartupApp() : BaseApp(new FirstFrameFactory()) {}
    int getStartMenuId() override { return 0; }
    cx_eng::CliParam *getCliParam() override { return &cli_; }

  private:
    cx_eng::CliParam cli_;
};

// Seconds from building the application to the return of its main loop,
// which is the end of the first present; shut-down is not counted.
double engineStart(std::vector<char *> &argv, bool &ok) {
    const auto start = Clock::now();
    StartupApp app;
    ok = app.run(static_cast<int>(argv.size()), argv.data()) == 0;
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    app.destroy();
    return seconds;
}

// The same window, renderer and presentation as the engine's platform, one
// cleared frame presented; shut-down is not counted.
double minimalStart(bool &ok) {
    const auto start = Clock::now();
    ok = false;
    if (!SDL_Init(SDL_INIT_VIDEO)) {
        return 0.0;
    }
    SDL_Window *window = SDL_CreateWindow("Corvexa - 1.2.0", 640, 400, SDL_WINDOW_RESIZABLE);
    SDL_Renderer *renderer = window != nullptr ? SDL_CreateRenderer(window, nullptr) : nullptr;
    if (renderer != nullptr) {
        SDL_SetWindowPosition(window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
        SDL_SetRenderVSync(renderer, 1);
        SDL_SetRenderLogicalPresentation(renderer, 640, 400, SDL_LOGICAL_PRESENTATION_LETTERBOX);
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        SDL_RenderClear(renderer);
        ok = SDL_RenderPresent(renderer);
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (renderer != nullptr) {
        SDL_DestroyRenderer(renderer);
    }
    if (window != nullptr) {
        SDL_DestroyWindow(window);
    }
    SDL_Quit();
    return seconds;
}

void BM_StartupToFirstFrame(benchmark::State &state) {
    setenv("SDL_VIDEO_DRIVER", "offscreen", 0);
    setenv("SDL_AUDIO_DRIVER", "dummy", 0);
    setenv("SDL_RENDER_DRIVER", "software", 0);
    cx_test::TempDir data("bench-data");
    cx_test::TempDir user("bench-user");
    cx_test::writeSyntheticDataSet(data.path());
    cx_utl::File::Folders saved = cx_utl::File::folders();
    cx_utl::File::overrideExecutableDirectory(std::filesystem::path(CORVEXA_SOURCE_DIR));
    cx_eng::installSdlPlatform();
    std::vector<std::string> args = {"corvexa",           "-n", "-d", data.path().string(), "-u",
                                     user.path().string()};
    std::vector<char *> argv;
    for (std::string &a : args) {
        argv.push_back(a.data());
    }

    // One untimed start of each: the first run checks the data set and
    // writes the settings, and the libraries get loaded.
    bool ok = false;
    engineStart(argv, ok);
    bool minimalOk = false;
    minimalStart(minimalOk);
    if (!ok || !minimalOk) {
        state.SkipWithError("start-up failed");
    }

    double engineTotal = 0.0;
    double minimalTotal = 0.0;
    for (auto _ : state) {
        if (!ok || !minimalOk) {
            break;
        }
        const double engine = engineStart(argv, ok);
        const double minimal = minimalStart(minimalOk);
        if (!ok || !minimalOk) {
            state.SkipWithError("start-up failed");
            break;
        }
        engineTotal += engine;
        minimalTotal += minimal;
        state.SetIterationTime(engine);
    }
    if (minimalTotal > 0.0) {
        const auto n = static_cast<double>(state.iterations());
        state.counters["engine_ms"] = engineTotal * 1000.0 / n;
        state.counters["minimal_ms"] = minimalTotal * 1000.0 / n;
        state.counters["ratio"] = engineTotal / minimalTotal;
    }
    cx_utl::File::overrideExecutableDirectory(std::nullopt);
    cx_utl::File::setFolders(saved);
}
BENCHMARK(BM_StartupToFirstFrame)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

} // namespace
