/*
 * Drives a police officer through watching, pursuing and giving up on armed agents. `execute` runs
 * each tick: idle and alert officers rescan the mission's armed peds on a throttle, and an engaged
 * officer keeps pursuing while close combat holds. Behaviour events move the officer between
 * states and can start a disengage countdown when the target disarms. `state_`, `target_` and the
 * two countdowns are shared between the tick path and the event path, and every entry into or out
 * of engagement resets them together.
 */
#include "kernel/peds/police_behaviour.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "kernel/missions/mission.h"
#include "kernel/peds/action_markers.h"
#include "kernel/peds/behaviour_tools.h"
#include "kernel/peds/ped_instance.h"
#include "kernel/peds/wait_actions.h"
#include "kernel/peds/walk_actions.h"
#include "kernel/world/damage_to_inflict.h"
#include "kernel/world/weapon.h"
#include "kernel/world/weapon_instance.h"
#include "kernel/world/world_point.h"

namespace cx_knl {

namespace {

// Both the scan for armed agents and close combat reach no farther up or
// down than this.
constexpr int kPoliceMaxHeightDifference = 256;
// Close-combat reach used when the officer has no weapon to judge by.
constexpr int kUnarmedCloseRange = 853;
// Both ends of the sight line are raised by this much above the peds' positions.
constexpr int kPoliceLineHeight = 64;
// The intelligence multiplier scales this, and the result is clamped to the next two bounds.
constexpr int kPursuitBaseMs = 3000;
constexpr int kPursuitMinMs = 2000;
constexpr int kPursuitMaxMs = 4500;
// Bounds for the randomised disengage countdown.
constexpr int kDisengageMinMs = 750;
constexpr int kDisengageMaxMs = 2600;

// A null target counts as gone, so callers need no separate null check.
bool policeIsGone(const PedInstance *ped) {
    return ped == nullptr || ped->health() <= 0 || ped->isDying();
}

// True only when a weapon is selected, it has weapon data, and that data can shoot.
bool policeHoldsShootingWeapon(const PedInstance *ped) {
    const WeaponInstance *selected = ped->selectedWeapon();
    return selected != nullptr && selected->getWeapon() != nullptr &&
           selected->getWeapon()->canShoot();
}

// Absolute z difference, so the order of the two peds does not matter.
int heightDifference(const PedInstance *a, const PedInstance *b) {
    return std::abs(b->worldPosition().z - a->worldPosition().z);
}

} // namespace

PedInstance *PoliceBehaviourComponent::findArmedPedNotPolice(Mission *mission, PedInstance *ped) {
    if (mission == nullptr || ped == nullptr) {
        return nullptr;
    }
    // The scouting radius is rounded to the nearest whole unit for `isCloseTo`.
    const int radius = static_cast<int>(std::lround(scoutingRadius(ped, kPoliceScoutDistance)));
    for (PedInstance *armed : mission->armedPeds()) {
        // Only live agents that nobody has persuaded, that have no clone shield up, and that stand
        // within 256 height units can be taken on.
        if (armed == nullptr || armed == ped || policeIsGone(armed) ||
            armed->type() != PedInstance::kPedTypeAgent || armed->persuader() != nullptr ||
            armed->isCloneShieldActivated() ||
            heightDifference(ped, armed) >= kPoliceMaxHeightDifference) {
            continue;
        }
        // The list is walked in its own order, so the first match wins even if a nearer agent
        // comes later.
        if (ped->isCloseTo(armed, radius)) {
            return armed;
        }
    }
    return nullptr;
}

bool PoliceBehaviourComponent::isCloseCombatEngaged(Mission *mission, PedInstance *ped,
                                                    PedInstance *target, int &dz) {
    // `dz` is written before any return, so `executeEngaged` always gets a valid height
    // difference.
    dz = heightDifference(ped, target);
    if (dz >= kPoliceMaxHeightDifference) {
        return false;
    }
    // A weapon action already in progress counts as engagement at any distance within the height
    // limit.
    if (ped->useWeaponAction() != nullptr) {
        return true;
    }
    const WeaponInstance *weapon = ped->selectedWeapon();
    if (weapon == nullptr) {
        // With nothing selected, the best weapon that has ammo sets the reach.
        weapon = ped->getBestRankedWeaponWithAmmo();
    }
    int range = kUnarmedCloseRange;
    if (weapon != nullptr && weapon->getWeapon() != nullptr) {
        // Integer division comes first. A range of 1000 gives 1000 / 3 = 333, then 333 * 2 = 666.
        range = weapon->getWeapon()->range() / 3 * 2;
    }
    // Without a mission the sight line cannot be checked, so this is not treated as close combat.
    if (ped->distanceToPosition(target->worldPosition()) >= range || mission == nullptr) {
        return false;
    }
    WorldPoint from = ped->worldPosition();
    from.z += kPoliceLineHeight;
    WorldPoint to = target->worldPosition();
    to.z += kPoliceLineHeight;
    // Engagement holds only when the tile check reports the target reached, not merely unblocked.
    return mission->checkBlockedByTile(from, &to, false, range, nullptr) ==
           Mission::kBMaskBlockerTargetInRange;
}

int PoliceBehaviourComponent::calcPoliceDisengageCooldownMs(const PedInstance *ped) {
    // A null ped gets m = 0.5, as if its multiplier were 1.0.
    const float m = ped != nullptr ? ped->adrenaline().getMultiplier() - 0.5f : 0.5f;
    // A multiplier of 1.0 gives 2400 - 700 * 0.5 = 2050 ms, and a larger multiplier gives less.
    const long base = std::lroundf(2400.0f - 700.0f * m);
    // `rand() % 901` spans 0..900, so the jitter is -450..450 ms. From 2050 ms that yields
    // 1600..2500 ms before clamping.
    const long ms = base + std::rand() % 901 - 450;
    return static_cast<int>(std::clamp<long>(ms, kDisengageMinMs, kDisengageMaxMs));
}

int PoliceBehaviourComponent::calcPursuitCountdownMs(const PedInstance *ped) {
    if (ped == nullptr) {
        return kPursuitBaseMs;
    }
    // A multiplier of 1.2 gives 3600 ms. A multiplier of 0.5 gives 1500 ms, which is clamped up to
    // 2000 ms.
    const double ms = static_cast<double>(ped->intelligence().getMultiplier()) * kPursuitBaseMs;
    return std::clamp(static_cast<int>(ms), kPursuitMinMs, kPursuitMaxMs);
}

void PoliceBehaviourComponent::followAndShootTarget(PedInstance *ped, PedInstance *target) {
    // This also runs when the officer is already engaged, so being hit switches the target to the
    // attacker.
    target_ = target;
    disengaging_ = 0;
    disengageCountdown_ = 0;
    pursuitCountdown_ = calcPursuitCountdownMs(ped);
    state_ = kStateEngaged;
    setupFollowAndShootAltActions(ped, target, true);
}

bool PoliceBehaviourComponent::findAndEngageNewTarget(Mission *mission, PedInstance *ped) {
    PedInstance *target = findArmedPedNotPolice(mission, ped);
    if (target == nullptr) {
        return false;
    }
    followAndShootTarget(ped, target);
    return true;
}

// The officer keeps its weapon. The wait it queues reports its end, and the ActionEnded event then
// moves the state on.
void PoliceBehaviourComponent::loseTarget(PedInstance *ped) {
    target_ = nullptr;
    disengaging_ = 0;
    disengageCountdown_ = 0;
    pursuitCountdown_ = 0;
    state_ = kStateTargetLost;
    ped->stopShooting();
    ped->clearDestination();
    auto *wait = new WaitAction(WaitAction::kWaitWeapon, kPolicePendingTime);
    wait->setNotifyOnEnd(true);
    ped->addMovementAction(wait, false);
}

// Unlike `loseTarget`, this puts the weapon away and returns to default actions at once. The
// officer stays alert only while armed peds remain.
void PoliceBehaviourComponent::giveUp(PedInstance *ped, Mission *mission) {
    target_ = nullptr;
    disengaging_ = 0;
    disengageCountdown_ = 0;
    pursuitCountdown_ = 0;
    ped->stopShooting();
    ped->clearDestination();
    ped->deselectWeapon();
    ped->setCurrentActionWithSource(Action::kActionSourceDefault);
    state_ = mission != nullptr && !mission->armedPeds().empty() ? kStateAlert : kStateIdle;
}

void PoliceBehaviourComponent::execute(const Behaviour::BehaviourParam &param) {
    PedInstance *ped = param.ped;
    Mission *mission = param.mission;
    if (ped == nullptr) {
        return;
    }
    // Checked before the switch so that a dead, dying or cleared target ends the engagement on
    // this tick.
    if (state_ == kStateEngaged && policeIsGone(target_)) {
        loseTarget(ped);
        return;
    }
    switch (state_) {
    case kStateIdle:
    case kStateAlert:
        // An idle officer does nothing while no one is armed. An alert officer keeps scanning
        // regardless.
        if (state_ == kStateIdle && (mission == nullptr || mission->armedPeds().empty())) {
            return;
        }
        scanElapsed_ += param.elapsed;
        // The comparison is strict. With 50 ms ticks and a 200 ms period, the scan runs on the
        // fifth tick, when the total reaches 250.
        if (scanElapsed_ > scanPeriod_) {
            scanElapsed_ = 0;
            findAndEngageNewTarget(mission, ped);
        }
        return;
    case kStateLookingAgain:
        // No throttle applies here, because this state lasts a single tick.
        if (findAndEngageNewTarget(mission, ped)) {
            return;
        }
        // Officers running their default chain already have a routine, so only the others are put
        // back to it.
        if (!runsDefaultChain(ped)) {
            ped->deselectWeapon();
            ped->setCurrentActionWithSource(Action::kActionSourceDefault);
        }
        state_ = mission != nullptr && !mission->armedPeds().empty() ? kStateAlert : kStateIdle;
        return;
    case kStateEngaged:
        executeEngaged(param);
        return;
    default:
        return;
    }
}

void PoliceBehaviourComponent::executeEngaged(const Behaviour::BehaviourParam &param) {
    PedInstance *ped = param.ped;
    const int elapsed = static_cast<int>(param.elapsed);
    if (disengaging_ != 0) {
        // If the target arms again, the disengage is dropped. Otherwise the countdown runs and the
        // target is lost when it reaches zero.
        if (policeHoldsShootingWeapon(target_)) {
            disengaging_ = 0;
        } else {
            disengageCountdown_ -= elapsed;
            if (disengageCountdown_ <= 0) {
                loseTarget(ped);
                return;
            }
        }
    }
    int dz = 0;
    if (isCloseCombatEngaged(param.mission, ped, target_, dz)) {
        // The pursuit countdown is refilled while in close combat, so it only drains while the
        // target is out of reach.
        pursuitCountdown_ = calcPursuitCountdownMs(ped);
        return;
    }
    if (dz < kPoliceMaxHeightDifference) {
        const MovementAction *current = ped->currentAction();
        // Time spent waiting before a shot is not charged to the pursuit.
        if (current == nullptr || current->type() != Action::kActTypeWaitBeforeShooting) {
            pursuitCountdown_ -= elapsed;
        }
        if (pursuitCountdown_ > 0) {
            return;
        }
    } else {
        // A target too far up or down ends the pursuit at once.
        pursuitCountdown_ = 0;
    }
    giveUp(ped, param.mission);
}

void PoliceBehaviourComponent::handleBehaviourEvent(const Behaviour::BehaviourEvent &event) {
    PedInstance *ped = event.ped;
    if (ped == nullptr) {
        return;
    }
    switch (event.type) {
    case Behaviour::kBehvEvtHit: {
        // For hits, the event data is read as the damage description.
        const auto *damage = static_cast<const DamageToInflict *>(event.data);
        ShootableMapObject *owner = damage != nullptr ? damage->owner : nullptr;
        // Only a live ped other than the officer itself counts as an attacker. Other hits merely
        // alert an officer that is idle or looking again.
        if (owner != nullptr && owner != ped && owner->nature() == MapObject::kNaturePed &&
            owner->health() > 0) {
            followAndShootTarget(ped, static_cast<PedInstance *>(owner));
        } else if (state_ == kStateIdle || state_ == kStateLookingAgain) {
            state_ = kStateAlert;
        }
        return;
    }
    case Behaviour::kBehvEvtPedArmed:
        if (state_ == kStateIdle || state_ == kStateLookingAgain) {
            // An officer in a vehicle ignores someone arming.
            if (ped->inVehicle() == nullptr) {
                state_ = kStateAlert;
            }
        } else if (state_ == kStateEngaged && event.data == target_) {
            disengaging_ = 0;
        }
        return;
    case Behaviour::kBehvEvtPedDisarmed:
        if (state_ == kStateAlert) {
            state_ = kStateLookingAgain;
        } else if (state_ == kStateEngaged && event.data == target_ && target_ != nullptr) {
            if (policeIsGone(target_)) {
                loseTarget(ped);
            } else if (disengaging_ == 0) {
                disengaging_ = 1;
                disengageCountdown_ = calcPoliceDisengageCooldownMs(ped);
            }
        }
        return;
    case Behaviour::kBehvEvtActionEnded: {
        const auto *type = static_cast<const Action::ActionType *>(event.data);
        // This applies whatever the current state is. The wait queued by `loseTarget` leads to
        // looking again; any other ended action, or missing data, leads to alert.
        state_ =
            type != nullptr && *type == Action::kActTypeWait ? kStateLookingAgain : kStateAlert;
        return;
    }
    case Behaviour::kBehvEvtEjectedFromVehicle:
        handleEjectionFromVehicle(ped, static_cast<MapObject *>(event.data));
        return;
    default:
        return;
    }
}

void PoliceBehaviourComponent::handleEjectionFromVehicle(PedInstance *ped, MapObject *vehicle) {
    // Everything queued is dropped first, so the step below is the only movement action pending.
    ped->destroyAllActions(true);
    ped->addToDefaultActions(new WalkToDirectionAction());
    if (vehicle != nullptr) {
        ped->setDirectionTowardObject(*vehicle);
    }
    constexpr int kStepAwayDistance = 20;
    auto *step = new WalkToDirectionAction();
    step->setMaxDistance(kStepAwayDistance);
    // The step's end reaches the ActionEnded case, which sets the state from the ended action's
    // type.
    step->setNotifyOnEnd(true);
    ped->addMovementAction(step, false);
    state_ = kStateEjected;
}

} // namespace cx_knl
