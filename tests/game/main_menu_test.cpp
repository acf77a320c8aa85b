/*
 * Exercises the main menu through a ScreenHarness that shows it in SetUp. Function keys request
 * their screens, and the begin button plays two films on the way to the world map. F5 resets the
 * campaign or reports why it cannot, and F6 requests logout. CustomMissionMenuTest adds a folder
 * with mission 20's files renamed as mission 7 and a separate, empty default custom folder. It
 * then drives F3's file dialog through the fake system's canned browse result.
 */
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "engine/fli_menu.h"
#include "game/campaign/game_controller.h"
#include "game/campaign/game_session.h"
#include "game/game_menu_factory.h"
#include "game/main_menu.h"
#include "support/screen_harness.h"
#include "support/synthetic_dataset.h"
#include "support/temp_dir.h"
#include "utils/error.h"

namespace {

using cx_test::ScreenHarness;

class MainMenuTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(h_.show(kMenuIdMain)); }

    ScreenHarness h_;
};

TEST_F(MainMenuTest, FunctionKeysLeadToTheirScreens) {
    const struct {
        cx_eng::CX_KeyCode key;
        int target;
    } cases[] = {
        {cx_eng::KEY_F1, kMenuIdConf},
        {cx_eng::KEY_F2, kMenuIdMap},
        {cx_eng::KEY_F4, kMenuIdLdSave},
        {cx_eng::KEY_F5, kMenuIdMain},
        {cx_eng::KEY_F6, cx_eng::Menu::kMenuIdLogout},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.key);
        // Shown again for each key so the previous key's request does not stay pending.
        ASSERT_TRUE(h_.show(kMenuIdMain));
        h_.press(c.key);
        EXPECT_EQ(h_.menus().nextMenuId(), c.target);
    }
}

TEST_F(MainMenuTest, BeginningShowsTheWorldMapThroughBothFilms) {
    ASSERT_TRUE(h_.clickLabel("#MAIN_BEGIN"));
    // The click only requests the change; this tick carries it out.
    h_.tick();
    ASSERT_EQ(h_.currentId(), cx_eng::Menu::kMenuIdFliTransition);
    auto *films = dynamic_cast<cx_eng::FliMenu *>(h_.current());
    ASSERT_NE(films, nullptr);
    ASSERT_EQ(films->fliList().size(), 2u);
    EXPECT_EQ(films->fliList()[0].name, "moptout.dat");
    EXPECT_EQ(films->fliList()[1].name, "mmap.dat");
}

TEST_F(MainMenuTest, ResetStartsAFreshCampaign) {
    // Money 1 and the name OLD mark the old campaign, so the checks below can see that the reset
    // replaced them.
    h_.session().setMoney(1);
    h_.session().setCompanyName("OLD");
    h_.press(cx_eng::KEY_F5);
    ASSERT_TRUE(h_.settle());
    EXPECT_EQ(h_.currentId(), kMenuIdMain);
    EXPECT_NE(h_.session().getMoney(), 1);
    EXPECT_EQ(h_.session().getCompanyName(), "");
    EXPECT_TRUE(h_.errorBoxes().empty());
}

TEST_F(MainMenuTest, FailedResetShowsTheLastErrorText) {
    // Without the engine's reference tables the research cannot start again.
    cx_test::TempDir empty{"no-engine-data"};
    // Points the engine's reference tables at the empty folder until the end of the test.
    cx_test::ScopedEngineDataFolder noData(empty.path());
    // A stale message set beforehand, so the box must carry the text of this failure rather than
    // an older one.
    cx_utl::Error::errorMsg_ = "an older failure";
    h_.press(cx_eng::KEY_F5);
    ASSERT_EQ(h_.errorBoxes().size(), 1u);
    EXPECT_EQ(h_.errorBoxes()[0], ScreenHarness::lastError());
    EXPECT_FALSE(h_.errorBoxes()[0].empty());
    EXPECT_NE(h_.errorBoxes()[0], "an older failure");
    // A failed reset leaves the request on the main menu.
    EXPECT_EQ(h_.menus().nextMenuId(), kMenuIdMain);
}

TEST_F(MainMenuTest, QuitGoesToTheLogoutScreen) {
    h_.press(cx_eng::KEY_F6);
    ASSERT_TRUE(h_.settle());
    EXPECT_EQ(h_.currentId(), cx_eng::Menu::kMenuIdLogout);
}

// Mission 20's files as mission 7, in a folder of their own.
class CustomMissionMenuTest : public MainMenuTest {
  protected:
    void SetUp() override {
        MainMenuTest::SetUp();
        const auto &data = h_.campaign().dataSet();
        // Mission 20's level, briefing and map 1, copied under mission 7's names.
        folder_.write("game07.dat", cx_test::readFile(data / "game20.dat"));
        folder_.write("map01.dat", cx_test::readFile(data / "map01.dat"));
        folder_.write("miss07.dat", cx_test::readFile(data / "miss20.dat"));
        // An empty default folder, so the tests can tell it apart from the chosen one.
        h_.controller().setDefaultCustomMissionDir(defaultFolder_.path().string());
    }

    // The folder the map manager loads mission files from.
    std::string missionFolder() { return h_.controller().missions().mapManager().missionDir_; }

    cx_test::TempDir folder_{"menu-custom"};
    cx_test::TempDir defaultFolder_{"menu-custom-default"};
};

TEST_F(CustomMissionMenuTest, AChosenMissionGoesToTheBriefing) {
    h_.system().setBrowseResult(folder_.path() / "miss07.dat");
    h_.press(cx_eng::KEY_F3);
    ASSERT_EQ(h_.system().browseCalls().size(), 1u);
    const auto &call = h_.system().browseCalls()[0];
    EXPECT_EQ(call.title, "Select Custom Kallorine Mission");
    EXPECT_EQ(call.filterName, "Kallorine Mission Files (*.dat)");
    EXPECT_EQ(call.patterns, "game*.dat;map*.dat;miss*.dat;*.dat");
    EXPECT_TRUE(h_.errorBoxes().empty());
    EXPECT_EQ(h_.menus().nextMenuId(), kMenuIdBrief);
    EXPECT_TRUE(h_.session().isCustomMission());
    // The chosen file's folder is stored as an absolute path.
    EXPECT_EQ(missionFolder(), std::filesystem::absolute(folder_.path()).string());
}

TEST_F(CustomMissionMenuTest, BackOnTheMainMenuTheCampaignAndDefaultFolderReturn) {
    std::string message;
    ASSERT_TRUE(
        h_.controller().prepareCustomMissionFromFile(folder_.path() / "game07.dat", message))
        << message;
    // Going to another screen and back shows the main menu anew, and on being shown it drops the
    // custom mission and restores the default folder.
    ASSERT_TRUE(h_.show(kMenuIdLdSave));
    ASSERT_TRUE(h_.show(kMenuIdMain));
    EXPECT_FALSE(h_.session().isCustomMission());
    EXPECT_EQ(missionFolder(), defaultFolder_.path().string());
}

TEST_F(CustomMissionMenuTest, AnUnusableFileIsReportedAndTheMenuStays) {
    // A mission file name, but no mission beside it.
    h_.system().setBrowseResult(defaultFolder_.path() / "game07.dat");
    h_.press(cx_eng::KEY_F3);
    ASSERT_EQ(h_.errorBoxes().size(), 1u);
    EXPECT_FALSE(h_.errorBoxes()[0].empty());
    // kMenuIdNoMenu means no screen change is pending.
    EXPECT_EQ(h_.menus().nextMenuId(), cx_eng::Menu::kMenuIdNoMenu);
    EXPECT_FALSE(h_.session().isCustomMission());
}

TEST_F(CustomMissionMenuTest, ACancelledDialogDoesNothing) {
    // nullopt stands for a cancelled dialog.
    h_.system().setBrowseResult(std::nullopt);
    h_.press(cx_eng::KEY_F3);
    EXPECT_EQ(h_.system().browseCalls().size(), 1u);
    EXPECT_TRUE(h_.errorBoxes().empty());
    EXPECT_EQ(h_.menus().nextMenuId(), cx_eng::Menu::kMenuIdNoMenu);
}

} // namespace
