#include "kernel/peds/wait_actions.h"

#include "kernel/peds/ped_instance.h"
#include "kernel/world/explosion.h"
#include "kernel/world/world_point.h"
#include "utils/event_manager.h"

namespace cx_knl {

namespace {

void stopPed(PedInstance *ped) {
    ped->path().clear();
    ped->setSpeed(0);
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
        const TilePoint at = position_.tx == 0 && position_.ty == 0 ? ped->position() : position_;
        Explosion::createExplosion(mission, ped, WorldPoint(at), kRange, kDamage);
    }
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
    if (warned_ == 0 && ped->type() == PedInstance::kPedTypePolice && target_->isOurAgent() &&
        ped->persuader() == nullptr) {
        EventManager::fire<PoliceWarningEmittedEvent>(0);
        warned_ = 1;
    }
}

} // namespace cx_knl
