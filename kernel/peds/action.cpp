#include "kernel/peds/action.h"

#include "kernel/peds/ped_instance.h"

namespace cx_knl {

bool Action::Timer::advance(uint32_t ms) {
    elapsed += ms;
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

bool MovementAction::execute(unsigned int /*elapsedMs*/, Mission * /*mission*/,
                             PedInstance * /*ped*/) {
    return false;
}

void MovementAction::reset() {
    Action::reset();
}

bool MovementAction::suspend(PedInstance * /*ped*/) {
    return true;
}

void MovementAction::resume(Mission * /*mission*/, PedInstance * /*ped*/) {}

void MovementAction::doStart(Mission * /*mission*/, PedInstance * /*ped*/) {}

MovementAction *MovementAction::last() {
    MovementAction *a = this;
    while (a->next_ != nullptr) {
        a = a->next_;
    }
    return a;
}

void MovementAction::insertNext(MovementAction * /*chain*/) {}

void MovementAction::insertPrevious(MovementAction * /*action*/) {}

void MovementAction::unlinkNext() {}

void MovementAction::removeAndJoinChain() {}

} // namespace cx_knl
