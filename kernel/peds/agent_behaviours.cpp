/*
 * Drives the automatic behaviour of agents and of the peds they persuade, one component per
 * concern, each fed ticks through execute and events through handleBehaviourEvent. The common
 * agent component heals peds that have a chest mod and scans the mission for hostile peds. It
 * checks for a clear shooting line, waits a reaction delay and then queues a shot, switching
 * weapons when the selected one cannot answer a threat or has run dry. The persuader component,
 * switched on and off by selection events, sends a persuade hit to non-squad peds its owner can
 * persuade. The persuaded component keeps its ped following the persuader, mirrors the persuader's
 * armed state and fetches loaded weapons lying nearby.
 */
#include "kernel/peds/agent_behaviours.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "kernel/missions/mission.h"
#include "kernel/missions/weapon_manager.h"
#include "kernel/peds/action_markers.h"
#include "kernel/peds/item_actions.h"
#include "kernel/peds/ped_instance.h"
#include "kernel/peds/walk_actions.h"
#include "kernel/world/damage_to_inflict.h"
#include "kernel/world/squad.h"
#include "kernel/world/vehicle.h"
#include "kernel/world/weapon_instance.h"

namespace cx_knl {

namespace {

bool isLoadedShootingWeapon(const WeaponInstance *item) {
    return item != nullptr && item->canShoot() && item->hasAmmo();
}

// Ran dry: only items that use ammunition ever do.
bool isEmpty(const WeaponInstance *item) {
    return item != nullptr && item->usesAmmo() && item->ammoRemaining() == 0;
}

int weaponRange(const WeaponInstance *item) {
    // Zero when there is no weapon or no weapon data, so range tests then pass only at distance
    // zero.
    return item != nullptr && item->getWeapon() != nullptr ? item->getWeapon()->range() : 0;
}

WorldPoint midHeight(const PedInstance *ped) {
    // Aiming and line checks start from half the ped's height rather than its feet.
    WorldPoint p = ped->worldPosition();
    p.z += ped->sizeZ() / 2;
    return p;
}

double length(const WorldPoint &a, const WorldPoint &b) {
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    const double dz = b.z - a.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

bool isDown(const PedInstance *ped) {
    // A ped reeling from a hit counts as down, like a dead or dying one.
    return ped->health() <= 0 || ped->isDying() || ped->isState(kPedActionStateHit);
}

} // namespace

// --- CommonAgentBehaviourComponent ---

CommonAgentBehaviourComponent::CommonAgentBehaviourComponent(const PedInstance *ped) {
    const Mod *chest = ped != nullptr ? ped->slot(Mod::kModTypeChest) : nullptr;
    if (chest != nullptr) {
        // Chest versions are clamped to 0..2 to index the table; without a chest, the period keeps
        // its default.
        regenerationPeriod_ = kRegenerationPeriods[std::clamp<int>(chest->version(), 0, 2)];
    }
}

int CommonAgentBehaviourComponent::reactionDelayFor(const PedInstance *ped) {
    // In whole steps so that the brain's tenths truncate as exact values.
    const int slowness = std::clamp(100 - static_cast<int>(ped->intelligence().amount()), 0, 40);
    int brainTenths = 10;
    if (const Mod *brain = ped->slot(Mod::kModTypeBrain)) {
        brainTenths = std::max(10 - (static_cast<int>(brain->version()) + 1), 3);
    }
    // Example: intelligence 80 gives slowness 20, and a brain of version 1 gives 10 - 2 = 8
    // tenths, so the delay is 20 * kMaxReactionDelay * 8 / 400, which is 0.4 of the maximum.
    // Intelligence 60 or less with no brain gives the full maximum, and 100 or more gives zero.
    // Brains from version 6 up stay at 3 tenths.
    return slowness * kMaxReactionDelay * brainTenths / (40 * 10);
}

void CommonAgentBehaviourComponent::clearDelay() {
    reactionDelay_ = 0;
    delaySet_ = 0;
}

void CommonAgentBehaviourComponent::stopShootingTarget(PedInstance *ped) {
    ped->stopShooting();
    target_ = nullptr;
}

void CommonAgentBehaviourComponent::regenerate(PedInstance *ped, uint32_t elapsed) {
    if (ped->slot(Mod::kModTypeChest) == nullptr) {
        regenerating_ = 0;
        return;
    }
    // A stopped regeneration restarts only when health is below the start value; a hit event can
    // restart it directly.
    if (regenerating_ == 0) {
        if (ped->health() >= ped->startHealth()) {
            return;
        }
        regenerating_ = 1;
    }
    const uint32_t period = ped->adrenaline().amount() < kLowAdrenalineLevel
                                ? kLowAdrenalineRegenerationPeriod
                                : regenerationPeriod_;
    regenerationElapsed_ += elapsed;
    // Excess time is dropped: with ticks of 40 ms and a period of 100, one step of health comes at
    // the third tick (120), capped at the start health.
    if (regenerationElapsed_ > period) {
        regenerationElapsed_ = 0;
        ped->setHealth(std::min(ped->health() + kRegeratesHealthStep, ped->startHealth()));
        if (ped->health() >= ped->startHealth()) {
            regenerating_ = 0;
        }
    }
}

void CommonAgentBehaviourComponent::findThreats(PedInstance *ped, Mission *mission,
                                                std::vector<ThreatInfo> &threats) const {
    // Appends to threats without clearing the vector; the scouting radius scales with perception.
    const double scout = kThreatScoutDistance * ped->perception().getMultiplier();
    const bool seesThroughClones = ped->type() == PedInstance::kPedTypeAgent;
    for (PedInstance *other : mission->peds()) {
        if (other == nullptr || other == ped || other->health() <= 0 || other->isDying()) {
            continue;
        }
        if (ped->isFriendWith(other) || ped->isFriendlyFireProtected(other)) {
            continue;
        }
        const bool agent = other->type() == PedInstance::kPedTypeAgent;
        // Only an agent sees through another agent's clone shield.
        if (agent && !seesThroughClones && other->isCloneShieldActivated()) {
            continue;
        }
        const WeaponInstance *held = other->selectedWeapon();
        // Agents count as threats even when unarmed; other peds count only while they hold
        // something that can shoot.
        if (!agent && (held == nullptr || !held->canShoot())) {
            continue;
        }
        const double distance = ped->distanceToPosition(other->worldPosition());
        if (distance <= scout) {
            threats.push_back({distance, other});
        }
    }
}

void CommonAgentBehaviourComponent::findReachableThreats(
    PedInstance *ped, Mission *mission, const std::vector<ThreatInfo> &threats,
    std::vector<ReachableThreat> &reachable) const {
    const WeaponInstance *weapon = ped->selectedWeapon();
    const int range = weaponRange(weapon);
    const WorldPoint from = midHeight(ped);
    // Without a flood grid there is no line check, and every threat within range counts as
    // reachable.
    const bool navigation = !mission->floodGrid().empty();
    for (const ThreatInfo &threat : threats) {
        if (threat.distance > range) {
            continue;
        }
        const WorldPoint aim = midHeight(threat.ped);
        bool canReach = true;
        if (navigation) {
            Mission::BlockerCriteria criteria;
            criteria.update = 1;
            criteria.ignoreObjects = 0;
            criteria.range = range;
            criteria.shooter = ped;
            ShootableMapObject *blocker = nullptr;
            WorldPoint end = aim;
            double distance = 0.0;
            // end starts at the aim point; afterwards, its distance from the shooter tells how far
            // the shooting line got.
            mission->checkIfBlockersInShootingLine(from, criteria, &blocker, &end, &distance);
            if (blocker != nullptr) {
                // A blocker allows the shot only when the blocker is the threat itself.
                canReach = blocker == threat.ped;
            } else {
                canReach = length(from, end) >= threat.distance - kReachTolerance;
            }
        }
        if (canReach) {
            // The hit flag lets fireAtThreats set reeling peds apart.
            reachable.push_back(
                {threat.distance, threat.ped->isState(kPedActionStateHit), threat.ped, aim});
        }
    }
}

void CommonAgentBehaviourComponent::fireAtThreats(PedInstance *ped, Mission *mission,
                                                  uint32_t elapsed,
                                                  const std::vector<ThreatInfo> &threats) {
    std::vector<ReachableThreat> reachable;
    findReachableThreats(ped, mission, threats, reachable);
    if (reachable.empty()) {
        stopShootingTarget(ped);
        // Clearing the delay gives the next threat that is seen a fresh reaction delay.
        clearDelay();
        return;
    }
    const ReachableThreat *chosen = nullptr;
    const ReachableThreat *nearestHit = nullptr;
    for (const ReachableThreat &threat : reachable) {
        // Finds two minima in one pass: the nearest reeling ped and the nearest other ped. The
        // comparison is strict, so on a tie the first one found stays.
        const ReachableThreat *&best = threat.hit ? nearestHit : chosen;
        if (best == nullptr || threat.distance < best->distance) {
            best = &threat;
        }
    }
    if (chosen == nullptr) {
        // Nobody to shoot at while they reel: keep facing them.
        ped->setDirectionTowardPosition(nearestHit->aimPoint);
        // The reaction delay is neither cleared nor counted down here.
        stopShootingTarget(ped);
        return;
    }
    // The delay is drawn once per engagement and is drawn again only after clearDelay.
    if (delaySet_ == 0) {
        reactionDelay_ = reactionDelayFor(ped);
        delaySet_ = 1;
    }
    if (!ped->canAddUseWeaponAction()) {
        ped->setDirectionTowardPosition(chosen->aimPoint);
    } else if (reactionDelay_ >= 1) {
        ped->setDirectionTowardPosition(chosen->aimPoint);
        // The delay counts down by the elapsed ms and may go below zero; the shot comes on the
        // first tick it is under 1.
        reactionDelay_ -= static_cast<int>(elapsed);
    } else {
        // The target is remembered so that later ticks can re-aim at it or drop it.
        target_ = chosen->ped;
        ped->addActionShootAt(chosen->aimPoint);
    }
}

void CommonAgentBehaviourComponent::execute(const Behaviour::BehaviourParam &param) {
    PedInstance *ped = param.ped;
    if (ped == nullptr || ped->health() <= 0 || ped->isDying()) {
        target_ = nullptr;
        clearDelay();
        return;
    }
    // Healing runs even for peds that will not fire.
    regenerate(ped, param.elapsed);

    Mission *mission = param.mission;
    if (ped->intelligence().amount() < kMinIntelligenceForAutoFire ||
        ped->isCloneShieldActivated() || mission == nullptr) {
        stopShootingTarget(ped);
        clearDelay();
        return;
    }

    if (target_ != nullptr) {
        const WeaponInstance *selected = ped->selectedWeapon();
        // The target is dropped once it is down, the ped has nothing selected, or the target is
        // beyond the selected weapon's range.
        if (isDown(target_) || selected == nullptr ||
            ped->distanceToPosition(target_->worldPosition()) > weaponRange(selected)) {
            stopShootingTarget(ped);
        } else if (ped->useWeaponAction() != nullptr) {
            // While a shot is under way, the aim follows the target's current mid height.
            ped->updateShootingTarget(midHeight(target_));
        }
    }

    std::vector<ThreatInfo> threats;
    findThreats(ped, mission, threats);

    const WeaponInstance *selected = ped->selectedWeapon();
    // The scanner, medikit, bomb, card, shield and persuasion device are no
    // answer to a gun, whatever their flags.
    const bool armed = isLoadedShootingWeapon(selected) &&
                       !(selected->getWeaponType() >= Weapon::kWeaponTypeScanner &&
                         selected->getWeaponType() <= Weapon::kWeaponTypePersuadatron);
    // armed excludes every type from kWeaponTypeScanner to kWeaponTypePersuadatron inclusive, so
    // it relies on those types lying together in the enum.
    if (!threats.empty() && !armed) {
        WeaponInstance *best = ped->getBestRankedWeaponWithAmmo();
        if (best != nullptr && best != selected) {
            ped->selectWeapon(best);
        }
    }

    // The ped engages only with a loaded gun and a free use-weapon slot; with no threats, any
    // shooting ends and the delay resets.
    if (isLoadedShootingWeapon(ped->selectedWeapon()) && ped->canAddUseWeaponAction()) {
        if (threats.empty()) {
            stopShootingTarget(ped);
            clearDelay();
        } else {
            fireAtThreats(ped, mission, param.elapsed, threats);
        }
    }

    // A weapon that ran dry is swapped for the best-ranked one with ammo, or put away when none is
    // left.
    if (isEmpty(ped->selectedWeapon())) {
        stopShootingTarget(ped);
        if (WeaponInstance *next = ped->getBestRankedWeaponWithAmmo()) {
            ped->selectWeapon(next);
        } else {
            ped->deselectWeapon();
        }
    }
}

void CommonAgentBehaviourComponent::handleBehaviourEvent(const Behaviour::BehaviourEvent &event) {
    if (event.type == Behaviour::kBehvEvtHit && event.ped != nullptr &&
        event.ped->slot(Mod::kModTypeChest) != nullptr) {
        // Setting the flag skips the health check in regenerate, so healing steps run until health
        // reaches the start value.
        regenerating_ = 1;
    }
}

// --- PersuaderBehaviourComponent ---

PersuaderBehaviourComponent::PersuaderBehaviourComponent() {
    if (WeaponManager *catalogue = WeaponManager::singletonIfAny()) {
        if (const Weapon *device = catalogue->getWeapon(Weapon::kWeaponTypePersuadatron)) {
            // Without a weapon manager or a persuadatron entry, the range keeps its default.
            range_ = device->range();
        }
    }
}

int PersuaderBehaviourComponent::effectiveRange(const PedInstance *ped, int range) {
    static constexpr double kBrainFactors[] = {1.5, 2.0, 2.5};
    const Mod *brain = ped->slot(Mod::kModTypeBrain);
    if (brain == nullptr) {
        return range;
    }
    // Example: range 200 with a brain of version 1 gives 400, truncated to an int; with no brain,
    // the range is unchanged.
    return static_cast<int>(range * kBrainFactors[std::clamp<int>(brain->version(), 0, 2)]);
}

void PersuaderBehaviourComponent::execute(const Behaviour::BehaviourParam &param) {
    if (active_ == 0 || param.mission == nullptr || param.ped == nullptr) {
        return;
    }
    PedInstance *ped = param.ped;
    Mission *mission = param.mission;
    // A local copy: the stored range must not grow tick after tick.
    const int range = effectiveRange(ped, range_);
    const size_t squadSize = mission->getSquad() != nullptr ? mission->getSquad()->size() : 0;
    // Starts after the squad, so it takes the squad's members to be the first squadSize peds of
    // the mission.
    for (size_t i = squadSize; i < mission->numPeds(); ++i) {
        PedInstance *other = mission->ped(i);
        // canPersuade decides with the brain-scaled range; each ped it accepts gets a persuade hit
        // owned by this ped.
        if (other != nullptr && other != ped && ped->canPersuade(other, range)) {
            DamageToInflict d;
            d.dtype = kDmgTypePersuade;
            d.owner = ped;
            other->insertHitAction(d);
        }
    }
}

void PersuaderBehaviourComponent::handleBehaviourEvent(const Behaviour::BehaviourEvent &event) {
    if (event.type == Behaviour::kBehvEvtPersuaderSelected) {
        active_ = 1;
    } else if (event.type == Behaviour::kBehvEvtPersuaderDeselected) {
        active_ = 0;
    }
}

// --- PersuadedBehaviourComponent ---

namespace {

bool isPersuaderArmed(const PedInstance *ped) {
    const PedInstance *persuader = ped->persuader();
    if (persuader == nullptr || persuader->health() <= 0) {
        return false;
    }
    const WeaponInstance *held = persuader->selectedWeapon();
    // Ammo is not checked here, only whether the held item can shoot.
    return held != nullptr && held->canShoot();
}

bool holdsLoadedShootingWeapon(const PedInstance *ped) {
    const auto &items = ped->weapons();
    return std::any_of(items.begin(), items.end(), isLoadedShootingWeapon);
}

bool hasShootingWeaponSelected(const PedInstance *ped) {
    const WeaponInstance *held = ped->selectedWeapon();
    return held != nullptr && held->canShoot();
}

} // namespace

WeaponInstance *PersuadedBehaviourComponent::findWeaponWithAmmo(Mission *mission,
                                                                const PedInstance *ped) {
    if (mission == nullptr) {
        return nullptr;
    }
    WeaponInstance *found = nullptr;
    double nearest = kMaxRangeForSearchingWeapon;
    for (WeaponInstance *item : mission->weaponsOnGround()) {
        if (item == nullptr || item->owner() != nullptr || item->health() <= 0 ||
            !isLoadedShootingWeapon(item) || std::abs(item->tileZ() - ped->tileZ()) > 1) {
            continue;
        }
        const double distance = ped->distanceToPosition(item->worldPosition());
        // The nearest one within kMaxRangeForSearchingWeapon wins; on equal distances, the first
        // one found stays.
        if (distance <= kMaxRangeForSearchingWeapon && (found == nullptr || distance < nearest)) {
            found = item;
            nearest = distance;
        }
    }
    return found;
}

void PersuadedBehaviourComponent::setUpFollow(PedInstance *ped) {
    ped->destroyAllActions(true);
    auto *follow = new FollowAction(ped->persuader());
    // The reset marker behind the follow restarts the default chain once the follow ends.
    follow->insertNext(new ResetScriptedAction(Action::kActionSourceDefault));
    ped->addToDefaultActions(follow);
    ped->addMovementAction(follow, false);
    state_ = kStateFollowing;
}

bool PersuadedBehaviourComponent::updateWeapons(PedInstance *ped) {
    const bool persuaderArmed = isPersuaderArmed(ped);
    const WeaponInstance *selected = ped->selectedWeapon();
    if (selected != nullptr) {
        // Returns true when the ped needs a weapon. A selected item without ammo or unable to
        // shoot counts as a need, even if the bag holds a loaded gun.
        if (!selected->hasAmmo() || !selected->canShoot()) {
            return true;
        }
        if (!persuaderArmed) {
            // A usable selection is put away while the persuader is unarmed, so the ped mirrors
            // its persuader.
            ped->deselectWeapon();
        }
        return false;
    }
    if (holdsLoadedShootingWeapon(ped)) {
        // A loaded gun in the bag means no search; it is drawn only while the persuader is armed.
        if (persuaderArmed) {
            ped->selectShootingWeaponWithAmmo();
        }
        return false;
    }
    return true;
}

void PersuadedBehaviourComponent::fetchWeapon(PedInstance *ped, WeaponInstance *weapon) {
    // Drop what ran dry, never whatever happens to be first in the bag.
    WeaponInstance *selected = ped->selectedWeapon();
    if (isEmpty(selected)) {
        const auto &items = ped->weapons();
        const auto at = std::find(items.begin(), items.end(), selected);
        // The index is the selected item's place in the ped's weapons list.
        ped->dropWeapon(static_cast<uint8_t>(at - items.begin()));
    }
    state_ = kStateFetchingWeapon;
    ped->destroyAltActions();
    WalkAction *chain = ped->createActionPickup(weapon);
    for (MovementAction *a = chain; a != nullptr; a = a->next()) {
        if (a->type() == Action::kActTypePickup) {
            // Flags the pick-up steps with notifyOnEnd; the kBehvEvtActionEnded case below reacts
            // to a finished kActTypePickup.
            a->setNotifyOnEnd(true);
        }
    }
    // Behind the pick-up, a reset marker restarts the default chain, which brings the follow back.
    chain->last()->insertNext(new ResetScriptedAction(Action::kActionSourceDefault));
    ped->addToAltActions(chain);
    ped->setCurrentActionWithSource(Action::kActionSourceAlternative);
}

void PersuadedBehaviourComponent::execute(const Behaviour::BehaviourParam &param) {
    PedInstance *ped = param.ped;
    if (ped == nullptr || ped->persuader() == nullptr) {
        return;
    }
    if (ped->persuader()->health() <= 0) {
        // Its agent died with no one to take it on: following the body
        // would fail and start over, with a path search, on every tick.
        updateWeapons(ped);
        // updateWeapons has just put the selection away, since a dead persuader is unarmed.
        // Actions are destroyed only while any remain, so this runs once rather than on every
        // tick.
        if (ped->currentAction() != nullptr || ped->defaultActions() != nullptr ||
            ped->altActions() != nullptr) {
            ped->destroyAllActions(true);
            ped->clearDestination();
        }
        return;
    }
    const bool idle = ped->currentAction() == nullptr;
    // kStateSetUp comes from the first action-ended event; the new and following states set up the
    // follow again whenever the ped is idle.
    if (state_ == kStateSetUp || (idle && (state_ == kStateNew || state_ == kStateFollowing))) {
        setUpFollow(ped);
    }

    const bool needsWeapon = updateWeapons(ped);

    if (state_ == kStateFetchingWeapon) {
        if (ped->currentAction() != nullptr) {
            return;
        }
        state_ = kStateFollowing;
        // A ped still without a weapon after the fetch falls through and searches on this same
        // tick.
        if (!needsWeapon) {
            return;
        }
    }

    if ((state_ == kStateFollowing || state_ == kStateWaitingForWeapon) && needsWeapon) {
        searchElapsed_ += param.elapsed;
        // Example: with searchPeriod_ 1000 and ticks of 300 ms, the search runs on the fourth tick
        // (1200), and the 200 ms over are dropped.
        if (searchElapsed_ >= searchPeriod_) {
            searchElapsed_ = 0;
            if (WeaponInstance *weapon = findWeaponWithAmmo(param.mission, ped)) {
                fetchWeapon(ped, weapon);
            }
        }
    }
}

void PersuadedBehaviourComponent::handleBehaviourEvent(const Behaviour::BehaviourEvent &event) {
    PedInstance *ped = event.ped;
    if (ped == nullptr) {
        return;
    }
    switch (event.type) {
    case Behaviour::kBehvEvtPedArmed:
        // Only events from this ped's own persuader count.
        if (event.data != nullptr && event.data == ped->persuader()) {
            ped->selectShootingWeaponWithAmmo();
            if (!hasShootingWeaponSelected(ped)) {
                state_ = kStateWaitingForWeapon;
            }
        }
        break;
    case Behaviour::kBehvEvtPedDisarmed:
        if (event.data != nullptr && event.data == ped->persuader()) {
            ped->deselectWeapon();
            if (state_ == kStateWaitingForWeapon) {
                state_ = kStateFollowing;
            }
        }
        break;
    case Behaviour::kBehvEvtActionEnded: {
        if (state_ == kStateNew) {
            // In the new state, any ended action, whatever its data, makes the next execute set up
            // the follow.
            state_ = kStateSetUp;
            break;
        }
        if (event.data == nullptr) {
            break;
        }
        // data is read as pointing to the type of the action that ended.
        const auto ended = *static_cast<const Action::ActionType *>(event.data);
        if (ended == Action::kActTypePutdown) {
            state_ = kStateWaitingForWeapon;
        } else if (ended == Action::kActTypePickup) {
            if (isPersuaderArmed(ped)) {
                ped->selectShootingWeaponWithAmmo();
            }
            state_ = kStateFollowing;
        }
        break;
    }
    case Behaviour::kBehvEvtEnterVehicle:
        if (event.data != nullptr) {
            ped->addMovementAction(
                ped->createActionEnterVehicle(static_cast<Vehicle *>(event.data)), false);
        }
        // The state becomes following even when no vehicle came with the event.
        state_ = kStateFollowing;
        break;
    default:
        break;
    }
}

void PersuadedBehaviourComponent::changeTargetWeaponInAltActions(WeaponInstance *weapon,
                                                                 PedInstance *ped) {
    if (weapon == nullptr || ped == nullptr) {
        return;
    }
    for (MovementAction *a = ped->altActions(); a != nullptr;) {
        // The next action is read first because a replaced pick-up is deleted in this pass.
        MovementAction *next = a->next();
        if (auto *walk = dynamic_cast<WalkAction *>(a)) {
            walk->setDestination(weapon);
        } else if (a->type() == Action::kActTypePickup && a != ped->currentAction() &&
                   a != ped->altActions()) {
            // The pick-up keeps its item for life: a fresh one takes its place.
            auto *pickup = new PickupWeaponAction(weapon);
            pickup->setSource(a->source());
            pickup->setNotifyOnEnd(a->notifyOnEnd());
            // Inserting the new pick-up in front and then removing the old one keeps its place in
            // the chain; the current action and the chain's head keep their old item.
            a->insertPrevious(pickup);
            a->removeAndJoinChain();
            delete a;
        }
        a = next;
    }
}

} // namespace cx_knl
