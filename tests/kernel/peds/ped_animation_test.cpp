// The ped's body states, its animation slots, its tick and its picture, on
// the synthetic data set's animation tables.
#include <cstdlib>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/animation_loader.h"
#include "engine/animation_manager.h"
#include "engine/palette.h"
#include "engine/sprite.h"
#include "engine/system.h"
#include "kernel/peds/action.h"
#include "kernel/peds/ped_instance.h"
#include "kernel/world/weapon.h"
#include "kernel/world/weapon_instance.h"
#include "support/asset_writers.h"
#include "support/fake_system.h"
#include "support/synthetic_animations.h"
#include "support/synthetic_dataset.h"
#include "utils/config_file.h"

namespace ped_animation_test {

namespace {

using cx_knl::Action;
using cx_knl::MovementAction;
using cx_knl::PedActionState;
using cx_knl::PedInstance;
using cx_knl::UseWeaponAction;
using cx_knl::Weapon;
using cx_knl::WeaponInstance;

// Checks the ped's body-state machine, how its animation slots map onto the synthetic data set's
// tables, what one animate tick does to the use-weapon action and to shield ammunition, and how
// draw places and colours the picture. The helpers build peds, weapon catalogue records read from
// an in-memory config, and actions that do nothing or only count their runs. shownBySlot plays a
// slot on the ped's own AnimationPlayer and reads back what that player reports. Most tests call
// setAnimations on a new ped before anything else, because slots, ticks and drawing all read the
// records it installs. PedDrawingTest loads the data set and a palette in SetUp, then inspects the
// draw calls recorded by the System.
constexpr uint16_t kCivilianBase = 1537;

// Sets the current and the starting health to the same value. The fixed id 42 is what the
// head-colour test relies on for the squad it expects.
std::unique_ptr<PedInstance> makePed(PedInstance::PedType type, int health = 10,
                                     bool ourAgent = false) {
    auto ped = std::make_unique<PedInstance>(42, nullptr, type, ourAgent, 256);
    ped->setHealth(health);
    ped->setStartHealth(health);
    return ped;
}

// A catalogue record of the type: ten units of ammunition, one gained or
// spent per use, at every tick.
std::unique_ptr<Weapon> makeWeapon(Weapon::WeaponType type) {
    // Every key is prefixed with "weapon.<type>.", so the Weapon constructor finds the record
    // under the section of the type it is given.
    const std::string k = "weapon." + std::to_string(static_cast<int>(type)) + ".";
    std::istringstream in(k + "name = w\n" + k + "icon.small = 1\n" + k + "icon.big = 1\n" + k +
                          "cost = 1\n" + k + "ammo.nb = 10\n" + k + "range = 1000\n" + k +
                          "anim = 0\n" + k + "ammopershot = 1\n" + k + "weight = 1\n");
    // The config is parsed from the stream with operator>>, and the Weapon then reads its fields
    // from the parsed file.
    ConfigFile file;
    in >> file;
    return std::make_unique<Weapon>(type, file);
}

// A movement action that does nothing of its own, in a body state the test
// chooses.
class IdleAction : public MovementAction {
  public:
    // The target state chosen here decides which body state the action waits for. The state tests
    // use it to see which changes wake the action and which leave it waiting.
    IdleAction(bool blocksWeapons, PedActionState state)
        : MovementAction(kActTypeOther, blocksWeapons, false) {
        setTargetState(state);
    }

  protected:
    // Returns false without touching the mission or the ped, so any change in the ped comes from
    // PedInstance itself.
    bool doExecute(unsigned int, cx_knl::Mission *, PedInstance *) override { return false; }
};

// Overrides execute itself rather than doExecute, so the counter records every call the ped makes
// on it. That lets the tests count how often the ped runs its use-weapon action on a tick.
class CountingUseWeaponAction : public UseWeaponAction {
  public:
    explicit CountingUseWeaponAction(int *runs) : UseWeaponAction(kActTypeShoot), runs_(runs) {}
    bool execute(unsigned int, cx_knl::Mission *, PedInstance *) override {
        ++*runs_;
        return false;
    }

  private:
    // Points at a counter owned by the test case, which must stay alive for as long as the ped can
    // call execute.
    int *runs_;
};

// What the player shows for a slot.
struct Shown {
    uint16_t id;
    cx_eng::AnimationMode mode;
    uint8_t fps;
    uint32_t duration;
    friend bool operator==(const Shown &, const Shown &) = default;
};
std::ostream &operator<<(std::ostream &os, const Shown &s) {
    return os << "{id " << s.id << ", mode " << s.mode << ", fps " << int(s.fps) << ", duration "
              << s.duration << "}";
}

// Returns nullopt when play fails on the slot's record, as it does for slots 27 and 38. A
// successful call leaves the player on that slot, so it changes what the ped shows until something
// else plays.
std::optional<Shown> shownBySlot(PedInstance &ped, int slot) {
    cx_eng::AnimationPlayer *player = ped.animationPlayer();
    if (!player->play(ped.animationSlot(slot))) {
        return std::nullopt;
    }
    return Shown{player->currentAnimation(), player->mode(), player->framesPerSecond(),
                 player->duration()};
}

// Each case first brings the ped into `from` the way actions do, then sets its health, then calls
// goToState or leaveState with `arg`. Every case is run at health 10, 0 and -3, and at zero or
// below the state must not move at all.
TEST(PedStateTest, GoToAndLeaveStateFollowTheBody) {
    using S = PedActionState;
    // Selects whether the case calls goToState or leaveState.
    enum Op { kGo, kLeave };
    struct Case {
        S from;
        Op op;
        S arg;
        S expected;
    };
    // ShootRequest joins a walk into WalkAndShoot and joins stand, hit or pick-up into
    // StandAndShoot, while Walk joins StandAndShoot into WalkAndShoot. Leaving a shooting half or
    // a walking half keeps the other half, so WalkAndShoot minus Walk becomes StandAndShoot.
    const Case cases[] = {
        {cx_knl::kPedActionStateWalk, kGo, cx_knl::kPedActionStateShootRequest,
         cx_knl::kPedActionStateWalkAndShoot},
        {cx_knl::kPedActionStateStand, kGo, cx_knl::kPedActionStateShootRequest,
         cx_knl::kPedActionStateStandAndShoot},
        {cx_knl::kPedActionStateHit, kGo, cx_knl::kPedActionStateShootRequest,
         cx_knl::kPedActionStateStandAndShoot},
        {cx_knl::kPedActionStatePickUp, kGo, cx_knl::kPedActionStateShootRequest,
         cx_knl::kPedActionStateStandAndShoot},
        {cx_knl::kPedActionStateStandAndShoot, kGo, cx_knl::kPedActionStateWalk,
         cx_knl::kPedActionStateWalkAndShoot},
        {cx_knl::kPedActionStateStand, kGo, cx_knl::kPedActionStateWalk,
         cx_knl::kPedActionStateWalk},
        {cx_knl::kPedActionStateWalkAndShoot, kGo, cx_knl::kPedActionStateWalk,
         cx_knl::kPedActionStateWalk},
        {cx_knl::kPedActionStateWalkAndShoot, kGo, cx_knl::kPedActionStateHit,
         cx_knl::kPedActionStateHit},
        {cx_knl::kPedActionStateWalk, kGo, cx_knl::kPedActionStatePutDown,
         cx_knl::kPedActionStatePutDown},
        {cx_knl::kPedActionStateWalk, kGo, cx_knl::kPedActionStateStand,
         cx_knl::kPedActionStateStand},
        // The shooting states and unknown values are never entered directly.
        {cx_knl::kPedActionStateWalk, kGo, cx_knl::kPedActionStateStandAndShoot,
         cx_knl::kPedActionStateWalk},
        {cx_knl::kPedActionStateStand, kGo, cx_knl::kPedActionStateWalkAndShoot,
         cx_knl::kPedActionStateStand},
        {cx_knl::kPedActionStateWalk, kGo, static_cast<S>(9), cx_knl::kPedActionStateWalk},
        {cx_knl::kPedActionStateWalkAndShoot, kLeave, cx_knl::kPedActionStateShootRequest,
         cx_knl::kPedActionStateWalk},
        {cx_knl::kPedActionStateStandAndShoot, kLeave, cx_knl::kPedActionStateShootRequest,
         cx_knl::kPedActionStateStand},
        {cx_knl::kPedActionStateWalk, kLeave, cx_knl::kPedActionStateShootRequest,
         cx_knl::kPedActionStateStand},
        {cx_knl::kPedActionStateWalkAndShoot, kLeave, cx_knl::kPedActionStateWalk,
         cx_knl::kPedActionStateStandAndShoot},
        {cx_knl::kPedActionStateWalk, kLeave, cx_knl::kPedActionStateWalk,
         cx_knl::kPedActionStateStand},
        {cx_knl::kPedActionStateHit, kLeave, cx_knl::kPedActionStateHit,
         cx_knl::kPedActionStateStand},
        // Leaving a state the ped is not in still stands it up.
        {cx_knl::kPedActionStateWalkAndShoot, kLeave, cx_knl::kPedActionStatePickUp,
         cx_knl::kPedActionStateStand},
        // Leaving "stand" does nothing.
        {cx_knl::kPedActionStateWalk, kLeave, cx_knl::kPedActionStateStand,
         cx_knl::kPedActionStateWalk},
    };
    // Reaches a state the way the actions do.
    const auto enter = [](PedInstance &ped, S state) {
        // The shooting states cannot be entered directly, so they are reached through
        // ShootRequest. StandAndShoot relies on the new ped's own state combining with the
        // request, and the ASSERT below checks that it did.
        switch (state) {
        case cx_knl::kPedActionStateStandAndShoot:
            ped.goToState(cx_knl::kPedActionStateShootRequest);
            break;
        case cx_knl::kPedActionStateWalkAndShoot:
            ped.goToState(cx_knl::kPedActionStateWalk);
            ped.goToState(cx_knl::kPedActionStateShootRequest);
            break;
        default:
            ped.goToState(state);
            break;
        }
        // An ASSERT inside the lambda only returns from the lambda, so a failure is reported but
        // the outer loop keeps going.
        ASSERT_EQ(ped.actionState(), state);
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "from " << c.from << (c.op == kGo ? " go " : " leave ") << c.arg);
        // Health is set only after `enter`, so the starting state is always reached while the ped
        // is alive.
        for (int health : {10, 0, -3}) {
            SCOPED_TRACE(testing::Message() << "health " << health);
            auto ped = makePed(PedInstance::kPedTypeCivilian);
            ped->setAnimations(kCivilianBase);
            enter(*ped, c.from);
            ped->setHealth(health);
            if (c.op == kGo) {
                ped->goToState(c.arg);
            } else {
                ped->leaveState(c.arg);
            }
            // A dead ped's body keeps whatever state it died in.
            EXPECT_EQ(ped->actionState(), health > 0 ? c.expected : c.from);
            // The state the ped reports must also satisfy isState, so the two readings of the body
            // agree.
            EXPECT_EQ(ped->isState(ped->actionState()), true);
        }
    }
}

// Both actions are put into waiting before the change, so isRunning afterwards shows whether
// goToState woke them. The movement action stays asleep when the new state is the one it waits
// for, the use-weapon action wakes on any change, and force wakes both even without a change.
TEST(PedStateTest, StateChangeWakesActionsWaitingForTheBody) {
    struct Case {
        const char *name;
        PedActionState waitsFor;
        PedActionState goTo;
        bool force;
        bool movementWakes;
        bool useWeaponWakes;
    };
    const Case cases[] = {
        {"a change wakes an action waiting for another state", cx_knl::kPedActionStateHit,
         cx_knl::kPedActionStateWalk, false, true, true},
        {"the state it waits for leaves it waiting", cx_knl::kPedActionStateWalk,
         cx_knl::kPedActionStateWalk, false, false, true},
        {"no change wakes nobody", cx_knl::kPedActionStateHit, cx_knl::kPedActionStateStand, false,
         false, false},
        {"forced without a change still wakes", cx_knl::kPedActionStateHit,
         cx_knl::kPedActionStateStand, true, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto ped = makePed(PedInstance::kPedTypeCivilian);
        ped->setAnimations(kCivilianBase);
        // Created with new and handed to the ped, while the test keeps the raw pointer only to
        // read the action's state.
        auto *action = new IdleAction(false, c.waitsFor);
        ped->addMovementAction(action, false);
        ASSERT_EQ(ped->currentAction(), action);
        // Waiting must start after addMovementAction, which makes the action current as the ASSERT
        // above confirms.
        action->setWaitingFor(0);
        int runs = 0;
        auto *use = new CountingUseWeaponAction(&runs);
        ped->setUseWeaponAction(use);
        use->setWaitingFor(0);

        // Going to Stand without force counts as no change, because the new ped already stands.
        ped->goToState(c.goTo, c.force);

        EXPECT_EQ(action->isRunning(), c.movementWakes);
        EXPECT_EQ(use->isRunning(), c.useWeaponWakes);
    }
}

// One animate call runs the use-weapon action once, unless the body is busy with a blocking
// movement action or a hit reaction, or the ped is dead.
TEST(PedUpdateTest, UseWeaponActionRunsOnlyWhenTheBodyIsFree) {
    struct Case {
        const char *name;
        bool action;
        bool blocking;
        bool hit;
        int health;
        int expectedRuns;
    };
    const Case cases[] = {
        {"no movement action", false, false, false, 10, 1},
        {"a walk beside it", true, false, false, 10, 1},
        {"a blocking action", true, true, false, 10, 0},
        {"a hit reaction", false, false, true, 10, 0},
        {"dead", false, false, false, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto ped = makePed(PedInstance::kPedTypeCivilian);
        ped->setAnimations(kCivilianBase);
        if (c.action) {
            // The same IdleAction either leaves the weapon action free or stops it, depending only
            // on its blocksWeapons flag.
            ped->addMovementAction(new IdleAction(c.blocking, cx_knl::kPedActionStateWalk), false);
        }
        if (c.hit) {
            ped->goToState(cx_knl::kPedActionStateHit);
        }
        int runs = 0;
        ped->setUseWeaponAction(new CountingUseWeaponAction(&runs));
        // Health is set last, so the dead case has the same actions in place as a live ped.
        ped->setHealth(c.health);
        ped->animate(40);
        EXPECT_EQ(runs, c.expectedRuns);
    }
}

// Two shields and a pistol each start with 4 units. Only the spare shield gains, one unit per
// tick, so two ticks take it from 4 to 6.
TEST(PedUpdateTest, OnlyShieldsOutOfHandRecharge) {
    auto shieldType = makeWeapon(Weapon::kWeaponTypeEnergyShield);
    auto pistolType = makeWeapon(Weapon::kWeaponTypePistol);
    auto ped = makePed(PedInstance::kPedTypeAgent, 16, true);
    ped->setAnimations(1);
    auto inHand = WeaponInstance::createInstance(shieldType.get(), 4);
    auto spare = WeaponInstance::createInstance(shieldType.get(), 4);
    auto pistol = WeaponInstance::createInstance(pistolType.get(), 4);
    // Each instance gets the ped as owner and is added to its inventory before one of them is
    // selected.
    for (WeaponInstance *w : {inHand.get(), pistol.get(), spare.get()}) {
        w->setOwner(ped.get());
        ped->addWeapon(w);
    }
    ped->selectWeapon(inHand.get());
    ASSERT_EQ(ped->selectedWeapon(), inHand.get());
    // Without the action that would spend its charge, only the ped's choice
    // keeps it from recharging.
    ped->destroyUseWeaponAction();
    inHand->deactivate();

    ped->animate(40);
    ped->animate(40);

    // After two ticks: the selected shield is unchanged at 4, the spare shield is at 4 + 2 = 6,
    // and the pistol never recharges.
    EXPECT_EQ(inHand->ammoRemaining(), 4);
    EXPECT_EQ(spare->ammoRemaining(), 6);
    EXPECT_EQ(pistol->ammoRemaining(), 4);

    // Once dead, nothing recharges.
    ped->setHealth(0);
    // One more tick at health 0 leaves the spare shield at 6.
    ped->animate(40);
    EXPECT_EQ(spare->ammoRemaining(), 6);
    // Clears the selection before the weapon instances go out of scope. They are declared after
    // the ped, so they are destroyed before it.
    ped->deselectWeapon();
}

// Agents get fixed ids counted from 1, while others use their base plus the same offsets. For
// example, slot 12 shows 1 + 64 = 65 for the agent and b + 64 for the police ped. Some slots, such
// as 10, 21 and 50 to 55, show the same id for both, and slots 27 and 38 have no record at all.
TEST(PedAnimationSlotsTest, AgentsUseFixedWeaponIdsOthersTheirBase) {
    using cx_eng::kAnimationModeLoop;
    using cx_eng::kAnimationModeOnce;
    constexpr uint16_t b = kCivilianBase;
    struct Case {
        int slot;
        std::optional<Shown> agent;
        std::optional<Shown> other;
    };
    // The defaults give eight frames a second and a duration of 0. Only slots 53 and 55 set a
    // duration.
    const auto once = [](uint16_t id, uint8_t fps = 8, uint32_t d = 0) {
        return Shown{id, kAnimationModeOnce, fps, d};
    };
    const auto loop = [](uint16_t id, uint8_t fps = 8, uint32_t d = 0) {
        return Shown{id, kAnimationModeLoop, fps, d};
    };
    const Case cases[] = {
        {0, once(1), once(b)},
        {1, once(25), once(b + 24)},
        {2, once(33), once(b + 24)},
        {3, loop(41), loop(b + 24)},
        {4, once(49), once(b + 24)},
        {5, loop(17), loop(b)},
        {9, once(25), once(b + 24)},
        {10, once(1537), once(1537)},
        {11, loop(9), loop(b + 8)},
        {12, loop(65), loop(b + 64)},
        {15, loop(89), loop(b + 64)},
        {16, loop(57), loop(b + 24)},
        {20, loop(65), loop(b + 64)},
        {21, loop(1545), loop(1545)},
        {22, once(1), once(b)},
        {24, loop(113), loop(b + 104)},
        {25, loop(129), loop(b + 104)},
        {26, once(137), once(b + 104)},
        {27, std::nullopt, std::nullopt},
        {28, loop(105), loop(b + 104)},
        {29, once(121), once(b + 104)},
        {32, once(1537), once(1537)},
        {33, loop(9), loop(b + 8)},
        {35, once(161), once(b + 104)},
        {36, once(177), once(b + 104)},
        {37, once(185), once(b + 104)},
        {38, std::nullopt, std::nullopt},
        {40, once(169), once(b + 104)},
        {42, once(105), once(b + 104)},
        {43, loop(1545), loop(1545)},
        {44, once(1 + 192), once(b + 192)},
        {45, once(1 + 193, 6), once(b + 193, 6)},
        {46, once(1 + 205), once(b + 205)},
        {47, once(1 + 206, 2), once(b + 206, 2)},
        {48, once(1 + 197, 6), once(b + 197, 6)},
        {49, once(1 + 201, 6), once(b + 201, 6)},
        {50, once(205, 2), once(205, 2)},
        {51, loop(209), loop(209)},
        {52, once(210, 6), once(210, 6)},
        {53, loop(211, 8, 10000), loop(211, 8, 10000)},
        {54, once(828, 2), once(828, 2)},
        {55, loop(236, 12, 1500), loop(236, 12, 1500)},
    };
    // The agent is one of ours and uses base 1, which is the base the agent ids in the table count
    // from.
    auto agent = makePed(PedInstance::kPedTypeAgent, 16, true);
    agent->setAnimations(1);
    auto police = makePed(PedInstance::kPedTypePolice);
    police->setAnimations(b); // any base: the type decides
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "slot " << c.slot);
        EXPECT_EQ(shownBySlot(*agent, c.slot), c.agent);
        EXPECT_EQ(shownBySlot(*police, c.slot), c.other);
    }
    // Slots sharing a picture share the player's record.
    for (auto [a, b2] : {std::pair{22, 0}, {32, 10}, {33, 11}, {43, 21}}) {
        EXPECT_EQ(police->animationSlot(a), police->animationSlot(b2));
    }
    // Giving a new set replaces the old records rather than piling them up.
    const size_t records = police->animationPlayer()->queueSize();
    police->setAnimations(833);
    EXPECT_EQ(police->animationPlayer()->queueSize(), records);
    EXPECT_EQ(shownBySlot(*police, 0), once(833));
}

// Selecting the clone shield draws a disguise base with rand() % 6 from kDisguiseBases. Reseeding
// with the same seed lets the test predict that draw. Over 24 selections the player must gain
// exactly 12 records beyond the ped's own, so the disguise records are added once and then reused.
TEST(PedAnimationSlotsTest, CloneShieldDisguisesAreAddedOnceAndReused) {
    auto cloneType = makeWeapon(Weapon::kWeaponTypeCloneShield);
    auto pistolType = makeWeapon(Weapon::kWeaponTypePistol);
    auto ped = makePed(PedInstance::kPedTypeAgent, 16, true);
    ped->setAnimations(1);
    auto clone = WeaponInstance::createInstance(cloneType.get(), 5);
    auto pistol = WeaponInstance::createInstance(pistolType.get(), 5);
    ped->addWeapon(clone.get());
    ped->addWeapon(pistol.get());
    const size_t ownRecords = ped->animationPlayer()->queueSize();
    for (unsigned seed = 1; seed <= 24; ++seed) {
        SCOPED_TRACE(seed);
        std::srand(seed);
        // Predicts the disguise from the first rand() after srand(seed).
        const uint16_t expected = PedInstance::kDisguiseBases[static_cast<size_t>(std::rand()) % 6];
        // Reseeds so the draw inside selectWeapon gets the same first value. This assumes
        // selectWeapon makes the first rand() call after seeding.
        std::srand(seed);
        ped->selectWeapon(clone.get());
        ASSERT_EQ(ped->weaponAnimationGroup(), PedInstance::kWeaponGroupCloneShield);
        // Standing still, the ped now shows the disguise.
        EXPECT_EQ(ped->animationPlayer()->currentAnimation(), expected);
        // The disguise slots sit 10 after the named slots. The disguise's stand shows its base and
        // its walk shows base + 8.
        EXPECT_EQ(shownBySlot(*ped, PedInstance::kSlotStandAndShoot + 10)->id, expected);
        EXPECT_EQ(shownBySlot(*ped, PedInstance::kSlotWalk + 10)->id, expected + 8);
        EXPECT_EQ(shownBySlot(*ped, PedInstance::kSlotWalkAndShoot + 10)->mode,
                  cx_eng::kAnimationModeLoop);
        // Stays at ownRecords + 12 in every iteration, however often the clone shield is selected.
        EXPECT_EQ(ped->animationPlayer()->queueSize(), ownRecords + 12);
        ped->selectWeapon(pistol.get());
        // Switching back to the pistol shows 25, the same id the agent's slot 1 shows in the slot
        // test.
        EXPECT_EQ(ped->animationPlayer()->currentAnimation(), 25);
    }
    ped->deselectWeapon();
}

// The stand-or-walk choice shows the base when the ped is still and base + 8 when it moves or
// side-steps a car. It keeps the earlier pick-up picture while a movement action waits for its
// animation or the ped is dead.
TEST(PedAnimationTest, PlayingStandOrWalk) {
    struct Case {
        const char *name;
        int speed;
        bool avoiding;
        bool waitingAction;
        int health;
        uint16_t expected;
    };
    // b + 192 is also what slot 44 shows for a non-agent in the slot test.
    constexpr uint16_t kPickup = kCivilianBase + 192; // what was shown before
    const Case cases[] = {
        {"still", 0, false, false, 10, kCivilianBase},
        {"moving", 128, false, false, 10, kCivilianBase + 8},
        {"side-stepping a car while still", 0, true, false, 10, kCivilianBase + 8},
        {"an action waits for its animation", 128, false, true, 10, kPickup},
        {"dead", 128, false, false, 0, kPickup},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto ped = makePed(PedInstance::kPedTypeCivilian);
        ped->setAnimations(kCivilianBase);
        // The pick-up is played first, so the cases where playStandOrWalkAnimation leaves the
        // picture alone can be told apart from a stand.
        ped->playPickupOrDropAnimation();
        ped->setSpeed(c.speed);
        ped->setAvoidingVehicle(c.avoiding);
        if (c.waitingAction) {
            auto *action = new IdleAction(false, cx_knl::kPedActionStateWalk);
            ped->addMovementAction(action, false);
            action->setWaitingFor(0);
        }
        ped->setHealth(c.health);
        ped->playStandOrWalkAnimation();
        EXPECT_EQ(ped->animationPlayer()->currentAnimation(), c.expected);
    }
}

// Each play method must leave the player on its own slot's record. Every method except pick-up and
// persuasion also removes the use-weapon action.
TEST(PedAnimationTest, SingleAnimationsEndTheUseOfWeaponsButPickupAndPersuasion) {
    struct Case {
        const char *name;
        void (PedInstance::*play)();
        int slot;
        bool keepsWeaponAction;
    };
    const Case cases[] = {
        {"pick up", &PedInstance::playPickupOrDropAnimation, PedInstance::kSlotPickupOrDrop, true},
        {"hit", &PedInstance::playHitAnimation, PedInstance::kSlotHit, false},
        {"dying", &PedInstance::playDyingAnimation, PedInstance::kSlotDying, false},
        {"dead", &PedInstance::playDeadAnimation, PedInstance::kSlotDead, false},
        {"vaporise", &PedInstance::playVaporizeAnimation, PedInstance::kSlotVaporize, false},
        {"sink", &PedInstance::playSinkAnimation, PedInstance::kSlotSink, false},
        {"dead agent", &PedInstance::playDeadAgentAnimation, PedInstance::kSlotDeadAgent, false},
        {"walk burning", &PedInstance::playWalkBurnAnimation, PedInstance::kSlotWalkBurning, false},
        {"dying burning", &PedInstance::playDyingBurnAnimation, PedInstance::kSlotDyingBurning,
         false},
        {"smoking", &PedInstance::playSmokeBurnAnimation, PedInstance::kSlotSmoking, false},
        {"dead burnt", &PedInstance::playDeadBurnAnimation, PedInstance::kSlotDeadBurnt, false},
        {"persuaded", &PedInstance::playPersuadedAnimation, PedInstance::kSlotPersuaded, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto ped = makePed(PedInstance::kPedTypeCivilian);
        ped->setAnimations(kCivilianBase);
        int runs = 0;
        ped->setUseWeaponAction(new CountingUseWeaponAction(&runs));
        (ped.get()->*c.play)();
        // Compares the player's current record with the slot's record, not just the ids they show.
        EXPECT_EQ(ped->animationPlayer()->currentPosition(), ped->animationSlot(c.slot));
        EXPECT_EQ(ped->useWeaponAction() != nullptr, c.keepsWeaponAction);
    }
}

// The synthetic data set loaded as the game loads it, drawn on the test System.
class PedDrawingTest : public testing::Test {
  protected:
    // Loads the synthetic tables with the same loader the game uses and checks the load. It then
    // gives them a decoded palette, so draw has sprites and colours to use.
    void SetUp() override {
        cx_eng::OriginalFilesAnimationLoader().loadAnimations(animations_);
        animations_.checkLoadIsOk();
        animations_.setPalette(
            cx_eng::Palette::decode(cx_test::paletteFile(cx_test::patternPalette(6))));
    }

    // The animation id and frame drawn, told by the body sprite and where it
    // stands; nullopt when nothing was drawn.
    struct Drawn {
        uint16_t animation;
        int frame;
        friend bool operator==(const Drawn &, const Drawn &) = default;
    };
    // Returns the first extended-texture call. The body is drawn first, and the head-colour test
    // takes the second such call as the head.
    std::optional<cx_test::DrawCall> drawnBody() const {
        for (const cx_test::DrawCall &c : system_.drawCalls()) {
            if (c.op == cx_test::DrawOp::TextureExtended) {
                return c;
            }
        }
        return std::nullopt;
    }
    // Whether the last drawing shows frame `frame` of `animation` at `at`.
    bool shows(uint16_t animation, int frame, cx_eng::Point2D at) {
        // Fails when nothing was drawn or the synthetic tables have no sprite for this animation
        // and frame.
        const auto body = drawnBody();
        const cx_eng::Sprite *sprite =
            animations_.sprites().sprite(cx_test::syntheticBodySprite(animation, frame));
        if (!body || sprite == nullptr) {
            return false;
        }
        // The body stands 4 pixels left of the anchor and moves a pixel a frame.
        return body->p == cx_eng::Point2D{sprite->x(), sprite->y()} &&
               body->p2 == cx_eng::Point2D{at.x + frame - 4, at.y - 6};
    }

    // Members are built in declaration order, so the data set folder is in place before the
    // manager exists and before SetUp loads from it.
    cx_test::ScopedDataSetFolder folder_{cx_test::sharedSyntheticDataSet()};
    cx_test::FakeSystem system_;
    cx_eng::AnimationManager animations_;
};

// Facing direction 64, getDrawAnimation adds +2 for slots of eight directions, such as stand and
// walk. It adds +1 for slots of four directions, such as hit and vaporise, and nothing for
// pick-up, persuasion or the dead. For some cases, such as another group's walk, dying while still
// alive and walking while burning, draw shows the plain id while getDrawAnimation adds the offset.
TEST_F(PedDrawingTest, FrameOffsetFollowsTheSlotGroup) {
    constexpr uint16_t b = kCivilianBase;
    // Direction 64 is sector 2 of 8 and sector 1 of 4.
    struct Case {
        const char *name;
        int slot;
        int health;
        uint16_t drawAnimation; // what the map renderer is told
        uint16_t drawn;         // what the ped draws
    };
    const Case cases[] = {
        {"stand", PedInstance::kSlotStand, 10, b + 2, b + 2},
        {"walk", PedInstance::kSlotWalk, 10, b + 8 + 2, b + 8 + 2},
        {"walk and shoot", PedInstance::kSlotWalkAndShoot, 10, b + 8 + 2, b + 8 + 2},
        {"walk of another weapon group", PedInstance::kSlotWalk + 1, 10, b + 64 + 2, b + 64},
        {"hit", PedInstance::kSlotHit, 10, b + 193 + 1, b + 193 + 1},
        {"vaporise", PedInstance::kSlotVaporize, 0, b + 197 + 1, b + 197 + 1},
        {"pick up", PedInstance::kSlotPickupOrDrop, 10, b + 192, b + 192},
        {"persuaded", PedInstance::kSlotPersuaded, 10, 236, 236},
        {"dying, still alive", PedInstance::kSlotDying, 10, b + 205 + 2, b + 205},
        {"dying", PedInstance::kSlotDying, 0, b + 205, b + 205},
        {"dead", PedInstance::kSlotDead, 0, b + 206, b + 206},
        {"dead agent", PedInstance::kSlotDeadAgent, 0, 205, 205},
        {"walk burning", PedInstance::kSlotWalkBurning, 10, 209 + 2, 209},
        {"dead burnt", PedInstance::kSlotDeadBurnt, 0, 828, 828},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto ped = makePed(PedInstance::kPedTypeCivilian);
        ped->setAnimations(b);
        ped->setDirection(64);
        // The slot is played before health is set, so health changes only what is reported and
        // drawn, not what was played.
        ped->animationPlayer()->play(ped->animationSlot(c.slot));
        ped->setHealth(c.health);
        EXPECT_EQ(ped->getDrawAnimation(), c.drawAnimation);
        // Clears earlier calls so drawnBody and shows see only this draw.
        system_.clearDrawCalls();
        ped->draw({200, 100});
        EXPECT_TRUE(shows(c.drawn, 0, {200, 100}));
    }
}

// Without setAnimations, getDrawAnimation uses a base chosen by the ped's type when the base is 0,
// and the given base otherwise. Facing direction 32 adds 1, so a civilian gives 1537 + 1, while a
// civilian with base 626 gives 627.
TEST(PedAnimationTest, DrawAnimationWithNothingPlayedFallsBackToTheBase) {
    struct Case {
        PedInstance::PedType type;
        uint16_t base;
        uint16_t expected;
    };
    // Alive and facing sector 1 of 8 (direction 32).
    const Case cases[] = {
        {PedInstance::kPedTypeCivilian, 0, 1537 + 1}, {PedInstance::kPedTypeAgent, 0, 1 + 1},
        {PedInstance::kPedTypePolice, 0, 833 + 1},    {PedInstance::kPedTypeGuard, 0, 1744 + 1},
        {PedInstance::kPedTypeCriminal, 0, 1123 + 1}, {PedInstance::kPedTypeCivilian, 626, 627},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expected);
        auto ped = makePed(c.type);
        ped->setBaseAnimation(c.base);
        ped->setDirection(32);
        EXPECT_EQ(ped->getDrawAnimation(), c.expected);
    }
}

// Whether draw puts the body on screen depends on the position and the zoom. At zoom 1, x 110
// draws but 109 does not, while at zoom 2, x 100 draws. At zoom 0.5, x -64 draws but -65 does not,
// y -64 draws but -65 does not, and a ped off the map never draws.
TEST_F(PedDrawingTest, DrawLimitsDependOnTheZoom) {
    struct Case {
        double zoom;
        int x;
        int y;
        bool onMap;
        bool drawn;
    };
    const Case cases[] = {
        {1.0, 110, 0, true, true},    {1.0, 109, 0, true, false},  {1.0, 100, 0, true, false},
        {1.005, 100, 0, true, false}, {2.0, 100, 0, true, true},   {0.5, -64, 0, true, true},
        {0.5, -65, 0, true, false},   {1.0, 300, -64, true, true}, {1.0, 300, -65, true, false},
        {2.0, 300, 10, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "zoom " << c.zoom << " at " << c.x << ", " << c.y);
        // g_mapZoom is a global that draw reads, so each case sets it before drawing.
        cx_eng::g_mapZoom = c.zoom;
        auto ped = makePed(PedInstance::kPedTypeCivilian);
        ped->setAnimations(kCivilianBase);
        // Forces the stand state, so the body shows base frame 0 whatever state the new ped starts
        // in.
        ped->goToState(cx_knl::kPedActionStateStand, true);
        ped->setOnMap(c.onMap);
        system_.clearDrawCalls();
        ped->draw({c.x, c.y});
        EXPECT_EQ(drawnBody().has_value(), c.drawn);
        // The agent selector draws wherever it is asked to.
        system_.clearDrawCalls();
        ped->drawSelectorAnim({c.x, c.y});
        // The selector shows frame 0 of the base at exactly the point given, even where the map
        // draw was skipped.
        EXPECT_TRUE(shows(kCivilianBase, 0, {c.x, c.y}));
    }
}

TEST_F(PedDrawingTest, OffsetsInsideTheTileMoveThePicture) {
    auto ped = makePed(PedInstance::kPedTypeCivilian);
    ped->setAnimations(kCivilianBase);
    ped->goToState(cx_knl::kPedActionStateStand, true);
    cx_knl::TilePoint p;
    p.ox = 128;
    p.oy = 64;
    p.oz = 64;
    ped->setPosition(p);
    // With the ped drawn at {300, 100}, the offsets give 300 + 64 / 8 = 308 for x and 100 + 192 /
    // 16 - 64 / 8 = 104 for y.
    ped->draw({300, 100});
    // x + (128 - 64) / 8, y + (128 + 64) / 16 - 64 / 8
    EXPECT_TRUE(shows(kCivilianBase, 0, {308, 104}));
}

// Walking while burning does not count as dying. After the fatal burn the ped runs through 210,
// then 211, then stays on 828, and it counts as dying at every tick along the way.
TEST(PedAnimationTimingTest, BurningDeathRunsToTheBurntBody) {
    cx_test::SyntheticAnimations tables;
    constexpr unsigned kTick = 50;
    auto ped = makePed(PedInstance::kPedTypeCivilian);
    ped->setAnimations(kCivilianBase);
    ped->playWalkBurnAnimation();
    ped->animate(kTick);
    EXPECT_FALSE(ped->isDying());

    // The fatal burn.
    ped->setHealth(0);
    ped->playDyingBurnAnimation();
    EXPECT_TRUE(ped->isDying());
    // Counts animate calls until the wanted id is current, with a cap of 1000 so a broken sequence
    // ends the loop. The count starts again from zero at each call.
    const auto ticksUntil = [&](uint16_t animation) {
        int ticks = 0;
        while (ped->animationPlayer()->currentAnimation() != animation && ticks < 1000) {
            ped->animate(kTick);
            ++ticks;
            EXPECT_TRUE(ped->isDying());
        }
        return ticks;
    };
    // A once animation ends when its last frame has had its time.
    const int period = 1000 / 6;
    const int dyingFrames = cx_test::syntheticAnimationLength(210);
    EXPECT_EQ(ticksUntil(211), (dyingFrames * period + kTick - 1) / kTick);
    // Smoking goes on until strictly past its duration.
    EXPECT_EQ(ticksUntil(828), PedInstance::kTimeToSmokeBurn / kTick + 1);
    // The burnt body stays on its last frame.
    for (int i = 0; i < 100; ++i) {
        ped->animate(kTick);
    }
    EXPECT_EQ(ped->animationPlayer()->currentAnimation(), 828);
    // The frame shown is the last index, which is the length minus 1.
    EXPECT_EQ(ped->getDrawFrame(), cx_test::syntheticAnimationLength(828) - 1);
    EXPECT_TRUE(ped->isDying());
}

// The action blocks weapons and waits for the hit state, with a wait far longer than the hit
// itself. It must stay waiting for every tick before the hit ends and wake on exactly the tick at
// which the hit ends.
TEST(PedAnimationTimingTest, HitEndWakesTheWaitingAction) {
    cx_test::SyntheticAnimations tables;
    constexpr unsigned kTick = 50;
    auto ped = makePed(PedInstance::kPedTypeCivilian);
    ped->setAnimations(kCivilianBase);
    auto *action = new IdleAction(true, cx_knl::kPedActionStateHit);
    ped->addMovementAction(action, false);
    ped->goToState(cx_knl::kPedActionStateHit);
    ped->playHitAnimation();
    // Waits far longer than the hit: only the animation's end wakes it.
    action->setWaitingFor(60000);
    // Six frames a second, on the tables' own length for a hit.
    const int ticks = (cx_test::kSyntheticHitLength * (1000 / 6) + kTick - 1) / kTick;
    // Starts at 1, so the loop runs ticks - 1 times and the last tick comes after it.
    for (int i = 1; i < ticks; ++i) {
        ped->animate(kTick);
        ASSERT_TRUE(action->isWaiting()) << "tick " << i;
    }
    ped->animate(kTick);
    EXPECT_FALSE(action->isWaiting());
}

// Each case draws one standing ped and checks where its head sprite comes from. An enemy agent
// without a faction gets squad 5, which comes from id 42. A faction overrides the squad, and
// persuasion or being our agent gives colour 0. Our agent disguised by the clone shield keeps the
// sprite's own colours.
TEST_F(PedDrawingTest, HeadColourByFactionAgentAndDisguise) {
    auto cloneType = makeWeapon(Weapon::kWeaponTypeCloneShield);
    struct Case {
        const char *name;
        PedInstance::PedType type;
        bool ourAgent;
        bool persuaded;
        int faction;
        bool clone;
        int colour; // -1: the sprite's own colours
    };
    // The ped's id is 42: squad 5.
    const Case cases[] = {
        {"civilian", PedInstance::kPedTypeCivilian, false, false, -1, false, 0},
        {"enemy agent", PedInstance::kPedTypeAgent, false, false, -1, false, 5},
        {"enemy agent of a faction", PedInstance::kPedTypeAgent, false, false, 3, false, 3},
        {"persuaded enemy agent", PedInstance::kPedTypeAgent, false, true, -1, false, 0},
        {"our agent", PedInstance::kPedTypeAgent, true, false, -1, false, 0},
        {"our agent in disguise", PedInstance::kPedTypeAgent, true, false, -1, true, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto ped = makePed(c.type, 10, c.ourAgent);
        ped->setAnimations(c.type == PedInstance::kPedTypeAgent ? 1 : kCivilianBase);
        ped->goToState(cx_knl::kPedActionStateStand, true);
        ped->setFaction(c.faction);
        ped->setPersuaded(c.persuaded);
        // A clone instance is made in every case, but only the disguise case adds and selects it.
        auto clone = WeaponInstance::createInstance(cloneType.get(), 5);
        if (c.clone) {
            ped->addWeapon(clone.get());
            ped->selectWeapon(clone.get());
        }
        system_.clearDrawCalls();
        ped->draw({200, 100});
        // The head is the second sprite: recoloured ones come from the row
        // of their colour in the faction texture.
        std::vector<cx_test::DrawCall> sprites;
        for (const cx_test::DrawCall &call : system_.drawCalls()) {
            if (call.op == cx_test::DrawOp::TextureExtended) {
                sprites.push_back(call);
            }
        }
        // Exactly two extended-texture sprites are expected: the body first, then the head.
        ASSERT_EQ(sprites.size(), 2u);
        // A recoloured head comes from the faction texture, and its row begins at the colour times
        // the cell size. Faction 3, for example, reads row 3 * kHeadCellSize.
        const bool fromFactionTexture = static_cast<const cx_eng::CXTexture *>(
                                            sprites[1].texture) == animations_.factionHeadTexture();
        EXPECT_EQ(fromFactionTexture, c.colour >= 0);
        if (c.colour >= 0) {
            EXPECT_EQ(sprites[1].p.y, c.colour * cx_eng::AnimationManager::kHeadCellSize);
        }
        // Clears the selection before the clone instance of this case goes out of scope.
        ped->deselectWeapon();
    }
}

} // namespace

} // namespace ped_animation_test
