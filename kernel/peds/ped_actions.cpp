/*
 * Runs a ped's movement actions and manages the links between them, along with its separate
 * weapon-use action. The current action heads a linked chain. One-off actions (source none) are
 * deleted here when they end or are dropped. Actions of the default and alternative scripted
 * chains are only unlinked from the running chain, and are reset when their chain is made current
 * again. When the current action cannot be suspended, a change is queued behind it as a marker
 * action: replace, reset to a scripted chain, or release to wander. The marker takes effect once
 * it reaches the head of the chain.
 */
#include <algorithm>
#include <utility>
#include <vector>

#include "kernel/peds/action.h"
#include "kernel/peds/action_markers.h"
#include "kernel/peds/item_actions.h"
#include "kernel/peds/ped_instance.h"
#include "kernel/peds/use_weapon_actions.h"
#include "kernel/peds/walk_actions.h"
#include "kernel/world/weapon.h"
#include "kernel/world/weapon_instance.h"

namespace cx_knl {

// Loops so that when an action finishes, the action after it starts in the same call. The result
// is true when any execute in the loop returned true, or when the ped was released to wander.
bool PedInstance::executeAction(unsigned int ms, Mission *mission) {
    bool result = false;
    while (currentAction_ != nullptr) {
        MovementAction *action = currentAction_;
        if (!action->isSuspended()) {
            result = action->execute(ms, mission, this) || result;
            // Execute may have replaced or cleared the current action, for example by destroying
            // all actions, so it is read again.
            action = currentAction_;
            if (action == nullptr) {
                return result;
            }
        }
        // A running action, and a suspended one that was not run, both end the loop and stay
        // current.
        if (!action->isFinished()) {
            break;
        }
        // A dead ped drops all its actions. The loop then ends because currentAction_ is now null.
        if (health_ == 0) {
            destroyAllActions(true);
            destroyUseWeaponAction();
            continue;
        }
        // These are read before the action may be deleted below.
        const bool notify = action->notifyOnEnd();
        Action::ActionType endedType = action->type();
        MovementAction *next = action->next();
        const bool dropRest = action->isFailed() && action->failureDropsRest();
        // Scripted actions stay linked in their chain, so the chain can be reset and run again.
        // Only one-off actions are freed.
        if (action->source() == Action::kActionSourceNone) {
            action->removeAndJoinChain();
            delete action;
        }
        currentAction_ = nullptr;
        // A failure that drops the rest deletes the one-off actions after it. The ped is left with
        // no current action, even if scripted actions follow.
        if (dropRest) {
            deleteOneOffActions(next);
        } else if (next != nullptr) {
            if (next->isSuspended()) {
                next->resume(mission, this);
            }
            if (auto *marker = dynamic_cast<ReplaceCurrentAction *>(next)) {
                MovementAction *replacement = marker->takeAction();
                // What the marker waited in front of is dropped with it.
                deleteOneOffActions(marker);
                currentAction_ = replacement;
            } else {
                currentAction_ = next;
            }
        }
        if (notify) {
            behaviour_.handleBehaviourEvent(Behaviour::kBehvEvtActionEnded, &endedType);
        }
    }

    // A marker made current directly, for example by setCurrentActionWithSource, is not finished,
    // so the loop stops on it and it is handled here. The action it leads to runs from the next
    // call.
    MovementAction *action = currentAction_;
    if (action == nullptr) {
        return result;
    }
    if (auto *marker = dynamic_cast<ReplaceCurrentAction *>(action)) {
        MovementAction *replacement = marker->takeAction();
        deleteOneOffActions(marker);
        currentAction_ = replacement;
    } else if (auto *reset = dynamic_cast<ResetScriptedAction *>(action)) {
        const Action::ActionSource chain = reset->chainSource();
        // The marker (unless a scripted chain holds it) and the one-off
        // actions it was put in front of will never run again.
        deleteOneOffActions(reset);
        makeScriptedChainCurrent(chain);
    } else if (dynamic_cast<ReleaseToWanderAction *>(action) != nullptr) {
        // After this the default chain holds only the wander action, and it is current.
        releaseScriptToWander();
        return true;
    }
    return result;
}

void PedInstance::releaseScriptToWander() {
    // The heading is read before the actions are torn down and written back afterwards, so the
    // wander starts in the direction the ped faced.
    const int dir = dir_;
    levelState_ |= 0x10;
    scriptReleased_ = 1;
    destroyAllActions(true);
    auto *wander = new WalkToDirectionAction();
    wander->setWander(true);
    addToDefaultActions(wander);
    dir_ = dir;
    makeScriptedChainCurrent(Action::kActionSourceDefault);
}

void PedInstance::addActionWalk(const TilePoint &destination, bool append) {
    addMovementAction(new WalkAction(destination), append);
}

void PedInstance::addActionFollowPed(PedInstance *ped) {
    addMovementAction(new FollowAction(ped), false);
}

void PedInstance::executeUseWeaponAction(unsigned int ms, Mission *mission) {
    if (health_ > 0 && !isDying() && !isState(kPedActionStateHit)) {
        if (useWeaponAction_ == nullptr) {
            return;
        }
        useWeaponAction_->execute(ms, mission, this);
        if (useWeaponAction_ != nullptr && useWeaponAction_->isFinished()) {
            delete useWeaponAction_;
            useWeaponAction_ = nullptr;
            // The action may have ended because the item was put away.
            WeaponInstance *selected = selectedWeapon();
            if (selected != nullptr && selected->ammoRemaining() == 0) {
                handleSelectedWeaponHasNoAmmo();
            }
        }
        return;
    }
    destroyUseWeaponAction();
}

// With append, the action joins the end of the current chain. Otherwise it replaces the current
// action. If the current action can be suspended, it and the one-off actions after it are deleted
// at once. If not, a ReplaceCurrentAction marker queued behind it hands over when the current
// action finishes.
void PedInstance::addMovementAction(MovementAction *action, bool append) {
    if (action == nullptr) {
        return;
    }
    if (currentAction_ == nullptr) {
        currentAction_ = action;
    } else if (append) {
        currentAction_->last()->insertNext(action);
    } else if (currentAction_->suspend(this)) {
        deleteOneOffActions(currentAction_);
        currentAction_ = action;
    } else {
        currentAction_->insertNext(new ReplaceCurrentAction(action));
    }
}

// The new action runs first. The suspended old action stays linked behind it, and executeAction
// resumes it once the new one ends. The result of suspend is not checked.
void PedInstance::putInFrontOfCurrent(MovementAction *action) {
    if (action == nullptr) {
        return;
    }
    if (currentAction_ != nullptr) {
        currentAction_->suspend(this);
        currentAction_->insertPrevious(action);
    }
    currentAction_ = action;
}

// Tagging every action with the chain's source keeps it out of the one-off deletions. The whole
// chain goes after the head's last action.
void PedInstance::appendToScriptedChain(MovementAction *&head, MovementAction *chain,
                                        Action::ActionSource source) {
    if (chain == nullptr) {
        return;
    }
    for (MovementAction *a = chain; a != nullptr; a = a->next()) {
        a->setSource(source);
    }
    if (head == nullptr) {
        head = chain;
    } else {
        head->last()->insertNext(chain);
    }
}

void PedInstance::addToDefaultActions(MovementAction *chain) {
    appendToScriptedChain(defaultActions_, chain, Action::kActionSourceDefault);
}

void PedInstance::addToAltActions(MovementAction *chain) {
    appendToScriptedChain(altActions_, chain, Action::kActionSourceAlternative);
}

// Resetting each action makes the chain start over from its first action. An empty chain leaves
// the ped with no current action.
void PedInstance::makeScriptedChainCurrent(Action::ActionSource source) {
    currentAction_ = source == Action::kActionSourceDefault ? defaultActions_ : altActions_;
    for (MovementAction *a = currentAction_; a != nullptr; a = a->next()) {
        a->reset();
    }
}

// Like addMovementAction, the reset marker goes in front of a current action that suspends, and
// behind one that cannot.
void PedInstance::setCurrentActionWithSource(Action::ActionSource source) {
    if (currentAction_ == nullptr) {
        makeScriptedChainCurrent(source);
        return;
    }
    auto *marker = new ResetScriptedAction(source);
    if (currentAction_->suspend(this)) {
        currentAction_->insertPrevious(marker);
        currentAction_ = marker;
    } else {
        currentAction_->insertNext(marker);
    }
}

void PedInstance::resetActions(Action::ActionSource source) {
    // One-off actions of the chain being left would never run again.
    deleteOneOffActions(currentAction_);
    makeScriptedChainCurrent(source);
}

// First the ped stops if the running chain is the alternative one, or if a reset marker bound for
// it (not restarting the default chain) is current. Then the alternative chain is deleted. A ped
// left with nothing runs the default chain. A ped whose remaining actions led into the alternative
// chain gets a reset to the default chain at their end.
void PedInstance::cancelAltActions() {
    if (currentAction_ != nullptr) {
        if (currentAction_->source() == Action::kActionSourceAlternative) {
            setSpeed(0);
            currentAction_ = nullptr;
        } else if (auto *reset = dynamic_cast<ResetScriptedAction *>(currentAction_);
                   reset != nullptr && !reset->restartsDefaultChain()) {
            setSpeed(0);
            // Drops the marker unless a chain holds it, and with it the
            // one-off actions it was put in front of.
            deleteOneOffActions(currentAction_);
            currentAction_ = nullptr;
        }
    }
    // A hit put in front of the alternative chain would otherwise end with
    // nothing behind it, and the ped would stand idle for good.
    bool leadsIntoAlt = false;
    // This is checked before the chain is deleted, because deleting unlinks the alternative
    // actions from what remains.
    for (MovementAction *a = currentAction_; a != nullptr; a = a->next()) {
        leadsIntoAlt = leadsIntoAlt || a->source() == Action::kActionSourceAlternative;
    }
    deleteScriptedChain(altActions_, Action::kActionSourceAlternative);
    if (currentAction_ == nullptr) {
        makeScriptedChainCurrent(Action::kActionSourceDefault);
    } else if (leadsIntoAlt) {
        currentAction_->last()->insertNext(new ResetScriptedAction(Action::kActionSourceDefault));
    }
}

void PedInstance::destroyAltActions() {
    deleteScriptedChain(altActions_, Action::kActionSourceAlternative);
}

// With all false, the scripted chains are kept but none of them is current.
void PedInstance::destroyAllActions(bool all) {
    deleteOneOffActions(currentAction_);
    currentAction_ = nullptr;
    if (all) {
        deleteScriptedChain(defaultActions_, Action::kActionSourceDefault);
        deleteScriptedChain(altActions_, Action::kActionSourceAlternative);
    }
}

void PedInstance::deleteOneOffActions(MovementAction *from) {
    // next is read before the action is unlinked. Scripted actions are stepped over, not removed,
    // so the walk continues through them.
    for (MovementAction *a = from; a != nullptr;) {
        MovementAction *next = a->next();
        if (a->source() == Action::kActionSourceNone) {
            a->removeAndJoinChain();
            delete a;
        }
        a = next;
    }
}

void PedInstance::deleteScriptedChain(MovementAction *&head, Action::ActionSource source) {
    // A hit or a marker put in front of an action of the chain links to it:
    // taking each action out joins its neighbours, so nothing keeps a link to
    // a deleted action. One-off actions linked among the chain's go too,
    // unless the running chain still holds them.
    std::vector<MovementAction *> running;
    for (MovementAction *a = currentAction_; a != nullptr; a = a->next()) {
        running.push_back(a);
    }
    // Leaving the state is needed only for an action that has started, is not suspended and has
    // not finished.
    if (currentAction_ != nullptr && currentAction_->source() == source) {
        // The running chain is this one: the ped stops, and what the chain
        // does not own (a marker or an order waiting behind it) runs next.
        MovementAction *current = currentAction_;
        if (!current->isNotStarted() && !current->isSuspended() && !current->isFinished()) {
            leaveState(current->targetState());
        }
        setSpeed(0);
        const auto survivor = std::find_if(running.begin(), running.end(), [](const auto *a) {
            return a->source() == Action::kActionSourceNone;
        });
        // The running list starts at the current action, which belongs to this chain, so the
        // survivor is the first one-off action queued after it. If there is none, the ped is left
        // with no current action.
        currentAction_ = survivor != running.end() ? *survivor : nullptr;
    }
    for (MovementAction *a = head; a != nullptr;) {
        MovementAction *next = a->next();
        const bool ownedHere = a->source() == source;
        // A one-off action linked among the chain's actions but not in the running chain would
        // never run again.
        const bool orphan = a->source() == Action::kActionSourceNone &&
                            std::find(running.begin(), running.end(), a) == running.end();
        if (ownedHere || orphan) {
            a->removeAndJoinChain();
            delete a;
        }
        a = next;
    }
    head = nullptr;
}

// A finished weapon-use action is deleted here as a side effect, which is why this is not const.
bool PedInstance::isFreeToUseWeapon() {
    if (isDying() || isState(kPedActionStateHit) ||
        (currentAction_ != nullptr && currentAction_->blocksUseOfWeapons())) {
        return false;
    }
    if (useWeaponAction_ != nullptr) {
        if (!useWeaponAction_->isFinished()) {
            return false;
        }
        delete useWeaponAction_;
        useWeaponAction_ = nullptr;
    }
    return true;
}

bool PedInstance::canAddUseWeaponAction(WeaponInstance *item) {
    if (health_ <= 0 || !isFreeToUseWeapon()) {
        return false;
    }
    if (item == nullptr) {
        item = selectedWeapon();
        if (item == nullptr) {
            return false;
        }
    }
    // An air strike is allowed without the ammo check that every other item must pass.
    if (item->isInstanceOf(Weapon::kWeaponTypeAirStrike)) {
        return true;
    }
    return item->usesAmmo() && item->ammoRemaining() > 0;
}

void PedInstance::setUseWeaponAction(UseWeaponAction *action) {
    // Setting the same action again must not delete it out from under itself.
    if (action == useWeaponAction_) {
        return;
    }
    destroyUseWeaponAction();
    useWeaponAction_ = action;
}

void PedInstance::destroyUseWeaponAction() {
    if (useWeaponAction_ != nullptr) {
        // A medikit use cut short takes no gun back.
        if (!useWeaponAction_->isFinished() &&
            dynamic_cast<UseMedikitAction *>(useWeaponAction_) != nullptr) {
            weaponToReselect_ = nullptr;
        }
        useWeaponAction_->stop();
        delete useWeaponAction_;
        useWeaponAction_ = nullptr;
    }
}

void PedInstance::stopUsingWeapon() {
    if (useWeaponAction_ != nullptr) {
        useWeaponAction_->stop();
    }
}

bool PedInstance::canTakeAction(Action::ActionType type) const {
    // Only a hit is accepted, and only by a ped with health left that is not already being hit.
    return type == Action::kActTypeHit && health_ >= 1 && !isState(kPedActionStateHit);
}

} // namespace cx_knl

namespace cx_knl {

void PedInstance::handleSelectedWeaponHasNoAmmo() {
    // A persuaded ped lays the empty item down and takes up what its
    // persuader finds for it. The item dropped is the one in hand, which
    // need not be the first of the inventory.
    if (persuader_ != nullptr) {
        const auto &held = weapons();
        const auto it = std::find(held.begin(), held.end(), selectedWeapon());
        if (selectedWeapon() == nullptr || it == held.end()) {
            return;
        }
        // The put-down action takes the inventory position of the item in hand. Notify-on-end
        // makes executeAction raise kBehvEvtActionEnded when it ends.
        auto *putdown = new PutdownWeaponAction(static_cast<uint8_t>(it - held.begin()));
        putdown->setNotifyOnEnd(true);
        putInFrontOfCurrent(putdown);
        return;
    }
    // Putting the medikit away forgets the gun to take back: read it first.
    WeaponInstance *reselect = std::exchange(weaponToReselect_, nullptr);
    WeaponInstance *item = deselectWeapon();
    if (item == nullptr) {
        return;
    }
    // An empty gun gives way to another shooting weapon, preferring its own type. A spent medikit
    // gives back the remembered gun, but only if it is still carried. A shield asks for another
    // item of its own type.
    if (item->canShoot()) {
        selectShootingWeaponWithSameTypeFirst(item);
    } else if (item->isInstanceOf(Weapon::kWeaponTypeMediKit)) {
        const auto &held = weapons();
        if (reselect != nullptr && std::find(held.begin(), held.end(), reselect) != held.end()) {
            selectWeapon(reselect);
        }
    } else if (item->isInstanceOf(Weapon::kWeaponTypeEnergyShield) ||
               item->isInstanceOf(Weapon::kWeaponTypeCloneShield)) {
        selectMedikitOrShield(item->getWeaponType());
    }
}

} // namespace cx_knl
