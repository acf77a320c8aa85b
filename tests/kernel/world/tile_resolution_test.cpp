/*
 * Tests how the mission turns a clicked or aimed tile point into a usable one. It covers
 * corrections and projections for the four ramp directions, clicks on floors and ramps, the
 * nearest walkable level of a column, heights off slopes, shootable tiles, and neighbouring slopes
 * that catch a ray. Maps are drawn as lists of levels, each a list of rows. The Resolution helper
 * builds a Scene from the drawing, places civilians at any seeds, then builds navigation. Tests
 * can also mark cells walkable by hand in the flood grid. Functions that take a point by reference
 * leave it unchanged when they report failure.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/missions/mission.h"
#include "kernel/peds/ped_instance.h"
#include "support/ascii_map.h"
#include "support/scene.h"
#include "support/world_printers.h"

namespace {

using cx_knl::FloodNode;
using cx_knl::Mission;
using cx_knl::PedInstance;
using cx_knl::TilePoint;
using cx_test::AsciiMap;
using Levels = std::vector<std::vector<std::string>>;

// The point returned when no point is found.
const TilePoint kNoPoint(-1, 0, 0);

// A mission on a drawn map; its graph is built from the given seeds, or left
// empty so that a test can mark the walkable cells itself.
class Resolution {
  public:
    // The peds are placed before buildNavigation, so the graph is built from their cells.
    explicit Resolution(Levels levels, const std::vector<TilePoint> &seeds = {})
        : scene_(AsciiMap(std::move(levels))) {
        for (const TilePoint &s : seeds) {
            scene_.addPed(PedInstance::kPedTypeCivilian, s);
        }
        scene_.buildNavigation();
    }

    // Overwrites the whole flags field of the cell with the value these tests use for a walkable
    // cell, replacing whatever navigation set.
    void setWalkable(int x, int y, int z) { mission().floodGrid().at(x, y, z).flags = 0x48; }
    Mission &mission() { return scene_.mission(); }

  private:
    cx_test::Scene scene_;
};

// Each case fills a 2 by 2 ramp, makes cell (0,0) walkable and, when asked, its east and south
// neighbours too. It then checks one correction. Rising north adds 86 to x and sets y to 85: x 200
// becomes 286, which wraps into the east cell as 30. Rising south and rising east add 100 to both
// offsets: y 200 becomes 44 in the south cell. Rising west sets x to 85 and adds 86 to y.
TEST(TileResolution, SlopeCorrections) {
    enum Kind { kSN, kNS, kEW, kWE };
    struct Case {
        const char *name;
        char slope;
        Kind kind;
        bool neighbourWalkable;
        int ox, oy;
        TilePoint expected;
    };
    const Case cases[] = {
        {"rising north, inside", 'n', kSN, true, 100, 0, {0, 0, 0, 186, 85}},
        {"rising north, into the east cell", 'n', kSN, true, 200, 0, {1, 0, 0, 30, 85}},
        {"rising north, east cell not walkable", 'n', kSN, false, 200, 0, kNoPoint},
        {"rising south, inside", 's', kNS, true, 50, 100, {0, 0, 0, 150, 200}},
        {"rising south, into the east cell", 's', kNS, true, 200, 100, {1, 0, 0, 44, 200}},
        {"rising south, far half", 's', kNS, true, 50, 200, kNoPoint},
        {"rising east, inside", 'e', kEW, true, 100, 100, {0, 0, 0, 200, 200}},
        {"rising east, into the south cell", 'e', kEW, true, 100, 200, {0, 1, 0, 200, 44}},
        {"rising east, far half", 'e', kEW, true, 200, 10, kNoPoint},
        {"rising west, inside", 'w', kWE, true, 0, 100, {0, 0, 0, 85, 186}},
        {"rising west, into the south cell", 'w', kWE, true, 0, 200, {0, 1, 0, 85, 30}},
        {"rising west, south cell not walkable", 'w', kWE, false, 0, 200, kNoPoint},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string row(2, c.slope);
        Resolution r({{row, row}, {"..", ".."}});
        // Cell (0,0) is always walkable. Only the neighbours depend on the case, so a failure can
        // come only from the move into a neighbour that is not walkable.
        r.setWalkable(0, 0, 0);
        if (c.neighbourWalkable) {
            r.setWalkable(1, 0, 0);
            r.setWalkable(0, 1, 0);
        }
        const TilePoint q(0, 0, 0, c.ox, c.oy);
        Mission &m = r.mission();
        // All four corrections are computed, but only the one matching the case's ramp is checked.
        const TilePoint results[] = {m.adjustForSlopeSN(q), m.adjustForSlopeNS(q),
                                     m.adjustForSlopeEW(q), m.adjustForSlopeWE(q)};
        EXPECT_EQ(results[c.kind], c.expected);
        // The general entry point must pick the same correction from the tile index as the direct
        // call.
        EXPECT_EQ(m.adjustPositionForSurface(q, m.getTileIndex(q)), c.expected);
    }
}

// Each projection lowers the point by one level and shifts both offsets by the same amount: 20 for
// SN and WE, and 56 for NS and EW. Each direction also has a point for which no projection is
// found.
TEST(TileResolution, ProjectionsOntoASlope) {
    Resolution r({{"#"}, {"."}});
    Mission &m = r.mission();
    EXPECT_EQ(m.projectOntoSlopeSN(TilePoint(2, 3, 1, 100, 60), 0), TilePoint(2, 3, 0, 80, 40));
    EXPECT_EQ(m.projectOntoSlopeSN(TilePoint(2, 3, 1, 10, 60), 0), kNoPoint);
    EXPECT_EQ(m.projectOntoSlopeNS(TilePoint(2, 3, 1, 100, 200), 0), TilePoint(2, 3, 0, 44, 144));
    EXPECT_EQ(m.projectOntoSlopeNS(TilePoint(2, 3, 1, 100, 100), 0), kNoPoint);
    EXPECT_EQ(m.projectOntoSlopeEW(TilePoint(2, 3, 1, 200, 100), 0), TilePoint(2, 3, 0, 144, 44));
    EXPECT_EQ(m.projectOntoSlopeEW(TilePoint(2, 3, 1, 200, 10), 0), kNoPoint);
    EXPECT_EQ(m.projectOntoSlopeWE(TilePoint(2, 3, 1, 60, 100), 0), TilePoint(2, 3, 0, 40, 80));
    EXPECT_EQ(m.projectOntoSlopeWE(TilePoint(2, 3, 1, 60, 10), 0), kNoPoint);
}

// The floor is level 0 and the seed ped stands on level 1. A click on the floor is raised to level
// 1 with its offsets kept. Columns off the map are not found, and the point is left as it was.
TEST(TileResolution, ClickOnAFloorFindsTheCellAboveIt) {
    Resolution r({{"####", "####", "####", "####"},
                  {"....", "....", "....", "...."},
                  {"....", "....", "....", "...."}},
                 {{1, 1, 1}});
    struct Case {
        TilePoint click;
        bool found;
        TilePoint expected;
    };
    const Case cases[] = {
        {{0, 0, 0, 50, 60}, true, {0, 0, 1, 50, 60}},
        {{2, 3, 0, 10, 20}, true, {2, 3, 1, 10, 20}},
        {{-3, 0, 0, 10, 20}, false, {-3, 0, 0, 10, 20}},
        {{9, 0, 0, 10, 20}, false, {9, 0, 0, 10, 20}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.click));
        TilePoint p = c.click;
        EXPECT_EQ(r.mission().findReachableTileFromBase(p), c.found);
        EXPECT_EQ(p, c.expected);
    }
}

// A click over a ramp lands on the ramp's surface: projected from the level
// above when that fits, else corrected on the ramp's own level, where the
// corrected point may move into the next cell of the ramp.
TEST(TileResolution, ClickOnARampFindsItsSurface) {
    struct Case {
        const char *name;
        char slope;
        TilePoint click;
        bool found;
        TilePoint expected;
    };
    const Case cases[] = {
        {"rising north, projected from above", 'n', {1, 1, 0, 100, 60}, true, {1, 1, 0, 80, 40}},
        {"rising north, corrected on its level",
         'n',
         {1, 1, 0, 10, 120},
         true,
         {0, 0, 0, 141, 250}},
        {"rising south, corrected on its level",
         's',
         {1, 1, 0, 10, 200},
         true,
         {0, 1, 0, 210, 144}},
        {"rising south, met on its far half", 's', {1, 1, 0, 10, 100}, false, {1, 1, 0, 10, 100}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string ramp(3, c.slope);
        // Every cell of the 3 by 3 ramp is made walkable, so a correction can move into any
        // neighbour.
        Resolution r({{ramp, ramp, ramp}, {"...", "...", "..."}});
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < 3; ++x) {
                r.setWalkable(x, y, 0);
            }
        }
        TilePoint p = c.click;
        EXPECT_EQ(r.mission().findReachableTileFromBase(p), c.found);
        EXPECT_EQ(p, c.expected);
    }
}

// Column 1 is walkable on levels 1 and 3, and column 0 only on level 4. Starting from level 2,
// both levels are one away, and the answer is 3, so a tie goes to the level above. A start above
// the map, at level 9, still finds 3. Column 2 has no walkable level, so it keeps its level. The
// offsets always stay at 7, 8, 9.
TEST(TileResolution, ClosestWalkableLevelOfAColumn) {
    Resolution r({{"###"}, {"..."}, {"..."}, {"..."}, {"..."}});
    for (int z : {1, 3}) {
        r.setWalkable(1, 0, z);
    }
    r.setWalkable(0, 0, 4);
    struct Case {
        int x, y, z;
        bool found;
        int answer;
    };
    const Case cases[] = {
        {1, 0, 2, true, 3}, {1, 0, 0, true, 1},  {1, 0, 1, true, 1}, {1, 0, 4, true, 3},
        {0, 0, 0, true, 4}, {2, 0, 2, false, 2}, {1, 0, 9, true, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << "," << c.z);
        TilePoint p(c.x, c.y, c.z, 7, 8, 9);
        EXPECT_EQ(r.mission().getWalkableClosestByZ(p), c.found);
        EXPECT_EQ(p, TilePoint(c.x, c.y, c.answer, 7, 8, 9));
    }
}

TEST(TileResolution, ClosestWalkableLevelBesideTheMapIsNotFound) {
    // Walkable cells at the start of every row: a column just past the end of
    // a row, or just before its start, must not read them.
    Resolution r({{"##", "##", "##"}, {"..", "..", ".."}});
    for (int y = 0; y < 3; ++y) {
        r.setWalkable(0, y, 1);
        r.setWalkable(1, y, 1);
    }
    // Each start lies one step past an edge of the 2 by 3 map, or past its far corner.
    const TilePoint outside[] = {{2, 0, 1}, {-1, 1, 1}, {0, 3, 1}, {0, -1, 1}, {2, 2, 1}};
    for (const TilePoint &start : outside) {
        SCOPED_TRACE(testing::PrintToString(start));
        TilePoint p = start;
        EXPECT_FALSE(r.mission().getWalkableClosestByZ(p));
        EXPECT_EQ(p, start);
    }
}

// The X cells sit in the middle of levels 0 and 2. On an empty cell, q is unchanged and the aimed
// point's height becomes 0. A solid cell moves q to (2,2,3) near the centre, or to (2,1,2,129,130)
// at the far edge, where the height becomes 2. The aimed point keeps its cell.
TEST(TileResolution, HeightOfAnAimedPointOffASlope) {
    Resolution r({{"...", ".X.", "..."},
                  {"...", "...", "..."},
                  {"...", ".X.", "..."},
                  {"...", "...", "..."}});
    struct Case {
        const char *name;
        TilePoint q;
        TilePoint out;
        TilePoint expectedQ;
        int expectedOz;
    };
    const Case cases[] = {
        {"empty cell", {1, 1, 1, 100, 100}, {1, 1, 0, 100, 100, 9}, {1, 1, 1, 100, 100}, 0},
        {"solid cell near the centre",
         {1, 1, 2, 100, 100},
         {1, 1, 0, 100, 100},
         {2, 2, 3, 100, 100},
         0},
        {"solid cell at the far edge",
         {1, 1, 2, 255, 0},
         {1, 1, 0, 255, 0},
         {2, 1, 2, 129, 130},
         2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TilePoint q = c.q;
        TilePoint out = c.out;
        r.mission().finalizeDefault(q, out);
        EXPECT_EQ(q, c.expectedQ);
        EXPECT_EQ(out.oz, c.expectedOz);
        EXPECT_EQ(out.tx, c.out.tx) << "the clicked point keeps its cell";
    }
}

// An all-empty map gives no tile. A floor raises the click one level. A slope keeps the click on
// its own level and sets the height to 100. A wall two levels up does not stop the floor on level
// 1 being found.
TEST(TileResolution, ShootableTile) {
    struct Case {
        const char *name;
        std::vector<std::vector<std::string>> levels;
        TilePoint click;
        bool found;
        TilePoint expected;
    };
    const Case cases[] = {
        {"only empty cells", {{"..", ".."}}, {0, 0, 0, 100, 100}, false, {0, 0, 0, 100, 100}},
        {"a floor", {{"##", "##"}, {"..", ".."}}, {1, 0, 0, 40, 50}, true, {1, 0, 1, 40, 50}},
        {"a slope rising east",
         {{"ee", "ee"}, {"..", ".."}},
         {0, 1, 0, 200, 100},
         true,
         {0, 1, 0, 200, 100, 100}},
        {"a wall in front of the floor",
         {{"##", "##"}, {"..", ".."}, {"W.", ".."}},
         {0, 0, 0, 10, 10},
         true,
         {0, 0, 1, 10, 10}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Resolution r(c.levels);
        TilePoint p = c.click;
        EXPECT_EQ(r.mission().findShootableTileFromBase(p), c.found);
        EXPECT_EQ(p, c.expected);
    }
}

// Aimed at the low edge of a slope, the ray meets the slope's neighbour; aimed
// at an empty cell beside a slope, the slope catches it. The point lies on
// the slope's surface.
TEST(TileResolution, AimAtASlopeFindsItsNeighbourWhereTheRayMeetsIt) {
    struct Case {
        const char *name;
        Levels levels;
        TilePoint click;
        TilePoint expected;
    };
    const Case cases[] = {
        {"rising north, into the west cell",
         {{"nn", "nn"}, {"..", ".."}},
         {1, 0, 0, 10, 90},
         {0, 0, 0, 236, 60, 97}},
        {"rising south, into the west cell",
         {{"ss", "ss"}, {"..", ".."}},
         {1, 0, 0, 0, 130},
         {0, 0, 0, 130, 4, 2}},
        {"rising west, into the north cell",
         {{"ww", "ww"}, {"..", ".."}},
         {0, 1, 0, 90, 10},
         {0, 0, 0, 60, 236, 97}},
        {"an empty cell east of a slope rising west",
         {{"w.", "w."}, {"..", ".."}},
         {1, 0, 0, 10, 200},
         {0, 0, 0, 177, 112, 39}},
        {"an empty cell south of a slope rising north",
         {{"n.", ".."}, {"..", ".."}},
         {0, 1, 0, 100, 10},
         {0, 0, 0, 12, 177, 39}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Resolution r(c.levels);
        TilePoint p = c.click;
        // Every case finds a tile, and each lands in a different cell from the click, with the
        // height set on the slope.
        EXPECT_TRUE(r.mission().findShootableTileFromBase(p));
        EXPECT_EQ(p, c.expected);
    }
}

// Cell and offsets are passed by reference and change only on success. The first call fails and
// leaves x at 1. The second call moves from cell (2,0) to (1,0), with new offsets 177 and 112.
TEST(TileResolution, NeighbourSlopesCatchARayThatMissesItsCell) {
    Resolution r(Levels{{".w", ".."}, {"..", ".."}});
    int x = 1, y = 1, ox = 10, oy = 100;
    // The north cell rises west: v = 10, new offsets (6, 353) fall outside the tile.
    EXPECT_FALSE(r.mission().tryNeighbourAdjustments(x, y, 0, ox, oy));
    EXPECT_EQ(x, 1);
    x = 2;
    y = 0;
    ox = 10;
    oy = 200;
    // The west cell rises west: v = 266, new offsets (177, 200 - 88).
    EXPECT_TRUE(r.mission().tryNeighbourAdjustments(x, y, 0, ox, oy));
    EXPECT_EQ(TilePoint(x, y, 0, ox, oy), TilePoint(1, 0, 0, 177, 112));
}

} // namespace
