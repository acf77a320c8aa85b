/*
 * Checks how peds find and follow paths: the tile search, the points added on and off slopes,
 * straight-line checks, walking at fixed ticks, searches that fail, maps with more than 65535
 * cells, reuse of path nodes, and blockers in the way. Each test builds a Scene from ASCII levels,
 * adds its peds and calls buildNavigation before any search. Where a test runs the search by hand
 * it calls floodMap, then createPath over the work grid, then wipe on that same grid, so the next
 * search starts from an unmarked grid. The leg checkers sample each straight leg every sixteenth
 * of a unit and look up the cells it crosses.
 */
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <list>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/missions/mission.h"
#include "kernel/peds/ped_instance.h"
#include "support/ascii_map.h"
#include "support/scene.h"
#include "support/world_printers.h"

namespace {

using cx_knl::PedInstance;
using cx_knl::TilePoint;
using cx_test::AsciiMap;
using cx_test::Scene;
using Rows = std::vector<std::string>;

// Walls of level 1 over a floor everywhere: 'X' a wall, '.' walkable. An
// empty level on top, as loaded maps have, keeps the walkers' lines of
// sight inside the map.
AsciiMap walledFloor(const Rows &walls) {
    // The floor and air rows copy the wall rows' count and the first row's width, so `walls` must
    // not be empty and its rows should all be that wide.
    Rows floor(walls.size(), std::string(walls.front().size(), '#'));
    Rows air(walls.size(), std::string(walls.front().size(), '.'));
    return AsciiMap(AsciiMap::Levels{floor, walls, air});
}

// Copies the ped's path list into a vector, so it can be compared with expected vectors and handed
// to drawPaths.
std::vector<TilePoint> pathOf(const PedInstance *ped) {
    return {ped->path().begin(), ped->path().end()};
}

// Every leg of the walk from `start` through the path is a straight line a
// ped may take.
void expectStraightLegs(Scene &scene, PedInstance *ped, TilePoint start) {
    // `start` is taken by value and moved on to each point, so every check covers one leg: the
    // first from the given start, each later one from the point before it.
    for (const TilePoint &p : ped->path()) {
        EXPECT_TRUE(ped->isStraightLineWalkable(&scene.mission(), start, p))
            << testing::PrintToString(start) << " to " << testing::PrintToString(p)
            << scene.drawPaths(start.tz, {}, pathOf(ped));
        start = p;
    }
}

// Whether a straight walk from `from` to `to` on their level keeps to
// cells a ped may stand on: the leg sampled every sixteenth of a unit, a
// sample on a cell corner counting for all four cells there.
bool legKeepsToWalkableCells(Scene &scene, const TilePoint &from, const TilePoint &to) {
    const cx_knl::WorldPoint a(from);
    const cx_knl::WorldPoint b(to);
    // One sample per sixteenth of a unit along the longer axis: a leg 20 units in x and 5 in y
    // gets 320 samples. The floor of 1 keeps `samples` above zero, so the division below is
    // defined even when both ends are the same point.
    const int64_t samples = 16 * std::max<int64_t>({std::abs(b.x - a.x), std::abs(b.y - a.y), 1});
    for (int64_t i = 0; i <= samples; ++i) {
        // Sixteenths of a unit, exact.
        const int64_t x = 16 * a.x + (b.x - a.x) * 16 * i / samples;
        const int64_t y = 16 * a.y + (b.y - a.y) * 16 * i / samples;
        // One cell is 256 units, which is 4096 sixteenths.
        constexpr int64_t kCell = 16 * 256;
        // The two candidates differ only when x is a multiple of kCell, that is when the sample
        // lies on a cell's west edge; in every other case both name the same cell.
        for (int64_t cx : {x / kCell, (x - 1) / kCell}) {
            for (int64_t cy : {y / kCell, (y - 1) / kCell}) {
                const bool onCorner = x % kCell == 0 && y % kCell == 0;
                // The cell holding the sample is always checked, and the other three only on a
                // corner. Example: x = y = 8192 gives candidates 2 and 1 on each axis, so cells
                // (2, 2), (1, 2), (2, 1) and (1, 1) must all be walkable.
                if ((cx == x / kCell && cy == y / kCell) || onCorner) {
                    if (!scene.mission().isTileWalkable(static_cast<int>(cx), static_cast<int>(cy),
                                                        from.tz)) {
                        return false;
                    }
                }
            }
        }
    }
    return true;
}

// Each position the walk passed through must lie on a walkable tile; on failure the whole trace is
// drawn.
void expectEveryStepWalkable(Scene &scene, const std::vector<TilePoint> &trace) {
    for (const TilePoint &p : trace) {
        ASSERT_TRUE(scene.mission().isTileWalkable(p.tx, p.ty, p.tz))
            << testing::PrintToString(p) << scene.drawPaths(p.tz, {}, trace);
    }
}

// Walks the ped from where it stands to `dest` round a wall: every leg of
// its path and every move of the walk at 33 ms ticks must pass `legOk`,
// and no way round is as short as four ticks.
void expectWalkRoundTheWall(Scene &scene, PedInstance *ped, const TilePoint &dest,
                            bool (*legOk)(Scene &, const TilePoint &, const TilePoint &)) {
    // The start is saved before walkTo, so the first leg of the path and the first move of the
    // trace are both checked from where the ped stood.
    const TilePoint from = ped->position();
    ASSERT_TRUE(scene.walkTo(ped, dest));
    TilePoint start = from;
    for (const TilePoint &p : ped->path()) {
        EXPECT_TRUE(legOk(scene, start, p))
            << testing::PrintToString(start) << " to " << testing::PrintToString(p)
            << scene.drawPaths(from.tz, {}, pathOf(ped));
        start = p;
    }
    // Positions recorded at each 33 ms tick until the walk ends.
    const std::vector<TilePoint> trace = scene.walk(ped, 33);
    ASSERT_FALSE(trace.empty());
    EXPECT_GT(trace.size(), 4u) << "no way round a wall is that short";
    TilePoint last = from;
    for (const TilePoint &p : trace) {
        ASSERT_TRUE(legOk(scene, last, p))
            << testing::PrintToString(last) << " to " << testing::PrintToString(p);
        last = p;
    }
    // The walk must end exactly on the destination, offsets included.
    EXPECT_EQ(ped->position(), dest);
}

// A corridor along y = 1 with a dead end going south from each end: at
// (2, 1) the south exit is looked at before the east one.
const Rows kCorridor = {
    "XXXXXXXXXX", //
    "X........X", //
    "XX.XXXX.XX", //
    "XX.XXXX.XX", //
    "XXXXXXXXXX", //
};

TEST(PathFinding, TilePathKeepsOutOfDeadEndsAndEndsOnTheDestination) {
    Scene scene(walledFloor(kCorridor));
    PedInstance *ped = scene.addPed(PedInstance::kPedTypeCivilian, TilePoint(1, 1, 1, 128, 128));
    ASSERT_TRUE(scene.buildNavigation());

    const TilePoint dest(8, 1, 1, 128, 128);
    // Runs the search by hand, without walkTo, to see the tile path before it is turned into path
    // points.
    ASSERT_TRUE(ped->floodMap(&scene.mission(), dest));
    std::vector<TilePoint> tiles;
    // createPath reads the labels that floodMap left in the work grid, so it has to follow a
    // search that succeeded and come before wipe.
    ped->createPath(&scene.mission(), scene.mission().floodWorkGrid().cells().data(), tiles);
    scene.mission().floodSearch().wipe(scene.mission().floodWorkGrid().cells().data());
    std::vector<TilePoint> expected;
    // The start cell (1, 1) is left out and each tile sits at its centre (128, 128). Neither dead
    // end shows up, even though at (2, 1) the south exit is looked at first.
    for (int x = 2; x <= 8; ++x) {
        expected.emplace_back(x, 1, 1, 128, 128, 0);
    }
    EXPECT_EQ(tiles, expected) << scene.drawPaths(1, expected, tiles);
}

TEST(PathFinding, WalkTurnsTheCornerAndStopsOnTheDestination) {
    Scene scene(walledFloor({
        "XXXXXX", //
        "X....X", //
        "XXXX.X", //
        "XXXX.X", //
        "XXXXXX", //
    }));
    PedInstance *ped = scene.addPed(PedInstance::kPedTypeCivilian, TilePoint(1, 1, 1, 128, 128));
    ASSERT_TRUE(scene.buildNavigation());
    const TilePoint dest(4, 3, 1, 40, 200);
    // walkTo only plans the path and sets the speed; scene.walk moves the ped below.
    ASSERT_TRUE(scene.walkTo(ped, dest));
    // Only the corner cell's centre and the destination stay in the path; the straight runs on
    // either side of the corner add no points.
    const std::vector<TilePoint> expected = {TilePoint(4, 1, 1, 128, 128), dest};
    EXPECT_EQ(pathOf(ped), expected) << scene.drawPaths(1, expected, pathOf(ped));
    EXPECT_EQ(ped->speed(), 256);

    const std::vector<TilePoint> trace = scene.walk(ped, 100);
    expectEveryStepWalkable(scene, trace);
    EXPECT_TRUE(ped->path().empty());
    EXPECT_EQ(ped->position(), dest);
    // Arriving empties the path and brings the speed back to 0.
    EXPECT_EQ(ped->speed(), 0);
}

TEST(PathFinding, StraightRunsCollapseToTheDestination) {
    Scene scene(walledFloor(kCorridor));
    PedInstance *ped = scene.addPed(PedInstance::kPedTypeCivilian, TilePoint(1, 1, 1, 128, 128));
    ASSERT_TRUE(scene.buildNavigation());
    const TilePoint dest(8, 1, 1, 20, 30);
    ASSERT_TRUE(scene.walkTo(ped, dest));
    // Every tile lies on one straight row, so the whole path collapses to the destination with its
    // own offsets.
    EXPECT_EQ(pathOf(ped), std::vector<TilePoint>{dest});
}

// A tile spans 256 units. Each case gives the leg length in units: 6 units to the end of one tile
// plus the offset into the next, so 250 to 10 is 16 units and 250 to 11 is 17.
TEST(PathFinding, StraightLineTest) {
    // Level 1: a wall at (2, 1) and a slope at (5, 2) (the floor under it
    // is cut away).
    Scene scene(AsciiMap(AsciiMap::Levels{
        {"######", "######", "######"},
        {"......", "..X...", ".....n"},
        {"......", "......", "......"},
    }));
    PedInstance *ped = scene.addPed(PedInstance::kPedTypeCivilian, TilePoint(0, 0, 1, 128, 128));
    ASSERT_TRUE(scene.buildNavigation());
    struct Case {
        const char *name;
        TilePoint from, to;
        bool walkable;
    };
    // The "14 units" case runs 12 units in x and 8 in y, and enters (2, 2) diagonally past the
    // wall's corner at (2, 1).
    const Case cases[] = {
        {"open row", TilePoint(0, 0, 1, 128, 128), TilePoint(5, 0, 1, 128, 128), true},
        {"diagonal past the wall", TilePoint(0, 2, 1, 128, 128), TilePoint(3, 0, 1, 128, 128),
         false},
        {"through the wall", TilePoint(0, 1, 1, 128, 128), TilePoint(4, 1, 1, 128, 128), false},
        {"16 units on open ground", TilePoint(0, 0, 1, 250, 128), TilePoint(1, 0, 1, 10, 128),
         true},
        {"16 units into the wall", TilePoint(1, 1, 1, 250, 128), TilePoint(2, 1, 1, 10, 128),
         false},
        {"14 units past the wall's corner", TilePoint(1, 1, 1, 250, 250), TilePoint(2, 2, 1, 6, 2),
         false},
        {"17 units", TilePoint(1, 1, 1, 250, 128), TilePoint(2, 1, 1, 11, 128), false},
        {"other level", TilePoint(0, 0, 1, 128, 128), TilePoint(0, 0, 0, 130, 128), false},
        {"onto the slope", TilePoint(3, 2, 1, 128, 128), TilePoint(5, 2, 1, 128, 128), false},
    };
    for (const Case &c : cases) {
        // The ped is needed only to call isStraightLineWalkable; its own position plays no part in
        // these cases.
        EXPECT_EQ(ped->isStraightLineWalkable(&scene.mission(), c.from, c.to), c.walkable)
            << c.name;
    }
}

// Legs of a few units between cells: the walk must not cut a blocked
// cell's corner nor slip through a diagonal wall, however short the leg.
TEST(PathFinding, ShortLegsKeepOffBlockedCellsAndCorners) {
    struct Case {
        const char *name;
        Rows walls;
    };
    const Case cases[] = {
        {"past a blocked corner", {".....", "..X..", ".....", ".....", "....."}},
        {"through a diagonal wall", {".....", "..X..", ".X...", "X....", "....."}},
    };
    // From close to the south-east corner of (1, 1) to just inside (2, 2): the direct leg is about
    // 14 units but passes the blocked cell (2, 1), or a diagonal wall, so the walk has to go
    // round.
    const TilePoint from(1, 1, 1, 250, 250);
    const TilePoint dest(2, 2, 1, 6, 2);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene(walledFloor(c.walls));
        PedInstance *ped = scene.addPed(PedInstance::kPedTypeCivilian, from);
        ASSERT_TRUE(scene.buildNavigation());
        // Both the planned legs and every tick of the walk must keep to walkable cells.
        expectWalkRoundTheWall(scene, ped, dest, legKeepsToWalkableCells);
    }
}

// Whether a straight walk from `from` to `to` never passes diagonally from
// one cell to another between two cells beside their shared corner of
// which one is blocked: the leg sampled every sixteenth of a unit, each
// sample in the cell its position truncates to.
bool legKeepsOutOfCornerGaps(Scene &scene, const TilePoint &from, const TilePoint &to) {
    const cx_knl::WorldPoint a(from);
    const cx_knl::WorldPoint b(to);
    const int64_t samples = 16 * std::max<int64_t>({std::abs(b.x - a.x), std::abs(b.y - a.y), 1});
    constexpr int64_t kCell = 16 * 256;
    // Cells are tracked in units here (256 per cell), and the samples in sixteenths, where one
    // cell is kCell.
    int64_t lastX = a.x / 256;
    int64_t lastY = a.y / 256;
    for (int64_t i = 1; i <= samples; ++i) {
        const int64_t cx = (16 * a.x + (b.x - a.x) * 16 * i / samples) / kCell;
        const int64_t cy = (16 * a.y + (b.y - a.y) * 16 * i / samples) / kCell;
        // A change of cell on both axes in one sample is a diagonal step between cells. It fails
        // when either side cell is blocked: from (1, 1) to (2, 2), cell (2, 1) or (1, 2).
        if (cx != lastX && cy != lastY &&
            (!scene.mission().isTileWalkable(static_cast<int>(cx), static_cast<int>(lastY),
                                             from.tz) ||
             !scene.mission().isTileWalkable(static_cast<int>(lastX), static_cast<int>(cy),
                                             from.tz))) {
            return false;
        }
        lastX = cx;
        lastY = cy;
    }
    return true;
}

// A point exactly on a cell's corner lies in the cell whose lowest corner
// it is: reaching it from the cell diagonally across, or leaving it that
// way, must not slip through a diagonal wall.
TEST(PathFinding, LegsToAndFromACornerPointKeepOutOfDiagonalWalls) {
    // The walls lie on the diagonal (2, 1), (1, 2), (0, 3); `corner` is the lowest corner of (2,
    // 2), the point the wall's two cells touch.
    const Rows walls = {".....", "..X..", ".X...", "X....", "....."};
    const TilePoint inside(1, 1, 1, 200, 200);
    const TilePoint corner(2, 2, 1, 0, 0);
    struct Case {
        const char *name;
        TilePoint from, to;
    };
    const Case cases[] = {{"reaching the corner", inside, corner},
                          {"leaving the corner", corner, inside}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene(walledFloor(walls));
        PedInstance *ped = scene.addPed(PedInstance::kPedTypeCivilian, c.from);
        ASSERT_TRUE(scene.buildNavigation());
        // In either direction the straight line runs through the point where the two blocked cells
        // meet, so it is refused.
        EXPECT_FALSE(ped->isStraightLineWalkable(&scene.mission(), c.from, c.to));
        expectWalkRoundTheWall(scene, ped, c.to, legKeepsOutOfCornerGaps);
    }
}

TEST(PathFinding, TileWalkableOnlyInsideTheGrid) {
    // The grid is 3 wide, 2 deep and 3 levels high (floor, walls, air), so x 3, y 2 and z 3 lie
    // just outside it.
    Scene scene(walledFloor({"...", ".X."}));
    scene.addPed(PedInstance::kPedTypeCivilian, TilePoint(0, 0, 1));
    ASSERT_TRUE(scene.buildNavigation());
    struct Case {
        int x, y, z;
        bool walkable;
    };
    // Any coordinate outside the grid, negative or past the far edge, reads as not walkable, as
    // does the wall at (1, 1).
    const Case cases[] = {{0, 0, 1, true},   {2, 1, 1, true},   {1, 1, 1, false},
                          {-1, 0, 1, false}, {0, -1, 1, false}, {3, 0, 1, false},
                          {0, 2, 1, false},  {0, 0, -1, false}, {0, 0, 3, false}};
    for (const Case &c : cases) {
        EXPECT_EQ(scene.mission().isTileWalkable(c.x, c.y, c.z), c.walkable)
            << c.x << "," << c.y << "," << c.z;
    }
}

// Four slopes side by side on level 1, types 1 to 4 at x = 1 to 4, flat
// cells around; the path points only read the tile types.
TEST(PathFinding, StepsOntoAndOffSlopesAddTheirEdgePoints) {
    Scene scene(AsciiMap(AsciiMap::Levels{
        {"#######", "#######", "#######"},
        {".......", ".nsew..", "......."},
        {".......", ".......", "......."},
    }));
    PedInstance *ped = scene.addPed(PedInstance::kPedTypeCivilian, TilePoint(0, 0, 1));
    // Only the offsets (40, 60) are used, as the offsets of every case's destination.
    const TilePoint destOffsets(0, 0, 0, 40, 60, 0);
    const auto at = [](int x, int y, int z, int ox, int oy) { return TilePoint(x, y, z, ox, oy); };
    const auto dest = [&](int x, int y, int z) {
        return TilePoint(x, y, z, destOffsets.ox, destOffsets.oy);
    };
    struct Case {
        const char *name;
        TilePoint from;
        TilePoint tile;
        std::vector<TilePoint> path;
    };
    // Moves straight along y onto or off a slope, or more than one level down, add no edge points.
    // A flat diagonal step adds only the entered tile's (0, 0) corner.
    const Case cases[] = {
        {"enter 1 level from the west",
         at(0, 1, 1, 128, 128),
         at(1, 1, 1, 128, 128),
         {at(0, 1, 1, 255, 255), at(1, 1, 1, 0, 255), dest(1, 1, 1)}},
        {"enter 1 from above, from the east",
         at(2, 1, 2, 128, 128),
         at(1, 1, 1, 128, 128),
         {at(2, 1, 2, 0, 0), at(1, 1, 1, 255, 0), dest(1, 1, 1)}},
        {"enter 1 from above, straight down y",
         at(1, 2, 2, 128, 128),
         at(1, 1, 1, 128, 128),
         {dest(1, 1, 1)}},
        {"enter 2 from below", at(2, 0, 0, 128, 128), at(2, 1, 1, 128, 128), {dest(2, 1, 1)}},
        {"enter 3 level from the north",
         at(3, 0, 1, 128, 128),
         at(3, 1, 1, 128, 128),
         {at(3, 0, 1, 255, 255), at(3, 1, 1, 255, 0), dest(3, 1, 1)}},
        {"enter 4 from above, from the south",
         at(4, 2, 2, 128, 128),
         at(4, 1, 1, 128, 128),
         {at(4, 2, 2, 0, 0), at(4, 1, 1, 0, 255), dest(4, 1, 1)}},
        {"enter 4 two levels down", at(4, 1, 3, 128, 128), at(4, 1, 1, 128, 128), {}},
        {"leave 3 level to the south",
         at(3, 1, 1, 128, 128),
         at(3, 2, 1, 128, 128),
         {at(3, 1, 1, 255, 255), at(3, 2, 1, 0, 255), dest(3, 2, 1)}},
        {"leave 1 upward, straight up y",
         at(1, 1, 1, 128, 128),
         at(1, 0, 2, 128, 128),
         {dest(1, 0, 2)}},
        {"leave 2 upward to the east",
         at(2, 1, 1, 128, 128),
         at(3, 1, 2, 128, 128),
         {at(2, 1, 1, 255, 255), at(3, 1, 2, 0, 255), dest(3, 1, 2)}},
        {"leave 4 upward to the south",
         at(4, 1, 1, 128, 128),
         at(4, 2, 2, 128, 128),
         {at(4, 1, 1, 0, 255), at(4, 2, 2, 0, 0), dest(4, 2, 2)}},
        {"leave 1 downward", at(1, 1, 1, 128, 128), at(1, 2, 0, 128, 128), {dest(1, 2, 0)}},
        {"flat diagonal",
         at(5, 0, 1, 128, 128),
         at(6, 1, 1, 128, 128),
         {at(6, 1, 1, 0, 0), dest(6, 1, 1)}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ped->setPosition(c.from);
        // The path is cleared so the comparison sees only the points this case builds.
        ped->path().clear();
        // A one-tile walk: the neighbour the ped steps into, as the search would return it.
        std::vector<TilePoint> tiles = {c.tile};
        ped->buildFinalDestinationPath(&scene.mission(), tiles,
                                       dest(c.tile.tx, c.tile.ty, c.tile.tz));
        EXPECT_EQ(pathOf(ped), c.path);
    }
}

TEST(PathFinding, ClimbsARampToTheUpperFloor) {
    // Column x = 0: the low floor at y = 2, the slope rising north at y = 1,
    // the high floor at y = 0 on level 2.
    Scene scene(AsciiMap(AsciiMap::Levels{
        {"XX", "XX", "##"},
        {"##", "n#", ".."},
        {"..", "..", ".."},
    }));
    // The ped starts on the low floor at y = 2 and has to climb the slope to reach level 2.
    PedInstance *ped = scene.addPed(PedInstance::kPedTypeCivilian, TilePoint(0, 2, 1, 128, 128));
    ASSERT_TRUE(scene.buildNavigation());
    const TilePoint dest(0, 0, 2, 128, 128);
    ASSERT_TRUE(scene.walkTo(ped, dest));
    // Ticks of 50 ms until the walk ends; only where the ped ends up is checked.
    scene.walk(ped, 50);
    EXPECT_EQ(ped->position(), dest);
}

TEST(PathFinding, NoPathLeavesThePathEmptyAndTheSpeed) {
    struct Case {
        const char *name;
        TilePoint from;
        TilePoint to;
        int health;
    };
    // The map has two pockets, (1, 1)-(2, 1) and (4, 1)-(5, 1), with a wall at (3, 1) between
    // them, and is 7 wide, so x = -3 and x = 40 lie off it.
    const Case cases[] = {
        {"goal walled off", TilePoint(1, 1, 1), TilePoint(5, 1, 1), 10},
        {"goal in a wall", TilePoint(1, 1, 1), TilePoint(3, 1, 1), 10},
        {"ped left of the map", TilePoint(-3, 1, 1), TilePoint(2, 1, 1), 10},
        {"ped beyond the map", TilePoint(40, 1, 1), TilePoint(2, 1, 1), 10},
        {"ped dead", TilePoint(1, 1, 1), TilePoint(2, 1, 1), 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene(walledFloor({
            "XXXXXXX", //
            "X..X..X", //
            "XXXXXXX", //
        }));
        // A second ped stands in the far pocket; the ped under test is the one added at (1, 1).
        scene.addPed(PedInstance::kPedTypeCivilian, TilePoint(5, 1, 1));
        PedInstance *ped = scene.addPed(PedInstance::kPedTypeCivilian, TilePoint(1, 1, 1));
        ASSERT_TRUE(scene.buildNavigation());
        ped->setPosition(c.from);
        ped->setHealth(c.health);
        // A stale speed and path point are set first, to show that a failed walkTo empties the
        // path but keeps the speed.
        ped->setSpeed(77);
        ped->path().emplace_back(2, 1, 1);
        EXPECT_FALSE(scene.walkTo(ped, c.to));
        EXPECT_TRUE(ped->path().empty());
        EXPECT_EQ(ped->speed(), 77);
    }
}

TEST(PathFinding, GoalInTheOwnCellIsTheWholePath) {
    Scene scene(walledFloor({"...", "..."}));
    PedInstance *ped = scene.addPed(PedInstance::kPedTypeCivilian, TilePoint(1, 1, 1, 10, 10));
    ASSERT_TRUE(scene.buildNavigation());
    const TilePoint dest(1, 1, 1, 200, 90);
    ASSERT_TRUE(scene.walkTo(ped, dest));
    // A goal inside the ped's own cell needs no search steps: the path is just the destination,
    // and walking starts at speed 256.
    EXPECT_EQ(pathOf(ped), std::vector<TilePoint>{dest});
    EXPECT_EQ(ped->speed(), 256);
}

// The flood's lists pass 65535 cells on each side: a wall splits a 512 x 512
// floor but for its last row.
TEST(PathFinding, LargeMapFloodPassesSixteenBits) {
    // 512 x 512 = 262144 cells, more than 65535 on each side of the wall.
    constexpr int kSide = 512;
    Rows walls(kSide, std::string(kSide, '.'));
    // The wall fills column 256 from y = 0 to 510, so the only way across is through row 511.
    for (int y = 0; y < kSide - 1; ++y) {
        walls[static_cast<size_t>(y)][kSide / 2] = 'X';
    }
    Scene scene(walledFloor(walls));
    PedInstance *ped = scene.addPed(PedInstance::kPedTypeCivilian, TilePoint(0, 0, 1, 128, 128));
    ASSERT_TRUE(scene.buildNavigation());
    const TilePoint dest(kSide - 1, 0, 1, 128, 128);
    ASSERT_TRUE(scene.walkTo(ped, dest));
    ASSERT_FALSE(ped->path().empty());
    EXPECT_EQ(ped->path().back(), dest);
    // Every leg, from the ped's current position through each path point, must be a straight line
    // the ped may walk.
    expectStraightLegs(scene, ped, ped->position());
    bool throughTheGap = false;
    // A path point on the last row shows the walk went through the gap.
    for (const TilePoint &p : ped->path()) {
        throughTheGap = throughTheGap || p.ty == kSide - 1;
    }
    EXPECT_TRUE(throughTheGap);
}

// A path of more than 4096 points built step by step, given up to a search
// and built again, takes back the nodes it had instead of allocating them
// anew.
TEST(PathFinding, LongPathsReuseTheirPointNodes) {
    // Walls with a gap at alternate ends make one corridor snaking over
    // every other row: about 5000 steps from corner to corner.
    constexpr int kSide = 99;
    Rows walls(kSide, std::string(kSide, '.'));
    for (int y = 1; y < kSide; y += 2) {
        std::string &row = walls[static_cast<size_t>(y)];
        row.assign(kSide, 'X');
        // For y = 1 the gap is at the east end (x = 98), for y = 3 at the west end, and so on,
        // alternating. That gives 50 open rows of 99 cells joined end to end.
        row[(y / 2) % 2 == 0 ? kSide - 1 : 0] = '.';
    }
    Scene scene(walledFloor(walls));
    PedInstance *ped = scene.addPed(PedInstance::kPedTypeCivilian, TilePoint(0, 0, 1, 128, 128));
    ASSERT_TRUE(scene.buildNavigation());
    const TilePoint start = ped->position();
    const TilePoint dest(kSide - 1, kSide - 1, 1, 128, 128);
    cx_knl::Mission &mission = scene.mission();
    // A reference, so it shows the search's spare-node list as it stands after each build.
    std::list<TilePoint> &spare = mission.floodSearch().spareNodes();
    // Rebuilds the path one step at a time. takeBackPath first hands the ped's current path nodes
    // back to the search, and smoothPath runs last. A failing ASSERT inside the lambda ends only
    // the lambda, not the test.
    const auto buildStepByStep = [&] {
        ped->setPosition(start);
        mission.floodSearch().takeBackPath(ped->path());
        cx_knl::FloodNode *scratch = mission.floodWorkGrid().cells().data();
        std::vector<TilePoint> tiles;
        ASSERT_TRUE(ped->floodMap(&mission, dest));
        ped->createPath(&mission, scratch, tiles);
        mission.floodSearch().wipe(scratch);
        ASSERT_GT(tiles.size(), 4096u);
        ped->buildFinalDestinationPath(&mission, tiles, dest);
        ped->smoothPath(&mission);
    };
    buildStepByStep();
    // Records the address of every node held after the first build, both spare and in the path;
    // list nodes keep their addresses while they exist.
    std::set<const TilePoint *> nodes;
    for (const std::list<TilePoint> *l : {&spare, &ped->path()}) {
        for (const TilePoint &p : *l) {
            nodes.insert(&p);
        }
    }
    ASSERT_GT(nodes.size(), 4096u);
    ped->setPosition(start);
    // walkTo makes one more full build between the two step-by-step builds.
    ASSERT_TRUE(scene.walkTo(ped, dest));
    buildStepByStep();
    size_t fresh = 0;
    for (const std::list<TilePoint> *l : {&spare, &ped->path()}) {
        for (const TilePoint &p : *l) {
            fresh += nodes.count(&p) == 0 ? 1 : 0;
        }
    }
    // After the later builds, every node in the spare list and in the path has an address from the
    // first snapshot.
    EXPECT_EQ(fresh, 0u);
}

class DoMoveTest : public testing::Test {
  protected:
    // A 6 x 4 open floor. EXPECT is used rather than ASSERT because a fatal assertion cannot be
    // used in a constructor.
    DoMoveTest() : scene_(walledFloor({"......", "......", "......", "......"})) {
        ped_ = scene_.addPed(PedInstance::kPedTypeCivilian, TilePoint(1, 1, 1, 100, 100));
        EXPECT_TRUE(scene_.buildNavigation());
    }
    Scene scene_;
    PedInstance *ped_;
};

TEST_F(DoMoveTest, ArrivalWindow) {
    struct Case {
        int dx, dy;
        bool arrives;
    };
    // The next point is within 15 units on each axis, or 16 units on one axis. Only the first two
    // arrive within a 1 ms move, landing exactly on the point and dropping it from the path.
    const Case cases[] = {{15, 15, true}, {-15, 15, true}, {16, 0, false}, {0, -16, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.dx << "," << c.dy);
        ped_->setPosition(TilePoint(1, 1, 1, 100, 100));
        const TilePoint next(1, 1, 1, 100 + c.dx, 100 + c.dy);
        ped_->path().assign({next});
        ped_->doMove(1);
        EXPECT_EQ(ped_->position() == next, c.arrives);
        EXPECT_EQ(ped_->path().empty(), c.arrives);
    }
}

TEST_F(DoMoveTest, NoSpeedNoTimeOrNoPathStaysPut) {
    struct Case {
        const char *name;
        int baseSpeed;
        unsigned int ms;
        bool hasPath;
    };
    // Each case lacks one thing the move needs. doMove then returns false and changes neither the
    // position nor the path.
    const Case cases[] = {
        {"zero speed", 0, 100, true},
        {"negative speed", -50, 100, true},
        {"no time", 256, 0, true},
        {"no path", 256, 100, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const TilePoint start(1, 1, 1, 100, 100);
        ped_->setPosition(start);
        ped_->setBaseSpeed(c.baseSpeed);
        ped_->path().clear();
        if (c.hasPath) {
            ped_->path().emplace_back(4, 2, 1, 128, 128);
        }
        EXPECT_FALSE(ped_->doMove(c.ms));
        EXPECT_EQ(ped_->position(), start);
        EXPECT_EQ(ped_->path().size(), c.hasPath ? 1u : 0u);
    }
}

TEST_F(DoMoveTest, BlockerBoxStopsTheStepsIntoIt) {
    // The blocker stands for a door (half-extents 0, 0) or a gate (1, 0)
    // centred on (3, 1).
    PedInstance *blocker = scene_.addPed(PedInstance::kPedTypeCivilian, TilePoint(3, 1, 1));
    blocker->setBlockerFlag(true);
    struct Case {
        const char *name;
        int rx, ry;
        TilePoint from, next;
        int boxZ;
        bool blocked;
    };
    // The box is centred on (3, 1) with half-extents rx, ry on level boxZ. The door covers only
    // (3, 1); the gate, with rx = 1, covers (2, 1) to (4, 1). Blocked cases either end in the box
    // or cross it.
    const Case cases[] = {
        {"door: into its cell", 0, 0, TilePoint(2, 1, 1), TilePoint(3, 1, 1), 1, true},
        {"door: stepping over it", 0, 0, TilePoint(2, 1, 1), TilePoint(4, 1, 1), 1, true},
        {"door: beside it", 0, 0, TilePoint(2, 2, 1), TilePoint(3, 2, 1), 1, false},
        {"door: other level", 0, 0, TilePoint(2, 1, 1), TilePoint(3, 1, 1), 2, false},
        {"gate: its side cell", 1, 0, TilePoint(1, 1, 1), TilePoint(2, 1, 1), 1, true},
        {"gate: across its line", 1, 0, TilePoint(3, 2, 1), TilePoint(3, 0, 1), 1, true},
        {"gate: far off", 1, 0, TilePoint(0, 2, 1), TilePoint(0, 1, 1), 1, false},
    };
    for (const Case &c : cases) {
        // Each case runs twice: once keeping the path when blocked, once giving it up.
        for (bool clearPath : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.name << (clearPath ? ", giving up" : ""));
            ped_->setPosition(c.from);
            ped_->setBaseSpeed(256);
            // Speed 99 is set only so the test can see it drop to 0 when the ped is blocked.
            ped_->setSpeed(99);
            ped_->path().assign({c.next});
            ped_->blockPathWith(blocker, clearPath, 3, 1, c.boxZ, c.rx, c.ry);
            EXPECT_EQ(ped_->doMove(100), !c.blocked);
            if (c.blocked) {
                EXPECT_EQ(ped_->position(), c.from);
                EXPECT_EQ(ped_->speed(), 0);
                // A blocked ped keeps its path unless the blocker was set with clearPath.
                EXPECT_EQ(ped_->path().empty(), clearPath);
                EXPECT_TRUE(ped_->isBlockedBy(blocker));
            } else {
                EXPECT_NE(ped_->position(), c.from);
                EXPECT_FALSE(ped_->isBlockedBy(blocker));
            }
        }
    }
    // A blocker that no longer blocks lets the ped through.
    blocker->setBlockerFlag(false);
    ped_->setPosition(TilePoint(2, 1, 1));
    ped_->path().assign({TilePoint(3, 1, 1)});
    ped_->blockPathWith(blocker, false, 3, 1, 1, 0, 0);
    EXPECT_TRUE(ped_->doMove(100));
}

} // namespace
