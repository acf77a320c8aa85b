/*
 * Tests how a police behaviour component picks, pursues, shoots at and lets go of armed peds. Each
 * test builds its own PoliceScene, a Scene with an armed-ped list and synthetic animations, then
 * adds peds, an officer carrying a fresh component, and guns raised or lowered to drive the
 * component's state. Some tests run whole scene ticks, so the officer's actions play out in game
 * time. Others call the component's execute or its static helpers directly, so only its own
 * countdowns move and only its own random draws happen. RandReplay repeats a seeded draw so an
 * expected countdown can be computed beside the code's own.
 */
#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/missions/mission.h"
#include "kernel/peds/action_markers.h"
#include "kernel/peds/ped_instance.h"
#include "kernel/peds/police_behaviour.h"
#include "kernel/peds/use_weapon_actions.h"
#include "kernel/peds/wait_actions.h"
#include "kernel/peds/walk_actions.h"
#include "kernel/world/damage_to_inflict.h"
#include "kernel/world/weapon.h"
#include "kernel/world/weapon_instance.h"
#include "support/armed_peds.h"
#include "support/ascii_map.h"
#include "support/combat_watch.h"
#include "support/rand_replay.h"
#include "support/scene.h"
#include "support/synthetic_animations.h"
#include "utils/event_manager.h"

namespace police_behaviour_test {

namespace {

using cx_knl::Action;
using cx_knl::Behaviour;
using cx_knl::PedInstance;
using cx_knl::PoliceBehaviourComponent;
using cx_knl::PoliceWarningEmittedEvent;
using cx_knl::TilePoint;
using cx_knl::WaitAction;
using cx_knl::WaitBeforeShootingAction;
using cx_knl::Weapon;
using cx_test::ArmedPeds;
using cx_test::AsciiMap;
using cx_test::Invulnerable;
using cx_test::RandReplay;
using cx_test::Scene;
using cx_test::WarningRecorder;

using State = PoliceBehaviourComponent::State;

// A floor of `w` x `h` with everyone standing on level 1 and `air` empty
// levels above it.
AsciiMap floorMap(int w, int h, int air = 2) {
    // Builds 1 + air levels of h rows of w open cells, then overwrites level 0 with solid rows;
    // floorMap(12, 12, 3) gives four levels, the top one level 3.
    AsciiMap::Levels levels(
        static_cast<size_t>(1 + air),
        std::vector<std::string>(static_cast<size_t>(h), std::string(static_cast<size_t>(w), '.')));
    levels[0] = std::vector<std::string>(static_cast<size_t>(h), std::string(w, '#'));
    return AsciiMap(levels);
}

// A shot that lasts until the test takes it away.
class EndlessUse : public cx_knl::UseWeaponAction {
  public:
    // Built as a shoot action, so the officer counts as using a weapon while it is set.
    EndlessUse() : UseWeaponAction(kActTypeShoot) {}
    // Never reports itself done, so it stays until destroyUseWeaponAction removes it; the
    // close-combat and dead-target tests rely on that.
    bool execute(unsigned int, cx_knl::Mission *, PedInstance *) override { return false; }
};

// Passed to addPed as its last argument: kAgentBase for the player's agents and kTownBase for
// every other ped.
constexpr uint16_t kAgentBase = 1;
constexpr uint16_t kTownBase = 1537;

// A scene on a floor whose guns are heard by every ped, as on the gameplay
// screen; the peds are built to the size the mission loader gives them, with
// animations, so that shots hit them and hits take game time.
class PoliceScene {
  public:
    // armedPeds is declared after scene, so scene and its mission already exist when armedPeds is
    // given scene.mission().
    explicit PoliceScene(const AsciiMap &map) : scene(map), armedPeds(scene.mission()) {}

    // Declared first, so the animations are built before the scene and outlive it.
    cx_test::SyntheticAnimations animations;
    Scene scene;
    ArmedPeds armedPeds;

    cx_knl::Mission &mission() { return scene.mission(); }

    PedInstance *add(PedInstance::PedType type, const TilePoint &at, bool ourAgent = false) {
        PedInstance *ped = scene.addPed(type, at, ourAgent, ourAgent ? kAgentBase : kTownBase);
        ped->setSize(32, 32, 256);
        return ped;
    }
    // The raw pointer is taken before the move, since the unique_ptr is empty afterwards; the
    // officer's behaviour then owns the component, which lives as long as the officer.
    std::pair<PedInstance *, PoliceBehaviourComponent *> addOfficer(const TilePoint &at) {
        PedInstance *officer = add(PedInstance::kPedTypePolice, at);
        auto component = std::make_unique<PoliceBehaviourComponent>();
        PoliceBehaviourComponent *police = component.get();
        officer->behaviour().addComponent(std::move(component));
        return {officer, police};
    }
    // The ped raises a loaded pistol, given to it on first use.
    void raiseGun(PedInstance *ped) {
        // Arms only once, so repeated raise and lower cycles reuse one pistol at index 0 instead
        // of piling up guns.
        if (ped->numWeapons() == 0) {
            scene.arm(ped, {Weapon::kWeaponTypePistol});
        }
        ped->selectWeapon(size_t{0});
    }
    void lowerGun(PedInstance *ped) { ped->deselectWeapon(); }
    // Rounds up to whole steps: tickFor(250) runs three 100 ms ticks, 300 ms in all.
    void tickFor(unsigned int totalMs, unsigned int stepMs = 100) {
        for (unsigned int t = 0; t < totalMs; t += stepMs) {
            scene.tick(stepMs);
        }
    }
};

// Tile (2, 2) on level 1 with offsets 128, 128; tiles here are 256 units apart, so a ped n tiles
// along a row or column is n * 256 away.
const TilePoint kOfficerAt(2, 2, 1, 128, 128);

// Only agents that hold a gun, are alive, unpersuaded, on the officer's level and within the
// scouting radius get engaged; every other armed ped leaves the officer merely alert.
TEST(PoliceBehaviourTest, EngagesOnlyArmedAgentsItMayTakeOn) {
    enum Tweak { kNone, kPersuaded, kCloneShield, kTwoLevelsUp, kFar, kDead };
    struct Case {
        const char *name;
        PedInstance::PedType type;
        bool ourAgent;
        Tweak tweak;
        bool engaged;
    };
    const Case cases[] = {
        {"our agent", PedInstance::kPedTypeAgent, true, kNone, true},
        {"an enemy agent", PedInstance::kPedTypeAgent, false, kNone, true},
        {"a civilian", PedInstance::kPedTypeCivilian, false, kNone, false},
        {"another officer", PedInstance::kPedTypePolice, false, kNone, false},
        {"a guard", PedInstance::kPedTypeGuard, false, kNone, false},
        {"a criminal", PedInstance::kPedTypeCriminal, false, kNone, false},
        {"a persuaded agent", PedInstance::kPedTypeAgent, false, kPersuaded, false},
        {"an agent behind its clone shield", PedInstance::kPedTypeAgent, true, kCloneShield, false},
        {"an agent two levels up", PedInstance::kPedTypeAgent, true, kTwoLevelsUp, false},
        {"an agent past the scouting radius", PedInstance::kPedTypeAgent, true, kFar, false},
        {"a dead agent", PedInstance::kPedTypeAgent, true, kDead, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Three air levels so that level 3 exists for the two-levels-up case.
        PoliceScene town(floorMap(12, 12, 3));
        TilePoint at(4, 2, 1, 128, 128);
        if (c.tweak == kTwoLevelsUp) {
            at.tz = 3;
        } else if (c.tweak == kFar) {
            // Six tiles south of the officer: 6 * 256 = 1536.
            at = TilePoint(2, 8, 1, 128, 128); // 1536 away
        }
        PedInstance *armed = town.add(c.type, at, c.ourAgent);
        auto [officer, police] = town.addOfficer(kOfficerAt);
        town.raiseGun(armed);
        // An officer's own gun is never reported; put it on the list anyway.
        town.mission().addArmedPed(armed);
        if (c.tweak == kPersuaded) {
            // A persuader is enough to rule the agent out; this one is placed far from both.
            armed->setPersuader(town.add(PedInstance::kPedTypeAgent, {9, 9, 1}, true));
        } else if (c.tweak == kCloneShield) {
            town.scene.arm(armed, {Weapon::kWeaponTypeCloneShield});
            // Index 1 because raiseGun put the pistol at 0; the ped is listed again after the
            // switch so the officer sees its current weapon.
            armed->selectWeapon(size_t{1});
            town.mission().addArmedPed(armed);
        } else if (c.tweak == kDead) {
            armed->setHealth(0);
        }

        // 300 ms passes the 200 ms after which the scan runs.
        town.tickFor(300);
        EXPECT_EQ(police->target(), c.engaged ? armed : nullptr);
        // Nobody told the officer of a fellow officer's gun: it stayed idle.
        const State unengaged =
            c.type == PedInstance::kPedTypePolice ? State::kStateIdle : State::kStateAlert;
        EXPECT_EQ(police->state(), c.engaged ? State::kStateEngaged : unengaged);
        // Engaging installs alternative actions on the officer, so altActions is set exactly when
        // it engages.
        EXPECT_EQ(officer->altActions() != nullptr, c.engaged);
    }
}

// Guns are raised far, first, nearest. far is 7 tiles away (1792), past the 1536 the radius case
// already exceeds, so it is skipped; first, at 5 tiles (1280), comes before nearest, at 1 tile, in
// the list.
TEST(PoliceBehaviourTest, EngagesTheFirstArmedAgentOfTheListNotTheNearest) {
    PoliceScene town(floorMap(12, 12));
    PedInstance *far = town.add(PedInstance::kPedTypeAgent, {2, 9, 1, 128, 128}, true);
    PedInstance *first = town.add(PedInstance::kPedTypeAgent, {7, 2, 1, 128, 128}, true);
    PedInstance *nearest = town.add(PedInstance::kPedTypeAgent, {3, 2, 1, 128, 128}, true);
    auto [officer, police] = town.addOfficer(kOfficerAt);
    town.raiseGun(far);
    town.raiseGun(first);
    town.raiseGun(nearest);

    // The scan runs once the elapsed time passes 200 ms.
    town.scene.tick(200);
    // Exactly 200 ms has not yet passed the threshold, so nothing is chosen.
    EXPECT_EQ(police->target(), nullptr);
    town.scene.tick(1);
    EXPECT_EQ(police->target(), first);
    // The static lookup gives the same answer from the list alone, without a tick.
    EXPECT_EQ(PoliceBehaviourComponent::findArmedPedNotPolice(&town.mission(), officer), first);
}

TEST(PoliceBehaviourTest, AnIdleOfficerWakesOnArmedPedsAndSettlesWhenTheyLowerTheirGuns) {
    PoliceScene town(floorMap(12, 12));
    PedInstance *agent = town.add(PedInstance::kPedTypeAgent, {2, 10, 1, 128, 128}, true);
    auto [officer, police] = town.addOfficer(kOfficerAt);
    // A long wait as the default script, so the test can check by identity that the officer is
    // still running it.
    auto *script = new cx_knl::WaitAction(WaitAction::kWaitTime, 100000);
    officer->addToDefaultActions(script);
    officer->setCurrentActionWithSource(Action::kActionSourceDefault);
    town.tickFor(500);
    EXPECT_EQ(police->state(), State::kStateIdle);

    // The state changes at once, before any tick. The agent is 8 tiles (2048) away, out of reach,
    // so the officer stays alert and keeps its script.
    town.raiseGun(agent); // out of its sight
    EXPECT_EQ(police->state(), State::kStateAlert);
    town.tickFor(500);
    EXPECT_EQ(police->state(), State::kStateAlert);
    EXPECT_EQ(officer->currentAction(), script);

    town.lowerGun(agent);
    // Lowering the last gun moves the officer to looking again at once; one tick then settles it
    // to idle.
    EXPECT_EQ(police->state(), State::kStateLookingAgain);
    town.scene.tick(100);
    EXPECT_EQ(police->state(), State::kStateIdle);
    EXPECT_EQ(officer->currentAction(), script);
}

TEST(PoliceBehaviourTest, WarnsOnceThenPursuesAndShootsInALoop) {
    PoliceScene town(floorMap(14, 14));
    PedInstance *agent = town.add(PedInstance::kPedTypeAgent, {6, 2, 1, 128, 128}, true);
    auto [officer, police] = town.addOfficer(kOfficerAt);
    cx_knl::WeaponInstance *gun = town.scene.arm(officer, {Weapon::kWeaponTypePistol})[0];
    const int full = gun->ammoRemaining();
    ASSERT_TRUE(town.scene.buildNavigation());
    WarningRecorder warnings;
    Invulnerable invulnerable;
    town.raiseGun(agent);

    // Each pass pauses 2 s facing the agent before it shoots.
    const auto firstShot = town.scene.tickUntil([&] { return gun->ammoRemaining() < full; }, 5000);
    ASSERT_TRUE(firstShot);
    EXPECT_GT(firstShot.elapsedMs, WaitBeforeShootingAction::kDurationMs);
    EXPECT_EQ(warnings.count(), 1);
    // Three shots in all within 12 s, and the warning count below stays at one.
    ASSERT_TRUE(town.scene.tickUntil([&] { return gun->ammoRemaining() <= full - 3; }, 12000));
    EXPECT_EQ(police->state(), State::kStateEngaged);
    EXPECT_EQ(police->target(), agent);
    EXPECT_EQ(warnings.count(), 1);
}

TEST(PoliceBehaviourTest, GivesUpAtOnceOnATargetThreeHundredUnitsAbove) {
    PoliceScene town(floorMap(12, 12, 4));
    // Level 3 with 44 units added puts the agent 300 units above the officer, as the dz check
    // below expects.
    PedInstance *agent = town.add(PedInstance::kPedTypeAgent, {4, 2, 3, 128, 128, 44}, true);
    auto [officer, police] = town.addOfficer(kOfficerAt);
    town.scene.arm(officer, {Weapon::kWeaponTypePistol});
    town.raiseGun(agent);
    // The officer holds its own pistol, so giving up can be seen to deselect it.
    officer->selectWeapon(size_t{0});

    // Called directly, skipping the 200 ms scan.
    police->followAndShootTarget(officer, agent);
    EXPECT_EQ(police->state(), State::kStateEngaged);
    EXPECT_GT(police->pursuitCountdown(), 0);

    int dz = 0;
    EXPECT_FALSE(
        PoliceBehaviourComponent::isCloseCombatEngaged(&town.mission(), officer, agent, dz));
    EXPECT_EQ(dz, 300);

    // A 10 ms tick is enough: the height gap ends the pursuit on the first pass.
    town.scene.tick(10);
    EXPECT_EQ(police->state(), State::kStateAlert); // the agent still holds its gun
    EXPECT_EQ(police->target(), nullptr);
    EXPECT_EQ(police->pursuitCountdown(), 0);
    EXPECT_EQ(officer->selectedWeapon(), nullptr);
}

TEST(PoliceBehaviourTest, GivesUpAfterThePursuitCountdownOutOfCloseCombat) {
    // A 14 by 4 strip with the agent 10 tiles (2560) away, so close combat never holds and only
    // the countdown can end the pursuit.
    PoliceScene town(floorMap(14, 4));
    PedInstance *agent = town.add(PedInstance::kPedTypeAgent, {12, 2, 1, 128, 128}, true);
    auto [officer, police] = town.addOfficer(kOfficerAt);
    auto *script = new WaitAction(WaitAction::kWaitTime, 100000);
    officer->addToDefaultActions(script);
    town.raiseGun(agent);
    police->followAndShootTarget(officer, agent);
    EXPECT_EQ(police->pursuitCountdown(), 3000);
    // The component alone, the officer's actions held still.
    const Behaviour::BehaviourParam tick{100, &town.mission(), officer};

    // The warning pause does not count.
    ASSERT_NE(officer->currentAction(), nullptr);
    ASSERT_EQ(officer->currentAction()->type(), Action::kActTypeWaitBeforeShooting);
    // 50 passes of 100 ms, 5 s, while the warning pause runs, and the countdown stays where it
    // was.
    for (int i = 0; i < 50; ++i) {
        police->execute(tick);
    }
    EXPECT_EQ(police->pursuitCountdown(), 3000);

    // With a movement action in place of the pause each pass takes 100 off: 29 passes bring 3000
    // down to 100, and the 30th ends the pursuit.
    officer->addMovementAction(new WaitAction(WaitAction::kWaitTime, 100000), false);
    for (int i = 1; i < 30; ++i) {
        police->execute(tick);
    }
    EXPECT_EQ(police->state(), State::kStateEngaged);
    EXPECT_EQ(police->pursuitCountdown(), 100);
    police->execute(tick);
    EXPECT_EQ(police->state(), State::kStateAlert);
    EXPECT_EQ(police->target(), nullptr);
    EXPECT_EQ(police->pursuitCountdown(), 0);
    // The next tick returns the officer to its default script.
    town.scene.tick(10);
    EXPECT_EQ(officer->currentAction(), script);
}

TEST(PoliceBehaviourTest, CloseCombatNeedsRangeAndAClearLine) {
    // Officer at x 1; the target at x 4 (768 away) or x 5 (1024), with a
    // solid block at x 3 on the second map.
    const std::vector<std::string> open = {"......", "......", "......"};
    const std::vector<std::string> walled = {"......", "...X..", "......"};
    const std::vector<std::string> floor = {"######", "######", "######"};
    struct Case {
        const char *name;
        bool wall;
        int targetX;
        bool pistol;
        bool usingWeapon;
        bool engaged;
    };
    // Unarmed reach lies between 768 and 1024; the pistol's reach of 852 also stops short of 1024.
    const Case cases[] = {
        {"unarmed, 768 away", false, 4, false, false, true},
        {"unarmed, 1024 away", false, 5, false, false, false},
        {"pistol reaches 852", false, 4, true, false, true},
        {"pistol, 1024 away", false, 5, true, false, false},
        {"a block in the line", true, 4, true, false, false},
        {"shooting counts whatever the line", true, 5, true, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PoliceScene town(AsciiMap(AsciiMap::Levels{floor, c.wall ? walled : open, open}));
        PedInstance *target = town.add(PedInstance::kPedTypeAgent, {c.targetX, 1, 1, 128, 128});
        PedInstance *officer = town.add(PedInstance::kPedTypePolice, {1, 1, 1, 128, 128});
        if (c.pistol) {
            town.scene.arm(officer, {Weapon::kWeaponTypePistol});
        }
        ASSERT_TRUE(town.scene.buildNavigation());
        // An ongoing shot counts as close combat whatever the range or the line.
        if (c.usingWeapon) {
            officer->setUseWeaponAction(new EndlessUse());
        }
        // Starts at -1 so the test sees the call write 0 for peds on one level.
        int dz = -1;
        EXPECT_EQ(
            PoliceBehaviourComponent::isCloseCombatEngaged(&town.mission(), officer, target, dz),
            c.engaged);
        EXPECT_EQ(dz, 0);
        // Removed here because the endless shot never ends on its own.
        officer->destroyUseWeaponAction();
    }
}

TEST(PoliceBehaviourTest, DisengageCountdownFromAdrenalineAndOneDraw) {
    struct Case {
        int adrenaline;
        int base; // 2400 - 700 * (multiplier - 0.5)
    };
    // The draw adds -450 to +450 to the base, then clamps to 750..2600; at adrenaline 255 even
    // -820 + 450 = -370 stays under 750, so the result is always 750.
    const Case cases[] = {{0, 2400}, {50, 2050}, {100, 1350}, {255, -820}};
    for (unsigned int seed : {1u, 7u, 1234u}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << "seed " << seed << ", adrenaline " << c.adrenaline);
            // A standalone ped with no mission, enough for the static helper.
            PedInstance ped(0, nullptr, PedInstance::kPedTypePolice, false, 256);
            ped.setIPAAmount(cx_knl::IPAStim::kAdrenaline, static_cast<uint8_t>(c.adrenaline));
            // Replays the seed so the expected draw matches the code's; drewAsReplayed then checks
            // the code drew exactly as replayed.
            RandReplay replay(seed, 4);
            const int expected = std::clamp(c.base + replay.next() % 901 - 450, 750, 2600);
            EXPECT_EQ(PoliceBehaviourComponent::calcPoliceDisengageCooldownMs(&ped), expected);
            EXPECT_TRUE(replay.drewAsReplayed());
        }
    }
    RandReplay replay(5, 4);
    // With no ped the base is 2050, the same as at adrenaline 50.
    EXPECT_EQ(PoliceBehaviourComponent::calcPoliceDisengageCooldownMs(nullptr),
              std::clamp(2050 + replay.next() % 901 - 450, 750, 2600));
}

TEST(PoliceBehaviourTest, PursuitCountdownFromIntelligence) {
    struct Case {
        int intelligence;
        int ms;
    };
    // Intelligence 0 to 100 maps to 2000 to 4500 ms, and anything above 100 stays at 4500; no ped
    // gives 3000, as intelligence 50 does.
    const Case cases[] = {{0, 2000}, {30, 2400}, {50, 3000}, {60, 3600}, {100, 4500}, {255, 4500}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.intelligence);
        PedInstance ped(0, nullptr, PedInstance::kPedTypePolice, false, 256);
        ped.setIPAAmount(cx_knl::IPAStim::kIntelligence, static_cast<uint8_t>(c.intelligence));
        EXPECT_EQ(PoliceBehaviourComponent::calcPursuitCountdownMs(&ped), c.ms);
    }
    EXPECT_EQ(PoliceBehaviourComponent::calcPursuitCountdownMs(nullptr), 3000);
}

TEST(PoliceBehaviourTest, LetsGoOfATargetThatLowersItsGunAfterTheDrawnCountdown) {
    PoliceScene town(floorMap(12, 12));
    PedInstance *agent = town.add(PedInstance::kPedTypeAgent, {4, 2, 1, 128, 128}, true);
    auto [officer, police] = town.addOfficer(kOfficerAt);
    town.raiseGun(agent);
    // Once engaged, each lowering of the target's gun starts a disengage countdown drawn once.
    police->followAndShootTarget(officer, agent);
    // The component alone, so that nothing else draws.
    const Behaviour::BehaviourParam tick{100, &town.mission(), officer};

    for (unsigned int seed : {3u, 11u}) {
        SCOPED_TRACE(seed);
        RandReplay replay(seed, 4);
        const int countdown = std::clamp(2050 + replay.next() % 901 - 450, 750, 2600);
        town.lowerGun(agent);
        EXPECT_TRUE(replay.drewAsReplayed());
        EXPECT_TRUE(police->isDisengaging());
        EXPECT_EQ(police->disengageCountdown(), countdown);
        police->execute(tick);
        // One execute takes the tick's 100 ms off.
        EXPECT_EQ(police->disengageCountdown(), countdown - 100);
        // Raising it again keeps the officer on it.
        town.raiseGun(agent);
        EXPECT_FALSE(police->isDisengaging());
    }

    RandReplay replay(21, 4);
    const int countdown = std::clamp(2050 + replay.next() % 901 - 450, 750, 2600);
    town.lowerGun(agent);
    // Rounds up: a countdown of 1234 takes 13 passes, so after 12 there are 34 ms left and the
    // officer is still engaged; the 13th ends it.
    const int ticks = (countdown + 99) / 100;
    for (int i = 1; i < ticks; ++i) {
        police->execute(tick);
    }
    EXPECT_EQ(police->state(), State::kStateEngaged);
    police->execute(tick);
    EXPECT_EQ(police->state(), State::kStateTargetLost);
    EXPECT_EQ(police->target(), nullptr);
    ASSERT_NE(officer->currentAction(), nullptr);
    // Having lost the target, the officer stands waiting.
    EXPECT_EQ(officer->currentAction()->type(), Action::kActTypeWait);
}

TEST(PoliceBehaviourTest, AfterADeadTargetTheWaitLastsAsLongAsTheShooting) {
    PoliceScene town(floorMap(12, 12));
    PedInstance *agent = town.add(PedInstance::kPedTypeAgent, {4, 2, 1, 128, 128}, true);
    auto [officer, police] = town.addOfficer(kOfficerAt);
    auto *script = new cx_knl::WalkToDirectionAction();
    officer->addToDefaultActions(script);
    town.raiseGun(agent);
    police->followAndShootTarget(officer, agent);
    // The endless shot keeps the officer using a weapon after the target dies.
    officer->setUseWeaponAction(new EndlessUse());

    agent->setHealth(0);
    // Taken off the armed list by the test itself, so only the death marks the target as lost.
    town.mission().removeArmedPed(agent);
    town.scene.tick(100);
    EXPECT_EQ(police->state(), State::kStateTargetLost);
    // The shot goes on far past the wait's 1500 ms.
    town.tickFor(3000);
    EXPECT_EQ(police->state(), State::kStateTargetLost);
    ASSERT_NE(officer->currentAction(), nullptr);
    EXPECT_EQ(officer->currentAction()->type(), Action::kActTypeWait);

    // Ending the shot ends the wait: one tick gives looking again, the next idle, and the default
    // script runs again.
    officer->destroyUseWeaponAction();
    town.scene.tick(100);
    EXPECT_EQ(police->state(), State::kStateLookingAgain);
    town.scene.tick(100);
    EXPECT_EQ(police->state(), State::kStateIdle);
    EXPECT_EQ(officer->currentAction(), script);
}

TEST(PoliceBehaviourTest, AHitEngagesALivingAttackerElseOnlyAlerts) {
    enum Attacker { kCriminal, kDeadCriminal, kItself, kNobody };
    struct Case {
        const char *name;
        Attacker attacker;
        bool engaged;
    };
    const Case cases[] = {
        {"a criminal", kCriminal, true},
        {"a dead criminal", kDeadCriminal, false},
        {"its own shot", kItself, false},
        {"no owner", kNobody, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PoliceScene town(floorMap(12, 12));
        PedInstance *criminal = town.add(PedInstance::kPedTypeCriminal, {5, 5, 1, 128, 128});
        auto [officer, police] = town.addOfficer(kOfficerAt);
        officer->setHealth(100);
        if (c.attacker == kDeadCriminal) {
            criminal->setHealth(0);
        }
        cx_knl::DamageToInflict damage;
        damage.dtype = cx_knl::kDmgTypeBullet;
        damage.dvalue = 1;
        // A living criminal is the only owner that engages; a dead one, the officer itself or no
        // owner only alert it.
        damage.owner = c.attacker == kNobody   ? nullptr
                       : c.attacker == kItself ? static_cast<cx_knl::ShootableMapObject *>(officer)
                                               : criminal;
        officer->handleHit(damage);
        EXPECT_EQ(police->target(), c.engaged ? criminal : nullptr);
        EXPECT_EQ(police->state(), c.engaged ? State::kStateEngaged : State::kStateAlert);
    }
}

TEST(PoliceBehaviourTest, AnOfficerHitByACriminalShootsBack) {
    PoliceScene town(floorMap(12, 12));
    PedInstance *criminal = town.add(PedInstance::kPedTypeCriminal, {5, 2, 1, 128, 128});
    // High health so the officer's shots do not kill the criminal before the target is checked
    // again.
    criminal->setHealth(1000);
    auto [officer, police] = town.addOfficer(kOfficerAt);
    cx_knl::WeaponInstance *gun = town.scene.arm(officer, {Weapon::kWeaponTypePistol})[0];
    const int full = gun->ammoRemaining();
    ASSERT_TRUE(town.scene.buildNavigation());
    WarningRecorder warnings;

    cx_knl::DamageToInflict damage;
    damage.dtype = cx_knl::kDmgTypeBullet;
    damage.dvalue = 1;
    damage.owner = criminal;
    officer->handleHit(damage);
    ASSERT_EQ(police->target(), criminal);
    EXPECT_TRUE(town.scene.tickUntil([&] { return gun->ammoRemaining() < full; }, 5000));
    EXPECT_EQ(police->target(), criminal);
    EXPECT_EQ(warnings.count(), 0); // only the player's agents are warned
}

TEST(PoliceBehaviourTest, AnOfficerThrownOutOfAVehicleStepsAsideAndWatchesAgain) {
    PoliceScene town(floorMap(12, 12));
    // The car stands three tiles east of the officer.
    cx_knl::GenericCar *car = town.scene.addCar({6, 6, 1, 128, 128});
    ASSERT_NE(car, nullptr);
    auto [officer, police] = town.addOfficer({3, 6, 1, 128, 128});
    officer->addToDefaultActions(new cx_knl::WaitAction(WaitAction::kWaitTime, 100000));
    officer->setCurrentActionWithSource(Action::kActionSourceDefault);
    ASSERT_TRUE(town.scene.buildNavigation());

    // The car is passed with the event, and the officer is turned toward it.
    officer->behaviour().handleBehaviourEvent(Behaviour::kBehvEvtEjectedFromVehicle,
                                              static_cast<cx_knl::MapObject *>(car));
    EXPECT_EQ(police->state(), State::kStateEjected);
    int facing = -1;
    // setDirection writes into facing the direction from the officer to the car, for comparison
    // with the officer's own.
    officer->setDirection(car->worldPosition().x - officer->worldPosition().x,
                          car->worldPosition().y - officer->worldPosition().y, &facing);
    EXPECT_EQ(officer->direction(), facing);
    // The default actions become an endless walk, with no distance limit and nothing after it,
    // while the current action is a separate 20-unit step that reports its end, after which the
    // officer is alert again.
    const auto *endless = dynamic_cast<cx_knl::WalkToDirectionAction *>(officer->defaultActions());
    ASSERT_NE(endless, nullptr);
    EXPECT_EQ(endless->maxDistance(), 0);
    EXPECT_EQ(endless->next(), nullptr);
    const auto *step = dynamic_cast<cx_knl::WalkToDirectionAction *>(officer->currentAction());
    ASSERT_NE(step, nullptr);
    EXPECT_NE(step, endless);
    EXPECT_EQ(step->maxDistance(), 20);
    EXPECT_TRUE(step->notifyOnEnd());

    const cx_knl::WorldPoint before = officer->worldPosition();
    // After a second of ticks the step has moved the officer and the component is back to alert.
    town.tickFor(1000);
    EXPECT_EQ(police->state(), State::kStateAlert);
    EXPECT_NE(officer->worldPosition(), before);
}

} // namespace

} // namespace police_behaviour_test
