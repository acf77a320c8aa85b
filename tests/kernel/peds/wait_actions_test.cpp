/*
 * Covers the waiting and triggering actions of peds and the fire action that follows them. These
 * are timed and weapon waits, waiting to meet another ped, explosions at a tile or at the ped, and
 * the police warning before shooting. For FireWeaponAction it covers failures, single shots,
 * automatic bursts and the check for a friendly ped on the line of fire. Most tests call execute
 * directly through ticksToEnd with a fixed tick, so times are counted in whole ticks and the
 * mission is not advanced. The helpers build small floors, a map with an optional wall between
 * shooter and target, a use action that never ends, and a test for an effect object at a ped's
 * position.
 */
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/missions/mission.h"
#include "kernel/peds/hostile_behaviour.h"
#include "kernel/peds/ped_instance.h"
#include "kernel/peds/use_weapon_actions.h"
#include "kernel/peds/wait_actions.h"
#include "kernel/peds/walk_actions.h"
#include "kernel/world/sfx_object.h"
#include "kernel/world/weapon.h"
#include "kernel/world/weapon_instance.h"
#include "support/ascii_map.h"
#include "support/combat_watch.h"
#include "support/rand_replay.h"
#include "support/scene.h"
#include "utils/event_manager.h"

namespace wait_actions_test {

namespace {

using cx_knl::Action;
using cx_knl::FireWeaponAction;
using cx_knl::FollowToShootAction;
using cx_knl::PedInstance;
using cx_knl::PoliceWarningEmittedEvent;
using cx_knl::TilePoint;
using cx_knl::TriggerExplosionAction;
using cx_knl::WaitAction;
using cx_knl::WaitBeforeShootingAction;
using cx_knl::WaitForPedRendezvousAction;
using cx_test::AsciiMap;
using cx_test::Scene;
using cx_test::WarningRecorder;

// A floor of `w` x `h` with everyone standing one level up, and air over
// them for a blast's lines.
AsciiMap floorMap(int w, int h) {
    // Level 0 is the floor; levels 1 and 2 are left open.
    AsciiMap::Levels levels(3, std::vector<std::string>(h, std::string(w, '.')));
    levels[0] = std::vector<std::string>(h, std::string(w, '#'));
    return AsciiMap(levels);
}

// A shot that lasts until the test takes it away.
class EndlessUse : public cx_knl::UseWeaponAction {
  public:
    // execute always reports not done, so the ped's use slot stays taken until the test clears it
    // with setUseWeaponAction(nullptr).
    EndlessUse() : UseWeaponAction(kActTypeShoot) {}
    bool execute(unsigned int, cx_knl::Mission *, PedInstance *) override { return false; }
};

// Ticks of `ms` until the action ends; the number of ticks, or -1 when it
// runs past `limit`.
int ticksToEnd(Action &action, Scene &scene, PedInstance *ped, unsigned int ms, int limit = 100) {
    // The mission is handed to execute but never ticked, so only the action's own timing counts.
    for (int i = 1; i <= limit; ++i) {
        action.execute(ms, &scene.mission(), ped);
        if (action.isFinished()) {
            return i;
        }
    }
    return -1;
}

TEST(WaitActionTest, TimedWaitEndsStrictlyAfterItsDuration) {
    struct Case {
        unsigned int duration;
        unsigned int tick;
        int ticks;
    };
    const Case cases[] = {
        {0, 1, 1},    // any time at all ends a wait of nothing
        {100, 50, 3}, // 100 is not past 100
        {100, 40, 3}, // 120 > 100
        {1000, 100, 11},
    };
    Scene scene(floorMap(4, 4));
    PedInstance *ped = scene.addPed(PedInstance::kPedTypeCivilian, TilePoint(1, 1, 1, 128, 128));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.duration);
        WaitAction wait(WaitAction::kWaitTime, c.duration);
        // The wait ends on the first tick whose running total passes the duration: at 50 ms the
        // totals are 50, 100 and 150, so 3 ticks; 1000 ms at 100 ms ends on tick 11 with 1100.
        EXPECT_EQ(ticksToEnd(wait, scene, ped, c.tick), c.ticks);
        EXPECT_EQ(wait.status(), Action::kActStatusSucceeded);
    }
}

TEST(WaitActionTest, WeaponWaitEndsOnTheFirstTickWithoutAUse) {
    Scene scene(floorMap(4, 4));
    PedInstance *ped = scene.addPed(PedInstance::kPedTypeCivilian, TilePoint(1, 1, 1, 128, 128));
    // The endless use keeps the weapon wait open for all five executes.
    ped->setUseWeaponAction(new EndlessUse());
    WaitAction wait(WaitAction::kWaitWeapon);
    for (int i = 0; i < 5; ++i) {
        EXPECT_FALSE(wait.execute(100, &scene.mission(), ped));
    }
    ped->setUseWeaponAction(nullptr);
    EXPECT_TRUE(wait.execute(100, &scene.mission(), ped));
    EXPECT_EQ(wait.status(), Action::kActStatusSucceeded);

    // Any other kind never ends.
    WaitAction other(static_cast<WaitAction::WaitEnum>(2), 0);
    // 20 executes of 1000 ms each, far past a duration of 0, still do not end it.
    EXPECT_EQ(ticksToEnd(other, scene, ped, 1000, 20), -1);
}

TEST(WaitForPedRendezvousActionTest, EndsASecondAfterTheMeetingOrWhenTheOtherDies) {
    Scene scene(floorMap(6, 6));
    PedInstance *ped = scene.addPed(PedInstance::kPedTypeCivilian, TilePoint(1, 1, 1, 128, 128));
    PedInstance *other = scene.addPed(PedInstance::kPedTypeCivilian, TilePoint(4, 4, 1));
    // A path and a speed are set so the first executes can be seen to stop the waiting ped.
    ped->path().push_back(TilePoint(2, 2, 1));
    ped->setSpeed(128);

    WaitForPedRendezvousAction wait(other);
    // Five ticks with the other ped three tiles off end nothing, and they leave the waiting ped
    // with no path and no speed.
    EXPECT_EQ(ticksToEnd(wait, scene, ped, 100, 5), -1);
    EXPECT_FALSE(wait.hasMet());
    EXPECT_TRUE(ped->path().empty());
    EXPECT_EQ(ped->speed(), 0);

    // Same x and y on another level is no meeting.
    other->setPosition(TilePoint(1, 1, 0, 10, 20, 0));
    EXPECT_EQ(ticksToEnd(wait, scene, ped, 100, 3), -1);
    EXPECT_FALSE(wait.hasMet());

    // Same tile and level as the waiting ped, at other offsets within it, is a meeting.
    other->setPosition(TilePoint(1, 1, 1, 200, 30, 0));
    // The meeting is recorded on this execute, but the wait does not end on it.
    EXPECT_FALSE(wait.execute(100, &scene.mission(), ped));
    EXPECT_TRUE(wait.hasMet());
    // The meeting tick does not count; 1000 ms is not yet past the delay.
    EXPECT_EQ(ticksToEnd(wait, scene, ped, 100), 11);

    WaitForPedRendezvousAction dying(other);
    EXPECT_FALSE(dying.execute(100, &scene.mission(), ped));
    other->setHealth(0);
    EXPECT_TRUE(dying.execute(100, &scene.mission(), ped));
    EXPECT_EQ(dying.status(), Action::kActStatusSucceeded);

    // With no other ped the wait ends on its first tick.
    WaitForPedRendezvousAction nobody(nullptr);
    EXPECT_EQ(ticksToEnd(nobody, scene, ped, 100), 1);
}

// A blast that reaches a ped leaves smoke where the ped stands.
bool wasHit(Scene &scene, const PedInstance *ped) {
    const cx_knl::WorldPoint at = ped->worldPosition();
    for (const auto &sfx : scene.mission().sfxObjects()) {
        const cx_knl::WorldPoint p = sfx->worldPosition();
        // Only x and y are compared, so an effect on any level at the ped's spot counts.
        if (p.x == at.x && p.y == at.y) {
            return true;
        }
    }
    return false;
}

TEST(TriggerExplosionActionTest, TileZeroZeroMeansAtThePed) {
    struct Case {
        const char *name;
        TilePoint at;
        bool hurtsNearPed;
        bool hurtsNearCorner;
    };
    // TilePoint(0, 0, 1) means the ped's own spot: the blast reaches the neighbour of the ped at
    // (9, 9) and not the ped by the corner. (0, 1, 1) does the opposite.
    const Case cases[] = {
        {"at the ped", TilePoint(0, 0, 1), true, false},
        {"at a tile", TilePoint(0, 1, 1), false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene(floorMap(12, 12));
        PedInstance *ped = scene.addPed(PedInstance::kPedTypeCivilian, TilePoint(9, 9, 1));
        PedInstance *nearPed = scene.addPed(PedInstance::kPedTypeCivilian, TilePoint(9, 10, 1));
        PedInstance *nearCorner = scene.addPed(PedInstance::kPedTypeCivilian, TilePoint(0, 2, 1));
        TriggerExplosionAction trigger(c.at);
        EXPECT_TRUE(trigger.execute(100, &scene.mission(), ped));
        EXPECT_EQ(trigger.status(), Action::kActStatusSucceeded);
        EXPECT_EQ(wasHit(scene, nearPed), c.hurtsNearPed);
        EXPECT_EQ(wasHit(scene, nearCorner), c.hurtsNearCorner);
    }

    // Without a mission nothing explodes, yet the action is done.
    Scene scene(floorMap(4, 4));
    PedInstance *ped = scene.addPed(PedInstance::kPedTypeCivilian, TilePoint(1, 1, 1, 128, 128));
    PedInstance *beside = scene.addPed(PedInstance::kPedTypeCivilian, TilePoint(1, 2, 1));
    TriggerExplosionAction trigger(TilePoint(0, 0, 1));
    EXPECT_TRUE(trigger.execute(100, nullptr, ped));
    EXPECT_EQ(trigger.status(), Action::kActStatusSucceeded);
    // No effect object turns up beside the ped.
    EXPECT_FALSE(wasHit(scene, beside));
}

TEST(WaitBeforeShootingActionTest, PoliceWarnOurAgentsOnceAndOthersNever) {
    struct Case {
        const char *name;
        PedInstance::PedType shooterType;
        PedInstance::PedType targetType;
        bool ourAgent;
        bool persuaded;
        size_t warnings;
    };
    // Only police, not persuaded, shooting at our agent give a warning, and just one. In every
    // case the wait ends after 21 ticks of 100 ms.
    const Case cases[] = {
        {"police at our agent", PedInstance::kPedTypePolice, PedInstance::kPedTypeAgent, true,
         false, 1},
        {"police at a criminal", PedInstance::kPedTypePolice, PedInstance::kPedTypeCriminal, false,
         false, 0},
        {"police at an enemy agent", PedInstance::kPedTypePolice, PedInstance::kPedTypeAgent, false,
         false, 0},
        {"persuaded police", PedInstance::kPedTypePolice, PedInstance::kPedTypeAgent, true, true,
         0},
        {"guard at our agent", PedInstance::kPedTypeGuard, PedInstance::kPedTypeAgent, true, false,
         0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene(floorMap(6, 6));
        PedInstance *target = scene.addPed(c.targetType, TilePoint(4, 1, 1), c.ourAgent);
        PedInstance *shooter = scene.addPed(c.shooterType, TilePoint(1, 1, 1, 128, 128));
        PedInstance *persuader = scene.addPed(PedInstance::kPedTypeAgent, TilePoint(1, 4, 1));
        if (c.persuaded) {
            shooter->setPersuader(persuader);
        }
        // The warnings recorded are compared with a list of zeros, one for each warning expected.
        WarningRecorder warnings;
        WaitBeforeShootingAction wait(target);
        EXPECT_EQ(ticksToEnd(wait, scene, shooter, 100), 21); // 2100 > 2000
        EXPECT_EQ(wait.status(), Action::kActStatusSucceeded);
        EXPECT_EQ(warnings.values, std::vector<int>(c.warnings, 0));
    }
}

TEST(WaitBeforeShootingActionTest, FacesTheTargetWithAGunAndFailsOnADeadOne) {
    Scene scene(floorMap(6, 6));
    PedInstance *target = scene.addPed(PedInstance::kPedTypeCivilian, TilePoint(1, 4, 1));
    PedInstance *shooter = scene.addPed(PedInstance::kPedTypeGuard, TilePoint(1, 1, 1, 128, 128));
    scene.arm(shooter, {cx_knl::Weapon::kWeaponTypePistol});
    // Path, speed and direction 0 are set so that the first execute can be seen to reset them.
    shooter->path().push_back(TilePoint(2, 1, 1));
    shooter->setSpeed(128);
    shooter->setDirection(0);

    WaitBeforeShootingAction wait(target);
    EXPECT_FALSE(wait.execute(100, &scene.mission(), shooter));
    EXPECT_TRUE(shooter->path().empty());
    EXPECT_EQ(shooter->speed(), 0);
    // The first execute leaves a weapon selected that can shoot.
    ASSERT_NE(shooter->selectedWeapon(), nullptr);
    EXPECT_TRUE(shooter->selectedWeapon()->canShoot());

    // Where the action turned it is where turning toward the target leads.
    const int turned = shooter->direction();
    // Turn the shooter away, whichever way it faced, so turning toward the target has to bring it
    // back.
    shooter->setDirection(turned == 0 ? 128 : 0);
    shooter->setDirectionTowardObject(*target);
    EXPECT_EQ(shooter->direction(), turned);

    // A dead target makes a new wait fail on its first execute.
    target->setHealth(0);
    WaitBeforeShootingAction late(target);
    EXPECT_FALSE(late.execute(100, &scene.mission(), shooter));
    EXPECT_EQ(late.status(), Action::kActStatusFailed);
}

// Shooter at (1, 1), target at (1, 5); with `wall` a solid block between.
AsciiMap rangeMap(bool wall) {
    AsciiMap::Levels levels(3, std::vector<std::string>(7, std::string(3, '.')));
    levels[0] = std::vector<std::string>(7, std::string(3, '#'));
    if (wall) {
        // Row 3 of levels 1 and 2 is filled with 'X' across all three columns, blocking the line
        // from row 1 to row 5.
        levels[1][3] = "XXX";
        levels[2][3] = "XXX";
    }
    return AsciiMap(levels);
}

TEST(FireWeaponActionTest, FailuresTellTheBehaviourOnlyAfterAFailedPursuit) {
    enum Target { kNone, kDead, kBehindWall };
    enum Before { kNothing, kFailedPursuit, kRunningPursuit };
    struct Case {
        const char *name;
        Target target;
        Before before;
        bool notify;
    };
    // The behaviour is told of a failure only when the fire follows a pursuit that itself failed.
    // With no pursuit, or one still running, a failure stays quiet.
    const Case cases[] = {
        {"no target", kNone, kNothing, false},
        {"dead target", kDead, kNothing, false},
        {"behind a wall", kBehindWall, kNothing, false},
        {"behind a wall after a failed pursuit", kBehindWall, kFailedPursuit, true},
        {"dead after a failed pursuit", kDead, kFailedPursuit, true},
        {"behind a wall after a running pursuit", kBehindWall, kRunningPursuit, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene(rangeMap(c.target == kBehindWall));
        PedInstance *shooter =
            scene.addPed(PedInstance::kPedTypeGuard, TilePoint(1, 1, 1, 128, 128));
        PedInstance *target =
            scene.addPed(PedInstance::kPedTypeCivilian, TilePoint(1, 5, 1, 128, 128));
        scene.arm(shooter, {cx_knl::Weapon::kWeaponTypePistol});
        scene.buildNavigation();
        if (c.target == kDead) {
            target->setHealth(0);
        }
        FollowToShootAction pursuit(target);
        // On the heap because insertNext links it into the pursuit's chain; at the end of the case
        // removeAndJoinChain unlinks it and it is deleted.
        auto *fire = new FireWeaponAction(c.target == kNone ? nullptr : target);
        if (c.before != kNothing) {
            // The fire is linked after the pursuit and the pursuit's status is set by hand; the
            // pursuit never runs.
            pursuit.insertNext(fire);
            pursuit.setStatus(c.before == kFailedPursuit ? Action::kActStatusFailed
                                                         : Action::kActStatusRunning);
        }
        EXPECT_FALSE(fire->execute(100, &scene.mission(), shooter));
        EXPECT_EQ(fire->status(), Action::kActStatusFailed);
        EXPECT_EQ(fire->notifyOnEnd(), c.notify);
        // A failed fire leaves no use action on the shooter.
        EXPECT_EQ(shooter->useWeaponAction(), nullptr);
        shooter->setUseWeaponAction(nullptr);
        fire->removeAndJoinChain();
        delete fire;
    }
}

TEST(FireWeaponActionTest, ASingleShotRunsUntilTheUseEnds) {
    Scene scene(rangeMap(false));
    PedInstance *shooter = scene.addPed(PedInstance::kPedTypeGuard, TilePoint(1, 1, 1, 128, 128));
    PedInstance *target = scene.addPed(PedInstance::kPedTypeCivilian, TilePoint(1, 5, 1, 128, 128));
    scene.arm(shooter, {cx_knl::Weapon::kWeaponTypePistol});

    FireWeaponAction fire(target);
    EXPECT_FALSE(fire.suspend(shooter));
    // The first execute starts a single shot, and the action stays running while the ped's use
    // action exists.
    EXPECT_TRUE(fire.execute(10, &scene.mission(), shooter));
    EXPECT_EQ(fire.shootAnswer(), cx_knl::ShootAction::kShootActionSingleShoot);
    EXPECT_EQ(fire.status(), Action::kActStatusRunning);
    ASSERT_NE(shooter->useWeaponAction(), nullptr);
    ASSERT_NE(shooter->selectedWeapon(), nullptr);

    // The shot ends before the scene does: the scene frees the items first.
    shooter->setUseWeaponAction(nullptr);
    // With the use cleared, the next execute succeeds.
    EXPECT_TRUE(fire.execute(10, &scene.mission(), shooter));
    EXPECT_EQ(fire.status(), Action::kActStatusSucceeded);
}

// The burst length comes from the last draw of the start: 500 + draw mod 1501.
TEST(FireWeaponActionTest, AnAutomaticBurstLastsItsDrawnLength) {
    for (unsigned int seed : {1u, 7u, 12345u}) {
        SCOPED_TRACE(seed);
        Scene scene(rangeMap(false));
        PedInstance *shooter =
            scene.addPed(PedInstance::kPedTypeGuard, TilePoint(1, 1, 1, 128, 128));
        PedInstance *target =
            scene.addPed(PedInstance::kPedTypeCivilian, TilePoint(1, 5, 1, 128, 128));
        scene.arm(shooter, {cx_knl::Weapon::kWeaponTypeUzi});

        // replay.at(i) is compared with std::rand's next output to find how many draws starting
        // the burst took.
        cx_test::RandReplay replay(seed);
        FireWeaponAction fire(target);
        EXPECT_TRUE(fire.execute(0, &scene.mission(), shooter));
        ASSERT_EQ(fire.shootAnswer(), cx_knl::ShootAction::kShootActionAutomaticShoot);
        // Starting an automatic burst puts the action into cool-down, with its timer set to the
        // burst's length.
        EXPECT_EQ(fire.status(), Action::kActStatusCoolDown);

        // The next draw is looked up in the replay; the draw before it is the last one the start
        // used. If the start took draws 0 to 2, after equals at(3) and the burst is 500 + at(2) %
        // 1501, so from 500 to 2000 ms.
        const int after = std::rand();
        size_t taken = 0;
        while (taken < 1024 && replay.at(taken) != after) {
            ++taken;
        }
        ASSERT_GT(taken, 0u);
        ASSERT_LT(taken, 1024u);
        const uint32_t burst = 500 + static_cast<uint32_t>(replay.at(taken - 1)) % 1501;
        EXPECT_EQ(fire.timer().duration, burst);
        EXPECT_GE(burst, FireWeaponAction::kMinAutomaticShootingTime);
        EXPECT_LE(burst, FireWeaponAction::kMaxAutomaticShootingTime);

        // The burst stops on the tick past its length, then the action ends.
        EXPECT_TRUE(fire.execute(burst, &scene.mission(), shooter));
        // Executing exactly the burst length left the burst running; the extra millisecond below
        // stops it.
        EXPECT_FALSE(shooter->useWeaponAction()->isFinished());
        EXPECT_TRUE(fire.execute(1, &scene.mission(), shooter));
        EXPECT_TRUE(shooter->useWeaponAction()->isFinished());
        shooter->setUseWeaponAction(nullptr);
        // Once the finished use is cleared, the action succeeds.
        EXPECT_TRUE(fire.execute(1, &scene.mission(), shooter));
        EXPECT_EQ(fire.status(), Action::kActStatusSucceeded);
    }
}

} // namespace

// An enemy agent holds its fire when the ped nearest along the line, within
// 48 units across it, is no target of its; ours fire regardless. A guard
// holds it when that ped is an enemy agent, of the side it guards for.
TEST(FireWeaponActionTest, EnemyAgentsAndGuardsDoNotShootThroughTheirOwnSide) {
    enum class Shooter { kEnemyAgent, kOurAgent, kGuard };
    struct Case {
        const char *name;
        Shooter shooter;
        // Offsets are units within the tile; the line of fire runs down tile x = 1 at offset 128.
        int bystanderX; // 128 is on the line, 1 tile = 256 units
        int bystanderOffset;
        bool bystanderEnemyAgent;
        bool fires;
    };
    // Offset 176 is 48 across the line and blocks an enemy agent, 177 is 49 and does not, and tile
    // 2 is a whole tile off the line.
    const Case cases[] = {
        {"civilian on the line", Shooter::kEnemyAgent, 1, 128, false, false},
        {"civilian 48 across", Shooter::kEnemyAgent, 1, 176, false, false},
        {"civilian 49 across", Shooter::kEnemyAgent, 1, 177, false, true},
        {"civilian beside the line", Shooter::kEnemyAgent, 2, 128, false, true},
        {"our agent shooting past a civilian", Shooter::kOurAgent, 1, 128, false, true},
        {"guard shooting past an enemy agent", Shooter::kGuard, 1, 128, true, false},
        {"guard shooting beside an enemy agent", Shooter::kGuard, 1, 177, true, true},
        {"guard shooting past a civilian", Shooter::kGuard, 1, 128, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene(rangeMap(false));
        const bool ours = c.shooter == Shooter::kOurAgent;
        PedInstance *shooter = scene.addPed(c.shooter == Shooter::kGuard
                                                ? PedInstance::kPedTypeGuard
                                                : PedInstance::kPedTypeAgent,
                                            TilePoint(1, 1, 1, 128, 128), ours);
        // The target is on the other side from the shooter: ours whenever the shooter is not.
        PedInstance *target =
            scene.addPed(PedInstance::kPedTypeAgent, TilePoint(1, 5, 1, 128, 128), !ours);
        // The bystander stands at row 3, between the shooter at row 1 and the target at row 5.
        PedInstance *bystander = scene.addPed(
            c.bystanderEnemyAgent ? PedInstance::kPedTypeAgent : PedInstance::kPedTypeCivilian,
            TilePoint(c.bystanderX, 3, 1, c.bystanderOffset, 128));
        if (c.bystanderEnemyAgent) {
            // Only the guard cases use an agent bystander, and they put it in the enemy agents'
            // group.
            bystander->setGroupId(cx_knl::PlayerHostileBehaviourComponent::kEnemyAgentGroupId);
        }
        scene.arm(shooter, {cx_knl::Weapon::kWeaponTypePistol});

        FireWeaponAction fire(target);
        fire.execute(10, &scene.mission(), shooter);
        // Holding fire shows as a failed status, so only failure is checked.
        EXPECT_EQ(fire.status() != Action::kActStatusFailed, c.fires);
        shooter->setUseWeaponAction(nullptr);
    }
}

} // namespace wait_actions_test
