/*
 * Civilian and criminal reactions to armed peds and hits. PanicComponent starts disabled, wakes on
 * a hit or an armed ped, and every checkPeriod_ flees the nearest armed ped, calming down once its
 * threat is down, out of kDistanceToRun or without a shooting weapon; its state_ is 1 while
 * fleeing and 0 when calm. CriminalBehaviourComponent answers a hit by shooting back (state 1)
 * when it has ammo, else by fleeing (state 2), and returns to its script once the attacker is down
 * or far. Both use the chains from behaviour_tools and hear kBehvEvtActionEnded when a flight's
 * walk stops.
 */
#include "kernel/peds/city_behaviours.h"

#include "kernel/missions/mission.h"
#include "kernel/missions/mission_manager.h"
#include "kernel/peds/action_markers.h"
#include "kernel/peds/behaviour_tools.h"
#include "kernel/peds/ped_instance.h"
#include "kernel/world/damage_to_inflict.h"
#include "kernel/world/weapon.h"
#include "kernel/world/weapon_instance.h"

namespace cx_knl {

namespace {

// An attacking criminal keeps at it up to here; past it, it lets go.
constexpr int kCriminalAttackRange = 3200;

bool isAliveAndWell(const PedInstance *ped) {
    return ped != nullptr && ped->health() > 0 && !ped->isDying();
}

bool cityHoldsShootingWeapon(const PedInstance *ped) {
    const WeaponInstance *selected = ped->selectedWeapon();
    return selected != nullptr && selected->getWeapon() != nullptr && selected->canShoot();
}

bool cityHoldsLoadedShootingWeapon(const PedInstance *ped) {
    return cityHoldsShootingWeapon(ped) && ped->selectedWeapon()->ammoRemaining() > 0;
}

// The ped that owns the hit, when it is one other than `self` and still up.
PedInstance *attackerOf(const Behaviour::BehaviourEvent &event) {
    // A hit carries its DamageToInflict as data; an owner that is not a ped casts to null and
    // yields no attacker.
    const auto *damage = static_cast<const DamageToInflict *>(event.data);
    if (damage == nullptr || damage->owner == nullptr) {
        return nullptr;
    }
    auto *attacker = dynamic_cast<PedInstance *>(damage->owner);
    if (attacker == event.ped || !isAliveAndWell(attacker)) {
        return nullptr;
    }
    return attacker;
}

// Peds that follow someone else's lead or a script of their own do not
// panic.
bool isImmuneToPanic(const PedInstance *ped) {
    return ped->isPersuaded() || !ped->scriptedRecords().empty() || ped->inVehicle() != nullptr ||
           ped->isEnteringVehicle() || ped->persuader() != nullptr;
}

} // namespace

// PanicComponent

PanicComponent::PanicComponent() {
    // A civilian does nothing until an event wakes it.
    enabled_ = 0;
}

void PanicComponent::execute(const Behaviour::BehaviourParam &param) {
    PedInstance *ped = param.ped;
    // A fleeing ped that becomes immune, for instance persuaded or in a vehicle, stops running at
    // once.
    if (isImmuneToPanic(ped)) {
        if (state_ == 1) {
            calmDown(ped);
        }
        return;
    }
    checkElapsed_ += static_cast<int>(param.elapsed);
    // The check runs only once the sum is strictly past checkPeriod_; calmDown presets it to the
    // period, so the next tick with any elapsed time checks at once.
    if (checkElapsed_ <= checkPeriod_) {
        return;
    }
    checkElapsed_ = 0;
    // A nearby armed ped takes priority over the remembered threat, and becomes the new one.
    if (PedInstance *armed = findNearbyArmedPed(param.mission, ped, kScoutDistance)) {
        fleeFrom(ped, param.mission, armed);
        return;
    }
    if (state_ != 1) {
        return;
    }
    // The remembered threat keeps the ped running only while it is alive, holds a shooting weapon
    // and stays within kDistanceToRun.
    if (isAliveAndWell(threat_) && cityHoldsShootingWeapon(threat_) &&
        ped->isCloseTo(threat_, kDistanceToRun)) {
        fleeFrom(ped, param.mission, threat_);
    } else {
        calmDown(ped);
    }
}

void PanicComponent::fleeFrom(PedInstance *ped, Mission *mission, PedInstance *threat) {
    // Stored even when the course is kept, so later checks follow the newest threat.
    threat_ = threat;
    // A ped already running away keeps its course.
    if (state_ == 1 && ped->altActions() != nullptr && !isHeadingTowardThreat(ped, threat)) {
        return;
    }
    startFleeFromThreat(ped, mission, threat);
    state_ = 1;
}

void PanicComponent::calmDown(PedInstance *ped) {
    threat_ = nullptr;
    calmedDown_ = 1;
    state_ = 0;
    // Presetting the counter to the period makes the very next execute check again instead of
    // waiting a full period.
    checkElapsed_ = checkPeriod_;
    ped->cancelAltActions();
}

void PanicComponent::runAway(PedInstance *ped, Mission *mission) {
    // Uses the stored threat_; with none, startFleeFromThreat returns without moving the ped.
    startFleeFromThreat(ped, mission, threat_);
}

void PanicComponent::handleBehaviourEvent(const Behaviour::BehaviourEvent &event) {
    PedInstance *ped = event.ped;
    if (isImmuneToPanic(ped)) {
        return;
    }
    Mission *mission = MissionManager::currentMission();
    switch (event.type) {
    case Behaviour::kBehvEvtHit: {
        // The hit wakes polling even when no threat is found below.
        enabled_ = 1;
        if (mission == nullptr) {
            break;
        }
        PedInstance *threat = findNearbyArmedPed(mission, ped, kScoutDistance);
        if (threat == nullptr) {
            // The attacker serves when no armed ped is within the scouting radius.
            threat = attackerOf(event);
        }
        if (threat != nullptr) {
            fleeFrom(ped, mission, threat);
        }
        break;
    }
    case Behaviour::kBehvEvtPedArmed:
        // Only a sleeping component is reset; one already fleeing keeps its state.
        if (enabled_ == 0) {
            enabled_ = 1;
            state_ = 0;
        }
        break;
    case Behaviour::kBehvEvtPedDisarmed:
        // It sleeps again only when no armed ped is left anywhere in the mission.
        if (mission != nullptr && mission->armedPeds().empty()) {
            calmDown(ped);
            enabled_ = 0;
        }
        break;
    case Behaviour::kBehvEvtActionEnded: {
        PedInstance *armed =
            mission != nullptr ? findNearbyArmedPed(mission, ped, kScoutDistance) : nullptr;
        if (armed != nullptr) {
            // The flight is over: start another whichever way the ped faces.
            threat_ = armed;
            startFleeFromThreat(ped, mission, armed);
            state_ = 1;
        } else {
            // With no armed ped near, the ped calms down even if threat_ was still set.
            calmDown(ped);
        }
        break;
    }
    default:
        break;
    }
}

// CriminalBehaviourComponent

void CriminalBehaviourComponent::engageAttacker(PedInstance *ped, PedInstance *attacker,
                                                Mission *mission) {
    attacker_ = attacker;
    // Having any loaded weapon decides fight over flight; one held but not loaded and shooting is
    // swapped for the best.
    if (ped->getBestRankedWeaponWithAmmo() != nullptr) {
        if (!cityHoldsLoadedShootingWeapon(ped)) {
            ped->selectShootingWeaponWithAmmo();
        }
        state_ = 1;
        setupFollowAndShootAltActions(ped, attacker, true);
        return;
    }
    ped->stopShooting();
    ped->deselectWeapon();
    // A follow-and-shoot chain left from an earlier fight would otherwise be
    // taken up as the flight, retrying its shots every tick.
    ped->cancelAltActions();
    state_ = 2;
    // Presetting the counter makes the first state-2 execute check the attacker at once.
    checkElapsed_ = checkPeriod_;
    startFleeFromThreat(ped, mission, attacker);
}

void CriminalBehaviourComponent::calmDown(PedInstance *ped) {
    attacker_ = nullptr;
    state_ = 0;
    checkElapsed_ = checkPeriod_;
    ped->stopShooting();
    ped->clearDestination();
    ped->deselectWeapon();
    ped->cancelAltActions();
    if (!runsDefaultChain(ped)) {
        ped->setCurrentActionWithSource(Action::kActionSourceDefault);
    }
}

void CriminalBehaviourComponent::execute(const Behaviour::BehaviourParam &param) {
    PedInstance *ped = param.ped;
    // A persuaded criminal follows its persuader and ignores its own fight.
    if (ped->persuader() != nullptr) {
        return;
    }
    // Fleeing is checked once per checkPeriod_: it ends when the attacker is down or beyond
    // kDistanceToRun, and restarts when the chain is gone or the ped heads back toward the
    // attacker.
    if (state_ == 2) {
        checkElapsed_ += static_cast<int>(param.elapsed);
        if (checkElapsed_ <= checkPeriod_) {
            return;
        }
        checkElapsed_ = 0;
        if (!isAliveAndWell(attacker_) ||
            !ped->isCloseTo(attacker_, PanicComponent::kDistanceToRun)) {
            calmDown(ped);
        } else if (ped->altActions() == nullptr || isHeadingTowardThreat(ped, attacker_)) {
            startFleeFromThreat(ped, param.mission, attacker_);
        }
        return;
    }
    if (state_ != 1) {
        return;
    }
    // Fighting is checked every tick, against the wider kCriminalAttackRange.
    if (!isAliveAndWell(attacker_) || !ped->isCloseTo(attacker_, kCriminalAttackRange)) {
        calmDown(ped);
        return;
    }
    if (!cityHoldsLoadedShootingWeapon(ped)) {
        ped->selectShootingWeaponWithAmmo();
    }
    // Out of loaded weapons mid-fight, it switches to flight exactly as engageAttacker does
    // without ammo.
    if (!cityHoldsLoadedShootingWeapon(ped)) {
        ped->stopShooting();
        ped->deselectWeapon();
        ped->cancelAltActions();
        state_ = 2;
        checkElapsed_ = checkPeriod_;
        startFleeFromThreat(ped, param.mission, attacker_);
    }
}

void CriminalBehaviourComponent::handleBehaviourEvent(const Behaviour::BehaviourEvent &event) {
    PedInstance *ped = event.ped;
    if (ped->persuader() != nullptr) {
        return;
    }
    switch (event.type) {
    case Behaviour::kBehvEvtActionEnded:
        // Only a fleeing criminal reacts to the end of its walk.
        if (state_ != 2) {
            break;
        }
        if (isAliveAndWell(attacker_) &&
            ped->isCloseTo(attacker_, PanicComponent::kDistanceToRun)) {
            startFleeFromThreat(ped, MissionManager::currentMission(), attacker_);
        } else {
            calmDown(ped);
        }
        break;
    case Behaviour::kBehvEvtHit:
        // Every hit by another live ped re-engages, even mid-flight, so weapons are weighed again.
        if (PedInstance *attacker = attackerOf(event)) {
            engageAttacker(ped, attacker, MissionManager::currentMission());
        }
        break;
    default:
        break;
    }
}

} // namespace cx_knl
