/*
 * Holds a ped in place (for a time, for a rendezvous or before a shot), sets off a script
 * explosion, and starts a ped shooting. FireWeaponAction tests the line of fire with the mission's
 * tile blocker and with shotPassesNonTarget before asking the ped to add its shooting action. A
 * kWaitWeapon WaitAction and FireWeaponAction::doExecute both finish once the ped's use-weapon
 * action is gone. The waits reset their elapsed counters in doStart, so a restarted action waits
 * its full time again.
 */
#include "kernel/peds/wait_actions.h"

#include <cstdlib>

#include <cmath>

#include "kernel/missions/mission.h"
#include "kernel/peds/hostile_behaviour.h"
#include "kernel/peds/ped_instance.h"
#include "kernel/peds/use_weapon_actions.h"
#include "kernel/peds/walk_actions.h"
#include "kernel/world/explosion.h"
#include "kernel/world/weapon.h"
#include "kernel/world/weapon_instance.h"
#include "kernel/world/world_point.h"
#include "utils/event_manager.h"

namespace cx_knl {

namespace {

void stopPed(PedInstance *ped) {
    // Clearing the path and zeroing speed leaves the ped nothing to walk on later ticks.
    ped->path().clear();
    ped->setSpeed(0);
}

// An enemy agent holds its fire when the ped nearest along the line of fire,
// within 48 units across it, is none of its targets; a guard, when it is of
// the enemy agents' side it fights for.
bool shotPassesNonTarget(Mission *mission, PedInstance *shooter, const PedInstance *target,
                         const WorldPoint &from, const WorldPoint &to) {
    const bool enemyAgent =
        shooter->type() == PedInstance::kPedTypeAgent && shooter->isOurAgent() == 0;
    const bool guard = shooter->type() == PedInstance::kPedTypeGuard;
    if (!enemyAgent && !guard) {
        return false;
    }
    // Direction is taken in the ground plane only, and a line of length 1 or less is not tested.
    const double dx = to.x - from.x;
    const double dy = to.y - from.y;
    const double length = std::sqrt(dx * dx + dy * dy);
    if (length <= 1.0) {
        return false;
    }
    const double ux = dx / length;
    const double uy = dy / length;
    const WorldPoint origin = shooter->worldPosition();
    const PedInstance *nearest = nullptr;
    double nearestAlong = 0;
    // A ped counts only if it is alive, on foot, within 96 of the shooter's height, strictly
    // between the ends of the line, and no more than 48 across it. Example: from (0,0) to (300,0),
    // a ped at (100,30) has along 100 and across 30, so it counts; one at (320,0) lies past the
    // end and is ignored.
    for (PedInstance *other : mission->peds()) {
        if (other == shooter || other == target || other->health() <= 0 ||
            other->inVehicle() != nullptr) {
            continue;
        }
        const WorldPoint p = other->worldPosition();
        if (std::abs(p.z - origin.z) > 96) {
            continue;
        }
        const double px = p.x - from.x;
        const double py = p.y - from.y;
        const double along = px * ux + py * uy;
        const double across = std::abs(px * uy - py * ux);
        if (along <= 0 || along >= length || across > 48) {
            continue;
        }
        // Only the ped nearest along the line decides; peds behind it never matter.
        if (nearest == nullptr || along < nearestAlong) {
            nearest = other;
            nearestAlong = along;
        }
    }
    if (nearest == nullptr) {
        return false;
    }
    return enemyAgent
               ? !PlayerHostileBehaviourComponent::matchesTargetMask(mission, shooter, nearest)
               : PlayerHostileBehaviourComponent::isGuardsOwnSide(shooter, nearest);
}

} // namespace

// WaitAction

WaitAction::WaitAction(WaitEnum kind, unsigned int durationMs)
    : MovementAction(kActTypeWait, true, true), kind_(kind), duration_(durationMs) {
    targetState_ = kPedActionStateStand;
}

WaitAction::WaitAction(WaitEnum kind) : WaitAction(kind, 0) {}

void WaitAction::doStart(Mission * /*mission*/, PedInstance * /*ped*/) {
    elapsed_ = 0;
}

bool WaitAction::doExecute(unsigned int elapsedMs, Mission * /*mission*/, PedInstance *ped) {
    bool done = false;
    // With kWaitTime the wait ends on the first tick that pushes elapsed_ past duration_, so a
    // duration of 0 ends on the first tick with any elapsed time. Any other kind never finishes
    // here.
    if (kind_ == kWaitTime) {
        elapsed_ += elapsedMs;
        if (elapsed_ > duration_) {
            elapsed_ = 0;
            done = true;
        }
    } else if (kind_ == kWaitWeapon) {
        done = ped->useWeaponAction() == nullptr;
    }
    if (done) {
        setSucceeded();
    }
    return done;
}

// WaitForPedRendezvousAction

WaitForPedRendezvousAction::WaitForPedRendezvousAction(PedInstance *other)
    : MovementAction(kActTypeWait, false, true), other_(other) {
    targetState_ = kPedActionStateStand;
}

void WaitForPedRendezvousAction::doStart(Mission * /*mission*/, PedInstance *ped) {
    met_ = 0;
    elapsed_ = 0;
    stopPed(ped);
}

bool WaitForPedRendezvousAction::doExecute(unsigned int elapsedMs, Mission * /*mission*/,
                                           PedInstance *ped) {
    if (other_ == nullptr || other_->health() <= 0) {
        setSucceeded();
        return true;
    }
    // The delay clock does not run until the two peds share a tile. The meeting tick itself
    // returns false and starts the count from zero.
    if (met_ == 0) {
        const TilePoint &a = ped->position();
        const TilePoint &b = other_->position();
        if (a.tx == b.tx && a.ty == b.ty && a.tz == b.tz) {
            met_ = 1;
            elapsed_ = 0;
        }
        return false;
    }
    elapsed_ += elapsedMs;
    if (elapsed_ > delay_) {
        setSucceeded();
        return true;
    }
    return false;
}

// TriggerExplosionAction

TriggerExplosionAction::TriggerExplosionAction(const TilePoint &position)
    : MovementAction(kActTypeOther, false, true), position_(position) {
    targetState_ = kPedActionStateStand;
}

bool TriggerExplosionAction::doExecute(unsigned int /*elapsedMs*/, Mission *mission,
                                       PedInstance *ped) {
    if (mission != nullptr && ped != nullptr) {
        // Only tx and ty are tested for zero, so tile (0, 0) at any level means the ped's own
        // tile.
        const TilePoint at = position_.tx == 0 && position_.ty == 0 ? ped->position() : position_;
        Explosion::createExplosion(mission, ped, WorldPoint(at), kRange, kDamage);
    }
    // The action succeeds even when no explosion was made because the mission or the ped was
    // missing.
    setSucceeded();
    return true;
}

// WaitBeforeShootingAction

WaitBeforeShootingAction::WaitBeforeShootingAction(PedInstance *target)
    : MovementAction(kActTypeWaitBeforeShooting, true, false), target_(target) {
    targetState_ = kPedActionStateStand;
}

void WaitBeforeShootingAction::doStart(Mission * /*mission*/, PedInstance *ped) {
    if (target_ == nullptr || target_->health() < 1) {
        setFailed();
        return;
    }
    elapsed_ = 0;
    stopPed(ped);
    ped->selectShootingWeaponWithAmmo();
    warnIfPolice(ped);
}

bool WaitBeforeShootingAction::doExecute(unsigned int elapsedMs, Mission * /*mission*/,
                                         PedInstance *ped) {
    // The target's health is checked only in doStart. Each tick turns the ped toward the target
    // and retries the warning.
    ped->setDirectionTowardObject(*target_);
    warnIfPolice(ped);
    elapsed_ += elapsedMs;
    if (elapsed_ > duration_) {
        elapsed_ = 0;
        setSucceeded();
        return true;
    }
    return false;
}

void WaitBeforeShootingAction::warnIfPolice(PedInstance *ped) {
    // The warning fires at most once per target, since setTarget clears warned_. It comes only
    // from an unpersuaded police officer facing one of our agents.
    if (warned_ == 0 && ped->type() == PedInstance::kPedTypePolice && target_->isOurAgent() &&
        ped->persuader() == nullptr) {
        EventManager::fire<PoliceWarningEmittedEvent>(0);
        warned_ = 1;
    }
}

// FireWeaponAction

FireWeaponAction::FireWeaponAction(PedInstance *target)
    : MovementAction(kActTypeFireWeapon, false, false), target_(target) {
    targetState_ = kPedActionStateStand;
}

bool FireWeaponAction::suspend(PedInstance * /*ped*/) {
    // Refusing suspension means the shot runs to its end while a new order waits.
    return false;
}

void FireWeaponAction::fail() {
    setFailed();
    // The behaviour hears of it only when the pursuit before it failed too.
    if (previous_ != nullptr && previous_->type() == kActTypeFollowToShoot &&
        previous_->isFailed()) {
        setNotifyOnEnd(true);
    }
}

void FireWeaponAction::doStart(Mission *mission, PedInstance *ped) {
    // Notification is switched off first, so for this run only fail() can turn it back on.
    setNotifyOnEnd(false);
    if (target_ == nullptr || target_->health() < 1 || target_->isEnergyShieldActivated()) {
        fail();
        return;
    }
    // A ped with no weapon picks one with ammo; one whose weapon cannot shoot drops it and picks
    // again. Either may still end unarmed, and the range then falls back to kUnarmedRange.
    if (ped->selectedWeapon() == nullptr) {
        ped->selectShootingWeaponWithAmmo();
    } else if (!ped->selectedWeapon()->canShoot()) {
        ped->deselectWeapon();
        ped->selectShootingWeaponWithAmmo();
    }
    if (mission == nullptr) {
        fail();
        return;
    }
    const WeaponInstance *weapon = ped->selectedWeapon();
    const int range = weapon != nullptr ? weapon->getWeapon()->range() : kUnarmedRange;
    WorldPoint from = ped->worldPosition();
    // Both ends are raised by kShotHeight, so the test runs at shooting height. The blocker test
    // gets a copy in end, so to stays the aimed point.
    from.z += kShotHeight;
    WorldPoint to = target_->worldPosition();
    to.z += kShotHeight;
    WorldPoint end = to;
    if (mission->checkBlockedByTile(from, &end, false, range, nullptr) !=
        Mission::kBMaskBlockerTargetInRange) {
        fail();
        return;
    }
    if (shotPassesNonTarget(mission, ped, target_, from, to)) {
        fail();
        return;
    }
    // The answer is kept for shootAnswer(). An automatic weapon gets a burst of 500 to 2000 ms:
    // span is 1501, so rand() % span adds 0 to 1500. A single shot leaves the status as it was,
    // and any other answer fails.
    shootAnswer_ = ped->addActionShootAt(to);
    if (shootAnswer_ == ShootAction::kShootActionAutomaticShoot) {
        const uint32_t span = kMaxAutomaticShootingTime - kMinAutomaticShootingTime + 1;
        timer_.start(kMinAutomaticShootingTime + static_cast<uint32_t>(std::rand()) % span);
        status_ = kActStatusCoolDown;
    } else if (shootAnswer_ != ShootAction::kShootActionSingleShoot) {
        fail();
    }
}

bool FireWeaponAction::doExecute(unsigned int elapsedMs, Mission * /*mission*/, PedInstance *ped) {
    // The action succeeds once the ped no longer has a use-weapon action, whatever the shot did.
    if (ped->useWeaponAction() == nullptr) {
        setSucceeded();
        return true;
    }
    // A burst is cut off once timer_.advance reports its random time used up.
    if (status_ == kActStatusCoolDown && timer_.advance(elapsedMs)) {
        ped->stopShooting();
    }
    return true;
}

} // namespace cx_knl
