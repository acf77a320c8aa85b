/*
 * Tests how PedInstance relates to other peds inside a Scene built from an ASCII map: the Mmuu32_t
 * container of (group, sub-id) pairs, hostility and friendship, persuasion cost, range and
 * hand-over, and speed modifiers. The PedRelationsTest fixture gives each test a two-level
 * eight-by-eight map, helpers that place our agents (in the player group, with groups 2 and 3 as
 * enemies) and other peds, and three brain mods it owns. Because the fixture keeps the mods, peds
 * can hold pointers to them for the whole test.
 */
#include <array>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/missions/mod.h"
#include "kernel/missions/ped_manager.h"
#include "kernel/peds/ped_instance.h"
#include "kernel/world/squad.h"
#include "kernel/world/weapon_instance.h"
#include "support/ascii_map.h"
#include "support/scene.h"

namespace {

using cx_knl::Mod;
using cx_knl::PedInstance;
using cx_knl::TilePoint;
using cx_knl::Weapon;
using cx_test::AsciiMap;
using cx_test::Scene;
using Entries = std::vector<std::pair<uint32_t, uint32_t>>;

// Copies the entries in iteration order, so whole contents and their order can be compared at
// once.
Entries entries(const PedInstance::Mmuu32_t &m) {
    return Entries(m.begin(), m.end());
}

// Entries keep insertion order, and sub-id 0 stands for any sub-id of that group. Adding (5,0)
// after (5,3) replaces it, but (5,3) after (5,0) is kept beside it, and exact duplicates are
// dropped. rm(5,0) removes every entry of group 5, rm(5,3) only that pair, and removing an absent
// pair changes nothing.
TEST(Mmuu32Test, AddAndRemoveKeepAnyFirstAndOrder) {
    struct Op {
        bool add;
        uint32_t id;
        uint32_t sub;
    };
    struct Case {
        std::vector<Op> ops;
        Entries expected;
    };
    const std::vector<Case> cases = {
        {{{true, 5, 3}, {true, 5, 0}}, {{5, 0}}},
        {{{true, 5, 0}, {true, 5, 3}}, {{5, 0}, {5, 3}}},
        {{{true, 5, 0}, {true, 5, 3}, {true, 5, 0}}, {{5, 0}, {5, 3}}},
        {{{true, 5, 3}, {true, 5, 1}, {true, 5, 3}}, {{5, 3}, {5, 1}}},
        {{{true, 5, 3}, {true, 5, 1}, {true, 6, 2}, {false, 5, 0}}, {{6, 2}}},
        {{{true, 5, 3}, {true, 5, 1}, {false, 5, 3}}, {{5, 1}}},
        {{{true, 5, 3}, {false, 5, 7}, {false, 4, 0}}, {{5, 3}}},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        PedInstance::Mmuu32_t m;
        for (const Op &op : cases[i].ops) {
            op.add ? m.add(op.id, op.sub) : m.rm(op.id, op.sub);
        }
        EXPECT_EQ(entries(m), cases[i].expected) << "case " << i;
    }
}

// A stored 0 matches any queried sub-id, and a queried 0 matches any stored one. isIn_All is false
// against an empty set and turns true only once other holds groups 2 and 3, even though its
// sub-ids 8 and 1 differ from those here.
TEST(Mmuu32Test, MatchingAnyAndExactSubIds) {
    PedInstance::Mmuu32_t m;
    m.add(2, 7);
    m.add(3, 0);
    EXPECT_TRUE(m.holds(2, 7));
    EXPECT_TRUE(m.holds(2, 0));
    EXPECT_FALSE(m.holds(2, 8));
    EXPECT_TRUE(m.holds(3, 9));
    EXPECT_FALSE(m.holds(4, 0));
    PedInstance::Mmuu32_t other;
    EXPECT_FALSE(m.isIn_All(other));
    other.add(2, 8);
    EXPECT_FALSE(m.isIn_All(other));
    other.add(3, 1);
    EXPECT_TRUE(m.isIn_All(other));
}

class PedRelationsTest : public testing::Test {
  protected:
    PedRelationsTest()
        : scene_(AsciiMap(AsciiMap::Levels{std::vector<std::string>(8, "########"),
                                           std::vector<std::string>(8, "........")})) {
        // brains_[v] holds the brain at EModVersion(v), so wearBrain's version n picks index n −
        // 1.
        for (int v = 0; v < 3; ++v) {
            brains_[static_cast<size_t>(v)] = std::make_unique<Mod>(
                "brain", Mod::kModTypeBrain, static_cast<Mod::EModVersion>(v), 0, "", 0, 0);
        }
    }

    PedInstance *agent(int x, int y) {
        // Our agents stand at level 1 and are added with the extra flag set, unlike the peds from
        // ped().
        PedInstance *p = scene_.addPed(PedInstance::kPedTypeAgent, TilePoint(x, y, 1), true);
        p->setGroupId(PedInstance::kPlayerGroupId);
        p->addEnemyGroupDef(2, 0);
        p->addEnemyGroupDef(3, 0);
        return p;
    }
    PedInstance *ped(PedInstance::PedType type, uint32_t group, int x = 4, int y = 4) {
        PedInstance *p = scene_.addPed(type, TilePoint(x, y, 1));
        p->setGroupId(group);
        return p;
    }
    // Version 1..3, or 0 for none.
    void wearBrain(PedInstance *p, int version) {
        // Clearing first means switching or removing a brain never leaves the previous one in the
        // slot.
        p->clearSlot(Mod::kModTypeBrain);
        if (version > 0) {
            p->addMod(brains_[static_cast<size_t>(version - 1)].get());
        }
    }

    Scene scene_;
    // unique_ptr keeps each Mod at a fixed address for the fixture's life.
    std::array<std::unique_ptr<Mod>, 3> brains_;
};

// Group definitions work both ways here: ours lists group 3 as an enemy and the guard lists group
// 1, so each is hostile to the other, while police group 4 is listed by neither.
TEST_F(PedRelationsTest, Hostility) {
    PedInstance *ours = agent(1, 1);
    PedInstance *police = ped(PedInstance::kPedTypePolice, 4);
    PedInstance *guard = ped(PedInstance::kPedTypeGuard, 3);
    guard->addEnemyGroupDef(1, 0);
    PedInstance *enemy = ped(PedInstance::kPedTypeAgent, 2);
    enemy->addEnemyGroupDef(1, 0);
    PedInstance *civilian = ped(PedInstance::kPedTypeCivilian, 5);

    EXPECT_TRUE(guard->isHostileTo(ours, 0));
    EXPECT_TRUE(ours->isHostileTo(guard, 0));
    EXPECT_FALSE(police->isHostileTo(ours, 0));
    EXPECT_FALSE(ours->isHostileTo(civilian, 0));
    // The mask reaches what the groups do not.
    civilian->setObjectGroupMask(0x4);
    // A non-zero mask argument is used in place of the ped's own hostile mask: 0x4 and the stored
    // 0x6 both meet the civilian's 0x4, but 0x1 overrides 0x6 and misses it.
    EXPECT_TRUE(ours->isHostileTo(civilian, 0x4));
    ours->setHostileMask(0x6);
    EXPECT_TRUE(ours->isHostileTo(civilian, 0));
    EXPECT_FALSE(ours->isHostileTo(civilian, 0x1));

    // Passing for the police: the police count the agent a friend and
    // remember it, the guards only see the police group.
    ours->emulatedGroupDefs().add(4, 4);
    EXPECT_TRUE(police->isFriendWith(ours));
    EXPECT_EQ(police->pedsEmulatingGroup().count(ours), 1u);
    EXPECT_FALSE(guard->isHostileTo(ours, 0));
    guard->addEnemyGroupDef(4, 0);
    EXPECT_TRUE(guard->isHostileTo(ours, 0));
    PedInstance *turned = ped(PedInstance::kPedTypePolice, 4);
    turned->setPersuader(enemy);
    EXPECT_TRUE(turned->isFriendWith(ours));
    EXPECT_TRUE(turned->pedsEmulatingGroup().empty());
    // Emulation is cleared so that the clone-shield checks rest on the shield alone.
    ours->emulatedGroupDefs().clear();

    // The clone shield fools everyone but agents.
    scene_.arm(ours, {Weapon::kWeaponTypeCloneShield});
    ours->selectWeapon(size_t{0});
    ASSERT_NE(ours->selectedWeapon(), nullptr);
    // With group 4 removed the guard would otherwise be hostile only through group 1, which the
    // shield hides, while the enemy agent still sees through it.
    guard->rmEnemyGroupDef(4, 0);
    EXPECT_FALSE(guard->isHostileTo(ours, 0));
    EXPECT_TRUE(enemy->isHostileTo(ours, 0));

    // Friends come first, before any enemy group.
    enemy->friends().insert(ours);
    EXPECT_FALSE(enemy->isHostileTo(ours, 0));
}

// A car is hostile to the guard once any passenger is: the civilian alone does not make it so, but
// adding our agent does.
TEST_F(PedRelationsTest, ACarIsHostileWhenAPassengerIs) {
    PedInstance *ours = agent(1, 1);
    PedInstance *guard = ped(PedInstance::kPedTypeGuard, 3);
    guard->addEnemyGroupDef(1, 0);
    PedInstance *civilian = ped(PedInstance::kPedTypeCivilian, 5, 5, 5);
    cx_knl::GenericCar *car = scene_.addCar(TilePoint(6, 2, 1));
    ASSERT_NE(car, nullptr);
    car->addPassenger(civilian);
    EXPECT_FALSE(guard->isHostileTo(car, 0));
    car->addPassenger(ours);
    EXPECT_TRUE(guard->isHostileTo(car, 0));
}

// Required points scale the PedManager's base costs by brain version: no brain gives four times
// the agent cost and twice the police and guard costs, version 1 halves those, and version 3 gives
// the base agent cost, half the police cost and 1 for guards. Version 2 is expected to give 11, 3
// and 1 directly, and civilians and criminals cost 0 at every version.
TEST_F(PedRelationsTest, PersuasionCostsByBrainVersion) {
    PedInstance *ours = agent(1, 1);
    cx_knl::PedManager manager;
    const auto cost = [&](PedInstance::PedType t) {
        return manager.getStats(t, false)->persuasionCost;
    };
    const int a = cost(PedInstance::kPedTypeAgent);
    const int p = cost(PedInstance::kPedTypePolice);
    const int g = cost(PedInstance::kPedTypeGuard);
    struct Case {
        int brain;
        int agent, police, guard;
    };
    const Case cases[] = {
        {0, 4 * a, 2 * p, 2 * g},
        {1, 2 * a, p, g},
        {2, 11, 3, 1},
        {3, a, p / 2, 1},
    };
    for (const Case &c : cases) {
        wearBrain(ours, c.brain);
        SCOPED_TRACE(c.brain);
        EXPECT_EQ(ours->getRequiredPointsToPersuade(PedInstance::kPedTypeAgent), c.agent);
        EXPECT_EQ(ours->getRequiredPointsToPersuade(PedInstance::kPedTypePolice), c.police);
        EXPECT_EQ(ours->getRequiredPointsToPersuade(PedInstance::kPedTypeGuard), c.guard);
        EXPECT_EQ(ours->getRequiredPointsToPersuade(PedInstance::kPedTypeCivilian), 0);
        EXPECT_EQ(ours->getRequiredPointsToPersuade(PedInstance::kPedTypeCriminal), 0);
    }
}

// Points already at 65535 stay there after addPersuaded rather than wrapping, and persuading the
// same guard twice keeps one entry.
TEST_F(PedRelationsTest, PersuasionPointsSaturate) {
    PedInstance *ours = agent(1, 1);
    PedInstance *guard = ped(PedInstance::kPedTypeGuard, 3);
    ours->setPersuasionPoints(65535);
    ours->addPersuaded(guard);
    EXPECT_EQ(ours->persuasionPoints(), 65535);
    ours->addPersuaded(guard);
    EXPECT_EQ(ours->persuadedPeds().size(), 1u);
}

// With brain version 2 a guard costs 1 point, so one point is enough once in range; with none,
// even range 512 fails. The guard stands one tile, 256 units, from the agent, and range 256 fails
// while 257 passes, so the range must be strictly greater than the distance. Being persuaded moves
// the guard into the player group and copies the persuader's enemy definitions.
TEST_F(PedRelationsTest, CanPersuadeInRangeOnceWithPoints) {
    PedInstance *ours = agent(3, 3);
    wearBrain(ours, 2);
    PedInstance *guard = ped(PedInstance::kPedTypeGuard, 3, 4, 3);
    EXPECT_FALSE(ours->canPersuade(guard, 512));
    ours->setPersuasionPoints(1);
    EXPECT_FALSE(ours->canPersuade(guard, 256)); // exactly one tile away
    EXPECT_TRUE(ours->canPersuade(guard, 257));
    guard->handlePersuadedBy(ours);
    EXPECT_EQ(guard->persuader(), ours);
    EXPECT_EQ(guard->groupId(), PedInstance::kPlayerGroupId);
    EXPECT_EQ(entries(guard->enemyGroupDefs()), entries(ours->enemyGroupDefs()));
    // A second persuader in the same tick is refused.
    PedInstance *enemy = ped(PedInstance::kPedTypeAgent, 2, 4, 4);
    enemy->setPersuasionPoints(1000);
    EXPECT_FALSE(enemy->canPersuade(guard, 1000));
}

TEST_F(PedRelationsTest, ADeadAgentHandsItsFollowersToTheFirstLiveMember) {
    PedInstance *first = agent(1, 1);
    PedInstance *second = agent(1, 2);
    PedInstance *third = agent(1, 3);
    cx_knl::Squad *squad = scene_.mission().getSquad();
    // Confirms that the third agent added sits at index 2, the only member still alive once the
    // first two die.
    ASSERT_EQ(squad->member(2), third);
    std::vector<PedInstance *> followers;
    for (int i = 0; i < 3; ++i) {
        followers.push_back(ped(PedInstance::kPedTypeCivilian, 5, 5, 2 + i));
        followers.back()->handlePersuadedBy(first);
    }
    first->setHealth(0);
    second->setHealth(0);
    // Only the first agent's relations are updated; the second is dead as well, so its followers
    // pass over it to the third.
    first->updatePersuadedRelations(squad);
    EXPECT_TRUE(first->persuadedPeds().empty());
    for (PedInstance *f : followers) {
        EXPECT_EQ(f->persuader(), third);
        EXPECT_EQ(third->persuadedPeds().count(f), 1u);
    }
    // With nobody left alive the followers stay with the dead.
    third->setHealth(0);
    third->updatePersuadedRelations(squad);
    EXPECT_EQ(third->persuadedPeds().size(), followers.size());
    // A follower that dies leaves its persuader.
    followers[0]->updatePersuadedRelations(squad);
    EXPECT_EQ(followers[0]->persuader(), nullptr);
    EXPECT_EQ(third->persuadedPeds().count(followers[0]), 0u);
}

TEST_F(PedRelationsTest, SpeedUnderLoadAdrenalineAndAPersuader) {
    PedInstance *ours = agent(1, 1);
    EXPECT_EQ(ours->applySpeedModifier(1000), 1000);
    scene_.giveWeapon(ours, scene_.weapon(Weapon::kWeaponTypePistol, {{"weight", "1000"}}));
    EXPECT_EQ(ours->applySpeedModifier(1000), 1000);
    scene_.giveWeapon(ours, scene_.weapon(Weapon::kWeaponTypeUzi, {{"weight", "1"}}));
    EXPECT_EQ(ours->applySpeedModifier(1000), 999);
    // Slowed under 64 only when it started at 64 or less.
    EXPECT_EQ(ours->applySpeedModifier(64), 63);

    PedInstance *civilian = ped(PedInstance::kPedTypeCivilian, 5);
    civilian->handlePersuadedBy(ours);
    struct Case {
        uint8_t adrenaline;
        int expected;
    };
    // The results equal 100 times the persuaded multiplier checked for sub-id 2 elsewhere: 2.3,
    // 1.0 and 0.75.
    for (const Case c : {Case{100, 230}, Case{50, 100}, Case{0, 75}}) {
        ours->setIPAAmount(cx_knl::IPAStim::kAdrenaline, c.adrenaline);
        EXPECT_EQ(civilian->applySpeedModifier(100), c.expected) << int(c.adrenaline);
    }
    // The agent's own boost goes through its legs.
    ours->setIPAAmount(cx_knl::IPAStim::kAdrenaline, 100);
    PedInstance *light = agent(2, 2);
    light->setIPAAmount(cx_knl::IPAStim::kAdrenaline, 100);
    EXPECT_EQ(light->applySpeedModifier(100), 236);
}

} // namespace
