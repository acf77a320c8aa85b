/*
 * Tests the rules that decide, from a GameMenuState alone, whether each menu command is enabled
 * and ticked, plus exactWindowScale and the layout of the menu table. Each rule case starts from
 * baseState, applies its own change and asks gameMenuItemState about one command id. The
 * table-driven test also walks gameMenuTable, so a command added to the table without a matching
 * rule case fails here.
 */
#include "engine/desktop/cx_game_menu_controller.h"

#include <functional>
#include <set>
#include <vector>

#include <gtest/gtest.h>

namespace cx_eng {
namespace {

// The shared starting point: a 1280 x 800 window (twice 640 x 400, so scale 2 is the current one),
// zoom 1, sound at 50% and music at 75%, both unmuted. Each case changes only what its rule needs.
GameMenuState baseState() {
    GameMenuState s;
    s.windowWidth = 1280;
    s.windowHeight = 800;
    // All scales are allowed first, then 3 and 4 are switched off, so the "not allowed" cases hold
    // while 1 and 2 stay usable; the index is the scale number itself, as the "scale 4 allowed"
    // case shows.
    for (bool &allowed : s.scaleAllowed)
        allowed = true;
    s.scaleAllowed[3] = false;
    s.scaleAllowed[4] = false;
    s.mapZoom = 1.0;
    s.sound = {true, false, 50};
    s.music = {true, false, 75};
    return s;
}

// One row of the rule table: change is null when the base state already gives the expected enabled
// and ticked flags.
struct RuleCase {
    const char *name;
    int command;
    std::function<void(GameMenuState &)> change;
    bool enabled;
    bool ticked;
};

// Every command of the menu table, with the state changes that flip its rule.
const std::vector<RuleCase> &ruleCases() {
    // Built once and kept for the whole run; the name is only printed when a row fails.
    static const std::vector<RuleCase> cases = {
        {"about", 6001, nullptr, true, false},
        {"quit", 1001, nullptr, true, false},
        {"settings", 1002, nullptr, true, false},
        {"scale 1 not current", 2001, nullptr, true, false},
        {"scale 2 at 1280x800", 2002, nullptr, true, true},
        {"scale 2 at 1280x801", 2002, [](GameMenuState &s) { s.windowHeight = 801; }, true, false},
        {"scale 3 not allowed", 2003, nullptr, false, false},
        {"scale 4 not allowed", 2004, nullptr, false, false},
        {"scale 4 allowed and current", 2004,
         [](GameMenuState &s) {
             // 2560 x 1600 is exactly four times 640 x 400, so once scale 4 is allowed it is also
             // the current scale and gets the tick.
             s.scaleAllowed[4] = true;
             s.windowWidth = 2560;
             s.windowHeight = 1600;
         },
         true, true},
        {"custom size not ticked at exact scale", 2006, nullptr, true, false},
        {"custom size at 1280x801", 2006, [](GameMenuState &s) { s.windowHeight = 801; }, true,
         true},
        {"custom size above 3199 wide", 2006,
         [](GameMenuState &s) {
             // 3200 x 2000 would be five times 640 x 400, yet exactWindowScale gives 0 for it (see
             // below), so no preset matches and the custom size item takes the tick.
             s.windowWidth = 3200;
             s.windowHeight = 2000;
         },
         true, true},
        {"full screen off", 2005, nullptr, true, false},
        {"full screen on", 2005, [](GameMenuState &s) { s.fullscreen = true; }, true, true},
        {"invulnerability off", 3007, nullptr, true, false},
        {"invulnerability on", 3007, [](GameMenuState &s) { s.invulnerability = true; }, true,
         true},
        {"cheat 3001", 3001, nullptr, true, false},
        {"cheat 3002", 3002, nullptr, true, false},
        {"cheat 3003", 3003, nullptr, true, false},
        {"cheat 3004", 3004, nullptr, true, false},
        {"cheat 3005", 3005, nullptr, true, false},
        {"cheat 3006", 3006, nullptr, true, false},
        {"zoom 1 at 1.004", 4001, [](GameMenuState &s) { s.mapZoom = 1.004; }, true, true},
        {"zoom 1.5 not at 1", 4002, nullptr, true, false},
        {"zoom 1.5", 4002, [](GameMenuState &s) { s.mapZoom = 1.5; }, true, true},
        {"zoom 2", 4003, [](GameMenuState &s) { s.mapZoom = 2.0; }, true, true},
        {"zoom 0.5", 4005, [](GameMenuState &s) { s.mapZoom = 0.5; }, true, true},
        {"custom zoom at 1.25", 4004, [](GameMenuState &s) { s.mapZoom = 1.25; }, true, true},
        {"custom zoom at 1", 4004, nullptr, true, false},
        {"coordinates", 5001, [](GameMenuState &s) { s.showCoordinates = true; }, true, true},
        {"paths", 5002, [](GameMenuState &s) { s.showAgentPaths = true; }, true, true},
        {"stats", 5003, [](GameMenuState &s) { s.showStats = true; }, true, true},
        {"pause panning", 5004, [](GameMenuState &s) { s.allowPausePanning = true; }, true, true},
        {"pause panning off", 5004, nullptr, true, false},
        {"sound increase", 7001, nullptr, true, false},
        {"sound decrease", 7002, nullptr, true, false},
        {"sound mute off", 7003, nullptr, true, false},
        {"sound mute on", 7003, [](GameMenuState &s) { s.sound.muted = true; }, true, true},
        {"sound 50% current", 7012, nullptr, true, true},
        {"sound 50% while muted", 7012, [](GameMenuState &s) { s.sound.muted = true; }, true,
         false},
        {"sound 0%", 7010, nullptr, true, false},
        {"sound 25%", 7011, nullptr, true, false},
        {"sound 75%", 7013, nullptr, true, false},
        {"sound 100%", 7014, [](GameMenuState &s) { s.sound.volumePercent = 100; }, true, true},
        {"music increase", 7004, nullptr, true, false},
        {"music decrease", 7005, nullptr, true, false},
        {"music mute on", 7006, [](GameMenuState &s) { s.music.muted = true; }, true, true},
        {"music 75% current", 7023, nullptr, true, true},
        {"music 75% while muted", 7023, [](GameMenuState &s) { s.music.muted = true; }, true,
         false},
        {"music 0%", 7020, [](GameMenuState &s) { s.music.volumePercent = 0; }, true, true},
        {"music 25%", 7021, nullptr, true, false},
        {"music 50%", 7022, nullptr, true, false},
        {"music 100%", 7024, nullptr, true, false},
    };
    return cases;
}

TEST(GameMenuRules, EveryCommandFollowsItsEnableAndTickRule) {
    std::set<int> covered;
    for (const RuleCase &c : ruleCases()) {
        GameMenuState state = baseState();
        if (c.change)
            c.change(state);
        GameMenuItemState item = gameMenuItemState(MenuCommand(c.command), state);
        EXPECT_EQ(item.enabled, c.enabled) << c.name;
        EXPECT_EQ(item.ticked, c.ticked) << c.name;
        // The commands seen here are compared with the table afterwards.
        covered.insert(c.command);
    }
    // Entries holding kNoCommand have no rule of their own and are skipped.
    for (const GameMenuItem &item : gameMenuTable()) {
        if (item.command != kNoCommand) {
            EXPECT_TRUE(covered.count(toInt(item.command)))
                << "no rule case for " << toInt(item.command);
        }
    }
}

// With sound unavailable, every sound item is greyed out and unticked, even though muted is true
// and the volume is still 50%, which would otherwise tick mute and the 50% preset. Music has its
// own manager, so all of its items stay enabled.
TEST(GameMenuRules, DisabledAudioGreysOutEveryItemOfItsManager) {
    GameMenuState state = baseState();
    state.sound.available = false;
    state.sound.muted = true;
    for (int command : {7001, 7002, 7003, 7010, 7011, 7012, 7013, 7014}) {
        GameMenuItemState item = gameMenuItemState(MenuCommand(command), state);
        EXPECT_FALSE(item.enabled) << command;
        EXPECT_FALSE(item.ticked) << command;
    }
    for (int command : {7004, 7005, 7006, 7020, 7021, 7022, 7023, 7024})
        EXPECT_TRUE(gameMenuItemState(MenuCommand(command), state).enabled) << command;
}

TEST(GameMenuRules, ExactlyOneZoomItemIsTicked) {
    // Values such as 0.75, 3 and 1.009 match no preset item. The test only counts ticks across
    // 4001 to 4005, so the tick must go to exactly one item without this test saying which.
    for (double zoom : {0.5, 0.75, 1.0, 1.009, 1.5, 2.0, 3.0, 4.0}) {
        GameMenuState state = baseState();
        state.mapZoom = zoom;
        int ticked = 0;
        for (int command = 4001; command <= 4005; ++command)
            ticked += gameMenuItemState(MenuCommand(command), state).ticked ? 1 : 0;
        EXPECT_EQ(ticked, 1) << zoom;
    }
}

// A size gives scale n only when it is exactly n times 640 x 400 in both directions. So 1280 x 801
// gives 0, 3200 x 2000 gives 0 even though it is five times the base, and a zero size gives no
// scale at all.
TEST(GameMenuRules, ExactWindowScale) {
    EXPECT_EQ(exactWindowScale(640, 400), 1);
    EXPECT_EQ(exactWindowScale(2560, 1600), 4);
    EXPECT_EQ(exactWindowScale(3200, 2000), 0);
    EXPECT_EQ(exactWindowScale(1280, 801), 0);
    EXPECT_EQ(exactWindowScale(0, 0), 0);
}

TEST(GameMenuTable, HoldsEachCommandOnceInMenuOrder) {
    std::vector<int> commands;
    for (const GameMenuItem &item : gameMenuTable())
        if (item.command != kNoCommand)
            commands.push_back(toInt(item.command));
    // Putting the ids in a set drops duplicates, so a smaller set means some command appears
    // twice.
    std::set<int> unique(commands.begin(), commands.end());
    EXPECT_EQ(unique.size(), commands.size());
    EXPECT_EQ(commands.size(), 41u);
    // Cheats are numbered upwards in their menu order.
    auto cheat = std::find(commands.begin(), commands.end(), 3001);
    ASSERT_NE(cheat, commands.end());
    // The six cheats must sit next to each other in the table, numbered upwards from 3001.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(*(cheat + i), 3001 + i);
    // The index counts every table entry, including those with kNoCommand, so moving a title or
    // separator changes which entry lands here.
    EXPECT_STREQ(gameMenuTable()[3].title, "1\u00d7 (640 \u00d7 400)");
}

} // namespace
} // namespace cx_eng
