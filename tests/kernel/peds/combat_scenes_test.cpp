// Whole fights on a small floor: an agent's weapon against a civilian, from
// the order to fire to the body on the ground, each replayed from the same
// seed to the same end.
#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/peds/hit_actions.h"
#include "kernel/peds/ped_instance.h"
#include "kernel/peds/wait_actions.h"
#include "kernel/world/weapon_instance.h"
#include "support/ascii_map.h"
#include "support/scene.h"
#include "support/synthetic_animations.h"

namespace combat_scenes_test {

namespace {

using cx_knl::PedInstance;
using cx_knl::TilePoint;
using cx_knl::Weapon;
using cx_knl::WeaponInstance;
using cx_test::AsciiMap;
using cx_test::Scene;

constexpr uint16_t kAgentBase = 1;
constexpr uint16_t kCivilianBase = 1537;
constexpr unsigned int kTick = 100;
constexpr int kCivilianHealth = 4;

// A floor, the level the peds walk on, and open air above, as a loaded map
// has: a shot aimed above the top level never goes.
AsciiMap floorMap(int w, int h) {
    return AsciiMap(AsciiMap::Levels{std::vector<std::string>(h, std::string(w, '#')),
                                     std::vector<std::string>(h, std::string(w, '.')),
                                     std::vector<std::string>(h, std::string(w, '.'))});
}

// Sized and grouped as the mission loader makes peds, so that shots find
// them and nobody spares the other as one of its own.
PedInstance *addSizedPed(Scene &scene, PedInstance::PedType type, const TilePoint &at,
                         bool ourAgent, uint16_t animations, int health) {
    PedInstance *ped = scene.addPed(type, at, ourAgent, animations);
    ped->setSize(32, 32, 256);
    ped->setGroupId(ourAgent ? 1 : 5);
    ped->setHealth(health);
    ped->setStartHealth(health);
    return ped;
}

bool playing(PedInstance *ped, int slot) {
    return ped->animationPlayer() != nullptr &&
           ped->animationPlayer()->currentPosition() == ped->animationSlot(slot);
}

// What a player could see of the fight after each tick.
std::string snapshot(Scene &scene, const std::vector<WeaponInstance *> &items) {
    std::ostringstream out;
    for (PedInstance *ped : scene.mission().peds()) {
        const cx_knl::WorldPoint p = ped->worldPosition();
        out << p.x << ',' << p.y << ',' << p.z << " h" << ped->health() << " s"
            << static_cast<int>(ped->actionState()) << " d" << ped->direction() << " a"
            << ped->getDrawAnimation() << "; ";
    }
    for (WeaponInstance *item : items) {
        const cx_knl::WorldPoint p = item->worldPosition();
        out << "item " << p.x << ',' << p.y << ',' << p.z << " ammo " << item->ammoRemaining()
            << (item->owner() != nullptr ? " held" : " loose") << "; ";
    }
    out << "ground " << scene.mission().weaponsOnGround().size();
    return out.str();
}

struct Fight {
    std::vector<std::string> trace;
    int deathTick = 0; // the first tick that ends with the civilian's health below 1
    int shots = 0;
    int hits = 0;
};

// The agent keeps firing its pistol at the civilian until the civilian is
// down; the civilian carries a pistol and a medikit.
Fight shootCivilian(unsigned int seed, int ticks) {
    cx_test::SyntheticAnimations tables;
    std::srand(seed);
    Scene scene(floorMap(14, 9));
    PedInstance *agent = addSizedPed(scene, PedInstance::kPedTypeAgent, {3, 4, 1, 128, 128}, true,
                                     kAgentBase, PedInstance::kAgentMaxHealth);
    PedInstance *civilian = addSizedPed(scene, PedInstance::kPedTypeCivilian, {6, 4, 1, 128, 128},
                                        false, kCivilianBase, kCivilianHealth);
    WeaponInstance *gun = scene.arm(agent, {Weapon::kWeaponTypePistol})[0];
    const std::vector<WeaponInstance *> carried =
        scene.arm(civilian, {Weapon::kWeaponTypePistol, Weapon::kWeaponTypeMediKit});
    scene.buildNavigation();
    agent->selectWeapon(gun);

    std::vector<WeaponInstance *> items = carried;
    items.push_back(gun);
    Fight fight;
    for (int tick = 1; tick <= ticks; ++tick) {
        if (civilian->health() > 0 && agent->currentAction() == nullptr &&
            agent->useWeaponAction() == nullptr) {
            agent->addMovementAction(new cx_knl::FireWeaponAction(civilian), false);
        }
        scene.tick(kTick);
        if (fight.deathTick == 0 && civilian->health() < 1) {
            fight.deathTick = tick;
        }
        fight.trace.push_back(snapshot(scene, items));
    }
    fight.shots = static_cast<int>(scene.mission().stats().agentsShotsFired);
    fight.hits = static_cast<int>(scene.mission().stats().agentsHits);

    // The agent is unhurt and spent one round a shot.
    EXPECT_EQ(agent->health(), PedInstance::kAgentMaxHealth);
    EXPECT_EQ(gun->ammoRemaining(), gun->getWeapon()->ammoCapacity() - fight.shots);
    EXPECT_EQ(gun->owner(), agent);
    // Two bullets of 2 take the civilian's 4 health; none lands on the body.
    EXPECT_EQ(fight.hits, 2);
    EXPECT_EQ(civilian->health(), 0);
    EXPECT_EQ(civilian->currentAction(), nullptr);
    EXPECT_TRUE(playing(civilian, PedInstance::kSlotDead) ||
                playing(civilian, PedInstance::kSlotDying));
    // Everything it carried lies loose in the cell it died in.
    EXPECT_EQ(civilian->numWeapons(), 0u);
    const std::vector<WeaponInstance *> &ground = scene.mission().weaponsOnGround();
    for (WeaponInstance *item : carried) {
        EXPECT_EQ(item->owner(), nullptr);
        EXPECT_TRUE(item->isOnMap());
        EXPECT_NE(std::find(ground.begin(), ground.end(), item), ground.end());
        EXPECT_EQ(item->tileX(), civilian->tileX());
        EXPECT_EQ(item->tileY(), civilian->tileY());
        EXPECT_EQ(item->tileZ(), civilian->tileZ());
    }
    EXPECT_GE(civilian->worldPosition().x, cx_knl::WorldPoint(TilePoint(6, 4, 1, 128, 128)).x)
        << "the shots push it away from the agent, never toward";
    return fight;
}

TEST(CombatSceneTest, AnAgentShootsACivilianWhoDropsItsWeapons) {
    constexpr int kTicks = 150;
    for (unsigned int seed : {1u, 2u, 1234u}) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        const Fight first = shootCivilian(seed, kTicks);
        ASSERT_GT(first.deathTick, 0) << "the civilian survived " << first.shots;
        EXPECT_GE(first.shots, first.hits);
        const Fight again = shootCivilian(seed, kTicks);
        EXPECT_EQ(again.deathTick, first.deathTick);
        EXPECT_EQ(again.shots, first.shots);
        ASSERT_EQ(again.trace.size(), first.trace.size());
        for (size_t i = 0; i < first.trace.size(); ++i) {
            ASSERT_EQ(again.trace[i], first.trace[i]) << "tick " << i + 1;
        }
    }
}

struct Burning {
    std::vector<std::string> trace;
    int ignitionTick = 0; // the tick the civilian caught fire
    int deathTick = 0;    // the first tick with its health below 1
    int run = 0;          // world units between where it caught fire and where it fell
};

// The agent sets the civilian on fire with one burst of its flamer; the
// civilian runs burning in a direction of its own and dies where it gets to.
Burning burnCivilian(unsigned int seed, int ticks) {
    cx_test::SyntheticAnimations tables;
    std::srand(seed);
    Scene scene(floorMap(24, 24));
    PedInstance *agent = addSizedPed(scene, PedInstance::kPedTypeAgent, {10, 12, 1, 128, 128}, true,
                                     kAgentBase, PedInstance::kAgentMaxHealth);
    PedInstance *civilian = addSizedPed(scene, PedInstance::kPedTypeCivilian, {12, 12, 1, 128, 128},
                                        false, kCivilianBase, kCivilianHealth);
    WeaponInstance *flamer = scene.arm(agent, {Weapon::kWeaponTypeFlamer})[0];
    const std::vector<WeaponInstance *> carried = scene.arm(civilian, {Weapon::kWeaponTypePistol});
    scene.buildNavigation();
    agent->selectWeapon(flamer);
    agent->addMovementAction(new cx_knl::FireWeaponAction(civilian), false);

    std::vector<WeaponInstance *> items = carried;
    items.push_back(flamer);
    Burning burning;
    cx_knl::WorldPoint caught;
    for (int tick = 1; tick <= ticks; ++tick) {
        scene.tick(kTick);
        if (burning.ignitionTick == 0 &&
            dynamic_cast<cx_knl::WalkBurnHitAction *>(civilian->currentAction()) != nullptr) {
            burning.ignitionTick = tick;
            caught = civilian->worldPosition();
            EXPECT_EQ(civilian->health(), kCivilianHealth) << "it lives while it burns";
        }
        if (burning.deathTick == 0 && civilian->health() < 1) {
            burning.deathTick = tick;
            const cx_knl::WorldPoint fell = civilian->worldPosition();
            burning.run = std::max(std::abs(fell.x - caught.x), std::abs(fell.y - caught.y));
        }
        burning.trace.push_back(snapshot(scene, items));
    }

    EXPECT_EQ(agent->health(), PedInstance::kAgentMaxHealth);
    EXPECT_LE(civilian->health(), 0);
    EXPECT_EQ(civilian->currentAction(), nullptr);
    EXPECT_TRUE(playing(civilian, PedInstance::kSlotDeadBurnt));
    // The body burns with what it carried: nothing is dropped.
    EXPECT_EQ(civilian->numWeapons(), carried.size());
    for (WeaponInstance *item : carried) {
        EXPECT_EQ(item->owner(), civilian);
    }
    EXPECT_TRUE(scene.mission().weaponsOnGround().empty());
    return burning;
}

TEST(CombatSceneTest, ABurningCivilianRunsSixSecondsAndDies) {
    constexpr int kTicks = 120;
    for (unsigned int seed : {1u, 2u, 1234u}) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        const Burning first = burnCivilian(seed, kTicks);
        ASSERT_GT(first.ignitionTick, 0) << "the flames missed";
        ASSERT_GT(first.deathTick, 0) << "it never died";
        // It burns strictly past 6000 ms, dying on the first tick beyond.
        EXPECT_EQ((first.deathTick - first.ignitionTick) * static_cast<int>(kTick), 6000 + kTick);
        EXPECT_GT(first.run, 512) << "it ran while it burnt";

        const Burning again = burnCivilian(seed, kTicks);
        EXPECT_EQ(again.ignitionTick, first.ignitionTick);
        EXPECT_EQ(again.deathTick, first.deathTick);
        EXPECT_EQ(again.run, first.run);
        ASSERT_EQ(again.trace.size(), first.trace.size());
        for (size_t i = 0; i < first.trace.size(); ++i) {
            ASSERT_EQ(again.trace[i], first.trace[i]) << "tick " << i + 1;
        }
    }
}

} // namespace

} // namespace combat_scenes_test
