/*
 * Builds and runs a ped's bodily reaction to damage. insertHitAction picks one HitAction subclass
 * from who dealt the damage and its type, and puts it in front of the ped's current action.
 * HitAction::execute drives the shared lifecycle: not started, then running after doStart, then an
 * optional timed wait on waitTimer_, then doExecute on each tick until setSucceeded. Each subclass
 * applies the damage in doStart or doExecute and decides death there. RecoilHitAction overrides
 * execute to add a push away from the damage origin that can carry the ped over a void, tested by
 * isPedOverVoidSurface; WalkBurnHitAction either flinches or walks the ped burning through timed
 * dying stages.
 */
#include "kernel/peds/hit_actions.h"

#include <algorithm>
#include <cstdlib>

#include "engine/sound_manager.h"
#include "kernel/missions/mission.h"
#include "kernel/missions/mod.h"
#include "kernel/peds/ped_instance.h"

namespace cx_knl {

namespace {

// With no sound manager the call does nothing, so hit reactions also run where no sound is set up.
void playSound(unsigned long id) {
    if (cx_eng::SoundManager *sounds = cx_eng::SoundManager::singletonIfAny()) {
        sounds->play(id);
    }
}

// True only for a player agent while the shared player-invulnerability flag is set; such agents
// skip void falls and death in the recoil and burning reactions.
bool isInvulnerableAgent(const PedInstance *ped) {
    return ped->isOurAgent() != 0 && PedInstance::player_invulnerable_;
}

// Gives -1 when the ped has no chest mod, so insertHitAction's version comparison never matches.
int chestVersion(const PedInstance *ped) {
    const Mod *chest = ped->slot(Mod::kModTypeChest);
    return chest == nullptr ? -1 : static_cast<int>(chest->version());
}

} // namespace

HitAction::HitAction(const DamageToInflict &d) : MovementAction(kActTypeHit, true, false) {
    targetState_ = kPedActionStateHit;
    // The whole record: handleDeath tells an air strike's kill by the flag.
    damage_ = d;
    // Only the stored copy has its range zeroed; the caller's record keeps its own.
    damage_.range = 0.0;
}

// Called at start and again before each reaction resolves, so no weapon use carries on into the
// ped's death or recovery.
void HitAction::disarm(PedInstance *ped) {
    ped->stopShooting();
    ped->destroyUseWeaponAction();
}

// Refusing suspension keeps a queued reaction from being paused by another action.
bool HitAction::suspend(PedInstance * /*ped*/) {
    return false;
}

// Subclasses with no setup, such as FallDeadHitAction, keep this empty start and so reach
// doExecute on their first tick.
void HitAction::doStart(Mission * /*mission*/, PedInstance * /*ped*/) {}

bool HitAction::execute(unsigned int elapsedMs, Mission *mission, PedInstance *ped) {
    // A ped already at zero health ends the action at once, before doStart, and false is returned
    // on that path only.
    if (status_ == kActStatusNotStarted) {
        // Whatever killed the ped meanwhile has already seen to its death.
        if (ped->health() <= 0) {
            setSucceeded();
            return false;
        }
        // Status is set to running before doStart so that a doStart calling setWaitingFor or
        // setSucceeded can override it.
        status_ = kActStatusRunning;
        disarm(ped);
        doStart(mission, ped);
        ped->goToState(kPedActionStateHit, false);
        // If doStart left the action waiting, as the laser and persuasion starts do with 1000 ms,
        // the first tick ends here; if still running, doExecute runs in this same tick.
        if (status_ != kActStatusRunning) {
            return true;
        }
    }
    if (status_ == kActStatusWaiting) {
        // When the timer reports the wait over, running resumes and doExecute runs in this same
        // tick rather than the next one.
        if (!waitTimer_.advance(elapsedMs)) {
            return true;
        }
        status_ = kActStatusRunning;
    }
    if (status_ == kActStatusRunning) {
        doExecute(elapsedMs, mission, ped);
    }
    return true;
}

// Resolves in a single tick: full damage, then death or recovery, then success.
bool FallDeadHitAction::doExecute(unsigned int /*elapsedMs*/, Mission * /*mission*/,
                                  PedInstance *ped) {
    disarm(ped);
    ped->takeDamage(damage_);
    if (ped->health() <= 0) {
        ped->handleDeath(damage_);
    } else {
        ped->leaveState(kPedActionStateHit);
    }
    setSucceeded();
    return true;
}

// Damage lands at the start so the animation can show the outcome: health below 1 vaporises,
// anything else plays the hit animation. The 1000 ms wait then delays the death handling in
// doExecute.
void LaserHitAction::doStart(Mission * /*mission*/, PedInstance *ped) {
    disarm(ped);
    ped->goToState(kPedActionStateHit, false);
    ped->setDirectionTowardPosition(damage_.originPt);
    ped->takeDamage(damage_);
    if (ped->health() < 1) {
        ped->playVaporizeAnimation();
    } else {
        ped->playHitAnimation();
    }
    setWaitingFor(1000);
}

bool LaserHitAction::doExecute(unsigned int /*elapsedMs*/, Mission * /*mission*/,
                               PedInstance *ped) {
    disarm(ped);
    // Health is read again after the wait; nothing here applies damage a second time.
    if (ped->health() <= 0) {
        ped->handleDeath(damage_);
    } else {
        ped->leaveState(kPedActionStateHit);
    }
    setSucceeded();
    return true;
}

PersuadedHitAction::PersuadedHitAction(const DamageToInflict &d) : HitAction(d) {
    // Unlike the other hit reactions, this one asks for a notification when it ends.
    notifyOnEnd_ = 1;
}

void PersuadedHitAction::doStart(Mission * /*mission*/, PedInstance *ped) {
    ped->goToState(kPedActionStateHit, false);
    ped->playPersuadedAnimation();
    playSound(kPersuadedSound);
    // The owner counts only when it is really a PedInstance, and handlePersuadedBy runs only for a
    // ped with no persuader yet, so an earlier persuader is kept. No damage is applied by this
    // reaction.
    auto *owner = dynamic_cast<PedInstance *>(damage_.owner);
    if (owner != nullptr && ped->persuader() == nullptr) {
        ped->handlePersuadedBy(owner);
    }
    setWaitingFor(1000);
}

bool PersuadedHitAction::doExecute(unsigned int /*elapsedMs*/, Mission * /*mission*/,
                                   PedInstance *ped) {
    ped->leaveState(kPedActionStateHit);
    setSucceeded();
    return true;
}

// Recoil

void RecoilHitAction::applyOnce(PedInstance *ped) {
    // doStart, doExecute and onAdditionalHit all call this, and the flag makes the first damage
    // record count exactly once.
    if (damageApplied_ == 0) {
        damageApplied_ = 1;
        ped->takeDamage(damage_);
    }
}

void RecoilHitAction::doStart(Mission * /*mission*/, PedInstance *ped) {
    disarm(ped);
    ped->goToState(kPedActionStateHit, false);
    applyOnce(ped);
    ped->setDirectionTowardPosition(damage_.originPt);
    // The move record starts fresh for each push, with obstacle turning and the defined-cell
    // restriction both off.
    moveRecord_.reset();
    moveRecord_.turnAtObstacles = 0;
    moveRecord_.keepToDefinedCells = 0;
    // The push covers kPushDistance, 288 units, spent over later ticks by push.
    pushLeft_ = kPushDistance;
    ped->playHitAnimation();
    phase_ = kPhasePushBack;
    // The animation ends the wait; the duration only marks it.
    setWaitingFor(1000);
}

void RecoilHitAction::fall(PedInstance *ped) {
    pushLeft_ = 0;
    // A started fall waits kVoidFallTime, 2500 ms, before doExecute calls handleVoidFall;
    // otherwise the fall is handled at once and the action ends.
    if (ped->startVoidFall()) {
        phase_ = kPhaseFalling;
        setWaitingFor(kVoidFallTime);
    } else {
        ped->handleVoidFall();
        setSucceeded();
    }
}

void RecoilHitAction::push(unsigned int elapsedMs, Mission *mission, PedInstance *ped) {
    const WorldPoint at = ped->worldPosition();
    int dir = 0;
    // The push direction points from the damage origin toward the ped, away from the shooter.
    const int dx = at.x - damage_.originPt.x;
    const int dy = at.y - damage_.originPt.y;
    if (dx == 0 && dy == 0) {
        // On the origin itself the ped is pushed opposite its facing: facing 200 gives (200 + 128)
        // % 256 = 72.
        dir = (ped->direction() + 128) % 256;
    } else {
        ped->setDirection(dx, dy, &dir);
    }
    // Requested distance is elapsedMs clamped to at least 1 and at most what is left: 40 ms with
    // 288 left asks for 40, with 20 left asks for 20.
    const int step = std::min(std::max(static_cast<int>(elapsedMs), 1), pushLeft_);
    int moved = step;
    bool dropped = false;
    // Invulnerable agents may not be moved over a drop.
    const bool mayDrop = !isInvulnerableAgent(ped);
    // moved goes in as the requested distance and comes back as the distance covered; dropped
    // reports that the move went over a drop.
    ped->moveToDir(mission, elapsedMs, moveRecord_, dir, -1, -1, &moved, true, 1000, mayDrop,
                   &dropped);
    if (dropped) {
        overVoid_ = 1;
    }
    // A shorter move means the ped was blocked, so the push ends at once: step 40 with 12 moved
    // sets pushLeft_ to 0.
    if (moved < step) {
        pushLeft_ = 0;
    } else {
        pushLeft_ -= moved;
    }
    ped->setDirectionTowardPosition(damage_.originPt);
    // Once the push is spent after a drop, a ped with ground under it or an invulnerable agent
    // just clears the flag; any other falls.
    if (pushLeft_ <= 0 && overVoid_ != 0) {
        if (isInvulnerableAgent(ped) || !isPedOverVoidSurface(mission, ped)) {
            overVoid_ = 0;
        } else {
            fall(ped);
        }
    }
}

// Replaces the base execute so the push can run while the status is waiting; doStart itself puts
// the ped into the hit state.
bool RecoilHitAction::execute(unsigned int elapsedMs, Mission *mission, PedInstance *ped) {
    if (status_ == kActStatusNotStarted) {
        if (ped->health() <= 0) {
            setSucceeded();
            return false;
        }
        status_ = kActStatusRunning;
        doStart(mission, ped);
    }
    if (status_ != kActStatusRunning && status_ != kActStatusWaiting) {
        return true;
    }
    // While falling, the tick only advances the fall timer, and doExecute finishes the fall when
    // it runs out.
    if (phase_ == kPhaseFalling) {
        if (status_ == kActStatusWaiting && waitTimer_.advance(elapsedMs)) {
            status_ = kActStatusRunning;
        }
        if (status_ == kActStatusRunning) {
            doExecute(elapsedMs, mission, ped);
        }
        return true;
    }
    // While push distance is left, each tick only pushes; the wait timer is not advanced here,
    // matching doStart's note that the animation ends the wait.
    if (phase_ == kPhasePushBack && pushLeft_ > 0) {
        push(elapsedMs, mission, ped);
        return true;
    }
    if (status_ == kActStatusRunning) {
        doExecute(elapsedMs, mission, ped);
    }
    return true;
}

bool RecoilHitAction::doExecute(unsigned int /*elapsedMs*/, Mission *mission, PedInstance *ped) {
    // Phases set by fall and by the dying branch below are finished here after their waits.
    if (phase_ == kPhaseFalling) {
        ped->handleVoidFall();
        setSucceeded();
        return true;
    }
    if (phase_ == kPhaseDying) {
        disarm(ped);
        ped->handleDeath(damage_);
        setSucceeded();
        return true;
    }
    // Invulnerable agents skip both the void check and the death check and simply recover.
    applyOnce(ped);
    if (!isInvulnerableAgent(ped)) {
        if (overVoid_ != 0 && isPedOverVoidSurface(mission, ped)) {
            fall(ped);
            return true;
        }
        // A dead ped plays the dying animation and waits 1000 ms; the kPhaseDying branch above
        // then handles the death.
        if (ped->health() <= 0) {
            disarm(ped);
            ped->playDyingAnimation();
            phase_ = kPhaseDying;
            setWaitingFor(1000);
            return true;
        }
    }
    ped->leaveState(kPedActionStateHit);
    setSucceeded();
    return true;
}

void RecoilHitAction::onAdditionalHit(const DamageToInflict &d, PedInstance *ped) {
    // Hits arriving while dying or falling are ignored.
    if (phase_ != kPhasePushBack) {
        return;
    }
    disarm(ped);
    if (!ped->isState(kPedActionStateHit)) {
        ped->goToState(kPedActionStateHit, false);
    }
    // The pending first damage is applied before damage_ is replaced, so a hit of 3 followed by
    // one of 2 costs 5 health in total.
    applyOnce(ped);
    damage_ = d;
    ped->takeDamage(damage_);
    moveRecord_.reset();
    // The push restarts at full distance, directed away from the new hit's origin.
    pushLeft_ = kPushDistance;
    ped->setDirectionTowardPosition(damage_.originPt);
    ped->playHitAnimation();
    phase_ = kPhasePushBack;
    setWaitingFor(1000);
}

// Burning

void WalkBurnHitAction::doStart(Mission * /*mission*/, PedInstance *ped) {
    // Health before the hit is kept so a killing burn can be undone until the burn runs out.
    const int before = ped->health();
    ped->takeDamage(damage_);
    if (ped->health() > 0) {
        // A survivor only flinches for kFlinchTime, 150 ms, counted in doExecute.
        hitOnly_ = 1;
        duration_ = kFlinchTime;
        ped->goToState(kPedActionStateHit, false);
        ped->playHitAnimation();
        return;
    }
    // It lives on while it burns; the burn itself kills it.
    ped->setHealth(std::clamp(before, -1, 255));
    // Health is restored clamped to -1..255: a ped at 8 hit for 20 drops to -12 and is set back to
    // 8.
    duration_ = kTimeToWalkBurning;
    ped->goToState(kPedActionStateHit, false);
    ped->deselectWeapon();
    moveRecord_.reset();
    moveRecord_.turnAtObstacles = 0;
    moveRecord_.keepToDefinedCells = 1;
    walked_ = 0;
    // Each burning ped walks in a random direction from 0 to 255.
    walkDir_ = std::rand() % 256;
    ped->setSpeed(ped->applySpeedModifier(ped->baseSpeed()));
    ped->playWalkBurnAnimation();
    playSound(kScreamSound);
    // Clearing screamed_ allows a second scream once kDeathScreamDelay, 3000 ms, of burning has
    // passed.
    screamed_ = 0;
    burning_ = 0;
    elapsed_ = 0;
    phase_ = kPhaseWalking;
}

bool WalkBurnHitAction::doExecute(unsigned int elapsedMs, Mission *mission, PedInstance *ped) {
    // The flinch ends on the first tick where the total time is strictly above 150 ms.
    if (hitOnly_ != 0) {
        elapsed_ += elapsedMs;
        if (elapsed_ > duration_) {
            ped->leaveState(kPedActionStateHit);
            setSucceeded();
        }
        return true;
    }
    switch (phase_) {
    case kPhaseWalking: {
        int distance = 0;
        // The burning walk uses the ped's own speed and keeps to defined cells; the distance
        // covered adds up in walked_.
        ped->moveToDir(mission, elapsedMs, moveRecord_, walkDir_, -1, -1, &distance, true,
                       ped->speed(), true, nullptr);
        walked_ += distance;
        burning_ += elapsedMs;
        if (burning_ >= kDeathScreamDelay && screamed_ == 0) {
            screamed_ = 1;
            playSound(kScreamSound);
        }
        elapsed_ += elapsedMs;
        // After more than 6000 ms, an invulnerable agent recovers; any other ped is set to zero
        // health and starts the dying stage.
        if (elapsed_ > duration_) {
            if (isInvulnerableAgent(ped)) {
                ped->leaveState(kPedActionStateHit);
                setSucceeded();
                return true;
            }
            ped->setHealth(0);
            phase_ = kPhaseDying;
            ped->playDyingBurnAnimation();
            setWaitingFor(kBurnStageTime);
        }
        break;
    }
    // Each stage follows a 1000 ms wait run by the base execute: dying, then smoke, then
    // handleDeath, about 8 s after the ped caught fire.
    case kPhaseDying:
        phase_ = kPhaseDead;
        ped->playSmokeBurnAnimation();
        setWaitingFor(kBurnStageTime);
        break;
    default:
        ped->handleDeath(damage_);
        setSucceeded();
        break;
    }
    return true;
}

bool isPedOverVoidSurface(Mission *mission, PedInstance *ped) {
    // A missing mission or ped counts as not over a void.
    if (mission == nullptr || ped == nullptr) {
        return false;
    }
    const int x = ped->tileX();
    const int y = ped->tileY();
    const int z = ped->tileZ();
    // Below the lowest level there is nothing to stand on.
    if (z < 1) {
        return true;
    }
    // A non-zero surface on the ped's own tile means it stands on something.
    if (mission->surfaceAt(x, y, z) != 0) {
        return false;
    }
    const SurfaceType below = mission->surfaceAt(x, y, z - 1);
    // Only the listed codes for the tile below count as ground: four separate codes and the range
    // 1 to 4; any other value, 0 included, is a void.
    const bool flat = below == 5 || below == 6 || below == 17 || below == 18;
    const bool slope = below >= 1 && below <= 4;
    return !flat && !slope;
}

void PedInstance::insertHitAction(DamageToInflict &d) {
    // Shooting stops even when no reaction is made for the damage type.
    stopShooting();
    destroyUseWeaponAction();
    HitAction *reaction = nullptr;
    // Damage the ped dealt itself: a bullet drops it on the spot, anything else burns it.
    if (d.owner == this) {
        if (d.dtype == kDmgTypeBullet) {
            reaction = new FallDeadHitAction(d);
        } else {
            reaction = new WalkBurnHitAction(d);
        }
    } else {
        switch (d.dtype) {
        case kDmgTypeExplosion: {
            const int chest = chestVersion(this);
            // An explosion pushes the ped back when it comes from an air strike or the ped wears a
            // version 2 or 3 chest mod; otherwise it burns.
            if (d.fromAirStrike != 0 || chest == Mod::kModVersion2 || chest == Mod::kModVersion3) {
                reaction = new RecoilHitAction(d);
            } else {
                reaction = new WalkBurnHitAction(d);
            }
            break;
        }
        case kDmgTypeBullet:
        case kDmgTypeCrush:
            reaction = new RecoilHitAction(d);
            break;
        case kDmgTypeLaser:
            reaction = new LaserHitAction(d);
            break;
        case kDmgTypePersuade:
            reaction = new PersuadedHitAction(d);
            break;
        case kDmgTypeBurn:
            reaction = new WalkBurnHitAction(d);
            break;
        default:
            // An unknown damage type queues no reaction.
            return;
        }
    }
    putInFrontOfCurrent(reaction);
}

} // namespace cx_knl
