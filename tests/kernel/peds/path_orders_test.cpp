#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/missions/mission.h"
#include "kernel/peds/ped_instance.h"
#include "kernel/world/door.h"
#include "kernel/world/vehicle.h"
#include "support/ascii_map.h"
#include "support/scene.h"
#include "support/world_printers.h"

// Walk orders whose search or path building waits for a later tick: the
// ped may be moved meanwhile, and gates may open and shut.
namespace path_orders_test {
namespace {

using cx_knl::FloodNode;
using cx_knl::FloodSearch;
using cx_knl::LargeDoor;
using cx_knl::Mission;
using cx_knl::PathOrders;
using cx_knl::PedInstance;
using cx_knl::Static;
using cx_knl::TilePoint;
using cx_knl::WorldPoint;
using cx_test::AsciiMap;
using cx_test::Scene;

// Level 1 of a map drawn on a floor, with air above.
AsciiMap onFloor(const std::vector<std::string> &walls) {
    const std::vector<std::string> floor(walls.size(), std::string(walls.front().size(), '#'));
    const std::vector<std::string> air(walls.size(), std::string(walls.front().size(), '.'));
    return AsciiMap(AsciiMap::Levels{floor, walls, air});
}

// `rows` rows of a corridor that snakes down from row 0, turning at
// alternate ends: every odd row is a wall with a gap at one end.
std::vector<std::string> windingRows(int side, int rows) {
    std::vector<std::string> walls(static_cast<size_t>(rows), std::string(side, '.'));
    for (int y = 1; y < rows; y += 2) {
        std::string &row = walls[static_cast<size_t>(y)];
        row.assign(side, 'X');
        row[(y / 2) % 2 == 0 ? side - 1 : 0] = '.';
    }
    return walls;
}

// Open ground with two long walls, each with a gap at opposite ends: the
// search there has loops to choose among.
std::vector<std::string> openGroundRows(int side) {
    std::vector<std::string> walls(static_cast<size_t>(side), std::string(side, '.'));
    for (int y = 0; y < side - 8; ++y) {
        walls[static_cast<size_t>(y)][static_cast<size_t>(side / 3)] = 'X';
        walls[static_cast<size_t>(side - 1 - y)][static_cast<size_t>(2 * side / 3)] = 'X';
    }
    return walls;
}

// Orders short walks of `filler` until at most `left` of the tick's path
// work is left, so that the next order's search stops short.
void spendBudgetDownTo(Mission &mission, PedInstance &filler, const TilePoint &goal, size_t left) {
    PathOrders &orders = mission.pathOrders();
    while (orders.workLeft() > left) {
        int answer = PathOrders::kNoPath;
        ASSERT_EQ(orders.order(mission, filler, goal, nullptr, &answer), PathOrders::kNoTicket);
        ASSERT_EQ(answer, 0);
    }
}

bool labelled(Mission &mission, const TilePoint &p) {
    return (mission.floodWorkGrid().at(p.tx, p.ty, p.tz).flags & FloodSearch::kLabelled) != 0;
}

bool walkable(const Mission &mission, const TilePoint &p) {
    return (mission.floodGrid().at(p.tx, p.ty, p.tz).flags & FloodNode::kFlagWalkable) != 0;
}

// Walks the ped along its path in short steps: every place it passes is
// walkable, and it ends on the goal's cell.
void expectWalkTo(Scene &scene, PedInstance &ped, const TilePoint &goal) {
    ASSERT_FALSE(ped.path().empty());
    const std::vector<TilePoint> path(ped.path().begin(), ped.path().end());
    const std::vector<TilePoint> trace = scene.walk(&ped, 100, 20000);
    ASSERT_FALSE(trace.empty());
    for (const TilePoint &p : trace) {
        ASSERT_TRUE(walkable(scene.mission(), p))
            << "walked onto " << testing::PrintToString(p) << scene.drawPaths(1, {}, path);
    }
    EXPECT_TRUE(ped.path().empty());
    EXPECT_EQ(trace.back().tx, goal.tx);
    EXPECT_EQ(trace.back().ty, goal.ty);
    EXPECT_EQ(trace.back().tz, goal.tz);
}

// A ped moved while its search waits (pushed back, or stepping aside from a
// passing car) onto cells the search never reached still gets its path
// from where it stands, and walks it to the goal.
TEST(PathOrders, APedMovedWhileItsSearchWaitsStillGetsItsPath) {
    struct Case {
        const char *name;
        std::vector<std::string> walls;
        TilePoint start;
        TilePoint goal;
        TilePoint filler;
        // Moves the ped while its search waits.
        std::function<void(Scene &, PedInstance &)> move;
    };
    const auto setAt = [](TilePoint to) {
        return [to](Scene &, PedInstance &ped) { ped.setPosition(to); };
    };
    // A car heading south just east of the ped: it steps aside westwards,
    // a few units a tick, until it stands in the cell west of its own.
    const auto carPasses = [](Scene &scene, PedInstance &ped) {
        const WorldPoint me = ped.worldPosition();
        cx_knl::GenericCar *car =
            scene.addCar(TilePoint(WorldPoint(me.x + 100, me.y - 100, me.z)), 0);
        car->setSpeed(300);
        const int from = ped.tileX();
        for (int tick = 0; tick < 60 && ped.tileX() == from; ++tick) {
            ASSERT_TRUE(ped.checkAndAvoidMovingVehicles(&scene.mission(), 33));
        }
        ASSERT_EQ(ped.tileX(), from - 1);
        car->setSpeed(0);
    };
    const Case cases[] = {
        {"corridor, pushed one cell back", windingRows(41, 41), TilePoint(5, 0, 1, 128, 128),
         TilePoint(20, 40, 1, 128, 128), TilePoint(20, 20, 1, 128, 128),
         setAt(TilePoint(4, 0, 1, 128, 128))},
        {"corridor, stepping aside from a car", windingRows(41, 41), TilePoint(5, 0, 1, 64, 128),
         TilePoint(20, 40, 1, 128, 128), TilePoint(20, 20, 1, 128, 128), carPasses},
        {"open ground, pushed three cells back", openGroundRows(61), TilePoint(6, 6, 1, 128, 128),
         TilePoint(58, 58, 1, 128, 128), TilePoint(30, 40, 1, 128, 128),
         setAt(TilePoint(3, 3, 1, 128, 128))},
    };
    const auto check = [](const Case &c) {
        Scene scene(onFloor(c.walls));
        PedInstance *walker = scene.addPed(PedInstance::kPedTypeCivilian, c.start);
        PedInstance *filler = scene.addPed(PedInstance::kPedTypeCivilian, c.filler);
        ASSERT_TRUE(scene.buildNavigation());
        Mission &mission = scene.mission();
        PathOrders &orders = mission.pathOrders();

        const TilePoint fillerGoal(c.filler.tx + 4, c.filler.ty, 1, 128, 128);
        spendBudgetDownTo(mission, *filler, fillerGoal, 200);
        int answer = PathOrders::kNoPath;
        const PathOrders::Ticket ticket = orders.order(mission, *walker, c.goal, nullptr, &answer);
        ASSERT_NE(ticket, PathOrders::kNoTicket);
        ASSERT_TRUE(mission.floodSearch().running()) << "the search did not stop short";

        c.move(scene, *walker);
        ASSERT_FALSE(walker->tileX() == c.start.tx && walker->tileY() == c.start.ty)
            << "the ped was not moved off its cell";
        ASSERT_FALSE(labelled(mission, walker->position())) << "moved within the searched cells";
        orders.newTick(mission);
        ASSERT_TRUE(orders.answered(ticket, &answer));
        ASSERT_EQ(answer, 0);
        expectWalkTo(scene, *walker, c.goal);
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        check(c);
    }
}

// A room apart from a corridor, with a gate in the gap of a wall across it.
// Drawn right of the corridor's rows, beyond a wall column.
std::vector<std::string> withGatedRoom(std::vector<std::string> rows, bool joined) {
    const size_t room = 9;
    for (size_t y = 0; y < rows.size(); ++y) {
        const bool gateRow = y == 4;
        const std::string cells = y >= room ? std::string(room, 'X')
                                  : gateRow ? std::string("XXX...XXX")
                                            : std::string(room, '.');
        // A joined room opens onto the corridor's first row.
        rows[y] += (joined && y == 0 ? "." : "X") + cells;
    }
    return rows;
}

// Gates that open and shut away from a walk while its search waits never
// make the search begin again: it answers with the same path for the same
// work as if they had stood still, whether the gate's room lies apart or
// opens onto cells the search has been through.
TEST(PathOrders, GatesCyclingAwayFromTheWalkLeaveItsSearchAlone) {
    struct Outcome {
        int answer = PathOrders::kNoPath;
        size_t work = 0;
        std::vector<TilePoint> path;
    };
    const auto run = [](bool joined, int toggles) {
        Outcome out;
        Scene scene(onFloor(withGatedRoom(windingRows(41, 41), joined)));
        const TilePoint start(40, 40, 1, 128, 128);
        const TilePoint goal(3, 0, 1, 128, 128);
        PedInstance *walker = scene.addPed(PedInstance::kPedTypeCivilian, start);
        PedInstance *filler =
            scene.addPed(PedInstance::kPedTypeCivilian, TilePoint(20, 20, 1, 128, 128));
        LargeDoor *gate = scene.addGate(TilePoint(46, 4, 1));
        EXPECT_TRUE(scene.buildNavigation());
        Mission &mission = scene.mission();
        PathOrders &orders = mission.pathOrders();
        spendBudgetDownTo(mission, *filler, TilePoint(24, 20, 1, 128, 128), 200);
        const size_t before = mission.floodSearch().work();
        const PathOrders::Ticket ticket =
            orders.order(mission, *walker, goal, nullptr, &out.answer);
        EXPECT_NE(ticket, PathOrders::kNoTicket);
        EXPECT_TRUE(mission.floodSearch().running());
        for (int i = 0; i < toggles; ++i) {
            gate->setStateTo(i % 2 == 0 ? Static::kStateDoorsOpen : Static::kStateDoorsClosed);
        }
        orders.newTick(mission);
        EXPECT_TRUE(orders.answered(ticket, &out.answer));
        out.work = mission.floodSearch().work() - before;
        out.path.assign(walker->path().begin(), walker->path().end());
        return out;
    };
    for (const bool joined : {false, true}) {
        SCOPED_TRACE(joined ? "the room opens onto the walk's corridor" : "the room lies apart");
        const Outcome still = run(joined, 0);
        ASSERT_EQ(still.answer, 0);
        // Each time open, then shut again: the graph ends as it began.
        for (const int toggles : {2, 4}) {
            SCOPED_TRACE(std::to_string(toggles) + " gate changes");
            const Outcome cycling = run(joined, toggles);
            EXPECT_EQ(cycling.answer, 0);
            EXPECT_EQ(cycling.work, still.work) << "the search began again";
            EXPECT_EQ(cycling.path, still.path);
        }
    }
}

// A corridor winding down into a room split by a wall with a gated gap by
// the goal and, when there is one, a plain gap at the far end.
std::vector<std::string> corridorIntoGatedRoom(bool wayRound) {
    std::vector<std::string> rows = windingRows(41, 21);
    for (int y = 21; y < 33; ++y) {
        rows.emplace_back(41, '.');
    }
    // The corridor's last row leads down at its east end.
    rows[21] = std::string(40, 'X') + ".";
    rows[27] = std::string(41, 'X');
    rows[27].replace(30, 3, "...");
    if (wayRound) {
        rows[27][1] = '.';
    }
    return rows;
}

// A gate that shuts across the walk a waiting search has found is never
// walked through: the walk goes round when it can, else there is none.
TEST(PathOrders, AGateThatShutsAcrossTheWalkIsNotWalkedThrough) {
    for (const bool wayRound : {true, false}) {
        SCOPED_TRACE(wayRound ? "a way round" : "no way round");
        Scene scene(onFloor(corridorIntoGatedRoom(wayRound)));
        const TilePoint start(1, 0, 1, 128, 128);
        const TilePoint goal(31, 30, 1, 128, 128);
        PedInstance *walker = scene.addPed(PedInstance::kPedTypeCivilian, start);
        PedInstance *filler =
            scene.addPed(PedInstance::kPedTypeCivilian, TilePoint(5, 24, 1, 128, 128));
        LargeDoor *gate = scene.addGate(TilePoint(31, 27, 1));
        ASSERT_TRUE(scene.buildNavigation());
        gate->setStateTo(Static::kStateDoorsOpen);
        Mission &mission = scene.mission();
        PathOrders &orders = mission.pathOrders();

        spendBudgetDownTo(mission, *filler, TilePoint(9, 24, 1, 128, 128), 800);
        int answer = PathOrders::kNoPath;
        const PathOrders::Ticket ticket = orders.order(mission, *walker, goal, nullptr, &answer);
        ASSERT_NE(ticket, PathOrders::kNoTicket);
        ASSERT_TRUE(mission.floodSearch().running());
        ASSERT_TRUE(labelled(mission, TilePoint(31, 26, 1))) << "the search is not past the gate";

        gate->setStateTo(Static::kStateDoorsClosing);
        orders.newTick(mission);
        ASSERT_TRUE(orders.answered(ticket, &answer));
        if (!wayRound) {
            EXPECT_EQ(answer, PathOrders::kNoPath);
            EXPECT_TRUE(walker->path().empty());
            continue;
        }
        ASSERT_EQ(answer, 0);
        expectWalkTo(scene, *walker, goal);
    }
}

// Two rooms, one above the other, parted by a wall whose only gap a gate
// holds.
std::vector<std::string> roomsParted() {
    std::vector<std::string> rows(33, std::string(21, '.'));
    rows[20] = "XXXXXXXXX...XXXXXXXXX";
    return rows;
}

// A gate that opens while a search waits, beside cells the search has
// already been through, is a way the search never looks at: when it then
// fails, it is begun again rather than answering that there is no way.
TEST(PathOrders, AGateThatOpensBesideAWaitingSearchIsNotMissed) {
    Scene scene(onFloor(roomsParted()));
    const TilePoint start(10, 2, 1, 128, 128);
    const TilePoint goal(10, 21, 1, 128, 128);
    PedInstance *walker = scene.addPed(PedInstance::kPedTypeCivilian, start);
    PedInstance *filler = scene.addPed(PedInstance::kPedTypeCivilian, TilePoint(2, 2, 1, 128, 128));
    LargeDoor *gate = scene.addGate(TilePoint(10, 20, 1));
    ASSERT_TRUE(scene.buildNavigation());
    Mission &mission = scene.mission();
    PathOrders &orders = mission.pathOrders();
    // Open and shut once: the labels still join the rooms, so the search is
    // not refused before it starts.
    gate->setStateTo(Static::kStateDoorsOpen);
    gate->setStateTo(Static::kStateDoorsClosed);

    spendBudgetDownTo(mission, *filler, TilePoint(6, 2, 1, 128, 128), 200);
    int answer = PathOrders::kNoPath;
    const PathOrders::Ticket ticket = orders.order(mission, *walker, goal, nullptr, &answer);
    ASSERT_NE(ticket, PathOrders::kNoTicket);
    ASSERT_TRUE(mission.floodSearch().running());
    for (int x = 8; x <= 12; ++x) {
        ASSERT_NE(mission.floodWorkGrid().at(x, 21, 1).flags & FloodSearch::kClosed, 0)
            << "the search has not been by the gate at x " << x;
    }

    gate->setStateTo(Static::kStateDoorsOpen);
    orders.newTick(mission);
    ASSERT_TRUE(orders.answered(ticket, &answer));
    ASSERT_EQ(answer, 0);
    expectWalkTo(scene, *walker, goal);
}

} // namespace
} // namespace path_orders_test
