// Start-up time: from the command line to the first presented frame, on the
// synthetic data set and the real SDL platform (offscreen, dummy audio).
#include <cstdlib>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "engine/base_app.h"
#include "engine/sdl/sdl_platform.h"
#include "support/synthetic_dataset.h"
#include "support/temp_dir.h"
#include "utils/event_manager.h"
#include "utils/file.h"
#include "utils/log.h"

namespace {

// The first screen ends the run as soon as it is drawn.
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
    for (auto _ : state) {
        StartupApp app;
        int code = app.run(static_cast<int>(argv.size()), argv.data());
        app.destroy();
        if (code != 0) {
            state.SkipWithError("start-up failed");
            break;
        }
    }
    cx_utl::File::overrideExecutableDirectory(std::nullopt);
    cx_utl::File::setFolders(saved);
}
BENCHMARK(BM_StartupToFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
