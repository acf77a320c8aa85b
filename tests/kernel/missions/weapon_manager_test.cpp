#include "kernel/missions/weapon_manager.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/synthetic_dataset.h"
#include "support/temp_dir.h"
#include "support/weapon_table.h"

namespace {

using cx_knl::Weapon;
using cx_knl::WeaponManager;

std::vector<int> typesOf(const std::vector<Weapon *> &weapons) {
    std::vector<int> types;
    for (const Weapon *w : weapons) {
        types.push_back(w->getWeaponType());
    }
    return types;
}

// An engine data folder whose weapon table holds the given types.
class WeaponManagerTest : public ::testing::Test {
  protected:
    void writeTable(const std::vector<int> &types) {
        dir_.write("ref/weapons.dat", cx_test::weaponTableText(types));
    }

    cx_test::TempDir dir_{"weapons"};
    cx_test::ScopedEngineDataFolder folder_{dir_.path()};
};

TEST_F(WeaponManagerTest, EachTypeIsBuiltOnceOnFirstUse) {
    writeTable({1, 3, 4, 9, 14});
    WeaponManager catalogue;
    Weapon *uzi = catalogue.getWeapon(Weapon::kWeaponTypeUzi);
    ASSERT_NE(uzi, nullptr);
    EXPECT_EQ(uzi->getWeaponType(), Weapon::kWeaponTypeUzi);
    EXPECT_EQ(uzi->getName(), "WEAPON_4");
    EXPECT_EQ(catalogue.getWeapon(Weapon::kWeaponTypeUzi), uzi);
    EXPECT_EQ(catalogue.catalogueSize(), 1u);
    EXPECT_EQ(catalogue.pool(), std::vector<Weapon *>{uzi});
    EXPECT_FALSE(catalogue.isAvailable(uzi));
}

TEST_F(WeaponManagerTest, EnabledWeaponsLeaveThePoolAndStaySortedByType) {
    writeTable({1, 3, 4, 9, 14});
    WeaponManager catalogue;
    Weapon *uzi = catalogue.getWeapon(Weapon::kWeaponTypeUzi);
    for (Weapon::WeaponType type :
         {Weapon::kWeaponTypePersuadatron, Weapon::kWeaponTypePistol, Weapon::kWeaponTypeScanner,
          Weapon::kWeaponTypeUzi, Weapon::kWeaponTypeShotgun, Weapon::kWeaponTypeUzi}) {
        catalogue.enableWeapon(type);
    }
    EXPECT_EQ(typesOf(catalogue.availableWeapons().elements()), (std::vector<int>{1, 3, 4, 9, 14}));
    EXPECT_TRUE(catalogue.pool().empty());
    EXPECT_TRUE(catalogue.isAvailable(uzi));
    EXPECT_EQ(catalogue.getWeapon(Weapon::kWeaponTypeUzi), uzi);
    EXPECT_EQ(catalogue.getAvailable(Weapon::kWeaponTypeUzi), uzi);
    EXPECT_EQ(catalogue.catalogueSize(), 5u);
}

TEST_F(WeaponManagerTest, AMissingTableGivesNoWeaponAndSaysWhichFile) {
    WeaponManager catalogue;
    testing::internal::CaptureStdout();
    EXPECT_EQ(catalogue.getWeapon(Weapon::kWeaponTypeLaser), nullptr);
    catalogue.enableWeapon(Weapon::kWeaponTypeLaser);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(catalogue.availableWeapons().size(), 0u);
    EXPECT_NE(out.find("ERROR: File "), std::string::npos);
    EXPECT_NE(out.find("weapons.dat cannot be read"), std::string::npos);
}

TEST_F(WeaponManagerTest, ATypeMissingFromTheTableIsStillBuiltIncomplete) {
    writeTable({1});
    WeaponManager catalogue;
    testing::internal::CaptureStdout();
    Weapon *laser = catalogue.getWeapon(Weapon::kWeaponTypeLaser);
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_NE(laser, nullptr);
    EXPECT_EQ(laser->weight(), 0);
    EXPECT_NE(out.find("Cannot load weapon 6 : weapon.6.name"), std::string::npos);
}

} // namespace
