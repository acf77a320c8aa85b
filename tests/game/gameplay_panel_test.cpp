/*
 * Drives the gameplay screen through a test harness and checks what the player sees. The checks
 * cover the air strike's price and timers, where the strike is aimed, and how the hint line
 * alternates between the objective and the leader's state. They also cover the ammunition gauge,
 * the pause panel, the debug overlays and the health-bar formula. Each fixture test loads the
 * first country's mission, shows the gameplay menu and keeps a pointer to it. Time is advanced by
 * calling updateMissionHint with millisecond steps, or by harness ticks. Drawing is checked
 * through the draw calls the harness system records since its last clearDrawCalls.
 */
#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/agent_selector.h"
#include "game/campaign/game_session.h"
#include "game/game_menu_factory.h"
#include "game/gameplay_menu.h"
#include "kernel/missions/mission.h"
#include "kernel/peds/ped_instance.h"
#include "kernel/world/air_strike_shot.h"
#include "kernel/world/map.h"
#include "kernel/world/projectile_shot.h"
#include "kernel/world/squad.h"
#include "kernel/world/weapon.h"
#include "kernel/world/weapon_instance.h"
#include "kernel/world/world_point.h"
#include "support/screen_harness.h"

namespace gameplay_panel_test {

namespace {

using cx_eng::Point2D;
using cx_knl::Mission;
using cx_knl::PedInstance;
using cx_test::DrawCall;
using cx_test::DrawOp;
using cx_test::ScreenHarness;

constexpr int kFirstCountry = 9; // mission 1 of the synthetic data set

// Every test starts inside a running mission on the gameplay screen; any failed ASSERT in SetUp
// stops the test before its body runs.
class GameplayPanelTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NE(h_.campaign().loadCountry(kFirstCountry), nullptr);
        ASSERT_TRUE(h_.show(kMenuIdGameplay));
        // menu_ is owned by the harness's menu set and stays the same object across later shows of
        // the gameplay screen.
        menu_ = h_.currentAs<GameplayMenu>();
        ASSERT_NE(menu_, nullptr);
    }

    // Dereferences the menu's mission without a check, so it is only valid while a mission is
    // loaded.
    Mission &mission() { return *menu_->mission(); }
    PedInstance *member(size_t slot) { return mission().getSquad()->member(slot); }

    // An item of the catalogue's weapon in the leader's hands; the mission
    // disposes of it with the leader's other gear.
    cx_knl::WeaponInstance *giveLeader(cx_knl::Weapon::WeaponType type) {
        PedInstance *lead = member(0);
        // The weapon is made as a ground item at the leader's feet, taken off the ground list and
        // handed over, so it is counted once, as carried gear.
        cx_knl::WeaponInstance *item = mission().spawnGroundWeapon(type, lead->position());
        if (item == nullptr) {
            return nullptr;
        }
        mission().removeWeaponOnGround(item);
        lead->addWeapon(item);
        return item;
    }

    // Runs the hint until phase B (the leader's state) has just begun.
    void toPhaseB() {
        const std::string observing = h_.text("HINT_OBSERVING");
        // At most 3000 one-millisecond steps are tried, which bounds the wait if the hint never
        // reaches the observing text.
        for (int i = 0; i < 3000 && menu_->hintText() != observing; ++i) {
            menu_->updateMissionHint(1);
        }
        ASSERT_EQ(menu_->hintText(), observing);
    }

    // Returns only the FillRect calls recorded since the last clearDrawCalls, so each check clears
    // first.
    std::vector<DrawCall> fillRects() { return h_.system().callsOf(DrawOp::FillRect); }

    ScreenHarness h_;
    GameplayMenu *menu_ = nullptr;
};

// The strike costs 50000: with 49999 nothing is spent or fired and only the need-money timer
// starts, and with exactly 50000 the balance drops to 0 and one shot is added.
TEST_F(GameplayPanelTest, AirStrikeWithoutTheMoneyShowsTheNeedAndFiresNothing) {
    cx_knl::WeaponInstance *strike = giveLeader(cx_knl::Weapon::kWeaponTypeAirStrike);
    ASSERT_NE(strike, nullptr);
    member(0)->selectWeapon(strike);
    ASSERT_EQ(member(0)->selectedWeapon(), strike);
    const size_t shots = mission().projectileShots().size();

    h_.session().setMoney(49999);
    menu_->handleMouseDown({400, 200}, cx_eng::Menu::kMouseRightButton);
    EXPECT_EQ(h_.session().getMoney(), 49999);
    EXPECT_EQ(mission().projectileShots().size(), shots);
    // The refusal sets the timer to its full length rather than adding to it.
    EXPECT_EQ(menu_->needMoneyTimer(), GameplayMenu::kNeedMoneyMs);
    EXPECT_FALSE(menu_->isShooting());

    // Bought meanwhile: the countdown waits for the three seconds to pass.
    h_.session().setMoney(50000);
    menu_->handleMouseDown({400, 200}, cx_eng::Menu::kMouseRightButton);
    EXPECT_EQ(h_.session().getMoney(), 0);
    EXPECT_EQ(mission().projectileShots().size(), shots + 1);
    // The need-money hint stays for 3000 ms in all: after 2999 and then 1 more ms it still shows,
    // and the countdown has not moved meanwhile.
    menu_->updateMissionHint(2999);
    EXPECT_EQ(menu_->hintText(), "NEED 50,000");
    EXPECT_EQ(menu_->airRaidCountdown(), GameplayMenu::kAirRaidCountdownMs);
    menu_->updateMissionHint(1);
    EXPECT_EQ(menu_->hintText(), "NEED 50,000");
    // A zero-length update is enough to switch to the countdown once the need-money time has run
    // out.
    menu_->updateMissionHint(0);
    EXPECT_EQ(menu_->hintText(), "AIR RAID T-10");
}

TEST_F(GameplayPanelTest, AirRaidCountdownCountsSecondsUpward) {
    cx_knl::WeaponInstance *strike = giveLeader(cx_knl::Weapon::kWeaponTypeAirStrike);
    ASSERT_NE(strike, nullptr);
    member(0)->selectWeapon(strike);
    h_.session().setMoney(50000);
    menu_->handleMouseDown({400, 200}, cx_eng::Menu::kMouseRightButton);
    ASSERT_EQ(menu_->airRaidCountdown(), GameplayMenu::kAirRaidCountdownMs);

    struct Step {
        unsigned ms;
        const char *text;
    };
    // Steps are cumulative: the label drops to T-9 after 880 ms, 1 more ms keeps it, 8998 more
    // reach T-1 and a last ms gives T-0, 9880 ms in all, by which the countdown must read 0.
    const Step steps[] = {{0, "AIR RAID T-10"},
                          {880, "AIR RAID T-9"},
                          {1, "AIR RAID T-9"},
                          {8998, "AIR RAID T-1"},
                          {1, "AIR RAID T-0"}};
    for (const Step &s : steps) {
        menu_->updateMissionHint(s.ms);
        EXPECT_EQ(menu_->hintText(), s.text) << "after " << s.ms;
        EXPECT_EQ(menu_->hintColour(), 11);
    }
    // Once the countdown is 0, the next update replaces the air-raid text with the normal hint.
    EXPECT_EQ(menu_->airRaidCountdown(), 0u);
    menu_->updateMissionHint(1);
    EXPECT_EQ(menu_->hintText().find("AIR RAID"), std::string::npos);
}

// With nothing under the mouse, the strike aims where a fire order at that
// point would aim: the clicked ground made shootable, on the floor's level.
TEST_F(GameplayPanelTest, AirStrikeAimsWhereTheFireOrderAims) {
    cx_knl::WeaponInstance *strike = giveLeader(cx_knl::Weapon::kWeaponTypeAirStrike);
    ASSERT_NE(strike, nullptr);
    member(0)->selectWeapon(strike);
    h_.session().setMoney(50000);

    // A point of open ground near the leader, where making the clicked tile
    // shootable changes it.
    menu_->mapRenderer().centerMapOnPed(member(0));
    std::optional<Point2D> at;
    cx_knl::TilePoint expected;
    // Scans the view in 4-pixel steps for a point with no hovered object whose tile is moved to
    // another level by findShootableTileFromBase, so the check tells the adjusted aim apart from
    // the raw click.
    for (int y = 120; y < 300 && !at; y += 4) {
        for (int x = 250; x < 550 && !at; x += 4) {
            menu_->updateCursorFromTarget({x, y});
            // updateCursorFromTarget sets the hovered object; a point over an object is skipped
            // because the strike would then aim elsewhere.
            if (menu_->hoveredObject() != nullptr) {
                continue;
            }
            const cx_knl::TilePoint clicked = menu_->mapRenderer().getTilePointFromMouse({x, y});
            cx_knl::TilePoint adjusted = clicked;
            if (mission().findShootableTileFromBase(adjusted) && adjusted.tz != clicked.tz) {
                at = Point2D{x, y};
                expected = adjusted;
            }
        }
    }
    ASSERT_TRUE(at.has_value()) << "no open ground in view";

    const size_t shots = mission().projectileShots().size();
    menu_->handleMouseDown(*at, cx_eng::Menu::kMouseRightButton);
    ASSERT_EQ(mission().projectileShots().size(), shots + 1);
    // The newest shot must be an AirStrikeShot; a null result from the cast fails the test instead
    // of being dereferenced.
    const auto *flight =
        dynamic_cast<const cx_knl::AirStrikeShot *>(mission().projectileShots().back().get());
    ASSERT_NE(flight, nullptr);
    EXPECT_EQ(flight->strikeTarget(), cx_knl::WorldPoint(expected));

    // The fire order at the same point aims there too.
    cx_knl::TilePoint aimed;
    // getAimedAt reads the same cursor state left by the click, so both aims come from one point.
    ASSERT_TRUE(menu_->getAimedAt(aimed));
    EXPECT_EQ(cx_knl::WorldPoint(aimed), flight->strikeTarget());
}

// Past the map's top edge the view shows what lies beyond the map: a strike
// called there is aimed at the nearest tile of the map, never off it.
TEST_F(GameplayPanelTest, AirStrikeCalledPastTheMapsEdgeAimsAtTheNearestTile) {
    cx_knl::WeaponInstance *strike = giveLeader(cx_knl::Weapon::kWeaponTypeAirStrike);
    ASSERT_NE(strike, nullptr);
    member(0)->selectWeapon(strike);
    const cx_knl::Map &map = *mission().getMap();
    // World units are 256 per tile, so a map with maxX 64 is 16384 units wide.
    const int width = map.maxX() * 256;
    const int depth = map.maxY() * 256;
    menu_->mapRenderer().centerMapOnTile(cx_knl::TilePoint(0, 0, 0));

    // Points just past the top edges, a few beyond them, none over an object.
    int tried = 0;
    // Centering on tile 0,0,0 brings the top edges of the map into view.
    for (int y = 0; y < 400; y += 3) {
        for (int x = 140; x < 640; x += 7) {
            menu_->updateCursorFromTarget({x, y});
            const cx_knl::WorldPoint clicked(menu_->mapRenderer().getTilePointFromMouse({x, y}));
            const bool past = clicked.x < 0 || clicked.y < 0;
            // Only points at most one tile past an edge, not over an object, are used, and no more
            // than 12 of them.
            if (!past || clicked.x < -256 || clicked.y < -256 ||
                menu_->hoveredObject() != nullptr || tried >= 12) {
                continue;
            }
            ++tried;
            SCOPED_TRACE(::testing::Message() << "click " << x << ", " << y << " at world "
                                              << clicked.x << ", " << clicked.y);
            // Money is reset before each click because every strike spends 50000.
            h_.session().setMoney(50000);
            const size_t shots = mission().projectileShots().size();
            menu_->handleMouseDown({x, y}, cx_eng::Menu::kMouseRightButton);
            ASSERT_EQ(mission().projectileShots().size(), shots + 1);
            const auto *flight = dynamic_cast<const cx_knl::AirStrikeShot *>(
                mission().projectileShots().back().get());
            ASSERT_NE(flight, nullptr);
            const cx_knl::WorldPoint aim = flight->strikeTarget();
            // The aim must lie inside the map's bounds on every axis.
            EXPECT_GE(aim.x, 0);
            EXPECT_GE(aim.y, 0);
            EXPECT_GE(aim.z, 0);
            EXPECT_LT(aim.x, width);
            EXPECT_LT(aim.y, depth);
            // The nearest tiles: a level up shifts the ground by a tile at most.
            EXPECT_LE(std::abs(aim.x - std::max(clicked.x, 0)), 2 * 256);
            EXPECT_LE(std::abs(aim.y - std::max(clicked.y, 0)), 2 * 256);
        }
    }
    EXPECT_GE(tried, 4) << "no point past the top edges in view";
}

// A strike bought and a purchase refused in one mission show nothing in the
// next one.
TEST_F(GameplayPanelTest, AirStrikeTimersEndWithTheMission) {
    cx_knl::WeaponInstance *strike = giveLeader(cx_knl::Weapon::kWeaponTypeAirStrike);
    ASSERT_NE(strike, nullptr);
    member(0)->selectWeapon(strike);
    h_.session().setMoney(50000);
    menu_->handleMouseDown({400, 200}, cx_eng::Menu::kMouseRightButton);
    menu_->handleMouseDown({400, 200}, cx_eng::Menu::kMouseRightButton); // no money left
    ASSERT_GT(menu_->airRaidCountdown(), 0u);
    ASSERT_GT(menu_->needMoneyTimer(), 0u);

    h_.press(cx_eng::KEY_ESCAPE);
    ASSERT_TRUE(h_.settle());
    // Escape leaves the gameplay screen, and leaving must zero both timers even though neither has
    // run out.
    ASSERT_NE(h_.currentId(), kMenuIdGameplay);
    EXPECT_EQ(menu_->airRaidCountdown(), 0u);
    EXPECT_EQ(menu_->needMoneyTimer(), 0u);

    // The next mission starts with its own hint.
    ASSERT_TRUE(h_.show(kMenuIdMain)); // the debriefing lets the mission go
    ASSERT_NE(h_.campaign().loadCountry(kFirstCountry), nullptr);
    ASSERT_TRUE(h_.show(kMenuIdGameplay));
    // The same cached menu object is shown again, so timers left over from the last mission would
    // show up unless the menu reset them.
    ASSERT_EQ(h_.currentAs<GameplayMenu>(), menu_);
    h_.tick();
    EXPECT_EQ(menu_->hintText().find("AIR RAID"), std::string::npos);
    EXPECT_NE(menu_->hintText(), "NEED 50,000");
    EXPECT_EQ(menu_->airRaidCountdown(), 0u);
    EXPECT_EQ(menu_->needMoneyTimer(), 0u);
}

TEST_F(GameplayPanelTest, HintAlternatesObjectiveAndLeaderState) {
    toPhaseB();
    EXPECT_EQ(menu_->hintColour(), 14);
    EXPECT_FALSE(menu_->hintBox());
    // Phase B lasts past 1200 ms, so after this step the hint still shows the leader's state.
    menu_->updateMissionHint(1200);
    EXPECT_EQ(menu_->hintText(), h_.text("HINT_OBSERVING"));

    // Phase A: the objective, on a blinking bar every 200 ms.
    std::string objective;
    mission().objectiveMsg(objective);
    // One more millisecond switches to phase A and the objective text.
    menu_->updateMissionHint(1);
    EXPECT_EQ(menu_->hintText(), objective);
    const bool box = menu_->hintBox();
    EXPECT_EQ(menu_->hintColour(), box ? 0 : 11);
    // The bar toggles after 200 ms, and the colour follows it: 0 with the box, 11 without.
    menu_->updateMissionHint(201);
    EXPECT_EQ(menu_->hintBox(), !box);
    EXPECT_EQ(menu_->hintColour(), !box ? 0 : 11);

    // A walking leader shows in phase B.
    member(0)->path().push_back(member(0)->position());
    // A non-empty path counts as walking; the path is cleared afterwards so the leader is left as
    // it was.
    menu_->updateMissionHint(1200);
    EXPECT_EQ(menu_->hintText(), h_.text("HINT_GOING"));
    member(0)->path().clear();
}

TEST_F(GameplayPanelTest, EndedMissionAsksForSpace) {
    toPhaseB();
    mission().endWithStatus(Mission::kFailed);
    // 1201 ms after phase B began is just past its end, so this step starts phase A.
    menu_->updateMissionHint(1201); // phase A
    std::vector<std::string> seen;
    // Twelve 100 ms steps span both phases, and each distinct text is kept once.
    for (int i = 0; i < 12; ++i) {
        menu_->updateMissionHint(100);
        if (std::find(seen.begin(), seen.end(), menu_->hintText()) == seen.end()) {
            seen.push_back(menu_->hintText());
        }
    }
    // Both lists are sorted so the check does not depend on which phase came first.
    std::sort(seen.begin(), seen.end());
    std::vector<std::string> expected{h_.text("HINT_MISSION_FAILED"), h_.text("HINT_PRESS_SPACE")};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(seen, expected);
}

TEST_F(GameplayPanelTest, HintBarAndAmmunitionGaugeAreDrawn) {
    PedInstance *lead = member(0);
    ASSERT_GT(lead->numWeapons(), 0u);
    cx_knl::WeaponInstance *first = lead->weapon(0);
    ASSERT_NE(first->getWeapon(), nullptr);
    if (!first->getWeapon()->hasFlag(cx_knl::Weapon::kFlagUsesAmmo) ||
        first->getWeapon()->ammoCapacity() <= 1) {
        GTEST_SKIP() << "the first item of the loadout has no gauge";
    }
    const int capacity = first->getWeapon()->ammoCapacity();
    // The gauge width is remaining * 25 / capacity; with capacity 30, 15 left gives 12 pixels.
    first->setAmmoRemaining(capacity / 2);
    h_.system().clearDrawCalls();
    menu_->drawWeaponSelectors();
    const std::vector<DrawCall> rects = fillRects();
    ASSERT_FALSE(rects.empty());
    EXPECT_EQ(rects.front().p, (Point2D{3, 230}));
    EXPECT_EQ(rects.front().width, capacity / 2 * 25 / capacity);
    EXPECT_EQ(rects.front().height, 5);

    // No leader: eight empty slots, no gauge.
    for (size_t slot = 0; slot < 4; ++slot) {
        member(slot)->setHealth(0);
    }
    menu_->selection().clear();
    h_.system().clearDrawCalls();
    menu_->drawWeaponSelectors();
    // With all four members at 0 health and no selection, no fill rectangle is drawn at all.
    EXPECT_TRUE(fillRects().empty());
}

TEST_F(GameplayPanelTest, PausePanelIsDrawnWhilePaused) {
    h_.system().clearDrawCalls();
    h_.tick();
    // The pause panel is taken to be the only fill rectangle with its top between y 180 and 200.
    const auto isPanel = [](const DrawCall &c) { return c.p.y > 180 && c.p.y < 200; };
    std::vector<DrawCall> rects = fillRects();
    EXPECT_EQ(std::count_if(rects.begin(), rects.end(), isPanel), 0);
    h_.press(cx_eng::KEY_p);
    h_.system().clearDrawCalls();
    h_.tick();
    rects = fillRects();
    EXPECT_EQ(std::count_if(rects.begin(), rects.end(), isPanel), 1);
}

TEST_F(GameplayPanelTest, CoordinatesOverlayDrawsTheTileDiamondOnlyWhenAsked) {
    h_.system().setMousePos({400, 200});
    h_.system().clearDrawCalls();
    h_.tick();
    EXPECT_EQ(h_.system().countOf(DrawOp::Line), 0);
    h_.system().setShowCoordinates(true);
    h_.system().clearDrawCalls();
    h_.tick();
    // With the overlay on, the tile under the mouse is outlined with eight lines.
    EXPECT_EQ(h_.system().countOf(DrawOp::Line), 8);
    h_.system().setShowCoordinates(false);
}

TEST_F(GameplayPanelTest, StatsBoxShowsForTheHoveredObjectWhenAsked) {
    // A point over the leader, found by scanning the view.
    std::optional<Point2D> at;
    // Scans in 2-pixel steps until the hover lands on the leader.
    for (int y = 0; y < 400 && !at; y += 2) {
        for (int x = 130; x < 640 && !at; x += 2) {
            menu_->updateCursorFromTarget({x, y});
            if (menu_->hoveredObject() == member(0)) {
                at = Point2D{x, y};
            }
        }
    }
    ASSERT_TRUE(at.has_value());
    h_.system().setMousePos(*at);
    h_.tick();
    ASSERT_EQ(menu_->hoveredObject(), member(0));
    h_.system().clearDrawCalls();
    menu_->handleRender();
    // The plain draw count is the baseline; the stats box must add calls on top of it.
    const size_t plain = h_.system().drawCalls().size();
    h_.system().setShowStats(true);
    h_.system().clearDrawCalls();
    menu_->handleRender();
    EXPECT_GT(h_.system().drawCalls().size(), plain);
    h_.system().setShowStats(false);
}

TEST(AgentPanelHealthBar, HeightStaysWithinTheBar) {
    struct Case {
        int health;
        int start;
        int height;
    };
    // The expected height is health * 36 / start, kept within 0 and 36: 8 of 16 gives 18, 40 of 16
    // is held at 36, 1 of 255 rounds to 0, and a start of 0 gives 0.
    const Case cases[] = {{16, 16, 36}, {8, 16, 18}, {0, 16, 0},   {-5, 16, 0},
                          {40, 16, 36}, {5, 0, 0},   {255, 1, 36}, {1, 255, 0}};
    for (const Case &c : cases) {
        EXPECT_EQ(AgentSelectorRenderer::healthBarHeight(c.health, c.start), c.height)
            << c.health << "/" << c.start;
    }
}

} // namespace

} // namespace gameplay_panel_test
