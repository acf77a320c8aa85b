// Shots, bursts and their timing on a running mission.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/peds/action.h"
#include "kernel/peds/ped_instance.h"
#include "kernel/peds/use_weapon_actions.h"
#include "kernel/world/weapon.h"
#include "kernel/world/weapon_instance.h"
#include "support/ascii_map.h"
#include "support/scene.h"
#include "support/synthetic_animations.h"

namespace use_weapon_actions_test {

namespace {

using cx_knl::PedInstance;
using cx_knl::TilePoint;
using cx_knl::Weapon;
using cx_knl::WeaponInstance;
using cx_knl::WorldPoint;
using cx_test::AsciiMap;
using cx_test::Scene;

// Passed as the last argument of addPed in the tests that also build SyntheticAnimations tables.
constexpr uint16_t kCivilianBase = 1537;

AsciiMap floorMap(int w, int h) {
    // Two levels of w by h: a '#' floor at level 0 and open tiles at level 1 where the peds stand.
    return AsciiMap(AsciiMap::Levels{std::vector<std::string>(h, std::string(w, '#')),
                                     std::vector<std::string>(h, std::string(w, '.'))});
}

// A single shot halts a walk for its 150 ms pose (the tick that ends the pose
// included), the walk then goes on, and the slot stays taken for the
// weapon's reload time plus the 200 ms reaction time.
TEST(ShootActionTest, ShotHaltsTheWalkBrieflyThenCoolsDown) {
    struct Case {
        const char *name;
        int reload;
        bool walking;
    };
    const Case cases[] = {
        {"walking, no reload", 0, true},
        {"walking, reload 300", 300, true},
        {"standing with no action, reload 300", 300, false},
    };
    // At 50 ms a tick, the 150 ms pose pins poseEnd to tick 4: 3 * 50 = 150 is not past it, while
    // 4 * 50 = 200 is.
    constexpr unsigned int kTick = 50;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        cx_test::SyntheticAnimations tables;
        Scene scene(floorMap(16, 3));
        PedInstance *ped =
            scene.addPed(PedInstance::kPedTypeCivilian, {1, 1, 1, 128, 128}, false, kCivilianBase);
        scene.buildNavigation();
        WeaponInstance *gun =
            scene.giveWeapon(ped, scene.weapon(Weapon::kWeaponTypePistol,
                                               {{"reloadtime", std::to_string(c.reload)}}));
        ped->selectWeapon(gun);
        // Two ticks get the walk going, so the shot starts while a current action is already
        // moving the ped.
        if (c.walking) {
            ped->addActionWalk({14, 1, 1, 128, 128}, false);
            scene.tick(kTick);
            scene.tick(kTick);
            ASSERT_NE(ped->currentAction(), nullptr);
        }
        const int ammo = gun->ammoRemaining();
        ASSERT_EQ(ped->addActionShootAt(WorldPoint(TilePoint(14, 2, 1, 128, 128))), 2);

        int halted = 0;
        int poseEnd = 0;
        int freed = 0;
        // The loop stops on the first tick with no use action, so freed is that tick; 40 ticks,
        // 2000 ms, bound it.
        for (int tick = 1; tick <= 40 && freed == 0; ++tick) {
            const int x = ped->worldPosition().x;
            scene.tick(kTick);
            // Ammo already drops on tick 1, so the pose does not delay the shot itself.
            if (tick == 1) {
                EXPECT_EQ(gun->ammoRemaining(), ammo - 1) << "fires on its first tick";
            }
            // A tick on which x did not change counts as halted, and only in the walking cases.
            if (c.walking && ped->worldPosition().x == x) {
                ++halted;
            }
            const bool posing = ped->isState(cx_knl::kPedActionStateStandAndShoot) ||
                                ped->isState(cx_knl::kPedActionStateWalkAndShoot);
            // poseEnd is the first tick on which the ped is in neither shooting state.
            if (!posing && poseEnd == 0) {
                poseEnd = tick;
            }
            if (ped->useWeaponAction() == nullptr) {
                freed = tick;
            }
        }
        EXPECT_EQ(gun->ammoRemaining(), ammo - 1) << "one shot";
        ASSERT_GT(poseEnd, 0);
        EXPECT_LE((poseEnd - 1) * static_cast<int>(kTick), 150);
        EXPECT_GT(poseEnd * static_cast<int>(kTick), 150);
        if (c.walking) {
            // Halted ticks may or may not include the tick that ends the pose, so poseEnd - 1 and
            // poseEnd are both accepted.
            EXPECT_LE(halted, poseEnd);
            EXPECT_GE(halted, poseEnd - 1);
            const int x = ped->worldPosition().x;
            scene.tick(kTick);
            EXPECT_GT(ped->worldPosition().x, x) << "the walk goes on";
        }
        // Cool-down ticks after the pose, strictly past reload + 200.
        ASSERT_GT(freed, 0);
        // With reload 300 the cool-down is 500 ms, so freed - poseEnd must be 11 ticks: 11 * 50 =
        // 550 > 500 and 10 * 50 = 500 <= 500. With reload 0 it is 200 ms and 5 ticks.
        const int coolDown = c.reload + PedInstance::kDefaultShootReactionTime;
        EXPECT_GT((freed - poseEnd) * static_cast<int>(kTick), coolDown);
        EXPECT_LE((freed - poseEnd - 1) * static_cast<int>(kTick), coolDown);
    }
}

// A burst fires on its first tick, then once a fire-rate period, at most once
// a tick, never holding more than one period over.
TEST(AutomaticShootActionTest, BurstFiresOncePerPeriod) {
    struct Case {
        const char *name;
        int rate;
        std::vector<int> firingTicks;
    };
    // At 33 ms ticks, tick 4 is only 99 ms after tick 1, short of the 100 ms period, so the second
    // shot comes on tick 5. Later shots come every three ticks, which only works if time left over
    // from one period counts toward the next. Rate 0, or a rate below the tick, fires on every
    // tick but never more than once.
    const Case cases[] = {
        {"rate 100", 100, {1, 5, 8, 11, 14}},
        {"rate 0", 0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}},
        {"rate 20, below the tick", 20, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene(floorMap(16, 3));
        PedInstance *ped = scene.addPed(PedInstance::kPedTypeCivilian, {1, 1, 1, 128, 128});
        scene.buildNavigation();
        WeaponInstance *gun = scene.giveWeapon(
            ped,
            scene.weapon(Weapon::kWeaponTypeUzi,
                         {{"auto.fire_rate", std::to_string(c.rate)}, {"ammo.nb", "100"}}),
            100);
        ped->selectWeapon(gun);
        // The Uzi's request is answered with 1, the pistol's above with 2.
        ASSERT_EQ(ped->addActionShootAt(WorldPoint(TilePoint(14, 1, 1, 128, 128))), 1);
        std::vector<int> firing;
        // Each tick compares ammo before and after, so firing lists the ticks on which at least
        // one round went.
        for (int tick = 1; tick <= 14; ++tick) {
            const int ammo = gun->ammoRemaining();
            scene.tick(33);
            if (gun->ammoRemaining() != ammo) {
                firing.push_back(tick);
            }
        }
        EXPECT_EQ(firing, c.firingTicks);
        ASSERT_NE(ped->useWeaponAction(), nullptr) << "the burst runs on";
        // stopShooting ends the burst at once: the use action is finished with no cool-down and
        // the ped is standing again.
        ped->stopShooting();
        EXPECT_TRUE(ped->useWeaponAction()->isFinished()) << "no cool-down after a burst";
        EXPECT_TRUE(ped->isState(cx_knl::kPedActionStateStand));
    }
}

// A burst that runs dry ends at once and lets a walk it halted go on.
TEST(AutomaticShootActionTest, EmptyBurstResumesTheWalk) {
    cx_test::SyntheticAnimations tables;
    Scene scene(floorMap(16, 3));
    PedInstance *ped =
        scene.addPed(PedInstance::kPedTypeCivilian, {1, 1, 1, 128, 128}, false, kCivilianBase);
    scene.buildNavigation();
    WeaponInstance *gun =
        scene.giveWeapon(ped, scene.weapon(Weapon::kWeaponTypeUzi, {{"auto.fire_rate", "0"}}), 2);
    ped->selectWeapon(gun);
    ped->addActionWalk({14, 1, 1, 128, 128}, false);
    scene.tick(50);
    scene.tick(50);
    // The walk must have a path before the burst, so that there is a walk for the burst to
    // suspend.
    ASSERT_FALSE(ped->path().empty());
    ASSERT_EQ(ped->addActionShootAt(WorldPoint(TilePoint(14, 2, 1, 128, 128))), 1);
    scene.tick(50);
    ASSERT_NE(ped->currentAction(), nullptr);
    EXPECT_TRUE(ped->currentAction()->isSuspended()) << "a walking ped halts for a burst";
    // This tick uses the last round; the next one ends the burst and lets the suspended walk go
    // on.
    scene.tick(50);
    EXPECT_EQ(gun->ammoRemaining(), 0);
    scene.tick(50);
    EXPECT_FALSE(ped->currentAction()->isSuspended());
    // One more tick moving x forward shows that the walk really moves again.
    const int x = ped->worldPosition().x;
    scene.tick(50);
    EXPECT_GT(ped->worldPosition().x, x);
}

// The mission deletes what its peds hold when it goes; a burst still firing
// must let go of its gun before that, not read it afterwards.
TEST(AutomaticShootActionTest, MissionEndingMidBurstFreesTheGunOnce) {
    cx_test::SyntheticAnimations tables;
    Scene scene(floorMap(16, 3));
    PedInstance *ped =
        scene.addPed(PedInstance::kPedTypeCivilian, {1, 1, 1, 128, 128}, false, kCivilianBase);
    scene.buildNavigation();
    // The gun is built by hand so that no test-side owner holds it: release gives up the
    // unique_ptr, and setMap, addWeapon and setOwner attach it to the map and the ped.
    std::unique_ptr<WeaponInstance> owned =
        WeaponInstance::createInstance(scene.weapon(Weapon::kWeaponTypeUzi), 50);
    WeaponInstance *gun = owned.release(); // the mission's from now on
    gun->setMap(&scene.map());
    ped->addWeapon(gun);
    gun->setOwner(ped);
    ped->selectWeapon(gun);
    ASSERT_EQ(ped->addActionShootAt(WorldPoint(TilePoint(14, 2, 1, 128, 128))), 1);
    scene.tick(50);
    ASSERT_NE(ped->useWeaponAction(), nullptr) << "the burst is still firing";
    // The test passes only if destroying the mission mid-burst neither reads the gun after freeing
    // it nor frees it twice, and afterwards the scene has no mission.
    scene.missionManager().destroyMission();
    EXPECT_FALSE(scene.hasMission());
}

} // namespace

} // namespace use_weapon_actions_test
