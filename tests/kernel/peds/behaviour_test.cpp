/*
 * Exercises Behaviour's dispatch through LoggingComponent, which records each run and event into a
 * shared vector of strings so whole call sequences can be compared. Each fixture ped gets three
 * components, "a", "off" and "car", differing only in whether they are enabled and whether they
 * act in a vehicle. The tests cover which components execute runs for a dead, hit or boarded ped,
 * which events reach components in a vehicle, and what happens when a component replaces the list
 * mid-dispatch. A last test checks that panic, and the speed it brings, comes from a civilian's or
 * criminal's component.
 */
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/peds/behaviour.h"
#include "kernel/peds/city_behaviours.h"
#include "kernel/peds/ped_instance.h"
#include "kernel/world/damage_to_inflict.h"
#include "kernel/world/vehicle.h"
#include "kernel/world/weapon.h"
#include "support/ascii_map.h"
#include "support/scene.h"

namespace {

using cx_knl::Behaviour;
using cx_knl::PedInstance;
using Calls = std::vector<std::string>;

// Writes "name run" and "name event <type>" for what reaches it.
class LoggingComponent : public cx_knl::BehaviourComponent {
  public:
    // enabled goes to setEnabled; actsInVehicle is what the override below returns, marking which
    // components Behaviour should run in a vehicle.
    LoggingComponent(std::string name, Calls &calls, bool enabled = true,
                     bool actsInVehicle = false)
        : name_(std::move(name)), calls_(calls), actsInVehicle_(actsInVehicle) {
        setEnabled(enabled);
    }
    void execute(const Behaviour::BehaviourParam &param) override {
        EXPECT_NE(param.ped, nullptr);
        calls_.push_back(name_ + " run");
    }
    void handleBehaviourEvent(const Behaviour::BehaviourEvent &event) override {
        // The hook runs before the log entry, so a hook that changes the component list does so
        // before this component records the event.
        if (onEvent) {
            onEvent(event);
        }
        // Touches the component after the hook, as a real one would.
        calls_.push_back(name_ + " event " + std::to_string(event.type));
    }
    bool actsInVehicle() const override { return actsInVehicle_; }

    // Empty by default, in which case events are only logged.
    std::function<void(const Behaviour::BehaviourEvent &)> onEvent;

  private:
    std::string name_;
    // A reference to the caller's vector, which must outlive the component.
    Calls &calls_;
    bool actsInVehicle_;
};

class BehaviourTest : public testing::Test {
  public:
    BehaviourTest()
        : scene_(cx_test::AsciiMap(cx_test::AsciiMap::Levels{{"####", "####", "####", "####"},
                                                             {"....", "....", "....", "...."}})) {}

    // Each ped gets three components in order: "a" (enabled), "off" (disabled) and "car" (enabled,
    // acts in a vehicle), so the log shows dispatch order.
    PedInstance *addPed(bool ourAgent, Calls &calls) {
        PedInstance *ped =
            scene_.addPed(ourAgent ? PedInstance::kPedTypeAgent : PedInstance::kPedTypeGuard,
                          cx_knl::TilePoint(0, 0, 1), ourAgent);
        ped->behaviour().addComponent(std::make_unique<LoggingComponent>("a", calls));
        ped->behaviour().addComponent(std::make_unique<LoggingComponent>("off", calls, false));
        ped->behaviour().addComponent(std::make_unique<LoggingComponent>("car", calls, true, true));
        return ped;
    }
    // Puts the ped into a new car at tile (2, 2); asserting inVehicle confirms addPassenger took
    // effect.
    void board(PedInstance *ped) {
        scene_.addCar(cx_knl::TilePoint(2, 2, 1))->addPassenger(ped);
        ASSERT_NE(ped->inVehicle(), nullptr);
    }

    cx_test::Scene scene_;
};

TEST_F(BehaviourTest, ExecuteRunsEnabledComponentsOfAnAbleOwner) {
    struct Case {
        const char *name;
        bool ourAgent;
        std::function<void(BehaviourTest &, PedInstance *)> setUp;
        Calls calls;
    };
    // The disabled "off" never runs, and a dead or hit ped runs nothing. In a vehicle only "car"
    // runs, and for our agent in a vehicle not even that.
    const Case cases[] = {
        {"on foot", false, [](BehaviourTest &, PedInstance *) {}, {"a run", "car run"}},
        {"dead", false, [](BehaviourTest &, PedInstance *p) { p->setHealth(0); }, {}},
        {"hit",
         false,
         [](BehaviourTest &, PedInstance *p) { p->goToState(cx_knl::kPedActionStateHit); },
         {}},
        {"in a vehicle", false, [](BehaviourTest &t, PedInstance *p) { t.board(p); }, {"car run"}},
        {"our agent in a vehicle", true, [](BehaviourTest &t, PedInstance *p) { t.board(p); }, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Calls calls;
        PedInstance *ped = addPed(c.ourAgent, calls);
        c.setUp(*this, ped);
        ped->behaviour().execute(100, &scene_.mission());
        EXPECT_EQ(calls, c.calls);
        // Destroying the components keeps any from holding a reference to this iteration's calls
        // after it goes out of scope; each case adds a fresh ped to the same scene.
        ped->behaviour().destroyComponents();
    }
}

TEST_F(BehaviourTest, EventsReachEveryComponentButOnlyEjectionInAVehicle) {
    Calls calls;
    PedInstance *ped = addPed(false, calls);
    // Unlike execute, events reach the disabled component too; the logged number is the event
    // type, 3 for kBehvEvtPedArmed.
    ped->behaviour().handleBehaviourEvent(Behaviour::kBehvEvtPedArmed, nullptr);
    EXPECT_EQ(calls, (Calls{"a event 3", "off event 3", "car event 3"}));
    calls.clear();
    board(ped);
    // In a vehicle a hit reaches none of them, even "car", which does run there.
    ped->behaviour().handleBehaviourEvent(Behaviour::kBehvEvtHit, nullptr);
    EXPECT_EQ(calls, Calls{});
    // Ejection (type 7) reaches all three, enabled or not.
    ped->behaviour().handleBehaviourEvent(Behaviour::kBehvEvtEjectedFromVehicle, nullptr);
    EXPECT_EQ(calls, (Calls{"a event 7", "off event 7", "car event 7"}));
}

TEST_F(BehaviourTest, ComponentReplacingTheListWhileItActsEndsThePass) {
    Calls calls;
    PedInstance *ped = addPed(false, calls);
    Behaviour &behaviour = ped->behaviour();
    auto *first = static_cast<LoggingComponent *>(behaviour.components().front().get());
    // While handling the event, "a" swaps the whole list for a single "new" component.
    first->onEvent = [&](const Behaviour::BehaviourEvent &) {
        behaviour.replaceAllcomponentsBy(std::make_unique<LoggingComponent>("new", calls));
    };
    // Dispatch stops once the list is replaced: "off" and "car" never log, and the list holds only
    // "new".
    behaviour.handleBehaviourEvent(Behaviour::kBehvEvtActionEnded, nullptr);
    EXPECT_EQ(calls, (Calls{"a event 5"}));
    ASSERT_EQ(behaviour.components().size(), 1u);
    calls.clear();
    // The replacement receives later events and runs as normal.
    behaviour.handleBehaviourEvent(Behaviour::kBehvEvtActionEnded, nullptr);
    behaviour.execute(100, &scene_.mission());
    EXPECT_EQ(calls, (Calls{"new event 5", "new run"}));
    EXPECT_NE(behaviour.getComponent<LoggingComponent>(), nullptr);
}

// Panic is what a civilian's or a criminal's conduct says it is, and only
// theirs: a civilian that was shot at, a criminal running from its attacker.
TEST(BehaviourPanicTest, APanickingCivilianOrAFleeingCriminalIsInPanic) {
    struct Case {
        const char *name;
        std::function<void(cx_test::Scene &, PedInstance *ped, PedInstance *attacker)> setUp;
        bool panic;
    };
    // Every ped here is of civilian type, so panic conduct comes only from the component added;
    // this lambda adds PanicComponent.
    auto civilian = [](PedInstance *ped) {
        auto owned = std::make_unique<cx_knl::PanicComponent>();
        ped->behaviour().addComponent(std::move(owned));
    };
    // Returns the raw pointer so a case can call engageAttacker on the component the ped's
    // behaviour now owns.
    auto criminal = [](PedInstance *ped) {
        auto owned = std::make_unique<cx_knl::CriminalBehaviourComponent>();
        cx_knl::CriminalBehaviourComponent *raw = owned.get();
        ped->behaviour().addComponent(std::move(owned));
        return raw;
    };
    const Case cases[] = {
        {"calm civilian", [&](cx_test::Scene &, PedInstance *p, PedInstance *) { civilian(p); },
         false},
        {"civilian shot at",
         [&](cx_test::Scene &, PedInstance *p, PedInstance *attacker) {
             civilian(p);
             // A bullet hit owned by the attacker, passed as the event's data.
             cx_knl::DamageToInflict d;
             d.dtype = cx_knl::kDmgTypeBullet;
             d.owner = attacker;
             p->behaviour().handleBehaviourEvent(Behaviour::kBehvEvtHit, &d);
         },
         true},
        {"unarmed criminal attacked",
         [&](cx_test::Scene &s, PedInstance *p, PedInstance *attacker) {
             // Unarmed, the criminal ends in panic; the next case arms it first and expects no
             // panic.
             criminal(p)->engageAttacker(p, attacker, &s.mission());
         },
         true},
        {"armed criminal attacked",
         [&](cx_test::Scene &s, PedInstance *p, PedInstance *attacker) {
             s.arm(p, {cx_knl::Weapon::kWeaponTypePistol});
             criminal(p)->engageAttacker(p, attacker, &s.mission());
         },
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        cx_test::Scene scene(cx_test::AsciiMap(
            cx_test::AsciiMap::Levels{{"########", "########", "########", "########"},
                                      {"........", "........", "........", "........"}}));
        PedInstance *attacker =
            scene.addPed(PedInstance::kPedTypeAgent, cx_knl::TilePoint(1, 1, 1), true);
        // The attacker holds a drawn pistol in every case.
        scene.arm(attacker, {cx_knl::Weapon::kWeaponTypePistol});
        attacker->selectWeapon(attacker->weapon(0));
        PedInstance *ped = scene.addPed(PedInstance::kPedTypeCivilian, cx_knl::TilePoint(4, 1, 1));
        scene.buildNavigation();
        c.setUp(scene, ped, attacker);
        EXPECT_EQ(ped->isInPanic(), c.panic);
        // In panic it runs flat out, whatever its own speed.
        EXPECT_EQ(ped->applySpeedModifier(100), c.panic ? PedInstance::kPanicSpeed : 100);
        // The attacker, given no panic or criminal component by the test, is never in panic.
        EXPECT_FALSE(attacker->isInPanic());
    }
}

} // namespace
