/*
 * Implements the recording action's hooks. Each hook the queue calls appends an event to the
 * shared ActionLog, construction and destruction keep the log's alive set current, and the Options
 * decide how start and execute end.
 */
#include "support/recording_action.h"

#include <utility>

namespace cx_test {

std::vector<std::string> ActionLog::take() {
    std::vector<std::string> out;
    // The swap hands back the events and leaves the log's list empty in one step.
    out.swap(events);
    return out;
}

RecordingAction::RecordingAction(std::string name, ActionLog &log)
    : RecordingAction(std::move(name), log, Options{}) {}

RecordingAction::RecordingAction(std::string name, ActionLog &log, const Options &options)
    : MovementAction(options.type, options.blocksUseOfWeapons, options.canExecInVehicle,
                     options.failureDropsRest),
      name_(std::move(name)), log_(log), options_(options) {
    targetState_ = options.state;
    // Names are keys of a set, so two live actions with the same name share one entry, and the
    // first deletion erases it.
    log_.alive.insert(name_);
}

RecordingAction::~RecordingAction() {
    log_.events.push_back("delete " + name_);
    log_.alive.erase(name_);
}

bool RecordingAction::suspend(cx_knl::PedInstance *ped) {
    log_.events.push_back("suspend " + name_);
    // The suspend event is logged even when the action refuses, so the log shows the attempt.
    if (!options_.interruptible) {
        return false;
    }
    return MovementAction::suspend(ped);
}

void RecordingAction::resume(cx_knl::Mission *mission, cx_knl::PedInstance *ped) {
    log_.events.push_back("resume " + name_);
    MovementAction::resume(mission, ped);
}

void RecordingAction::reset() {
    MovementAction::reset();
    // runs_ starts again at zero, so runsToEnd counts afresh after a reset.
    runs_ = 0;
}

void RecordingAction::doStart(cx_knl::Mission * /*mission*/, cx_knl::PedInstance * /*ped*/) {
    log_.events.push_back("start " + name_);
    // endOnStart wins over waitOnStart: an action that ends in doStart never starts waiting.
    if (options_.endOnStart) {
        setStatus(options_.endStatus);
    } else if (options_.waitOnStart != kNever) {
        setWaitingFor(static_cast<uint32_t>(options_.waitOnStart));
    }
}

bool RecordingAction::doExecute(unsigned int /*elapsedMs*/, cx_knl::Mission * /*mission*/,
                                cx_knl::PedInstance * /*ped*/) {
    log_.events.push_back("run " + name_);
    ++runs_;
    // With runsToEnd 3, the third call sets endStatus; the return value is options_.result
    // whatever the status.
    if (options_.runsToEnd != kNever && runs_ >= options_.runsToEnd) {
        setStatus(options_.endStatus);
    }
    return options_.result;
}

} // namespace cx_test
