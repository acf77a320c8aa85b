// The game's frame on the platform double: a quit must end the main loop from
// whatever state the screens are in.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/fli_menu.h"
#include "engine/platform_hooks.h"
#include "game/app.h"
#include "support/fake_system.h"
#include "support/synthetic_dataset.h"
#include "support/temp_dir.h"
#include "utils/file.h"
#include "utils/log.h"

namespace {

using cx_eng::Menu;
using cx_eng::PlatformHooks;

class AppQuitTest : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        dataSet_ = new cx_test::TempDir("data");
        cx_test::writeSyntheticDataSet(dataSet_->path());
    }
    static void TearDownTestSuite() {
        delete dataSet_;
        dataSet_ = nullptr;
    }

    void SetUp() override {
        PlatformHooks hooks;
        // The synthetic data set passes its check: no dialog is needed.
        hooks.createSystem = [] { return std::make_unique<cx_test::FakeSystem>(); };
        cx_eng::installPlatformHooks(std::move(hooks));
        cx_utl::File::overrideExecutableDirectory(std::filesystem::path(CORVEXA_SOURCE_DIR));
    }

    static inline cx_test::TempDir *dataSet_ = nullptr;
};

struct QuitRun {
    bool reachedTransition = false;
    bool quitSent = false;
    bool loggedOut = false;
    // Frames drawn between the quit and the end of the main loop.
    int framesAfterQuit = 0;
    bool stoppedByTest = false;
};

// Runs the game from its first film: every film screen is skipped with Escape
// until the transition film that follows the title plays; `quitAfterPasses`
// passes of the main loop later the window is closed.
QuitRun runAndQuit(const std::filesystem::path &data, int quitAfterPasses) {
    // The logout screen waits two seconds: about 70 frames, plus a leave film.
    constexpr int kFrameBound = 150;
    cx_test::TempDir user("user");
    App app;
    auto &sys = static_cast<cx_test::FakeSystem &>(*cx_eng::System::singleton());
    QuitRun run;
    int passesInTransition = 0;
    int drawnFrames = 0;
    int lastEscapeFrame = -1;
    sys.setOnGetTicks([&](cx_test::FakeSystem &fake) {
        drawnFrames = fake.countOf(cx_test::DrawOp::UpdateScreen);
        Menu *current = app.menuManager().currentMenu();
        if (run.quitSent) {
            run.framesAfterQuit = drawnFrames;
            if (current != nullptr && current->getId() == Menu::kMenuIdLogout) {
                run.loggedOut = true;
            }
            if (run.framesAfterQuit > kFrameBound) {
                run.stoppedByTest = true;
                app.onQuitHandler(nullptr);
            }
            return;
        }
        if (current != nullptr && current->getId() == Menu::kMenuIdFliTransition) {
            run.reachedTransition = true;
        }
        if (run.reachedTransition) {
            if (passesInTransition++ == quitAfterPasses) {
                fake.pushQuit();
                fake.clearDrawCalls();
                run.quitSent = true;
            }
            return;
        }
        if (current != nullptr && dynamic_cast<cx_eng::FliMenu *>(current) != nullptr &&
            drawnFrames != lastEscapeFrame) {
            fake.pushKey(cx_eng::KEY_ESCAPE);
            lastEscapeFrame = drawnFrames;
        }
    });
    std::string dataArg = data.string();
    std::string userArg = user.path().string();
    std::vector<char *> argv = {const_cast<char *>("corvexa"), const_cast<char *>("-d"),
                                dataArg.data(), const_cast<char *>("-u"), userArg.data()};
    app.run(static_cast<int>(argv.size()), argv.data());
    app.destroy();
    return run;
}

TEST_F(AppQuitTest, QuitAfterSkippedFilmsEndsThroughTheLogoutScreenWhateverTheFilmsState) {
    // The transition film keeps coming back while the main menu cannot be
    // made: a quit at every pass of one of its rounds, its last frame included.
    for (int pass = 0; pass < 16; ++pass) {
        QuitRun run = runAndQuit(dataSet_->path(), pass);
        ASSERT_TRUE(run.reachedTransition) << "pass " << pass;
        ASSERT_TRUE(run.quitSent) << "pass " << pass;
        EXPECT_FALSE(run.stoppedByTest)
            << "still running " << run.framesAfterQuit << " frames after a quit at pass " << pass;
        EXPECT_TRUE(run.loggedOut) << "pass " << pass;
    }
}

} // namespace
