/*
 * Tests moveToDir, which walks a ped in a straight line for one tick, either toward a point or
 * along a fixed direction, on small ASCII maps inside a Scene. Each case builds a fresh scene,
 * places a ped, builds navigation and passes a fresh DirMoveType record that carries the turning
 * options and avoidance state between calls. The returned flags, the record's fields and the ped's
 * final tile and offset are all checked. With kSpeed and kMs the budget is 250 × 100 / 1000 = 25
 * world units, so most ends lie 25 units from the start.
 */
#include <string>

#include <gtest/gtest.h>

#include "kernel/missions/mission.h"
#include "kernel/peds/dir_move_type.h"
#include "kernel/peds/ped_instance.h"
#include "support/ascii_map.h"
#include "support/scene.h"
#include "support/world_printers.h"

namespace {

using cx_knl::DirMoveType;
using cx_knl::PedInstance;
using cx_knl::TilePoint;
using cx_knl::WorldPoint;
using cx_test::AsciiMap;
using cx_test::Scene;

// Results are bit flags that combine, such as kWalked | kTurned, so the constants below are
// compared as whole masks.
constexpr uint8_t kWalked = PedInstance::kMoveDirWalked;
constexpr uint8_t kTurned = PedInstance::kMoveDirTurned;
constexpr uint8_t kBlocked = PedInstance::kMoveDirBlocked;
constexpr uint8_t kGaveUp = PedInstance::kMoveDirGaveUp;

// A speed and a tick that give a budget of 25 world units.
constexpr int kSpeed = 250;
constexpr unsigned kMs = 100;

// Floor with walls at (3, 2) and (2, 3) and a cell of the second floor kind,
// which the seed flood does not mark defined, at (4, 4).
AsciiMap wallsMap() {
    return AsciiMap(AsciiMap::Levels{{"######", "######", "###X##", "##X###", "####=#", "######"},
                                     {"......", "......", "......", "......", "......", "......"}});
}

// One floor cell walled in on every side.
AsciiMap boxMap() {
    return AsciiMap(AsciiMap::Levels{{"#####", "#XXX#", "#X#X#", "#XXX#", "#####"},
                                     {".....", ".....", ".....", ".....", "....."}});
}

// Row 0: a platform on level 2 beside open air down to the ground. Row 1: the
// same platform beside flat ground one level lower. Row 2: ground on level 0
// beside a wall top.
AsciiMap edgesMap() {
    return AsciiMap(AsciiMap::Levels{{"X...", "XX..", "#W..", "...."},
                                     {"X...", "X#..", "....", "...."},
                                     {"#...", "#...", "....", "...."},
                                     {"....", "....", "....", "...."}});
}

// A world point far from `from` in the direction of (dx, dy).
WorldPoint goal(const TilePoint &from, int dx, int dy) {
    // Converts the tile position to world units, so the goal offset is in the units moveToDir
    // works in.
    const WorldPoint w(from);
    return WorldPoint(w.x + dx, w.y + dy, w.z);
}

// Directions here run 0 south, 64 east, 128 north and 192 west, and a goal at (1500, 1000) gives
// 40. When blocked, the ped goes round on the side nearer the goal's direction: 40 lies closer to
// 64 than to 0, so it turns east with turnStep 64, while 20 lies closer to 0, so it heads south
// with turnStep -64. otherSide holds the side not taken.
TEST(StraightWalkTest, TowardAPointBlockedTurnsByTheGoalsDirection) {
    struct Case {
        const char *name;
        TilePoint start;
        int goalDx;
        int goalDy;
        int desired;
        int first;
        int other;
        int turnStep;
        TilePoint end;
    };
    // The walls stop the ped at once (or after a unit or two); it then walks
    // the rest of the budget along the first way round. The ends also show
    // that a walk stopped at a tile's last unit stays on it.
    const Case cases[] = {
        {"straight south: east first, west the other side",
         {2, 2, 1, 128, 255, 0},
         0,
         1000,
         0,
         64,
         192,
         64,
         {2, 2, 1, 153, 255, 0}},
        {"direction 40, nearer east: east first, south the other side",
         {2, 2, 1, 128, 255, 0},
         1500,
         1000,
         40,
         64,
         0,
         64,
         {2, 2, 1, 153, 255, 0}},
        {"direction 20, nearer south: south first, east the other side",
         {2, 2, 1, 255, 128, 0},
         540,
         1000,
         20,
         0,
         64,
         -64,
         {2, 2, 1, 255, 153, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene(wallsMap());
        PedInstance *ped = scene.addPed(PedInstance::kPedTypeCivilian, c.start);
        ASSERT_TRUE(scene.buildNavigation());
        DirMoveType rec;
        rec.turnAtObstacles = 1;
        const WorldPoint to = goal(c.start, c.goalDx, c.goalDy);
        // A direction of -1 makes moveToDir steer toward the given point; the direction walks pass
        // 64 with a zero point instead.
        const uint8_t result = ped->moveToDir(&scene.mission(), kMs, rec, -1, to.x, to.y, nullptr,
                                              false, kSpeed, false, nullptr);
        EXPECT_EQ(result, kWalked | kTurned);
        EXPECT_EQ(rec.desiredDir, c.desired);
        EXPECT_EQ(rec.avoidState, 1);
        EXPECT_EQ(rec.avoidDir, c.first);
        EXPECT_EQ(rec.otherSide, c.other);
        EXPECT_EQ(rec.turnStep, c.turnStep);
        EXPECT_EQ(ped->direction(), c.first);
        EXPECT_EQ(ped->position(), c.end);
    }
}

// Heading east into the wall at (3, 2) with turning on, the ped spends its 25 units going north
// from y 128 to 103 and keeps avoidDir 64 to resume east. Without turning it reports kBlocked and
// stays. Walking onto the undefined cell at (4, 4) from x 255 gives 255 + 25 = 280, which is
// offset 24 in the next tile, unless defined cells are required.
TEST(StraightWalkTest, InADirectionTurnsAtAWallOrStops) {
    struct Case {
        const char *name;
        TilePoint start;
        bool turn;
        bool keepToDefined;
        uint8_t result;
        TilePoint end;
        int direction;
        int avoidState;
        int avoidDir;
    };
    const Case cases[] = {
        {"east into a wall, turning: north for the rest of the walk, then back east",
         {2, 2, 1, 255, 128, 0},
         true,
         false,
         kWalked | kTurned,
         {2, 2, 1, 255, 103, 0},
         128,
         2,
         64},
        {"east into a wall, not turning: stopped where it stood",
         {2, 2, 1, 255, 128, 0},
         false,
         false,
         kBlocked,
         {2, 2, 1, 255, 128, 0},
         64,
         0,
         -1},
        {"east onto a cell the seed flood did not define, keeping to defined cells",
         {3, 4, 1, 255, 128, 0},
         false,
         true,
         kBlocked,
         {3, 4, 1, 255, 128, 0},
         64,
         0,
         -1},
        {"east onto that cell, free to leave the defined cells",
         {3, 4, 1, 255, 128, 0},
         false,
         false,
         kWalked,
         {4, 4, 1, 24, 128, 0},
         64,
         0,
         -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene(wallsMap());
        PedInstance *ped = scene.addPed(PedInstance::kPedTypeCivilian, c.start);
        ASSERT_TRUE(scene.buildNavigation());
        DirMoveType rec;
        rec.turnAtObstacles = c.turn ? 1 : 0;
        rec.keepToDefinedCells = c.keepToDefined ? 1 : 0;
        int walked = 0; // no limit
        const uint8_t result = ped->moveToDir(&scene.mission(), kMs, rec, 64, 0, 0, &walked, true,
                                              kSpeed, false, nullptr);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(ped->position(), c.end);
        EXPECT_EQ(ped->direction(), c.direction);
        EXPECT_EQ(rec.avoidState, c.avoidState);
        EXPECT_EQ(rec.avoidDir, c.avoidDir);
        // walked reports the 25 units when the ped moved and stays 0 when it did not.
        EXPECT_EQ(walked, WorldPoint(c.start) == WorldPoint(c.end) ? 0 : 25);
    }
}

// A budget of 2000 over 1000 ms is enough to try every way round the box, after which the ped
// gives up, its avoidance is reset to state 0 and direction -1, and it faces south.
TEST(StraightWalkTest, WalledInTowardAPointGivesUpAfterEveryWayRound) {
    Scene scene(boxMap());
    const TilePoint start(2, 2, 1, 128, 128, 0);
    PedInstance *ped = scene.addPed(PedInstance::kPedTypeCivilian, start);
    ASSERT_TRUE(scene.buildNavigation());
    DirMoveType rec;
    rec.turnAtObstacles = 1;
    const WorldPoint to = goal(start, 0, 1000);
    const uint8_t result = ped->moveToDir(&scene.mission(), 1000, rec, -1, to.x, to.y, nullptr,
                                          false, 2000, false, nullptr);
    EXPECT_EQ(result, kWalked | kTurned | kGaveUp);
    EXPECT_EQ(rec.avoidState, 0);
    EXPECT_EQ(rec.avoidDir, -1);
    EXPECT_EQ(ped->direction(), 0);
    // South, east, west, north, east again, south: the south-east corner.
    EXPECT_EQ(ped->position(), TilePoint(2, 2, 1, 255, 255, 0));
}

// A record left half-way round an obstacle by a walk to a point and reused
// for a walk in a direction must not keep the ped pushing at the wall for
// ever.
TEST(StraightWalkTest, StaleAvoidanceAgainstAWallEnds) {
    Scene scene(boxMap());
    PedInstance *ped = scene.addPed(PedInstance::kPedTypeCivilian, TilePoint(2, 2, 1, 255, 128, 0));
    ASSERT_TRUE(scene.buildNavigation());
    DirMoveType rec;
    // The avoidance state is set by hand to look left over from an earlier walk, while
    // turnAtObstacles keeps its default.
    rec.avoidState = 5;
    rec.avoidDir = 64;
    const uint8_t result =
        ped->moveToDir(&scene.mission(), 1000, rec, 64, 0, 0, nullptr, false, 2000, false, nullptr);
    // Only the walked and blocked bits are compared, so any other flags may be set.
    EXPECT_EQ(result & (kWalked | kBlocked), kBlocked);
    EXPECT_EQ(ped->position(), TilePoint(2, 2, 1, 255, 128, 0));
}

// From level 3 with open air below, the ped drops and lands on level 1. With flat ground lower
// down it steps one level down without a drop, and from level 1 beside a wall top it drops only
// when allowed, otherwise stopping with kBlocked.
TEST(StraightWalkTest, OffAnEdgeDropsToLevelOneOrStepsDownOntoFlatGround) {
    struct Case {
        const char *name;
        TilePoint start;
        bool mayDrop;
        uint8_t result;
        bool dropped;
        TilePoint end;
    };
    const Case cases[] = {
        {"level 3, nothing below down to level 0: lands on level 1",
         {0, 0, 3, 255, 128, 0},
         true,
         kWalked,
         true,
         {1, 0, 1, 24, 128, 0}},
        {"level 3, flat ground two levels down: one level down, no drop",
         {0, 1, 3, 255, 128, 0},
         true,
         kWalked,
         false,
         {1, 1, 2, 24, 128, 0}},
        {"level 1, beside a wall top on level 0: drops onto level 1",
         {0, 2, 1, 255, 128, 0},
         true,
         kWalked,
         true,
         {1, 2, 1, 24, 128, 0}},
        {"level 1, not allowed to drop: stopped",
         {0, 2, 1, 255, 128, 0},
         false,
         kBlocked,
         false,
         {0, 2, 1, 255, 128, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene(edgesMap());
        PedInstance *ped = scene.addPed(PedInstance::kPedTypeCivilian, c.start);
        ASSERT_TRUE(scene.buildNavigation());
        DirMoveType rec;
        // Starts as the opposite of the expectation, so the check passes only when moveToDir
        // writes the flag.
        bool dropped = !c.dropped;
        const uint8_t result = ped->moveToDir(&scene.mission(), kMs, rec, 64, 0, 0, nullptr, false,
                                              kSpeed, c.mayDrop, &dropped);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(dropped, c.dropped);
        EXPECT_EQ(ped->position(), c.end);
    }
}

// Without a navigation grid nothing moves and kMoveDirNoNavigation is returned, and a goal on the
// ped's own spot gives kMoveDirNoDirection. Speed 9 over 100 ms is 9 × 100 / 1000 = 0.9 units,
// which still reports kWalked while moving nothing.
TEST(StraightWalkTest, NothingMovesWithoutAWayToGo) {
    const TilePoint start(1, 1, 1, 100, 100, 0);
    const WorldPoint here(start);
    struct Case {
        const char *name;
        bool navigation;
        int speed;
        int x;
        int y;
        uint8_t result;
    };
    const Case cases[] = {
        {"no navigation grid", false, kSpeed, -1, -1, PedInstance::kMoveDirNoNavigation},
        {"the point is the ped's own position", true, kSpeed, here.x, here.y,
         PedInstance::kMoveDirNoDirection},
        {"a budget below one unit", true, 9, -1, -1, kWalked},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene(wallsMap());
        PedInstance *ped = scene.addPed(PedInstance::kPedTypeCivilian, start);
        if (c.navigation) {
            ASSERT_TRUE(scene.buildNavigation());
        }
        DirMoveType rec;
        // Starts at 7 so that the kWalked case shows it being reset to 0; the other cases do not
        // check it.
        int walked = 7;
        EXPECT_EQ(ped->moveToDir(&scene.mission(), kMs, rec, -1, c.x, c.y, &walked, true, c.speed,
                                 false, nullptr),
                  c.result);
        EXPECT_EQ(ped->position(), start);
        if (c.result == kWalked) {
            EXPECT_EQ(walked, 0);
        }
    }
}

// Starting on a cell marked not walkable, moveToDir prints the ped's position and a message,
// returns kMoveDirNoNavigation and leaves the ped where it stood.
TEST(StraightWalkTest, FromAnUnwalkableCellSaysWhereAndStays) {
    Scene scene(wallsMap());
    const TilePoint start(2, 2, 1, 128, 64, 0);
    PedInstance *ped = scene.addPed(PedInstance::kPedTypeCivilian, start);
    ASSERT_TRUE(scene.buildNavigation());
    // The flags are overwritten after the grid is built, so the grid exists but the ped's own cell
    // is not walkable.
    scene.mission().floodNodeAt(2, 2, 1)->flags = cx_knl::FloodNode::kFlagNotWalkable;
    DirMoveType rec;
    // Standard output is captured because the printed position and message are part of what is
    // checked.
    testing::internal::CaptureStdout();
    const uint8_t result = ped->moveToDir(&scene.mission(), kMs, rec, 64, 0, 0, nullptr, false,
                                          kSpeed, false, nullptr);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(result, PedInstance::kMoveDirNoNavigation);
    EXPECT_EQ(out, "==== unwalk pos: x 2; y 2; z 1, ox 128, oy 64, oz 0\n"
                   "moveToDir, Movement from nonwalkable postion\n");
    EXPECT_EQ(ped->position(), start);
}

} // namespace
