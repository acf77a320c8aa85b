/*
 * Checks which start tactic and hunting state enemy agents get when a level is built, and how a
 * squad-wide tactic change spreads to that squad. Levels come from LevelBuilder bytes copied into
 * LevelDataAll and built by a Scene over the synthetic data set, or are drawn as an ASCII map with
 * peds placed by hand. Enemy agents are agents not flagged as ours; here their squad is their
 * record id divided by 8. Their state is read both from the PlayerHostileBehaviourComponent and
 * from the ped's own hunter flag. The last test loads mission 20 and ticks the scene until its
 * squad reaches its waiting tactic.
 */
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/missions/level_data.h"
#include "kernel/missions/mission.h"
#include "kernel/peds/hostile_behaviour.h"
#include "kernel/peds/ipa_stim.h"
#include "kernel/peds/ped_instance.h"
#include "support/ascii_map.h"
#include "support/fake_system.h"
#include "support/level_builder.h"
#include "support/level_fixtures.h"
#include "support/scene.h"
#include "support/synthetic_dataset.h"
#include "support/temp_dir.h"

namespace {

namespace LD = cx_knl::LevelData;
using cx_knl::Mission;
using cx_knl::PedInstance;
using cx_knl::PlayerHostileBehaviourComponent;
using cx_test::LevelBuilder;

// Copies the builder's bytes into the fixed byte array of a level; the builder must not produce
// more bytes than that array holds, since the copy is not bounded.
LD::LevelDataAll levelOf(const LevelBuilder &builder) {
    const std::vector<uint8_t> bytes = builder.bytes();
    LD::LevelDataAll level;
    std::copy(bytes.begin(), bytes.end(), level.bytes.begin());
    return level;
}

// Agents that are not flagged as ours; guards and other ped types are left out.
bool isEnemyAgent(const PedInstance *ped) {
    return ped->type() == PedInstance::kPedTypeAgent && ped->isOurAgent() == 0;
}

// Every enemy agent of the full level starts where the root search sends
// its squad: own roots first, then the shared one, squads of 8 and more as
// squad 1.
TEST(EnemyStartTactics, FullLevelGivesEveryEnemyAgentItsSquadsStart) {
    auto scene = cx_test::Scene::forLevels(cx_test::sharedSyntheticDataSet());
    LD::LevelDataAll level = levelOf(cx_test::fullLevel());
    Mission *mission = scene->createLevel(level);
    ASSERT_NE(mission, nullptr);

    // The root each squad should reach. Records 15, 23, 31, ... give squad 1 start 10, squad 2
    // start 20, squad 3 start 41, records 39 to 63 (squads 4 to 7) start 30, and records 71 onward
    // (squad 8 and up) fall back to squad 1's 10.
    const auto expectedStart = [](int squad) {
        if (squad == 2) {
            return 20;
        }
        if (squad == 3) {
            return 41; // past the disabled root 40
        }
        if (squad >= 4 && squad <= 7) {
            return 30;
        }
        return 10;
    };
    int enemies = 0;
    for (PedInstance *ped : mission->peds()) {
        if (!isEnemyAgent(ped)) {
            continue;
        }
        ++enemies;
        // Record id 15 gives squad 1 and id 255 gives squad 31.
        const int squad = ped->id() / 8;
        auto *hostile = ped->behaviour().getComponent<PlayerHostileBehaviourComponent>();
        ASSERT_NE(hostile, nullptr) << ped->id();
        EXPECT_EQ(hostile->tactic(), expectedStart(squad)) << "agent " << ped->id();
        EXPECT_EQ(hostile->tactic(), mission->getRootTacticIndex(static_cast<uint8_t>(squad)));
        // Only the hunting squad hunts.
        EXPECT_EQ(ped->isHunter(), squad == 2) << "agent " << ped->id();
        EXPECT_EQ(hostile->isHunter(), ped->isHunter()) << "agent " << ped->id();
    }
    EXPECT_EQ(enemies, 31); // records 15, 23, ..., 255
}

// An enemy agent without a start tactic hunts only in a combat sweep with
// tactics on a level that needs the expansion, and only from records 8 to
// 63. Here only squad 2 keeps a chain.
TEST(EnemyStartTactics, AgentsWithoutAStartHuntOnlyInAnExpansionSweep) {
    struct Case {
        bool sweep;
        bool expansion;
    };
    // The three cases leave out one condition each, apart from the first, so hunting appears only
    // in the first.
    const Case cases[] = {{true, true}, {true, false}, {false, true}};
    cx_test::TempDir dataSet("expansion-dataset");
    cx_test::writeSyntheticDataSet(dataSet.path());
    cx_test::writeCaldrithMarker(dataSet.path());
    for (const Case &c : cases) {
        LevelBuilder builder = cx_test::fullLevel();
        // Emptying these entries removes the start tactics of every squad but squad 2.
        for (size_t i : {10, 11, 12, 30, 40, 41}) {
            builder.tactic(i, {});
        }
        // Changing the first objective to protect turns the level into one that is not a combat
        // sweep.
        if (!c.sweep) {
            builder.set16(LevelBuilder::kObjectivesOffset, LevelBuilder::kProtect);
        }
        if (c.expansion) {
            // An air strike on the ground: the level needs the expansion.
            builder.set8(LevelBuilder::kWeaponsOffset + LevelBuilder::kWeaponSize * 300 + 25,
                         LevelBuilder::kAirStrike);
        }
        auto scene = cx_test::Scene::forLevels(dataSet.path());
        LD::LevelDataAll level = levelOf(builder);
        Mission *mission = scene->createLevel(level);
        ASSERT_NE(mission, nullptr);
        for (PedInstance *ped : mission->peds()) {
            if (!isEnemyAgent(ped)) {
                continue;
            }
            auto *hostile = ped->behaviour().getComponent<PlayerHostileBehaviourComponent>();
            ASSERT_NE(hostile, nullptr);
            const int squad = ped->id() / 8;
            if (squad == 2) {
                EXPECT_EQ(hostile->tactic(), 20);
                EXPECT_TRUE(ped->isHunter());
                continue;
            }
            // Records up to 63 are squads 1 to 7; from 71 on no agent hunts, even in the first
            // case.
            const bool hunts = c.sweep && c.expansion && ped->id() <= 63;
            EXPECT_EQ(hostile->tactic(), PlayerHostileBehaviourComponent::kNoTactic);
            EXPECT_EQ(ped->isHunter(), hunts) << ped->id() << " " << c.sweep << c.expansion;
            EXPECT_EQ(hostile->isHunter(), hunts) << ped->id();
        }
    }
}

// A squad-wide tactic reaches every enemy agent of that squad, whatever
// its component, and a hunting one drops what it was doing.
TEST(EnemyStartTactics, SquadTacticReachesEveryAgentOfTheSquad) {
    // A map of two levels, each three rows of ten tiles, with peds placed by hand rather than from
    // level data.
    cx_test::Scene scene(cx_test::AsciiMap(
        cx_test::AsciiMap::Levels{std::vector<std::string>(3, std::string(10, '#')),
                                  std::vector<std::string>(3, std::string(10, '.'))}));
    Mission &mission = scene.mission();
    scene.addPed(PedInstance::kPedTypeAgent, {1, 1, 1, 128, 128}, true);
    std::vector<PedInstance *> squad1;
    for (int x : {3, 4}) {
        PedInstance *ped = scene.addPed(PedInstance::kPedTypeAgent, {x, 1, 1, 128, 128});
        ped->setFaction(1);
        // Replacing all components with one fresh hostile component means the squad change can
        // only reach the ped through that component.
        ped->behaviour().destroyComponents();
        ped->behaviour().addComponent(std::make_unique<PlayerHostileBehaviourComponent>());
        squad1.push_back(ped);
    }
    PedInstance *other = scene.addPed(PedInstance::kPedTypeAgent, {6, 1, 1, 128, 128});
    other->setFaction(2);
    other->behaviour().destroyComponents();
    other->behaviour().addComponent(std::make_unique<PlayerHostileBehaviourComponent>());
    // A guard of squad 1's number is no agent: left alone.
    PedInstance *guard = scene.addPed(PedInstance::kPedTypeGuard, {8, 1, 1, 128, 128});
    guard->setFaction(1);

    // Two records for squad 1 that differ only in kind, with the hunter flag expected only under
    // record 10.
    LD::Tactics hunt;
    hunt.squad = 1;
    hunt.kind = 8;
    mission.levelData().setTactic(10, hunt);
    LD::Tactics hold = hunt;
    hold.kind = 4;
    mission.levelData().setTactic(11, hold);

    // Each ped gets a walk and 20 adrenaline first, and must have an action, so it shows that the
    // hunting tactic clears the action and path and raises adrenaline to 100.
    for (PedInstance *ped : squad1) {
        ped->addActionWalk({0, 0, 1, 128, 128}, false);
        ped->setIPAAmount(cx_knl::IPAStim::kAdrenaline, 20);
        ASSERT_NE(ped->currentAction(), nullptr);
    }
    // Only squad 1's agents are touched: faction 2 keeps no tactic, and the faction 1 guard does
    // not hunt.
    mission.updateSquadTactic(1, 10);
    for (PedInstance *ped : squad1) {
        auto *hostile = ped->behaviour().getComponent<PlayerHostileBehaviourComponent>();
        EXPECT_EQ(hostile->tactic(), 10);
        EXPECT_TRUE(ped->isHunter());
        EXPECT_EQ(ped->currentAction(), nullptr);
        EXPECT_TRUE(ped->path().empty());
        EXPECT_EQ(ped->ipaStim(cx_knl::IPAStim::kAdrenaline)->amount(), 100);
    }
    EXPECT_EQ(other->behaviour().getComponent<PlayerHostileBehaviourComponent>()->tactic(),
              PlayerHostileBehaviourComponent::kNoTactic);
    EXPECT_FALSE(other->isHunter());
    EXPECT_FALSE(guard->isHunter());

    // Switching to the other record clears the hunter flag again, so hunting follows the current
    // tactic.
    mission.updateSquadTactic(1, 11);
    for (PedInstance *ped : squad1) {
        EXPECT_EQ(ped->behaviour().getComponent<PlayerHostileBehaviourComponent>()->tactic(), 11);
        EXPECT_FALSE(ped->isHunter());
    }
}

// The synthetic data set's mission 20 is defended: its enemy squad walks to
// its point and waits there, its guards stand armed.
TEST(EnemyStartTactics, SyntheticMissionTwentyHasASquadRunningItsChain) {
    cx_test::FakeSystem system;
    auto scene = cx_test::Scene::forLevels(cx_test::sharedSyntheticDataSet());
    Mission *mission = scene->loadLevel(20);
    ASSERT_NE(mission, nullptr);
    std::vector<PedInstance *> enemies;
    int guards = 0;
    for (PedInstance *ped : mission->peds()) {
        guards += ped->type() == PedInstance::kPedTypeGuard ? 1 : 0;
        if (isEnemyAgent(ped)) {
            enemies.push_back(ped);
        }
    }
    EXPECT_EQ(guards, 2);
    ASSERT_EQ(enemies.size(), 2U);
    const auto tacticOf = [](PedInstance *ped) {
        return ped->behaviour().getComponent<PlayerHostileBehaviourComponent>()->tactic();
    };
    for (PedInstance *ped : enemies) {
        EXPECT_EQ(tacticOf(ped), 1) << ped->id();
        EXPECT_TRUE(mission->isHeaderControlledEnemyAgent(ped));
    }
    const auto waiting = [&] { return tacticOf(enemies[0]) == 2 && tacticOf(enemies[1]) == 2; };
    // Ticks the scene until both agents are on tactic 2, at most 60000 ticks; the failure message
    // names the tactics they got stuck on.
    const cx_test::Scene::Until until = scene->tickUntil(waiting, 60000);
    ASSERT_TRUE(until) << "still on " << tacticOf(enemies[0]) << " and " << tacticOf(enemies[1]);
    for (PedInstance *ped : enemies) {
        const cx_knl::TilePoint at = ped->position();
        // Waiting agents must stand within a Manhattan distance of 2 tiles of tile (16, 6).
        EXPECT_LE(std::abs(at.tx - 16) + std::abs(at.ty - 6), 2) << ped->id();
    }
}

} // namespace
