/*
 * Tests the weapon catalogue against a weapons.dat that each test writes into a fresh engine data
 * folder. getWeapon builds a type on first use and keeps it in the pool of weapons not yet
 * available. enableWeapon moves it into availableWeapons, which stays sorted by type. reset
 * rebuilds all sixteen entries in a fixed order and offers the starting set. Other tests cover a
 * missing table, types outside the range, research levels and the cheat, change notices, retired
 * records kept alive while WeaponInstance items use them, and damage-kind queries.
 */
#include "kernel/missions/weapon_manager.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/world/weapon_instance.h"
#include "support/synthetic_dataset.h"
#include "support/temp_dir.h"
#include "support/weapon_table.h"

namespace weapon_manager_test {

namespace {

using cx_knl::Weapon;
using cx_knl::WeaponManager;

// Reduces weapons to their type numbers, so lists compare as plain ints.
std::vector<int> typesOf(const std::vector<Weapon *> &weapons) {
    std::vector<int> types;
    for (const Weapon *w : weapons) {
        types.push_back(w->getWeaponType());
    }
    return types;
}

// Gives every type from the first to the last. The tests that write all of them expect sixteen
// catalogue entries.
std::vector<int> allTypes() {
    std::vector<int> types;
    for (int t = Weapon::kFirstWeaponType; t <= Weapon::kLastWeaponType; ++t) {
        types.push_back(t);
    }
    return types;
}

// Counts the available list's change notices.
class CountingListener : public ModelListener {
  public:
    // Only change notices are counted; the destroy notice is ignored.
    void handleModelChanged() override { ++changes; }
    void handleModelDestroyed() override {}
    int changes = 0;
};

// An engine data folder whose weapon table holds the given types.
class WeaponManagerTest : public ::testing::Test {
  protected:
    // Only the listed types get rows in the table, so every other type is missing from the file.
    void writeTable(const std::vector<int> &types) {
        dir_.write("ref/weapons.dat", cx_test::weaponTableText(types));
    }

    cx_test::TempDir dir_{"weapons"};
    // Members are built in declaration order, so dir_ exists before folder_ points the engine at
    // its path.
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
    // A second getWeapon returns the same object and builds nothing more, so the catalogue holds
    // one entry.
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
        // Uzi is enabled twice. Six calls still give five available weapons, because enabling an
        // available weapon adds nothing.
        catalogue.enableWeapon(type);
    }
    // The list reads 1, 3, 4, 9, 14 whatever order the enables came in. Every fetched weapon has
    // left the pool.
    EXPECT_EQ(typesOf(catalogue.availableWeapons().elements()), (std::vector<int>{1, 3, 4, 9, 14}));
    EXPECT_TRUE(catalogue.pool().empty());
    EXPECT_TRUE(catalogue.isAvailable(uzi));
    EXPECT_EQ(catalogue.getWeapon(Weapon::kWeaponTypeUzi), uzi);
    EXPECT_EQ(catalogue.getAvailable(Weapon::kWeaponTypeUzi), uzi);
    EXPECT_EQ(catalogue.catalogueSize(), 5u);
}

TEST_F(WeaponManagerTest, AMissingTableGivesNoWeaponAndSaysWhichFile) {
    WeaponManager catalogue;
    // The error report goes to stdout, so it is captured to check which file it names.
    testing::internal::CaptureStdout();
    EXPECT_EQ(catalogue.getWeapon(Weapon::kWeaponTypeLaser), nullptr);
    catalogue.enableWeapon(Weapon::kWeaponTypeLaser);
    const std::string out = testing::internal::GetCapturedStdout();
    // With the table unreadable, getWeapon gives null and enabling the same type leaves the
    // available list empty.
    EXPECT_EQ(catalogue.availableWeapons().size(), 0u);
    EXPECT_NE(out.find("ERROR: File "), std::string::npos);
    EXPECT_NE(out.find("weapons.dat cannot be read"), std::string::npos);
}

TEST_F(WeaponManagerTest, ATypeMissingFromTheTableIsStillBuiltIncomplete) {
    writeTable({1});
    WeaponManager catalogue;
    testing::internal::CaptureStdout();
    // Type 6 has no row, yet a weapon is still built with weight 0. The message names the first
    // missing key.
    Weapon *laser = catalogue.getWeapon(Weapon::kWeaponTypeLaser);
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_NE(laser, nullptr);
    EXPECT_EQ(laser->weight(), 0);
    EXPECT_NE(out.find("Cannot load weapon 6 : weapon.6.name"), std::string::npos);
}

TEST_F(WeaponManagerTest, NoWeaponOutsideTheTypesOneToSixteen) {
    writeTable(allTypes());
    WeaponManager catalogue;
    // Each of 0, 17, -1 and 255 gets null from both the static loader and getWeapon, and
    // enableWeapon ignores it. The catalogue, pool and available list all stay empty.
    for (int type : {0, 17, -1, 255}) {
        SCOPED_TRACE(type);
        const auto t = static_cast<Weapon::WeaponType>(type);
        EXPECT_EQ(WeaponManager::loadWeapon(t), nullptr);
        EXPECT_EQ(catalogue.getWeapon(t), nullptr);
        catalogue.enableWeapon(t);
    }
    EXPECT_EQ(catalogue.catalogueSize(), 0u);
    EXPECT_TRUE(catalogue.pool().empty());
    EXPECT_EQ(catalogue.availableWeapons().size(), 0u);
    // The same table does load an in-range type, so the nulls above come from the range check
    // alone.
    EXPECT_NE(WeaponManager::loadWeapon(Weapon::kWeaponTypeCloneShield), nullptr);
}

TEST_F(WeaponManagerTest, ResetBuildsTheCatalogueInOrderAndOffersTheStartingWeapons) {
    writeTable(allTypes());
    WeaponManager catalogue;
    // Constructing a catalogue makes it the one that singletonIfAny returns.
    EXPECT_EQ(WeaponManager::singletonIfAny(), &catalogue);
    catalogue.reset();
    // reset builds in this fixed order, not by type number, and catalogueAt indexes that order.
    // Type 4 therefore sits at index 3.
    const std::vector<int> buildOrder = {14, 1, 3, 4, 9, 10, 5, 7, 8, 13, 6, 2, 12, 11, 15, 16};
    ASSERT_EQ(catalogue.catalogueSize(), buildOrder.size());
    for (size_t i = 0; i < buildOrder.size(); ++i) {
        ASSERT_NE(catalogue.catalogueAt(i), nullptr);
        EXPECT_EQ(catalogue.catalogueAt(i)->getWeaponType(), buildOrder[i]) << "entry " << i;
    }
    // After reset, types 1, 3, 9, 10 and 14 are available and nothing waits in the pool.
    EXPECT_EQ(typesOf(catalogue.availableWeapons().elements()),
              (std::vector<int>{1, 3, 9, 10, 14}));
    EXPECT_TRUE(catalogue.pool().empty());

    // The catalogue's own uzi goes to the pool, then between 3 and 9.
    Weapon *uzi = catalogue.getWeapon(Weapon::kWeaponTypeUzi);
    // getWeapon hands back the entry reset built rather than making a new one. Because that entry
    // is not available, it goes to the pool.
    EXPECT_EQ(uzi, catalogue.catalogueAt(3));
    EXPECT_EQ(catalogue.getWeapon(Weapon::kWeaponTypeUzi), uzi);
    EXPECT_EQ(catalogue.pool(), std::vector<Weapon *>{uzi});
    catalogue.enableWeapon(Weapon::kWeaponTypeUzi);
    // Once enabled, type 4 takes index 2 by type order, and the catalogue size stays at sixteen.
    EXPECT_EQ(catalogue.availableWeapons().at(2), uzi);
    EXPECT_TRUE(catalogue.pool().empty());
    EXPECT_EQ(catalogue.catalogueSize(), buildOrder.size());
}

TEST_F(WeaponManagerTest, AvailableListsAfterCheatsAndResearchLevels) {
    writeTable(allTypes());
    struct Case {
        const char *what;
        void (*apply)(WeaponManager &);
        std::vector<int> available;
    };
    // Each case starts from a reset catalogue in which laser was enabled and flamer fetched into
    // the pool. Only the cheat keeps laser. Research levels and resetAvailableWeapons give fixed
    // lists: level 9 gives the same list as level 2, and destroy leaves nothing available.
    const Case cases[] = {
        {"cheat", [](WeaponManager &c) { c.cheatEnableAllWeapons(); }, allTypes()},
        {"level 0", [](WeaponManager &c) { c.applyResearchLevel(0); }, {1, 3, 9, 10, 14}},
        {"level 1", [](WeaponManager &c) { c.applyResearchLevel(1); }, {1, 3, 4, 9, 10, 14}},
        {"level 2", [](WeaponManager &c) { c.applyResearchLevel(2); }, {1, 3, 4, 5, 9, 10, 14}},
        {"level 9", [](WeaponManager &c) { c.applyResearchLevel(9); }, {1, 3, 4, 5, 9, 10, 14}},
        {"starting", [](WeaponManager &c) { c.resetAvailableWeapons(); }, {1, 3, 9, 10, 14}},
        {"destroy", [](WeaponManager &c) { c.destroy(); }, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        WeaponManager catalogue;
        catalogue.reset();
        catalogue.enableWeapon(Weapon::kWeaponTypeLaser);
        catalogue.getWeapon(Weapon::kWeaponTypeFlamer);
        c.apply(catalogue);
        EXPECT_EQ(typesOf(catalogue.availableWeapons().elements()), c.available);
        // Whatever stays in the pool is never also available.
        for (const Weapon *w : catalogue.pool()) {
            EXPECT_FALSE(catalogue.isAvailable(w));
        }
        // None of these calls changes the sixteen catalogue entries, destroy included.
        EXPECT_EQ(catalogue.catalogueSize(), 16u);
    }
}

TEST_F(WeaponManagerTest, EnablingAnAvailableWeaponNotifiesNobody) {
    writeTable(allTypes());
    WeaponManager catalogue;
    catalogue.reset();
    CountingListener listener;
    catalogue.availableWeapons().addModelListener(&listener);
    // Type MediKit is already available after reset, so enabling it raises no notice. Enabling
    // laser, which is not available, raises exactly one.
    catalogue.enableWeapon(Weapon::kWeaponTypeMediKit);
    EXPECT_EQ(listener.changes, 0);
    EXPECT_TRUE(catalogue.isAvailable(catalogue.getWeapon(Weapon::kWeaponTypeMediKit)));
    EXPECT_FALSE(catalogue.isAvailable(catalogue.getWeapon(Weapon::kWeaponTypeLaser)));
    catalogue.enableWeapon(Weapon::kWeaponTypeLaser);
    EXPECT_EQ(listener.changes, 1);
    // The listener is declared after the catalogue and so is destroyed first; removing it here
    // leaves the list with no pointer to it.
    catalogue.availableWeapons().removeModelListener(&listener);
}

// Items of the ending campaign still point to the old records; they must
// stay readable (the sanitizers watch) while an item uses them, and the
// records nothing uses go, so that resets do not pile up catalogues.
TEST_F(WeaponManagerTest, AResetKeepsTheOldRecordsOnlyForTheItemsThatUseThem) {
    writeTable(allTypes());
    auto catalogue = std::make_unique<WeaponManager>();
    catalogue->reset();
    Weapon *oldPistol = catalogue->getWeapon(Weapon::kWeaponTypePistol);
    auto item = cx_knl::WeaponInstance::createInstance(oldPistol, -1);
    ASSERT_NE(item, nullptr);
    // itemCount counts the live items that point to this record.
    EXPECT_EQ(oldPistol->itemCount(), 1L);

    catalogue->reset();
    // The records retired just now wait one more reset: the campaign's
    // agents are reset after the catalogue.
    EXPECT_EQ(catalogue->retiredCount(), 16u);
    // After many resets the retired count settles at 17: the sixteen records from the last reset
    // plus the old pistol, which the item still uses. Repeated resets therefore do not pile up.
    for (int reset = 0; reset < 100; ++reset) {
        catalogue->reset();
    }
    Weapon *newPistol = catalogue->getWeapon(Weapon::kWeaponTypePistol);
    EXPECT_NE(newPistol, oldPistol);
    EXPECT_EQ(catalogue->retiredCount(), 17u) << "the last catalogue and the pistol in use";
    EXPECT_EQ(item->getWeapon(), oldPistol);
    EXPECT_EQ(item->getWeapon()->getWeaponType(), Weapon::kWeaponTypePistol);
    EXPECT_EQ(item->getWeapon()->getName(), "WEAPON_1");

    // Once the item is gone, the next reset lets the old pistol go, leaving only the sixteen
    // records of the last reset.
    item.reset();
    catalogue->reset();
    EXPECT_EQ(catalogue->retiredCount(), 16u);
    catalogue.reset();
}

TEST_F(WeaponManagerTest, WithoutTheTableResetLeavesNullEntriesAndNothingToBuy) {
    WeaponManager catalogue;
    testing::internal::CaptureStdout();
    // Without a table, reset still makes sixteen entries, all null, and the cheat then has nothing
    // to enable.
    catalogue.reset();
    catalogue.cheatEnableAllWeapons();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("cannot be read"), std::string::npos);
    ASSERT_EQ(catalogue.catalogueSize(), 16u);
    for (size_t i = 0; i < 16; ++i) {
        EXPECT_EQ(catalogue.catalogueAt(i), nullptr);
    }
    EXPECT_EQ(catalogue.availableWeapons().size(), 0u);
    bool shooting = true;
    // The strict shot check fails and clears the out flag, even though it was set true beforehand.
    EXPECT_FALSE(catalogue.checkDmgTypeCanShootStrict(1, shooting));
    EXPECT_FALSE(shooting);
}

TEST_F(WeaponManagerTest, DamageKindQueries) {
    writeTable(allTypes());
    WeaponManager catalogue;
    catalogue.reset();
    const Weapon *pistol = catalogue.getWeapon(Weapon::kWeaponTypePistol);
    const Weapon *medikit = catalogue.getWeapon(Weapon::kWeaponTypeMediKit);
    ASSERT_NE(pistol->damageKind(), 0);

    std::vector<Weapon *> found;
    // The damage kind is used as a mask: found receives available weapons whose kind shares a bit
    // with the pistol's.
    catalogue.getAvailable(static_cast<unsigned>(pistol->damageKind()), found);
    ASSERT_FALSE(found.empty());
    for (const Weapon *w : found) {
        EXPECT_NE(w->damageKind() & pistol->damageKind(), 0);
        EXPECT_TRUE(catalogue.isAvailable(w));
    }
    EXPECT_NE(std::find(found.begin(), found.end(), pistol), found.end());
    // The medikit appears exactly when its kind shares a bit with the pistol's.
    EXPECT_EQ(std::find(found.begin(), found.end(), medikit) == found.end(),
              (medikit->damageKind() & pistol->damageKind()) == 0);

    bool shooting = false;
    // The strict check accepts the pistol's kind. Its out flag is true exactly when some catalogue
    // weapon of that same kind has flag 0x8, which the loop below works out independently.
    EXPECT_TRUE(catalogue.checkDmgTypeCanShootStrict(static_cast<unsigned>(pistol->damageKind()),
                                                     shooting));
    bool anyShotFlag = false;
    for (size_t i = 0; i < catalogue.catalogueSize(); ++i) {
        const Weapon *w = catalogue.catalogueAt(i);
        anyShotFlag = anyShotFlag || (w->damageKind() == pistol->damageKind() && w->hasFlag(0x8));
    }
    EXPECT_EQ(shooting, anyShotFlag);
    // A zero mask matches nothing and clears the flag.
    EXPECT_FALSE(catalogue.checkDmgTypeCanShootNonStrict(0, shooting));
    EXPECT_FALSE(shooting);
}

} // namespace

} // namespace weapon_manager_test
