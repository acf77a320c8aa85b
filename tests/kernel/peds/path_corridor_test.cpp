// Searches over regions without loops, where the search labels corridors in
// one go: the tiles of every walk are the only shortest walk there is, with
// starts and goals inside corridors, at dead ends and on ramps, and a gate
// that closes a loop makes the search give that up.

#include <algorithm>
#include <cstdint>
#include <deque>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/missions/mission.h"
#include "kernel/peds/ped_instance.h"
#include "kernel/world/door.h"
#include "kernel/world/navigation_index.h"
#include "support/ascii_map.h"
#include "support/hard_maps.h"
#include "support/scene.h"
#include "support/world_printers.h"

namespace path_corridor_test {
namespace {

using cx_knl::FloodNode;
using cx_knl::FloodSearch;
using cx_knl::Mission;
using cx_knl::PedInstance;
using cx_knl::TilePoint;
using cx_test::AsciiMap;
using cx_test::Scene;

// The cells of a shortest walk from `from` to `to` over the cells' exits
// through walkable cells, `from` left out; empty when there is none.
// Written from the graph's description alone: a breadth-first walk.
std::vector<TilePoint> shortestWalk(const Mission &mission, const TilePoint &from,
                                    const TilePoint &to) {
    const cx_knl::Grid<FloodNode> &grid = mission.floodGrid();
    const size_t start = grid.index(from.tx, from.ty, from.tz);
    const size_t goal = grid.index(to.tx, to.ty, to.tz);
    std::vector<int64_t> parent(grid.size(), -1);
    parent[start] = static_cast<int64_t>(start);
    std::deque<size_t> queue{start};
    const size_t plane = static_cast<size_t>(grid.width()) * grid.height();
    while (!queue.empty() && parent[goal] < 0) {
        const size_t cell = queue.front();
        queue.pop_front();
        const int z = static_cast<int>(cell / plane);
        const int y = static_cast<int>(cell % plane / grid.width());
        const int x = static_cast<int>(cell % grid.width());
        const uint16_t exits = cx_knl::navExitMask(grid.cells()[cell]);
        for (int k = 0; k < cx_knl::kNavSteps; ++k) {
            const cx_knl::NavStep &s = cx_knl::kNavStepTable[k];
            if ((exits & (1u << k)) == 0 || !grid.contains(x + s.dx, y + s.dy, z + s.dz)) {
                continue;
            }
            const size_t next = grid.index(x + s.dx, y + s.dy, z + s.dz);
            if (parent[next] >= 0 ||
                (next != goal && (grid.cells()[next].flags & FloodNode::kFlagWalkable) == 0)) {
                continue;
            }
            parent[next] = static_cast<int64_t>(cell);
            queue.push_back(next);
        }
    }
    std::vector<TilePoint> walk;
    for (size_t cell = goal; parent[goal] >= 0 && cell != start;
         cell = static_cast<size_t>(parent[cell])) {
        walk.emplace_back(static_cast<int>(cell % grid.width()),
                          static_cast<int>(cell % plane / grid.width()),
                          static_cast<int>(cell / plane), 128, 128, 0);
    }
    std::reverse(walk.begin(), walk.end());
    return walk;
}

// The tiles the search and the tile walk give, and the search's work and
// cells labelled.
struct Searched {
    bool found = false;
    std::vector<TilePoint> tiles;
    size_t work = 0;
    size_t cells = 0;
};

Searched search(Mission &mission, PedInstance &walker, const TilePoint &from, const TilePoint &to) {
    Searched s;
    walker.setPosition(from);
    FloodNode *scratch = mission.floodWorkGrid().cells().data();
    const size_t before = mission.floodSearch().work();
    s.found = walker.floodMap(&mission, to);
    s.work = mission.floodSearch().work() - before;
    s.cells = mission.floodSearch().expanded();
    if (s.found) {
        walker.createPath(&mission, scratch, s.tiles);
    }
    mission.floodSearch().wipe(scratch);
    return s;
}

// On maps without loops, a maze with ramps up and down along some of its
// corridors and one winding corridor, walks between random cells (inside
// corridors, at dead ends, on ramps and raised floors) come out as the only
// shortest walk, and the searches went along the corridors without the
// open list for most cells.
TEST(PathCorridors, WalksWithoutLoopsAreTheOnlyShortestWalk) {
    struct Kind {
        const char *name;
        AsciiMap map;
    };
    const Kind kinds[] = {
        {"maze with ramps", cx_test::corridorMaze(31, 6).asciiMapWithRamps()},
        {"winding corridor", cx_test::windingCorridor(31).asciiMap()},
    };
    std::mt19937 random(4401);
    for (const Kind &kind : kinds) {
        SCOPED_TRACE(kind.name);
        Scene scene(kind.map);
        PedInstance *walker =
            scene.addPed(PedInstance::kPedTypeCivilian, TilePoint(1, 1, 1, 128, 128));
        ASSERT_TRUE(scene.buildNavigation());
        Mission &mission = scene.mission();
        const std::vector<TilePoint> cells = cx_test::walkableCells(mission);
        ASSERT_GT(cells.size(), 200u);
        size_t work = 0;
        size_t labelled = 0;
        int raised = 0;
        for (int route = 0; route < 300; ++route) {
            TilePoint from = cells[random() % cells.size()];
            TilePoint to = cells[random() % cells.size()];
            if (from == to) {
                continue;
            }
            to.ox = static_cast<int>(random() % 256);
            to.oy = static_cast<int>(random() % 256);
            SCOPED_TRACE("from " + testing::PrintToString(from) + " to " +
                         testing::PrintToString(to));
            const std::vector<TilePoint> expected = shortestWalk(mission, from, to);
            ASSERT_FALSE(expected.empty());
            const Searched got = search(mission, *walker, from, to);
            ASSERT_TRUE(got.found);
            ASSERT_EQ(got.tiles, expected) << scene.drawPaths(from.tz, expected, got.tiles);
            work += got.work;
            labelled += got.cells;
            raised += std::any_of(expected.begin(), expected.end(),
                                  [](const TilePoint &p) { return p.tz == 2; })
                          ? 1
                          : 0;
            walker->setPosition(from);
            ASSERT_TRUE(walker->initMovementToDestination(&mission, to));
            EXPECT_EQ(walker->path().back().tx, to.tx);
            EXPECT_EQ(walker->path().back().ty, to.ty);
            walker->clearDestination();
            for (const FloodNode &n : mission.floodWorkGrid().cells()) {
                ASSERT_EQ(n, FloodNode{}) << "the search left marks in the scratch grid";
            }
        }
        // Most cells were labelled along corridors, at half the work of a
        // cell off the open list.
        EXPECT_LT(work, labelled * 3);
        if (std::string(kind.name) == "maze with ramps") {
            EXPECT_GT(raised, 20) << "too few walks went over a raised floor";
        }
    }
}

// A ring of one-cell corridors closed by a gate, seen from above:
//
//   XXXXXXX
//   X.....X     The gate stands in (1, 5), between the goal at (1, 4) and
//   X.XXX.X     the start at (1, 6). Shut, the ring is one long corridor
//   X.XXX.X     and the walk goes 22 steps round it; open, the ring is a
//   X.XXX.X     loop and the walk is the 2 steps through the gate. A search
//   X.XXX.X     from the goal meets the long way first, so a search that
//   X.XXX.X     took the open ring for a region without loops would label
//   X.XXX.X     the start from it.
//   X.XXX.X
//   X.....X
//   XXXXXXX
TEST(PathCorridors, AGateThatClosesALoopIsSearchedAsALoop) {
    std::vector<std::string> walls = {"XXXXXXX", "X.....X"};
    for (int i = 0; i < 7; ++i) {
        walls.push_back("X.XXX.X");
    }
    walls.push_back("X.....X");
    walls.push_back("XXXXXXX");
    const std::vector<std::string> floor(walls.size(), "#######");
    const std::vector<std::string> air(walls.size(), ".......");
    Scene scene(AsciiMap(AsciiMap::Levels{floor, walls, air}));
    const TilePoint start(1, 6, 1, 128, 128);
    const TilePoint goal(1, 4, 1, 128, 128);
    PedInstance *walker = scene.addPed(PedInstance::kPedTypeCivilian, start);
    cx_knl::LargeDoor *gate = scene.addGate(TilePoint(1, 5, 1));
    ASSERT_TRUE(scene.buildNavigation());
    Mission &mission = scene.mission();

    // Gates start shut: the first search is over the ring as the build left
    // it. An opening gate only joins labels, so the search cannot tell a
    // loop from none afterwards; a shutting one has the labels made afresh
    // before the next search, which learns the ring has no loop again.
    struct Step {
        cx_knl::Static::StateDoors state;
        bool change;
        size_t steps;
        // Whether the search may take the corridors in one go.
        bool withoutLoops;
    };
    const Step steps[] = {{cx_knl::Static::kStateDoorsClosed, false, 22, true},
                          {cx_knl::Static::kStateDoorsOpen, true, 2, false},
                          {cx_knl::Static::kStateDoorsClosed, true, 22, true},
                          {cx_knl::Static::kStateDoorsOpen, true, 2, false}};
    for (const Step &step : steps) {
        SCOPED_TRACE("gate state " + std::to_string(step.state));
        if (step.change) {
            gate->setStateTo(step.state);
        }
        const Searched got = search(mission, *walker, start, goal);
        ASSERT_TRUE(got.found);
        EXPECT_EQ(got.tiles, shortestWalk(mission, start, goal))
            << scene.drawPaths(1, shortestWalk(mission, start, goal), got.tiles);
        EXPECT_EQ(got.tiles.size(), step.steps);
        // Along the corridor the labels cost half a cell off the open list.
        EXPECT_EQ(got.work < got.cells * FloodSearch::kExpandWork, step.withoutLoops);
        walker->setPosition(start);
        ASSERT_TRUE(walker->initMovementToDestination(&mission, goal));
        walker->clearDestination();
    }

    // A ped standing in the shut gate, on a cell it may not stand on, still
    // finds its way out along the corridor.
    gate->setStateTo(cx_knl::Static::kStateDoorsClosed);
    const Searched out = search(mission, *walker, TilePoint(1, 5, 1, 128, 128), start);
    ASSERT_TRUE(out.found);
    EXPECT_EQ(out.tiles, std::vector<TilePoint>{TilePoint(1, 6, 1, 128, 128, 0)});
}

} // namespace
} // namespace path_corridor_test
