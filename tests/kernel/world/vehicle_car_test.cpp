/*
 * Tests GenericCar driving: the speed ramp toward a target that drops before corners and the end
 * of the route, and how the car reaches and steers toward waypoints. They also cover the corridor
 * ahead in which a ped blocks the car, how a second car or a wreck blocks it, and who drives or is
 * thrown out after hits and boarding. CarTest puts one car at kCarAt on a 16 x 16 floor and sets
 * its path directly as world offsets, so doMove can be called one step at a time. CarOnRoadsTest
 * instead plans a route over a road map and advances the whole mission by fixed ticks.
 */
#include <cmath>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/missions/mission.h"
#include "kernel/peds/ped_instance.h"
#include "kernel/world/vehicle.h"
#include "support/ascii_map.h"
#include "support/recording_target.h"
#include "support/scene.h"
#include "support/world_printers.h"

namespace vehicle_car_test {

namespace {

using cx_knl::DamageToInflict;
using cx_knl::GenericCar;
using cx_knl::PedInstance;
using cx_knl::TilePoint;
using cx_knl::Vehicle;
using cx_knl::WorldPoint;
using cx_test::AsciiMap;
using cx_test::Scene;

// Level 0 is solid floor and levels 1 and 2 are open; cars and peds here stand on level 1.
AsciiMap floorMap() {
    const std::vector<std::string> floor(16, std::string(16, '#'));
    const std::vector<std::string> air(16, std::string(16, '.'));
    return AsciiMap(AsciiMap::Levels{floor, air, air});
}

// The car stands at world (1024, 1024) on level 1, facing +x.
const WorldPoint kCarAt(1024, 1024, 128);

// The tile point of world (x, y) at the car's height.
TilePoint at(int x, int y) {
    return TilePoint(WorldPoint(x, y, kCarAt.z));
}

// Waypoints given as world offsets from the car.
std::list<TilePoint> route(std::initializer_list<std::pair<int, int>> steps) {
    std::list<TilePoint> path;
    for (const auto &[dx, dy] : steps) {
        path.push_back(at(kCarAt.x + dx, kCarAt.y + dy));
    }
    return path;
}

class CarTest : public testing::Test {
  protected:
    // addCar's second argument is the direction: 64 is +x as noted at kCarAt, and 0 is +y, as the
    // corridor test shows.
    CarTest() : scene_(floorMap()) { car_ = scene_.addCar(at(kCarAt.x, kCarAt.y), 64); }

    // Peds are placed by world offset from the car; the third addPed argument is true only for
    // agents.
    PedInstance *ped(int dx, int dy, int dz = 0,
                     PedInstance::PedType type = PedInstance::kPedTypeCivilian) {
        return scene_.addPed(type,
                             TilePoint(WorldPoint(kCarAt.x + dx, kCarAt.y + dy, kCarAt.z + dz)),
                             type == PedInstance::kPedTypeAgent);
    }

    Scene scene_;
    GenericCar *car_ = nullptr;
};

TEST_F(CarTest, SpeedRampsTowardCornersAndTheEndOfTheRoute) {
    struct Case {
        const char *name;
        std::list<TilePoint> path;
        int ramp;
        int target;
        int rampAfter;
    };
    // These rows show the ramp rates for one 100 ms move. The ramp rises by 140 (120 to 260) and
    // falls by 280 (1024 to 744), and a fall stops at the target (600 to 572, not 320). The end of
    // the route lowers the target with 128 units left (572) but not with 256 left (1024).
    const Case cases[] = {
        {"accelerating on a long straight", route({{2000, 0}}), 120, 1024, 260},
        {"a curve point 200 units ahead", route({{150, 0}, {200, 40}, {2000, 40}}), 1024, 480, 744},
        {"a curve point 300 units ahead", route({{250, 0}, {300, 40}, {2000, 40}}), 1024, 1024,
         1024},
        {"128 units of route left", route({{128, 0}}), 1024, 572, 744},
        {"braking never passes the target", route({{128, 0}}), 600, 572, 572},
        {"256 units left", route({{256, 0}}), 120, 1024, 260},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        car_->setPosition(at(kCarAt.x, kCarAt.y));
        car_->path() = c.path;
        car_->setRampSpeed(c.ramp);
        car_->doMove(100);
        EXPECT_EQ(car_->targetSpeed(), c.target);
        EXPECT_EQ(car_->rampSpeed(), c.rampAfter);
        // The actual speed is the ramp speed capped at the base speed.
        EXPECT_EQ(car_->speed(), std::min(c.rampAfter, car_->baseSpeed()));
    }
}

TEST_F(CarTest, CornerQueryReportsTheDistanceToTheCurve) {
    double distance = -1;
    car_->path() = route({{150, 0}, {200, 40}});
    EXPECT_TRUE(car_->isUpcomingWaypointCorner(distance));
    // The distance runs along the path through the corner point to the waypoint after it: 150,
    // plus 64.03 from (150, 0) to (200, 40).
    EXPECT_NEAR(distance, 150 + std::hypot(50, 40), 1e-9);

    distance = -1;
    car_->path() = route({{300, 0}, {350, 40}});
    EXPECT_FALSE(car_->isUpcomingWaypointCorner(distance));
    // When no corner is reported, distance is left as it was.
    EXPECT_EQ(distance, -1);

    car_->path().clear();
    EXPECT_FALSE(car_->isUpcomingWaypointCorner(distance));
}

TEST_F(CarTest, WaypointWithinSevenUnitsIsReachedWithoutSteering) {
    struct Case {
        int offset;
        bool steered;
    };
    for (const Case c : {Case{7, false}, Case{8, true}}) {
        SCOPED_TRACE(c.offset);
        car_->setPosition(at(kCarAt.x, kCarAt.y));
        car_->setDirection(64);
        car_->path() = route({{c.offset, c.offset}, {2000, c.offset}});
        car_->setRampSpeed(100);
        // 1 ms at 100 units a second moves less than a unit, so the nearer
        // point is taken at once and the further one after a step toward it.
        EXPECT_TRUE(car_->doMove(1));
        EXPECT_EQ(car_->position(), at(kCarAt.x + c.offset, kCarAt.y + c.offset));
        EXPECT_EQ(car_->path().size(), 1u);
        // The direction changes only in the case where the car had to steer toward the further
        // waypoint.
        EXPECT_EQ(car_->direction() != 64, c.steered);
    }
}

TEST_F(CarTest, DrivesItsRouteAndStopsAtTheEnd) {
    car_->path() = route({{512, 0}, {768, 256}});
    PedInstance *passenger = ped(0, 0);
    car_->addPassenger(passenger);
    car_->setRampSpeed(120);
    int ticks = 0;
    // The cap of 100 ticks ends the loop if the car never finishes its route.
    while (!car_->path().empty() && ticks < 100) {
        car_->doMove(100);
        ++ticks;
        EXPECT_EQ(passenger->position(), car_->position());
    }
    EXPECT_TRUE(car_->path().empty());
    EXPECT_EQ(car_->position(), at(kCarAt.x + 768, kCarAt.y + 256));
    EXPECT_EQ(car_->speed(), 0);
    EXPECT_EQ(car_->rampSpeed(), 0);
    EXPECT_EQ(car_->targetSpeed(), 0);
    // Heading south-east along its last leg.
    EXPECT_GT(car_->direction(), 0);
    EXPECT_LT(car_->direction(), 64);
    // With no route left, doMove reports that the car did not move.
    EXPECT_FALSE(car_->doMove(100));
}

TEST_F(CarTest, PedCorridorReachesFarAheadNarrowlyAndJustBehind) {
    struct Case {
        const char *name;
        int dx, dy, dz;
        bool inPath;
    };
    // From the table: the corridor reaches 768 units ahead along the line to the waypoint, 96 to
    // either side, 32 behind the car's centre and 160 above it.
    const Case cases[] = {
        {"700 ahead on the centre line", 700, 0, 0, true},
        {"768 ahead", 768, 0, 0, true},
        {"770 ahead", 770, 0, 0, false},
        {"100 to the side", 300, 100, 0, false},
        {"96 to the side", 300, 96, 0, true},
        {"32 behind the centre", -32, 0, 0, true},
        {"40 behind the centre", -40, 0, 0, false},
        {"160 above", 300, 0, 160, true},
        {"161 above", 300, 0, 161, false},
    };
    car_->path() = route({{2000, 0}});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PedInstance *p = ped(c.dx, c.dy, c.dz);
        EXPECT_EQ(car_->isPedInDrivingPath(p, car_->path().front()), c.inPath);
        p->setHealth(0);
    }
}

TEST_F(CarTest, CorridorOnTheWaypointFollowsTheCarsDirection) {
    // Standing on the waypoint, the car looks along its own direction (+x).
    PedInstance *ahead = ped(500, 0);
    PedInstance *south = ped(0, 500);
    const TilePoint here = at(kCarAt.x, kCarAt.y);
    EXPECT_TRUE(car_->isPedInDrivingPath(ahead, here));
    EXPECT_FALSE(car_->isPedInDrivingPath(south, here));
    car_->setDirection(0);
    EXPECT_FALSE(car_->isPedInDrivingPath(ahead, here));
    EXPECT_TRUE(car_->isPedInDrivingPath(south, here));
    // A null ped is never in the path.
    EXPECT_FALSE(car_->isPedInDrivingPath(nullptr, here));
}

TEST(CarBlockTest, PedInTheWayStopsTheCarNearAndBrakesItFar) {
    struct Case {
        const char *name;
        int distance;
        int rampAfter;
    };
    // A blocking ped sets the target speed to 0. At 105 units the ramp drops to 0 in the same
    // move. At 300 units it falls by the usual 280 per 100 ms, from 1024 to 744.
    const Case cases[] = {
        {"105 units ahead: stops at once", 105, 0},
        {"300 units ahead: brakes", 300, 1024 - 280},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene(floorMap());
        GenericCar *car = scene.addCar(at(kCarAt.x, kCarAt.y), 64);
        PedInstance *p =
            scene.addPed(PedInstance::kPedTypeCivilian, at(kCarAt.x + c.distance, kCarAt.y));
        car->path() = route({{2000, 0}});
        car->setRampSpeed(1024);
        car->doMove(100);
        EXPECT_EQ(car->pathBlocker().blocker, p);
        EXPECT_EQ(car->targetSpeed(), 0);
        EXPECT_EQ(car->rampSpeed(), c.rampAfter);
        // Being blocked keeps the route, so the car can set off again.
        EXPECT_FALSE(car->path().empty());

        // Once the ped has gone, the car sets off again.
        p->setPosition(at(kCarAt.x, kCarAt.y + 1000));
        car->doMove(100);
        EXPECT_EQ(car->pathBlocker().blocker, nullptr);
        EXPECT_GT(car->targetSpeed(), 0);
    }
}

TEST_F(CarTest, AgentAtTheWheelIgnoresPeds) {
    PedInstance *driver = ped(0, 0, 0, PedInstance::kPedTypeAgent);
    car_->addPassenger(driver);
    ASSERT_EQ(car_->getDriver(), driver);
    ped(300, 0);
    car_->path() = route({{2000, 0}});
    car_->setRampSpeed(500);
    // With an agent at the wheel, a ped 300 units ahead does not block the car, and the move goes
    // ahead.
    EXPECT_FALSE(car_->checkForBlockers(true));
    EXPECT_TRUE(car_->doMove(100));
    EXPECT_EQ(car_->pathBlocker().blocker, nullptr);
}

TEST_F(CarTest, OfTwoCarsOnOneTileTheLargerIdWaits) {
    GenericCar *second = scene_.addCar(at(kCarAt.x + 40, kCarAt.y + 40), 64);
    ASSERT_GT(second->id(), car_->id());
    scene_.addPed(PedInstance::kPedTypeCivilian, TilePoint(0, 15, 1));
    ASSERT_TRUE(scene_.buildNavigation());
    scene_.mission().buildDynamicSpatialGrid();
    // Both head for the next tile east, where both cars' boxes reach.
    car_->path() = route({{300, 0}, {2000, 0}});
    second->path() = route({{300, 40}, {2000, 40}});

    EXPECT_TRUE(second->checkForBlockers(true));
    EXPECT_EQ(second->pathBlocker().blocker, car_);
    // car_ has the smaller id and goes; the second car waits for it.
    EXPECT_FALSE(car_->checkForBlockers(true)) << "never waits for a car waiting for it";
    EXPECT_TRUE(second->isBlocked());

    // A car that has left the tile frees the one waiting for it.
    car_->setPosition(at(kCarAt.x + 700, kCarAt.y));
    EXPECT_FALSE(second->isBlocked());
    EXPECT_EQ(second->pathBlocker().blocker, nullptr);
}

TEST_F(CarTest, WreckOnTheNextWaypointEndsTheRoute) {
    GenericCar *wreck = scene_.addCar(at(kCarAt.x + 512, kCarAt.y), 64);
    wreck->setHealth(0);
    scene_.addPed(PedInstance::kPedTypeCivilian, TilePoint(0, 15, 1));
    ASSERT_TRUE(scene_.buildNavigation());
    scene_.mission().buildDynamicSpatialGrid();
    car_->path() = route({{512, 0}, {2000, 0}});
    car_->setRampSpeed(1024);
    EXPECT_TRUE(car_->checkForBlockers(true));
    // A wrecked car on the next waypoint is a permanent blocker, and the next move drops the whole
    // route.
    EXPECT_TRUE(car_->pathBlocker().permanent);
    car_->doMove(100);
    EXPECT_TRUE(car_->path().empty());
}

TEST(CarDamageTest, ShotByAnAgentACivilianCarLosesItsDriver) {
    struct Case {
        const char *name;
        PedInstance::PedType shooterType;
        bool shooterIsAgent;
        bool keepsDriver;
    };
    const Case cases[] = {
        {"shot by an agent", PedInstance::kPedTypeAgent, true, false},
        {"shot by a policeman", PedInstance::kPedTypePolice, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene(floorMap());
        GenericCar *car = scene.addCar(at(kCarAt.x, kCarAt.y), 64);
        PedInstance *shooter =
            scene.addPed(c.shooterType, at(kCarAt.x + 1000, kCarAt.y), c.shooterIsAgent);
        PedInstance *driver = scene.addPed(PedInstance::kPedTypeCivilian, at(kCarAt.x, kCarAt.y));
        car->addPassenger(driver);
        car->path() = route({{2000, 0}});
        car->setSpeed(500);
        DamageToInflict d;
        d.dvalue = 5;
        d.owner = shooter;
        car->handleHit(d);
        // 25 after a 5-point hit: cars built by addCar start with 30 health.
        EXPECT_EQ(car->health(), 25);
        EXPECT_EQ(car->getDriver(), c.keepsDriver ? driver : nullptr);
        EXPECT_EQ(driver->inVehicle(), c.keepsDriver ? car : nullptr);
        EXPECT_EQ(driver->isOnMap(), !c.keepsDriver);
        // A car that loses its driver drops its route.
        EXPECT_EQ(car->path().empty(), !c.keepsDriver);
    }
}

TEST_F(CarTest, DestroyedCarThrowsEveryoneOutUnharmed) {
    std::vector<cx_test::RecordingPed *> aboard;
    for (int i = 0; i < 3; ++i) {
        aboard.push_back(cx_test::addRecordingPed(scene_, kCarAt));
        car_->addPassenger(aboard.back());
    }
    ASSERT_EQ(car_->getDriver(), aboard[0]);
    car_->path() = route({{2000, 0}});
    car_->setSpeed(500);
    DamageToInflict d;
    d.dvalue = 100;
    // No dtype is set for this hit; 100 points is more than the car's health.
    car_->handleHit(d);
    EXPECT_EQ(car_->health(), 0);
    EXPECT_TRUE(car_->passengers().empty());
    EXPECT_EQ(car_->getDriver(), nullptr);
    EXPECT_TRUE(car_->path().empty());
    EXPECT_EQ(car_->speed(), 0);
    for (cx_test::RecordingPed *p : aboard) {
        EXPECT_EQ(p->inVehicle(), nullptr);
        EXPECT_TRUE(p->isOnMap());
        // Passengers thrown out of a destroyed car take no damage.
        EXPECT_EQ(p->hitCount(), 0);
    }
}

TEST_F(CarTest, AgentGettingInTakesTheWheelAndTheCarStops) {
    PedInstance *civilian = ped(0, 0);
    PedInstance *persuaded = ped(0, 0);
    persuaded->setPersuader(civilian);
    car_->addPassenger(persuaded);
    // A persuaded passenger is never made driver, so the car has none until the civilian boards.
    EXPECT_EQ(car_->getDriver(), nullptr) << "a persuaded ped never drives";
    car_->addPassenger(civilian);
    EXPECT_EQ(car_->getDriver(), civilian);

    car_->path() = route({{2000, 0}});
    car_->setSpeed(500);
    PedInstance *agent = ped(0, 0, 0, PedInstance::kPedTypeAgent);
    car_->addPassenger(agent);
    // The agent takes the wheel. The civilian driver is put out, but the persuaded passenger
    // stays. The route and speed are dropped.
    EXPECT_EQ(car_->getDriver(), agent);
    EXPECT_FALSE(car_->containsPed(civilian));
    EXPECT_TRUE(car_->containsPed(persuaded));
    EXPECT_TRUE(car_->path().empty());
    EXPECT_EQ(car_->speed(), 0);

    // Another agent does not take the wheel from the first.
    PedInstance *second = ped(0, 0, 0, PedInstance::kPedTypeAgent);
    car_->addPassenger(second);
    EXPECT_EQ(car_->getDriver(), agent);
    EXPECT_TRUE(car_->containsPed(second));
}

TEST_F(CarTest, DriverGettingOutHandsTheWheelToTheNextFreePassenger) {
    PedInstance *driver = ped(0, 0);
    PedInstance *persuaded = ped(0, 0);
    PedInstance *other = ped(0, 0);
    persuaded->setPersuader(driver);
    car_->addPassenger(driver);
    car_->addPassenger(persuaded);
    car_->addPassenger(other);
    car_->dropPassenger(driver);
    // The wheel skips the persuaded passenger and goes to other, the next passenger that is free
    // to drive; once other leaves, nobody drives.
    EXPECT_EQ(car_->getDriver(), other);
    car_->dropPassenger(other);
    EXPECT_EQ(car_->getDriver(), nullptr);
}

} // namespace

namespace {

// A block of houses ringed by junctions; cars stand on level 1 above the
// roads, a walker on the pavement inside the block.
class CarOnRoadsTest : public testing::Test {
  protected:
    // Milliseconds per mission tick in these tests.
    static constexpr unsigned int kTick = 60;

    CarOnRoadsTest()
        : scene_(
              AsciiMap(AsciiMap::Levels{{"++++++++++", "+########+", "+########+", "++++++++++"},
                                        {"..........", "..........", "..........", ".........."}},
                       AsciiMap::roadLegend())) {
        walker_ = scene_.addPed(PedInstance::kPedTypeCivilian, TilePoint(4, 1, 1, 128, 128));
        EXPECT_TRUE(scene_.buildNavigation());
        // The car starts at the north-west corner facing direction 0, which is +y.
        car_ = scene_.addCar(TilePoint(0, 0, 1, 128, 128), 0);
    }

    // Ticks the mission until the car stands, at most `limit` ticks; the
    // tiles it passed through, in order.
    std::vector<std::pair<int, int>> driveUntilStanding(int limit) {
        std::vector<std::pair<int, int>> tiles;
        for (int i = 0; i < limit; ++i) {
            scene_.tick(kTick);
            const std::pair<int, int> t(car_->tileX(), car_->tileY());
            // A tile is recorded only when the car enters it, so each tile passed appears once in
            // order.
            if (tiles.empty() || tiles.back() != t) {
                tiles.push_back(t);
            }
            // Standing means both the speed and the ramp speed are 0; a car can be moving with
            // speed 0 while its ramp is still rising.
            if (car_->speed() == 0 && car_->rampSpeed() == 0) {
                break;
            }
        }
        return tiles;
    }

    Scene scene_;
    PedInstance *walker_ = nullptr;
    GenericCar *car_ = nullptr;
};

TEST_F(CarOnRoadsTest, DrivesRoundTheCornerOfTheBlockAndStopsAtItsDestination) {
    ASSERT_TRUE(car_->initMovementToDestination(&scene_.mission(), TilePoint(9, 3, 1)));
    const auto tiles = driveUntilStanding(500);
    EXPECT_TRUE(car_->path().empty());
    EXPECT_EQ(car_->speed(), 0);
    EXPECT_EQ(car_->tileX(), 9);
    EXPECT_EQ(car_->tileY(), 3);
    EXPECT_EQ(car_->tileZ(), 1);
    // Down the west side, then east along the south side.
    const std::vector<std::pair<int, int>> expected = {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {1, 3},
                                                       {2, 3}, {3, 3}, {4, 3}, {5, 3}, {6, 3},
                                                       {7, 3}, {8, 3}, {9, 3}};
    EXPECT_EQ(tiles, expected);
    EXPECT_EQ(car_->getDiscreteDirection(4), 1) << "facing east at the end";
}

TEST_F(CarOnRoadsTest, StopsForAPedInItsLaneAndGoesOnWhenItLeaves) {
    ASSERT_TRUE(car_->initMovementToDestination(&scene_.mission(), TilePoint(9, 3, 1)));
    // The walker steps into the eastbound lane ahead of the car.
    walker_->setPosition(TilePoint(5, 3, 1, 128, 32));
    driveUntilStanding(500);
    EXPECT_EQ(car_->pathBlocker().blocker, walker_);
    EXPECT_FALSE(car_->path().empty());
    const double gap = car_->distanceToPosition(walker_->position());
    // More than 64 units from the walker, so the car stopped before reaching it.
    EXPECT_GT(gap, 64) << "not run over";
    EXPECT_EQ(walker_->health(), PedInstance::kAgentMaxHealth);

    // It waits while the walker stands there.
    for (int i = 0; i < 20; ++i) {
        scene_.tick(kTick);
    }
    EXPECT_EQ(car_->speed(), 0);

    // Back on the pavement: the car drives on to its destination.
    walker_->setPosition(TilePoint(4, 1, 1, 128, 128));
    scene_.tick(kTick);
    // One tick after the lane clears, the car is already moving again.
    EXPECT_GT(car_->speed(), 0);
    driveUntilStanding(500);
    EXPECT_TRUE(car_->path().empty());
    EXPECT_EQ(car_->tileX(), 9);
    EXPECT_EQ(car_->tileY(), 3);
}

} // namespace

} // namespace vehicle_car_test
