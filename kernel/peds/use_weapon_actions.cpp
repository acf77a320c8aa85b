/*
 * Implements the weapon-use actions as per-tick state machines stepped by `execute`, plus the
 * `PedInstance` factories that install them. A single shot fires on its first tick, holds the
 * shooting pose, resumes the ped's suspended movement, and then cools down for the weapon's reload
 * time. A burst fires at the weapon's automatic rate until the ammo runs out or it is stopped.
 * Medikit and shield actions check the item's type on their first tick and fail when it does not
 * match. The shot actions set the shoot-request state on the ped, and `releaseOwner` clears it
 * again through the item's owner.
 */
#include "kernel/peds/use_weapon_actions.h"

#include <algorithm>

#include "kernel/missions/mission_manager.h"
#include "kernel/peds/ped_instance.h"
#include "kernel/world/weapon.h"
#include "kernel/world/weapon_instance.h"

namespace cx_knl {

namespace {

// Reload time plus the ped's reaction time, floored at zero. With no item the result is 0, so the
// cool-down ends on the next advance.
uint32_t timeBetweenShots(const PedInstance *ped, const WeaponInstance *item) {
    if (item == nullptr || item->getWeapon() == nullptr) {
        return 0;
    }
    const int reload = item->getWeapon()->reloadTime();
    const int total = ped != nullptr ? reload + PedInstance::kDefaultShootReactionTime : reload;
    return static_cast<uint32_t>(std::max(total, 0));
}

bool cannotShoot(PedInstance *ped) {
    // Dead or dying peds, and peds currently reeling from a hit, cannot shoot.
    return ped->health() <= 0 || ped->isDying() || ped->isState(kPedActionStateHit);
}

// The ped halts for the shot; a ped standing with no action has nothing to
// put aside.
void suspendMovement(PedInstance *ped) {
    MovementAction *current = ped->currentAction();
    if (current != nullptr && !current->isSuspended()) {
        current->suspend(ped);
    }
}

void resumeMovement(Mission *mission, PedInstance *ped) {
    // Only a suspended action is resumed, which mirrors `suspendMovement`.
    MovementAction *current = ped->currentAction();
    if (current != nullptr && current->isSuspended()) {
        current->resume(mission, ped);
    }
}

} // namespace

// Single shot

ShootAction::ShootAction(const WorldPoint &aimed, WeaponInstance *item)
    : UseWeaponAction(kActTypeShoot), item_(item), aimedAt_(aimed) {}

void ShootAction::fillDamageDesc(PedInstance *ped, WeaponInstance *item, DamageToInflict &d) const {
    // Without weapon data, the damage fields keep their defaults and only owner, weapon and points
    // are set.
    const Weapon *weapon = item != nullptr ? item->getWeapon() : nullptr;
    if (weapon != nullptr) {
        d.dtype = weapon->damageKind();
        d.dvalue = weapon->damagePerShot();
        d.range = weapon->range();
    }
    d.owner = ped;
    d.weapon = item;
    d.aimedPt = aimedAt_;
    d.originPt = ped->worldPosition();
    // Shots leave from half the ped's height.
    d.originPt.z += ped->sizeZ() / 2;
    if (item != nullptr && item->isInstanceOf(Weapon::kWeaponTypeFlamer)) {
        // The flame leaves from the nozzle, ahead of the body.
        static constexpr int kNozzle[8][2] = {{0, 64},  {45, 45},   {64, 0},  {45, -45},
                                              {0, -64}, {-45, -45}, {-64, 0}, {-45, 45}};
        // A sector outside 0..7 leaves the flame origin at the body.
        const int sector = ped->getDiscreteDirection(8);
        if (sector >= 0 && sector < 8) {
            d.originPt.x += kNozzle[sector][0];
            d.originPt.y += kNozzle[sector][1];
        }
    }
}

void ShootAction::releaseOwner() {
    // The ped is reached through the item, and the current mission is fetched, because `stop` is
    // given neither.
    PedInstance *owner = item_ != nullptr ? item_->owner() : nullptr;
    if (owner != nullptr) {
        owner->leaveState(kPedActionStateShootRequest);
        resumeMovement(MissionManager::currentMission(), owner);
    }
}

void ShootAction::coolDown(PedInstance *ped) {
    timer_.start(timeBetweenShots(ped, item_));
    status_ = kActStatusCoolDown;
}

bool ShootAction::execute(unsigned int elapsedMs, Mission *mission, PedInstance *ped) {
    // A ped that can no longer shoot stops the action, and false is returned for this tick.
    if (cannotShoot(ped)) {
        stop();
        return false;
    }
    // The shot goes off on the first tick, before the pose wait. Its aim already carries the
    // spread added in `addActionShootAt`.
    if (status_ == kActStatusNotStarted) {
        suspendMovement(ped);
        ped->setDirectionTowardPosition(aimedAt_);
        DamageToInflict d;
        fillDamageDesc(ped, item_, d);
        if (item_ != nullptr) {
            item_->playSound();
            item_->fire(mission, d, elapsedMs);
        }
        ped->goToState(kPedActionStateShootRequest, false);
        setWaitingFor(kShootPoseTime);
    }
    if (status_ == kActStatusWaiting) {
        // Returns early while the pose timer has time left.
        if (!waitTimer_.advance(elapsedMs)) {
            return true;
        }
        status_ = kActStatusRunning;
    }
    if (status_ == kActStatusRunning) {
        ped->leaveState(kPedActionStateShootRequest);
        resumeMovement(mission, ped);
        coolDown(ped);
        // The tick that ended the pose does not count toward the cool-down.
        return true;
    }
    if (status_ == kActStatusCoolDown && timer_.advance(elapsedMs)) {
        status_ = kActStatusSucceeded;
    }
    return true;
}

void ShootAction::stop() {
    // Stopping a finished action changes nothing.
    if (isFinished()) {
        return;
    }
    releaseOwner();
    switch (status_) {
    // Once a shot has gone, stopping still leaves the action in cool-down for the weapon's time.
    case kActStatusRunning:
    case kActStatusWaiting:
        // The shot has gone: the weapon still needs its time.
        coolDown(item_ != nullptr ? item_->owner() : nullptr);
        break;
    // Nothing was fired, so the action ends at once.
    case kActStatusNotStarted:
    case kActStatusSuspended:
        status_ = kActStatusSucceeded;
        break;
    default:
        break;
    }
}

// Burst

bool AutomaticShootAction::execute(unsigned int elapsedMs, Mission *mission, PedInstance *ped) {
    if (cannotShoot(ped)) {
        stop();
        return false;
    }
    if (status_ == kActStatusNotStarted) {
        status_ = kActStatusRunning;
        ped->goToState(kPedActionStateShootRequest, false);
        // A ped standing still has no walk to suspend.
        if (!ped->path().empty()) {
            suspendMovement(ped);
        }
        fireRateAcc_ = 0;
        // The first burst shot fires on the starting tick without waiting for the rate.
        firstTick_ = true;
    }
    if (status_ == kActStatusCoolDown) {
        if (timer_.advance(elapsedMs)) {
            status_ = kActStatusSucceeded;
        }
        return true;
    }
    if (status_ != kActStatusRunning) {
        return true;
    }
    // When the ammo runs out, the action stops and succeeds. True is still returned, because this
    // tick ran normally.
    if (item_ == nullptr || !item_->hasAmmo()) {
        stop();
        return true;
    }
    if (!firstTick_) {
        // With a rate of 100 and 60 ms ticks, the second tick reaches 120, fires, and keeps 20.
        fireRateAcc_ += elapsedMs;
        const int rate = item_->getWeapon()->autoFireRate();
        if (rate > 0) {
            const auto r = static_cast<uint32_t>(rate);
            if (fireRateAcc_ < r) {
                return true;
            }
            // Never more than one period held over, so no double shots.
            fireRateAcc_ = std::min(r - 1, fireRateAcc_ - r);
        } else {
            // A rate of zero or less fires on every tick.
            fireRateAcc_ = 0;
        }
    }
    firstTick_ = false;
    ped->setDirectionTowardPosition(aimedAt_);
    DamageToInflict d;
    fillDamageDesc(ped, item_, d);
    // Weapons with one impact per shot get a fresh spread for each shot. Multi-impact weapons keep
    // the action's single spread point.
    if (item_->getWeapon()->impactsPerShot() <= 1) {
        ped->adjustAimedPtWithRangeAndAccuracy(item_->getWeapon(), &d.aimedPt);
    }
    item_->playSound();
    item_->fire(mission, d, elapsedMs);
    return true;
}

void AutomaticShootAction::stop() {
    if (isFinished()) {
        return;
    }
    // A burst ends at once, with no cool-down.
    releaseOwner();
    status_ = kActStatusSucceeded;
}

// Medikit and shields

UseMedikitAction::UseMedikitAction(WeaponInstance *item)
    : UseWeaponAction(kActTypeOther), item_(item) {}

bool UseMedikitAction::execute(unsigned int elapsedMs, Mission *mission, PedInstance *ped) {
    if (status_ == kActStatusNotStarted) {
        // The cool-down is started before the type check, so a failed action also carries a
        // started timer.
        timer_.start(timeBetweenShots(ped, item_));
        status_ = kActStatusCoolDown;
        if (item_ == nullptr || !item_->isInstanceOf(Weapon::kWeaponTypeMediKit)) {
            status_ = kActStatusFailed;
            return false;
        }
        DamageToInflict d;
        // The medikit's fire gets a damage description with only its owner set.
        d.owner = ped;
        item_->playSound();
        item_->fire(mission, d, elapsedMs);
        return true;
    }
    if (status_ == kActStatusCoolDown && timer_.advance(elapsedMs)) {
        status_ = kActStatusSucceeded;
    }
    return true;
}

UseEnergyShieldAction::UseEnergyShieldAction(WeaponInstance *item)
    : UseWeaponAction(kActTypeOther), item_(item) {}

bool UseEnergyShieldAction::execute(unsigned int elapsedMs, Mission * /*mission*/,
                                    PedInstance *ped) {
    if (status_ == kActStatusNotStarted) {
        // Energy and clone shields are accepted; any other item fails the action on its first
        // tick.
        if (item_ == nullptr || !(item_->isInstanceOf(Weapon::kWeaponTypeEnergyShield) ||
                                  item_->isInstanceOf(Weapon::kWeaponTypeCloneShield))) {
            status_ = kActStatusFailed;
            return false;
        }
        status_ = kActStatusRunning;
        item_->activate();
        return true;
    }
    if (status_ != kActStatusRunning) {
        return true;
    }
    // The shield runs while it stays selected and ends when its ammo is gone. Switching to another
    // weapon deactivates it.
    if (ped->selectedWeapon() == item_) {
        item_->animate(elapsedMs);
        if (!item_->hasAmmo()) {
            status_ = kActStatusSucceeded;
        }
    } else {
        item_->deactivate();
        status_ = kActStatusSucceeded;
    }
    return true;
}

void UseEnergyShieldAction::stop() {
    // Only a running shield needs deactivating. Other states are left unchanged.
    if (status_ == kActStatusRunning) {
        item_->deactivate();
        status_ = kActStatusSucceeded;
    }
}

// The ped's factories

uint8_t PedInstance::addActionShootAt(const WorldPoint &aimed) {
    WeaponInstance *item = selectedWeapon();
    // Returns 0 and queues nothing when no shooting weapon is selected or a new weapon action
    // cannot be added.
    if (item == nullptr || !item->canShoot() || !canAddUseWeaponAction(nullptr)) {
        return 0;
    }
    WorldPoint spread = aimed;
    // The spread is drawn once here and kept for the whole action.
    adjustAimedPtWithRangeAndAccuracy(item->getWeapon(), &spread);
    const bool automatic = item->hasFlag(Weapon::kFlagAutomatic);
    if (automatic) {
        setUseWeaponAction(new AutomaticShootAction(spread, item));
    } else {
        setUseWeaponAction(new ShootAction(spread, item));
    }
    // Followers aim for themselves, at the point as it was given.
    for (PedInstance *follower : persuadedPeds_) {
        // Each persuaded follower gets the unspread point and draws its own spread.
        follower->addActionShootAt(aimed);
    }
    // 1 means a burst was queued; 2 means a single shot.
    return automatic ? 1 : 2;
}

void PedInstance::addActionUseMedikit(WeaponInstance *item) {
    setUseWeaponAction(new UseMedikitAction(item));
}

void PedInstance::addActionUseEnergyShield(WeaponInstance *item) {
    setUseWeaponAction(new UseEnergyShieldAction(item));
}

} // namespace cx_knl
