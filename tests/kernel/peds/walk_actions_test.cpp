/*
 * Tests the kernel's ped movement actions: each test builds a small Scene from an AsciiMap, places
 * peds, builds navigation, and then either calls one action's execute directly or queues the
 * action on a ped and ticks the mission. Walk actions are checked for substitute destinations,
 * arrival without a path, resuming after the ped is moved, and stepping out of cells a ped may not
 * stand on. Direction walks are checked for blocked timeouts, exact stops, seeding and the release
 * to wander. Triggers, follows, follow-to-shoot, and the walk-away given to peds leaving a wrecked
 * car or a train each get their own cases. Where a ped must start on an unwalkable cell, the test
 * builds navigation first and only then moves the ped there with setPosition, and a 0 ms execute
 * or tick plans a path without moving anyone.
 */
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/peds/action_markers.h"
#include "kernel/peds/ped_instance.h"
#include "kernel/peds/walk_actions.h"
#include "kernel/world/damage_to_inflict.h"
#include "kernel/world/train.h"
#include "kernel/world/vehicle.h"
#include "support/ascii_map.h"
#include "support/scene.h"
#include "support/world_printers.h"

namespace walk_actions_test {

namespace {

using cx_knl::Action;
using cx_knl::FollowAction;
using cx_knl::PedInstance;
using cx_knl::TilePoint;
using cx_knl::TriggerAction;
using cx_knl::WalkAction;
using cx_knl::WalkToDirectionAction;
using cx_knl::WorldPoint;
using cx_test::AsciiMap;
using cx_test::Scene;

// Squared distance in x and y only; z is ignored. The int64 math keeps the squares of
// world-coordinate differences from overflowing, and callers compare against squared thresholds
// such as 512 * 512 rather than taking a root.
int64_t distanceSquared2d(const WorldPoint &a, const WorldPoint &b) {
    const int64_t dx = a.x - b.x;
    const int64_t dy = a.y - b.y;
    return dx * dx + dy * dy;
}

// A floor of `w` x `h` with everyone standing one level up; `air` levels
// over it (a shot at chest height needs one more than the walkers' level).
AsciiMap floorMap(int w, int h, int air = 1) {
    // Level 0 is all '#' floor and every level above it is air. The default air of 1 gives two
    // levels with peds on level 1, while the shooting test's air of 2 gives three.
    AsciiMap::Levels levels(1 + air, std::vector<std::string>(h, std::string(w, '.')));
    levels[0] = std::vector<std::string>(h, std::string(w, '#'));
    return AsciiMap(levels);
}

// Runs the ped's queue for `ticks` ticks of `ms` through the mission.
void run(Scene &scene, int ticks, unsigned int ms = 100) {
    // Each tick advances the scene by `ms`, so run(scene, 100) at the default covers ten seconds.
    for (int i = 0; i < ticks; ++i) {
        scene.tick(ms);
    }
}

// A 9 x 9 floor with a hole round (4, 4) and one more at (4, 6); an upper
// floor on level 2 over (7..8, 0..1).
AsciiMap holedMap() {
    // In level 0 the '.' cells are (3..5, 3..5) and (4, 6), so those level-1 cells have no floor
    // under them. Level 2's '#' cells at columns 7..8 of rows 0..1 form the upper floor, which is
    // stood on from level 3.
    return AsciiMap(
        AsciiMap::Levels{{"#########", "#########", "#########", "###...###", "###...###",
                          "###...###", "####.####", "#########", "#########"},
                         std::vector<std::string>(9, std::string(9, '.')),
                         {".......##", ".......##", ".........", ".........", ".........",
                          ".........", ".........", ".........", "........."},
                         std::vector<std::string>(9, std::string(9, '.'))});
}

TEST(WalkActionTest, AnUnreachableDestinationGivesWayToTheNearestReachableCellInSearchOrder) {
    struct Case {
        const char *name;
        TilePoint from;
        TilePoint to;
        TilePoint expected;
    };
    // Where the destination itself is kept, its offsets survive; where another cell is chosen, the
    // point lands on that cell's centre, 128,128. Destination level 5 lies above the map's four
    // levels, and the walker's path ends on level 3 on the upper floor. In the hole cases every
    // cell of the first ring round (4, 4) is a hole, so the cell used comes from the second ring.
    const Case cases[] = {
        {"a reachable cell keeps its offsets",
         {0, 0, 1, 128, 128},
         {1, 1, 1, 40, 50},
         {1, 1, 1, 40, 50}},
        {"inside the upper floor: the lowest reachable level of the column, not the one above",
         {0, 0, 1, 128, 128},
         {7, 1, 2, 10, 10},
         {7, 1, 1, 128, 128}},
        {"above the upper floor: two levels down",
         {8, 0, 3, 128, 128},
         {7, 1, 5, 9, 9},
         {7, 1, 3, 128, 128}},
        {"the hole from the west: the second ring, nearest the walker",
         {0, 4, 1, 128, 128},
         {4, 4, 1},
         {2, 4, 1, 128, 128}},
        {"the hole from the east", {8, 4, 1, 128, 128}, {4, 4, 1}, {6, 4, 1, 128, 128}},
        {"the hole from the north", {4, 0, 1, 128, 128}, {4, 4, 1}, {4, 2, 1, 128, 128}},
        {"two ring cells as near as each other: the first in step order",
         {4, 8, 1, 128, 128},
         {4, 4, 1},
         {6, 6, 1, 128, 128}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh scene each case, so no path or ped carries over.
        Scene scene(holedMap());
        PedInstance *walker = scene.addPed(PedInstance::kPedTypeCivilian, c.from);
        // In every case, whatever the walker's start, peds also stand at (0, 0) on level 1 and at
        // (8, 0) on level 3, on top of the upper floor, before navigation is built.
        scene.addPed(PedInstance::kPedTypeCivilian, TilePoint(0, 0, 1, 128, 128));
        scene.addPed(PedInstance::kPedTypeCivilian, TilePoint(8, 0, 3, 128, 128));
        ASSERT_TRUE(scene.buildNavigation());
        WalkAction walk(c.to);
        // No time passes: the path is set and nobody moves.
        walk.execute(0, &scene.mission(), walker);
        ASSERT_TRUE(walk.isRunning()) << "status " << walk.status();
        ASSERT_FALSE(walker->path().empty());
        // The path's last point is the destination the walk actually settled on.
        EXPECT_EQ(walker->path().back(), c.expected);
    }
}

TEST(WalkActionTest, AWalkToAnObjectWithNoPathArrivesWhenNearerThan768) {
    struct Case {
        int heightAbove; // world units straight above the walker
        Action::ActionStatus status;
    };
    // The walker stands on level 1 with no z offset, at z 128, so each target lies exactly
    // `heightAbove` units straight above it; the boundary falls between 767, which succeeds, and
    // 768, which fails.
    const Case cases[] = {{700, Action::kActStatusSucceeded},
                          {767, Action::kActStatusSucceeded},
                          {768, Action::kActStatusFailed},
                          {800, Action::kActStatusFailed}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.heightAbove);
        // Nine levels of air over the floor: nothing near the object is reachable.
        AsciiMap::Levels levels(10, std::vector<std::string>(5, std::string(5, '.')));
        levels[0] = std::vector<std::string>(5, std::string(5, '#'));
        Scene scene{AsciiMap(levels)};
        PedInstance *walker = scene.addPed(PedInstance::kPedTypeCivilian, {1, 1, 1, 128, 128});
        ASSERT_TRUE(scene.buildNavigation());
        // z is split into a level and an offset at 128 per level: 700 gives z 828, level 6 offset
        // 60; 768 gives z 896, level 7 offset 0.
        const int z = 128 + c.heightAbove;
        PedInstance *target =
            scene.addPed(PedInstance::kPedTypeCivilian, {1, 1, z / 128, 128, 128, z % 128});
        // The target is added after navigation is built, and the walk is given the ped itself
        // rather than a tile.
        WalkAction walk(target);
        walk.execute(0, &scene.mission(), walker);
        EXPECT_EQ(walk.status(), c.status);
        // Neither outcome leaves a path behind.
        EXPECT_TRUE(walker->path().empty());
    }
}

TEST(WalkActionTest, AWalkOrderTakesThePedToItsTileAndEnds) {
    Scene scene(floorMap(8, 3));
    PedInstance *walker = scene.addPed(PedInstance::kPedTypeCivilian, {0, 1, 1, 128, 128});
    ASSERT_TRUE(scene.buildNavigation());
    // The walk must end on the exact offsets 100,60 in tile (6, 1), not merely somewhere in the
    // cell.
    walker->addActionWalk(TilePoint(6, 1, 1, 100, 60), false);
    run(scene, 100);
    EXPECT_EQ(walker->currentAction(), nullptr) << "the one-off walk ended and went";
    EXPECT_EQ(walker->position(), TilePoint(6, 1, 1, 100, 60));
    EXPECT_EQ(walker->speed(), 0);
}

// A walker boxed in one cell of a floor: '#' floor, 'X' solid blocks round it.
AsciiMap pocketMap() {
    // In level 1 the 'X' cells ring (2, 2) over columns and rows 1..3, leaving (2, 2) open but
    // shut in; the outer row and column of the map stay open all round.
    return AsciiMap(AsciiMap::Levels{std::vector<std::string>(5, std::string(5, '#')),
                                     {".....", ".XXX.", ".X.X.", ".XXX.", "....."}});
}

// A walk put aside (a hit, a shot) looks for a new path from wherever the
// ped then stands; the outcome of that search is the walk's.
TEST(WalkActionTest, AResumedWalkGoesOnFromWhereThePedStands) {
    struct Case {
        const char *name;
        TilePoint putAt;
        Action::ActionStatus status;
    };
    // The second case puts the ped at offsets 120,130 inside the destination cell (4, 4), which
    // counts as arrived even though the offsets differ from the ordered 128,128.
    const Case cases[] = {
        {"thrown into the walled pocket: no way on", {2, 2, 1, 128, 128}, Action::kActStatusFailed},
        {"pushed onto its destination", {4, 4, 1, 120, 130}, Action::kActStatusSucceeded},
        {"pushed elsewhere on open ground", {0, 4, 1, 128, 128}, Action::kActStatusRunning},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene(pocketMap());
        PedInstance *walker = scene.addPed(PedInstance::kPedTypeCivilian, {0, 0, 1, 128, 128});
        ASSERT_TRUE(scene.buildNavigation());
        WalkAction walk(TilePoint(4, 4, 1, 128, 128));
        // One 100 ms execute gets the walk running with a path before it is suspended.
        walk.execute(100, &scene.mission(), walker);
        ASSERT_TRUE(walk.isRunning());
        ASSERT_TRUE(walk.suspend(walker));
        // setPosition moves the ped directly, as a hit would, without the walk taking part.
        walker->setPosition(c.putAt);
        walk.resume(&scene.mission(), walker);
        walk.execute(100, &scene.mission(), walker);
        EXPECT_EQ(walk.status(), c.status);
        // A failed search leaves the ped where it was put, with no path.
        if (c.status == Action::kActStatusFailed) {
            EXPECT_EQ(walker->position(), c.putAt);
            EXPECT_TRUE(walker->path().empty());
        }
    }
}

// A ped left on a cell it may not stand on (thrown into a wall, sunk into
// the floor) steps out onto the nearest walkable cell and then walks where
// it was sent; before, no order could ever move it again.
TEST(WalkActionTest, APedOnACellItMayNotStandOnStepsOutAndWalks) {
    struct Case {
        const char *name;
        TilePoint from;
        TilePoint firstStep;
    };
    // From offset 40 in wall cell (1, 2), the first point is offset 247 in cell (0, 2), just
    // across the shared edge with the y offset 100 kept. The north case does the same on y, going
    // from offset 30 to 247 in (2, 0). The sunk ped rises to the same cell one level up, at its
    // centre.
    const Case cases[] = {
        {"inside the wall west of the pocket", {1, 2, 1, 40, 100}, {0, 2, 1, 247, 100}},
        {"inside the wall north of the pocket", {2, 1, 1, 128, 30}, {2, 0, 1, 128, 247}},
        {"sunk into the floor", {4, 4, 0, 128, 128}, {4, 4, 1, 128, 128}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene(pocketMap());
        PedInstance *walker = scene.addPed(PedInstance::kPedTypeCivilian, {0, 0, 1, 128, 128});
        ASSERT_TRUE(scene.buildNavigation());
        // Navigation was built with the ped on (0, 0); only now is it put on the unwalkable start.
        walker->setPosition(c.from);
        ASSERT_FALSE(scene.mission().isTileWalkable(c.from.tx, c.from.ty, c.from.tz));
        const TilePoint dest(4, 0, 1, 100, 100);
        walker->addActionWalk(dest, false);
        // A zero-millisecond tick plans the path without moving the ped.
        scene.tick(0);
        ASSERT_FALSE(walker->path().empty());
        EXPECT_EQ(walker->path().front(), c.firstStep);
        // `out` latches on the first tick the ped stands on a walkable cell; from then on every
        // tick must keep it on one, so the way out may not pass back through any wall.
        bool out = false;
        // At most 200 ticks of 33 ms, about 6.6 seconds.
        for (int tick = 0; tick < 200 && walker->currentAction() != nullptr; ++tick) {
            scene.tick(33);
            const TilePoint &p = walker->position();
            out = out || scene.mission().isTileWalkable(p.tx, p.ty, p.tz);
            if (out) {
                ASSERT_TRUE(scene.mission().isTileWalkable(p.tx, p.ty, p.tz))
                    << "back off the walkable cells after " << tick << " ticks";
            }
        }
        EXPECT_EQ(walker->currentAction(), nullptr);
        EXPECT_EQ(walker->position(), dest);
    }
}

// Whether the straight move from `a` to `b` passes only over `own` and
// cells a ped may stand on: sampled every sixteenth of a unit.
bool moveKeepsOffBlockedCells(Scene &scene, const TilePoint &own, const TilePoint &a,
                              const TilePoint &b) {
    const WorldPoint p(a);
    const WorldPoint q(b);
    // Sixteen samples per world unit along the longer axis, and at least sixteen, so a zero-length
    // move still checks its point. For example, a move of 40 units in x and 10 in y takes 640
    // steps, which is 641 samples.
    const int64_t samples = 16 * std::max<int64_t>({std::abs(q.x - p.x), std::abs(q.y - p.y), 1});
    for (int64_t i = 0; i <= samples; ++i) {
        // The position is interpolated in sixteenths of a unit and divided by 16 * 256 to give the
        // tile index: a start x of 296 is 4736 sixteenths, which gives tile 1 at i = 0.
        const int64_t x = (16 * p.x + (q.x - p.x) * 16 * i / samples) / (16 * 256);
        const int64_t y = (16 * p.y + (q.y - p.y) * 16 * i / samples) / (16 * 256);
        // The ped's own cell is exempt because it starts inside a blocked cell.
        const bool onOwn = x == own.tx && y == own.ty;
        if (!onOwn &&
            !scene.mission().isTileWalkable(static_cast<int>(x), static_cast<int>(y), a.tz)) {
            return false;
        }
    }
    return true;
}

// Out of a wall cell whose only open neighbour is diagonal: the ped goes by
// its own cell's corner and never sets foot on the blocked cells beside it.
TEST(WalkActionTest, TheWayOutOfABlockedCellCrossesNoOtherBlockedCell) {
    // Only (0, 0) is open on level 1. The walker in (1, 1) at offsets 40,120 has that cell as its
    // only open neighbour, across a corner, with (1, 0) and (0, 1) blocked on either side.
    Scene scene(AsciiMap(AsciiMap::Levels{std::vector<std::string>(4, std::string(4, '#')),
                                          {".XXX", "XXXX", "XXXX", "XXXX"}}));
    PedInstance *walker = scene.addPed(PedInstance::kPedTypeCivilian, {0, 0, 1, 128, 128});
    ASSERT_TRUE(scene.buildNavigation());
    const TilePoint from(1, 1, 1, 40, 120);
    walker->setPosition(from);
    const TilePoint dest(0, 0, 1, 100, 100);
    walker->addActionWalk(dest, false);
    scene.tick(0);
    TilePoint last = from;
    // Each straight segment from the start through every path point is checked in turn.
    for (const TilePoint &p : walker->path()) {
        EXPECT_TRUE(moveKeepsOffBlockedCells(scene, from, last, p))
            << testing::PrintToString(last) << " to " << testing::PrintToString(p);
        last = p;
    }
    // Ticks of 10 ms sample the ped's position finely; every position must lie in the start cell
    // or on a walkable cell.
    for (int tick = 0; tick < 200 && walker->currentAction() != nullptr; ++tick) {
        scene.tick(10);
        const TilePoint &p = walker->position();
        ASSERT_TRUE((p.tx == from.tx && p.ty == from.ty) ||
                    scene.mission().isTileWalkable(p.tx, p.ty, p.tz))
            << "tick " << tick << ": " << testing::PrintToString(p);
    }
    EXPECT_EQ(walker->currentAction(), nullptr);
    EXPECT_EQ(walker->position(), dest);
}

TEST(WalkToDirectionActionTest, ABlockedWalkEndsAfterASecondWithoutProgress) {
    struct Case {
        const char *name;
        bool toPoint;
        TilePoint from;
    };
    // (2, 1) is one of the 'X' blocks and (2, 2) is the shut-in pocket. The point used, the centre
    // of tile (4, 2), lies past the pocket's wall.
    const Case cases[] = {
        {"a timed walk from inside a block", false, {2, 1, 1, 128, 128}},
        {"a walk to a point from inside a block", true, {2, 1, 1, 128, 128}},
        {"a walk to a point beyond the pocket's wall", true, {2, 2, 1, 128, 128}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene(pocketMap());
        PedInstance *walker = scene.addPed(PedInstance::kPedTypeCivilian, c.from);
        ASSERT_TRUE(scene.buildNavigation());
        // The same heading is used in every case.
        walker->setDirection(64);
        WalkToDirectionAction *walk = nullptr;
        if (c.toPoint) {
            // x = 4 * 256 + 128 = 1152 and y = 640: the centre of tile (4, 2) at z 128.
            walk = new WalkToDirectionAction(WorldPoint(4 * 256 + 128, 2 * 256 + 128, 128));
        } else {
            walk = new WalkToDirectionAction();
            // A walk with no point gets a maximum distance instead.
            walk->setMaxDistance(3000);
        }
        walker->addMovementAction(walk, false);
        // Whatever the walker does inside its cell, it is held there for good.
        int ms = 0;
        // The loop ends when the walk stops being the current action or after 10 seconds; every 50
        // ms tick checks that the ped never left its tile.
        while (walker->currentAction() == walk && ms < 10000) {
            scene.tick(50);
            ms += 50;
            ASSERT_EQ(walker->tileX(), c.from.tx);
            ASSERT_EQ(walker->tileY(), c.from.ty);
        }
        EXPECT_EQ(walker->currentAction(), nullptr) << "after " << ms << " ms";
        // The walk must give up between one and two seconds of being held.
        EXPECT_GE(ms, 1000);
        EXPECT_LE(ms, 2000);
        EXPECT_EQ(walker->speed(), 0);
    }
}

TEST(WalkToDirectionActionTest, AWalkToAPointStopsOnIt) {
    Scene scene(floorMap(8, 3));
    PedInstance *walker = scene.addPed(PedInstance::kPedTypeCivilian, {0, 1, 1, 128, 128});
    ASSERT_TRUE(scene.buildNavigation());
    // x 1310 is tile 5 offset 30, and y 384 is the centre of tile 1.
    const WorldPoint goal(5 * 256 + 30, 1 * 256 + 128, 128);
    walker->addMovementAction(new WalkToDirectionAction(goal), false);
    run(scene, 100);
    EXPECT_EQ(walker->currentAction(), nullptr);
    // Only x and y are required to match exactly.
    EXPECT_EQ(walker->worldPosition().x, goal.x);
    EXPECT_EQ(walker->worldPosition().y, goal.y);
}

TEST(WalkToDirectionActionTest, WanderSeedsComeFromThePedIdAndAreNeverZero) {
    struct Case {
        uint16_t id;
        uint32_t seed;
    };
    // (id * 2654435761) ^ 2654435769 in 32 bits.
    const Case cases[] = {
        {0, 2654435769u}, {1, 2654435761u ^ 2654435769u}, {2, 1013904226u ^ 2654435769u}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(WalkToDirectionAction::seedForId(c.id), c.seed);
        EXPECT_NE(WalkToDirectionAction::seedForId(c.id), 0u);
    }

    Scene scene(floorMap(6, 6));
    PedInstance *walker = scene.addPed(PedInstance::kPedTypeCivilian, {3, 3, 1, 128, 128});
    // The first ped added gets id 0, whose seed is the xor constant alone and not zero.
    ASSERT_EQ(walker->id(), 0);
    ASSERT_TRUE(scene.buildNavigation());
    WalkToDirectionAction wander;
    wander.setWander(true);
    // A wander with no seed set takes one from the ped's id when it is executed.
    wander.execute(0, &scene.mission(), walker);
    EXPECT_EQ(wander.seed(), 2654435769u) << "the ped with id 0 gets a seed all the same";
    WalkToDirectionAction seeded;
    // A seed set beforehand is not replaced by execute.
    seeded.setSeed(77);
    seeded.execute(0, &scene.mission(), walker);
    EXPECT_EQ(seeded.seed(), 77u) << "a seed given stays";
}

TEST(WalkToDirectionActionTest, AReleaseMarkerLeavesThePedWanderingAndNothingElse) {
    Scene scene(floorMap(10, 10));
    PedInstance *ped = scene.addPed(PedInstance::kPedTypeCivilian, {5, 5, 1, 128, 128});
    ASSERT_TRUE(scene.buildNavigation());
    ped->setDirection(100);
    // The default queue is the release marker followed by a walk to (0, 0), and the alt queue
    // holds a walk to (9, 9). One execute from the default source replaces the whole default queue
    // with a single wander and empties the alt queue.
    ped->addToDefaultActions(new cx_knl::ReleaseToWanderAction());
    ped->addToDefaultActions(new WalkAction(TilePoint(0, 0, 1)));
    ped->addToAltActions(new WalkAction(TilePoint(9, 9, 1)));
    ped->setCurrentActionWithSource(Action::kActionSourceDefault);
    EXPECT_TRUE(ped->executeAction(0, &scene.mission()));

    auto *wander = dynamic_cast<WalkToDirectionAction *>(ped->defaultActions());
    ASSERT_NE(wander, nullptr);
    EXPECT_TRUE(wander->isWander());
    EXPECT_FALSE(wander->hasTarget());
    EXPECT_EQ(wander->maxDistance(), 0);
    EXPECT_EQ(wander->next(), nullptr) << "the rest of the script is gone";
    EXPECT_EQ(wander->source(), Action::kActionSourceDefault);
    EXPECT_EQ(ped->currentAction(), wander);
    EXPECT_EQ(ped->altActions(), nullptr);
    // The release also sets bit 0x10 of the level state and marks the script released, leaving the
    // heading of 100 as it was.
    EXPECT_EQ(ped->levelState() & 0x10, 0x10);
    EXPECT_TRUE(ped->isScriptReleased());
    EXPECT_EQ(ped->direction(), 100);

    const WorldPoint before = ped->worldPosition();
    // Five ticks of 100 ms.
    run(scene, 5);
    EXPECT_GT(distanceSquared2d(before, ped->worldPosition()), 0) << "it wanders off";
    EXPECT_EQ(ped->currentAction(), wander) << "a wander never ends";
}

TEST(TriggerActionTest, AgentsSetItOffInsideTheBoxOrTheRange) {
    // The centre lies in tile (3, 3, 1), 2 units from its west and north edges.
    const WorldPoint centre(3 * 256 + 2, 3 * 256 + 2, 128);
    struct Case {
        const char *name;
        int range;
        TilePoint agent;
        bool alive;
        bool ours;
        PedInstance::PedType type;
        bool fires;
    };
    // x = 512 + 158 = 670 against the centre's 770, so the agent is 100 units off with the same y.
    const TilePoint west100(2, 3, 1, 158, 2); // 100 units west of the centre
    // At range 1536 or 0 only the box counts, while range 200 also fires for the agent 100 units
    // off. The box reaches (7, 8), since offset 250,250 there fires while (8, 8) and (7, 9) do
    // not, and it covers level 1 only. A live agent fires whether ours or not; a dead agent or a
    // guard does not.
    const Case cases[] = {
        {"the default range ignores an agent 100 off, outside the box", 1536, west100, true, true,
         PedInstance::kPedTypeAgent, false},
        {"range 0: the box alone", 0, west100, true, true, PedInstance::kPedTypeAgent, false},
        {"a range of its own: the sphere too", 200, west100, true, true, PedInstance::kPedTypeAgent,
         true},
        {"the box's far corner",
         1536,
         {7, 8, 1, 250, 250},
         true,
         true,
         PedInstance::kPedTypeAgent,
         true},
        {"one tile east of the box",
         1536,
         {8, 8, 1},
         true,
         true,
         PedInstance::kPedTypeAgent,
         false},
        {"one tile south of the box",
         1536,
         {7, 9, 1},
         true,
         true,
         PedInstance::kPedTypeAgent,
         false},
        {"the box is one level", 1536, {3, 3, 2}, true, true, PedInstance::kPedTypeAgent, false},
        {"an enemy agent inside", 1536, {5, 5, 1}, true, false, PedInstance::kPedTypeAgent, true},
        {"a dead agent inside", 1536, {5, 5, 1}, false, true, PedInstance::kPedTypeAgent, false},
        {"a guard inside", 1536, {5, 5, 1}, true, false, PedInstance::kPedTypeGuard, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene(floorMap(12, 12));
        PedInstance *agent = scene.addPed(c.type, c.agent, c.ours);
        if (!c.alive) {
            agent->setHealth(0);
        }
        // The watcher stands at (0, 11), outside the box; no navigation is built for this test.
        PedInstance *watcher = scene.addPed(PedInstance::kPedTypeCivilian, {0, 11, 1});
        watcher->addMovementAction(new TriggerAction(c.range, centre), false);
        // Firing makes executeAction return true and leaves the watcher with no current action, so
        // both checks use the same flag.
        EXPECT_EQ(watcher->executeAction(100, &scene.mission()), c.fires);
        EXPECT_EQ(watcher->currentAction() == nullptr, c.fires);
    }
}

TEST(FollowActionTest, AFollowerStandsCloserThan192AndWalksFromThere) {
    struct Case {
        int distance;
        bool walks;
    };
    // 191 is the last distance at which the follower stands still, and 192 the first at which it
    // walks.
    const Case cases[] = {{191, false}, {192, true}, {600, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.distance);
        Scene scene(floorMap(12, 6));
        PedInstance *leader = scene.addPed(PedInstance::kPedTypeCivilian, {8, 3, 1, 128, 128});
        // 191 gives x 2113, tile 8 offset 65; 192 gives 2112, offset 64; 600 gives 1536, tile 6
        // offset 0.
        const int x = 8 * 256 + 128 - c.distance;
        PedInstance *follower =
            scene.addPed(PedInstance::kPedTypeCivilian, {x / 256, 3, 1, x % 256, 128});
        ASSERT_TRUE(scene.buildNavigation());
        follower->addActionFollowPed(leader);
        // A single 100 ms execute is enough for a walking follower to have left its x.
        follower->executeAction(100, &scene.mission());
        ASSERT_NE(follower->currentAction(), nullptr);
        EXPECT_EQ(follower->currentAction()->type(), Action::kActTypeFollow);
        EXPECT_EQ(follower->isState(cx_knl::kPedActionStateWalk), c.walks);
        EXPECT_EQ(follower->speed() > 0, c.walks);
        EXPECT_EQ(follower->worldPosition().x != x, c.walks);
    }
}

TEST(FollowActionTest, AFollowEndsWhenItsTargetDies) {
    Scene scene(floorMap(12, 6));
    PedInstance *leader = scene.addPed(PedInstance::kPedTypeCivilian, {8, 3, 1, 128, 128});
    PedInstance *follower = scene.addPed(PedInstance::kPedTypeCivilian, {1, 3, 1, 128, 128});
    ASSERT_TRUE(scene.buildNavigation());
    follower->addActionFollowPed(leader);
    // Three ticks get the follow running before the leader dies.
    run(scene, 3);
    ASSERT_NE(follower->currentAction(), nullptr);
    leader->setHealth(0);
    // One execute after the death ends the follow, stops the ped and clears its path.
    follower->executeAction(100, &scene.mission());
    EXPECT_EQ(follower->currentAction(), nullptr);
    EXPECT_EQ(follower->speed(), 0);
    EXPECT_TRUE(follower->path().empty());
}

TEST(FollowActionTest, PersuadedFollowersWithIds4And5CircleTheirPersuaderInOppositeSenses) {
    Scene scene(floorMap(16, 16));
    // Four filler peds take ids 0..3, so the next two get 4 and 5 as asserted.
    for (int i = 0; i < 4; ++i) {
        scene.addPed(PedInstance::kPedTypeCivilian, {i, 0, 1, 128, 128});
    }
    PedInstance *even = scene.addPed(PedInstance::kPedTypeCivilian, {6, 7, 1, 128, 128});
    PedInstance *odd = scene.addPed(PedInstance::kPedTypeCivilian, {9, 8, 1, 128, 128});
    ASSERT_EQ(even->id(), 4);
    ASSERT_EQ(odd->id(), 5);
    PedInstance *persuader = scene.addPed(PedInstance::kPedTypeAgent, {8, 8, 1, 128, 128});
    ASSERT_TRUE(scene.buildNavigation());
    // The centre is read once, before any tick.
    const WorldPoint centre = persuader->worldPosition();
    std::vector<FollowAction *> follows;
    for (PedInstance *p : {even, odd}) {
        p->setPersuader(persuader);
        p->setPersuaded(true);
        p->addActionFollowPed(persuader);
        // The cast relies on addActionFollowPed making the follow current at once.
        follows.push_back(static_cast<FollowAction *>(p->currentAction()));
    }
    // The sense is the sign of the turn from one orbit point to the next.
    double turn[2] = {0.0, 0.0};
    WorldPoint last[2];
    for (int tick = 0; tick < 12; ++tick) {
        scene.tick(100);
        for (int k = 0; k < 2; ++k) {
            const WorldPoint p(follows[k]->destination());
            if (tick > 0) {
                const double ax = last[k].x - centre.x;
                const double ay = last[k].y - centre.y;
                const double bx = p.x - centre.x;
                const double by = p.y - centre.y;
                // The z part of the cross product of successive offsets from the centre: positive
                // for one sense of turning, negative for the other. It is summed over eleven
                // pairs, so one step does not decide the sign alone.
                turn[k] += ax * by - ay * bx;
            }
            last[k] = p;
        }
    }
    EXPECT_GT(turn[0], 0.0) << "id 4";
    EXPECT_LT(turn[1], 0.0) << "id 5";
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        // The orbit keeps within the largest ellipse's reach.
        EXPECT_LE(distanceSquared2d(last[k], centre), 200 * 200);
        // The orbit point depends only on the id, the orbit time and the persuader's position, so
        // recomputing it gives the stored destination.
        EXPECT_EQ(follows[k]->destination(),
                  FollowAction::orbitPoint(k == 0 ? 4 : 5, follows[k]->orbitTimeMs(),
                                           persuader->position()));
    }
}

// A ped persuaded while it stands inside a wall (at its edge or corner)
// steps out and follows its persuader like any other follower.
TEST(FollowActionTest, APedPersuadedInsideAWallStepsOutAndFollows) {
    struct Case {
        const char *name;
        TilePoint at;
    };
    const Case cases[] = {
        {"at the wall's edge", {5, 2, 1, 128, 20}},
        {"at the wall's corner", {0, 2, 1, 10, 240}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Level 1 has an 'X' wall along row 2 over columns 0..10, with columns 11..15 open; level
        // 2 is air.
        Scene scene(
            AsciiMap(AsciiMap::Levels{std::vector<std::string>(6, std::string(16, '#')),
                                      {"................", "................", "XXXXXXXXXXX.....",
                                       "................", "................", "................"},
                                      std::vector<std::string>(6, std::string(16, '.'))}));
        // Both peds stand on open cells while navigation is built, and the ped is put inside the
        // wall afterwards.
        PedInstance *ped = scene.addPed(PedInstance::kPedTypeCivilian, {5, 0, 1, 128, 128});
        PedInstance *agent = scene.addPed(PedInstance::kPedTypeAgent, {12, 4, 1, 128, 128});
        ASSERT_TRUE(scene.buildNavigation());
        // (5, 2) at y offset 20 is close to the wall's edge with row 1; (0, 2) at offsets 10,240
        // is close to its corner by the map's edge and row 3.
        ped->setPosition(c.at);
        ASSERT_FALSE(scene.mission().isTileWalkable(c.at.tx, c.at.ty, c.at.tz));
        // A persuade hit whose owner and origin are the agent, so the ped takes that agent as its
        // persuader.
        cx_knl::DamageToInflict d;
        d.dtype = cx_knl::kDmgTypePersuade;
        d.dvalue = 1;
        d.owner = agent;
        d.originPt = agent->worldPosition();
        ped->insertHitAction(d);
        // Near means within 512 units, two tiles, in x and y.
        const auto near = [&] {
            return distanceSquared2d(ped->worldPosition(), agent->worldPosition()) < 512 * 512;
        };
        const Scene::Until reached = scene.tickUntil(near, 20000, 100);
        EXPECT_TRUE(reached) << "still at " << testing::PrintToString(ped->position());
        EXPECT_EQ(ped->persuader(), agent);
        const TilePoint &p = ped->position();
        // The ped must end on a walkable cell, having left the wall.
        EXPECT_TRUE(scene.mission().isTileWalkable(p.tx, p.ty, p.tz));
    }
}

TEST(FollowToShootActionTest, ThePedClosesInUntilItsShotIsClear) {
    struct Case {
        const char *name;
        PedInstance::PedType type; // guards and police walk straight, the rest on a path
        int range;                 // 0: unarmed; shots count from (range / 3) * 2
        bool targetDies;
        Action::ActionStatus status;
        int stopFrom; // the distance it ends at lies in [stopFrom, stopTo)
        int stopTo;
    };
    // Shooter and target start 11 tiles apart, 2816 units. With range 1024 shots count from (1024
    // / 3) * 2 = 682, and the civilian ends in [600, 682). The guard with range 1200 counts from
    // 800 and ends in [700, 800). The guard with range 1024 stops in [682, 768) and is still
    // running. The unarmed ped never moves from 2816. When the target dies after the third tick,
    // the walk fails somewhere in between.
    const Case cases[] = {
        {"a civilian on a path", PedInstance::kPedTypeCivilian, 1024, false,
         Action::kActStatusSucceeded, 600, 682},
        {"a guard walking straight", PedInstance::kPedTypeGuard, 1200, false,
         Action::kActStatusSucceeded, 700, 800},
        {"a guard short of range waits once within 768", PedInstance::kPedTypeGuard, 1024, false,
         Action::kActStatusRunning, 682, 768},
        {"nothing to shoot with", PedInstance::kPedTypeCivilian, 0, false, Action::kActStatusFailed,
         2816, 2817},
        {"the target dies on the way", PedInstance::kPedTypeCivilian, 1024, true,
         Action::kActStatusFailed, 682, 2816},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A second air level leaves room for a shot at chest height.
        Scene scene(floorMap(14, 5, 2));
        PedInstance *shooter = scene.addPed(c.type, {1, 2, 1, 128, 128});
        PedInstance *target = scene.addPed(PedInstance::kPedTypeCivilian, {12, 2, 1, 128, 128});
        ASSERT_TRUE(scene.buildNavigation());
        // Range 0 means no weapon is given.
        if (c.range != 0) {
            scene.giveWeapon(shooter, scene.weapon(cx_knl::Weapon::kWeaponTypePistol,
                                                   {{"range", std::to_string(c.range)}}));
        }
        shooter->addToDefaultActions(new cx_knl::FollowToShootAction(target));
        shooter->setCurrentActionWithSource(Action::kActionSourceDefault);
        // Up to 100 ticks of 100 ms, stopping early once the shooter has no current action.
        for (int i = 0; i < 100 && shooter->currentAction() != nullptr; ++i) {
            scene.tick(100);
            // The target's health is set to zero after the third tick.
            if (c.targetDies && i == 2) {
                target->setHealth(0);
            }
        }
        // The status is read from the head of the default queue, since the current action may
        // already be gone.
        EXPECT_EQ(shooter->defaultActions()->status(), c.status);
        EXPECT_EQ(shooter->speed(), 0);
        const double left = std::sqrt(static_cast<double>(
            distanceSquared2d(shooter->worldPosition(), target->worldPosition())));
        EXPECT_GE(left, c.stopFrom);
        EXPECT_LT(left, c.stopTo);
        if (c.status == Action::kActStatusSucceeded) {
            EXPECT_NE(shooter->selectedWeapon(), nullptr);
        }
    }
}

TEST(WalkAwayTest, APedThrownOutOfADestroyedCarWalksAway) {
    Scene scene(floorMap(14, 14));
    PedInstance *rider = scene.addPed(PedInstance::kPedTypeCivilian, {7, 7, 1, 128, 128});
    ASSERT_TRUE(scene.buildNavigation());
    cx_knl::GenericCar *car = scene.addCar({7, 7, 1, 128, 128});
    car->addPassenger(rider);
    cx_knl::DamageToInflict d;
    // 10000 damage wrecks the car and throws the rider out.
    d.dvalue = 10000;
    car->handleHit(d);
    ASSERT_EQ(rider->inVehicle(), nullptr);
    // The walk-away is both the current action and the head of the default queue.
    auto *walk = dynamic_cast<WalkToDirectionAction *>(rider->currentAction());
    ASSERT_NE(walk, nullptr);
    EXPECT_EQ(walk->source(), Action::kActionSourceDefault);
    EXPECT_EQ(rider->defaultActions(), walk);
    const WorldPoint out = rider->worldPosition();
    run(scene, 10);
    // Ten ticks of 100 ms is one second, and the bound is one tile, 256 units.
    EXPECT_GT(distanceSquared2d(out, rider->worldPosition()), 256 * 256)
        << "a second later it is more than a tile away";
}

TEST(WalkAwayTest, TrainPassengersWalkOnFromThePlatformAwayFromTheTrack) {
    // Room on both sides of a track along row 8.
    Scene scene(floorMap(16, 17));
    PedInstance *rider = scene.addPed(PedInstance::kPedTypeCivilian, {1, 1, 1});
    ASSERT_TRUE(scene.buildNavigation());
    const TilePoint stop(9, 8, 1, 128, 128);
    // The train is placed on the stop tile and must exist for the test to go on.
    cx_knl::TrainHead *train = scene.addTrain(stop, 64);
    ASSERT_NE(train, nullptr);
    train->addPassenger(rider);
    ASSERT_EQ(rider->inVehicle(), train);
    // The rider's cell after the drop is the platform the goal is measured from.
    train->dropAllPassengers(scene.mission(), stop);
    ASSERT_EQ(rider->inVehicle(), nullptr);
    const TilePoint platform = rider->position();
    auto *walk = dynamic_cast<WalkToDirectionAction *>(rider->currentAction());
    ASSERT_NE(walk, nullptr);
    ASSERT_TRUE(walk->hasTarget());
    // The goal is three more tiles out along the line from the stop through the platform, at that
    // tile's centre: a platform at (9, 9) with the stop at (9, 8) gives tile (9, 12), which is x
    // 2432, y 3200.
    const WorldPoint goal((platform.tx + 3 * (platform.tx - stop.tx)) * 256 + 128,
                          (platform.ty + 3 * (platform.ty - stop.ty)) * 256 + 128, 128);
    EXPECT_EQ(walk->target(), goal);
    // Sixty ticks of 100 ms, six seconds, to reach the goal and end the walk.
    run(scene, 60);
    EXPECT_EQ(rider->currentAction(), nullptr);
    EXPECT_EQ(rider->worldPosition().x, goal.x);
    EXPECT_EQ(rider->worldPosition().y, goal.y);
}

} // namespace

} // namespace walk_actions_test
