/*
 * Exercises the vehicle actions of peds: boarding a car, leaving it, driving it along roads and
 * driving a train. Boarding and leaving are run straight through execute with ticksToEnd. The
 * drives in the DriveTest fixture are run by ticking the whole mission on a map of junctions
 * around a block of houses, with the car starting on the corner tile (0, 0) and most drives
 * heading for (9, 3). Some tests reuse one scene across cases. Those cases drop the car's
 * passengers and destroy the ped's actions before the next case starts.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/missions/mission.h"
#include "kernel/peds/action_markers.h"
#include "kernel/peds/ped_instance.h"
#include "kernel/peds/vehicle_actions.h"
#include "kernel/peds/walk_actions.h"
#include "kernel/world/damage_to_inflict.h"
#include "kernel/world/train.h"
#include "kernel/world/vehicle.h"
#include "support/ascii_map.h"
#include "support/scene.h"

namespace vehicle_actions_test {

namespace {

using cx_knl::Action;
using cx_knl::DriveTrainAction;
using cx_knl::DriveVehicleAction;
using cx_knl::EnterVehicleAction;
using cx_knl::GenericCar;
using cx_knl::LeaveVehicleAction;
using cx_knl::MovementAction;
using cx_knl::PedInstance;
using cx_knl::TilePoint;
using cx_knl::WorldPoint;
using cx_test::AsciiMap;
using cx_test::Scene;

AsciiMap floorMap(int w, int h) {
    // Six levels, so boarding can be tried up to three levels above a car standing on level 1;
    // level 0 is the floor.
    AsciiMap::Levels levels(6, std::vector<std::string>(h, std::string(w, '.')));
    levels[0] = std::vector<std::string>(h, std::string(w, '#'));
    return AsciiMap(levels);
}

// A block of houses ringed by junctions; cars stand on level 1 above the
// roads.
AsciiMap roadBlock() {
    // Ten tiles by four: level 0 has a border of '+' around an inner 8 by 2 of '#', read through
    // roadLegend, and level 1 is open for cars and peds.
    return AsciiMap(AsciiMap::Levels{{"++++++++++", "+########+", "+########+", "++++++++++"},
                                     {"..........", "..........", "..........", ".........."}},
                    AsciiMap::roadLegend());
}

// Runs the action on its own until it ends; the ticks it took, -1 past
// `limit`.
int ticksToEnd(MovementAction &action, Scene &scene, PedInstance *ped, unsigned int ms = 60,
               int limit = 500) {
    // Counting starts at 1, so an action that ends on its first execute returns 1. Only the action
    // runs; the mission is never ticked here.
    for (int i = 1; i <= limit; ++i) {
        action.execute(ms, &scene.mission(), ped);
        if (action.isFinished()) {
            return i;
        }
    }
    return -1;
}

void destroy(cx_knl::Vehicle *vehicle) {
    // Zero health is what these tests use to make a vehicle count as wrecked.
    vehicle->setHealth(0);
}

TEST(EnterVehicleActionTest, ReachesTheCarFromAnotherTileWithinATileOfHeightAndFourOfDistance) {
    struct Case {
        const char *name;
        WorldPoint offset; // from the car
        bool enters;
    };
    // 1024 units is four tiles of 256, so reach ends one unit short of it. Along z, 256 up (two
    // levels of 128) still boards and 384 does not, whether on the next tile or straight above.
    const Case cases[] = {
        {"1023 units along x", WorldPoint(1023, 0, 0), true},
        {"1024 units along x", WorldPoint(1024, 0, 0), false},
        {"two levels up, next tile", WorldPoint(256, 0, 256), true},
        {"three levels up, next tile", WorldPoint(256, 0, 384), false},
        {"three levels straight up", WorldPoint(0, 0, 384), false},
        {"same tile, other corner", WorldPoint(-128, -128, 0), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene(floorMap(12, 12));
        const TilePoint carAt(4, 4, 1, 128, 128);
        GenericCar *car = scene.addCar(carAt);
        // The car's world position; each case offsets the ped from it, converting back to a tile
        // point.
        const WorldPoint w(carAt);
        PedInstance *ped = scene.addPed(
            PedInstance::kPedTypeCivilian,
            TilePoint(WorldPoint(w.x + c.offset.x, w.y + c.offset.y, w.z + c.offset.z)));
        EnterVehicleAction enter(car);
        // Every case is decided on the first execute, whether it succeeds or fails.
        EXPECT_EQ(ticksToEnd(enter, scene, ped), 1);
        EXPECT_EQ(enter.status(),
                  c.enters ? Action::kActStatusSucceeded : Action::kActStatusFailed);
        EXPECT_EQ(ped->inVehicle(), c.enters ? car : nullptr);
        // When boarding succeeds, the car, having had no driver, makes the ped its driver.
        EXPECT_EQ(car->getDriver(), c.enters ? ped : nullptr) << "an empty car gets a driver";
    }
}

TEST(EnterVehicleActionTest, RefusesWreckedAndOtherVehiclesAndKeepsADriverAboard) {
    Scene scene(floorMap(12, 12));
    GenericCar *car = scene.addCar(TilePoint(4, 4, 1, 128, 128));
    GenericCar *other = scene.addCar(TilePoint(6, 4, 1, 128, 128));
    PedInstance *driver = scene.addPed(PedInstance::kPedTypeCivilian, TilePoint(4, 5, 1));
    PedInstance *rider = scene.addPed(PedInstance::kPedTypeCivilian, TilePoint(4, 3, 1));
    PedInstance *follower = scene.addPed(PedInstance::kPedTypeCivilian, TilePoint(5, 4, 1));
    follower->setPersuader(rider);

    // A null vehicle fails at once.
    EnterVehicleAction none(nullptr);
    EXPECT_EQ(ticksToEnd(none, scene, rider), 1);
    EXPECT_TRUE(none.isFailed());

    // With a driver already aboard, the rider boards as a passenger and the driver keeps the
    // wheel.
    car->setDriver(driver, true);
    EnterVehicleAction enter(car);
    EXPECT_EQ(ticksToEnd(enter, scene, rider), 1);
    EXPECT_EQ(enter.status(), Action::kActStatusSucceeded);
    EXPECT_EQ(car->getDriver(), driver) << "a passenger stays a passenger";
    EXPECT_TRUE(car->containsPed(rider));

    // One execute is enough either way: entering the car the ped already sits in succeeds, while
    // entering another car from inside this one fails.
    EnterVehicleAction again(car);
    again.execute(60, &scene.mission(), rider);
    EXPECT_EQ(again.status(), Action::kActStatusSucceeded) << "already inside";
    EnterVehicleAction another(other);
    another.execute(60, &scene.mission(), rider);
    EXPECT_TRUE(another.isFailed()) << "sitting in another car";

    // A persuaded ped takes no empty car's wheel by boarding alone; entering
    // it gives it the wheel.
    EnterVehicleAction intoOther(other);
    EXPECT_EQ(ticksToEnd(intoOther, scene, follower), 1);
    EXPECT_EQ(other->getDriver(), follower);

    // A new ped tries the wrecked car, so nothing left over from the rider's earlier boardings
    // plays a part.
    destroy(car);
    PedInstance *late = scene.addPed(PedInstance::kPedTypeCivilian, TilePoint(3, 4, 1));
    EnterVehicleAction wreck(car);
    EXPECT_EQ(ticksToEnd(wreck, scene, late), 1);
    EXPECT_TRUE(wreck.isFailed());
    EXPECT_EQ(late->inVehicle(), nullptr);
}

TEST(LeaveVehicleActionTest, TheDriverGetsOutAndTheCarLosesItsDriver) {
    Scene scene(floorMap(12, 12));
    PedInstance *driver = scene.addPed(PedInstance::kPedTypeCivilian, TilePoint(4, 5, 1));
    PedInstance *walker = scene.addPed(PedInstance::kPedTypeCivilian, TilePoint(2, 2, 1));
    ASSERT_TRUE(scene.buildNavigation());
    GenericCar *car = scene.addCar(TilePoint(4, 4, 1, 128, 128));
    car->setDriver(driver, true);
    ASSERT_EQ(driver->inVehicle(), car);

    // One execute gets the driver out: it is back on the map, and the car is left with no driver
    // and no passengers.
    LeaveVehicleAction leave;
    EXPECT_EQ(ticksToEnd(leave, scene, driver), 1);
    EXPECT_EQ(leave.status(), Action::kActStatusSucceeded);
    EXPECT_EQ(driver->inVehicle(), nullptr);
    EXPECT_TRUE(driver->isOnMap());
    EXPECT_EQ(car->getDriver(), nullptr);
    EXPECT_TRUE(car->passengers().empty());

    // Leaving when not in any vehicle still succeeds.
    LeaveVehicleAction onFoot;
    EXPECT_EQ(ticksToEnd(onFoot, scene, walker), 1);
    EXPECT_EQ(onFoot.status(), Action::kActStatusSucceeded);
}

class DriveTest : public testing::Test {
  protected:
    // Every fixture tick is 60 ms.
    static constexpr unsigned int kTick = 60;

    DriveTest() : scene_(roadBlock()) {
        // The agent stands on level 1 at (2, 1), and navigation is built before the car is added.
        agent_ = scene_.addPed(PedInstance::kPedTypeAgent, TilePoint(2, 1, 1, 128, 128), true);
        EXPECT_TRUE(scene_.buildNavigation());
        car_ = scene_.addCar(TilePoint(0, 0, 1, 128, 128), 0);
    }

    // Ticks the mission until the agent has no action left; false past
    // `limit` ticks.
    bool runOrders(int limit = 1000) {
        // Returns true as soon as the agent has no current action; the check after the loop also
        // catches orders that ran out on the very last tick allowed.
        for (int i = 0; i < limit; ++i) {
            if (agent_->currentAction() == nullptr) {
                return true;
            }
            scene_.tick(kTick);
        }
        return agent_->currentAction() == nullptr;
    }

    // The drive ends on the destination tile; the car rolls on to the end of
    // its route there.
    void runUntilStanding() {
        // At most 100 ticks, stopping as soon as the car's speed reaches 0.
        for (int i = 0; i < 100 && car_->speed() != 0; ++i) {
            scene_.tick(kTick);
        }
    }

    Scene scene_;
    PedInstance *agent_ = nullptr;
    GenericCar *car_ = nullptr;
};

TEST_F(DriveTest, AnAgentWalksToADriverlessCarGetsInAndDrivesItRoundTheBlock) {
    // The enter chain walks the agent to the car and boards it; the drive is queued after it, so
    // it starts only once the agent is inside.
    agent_->addMovementAction(agent_->createActionEnterVehicle(car_), false);
    agent_->addActionDriveVehicle(car_, TilePoint(9, 3, 1), true);
    ASSERT_TRUE(runOrders());
    EXPECT_EQ(agent_->inVehicle(), car_);
    EXPECT_EQ(car_->getDriver(), agent_);
    EXPECT_EQ(car_->tileX(), 9);
    EXPECT_EQ(car_->tileY(), 3);
    // The tile is the same when the orders end and once the car has stopped, and by then the car's
    // path is used up.
    runUntilStanding();
    EXPECT_EQ(car_->tileX(), 9);
    EXPECT_EQ(car_->tileY(), 3);
    EXPECT_TRUE(car_->path().empty());
    EXPECT_EQ(car_->speed(), 0);
}

TEST_F(DriveTest, ASecondDriveOrderKeepsTheCarRollingIntoItsNextRoute) {
    car_->setDriver(agent_, true);
    agent_->addActionDriveVehicle(car_, TilePoint(0, 3, 1), false);
    agent_->addActionDriveVehicle(car_, TilePoint(9, 3, 1), true);
    // Queuing a second drive behind the first is what makes the car report a following drive.
    EXPECT_TRUE(car_->hasSubsequentDrivingAction());
    bool stoppedOnTheWay = false;
    bool started = false;
    for (int i = 0; i < 1000 && agent_->currentAction() != nullptr; ++i) {
        scene_.tick(kTick);
        // started waits for the first move so the standing start is not taken for a stop;
        // stoppedOnTheWay catches any later tick at speed 0 while the agent still has orders.
        started = started || car_->speed() > 0;
        stoppedOnTheWay = stoppedOnTheWay ||
                          (started && agent_->currentAction() != nullptr && car_->speed() == 0);
    }
    EXPECT_FALSE(stoppedOnTheWay);
    EXPECT_EQ(car_->tileX(), 9);
    EXPECT_EQ(car_->tileY(), 3);
    runUntilStanding();
    EXPECT_EQ(car_->speed(), 0) << "the last route ends standing";
    EXPECT_TRUE(car_->path().empty());
}

TEST_F(DriveTest, EndsAtOnceAtTheDestinationAndFailsForALostOrWreckedCar) {
    PedInstance *walker = scene_.addPed(PedInstance::kPedTypeCivilian, TilePoint(3, 1, 1));
    // The walker is not in the car, so the drive fails on its first execute.
    DriveVehicleAction notInside(car_, TilePoint(9, 3, 1));
    EXPECT_EQ(ticksToEnd(notInside, scene_, walker), 1);
    EXPECT_TRUE(notInside.isFailed());

    // The agent boards and takes the wheel even from a civilian.
    PedInstance *civilian = scene_.addPed(PedInstance::kPedTypeCivilian, TilePoint(1, 0, 1));
    // A civilian holds the wheel and the agent rides as a passenger before the drive is tried.
    car_->setDriver(civilian, true);
    car_->addPassenger(agent_);
    // The car already stands on (0, 0), so the drive succeeds at once and gives the agent the
    // wheel.
    DriveVehicleAction here(car_, TilePoint(0, 0, 1));
    EXPECT_EQ(ticksToEnd(here, scene_, agent_), 1);
    EXPECT_EQ(here.status(), Action::kActStatusSucceeded);
    EXPECT_EQ(car_->getDriver(), agent_);

    // The first execute starts the long drive; wrecking the car mid-route makes the next execute
    // fail.
    DriveVehicleAction far(car_, TilePoint(9, 3, 1));
    far.execute(kTick, &scene_.mission(), agent_);
    ASSERT_FALSE(far.isFinished());
    destroy(car_);
    far.execute(kTick, &scene_.mission(), agent_);
    EXPECT_TRUE(far.isFailed());
}

// One agent gets out where the car stands, the other drives on: the car
// must not run over the one who has just got out of it.
TEST_F(DriveTest, ARiderWhoGetsOutIsNotRunOverWhenTheDriverDrivesOn) {
    PedInstance *rider = scene_.addPed(PedInstance::kPedTypeAgent, TilePoint(2, 1, 1), true);
    car_->setDriver(agent_, true);
    car_->addPassenger(rider);
    // One mission tick gets the rider out before the drive is even queued.
    rider->addMovementAction(new LeaveVehicleAction(), false);
    scene_.tick(kTick);
    ASSERT_EQ(rider->inVehicle(), nullptr);
    agent_->addActionDriveVehicle(car_, TilePoint(9, 3, 1), false);
    ASSERT_TRUE(runOrders());
    EXPECT_EQ(car_->tileX(), 9);
    // Full health at the end shows the car never hit the rider.
    EXPECT_EQ(rider->health(), rider->startHealth());
}

TEST_F(DriveTest, ACarRollsOnOnlyIntoTheDriversNextDrive) {
    struct Case {
        const char *name;
        bool driverAboard;
        bool alive;
        // After the first drive: 'd' a drive, 'w' a walk, 'r' a restart of
        // the script, ' ' nothing.
        char next;
        // The script's first action: 'd' a drive, 'w' a walk, ' ' none.
        char scriptHead;
        bool rollsOn;
    };
    // The car rolls on only when its driver is aboard and alive and the action after the drive is
    // itself a drive. After a restart of the script, the script's first action counts instead.
    // Only the restart cases look at the script; in "nothing after" a scripted drive does not
    // count.
    const Case cases[] = {
        {"drive after drive", true, true, 'd', ' ', true},
        {"walk after drive", true, true, 'w', ' ', false},
        {"nothing after", true, true, ' ', 'd', false},
        {"restart of a script that drives", true, true, 'r', 'd', true},
        {"restart of a script that walks", true, true, 'r', 'w', false},
        {"dead driver", true, false, 'd', ' ', false},
        {"no driver", false, true, 'd', ' ', false},
    };
    // ' ' and any other character give no action.
    auto make = [](char kind, GenericCar *car) -> MovementAction * {
        switch (kind) {
        case 'd':
            return new DriveVehicleAction(car, TilePoint(9, 3, 1));
        case 'w':
            return new cx_knl::WalkAction(TilePoint(2, 1, 1));
        case 'r':
            return new cx_knl::ResetScriptedAction(Action::kActionSourceDefault);
        default:
            return nullptr;
        }
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PedInstance *driver =
            scene_.addPed(PedInstance::kPedTypeCivilian, TilePoint(1, 1, 1, 128, 128));
        // Each case adds its own driver and car to the fixture's scene, apart from the fixture's
        // agent and car.
        GenericCar *car = scene_.addCar(TilePoint(0, 2, 1, 128, 128), 0);
        if (c.driverAboard) {
            car->setDriver(driver, true);
        }
        if (MovementAction *head = make(c.scriptHead, car)) {
            driver->addToDefaultActions(head);
        }
        // The drive to (0, 3) comes first; the action queued after it is what the car's query
        // looks at.
        driver->addMovementAction(new DriveVehicleAction(car, TilePoint(0, 3, 1)), false);
        driver->addMovementAction(make(c.next, car), true);
        if (!c.alive) {
            // The driver is killed after its actions are queued, so the queue is intact but its
            // ped is dead.
            driver->setHealth(0);
        }
        // Only the queue is checked; no tick runs.
        EXPECT_EQ(car->hasSubsequentDrivingAction(), c.rollsOn);
        // Clearing the actions and passengers leaves this case's driver and car inert in the
        // shared scene for the cases that follow.
        driver->destroyAllActions(true);
        car->dropAllPassengers();
    }
}

TEST(EnteringVehicleTest, OnTheWayInIsTheEnteringOrTheWalkBeforeIt) {
    Scene scene(floorMap(12, 12));
    GenericCar *car = scene.addCar(TilePoint(4, 4, 1, 128, 128));
    struct Case {
        const char *name;
        // 'e' the walk-and-enter chain, 'E' the entering alone, 'w' a walk
        // alone, ' ' nothing.
        char current;
        char script;
        bool inside;
        bool entering;
    };
    // A ped counts as entering when its current action is the walk-and-enter chain or the entering
    // itself, or when it is idle with that chain at the head of its script. Walking elsewhere
    // hides a scripted entering, and a ped already inside is not entering.
    const Case cases[] = {
        {"walking to the car", 'e', ' ', false, true},
        {"getting in", 'E', ' ', false, true},
        {"walking elsewhere", 'w', 'e', false, false},
        {"scripted to get in, idle", ' ', 'e', false, true},
        {"nothing to do", ' ', ' ', false, false},
        {"already inside", 'E', ' ', true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new ped in the same scene each case; the car is shared, so its passengers are dropped
        // at the end.
        PedInstance *ped = scene.addPed(PedInstance::kPedTypeCivilian, TilePoint(2, 2, 1));
        auto make = [&](char kind) -> MovementAction * {
            switch (kind) {
            case 'e':
                return ped->createActionEnterVehicle(car);
            case 'E':
                return new EnterVehicleAction(car);
            case 'w':
                return new cx_knl::WalkAction(TilePoint(3, 3, 1));
            default:
                return nullptr;
            }
        };
        if (MovementAction *script = make(c.script)) {
            ped->addToDefaultActions(script);
        }
        ped->addMovementAction(make(c.current), false);
        if (c.inside) {
            car->addPassenger(ped);
        }
        EXPECT_EQ(ped->isEnteringVehicle(), c.entering);
        car->dropAllPassengers();
        ped->destroyAllActions(true);
    }
}

TEST(DriveTrainActionTest, SendsTheTrainToTheStopUnlessACarIsWrecked) {
    for (bool wreckedWagon : {false, true}) {
        SCOPED_TRACE(wreckedWagon ? "wrecked wagon" : "whole train");
        Scene scene(floorMap(16, 17));
        PedInstance *driver = scene.addPed(PedInstance::kPedTypeAgent, TilePoint(1, 1, 1), true);
        cx_knl::TrainHead *head = scene.addTrain(TilePoint(9, 8, 1, 128, 128), 64);
        // addTrain can give no train, so the rest of the case is skipped then.
        ASSERT_NE(head, nullptr);
        head->addPassenger(driver);
        ASSERT_TRUE(head->containsPed(driver));
        if (wreckedWagon) {
            // Only the wagon right behind the head is wrecked.
            destroy(head->nextCar());
        }
        DriveTrainAction drive(head, TilePoint(4, 8, 1, 128, 128));
        // 20 executes of the action alone: a wrecked train fails on the first, and a whole one
        // does not arrive without the mission moving it.
        const int ticks = ticksToEnd(drive, scene, driver, 60, 20);
        if (wreckedWagon) {
            EXPECT_EQ(ticks, 1);
            EXPECT_TRUE(drive.isFailed());
            EXPECT_TRUE(head->path().empty());
            continue;
        }
        // The action only watches: the mission moves the train.
        EXPECT_EQ(ticks, -1);
        // Each round ticks the mission, which moves the train, then lets the action see where it
        // is; 2000 rounds bound the wait.
        for (int i = 0; i < 2000 && !drive.isFinished(); ++i) {
            scene.tick(60);
            drive.execute(60, &scene.mission(), driver);
        }
        EXPECT_EQ(drive.status(), Action::kActStatusSucceeded);
        EXPECT_EQ(head->tileX(), 4);
    }
}

} // namespace

} // namespace vehicle_actions_test
