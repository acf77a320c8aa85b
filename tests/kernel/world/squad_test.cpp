/*
 * Checks Squad, which holds up to kMaxSlot agent pointers in fixed slots. The fixture owns the
 * agents, all at full health, and the squad only points at them. A test kills an agent by setting
 * its health. The tests cover how slot assignment drives the member count and the bounds check,
 * and how the dead and the empty slots are treated when counting, walking members or looking for a
 * scanner. They also check the offset each slot is given in the formation.
 */
#include "kernel/world/squad.h"

#include <memory>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/peds/ped_instance.h"
#include "kernel/world/tile_point.h"
#include "kernel/world/weapon.h"
#include "kernel/world/weapon_instance.h"
#include "support/weapon_table.h"

namespace {

using cx_knl::PedInstance;
using cx_knl::Squad;
using cx_knl::TilePoint;

// Four agents, each alive unless its health is set to 0.
class SquadTest : public ::testing::Test {
  protected:
    SquadTest() {
        for (uint16_t i = 0; i < Squad::kMaxSlot; ++i) {
            agents.push_back(
                std::make_unique<PedInstance>(i, nullptr, PedInstance::kPedTypeAgent, true, 256));
            // Full health makes each agent count as alive until a test sets its health to 0 or
            // below.
            agents.back()->setHealth(PedInstance::kAgentMaxHealth);
        }
    }
    PedInstance *agent(size_t i) { return agents[i].get(); }

    std::vector<std::unique_ptr<PedInstance>> agents;
    // Declared after agents, so the squad is destroyed before the peds it points at.
    Squad squad;
};

// Collects a walk's members into a vector so the sequence can be compared with EXPECT_EQ.
std::vector<PedInstance *> walk(const Squad::Walk &w) {
    std::vector<PedInstance *> seen;
    for (PedInstance *p : w) {
        seen.push_back(p);
    }
    return seen;
}

TEST_F(SquadTest, CountFollowsOccupiedSlots) {
    squad.setMember(2, agent(0));
    EXPECT_EQ(squad.size(), 1u);
    EXPECT_EQ(squad.member(2), agent(0));
    // Replacing the occupant of a slot leaves the count at 1; only a change between empty and
    // occupied moves it.
    squad.setMember(2, agent(1));
    EXPECT_EQ(squad.size(), 1u);
    squad.setMember(0, agent(2));
    EXPECT_EQ(squad.size(), 2u);
    squad.setMember(2, nullptr);
    EXPECT_EQ(squad.size(), 1u);
    EXPECT_EQ(squad.member(2), nullptr);
    squad.clear();
    EXPECT_EQ(squad.size(), 0u);
    EXPECT_EQ(squad.member(0), nullptr);
}

TEST_F(SquadTest, SlotBeyondTheFourthIsRefused) {
    // kMaxSlot itself is past the last slot; both setting and reading it throw std::out_of_range.
    EXPECT_THROW(squad.setMember(Squad::kMaxSlot, agent(0)), std::out_of_range);
    EXPECT_THROW(squad.member(Squad::kMaxSlot), std::out_of_range);
}

TEST_F(SquadTest, AllDeadCountsOnlyOccupiedSlots) {
    // With no members there is no one alive, so an empty squad counts as all dead.
    EXPECT_TRUE(squad.isAllDead()) << "an empty squad";
    squad.setMember(1, agent(1));
    squad.setMember(3, agent(3));
    EXPECT_FALSE(squad.isAllDead());
    agent(1)->setHealth(0);
    EXPECT_FALSE(squad.isAllDead()) << "slot 3 still lives";
    // Negative health counts as dead, just as 0 does.
    agent(3)->setHealth(-5);
    EXPECT_TRUE(squad.isAllDead());
}

TEST_F(SquadTest, FormationPlacesSlotsInATwoByTwoSquare) {
    struct Case {
        size_t slot;
        int ox;
        int oy;
    };
    // Slot % 2 picks the x offset and slot / 2 the y offset, 63 or 191 in each: slot 2 is column
    // 0, row 1.
    const Case cases[] = {{0, 63, 63}, {1, 191, 63}, {2, 63, 191}, {3, 191, 191}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.slot);
        TilePoint p(7, 8, 2, 0, 0, 33);
        squad.getPositionInSquadFormation(c.slot, &p);
        EXPECT_EQ(p, TilePoint(7, 8, 2, c.ox, c.oy, 33)) << "tiles and offset z stay";
    }
}

TEST_F(SquadTest, WalksSkipEmptySlotsAndLiveWalksSkipTheDead) {
    squad.setMember(1, agent(1));
    squad.setMember(3, agent(3));
    agent(3)->setHealth(0);
    // members() yields occupied slots in slot order, the dead included; aliveMembers() also skips
    // those with health 0.
    EXPECT_EQ(walk(squad.members()), (std::vector<PedInstance *>{agent(1), agent(3)}));
    EXPECT_EQ(walk(squad.aliveMembers()), (std::vector<PedInstance *>{agent(1)}));

    squad.setMember(0, agent(0));
    agent(1)->setHealth(0);
    EXPECT_EQ(walk(squad.aliveMembers()), (std::vector<PedInstance *>{agent(0)}));
    agent(0)->setHealth(0);
    EXPECT_TRUE(walk(squad.aliveMembers()).empty());
    EXPECT_TRUE(walk(Squad().members()).empty()) << "an empty squad";
}

TEST_F(SquadTest, OnlyALiveMemberWithAScannerCounts) {
    std::unique_ptr<cx_knl::Weapon> scanner =
        cx_test::buildWeapon(cx_knl::Weapon::kWeaponTypeScanner);
    std::unique_ptr<cx_knl::Weapon> pistol =
        cx_test::buildWeapon(cx_knl::Weapon::kWeaponTypePistol);
    // Weapon instances not on any map, each given to an agent directly.
    cx_knl::WeaponInstance scan(scanner.get(), 0, nullptr);
    cx_knl::WeaponInstance gun(pistol.get(), 1, nullptr);
    agent(0)->addWeapon(&gun);
    agent(2)->addWeapon(&scan);
    squad.setMember(0, agent(0));
    // Agent 0 carries only a pistol, and agent 2, with the scanner, is not yet a member.
    EXPECT_FALSE(squad.hasScanner());
    squad.setMember(2, agent(2));
    EXPECT_TRUE(squad.hasScanner());
    agent(2)->setHealth(0);
    EXPECT_FALSE(squad.hasScanner()) << "a dead member's scanner";
}

} // namespace
