// The path search against plain reachability over the cells' own exits, on
// random walled maps with slopes and steps, on rooms, obstacles, mazes and
// winding corridors and on the synthetic missions, and every leg of every
// path, however short, checked cell by cell.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/missions/mission.h"
#include "kernel/peds/ped_instance.h"
#include "kernel/world/door.h"
#include "support/ascii_map.h"
#include "support/fake_system.h"
#include "support/hard_maps.h"
#include "support/scene.h"
#include "support/synthetic_dataset.h"
#include "support/world_printers.h"

namespace path_reachability_test {
namespace {

using cx_knl::FloodNode;
using cx_knl::Mission;
using cx_knl::PedInstance;
using cx_knl::TilePoint;
using cx_test::AsciiMap;
using cx_test::Scene;

struct Cell {
    int x, y, z;
};

// Steps of the shortest walk from `from` to `to` over the exits each cell
// gives, through walkable cells only (the goal itself may be any cell); -1
// when there is none. Written from the graph's description alone.
int plainSteps(const Mission &mission, Cell from, Cell to) {
    const cx_knl::Grid<FloodNode> &grid = mission.floodGrid();
    if (from.x == to.x && from.y == to.y && from.z == to.z) {
        return 0;
    }
    std::vector<int> dist(grid.size(), -1);
    std::deque<Cell> queue{from};
    dist[grid.index(from.x, from.y, from.z)] = 0;
    // Up S, E, N, W, down S, E, N, W, then the level's eight.
    const int level[4][2] = {{0, 1}, {1, 0}, {0, -1}, {-1, 0}};
    const int same[8][2] = {{0, 1}, {1, 1}, {1, 0}, {1, -1}, {0, -1}, {-1, -1}, {-1, 0}, {-1, 1}};
    while (!queue.empty()) {
        const Cell c = queue.front();
        queue.pop_front();
        const FloodNode &node = grid.at(c.x, c.y, c.z);
        const int d = dist[grid.index(c.x, c.y, c.z)];
        std::vector<Cell> next;
        for (int i = 0; i < 4; ++i) {
            if ((node.dirUp & (1 << (2 * i))) != 0) {
                next.push_back({c.x + level[i][0], c.y + level[i][1], c.z + 1});
            }
            if ((node.dirDown & (1 << (2 * i))) != 0) {
                next.push_back({c.x + level[i][0], c.y + level[i][1], c.z - 1});
            }
        }
        for (int i = 0; i < 8; ++i) {
            if ((node.dirSame & (1 << i)) != 0) {
                next.push_back({c.x + same[i][0], c.y + same[i][1], c.z});
            }
        }
        for (const Cell &n : next) {
            if (!grid.contains(n.x, n.y, n.z)) {
                continue;
            }
            const size_t i = grid.index(n.x, n.y, n.z);
            if (dist[i] >= 0) {
                continue;
            }
            if (n.x == to.x && n.y == to.y && n.z == to.z) {
                return d + 1;
            }
            if ((grid.cells()[i].flags & FloodNode::kFlagWalkable) != 0) {
                dist[i] = d + 1;
                queue.push_back(n);
            }
        }
    }
    return -1;
}

// a / b with b > 0, compared exactly.
struct Ratio {
    int64_t num;
    int64_t den;
    friend bool operator<(const Ratio &l, const Ratio &r) { return l.num * r.den < r.num * l.den; }
};

// Whether the segment a-b, its ends left out, meets the closed square of
// cell (cx, cy), touching a corner included; a segment that runs along a
// border is only in the cells its points are in.
bool legMeetsCell(int64_t ax, int64_t ay, int64_t bx, int64_t by, int64_t cx, int64_t cy) {
    Ratio lo{0, 1};
    Ratio hi{1, 1};
    bool loOpen = true;
    bool hiOpen = true;
    const int64_t a[2] = {ax, ay};
    const int64_t d[2] = {bx - ax, by - ay};
    const int64_t c[2] = {cx * 256, cy * 256};
    for (int axis = 0; axis < 2; ++axis) {
        if (d[axis] == 0) {
            if (a[axis] < c[axis] || a[axis] >= c[axis] + 256) {
                return false;
            }
            continue;
        }
        Ratio t0{c[axis] - a[axis], d[axis]};
        Ratio t1{c[axis] + 256 - a[axis], d[axis]};
        if (d[axis] < 0) {
            t0 = {-t0.num, -t0.den};
            t1 = {-t1.num, -t1.den};
            std::swap(t0, t1);
        }
        if (lo < t0) {
            lo = t0;
            loOpen = false;
        }
        if (t1 < hi) {
            hi = t1;
            hiOpen = false;
        }
    }
    if (hi < lo) {
        return false;
    }
    const bool point = !(lo < hi);
    return !(point && (loOpen || hiOpen));
}

bool flatWalkable(Mission &mission, int x, int y, int z) {
    const cx_knl::SurfaceType s = mission.surfaceAt(x, y, z);
    return mission.isTileWalkable(x, y, z) && !(s >= 1 && s <= 4);
}

bool onSlope(Scene &scene, const TilePoint &p) {
    const cx_eng::Tile *tile = scene.map().getTileAt(p);
    return tile != nullptr && tile->type() >= 1 && tile->type() <= 4;
}

// Every leg of the ped's path on one level between flat points meets only
// walkable flat cells, including the cells whose corner it passes.
void expectLegsOnWalkableCells(Scene &scene, const PedInstance &ped, TilePoint from) {
    for (const TilePoint &to : ped.path()) {
        const TilePoint leg = from;
        from = to;
        if (leg.tz != to.tz || onSlope(scene, leg) || onSlope(scene, to)) {
            continue;
        }
        const cx_knl::WorldPoint a(leg);
        const cx_knl::WorldPoint b(to);
        const int64_t x0 = std::min(a.x, b.x) / 256 - 1;
        const int64_t x1 = std::max(a.x, b.x) / 256 + 1;
        const int64_t y0 = std::min(a.y, b.y) / 256 - 1;
        const int64_t y1 = std::max(a.y, b.y) / 256 + 1;
        for (int64_t cy = y0; cy <= y1; ++cy) {
            for (int64_t cx = x0; cx <= x1; ++cx) {
                const bool end =
                    (cx == a.x / 256 && cy == a.y / 256) || (cx == b.x / 256 && cy == b.y / 256);
                if (!end && !legMeetsCell(a.x, a.y, b.x, b.y, cx, cy)) {
                    continue;
                }
                ASSERT_TRUE(flatWalkable(scene.mission(), static_cast<int>(cx),
                                         static_cast<int>(cy), to.tz))
                    << "leg " << testing::PrintToString(leg) << " to " << testing::PrintToString(to)
                    << " meets cell " << cx << "," << cy
                    << scene.drawPaths(to.tz, {}, {ped.path().begin(), ped.path().end()});
            }
        }
    }
}

std::vector<Cell> walkableCells(const Mission &mission) {
    std::vector<Cell> cells;
    for (const TilePoint &p : cx_test::walkableCells(mission)) {
        cells.push_back({p.tx, p.ty, p.tz});
    }
    return cells;
}

struct RouteCounts {
    int reachable = 0;
    int unreachable = 0;
    // Reachable one way only.
    int oneWay = 0;
};

// The search from `start` to `dest` finds a path exactly when plain
// reachability says there is one, with as many steps, and its legs keep to
// walkable cells.
void checkRoute(Scene &scene, PedInstance &walker, const TilePoint &start, const TilePoint &dest,
                RouteCounts &counts) {
    Mission &mission = scene.mission();
    const Cell from{start.tx, start.ty, start.tz};
    const Cell to{dest.tx, dest.ty, dest.tz};
    const int steps = plainSteps(mission, from, to);
    SCOPED_TRACE("from " + testing::PrintToString(start) + " to " + testing::PrintToString(dest));
    if (steps > 0 && plainSteps(mission, to, from) < 0) {
        ++counts.oneWay;
    }
    ++(steps >= 0 ? counts.reachable : counts.unreachable);

    walker.setPosition(start);
    if (steps > 0) {
        ASSERT_TRUE(walker.floodMap(&mission, dest));
        std::vector<TilePoint> tiles;
        walker.createPath(&mission, mission.floodWorkGrid().cells().data(), tiles);
        mission.floodSearch().wipe(mission.floodWorkGrid().cells().data());
        EXPECT_EQ(static_cast<int>(tiles.size()), steps);
    }
    ASSERT_EQ(walker.initMovementToDestination(&mission, dest), steps >= 0);
    expectLegsOnWalkableCells(scene, walker, start);
    for (const FloodNode &n : mission.floodWorkGrid().cells()) {
        ASSERT_EQ(n, FloodNode{}) << "the search left marks in the scratch grid";
    }
}

// From the middle of cell `from` to a random point of cell `to`.
void checkRoute(Scene &scene, PedInstance &walker, Cell from, Cell to, std::mt19937 &random,
                RouteCounts &counts) {
    const TilePoint start(from.x, from.y, from.z, 128, 128);
    const TilePoint dest(to.x, to.y, to.z, static_cast<int>(random() % 256),
                         static_cast<int>(random() % 256));
    checkRoute(scene, walker, start, dest, counts);
}

// A random map of four levels: floor at level 0; walls, raised floors,
// slopes and step tiles at levels 1 and 2; air on top.
AsciiMap randomMap(std::mt19937 &random, int side) {
    const auto level = [&](const std::string &kinds) {
        std::vector<std::string> rows(static_cast<size_t>(side), std::string(side, '.'));
        for (std::string &row : rows) {
            for (char &c : row) {
                c = kinds[random() % kinds.size()];
            }
        }
        return rows;
    };
    return AsciiMap(AsciiMap::Levels{
        std::vector<std::string>(static_cast<size_t>(side), std::string(side, '#')),
        level("..........XXX###nsew<^"),
        level("..................X#nsew<^"),
        std::vector<std::string>(static_cast<size_t>(side), std::string(side, '.')),
    });
}

// Ten civilians at random on the first two floors of a 20 x 20 random map.
void addWalkers(Scene &scene, std::mt19937 &random) {
    for (int i = 0; i < 10; ++i) {
        scene.addPed(PedInstance::kPedTypeCivilian,
                     TilePoint(static_cast<int>(random() % 20), static_cast<int>(random() % 20),
                               1 + static_cast<int>(random() % 2), 128, 128));
    }
}

TEST(PathReachability, SearchFindsExactlyTheReachableCellsOnRandomMaps) {
    std::mt19937 random(20261215);
    RouteCounts counts;
    for (int map = 0; map < 6; ++map) {
        SCOPED_TRACE("map " + std::to_string(map));
        Scene scene(randomMap(random, 20));
        addWalkers(scene, random);
        ASSERT_TRUE(scene.buildNavigation());
        PedInstance &walker = *scene.mission().peds().front();
        const std::vector<Cell> cells = walkableCells(scene.mission());
        ASSERT_GT(cells.size(), 50u);
        for (int route = 0; route < 120; ++route) {
            checkRoute(scene, walker, cells[random() % cells.size()],
                       cells[random() % cells.size()], random, counts);
            if (testing::Test::HasFatalFailure()) {
                return;
            }
        }
    }
    // The maps must give both answers, and routes that only go one way.
    EXPECT_GT(counts.reachable, 100);
    EXPECT_GT(counts.unreachable, 100);
    EXPECT_GT(counts.oneWay, 0);
}

// Offsets on one axis for a step of `d` (-1, 0 or 1) across a cell border:
// the start's within 6 units of the side it leaves, the destination's
// within 6 units of the side it enters; along the border, within 5 of each
// other.
std::pair<int, int> acrossBorder(int d, std::mt19937 &random) {
    const int in = static_cast<int>(random() % 6);
    const int out = static_cast<int>(random() % 6);
    if (d != 0) {
        return d > 0 ? std::pair{255 - in, out} : std::pair{in, 255 - out};
    }
    const int at = static_cast<int>(random() % 256);
    return {at, std::clamp(at + in - out, 0, 255)};
}

// Whether the straight segment between the points meets a cell that is not
// walkable flat ground, corners included.
bool straightLegBlocked(Mission &mission, const TilePoint &from, const TilePoint &to) {
    const cx_knl::WorldPoint a(from);
    const cx_knl::WorldPoint b(to);
    for (int64_t cy = std::min(a.y, b.y) / 256; cy <= std::max(a.y, b.y) / 256; ++cy) {
        for (int64_t cx = std::min(a.x, b.x) / 256; cx <= std::max(a.x, b.x) / 256; ++cx) {
            if (legMeetsCell(a.x, a.y, b.x, b.y, cx, cy) &&
                !flatWalkable(mission, static_cast<int>(cx), static_cast<int>(cy), from.tz)) {
                return true;
            }
        }
    }
    // An end on a cell's corner lies in the cell whose lowest corner it is:
    // a leg going on from it toward lower x and y passes between the two
    // cells beside that corner.
    const auto slipsPastCorner = [&](const cx_knl::WorldPoint &end,
                                     const cx_knl::WorldPoint &rest) {
        if (end.x % 256 != 0 || end.y % 256 != 0 || rest.x >= end.x || rest.y >= end.y) {
            return false;
        }
        const int cx = static_cast<int>(end.x / 256);
        const int cy = static_cast<int>(end.y / 256);
        return !flatWalkable(mission, cx - 1, cy, from.tz) ||
               !flatWalkable(mission, cx, cy - 1, from.tz);
    };
    return slipsPastCorner(a, b) || slipsPastCorner(b, a);
}

bool walkableCell(const Mission &mission, Cell c) {
    const cx_knl::Grid<FloodNode> &grid = mission.floodGrid();
    return grid.contains(c.x, c.y, c.z) &&
           (grid.at(c.x, c.y, c.z).flags & FloodNode::kFlagWalkable) != 0;
}

// Walkable cells and their walkable diagonal neighbours where a cell on
// either side of the step is not walkable.
std::vector<std::pair<Cell, Cell>> cornerHops(const Mission &mission,
                                              const std::vector<Cell> &cells) {
    std::vector<std::pair<Cell, Cell>> hops;
    for (const Cell &c : cells) {
        for (const int dx : {-1, 1}) {
            for (const int dy : {-1, 1}) {
                const Cell to{c.x + dx, c.y + dy, c.z};
                if (walkableCell(mission, to) && (!walkableCell(mission, {c.x + dx, c.y, c.z}) ||
                                                  !walkableCell(mission, {c.x, c.y + dy, c.z}))) {
                    hops.emplace_back(c, to);
                }
            }
        }
    }
    return hops;
}

// The hard floor plans, small enough to search often: on each, routes from
// anywhere in a cell to anywhere, and short hops of at most 16 units across
// a border or a corner into a neighbouring cell, many of them past a blocked
// corner, where only the way round is right.
TEST(PathReachability, EveryLegKeepsToWalkableCellsOnHardPlans) {
    struct Kind {
        const char *name;
        cx_test::FloorPlan plan;
    };
    const Kind kinds[] = {
        {"rooms", cx_test::roomsWithDoors(49, 12, 21)},
        {"random obstacles", cx_test::randomObstacles(40, 20, 22)},
        {"maze", cx_test::corridorMaze(41, 23)},
        {"winding corridor", cx_test::windingCorridor(41)},
    };
    std::mt19937 random(44);
    for (const Kind &kind : kinds) {
        SCOPED_TRACE(kind.name);
        Scene scene(kind.plan.asciiMap());
        const auto [sx, sy] = kind.plan.openNear(kind.plan.width() / 2, kind.plan.height() / 2);
        PedInstance *walker =
            scene.addPed(PedInstance::kPedTypeCivilian, TilePoint(sx, sy, 1, 128, 128));
        ASSERT_TRUE(scene.buildNavigation());
        Mission &mission = scene.mission();
        const std::vector<Cell> cells = walkableCells(mission);
        ASSERT_GT(cells.size(), 300u);
        RouteCounts counts;
        int hops = 0;
        int hopsPastBlockedCorner = 0;
        for (int route = 0; route < 120; ++route) {
            const Cell from = cells[random() % cells.size()];
            const Cell to = cells[random() % cells.size()];
            checkRoute(scene, *walker,
                       TilePoint(from.x, from.y, from.z, static_cast<int>(random() % 256),
                                 static_cast<int>(random() % 256)),
                       TilePoint(to.x, to.y, to.z, static_cast<int>(random() % 256),
                                 static_cast<int>(random() % 256)),
                       counts);
            if (testing::Test::HasFatalFailure()) {
                return;
            }
        }
        const std::vector<std::pair<Cell, Cell>> corners = cornerHops(mission, cells);
        ASSERT_FALSE(corners.empty());
        for (int route = 0; route < 400; ++route) {
            // Every other hop goes past a corner that is not walkable.
            Cell from = cells[random() % cells.size()];
            int dx = static_cast<int>(random() % 3) - 1;
            int dy = static_cast<int>(random() % 3) - 1;
            if (route % 2 == 1) {
                const auto &[a, b] = corners[random() % corners.size()];
                from = a;
                dx = b.x - a.x;
                dy = b.y - a.y;
            }
            const Cell to{from.x + dx, from.y + dy, from.z};
            if ((dx == 0 && dy == 0) || !walkableCell(mission, to)) {
                continue;
            }
            const auto [ox, tox] = acrossBorder(dx, random);
            const auto [oy, toy] = acrossBorder(dy, random);
            const TilePoint start(from.x, from.y, from.z, ox, oy);
            const TilePoint dest(to.x, to.y, to.z, tox, toy);
            ++hops;
            hopsPastBlockedCorner += straightLegBlocked(mission, start, dest) ? 1 : 0;
            checkRoute(scene, *walker, start, dest, counts);
            if (testing::Test::HasFatalFailure()) {
                return;
            }
        }
        // Every plan has one region: all its routes are reachable, and many
        // hops must go round a corner rather than over it.
        EXPECT_EQ(counts.unreachable, 0);
        EXPECT_GT(hops, 100);
        EXPECT_GT(hopsPastBlockedCorner, 50);
    }
}

// The straight line test on plans whose walkable cells hold nothing: a leg
// is walkable exactly when its end cells and every cell it meets are
// walkable, whatever its length and direction. Ends are often put on a cell
// border or corner, where a leg along a border, through a corner point or
// ending on a border meets the fewest cells; legs run up to the plan's
// whole length and past its edges.
TEST(PathReachability, StraightLineTestMeetsExactlyTheCellsOfItsLeg) {
    const cx_test::FloorPlan plans[] = {cx_test::randomObstacles(40, 12, 51),
                                        cx_test::roomsWithDoors(49, 12, 52)};
    std::mt19937 random(53);
    // An offset, often on a border or a cell's middle.
    const auto offset = [&] {
        switch (random() % 4) {
        case 0:
            return 0;
        case 1:
            return 128;
        default:
            return static_cast<int>(random() % 256);
        }
    };
    for (const cx_test::FloorPlan &plan : plans) {
        Scene scene(plan.asciiMap());
        const auto [sx, sy] = plan.openNear(plan.width() / 2, plan.height() / 2);
        PedInstance *ped = scene.addPed(PedInstance::kPedTypeCivilian, TilePoint(sx, sy, 1));
        ASSERT_TRUE(scene.buildNavigation());
        Mission &mission = scene.mission();
        const std::vector<Cell> cells = walkableCells(mission);
        ASSERT_FALSE(cells.empty());
        int walkable = 0;
        int blocked = 0;
        for (int leg = 0; leg < 4000; ++leg) {
            const Cell from = cells[random() % cells.size()];
            Cell to = cells[random() % cells.size()];
            // Most legs short, many along a row, a column or a diagonal.
            if (leg % 4 != 0) {
                const int reach = 1 + static_cast<int>(random() % 8);
                const int dx = static_cast<int>(random() % (2 * reach + 1)) - reach;
                const int kind = static_cast<int>(random() % 4);
                const int dy = kind == 0   ? 0
                               : kind == 1 ? dx
                               : kind == 2 ? -dx
                                           : static_cast<int>(random() % (2 * reach + 1)) - reach;
                to = {from.x + (kind == 0 && random() % 2 == 0 ? 0 : dx), from.y + dy, from.z};
            }
            const TilePoint a(from.x, from.y, from.z, offset(), offset());
            const TilePoint b(to.x, to.y, from.z, offset(), offset());
            const cx_knl::WorldPoint wa(a);
            const cx_knl::WorldPoint wb(b);
            const bool expected = flatWalkable(mission, from.x, from.y, from.z) &&
                                  flatWalkable(mission, to.x, to.y, from.z) &&
                                  !straightLegBlocked(mission, a, b);
            // Past the edges the map has no tile: the test refuses at once.
            if (!mission.isTileWalkable(to.x, to.y, from.z)) {
                EXPECT_FALSE(ped->isStraightLineWalkable(&mission, a, b));
                continue;
            }
            ASSERT_EQ(ped->isStraightLineWalkable(&mission, a, b), expected)
                << "leg " << testing::PrintToString(a) << " to " << testing::PrintToString(b)
                << " (world " << wa.x << "," << wa.y << " to " << wb.x << "," << wb.y << ")";
            (expected ? walkable : blocked) += 1;
        }
        EXPECT_GT(walkable, 800);
        EXPECT_GT(blocked, 800);
    }
}

// A living ped of the mission not in a vehicle, to walk the routes.
PedInstance *firstPedOnFoot(Mission &mission) {
    for (PedInstance *ped : mission.peds()) {
        if (ped->health() > 0 && ped->inVehicle() == nullptr) {
            return ped;
        }
    }
    return nullptr;
}

// The synthetic missions as the game loads them: random routes between their
// walkable cells, and on mission 1 a route down a one-way level change.
TEST(PathReachability, RandomRoutesOnTheSyntheticMissions) {
    cx_test::FakeSystem system;
    for (const int id : {1, 20}) {
        SCOPED_TRACE("mission " + std::to_string(id));
        std::unique_ptr<Scene> scene = Scene::forLevels(cx_test::sharedSyntheticDataSet());
        Mission *mission = scene->loadLevel(id);
        ASSERT_NE(mission, nullptr);
        PedInstance *walker = firstPedOnFoot(*mission);
        ASSERT_NE(walker, nullptr);
        std::mt19937 random(static_cast<unsigned>(id));
        RouteCounts counts;
        if (id == 1) {
            checkRoute(*scene, *walker, {17, 5, 1}, {9, 26, 1}, random, counts);
            ASSERT_EQ(counts.reachable, 1);
        }
        const std::vector<Cell> cells = walkableCells(*mission);
        ASSERT_FALSE(cells.empty());
        for (int route = 0; route < 300; ++route) {
            checkRoute(*scene, *walker, cells[random() % cells.size()],
                       cells[random() % cells.size()], random, counts);
            if (testing::Test::HasFatalFailure()) {
                return;
            }
        }
        EXPECT_GT(counts.reachable, 250);
    }
}

// The path a request gets when every step is read back, built up and
// straightened; empty when the search finds none.
std::vector<TilePoint> fullyBuiltPath(Mission &mission, PedInstance &walker, const TilePoint &start,
                                      const TilePoint &dest) {
    walker.setPosition(start);
    walker.path().clear();
    FloodNode *scratch = mission.floodWorkGrid().cells().data();
    std::vector<TilePoint> tiles;
    if (walker.floodMap(&mission, dest)) {
        walker.createPath(&mission, scratch, tiles);
    }
    mission.floodSearch().wipe(scratch);
    if (!tiles.empty()) {
        walker.buildFinalDestinationPath(&mission, tiles, dest);
        walker.smoothPath(&mission);
    }
    std::vector<TilePoint> path(walker.path().begin(), walker.path().end());
    walker.path().clear();
    return path;
}

// Requests between random cells, half of them near each other, with random
// offsets and now and then a height offset: the path a request gets is the
// one built from every step, also where it comes out as one straight leg.
void expectPathsAsFullyBuilt(Scene &scene, PedInstance &walker, std::mt19937 &random, int requests,
                             int &singleLegs) {
    Mission &mission = scene.mission();
    const std::vector<Cell> cells = walkableCells(mission);
    ASSERT_FALSE(cells.empty());
    for (int r = 0; r < requests; ++r) {
        const Cell from = cells[random() % cells.size()];
        Cell to = cells[random() % cells.size()];
        if (r % 2 == 0) {
            for (int tries = 0; tries < 50; ++tries) {
                const Cell c = cells[random() % cells.size()];
                if (std::abs(c.x - from.x) <= 5 && std::abs(c.y - from.y) <= 5) {
                    to = c;
                    break;
                }
            }
        }
        const int toZ = mission.resolveNavigableTileZ(to.x, to.y, to.z);
        if (mission.resolveNavigableTileZ(from.x, from.y, from.z) != from.z ||
            (from.x == to.x && from.y == to.y && from.z == toZ)) {
            continue;
        }
        const TilePoint start(from.x, from.y, from.z, static_cast<int>(random() % 256),
                              static_cast<int>(random() % 256));
        const TilePoint dest(to.x, to.y, toZ, static_cast<int>(random() % 256),
                             static_cast<int>(random() % 256), random() % 4 == 0 ? 40 : 0);
        SCOPED_TRACE("from " + testing::PrintToString(start) + " to " +
                     testing::PrintToString(dest));
        const std::vector<TilePoint> expected = fullyBuiltPath(mission, walker, start, dest);
        walker.setPosition(start);
        ASSERT_EQ(walker.initMovementToDestination(&mission, dest), !expected.empty());
        const std::vector<TilePoint> got(walker.path().begin(), walker.path().end());
        ASSERT_EQ(got, expected);
        singleLegs += expected.size() == 1 ? 1 : 0;
        for (const FloodNode &n : mission.floodWorkGrid().cells()) {
            ASSERT_EQ(n, FloodNode{}) << "the search left marks in the scratch grid";
        }
    }
}

TEST(PathReachability, PathsComeOutAsIfFullyBuilt) {
    std::mt19937 random(77031);
    int singleLegs = 0;
    for (int map = 0; map < 4; ++map) {
        SCOPED_TRACE("map " + std::to_string(map));
        Scene scene(randomMap(random, 20));
        addWalkers(scene, random);
        ASSERT_TRUE(scene.buildNavigation());
        expectPathsAsFullyBuilt(scene, *scene.mission().peds().front(), random, 150, singleLegs);
        if (testing::Test::HasFatalFailure()) {
            return;
        }
    }
    // Long winding walks, where most points a leg might reach cannot be,
    // and walks without loops, whose tiles bound the legs more tightly.
    for (const cx_test::FloorPlan &plan :
         {cx_test::roomsWithDoors(49, 12, 31), cx_test::randomObstacles(40, 20, 32),
          cx_test::corridorMaze(41, 33), cx_test::windingCorridor(41),
          cx_test::corridorMaze(61, 34), cx_test::branchingTree(41, 35)}) {
        Scene scene(plan.asciiMap());
        const auto [sx, sy] = plan.openNear(plan.width() / 2, plan.height() / 2);
        PedInstance *walker =
            scene.addPed(PedInstance::kPedTypeCivilian, TilePoint(sx, sy, 1, 128, 128));
        ASSERT_TRUE(scene.buildNavigation());
        expectPathsAsFullyBuilt(scene, *walker, random, 100, singleLegs);
        if (testing::Test::HasFatalFailure()) {
            return;
        }
    }
    cx_test::FakeSystem system;
    for (const int id : {1, 20}) {
        SCOPED_TRACE("mission " + std::to_string(id));
        std::unique_ptr<Scene> scene = Scene::forLevels(cx_test::sharedSyntheticDataSet());
        Mission *mission = scene->loadLevel(id);
        ASSERT_NE(mission, nullptr);
        PedInstance *walker = firstPedOnFoot(*mission);
        ASSERT_NE(walker, nullptr);
        expectPathsAsFullyBuilt(*scene, *walker, random, 300, singleLegs);
        if (testing::Test::HasFatalFailure()) {
            return;
        }
    }
    // Both kinds of result must have been compared.
    EXPECT_GT(singleLegs, 100);
}

// A gate in the only gap of a wall: while it is shut a search across fails
// at once, without searching, and once it opens the search finds the way
// through it; the labels follow each change the gate reports.
TEST(PathReachability, AGateCutsTheRouteWhileShut) {
    const std::vector<std::string> floor(9, "#########");
    const std::vector<std::string> air(9, ".........");
    std::vector<std::string> walls(9, ".........");
    walls[4] = "XXX...XXX";
    Scene scene(AsciiMap(AsciiMap::Levels{floor, walls, air}));
    PedInstance *walker = scene.addPed(PedInstance::kPedTypeCivilian, TilePoint(1, 1, 1, 128, 128));
    cx_knl::LargeDoor *gate = scene.addGate(TilePoint(4, 4, 1));
    ASSERT_TRUE(scene.buildNavigation());
    Mission &mission = scene.mission();
    const TilePoint start(1, 1, 1, 128, 128);
    const TilePoint across(7, 7, 1, 128, 128);

    struct Step {
        cx_knl::Static::StateDoors state;
        bool found;
    };
    const Step steps[] = {{cx_knl::Static::kStateDoorsClosed, false},
                          {cx_knl::Static::kStateDoorsOpen, true},
                          {cx_knl::Static::kStateDoorsClosing, false},
                          {cx_knl::Static::kStateDoorsOpen, true},
                          {cx_knl::Static::kStateDoorsClosed, false}};
    for (const Step &step : steps) {
        SCOPED_TRACE("gate state " + std::to_string(step.state));
        gate->setStateTo(step.state);
        walker->setPosition(start);
        const size_t workBefore = mission.floodSearch().work();
        ASSERT_EQ(walker->initMovementToDestination(&mission, across), step.found);
        if (!step.found) {
            EXPECT_EQ(mission.floodSearch().work(), workBefore)
                << "a shut gate's route was searched";
            continue;
        }
        // Its legs keep to walkable cells, so it went through the gap.
        expectLegsOnWalkableCells(scene, *walker, start);
        EXPECT_EQ(walker->path().back().tx, across.tx);
        EXPECT_EQ(walker->path().back().ty, across.ty);
    }
}

} // namespace
} // namespace path_reachability_test
