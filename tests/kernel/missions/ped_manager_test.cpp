/*
 * Checks how PedManager fills its per-kind character stats from ref/characters.dat in a temporary
 * data folder. The stats are static and shared by every manager, so clearStats in both SetUp and
 * TearDown makes each test start with nothing read. Building a manager reads the table if it
 * exists. Keys the table lacks take the defaults listed in kKindRows. With no table at all, the
 * built-in records hold until a later getStats finds one. Once read, the table is not read again,
 * even by a new manager.
 */
#include <string>

#include <gtest/gtest.h>

#include "kernel/missions/ped_manager.h"
#include "support/temp_dir.h"
#include "utils/file.h"

namespace {

using cx_knl::CharacterStats;
using cx_knl::PedInstance;
using cx_knl::PedManager;

// Each test starts with the table unread over a data folder of its own.
class PedManagerTest : public testing::Test {
  protected:
    void SetUp() override {
        PedManager::clearStats();
        // The folder is set after the stats are cleared, so the first manager a test builds reads
        // this test's table and no other.
        cx_utl::File::setCorvexDataFolder(dir_.path().string());
    }
    void TearDown() override { PedManager::clearStats(); }

    // Only the one table file is written; every test picks its own contents before building a
    // manager.
    void writeTable(const std::string &text) { dir_.write("ref/characters.dat", text); }

    cx_test::TempDir dir_{"characters"};
};

// enemyAgent picks the enemy-agent stats for the agent kind. The rows show the two sets differ
// only in sight range, 1792 for squad agents against 1500 for enemy agents.
struct KindRow {
    PedInstance::PedType type;
    bool enemyAgent;
    CharacterStats expected;
};

// The key table's values, which a table without the kind's keys gives.
const KindRow kKindRows[] = {
    {PedInstance::kPedTypeAgent, false, {178, 16, 1792, 0.5f, 400, 8}},
    {PedInstance::kPedTypeAgent, true, {178, 16, 1500, 0.5f, 400, 8}},
    {PedInstance::kPedTypeGuard, false, {128, 1, 1500, 0.45f, 300, 2}},
    {PedInstance::kPedTypePolice, true, {128, 1, 1500, 0.4f, 400, 4}},
    {PedInstance::kPedTypeCivilian, false, {128, 1, 1500, 0.2f, 600, 1}},
    {PedInstance::kPedTypeCriminal, false, {128, 1, 1500, 0.2f, 500, 1}},
    // Not a kind: read as a civilian.
    {static_cast<PedInstance::PedType>(32), false, {128, 1, 1500, 0.2f, 600, 1}},
};

TEST_F(PedManagerTest, KeysMissingFromTheTableTakeTheKindsDefaults) {
    writeTable("# nothing but a comment\n");
    PedManager pm;
    // Building the manager is enough to read the table and mark it loaded, even though the table
    // holds only a comment.
    EXPECT_TRUE(PedManager::statsLoaded());
    for (const KindRow &row : kKindRows) {
        // Names the row in any failure, since several rows share a type.
        SCOPED_TRACE(testing::Message() << "type " << row.type << " enemy " << row.enemyAgent);
        const CharacterStats *s = pm.getStats(row.type, row.enemyAgent);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->speed, row.expected.speed);
        EXPECT_EQ(s->health, row.expected.health);
        EXPECT_EQ(s->sightRange, row.expected.sightRange);
        EXPECT_FLOAT_EQ(s->baseAccuracy, row.expected.baseAccuracy);
        EXPECT_EQ(s->timeBeforeCheck, row.expected.timeBeforeCheck);
        EXPECT_EQ(s->persuasionCost, row.expected.persuasionCost);
    }
}

TEST_F(PedManagerTest, OneKeyChangesOnlyItsOwnValue) {
    // Each key is named by kind and field, so police speed and guard accuracy leave every other
    // value at its default.
    writeTable("character.police.speed = 200\ncharacter.guard.base_accuracy = 0.75\n");
    PedManager pm;
    EXPECT_EQ(pm.getStats(PedInstance::kPedTypePolice)->speed, 200);
    // Police health stays at the table default of 1.
    EXPECT_EQ(pm.getStats(PedInstance::kPedTypePolice)->health, 1);
    EXPECT_FLOAT_EQ(pm.getStats(PedInstance::kPedTypeGuard)->baseAccuracy, 0.75f);
    EXPECT_EQ(pm.getStats(PedInstance::kPedTypeGuard)->speed, 128);
    EXPECT_EQ(pm.getStats(PedInstance::kPedTypeAgent)->speed, 178);
}

TEST_F(PedManagerTest, WithoutTheTableTheBuiltInRecordsHoldAndItIsTriedAgain) {
    PedManager pm;
    EXPECT_FALSE(PedManager::statsLoaded());
    // Not the key table's 1: the records as they stand before any reading.
    const CharacterStats *guard = pm.getStats(PedInstance::kPedTypeGuard);
    // A guard health of 8 shows the built-in records are still in use, unlike the table default of
    // 1.
    EXPECT_EQ(guard->health, 8);
    EXPECT_EQ(guard->speed, 128);
    EXPECT_EQ(guard->sightRange, 1500);
    EXPECT_FLOAT_EQ(guard->baseAccuracy, 0.5f);
    EXPECT_EQ(guard->timeBeforeCheck, 400);
    EXPECT_EQ(guard->persuasionCost, 1);

    writeTable("character.guard.health = 3\n");
    // getStats looks for the table again and finds the file written after the manager was built.
    EXPECT_EQ(pm.getStats(PedInstance::kPedTypeGuard)->health, 3);
    EXPECT_TRUE(PedManager::statsLoaded());
}

TEST_F(PedManagerTest, TheTableIsReadOnce) {
    writeTable("character.civilian.speed = 90\n");
    PedManager first;
    // The second write changes the file, but the stats are already loaded, so the second manager
    // still sees the first table's 90.
    writeTable("character.civilian.speed = 10\n");
    PedManager second;
    EXPECT_EQ(second.getStats(PedInstance::kPedTypeCivilian)->speed, 90);
}

} // namespace
