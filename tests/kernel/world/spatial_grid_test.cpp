/*
 * Checks SpatialGrid, which files each map object in every cell its box touches and answers
 * per-cell lists. Thing gives the grid objects with just a position and a size. cellsOf scans a
 * grid cell by cell to show where an object was filed. The tests cover where objects are filed and
 * cut at the map's edges, the order within a cell, and empty answers outside the grid. They also
 * check that clearing only the cells filled since the last clear leaves the same state as a new
 * grid.
 */
#include "kernel/world/spatial_grid.h"

#include <vector>

#include <gtest/gtest.h>

#include "kernel/world/shootable_movable_map_object.h"
#include "support/world_printers.h"

namespace {

using cx_knl::MapObject;
using cx_knl::ShootableMovableMapObject;
using cx_knl::SpatialGrid;
using cx_knl::TilePoint;
using cx_knl::WorldPoint;

// A minimal concrete movable object with no drawing or movement, used only for its position and
// size.
class Thing : public ShootableMovableMapObject {
  public:
    Thing(const WorldPoint &w, int sx, int sy, int sz)
        : ShootableMovableMapObject(1, nullptr, kNaturePed, 256) {
        setPosition(TilePoint(w));
        setSize(sx, sy, sz);
    }
    void draw(const cx_eng::Point2D &) override {}
    bool initMovementToDestination(cx_knl::Mission *, const TilePoint &) override { return false; }
    bool doMove(unsigned int) override { return false; }
};

struct Cell {
    int x, y, z;
    friend bool operator==(const Cell &, const Cell &) = default;
};

// Scans levels, then rows, then columns, so cells come out ordered by z, then y, then x, as the
// cases list them.
std::vector<Cell> cellsOf(const SpatialGrid &g, const MapObject *o) {
    std::vector<Cell> out;
    for (int z = 0; z < g.levels(); ++z) {
        for (int y = 0; y < g.height(); ++y) {
            for (int x = 0; x < g.width(); ++x) {
                for (const MapObject *p : g.objectsAt(x, y, z)) {
                    if (p == o) {
                        out.push_back({x, y, z});
                    }
                }
            }
        }
    }
    return out;
}

TEST(SpatialGridTest, FilesAnObjectInEveryCellItsBoxTouches) {
    struct Case {
        const char *name;
        WorldPoint at;
        int sx, sy, sz;
        std::vector<Cell> cells;
    };
    const Case cases[] = {
        {"inside one cell", {384, 384, 10}, 32, 32, 64, {{1, 1, 0}}},
        // The box reaches (w + s) / 256: an edge one unit further files the
        // next cell too.
        {"touches the next cell along x", {480, 384, 10}, 32, 32, 64, {{1, 1, 0}, {2, 1, 0}}},
        {"one unit short of the next cell", {479, 384, 10}, 32, 32, 64, {{1, 1, 0}}},
        {"spans two levels", {384, 384, 100}, 32, 32, 64, {{1, 1, 0}, {1, 1, 1}}},
        {"corner of four cells, z then y then x",
         {512, 512, 0},
         16,
         16,
         8,
         {{1, 1, 0}, {2, 1, 0}, {1, 2, 0}, {2, 2, 0}}},
        // Division truncates toward zero: a box hanging off the low edge
        // lands in cell 0 and a box past the far edge is cut to the map.
        {"hangs off the low edge", {10, 10, 0}, 32, 32, 8, {{0, 0, 0}}},
        {"past the far edge", {4 * 256 + 40, 384, 0}, 32, 32, 8, {}},
        {"taller than the map", {384, 384, 200}, 8, 8, 1000, {{1, 1, 1}, {1, 1, 2}}},
    };
    for (const Case &c : cases) {
        // A new 4 x 4 x 3 grid for each case, so cases do not share filings.
        SpatialGrid g(4, 4, 3);
        Thing t(c.at, c.sx, c.sy, c.sz);
        g.insert(&t);
        EXPECT_EQ(cellsOf(g, &t), c.cells) << c.name;
    }
}

TEST(SpatialGridTest, ListsKeepInsertionOrderAndOutsideIsEmpty) {
    SpatialGrid g(4, 4, 2);
    Thing a({384, 384, 0}, 8, 8, 8);
    Thing b({390, 390, 0}, 8, 8, 8);
    g.insert(&a);
    g.insert(&b);
    EXPECT_EQ(g.objectsAt(1, 1, 0), (SpatialGrid::ObjectList{&a, &b}));
    // Coordinates below 0 or at the grid's width, height or level count return an empty list, as
    // does any cell of a default-built grid.
    EXPECT_TRUE(g.objectsAt(-1, 1, 0).empty());
    EXPECT_TRUE(g.objectsAt(1, 4, 0).empty());
    EXPECT_TRUE(g.objectsAt(1, 1, 2).empty());
    EXPECT_TRUE(SpatialGrid().objectsAt(0, 0, 0).empty());
}

// Clearing visits only the cells filled since the last clear; it must leave
// the same grid as a full reset, tick after tick, as objects move.
TEST(SpatialGridTest, ClearingLastFillMatchesAFullReset) {
    // Object a moves across cells, up a level and back to its start, while b stays put. The last
    // point, 511 with size 40, straddles four cells.
    const WorldPoint path[] = {{100, 100, 0},   {600, 100, 0}, {600, 700, 130},
                               {1000, 1000, 0}, {100, 100, 0}, {511, 511, 127}};
    SpatialGrid reused(4, 4, 2);
    Thing a({0, 0, 0}, 40, 40, 64);
    Thing b({900, 200, 0}, 40, 40, 64);
    for (const WorldPoint &p : path) {
        a.setPosition(TilePoint(p));
        // The reused grid is cleared and refilled each tick, then compared cell by cell with a new
        // grid.
        reused.clear();
        reused.insert(&a);
        reused.insert(&b);
        SpatialGrid fresh(4, 4, 2);
        fresh.insert(&a);
        fresh.insert(&b);
        for (int z = 0; z < 2; ++z) {
            for (int y = 0; y < 4; ++y) {
                for (int x = 0; x < 4; ++x) {
                    EXPECT_EQ(reused.objectsAt(x, y, z), fresh.objectsAt(x, y, z))
                        << x << "," << y << "," << z;
                }
            }
        }
        // usedCells is compared too, so a clear must also reset the grid's record of which cells
        // it filled.
        EXPECT_EQ(reused.usedCells(), fresh.usedCells());
    }
}

} // namespace
