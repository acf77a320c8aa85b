#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/missions/mission.h"
#include "kernel/peds/ped_instance.h"
#include "kernel/world/vehicle.h"
#include "support/ascii_map.h"
#include "support/recording_action.h"
#include "support/scene.h"
#include "support/world_printers.h"

namespace {

using cx_knl::GenericCar;
using cx_knl::PedInstance;
using cx_knl::TilePoint;
using cx_knl::WorldPoint;
using cx_test::AsciiMap;
using cx_test::Scene;

constexpr int kLevel1 = WorldPoint::kLevelUnits;

// Open floor, but for a wall along x = 2 that leaves row 0 open, so both of
// its sides are reachable.
AsciiMap streetMap() {
    std::vector<std::string> ground(8, "##X#######");
    ground[0] = "##########";
    return AsciiMap(AsciiMap::Levels{ground, std::vector<std::string>(8, "..........")});
}

TilePoint at(int wx, int wy) {
    return TilePoint(WorldPoint(wx, wy, kLevel1));
}

TEST(VehicleAvoidanceTest, StepsAsideOnlyInsideTheDangerZone) {
    struct Case {
        const char *name;
        int dx; // the ped's place from the car's centre
        int dy;
        bool moving;
        bool withPath;
        int stepX;
        int stepY;
    };
    // The car stands at the centre of (4, 4) heading +x, or +y along its
    // path; 100 ms at a base speed of 256 make a step of 25 units.
    const Case cases[] = {
        {"300 ahead, 100 aside: away from the car's line", 300, 100, true, false, 0, 25},
        {"390 ahead: out of reach", 390, 100, true, false, 0, 0},
        {"500 aside: out of reach", 0, 500, true, false, 0, 0},
        {"on the car's line: to its left", 200, 0, true, false, 0, -25},
        {"close in front: aside and forward", 50, 100, true, false, 8, 24},
        {"the car stands: nothing", 300, 100, false, false, 0, 0},
        {"the car's path heads south: aside to the east", 100, 300, true, true, 25, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene(streetMap());
        GenericCar *car = scene.addCar(TilePoint(4, 4, 1, 128, 128, 0), 64);
        const WorldPoint carAt = car->worldPosition();
        car->setSpeed(c.moving ? 300 : 0);
        if (c.withPath) {
            car->path().push_back(TilePoint(4, 7, 1, 128, 128, 0));
        }
        PedInstance *ped =
            scene.addPed(PedInstance::kPedTypeCivilian, at(carAt.x + c.dx, carAt.y + c.dy));
        ASSERT_TRUE(scene.buildNavigation());
        const WorldPoint before = ped->worldPosition();

        const bool stepped = ped->checkAndAvoidMovingVehicles(&scene.mission(), 100);

        EXPECT_EQ(stepped, c.stepX != 0 || c.stepY != 0);
        EXPECT_EQ(ped->isAvoidingVehicle(), stepped);
        EXPECT_EQ(ped->worldPosition(),
                  WorldPoint(before.x + c.stepX, before.y + c.stepY, kLevel1));
    }
}

// A step that would leave the map's first row or column is turned round:
// the ped never stands on a negative tile.
TEST(VehicleAvoidanceTest, SideStepStaysOnTheMap) {
    struct Case {
        const char *name;
        WorldPoint car;
        uint8_t carDirection;
        WorldPoint ped;
        WorldPoint end;
    };
    const Case cases[] = {
        {"west of a car heading south, 3 units from the edge",
         {50, 600, kLevel1},
         0,
         {3, 800, kLevel1},
         {9, 800, kLevel1}},
        {"north of a car heading east, 3 units from the edge",
         {600, 50, kLevel1},
         64,
         {800, 3, kLevel1},
         {800, 9, kLevel1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene(streetMap());
        GenericCar *car = scene.addCar(TilePoint(c.car), c.carDirection);
        car->setSpeed(300);
        PedInstance *ped = scene.addPed(PedInstance::kPedTypeCivilian, TilePoint(c.ped));
        ASSERT_TRUE(scene.buildNavigation());
        ASSERT_EQ(car->worldPosition(), c.car);

        EXPECT_TRUE(ped->checkAndAvoidMovingVehicles(&scene.mission(), 16));
        EXPECT_EQ(ped->worldPosition(), c.end);
        EXPECT_GE(ped->tileX(), 0);
        EXPECT_GE(ped->tileY(), 0);
    }
}

// After a long stall the step is still short of a tile: the ped cannot land
// beyond the wall it stands beside.
TEST(VehicleAvoidanceTest, LongTickDoesNotStepThroughAWall) {
    Scene scene(streetMap());
    GenericCar *car = scene.addCar(at(1018, 952), 0);
    car->setSpeed(300);
    PedInstance *ped = scene.addPed(PedInstance::kPedTypeCivilian, at(868, 1152));
    ASSERT_TRUE(scene.buildNavigation());

    scene.tick(2000);

    // Westward would be the wall at x = 2, so the ped goes east instead.
    EXPECT_EQ(ped->worldPosition(), WorldPoint(868 + 128, 1152, kLevel1));
    EXPECT_TRUE(ped->isAvoidingVehicle());
}

TEST(VehicleAvoidanceTest, TheTickAfterTheLastStepRestoresTheSpeedOnce) {
    Scene scene(streetMap());
    GenericCar *car = scene.addCar(TilePoint(4, 4, 1, 128, 128, 0), 64);
    const WorldPoint carAt = car->worldPosition();
    car->setSpeed(300);
    PedInstance *ped =
        scene.addPed(PedInstance::kPedTypeCivilian, at(carAt.x + 300, carAt.y + 100));
    ASSERT_TRUE(scene.buildNavigation());

    scene.tick(100);
    EXPECT_TRUE(ped->isAvoidingVehicle());
    EXPECT_TRUE(ped->wasAvoidingVehicle());
    EXPECT_EQ(ped->speed(), 0);

    car->setSpeed(0);
    scene.tick(100);
    EXPECT_FALSE(ped->isAvoidingVehicle());
    EXPECT_FALSE(ped->wasAvoidingVehicle());
    EXPECT_EQ(ped->speed(), ped->applySpeedModifier(ped->baseSpeed()));

    ped->setSpeed(0);
    scene.tick(100);
    EXPECT_EQ(ped->speed(), 0);
}

TEST(VehicleAvoidanceTest, AnAgentUnderADirectOrderKeepsGoing) {
    // The scene's ped owns the action, which writes to the log to the end.
    cx_test::ActionLog log;
    Scene scene(streetMap());
    GenericCar *car = scene.addCar(TilePoint(4, 4, 1, 128, 128, 0), 64);
    const WorldPoint carAt = car->worldPosition();
    car->setSpeed(300);
    PedInstance *agent =
        scene.addPed(PedInstance::kPedTypeAgent, at(carAt.x + 300, carAt.y + 100), true);
    ASSERT_TRUE(scene.buildNavigation());
    ASSERT_TRUE(agent->checkAndAvoidMovingVehicles(&scene.mission(), 100));
    const WorldPoint aside = agent->worldPosition();

    agent->addMovementAction(new cx_test::RecordingAction("order", log), false);
    EXPECT_FALSE(agent->checkAndAvoidMovingVehicles(&scene.mission(), 100));
    EXPECT_EQ(agent->worldPosition(), aside);
    EXPECT_FALSE(agent->isAvoidingVehicle());
    EXPECT_FALSE(agent->wasAvoidingVehicle());
}

} // namespace
