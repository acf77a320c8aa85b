#pragma once

// A movement action that does what a test tells it and writes down every
// step the queue puts it through, so queue tests read the order of events
// and which actions are still alive.

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "kernel/peds/action.h"
#include "kernel/peds/ped_instance.h"

namespace cx_test {

// Shared by the actions of one test. Events read "start w", "run w",
// "suspend w", "resume w", "delete w".
struct ActionLog {
    std::vector<std::string> events;
    std::set<std::string> alive;

    bool isAlive(const std::string &name) const { return alive.count(name) != 0; }
    // The events so far, which are then forgotten.
    std::vector<std::string> take();
};

class RecordingAction : public cx_knl::MovementAction {
  public:
    static constexpr int kNever = -1;

    struct Options {
        cx_knl::Action::ActionType type = kActTypeWalk;
        bool blocksUseOfWeapons = false;
        bool canExecInVehicle = false;
        bool failureDropsRest = false;
        // What suspend answers; a hit reaction says no.
        bool interruptible = true;
        cx_knl::PedActionState state = cx_knl::kPedActionStateStand;
        // doExecute calls until the action ends with `endStatus`; the count
        // starts again on reset.
        int runsToEnd = kNever;
        cx_knl::Action::ActionStatus endStatus = kActStatusSucceeded;
        // Ends in doStart already with `endStatus`.
        bool endOnStart = false;
        // Starts waiting for this long (ms); kNever for no wait.
        int waitOnStart = kNever;
        bool result = true;
        // Stands in for a walk to this vehicle.
        const cx_knl::Vehicle *walkTarget = nullptr;
    };

    RecordingAction(std::string name, ActionLog &log);
    RecordingAction(std::string name, ActionLog &log, const Options &options);
    ~RecordingAction() override;

    bool suspend(cx_knl::PedInstance *ped) override;
    void resume(cx_knl::Mission *mission, cx_knl::PedInstance *ped) override;
    void reset() override;

    const std::string &name() const { return name_; }
    int runs() const { return runs_; }

  protected:
    void doStart(cx_knl::Mission *mission, cx_knl::PedInstance *ped) override;
    bool doExecute(unsigned int elapsedMs, cx_knl::Mission *mission,
                   cx_knl::PedInstance *ped) override;
    bool isWalkTo(const cx_knl::Vehicle *vehicle) const override {
        return vehicle != nullptr && vehicle == options_.walkTarget;
    }

  private:
    std::string name_;
    ActionLog &log_;
    Options options_;
    int runs_ = 0;
};

} // namespace cx_test
