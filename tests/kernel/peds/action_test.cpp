/*
 * Tests MovementAction's doubly linked chain operations and its run cycle, using RecordingAction
 * doubles that write "start" and "run" entries to a shared ActionLog. Links creates letter-named
 * actions on demand and reads each chain back through previous and next, checking every back link
 * on the way. The run tests drive execute on a standalone civilian ped and check status, ped
 * state, wait timers and suspend and resume. The vehicle tests build a small two-level scene with
 * the ped seated in a car, then check which actions may start there and what a failing head does
 * to its chain.
 */
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/peds/action.h"
#include "kernel/peds/ped_instance.h"
#include "kernel/world/vehicle.h"
#include "support/ascii_map.h"
#include "support/recording_action.h"
#include "support/scene.h"

namespace {

using cx_knl::Action;
using cx_knl::MovementAction;
using cx_knl::PedInstance;
using cx_test::ActionLog;
using cx_test::RecordingAction;
using Names = std::vector<std::string>;

// Loose actions named by letter, linked by the test and owned here.
struct Links {
    ActionLog log;
    std::map<char, std::unique_ptr<RecordingAction>> actions;

    // Creates the action on first use, so the same letter always yields the same object; the map
    // owns every action and frees them when the Links goes away.
    MovementAction *operator[](char name) {
        auto &slot = actions[name];
        if (!slot) {
            slot = std::make_unique<RecordingAction>(std::string(1, name), log);
        }
        return slot.get();
    }
    // The chain through `name`, first to last, checked for its links back.
    std::string chainOf(char name) {
        // Walks back to the head first, so a chain can be read from any of its members.
        const MovementAction *a = (*this)[name];
        while (a->previous() != nullptr) {
            a = a->previous();
        }
        std::string out;
        for (; a != nullptr; a = a->next()) {
            // Each forward step must be matched by the back link, so a splice that fixes only next
            // pointers fails here.
            EXPECT_TRUE(a->next() == nullptr || a->next()->previous() == a);
            // The cast holds because every action reached here was made by operator[] as a
            // RecordingAction.
            out += static_cast<const RecordingAction *>(a)->name();
        }
        return out;
    }
    // Links each neighbouring pair, e.g. "ABC" calls A->insertNext(B) and then B->insertNext(C).
    void link(const std::string &names) {
        for (size_t i = 1; i < names.size(); ++i) {
            (*this)[names[i - 1]]->insertNext((*this)[names[i]]);
        }
    }
};

TEST(MovementActionLinksTest, JoinAndCutChains) {
    struct Case {
        const char *name;
        std::function<void(Links &)> op;
        // Each pair names an action to read from and the whole chain expected through it, first to
        // last.
        std::vector<std::pair<char, std::string>> chains;
    };
    const Case cases[] = {
        {"insertNext in the middle",
         [](Links &l) {
             l.link("AB");
             l['A']->insertNext(l['X']);
         },
         {{'A', "AXB"}}},
        {"insertNext of a chain keeps its tail",
         [](Links &l) {
             l.link("AB");
             // X already leads X->Y, so the expected "AXYB" shows the whole chain is spliced in,
             // tail included, ahead of B.
             l.link("XY");
             l['A']->insertNext(l['X']);
         },
         {{'A', "AXYB"}}},
        {"insertNext null",
         [](Links &l) {
             l.link("AB");
             l['A']->insertNext(nullptr);
         },
         {{'A', "AB"}}},
        {"insertPrevious in the middle",
         [](Links &l) {
             l.link("AB");
             l['B']->insertPrevious(l['X']);
         },
         {{'A', "AXB"}}},
        {"insertPrevious at the head",
         [](Links &l) {
             l.link("AB");
             l['A']->insertPrevious(l['X']);
         },
         {{'B', "XAB"}}},
        {"insertPrevious null",
         [](Links &l) {
             l.link("AB");
             l.link("CD");
             // The second, unrelated chain checks that a null insert disturbs neither chain.
             l['C']->insertPrevious(nullptr);
         },
         {{'A', "AB"}, {'C', "CD"}}},
        {"unlinkNext",
         [](Links &l) {
             l.link("ABC");
             // Cutting after B leaves C a chain of its own.
             l['B']->unlinkNext();
         },
         {{'A', "AB"}, {'C', "C"}}},
        {"removeAndJoinChain in the middle",
         [](Links &l) {
             l.link("ABC");
             l['B']->removeAndJoinChain();
         },
         {{'A', "AC"}, {'B', "B"}}},
        {"removeAndJoinChain at the ends",
         [](Links &l) {
             l.link("ABCD");
             l['A']->removeAndJoinChain();
             // Removing both ends leaves B-C joined and each removed action alone.
             l['D']->removeAndJoinChain();
         },
         {{'B', "BC"}, {'A', "A"}, {'D', "D"}}},
        {"removeAndJoinChain alone", [](Links &l) { l['A']->removeAndJoinChain(); }, {{'A', "A"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh Links per case, so no links or log entries carry over.
        Links l;
        c.op(l);
        for (const auto &[from, chain] : c.chains) {
            EXPECT_EQ(l.chainOf(from), chain) << "through " << from;
        }
    }
}

class MovementActionRunTest : public testing::Test {
  protected:
    MovementActionRunTest() {
        ped_.setHealth(PedInstance::kAgentMaxHealth);
        ped_.setStartHealth(PedInstance::kAgentMaxHealth);
    }

    // A walking state lets the tests see the ped enter that state on start and fall back to
    // standing on end.
    RecordingAction::Options walking() {
        RecordingAction::Options o;
        o.state = cx_knl::kPedActionStateWalk;
        return o;
    }

    ActionLog log_;
    PedInstance ped_{1, nullptr, PedInstance::kPedTypeCivilian, false, 256};
};

TEST_F(MovementActionRunTest, EntersItsStateOnStartAndLeavesItOnEnd) {
    RecordingAction::Options o = walking();
    // With two runs to end, the first execute starts and runs, the second run ends it as
    // succeeded.
    o.runsToEnd = 2;
    RecordingAction a("a", log_, o);
    EXPECT_TRUE(a.execute(100, nullptr, &ped_));
    EXPECT_EQ(a.status(), Action::kActStatusRunning);
    EXPECT_TRUE(ped_.isState(cx_knl::kPedActionStateWalk));
    EXPECT_TRUE(a.execute(100, nullptr, &ped_));
    EXPECT_EQ(a.status(), Action::kActStatusSucceeded);
    EXPECT_TRUE(ped_.isState(cx_knl::kPedActionStateStand));
    // An ended action does not run again.
    EXPECT_FALSE(a.execute(100, nullptr, &ped_));
    // The third execute logs nothing: an ended action neither starts nor runs again.
    EXPECT_EQ(log_.take(), (std::vector<std::string>{"start a", "run a", "run a"}));
}

TEST_F(MovementActionRunTest, EndingInDoStartSkipsDoExecute) {
    struct Case {
        Action::ActionStatus end;
        Action::ActionStatus status;
    };
    for (const Case &c : {Case{Action::kActStatusSucceeded, Action::kActStatusSucceeded},
                          Case{Action::kActStatusFailed, Action::kActStatusFailed}}) {
        SCOPED_TRACE(c.end);
        // Clears entries left by the previous case.
        log_.take();
        RecordingAction::Options o = walking();
        // The action ends inside doStart, so execute returns false, only "start a" is logged and
        // the ped is already back to standing.
        o.endOnStart = true;
        o.endStatus = c.end;
        RecordingAction a("a", log_, o);
        EXPECT_FALSE(a.execute(100, nullptr, &ped_));
        EXPECT_EQ(a.status(), c.status);
        EXPECT_TRUE(ped_.isState(cx_knl::kPedActionStateStand));
        EXPECT_EQ(log_.take(), (std::vector<std::string>{"start a"}));
    }
}

TEST_F(MovementActionRunTest, WaitEndsOnlyOnceItsDurationIsExceeded) {
    struct Case {
        int duration;
        unsigned int tick;
        int endsOnTick;
    };
    // The wait ends only once elapsed time exceeds the duration: 1000 ms in ticks of 100 needs 11
    // ticks (1100), as 10 ticks reach exactly 1000; ticks of 250 need 5 (1250); a zero duration
    // ends on the first tick.
    const Case cases[] = {
        {1000, 100, 11}, {1000, 250, 5}, {1000, 1000, 2}, {999, 1000, 1}, {0, 33, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.duration << " ms in ticks of " << c.tick);
        RecordingAction::Options o;
        o.waitOnStart = c.duration;
        RecordingAction a("a", log_, o);
        int tick = 0;
        // The tick==0 term forces one execute before waiting is checked, and the bound of 20 stops
        // a wait that never ends.
        while (tick < 20 && (tick == 0 || a.isWaiting())) {
            ++tick;
            a.execute(c.tick, nullptr, &ped_);
            // doExecute runs every tick, waiting or not.
            EXPECT_EQ(a.runs(), tick);
        }
        EXPECT_EQ(tick, c.endsOnTick);
        // After the wait ends the status returns to running and the elapsed time is reset to zero.
        EXPECT_EQ(a.status(), Action::kActStatusRunning);
        EXPECT_EQ(a.waitTimer().elapsed, 0u);
    }
}

TEST_F(MovementActionRunTest, SuspendKeepsTheStatusAsideUnlessNotStartedOrSuspended) {
    RecordingAction a("a", log_, walking());
    // Suspending an action that never started still returns true but leaves it not started.
    EXPECT_TRUE(a.suspend(&ped_));
    EXPECT_EQ(a.status(), Action::kActStatusNotStarted);

    a.execute(100, nullptr, &ped_);
    a.setWaitingFor(500);
    EXPECT_TRUE(a.suspend(&ped_));
    EXPECT_EQ(a.status(), Action::kActStatusSuspended);
    EXPECT_EQ(a.savedStatus(), Action::kActStatusWaiting);
    EXPECT_TRUE(ped_.isState(cx_knl::kPedActionStateStand));
    // A second suspend keeps the saved waiting status instead of overwriting it with suspended.
    EXPECT_TRUE(a.suspend(&ped_));
    EXPECT_EQ(a.savedStatus(), Action::kActStatusWaiting);

    // Resume restores the saved status and puts the ped back in the action's walking state.
    a.resume(nullptr, &ped_);
    EXPECT_EQ(a.status(), Action::kActStatusWaiting);
    EXPECT_TRUE(ped_.isState(cx_knl::kPedActionStateWalk));

    a.reset();
    EXPECT_EQ(a.status(), Action::kActStatusNotStarted);
    EXPECT_EQ(a.waitTimer().duration, 500u) << "reset keeps the timers";
}

class MovementActionInVehicleTest : public testing::Test {
  protected:
    MovementActionInVehicleTest()
        : log_(), scene_(cx_test::AsciiMap(cx_test::AsciiMap::Levels{
                      {"####", "####", "####", "####"}, {"....", "....", "....", "...."}})) {
        // The ped goes on level 1 and is then seated in the car, so every test starts with the ped
        // in a vehicle.
        ped_ = scene_.addPed(PedInstance::kPedTypeCivilian, cx_knl::TilePoint(0, 0, 1));
        car_ = scene_.addCar(cx_knl::TilePoint(2, 2, 1));
        car_->addPassenger(ped_);
    }

    // Outlives the peds, whose actions write to it when deleted.
    ActionLog log_;
    // Members are destroyed in reverse order of declaration, so scene_ and its peds go before
    // log_.
    cx_test::Scene scene_;
    PedInstance *ped_ = nullptr;
    cx_knl::GenericCar *car_ = nullptr;
};

TEST_F(MovementActionInVehicleTest, StartsOnlyWhatMayRunInAVehicle) {
    ASSERT_EQ(ped_->inVehicle(), car_);
    struct Case {
        const char *name;
        bool mayRunInVehicle;
        bool walksToTheCar;
        bool result;
        Action::ActionStatus status;
        bool started;
    };
    const Case cases[] = {
        {"may run", true, false, true, Action::kActStatusRunning, true},
        {"may not run", false, false, false, Action::kActStatusFailed, false},
        {"walk to the car it sits in", false, true, true, Action::kActStatusSucceeded, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        log_.take();
        RecordingAction::Options o;
        o.canExecInVehicle = c.mayRunInVehicle;
        o.walkTarget = c.walksToTheCar ? car_ : nullptr;
        RecordingAction a("a", log_, o);
        EXPECT_EQ(a.execute(100, nullptr, ped_), c.result);
        EXPECT_EQ(a.status(), c.status);
        // Any log entry means doStart ran; an empty log means the action never started.
        EXPECT_EQ(!log_.take().empty(), c.started);
    }
}

TEST_F(MovementActionInVehicleTest, FailureInAVehicleDropsTheRestOfTheChain) {
    RecordingAction::Options first;
    first.failureDropsRest = true;
    // Both actions are made with new and handed to the ped, and the test never deletes them.
    auto *a = new RecordingAction("a", log_, first);
    a->insertNext(new RecordingAction("b", log_));
    ped_->addMovementAction(a, false);
    ped_->executeAction(100, &scene_.mission());
    EXPECT_EQ(ped_->currentAction(), nullptr);
    // An empty alive list shows that b was deleted along with a, not just left out of the current
    // action.
    EXPECT_TRUE(log_.alive.empty());
}

} // namespace
