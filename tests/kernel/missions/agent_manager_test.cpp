// The roster's agent and squad slots.
#include "kernel/missions/agent_manager.h"

#include <memory>

#include <gtest/gtest.h>

#include "kernel/missions/agent.h"
#include "kernel/world/weapon_instance.h"
#include "support/weapon_table.h"

namespace {

using cx_knl::Agent;
using cx_knl::AgentManager;
using cx_knl::Squad;

// Agent::agentCnt is class-wide and earlier tests may already have moved it, so ids are checked
// against its value on entry. Each construction takes the current count as its id and adds one: a
// gets next, b gets next+1, and the counter ends at next+2.
TEST(AgentTest, IdsCountUpFromTheClassCounter) {
    const int next = Agent::agentCnt;
    Agent a("ALPHA", true);
    Agent b("BETA", false);
    EXPECT_EQ(a.getId(), next);
    EXPECT_EQ(b.getId(), next + 1);
    EXPECT_EQ(Agent::agentCnt, next + 2);
    EXPECT_TRUE(a.isActive()) << "a new agent goes on missions";
    EXPECT_TRUE(a.isFemale());
    EXPECT_EQ(b.getName(), "BETA");
}

// Building an AgentManager registers it as the singleton. Its agent list has MAX_AGENT slots and
// every squad seat starts empty.
TEST(AgentManagerTest, SquadSlotsHoldRosterAgents) {
    AgentManager roster;
    EXPECT_EQ(AgentManager::singleton(), &roster);
    ASSERT_EQ(roster.agents().size(), AgentManager::MAX_AGENT);
    for (size_t slot = 0; slot < Squad::kMaxSlot; ++slot) {
        EXPECT_FALSE(roster.isSquadSlotActive(slot));
    }

    Agent *first = new Agent("ONE", false);
    Agent *second = new Agent("TWO", true);
    EXPECT_EQ(roster.addAgent(first), 0u);
    EXPECT_EQ(roster.addAgent(second), 1u);
    // Seats hold the roster's own Agent pointers, so a change to the agent (setActive below) shows
    // through the seat.
    roster.setSquadMember(3, first);
    roster.setSquadMember(0, second);
    EXPECT_TRUE(roster.isSquadSlotActive(3));
    second->setActive(false);
    // A seat counts as active only while its agent is active. Being seated is not enough.
    EXPECT_FALSE(roster.isSquadSlotActive(0)) << "an agent left at home";
    EXPECT_FALSE(roster.isSquadSlotActive(7)) << "past the squad";
    EXPECT_EQ(roster.getSquadSlotForAgent(first), 3u);
    // kMaxSlot, one past the last seat, is the answer for an agent that no seat holds, null
    // included.
    EXPECT_EQ(roster.getSquadSlotForAgent(nullptr), Squad::kMaxSlot);

    // The dead agent of squad slot 3 leaves both its slots, its weapons
    // with it (the sanitizer checks they are freed).
    std::unique_ptr<cx_knl::Weapon> pistol =
        cx_test::buildWeapon(cx_knl::Weapon::kWeaponTypePistol);
    first->addWeapon(cx_knl::WeaponInstance::createInstance(pistol.get()).release());
    // The argument is a squad seat, not a roster slot. The seat's agent is deleted and both the
    // seat and roster slot 0 are emptied, while slot 1 is untouched.
    roster.destroyAgentSlot(3);
    EXPECT_EQ(roster.squadMember(3), nullptr);
    EXPECT_EQ(roster.agent(0), nullptr);
    EXPECT_EQ(roster.agent(1), second);
    roster.destroyAgentSlot(3); // already empty

    // Only slot 1 is occupied here, so adding MAX_AGENT agents fills every empty slot and
    // overfills the roster by one. Once it is full, addAgent answers MAX_AGENT, the index past the
    // end.
    for (size_t i = 0; i < AgentManager::MAX_AGENT; ++i) {
        roster.addAgent(new Agent("MORE", false));
    }
    EXPECT_EQ(roster.addAgent(new Agent("LATE", false)), AgentManager::MAX_AGENT)
        << "a full roster takes no one";
}

} // namespace
