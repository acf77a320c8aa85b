#include <gtest/gtest.h>

#include "kernel/missions/ped_manager.h"
#include "kernel/missions/vehicle_manager.h"
#include "support/reference_tables.h"

namespace {

using cx_knl::PedInstance;
using cx_knl::PedManager;
using cx_knl::VehicleManager;

// The character and vehicle tables are read once per run; the test programs
// forget them after every test. These two run in this order: the second
// must not see the first one's tables.
TEST(ReferenceTablesBetweenTests, AFirstTestReadsTablesOfItsOwn) {
    cx_test::ReferenceFolder folder;
    folder.characters("character.police.speed = 200\n").vehicles("vehicle.police.health = 250\n");
    EXPECT_EQ(PedManager().getStats(PedInstance::kPedTypePolice)->speed, 200);
    EXPECT_EQ(VehicleManager().getStats(36).health, 250);
}

TEST(ReferenceTablesBetweenTests, TheNextTestSeesNoneOfThem) {
    cx_test::ReferenceFolder folder;
    EXPECT_FALSE(PedManager::statsLoaded());
    // Without a table: the records as they stand before any reading.
    EXPECT_EQ(PedManager().getStats(PedInstance::kPedTypePolice)->speed, 128);
    EXPECT_EQ(PedManager().getStats(PedInstance::kPedTypeGuard)->health, 8);
    EXPECT_EQ(VehicleManager().getStats(36).health, 120);
}

// Partial tables: each key given replaces its own value only.
TEST(ReferenceTablesTest, PartialTablesOverrideOnlyTheirKeys) {
    cx_test::ReferenceFolder folder;
    folder
        .characters("# partial\n"
                    "character.enemy_agent.sight_range = 900\n"
                    "character.criminal.persuasion_cost = 3\n")
        .vehicles("vehicle.train_carriage.speed = 300\n"
                  "vehicle.regular_car.name = Hatchback\n");
    PedManager peds;
    EXPECT_EQ(peds.getStats(PedInstance::kPedTypeAgent, true)->sightRange, 900);
    EXPECT_EQ(peds.getStats(PedInstance::kPedTypeAgent, false)->sightRange, 1792);
    EXPECT_EQ(peds.getStats(PedInstance::kPedTypeCriminal)->persuasionCost, 3);
    EXPECT_EQ(peds.getStats(PedInstance::kPedTypeCriminal)->timeBeforeCheck, 500);
    EXPECT_EQ(peds.getStats(PedInstance::kPedTypeGuard)->health, 1);

    VehicleManager vehicles;
    EXPECT_EQ(vehicles.getStats(9).speed, 300);
    EXPECT_EQ(vehicles.getStats(9).dwellTime, 10000);
    EXPECT_EQ(vehicles.getStats(13).name, "Hatchback");
    // Unknown subtypes keep the built-in car, taken before the table.
    EXPECT_EQ(vehicles.getStats(200).name, "Regular Car");
}

} // namespace
