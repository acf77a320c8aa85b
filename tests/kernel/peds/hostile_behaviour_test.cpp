/*
 * Tests the player-hostile behaviour component on narrow three-row floors: how it resolves the
 * level's target mask and matches candidates by ped type and faction, how it sizes its search
 * radius, and how findTargetPed chooses among candidates given walls, equal distances, dead and
 * barred targets. Later tests feed it behaviour events and direct execute calls with chosen
 * millisecond steps, checking that hits, failed pursuits, the time unit and the start delay move
 * it between idle, engaged and look-again. Helpers place peds by tile column on row 1 of level 1
 * and rewrite the mission's squad infos in place.
 */
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/missions/level_data.h"
#include "kernel/missions/mission.h"
#include "kernel/peds/hostile_behaviour.h"
#include "kernel/peds/ped_instance.h"
#include "kernel/world/damage_to_inflict.h"
#include "kernel/world/weapon.h"
#include "kernel/world/weapon_instance.h"
#include "support/ascii_map.h"
#include "support/scene.h"

namespace {

using cx_knl::Action;
using cx_knl::Behaviour;
using cx_knl::DamageToInflict;
using cx_knl::PedInstance;
using cx_knl::PlayerHostileBehaviourComponent;
using cx_knl::TilePoint;
using cx_knl::Weapon;
using cx_knl::LevelData::SquadInfos;
using cx_test::AsciiMap;
using cx_test::Scene;

using Hostile = PlayerHostileBehaviourComponent;

// A floor of `w` x 3 with everyone on level 1; `wall` draws the middle row
// of level 1 ('X' a solid block).
AsciiMap floorMap(int w, const std::string &wall = {}) {
    // Three levels of three rows, level 0 all '#' and the rest '.'; the wall string replaces the
    // whole middle row of level 1, so callers give it w characters, as the 14-character walls
    // below do.
    AsciiMap::Levels levels(3,
                            std::vector<std::string>(3, std::string(static_cast<size_t>(w), '.')));
    levels[0] = std::vector<std::string>(3, std::string(static_cast<size_t>(w), '#'));
    if (!wall.empty()) {
        levels[1][1] = wall;
    }
    return AsciiMap(levels);
}

// Tile tx on the middle row of level 1; at 256 units per tile, as the distances in the tests
// assume, tiles 1 and 8 are 1792 apart.
TilePoint at(int tx) {
    return {tx, 1, 1, 128, 128};
}

// Reads a copy of the squad infos, changes only squads, targetMask and timeUnit, and writes it
// back, so other settings survive.
void setMask(Scene &scene, uint8_t squads, uint8_t mask, uint8_t timeUnit = 0) {
    SquadInfos s = scene.mission().levelData().squadInfos();
    s.squads = squads;
    s.targetMask = mask;
    s.timeUnit = timeUnit;
    scene.mission().levelData().setSquadInfos(s);
}

TEST(HostileTargetMask, ResolvesTheLevelsMaskAndMatchesByType) {
    Scene scene(floorMap(10));
    PedInstance *ours = scene.addPed(PedInstance::kPedTypeAgent, at(1), true);
    PedInstance *shooter = scene.addPed(PedInstance::kPedTypeAgent, at(2));
    shooter->setFaction(1);
    PedInstance *sameSquad = scene.addPed(PedInstance::kPedTypeAgent, at(3));
    sameSquad->setFaction(1);
    PedInstance *otherSquad = scene.addPed(PedInstance::kPedTypeAgent, at(4));
    otherSquad->setFaction(2);
    PedInstance *civilian = scene.addPed(PedInstance::kPedTypeCivilian, at(5));
    PedInstance *police = scene.addPed(PedInstance::kPedTypePolice, at(6));
    PedInstance *guard = scene.addPed(PedInstance::kPedTypeGuard, at(7));
    PedInstance *criminal = scene.addPed(PedInstance::kPedTypeCriminal, at(8));

    // Without a mission the mask is 6; with squads 0 a zero mask resolves to 0x02, with squads 3
    // it stays 0, and a non-zero mask comes back as set.
    EXPECT_EQ(Hostile::resolveTargetMask(nullptr), 6);
    setMask(scene, 0, 0);
    EXPECT_EQ(Hostile::resolveTargetMask(&scene.mission()), 0x02);
    setMask(scene, 3, 0);
    EXPECT_EQ(Hostile::resolveTargetMask(&scene.mission()), 0);
    setMask(scene, 0, 0x51);
    EXPECT_EQ(Hostile::resolveTargetMask(&scene.mission()), 0x51);

    struct Case {
        uint8_t mask;
        const PedInstance *candidate;
        bool matches;
    };
    // Bits as these cases pin them: 0x01 police, 0x02 our agents, 0x04 agents of another faction
    // than the shooter's, 0x10 civilians, 0x20 guards, 0x40 criminals; 0x6D lacks 0x10, so no
    // civilian, and even 0x7F never matches the shooter's own faction or a null candidate.
    const Case cases[] = {
        {0x02, ours, true},       {0x04, ours, false},       {0x04, otherSquad, true},
        {0x04, sameSquad, false}, {0x02, otherSquad, false}, {0x10, civilian, true},
        {0x01, police, true},     {0x20, guard, true},       {0x40, criminal, true},
        {0x6D, civilian, false},  {0x7F, shooter, false},    {0x7F, nullptr, false},
    };
    for (const Case &c : cases) {
        // squads is 1 here, so the case's mask is used as set.
        setMask(scene, 1, c.mask);
        EXPECT_EQ(Hostile::matchesTargetMask(&scene.mission(), shooter, c.candidate), c.matches)
            << "mask " << int(c.mask) << " candidate type "
            << (c.candidate != nullptr ? int(c.candidate->type()) : -1);
    }
}

TEST(HostileSearch, RadiusFromPerceptionWeaponOrSight) {
    struct Case {
        const char *name;
        PedInstance::PedType type;
        uint8_t amount;
        uint8_t level;
        int sight;
        const char *weaponRange; // null: unarmed
        bool hunter;
        double radius;
    };
    // Seen in the cases: a sight of 4000 and a weapon range of 3000 both come out at 2560; an
    // armed agent's radius follows its weapon (500 with range 1000 at 75/50), an unarmed one's its
    // sight (900), and a hunter's is 1e9.
    const Case cases[] = {
        {"guard 75/50", PedInstance::kPedTypeGuard, 75, 50, 0, nullptr, false, 1024},
        {"guard 50/50, no sight", PedInstance::kPedTypeGuard, 50, 50, 0, nullptr, false, 1500},
        {"guard 50/50, far sight", PedInstance::kPedTypeGuard, 50, 50, 4000, nullptr, false, 2560},
        {"agent 3000 range", PedInstance::kPedTypeAgent, 50, 50, 0, "3000", false, 2560},
        {"agent 75/50 1000 range", PedInstance::kPedTypeAgent, 75, 50, 0, "1000", false, 500},
        {"agent unarmed sight", PedInstance::kPedTypeAgent, 50, 50, 900, nullptr, false, 900},
        {"hunter", PedInstance::kPedTypeAgent, 50, 50, 0, "1000", true, 1e9},
    };
    for (const Case &c : cases) {
        Scene scene(floorMap(4));
        PedInstance *ped = scene.addPed(c.type, at(1));
        ped->perception().setLevels(c.amount, c.level, c.amount);
        ped->setSightRange(c.sight);
        if (c.weaponRange != nullptr) {
            scene.giveWeapon(ped,
                             scene.weapon(Weapon::kWeaponTypePistol, {{"range", c.weaponRange}}));
        }
        Hostile hostile(c.hunter);
        EXPECT_DOUBLE_EQ(hostile.searchRadius(ped), c.radius) << c.name;
    }
}

// An enemy agent with a long gun, and our agents to the east of it.
struct Lookout {
    // Navigation is built on construction, before any ped is added; the Hostile is not a hunter.
    explicit Lookout(const std::string &wall = {}) : scene(floorMap(14, wall)) {
        scene.buildNavigation();
    }
    PedInstance *enemy(int tx) {
        PedInstance *ped = scene.addPed(PedInstance::kPedTypeAgent, at(tx));
        ped->setFaction(1);
        // Faction 1 and a pistol of range 2500, more than any distance on the 14-tile floor.
        scene.giveWeapon(ped, scene.weapon(Weapon::kWeaponTypePistol, {{"range", "2500"}}));
        return ped;
    }
    Scene scene;
    Hostile hostile;
};

TEST(HostileSearch, WallsHideTargetsOnlyBeyond512) {
    {
        Lookout open;
        PedInstance *ours = open.scene.addPed(PedInstance::kPedTypeAgent, at(8), true);
        PedInstance *enemy = open.enemy(1);
        EXPECT_EQ(open.hostile.findTargetPed(&open.scene.mission(), enemy), ours);
    }
    {
        // The wall at column 4 lies between the enemy at tile 1 and ours at tile 8, 1792 units
        // apart, which hides ours from a normal search.
        Lookout walled("....X.........");
        PedInstance *ours = walled.scene.addPed(PedInstance::kPedTypeAgent, at(8), true);
        PedInstance *enemy = walled.enemy(1);
        EXPECT_EQ(walled.hostile.findTargetPed(&walled.scene.mission(), enemy), nullptr)
            << "behind a wall 1792 away";
        Hostile hunter(true);
        EXPECT_EQ(hunter.findTargetPed(&walled.scene.mission(), enemy), ours)
            << "a hunter skips the line";
    }
    {
        // Tiles 4 and 6 are 512 apart, close enough that the wall at column 5 does not hide ours.
        Lookout close(".....X........");
        PedInstance *ours = close.scene.addPed(PedInstance::kPedTypeAgent, at(6), true);
        PedInstance *enemy = close.enemy(4);
        EXPECT_EQ(close.hostile.findTargetPed(&close.scene.mission(), enemy), ours)
            << "512 away, wall or not";
    }
}

TEST(HostileSearch, OnEqualDistancesTheLaterWinsAndBarredTargetsAreSkipped) {
    Lookout l;
    // Both of ours stand 512 from the enemy at tile 5, one west and one east; the one added later
    // is picked.
    PedInstance *first = l.scene.addPed(PedInstance::kPedTypeAgent, at(3), true);
    PedInstance *second = l.scene.addPed(PedInstance::kPedTypeAgent, {7, 1, 1, 128, 128}, true);
    PedInstance *enemy = l.enemy(5);
    EXPECT_EQ(l.hostile.findTargetPed(&l.scene.mission(), enemy), second);

    // Barring takes a time in ms: after 299 ms the target is still barred, and one more ms frees
    // it.
    l.hostile.markTargetUnreachable(second, 300);
    EXPECT_EQ(l.hostile.findTargetPed(&l.scene.mission(), enemy), first);
    l.hostile.tickUnreachableTargets(299);
    EXPECT_TRUE(l.hostile.isTargetUnreachable(second));
    l.hostile.tickUnreachableTargets(1);
    EXPECT_FALSE(l.hostile.isTargetUnreachable(second));
    EXPECT_EQ(l.hostile.findTargetPed(&l.scene.mission(), enemy), second);
}

// Guards fight for the enemy agents: any other agent is theirs to shoot, an
// enemy agent is not, neither when found nor when its stray shot hits them.
TEST(HostileSearch, GuardsTakeAgentsOfEveryoneButTheEnemyAgents) {
    Lookout l;
    PedInstance *guard = l.scene.addPed(PedInstance::kPedTypeGuard, at(1));
    // A sight of 2000 reaches the rival 1024 away.
    guard->setSightRange(2000);
    PedInstance *enemy = l.enemy(3);
    // The group id, not the faction, keeps the enemy agent off the guard's list.
    enemy->setGroupId(Hostile::kEnemyAgentGroupId);
    PedInstance *rival = l.enemy(5);
    rival->setFaction(2);
    EXPECT_EQ(l.hostile.findTargetPed(&l.scene.mission(), guard), rival);
    // A dead rival is no target, leaving nothing.
    rival->setHealth(0);
    EXPECT_EQ(l.hostile.findTargetPed(&l.scene.mission(), guard), nullptr);
    // Persuaded by us, the enemy agent joins our group and is fair game.
    enemy->setGroupId(PedInstance::kPlayerGroupId);
    EXPECT_EQ(l.hostile.findTargetPed(&l.scene.mission(), guard), enemy);

    enemy->setGroupId(Hostile::kEnemyAgentGroupId);
    // Only type, value and owner are set, and the owner is the enemy agent.
    DamageToInflict stray;
    stray.dtype = cx_knl::kDmgTypeBullet;
    stray.dvalue = 1;
    stray.owner = enemy;
    // The hit comes from the enemy agent's group, so the guard stays idle with no target.
    l.hostile.handleBehaviourEvent({guard, Behaviour::kBehvEvtHit, &stray});
    EXPECT_EQ(l.hostile.state(), Hostile::kStateIdle);
    EXPECT_EQ(l.hostile.target(), nullptr);
}

TEST(HostileSearch, HunterEngagingASquadPicksItsLeastArmedMember) {
    Lookout l;
    // This agent at tile 2 is 768 from the enemy and the pistol one at tile 12 is 1792; engaging a
    // squad, the hunter still takes the farther, pistol-armed one.
    PedInstance *armed = l.scene.addPed(PedInstance::kPedTypeAgent, at(2), true);
    l.scene.giveWeapon(armed, l.scene.weapon(Weapon::kWeaponTypeUzi));
    PedInstance *pistol = l.scene.addPed(PedInstance::kPedTypeAgent, at(12), true);
    l.scene.giveWeapon(pistol, l.scene.weapon(Weapon::kWeaponTypePistol));
    PedInstance *enemy = l.enemy(5);
    // A lone pistol scores 2.
    EXPECT_EQ(Hostile::threatScore(pistol), 2);

    Hostile hunter(true);
    hunter.setKind(Hostile::kKindEngageSquad);
    EXPECT_EQ(hunter.findTargetPed(&l.scene.mission(), enemy), pistol);
}

// A failed pursuit bars the target for 5000 ms, and the ped looks again.
TEST(HostileEvents, FailedPursuitBarsTheTarget) {
    Lookout l;
    PedInstance *ours = l.scene.addPed(PedInstance::kPedTypeAgent, at(8), true);
    PedInstance *enemy = l.enemy(1);
    // Starts an engagement directly, without a search.
    l.hostile.followAndShootTarget(enemy, ours);
    ASSERT_EQ(l.hostile.state(), Hostile::kStateEngaged);

    Action::ActionType fire = Action::kActTypeFireWeapon;
    // A fire action ending while engaged counts as a failed pursuit.
    l.hostile.handleBehaviourEvent({enemy, Behaviour::kBehvEvtActionEnded, &fire});
    EXPECT_EQ(l.hostile.state(), Hostile::kStateLookAgain);
    EXPECT_EQ(l.hostile.target(), nullptr);
    EXPECT_TRUE(l.hostile.isTargetUnreachable(ours));
    // Barred for 5000 ms: after 4999 ours is still hidden, and one more ms makes it findable
    // again.
    l.hostile.tickUnreachableTargets(4999);
    EXPECT_EQ(l.hostile.findTargetPed(&l.scene.mission(), enemy), nullptr);
    l.hostile.tickUnreachableTargets(1);
    EXPECT_EQ(l.hostile.findTargetPed(&l.scene.mission(), enemy), ours);
}

// Whether a shot is answered depends on the mask; the shield goes up anyway.
TEST(HostileEvents, HitFromAMaskedOutAttackerRaisesOnlyTheShield) {
    struct Case {
        uint8_t mask;
        Hostile::State state;
    };
    // 0x02 leaves civilians out, 0x12 takes them in.
    for (const Case c : {Case{0x02, Hostile::kStateIdle}, Case{0x12, Hostile::kStateEngaged}}) {
        Lookout l;
        l.scene.addPed(PedInstance::kPedTypeAgent, at(12), true);
        PedInstance *enemy = l.enemy(1);
        l.scene.giveWeapon(enemy, l.scene.weapon(Weapon::kWeaponTypeEnergyShield));
        PedInstance *civilian = l.scene.addPed(PedInstance::kPedTypeCivilian, at(3));
        setMask(l.scene, 1, c.mask);

        // Value-initialised, so only the owner is set.
        DamageToInflict hit{};
        hit.owner = civilian;
        l.hostile.handleBehaviourEvent({enemy, Behaviour::kBehvEvtHit, &hit});
        EXPECT_EQ(l.hostile.state(), c.state) << "mask " << int(c.mask);
        const cx_knl::WeaponInstance *selected = enemy->selectedWeapon();
        ASSERT_NE(selected, nullptr) << "mask " << int(c.mask);
        // Ignoring the hit, the enemy still has the energy shield selected.
        if (c.state == Hostile::kStateIdle) {
            EXPECT_EQ(selected->getWeapon()->getWeaponType(), Weapon::kWeaponTypeEnergyShield);
        }
    }
}

TEST(HostileTick, TimeUnitThrottlesTheSearch) {
    // timeUnit 0 leaves the search timer at 0; timeUnit 4 leaves it at 384 = 4 × 96 ms after the
    // first tick.
    for (const auto &[unit, searchesIn] : {std::pair{0, 0}, std::pair{4, 384}}) {
        Lookout l;
        PedInstance *ours = l.scene.addPed(PedInstance::kPedTypeAgent, at(4), true);
        PedInstance *enemy = l.enemy(1);
        setMask(l.scene, 1, 0x02, static_cast<uint8_t>(unit));
        // Hidden for the first tick only.
        l.hostile.markTargetUnreachable(ours, 97);
        const Behaviour::BehaviourParam tick{96, &l.scene.mission(), enemy};
        l.hostile.execute(tick);
        EXPECT_EQ(l.hostile.searchTimer(), searchesIn) << "unit " << unit;
        EXPECT_EQ(l.hostile.state(), Hostile::kStateIdle) << "unit " << unit;
        // With unit 0 the second tick searches and engages; with unit 4 the timer still runs, so
        // it stays idle though findTargetPed would now return ours.
        l.hostile.execute(tick);
        EXPECT_FALSE(l.hostile.isTargetUnreachable(ours));
        EXPECT_EQ(l.hostile.findTargetPed(&l.scene.mission(), enemy), ours);
        EXPECT_EQ(l.hostile.state(), unit == 0 ? Hostile::kStateEngaged : Hostile::kStateIdle)
            << "unit " << unit;
    }
}

TEST(HostileTick, StartDelayAbsorbsTheFirstTicks) {
    Lookout l;
    l.scene.addPed(PedInstance::kPedTypeAgent, at(4), true);
    PedInstance *enemy = l.enemy(1);
    // 150 ms: the first 100 ms tick leaves 50 and does nothing else; the second uses up the rest
    // and engages in the same tick.
    l.hostile.setStartDelay(150);
    l.hostile.execute({100, &l.scene.mission(), enemy});
    EXPECT_EQ(l.hostile.startDelay(), 50);
    EXPECT_EQ(l.hostile.state(), Hostile::kStateIdle);
    l.hostile.execute({100, &l.scene.mission(), enemy});
    EXPECT_EQ(l.hostile.startDelay(), 0);
    EXPECT_EQ(l.hostile.state(), Hostile::kStateEngaged);
}

} // namespace
