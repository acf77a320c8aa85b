#include <cstddef>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/campaign/game_controller.h"
#include "game/campaign/game_session.h"
#include "game/game_menu_factory.h"
#include "game/loading_menu.h"
#include "kernel/missions/agent.h"
#include "kernel/missions/level_data.h"
#include "kernel/world/squad.h"
#include "support/screen_harness.h"
#include "support/temp_dir.h"
#include "utils/error.h"

namespace {

using cx_test::ScreenHarness;

constexpr const char *kLoadErrorText =
    "Failed to load mission.\n\nThis mission requires Kallorine: Caldrith data assets (Air Strike "
    "/ Clone Shield / Data Disk),\nbut your currently configured data directory only contains "
    "original Kallorine files.\n\nPlease point your data directory to an Caldrith installation "
    "(such as DATADISK\\DATA) via Settings.";

// Countries of a new campaign: the first one plays mission 1 of the
// synthetic data set; the one at index 0 plays mission 17, which it lacks.
constexpr int kPlayableCountry = 9;
constexpr int kMissingMissionCountry = 0;

class LoadingMenuTest : public ::testing::Test {
  protected:
    void showFor(int country) {
        // From elsewhere, so that a loading screen already shown is left first.
        ASSERT_TRUE(h_.show(kMenuIdLdSave));
        h_.session().setSelectedBlockId(static_cast<uint8_t>(country));
        ASSERT_TRUE(h_.show(kMenuIdLoading));
    }

    LoadingMenu &menu() { return *h_.currentAs<LoadingMenu>(); }
    cx_knl::Mission *mission() { return h_.controller().missions().mission(); }

    // The weapons each squad agent holds, slot by slot.
    std::vector<std::vector<cx_knl::WeaponInstance *>> squadWeapons() {
        std::vector<std::vector<cx_knl::WeaponInstance *>> held(cx_knl::Squad::kMaxSlot);
        for (size_t slot = 0; slot < cx_knl::Squad::kMaxSlot; ++slot) {
            if (cx_knl::Agent *agent = h_.controller().agents().squadMember(slot)) {
                for (size_t i = 0; i < agent->numWeapons(); ++i) {
                    held[slot].push_back(agent->weapon(i));
                }
            }
        }
        return held;
    }

    ScreenHarness h_;
};

TEST_F(LoadingMenuTest, GameplayIsAskedForOnceMoreThanTwoSecondsHavePassed) {
    const struct {
        std::vector<unsigned int> ticks;
        bool switched;
    } cases[] = {
        {{2000}, false},         {{2001}, true},          {{1999, 1}, false},
        {{1000, 1000, 1}, true}, {{0, 1500, 500}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.ticks));
        showFor(kPlayableCountry);
        for (size_t i = 0; i < c.ticks.size(); ++i) {
            EXPECT_TRUE(menu().handleTick(c.ticks[i]));
            if (i + 1 < c.ticks.size()) {
                EXPECT_NE(h_.menus().nextMenuId(), kMenuIdGameplay) << "asked for too early";
            }
        }
        EXPECT_FALSE(menu().isFirstTick());
        EXPECT_NE(mission(), nullptr);
        EXPECT_EQ(h_.menus().nextMenuId() == kMenuIdGameplay, c.switched);
        EXPECT_EQ(menu().elapsed(), c.switched ? 0u : 2000u);
        EXPECT_TRUE(h_.errorBoxes().empty());
    }
}

TEST_F(LoadingMenuTest, ScreenShowsItsTitleWithoutCursorAndIsNotKept) {
    showFor(kPlayableCountry);
    EXPECT_NE(h_.findStatic("#LDGAME_TITLE"), nullptr);
    EXPECT_EQ(menu().getCursorKind(), 0);
    EXPECT_FALSE(menu().isCachable());
    EXPECT_EQ(menu().getParentId(), kMenuIdMain);
}

TEST_F(LoadingMenuTest, EscapeBeforeGameplayGivesTheWeaponsBackAndDropsTheMission) {
    const auto before = squadWeapons();
    ASSERT_FALSE(before[0].empty()) << "the starting agents carry pistols";
    showFor(kPlayableCountry);
    h_.tick(500);
    ASSERT_NE(mission(), nullptr);
    ASSERT_TRUE(h_.controller().agents().squadMember(0)->numWeapons() == 0)
        << "the squad's peds hold them now";

    h_.press(cx_eng::KEY_ESCAPE);
    EXPECT_EQ(h_.menus().nextMenuId(), kMenuIdMain);
    h_.tick();
    EXPECT_EQ(mission(), nullptr);
    EXPECT_EQ(squadWeapons(), before);
    ASSERT_TRUE(h_.settle());
    EXPECT_EQ(h_.currentId(), kMenuIdMain);
}

TEST_F(LoadingMenuTest, TheMissionStaysWhenGameplayIsNext) {
    showFor(kPlayableCountry);
    h_.tick(30);
    ASSERT_NE(mission(), nullptr);
    EXPECT_TRUE(menu().handleTick(2000));
    ASSERT_EQ(h_.menus().nextMenuId(), kMenuIdGameplay);
    menu().leave();
    EXPECT_NE(mission(), nullptr);
}

TEST_F(LoadingMenuTest, AFailedLoadIsReportedThroughTheSystemAndLeadsToTheBriefing) {
    // Mission 17 is not in the data set: the loader gives no reason, and an
    // older error text is not taken for one.
    cx_utl::Error::errorMsg_ = "an older failure";
    showFor(kMissingMissionCountry);
    EXPECT_TRUE(menu().handleTick(30));
    ASSERT_EQ(h_.errorBoxes().size(), 1u);
    EXPECT_EQ(h_.system().errorTitles().back(), "Mission Load Error");
    EXPECT_EQ(h_.errorBoxes().back(), kLoadErrorText);
    EXPECT_EQ(h_.menus().nextMenuId(), kMenuIdBrief);
    EXPECT_EQ(mission(), nullptr);
    EXPECT_TRUE(menu().isFirstTick());
}

TEST_F(LoadingMenuTest, TheLoadersReasonFollowsTheFailureText) {
    // Mission 1 as mission 17, with an expansion weapon the data set lacks.
    cx_test::TempDir folder{"loading-custom"};
    std::vector<uint8_t> level = cx_test::readFile(h_.campaign().dataSet() / "game01.dat");
    const size_t weapon = cx_knl::LevelData::kWeaponsSection.offset;
    level.at(weapon + 10) = 1;  // on the map
    level.at(weapon + 25) = 14; // an expansion type
    folder.write("game17.dat", level);
    h_.controller().setCustomMissionDir(folder.path().string());

    showFor(kMissingMissionCountry);
    EXPECT_TRUE(menu().handleTick(30));
    ASSERT_EQ(h_.errorBoxes().size(), 1u);
    const std::string reason = ScreenHarness::lastError();
    ASSERT_FALSE(reason.empty());
    EXPECT_EQ(h_.errorBoxes().back(), std::string(kLoadErrorText) + "\n\n" + reason);
    EXPECT_EQ(h_.system().errorTitles().back(), "Mission Load Error");
    EXPECT_EQ(h_.menus().nextMenuId(), kMenuIdBrief);
}

} // namespace
