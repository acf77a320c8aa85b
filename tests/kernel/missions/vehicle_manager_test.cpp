#include <string>

#include <gtest/gtest.h>

#include "kernel/missions/vehicle_manager.h"
#include "support/temp_dir.h"
#include "utils/file.h"

namespace {

using cx_knl::VehicleManager;
using cx_knl::VehicleStats;

// Each test starts with the catalogue unbuilt over a data folder of its
// own, and leaves it unbuilt for the next.
class VehicleManagerTest : public testing::Test {
  protected:
    void SetUp() override {
        VehicleManager::clearStats();
        cx_utl::File::setCorvexDataFolder(dir_.path().string());
    }
    void TearDown() override { VehicleManager::clearStats(); }

    void writeTable(const std::string &text) { dir_.write("ref/vehicles.dat", text); }

    cx_test::TempDir dir_{"vehicles"};
};

TEST_F(VehicleManagerTest, WithoutTheTableTheBuiltInValuesHold) {
    const VehicleManager vm;
    const VehicleStats &police = vm.getStats(36);
    EXPECT_EQ(police.name, "Police Car");
    EXPECT_EQ(police.subtype, 36);
    EXPECT_EQ(police.health, 120);
    EXPECT_EQ(police.speed, 1280);
    EXPECT_EQ(police.acceleration, 1800);
    EXPECT_EQ(police.dwellTime, 0);
    EXPECT_EQ(police.baseAnim, 470);

    // The damaged large armored car has no row: it reads as a regular car.
    const VehicleStats &damaged = vm.getStats(4);
    EXPECT_EQ(damaged.name, "Regular Car");
    EXPECT_EQ(damaged.subtype, 13);
    EXPECT_EQ(damaged.health, 30);
    EXPECT_EQ(damaged.baseAnim, 446);

    ASSERT_EQ(vm.getAllStats().size(), 8u);
    EXPECT_EQ(vm.getAllStats().front().name, "Regular Car");
    EXPECT_EQ(vm.getAllStats().back().name, "Train Carriage");
}

TEST_F(VehicleManagerTest, TableKeysReplaceOnlyTheirValues) {
    writeTable("# test\n"
               "vehicle.police.health = 250\n"
               "vehicle.regular_car.speed = 2000\n"
               "vehicle.firetruck.name = Pumper\n"
               "vehicle.train_head.base_anim = 65537\n");
    const VehicleManager vm;
    EXPECT_EQ(vm.getStats(36).health, 250);
    EXPECT_EQ(vm.getStats(36).speed, 1280);
    EXPECT_EQ(vm.getStats(36).name, "Police Car");
    EXPECT_EQ(vm.getStats(13).speed, 2000);
    // The fallback is the built-in car, taken before the table is read.
    EXPECT_EQ(vm.getStats(4).speed, 1024);
    EXPECT_EQ(vm.getStats(17).name, "Pumper");
    // Only the low 16 bits make an animation id.
    EXPECT_EQ(vm.getStats(5).baseAnim, 1);
    EXPECT_EQ(vm.getAllStats().size(), 8u);
}

TEST_F(VehicleManagerTest, TheTableIsReadOnce) {
    writeTable("vehicle.police.health = 250\n");
    EXPECT_EQ(VehicleManager().getStats(36).health, 250);
    writeTable("vehicle.police.health = 7\n");
    EXPECT_EQ(VehicleManager().getStats(36).health, 250);
    VehicleManager::loadVehicleStats();
    EXPECT_EQ(VehicleManager().getStats(36).health, 7);
}

} // namespace
