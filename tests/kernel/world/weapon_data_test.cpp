// The weapon table the engine ships, read through the weapon record: it must
// leave the best-gun choice and the animation ids of the rest of the engine
// alone.

#include <memory>
#include <set>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/world/weapon.h"
#include "support/synthetic_dataset.h"
#include "utils/config_file.h"

namespace {

using cx_knl::Weapon;

class ShippedWeaponsTest : public ::testing::Test {
  protected:
    ShippedWeaponsTest() {
        ConfigFile file((cx_test::repoDataFolder() / "ref" / "weapons.dat").string());
        for (int type = Weapon::kFirstWeaponType; type <= Weapon::kLastWeaponType; ++type) {
            weapons_.push_back(
                std::make_unique<Weapon>(static_cast<Weapon::WeaponType>(type), file));
        }
    }
    const Weapon &weapon(int type) const { return *weapons_.at(static_cast<size_t>(type - 1)); }

    std::vector<std::unique_ptr<Weapon>> weapons_;
};

TEST_F(ShippedWeaponsTest, GroundAnimationsAvoidTheIdsTheEngineFixes) {
    struct Reserved {
        const char *what;
        int first, last;
    };
    const Reserved reserved[] = {
        {"pedestrian slots with fixed ids", 205, 211},
        {"persuaded", 236, 236},
        {"Gauss flames and trace puff", 243, 244},
        {"bullet impact and flame", 382, 383},
        {"laser impact, fire and smoke", 389, 391},
        {"large doors", 392, 397},
        {"train cars", 416, 445},
        {"windows", 550, 557},
        {"signs", 572, 575},
        {"selection markers", 601, 601},
        {"advertisement", 618, 619},
        {"disguise", 626, 634},
        {"dead burnt", 828, 828},
        {"disguise", 833, 841},
        {"traffic light", 1040, 1040},
        {"agent markers", 1951, 1954},
    };
    std::set<int> seen;
    for (int type = Weapon::kFirstWeaponType; type <= Weapon::kLastWeaponType; ++type) {
        const int anim = weapon(type).groundAnim();
        SCOPED_TRACE(type);
        EXPECT_GT(anim, 0);
        EXPECT_TRUE(seen.insert(anim).second) << "shared ground animation " << anim;
        for (const Reserved &r : reserved) {
            EXPECT_FALSE(anim >= r.first && anim <= r.last) << anim << " is the " << r.what;
        }
    }
}

TEST_F(ShippedWeaponsTest, OnlyTheGunsAreRankedAndEachDiffersFromTheOthers) {
    std::set<int> ranks;
    for (int type = Weapon::kFirstWeaponType; type <= Weapon::kLastWeaponType; ++type) {
        SCOPED_TRACE(type);
        const Weapon &w = weapon(type);
        if (w.canShoot()) {
            EXPECT_GE(w.rank(), 0);
            EXPECT_TRUE(ranks.insert(w.rank()).second) << "two guns of rank " << w.rank();
        } else {
            // The air strike above all: no ped may take it for its best gun.
            EXPECT_EQ(w.rank(), -1);
        }
        // Flame rings grow with the radius; wider blasts would be too costly.
        EXPECT_LE(w.damageRange(), 768);
    }
    EXPECT_EQ(ranks.size(), 8u);

    // Range, damage and firing rate: no two guns alike.
    auto profile = [](const Weapon &w) {
        return std::make_tuple(w.range(), w.damagePerShot() * std::max(w.impactsPerShot(), 1),
                               w.isAutomatic() ? w.autoFireRate() : w.reloadTime());
    };
    for (int a = 1; a <= 8; ++a) {
        for (int b = a + 1; b <= 8; ++b) {
            EXPECT_NE(profile(weapon(a)), profile(weapon(b))) << a << " and " << b;
        }
    }
}

} // namespace
