#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/missions/mission.h"
#include "kernel/peds/ped_instance.h"
#include "support/ascii_map.h"
#include "support/scene.h"

namespace walk_search_budget_test {
namespace {

using cx_knl::PathOrders;
using cx_knl::PedInstance;
using cx_knl::TilePoint;
using cx_test::AsciiMap;
using cx_test::Scene;

constexpr int kSide = 161;

// A floor of side x side whose walls on level 1 make one winding corridor:
// every odd row is a wall with a gap at alternate ends, so that a search from
// the top row to the bottom one goes through nearly every cell.
AsciiMap windingCorridor(int side = kSide) {
    std::vector<std::string> walls(side, std::string(side, '.'));
    for (int y = 1; y < side; y += 2) {
        std::string &row = walls[static_cast<size_t>(y)];
        row.assign(side, 'X');
        row[(y / 2) % 2 == 0 ? side - 1 : 0] = '.';
    }
    const std::vector<std::string> floor(side, std::string(side, '#'));
    const std::vector<std::string> air(side, std::string(side, '.'));
    return AsciiMap(AsciiMap::Levels{floor, walls, air});
}

size_t pathWork(Scene &scene) {
    return scene.mission().floodSearch().work();
}

// A crowd ordered at once down the whole corridor: the tick's budget of path
// work lets some start at once; the others stand still and start on later
// ticks, and no tick does much more than its budget.
TEST(WalkSearchBudget, OrdersBeyondTheTickBudgetWaitForALaterTick) {
    Scene scene(windingCorridor());
    std::vector<PedInstance *> crowd;
    for (int i = 0; i < 30; ++i) {
        crowd.push_back(
            scene.addPed(PedInstance::kPedTypeCivilian, TilePoint(i % 10, 0, 1, 128, 128)));
    }
    ASSERT_TRUE(scene.buildNavigation());
    const TilePoint dest(kSide / 2, kSide - 1, 1, 128, 128);
    for (PedInstance *ped : crowd) {
        ped->addActionWalk(dest, false);
    }

    size_t before = pathWork(scene);
    scene.tick(30);
    // One order's search and path building may run past the budget, no more.
    EXPECT_LE(pathWork(scene) - before, 2 * PathOrders::kWorkPerTick);
    int started = 0;
    for (PedInstance *ped : crowd) {
        if (!ped->path().empty()) {
            ++started;
            continue;
        }
        // Still thinking: where it stood, with its order waiting.
        EXPECT_EQ(ped->speed(), 0);
        EXPECT_EQ(ped->tileY(), 0);
        ASSERT_NE(ped->currentAction(), nullptr);
        EXPECT_FALSE(ped->currentAction()->isFinished());
    }
    EXPECT_GT(started, 0);
    EXPECT_LT(started, 30);

    for (int tick = 0; tick < 40 && scene.mission().pathOrders().waiting() != 0; ++tick) {
        before = pathWork(scene);
        scene.tick(30);
        EXPECT_LE(pathWork(scene) - before, 2 * PathOrders::kWorkPerTick) << "tick " << tick;
    }
    for (PedInstance *ped : crowd) {
        EXPECT_FALSE(ped->path().empty()) << "ped " << ped->id() << " never started";
    }
}

// Open ground of side x side cut by two long walls, each with a gap at
// opposite ends: paths cross it in long straight legs, whose straightening
// tests many long legs, so building them costs far more per step than in a
// corridor.
AsciiMap openGroundWithTwoWalls(int side) {
    std::vector<std::string> walls(side, std::string(side, '.'));
    for (int y = 0; y < side - 20; ++y) {
        walls[static_cast<size_t>(y)][static_cast<size_t>(side / 3)] = 'X';
        walls[static_cast<size_t>(side - 1 - y)][static_cast<size_t>(2 * side / 3)] = 'X';
    }
    const std::vector<std::string> floor(side, std::string(side, '#'));
    const std::vector<std::string> air(side, std::string(side, '.'));
    return AsciiMap(AsciiMap::Levels{floor, walls, air});
}

// A crowd ordered at once across the map, on a winding corridor and on open
// ground: however the searches and the buildings of their paths fall, no
// tick does more path work than its budget, as a path that may not be built
// in what is left of a tick is built first thing at the next.
TEST(WalkSearchBudget, NoTickRunsPastItsBudget) {
    struct Case {
        const char *name;
        AsciiMap map;
        int side;
        int peds;
        // The crowd stands on this many rows of the top left corner.
        int rows;
    };
    const Case cases[] = {{"winding corridor", windingCorridor(), kSide, 40, 1},
                          {"open ground", openGroundWithTwoWalls(241), 241, 120, 6}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene(c.map);
        std::vector<PedInstance *> crowd;
        for (int i = 0; i < c.peds; ++i) {
            crowd.push_back(scene.addPed(PedInstance::kPedTypeCivilian,
                                         TilePoint(i % 20, i / 20 % c.rows, 1, 128, 128)));
        }
        ASSERT_TRUE(scene.buildNavigation());
        for (size_t i = 0; i < crowd.size(); ++i) {
            crowd[i]->addActionWalk(
                TilePoint(i % 2 == 0 ? c.side - 1 : 0, c.side - 1, 1, 128, 128), false);
        }
        size_t most = 0;
        int ticks = 0;
        for (; ticks < 60 && (ticks == 0 || scene.mission().pathOrders().waiting() != 0);
             ++ticks) {
            const size_t before = pathWork(scene);
            scene.tick(30);
            most = std::max(most, pathWork(scene) - before);
            EXPECT_LE(pathWork(scene) - before, PathOrders::kWorkPerTick) << "tick " << ticks;
        }
        // The crowd's work took more than one tick, and at most a tick's
        // budget was left unspent on the way.
        EXPECT_GT(ticks, 2);
        EXPECT_GT(most, PathOrders::kWorkPerTick * 3 / 4);
        for (PedInstance *ped : crowd) {
            EXPECT_FALSE(ped->path().empty()) << "ped " << ped->id() << " never started";
        }
    }
}

// Busy peds given a new long walk on every tick, and one ped last in the
// mission's list with a short walk: its order is served in its turn, not
// after every order given later.
TEST(WalkSearchBudget, AWaitingOrderIsServedBeforeOrdersGivenAfterIt) {
    Scene scene(windingCorridor());
    std::vector<PedInstance *> busy;
    for (int i = 0; i < 24; ++i) {
        busy.push_back(scene.addPed(PedInstance::kPedTypeCivilian, TilePoint(i, 0, 1, 128, 128)));
    }
    PedInstance *late =
        scene.addPed(PedInstance::kPedTypeCivilian, TilePoint(40, kSide - 1, 1, 128, 128));
    ASSERT_TRUE(scene.buildNavigation());
    const TilePoint farEnds[2] = {TilePoint(kSide / 2, kSide - 1, 1, 128, 128),
                                  TilePoint(kSide - 1, kSide - 1, 1, 128, 128)};
    const TilePoint lateDest(44, kSide - 1, 1, 128, 128);
    late->addActionWalk(lateDest, false);
    int tick = 0;
    for (; tick < 40 && late->path().empty() && late->position() != lateDest; ++tick) {
        for (PedInstance *ped : busy) {
            ped->addActionWalk(farEnds[tick % 2], false);
        }
        scene.tick(33);
    }
    EXPECT_LE(tick, 3) << "the late order waited " << tick << " ticks";
}

// A search longer than a tick's budget stops and goes on at the next tick,
// and the ped gets the very path a search in one go gives.
TEST(WalkSearchBudget, ASearchPastTheBudgetGoesOnNextTickToTheSamePath) {
    constexpr int kBig = 1001;
    Scene scene(windingCorridor(kBig));
    PedInstance *walker = scene.addPed(PedInstance::kPedTypeCivilian, TilePoint(0, 0, 1, 128, 128));
    ASSERT_TRUE(scene.buildNavigation());
    const TilePoint dest(kBig / 2, kBig - 1, 1, 128, 128);
    ASSERT_TRUE(walker->initMovementToDestination(&scene.mission(), dest));
    const std::vector<TilePoint> inOneGo(walker->path().begin(), walker->path().end());
    walker->clearDestination();

    walker->addActionWalk(dest, false);
    scene.tick(0);
    EXPECT_TRUE(walker->path().empty()) << "the search fitted in one tick";
    EXPECT_EQ(scene.mission().pathOrders().waiting(), 1u);
    int ticks = 1;
    for (; ticks < 10 && walker->path().empty(); ++ticks) {
        scene.tick(0);
    }
    EXPECT_EQ(std::vector<TilePoint>(walker->path().begin(), walker->path().end()), inOneGo);
    EXPECT_EQ(walker->position(), TilePoint(0, 0, 1, 128, 128));
}

} // namespace
} // namespace walk_search_budget_test
