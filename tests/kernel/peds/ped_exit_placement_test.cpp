/*
 * Checks where a ped lands when it leaves a car, or leaves no vehicle at all, on a 7 x 7 two-level
 * map whose only hole is at tile (3, 3). Each case parks a car, boards the rider, drops it and
 * compares the landing tile and offsets; without a mission the ped keeps its position.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/peds/ped_instance.h"
#include "kernel/world/vehicle.h"
#include "support/ascii_map.h"
#include "support/scene.h"
#include "support/world_printers.h"

namespace {

using cx_knl::GenericCar;
using cx_knl::PedInstance;
using cx_knl::TilePoint;
using cx_test::AsciiMap;
using cx_test::Scene;

// A floor with one hole at (3, 3); everything else is reachable from the
// ped standing at (0, 0).
class ExitPlacementTest : public testing::Test {
  protected:
    // Level 0 is solid except the '.' at row 3, column 3; navigation is built after both peds are
    // added, and the fixture fails the test through EXPECT if buildNavigation returns false.
    ExitPlacementTest()
        : scene_(AsciiMap(AsciiMap::Levels{
              {"#######", "#######", "#######", "###.###", "#######", "#######", "#######"},
              {".......", ".......", ".......", ".......", ".......", ".......", "......."}})) {
        scene_.addPed(PedInstance::kPedTypeCivilian, TilePoint(0, 0, 1));
        rider_ = scene_.addPed(PedInstance::kPedTypeCivilian, TilePoint(0, 1, 1));
        EXPECT_TRUE(scene_.buildNavigation());
    }

    // Where the rider lands getting out of a car parked at `p`.
    TilePoint exitFrom(const TilePoint &p) {
        // A new car each call; boarding must take the rider off the map, and dropping must put it
        // back with no vehicle.
        GenericCar *car = scene_.addCar(p);
        car->addPassenger(rider_);
        EXPECT_FALSE(rider_->isOnMap());
        car->dropPassenger(rider_);
        EXPECT_EQ(rider_->inVehicle(), nullptr);
        EXPECT_TRUE(rider_->isOnMap());
        return rider_->position();
    }

    Scene scene_;
    PedInstance *rider_ = nullptr;
};

// A reachable cell keeps the car's exact position; a cell above one keeps the offsets one level
// down; over the hole the nearer side's tile centre wins, and at offset 128 the east tile wins the
// tie. Tile 9 lies three past the last column 6, so the ring of radius 3 reaches in; tile 12 lies
// six out, so the car's position is kept.
TEST_F(ExitPlacementTest, GetsOutWhereTheCarStandsOrNextToIt) {
    struct Case {
        const char *name;
        TilePoint car;
        TilePoint out;
    };
    const Case cases[] = {
        {"a reachable cell: exactly the car's position",
         {5, 5, 1, 17, 200, 3},
         {5, 5, 1, 17, 200, 3}},
        {"above a reachable cell: one level down, the car's offsets",
         {1, 4, 2, 10, 20, 5},
         {1, 4, 1, 10, 20, 5}},
        {"over the hole, near its west edge: the west tile's centre",
         {3, 3, 1, 40, 128, 0},
         {2, 3, 1, 128, 128, 0}},
        {"over the hole, near its east edge: the east tile's centre",
         {3, 3, 1, 220, 128, 0},
         {4, 3, 1, 128, 128, 0}},
        {"over the hole, at its centre: the first of the ring on a tie",
         {3, 3, 1, 128, 128, 0},
         {4, 3, 1, 128, 128, 0}},
        {"beside the map, three tiles out: the ring that reaches in",
         {9, 3, 1, 128, 128, 0},
         {6, 3, 1, 128, 128, 0}},
        {"nothing reachable within three tiles: the car's position",
         {12, 3, 1, 1, 2, 0},
         {12, 3, 1, 1, 2, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(exitFrom(c.car), c.out);
    }
}

// A ped in no vehicle is placed around its own position instead of reading
// a vehicle it does not have.
TEST_F(ExitPlacementTest, PedInNoVehicleIsPlacedAroundItself) {
    // Off the map at the hole's west side, leaveVehicle puts it on tile (2, 3)'s centre, as a car
    // there would; on a reachable cell it stays put.
    rider_->setPosition(TilePoint(3, 3, 1, 40, 128, 0));
    rider_->setOnMap(false);
    rider_->leaveVehicle();
    EXPECT_EQ(rider_->position(), TilePoint(2, 3, 1, 128, 128, 0));
    EXPECT_TRUE(rider_->isOnMap());

    rider_->setPosition(TilePoint(5, 5, 1, 9, 9, 0));
    rider_->leaveVehicle();
    EXPECT_EQ(rider_->position(), TilePoint(5, 5, 1, 9, 9, 0));
}

TEST(ExitPlacementWithoutMissionTest, StaysWhereItIs) {
    // With a null mission the position is kept, and the ped is still set back on the map with no
    // vehicle.
    PedInstance ped(1, nullptr, PedInstance::kPedTypeCivilian, false, 256);
    ped.setPosition(TilePoint(3, 4, 1, 5, 6, 7));
    ped.setOnMap(false);
    ped.leaveVehicle();
    EXPECT_EQ(ped.position(), TilePoint(3, 4, 1, 5, 6, 7));
    EXPECT_TRUE(ped.isOnMap());
    EXPECT_EQ(ped.inVehicle(), nullptr);
}

} // namespace
