/*
 * Builds small worlds from rows of ASCII road tiles and checks the car road router's plans: the
 * outcome, the road tiles, the off-road approach tiles, the cost, the drive level, the turn
 * penalties and the nearest drivable tile. A second group runs GenericCar through
 * initMovementToDestination and the stand-alone calculateRoadPath, and checks the lane waypoints
 * and how path and speeds are left after success or failure. RoadWorld bundles one map and its
 * router, and each test or case builds a fresh one, so nothing carries from case to case.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/world/car_routing.h"
#include "kernel/world/map.h"
#include "kernel/world/vehicle.h"
#include "support/ascii_map.h"
#include "support/world_printers.h"

namespace car_routing_test {

namespace {

using cx_knl::CarRoadRouter;
using cx_knl::TilePoint;
using Plan = CarRoadRouter::Plan;

// Members are initialised in declaration order, and the constructor depends on that: tiles comes
// from ascii, map is built from ascii with tiles, and router is built from *map. Destruction runs
// the other way, so router goes before the map it was built from.
struct RoadWorld {
    explicit RoadWorld(cx_test::AsciiMap::Levels levels)
        : ascii(std::move(levels), cx_test::AsciiMap::roadLegend()), tiles(ascii.tileManager()),
          map(ascii.map(tiles.get())), router(*map) {}
    cx_test::AsciiMap ascii;
    std::unique_ptr<cx_eng::TileManager> tiles;
    std::unique_ptr<cx_knl::Map> map;
    CarRoadRouter router;
};

using XY = std::pair<int, int>;

// Keeps only x and y, in order, so expectations can ignore levels and offsets; an empty plan gives
// an empty list.
std::vector<XY> tilesOf(const std::vector<TilePoint> &points) {
    std::vector<XY> out;
    for (const TilePoint &p : points) {
        out.emplace_back(p.tx, p.ty);
    }
    return out;
}

// A square of junctions `n` tiles wide.
cx_test::AsciiMap::Levels openGrid(int n) {
    // One level of n rows of n junctions; openGrid(72) gives 72 strings of 72 '+' each.
    return {
        std::vector<std::string>(static_cast<size_t>(n), std::string(static_cast<size_t>(n), '+'))};
}

TEST(CarRouting, RoutesFollowTheRoadExits) {
    struct Case {
        const char *name;
        std::vector<std::string> rows;
        XY car;
        XY destination;
        Plan::Outcome outcome;
        std::vector<XY> road;
    };
    // Every car here starts on a road tile, and each expected road lists the tiles after the car's
    // own, ending at the destination. In the case of a destination beside the road, the
    // destination (2, 0) is a '#' tile, so the route ends on (2, 1) below it. In the case of no
    // road near the destination, the only junction is 17 tiles from the destination.
    const Case cases[] = {
        {"along a one-way road", {"}}}}}"}, {0, 0}, {2, 0}, Plan::kFound, {{1, 0}, {2, 0}}},
        {"against a one-way road", {"}}}}}"}, {4, 0}, {1, 0}, Plan::kNoRoute, {}},
        {"down a one-way column", {"v", "v", "v"}, {0, 0}, {0, 2}, Plan::kFound, {{0, 1}, {0, 2}}},
        {"up a one-way column", {"v", "v", "v"}, {0, 2}, {0, 0}, Plan::kNoRoute, {}},
        {"straight on", {"+++++"}, {0, 0}, {4, 0}, Plan::kFound, {{1, 0}, {2, 0}, {3, 0}, {4, 0}}},
        {"round a block",
         {"+#+", "+#+", "+++"},
         {0, 0},
         {2, 0},
         Plan::kFound,
         {{0, 1}, {0, 2}, {1, 2}, {2, 2}, {2, 1}, {2, 0}}},
        // Equal routes: the frontier tile with the smaller x, then y, goes first.
        {"ties go down the west side",
         {"+++", "+++", "+++"},
         {0, 0},
         {2, 2},
         Plan::kFound,
         {{0, 1}, {0, 2}, {1, 2}, {2, 2}}},
        {"two-way pieces join junctions",
         {"+-+", "|#|", "+-+"},
         {0, 0},
         {2, 2},
         Plan::kFound,
         {{0, 1}, {0, 2}, {1, 2}, {2, 2}}},
        {"the car's own tile", {"+++"}, {1, 0}, {1, 0}, Plan::kSameTile, {}},
        {"a destination beside the road moves onto it",
         {"###", "+++"},
         {0, 1},
         {2, 0},
         Plan::kFound,
         {{1, 1}, {2, 1}}},
        {"no road near the destination",
         {"+#################"},
         {0, 0},
         {17, 0},
         Plan::kNoDrivable,
         {}},
    };
    for (const Case &c : cases) {
        // Labels any failure below with the case's name.
        SCOPED_TRACE(c.name);
        RoadWorld world({c.rows});
        // The car gets offsets 128, 128; the destination has only tile and level.
        const Plan plan =
            world.router.plan(TilePoint(c.car.first, c.car.second, 0, 128, 128, 0),
                              TilePoint(c.destination.first, c.destination.second, 0));
        EXPECT_EQ(plan.outcome, c.outcome);
        EXPECT_EQ(tilesOf(plan.road), c.road);
        // No case needs an approach, because every car already stands on a road.
        EXPECT_TRUE(plan.approach.empty());
    }
}

TEST(CarRouting, ACarAboveARoadPlansOnTheRoadsLevel) {
    // Level 0 holds the road and level 1 is air, so a car on level 1 is above the road.
    RoadWorld world(cx_test::AsciiMap::Levels{{"+++"}, {"..."}});
    EXPECT_EQ(world.router.driveLevel(TilePoint(0, 0, 1)), 0);
    const Plan plan = world.router.plan(TilePoint(0, 0, 1, 10, 20, 0), TilePoint(2, 0, 1));
    ASSERT_EQ(plan.outcome, Plan::kFound);
    // The destination was given on level 1 and comes back as the last road tile on level 0, with
    // the zero offsets it was given.
    EXPECT_EQ(plan.road.back(), TilePoint(2, 0, 0, 0, 0, 0)) << "the destination keeps its offsets";
}

TEST(CarRouting, TheDriveLevelFallsBackBelowTheCar) {
    // Column 1 has a road on level 0; column 0 has no road on any level.
    RoadWorld world(cx_test::AsciiMap::Levels{{"#+"}, {"#."}, {".."}});
    struct Case {
        TilePoint car;
        int level;
    };
    // Traced from the cases: a road in the car's column or one level below gives the road's level;
    // with no road, the answer is one level below the car, and never below 0, so (0, 0, 0) gives
    // 0.
    const Case cases[] = {
        {{1, 0, 1}, 0}, // road one level below
        {{1, 0, 0}, 0}, // on the road
        {{0, 0, 2}, 1}, // no road: one below
        {{0, 0, 1}, 0}, {{0, 0, 0}, 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(world.router.driveLevel(c.car), c.level) << c.car.tx << "," << c.car.tz;
    }
}

TEST(CarRouting, TheSearchGivesUpAfterItsBudget) {
    // On an open grid every tile between the two corners ties, so the search
    // takes the whole square before the far corner.
    RoadWorld world(openGrid(72));
    // From (0, 0) to (60, 60) is 60 steps east and 60 south, so 120 road tiles, each at one road
    // step.
    const Plan near = world.router.plan(TilePoint(0, 0, 0), TilePoint(60, 60, 0));
    EXPECT_EQ(near.outcome, Plan::kFound);
    EXPECT_EQ(near.cost, 120 * CarRoadRouter::kRoadStepCost);
    EXPECT_EQ(near.road.size(), 120u);
    // The far corner needs the whole 72 by 72 square searched first, which the budget does not
    // allow, so the plan carries no road.
    const Plan far = world.router.plan(TilePoint(0, 0, 0), TilePoint(71, 71, 0));
    EXPECT_EQ(far.outcome, Plan::kOutOfBudget);
    EXPECT_TRUE(far.road.empty());
}

TEST(CarRouting, TurnPenaltyWeighsTheWayTheRoadLeads) {
    // Row 3 is a two-way road and row 4 is a one-way road that, as the first test shows, runs
    // toward larger x.
    RoadWorld world({{
        "#######",
        "#######",
        "#######",
        "#-----#",
        "#}}}}}#",
        "#######",
        "#######",
    }});
    struct Case {
        const char *name;
        TilePoint tile;
        double fx;
        double fy;
        int penalty;
    };
    // fx, fy is a point in tile units; (3.5, 4.5) is the centre of tile (3, 4). A point due north
    // of the two-way row costs 45, a point east of the one-way row, where it leads back, costs 90,
    // and a tile with no road costs 0.
    const Case cases[] = {
        {"straight on", {3, 3, 0}, 0.5, 3.5, 0},
        {"across a two-way road", {3, 3, 0}, 3.5, 0.5, 45},
        {"a one-way road leading back", {3, 4, 0}, 6.5, 4.5, 90},
        {"a one-way road leading on", {3, 4, 0}, 0.5, 4.5, 0},
        {"from the tile's centre", {3, 4, 0}, 3.5, 4.5, 0},
        {"no way out", {5, 5, 0}, 0.5, 5.5, 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(world.router.turnPenalty(c.tile, c.fx, c.fy), c.penalty) << c.name;
    }
}

TEST(CarRouting, AnOffRoadCarJoinsByTheStraightLineOrByADetour) {
    // The car at (1, 2), a stretch of road three tiles east; the second map
    // puts a wall of solid blocks in between.
    const std::vector<std::string> open = {
        "#######", "#######", "####++#", "#######", "#######",
    };
    const std::vector<std::string> walled = {
        "#######", "##X####", "##X#++#", "##X####", "#######",
    };
    const TilePoint car(1, 2, 0, 128, 128, 0);
    {
        RoadWorld world({open});
        const Plan plan = world.router.plan(car, TilePoint(5, 2, 0));
        ASSERT_EQ(plan.outcome, Plan::kFound);
        // With a clear straight line to the road the car is off-road yet gets no approach tiles;
        // the straight run still counts in the cost.
        EXPECT_FALSE(plan.onRoad);
        EXPECT_TRUE(plan.approach.empty());
        EXPECT_EQ(tilesOf(plan.road), (std::vector<XY>{{4, 2}, {5, 2}}));
        // Three tiles at 135 with the road leading straight on, then a road step.
        EXPECT_EQ(plan.cost, 3 * 135 + 100);
    }
    {
        RoadWorld world({walled});
        const Plan plan = world.router.plan(car, TilePoint(5, 2, 0));
        ASSERT_EQ(plan.outcome, Plan::kFound);
        // The wall cuts off the straight line, so the road is joined at (4, 2) from the approach's
        // last tile (3, 3).
        EXPECT_EQ(tilesOf(plan.road), (std::vector<XY>{{4, 2}, {5, 2}}));
        // Round the wall's south end, breadth first.
        EXPECT_EQ(tilesOf(plan.approach),
                  (std::vector<XY>{{1, 3}, {1, 4}, {2, 4}, {3, 4}, {3, 3}}));
        for (const TilePoint &p : plan.approach) {
            EXPECT_EQ(p.tz, 0);
            EXPECT_EQ(p.ox, 128);
            EXPECT_EQ(p.oy, 128);
        }
        // The polyline of 5 + sqrt(2) tiles at 135, a turn of 45 degrees
        // onto the road, then a road step.
        EXPECT_EQ(plan.cost, 866 + 13 + 100);
    }
}

TEST(CarRouting, AWalledInCarFindsARoadStraightAheadWithin15Tiles) {
    struct Case {
        int distance;
        Plan::Outcome outcome;
    };
    // Distance is the number of tiles from the car's x = 1 to the road column: found at 12 and 15,
    // not at 16.
    const Case cases[] = {{12, Plan::kFound}, {15, Plan::kFound}, {16, Plan::kNoRoadNear}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.distance);
        // For distance 12 the road column is x = 13 and each row is 14 characters.
        const int roadX = 1 + c.distance;
        std::vector<std::string> rows(3, std::string(static_cast<size_t>(roadX + 1), '#'));
        // The car at (1, 1) sits inside a ring of X cells at x = 0 to 2 and y = 0 to 2.
        rows[0].replace(0, 3, "XXX");
        rows[1].replace(0, 3, "X#X");
        rows[2].replace(0, 3, "XXX");
        for (std::string &row : rows) {
            row.back() = '+';
        }
        RoadWorld world({rows});
        const TilePoint car(1, 1, 0, 40, 50, 0);
        const Plan plan = world.router.plan(car, TilePoint(roadX, 2, 0));
        EXPECT_EQ(plan.outcome, c.outcome);
        if (c.outcome != Plan::kFound) {
            continue;
        }
        EXPECT_EQ(tilesOf(plan.road), (std::vector<XY>{{roadX, 1}, {roadX, 2}}));
        // The tiles up to the road, keeping the car's offsets.
        ASSERT_EQ(plan.approach.size(), static_cast<size_t>(c.distance - 1));
        for (size_t i = 0; i < plan.approach.size(); ++i) {
            EXPECT_EQ(plan.approach[i], TilePoint(2 + static_cast<int>(i), 1, 0, 40, 50, 0));
        }
    }
}

TEST(CarRouting, TheNearestDrivableTilePrefersTheLowerRowThenTheSmallerX) {
    RoadWorld world({{
        "#####",
        "#+#+#",
        "#####",
        "+###+",
    }});
    TilePoint out;
    // From (2, 2), (1, 1) and (3, 1) are each at squared distance 2, against 5 for the bottom
    // corners; the tie goes to the smaller x, and the car's offsets 7, 9 carry over.
    ASSERT_TRUE(world.router.findNearestDrivableTile(TilePoint(2, 2, 0, 7, 9, 0), 0, out));
    EXPECT_EQ(out, TilePoint(1, 1, 0, 7, 9, 0));
    ASSERT_TRUE(world.router.findNearestDrivableTile(TilePoint(2, 3, 0), 0, out));
    // From (2, 3): (0, 3) and (4, 3) are at 4 and (1, 1) at 1 + 4 = 5, so the bottom row wins and,
    // of its two, x = 0.
    EXPECT_EQ(out, TilePoint(0, 3, 0)) << "distance 4 beats 5; the row's first of two";
    RoadWorld bare({{"###"}});
    // A map with no drivable tile makes the call return false.
    EXPECT_FALSE(bare.router.findNearestDrivableTile(TilePoint(1, 0, 0), 0, out));
}

} // namespace

namespace {

using cx_knl::GenericCar;

constexpr int kCarSpeed = 1000;

// Health 10 keeps the car alive; a car at health 0 plans nothing, as a later test shows.
std::unique_ptr<GenericCar> carAt(cx_knl::Map &map, const TilePoint &pos) {
    auto car = std::make_unique<GenericCar>(1, cx_knl::Vehicle::kVehicleTypeRegularCar, &map,
                                            kCarSpeed, 500);
    car->setHealth(10);
    car->setPosition(pos);
    return car;
}

TEST(CarRouting, ACarOnTheRoadGetsLaneWaypointsAndStartsItsRamp) {
    RoadWorld world(cx_test::AsciiMap::Levels{{"+++++"}, {"....."}});
    struct Case {
        const char *name;
        TilePoint car;
    };
    // The second case starts on level 1 above the road of level 0.
    const Case cases[] = {{"on the road", {0, 0, 0, 128, 32, 0}},
                          {"one level above it", {0, 0, 1, 128, 32, 0}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto car = carAt(*world.map, c.car);
        ASSERT_TRUE(car->initMovementToDestination(nullptr, TilePoint(3, 0, c.car.tz)));
        const std::vector<TilePoint> path(car->path().begin(), car->path().end());
        // Waypoints keep the car's own level, even from level 1 where the router plans on level 0,
        // and take the lane offsets 128, 32 instead of the car's.
        EXPECT_EQ(path, (std::vector<TilePoint>{{1, 0, c.car.tz, 128, 32, 0},
                                                {2, 0, c.car.tz, 128, 32, 0},
                                                {3, 0, c.car.tz, 128, 32, 0}}));
        EXPECT_EQ(car->targetSpeed(), kCarSpeed);
        // A new plan sets the target to the car's speed and starts both the ramp and the current
        // speed at kEndSpeed.
        EXPECT_EQ(car->rampSpeed(), GenericCar::kEndSpeed);
        EXPECT_EQ(car->speed(), GenericCar::kEndSpeed);
    }
}

TEST(CarRouting, AFailedPlanLeavesTheCarStandingWithoutAPath) {
    struct Case {
        const char *name;
        std::vector<std::string> rows;
        TilePoint car;
        TilePoint destination;
        bool result;
        bool speedsCleared; // ramp and target speed too
    };
    // Traced: the car's own tile returns true but still clears the path and the current speed;
    // against the one-way road the ramp and target speeds are zeroed too; with no road near the
    // destination they are kept.
    const Case cases[] = {
        {"its own tile", {"}}}}}"}, {4, 0, 0}, {4, 0, 0}, true, false},
        {"against the one-way road", {"}}}}}"}, {4, 0, 0}, {1, 0, 0}, false, true},
        {"no road near the destination",
         {"}#################"},
         {0, 0, 0},
         {17, 0, 0},
         false,
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RoadWorld world({c.rows});
        auto car = carAt(*world.map, c.car);
        // A stale waypoint and non-zero speeds, so the test can see what a failed or empty plan
        // clears.
        car->path().push_back(TilePoint(3, 0, 0));
        car->setSpeed(300);
        car->setRampSpeed(300);
        car->setTargetSpeed(700);
        EXPECT_EQ(car->initMovementToDestination(nullptr, c.destination), c.result);
        EXPECT_TRUE(car->path().empty());
        EXPECT_EQ(car->speed(), 0);
        EXPECT_EQ(car->rampSpeed(), c.speedsCleared ? 0 : 300);
        EXPECT_EQ(car->targetSpeed(), c.speedsCleared ? 0 : 700);
    }
}

TEST(CarRouting, ACarOutOfBudgetKeepsItsRampForTheNextPlan) {
    RoadWorld world(openGrid(72));
    auto car = carAt(*world.map, TilePoint(0, 0, 0));
    car->setRampSpeed(300);
    car->setTargetSpeed(700);
    // Running out of budget fails like the other failures but, as with no road near the
    // destination, keeps ramp 300 and target 700.
    EXPECT_FALSE(car->initMovementToDestination(nullptr, TilePoint(71, 71, 0)));
    EXPECT_TRUE(car->path().empty());
    EXPECT_EQ(car->speed(), 0);
    EXPECT_EQ(car->rampSpeed(), 300);
    EXPECT_EQ(car->targetSpeed(), 700);
}

TEST(CarRouting, AWreckOrACarOffTheMapPlansNothing) {
    RoadWorld world({{"+++++"}});
    auto wreck = carAt(*world.map, TilePoint(0, 0, 0));
    // Health 0 alone makes planning fail.
    wreck->setHealth(0);
    EXPECT_FALSE(wreck->initMovementToDestination(nullptr, TilePoint(3, 0, 0)));
    auto hidden = carAt(*world.map, TilePoint(0, 0, 0));
    // A car taken off the map plans nothing and is left with an empty path.
    hidden->setOnMap(false);
    EXPECT_FALSE(hidden->initMovementToDestination(nullptr, TilePoint(3, 0, 0)));
    EXPECT_TRUE(hidden->path().empty());
}

TEST(CarRouting, AnOffRoadCarDrivesItsApproachThenTheLane) {
    RoadWorld world({{
        "#######",
        "##X####",
        "##X#++#",
        "##X####",
        "#######",
    }});
    // The same walled map as the router test above, now driven by the car.
    auto car = carAt(*world.map, TilePoint(1, 2, 0, 128, 128, 0));
    ASSERT_TRUE(car->initMovementToDestination(nullptr, TilePoint(5, 2, 0)));
    const std::vector<TilePoint> path(car->path().begin(), car->path().end());
    const std::vector<TilePoint> expected = {
        {1, 3, 0, 128, 128, 0},
        {1, 4, 0, 128, 128, 0},
        {2, 4, 0, 128, 128, 0},
        {3, 4, 0, 128, 128, 0},
        {3, 3, 0, 128, 128, 0},
        // Joined from off the road: the first road tile takes the lane it is
        // left by.
        {4, 2, 0, 128, 32, 0},
        {5, 2, 0, 128, 32, 0},
    };
    EXPECT_EQ(path, expected);
}

TEST(CarRouting, TheStandAlonePlannerGivesLaneWaypointsBetweenTwoPoints) {
    RoadWorld world({{
        "####",
        "+++#",
        "##+#",
        "##+#",
    }});
    cx_knl::Map *map = world.map.get();
    // With a null map the planner returns no points.
    EXPECT_TRUE(
        GenericCar::calculateRoadPath(nullptr, TilePoint(0, 1, 0), TilePoint(2, 3, 0)).empty());

    const TilePoint from(0, 1, 0, 128, 40, 0);
    const TilePoint sameTile(0, 1, 0, 10, 10, 0);
    // Both points in one tile: the route is just the two points as given.
    EXPECT_EQ(GenericCar::calculateRoadPath(map, from, sameTile),
              (std::vector<TilePoint>{from, sameTile}));

    // East along row 1, a turn south in (2, 1), then south; the caller's
    // points stay off the ends they lie close to.
    const TilePoint to(2, 3, 0, 200, 128, 0);
    const std::vector<TilePoint> route = GenericCar::calculateRoadPath(map, from, to);
    // Two tiles east, seven waypoints through the turn tile (2, 1) as indices 2 to 8, then two
    // tiles south; the last, (2, 3) at 200, 128, equals the caller's destination.
    ASSERT_EQ(route.size(), 2u + 7u + 2u);
    // The start 128, 40 lies 8 units from its tile's lane point 128, 32 and is dropped, so the
    // route begins on the lane.
    EXPECT_EQ(route[0], TilePoint(0, 1, 0, 128, 32, 0));
    EXPECT_EQ(route[1], TilePoint(1, 1, 0, 128, 32, 0));
    EXPECT_EQ(route[2], TilePoint(2, 1, 0, 20, 32, 0));
    EXPECT_EQ(route[8], TilePoint(2, 1, 0, 200, 236, 0));
    EXPECT_EQ(route[9], TilePoint(2, 2, 0, 200, 128, 0));
    EXPECT_EQ(route[10], TilePoint(2, 3, 0, 200, 128, 0));

    // A caller's point away from the lane is kept at its end of the route.
    const TilePoint offLane(0, 1, 0, 128, 200, 0);
    const std::vector<TilePoint> kept = GenericCar::calculateRoadPath(map, offLane, to);
    // offLane at 128, 200 lies 168 units from the lane point and is kept in front, adding one
    // element.
    ASSERT_EQ(kept.size(), route.size() + 1);
    EXPECT_EQ(kept.front(), offLane);
}

} // namespace

} // namespace car_routing_test
