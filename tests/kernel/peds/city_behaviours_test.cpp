// Civilians and criminals reacting to guns, as scenes on a small floor: the
// agents raise and lower their weapons as a player would, the gameplay
// screen's part played by ArmedPeds.
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/missions/mission.h"
#include "kernel/peds/action_markers.h"
#include "kernel/peds/behaviour_tools.h"
#include "kernel/peds/city_behaviours.h"
#include "kernel/peds/ped_instance.h"
#include "kernel/peds/wait_actions.h"
#include "kernel/peds/walk_actions.h"
#include "kernel/world/damage_to_inflict.h"
#include "kernel/world/weapon.h"
#include "kernel/world/weapon_instance.h"
#include "support/armed_peds.h"
#include "support/ascii_map.h"
#include "support/combat_watch.h"
#include "support/scene.h"
#include "support/synthetic_animations.h"

namespace city_behaviours_test {

namespace {

using cx_knl::Action;
using cx_knl::CriminalBehaviourComponent;
using cx_knl::MovementAction;
using cx_knl::PanicComponent;
using cx_knl::PedInstance;
using cx_knl::TilePoint;
using cx_knl::Weapon;
using cx_knl::WeaponInstance;
using cx_knl::WorldPoint;
using cx_test::ArmedPeds;
using cx_test::AsciiMap;
using cx_test::Invulnerable;
using cx_test::Scene;

// Animation base handed to scene.addPed for our agents; every other ped gets kTownBase instead.
constexpr uint16_t kAgentBase = 1;
constexpr uint16_t kTownBase = 1537;
// Milliseconds of game time per scene tick, also used as the step of tickUntil, so a reaction
// checked after 500 ms is first seen when 600 ms have elapsed, at the end of the sixth tick.
constexpr unsigned int kTick = 100;
// Directions: 0 faces +y, 64 +x, 128 -y, 192 -x.
constexpr int kWest = 192;

// A floor of `w` x `h` under the peds' level, with air above them for the
// lines of fire.
AsciiMap floorMap(int w, int h) {
    // Level 0 is solid floor and the peds stand on level 1; the same all-'.' rows are reused for
    // levels 1 and 2.
    const std::vector<std::string> air(h, std::string(w, '.'));
    return AsciiMap(AsciiMap::Levels{std::vector<std::string>(h, std::string(w, '#')), air, air});
}

// A scene whose agents' guns are heard by everybody, with animations so the
// peds take their hits and shots in game time.
class Town {
  public:
    // armedPeds is given scene.mission(), which works only because scene is declared, and so
    // constructed, before armedPeds.
    explicit Town(const AsciiMap &map) : scene(map), armedPeds(scene.mission()) {}

    // Declared first so the animation tables are built before the scene and its peds, and
    // destroyed after them.
    cx_test::SyntheticAnimations animations;
    Scene scene;
    ArmedPeds armedPeds;

    // Every ped, whatever its type, gets the same 32 x 32 x 256 size and the animation base that
    // matches its side.
    PedInstance *addSized(PedInstance::PedType type, const TilePoint &at, bool ourAgent) {
        PedInstance *ped = scene.addPed(type, at, ourAgent, ourAgent ? kAgentBase : kTownBase);
        ped->setSize(32, 32, 256);
        return ped;
    }
    PedInstance *addAgent(const TilePoint &at) {
        return addSized(PedInstance::kPedTypeAgent, at, true);
    }
    // The agent with a loaded pistol in hand.
    PedInstance *addArmedAgent(const TilePoint &at) {
        PedInstance *agent = addAgent(at);
        // scene.arm returns the created weapons in the order asked for; selecting the first at
        // once makes the agent armed before any tick, which is what enables the civilians' panic
        // components.
        agent->selectWeapon(scene.arm(agent, {Weapon::kWeaponTypePistol})[0]);
        return agent;
    }
    // The component is moved into the ped's behaviour, so the raw pointer returned stays usable
    // only while the ped lives; out is optional here.
    PanicComponent *addCivilian(const TilePoint &at, PedInstance **out = nullptr) {
        PedInstance *ped = addSized(PedInstance::kPedTypeCivilian, at, false);
        auto component = std::make_unique<PanicComponent>();
        PanicComponent *raw = component.get();
        ped->behaviour().addComponent(std::move(component));
        if (out != nullptr) {
            *out = ped;
        }
        return raw;
    }
    // Unlike addCivilian, out is dereferenced without a check, so callers must pass a valid
    // pointer.
    CriminalBehaviourComponent *addCriminal(const TilePoint &at, PedInstance **out) {
        PedInstance *ped = addSized(PedInstance::kPedTypeCriminal, at, false);
        auto component = std::make_unique<CriminalBehaviourComponent>();
        CriminalBehaviourComponent *raw = component.get();
        ped->behaviour().addComponent(std::move(component));
        *out = ped;
        return raw;
    }

    // A bullet of `attacker` landing on `ped`, as a shot delivers it.
    static void shoot(PedInstance *attacker, PedInstance *ped) {
        // The damage goes straight to handleHit, so no shot is fired and the attacker's weapon
        // spends no ammunition.
        cx_knl::DamageToInflict damage;
        damage.dtype = cx_knl::kDmgTypeBullet;
        damage.dvalue = 1;
        damage.owner = attacker;
        damage.originPt = attacker->worldPosition();
        damage.aimedPt = ped->worldPosition();
        ped->handleHit(damage);
    }
};

// Straight-line distance in world units, truncated toward zero: points 3 and 4 apart give 5.
int distance(const PedInstance *a, const PedInstance *b) {
    const WorldPoint p = a->worldPosition();
    const WorldPoint q = b->worldPosition();
    const double dx = p.x - q.x;
    const double dy = p.y - q.y;
    return static_cast<int>(std::sqrt(dx * dx + dy * dy));
}

// Follows next() from head and reports whether any action in the chain has dynamic type T; a null
// head gives false.
template <class T> bool chainHolds(const MovementAction *head) {
    for (const MovementAction *a = head; a != nullptr; a = a->next()) {
        if (dynamic_cast<const T *>(a) != nullptr) {
            return true;
        }
    }
    return false;
}

// Only these three action types count as a step toward shooting; a null action is never one.
bool isShootingStep(const MovementAction *action) {
    return action != nullptr && (action->type() == Action::kActTypeFollowToShoot ||
                                 action->type() == Action::kActTypeFireWeapon ||
                                 action->type() == Action::kActTypeWaitBeforeShooting);
}

// --- Civilians ---

TEST(PanicComponentTest, NoticesArmedPedsWithinItsScoutingRadius) {
    // amount is passed as the first and third perception levels and target as the second; radius
    // is the expected distance at which the agent stops being noticed.
    struct Case {
        const char *what;
        uint8_t amount;
        uint8_t target;
        int sightRange;
        int radius;
    };
    // For example, with perception 100 over a target of 50 the radius is 2560, while perception at
    // its target with a sight range of 1000 makes the radius the sight range itself.
    const Case cases[] = {
        {"perception above its target", 100, 50, 0, 2560},
        {"perception part way up", 75, 50, 0, 1280},
        {"perception at its target, sight range", 50, 50, 1000, 1000},
        {"perception at its target, no sight range", 50, 50, 0, 1500},
        {"perception below its target", 40, 50, 0, 1500},
    };
    for (const Case &c : cases) {
        // One world unit inside the radius must be noticed and the radius itself must not, so the
        // boundary is exclusive.
        for (const int gap : {c.radius - 1, c.radius}) {
            SCOPED_TRACE(testing::Message() << c.what << ", agent " << gap << " away");
            // A fresh town for each case and gap, so no panic state carries over between runs.
            Town town(floorMap(24, 5));
            PedInstance *civilian = nullptr;
            PanicComponent *panic = town.addCivilian({2, 2, 1, 128, 128}, &civilian);
            civilian->perception().setLevels(c.amount, c.target, c.amount);
            civilian->setSightRange(c.sightRange);
            // The agent stands gap world units east of the civilian, on the same row and level.
            const WorldPoint at(civilian->worldPosition().x + gap, civilian->worldPosition().y,
                                civilian->worldPosition().z);
            PedInstance *agent = town.addAgent(TilePoint(at));
            town.scene.buildNavigation();
            // Selecting a weapon enables the component at once, without waiting for a tick.
            EXPECT_FALSE(panic->isEnabled()) << "asleep before anybody is armed";

            agent->selectWeapon(town.scene.arm(agent, {Weapon::kWeaponTypePistol})[0]);
            EXPECT_TRUE(panic->isEnabled());
            const bool inside = gap < c.radius;
            // Ticks in kTick steps for at most 2000 ms and reports whether the predicate held and
            // how many milliseconds passed.
            const Scene::Until until =
                town.scene.tickUntil([&] { return panic->state() == 1; }, 2000, kTick);
            EXPECT_EQ(until.met, inside);
            if (inside) {
                EXPECT_EQ(panic->threat(), agent);
                EXPECT_EQ(until.elapsedMs, 600u) << "the first check after 500 ms";
            }
        }
    }
}

// The agent stands four tiles east, so fleeing straight away means heading west.
TEST(PanicComponentTest, FleesAwayFromTheThreatUntilItLowersItsWeapon) {
    Town town(floorMap(30, 7));
    PedInstance *civilian = nullptr;
    PanicComponent *panic = town.addCivilian({14, 3, 1, 128, 128}, &civilian);
    PedInstance *agent = town.addArmedAgent({18, 3, 1, 128, 128});
    town.scene.buildNavigation();
    const int before = distance(civilian, agent);

    ASSERT_TRUE(town.scene.tickUntil([&] { return panic->state() == 1; }, 1000, kTick));
    EXPECT_EQ(civilian->direction(), kWest);
    ASSERT_NE(civilian->altActions(), nullptr);
    EXPECT_TRUE(chainHolds<cx_knl::WalkToDirectionAction>(civilian->altActions()));
    // A predicate that never holds just runs the scene for the full 2000 ms.
    town.scene.tickUntil([] { return false; }, 2000, kTick);
    // Fleeing must add more than one tile's worth, 256 units, to the starting distance.
    EXPECT_GT(distance(civilian, agent), before + 256) << "it runs away";
    EXPECT_TRUE(civilian->isInPanic());

    // Lowering the weapon calms the civilian inside the call itself, before any further tick.
    agent->deselectWeapon();
    EXPECT_EQ(panic->state(), 0);
    EXPECT_FALSE(panic->isEnabled());
    EXPECT_EQ(civilian->altActions(), nullptr);
    const WorldPoint stopped = civilian->worldPosition();
    town.scene.tickUntil([] { return false; }, 1000, kTick);
    EXPECT_EQ(civilian->worldPosition(), stopped) << "calm again, it no longer runs";
}

TEST(PanicComponentTest, PedsImmuneToPanicStayCalm) {
    // Three separate causes of immunity: a non-empty scripted record list, the persuaded flag, or
    // having a persuader.
    enum class Immunity { kScripted, kPersuaded, kFollowing };
    for (const Immunity immunity :
         {Immunity::kScripted, Immunity::kPersuaded, Immunity::kFollowing}) {
        SCOPED_TRACE(static_cast<int>(immunity));
        Town town(floorMap(30, 7));
        PedInstance *civilian = nullptr;
        PanicComponent *panic = town.addCivilian({14, 3, 1, 128, 128}, &civilian);
        PedInstance *agent = town.addArmedAgent({17, 3, 1, 128, 128});
        town.scene.buildNavigation();
        // In panic first: becoming immune calms it at its next turn.
        ASSERT_TRUE(town.scene.tickUntil([&] { return panic->state() == 1; }, 1000, kTick));
        // Each case makes the already panicking civilian immune in only one of the three ways.
        switch (immunity) {
        case Immunity::kScripted:
            civilian->scriptedRecords().push_back(cx_knl::ScriptStep{});
            break;
        case Immunity::kPersuaded:
            civilian->setPersuaded(true);
            break;
        case Immunity::kFollowing:
            civilian->setPersuader(agent);
            break;
        }
        // A single tick is enough for the component to notice the immunity.
        town.scene.tick(kTick);
        EXPECT_EQ(panic->state(), 0);
        EXPECT_EQ(civilian->altActions(), nullptr);
        // Even a direct bullet hit while immune must not restart the flight.
        Town::shoot(agent, civilian);
        town.scene.tickUntil([] { return false; }, 1500, kTick);
        EXPECT_EQ(panic->state(), 0) << "neither the gun nor a hit makes it run";
        civilian->setPersuader(nullptr);
    }
}

// Walls on every side but the threat's: the five directions away are shut.
AsciiMap pocketMap() {
    // With the civilian at tile (1,2), the cells to its west, north, south and both west diagonals
    // are all 'X'; only the east side is open.
    return AsciiMap(AsciiMap::Levels{
        std::vector<std::string>(5, std::string(10, '#')),
        {"XXXXXXXXXX", //
         "XX........", //
         "X.........", //
         "XX........", //
         "XXXXXXXXXX"},
        std::vector<std::string>(5, std::string(10, '.')),
    });
}

// The civilian is at the closed end of the pocket and the armed agent four tiles east, at the open
// end.
TEST(PanicComponentTest, ACorneredCivilianCowersFacingAway) {
    Town town(pocketMap());
    PedInstance *civilian = nullptr;
    PanicComponent *panic = town.addCivilian({1, 2, 1, 128, 128}, &civilian);
    PedInstance *agent = town.addArmedAgent({5, 2, 1, 128, 128});
    town.scene.buildNavigation();
    // Facing the threat at first, so the turn to kWest shows the reaction rather than a leftover
    // heading.
    civilian->setDirection(64);
    const WorldPoint start = civilian->worldPosition();

    ASSERT_TRUE(town.scene.tickUntil([&] { return panic->state() == 1; }, 1000, kTick));
    EXPECT_EQ(panic->threat(), agent);
    EXPECT_EQ(civilian->direction(), kWest);
    // Cornered, it turns away but stands still with no flight chain queued.
    EXPECT_EQ(civilian->speed(), 0);
    EXPECT_EQ(civilian->altActions(), nullptr);
    town.scene.tickUntil([] { return false; }, 3000, kTick);
    EXPECT_EQ(civilian->worldPosition(), start) << "it stays where it is";
    EXPECT_EQ(civilian->direction(), kWest);
    EXPECT_EQ(panic->state(), 1);
}

TEST(PanicComponentTest, FleesTheFirstOpenWayInTheOrderOfTheCandidates) {
    // The threat stands east; straight away is west, and a wall shuts it.
    struct Case {
        const char *what;
        const char *south;
        int direction;
    };
    // The candidates are straight away plus 64 and then minus 64: 192 + 64 wraps to 0 (+y, the row
    // named south), tried before 192 - 64 = 128 (-y), which is taken only when south is walled.
    const Case cases[] = {
        {"north and south open: +64 before -64", "X.........", 0},
        {"south shut too", "XX........", 128},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Row 3 is the south row, varied per case; rows 1 and 2 keep column 0 walled so straight
        // west is shut in both cases.
        Town town(AsciiMap(AsciiMap::Levels{
            std::vector<std::string>(5, std::string(10, '#')),
            {"XXXXXXXXXX", "X.........", "X.........", c.south, "XXXXXXXXXX"},
            std::vector<std::string>(5, std::string(10, '.')),
        }));
        PedInstance *civilian = nullptr;
        PanicComponent *panic = town.addCivilian({1, 2, 1, 128, 128}, &civilian);
        town.addArmedAgent({5, 2, 1, 128, 128});
        town.scene.buildNavigation();
        ASSERT_TRUE(town.scene.tickUntil([&] { return panic->state() == 1; }, 1000, kTick));
        EXPECT_EQ(civilian->direction(), c.direction);
        EXPECT_NE(civilian->altActions(), nullptr);
    }
}

// Civilian and agent four tiles apart on a wider floor, so the flight has room to run through
// several checks.
TEST(PanicComponentTest, AFleeingCivilianIsReRoutedOnlyWhenItTurnsTowardTheThreat) {
    Town town(floorMap(40, 9));
    PedInstance *civilian = nullptr;
    PanicComponent *panic = town.addCivilian({24, 4, 1, 128, 128}, &civilian);
    PedInstance *agent = town.addArmedAgent({28, 4, 1, 128, 128});
    town.scene.buildNavigation();
    ASSERT_TRUE(town.scene.tickUntil([&] { return panic->state() == 1; }, 1000, kTick));
    ASSERT_EQ(civilian->direction(), kWest);

    // Still running away, if not straight: left alone through two checks.
    constexpr int kAslant = 212;
    // 212 is 20 units off straight west, still leading away from the agent, so the component must
    // leave this heading alone.
    civilian->setDirection(kAslant);
    town.scene.tickUntil([] { return false; }, 1000, kTick);
    EXPECT_EQ(civilian->direction(), kAslant);

    // Turned toward the threat: the next check sends it away again.
    civilian->setDirection(64);
    town.scene.tickUntil([] { return false; }, 600, kTick);
    EXPECT_FALSE(cx_knl::isHeadingTowardThreat(civilian, agent));
    // The new heading may be up to 8 units off straight west.
    EXPECT_NEAR(civilian->direction(), kWest, 8);
    EXPECT_EQ(panic->state(), 1);
}

TEST(PanicComponentTest, TheLastWeaponLoweredCalmsEveryCivilian) {
    // Two civilians, each with its own armed agent three tiles to its east, on rows five tiles
    // apart.
    Town town(floorMap(30, 12));
    PedInstance *first = nullptr;
    PedInstance *second = nullptr;
    PanicComponent *panicFirst = town.addCivilian({12, 3, 1, 128, 128}, &first);
    PanicComponent *panicSecond = town.addCivilian({12, 8, 1, 128, 128}, &second);
    PedInstance *left = town.addArmedAgent({15, 3, 1, 128, 128});
    PedInstance *right = town.addArmedAgent({15, 8, 1, 128, 128});
    town.scene.buildNavigation();
    // Each armed agent counts once among the mission's armed peds.
    ASSERT_EQ(town.scene.mission().armedPeds().size(), 2u);
    ASSERT_TRUE(town.scene.tickUntil(
        [&] { return panicFirst->state() == 1 && panicSecond->state() == 1; }, 1000, kTick));

    // With one gun still raised, both civilians stay in panic and enabled, even the one whose own
    // agent lowered its weapon.
    left->deselectWeapon();
    for (PanicComponent *panic : {panicFirst, panicSecond}) {
        EXPECT_EQ(panic->state(), 1) << "one gun is still up";
        EXPECT_TRUE(panic->isEnabled());
    }

    // Only when the list of armed peds becomes empty are all civilians reset, within the deselect
    // call.
    right->deselectWeapon();
    EXPECT_TRUE(town.scene.mission().armedPeds().empty());
    for (PedInstance *ped : {first, second}) {
        // Fetched again through the behaviour to check the component the ped itself holds.
        auto *panic = ped->behaviour().getComponent<PanicComponent>();
        EXPECT_EQ(panic->state(), 0);
        EXPECT_FALSE(panic->isEnabled());
        EXPECT_TRUE(panic->calmedDown());
        EXPECT_EQ(panic->threat(), nullptr);
        EXPECT_EQ(ped->altActions(), nullptr);
        EXPECT_FALSE(ped->isInPanic());
    }
    // Disabled, they ignore even an armed ped walking up to them later.
    town.scene.tickUntil([] { return false; }, 1500, kTick);
    EXPECT_EQ(panicFirst->state(), 0);
}

// A hit puts its reaction in front of the running flight; a handler that
// then drops the flight's chain must leave the reaction linked to nothing
// freed, and the civilian must go back to its own script once the reaction
// is over, not stand idle for good. Run under the sanitizers.
TEST(PanicComponentTest, DroppingTheFlightAtHitTimeLeadsBackToTheScript) {
    // The civilian's script: a long wait, as a wandering or waiting civilian
    // of a level has one.
    auto giveScript = [](PedInstance *civilian) {
        // A 60000 ms wait outlasts every span ticked below, so the script is still running when
        // the civilian returns to it.
        civilian->addToDefaultActions(new cx_knl::WaitAction(cx_knl::WaitAction::kWaitTime, 60000));
        civilian->setCurrentActionWithSource(Action::kActionSourceDefault);
    };
    // The hit reaction must head the current chain with nothing before it, and none of the actions
    // after it may come from the dropped alternative chain.
    auto expectNothingFreedLinked = [](const PedInstance *civilian) {
        ASSERT_NE(civilian->currentAction(), nullptr);
        EXPECT_EQ(civilian->currentAction()->type(), Action::kActTypeHit);
        EXPECT_EQ(civilian->currentAction()->previous(), nullptr);
        for (const MovementAction *a = civilian->currentAction()->next(); a != nullptr;
             a = a->next()) {
            EXPECT_NE(a->source(), Action::kActionSourceAlternative);
        }
    };
    {
        SCOPED_TRACE("cornered when hit");
        Invulnerable invulnerable;
        Town town(pocketMap());
        PedInstance *civilian = nullptr;
        // The civilian starts in the pocket at tile (1,2), with its back to the walls.
        PanicComponent *panic = town.addCivilian({1, 2, 1, 128, 128}, &civilian);
        giveScript(civilian);
        // Someone unarmed behind the wall sets it running out of the pocket.
        PedInstance *bystander =
            town.addSized(PedInstance::kPedTypeCivilian, {0, 2, 1, 10, 128}, false);
        // The agent stays unarmed for now, so nothing panics the civilian before the flight is
        // started by hand.
        PedInstance *agent = town.addAgent({6, 2, 1, 128, 128});
        town.scene.buildNavigation();
        // Starts the flight directly, with the bystander as threat; the tick that follows makes
        // the alternative chain current.
        cx_knl::startFleeFromThreat(civilian, &town.scene.mission(), bystander);
        town.scene.tick(kTick);
        ASSERT_NE(civilian->altActions(), nullptr);
        ASSERT_EQ(civilian->currentAction()->source(), Action::kActionSourceAlternative);

        // Armed only now, so the hit lands while the civilian is already fleeing and the hit
        // reaction must interrupt that flight.
        agent->selectWeapon(town.scene.arm(agent, {Weapon::kWeaponTypePistol})[0]);
        Town::shoot(agent, civilian);
        EXPECT_EQ(panic->state(), 1);
        EXPECT_EQ(civilian->altActions(), nullptr) << "cornered, the flight is dropped";
        expectNothingFreedLinked(civilian);
        town.scene.tickUntil([] { return false; }, 3000, kTick);
        EXPECT_GT(civilian->health(), 0);
        // After the reaction ends, the current action is again the head of the default chain.
        EXPECT_EQ(civilian->currentAction(), civilian->defaultActions());
    }
    {
        SCOPED_TRACE("calmed down when hit");
        Invulnerable invulnerable;
        Town town(floorMap(30, 7));
        PedInstance *civilian = nullptr;
        PanicComponent *panic = town.addCivilian({14, 3, 1, 128, 128}, &civilian);
        giveScript(civilian);
        PedInstance *agent = town.addArmedAgent({17, 3, 1, 128, 128});
        town.scene.buildNavigation();
        ASSERT_TRUE(town.scene.tickUntil([&] { return panic->state() == 1; }, 1000, kTick));
        // One more tick so the flight chain is running when the hit lands.
        town.scene.tick(kTick);

        Town::shoot(agent, civilian);
        ASSERT_EQ(civilian->currentAction()->type(), Action::kActTypeHit);
        // The weapon is lowered while the hit reaction is still current, so calming drops the
        // flight underneath it.
        agent->deselectWeapon();
        EXPECT_EQ(panic->state(), 0);
        EXPECT_EQ(civilian->altActions(), nullptr);
        expectNothingFreedLinked(civilian);
        town.scene.tickUntil([] { return false; }, 3000, kTick);
        EXPECT_EQ(civilian->currentAction(), civilian->defaultActions());
        // This rules out both pointers being null, which would let the equality above pass with
        // the civilian idle.
        ASSERT_NE(civilian->currentAction(), nullptr) << "idle for good";
    }
}

// --- Criminals ---

TEST(CriminalBehaviourComponentTest, AnArmedCriminalShootsBackUntilTheAttackerDies) {
    Invulnerable invulnerable;
    Town town(floorMap(24, 9));
    PedInstance *criminal = nullptr;
    // The criminal is three tiles west of the agent, with a pistol it has not yet selected.
    CriminalBehaviourComponent *conduct = town.addCriminal({8, 4, 1, 128, 128}, &criminal);
    WeaponInstance *gun = town.scene.arm(criminal, {Weapon::kWeaponTypePistol})[0];
    PedInstance *agent = town.addArmedAgent({11, 4, 1, 128, 128});
    town.scene.buildNavigation();
    const int full = gun->ammoRemaining();

    // The hit alone makes the criminal select its own pistol and queue a chain led by a wait
    // before shooting.
    Town::shoot(agent, criminal);
    EXPECT_EQ(conduct->state(), 1);
    EXPECT_EQ(conduct->attacker(), agent);
    EXPECT_EQ(criminal->selectedWeapon(), gun);
    ASSERT_NE(criminal->altActions(), nullptr);
    EXPECT_EQ(criminal->altActions()->type(), Action::kActTypeWaitBeforeShooting);
    EXPECT_TRUE(chainHolds<cx_knl::FollowToShootAction>(criminal->altActions()));
    EXPECT_TRUE(chainHolds<cx_knl::FireWeaponAction>(criminal->altActions()));
    EXPECT_FALSE(criminal->isInPanic());

    // Wait, shoot, and over again.
    EXPECT_TRUE(
        town.scene.tickUntil([&] { return gun->ammoRemaining() <= full - 3; }, 12000, kTick));
    EXPECT_EQ(conduct->state(), 1);

    // Killing the attacker is enough for a single tick to end the response, clear the chain and
    // put the pistol away.
    agent->setHealth(0);
    town.scene.tick(kTick);
    EXPECT_EQ(conduct->state(), 0);
    EXPECT_EQ(conduct->attacker(), nullptr);
    EXPECT_EQ(criminal->altActions(), nullptr);
    EXPECT_EQ(criminal->selectedWeapon(), nullptr);
    const int left = gun->ammoRemaining();
    town.scene.tickUntil([] { return false; }, 5000, kTick);
    EXPECT_EQ(gun->ammoRemaining(), left) << "no more shots at a dead attacker";
}

TEST(CriminalBehaviourComponentTest, AnArmedCriminalLetsGoOfAnAttacker3200Away) {
    struct Case {
        int gap;
        int state;
    };
    // 3199 keeps the attacker and 3200 lets it go, so the limit is exclusive.
    const Case cases[] = {{3199, 1}, {3200, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.gap);
        Town town(floorMap(24, 9));
        PedInstance *criminal = nullptr;
        CriminalBehaviourComponent *conduct = town.addCriminal({4, 4, 1, 128, 128}, &criminal);
        town.scene.arm(criminal, {Weapon::kWeaponTypePistol});
        PedInstance *agent = town.addArmedAgent({7, 4, 1, 128, 128});
        town.scene.buildNavigation();
        Town::shoot(agent, criminal);
        ASSERT_EQ(conduct->state(), 1);

        // The attacker steps back just before the criminal's next turn.
        const WorldPoint c0 = criminal->worldPosition();
        // The agent is moved in one step to gap units east of the criminal, on the same row.
        agent->setPosition(TilePoint(WorldPoint(c0.x + c.gap, c0.y, c0.z)));
        // Runs only the criminal's behaviour once, without a scene tick, so nothing else moves or
        // fires in between.
        criminal->behaviour().execute(kTick, &town.scene.mission());
        EXPECT_EQ(conduct->state(), c.state);
    }
}

TEST(CriminalBehaviourComponentTest, AnUnarmedCriminalFleesAndQueuesNoShot) {
    Invulnerable invulnerable;
    Town town(floorMap(30, 7));
    PedInstance *criminal = nullptr;
    // Nothing is armed for the criminal, so the hit must lead to flight, state 2, instead of a
    // counterattack.
    CriminalBehaviourComponent *conduct = town.addCriminal({14, 3, 1, 128, 128}, &criminal);
    PedInstance *agent = town.addArmedAgent({17, 3, 1, 128, 128});
    town.scene.buildNavigation();
    const int before = distance(criminal, agent);

    Town::shoot(agent, criminal);
    EXPECT_EQ(conduct->state(), 2);
    EXPECT_TRUE(criminal->isInPanic());
    ASSERT_NE(criminal->altActions(), nullptr);
    EXPECT_FALSE(chainHolds<cx_knl::FollowToShootAction>(criminal->altActions()));
    // For 3000 ms it must never hold a weapon action or stand in any shooting step.
    for (int t = 0; t < 30; ++t) {
        town.scene.tick(kTick);
        EXPECT_EQ(criminal->useWeaponAction(), nullptr);
        EXPECT_FALSE(isShootingStep(criminal->currentAction()));
    }
    // The flight must add more than 256 world units to the distance it had when hit.
    EXPECT_GT(distance(criminal, agent), before + 256);
}

// A criminal whose gun ran dry, hit again before its next turn, used to
// take its old follow-and-shoot chain for the flight and retry the shot
// every tick where it stood.
TEST(CriminalBehaviourComponentTest, ACriminalOutOfAmmoDropsItsShootingChainToFlee) {
    Invulnerable invulnerable;
    Town town(floorMap(30, 7));
    PedInstance *criminal = nullptr;
    CriminalBehaviourComponent *conduct = town.addCriminal({14, 3, 1, 128, 128}, &criminal);
    WeaponInstance *gun = town.scene.arm(criminal, {Weapon::kWeaponTypePistol})[0];
    PedInstance *agent = town.addArmedAgent({17, 3, 1, 128, 128});
    town.scene.buildNavigation();
    Town::shoot(agent, criminal);
    ASSERT_EQ(conduct->state(), 1);
    // Over the hit, it stands aiming.
    ASSERT_TRUE(town.scene.tickUntil(
        [&] {
            return criminal->currentAction() != nullptr &&
                   criminal->currentAction()->type() == Action::kActTypeWaitBeforeShooting;
        },
        3000, kTick));

    // Emptied while it aims, so the second hit finds a shooting chain still in place.
    gun->setAmmoRemaining(0);
    Town::shoot(agent, criminal);
    // The second hit switches the criminal from shooting back, state 1, to fleeing, state 2.
    EXPECT_EQ(conduct->state(), 2);
    ASSERT_NE(criminal->altActions(), nullptr);
    EXPECT_FALSE(chainHolds<cx_knl::FollowToShootAction>(criminal->altActions()));
    EXPECT_FALSE(chainHolds<cx_knl::FireWeaponAction>(criminal->altActions()));
    EXPECT_TRUE(chainHolds<cx_knl::WalkToDirectionAction>(criminal->altActions()));

    const int before = distance(criminal, agent);
    for (int t = 0; t < 30; ++t) {
        town.scene.tick(kTick);
        // ASSERT stops at the first tick that reaches a shooting step, naming the tick.
        ASSERT_FALSE(isShootingStep(criminal->currentAction())) << "tick " << t;
        EXPECT_EQ(criminal->useWeaponAction(), nullptr);
    }
    EXPECT_GT(distance(criminal, agent), before + 256);
}

} // namespace

} // namespace city_behaviours_test
