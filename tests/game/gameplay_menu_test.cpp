/*
 * Drives the gameplay screen through the screen harness on mission 1 of the synthetic data set.
 * The tests check its time stepping and pause, squad and weapon selection by keys and clicks, map
 * scrolling and edge panning, and how Escape and Space end the mission and pick the film that
 * follows. They also check the end-of-mission log lines, its handling of fired agent-death,
 * police-warning and weapon events, the IPA meters and the cursor shown over objects.
 * GameplayScreenTest loads the country before showing the screen, and its helpers reach squad
 * slots through the screen's mission. Separate tests cover a squad with no living leader, a single
 * agent, and the choice of danger song on a small scene of its own.
 */
#include "game/gameplay_menu.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "engine/music_manager.h"
#include "game/agent_selector.h"
#include "game/game_menu_factory.h"
#include "kernel/missions/mission.h"
#include "kernel/peds/hostile_behaviour.h"
#include "kernel/peds/ped_events.h"
#include "kernel/peds/ped_instance.h"
#include "kernel/peds/wait_actions.h"
#include "kernel/world/map.h"
#include "kernel/world/sfx_object.h"
#include "kernel/world/squad.h"
#include "kernel/world/weapon.h"
#include "kernel/world/weapon_instance.h"
#include "support/ascii_map.h"
#include "support/fake_system.h"
#include "support/log_capture.h"
#include "support/mission_peds.h"
#include "support/scene.h"
#include "support/screen_harness.h"
#include "utils/event_manager.h"

namespace gameplay_menu_test {

namespace {

using cx_eng::Point2D;
using cx_knl::Mission;
using cx_knl::PedInstance;
using cx_knl::TilePoint;
using cx_test::ScreenHarness;

constexpr int kFirstCountry = 9; // mission 1 of the synthetic data set

// Mission 1 of the synthetic data set on the gameplay screen, its squad of
// four selected as the screen selects it.
class GameplayScreenTest : public ::testing::Test {
  protected:
    // The country is loaded before the screen is shown so that showing it starts a running
    // mission. An ASSERT failing here stops the test before its body runs.
    void SetUp() override {
        ASSERT_NE(h_.campaign().loadCountry(kFirstCountry), nullptr);
        ASSERT_TRUE(h_.show(kMenuIdGameplay));
        menu_ = h_.currentAs<GameplayMenu>();
        ASSERT_NE(menu_, nullptr);
        ASSERT_NE(menu_->mission(), nullptr);
        ASSERT_EQ(menu_->mission()->status(), Mission::kRunning);
    }

    // Dereferences the screen's mission, so it is valid only while the screen holds one. After the
    // screen is left the pointer is null.
    Mission &mission() { return *menu_->mission(); }
    // Takes a squad slot from 0 to 3; an emptied slot gives null.
    PedInstance *member(size_t slot) { return mission().getSquad()->member(slot); }
    // The view centred on the middle of the map, away from every limit.
    Point2D midScroll() {
        cx_knl::Map *map = mission().getMap();
        // Centres on the middle tile of level 0 so that scrolling and panning from there are not
        // clamped by the map's edges.
        menu_->mapRenderer().centerMapOnTile(TilePoint(map->maxX() / 2, map->maxY() / 2, 0));
        return menu_->mapRenderer().scrollPosition();
    }

    ScreenHarness h_;
    GameplayMenu *menu_ = nullptr;
};

TEST_F(GameplayScreenTest, ShowingStartsTheMissionWithTheFirstAgentLeading) {
    EXPECT_EQ(menu_->selection().leaderSlot(), 0u);
    EXPECT_EQ(menu_->leader(), member(0));
    EXPECT_EQ(menu_->selection().size(), 1u);
    EXPECT_EQ(menu_->getCursorKind(), 2);
    EXPECT_EQ(menu_->getParentId(), kMenuIdDebrief);
}

// Mission steps are taken once more than 33 ms have gathered, by the time
// gathered.
TEST_F(GameplayScreenTest, MissionStepsGatherFrameTime) {
    // 40 ms is more than 33, so this tick takes a step at once. The step sets lastStepTime to
    // screenTime and clears anything gathered before.
    menu_->handleTick(40); // whatever was gathered goes
    ASSERT_EQ(menu_->lastStepTime(), menu_->screenTime());
    const uint32_t start = menu_->screenTime();
    const uint32_t played = mission().stats().missionTime;

    // 15 ms gathered is not enough, so no step is taken.
    menu_->handleTick(15);
    EXPECT_EQ(menu_->lastStepTime(), start);
    // 15 + 20 = 35 ms exceeds 33. One step is taken, ending at start + 35.
    menu_->handleTick(20);
    EXPECT_EQ(menu_->lastStepTime(), start + 35);

    // Two 16 ms ticks gather 32 ms, not over 33, so no step. The third tick brings 48 ms and a
    // step at start + 35 + 48 = start + 83.
    menu_->handleTick(16);
    menu_->handleTick(16);
    EXPECT_EQ(menu_->lastStepTime(), start + 35);
    menu_->handleTick(16);
    EXPECT_EQ(menu_->lastStepTime(), start + 83);
    // Mission time grows by the gathered time of each step: 35 + 48 = 83 ms.
    EXPECT_EQ(mission().stats().missionTime, played + 83);
}

TEST_F(GameplayScreenTest, PauseFreezesTimeAndSwallowsInput) {
    const uint32_t before = menu_->screenTime();
    h_.press(cx_eng::KEY_p);
    ASSERT_TRUE(menu_->isPaused());
    // 300 ms run while paused must leave the screen time unchanged.
    h_.run(300);
    EXPECT_EQ(menu_->screenTime(), before);

    // Keys other than P, and clicks off the minimap, do nothing.
    h_.press(cx_eng::KEY_0);
    h_.press(cx_eng::KEY_ESCAPE);
    EXPECT_EQ(menu_->selection().size(), 1u);
    EXPECT_EQ(h_.menus().nextMenuId(), cx_eng::Menu::kMenuIdNoMenu);
    EXPECT_EQ(mission().status(), Mission::kRunning);
    // While paused, this click does not change the selection.
    h_.click(20, 95);
    EXPECT_EQ(menu_->selection().size(), 1u);

    h_.press(cx_eng::KEY_p);
    EXPECT_FALSE(menu_->isPaused());
    // Once unpaused, a 30 ms tick moves the screen time by exactly 30.
    h_.tick(30);
    EXPECT_EQ(menu_->screenTime(), before + 30);
}

TEST_F(GameplayScreenTest, ZeroAndTheSelectAllButtonToggleTheWholeSquad) {
    ASSERT_FALSE(menu_->isSelectAll());
    h_.press(cx_eng::KEY_0);
    EXPECT_EQ(menu_->selection().size(), 4u);
    EXPECT_TRUE(menu_->isSelectAll());
    // Pressing the button while it is on clears it and leaves a single agent selected. The click
    // at (10, 90) turns it on again.
    h_.click(64, 95); // the select-all button
    EXPECT_EQ(menu_->selection().size(), 1u);
    EXPECT_FALSE(menu_->isSelectAll());
    h_.click(10, 90);
    EXPECT_EQ(menu_->selection().size(), 4u);
}

TEST_F(GameplayScreenTest, NumberKeysSelectAndASecondPressCentresOnTheLeader) {
    // Without this run, the first press could be taken as the second of a double press.
    h_.run(500); // away from the start, so that the first press is a single one
    h_.press(cx_eng::KEY_2);
    EXPECT_EQ(menu_->selection().leaderSlot(), 1u);
    EXPECT_EQ(menu_->selection().size(), 1u);

    // Centring goes to the same place however often it is asked.
    menu_->mapRenderer().centerMapOnPed(member(1));
    const Point2D centred = menu_->mapRenderer().scrollPosition();
    menu_->mapRenderer().setScrollPosition({0, 0});
    h_.tick(100);
    const Point2D before = menu_->mapRenderer().scrollPosition();
    h_.press(cx_eng::KEY_2);
    EXPECT_EQ(menu_->mapRenderer().scrollPosition(), centred);
    // Guards against the view already being at the centred position, which would make the check
    // above pass with no centring.
    ASSERT_NE(centred, before);

    // 3 then 2 quickly: both selected in turn, no centring.
    h_.run(500);
    menu_->mapRenderer().setScrollPosition(before);
    h_.press(cx_eng::KEY_3);
    h_.tick(30);
    h_.press(cx_eng::KEY_2);
    EXPECT_EQ(menu_->selection().leaderSlot(), 1u);
    EXPECT_EQ(menu_->mapRenderer().scrollPosition(), before);

    // Ctrl adds to the selection.
    h_.run(500);
    // Ctrl is set both on the system's modifier state and on the press itself. The state is
    // cleared afterwards so that it does not reach later input.
    h_.system().setKeyModState(cx_eng::KMD_LCTRL);
    h_.press(cx_eng::KEY_4, cx_eng::KMD_LCTRL);
    h_.system().setKeyModState(0);
    EXPECT_TRUE(menu_->selection().isAgentSelected(1));
    EXPECT_TRUE(menu_->selection().isAgentSelected(3));
}

TEST_F(GameplayScreenTest, FunctionKeysSelectAndDeselectTheLeadersWeapons) {
    PedInstance *lead = member(0);
    // F1 chooses inventory slot 0, and a second press on the selected slot lowers the weapon.
    ASSERT_GT(lead->numWeapons(), 0u);
    h_.press(cx_eng::KEY_F1);
    EXPECT_EQ(lead->selectedWeapon(), lead->weapon(0));
    h_.press(cx_eng::KEY_F1);
    EXPECT_EQ(lead->selectedWeapon(), nullptr);
    // A slot the inventory does not hold changes nothing.
    h_.press(cx_eng::KEY_F8);
    EXPECT_EQ(lead->selectedWeapon(), nullptr);
}

TEST_F(GameplayScreenTest, WeaponSelectorsPickByRowAndColumnAndIgnoreTheBorderColumn) {
    PedInstance *lead = member(0);
    // Gather the squad's gear on the leader so that the first row is full.
    for (size_t slot = 1; slot < 4; ++slot) {
        member(slot)->transferWeapons(*lead);
    }
    if (lead->numWeapons() < 5 && !mission().weaponsOnGround().empty()) {
        cx_knl::WeaponInstance *found = mission().weaponsOnGround().front();
        mission().removeWeaponOnGround(found);
        lead->addWeapon(found);
    }
    ASSERT_GE(lead->numWeapons(), 5u) << "the synthetic loadout is too small for this test";

    // Going by these clicks, y 238 is still in the first row and y 239 in the second. So (100,
    // 238) is row 0, column 3, slot 3, and (0, 239) is row 1, column 0, slot 4.
    h_.click(10, 210);
    EXPECT_EQ(lead->selectedWeapon(), lead->weapon(0));
    h_.click(100, 238);
    EXPECT_EQ(lead->selectedWeapon(), lead->weapon(3));
    h_.click(100, 238); // the selected one again: lowered
    EXPECT_EQ(lead->selectedWeapon(), nullptr);

    // x 128 is past the fourth column: not the first slot of the next row.
    h_.click(128, 210);
    EXPECT_EQ(lead->selectedWeapon(), nullptr);
    h_.click(128, 260);
    EXPECT_EQ(lead->selectedWeapon(), nullptr);

    h_.click(0, 239);
    EXPECT_EQ(lead->selectedWeapon(), lead->weapon(4));
}

TEST_F(GameplayScreenTest, ArrowKeysScrollTheMap) {
    const Point2D mid = midScroll();
    // The mouse sits in the middle of the view so that edge panning adds nothing to the key
    // scroll.
    h_.system().setMousePos({300, 200});
    h_.system().setKeyPressed(cx_eng::KEY_RIGHT, true);
    h_.tick(30);
    h_.system().setKeyPressed(cx_eng::KEY_RIGHT, false);
    // One 30 ms tick with Right held scrolls 16 along x.
    EXPECT_EQ(menu_->mapRenderer().scrollPosition().x, mid.x + 16);
    EXPECT_EQ(menu_->mapRenderer().scrollPosition().y, mid.y);

    h_.system().setKeyPressed(cx_eng::KEY_UP, true);
    h_.system().setKeyPressed(cx_eng::KEY_LEFT, true);
    h_.tick(30);
    h_.system().setKeyPressed(cx_eng::KEY_UP, false);
    h_.system().setKeyPressed(cx_eng::KEY_LEFT, false);
    // Left cancels the earlier 16 along x, and Up moves 8 along y.
    EXPECT_EQ(menu_->mapRenderer().scrollPosition().x, mid.x);
    EXPECT_EQ(menu_->mapRenderer().scrollPosition().y, mid.y - 8);
}

TEST_F(GameplayScreenTest, MouseAtTheEdgesPans) {
    struct Case {
        Point2D mouse;
        int dx;
        int dy;
    };
    // Corners pan 16 along x and 8 along y, a lone top or bottom edge pans 16 along y, a side edge
    // pans 16 along x, and the middle does not pan. (50, 10) still counts as a corner, while (60,
    // 10) counts only as the top edge.
    const Case cases[] = {
        {{10, 10}, -16, -8}, {{600, 10}, 16, -8}, {{300, 390}, 0, 16}, {{300, 5}, 0, -16},
        {{630, 350}, 16, 8}, {{10, 350}, -16, 8}, {{5, 200}, -16, 0},  {{300, 200}, 0, 0},
        {{50, 10}, -16, -8}, {{60, 10}, 0, -16},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.mouse.x << "," << c.mouse.y);
        // Re-centred for each case so that every offset is measured from the same middle position.
        const Point2D mid = midScroll();
        menu_->handleMapPanning(c.mouse);
        EXPECT_EQ(menu_->mapRenderer().scrollPosition().x - mid.x, c.dx);
        EXPECT_EQ(menu_->mapRenderer().scrollPosition().y - mid.y, c.dy);
    }
}

TEST_F(GameplayScreenTest, EscapeAbortsARunningMission) {
    h_.press(cx_eng::KEY_ESCAPE);
    EXPECT_EQ(mission().status(), Mission::kAborted);
    // Aborting queues the aborted-mission film.
    EXPECT_EQ(h_.menus().nextMenuId(), kMenuIdFliMissionAborted);
}

TEST_F(GameplayScreenTest, EscapeAfterTheEndKeepsTheEnd) {
    mission().endWithStatus(Mission::kCompleted);
    h_.press(cx_eng::KEY_ESCAPE);
    EXPECT_EQ(mission().status(), Mission::kCompleted);
    // An ended mission keeps its status on Escape, yet the aborted film is still queued.
    EXPECT_EQ(h_.menus().nextMenuId(), kMenuIdFliMissionAborted);
}

TEST_F(GameplayScreenTest, SpaceLeadsToTheFilmOfTheEnd) {
    h_.press(cx_eng::KEY_SPACE);
    // While the mission runs, Space queues no screen.
    EXPECT_EQ(h_.menus().nextMenuId(), cx_eng::Menu::kMenuIdNoMenu);

    mission().endWithStatus(Mission::kCompleted);
    h_.press(cx_eng::KEY_SPACE);
    EXPECT_EQ(h_.menus().nextMenuId(), kMenuIdFliSuccess);
    // One tick is enough to leave the gameplay screen for the queued film.
    h_.tick();
    EXPECT_NE(h_.currentId(), kMenuIdGameplay);
}

// The whole squad dying fails the mission; Space then leads to the lost film.
TEST_F(GameplayScreenTest, CtrlDKillsTheSelectedAgentsAndADeadSquadFails) {
    // All four agents are selected so that Ctrl+D kills the whole squad. The 3000 ms run lets the
    // deaths play out and fail the mission.
    h_.press(cx_eng::KEY_0);
    ASSERT_EQ(menu_->selection().size(), 4u);
    h_.system().setKeyModState(cx_eng::KMD_LCTRL);
    h_.press(cx_eng::KEY_d, cx_eng::KMD_LCTRL);
    h_.system().setKeyModState(0);
    h_.run(3000);
    EXPECT_TRUE(mission().getSquad()->isAllDead());
    EXPECT_EQ(mission().status(), Mission::kFailed);
    // With no agent alive there is no leader.
    EXPECT_EQ(menu_->leader(), nullptr);

    h_.press(cx_eng::KEY_SPACE);
    EXPECT_EQ(h_.menus().nextMenuId(), kMenuIdFliFailedMission);
}

// The log says how a mission ended: how long it was played, the agents it
// left and, for a failure, what was lost.
TEST_F(GameplayScreenTest, TheLogSaysHowTheMissionEnded) {
    const struct {
        const char *name;
        std::function<void()> end;
        const char *line;
    } cases[] = {
        {"aborted", [this] { h_.press(cx_eng::KEY_ESCAPE); },
         "Mission aborted by the player: 4 of 4 agents alive"},
        {"whole squad dead",
         [this] {
             h_.press(cx_eng::KEY_0);
             h_.system().setKeyModState(cx_eng::KMD_LCTRL);
             h_.press(cx_eng::KEY_d, cx_eng::KMD_LCTRL);
             h_.system().setKeyModState(0);
             h_.run(3000);
         },
         "Mission failed: all 4 agents lost"},
        {"target escaped",
         [this] {
             // Slot 2 is killed first so that the escape case reports 3 of 4 agents alive.
             member(2)->setHealth(0);
             mission().escape(cx_test::enemyAgent(mission()));
             h_.tick();
         },
         "Mission failed: objective 1 of 1 (ELIMINATE THE TARGET) was not met: 3 of 4 agents "
         "alive"},
        {"won",
         [this] {
             cx_test::enemyAgent(mission())->setHealth(0);
             h_.tick();
         },
         "Mission completed: 4 of 4 agents alive"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A new mission is loaded only once the gameplay screen is left.
        ASSERT_TRUE(h_.show(kMenuIdMain));
        ASSERT_TRUE(h_.campaign().loadCountry(kFirstCountry) != nullptr);
        ASSERT_TRUE(h_.show(kMenuIdGameplay));
        menu_ = h_.currentAs<GameplayMenu>();
        ASSERT_EQ(mission().status(), Mission::kRunning);
        // Two seconds of play give a mission time to be reported in the line.
        h_.run(2000);
        // The capture starts after the setup, so its text holds only what the end of the mission
        // logs.
        cx_test::LogCapture log("GAME");
        c.end();
        ASSERT_NE(mission().status(), Mission::kRunning);
        // The seconds come from the mission time with one decimal; for example, 2040 ms prints as
        // 2.0.
        const std::string line =
            fmt::format("[INFO ] [GAME ] [Mission] [endWithStatus]: {} after {:.1f} s\n", c.line,
                        mission().stats().missionTime / 1000.0);
        EXPECT_NE(log.text().find(line), std::string::npos) << log.text();
    }
}

TEST_F(GameplayScreenTest, ADeadLeaderPassesTheSelectionOn) {
    member(0)->setHealth(0);
    // The death event is fired directly after the health is set, so the screen handles it without
    // waiting for a mission step.
    EventManager::fire<cx_knl::AgentDiedEvent>(member(0));
    EXPECT_EQ(mission().status(), Mission::kRunning);
    EXPECT_EQ(menu_->selection().leaderSlot(), 1u);
    EXPECT_TRUE(menu_->selection().isAgentSelected(1));
    EXPECT_FALSE(mission().sfxObjects()[4]->isOnMap());
    EXPECT_TRUE(mission().sfxObjects()[5]->isOnMap());
}

// A death after a win (a bomb going off late) leaves the mission won and its
// casualties as they were counted.
TEST_F(GameplayScreenTest, TheLastAgentDyingAfterAWinLeavesItWon) {
    for (size_t slot = 1; slot < 4; ++slot) {
        member(slot)->setHealth(0);
    }
    mission().endWithStatus(Mission::kCompleted);
    // The stats are copied after the win, so the later death can be shown to change nothing.
    const cx_knl::MissionStats stats = mission().stats();
    member(0)->setHealth(0);
    EventManager::fire<cx_knl::AgentDiedEvent>(member(0));
    EXPECT_EQ(mission().status(), Mission::kCompleted);
    EXPECT_EQ(mission().stats(), stats);
    h_.press(cx_eng::KEY_SPACE);
    EXPECT_EQ(h_.menus().nextMenuId(), kMenuIdFliSuccess);
}

TEST_F(GameplayScreenTest, PoliceWarningsSoundOncePerTwentySecondsOfPlay) {
    EventManager::fire<cx_knl::PoliceWarningEmittedEvent>();
    EXPECT_FALSE(menu_->isWarningAllowed());
    // Warnings are allowed again after 20 seconds of unpaused play: 5000 ms here plus 15100 ms
    // below gives 20100 ms, while the 30000 ms run while paused does not count.
    h_.run(5000);
    EventManager::fire<cx_knl::PoliceWarningEmittedEvent>();
    EXPECT_FALSE(menu_->isWarningAllowed());
    // Paused time does not count.
    h_.press(cx_eng::KEY_p);
    h_.run(30000);
    h_.press(cx_eng::KEY_p);
    EXPECT_FALSE(menu_->isWarningAllowed());
    h_.run(15100);
    EXPECT_TRUE(menu_->isWarningAllowed());
}

// A warning heard just before the mission was left neither silences the
// next mission's police nor shortens their next cooldown.
TEST_F(GameplayScreenTest, ThePoliceWarningCooldownEndsWithTheMission) {
    EventManager::fire<cx_knl::PoliceWarningEmittedEvent>();
    h_.run(5000);
    ASSERT_FALSE(menu_->isWarningAllowed());
    h_.press(cx_eng::KEY_ESCAPE);
    ASSERT_TRUE(h_.settle());
    ASSERT_NE(h_.currentId(), kMenuIdGameplay);

    ASSERT_TRUE(h_.show(kMenuIdMain)); // the debriefing lets the mission go
    ASSERT_NE(h_.campaign().loadCountry(kFirstCountry), nullptr);
    ASSERT_TRUE(h_.show(kMenuIdGameplay));
    // The same screen object is shown again, so the state it carries must be reset for the new
    // mission.
    ASSERT_EQ(h_.currentAs<GameplayMenu>(), menu_);
    // The new mission starts with warnings allowed even though the last one left 5 seconds into a
    // cooldown.
    EXPECT_TRUE(menu_->isWarningAllowed());
    EventManager::fire<cx_knl::PoliceWarningEmittedEvent>();
    EXPECT_FALSE(menu_->isWarningAllowed());
    // 15100 ms alone is not enough, so none of the earlier 5000 ms carried over. Another 5000 ms
    // takes the total past 20 seconds.
    h_.run(15100);
    EXPECT_FALSE(menu_->isWarningAllowed());
    h_.run(5000);
    EXPECT_TRUE(menu_->isWarningAllowed());
}

TEST_F(GameplayScreenTest, ShootingWeaponEventsKeepTheArmedList) {
    PedInstance *lead = member(0);
    EventManager::fire<cx_knl::ShootingWeaponSelectedEvent>(lead, true);
    EventManager::fire<cx_knl::ShootingWeaponSelectedEvent>(lead, true);
    // Selecting twice must list the ped once; deselecting removes it.
    EXPECT_EQ(std::count(mission().armedPeds().begin(), mission().armedPeds().end(), lead), 1);
    EventManager::fire<cx_knl::ShootingWeaponSelectedEvent>(lead, false);
    EXPECT_EQ(std::count(mission().armedPeds().begin(), mission().armedPeds().end(), lead), 0);
}

TEST_F(GameplayScreenTest, BothButtonsHeldFillTheSelectedAgentsIPALevels) {
    h_.press(cx_eng::KEY_0);
    // Both buttons are reported held before the right-button press arrives, so the press is taken
    // as the two-button action.
    h_.system().setMousePos({300, 200}, cx_eng::kMouseStateLeft | cx_eng::kMouseStateRight);
    const TilePoint before = member(0)->position();
    h_.system().pushMouseDown(300, 200, cx_eng::kMouseButtonRight);
    h_.tick(30);
    for (size_t slot = 0; slot < 4; ++slot) {
        EXPECT_EQ(member(slot)->adrenaline().amount(), 100);
        EXPECT_EQ(member(slot)->perception().amount(), 100);
        EXPECT_EQ(member(slot)->intelligence().amount(), 100);
    }
    EXPECT_FALSE(menu_->isShooting());
    // The press neither starts shooting nor moves the leader.
    EXPECT_EQ(member(0)->position(), before);
}

TEST_F(GameplayScreenTest, LeavingUnsubscribesFromEvents) {
    h_.press(cx_eng::KEY_ESCAPE);
    h_.settle();
    ASSERT_NE(h_.currentId(), kMenuIdGameplay);
    // Leaving the screen drops its mission pointer.
    EXPECT_EQ(menu_->mission(), nullptr);
    // Nothing reaches the left screen any more.
    EventManager::fire<cx_knl::PoliceWarningEmittedEvent>();
    // The fired warning would close the cooldown if the screen still listened, so warnings staying
    // allowed shows the screen is unsubscribed.
    EXPECT_TRUE(menu_->isWarningAllowed());
}

TEST_F(GameplayScreenTest, AgentBoxesSelectAndTheMinimapFollowsTheLeader) {
    EXPECT_EQ(menu_->minimap().followedObject(), member(0));
    // 20 pixels inside the origin of slot 2's box.
    const Point2D box = AgentSelectorRenderer::boxOrigin(2);
    h_.click(box.x + 20, box.y + 20);
    EXPECT_EQ(menu_->selection().leaderSlot(), 2u);
    EXPECT_EQ(menu_->minimap().followedObject(), member(2));
}

// Meters address the squad's slots, not the mission's ped list.
TEST_F(GameplayScreenTest, IPAMetersSetAndDragTheSlotsAgents) {
    using cx_knl::IPAStim;
    // Maps a level from 0 to 100 to a point on a slot's perception bar: amount × bar width / 100
    // past the bar's left edge, 2 pixels below its top. For example, 75 lands three quarters of
    // the way along.
    const auto meter = [](size_t slot, int amount) {
        return Point2D{AgentSelectorRenderer::ipaBarLeft(slot) +
                           amount * AgentSelectorRenderer::kIpaBarWidth / 100,
                       AgentSelectorRenderer::ipaBarTop(slot, IPAStim::kPerception) + 2};
    };
    const uint8_t slot0 = member(0)->perception().amount();
    const Point2D p = meter(1, 75);
    menu_->handleMouseDown(p, cx_eng::Menu::kMouseLeftButton);
    EXPECT_EQ(menu_->dragIPAType(), IPAStim::kPerception);
    const int set = member(1)->perception().amount();
    // The tolerance allows for pixel rounding between the point and the level.
    EXPECT_NEAR(set, 75, 3);
    EXPECT_EQ(member(0)->perception().amount(), slot0);
    menu_->handleMouseMotion(meter(1, 25), 1);
    EXPECT_NEAR(member(1)->perception().amount(), 25, 3);
    // A point left of the meter clamps the level to 0.
    menu_->handleMouseMotion({0, p.y}, 1); // clamped to the meter
    EXPECT_EQ(member(1)->perception().amount(), 0);
    menu_->handleMouseUp(p, cx_eng::Menu::kMouseLeftButton);
    EXPECT_EQ(menu_->dragIPAType(), GameplayMenu::kNoDrag);

    // An emptied slot has no meter: the ped that was there keeps its level.
    PedInstance *former = member(3);
    const uint8_t before = former->perception().amount();
    // The slot is emptied so its meter has no agent. The ped is put back at the end so that the
    // fixture's squad stays whole.
    mission().getSquad()->setMember(3, nullptr);
    menu_->handleMouseDown(meter(3, 90), cx_eng::Menu::kMouseLeftButton);
    EXPECT_EQ(former->perception().amount(), before);
    EXPECT_EQ(menu_->dragIPAType(), GameplayMenu::kNoDrag);
    mission().getSquad()->setMember(3, former);
}

// A screen point over the ped, the view centred on it first; nullopt when
// none is found.
std::optional<Point2D> pointOver(GameplayMenu &menu, PedInstance *ped) {
    // Scans a 200 × 200 pixel area around the view's middle in 2-pixel steps. Each probe updates
    // the screen's hovered object and cursor, so a found point leaves them set for that ped.
    menu.mapRenderer().centerMapOnPed(ped);
    for (int y = 100; y < 300; y += 2) {
        for (int x = 300; x < 500; x += 2) {
            menu.updateCursorFromTarget({x, y});
            if (menu.hoveredObject() == ped) {
                return Point2D{x, y};
            }
        }
    }
    return std::nullopt;
}

// A screen point over the object, the view centred on it first; nullopt
// when none is found.
std::optional<Point2D> pointOverObject(GameplayMenu &menu, cx_knl::MapObject *object) {
    // Like pointOver, but the scan covers all of y 0 to 398 and x 130 to 638.
    menu.mapRenderer().centerMapOnTile(object->position());
    for (int y = 0; y < 400; y += 2) {
        for (int x = 130; x < 640; x += 2) {
            menu.updateCursorFromTarget({x, y});
            if (menu.hoveredObject() == object) {
                return Point2D{x, y};
            }
        }
    }
    return std::nullopt;
}

TEST_F(GameplayScreenTest, TheCursorTellsWhatIsUnderTheMouse) {
    using cx_test::FakeCursor;
    // Nothing is hovered at this point, which gives the yellow pointer.
    menu_->updateCursorFromTarget({100, 200});
    EXPECT_EQ(h_.system().cursor(), FakeCursor::PointerYellow);
    EXPECT_EQ(menu_->hoveredObject(), nullptr);

    std::optional<Point2D> at = pointOverObject(*menu_, member(0));
    ASSERT_TRUE(at.has_value());
    EXPECT_EQ(h_.system().cursor(), FakeCursor::Pointer);

    ASSERT_FALSE(mission().weaponsOnGround().empty());
    at = pointOverObject(*menu_, mission().weaponsOnGround().front());
    ASSERT_TRUE(at.has_value());
    EXPECT_EQ(h_.system().cursor(), FakeCursor::Pickup);

    PedInstance *enemy = cx_test::enemyAgent(mission());
    ASSERT_NE(enemy, nullptr);
    at = pointOverObject(*menu_, enemy);
    ASSERT_TRUE(at.has_value());
    // Whether the red target cursor is shown depends on the selection's range to the enemy, so the
    // expected value is computed the same way.
    const FakeCursor expected = menu_->selection().isTargetInRange(&mission(), enemy)
                                    ? FakeCursor::TargetRed
                                    : FakeCursor::Target;
    EXPECT_EQ(h_.system().cursor(), expected);
    // Persuaded, it is never a target in range.
    enemy->setPersuaded(true);
    // The point found before is reused, so only the persuaded flag differs.
    menu_->updateCursorFromTarget(*at);
    EXPECT_EQ(h_.system().cursor(), FakeCursor::Target);
    enemy->setPersuaded(false);

    // A dead ped is not hovered.
    enemy->setHealth(0);
    menu_->updateCursorFromTarget(*at);
    EXPECT_NE(menu_->hoveredObject(), enemy);
    // Health is restored so that the enemy is alive again for later use.
    enemy->setHealth(16);
}

// Mission 1 played on screen: the squad follows the enemy agent it is to
// kill and shoots it until the objective completes; Space leads to the won
// film.
TEST_F(GameplayScreenTest, TheSquadHuntsTheTargetAndTheMissionIsWon) {
    PedInstance *target = cx_test::enemyAgent(mission());
    ASSERT_NE(target, nullptr);
    h_.press(cx_eng::KEY_0);
    ASSERT_EQ(menu_->selection().size(), 4u);
    // The first shooting weapon of the leader.
    PedInstance *lead = member(0);
    // The index of the first shooting weapon is added to F1, so each function key selects the next
    // inventory slot.
    const std::optional<size_t> gun = cx_test::firstShootingWeapon(*lead);
    ASSERT_TRUE(gun.has_value());
    h_.press(static_cast<cx_eng::CX_KeyCode>(cx_eng::KEY_F1 + *gun));
    ASSERT_NE(lead->selectedWeapon(), nullptr);

    // Close in by following it, then shoot until it falls.
    const auto near = [&] {
        const int dx = target->tileX() - lead->tileX();
        const int dy = target->tileY() - lead->tileY();
        return dx * dx + dy * dy <= 25;
    };
    // At most 120 rounds. A far target is followed with a left click and one second of play. A
    // near one is shot by holding the right button for 600 ms.
    for (int round = 0; round < 120 && mission().status() == Mission::kRunning; ++round) {
        // Once the target is dead, the mission may take more ticks to complete, so the loop keeps
        // ticking.
        if (target->isDead()) {
            h_.tick();
            continue;
        }
        std::optional<Point2D> at = pointOver(*menu_, target);
        ASSERT_TRUE(at.has_value()) << "round " << round;
        h_.system().setMousePos(*at);
        if (!near()) {
            h_.click(at->x, at->y);
            h_.run(1000);
            continue;
        }
        h_.system().pushMouseDown(at->x, at->y, cx_eng::kMouseButtonRight);
        h_.run(600);
        h_.system().pushMouseUp(at->x, at->y, cx_eng::kMouseButtonRight);
        h_.tick();
    }
    EXPECT_TRUE(target->isDead());
    ASSERT_EQ(mission().status(), Mission::kCompleted);
    h_.press(cx_eng::KEY_SPACE);
    EXPECT_EQ(h_.menus().nextMenuId(), kMenuIdFliSuccess);
    // The mission goes with the harness while its last shots may still fire.
}

// The screen shown for a squad whose members are all dead from the start.
TEST(GameplayScreenNoLeader, HintSelectorsAndOrdersSeeNoLeader) {
    ScreenHarness h;
    Mission *mission = h.campaign().loadCountry(kFirstCountry);
    ASSERT_NE(mission, nullptr);
    for (size_t slot = 0; slot < 4; ++slot) {
        mission->getSquad()->member(slot)->setHealth(0);
    }
    ASSERT_TRUE(h.show(kMenuIdGameplay));
    auto *menu = h.currentAs<GameplayMenu>();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->leader(), nullptr);
    EXPECT_EQ(menu->selection().size(), 0u);
    EXPECT_EQ(menu->minimap().followedObject(), nullptr);

    // Inputs that need a leader follow: weapon keys, selection keys, a weapon-slot click, left and
    // right map clicks and a panel click. None of them may select anyone or start shooting.
    h.run(2500); // both hint phases
    h.press(cx_eng::KEY_F1);
    h.press(cx_eng::KEY_0);
    h.press(cx_eng::KEY_2);
    h.press(cx_eng::KEY_2);
    h.click(10, 210);
    h.click(300, 200);
    h.click(300, 200, cx_eng::Menu::kMouseRightButton);
    h.click(60, 300);
    EXPECT_EQ(menu->selection().size(), 0u);
    EXPECT_FALSE(menu->isShooting());
}

// The select-all button starts off at each showing, also for a squad with
// one agent left; the first press then turns it on.
TEST(GameplayScreenOneAgent, SelectAllStartsClear) {
    ScreenHarness h;
    Mission *mission = h.campaign().loadCountry(kFirstCountry);
    ASSERT_NE(mission, nullptr);
    for (size_t slot = 1; slot < 4; ++slot) {
        mission->getSquad()->member(slot)->setHealth(0);
    }
    ASSERT_TRUE(h.show(kMenuIdGameplay));
    auto *menu = h.currentAs<GameplayMenu>();
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->selection().size(), 1u);
    EXPECT_FALSE(menu->isSelectAll());
    // With one living agent, select-all turns on but the selection stays at one.
    h.press(cx_eng::KEY_0);
    EXPECT_TRUE(menu->isSelectAll());
    EXPECT_EQ(menu->selection().size(), 1u);
}

// The danger music, on a scene of its own.
class DangerMusicTest : public ::testing::Test {
  protected:
    DangerMusicTest() : scene_(floor()) {}

    // Two layers of 4 rows by 26 cells each, the first of '#' cells and the second of '.' cells.
    static cx_test::AsciiMap floor() {
        return cx_test::AsciiMap({std::vector<std::string>(4, std::string(26, '#')),
                                  std::vector<std::string>(4, std::string(26, '.'))});
    }

    // Replaces the ped's behaviour with only the player-hostile component and engages the target,
    // so hasHostileEngaged holds.
    PedInstance *engagedEnemy(const TilePoint &at, PedInstance *target) {
        PedInstance *enemy = scene_.addPed(PedInstance::kPedTypeAgent, at);
        enemy->behaviour().destroyComponents();
        enemy->behaviour().addComponent(
            std::make_unique<cx_knl::PlayerHostileBehaviourComponent>());
        enemy->behaviour().engageHostileTarget(target);
        return enemy;
    }

    cx_test::FakeSystem system_;
    cx_test::Scene scene_;
};

TEST_F(DangerMusicTest, AnEngagedEnemyAgentNearAnyLiveSlotBringsTheCombatSong) {
    std::vector<PedInstance *> agents;
    for (int i = 0; i < 4; ++i) {
        // The final true puts each agent in the squad, as slot 3 holding agents[3] confirms. The
        // agents stand on tile x 1 at offset 0, on tile rows 0 to 3.
        agents.push_back(scene_.addPed(PedInstance::kPedTypeAgent, {1, i % 4, 1, 0, 128}, true));
    }
    cx_knl::Squad &squad = *scene_.mission().getSquad();
    ASSERT_EQ(squad.member(3), agents[3]);
    // Only the last slot holds an agent: the first three are empty or dead.
    squad.setMember(0, nullptr);
    squad.setMember(1, nullptr);
    agents[2]->setHealth(0);

    struct Case {
        int enemyOffset; // world units east of the agent of slot 3
        int song;
    };
    // A tile is 256 world units, as the position below splits x that way. 5119 units east puts the
    // enemy at x 5375, tile 20 offset 255, close enough for the alert song. 5120 units gives x
    // 5376, tile 21 offset 0, which is calm.
    const Case cases[] = {
        {5119, cx_eng::MusicManager::kMusicGameAlert},
        {5120, cx_eng::MusicManager::kMusicGameCalm},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.enemyOffset);
        const int x = 256 + c.enemyOffset;
        PedInstance *enemy = engagedEnemy({x / 256, 3, 1, x % 256, 128}, agents[3]);
        ASSERT_TRUE(enemy->behaviour().hasHostileEngaged());
        EXPECT_EQ(GameplayMenu::dangerSong(scene_.mission()), c.song);
        // A dead enemy no longer counts, so once all cases have run the song is calm again.
        enemy->setHealth(0); // out of the next case
    }
    EXPECT_EQ(GameplayMenu::dangerSong(scene_.mission()), cx_eng::MusicManager::kMusicGameCalm);
}

TEST_F(DangerMusicTest, AnUnengagedOrDeadAgentOrOneOfOursIsNoDanger) {
    PedInstance *ours = scene_.addPed(PedInstance::kPedTypeAgent, {1, 1, 1, 128, 128}, true);
    // An enemy agent that is not engaged does not change the song.
    PedInstance *idle = scene_.addPed(PedInstance::kPedTypeAgent, {3, 1, 1, 128, 128});
    (void)idle;
    EXPECT_EQ(GameplayMenu::dangerSong(scene_.mission()), cx_eng::MusicManager::kMusicGameCalm);
    PedInstance *enemy = engagedEnemy({4, 1, 1, 128, 128}, ours);
    EXPECT_EQ(GameplayMenu::dangerSong(scene_.mission()), cx_eng::MusicManager::kMusicGameAlert);
    // With our only agent dead, no live slot remains near the engaged enemy, so the song is calm.
    ours->setHealth(0);
    EXPECT_EQ(GameplayMenu::dangerSong(scene_.mission()), cx_eng::MusicManager::kMusicGameCalm);
    ours->setHealth(16);
    enemy->setHealth(0);
    EXPECT_EQ(GameplayMenu::dangerSong(scene_.mission()), cx_eng::MusicManager::kMusicGameCalm);
}

} // namespace

} // namespace gameplay_menu_test
