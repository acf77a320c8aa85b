// Peds made from the people records of a level, by kind.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/missions/agent.h"
#include "kernel/missions/agent_manager.h"
#include "kernel/missions/level_data.h"
#include "kernel/missions/mission.h"
#include "kernel/missions/mod_manager.h"
#include "kernel/missions/ped_manager.h"
#include "kernel/missions/weapon_manager.h"
#include "kernel/peds/agent_behaviours.h"
#include "kernel/peds/city_behaviours.h"
#include "kernel/peds/hostile_behaviour.h"
#include "kernel/peds/police_behaviour.h"
#include "kernel/world/weapon_instance.h"
#include "support/ascii_map.h"
#include "support/scene.h"

namespace {

using cx_knl::Mod;
using cx_knl::PedInstance;
using cx_knl::PedManager;
using cx_knl::LevelData::People;

// The records below use 2 for agent, 4 for police, 8 for guard, 16 for criminal and 1 for
// civilian. Combined here, they show which kind wins. 0x0A is 8|2 and gives an agent. 0x0C is 8|4
// and gives a guard. 0x14 is 16|4 and gives police. 0x20 matches none of these and falls to
// civilian, like 0x01.
TEST(PedTypeFromValueTest, AgentBeatsGuardBeatsPoliceBeatsCriminal) {
    struct Case {
        unsigned char bits;
        PedInstance::PedType type;
    };
    const Case cases[] = {
        {0x0A, PedInstance::kPedTypeAgent},    {0x0C, PedInstance::kPedTypeGuard},
        {0x14, PedInstance::kPedTypePolice},   {0x10, PedInstance::kPedTypeCriminal},
        {0x20, PedInstance::kPedTypeCivilian}, {0x01, PedInstance::kPedTypeCivilian},
    };
    for (const Case &c : cases) {
        // The bits are streamed as an int so a failure names the case; an unsigned char would
        // print as a character.
        EXPECT_EQ(PedManager::getTypeFromValue(c.bits), c.type) << int(c.bits);
    }
}

class PedCreationTest : public testing::Test {
  protected:
    void SetUp() override {
        // The scene gives the mission, the map peds are placed on, and a roster. The tests find
        // agents in squad slots 0 and 1, and slot 2 empty.
        scene_ = cx_test::Scene::forLevels(
            cx_test::AsciiMap(cx_test::AsciiMap::Levels{{"####", "####"}, {"....", "...."}}), 2);
        level_ = std::make_unique<cx_knl::LevelData::LevelDataAll>();
        // An ASSERT in SetUp stops the test before its body runs on a level that was not built.
        ASSERT_NE(scene_->createLevel(*level_), nullptr);
    }

    // Builds a ped record at tile (1,1,1) with offset (10,20,30). Health 0 and state 4 are the
    // defaults for an ordinary ped, so a test passes only the fields it cares about.
    static People record(uint8_t typeBits, int16_t health = 0, uint8_t state = 4) {
        People r;
        r.kind = cx_knl::LevelData::kKindPed;
        r.typeBits = typeBits;
        r.state = state;
        r.health = health;
        r.setPosition(cx_knl::TilePoint(1, 1, 1, 10, 20, 30));
        return r;
    }

    // The ped of the record, kept by the mission (which deletes it and the
    // weapons it holds); null when none is made.
    PedInstance *load(const People &r, unsigned short index, bool hunter = false) {
        // index is the record's slot in the level, and the tests show it matters. With agent bits,
        // slots 0 to 3 draw on the squad roster, slot 5 makes no ped, and slot 8 or 9 makes an
        // enemy agent.
        PedInstance *ped =
            peds_.loadInstance(r, index, &scene_->map(), PedInstance::kPlayerGroupId, hunter);
        if (ped != nullptr) {
            // Only peds that were made are pushed, so the mission's list never holds null.
            scene_->mission().peds().push_back(ped);
        }
        return ped;
    }

    // gtest builds a new fixture for each test, so a roster change such as setActive(false) does
    // not carry into the next test.
    std::unique_ptr<cx_test::Scene> scene_;
    std::unique_ptr<cx_knl::LevelData::LevelDataAll> level_;
    // Expected values come from this manager's getStats, so the comparisons hold whatever stats
    // table was read.
    PedManager peds_;
};

TEST_F(PedCreationTest, RecordsThatMakeNoPed) {
    // Type bits of 0 give no ped at all, whatever the slot.
    EXPECT_EQ(load(record(0), 9), nullptr) << "empty slot";
    EXPECT_EQ(load(record(1, 0, People::kStateAbsent), 9), nullptr) << "absent";
    EXPECT_EQ(load(record(1), 5), nullptr) << "records 4 to 7";
    EXPECT_EQ(load(record(2), 2), nullptr) << "empty squad slot";
    // Agent 1 is turned off first, so slot 1 fails only for that reason while slot 0 still yields
    // a ped.
    scene_->roster().squadMember(1)->setActive(false);
    EXPECT_EQ(load(record(2), 1), nullptr) << "inactive agent";
    EXPECT_NE(load(record(2), 0), nullptr);
}

TEST_F(PedCreationTest, HealthFromTheRecordOrTheKind) {
    // record(8) is a guard; every guard below with record health 0 should match this value.
    const int guardHealth = peds_.getStats(PedInstance::kPedTypeGuard)->health;

    PedInstance *standing = load(record(8, 0), 10);
    ASSERT_NE(standing, nullptr);
    EXPECT_EQ(standing->health(), guardHealth);
    EXPECT_EQ(standing->startHealth(), guardHealth);

    // In the dead state the ped gets health -1 but keeps the kind's start health, and it still
    // carries the hostile component a guard gets.
    PedInstance *dead = load(record(8, 0, People::kStateDead), 11);
    ASSERT_NE(dead, nullptr);
    EXPECT_EQ(dead->health(), -1);
    EXPECT_EQ(dead->startHealth(), guardHealth) << "the kind's, and the dead stay dead";
    EXPECT_NE(dead->behaviour().getComponent<cx_knl::PlayerHostileBehaviourComponent>(), nullptr);

    // The record's own health of 300 is cut down to 255.
    PedInstance *strong = load(record(1, 300), 12);
    ASSERT_NE(strong, nullptr);
    EXPECT_EQ(strong->health(), 255);

    // Squad slot 0 ignores the record's health of 3.
    PedInstance *ours = load(record(2, 3), 0);
    ASSERT_NE(ours, nullptr);
    EXPECT_EQ(ours->health(), peds_.getStats(PedInstance::kPedTypeAgent)->health)
        << "our agents always get their kind's health";
    // The position is copied from the record, so this tile point must match the one set in record.
    EXPECT_EQ(ours->position(), cx_knl::TilePoint(1, 1, 1, 10, 20, 30));
}

TEST_F(PedCreationTest, EachKindGetsItsGroupAndConduct) {
    PedInstance *agent = load(record(2), 0);
    // The same agent bits in slot 8 with hunter set make an enemy agent, not a squad member.
    PedInstance *enemy = load(record(2), 8, true);
    PedInstance *guard = load(record(8), 9);
    PedInstance *police = load(record(4), 10);
    PedInstance *civilian = load(record(1), 11);
    PedInstance *criminal = load(record(16), 12);
    for (PedInstance *p : {agent, enemy, guard, police, civilian, criminal}) {
        ASSERT_NE(p, nullptr);
    }
    // The typed null pointer only names the component type, so each check stays a single call.
    const auto has = [](PedInstance *p, auto *component) {
        using T = std::remove_pointer_t<decltype(component)>;
        return p->behaviour().getComponent<T>() != nullptr;
    };
    EXPECT_TRUE(has(agent, (cx_knl::CommonAgentBehaviourComponent *)nullptr));
    EXPECT_TRUE(has(agent, (cx_knl::PersuaderBehaviourComponent *)nullptr));
    EXPECT_TRUE(has(police, (cx_knl::PoliceBehaviourComponent *)nullptr));
    EXPECT_TRUE(has(civilian, (cx_knl::PanicComponent *)nullptr));
    EXPECT_TRUE(has(criminal, (cx_knl::CriminalBehaviourComponent *)nullptr));
    auto *hunting = enemy->behaviour().getComponent<cx_knl::PlayerHostileBehaviourComponent>();
    ASSERT_NE(hunting, nullptr);
    EXPECT_TRUE(hunting->isHunter());
    auto *guarding = guard->behaviour().getComponent<cx_knl::PlayerHostileBehaviourComponent>();
    ASSERT_NE(guarding, nullptr);
    EXPECT_FALSE(guarding->isHunter());

    EXPECT_EQ(agent->groupId(), PedInstance::kPlayerGroupId);
    // Squad agents count groups 2 and 3, the enemy agents and guards, as enemies. The enemy agent
    // counts the player group as one.
    EXPECT_TRUE(agent->isInEnemyGroupDef(2, 0));
    EXPECT_TRUE(agent->isInEnemyGroupDef(3, 0));
    EXPECT_EQ(enemy->groupId(), 2u);
    EXPECT_TRUE(enemy->isInEnemyGroupDef(PedInstance::kPlayerGroupId, 0));
    EXPECT_EQ(guard->groupId(), 3u);
    EXPECT_EQ(police->groupId(), 4u);
    EXPECT_EQ(civilian->groupId(), 5u);
    // A civilian counts group 6, the criminals, as an enemy.
    EXPECT_TRUE(civilian->isInEnemyGroupDef(6, 0));
    EXPECT_EQ(criminal->groupId(), 6u);
    for (PedInstance *p : {enemy, guard, police, civilian, criminal}) {
        // For every ped outside the squad, the sub-id equals its type value.
        EXPECT_EQ(p->groupSubId(), static_cast<uint32_t>(p->type()));
    }
    EXPECT_EQ(police->sightRange(), peds_.getStats(PedInstance::kPedTypePolice)->sightRange);
    // An enemy agent moves at the enemy-agent speed, not the squad agent's.
    EXPECT_EQ(enemy->baseSpeed(), peds_.getStats(PedInstance::kPedTypeAgent, true)->speed);
}

TEST_F(PedCreationTest, EnemyModsFromTheRecordsBits) {
    People legs = record(2);
    legs.mods = 0x0006;
    // Slot 8 makes an enemy agent, whose mods come from the record's own mask and not from the
    // roster.
    PedInstance *runner = load(legs, 8);
    ASSERT_NE(runner, nullptr);
    ASSERT_NE(runner->slot(Mod::kModTypeLegs), nullptr);
    EXPECT_EQ(runner->slot(Mod::kModTypeLegs)->version(), Mod::kModVersion3);
    for (int part = Mod::kModTypeArms; part < Mod::kNumModTypes; ++part) {
        EXPECT_EQ(runner->slot(static_cast<Mod::EModType>(part)), nullptr) << part;
    }
    // The expected tier comes from tierFromModsBitmask on the same mask, so this test follows that
    // function and fixes no tier of its own.
    EXPECT_EQ(runner->cyberwareTier(), PedInstance::tierFromModsBitmask(0x0006));

    People all = record(2);
    all.mods = 0x1FFF; // bit 0 plays no part
    PedInstance *cyborg = load(all, 9);
    ASSERT_NE(cyborg, nullptr);
    for (int part = 0; part < Mod::kNumModTypes; ++part) {
        ASSERT_NE(cyborg->slot(static_cast<Mod::EModType>(part)), nullptr) << part;
        EXPECT_EQ(cyborg->slot(static_cast<Mod::EModType>(part))->version(), Mod::kModVersion3);
    }
    // The tier matches the mask with bit 0 cleared.
    EXPECT_EQ(cyborg->cyberwareTier(), PedInstance::tierFromModsBitmask(0x1FFE));
}

TEST_F(PedCreationTest, SquadAgentTakesOverTheAgentsWeaponsAndMods) {
    // Roster slot 1 is the agent that the record in slot 1 draws from.
    cx_knl::Agent *agent = scene_->roster().squadMember(1);
    cx_knl::Weapon *pistol =
        cx_knl::WeaponManager::singleton()->getWeapon(cx_knl::Weapon::kWeaponTypePistol);
    ASSERT_NE(pistol, nullptr);
    std::vector<cx_knl::WeaponInstance *> items;
    for (int i = 0; i < 2; ++i) {
        // release passes each weapon to the agent as a raw pointer. After loading, the ped holds
        // them, and the mission deletes them along with the ped.
        items.push_back(cx_knl::WeaponInstance::createInstance(pistol).release());
        agent->addWeapon(items.back());
    }
    Mod *chest = cx_knl::ModManager::singleton()->getMod(Mod::kModTypeChest, Mod::kModVersion2);
    agent->addMod(chest);

    PedInstance *ped = load(record(2), 1);
    ASSERT_NE(ped, nullptr);
    // The weapons move: the agent is left with none, the ped holds the same pointers in the same
    // order, and each weapon names the ped as its owner.
    EXPECT_EQ(agent->numWeapons(), 0u);
    EXPECT_EQ(ped->weapons(), items);
    for (cx_knl::WeaponInstance *item : items) {
        EXPECT_EQ(item->owner(), ped);
    }
    EXPECT_EQ(ped->slot(Mod::kModTypeChest), chest);
    EXPECT_EQ(agent->slot(Mod::kModTypeChest), chest) << "mods are copied, not moved";
}

TEST_F(PedCreationTest, LevelsOfOthersComeFromTheLastBytes) {
    People r = record(1);
    // Each of these levels is four record bytes. The reference ped below is set up with the values
    // these bytes should give, and only amount and target are compared.
    r.adrenaline = {1, 2, 3, 0};
    r.perception = {9, 128, 64, 0};
    r.intelligence = {0, 0, 0, 0x90};
    PedInstance *ped = load(r, 20);
    ASSERT_NE(ped, nullptr);
    // A stand-alone civilian on the same map. It lives on the stack and is never handed to the
    // mission.
    PedInstance reference(99, &scene_->map(), PedInstance::kPedTypeCivilian, false, 128);
    reference.initAllLevelsForIPAType(cx_knl::IPAStim::kAdrenaline, 3, 2, 3);
    reference.initAllLevelsForIPAType(cx_knl::IPAStim::kPerception, 64, 128, 64);
    reference.initAllLevelsForIPAType(cx_knl::IPAStim::kIntelligence, 0x10, 0x90, 0x10);
    EXPECT_EQ(ped->adrenaline().amount(), reference.adrenaline().amount());
    EXPECT_EQ(ped->adrenaline().target(), reference.adrenaline().target());
    EXPECT_EQ(ped->perception().amount(), reference.perception().amount());
    EXPECT_EQ(ped->perception().target(), reference.perception().target());
    EXPECT_EQ(ped->intelligence().amount(), reference.intelligence().amount());
    EXPECT_EQ(ped->intelligence().target(), reference.intelligence().target());
}

} // namespace
