// The game's application object on the platform double and the synthetic
// data set: first screen, start options, Debug-menu commands.
#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/menu_command.h"
#include "engine/platform_hooks.h"
#include "game/app.h"
#include "game/campaign/game_controller.h"
#include "game/campaign/game_session.h"
#include "game/game_menu_factory.h"
#include "kernel/missions/agent.h"
#include "kernel/peds/ped_instance.h"
#include "support/fake_system.h"
#include "support/synthetic_dataset.h"
#include "support/temp_dir.h"
#include "utils/file.h"

namespace {

using cx_eng::MenuCommand;

// Pieces are cut at each colon and empty ones dropped, so leading, trailing and doubled colons add
// nothing. Spaces inside a piece are kept as they are.
TEST(CheatCodeSplit, PiecesBetweenColonsWithoutEmptyOnes) {
    struct Case {
        const char *text;
        std::vector<std::string> codes;
    };
    const Case cases[] = {
        {"", {}},
        {"BUY A SHIP", {"BUY A SHIP"}},
        {"BUY A SHIP:FRY MOBS", {"BUY A SHIP", "FRY MOBS"}},
        {"BUY A SHIP::FRY MOBS", {"BUY A SHIP", "FRY MOBS"}},
        {":A:", {"A"}},
        {":::", {}},
        {" a : b ", {" a ", " b "}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(splitCheatCodes(c.text), c.codes) << '"' << c.text << '"';
    }
}

// An App over the synthetic data set on the platform double, with settings
// and saves of its own. Process-wide state it changes is put back.
class AppStartTest : public testing::Test {
  protected:
    // Folders and hooks are saved before the fake platform is installed. blocks_ and colours_ are
    // copied while members are built, before any App runs, so the destructor can put back the
    // state this test found.
    AppStartTest() : folders_(cx_utl::File::folders()), hooks_(cx_eng::platformHooks()) {
        cx_eng::installPlatformHooks(
            {[] { return std::make_unique<cx_test::FakeSystem>(); }, nullptr});
        cx_utl::File::overrideExecutableDirectory(std::filesystem::path(CORVEXA_SOURCE_DIR));
    }
    ~AppStartTest() override {
        // The App is shut down before the saved globals go back, so its shutdown cannot overwrite
        // the restored values.
        if (app_) {
            app_->destroy();
            app_.reset();
        }
        // Campaign starts and cheats write these process-wide tables, for example unlocking every
        // block, and later tests would otherwise see those changes.
        g_Blocks = blocks_;
        g_kallorine_color_id = colours_;
        cx_knl::PedInstance::player_invulnerable_ = false;
        cx_utl::File::overrideExecutableDirectory(std::nullopt);
        cx_utl::File::setFolders(folders_);
        cx_eng::installPlatformHooks(hooks_);
    }

    // Makes the App and parses the data set, settings folder and `options`.
    App &make(std::vector<std::string> options = {}) {
        app_ = std::make_unique<App>();
        // argv points into these strings, so they must outlive parsing; both live until make
        // returns.
        std::vector<std::string> args = {"corvexa", "-d",
                                         cx_test::sharedSyntheticDataSet().string(), "-u",
                                         user_.path().string()};
        args.insert(args.end(), options.begin(), options.end());
        std::vector<char *> argv;
        for (std::string &a : args) {
            argv.push_back(a.data());
        }
        // make only parses and leaves initialize to start, so a test can change the environment in
        // between, as the failing start-up test does.
        EXPECT_EQ(app_->getCliParam()->parseCommandLine(static_cast<int>(argv.size()), argv.data()),
                  0);
        return *app_;
    }
    // Makes and starts the App.
    App &start(std::vector<std::string> options = {}) {
        App &app = make(std::move(options));
        EXPECT_TRUE(app.initialize());
        return app;
    }

    cx_test::FakeSystem &system() {
        // The cast holds because the installed hooks create a FakeSystem.
        return static_cast<cx_test::FakeSystem &>(*cx_eng::System::singleton());
    }
    GameSession &session() { return app_->controller().gameSession(); }

    // Shows the screen `id` through the App's own menu manager.
    void show(int id) {
        app_->menuManager().gotoMenu(id);
        // Up to 400 ticks of 30 ms. The screen counts as shown only once it is current and no
        // switch is under way. FAIL here only ends this helper, and the calling test carries on.
        for (int frame = 0; frame < 400; ++frame) {
            app_->menuManager().handleTick(30);
            cx_eng::Menu *current = app_->menuManager().currentMenu();
            if (current != nullptr && current->getId() == id &&
                !app_->menuManager().isSwitching()) {
                return;
            }
        }
        FAIL() << "screen " << id << " was not shown";
    }
    void command(MenuCommand c) {
        // The command goes through the menu manager's event path, so it reaches whatever handler
        // the App installed; with none it changes nothing.
        cx_eng::CX_Event event;
        event.type = cx_eng::EVENT_MENU_COMMAND;
        event.command = cx_eng::toInt(c);
        app_->menuManager().handleEvent(event);
    }

    cx_utl::File::Folders folders_;
    cx_eng::PlatformHooks hooks_;
    std::array<Block, GameSession::NB_MISSION> blocks_ = g_Blocks;
    std::array<int, GameSession::kNumRivals> colours_ = g_kallorine_color_id;
    cx_test::TempDir user_{"app-user"};
    cx_test::TempDir files_{"app-files"};
    std::unique_ptr<App> app_;
};

TEST_F(AppStartTest, MissionOptionPicksTheCountryOrACustomMission) {
    int firstCountryWithMission1 = -1;
    // The expected country is the first block, in table order, that plays mission 1.
    for (int i = 0; i < GameSession::NB_MISSION && firstCountryWithMission1 < 0; ++i) {
        if (g_Blocks[i].missionId == 1) {
            firstCountryWithMission1 = i;
        }
    }
    ASSERT_GE(firstCountryWithMission1, 0);
    struct Case {
        const char *mission;
        bool custom;
        int selected; // the selected country when not custom
    };
    // Mission 77 is no country's, and only in a mission folder, with its
    // briefing: a mission that cannot be briefed is refused at start.
    cx_test::syntheticMission1().write(files_ / "game77.dat");
    cx_test::syntheticBriefing(1, 0).write(files_ / "miss77.dat");
    const Case cases[] = {{"1", false, firstCountryWithMission1}, {"77", true, -1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mission);
        App &app = start({"-m", c.mission, "-D", files_.path().string()});
        // A custom mission left from before must not be played in its place.
        session().setCustomMission(5, 3);
        // The start menu is asked for only after that stale choice is set, so the -m option is
        // applied here. Mission 1 leaves no custom mission and selects its country; mission 77
        // becomes the custom mission.
        ASSERT_EQ(app.getStartMenuId(), kMenuIdLoading);
        EXPECT_EQ(session().isCustomMission(), c.custom);
        if (c.custom) {
            EXPECT_EQ(session().getSelectedBlock()->missionId, std::stoi(c.mission));
        } else {
            EXPECT_EQ(session().getSelectedBlockId(), c.selected);
            EXPECT_EQ(session().getSelectedBlock(), &g_Blocks[c.selected]);
        }
        // Each pass builds a fresh App; the fixture restores the saved globals only once, at the
        // end.
        app_->destroy();
        app_.reset();
    }
}

TEST_F(AppStartTest, CheatCodesLoadoutAndMissionFolderAreApplied) {
    const std::filesystem::path loadout = files_.write("squad.txt", "company_name = Helix\n");
    // The cheat string holds an empty piece between colons and a piece that none of the checks
    // answers to, next to the known codes. The funds and unlocked blocks come from the codes, the
    // company name from the loadout file and the mission folder from -D.
    App &app = start({"-c", "FRY MOBS::nothing at all:BUY A SHIP", "-L", loadout.string(), "-D",
                      files_.path().string()});
    EXPECT_EQ(session().getMoney(), 100000000);
    int available = 0;
    for (const Block &block : g_Blocks) {
        available += block.status != Block::kStatusLocked ? 1 : 0;
    }
    EXPECT_EQ(available, GameSession::NB_MISSION);
    EXPECT_EQ(session().getCompanyName(), "Helix");
    EXPECT_EQ(app.controller().defaultCustomMissionDir(), files_.path().string());
}

TEST_F(AppStartTest, DataReloadStartsANewCampaignWithTheOptionsAndShowsTheMainMenu) {
    const std::filesystem::path loadout = files_.write("squad.txt", "company_name = Helix\n");
    App &app = start({"-c", "BUY A SHIP", "-L", loadout.string()});
    session().setMoney(10);
    session().setCompanyName("Other");
    // Reloading assets starts the campaign over with the same command-line options. This undoes
    // the money and name changed after start and queues the main menu.
    app.reloadAssets();
    EXPECT_EQ(session().getMoney(), 100000000);
    EXPECT_EQ(session().getCompanyName(), "Helix");
    EXPECT_EQ(app.menuManager().nextMenuId(), kMenuIdMain);
}

TEST_F(AppStartTest, WithoutOptionsTheCampaignIsNew) {
    start();
    EXPECT_EQ(session().getMoney(), GameSession::kStartMoney);
    EXPECT_TRUE(session().getCompanyName().empty());
    EXPECT_TRUE(app_->controller().defaultCustomMissionDir().empty());
}

TEST_F(AppStartTest, CheatCommandsReloadTheScreenButNotTheMissionScreens) {
    struct Case {
        int screen;
        bool reloaded;
    };
    // Funds change on every screen. The screen is queued again, so nextMenuId is the screen
    // itself, except on loading, debrief and gameplay, where nothing is queued.
    const Case cases[] = {
        {kMenuIdFliTitle, true}, {kMenuIdMap, true},       {kMenuIdLoading, false},
        {kMenuIdDebrief, false}, {kMenuIdGameplay, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.screen);
        start({"-m", "1"});
        if (c.screen == kMenuIdGameplay) {
            // The gameplay screen needs a loaded mission before it can be shown.
            ASSERT_TRUE(app_->controller().loadSelectedMission());
        }
        show(c.screen);
        session().setMoney(10);
        command(MenuCommand::kCheatFunds);
        EXPECT_EQ(session().getMoney(), 100000000);
        EXPECT_EQ(app_->menuManager().nextMenuId(),
                  c.reloaded ? c.screen : cx_eng::Menu::kMenuIdNoMenu);
        app_->destroy();
        app_.reset();
    }
}

TEST_F(AppStartTest, CommandsApplyTheirCheats) {
    start();
    show(kMenuIdFliTitle);
    command(MenuCommand::kCheatAnyMission);
    for (const Block &block : g_Blocks) {
        EXPECT_NE(block.status, Block::kStatusLocked);
    }
    command(MenuCommand::kCheatAll);
    EXPECT_EQ(session().getMoney(), 100000000);
    // The combined cheat also grants funds and queues the current screen again.
    EXPECT_EQ(app_->menuManager().nextMenuId(), kMenuIdFliTitle);
}

TEST_F(AppStartTest, InvulnerabilityFollowsThePlatformSwitchWithoutReload) {
    start();
    show(kMenuIdFliTitle);
    for (bool on : {true, false}) {
        // The command reads the platform's switch instead of toggling, so both values are tried;
        // neither queues a screen.
        system().setInvulnerability(on);
        command(MenuCommand::kInvulnerability);
        EXPECT_EQ(cx_knl::PedInstance::player_invulnerable_, on);
        EXPECT_EQ(app_->menuManager().nextMenuId(), cx_eng::Menu::kMenuIdNoMenu);
    }
}

TEST_F(AppStartTest, FailingCampaignStartFailsStartUp) {
    // A research table without the first projects: the new campaign cannot start.
    cx_test::TempDir own("own");
    std::filesystem::copy(std::filesystem::path(CORVEXA_SOURCE_DIR) / "data", own / "data",
                          std::filesystem::copy_options::recursive);
    // A research table of one comment line leaves out the projects a new campaign needs.
    cx_test::writeText(own / "data/ref/research.dat", "# nothing\n");
    cx_utl::File::overrideExecutableDirectory(own.path());
    // A working folder holding a data folder comes first: ours is that too,
    // so the test reads the broken copy wherever it is started.
    struct WorkingFolder {
        // The guard restores the working folder at scope end, even when an assertion ends the test
        // early. Declared after own, it is destroyed first, so the working folder is left before
        // the copy is removed.
        std::filesystem::path before = std::filesystem::current_path();
        ~WorkingFolder() { std::filesystem::current_path(before); }
    } working;
    std::filesystem::current_path(own.path());
    App &app = make();
    // Parsing succeeds, but initialize fails on the broken research table.
    EXPECT_FALSE(app.initialize());
    // No handler was installed: a command changes nothing.
    session().setMoney(10);
    command(MenuCommand::kCheatFunds);
    EXPECT_EQ(session().getMoney(), 10);
}

} // namespace
