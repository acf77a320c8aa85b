/*
 * Tests BaseApp's start-up and main loop on a fake platform. TestApp's menu factory builds one
 * screen, and that screen passes each tick to a hook the test supplies. BaseAppTest installs
 * platform hooks that create a FakeSystem and answer the data-folder dialog from the fixture's
 * dialogAnswer_, dialogFolder_ and onDialog_. A test sets those fields, builds a TestApp with a
 * tick hook and runs it through runApp. The hook is usually quitAtOnce, so a run that reaches the
 * main loop ends after its first tick. The test then checks the exit code, the dialog calls, the
 * stored settings, standard error and what the fake system recorded.
 */
#include <functional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "engine/base_app.h"
#include "engine/platform_hooks.h"
#include "support/fake_audio.h"
#include "support/fake_system.h"
#include "support/synthetic_dataset.h"
#include "support/temp_dir.h"
#include "utils/event_manager.h"
#include "utils/file.h"
#include "utils/log.h"

namespace {

using cx_eng::BaseApp;
using cx_eng::PlatformHooks;
using DialogResult = PlatformHooks::DialogResult;

// Screens built so far, to tell a screen shown again from one rebuilt.
int g_tickMenusBuilt = 0;

// The first screen: records the ticks it receives and runs a hook on each.
class TickMenu : public cx_eng::Menu {
  public:
    // Each construction increments g_tickMenusBuilt, so the reload test can tell screens built
    // again from screens only shown again.
    TickMenu(cx_eng::MenuManager *manager, std::function<void(unsigned int)> onTick)
        : Menu(manager, 0, 0, false), onTick_(std::move(onTick)) {
        ++g_tickMenusBuilt;
    }
    // Hands the elapsed milliseconds to the test's hook and returns true in every case.
    bool handleTick(unsigned int elapsedMs) override {
        onTick_(elapsedMs);
        return true;
    }

  private:
    // The hook is a copy of the factory's, so every screen built after a reload calls the same
    // test code.
    std::function<void(unsigned int)> onTick_;
};

// Builds a TickMenu only for id 0 and returns nullptr for any other id; 0 is also what TestApp
// gives as its start menu.
class TickMenuFactory : public cx_eng::MenuFactory {
  public:
    explicit TickMenuFactory(std::function<void(unsigned int)> onTick)
        : onTick_(std::move(onTick)) {}
    cx_eng::Menu *createCustomMenu(int id) override {
        return id == 0 ? new TickMenu(manager_, onTick_) : nullptr;
    }

  private:
    std::function<void(unsigned int)> onTick_;
};

class TestApp : public BaseApp {
  public:
    // The hook goes into the factory, which hands it to every TickMenu it builds.
    explicit TestApp(std::function<void(unsigned int)> onTick)
        : BaseApp(new TickMenuFactory(std::move(onTick))) {}
    // Must stay 0, the only id TickMenuFactory can build.
    int getStartMenuId() override { return 0; }
    // BaseApp reads the parsed command line into this app's own cli_.
    cx_eng::CliParam *getCliParam() override { return &cli_; }
    // As the game does: its first screen again after a reload.
    bool doReloadAssets() override {
        // The reload test expects exactly one call.
        ++reloads;
        menus_.gotoMenu(getStartMenuId());
        return true;
    }
    // The cast holds because SetUp's createSystem hook always builds a FakeSystem.
    cx_test::FakeSystem &system() { return static_cast<cx_test::FakeSystem &>(*system_); }
    cx_eng::AppContext &context() { return *context_; }
    cx_eng::SoundManager &sounds() { return sounds_; }
    cx_eng::MusicManager &music() { return music_; }

    // Counts doReloadAssets calls.
    int reloads = 0;

  private:
    cx_eng::CliParam cli_;
};

// Installs the fake platform and a scripted data-folder dialog, and puts the
// process-wide folders, hooks and log back afterwards.
class BaseAppTest : public testing::Test {
  protected:
    // Every TestApp built in a test gets its system and its dialog from the hooks installed here.
    void SetUp() override {
        PlatformHooks hooks;
        hooks.createSystem = [] { return std::make_unique<cx_test::FakeSystem>(); };
        // The dialog records the folder it was opened with, then runs onDialog_ if one is set. It
        // writes chosen only for kChosen and why only for kUnavailable; kCancelled leaves both
        // untouched.
        hooks.showGameDataSetup = [this](const std::string &current, std::string &chosen,
                                         std::string &why) {
            dialogCalls_.push_back(current);
            if (onDialog_) {
                onDialog_();
            }
            if (dialogAnswer_ == DialogResult::kChosen) {
                chosen = dialogFolder_;
            }
            if (dialogAnswer_ == DialogResult::kUnavailable) {
                why = "the chooser crashed";
            }
            return dialogAnswer_;
        };
        cx_eng::installPlatformHooks(std::move(hooks));
        cx_utl::File::overrideExecutableDirectory(std::filesystem::path(CORVEXA_SOURCE_DIR));
    }

    // Adds the program name in front and "-u" with the user temp folder at the end, so every run
    // keeps its settings in user_, where settings() reads them. argv points into the strings of
    // args, which are not resized after the loop; no terminating null is added. The app is
    // destroyed before its exit code is returned.
    int runApp(TestApp &app, std::vector<std::string> args) {
        args.insert(args.begin(), "corvexa");
        args.push_back("-u");
        args.push_back(user_.path().string());
        std::vector<char *> argv;
        for (std::string &a : args) {
            argv.push_back(a.data());
        }
        int code = app.run(static_cast<int>(argv.size()), argv.data());
        app.destroy();
        return code;
    }

    // A first screen that ends the run at its first tick.
    static std::function<void(unsigned int)> quitAtOnce() {
        // Start-up tests that expect failure use a hook that only records the tick, so they can
        // show the main loop never ran.
        return [](unsigned int) { EventManager::fire<QuitEvent>(); };
    }

    // Reads the settings file that runs write into the user folder.
    std::string settings() const { return cx_test::readText(user_ / "corvex.conf"); }

    cx_test::TempDir data_{"data"};
    cx_test::TempDir user_{"user"};
    std::vector<std::string> dialogCalls_;
    // With no other answer set, the dialog is left without a choice.
    DialogResult dialogAnswer_ = DialogResult::kCancelled;
    std::string dialogFolder_;
    // Runs as the dialog opens.
    std::function<void()> onDialog_;

  private:
};

// Calls run() directly, with no command line and no data folder, after going to screen 0 by hand.
TEST_F(BaseAppTest, MainLoopSleepsUntilThirtyMillisecondsThenTicksWithTheWholeTime) {
    std::vector<unsigned int> menuTicks;
    // The hook needs the app before the app exists, so it reads appPtr only at tick time; appPtr
    // is set right after construction.
    TestApp *appPtr = nullptr;
    TestApp app([&](unsigned int ms) {
        menuTicks.push_back(ms);
        if (menuTicks.size() == 2) {
            appPtr->onQuitHandler(nullptr); // the frame is still drawn
        }
    });
    appPtr = &app;
    // Successive clock readings, starting just before the 32-bit counter wraps.
    const std::vector<uint32_t> clock = {0xFFFFFFF0u, 0xFFFFFFFCu, 0x0000001Du, 0x00000081u,
                                         0x000000A0u};
    size_t reading = 0;
    // Each clock query takes the next reading; once the list runs out, std::min keeps returning
    // the last one.
    app.system().setOnGetTicks([&](cx_test::FakeSystem &sys) {
        sys.setTicks(clock[std::min(reading++, clock.size() - 1)]);
    });

    app.menuManager().gotoMenu(0);
    app.run();

    // 12 ms after the start: sleep the rest. 45 ms (across the wrap): a frame,
    // which shows the menu. Then 100 and 31 ms: frames the menu ticks with.
    EXPECT_EQ(app.system().delays(), std::vector<unsigned int>({18}));
    EXPECT_EQ(menuTicks, std::vector<unsigned int>({100, 31}));
    // Three frames, one for each step of 30 ms or more (45, 100 and 31 ms), each cleared and shown
    // once.
    EXPECT_EQ(app.system().countOf(cx_test::DrawOp::ClearScreen), 3);
    EXPECT_EQ(app.system().countOf(cx_test::DrawOp::UpdateScreen), 3);
    EXPECT_FALSE(app.isRunning());
}

// A good data folder on a first run needs no dialog. The test expects its folder, its signature
// and test_data=false to be written to the settings.
TEST_F(BaseAppTest, FirstRunChecksTheDataSetAndStoresItsSignatureWithoutADialog) {
    cx_test::writeSyntheticDataSet(data_.path());
    TestApp app(quitAtOnce());
    EXPECT_EQ(runApp(app, {"-d", data_.path().string()}), 0);
    EXPECT_TRUE(dialogCalls_.empty());
    const std::string conf = settings();
    // The signature computed again from the same folder must equal the stored one.
    const std::string signature = cx_utl::File::computeDataSignature(data_.path());
    EXPECT_NE(conf.find("data_dir=" + data_.path().string()), std::string::npos) << conf;
    EXPECT_NE(conf.find("data_signature=" + signature), std::string::npos) << conf;
    EXPECT_NE(conf.find("test_data=false"), std::string::npos) << conf;
    EXPECT_TRUE(app.system().initialized());
    EXPECT_TRUE(app.system().errors().empty());
}

// Both folders hold a good data set, so only --settings can open the dialog. The dialog answers
// with the second folder, which carries the marker.
TEST_F(BaseAppTest, SettingsOptionOpensTheDialogEvenForAGoodDataSet) {
    cx_test::writeSyntheticDataSet(data_.path());
    cx_test::TempDir other("other");
    cx_test::writeSyntheticDataSet(other.path());
    cx_test::writeCaldrithMarker(other.path());
    dialogAnswer_ = DialogResult::kChosen;
    dialogFolder_ = other.path().string();
    TestApp app(quitAtOnce());
    EXPECT_EQ(runApp(app, {"-d", data_.path().string(), "--settings"}), 0);
    // The dialog is opened once, with the folder given by -d.
    EXPECT_EQ(dialogCalls_, std::vector<std::string>({data_.path().string()}));
    // rfind(x, 0) == 0 is a prefix test: the data folder in use must start with the chosen path.
    EXPECT_EQ(cx_utl::File::getOriginalDataFolder().rfind(other.path().string(), 0), 0u);
    EXPECT_NE(settings().find("data_signature=" + cx_utl::File::computeDataSignature(other.path())),
              std::string::npos);
}

// If the dialog cannot be shown, a good -d folder is kept, with no error box, and its signature is
// stored.
TEST_F(BaseAppTest, SettingsOptionWithoutADialogKeepsAGoodFolder) {
    cx_test::writeSyntheticDataSet(data_.path());
    dialogAnswer_ = DialogResult::kUnavailable;
    TestApp app(quitAtOnce());
    EXPECT_EQ(runApp(app, {"-d", data_.path().string(), "--settings"}), 0);
    EXPECT_EQ(dialogCalls_.size(), 1u);
    EXPECT_TRUE(app.system().errors().empty());
    EXPECT_NE(settings().find("data_signature=" + cx_utl::File::computeDataSignature(data_.path())),
              std::string::npos);
}

// The first app is destroyed at the end of its scope, before the second run starts.
TEST_F(BaseAppTest, MatchingSignatureSkipsTheCheck) {
    cx_test::writeSyntheticDataSet(data_.path());
    {
        TestApp first(quitAtOnce());
        ASSERT_EQ(runApp(first, {"-d", data_.path().string()}), 0);
    }
    // Damage the folder without changing its signature (same size, same time):
    // only a check would notice.
    const auto tiles = data_ / "hblk01.dat";
    const auto written = std::filesystem::last_write_time(tiles);
    cx_test::writeBytes(tiles, std::vector<uint8_t>(std::filesystem::file_size(tiles), 0));
    std::filesystem::last_write_time(tiles, written);
    TestApp second(quitAtOnce());
    EXPECT_EQ(runApp(second, {"-d", data_.path().string()}), 0);
    EXPECT_TRUE(dialogCalls_.empty());
}

// A folder the start cannot use is named on standard error before the
// dialog opens. Leaving the dialog then ends the start with one more line and
// no box (the player chose it); a dialog that cannot be shown is an error,
// in the box too. Every line is said once.
TEST_F(BaseAppTest, BadDataFolderEndsStartUpByChoiceOrByError) {
    // data_ was never filled, so hblk01.dat is missing and the start cannot use the folder.
    const std::string problem =
        "The data folder \"" + data_.path().string() + "\" cannot be used: hblk01.dat is missing.";
    struct Case {
        DialogResult answer;
        std::string stderrText;
        size_t errors;
    };
    // Leaving the dialog gives no error box; a dialog that cannot be shown gives one box with the
    // problem and the reason.
    const Case cases[] = {
        {DialogResult::kCancelled,
         problem + "\nCorvexa cannot start: no usable data folder was chosen.\n", 0},
        {DialogResult::kUnavailable,
         problem + "\nThe data-folder dialog cannot be shown: the chooser crashed\n", 1},
    };
    for (const Case &c : cases) {
        dialogAnswer_ = c.answer;
        dialogCalls_.clear();
        bool ticked = false;
        // ticked stays false unless the main loop runs.
        TestApp app([&](unsigned int) { ticked = true; });
        std::string saidWhenAsked;
        // Splits standard error at the moment the dialog opens. What was captured so far goes to
        // saidWhenAsked and capture starts again, so the problem must be printed before the dialog
        // and the two halves joined must hold each line exactly once.
        onDialog_ = [&] {
            saidWhenAsked = testing::internal::GetCapturedStderr();
            testing::internal::CaptureStderr();
        };
        // Standard output is captured and discarded; only standard error is compared.
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        EXPECT_EQ(runApp(app, {"-d", data_.path().string()}), BaseApp::kExitStartupFailed);
        testing::internal::GetCapturedStdout();
        const std::string stderrText = saidWhenAsked + testing::internal::GetCapturedStderr();
        // Reset because the hook refers by reference to this iteration's locals, which end with
        // the iteration.
        onDialog_ = nullptr;
        EXPECT_EQ(dialogCalls_.size(), 1u);
        EXPECT_EQ(saidWhenAsked, problem + "\n");
        EXPECT_FALSE(ticked);
        EXPECT_FALSE(app.system().initialized());
        EXPECT_EQ(stderrText, c.stderrText);
        ASSERT_EQ(app.system().errors().size(), c.errors);
        if (c.errors == 1) {
            EXPECT_EQ(app.system().errors()[0],
                      problem + "\nThe data-folder dialog cannot be shown: the chooser crashed");
        }
    }
}

// Sample serials of the in-game sounds, in bank order.
std::vector<int> soundSerials(const cx_eng::SoundManager &sounds) {
    std::vector<int> serials;
    for (const auto &sound : sounds.inGameSounds()) {
        const auto *fake = dynamic_cast<const cx_test::FakeSound *>(sound.get());
        serials.push_back(fake != nullptr ? fake->serial() : -1);
    }
    return serials;
}

// On the first tick the hook records the sample serials, starts the intro song, switches the data
// folder, deletes the old one and queues a reload event. On the second tick it quits.
TEST_F(BaseAppTest, ReloadReadsScreensSoundsAndMusicFromTheNewDataFolder) {
    cx_test::writeSyntheticDataSet(data_.path());
    cx_test::TempDir other("other");
    cx_test::writeSyntheticDataSet(other.path());
    // Reset because the counter is global and earlier tests have built screens.
    g_tickMenusBuilt = 0;
    std::vector<int> firstSounds;
    int ticks = 0;
    TestApp *appPtr = nullptr;
    TestApp app([&](unsigned int) {
        TestApp &a = *appPtr;
        if (++ticks > 1) {
            EventManager::fire<QuitEvent>();
            return;
        }
        firstSounds = soundSerials(a.sounds());
        a.music().playSong(cx_eng::MusicManager::kMusicIntro, true);
        // The user picks another folder, and the first one goes away: only a
        // reload that reads the new folder can succeed.
        cx_utl::File::setOriginalDataFolder(other.path().string());
        std::filesystem::remove_all(data_.path());
        cx_eng::CX_Event reload;
        reload.type = cx_eng::EVENT_RELOAD_DATA;
        a.system().pushEvent(reload);
    });
    appPtr = &app;
    // A reference to the fake audio device is kept before ownership moves into the system, so the
    // test can read its calls afterwards.
    auto audio = std::make_unique<cx_test::FakeAudio>();
    audio->setInitialized(true);
    cx_test::FakeAudio &device = *audio;
    app.system().setAudio(std::move(audio));
    testing::internal::CaptureStdout();
    const int code = runApp(app, {"-d", data_.path().string()});
    const std::string out = testing::internal::GetCapturedStdout();

    EXPECT_EQ(code, 0) << out;
    // The message after << is evaluated only when the assertion fails, that is when errors() is
    // not empty.
    ASSERT_TRUE(app.system().errors().empty()) << app.system().errors()[0];
    EXPECT_EQ(app.reloads, 1);
    // The screens were deleted and built again, and ticked again.
    EXPECT_EQ(g_tickMenusBuilt, 2);
    EXPECT_EQ(ticks, 2);
    // Every sample was loaded again, after the first set.
    const std::vector<int> reloaded = soundSerials(app.sounds());
    ASSERT_FALSE(firstSounds.empty());
    ASSERT_EQ(reloaded.size(), firstSounds.size());
    EXPECT_GT(reloaded.front(), firstSounds.back());
    // The song was stopped and forgotten; the next one comes from the new folder.
    EXPECT_GE(device.stopMusicCalls, 1);
    EXPECT_EQ(app.music().currentSong(), -1);
    // The only file opened before the reload is the intro song from the first folder. Playing the
    // song again opens a second file, which must come from the new folder.
    ASSERT_EQ(device.openedFiles.size(), 1u);
    EXPECT_EQ(device.openedFiles[0].rfind(data_.path().string(), 0), 0u) << device.openedFiles[0];
    app.music().playSong(cx_eng::MusicManager::kMusicIntro, true);
    ASSERT_EQ(device.openedFiles.size(), 2u);
    EXPECT_EQ(device.openedFiles[1].rfind(other.path().string(), 0), 0u) << device.openedFiles[1];
}

// A scale the screen cannot hold is refused with the reason, not lowered to
// one nobody asked for; the smallest window is always possible.
TEST_F(BaseAppTest, WindowScaleTheScreenCannotHoldEndsTheStart) {
    // Each case gives -w, the largest scale the fake screen can hold, and the scale expected. For
    // example, "4" on a screen holding 2 is refused with 2560x1600 (640 and 400 times 4), while
    // "1" is taken even when the screen reports 0.
    cx_test::writeSyntheticDataSet(data_.path());
    struct Case {
        const char *scale;
        int maxScale;
        int expected; // 0: refused
    };
    for (const Case &c : {Case{"4", 2, 0}, Case{"2", 1, 0}, Case{"1", 0, 1}, Case{"3", 4, 3}}) {
        TestApp app(quitAtOnce());
        app.system().setMaxScale(c.maxScale);
        testing::internal::CaptureStderr();
        const int code = runApp(app, {"-d", data_.path().string(), "-w", c.scale});
        const std::string err = testing::internal::GetCapturedStderr();
        if (c.expected == 0) {
            const std::string reason =
                fmt::format("-w {}: a window of {}x{} does not fit on this screen.", c.scale,
                            640 * std::stoi(c.scale), 400 * std::stoi(c.scale));
            EXPECT_EQ(code, BaseApp::kExitStartupFailed) << c.scale;
            EXPECT_EQ(app.system().errors(), std::vector<std::string>{reason});
            EXPECT_NE(err.find(reason), std::string::npos) << err;
            // After a refusal no window scale reaches the fake system.
            EXPECT_EQ(app.system().windowScale(), 0) << c.scale;
            continue;
        }
        EXPECT_EQ(code, 0) << c.scale << err;
        EXPECT_EQ(app.system().windowScale(), c.expected) << c.scale << " on " << c.maxScale;
    }
    // With -f, the test expects full screen with no window scale or width, though -w 3 is given.
    TestApp fullscreen(quitAtOnce());
    EXPECT_EQ(runApp(fullscreen, {"-d", data_.path().string(), "-w", "3", "-f"}), 0);
    EXPECT_EQ(fullscreen.system().windowScale(), 0);
    EXPECT_EQ(fullscreen.system().windowWidth(), 0);
    EXPECT_TRUE(fullscreen.system().initializedFullscreen());
}

// The platform's own failure text is the only error shown.
TEST_F(BaseAppTest, PlatformFailureIsShownAndEndsWithAnErrorCode) {
    cx_test::writeSyntheticDataSet(data_.path());
    TestApp app(quitAtOnce());
    app.system().failInitialize("No video here");
    EXPECT_EQ(runApp(app, {"-d", data_.path().string()}), BaseApp::kExitStartupFailed);
    EXPECT_EQ(app.system().errors(), std::vector<std::string>({"No video here"}));
}

// --help gives 0 and an unknown option gives 1. In both cases no game.log appears in the user
// folder and the platform is never started.
TEST_F(BaseAppTest, HelpAndWrongOptionsNeitherLogNorStart) {
    for (auto [option, code] : {std::pair{"--help", 0}, std::pair{"--bogus", 1}}) {
        TestApp app(quitAtOnce());
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        EXPECT_EQ(runApp(app, {option}), code);
        testing::internal::GetCapturedStderr();
        testing::internal::GetCapturedStdout();
        EXPECT_FALSE(std::filesystem::exists(user_ / "game.log"));
        EXPECT_FALSE(app.system().initialized());
    }
}

} // namespace
