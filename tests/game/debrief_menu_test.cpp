// The debriefing screen through the screen harness: a mission of the
// synthetic data set is loaded, given its statistics and ended, then shown.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/font.h"
#include "game/debrief_menu.h"
#include "game/game_menu_factory.h"
#include "kernel/missions/mission.h"
#include "kernel/missions/mod_manager.h"
#include "kernel/missions/research.h"
#include "kernel/missions/research_manager.h"
#include "kernel/peds/ped_instance.h"
#include "kernel/world/squad.h"
#include "kernel/world/weapon_instance.h"
#include "support/screen_harness.h"

namespace {

using cx_knl::Mission;

class DebriefMenuTest : public testing::Test {
  protected:
    // Loads the first country's mission and ends it with these figures.
    Mission *endMission(Mission::Status status, uint32_t ms, uint32_t shots, uint32_t hits) {
        // The mission comes from the block the session has selected. A null result means nothing
        // could be loaded, and every caller asserts on it before going on.
        Mission *mission = h_.campaign().loadCountry(h_.session().getSelectedBlockId());
        if (mission == nullptr) {
            return nullptr;
        }
        cx_knl::MissionStats &stats = mission->stats();
        stats.missionTime = ms;
        // Each count gets a different value, so a row that showed the wrong statistic would fail
        // on its number instead of matching by chance.
        stats.agents = 4;
        stats.recruits = 1;
        stats.agentsKilled = 2;
        stats.criminalsKilled = 3;
        stats.civiliansKilled = 5;
        stats.policeKilled = 7;
        stats.guardsKilled = 11;
        stats.othersPersuaded = 13;
        stats.agentsShotsFired = shots;
        stats.agentsHits = hits;
        mission->endWithStatus(status);
        return mission;
    }
    // currentAs gives the screen now on top as a DebriefMenu, and value reads the text of one
    // row's value widget, so both need the debrief screen to be shown first.
    DebriefMenu *debrief() { return h_.currentAs<DebriefMenu>(); }
    std::string value(DebriefMenu::Row row) { return debrief()->value(row)->getText(); }

    cx_test::ScreenHarness h_;
};

TEST_F(DebriefMenuTest, StatisticsOfTheEndedMission) {
    struct Case {
        Mission::Status status;
        uint32_t ms;
        uint32_t shots;
        uint32_t hits;
        const char *statusText;
        const char *time;
        const char *hitRatio;
    };
    // The expected times fit 4000 ms per game hour. 100000 ms is 25 hours, shown as 1 hour 1 day;
    // 3999 ms is under an hour, so both read 0; 196000 ms is 49 hours, shown as 1 hour 2 days. Hit
    // ratios are hits over shots rounded down, so 2 of 3 gives 66%, and zero shots shows a text in
    // place of a percentage.
    const Case cases[] = {
        {Mission::kCompleted, 100000, 0, 0, "COMPLETED", "1 HOURS 1 DAYS", "NO SHOT FIRED"},
        {Mission::kFailed, 3999, 3, 2, "FAILED", "0 HOURS 0 DAYS", "66%"},
        {Mission::kAborted, 4000 * 49, 7, 7, "ABORTED", "1 HOURS 2 DAYS", "100%"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.statusText);
        // Each case loads its mission afresh, because accepting at the end of the previous case
        // left the controller with none.
        ASSERT_NE(endMission(c.status, c.ms, c.shots, c.hits), nullptr);
        ASSERT_TRUE(h_.show(kMenuIdDebrief));
        EXPECT_EQ(value(DebriefMenu::kRowStatus), c.statusText);
        EXPECT_EQ(value(DebriefMenu::kRowTime), c.time);
        EXPECT_EQ(value(DebriefMenu::kRowHitRatio), c.hitRatio);
        EXPECT_EQ(value(DebriefMenu::kRowAgents), "4");
        EXPECT_EQ(value(DebriefMenu::kRowNewAgents), "1");
        EXPECT_EQ(value(DebriefMenu::kRowAgentsKilled), "2");
        EXPECT_EQ(value(DebriefMenu::kRowCriminalsKilled), "3");
        EXPECT_EQ(value(DebriefMenu::kRowCiviliansKilled), "5");
        EXPECT_EQ(value(DebriefMenu::kRowPoliceKilled), "7");
        EXPECT_EQ(value(DebriefMenu::kRowGuardsKilled), "11");
        EXPECT_EQ(value(DebriefMenu::kRowPersuaded), "13");
        // Accept leads to the world map and deletes the mission.
        ASSERT_TRUE(h_.clickLabel("#MENU_ACC_BUT"));
        // settle must succeed before the menu id is read, so the id checked is that of the screen
        // reached after accepting.
        ASSERT_TRUE(h_.settle());
        EXPECT_EQ(h_.currentId(), kMenuIdMap);
        EXPECT_EQ(h_.controller().missions().mission(), nullptr);
    }
}

TEST_F(DebriefMenuTest, WithoutAMissionTheFieldsStayAsTheyAre) {
    // Shown before any mission has ended, the rows keep their empty starting text.
    ASSERT_TRUE(h_.show(kMenuIdDebrief));
    EXPECT_EQ(value(DebriefMenu::kRowStatus), "");
    EXPECT_EQ(value(DebriefMenu::kRowTime), "");

    // The map is shown first so that the debrief screen is entered again once this mission has
    // ended.
    ASSERT_TRUE(h_.show(kMenuIdMap));
    ASSERT_NE(endMission(Mission::kFailed, 100000, 0, 0), nullptr);
    ASSERT_TRUE(h_.show(kMenuIdDebrief));
    ASSERT_EQ(value(DebriefMenu::kRowStatus), "FAILED");
    // Going from the debrief screen to the map also deletes the mission, just as accepting does in
    // the first test.
    ASSERT_TRUE(h_.show(kMenuIdMap));
    EXPECT_EQ(h_.controller().missions().mission(), nullptr);
    // Shown again with no mission: the last mission's figures stay.
    ASSERT_TRUE(h_.show(kMenuIdDebrief));
    EXPECT_EQ(value(DebriefMenu::kRowStatus), "FAILED");
    // These are the failed mission's own figures (100000 ms again reads 1 hour 1 day), not reset
    // values.
    EXPECT_EQ(value(DebriefMenu::kRowTime), "1 HOURS 1 DAYS");
    EXPECT_EQ(value(DebriefMenu::kRowHitRatio), "NO SHOT FIRED");
}

TEST_F(DebriefMenuTest, WeaponNotOnSaleBroughtBackIsAFind) {
    struct Case {
        cx_knl::Weapon::WeaponType type;
        bool found;
    };
    // Only a weapon that is not on sale counts as found. The isAvailable assertion below checks
    // that the Uzi is not on sale in this data set and that the pistol is.
    for (const Case &c : {Case{cx_knl::Weapon::kWeaponTypeUzi, true},
                          Case{cx_knl::Weapon::kWeaponTypePistol, false}}) {
        SCOPED_TRACE(c.type);
        Mission *mission = endMission(Mission::kCompleted, 1000, 0, 0);
        ASSERT_NE(mission, nullptr);
        cx_knl::Weapon *weapon = h_.controller().weapons().getWeapon(c.type);
        ASSERT_NE(weapon, nullptr);
        ASSERT_EQ(h_.controller().weapons().isAvailable(weapon), !c.found);
        // The weapon is handed to the squad member in slot 1, so that member has to exist.
        cx_knl::PedInstance *ped = mission->getSquad()->member(cx_knl::Squad::kSlot1);
        ASSERT_NE(ped, nullptr);
        auto item = cx_knl::WeaponInstance::createInstance(weapon);
        ped->addWeapon(item.get());
        const auto &held = ped->weapons();
        // This check runs before release, so if addWeapon did not take the instance, item still
        // owns it and deletes it.
        ASSERT_NE(std::find(held.begin(), held.end(), item.get()), held.end());
        // After release, the unique_ptr no longer deletes the instance that the ped now lists.
        item.release(); // the survivor's gear goes back to the agent
        ASSERT_TRUE(h_.show(kMenuIdDebrief));
        // A find fills both message lines with their two texts; otherwise both lines stay empty.
        EXPECT_EQ(debrief()->findLine(0)->getText(),
                  c.found ? h_.text("#DEBRIEF_WEAP_FOUND1") : "");
        EXPECT_EQ(debrief()->findLine(1)->getText(),
                  c.found ? h_.text("#DEBRIEF_WEAP_FOUND2") : "");
        // Showing the debrief also marks the weapon discovered, but only when it was a find.
        EXPECT_EQ(weapon->isDiscovered(), c.found);
        // Going back to the map ends this case's mission before the next case loads another one.
        ASSERT_TRUE(h_.show(kMenuIdMap));
        // Leaving empties the message lines.
        ASSERT_TRUE(h_.show(kMenuIdDebrief));
        EXPECT_EQ(debrief()->findLine(0)->getText(), "");
        ASSERT_TRUE(h_.show(kMenuIdMap));
    }
}

TEST_F(DebriefMenuTest, OnlyTheLastResearchEndedStays) {
    // The events go straight to the screen's handler, so no research has to run.
    ASSERT_TRUE(h_.show(kMenuIdDebrief));
    cx_knl::Research mod(cx_knl::Mod::kModTypeLegs, cx_knl::Mod::kModVersion2, "LEGS V2", 100);
    // This project's own name is passed but never shown: the line takes the Uzi's name from the
    // controller's weapons.
    cx_knl::Research weapon(cx_knl::Weapon::kWeaponTypeUzi, "ignored", 100,
                            cx_knl::Weapon::kWeaponTypeUnknown);
    cx_knl::ResearchEndEvent first{&mod};
    cx_knl::ResearchEndEvent second{&weapon};
    debrief()->onResearchEndEvent(&first);
    EXPECT_EQ(debrief()->researchLine()->getText(), "RESEARCH DONE: LEGS V2");
    // A second ending replaces the line's text instead of adding to it.
    debrief()->onResearchEndEvent(&second);
    const cx_knl::Weapon *uzi = h_.controller().weapons().getWeapon(cx_knl::Weapon::kWeaponTypeUzi);
    ASSERT_NE(uzi, nullptr);
    EXPECT_EQ(debrief()->researchLine()->getText(), "RESEARCH DONE: " + uzi->getName());
}

// Two projects end while the mission is closed: a weapon project three
// quarters done is completed by the weapon the squad brought back, and the
// running mod project by the mission's hours. The research line names the
// one the mission's time ended; the weapon's end is told by the find lines.
TEST_F(DebriefMenuTest, TwoProjectsEndingInOneMission) {
    // The first weapon project and the first mod project on offer are used. The test rests only on
    // the preconditions it asserts: both lists are non-empty, the weapon is not on sale, and the
    // mod is not in the shop.
    cx_knl::ResearchManager &research = h_.session().researchManager();
    ASSERT_FALSE(research.getAvailableWeaponsSearch().elements().empty());
    ASSERT_FALSE(research.getAvailableModsSearch().elements().empty());
    cx_knl::Research *byFind = research.getAvailableWeaponsSearch().elements().front();
    cx_knl::Research *byClock = research.getAvailableModsSearch().elements().front();
    cx_knl::Weapon *found = h_.controller().weapons().getWeapon(byFind->getWeaponType());
    ASSERT_NE(found, nullptr);
    ASSERT_FALSE(h_.controller().weapons().isAvailable(found));
    const std::string clockName = byClock->getName();
    cx_knl::Mod *mod =
        h_.controller().mods().getMod(byClock->getModType(), byClock->getModVersion());
    ASSERT_NE(mod, nullptr);
    const auto &onSale = h_.controller().mods().availableMods().elements();
    ASSERT_EQ(std::find(onSale.begin(), onSale.end(), mod), onSale.end());

    // The large balance is passed to every process call, so money does not hold back progress.
    h_.session().setMoney(10000000);
    research.start(byFind);
    // Three quarters done: the weapon brought back does the rest.
    while (byFind->getStatus() == cx_knl::Research::kStatusRunning &&
           byFind->getProgressList().back().percent < 75.0f) {
        // Stepping stops at the first progress entry of 75% or more, or sooner if the project
        // leaves the running state; the assertion after the loop rules out the second case.
        research.process(1, h_.session().getMoney());
    }
    ASSERT_EQ(byFind->getStatus(), cx_knl::Research::kStatusRunning);
    research.start(byClock); // the weapon project waits, suspended

    // At the first test's rate, 400 * 4000 ms is 400 game hours, which the expectations below show
    // is enough for the mod project to end.
    Mission *mission = endMission(Mission::kCompleted, 400 * 4000, 0, 0);
    ASSERT_NE(mission, nullptr);
    cx_knl::PedInstance *ped = mission->getSquad()->member(cx_knl::Squad::kSlot1);
    ASSERT_NE(ped, nullptr);
    auto item = cx_knl::WeaponInstance::createInstance(found);
    ped->addWeapon(item.release()); // the survivor's gear goes back to the agent
    ASSERT_TRUE(h_.show(kMenuIdDebrief));

    EXPECT_EQ(debrief()->researchLine()->getText(), "RESEARCH DONE: " + clockName);
    EXPECT_EQ(debrief()->findLine(0)->getText(), h_.text("#DEBRIEF_WEAP_FOUND1"));
    EXPECT_TRUE(h_.controller().weapons().isAvailable(found));
    EXPECT_NE(std::find(onSale.begin(), onSale.end(), mod), onSale.end());
    // Once both projects have finished, neither is left as the current search.
    EXPECT_EQ(research.getCurrSearch(), nullptr);
}

TEST_F(DebriefMenuTest, SubtitleIsUnderlinedTwiceInColour252) {
    ASSERT_TRUE(h_.show(kMenuIdDebrief));
    cx_eng::MenuText *subtitle = h_.findStatic("#DEBRIEF_SUBTITLE");
    ASSERT_NE(subtitle, nullptr);
    // The expected underline length is the subtitle's own text width in its own font, and a zero
    // width would make the length check say nothing.
    const int width = subtitle->getFont()->textWidth(subtitle->getText(), true);
    ASSERT_GT(width, 0);
    cx_eng::CXColor colour;
    // The colour is looked up in the menu palette by the screen's own index, so the test compares
    // real colour values without hard-coding them.
    h_.menus().getColorFromMenuPalette(DebriefMenu::kUnderlineColour, colour);
    // Draw calls are cleared right before a single tick, so only the lines of that one frame are
    // counted.
    h_.system().clearDrawCalls();
    h_.tick();
    std::vector<int> rows;
    for (const cx_test::DrawCall &call : h_.system().callsOf(cx_test::DrawOp::HLine)) {
        // Only lines that start at x 20, are as long as the text and use the underline colour are
        // counted; any other horizontal line on the screen is ignored.
        if (call.p.x == 20 && call.length == width && call.colour == colour) {
            rows.push_back(call.p.y);
        }
    }
    // Order matters here: the lower row is drawn first, then the one above it.
    EXPECT_EQ(rows, (std::vector<int>{117, 116}));
}

} // namespace
