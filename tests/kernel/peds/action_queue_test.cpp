/*
 * Drives a ped's action queue with RecordingAction objects that log start, run, suspend, resume,
 * stop and delete into a shared ActionLog. Each test can then compare the exact events of a tick
 * and see which actions are still alive. The parameterised cases interrupt a running chain with
 * hits, orders, default or alternative restarts, failures and death. They then check the current
 * chain, the live set, and that each link's next points back through previous. The plain tests
 * cover a scripted loop through a reset marker, appended chains, behaviour notices when an action
 * ends, and the separate use-weapon slot with canAddUseWeaponAction.
 */
#include <functional>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/peds/action.h"
#include "kernel/peds/action_markers.h"
#include "kernel/peds/behaviour.h"
#include "kernel/peds/ped_instance.h"
#include "kernel/world/shot_fixture.h"
#include "kernel/world/weapon.h"
#include "kernel/world/weapon_instance.h"
#include "support/recording_action.h"

namespace action_queue_test {

namespace {

using cx_knl::Action;
using cx_knl::MovementAction;
using cx_knl::PedInstance;
using cx_test::ActionLog;
using cx_test::RecordingAction;
using Events = std::vector<std::string>;
using Names = std::vector<std::string>;

// One executeAction step, in milliseconds.
constexpr unsigned int kTick = 100;

// An action of walk type in the walk state. runsToEnd is how many runs it takes before it
// succeeds; by default it does not end on its own.
RecordingAction::Options walkLike(int runsToEnd = RecordingAction::kNever) {
    RecordingAction::Options o;
    o.type = Action::kActTypeWalk;
    o.state = cx_knl::kPedActionStateWalk;
    o.runsToEnd = runsToEnd;
    return o;
}

// A hit reaction: not interruptible, no weapons meanwhile.
RecordingAction::Options hitLike(int runsToEnd) {
    RecordingAction::Options o;
    o.type = Action::kActTypeHit;
    o.state = cx_knl::kPedActionStateHit;
    o.blocksUseOfWeapons = true;
    o.interruptible = false;
    o.runsToEnd = runsToEnd;
    return o;
}

// Fails on its first run. dropsRest decides whether the actions chained after it are deleted with
// it or the next one runs.
RecordingAction::Options failing(bool dropsRest) {
    RecordingAction::Options o;
    o.runsToEnd = 1;
    o.endStatus = Action::kActStatusFailed;
    o.failureDropsRest = dropsRest;
    return o;
}

// A use-weapon action that logs its runs, its stop and its deletion, and is marked alive under "U"
// while it exists. It succeeds on the runsToEnd-th execute, so 1 ends at the first run and 5
// outlasts any single test step here.
class CountingUseWeapon : public cx_knl::UseWeaponAction {
  public:
    CountingUseWeapon(ActionLog &log, int runsToEnd)
        : UseWeaponAction(kActTypeShoot), log_(log), runsToEnd_(runsToEnd) {
        log_.alive.insert("U");
    }
    ~CountingUseWeapon() override {
        log_.events.push_back("delete U");
        log_.alive.erase("U");
    }
    bool execute(unsigned int, cx_knl::Mission *, PedInstance *) override {
        log_.events.push_back("run U");
        // execute always returns true; the end is signalled only through setSucceeded.
        if (++runs_ >= runsToEnd_) {
            setSucceeded();
        }
        return true;
    }
    void stop() override { log_.events.push_back("stop U"); }

  private:
    ActionLog &log_;
    int runsToEnd_;
    int runs_ = 0;
};

// One ped and the log of its actions; the log outlives the ped, whose
// destructor deletes what is left.
struct Rig {
    // Members are destroyed in reverse order, so the log is still there when the ped's destructor
    // deletes its actions and logs them.
    ActionLog log;
    // The ped has no map, which is enough for the queue, since every tick passes a null mission.
    std::unique_ptr<PedInstance> owner =
        std::make_unique<PedInstance>(1, nullptr, PedInstance::kPedTypeCivilian, false, 256);
    // ped refers into owner and must not be used after owner.reset(); the interrupt test reads
    // only the log afterwards.
    PedInstance &ped = *owner;

    Rig() {
        ped.setHealth(PedInstance::kAgentMaxHealth);
        ped.setStartHealth(PedInstance::kAgentMaxHealth);
    }

    // The caller owns the new action until it is handed to the ped.
    RecordingAction *make(const std::string &name, const RecordingAction::Options &o = {}) {
        return new RecordingAction(name, log, o);
    }
    // A chain of fresh actions, first to last.
    MovementAction *chain(const std::vector<RecordingAction *> &actions) {
        // Links each action to the next with insertNext. An empty list gives null, and a single
        // action comes back unlinked.
        for (size_t i = 1; i < actions.size(); ++i) {
            actions[i - 1]->insertNext(actions[i]);
        }
        return actions.empty() ? nullptr : actions.front();
    }
    // The log is emptied first, so the returned events are only those of this one executeAction.
    Events tick(unsigned int ms = kTick) {
        log.take();
        ped.executeAction(ms, nullptr);
        return log.take();
    }
};

std::string nameOf(const MovementAction *a) {
    if (const auto *r = dynamic_cast<const RecordingAction *>(a)) {
        return r->name();
    }
    return a->type() == Action::kActTypeReplaceCurrent ? "<replace>" : "<reset>";
}

Names namesFrom(const MovementAction *head) {
    Names out;
    for (const MovementAction *a = head; a != nullptr; a = a->next()) {
        out.push_back(nameOf(a));
    }
    return out;
}

// The set already holds the names in order; the vector lets them compare with Names.
Names sorted(std::set<std::string> s) {
    return {s.begin(), s.end()};
}

// Every link has its way back, from each chain the ped holds.
void expectLinksConsistent(const PedInstance &ped) {
    // Covers the current, default and alternative chains; a null head just skips its loop.
    for (const MovementAction *head :
         {ped.currentAction(), ped.defaultActions(), ped.altActions()}) {
        for (const MovementAction *a = head; a != nullptr; a = a->next()) {
            if (a->next() != nullptr) {
                EXPECT_EQ(a->next()->previous(), a) << nameOf(a);
            }
        }
    }
}

struct InterruptCase {
    const char *name;
    std::function<void(Rig &)> run;
    Names running;
    Names alive;
};

// Prints only the case name, so gtest names the failing case.
void PrintTo(const InterruptCase &c, std::ostream *os) {
    *os << c.name;
}

class ActionQueueInterruptTest : public ::testing::TestWithParam<InterruptCase> {};

// Each case runs its steps and checks inside run. This test then checks the running chain, the
// live set and the links, and finally that destroying the ped deletes everything left.
TEST_P(ActionQueueInterruptTest, LeavesTheRunningChainAndNothingElse) {
    const InterruptCase &c = GetParam();
    Rig rig;
    c.run(rig);
    EXPECT_EQ(namesFrom(rig.ped.currentAction()), c.running);
    EXPECT_EQ(sorted(rig.log.alive), c.alive);
    expectLinksConsistent(rig.ped);
    // What the ped still holds goes with it.
    rig.owner.reset();
    EXPECT_EQ(sorted(rig.log.alive), Names{});
}

const InterruptCase kInterruptCases[] = {
    {"HitDuringWalkResumesTheWalkInTheTickTheHitEnds",
     [](Rig &r) {
         r.ped.addMovementAction(r.make("W", walkLike()), false);
         r.tick();
         // Putting H in front suspends W at once, before any tick. H starts on the next tick and,
         // needing two runs, ends in the tick after, where W resumes and runs in the same tick.
         r.ped.putInFrontOfCurrent(r.make("H", hitLike(2)));
         EXPECT_EQ(r.log.take(), (Events{"suspend W"}));
         EXPECT_EQ(r.tick(), (Events{"start H", "run H"}));
         EXPECT_EQ(r.tick(), (Events{"run H", "delete H", "resume W", "run W"}));
     },
     {"W"},
     {"W"}},
    {"OrderDuringHitWaitsAndDropsTheInterruptedWalk",
     [](Rig &r) {
         r.ped.addMovementAction(r.make("W", walkLike()), false);
         r.tick();
         r.ped.putInFrontOfCurrent(r.make("H", hitLike(2)));
         r.tick();
         r.ped.addMovementAction(r.make("O", walkLike()), false);
         // The order waits behind the uninterruptible H as a replace marker ahead of W. When H
         // ends, that marker deletes W and O starts in the same tick.
         EXPECT_EQ(namesFrom(r.ped.currentAction()), (Names{"H", "<replace>", "W"}));
         EXPECT_EQ(r.tick(), (Events{"run H", "delete H", "delete W", "start O", "run O"}));
     },
     {"O"},
     {"O"}},
    {"SecondOrderDuringHitReplacesTheFirst",
     [](Rig &r) {
         r.ped.addMovementAction(r.make("W", walkLike()), false);
         r.tick();
         r.ped.putInFrontOfCurrent(r.make("H", hitLike(1)));
         // Both orders arrive while H has not yet run; O2 replaces O1, so only O2 is left alive.
         r.ped.addMovementAction(r.make("O1", walkLike()), false);
         r.ped.addMovementAction(r.make("O2", walkLike()), false);
         r.tick();
     },
     {"O2"},
     {"O2"}},
    {"AppendDuringHitRunsAfterTheResumedWalk",
     [](Rig &r) {
         r.ped.addMovementAction(r.make("W", walkLike(2)), false);
         r.tick();
         r.ped.putInFrontOfCurrent(r.make("H", hitLike(1)));
         // An appended order goes behind W and does not replace it. W needs two runs, one before
         // the hit and one after resuming, so W, H and then A all follow in one tick.
         r.ped.addMovementAction(r.make("A", walkLike()), true);
         EXPECT_EQ(r.tick(), (Events{"start H", "run H", "delete H", "resume W", "run W",
                                     "delete W", "start A", "run A"}));
     },
     {"A"},
     {"A"}},
    {"OrderDuringOneOffWalkDeletesIt",
     [](Rig &r) {
         r.ped.addMovementAction(r.make("W", walkLike()), false);
         r.ped.addMovementAction(r.make("W2", walkLike()), true);
         r.tick();
         r.ped.addMovementAction(r.make("O", walkLike()), false);
         // A replacing order during a one-off chain suspends W, then deletes W and W2 at once,
         // before any tick.
         EXPECT_EQ(r.log.take(), (Events{"suspend W", "delete W", "delete W2"}));
     },
     {"O"},
     {"O"}},
    {"OrderDuringScriptedWalkKeepsItInTheDefaultChain",
     [](Rig &r) {
         r.ped.addToDefaultActions(r.make("D", walkLike()));
         r.ped.setCurrentActionWithSource(Action::kActionSourceDefault);
         r.tick();
         r.ped.addMovementAction(r.make("O", walkLike()), false);
         // A default-chain action is only suspended and stays in the default chain, so D and O are
         // both alive.
         EXPECT_EQ(r.ped.defaultActions()->status(), Action::kActStatusSuspended);
         EXPECT_EQ(namesFrom(r.ped.defaultActions()), (Names{"D"}));
     },
     {"O"},
     {"D", "O"}},
    {"CancelAltActionsWithHitInFront",
     [](Rig &r) {
         r.ped.addToDefaultActions(r.make("D", walkLike()));
         r.ped.addToAltActions(r.chain({r.make("A1", walkLike()), r.make("A2", walkLike())}));
         r.ped.setCurrentActionWithSource(Action::kActionSourceAlternative);
         r.tick();
         r.ped.putInFrontOfCurrent(r.make("H", hitLike(2)));
         r.ped.cancelAltActions();
         EXPECT_EQ(r.ped.altActions(), nullptr);
         // The hit no longer leads into the flight, but back to the script.
         EXPECT_EQ(namesFrom(r.ped.currentAction()), (Names{"H", "<reset>"}));
         // The first tick starts H and runs it once. The next ends it, and the reset marker then
         // brings D in on the tick after that.
         r.tick();
         EXPECT_EQ(r.tick(), (Events{"run H", "delete H"}));
         EXPECT_EQ(r.tick(), (Events{"start D", "run D"}));
     },
     {"D"},
     {"D"}},
    {"DestroyAltActionsWithHitInFront",
     [](Rig &r) {
         r.ped.addToAltActions(r.chain({r.make("A1", walkLike()), r.make("A2", walkLike())}));
         r.ped.setCurrentActionWithSource(Action::kActionSourceAlternative);
         r.tick();
         r.ped.putInFrontOfCurrent(r.make("H", hitLike(1)));
         // The hit still runs and is deleted. With the alternative chain destroyed, nothing runs
         // afterwards and nothing is left alive.
         r.ped.destroyAltActions();
         EXPECT_EQ(r.tick(), (Events{"start H", "run H", "delete H"}));
     },
     {},
     {}},
    // A behaviour that rebuilds its alternative chain while that chain runs
    // (a follower fetching another gun) must not leave the freed chain
    // current.
    {"RebuildingTheRunningAltChainRunsTheNewOne",
     [](Rig &r) {
         r.ped.addToAltActions(r.chain({r.make("A1", walkLike()), r.make("A2", walkLike())}));
         r.ped.setCurrentActionWithSource(Action::kActionSourceAlternative);
         r.tick();
         r.ped.destroyAltActions();
         // Destroying the running alternative chain leaves no current action.
         EXPECT_EQ(r.ped.currentAction(), nullptr);
         r.ped.addToAltActions(r.make("B", walkLike()));
         r.ped.setCurrentActionWithSource(Action::kActionSourceAlternative);
         EXPECT_EQ(r.tick(), (Events{"start B", "run B"}));
     },
     {"B"},
     {"B"}},
    {"AnOrderWaitingBehindTheDestroyedAltChainStillRuns",
     [](Rig &r) {
         // A is not interruptible, so O queues behind it as a replace marker. Destroying the
         // alternative chain leaves that marker alone; it is consumed one tick, and O starts the
         // next.
         RecordingAction::Options busy = walkLike();
         busy.interruptible = false;
         r.ped.addToAltActions(r.make("A", busy));
         r.ped.setCurrentActionWithSource(Action::kActionSourceAlternative);
         r.tick();
         r.ped.addMovementAction(r.make("O", walkLike()), false);
         r.ped.destroyAltActions();
         EXPECT_EQ(namesFrom(r.ped.currentAction()), (Names{"<replace>"}));
         r.tick();
         EXPECT_EQ(r.tick(), (Events{"start O", "run O"}));
     },
     {"O"},
     {"O"}},
    {"CancelAltActionsKeepsAOneOffRunningBehindTheChain",
     [](Rig &r) {
         // A ends on its first run and the appended O takes over in that tick, so cancelling the
         // alternative actions leaves O running.
         r.ped.addToAltActions(r.make("A", walkLike(1)));
         r.ped.setCurrentActionWithSource(Action::kActionSourceAlternative);
         r.ped.addMovementAction(r.make("O", walkLike()), true);
         r.tick();
         r.ped.cancelAltActions();
     },
     {"O"},
     {"O"}},
    {"CancelAltActionsWhileTheyRunReturnsToTheDefaultChain",
     [](Rig &r) {
         r.ped.addToDefaultActions(r.make("D", walkLike()));
         r.ped.addToAltActions(r.make("A", walkLike()));
         r.ped.setCurrentActionWithSource(Action::kActionSourceAlternative);
         r.tick();
         // The speed is set only so the cancel can be seen bringing the ped to a halt.
         r.ped.setSpeed(256);
         r.ped.cancelAltActions();
         EXPECT_EQ(r.ped.speed(), 0);
         EXPECT_EQ(r.tick(), (Events{"start D", "run D"}));
     },
     {"D"},
     {"D"}},
    {"CancelAltActionsDropsASwitchToThemAndWhatItInterrupted",
     [](Rig &r) {
         r.ped.addToDefaultActions(r.make("D", walkLike()));
         r.ped.addToAltActions(r.make("A", walkLike()));
         r.ped.addMovementAction(r.make("W", walkLike()), false);
         r.tick();
         // A switch to the alternative chain is requested over the running W. Cancelling drops
         // both the switch and W, and D starts on the next tick.
         r.ped.setCurrentActionWithSource(Action::kActionSourceAlternative);
         r.ped.cancelAltActions();
         EXPECT_EQ(r.tick(), (Events{"start D", "run D"}));
     },
     {"D"},
     {"D"}},
    {"TwoActionsEndingInOneTickRunTheThirdInIt",
     [](Rig &r) {
         r.ped.addMovementAction(
             r.chain({r.make("A", walkLike(1)), r.make("B", walkLike(1)), r.make("C", walkLike())}),
             false);
         // A and B each end on their first run. Each hand-over happens inside the same tick, so C
         // is running by its end.
         EXPECT_EQ(r.tick(), (Events{"start A", "run A", "delete A", "start B", "run B", "delete B",
                                     "start C", "run C"}));
     },
     {"C"},
     {"C"}},
    {"FailureDropsTheRestAndLeavesNoCurrentAction",
     [](Rig &r) {
         r.ped.addToDefaultActions(r.make("D", walkLike()));
         r.ped.addMovementAction(r.chain({r.make("F", failing(true)), r.make("B"), r.make("C")}),
                                 false);
         // F fails and takes B and C with it. D stays alive in the default chain but is not
         // started: the next tick logs nothing.
         EXPECT_EQ(r.tick(), (Events{"start F", "run F", "delete F", "delete B", "delete C"}));
         EXPECT_EQ(r.tick(), Events{});
     },
     {},
     {"D"}},
    {"FailureWithoutDropMovesOn",
     [](Rig &r) {
         // Without the drop, B becomes current once F fails.
         r.ped.addMovementAction(r.chain({r.make("F", failing(false)), r.make("B")}), false);
         r.tick();
     },
     {"B"},
     {"B"}},
    {"ActionEndingAtHealthExactlyZeroDestroysEverything",
     [](Rig &r) {
         r.ped.addToDefaultActions(r.make("D", walkLike()));
         r.ped.addToAltActions(r.make("A", walkLike()));
         r.ped.addMovementAction(r.chain({r.make("W", walkLike(1)), r.make("B")}), false);
         r.ped.setUseWeaponAction(new CountingUseWeapon(r.log, 5));
         // At health exactly 0 the ending of W destroys everything: the rest of the chain, the
         // default and alternative chains, and the use-weapon slot, which is stopped before it is
         // deleted.
         r.ped.setHealth(0);
         EXPECT_EQ(r.tick(), (Events{"start W", "run W", "delete W", "delete B", "delete D",
                                     "delete A", "stop U", "delete U"}));
         EXPECT_EQ(r.ped.useWeaponAction(), nullptr);
     },
     {},
     {}},
    {"ActionEndingBelowZeroHealthMovesOn",
     [](Rig &r) {
         r.ped.addToDefaultActions(r.make("D", walkLike()));
         r.ped.addMovementAction(r.chain({r.make("W", walkLike(1)), r.make("B")}), false);
         r.ped.setUseWeaponAction(new CountingUseWeapon(r.log, 5));
         // At -3 the queue simply moves on to B, and D and U stay alive; only health of exactly 0
         // triggers the full teardown.
         r.ped.setHealth(-3);
         r.tick();
     },
     {"B"},
     {"B", "D", "U"}},
    {"DefaultRestartInFrontOfOneOffDropsIt",
     [](Rig &r) {
         r.ped.addToDefaultActions(r.make("D", walkLike()));
         r.ped.addMovementAction(r.chain({r.make("W", walkLike()), r.make("W2")}), false);
         r.tick();
         r.ped.setCurrentActionWithSource(Action::kActionSourceDefault);
         // The restart puts a reset marker in front of the running one-off chain. The next tick
         // deletes W and W2, and D starts on the tick after.
         EXPECT_EQ(namesFrom(r.ped.currentAction()), (Names{"<reset>", "W", "W2"}));
         EXPECT_EQ(r.tick(), (Events{"delete W", "delete W2"}));
         EXPECT_EQ(r.tick(), (Events{"start D", "run D"}));
     },
     {"D"},
     {"D"}},
    {"RestartDuringHitWaitsBehindIt",
     [](Rig &r) {
         r.ped.addToAltActions(r.make("A", walkLike()));
         r.ped.addMovementAction(r.make("W", walkLike()), false);
         r.tick();
         r.ped.putInFrontOfCurrent(r.make("H", hitLike(1)));
         r.ped.setCurrentActionWithSource(Action::kActionSourceAlternative);
         // Behind a hit, the reset marker waits after H. W is deleted in the tick H ends, and A is
         // left as the running action.
         EXPECT_EQ(namesFrom(r.ped.currentAction()), (Names{"H", "<reset>", "W"}));
         EXPECT_EQ(r.tick(), (Events{"start H", "run H", "delete H", "delete W"}));
     },
     {"A"},
     {"A"}},
    {"RestartInsideTheDefaultChainKeepsIt",
     [](Rig &r) {
         r.ped.addToDefaultActions(
             r.chain({r.make("D1", walkLike(1)), r.make("D2", walkLike()), r.make("D3")}));
         r.ped.setCurrentActionWithSource(Action::kActionSourceDefault);
         r.tick();
         // D1 ended in the first tick and D2 is running, so the marker goes in front of D2 and the
         // chain is kept. One tick consumes the marker, and the next runs the chain again from D1.
         r.ped.setCurrentActionWithSource(Action::kActionSourceDefault);
         EXPECT_EQ(namesFrom(r.ped.defaultActions()), (Names{"D1", "<reset>", "D2", "D3"}));
         r.tick();
         EXPECT_EQ(r.tick(), (Events{"start D1", "run D1", "start D2", "run D2"}));
     },
     {"D2", "D3"},
     {"D1", "D2", "D3"}},
};

INSTANTIATE_TEST_SUITE_P(Cases, ActionQueueInterruptTest, ::testing::ValuesIn(kInterruptCases),
                         [](const auto &info) { return std::string(info.param.name); });

// The marker at the tail sends the ped back to the head. Every tick therefore runs D1 and D2 and
// leaves the head current, and every link, the marker included, keeps the default source.
TEST(ActionQueueTest, ScriptedChainLoopsThroughItsRestartMarker) {
    Rig r;
    MovementAction *chain = r.chain({r.make("D1", walkLike(1)), r.make("D2", walkLike(1))});
    chain->last()->insertNext(new cx_knl::ResetScriptedAction(Action::kActionSourceDefault));
    r.ped.addToDefaultActions(chain);
    r.ped.setCurrentActionWithSource(Action::kActionSourceDefault);
    for (int pass = 0; pass < 3; ++pass) {
        SCOPED_TRACE(pass);
        EXPECT_EQ(r.tick(), (Events{"start D1", "run D1", "start D2", "run D2"}));
        EXPECT_EQ(r.ped.currentAction(), r.ped.defaultActions());
    }
    for (const MovementAction *a = r.ped.defaultActions(); a != nullptr; a = a->next()) {
        EXPECT_EQ(a->source(), Action::kActionSourceDefault);
    }
}

TEST(ActionQueueTest, AppendedChainKeepsItsTail) {
    Rig r;
    r.ped.addMovementAction(r.make("W", walkLike()), false);
    // Appending keeps A and B behind W, and a second addToAltActions joins its chain to the first
    // with the alternative source on every link.
    r.ped.addMovementAction(r.chain({r.make("A"), r.make("B")}), true);
    r.ped.addToAltActions(r.chain({r.make("X1"), r.make("X2")}));
    r.ped.addToAltActions(r.chain({r.make("X3"), r.make("X4")}));
    EXPECT_EQ(namesFrom(r.ped.currentAction()), (Names{"W", "A", "B"}));
    EXPECT_EQ(namesFrom(r.ped.altActions()), (Names{"X1", "X2", "X3", "X4"}));
    for (const MovementAction *a = r.ped.altActions(); a != nullptr; a = a->next()) {
        EXPECT_EQ(a->source(), Action::kActionSourceAlternative);
    }
}

// Keeps what the ped's behaviour hears, and the current action then.
class EventRecorder : public cx_knl::BehaviourComponent {
  public:
    struct Heard {
        cx_knl::Behaviour::BehaviourEventType type;
        int actionType;
        const MovementAction *current;
    };
    explicit EventRecorder(std::vector<Heard> &heard) : heard_(heard) {}
    void execute(const cx_knl::Behaviour::BehaviourParam &) override {}
    void handleBehaviourEvent(const cx_knl::Behaviour::BehaviourEvent &e) override {
        // Only an action-ended event carries an action type in data; other events are recorded
        // with -1.
        const int type = e.type == cx_knl::Behaviour::kBehvEvtActionEnded
                             ? *static_cast<Action::ActionType *>(e.data)
                             : -1;
        heard_.push_back({e.type, type, e.ped->currentAction()});
    }

  private:
    std::vector<Heard> &heard_;
};

// Only P notifies, so one notice is heard. When it arrives Q is already current; Q's own ending
// raises nothing because its flag is off.
TEST(ActionQueueTest, NotifyingActionTellsTheBehaviourAfterTheNextTookOver) {
    Rig r;
    std::vector<EventRecorder::Heard> heard;
    r.ped.behaviour().addComponent(std::make_unique<EventRecorder>(heard));
    RecordingAction::Options pickup = walkLike(1);
    pickup.type = Action::kActTypePickup;
    RecordingAction *first = r.make("P", pickup);
    first->setNotifyOnEnd(true);
    RecordingAction *quiet = r.make("Q", walkLike(1));
    RecordingAction *last = r.make("L", walkLike());
    r.ped.addMovementAction(r.chain({first, quiet, last}), false);
    r.tick();
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].type, cx_knl::Behaviour::kBehvEvtActionEnded);
    EXPECT_EQ(heard[0].actionType, Action::kActTypePickup);
    EXPECT_EQ(heard[0].current, quiet);
}

TEST(ActionQueueTest, UseWeaponSlotRunsDropsAndStops) {
    struct Case {
        const char *name;
        int health;
        bool inHitState;
        Events events;
        bool slotKept;
    };
    // Health 16 means alive here. A ped at 0 health or in the hit state has the action stopped and
    // deleted instead of run.
    const Case cases[] = {
        {"alive runs it", 16, false, {"run U"}, true},
        {"dead stops and drops it", 0, false, {"stop U", "delete U"}, false},
        {"hit stops and drops it", 16, true, {"stop U", "delete U"}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Rig r;
        if (c.inHitState) {
            r.ped.goToState(cx_knl::kPedActionStateHit);
        }
        r.ped.setHealth(c.health);
        r.ped.setUseWeaponAction(new CountingUseWeapon(r.log, 5));
        r.ped.executeUseWeaponAction(kTick, nullptr);
        EXPECT_EQ(r.log.take(), c.events);
        EXPECT_EQ(r.ped.useWeaponAction() != nullptr, c.slotKept);
    }
}

TEST(ActionQueueTest, EndedUseWeaponActionWithNothingSelectedIsJustDropped) {
    Rig r;
    // The action ends on its first run and leaves the slot; with nothing selected, the selection
    // stays null.
    r.ped.setUseWeaponAction(new CountingUseWeapon(r.log, 1));
    r.ped.executeUseWeaponAction(kTick, nullptr);
    EXPECT_EQ(r.log.take(), (Events{"run U", "delete U"}));
    EXPECT_EQ(r.ped.useWeaponAction(), nullptr);
    EXPECT_EQ(r.ped.selectedWeapon(), nullptr);
}

TEST(ActionQueueTest, EndedUseWeaponActionPutsAnEmptySelectedItemAway) {
    struct Case {
        const char *name;
        int ammo;
        bool stillSelected;
    };
    const Case cases[] = {{"empty", 0, false}, {"loaded", 3, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Rig r;
        // An item with no ammo is deselected when the action ends; a loaded one stays selected.
        cx_knl::WeaponInstance item(nullptr, 7, nullptr, c.ammo);
        r.ped.addWeapon(&item);
        r.ped.selectWeapon(&item);
        ASSERT_EQ(r.ped.selectedWeapon(), &item);
        r.ped.setUseWeaponAction(new CountingUseWeapon(r.log, 1));
        r.ped.executeUseWeaponAction(kTick, nullptr);
        EXPECT_EQ(r.ped.selectedWeapon() == &item, c.stillSelected);
        // The item lives on the stack, so it is deselected and removed before it goes out of
        // scope.
        r.ped.deselectWeapon();
        r.ped.removeWeapon(&item);
    }
}

TEST(ActionQueueTest, CanAddUseWeaponActionRefusesWhileBusyAndClearsAnEndedOne) {
    Rig r;
    cx_knl::WeaponInstance empty(nullptr, 7, nullptr, 0);
    // Both an empty selection and an item without ammo are refused.
    EXPECT_FALSE(r.ped.canAddUseWeaponAction()) << "nothing selected";
    EXPECT_FALSE(r.ped.canAddUseWeaponAction(&empty)) << "an item without ammo";

    auto *shot = new CountingUseWeapon(r.log, 1);
    r.ped.setUseWeaponAction(shot);
    EXPECT_FALSE(r.ped.canAddUseWeaponAction(&empty));
    EXPECT_EQ(r.ped.useWeaponAction(), shot) << "a running action stays";
    // Once the action has ended, the next check deletes it from the slot, yet still refuses the
    // empty item.
    shot->setSucceeded();
    r.log.take();
    EXPECT_FALSE(r.ped.canAddUseWeaponAction(&empty));
    EXPECT_EQ(r.ped.useWeaponAction(), nullptr) << "an ended action is dropped";
    EXPECT_EQ(r.log.take(), (Events{"delete U"}));

    // H blocks weapons. The refusal comes before the slot is looked at, so the new action is not
    // dropped.
    r.ped.addMovementAction(r.make("H", hitLike(3)), false);
    r.ped.setUseWeaponAction(new CountingUseWeapon(r.log, 1));
    EXPECT_FALSE(r.ped.canAddUseWeaponAction(&empty));
    EXPECT_NE(r.ped.useWeaponAction(), nullptr) << "a blocking action refuses before the slot";
}

TEST(ActionQueueTest, CanAddUseWeaponActionWantsAnUsableLoadedItem) {
    using cx_knl::Weapon;
    struct Case {
        Weapon::WeaponType type;
        int ammo;
        bool allowed;
    };
    // A loaded scanner is refused, while an air strike is allowed with no ammo at all.
    const Case cases[] = {
        {Weapon::kWeaponTypePistol, 3, true},
        {Weapon::kWeaponTypePistol, 0, false},
        {Weapon::kWeaponTypeScanner, 3, false},
        {Weapon::kWeaponTypeAirStrike, 0, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << " with " << c.ammo);
        Rig r;
        auto weapon = cx_test::shotWeapon(c.type, {});
        cx_knl::WeaponInstance item(weapon.get(), 7, nullptr, c.ammo);
        EXPECT_EQ(r.ped.canAddUseWeaponAction(&item), c.allowed);
    }
}

TEST(ActionQueueTest, EndedUseWeaponActionSwapsAnEmptyGunForALoadedOne) {
    Rig r;
    auto pistol = cx_test::shotWeapon(cx_knl::Weapon::kWeaponTypePistol, {});
    cx_knl::WeaponInstance empty(pistol.get(), 7, nullptr, 0);
    cx_knl::WeaponInstance loaded(pistol.get(), 8, nullptr, 5);
    r.ped.addWeapon(&empty);
    r.ped.addWeapon(&loaded);
    r.ped.selectWeapon(&empty);
    ASSERT_EQ(r.ped.selectedWeapon(), &empty);
    r.ped.setUseWeaponAction(new CountingUseWeapon(r.log, 1));
    r.ped.executeUseWeaponAction(kTick, nullptr);
    // When the action ends on the empty pistol, the selection moves to the loaded one the ped also
    // carries.
    EXPECT_EQ(r.ped.selectedWeapon(), &loaded);
    r.ped.deselectWeapon();
    r.ped.removeWeapon(&empty);
    r.ped.removeWeapon(&loaded);
}

TEST(ActionQueueTest, OnlyALivingPedOutsideTheHitStateTakesAHit) {
    Rig r;
    // A fresh living ped accepts a hit but not a walk. A ped already in the hit state, or at 0
    // health, refuses a hit.
    EXPECT_TRUE(r.ped.canTakeAction(Action::kActTypeHit));
    EXPECT_FALSE(r.ped.canTakeAction(Action::kActTypeWalk));
    r.ped.goToState(cx_knl::kPedActionStateHit);
    EXPECT_FALSE(r.ped.canTakeAction(Action::kActTypeHit));
    Rig dead;
    dead.ped.setHealth(0);
    EXPECT_FALSE(dead.ped.canTakeAction(Action::kActTypeHit));
}

} // namespace

} // namespace action_queue_test
