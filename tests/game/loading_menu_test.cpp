/*
 * Checks the loading screen that stands between the briefing and gameplay, driven through a
 * ScreenHarness that owns the session, controller, menu manager and fake system. Each test picks a
 * country in the session and shows the loading screen. A tick loads that country's mission,
 * handing the agents' weapons to the mission's squad peds, and after more than 2000 ms of ticks
 * the screen asks for gameplay. Escape or a failed load undoes this: the mission is dropped and
 * the weapons go back to the agents. A failure also shows an error box and asks for the briefing.
 * The static cx_utl::Error::errorMsg_ is shared by all tests; some set it beforehand so a stale
 * message can be told from a new one.
 */
#include <cstddef>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "game/campaign/game_controller.h"
#include "game/campaign/game_session.h"
#include "game/game_menu_factory.h"
#include "game/loading_menu.h"
#include "kernel/missions/agent.h"
#include "kernel/missions/level_data.h"
#include "kernel/world/squad.h"
#include "support/level_builder.h"
#include "support/screen_harness.h"
#include "support/synthetic_dataset.h"
#include "support/temp_dir.h"
#include "utils/error.h"

namespace {

using cx_test::ScreenHarness;

// Countries of a new campaign: the first one plays mission 1 of the
// synthetic data set; the one at index 0 plays mission 17, which it lacks.
constexpr int kPlayableCountry = 9;
constexpr int kMissingMissionCountry = 0;

// gtest builds a fresh fixture, and so a fresh harness, for every test and every parameter, so no
// session state or error box count carries over between tests.
class LoadingMenuTest : public ::testing::Test {
  protected:
    // The selected block is set between the two shows, so it is in place when the loading screen
    // appears; a failing ASSERT here only returns from this helper, not from the calling test.
    void showFor(int country) {
        // From elsewhere, so that a loading screen already shown is left first.
        ASSERT_TRUE(h_.show(kMenuIdLdSave));
        h_.session().setSelectedBlockId(static_cast<uint8_t>(country));
        ASSERT_TRUE(h_.show(kMenuIdLoading));
    }

    // Meaningful only after showFor has made the loading screen current.
    LoadingMenu &menu() { return *h_.currentAs<LoadingMenu>(); }
    // The controller's loaded mission; null means none was loaded or the loaded one was dropped.
    cx_knl::Mission *mission() { return h_.controller().missions().mission(); }

    // The weapons each squad agent holds, slot by slot.
    std::vector<std::vector<cx_knl::WeaponInstance *>> squadWeapons() {
        // One entry per slot, empty slots included, so two snapshots compare slot by slot with ==,
        // weapon pointers and all; a slot without an agent stays an empty list.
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
    // Ticks are summed and the switch needs a total above 2000: {2000} and {1999, 1} stop at
    // exactly 2000 and stay, while {2001} and {1000, 1000, 1} reach 2001 and switch, which resets
    // the elapsed count to 0.
    const struct {
        std::vector<unsigned int> ticks;
        bool switched;
    } cases[] = {
        {{2000}, false},         {{2001}, true},          {{1999, 1}, false},
        {{1000, 1000, 1}, true}, {{0, 1500, 500}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.ticks));
        // Re-entering the screen in each case restarts its count and clears the previous case's
        // request for gameplay.
        showFor(kPlayableCountry);
        for (size_t i = 0; i < c.ticks.size(); ++i) {
            EXPECT_TRUE(menu().handleTick(c.ticks[i]));
            // Only the ticks before the last are checked here; the outcome of the last one is
            // c.switched.
            if (i + 1 < c.ticks.size()) {
                EXPECT_NE(h_.menus().nextMenuId(), kMenuIdGameplay) << "asked for too early";
            }
        }
        EXPECT_FALSE(menu().isFirstTick());
        EXPECT_NE(mission(), nullptr);
        EXPECT_EQ(h_.menus().nextMenuId() == kMenuIdGameplay, c.switched);
        // Every case that stays sums to exactly 2000 ms, hence the fixed value.
        EXPECT_EQ(menu().elapsed(), c.switched ? 0u : 2000u);
        EXPECT_TRUE(h_.errorBoxes().empty());
    }
}

// The parent is the main menu, the same screen that escape asks for in the next test.
TEST_F(LoadingMenuTest, ScreenShowsItsTitleWithoutCursorAndIsNotKept) {
    showFor(kPlayableCountry);
    EXPECT_NE(h_.findStatic("#LDGAME_TITLE"), nullptr);
    EXPECT_EQ(menu().getCursorKind(), 0);
    EXPECT_FALSE(menu().isCachable());
    EXPECT_EQ(menu().getParentId(), kMenuIdMain);
}

TEST_F(LoadingMenuTest, EscapeBeforeGameplayGivesTheWeaponsBackAndDropsTheMission) {
    // Snapshot taken before the screen is shown, while the agents still hold their starting
    // pistols.
    const auto before = squadWeapons();
    ASSERT_FALSE(before[0].empty()) << "the starting agents carry pistols";
    showFor(kPlayableCountry);
    // 500 ms is below the 2000 ms threshold, so the mission is loaded but gameplay is not asked
    // for yet.
    h_.tick(500);
    ASSERT_NE(mission(), nullptr);
    ASSERT_TRUE(h_.controller().agents().squadMember(0)->numWeapons() == 0)
        << "the squad's peds hold them now";

    h_.press(cx_eng::KEY_ESCAPE);
    EXPECT_EQ(h_.menus().nextMenuId(), kMenuIdMain);
    // The requested change is carried out on this tick; leaving the screen this way drops the
    // mission and gives each agent back the very weapon objects it held.
    h_.tick();
    EXPECT_EQ(mission(), nullptr);
    EXPECT_EQ(squadWeapons(), before);
    ASSERT_TRUE(h_.settle());
    EXPECT_EQ(h_.currentId(), kMenuIdMain);
}

// Calls leave() directly with gameplay already requested, the counterpart of the escape test: here
// the mission must survive.
TEST_F(LoadingMenuTest, TheMissionStaysWhenGameplayIsNext) {
    showFor(kPlayableCountry);
    h_.tick(30);
    ASSERT_NE(mission(), nullptr);
    EXPECT_TRUE(menu().handleTick(2000));
    ASSERT_EQ(h_.menus().nextMenuId(), kMenuIdGameplay);
    menu().leave();
    EXPECT_NE(mission(), nullptr);
}

// A failed load is reported in a box with the loader's own reason: a missing
// file, a damaged one and a missing expansion each say which it is, and only
// the last speaks of the expansion. Then the briefing is next.
enum class LoadFailure { kMissingLevel, kDamagedLevel, kDamagedMap, kExpansionMission };

class LoadingFailureTest : public LoadingMenuTest,
                           public ::testing::WithParamInterface<LoadFailure> {};

TEST_P(LoadingFailureTest, AFailedLoadSaysWhyAndLeadsToTheBriefing) {
    // A real level from the data set is the raw material for the damaged and expansion cases.
    const std::vector<uint8_t> level = cx_test::readFile(h_.campaign().dataSet() / "game01.dat");
    cx_test::TempDir folder{"loading-custom"};
    std::string reasonStart;
    switch (GetParam()) {
    case LoadFailure::kMissingLevel:
        reasonStart = "The level file game17.dat was not found";
        break;
    case LoadFailure::kDamagedLevel:
        // Only the first 1000 bytes are kept, so the file exists but cannot be read whole.
        folder.write("game17.dat", std::vector<uint8_t>(level.begin(), level.begin() + 1000));
        reasonStart = "The level file ";
        break;
    case LoadFailure::kDamagedMap: {
        folder.write("game17.dat", level);
        const auto infos = cx_knl::LevelData::MapInfos::read(
            std::span<const uint8_t>(level).subspan(cx_knl::LevelData::kMapInfosOffset));
        // The map number comes from the level's own map information, formatted with two digits, so
        // map 1 becomes map01.dat; three bytes replace that file.
        folder.write(fmt::format("map{:02}.dat", infos.map), std::vector<uint8_t>{1, 2, 3});
        reasonStart = "The map file ";
        break;
    }
    case LoadFailure::kExpansionMission: {
        std::vector<uint8_t> expansion = level;
        const size_t weapon = cx_knl::LevelData::kWeaponsSection.offset;
        expansion.at(weapon + 10) = 1;  // on the map
        expansion.at(weapon + 25) = 14; // an expansion type
        folder.write("game17.dat", expansion);
        reasonStart = "This mission requires Kallorine: Caldrith data assets";
        break;
    }
    }
    // The missing-level case keeps the default mission folder, which has no game17.dat for country
    // 0's mission 17.
    if (GetParam() != LoadFailure::kMissingLevel) {
        h_.controller().setCustomMissionDir(folder.path().string());
    }
    // An older error text is not taken for this load's reason.
    cx_utl::Error::errorMsg_ = "an older failure";
    showFor(kMissingMissionCountry);
    // Boxes raised before this point are set aside, so exactly one new box must come from the
    // tick.
    const size_t shown = h_.errorBoxes().size();
    EXPECT_TRUE(menu().handleTick(30));
    ASSERT_EQ(h_.errorBoxes().size(), shown + 1);
    EXPECT_EQ(h_.system().errorTitles().back(), "Mission Load Error");
    const std::string box = h_.errorBoxes().back();
    // rfind from position 0 can only match at the start, so this is a starts-with check on the box
    // text.
    EXPECT_EQ(box.rfind("Failed to load mission.\n\n" + reasonStart, 0), 0u) << box;
    if (GetParam() != LoadFailure::kExpansionMission) {
        EXPECT_EQ(box.find("Caldrith"), std::string::npos) << box;
    }
    if (GetParam() == LoadFailure::kDamagedLevel || GetParam() == LoadFailure::kDamagedMap) {
        EXPECT_NE(box.find("damaged"), std::string::npos) << box;
    }
    EXPECT_EQ(box.find("an older failure"), std::string::npos) << box;
    EXPECT_EQ(h_.menus().nextMenuId(), kMenuIdBrief);
    EXPECT_EQ(mission(), nullptr);
    // After a failure the screen is back in its first-tick state, unlike the successful loads
    // above.
    EXPECT_TRUE(menu().isFirstTick());
}

INSTANTIATE_TEST_SUITE_P(EachFailure, LoadingFailureTest,
                         ::testing::Values(LoadFailure::kMissingLevel, LoadFailure::kDamagedLevel,
                                           LoadFailure::kDamagedMap,
                                           LoadFailure::kExpansionMission));

// A load that fails once the squad's peds hold the agents' weapons, by a
// damaged custom level or by a palette the data set lacks: back on the
// briefing, every agent carries what it went in with.
class FailedLoadTest : public LoadingMenuTest {
  protected:
    // Takes the weapon snapshot before the screen is shown, then runs one 30 ms tick that loads
    // and fails; a single error box is expected because each test starts with none.
    void expectTheSquadKeepsItsWeapons(int country) {
        const auto before = squadWeapons();
        ASSERT_FALSE(before[0].empty()) << "the starting agents carry pistols";
        showFor(country);
        EXPECT_TRUE(menu().handleTick(30));
        EXPECT_EQ(h_.errorBoxes().size(), 1u);
        EXPECT_EQ(h_.menus().nextMenuId(), kMenuIdBrief);
        EXPECT_EQ(mission(), nullptr);
        EXPECT_EQ(squadWeapons(), before);
    }
};

TEST_F(FailedLoadTest, ADamagedLevelLeavesTheSquadArmed) {
    cx_test::TempDir folder{"loading-broken"};
    // Synthetic mission 1 with one extra ped, saved as mission 17 so that country 0 loads it from
    // the custom folder.
    cx_test::LevelBuilder broken = cx_test::syntheticMission1();
    cx_test::LevelBuilder::Ped passenger;
    passenger.at = {5, 5, 1};
    passenger.state = cx_test::LevelBuilder::kInVehicle; // in no car
    broken.ped(passenger);
    broken.write(folder / "game17.dat");
    h_.controller().setCustomMissionDir(folder.path().string());
    expectTheSquadKeepsItsWeapons(kMissingMissionCountry);
}

TEST_F(FailedLoadTest, AMissingPaletteLeavesTheSquadArmed) {
    Block *block = h_.session().getBlock(kPlayableCountry);
    block->paletteId = 6; // no such file in the data set
    expectTheSquadKeepsItsWeapons(kPlayableCountry);
}

} // namespace
