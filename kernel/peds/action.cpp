/*
 * Runs a movement action's per-tick lifecycle and keeps movement actions in doubly linked chains.
 * execute starts the action on its first call, enters and leaves the ped's body state around it,
 * and lets subclasses act through doStart and doExecute. suspend and resume park and restore the
 * status. The linking methods move an action together with everything behind it, keeping previous
 * and next pointers mirrored.
 */
#include "kernel/peds/action.h"

#include "kernel/peds/ped_instance.h"

namespace cx_knl {

bool Action::Timer::advance(uint32_t ms) {
    elapsed += ms;
    // Strictly greater: with duration 100 and steps of 50, it answers false at 50 and 100 and true
    // at 150, and the 50 ms beyond the duration are dropped.
    if (elapsed > duration) {
        elapsed = 0;
        return true;
    }
    return false;
}

MovementAction::MovementAction(ActionType type, bool blocksUseOfWeapons, bool canExecInVehicle,
                               bool failureDropsRest)
    : Action(type), blocksUseOfWeapons_(blocksUseOfWeapons ? 1 : 0),
      canExecInVehicle_(canExecInVehicle ? 1 : 0), failureDropsRest_(failureDropsRest ? 1 : 0),
      targetState_(kPedActionStateStand) {}

bool MovementAction::execute(unsigned int elapsedMs, Mission *mission, PedInstance *ped) {
    if (status_ == kActStatusNotStarted) {
        status_ = kActStatusRunning;
        // An action that cannot run in a vehicle ends on its first tick while the ped sits in one;
        // only a walk to that same vehicle counts as done.
        if (Vehicle *vehicle = ped->inVehicle(); vehicle != nullptr && !canExecInVehicle()) {
            if (isWalkTo(vehicle)) {
                setSucceeded();
                return true;
            }
            setFailed();
            return false;
        }
        doStart(mission, ped);
        // If doStart failed the action, the body state was never entered, so there is nothing to
        // leave.
        if (status_ == kActStatusFailed) {
            return false;
        }
        ped->goToState(targetState_, false);
        // If doStart finished the action outright, the state just entered is left again at once.
        if (isFinished()) {
            ped->leaveState(targetState_);
            return false;
        }
    } else if (isFinished()) {
        ped->leaveState(targetState_);
        return false;
    }
    // doExecute still runs while waiting, and on the tick the wait ends.
    if (status_ == kActStatusWaiting && waitTimer_.advance(elapsedMs)) {
        status_ = kActStatusRunning;
    }
    const bool result = doExecute(elapsedMs, mission, ped);
    if (isFinished()) {
        ped->leaveState(targetState_);
    }
    return result;
}

void MovementAction::reset() {
    Action::reset();
}

bool MovementAction::suspend(PedInstance *ped) {
    // Only a started, not yet suspended action is parked, so suspending twice keeps the first
    // saved status.
    if (status_ != kActStatusNotStarted && status_ != kActStatusSuspended) {
        ped->leaveState(targetState_);
        savedStatus_ = status_;
        status_ = kActStatusSuspended;
    }
    return true;
}

void MovementAction::resume(Mission * /*mission*/, PedInstance *ped) {
    // An action that had not started when it was put aside starts normally.
    if (status_ != kActStatusSuspended) {
        return;
    }
    status_ = savedStatus_;
    ped->goToState(targetState_, false);
}

void MovementAction::doStart(Mission * /*mission*/, PedInstance * /*ped*/) {}

MovementAction *MovementAction::last() {
    MovementAction *a = this;
    while (a->next_ != nullptr) {
        a = a->next_;
    }
    return a;
}

void MovementAction::insertNext(MovementAction *chain) {
    if (chain == nullptr || chain == this) {
        return;
    }
    if (chain->previous_ != nullptr) {
        chain->previous_->next_ = nullptr;
    }
    // A whole chain goes in, so an appended walk-and-pick-up keeps its tail.
    MovementAction *tail = chain->last();
    // Example: for A→B, A.insertNext(C→D) gives A→C→D→B; the chain is first cut from anything in
    // front of it.
    tail->next_ = next_;
    if (next_ != nullptr) {
        next_->previous_ = tail;
    }
    next_ = chain;
    chain->previous_ = this;
}

void MovementAction::insertPrevious(MovementAction *action) {
    if (action == nullptr || action == this) {
        return;
    }
    if (action->previous_ != nullptr) {
        action->previous_->next_ = nullptr;
    }
    MovementAction *tail = action->last();
    // Example: for X→Y, Y.insertPrevious(P→Q) gives X→P→Q→Y.
    action->previous_ = previous_;
    if (previous_ != nullptr) {
        previous_->next_ = action;
    }
    tail->next_ = this;
    previous_ = tail;
}

void MovementAction::unlinkNext() {
    if (next_ != nullptr) {
        // The cut-off tail stays linked to itself, and its head now has no previous.
        next_->previous_ = nullptr;
        next_ = nullptr;
    }
}

void MovementAction::removeAndJoinChain() {
    if (previous_ != nullptr) {
        previous_->next_ = next_;
    }
    if (next_ != nullptr) {
        next_->previous_ = previous_;
    }
    previous_ = nullptr;
    next_ = nullptr;
}

} // namespace cx_knl
