/*
 * Checks how a mission chooses, claims and resolves level tactics. Each test builds an empty
 * Mission and writes tactic records into its level data through setTactics. It then asks for start
 * roots, claims, chains or id references and compares the answers with fixed expectations.
 */
#include <cstdint>
#include <initializer_list>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/missions/level_data.h"
#include "kernel/missions/mission.h"
#include "kernel/peds/ped_instance.h"
#include "kernel/world/vehicle.h"

namespace {

using cx_knl::Mission;
using cx_knl::PedInstance;
using cx_knl::LevelData::Tactics;

// Squad value for a record open to any squad; squads 2 and 3, which have no root of their own
// below, are expected to get such a record.
constexpr uint8_t kAny = Tactics::kAnySquad;

// Brace lists fill the fields in order: {5, 2, 4, 6, 0, Tactics::kFlagDisabled} is index 5, squad
// 2, kind 4, next 6, previous 0, disabled; omitted fields keep these defaults.
struct Record {
    int index;
    uint8_t squad;
    uint8_t kind = 4;
    uint16_t next = 0;
    uint16_t previous = 0;
    uint8_t flags = 0;
    uint16_t p1 = 0;
};

// Writes only the listed indexes, so a later call in the same test rewrites single records and
// relies on the others staying as set before.
void setTactics(Mission &m, std::initializer_list<Record> records) {
    for (const Record &r : records) {
        Tactics t;
        t.squad = r.squad;
        t.kind = r.kind;
        t.next = r.next;
        t.previous = r.previous;
        t.flags = r.flags;
        t.param1 = r.p1;
        m.levelData().setTactic(static_cast<size_t>(r.index), t);
    }
}

TEST(MissionTactics, StartTacticsShareOutOwnRootsThenSharedOnes) {
    Mission m;
    setTactics(m, {{10, 1}, {11, 1}, {12, kAny}});
    struct Case {
        uint8_t squad;
        int expected;
    };
    // Pairs of squad and expected root index; squad 0 expects -1, meaning no root.
    const Case cases[] = {
        {1, 10}, {2, 12}, {3, 12}, {8, 10}, {200, 10}, {0, -1}, {kAny, 12},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(m.getRootTacticIndex(c.squad), c.expected) << int(c.squad);
    }
}

TEST(MissionTactics, StartTacticIsTheFirstActiveRecordOfTheChain) {
    Mission m;
    // Root 5 is disabled and leads to 6; root 20 engages its own squad 2;
    // root 30 loops on disabled records and gives nothing.
    setTactics(m, {{5, 2, 4, 6, 0, Tactics::kFlagDisabled},
                   {6, 2, 4, 0, 5},
                   {20, 2, 3, 0, 0, 0, 2},
                   {30, 3, 4, 31, 0, Tactics::kFlagDisabled},
                   {31, 3, 4, 30, 30, Tactics::kFlagDisabled}});
    // Root 5 is disabled, so the walk follows its next link to record 6.
    EXPECT_EQ(m.getRootTacticIndex(2), 6);
    // Records 30 and 31 are disabled and point at each other, so the walk has to end with -1
    // rather than go round forever.
    EXPECT_EQ(m.getRootTacticIndex(3), -1);
    // Only the own-squad engagement is refused.
    setTactics(m, {{5, 2, 0}, {20, 3, 3, 0, 0, 0, 2}});
    EXPECT_EQ(m.getRootTacticIndex(2), -1);
    EXPECT_EQ(m.getRootTacticIndex(3), 20);
    // Record 0 is the fallback for its squad or any squad, when active.
    setTactics(m, {{0, 2}});
    EXPECT_EQ(m.getRootTacticIndex(2), 0);
    EXPECT_EQ(m.getRootTacticIndex(4), -1);
    setTactics(m, {{0, kAny, 4, 0, 0, Tactics::kFlagDisabled}});
    EXPECT_EQ(m.getRootTacticIndex(4), -1);
}

TEST(MissionTactics, ClaimsWalkOwnRootsThenSharedOnesThenRepeats) {
    Mission m;
    m.setSquadGrouped(1, false);
    setTactics(m, {{10, 1}, {11, 1}, {12, kAny}});
    m.markRootTacticClaimed(10);
    EXPECT_EQ(m.claimNextRootTactic(1, -1), 11);
    EXPECT_EQ(m.claimNextRootTactic(1, -1), 12);
    // Everything claimed: the squad's own unfinished roots come round again.
    EXPECT_EQ(m.claimNextRootTactic(1, -1), 10);
    // Handing back 10 as the tactic just done marks it finished and claims the following root.
    EXPECT_EQ(m.claimNextRootTactic(1, 10), 11);
    EXPECT_TRUE(m.isTacticFinished(10));
    EXPECT_EQ(m.claimNextRootTactic(1, 11), 12);
    EXPECT_EQ(m.claimNextRootTactic(1, 12), -1);
    setTactics(m, {{0, kAny}});
    EXPECT_EQ(m.claimNextRootTactic(1, -1), 0);
    // Out-of-range indexes are ignored.
    m.markRootTacticClaimed(0);
    // The assertion below shows index 0 is ignored just as 128 is.
    m.markRootTacticClaimed(128);
    EXPECT_FALSE(m.isTacticClaimed(0));
}

TEST(MissionTactics, GroupedSquadSharesOneClaimUntilItIsFinished) {
    Mission m;
    setTactics(m, {{10, 1, 4, 11, 0, Tactics::kFlagDisabled}, {11, 1, 4, 0, 10}, {20, 1}});
    ASSERT_TRUE(m.isSquadGrouped(1));
    // The squad is grouped by default, so its first claim becomes the shared tactic.
    EXPECT_EQ(m.claimNextRootTactic(1, -1), 11);
    EXPECT_EQ(m.squadSharedTactic(1), 11);
    // A second claim with no finished tactic gets the same shared root instead of a new one.
    EXPECT_EQ(m.claimNextRootTactic(1, -1), 11);
    EXPECT_EQ(m.claimNextRootTactic(1, 11), 20);
    EXPECT_EQ(m.squadSharedTactic(1), 20);
    m.setSquadGrouped(1, false);
    EXPECT_EQ(m.squadSharedTactic(1), -1);
    EXPECT_FALSE(m.isSquadGrouped(1));
    // Squads outside 0..7 are always grouped and carry no shared state.
    m.setSquadGrouped(9, false);
    EXPECT_TRUE(m.isSquadGrouped(9));
    EXPECT_TRUE(m.isSquadGrouped(255));
    EXPECT_EQ(m.claimNextRootTactic(9, -1), -1);
}

TEST(MissionTactics, ReferencesNamePedsAndVehiclesById) {
    Mission m;
    m.peds().push_back(new PedInstance(1, nullptr, PedInstance::kPedTypeCivilian, false, 256));
    m.peds().push_back(new PedInstance(255, nullptr, PedInstance::kPedTypeCivilian, false, 256));
    m.vehicles().push_back(new cx_knl::GenericCar(1, 0, nullptr, 0, 0));
    m.vehicles().push_back(new cx_knl::GenericCar(63, 0, nullptr, 0, 0));
    const PedInstance *ped1 = m.peds()[0];
    const PedInstance *ped255 = m.peds()[1];
    struct PedCase {
        uint16_t ref;
        const PedInstance *expected;
    };
    // A ped reference is 2 + 92 × id: 94 = 2 + 92 × 1 names ped 1, and 95 or 2 + 92 × 256 name
    // nobody.
    const PedCase peds[] = {{94, ped1},      {95, nullptr},          {2, nullptr},
                            {0, nullptr},    {2 + 92 * 255, ped255}, {2 + 92 * 256, nullptr},
                            {23554, nullptr}};
    for (const PedCase &c : peds) {
        EXPECT_EQ(m.resolveTacticPed(c.ref), c.expected) << c.ref;
    }
    const cx_knl::MapObject *car1 = m.vehicles()[0];
    const cx_knl::MapObject *car63 = m.vehicles()[1];
    struct VehicleCase {
        uint16_t ref;
        const cx_knl::MapObject *expected;
    };
    // Vehicle references are either the bare id (1, 63) or 23554 + 42 × id, so 23596 = 23554 + 42
    // names car 1; id 64 names no car.
    const VehicleCase vehicles[] = {{23596, car1},    {1, car1},
                                    {63, car63},      {0, nullptr},
                                    {64, nullptr},    {23554 + 42 * 63, car63},
                                    {23597, nullptr}, {23554 + 42 * 64, nullptr}};
    for (const VehicleCase &c : vehicles) {
        EXPECT_EQ(m.resolveTacticVehicle(c.ref), c.expected) << c.ref;
    }
}

TEST(MissionTactics, ChainListingFollowsTheFirstRootThenTheRest) {
    Mission m;
    EXPECT_TRUE(m.getTacticChain(1).empty());
    setTactics(m, {{4, 1, 4, 9, 0, Tactics::kFlagDisabled},
                   {9, 1, 7, 4, 4},
                   {2, 2},
                   {6, 1, 8, 0, 3},
                   {7, 1, 0}});
    // The listing starts at root 4 and follows its next link to 9, then adds record 6. It leaves
    // out record 2, which belongs to squad 2, and record 7.
    EXPECT_EQ(m.getTacticChain(1), (std::vector<int>{4, 9, 6}));
}

} // namespace
