/*
 * Checks how squad loadouts from a level header are handed to controlled agents. The fixture
 * writes a weapon table into a temporary engine data folder and adds agents 8, 9 and 10. settings
 * stores a two-squad, two-per-squad header with the chosen loadout and extra flags, and
 * assignSquadLoadoutsFromHeader then equips agents from it. typesHeld reads back each agent's
 * weapon types and checks each weapon's owner. The last test loads a whole mission and shows that
 * an objective's target item stays with its holder once the mission starts.
 */
#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/missions/level_data.h"
#include "kernel/missions/mission.h"
#include "kernel/missions/mission_manager.h"
#include "kernel/missions/objectives.h"
#include "kernel/missions/weapon_manager.h"
#include "kernel/peds/ped_instance.h"
#include "kernel/world/weapon_instance.h"
#include "support/scene.h"
#include "support/synthetic_dataset.h"
#include "support/take_weapon_mission.h"
#include "support/temp_dir.h"
#include "support/weapon_table.h"

namespace {

using cx_knl::Mission;
using cx_knl::PedInstance;
using cx_knl::Weapon;
using cx_knl::WeaponManager;

class MissionLoadoutsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The table is written under ref/weapons.dat in dir_, which folder_ makes the engine data
        // folder. dir_ is declared first so it exists before folder_ is built.
        dir_.write("ref/weapons.dat", cx_test::weaponTableText({1, 2, 3, 4, 5, 6, 7, 8, 11, 14}));
        // Agents 8 and 9 of squad 1 are controlled; 10 is beyond the two per
        // squad.
        for (uint16_t id : {8, 9, 10}) {
            mission_.peds().push_back(
                new PedInstance(id, nullptr, PedInstance::kPedTypeAgent, false, 256));
        }
    }

    // Carried items belong to no one here; the test hands them back.
    void TearDown() override {
        for (PedInstance *ped : mission_.peds()) {
            // Keeps taking the weapon at index 0 until none is left, deleting each one returned.
            while (ped->numWeapons() > 0) {
                delete ped->removeWeaponAtIndex(0);
            }
        }
    }

    // Writes a header with two squads of two agents each, plus the loadout and both extra flags,
    // into the mission's level data.
    void settings(uint8_t loadout, uint8_t bomb, uint8_t persuader) {
        cx_knl::LevelData::SquadInfos s;
        s.squads = 2;
        s.agentsPerSquad = 2;
        s.loadout = loadout;
        s.timeBomb = bomb;
        s.persuadertron = persuader;
        mission_.levelData().setSquadInfos(s);
    }

    // Types are listed in holding order. A weapon whose owner is not this ped fails the
    // expectation even when its type is right.
    static std::vector<int> typesHeld(const PedInstance *ped) {
        std::vector<int> types;
        for (const cx_knl::WeaponInstance *w : ped->weapons()) {
            types.push_back(w->getWeaponType());
            EXPECT_EQ(w->owner(), ped);
        }
        return types;
    }

    cx_test::TempDir dir_{"loadouts"};
    cx_test::ScopedEngineDataFolder folder_{dir_.path()};
    Mission mission_;
};

TEST_F(MissionLoadoutsTest, ControlledAgentsGetTheChosenWeaponAndExtras) {
    struct Case {
        uint8_t loadout;
        std::vector<Weapon::WeaponType> available;
        std::vector<int> expected;
    };
    // With loadout 0, the main weapon depends on which types are enabled. With none enabled, only
    // the two extras 11 and 14 are handed out.
    const Case cases[] = {
        {0, {Weapon::kWeaponTypePistol, Weapon::kWeaponTypeUzi}, {4, 11, 14}},
        {0, {Weapon::kWeaponTypeLongRange, Weapon::kWeaponTypePistol}, {8, 11, 14}},
        {0, {}, {11, 14}},
        // Sub-types without a weapon type give only the extras.
        {16, {}, {11, 14}},
        {20, {}, {11, 14}},
    };
    for (const Case &c : cases) {
        WeaponManager weapons;
        for (Weapon::WeaponType t : c.available) {
            weapons.enableWeapon(t);
        }
        // Both extra flags are 1 in every case, so each expected list ends with 11 and 14.
        settings(c.loadout, 1, 1);
        mission_.assignSquadLoadoutsFromHeader(weapons);
        EXPECT_EQ(typesHeld(mission_.peds()[0]), c.expected) << int(c.loadout);
        EXPECT_EQ(typesHeld(mission_.peds()[1]), c.expected) << int(c.loadout);
        // Agent 10 is past the two agents per squad and must stay empty-handed.
        EXPECT_TRUE(mission_.peds()[2]->weapons().empty());
        // No catalogue entry of the unknown type may be built by any loadout.
        for (size_t i = 0; i < weapons.catalogueSize(); ++i) {
            EXPECT_NE(weapons.catalogueAt(i)->getWeaponType(), Weapon::kWeaponTypeUnknown)
                << "a weapon of type 0 was built for loadout " << int(c.loadout);
        }
    }
}

TEST_F(MissionLoadoutsTest, FixedSubTypeReplacesWhatTheAgentsHeld) {
    WeaponManager weapons;
    // With the persuadertron flag 0, the first agent's list ends at 11 rather than 11 and 14.
    settings(0, 1, 0);
    weapons.enableWeapon(Weapon::kWeaponTypeMinigun);
    mission_.assignSquadLoadoutsFromHeader(weapons);
    ASSERT_EQ(typesHeld(mission_.peds()[0]), (std::vector<int>{5, 11}));
    // Without the expansion, 7 is a sub-type like any other.
    settings(7, 0, 0);
    mission_.assignSquadLoadoutsFromHeader(weapons);
    // The expected type comes from the manager's own mapping of sub-type 7. Both agents hold only
    // it, so the earlier weapons and extras were replaced.
    const int type = cx_knl::MissionManager::subTypeToWeaponType(7);
    EXPECT_EQ(typesHeld(mission_.peds()[0]), std::vector<int>{type});
    EXPECT_EQ(typesHeld(mission_.peds()[1]), std::vector<int>{type});
}

TEST_F(MissionLoadoutsTest, RandomLoadoutDrawsTypesTwoToEightOnlyWhenChosen) {
    // An expansion weapon on the ground makes the level need the expansion.
    cx_knl::LevelData::Weapons marker;
    marker.state = cx_knl::LevelData::Weapons::kStateOnGround;
    marker.subType = 14;
    mission_.levelData().setWeapon(0, marker);
    WeaponManager weapons;
    // Six more agents with squads 3 and six per squad. All nine agents, 8 to 10 and 16 to 21, fall
    // within the controlled agents.
    for (uint16_t id : {16, 17, 18, 19, 20, 21}) {
        mission_.peds().push_back(
            new PedInstance(id, nullptr, PedInstance::kPedTypeAgent, false, 256));
    }
    cx_knl::LevelData::SquadInfos s;
    s.squads = 3;
    s.agentsPerSquad = 6;
    s.loadout = 7;
    mission_.levelData().setSquadInfos(s);

    // Each draw equips the agents, then requires every controlled enemy agent to hold exactly one
    // weapon, and gathers those types.
    const auto draw = [&] {
        std::vector<int> mains;
        mission_.assignSquadLoadoutsFromHeader(weapons);
        for (const PedInstance *ped : mission_.collectHeaderControlledEnemyAgents()) {
            const std::vector<int> held = typesHeld(ped);
            EXPECT_EQ(held.size(), 1U);
            mains.insert(mains.end(), held.begin(), held.end());
        }
        return mains;
    };
    // A fixed seed makes the random loadout repeatable within a run.
    Mission::seedLoadoutEngine(20261214);
    const std::vector<int> first = draw();
    ASSERT_EQ(first.size(), 9U);
    for (int type : first) {
        EXPECT_GE(type, 2);
        EXPECT_LE(type, 8);
    }
    EXPECT_NE(std::count(first.begin(), first.end(), first.front()),
              static_cast<long>(first.size()))
        << "every agent drew the same type";

    // A fixed loadout draws nothing: the engine's sequence goes on unchanged.
    Mission::seedLoadoutEngine(20261214);
    s.loadout = 4;
    mission_.levelData().setSquadInfos(s);
    // A fixed loadout is assigned between the reseed and the draw. The draw must still equal the
    // first one, so the fixed assignment took nothing from the engine.
    mission_.assignSquadLoadoutsFromHeader(weapons);
    s.loadout = 7;
    mission_.levelData().setSquadInfos(s);
    EXPECT_EQ(draw(), first);
}

TEST_F(MissionLoadoutsTest, NobodyControlledLeavesWeaponsAlone) {
    WeaponManager weapons;
    weapons.enableWeapon(Weapon::kWeaponTypeUzi);
    settings(0, 1, 1);
    mission_.assignSquadLoadoutsFromHeader(weapons);
    cx_knl::LevelData::SquadInfos s = mission_.levelData().squadInfos();
    s.squads = 1;
    s.loadout = 16;
    mission_.levelData().setSquadInfos(s);
    // With the squad count cut to 1, agents of squad 1 fall outside it. The first agent must keep
    // what the first call gave.
    mission_.assignSquadLoadoutsFromHeader(weapons);
    EXPECT_EQ(typesHeld(mission_.peds()[0]), (std::vector<int>{4, 11, 14}));
}

} // namespace

namespace {

// The level record of the custom mission whose objective is the pistol the
// controlled enemy agent holds.
cx_knl::LevelData::LevelDataAll takeTheControlledAgentsPistolRecord() {
    // Copies the builder's bytes into a level record from its first byte.
    const std::vector<uint8_t> bytes = cx_test::takeTheControlledAgentsPistol().bytes();
    cx_knl::LevelData::LevelDataAll record;
    std::copy(bytes.begin(), bytes.end(), record.bytes.begin());
    return record;
}

// The loadout replaces what the controlled agents held, except an item an
// objective needs: the objective keeps a live target, evaluated tick by tick.
TEST(MissionLoadoutsObjectives, AnItemAnObjectiveNeedsStaysWithItsHolder) {
    std::unique_ptr<cx_test::Scene> scene =
        cx_test::Scene::forLevels(cx_test::sharedSyntheticDataSet());
    auto level =
        std::make_unique<cx_knl::LevelData::LevelDataAll>(takeTheControlledAgentsPistolRecord());
    Mission *mission = scene->createLevel(*level);
    ASSERT_NE(mission, nullptr);
    ASSERT_EQ(mission->objectives().size(), 1u);
    const auto *objective = dynamic_cast<const cx_knl::ObjTakeWeapon *>(mission->objectives()[0]);
    ASSERT_NE(objective, nullptr);
    const std::vector<PedInstance *> controlled = mission->collectHeaderControlledEnemyAgents();
    ASSERT_EQ(controlled.size(), 1u);
    PedInstance *enemy = controlled[0];
    ASSERT_EQ(enemy->numWeapons(), 1u);
    cx_knl::WeaponInstance *pistol = enemy->weapon(0);
    ASSERT_EQ(objective->target(), pistol);

    // Starting the mission equips the controlled agent from the shared manager with the Uzi
    // enabled. Five ticks of 100 follow, each with an objective check.
    WeaponManager &weapons = *WeaponManager::singleton();
    weapons.enableWeapon(Weapon::kWeaponTypeUzi);
    mission->start(weapons);
    for (int tick = 0; tick < 5; ++tick) {
        scene->tick(100);
        mission->checkObjectives();
    }
    // The objective still runs because its target is still held. The loadout adds the Uzi after
    // the pistol instead of replacing it.
    EXPECT_EQ(objective->status(), cx_knl::ObjectiveDesc::kRunning);
    EXPECT_EQ(mission->status(), Mission::kRunning);
    ASSERT_EQ(enemy->numWeapons(), 2u);
    EXPECT_EQ(enemy->weapon(0), pistol);
    EXPECT_EQ(pistol->owner(), enemy);
    EXPECT_EQ(enemy->weapon(1)->getWeaponType(), Weapon::kWeaponTypeUzi) << "the loadout still";
}

} // namespace
