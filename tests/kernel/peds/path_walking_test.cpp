// Walking a path tick by tick: where a ped passes, at the game's tick
// lengths and at the extremes.

#include <algorithm>
#include <cmath>
#include <list>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/missions/mission.h"
#include "kernel/peds/ped_instance.h"
#include "kernel/world/squad.h"
#include "kernel/world/world_point.h"
#include "support/ascii_map.h"
#include "support/fake_system.h"
#include "support/scene.h"
#include "support/synthetic_dataset.h"
#include "support/world_printers.h"

namespace path_walking_test {

namespace {

using cx_knl::Mission;
using cx_knl::PedInstance;
using cx_knl::TilePoint;
using cx_knl::WorldPoint;
using cx_test::AsciiMap;
using cx_test::Scene;
using Rows = std::vector<std::string>;
using Cell = std::tuple<int, int>;

constexpr int kTile = WorldPoint::kTileUnits;

// Walls of level 1 over a floor everywhere; air on top.
AsciiMap walledFloor(const Rows &walls) {
    Rows floor(walls.size(), std::string(walls.front().size(), '#'));
    Rows air(walls.size(), std::string(walls.front().size(), '.'));
    return AsciiMap(AsciiMap::Levels{floor, walls, air});
}

// The cells whose inside the segment from a to b passes through (a cell
// only touched at a corner or along an edge is not one of them).
std::set<Cell> cellsCrossed(const WorldPoint &a, const WorldPoint &b) {
    std::vector<double> cuts = {0.0, 1.0};
    auto addCuts = [&](int from, int to) {
        if (from == to) {
            return;
        }
        for (int k = std::min(from, to) / kTile; k <= std::max(from, to) / kTile + 1; ++k) {
            const double t = (static_cast<double>(k) * kTile - from) / (to - from);
            if (t > 0.0 && t < 1.0) {
                cuts.push_back(t);
            }
        }
    };
    addCuts(a.x, b.x);
    addCuts(a.y, b.y);
    std::sort(cuts.begin(), cuts.end());
    std::set<Cell> cells;
    for (size_t i = 0; i + 1 < cuts.size(); ++i) {
        const double t = (cuts[i] + cuts[i + 1]) / 2;
        if (cuts[i + 1] - cuts[i] < 1e-9) {
            continue;
        }
        cells.emplace(static_cast<int>(std::floor((a.x + t * (b.x - a.x)) / kTile)),
                      static_cast<int>(std::floor((a.y + t * (b.y - a.y)) / kTile)));
    }
    cells.emplace(a.x / kTile, a.y / kTile);
    cells.emplace(b.x / kTile, b.y / kTile);
    return cells;
}

std::string text(const TilePoint &p) {
    return "(" + std::to_string(p.tx) + ", " + std::to_string(p.ty) + ", " + std::to_string(p.tz) +
           " / " + std::to_string(p.ox) + ", " + std::to_string(p.oy) + ")";
}

std::string describe(const TilePoint &from, const TilePoint &to, unsigned int tickMs) {
    return text(from) + " to " + text(to) + " at " + std::to_string(tickMs) + " ms";
}

// On open ground a leg is walked along its own line: every position after a
// tick lies in a cell the line crosses, whatever the tick, and the walk takes
// the time the leg's length asks at the ped's speed.
TEST(PathWalking, EveryStepOfALegLiesOnItsLine) {
    Scene scene(walledFloor(Rows(20, std::string(20, '.'))));
    PedInstance *ped = scene.addPed(PedInstance::kPedTypeCivilian, TilePoint(1, 1, 1));
    ASSERT_TRUE(scene.buildNavigation());
    ped->setBaseSpeed(256);

    struct Leg {
        TilePoint from, to;
        unsigned int tickMs;
    };
    std::vector<Leg> legs = {
        // Shallow: the short axis is the one a truncated step loses.
        {TilePoint(1, 1, 1, 20, 30), TilePoint(14, 4, 1, 200, 100), 33},
        {TilePoint(1, 1, 1, 20, 30), TilePoint(14, 4, 1, 200, 100), 30},
        {TilePoint(18, 2, 1, 100, 10), TilePoint(2, 5, 1, 40, 250), 33},
        {TilePoint(3, 18, 1, 128, 128), TilePoint(5, 1, 1, 0, 0), 100},
        // Through the corners of the cells, both ways.
        {TilePoint(1, 1, 1, 128, 128), TilePoint(6, 6, 1, 128, 128), 33},
        {TilePoint(1, 6, 1, 128, 128), TilePoint(6, 1, 1, 128, 128), 33},
        {TilePoint(6, 1, 1, 0, 0), TilePoint(1, 6, 1, 0, 0), 7},
        // Along the edge between two rows of cells.
        {TilePoint(2, 3, 1, 0, 0), TilePoint(12, 3, 1, 0, 0), 33},
        // One millisecond a tick still moves the ped.
        {TilePoint(1, 1, 1, 20, 30), TilePoint(6, 3, 1, 200, 100), 1},
    };
    std::mt19937 draw(20261215);
    std::uniform_int_distribution<int> cell(1, 18);
    std::uniform_int_distribution<int> offset(0, 255);
    std::uniform_int_distribution<unsigned int> tick(1, 100);
    for (int i = 0; i < 60; ++i) {
        const TilePoint from(cell(draw), cell(draw), 1, offset(draw), offset(draw));
        const TilePoint to(cell(draw), cell(draw), 1, offset(draw), offset(draw));
        legs.push_back({from, to, tick(draw)});
    }

    for (const Leg &leg : legs) {
        SCOPED_TRACE(describe(leg.from, leg.to, leg.tickMs));
        ped->setPosition(leg.from);
        ped->path().assign({leg.to});
        const WorldPoint a(leg.from);
        const WorldPoint b(leg.to);
        const std::set<Cell> crossed = cellsCrossed(a, b);
        const double length = std::hypot(b.x - a.x, b.y - a.y);
        const unsigned int expectedMs = static_cast<unsigned int>(length / 256.0 * 1000.0);
        unsigned int elapsed = 0;
        while (!ped->path().empty() && elapsed <= expectedMs + 1000) {
            ped->doMove(leg.tickMs);
            elapsed += leg.tickMs;
            const TilePoint &p = ped->position();
            ASSERT_TRUE(crossed.count({p.tx, p.ty}) != 0 && p.tz == 1)
                << "off the line at " << text(p) << " after " << elapsed << " ms";
        }
        EXPECT_TRUE(ped->path().empty());
        EXPECT_EQ(ped->position(), leg.to);
        // Within the arrival window and the last tick.
        EXPECT_LE(elapsed, expectedMs + leg.tickMs);
        EXPECT_GE(elapsed + 22 * 1000 / 256 + leg.tickMs, expectedMs);
    }
}

// The walkable cells of the mission's navigation grid.
std::vector<TilePoint> walkableCells(const Mission &mission) {
    std::vector<TilePoint> cells;
    const cx_knl::Grid<cx_knl::FloodNode> &grid = mission.floodGrid();
    for (int z = 0; z < grid.depth(); ++z) {
        for (int y = 0; y < grid.height(); ++y) {
            for (int x = 0; x < grid.width(); ++x) {
                if (mission.isTileWalkable(x, y, z)) {
                    cells.emplace_back(x, y, z, 128, 128);
                }
            }
        }
    }
    return cells;
}

// Whether a leg of the path on one level crosses a cell that is not walkable.
bool crossesWall(const Mission &mission, const TilePoint &from, const std::list<TilePoint> &path) {
    TilePoint a = from;
    for (const TilePoint &b : path) {
        if (a.tz == b.tz) {
            for (const auto &[cx, cy] : cellsCrossed(WorldPoint(a), WorldPoint(b))) {
                if (!mission.isTileWalkable(cx, cy, b.tz)) {
                    return true;
                }
            }
        }
        a = b;
    }
    return false;
}

struct RouteStats {
    int walks = 0;
    int offCells = 0;
    int badLegs = 0;
    std::string first;
};

// Walks `routes` random routes between walkable cells, `tickMs` a tick,
// and counts the walks that passed a cell that is not walkable.
RouteStats walkRandomRoutes(Mission &mission, PedInstance *ped, unsigned int seed, int routes,
                            unsigned int tickMs) {
    const std::vector<TilePoint> cells = walkableCells(mission);
    RouteStats stats;
    if (cells.empty()) {
        return stats;
    }
    std::mt19937 draw(seed);
    std::uniform_int_distribution<size_t> pick(0, cells.size() - 1);
    std::uniform_int_distribution<int> offset(16, 240);
    for (int r = 0; r < routes; ++r) {
        TilePoint from = cells[pick(draw)];
        TilePoint to = cells[pick(draw)];
        from.ox = offset(draw);
        from.oy = offset(draw);
        to.ox = offset(draw);
        to.oy = offset(draw);
        ped->setPosition(from);
        ped->adjustPositionForSlope();
        if (!ped->initMovementToDestination(&mission, to)) {
            continue;
        }
        // A leg the search lets cross a wall is the search's fault, which its
        // own tests catch; here only the walk along sound legs is judged.
        if (crossesWall(mission, ped->position(), ped->path())) {
            ++stats.badLegs;
            continue;
        }
        ++stats.walks;
        for (int step = 0; step < 20000 && !ped->path().empty(); ++step) {
            ped->doMove(tickMs);
            const TilePoint &p = ped->position();
            if (!mission.isTileWalkable(p.tx, p.ty, p.tz)) {
                if (stats.offCells++ == 0) {
                    stats.first = describe(from, to, tickMs) + ": stood on " + text(p);
                }
                break;
            }
        }
    }
    return stats;
}

// The data set's missions walked at the game's tick and at the extremes:
// no walk passes a cell a ped may not stand on.
TEST(PathWalking, RandomRoutesOnTheMissionsKeepToWalkableCells) {
    cx_test::FakeSystem system;
    std::unique_ptr<Scene> scene = Scene::forLevels(cx_test::sharedSyntheticDataSet());
    for (int missionId : {1, 20}) {
        Mission *mission = scene->loadLevel(missionId);
        ASSERT_NE(mission, nullptr);
        PedInstance *ped = mission->getSquad()->member(0);
        ASSERT_NE(ped, nullptr);
        for (unsigned int tickMs : {33u, 30u, 100u, 1u}) {
            SCOPED_TRACE(testing::Message() << "mission " << missionId << ", " << tickMs << " ms");
            const RouteStats stats = walkRandomRoutes(
                *mission, ped, static_cast<unsigned int>(missionId) * 1000u + tickMs,
                tickMs == 1 ? 10 : 60, tickMs);
            EXPECT_GT(stats.walks, 0);
            EXPECT_EQ(stats.offCells, 0) << stats.first;
        }
    }
}

// Random walls on a floor, walked at random tick lengths.
TEST(PathWalking, RandomRoutesOnWalledFloorsKeepToWalkableCells) {
    std::mt19937 draw(7);
    std::bernoulli_distribution wall(0.2);
    for (int map = 0; map < 6; ++map) {
        Rows rows(24, std::string(24, '.'));
        for (int y = 0; y < 24; ++y) {
            for (int x = 0; x < 24; ++x) {
                const bool border = x == 0 || y == 0 || x == 23 || y == 23;
                rows[static_cast<size_t>(y)][static_cast<size_t>(x)] =
                    border || wall(draw) ? 'X' : '.';
            }
        }
        rows[1][1] = '.';
        Scene scene(walledFloor(rows));
        PedInstance *ped = scene.addPed(PedInstance::kPedTypeCivilian, TilePoint(1, 1, 1));
        ASSERT_TRUE(scene.buildNavigation());
        for (unsigned int tickMs : {33u, 100u, 16u}) {
            SCOPED_TRACE(testing::Message() << "map " << map << ", " << tickMs << " ms");
            const RouteStats stats = walkRandomRoutes(
                scene.mission(), ped, static_cast<unsigned int>(map) * 100 + tickMs, 40, tickMs);
            EXPECT_GT(stats.walks, 0);
            EXPECT_EQ(stats.offCells, 0) << stats.first;
        }
    }
}

} // namespace

} // namespace path_walking_test
