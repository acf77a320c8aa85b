/*
 * Deletes whole action chains and defines marker actions whose doExecute only answers true. Each
 * marker cuts off the chain behind it when destroyed. ReplaceCurrentAction also deletes the chain
 * it holds unless takeAction has handed that chain over.
 */
#include "kernel/peds/action_markers.h"

namespace cx_knl {

void deleteActionChain(MovementAction *head) {
    if (head != nullptr && head->previous() != nullptr) {
        // The action in front is cut loose first, so it does not keep pointing at a deleted head.
        head->previous()->unlinkNext();
    }
    while (head != nullptr) {
        MovementAction *next = head->next();
        // Unlinking before the delete leaves a destructor's own unlinkNext with nothing behind it.
        head->unlinkNext();
        delete head;
        head = next;
    }
}

ReplaceCurrentAction::ReplaceCurrentAction(MovementAction *action)
    : MovementAction(kActTypeReplaceCurrent, false, true), action_(action) {}

ReplaceCurrentAction::~ReplaceCurrentAction() {
    unlinkNext();
    deleteActionChain(action_);
}

MovementAction *ReplaceCurrentAction::takeAction() {
    MovementAction *action = action_;
    // Once the chain is taken, the destructor's deleteActionChain gets null and deletes nothing.
    action_ = nullptr;
    return action;
}

bool ReplaceCurrentAction::doExecute(unsigned int /*elapsedMs*/, Mission * /*mission*/,
                                     PedInstance * /*ped*/) {
    return true;
}

ResetScriptedAction::ResetScriptedAction(ActionSource chain)
    : MovementAction(kActTypeResetScripted, false, true), chain_(chain) {}

ResetScriptedAction::~ResetScriptedAction() {
    unlinkNext();
}

bool ResetScriptedAction::doExecute(unsigned int /*elapsedMs*/, Mission * /*mission*/,
                                    PedInstance * /*ped*/) {
    return true;
}

ReleaseToWanderAction::ReleaseToWanderAction()
    : MovementAction(kActTypeReleaseToWander, false, true) {}

ReleaseToWanderAction::~ReleaseToWanderAction() {
    unlinkNext();
}

bool ReleaseToWanderAction::doExecute(unsigned int /*elapsedMs*/, Mission * /*mission*/,
                                      PedInstance * /*ped*/) {
    return true;
}

} // namespace cx_knl
