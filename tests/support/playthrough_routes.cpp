/*
 * Drives a play-through from the title screen into country 9's mission by clicking labels and
 * waiting on screen ids. Each route builds on the one before, from world map to briefing,
 * equipment or the running mission. Every step asserts, so a failed step returns from its route at
 * once, and callers wrap routes in ASSERT_NO_FATAL_FAILURE to stop as well. The remaining helpers
 * work on the Playthrough those routes leave behind: they kill the squad, check a clean exit or
 * count the controller's agent slots.
 */
#include "support/playthrough_routes.h"

#include <gtest/gtest.h>

#include <optional>

#include "game/campaign/game_controller.h"
#include "game/game_menu_factory.h"
#include "game/gameplay_menu.h"
#include "kernel/missions/agent_manager.h"
#include "kernel/missions/mission.h"
#include "kernel/missions/mission_manager.h"

namespace cx_test {

void waitForScreen(Playthrough &p, int id, bool skipFilms) {
    // The current screen id goes into the failure message, so a timeout shows where the run
    // stopped.
    ASSERT_TRUE(p.waitFor(id, kScreenBoundMs, skipFilms)) << "at screen " << p.currentId();
}

void reachWorldMap(Playthrough &p) {
    ASSERT_NO_FATAL_FAILURE(waitForScreen(p, kMenuIdMain));
    ASSERT_TRUE(p.clickLabel("#MAIN_BEGIN"));
    ASSERT_NO_FATAL_FAILURE(waitForScreen(p, kMenuIdMap));
    // countryOnScreen gives nothing when country 9 is not drawn; the selected block id afterwards
    // confirms the click landed on it.
    std::optional<cx_eng::Point2D> country = p.countryOnScreen(kCountryNine);
    ASSERT_TRUE(country.has_value());
    p.click(country->x, country->y);
    ASSERT_EQ(p.session().getSelectedBlockId(), kCountryNine);
}

void reachBriefing(Playthrough &p) {
    ASSERT_NO_FATAL_FAILURE(reachWorldMap(p));
    ASSERT_TRUE(p.clickLabel("#MAP_BRIEF_BUT"));
    ASSERT_NO_FATAL_FAILURE(waitForScreen(p, kMenuIdBrief));
}

void reachEquipment(Playthrough &p) {
    ASSERT_NO_FATAL_FAILURE(reachBriefing(p));
    ASSERT_TRUE(p.clickLabel("#MENU_ACC_BUT"));
    ASSERT_NO_FATAL_FAILURE(waitForScreen(p, kMenuIdSelect));
}

void briefingToGameplay(Playthrough &p) {
    // Expects the briefing to be up already: the first accept opens equipment, and the second,
    // pressed on that screen, takes the equipment as offered and loads the mission.
    ASSERT_TRUE(p.clickLabel("#MENU_ACC_BUT"));
    ASSERT_NO_FATAL_FAILURE(waitForScreen(p, kMenuIdSelect));
    ASSERT_TRUE(p.clickLabel("#MENU_ACC_BUT"));
    ASSERT_NO_FATAL_FAILURE(waitForScreen(p, kMenuIdGameplay));
    // The screen id alone is not enough; the current menu must also be a GameplayMenu object.
    ASSERT_NE(p.currentAs<GameplayMenu>(), nullptr);
}

void reachGameplay(Playthrough &p) {
    ASSERT_NO_FATAL_FAILURE(reachBriefing(p));
    ASSERT_NO_FATAL_FAILURE(briefingToGameplay(p));
    // Checks that the mission manager holds a live mission, not only that the gameplay screen
    // shows.
    ASSERT_NE(p.app().controller().missions().mission(), nullptr);
}

void killSquad(Playthrough &p) {
    auto *gameplay = p.currentAs<GameplayMenu>();
    ASSERT_NE(gameplay, nullptr);
    // Presses more than the double-press window apart: a double 0 would
    // leave the leader alone.
    constexpr unsigned int kAfterDoublePressMs = 500;
    // Up to four presses of 0, each after a 500 ms wait, stopping as soon as four agents are
    // selected; if the first press already selects all four, the loop ends after one press.
    for (int i = 0; i < 4 && gameplay->selection().size() < 4; ++i) {
        p.run(kAfterDoublePressMs);
        p.press(cx_eng::KEY_0);
    }
    ASSERT_EQ(gameplay->selection().size(), 4u);
    cx_knl::Mission *mission = gameplay->mission();
    p.holdModifiers(cx_eng::KMD_LCTRL);
    // Ctrl stays held across the loop and is released after it. There are at most 20 presses, a
    // virtual second apart, stopping once the mission leaves kRunning, and the status must then be
    // kFailed rather than any other end.
    for (int i = 0; i < 20 && mission->status() == cx_knl::Mission::kRunning; ++i) {
        p.press(cx_eng::KEY_d, cx_eng::KMD_LCTRL);
        p.run(1000);
    }
    p.holdModifiers(0);
    ASSERT_EQ(mission->status(), cx_knl::Mission::kFailed);
}

void expectCleanEnd(Playthrough &p) {
    EXPECT_EQ(p.finish(), 0);
    // The log was found, so its check means something.
    EXPECT_NE(p.logText(), "");
    // An empty string from logErrors is taken as no error in the log.
    EXPECT_EQ(p.logErrors(), "");
}

size_t rosterSize(Playthrough &p) {
    size_t count = 0;
    // Every one of the MAX_AGENT slots is checked, so empty slots between agents are skipped
    // rather than ending the count.
    for (size_t slot = 0; slot < cx_knl::AgentManager::MAX_AGENT; ++slot) {
        count += p.app().controller().agents().agent(slot) != nullptr ? 1 : 0;
    }
    return count;
}

} // namespace cx_test
