/*
 * Tests ModManager, which builds mod objects from a built-in table indexed by body part and
 * version. Mods that have been fetched but are not yet available wait in a pool, and available
 * mods sit in a list kept sorted by part that notifies listeners when it changes. getMod returns a
 * pooled or available object instead of building it twice, enableMod moves that object from the
 * pool into the available list, and cheatEnableAllMods makes every table entry available.
 * singletonIfAny reports a constructed manager, so each test builds its own.
 */
#include "kernel/missions/mod_manager.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace mod_manager_test {

namespace {

using cx_knl::Mod;
using cx_knl::ModManager;

// Counts the available list's change notices.
class CountingListener : public ModelListener {
  public:
    void handleModelChanged() override { ++changes; }
    void handleModelDestroyed() override {}
    // Number of change notices received since registration.
    int changes = 0;
};

// Reads the available list as (type, version) pairs, so orderings compare as plain values.
std::vector<std::pair<int, int>> availableOf(ModManager &mods) {
    std::vector<std::pair<int, int>> out;
    for (Mod *mod : mods.availableMods().elements()) {
        out.emplace_back(mod->type(), mod->version());
    }
    return out;
}

TEST(ModManagerTest, BuiltInTableWithKeysAsNamesWithoutLanguage) {
    struct Row {
        Mod::EModType type;
        Mod::EModVersion version;
        const char *key;
        int cost, sprite1, sprite2;
    };
    const Row rows[] = {
        {Mod::kModTypeLegs, Mod::kModVersion1, "MOD_LEGS_V1", 6000, 33, 37},
        {Mod::kModTypeArms, Mod::kModVersion3, "MOD_ARMS_V3", 50000, 43, 47},
        {Mod::kModTypeChest, Mod::kModVersion2, "MOD_CHEST_V2", 40000, 49, 52},
        {Mod::kModTypeHeart, Mod::kModVersion1, "MOD_HEART_V1", 4500, 54, 54},
        {Mod::kModTypeEyes, Mod::kModVersion3, "MOD_EYES_V3", 45000, 62, 62},
        {Mod::kModTypeBrain, Mod::kModVersion2, "MOD_BRAIN_V2", 22500, 58, 58},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.key);
        // Each call builds a new object that the caller owns. Names are the language keys
        // themselves, and descriptions add _DESC to them.
        std::unique_ptr<Mod> mod(ModManager::loadMod(row.type, row.version));
        ASSERT_NE(mod, nullptr);
        EXPECT_EQ(mod->name(), row.key);
        EXPECT_EQ(mod->description(), std::string(row.key) + "_DESC");
        EXPECT_EQ(mod->type(), row.type);
        EXPECT_EQ(mod->version(), row.version);
        EXPECT_EQ(mod->cost(), row.cost);
        EXPECT_EQ(mod->sprite1(), row.sprite1);
        EXPECT_EQ(mod->sprite2(), row.sprite2);
    }
    // Type 6 and version 3 are the first values past the six parts and three versions, so both
    // give nullptr.
    EXPECT_EQ(ModManager::loadMod(Mod::EModType(6), Mod::kModVersion1), nullptr);
    EXPECT_EQ(ModManager::loadMod(Mod::kModTypeLegs, Mod::EModVersion(3)), nullptr);
}

TEST(ModManagerTest, GetModBuildsOnceIntoThePoolAndEnableMovesThatObject) {
    ModManager mods;
    EXPECT_EQ(ModManager::singletonIfAny(), &mods);
    // reset empties the pool and, as the next test shows, lists the six version-1 mods as
    // available.
    mods.reset();
    EXPECT_TRUE(mods.pool().empty());

    Mod *eyes = mods.getMod(Mod::kModTypeEyes, Mod::kModVersion3);
    ASSERT_NE(eyes, nullptr);
    // A second request returns the pooled object instead of building another.
    EXPECT_EQ(mods.getMod(Mod::kModTypeEyes, Mod::kModVersion3), eyes);
    EXPECT_EQ(mods.pool(), std::vector<Mod *>{eyes});
    EXPECT_EQ(mods.availableMods().size(), 6u);

    // An available mod is found there, not built again.
    Mod *legs = mods.availableMods().at(0);
    EXPECT_EQ(mods.getMod(Mod::kModTypeLegs, Mod::kModVersion1), legs);

    // Enabling moves that same object out of the pool into the available list, placing it after
    // the six version-1 mods at index 5.
    mods.enableMod(Mod::kModTypeEyes, Mod::kModVersion3);
    EXPECT_TRUE(mods.pool().empty());
    EXPECT_EQ(mods.availableMods().at(5), eyes);
    EXPECT_EQ(mods.getHighestVersion(Mod::kModTypeEyes), eyes);

    // Requests outside the table return nullptr and add nothing to the pool.
    EXPECT_EQ(mods.getMod(Mod::EModType(6), Mod::kModVersion1), nullptr);
    EXPECT_EQ(mods.getMod(Mod::kModTypeArms, Mod::EModVersion(-1)), nullptr);
    EXPECT_TRUE(mods.pool().empty());
}

TEST(ModManagerTest, AvailableListStaysSortedByBodyPart) {
    ModManager mods;
    mods.reset();
    EXPECT_EQ(availableOf(mods),
              (std::vector<std::pair<int, int>>{{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}}));

    CountingListener listener;
    mods.availableMods().addModelListener(&listener);
    // Chest version 2 is inserted straight after chest version 1, and the listener hears exactly
    // one change.
    mods.enableMod(Mod::kModTypeChest, Mod::kModVersion2);
    EXPECT_EQ(availableOf(mods), (std::vector<std::pair<int, int>>{
                                     {0, 0}, {1, 0}, {2, 0}, {2, 1}, {3, 0}, {4, 0}, {5, 0}}));
    EXPECT_EQ(listener.changes, 1);

    // Already available, or outside the table: nothing changes.
    mods.enableMod(Mod::kModTypeChest, Mod::kModVersion2);
    mods.enableMod(Mod::EModType(9), Mod::kModVersion1);
    EXPECT_EQ(listener.changes, 1);
    EXPECT_EQ(mods.availableMods().size(), 7u);

    // Within a part the order is that of becoming available.
    mods.enableMod(Mod::kModTypeBrain, Mod::kModVersion3);
    mods.enableMod(Mod::kModTypeBrain, Mod::kModVersion2);
    EXPECT_EQ(availableOf(mods).back(), std::make_pair(5, 1));
    // getHighestVersion compares versions, not positions: version 3 wins although it was added
    // before version 2.
    EXPECT_EQ(mods.getHighestVersion(Mod::kModTypeBrain)->version(), Mod::kModVersion3);
    EXPECT_EQ(mods.getHighestVersion(Mod::EModType(7)), nullptr);

    // destroy empties the available list, after which no highest version remains for any part.
    mods.destroy();
    EXPECT_EQ(mods.availableMods().size(), 0u);
    EXPECT_EQ(mods.getHighestVersion(Mod::kModTypeBrain), nullptr);
    mods.availableMods().removeModelListener(&listener);
}

TEST(ModManagerTest, CheatEnablesAllEighteenInOrder) {
    ModManager mods;
    // The heart mod fetched here sits in the pool. After the cheat the pool is empty and all 18
    // entries appear in type-then-version order.
    mods.getMod(Mod::kModTypeHeart, Mod::kModVersion2);
    mods.cheatEnableAllMods();
    std::vector<std::pair<int, int>> expected;
    for (int type = 0; type < 6; ++type) {
        for (int version = 0; version < 3; ++version) {
            expected.emplace_back(type, version);
        }
    }
    EXPECT_EQ(availableOf(mods), expected);
    EXPECT_TRUE(mods.pool().empty());
}

} // namespace

} // namespace mod_manager_test
