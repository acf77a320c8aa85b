/*
 * Chooses targets for hostile peds and drives their engagement. execute runs each tick: it spends
 * the start delay, counts down the tactic timer and the unreachable-target list, lets
 * executeTactic take over, then handles the hunt-ped and engage-squad tactics and dispatches on
 * state_. The idle state searches with findTargetPed, the engaged state keeps or drops target_,
 * and the look-again state searches once. findTargetPed normally takes the nearest eligible ped
 * within a perception-scaled radius that is close or in sight, but a hunting agent on the
 * engage-squad tactic takes the lowest threat score instead. Hit events turn the ped on its
 * attacker, and the end of a fire action marks the target unreachable for a while and asks for a
 * new search.
 */
#include "kernel/peds/hostile_behaviour.h"

#include <algorithm>
#include <cstdint>

#include "kernel/missions/level_data.h"
#include "kernel/missions/mission.h"
#include "kernel/missions/mission_manager.h"
#include "kernel/missions/mod.h"
#include "kernel/peds/behaviour_tools.h"
#include "kernel/peds/ipa_stim.h"
#include "kernel/peds/ped_instance.h"
#include "kernel/peds/police_behaviour.h"
#include "kernel/peds/wait_actions.h"
#include "kernel/world/damage_to_inflict.h"
#include "kernel/world/squad.h"
#include "kernel/world/weapon.h"
#include "kernel/world/weapon_instance.h"
#include "kernel/world/world_point.h"

namespace cx_knl {

namespace {

constexpr uint8_t kMaskWithoutMission = 0x06;
constexpr uint8_t kMaskDefault = 0x02;
// Radius given to hunters; its square, 1e18, still fits a double.
constexpr double kNoLimit = 1e9;
// Upper bound on any radius from perceptionScaled.
constexpr double kMaxSearch = 2560;
constexpr double kGuardSearchBase = 2048;
constexpr double kFallbackRange = 1500;
// Beyond this the searcher must see the candidate.
constexpr int64_t kSeenWithoutLine = 512;
// Line-of-sight tests run from and to points raised by this height.
constexpr int kLineHeight = 64;
constexpr int kScriptedEngageRange = 768;
constexpr int kCloseWeaponMargin = 256;
constexpr int kUnarmedEngageRange = 1536;
constexpr int kSwitchToAttackerRange = 1536;
// Non-guards keep a target within 4800 units scaled by the perception multiplier.
constexpr double kAgentKeepOnRange = 1.5 * 3200;
constexpr int kMaxHeightDifference = 256;
constexpr uint8_t kAdrenalineEngaged = 100;
constexpr uint8_t kIpaNeutral = 50;

// A null ped counts as gone, so an unresolved tactic ped can be passed straight in.
bool isGone(const PedInstance *ped) {
    return ped == nullptr || ped->health() <= 0 || ped->isDying();
}

bool isAgent(const PedInstance *ped) {
    return ped->type() == PedInstance::kPedTypeAgent;
}

// Coordinates are widened to 64 bits before squaring so large distances cannot overflow; height is
// ignored.
int64_t distance2(const PedInstance *a, const PedInstance *b) {
    const WorldPoint p = a->worldPosition();
    const WorldPoint q = b->worldPosition();
    const int64_t dx = static_cast<int64_t>(q.x) - p.x;
    const int64_t dy = static_cast<int64_t>(q.y) - p.y;
    return dx * dx + dy * dy;
}

// Compares squares to avoid a square root: range 1536 compares against 2359296.
bool closerThan(const PedInstance *a, const PedInstance *b, double range) {
    return static_cast<double>(distance2(a, b)) < range * range;
}

const WeaponInstance *rangeWeapon(const PedInstance *ped) {
    const WeaponInstance *weapon = ped->selectedWeapon();
    // A missing or empty selected weapon falls back to the best-ranked weapon with ammo; null when
    // neither carries a weapon.
    if (weapon == nullptr || weapon->getWeapon() == nullptr) {
        weapon = ped->getBestRankedWeaponWithAmmo();
    }
    return weapon != nullptr && weapon->getWeapon() != nullptr ? weapon : nullptr;
}

// Scales `full` by how far the perception amount stands above its target
// level; `otherwise` when it does not.
double perceptionScaled(const PedInstance *ped, double full, double otherwise) {
    const double a = ped->perception().amount();
    const double b = ped->perception().target();
    double r = otherwise;
    // Amount 75 over target 50 with full 2048 gives (25 / 50) * 2048 = 1024. The target at most 99
    // keeps 100 - b above zero; any other case returns otherwise, capped at 2560 too.
    if (a > b && b <= 99) {
        r = (a - b) / (100 - b) * full;
    }
    return std::min(r, kMaxSearch);
}

bool mayRaiseShield(PedInstance *ped) {
    const MovementAction *current = ped->currentAction();
    // A shield is raised only when no weapon is in use, the ped is not reeling from a hit and the
    // current action allows weapons.
    return ped->useWeaponAction() == nullptr && !ped->isState(kPedActionStateHit) &&
           (current == nullptr || !current->blocksUseOfWeapons());
}

void resetIpaNeutral(PedInstance *ped) {
    ped->setIPAAmount(IPAStim::kAdrenaline, kIpaNeutral);
    ped->setIPAAmount(IPAStim::kIntelligence, kIpaNeutral);
    ped->setIPAAmount(IPAStim::kPerception, kIpaNeutral);
}

// Relative weights summed by threatScore; unlisted types add nothing.
int weaponScore(Weapon::WeaponType type) {
    switch (type) {
    case Weapon::kWeaponTypePistol:
        return 1;
    case Weapon::kWeaponTypeGaussGun:
        return 1000;
    case Weapon::kWeaponTypeShotgun:
        return 7;
    case Weapon::kWeaponTypeUzi:
        return 3;
    case Weapon::kWeaponTypeMinigun:
        return 14;
    case Weapon::kWeaponTypeLaser:
        return 112;
    case Weapon::kWeaponTypeFlamer:
        return 2;
    case Weapon::kWeaponTypeLongRange:
        return 5;
    default:
        return 0;
    }
}

template <class F> void forEachPlayerSquadMember(const Mission *mission, F &&f) {
    const Squad *squad = mission != nullptr ? mission->getSquad() : nullptr;
    if (squad == nullptr) {
        return;
    }
    // Empty slots are skipped; without a mission or squad the callback never runs.
    for (size_t i = 0; i < Squad::kMaxSlot; ++i) {
        if (PedInstance *member = squad->member(i)) {
            f(member);
        }
    }
}

} // namespace

bool PlayerHostileBehaviourComponent::holdsShootingWeapon(const PedInstance *ped) {
    const WeaponInstance *selected = ped->selectedWeapon();
    return selected != nullptr && selected->getWeapon() != nullptr &&
           selected->getWeapon()->canShoot() && selected->hasAmmoOrNeedsNone();
}

bool PlayerHostileBehaviourComponent::isEnemyAgent(const PedInstance *ped) const {
    return ped != nullptr && isAgent(ped) && ped->isOurAgent() == 0;
}

uint8_t PlayerHostileBehaviourComponent::resolveTargetMask(const Mission *mission) {
    if (mission == nullptr) {
        return kMaskWithoutMission;
    }
    const LevelData::SquadInfos settings = mission->levelData().squadInfos();
    // A level with squads or a non-zero mask uses its mask even when that mask is 0, which then
    // matches no one; a level with neither uses kMaskDefault.
    return settings.squads != 0 || settings.targetMask != 0 ? settings.targetMask : kMaskDefault;
}

bool PlayerHostileBehaviourComponent::matchesTargetMask(const Mission *mission,
                                                        const PedInstance *shooter,
                                                        const PedInstance *candidate) {
    // A ped never matches itself or null.
    if (candidate == nullptr || candidate == shooter) {
        return false;
    }
    const uint8_t mask = resolveTargetMask(mission);
    switch (candidate->type()) {
    case PedInstance::kPedTypeCivilian:
        return (mask & kMaskCivilians) != 0;
    case PedInstance::kPedTypePolice:
        return (mask & kMaskPolice) != 0;
    case PedInstance::kPedTypeGuard:
        return (mask & kMaskGuards) != 0;
    case PedInstance::kPedTypeCriminal:
        return (mask & kMaskCriminals) != 0;
    case PedInstance::kPedTypeAgent:
        if (candidate->isOurAgent() != 0) {
            return (mask & kMaskPlayerAgents) != 0;
        }
        if ((mask & kMaskOtherSquads) == 0) {
            return false;
        }
        // Another squad's agent matches only when it is in a squad other than the shooter's; a
        // null shooter matches any.
        return shooter == nullptr ||
               Mission::squadNumberOf(*candidate) != Mission::squadNumberOf(*shooter);
    default:
        return false;
    }
}

bool PlayerHostileBehaviourComponent::isGuardsOwnSide(const PedInstance *guard,
                                                       const PedInstance *other) {
    // An unpersuaded guard treats peds of the enemy agent group as its own side and never targets
    // them.
    return guard != nullptr && other != nullptr && guard->type() == PedInstance::kPedTypeGuard &&
           guard->persuader() == nullptr && other->groupId() == kEnemyAgentGroupId;
}

double PlayerHostileBehaviourComponent::searchRadius(const PedInstance *ped) const {
    // Hunters search without limit; guards scale from a 2048 base, falling back to sight range or
    // 1500; others use weapon range, else sight range, else 1500.
    if (hunter_ != 0) {
        return kNoLimit;
    }
    if (ped->type() == PedInstance::kPedTypeGuard) {
        const double sight = ped->sightRange() < 1 ? kFallbackRange : ped->sightRange();
        return perceptionScaled(ped, kGuardSearchBase, sight);
    }
    const WeaponInstance *weapon = rangeWeapon(ped);
    double r = weapon != nullptr ? weapon->getWeapon()->range() : ped->sightRange();
    if (r < 1) {
        r = kFallbackRange;
    }
    return perceptionScaled(ped, r, r);
}

int PlayerHostileBehaviourComponent::threatScore(const PedInstance *ped) {
    int score = 0;
    for (size_t i = 0; i < ped->numWeapons(); ++i) {
        const WeaponInstance *w = ped->weapon(i);
        if (w != nullptr && w->getWeapon() != nullptr && w->hasAmmoOrNeedsNone()) {
            score += weaponScore(w->getWeapon()->getWeaponType());
        }
    }
    const Mod *chest = ped->slot(Mod::kModTypeChest);
    // Sum of weapon weights for weapons with ammo, scaled by chest version plus 2 and doubled
    // above health 4: pistol and uzi give 4, times 3 for version 1 gives 12, doubled gives 24.
    score *= chest != nullptr ? static_cast<int>(chest->version()) + 2 : 1;
    if (ped->health() > 4) {
        score *= 2;
    }
    return score;
}

PedInstance *PlayerHostileBehaviourComponent::findTargetPed(Mission *mission, PedInstance *ped) {
    if (ped == nullptr) {
        return nullptr;
    }
    const bool agentSearcher = isAgent(ped);
    // Living, not dying, not the searcher and not on the unreachable list.
    auto eligible = [&](const PedInstance *c) {
        return c != nullptr && c != ped && c->health() > 0 && !c->isDying() &&
               !isTargetUnreachable(c);
    };
    auto inEngagedSquad = [&](const PedInstance *c) {
        if (!isAgent(c) || c->isOurAgent() != 0) {
            return false;
        }
        const int number = Mission::squadNumberOf(*c);
        // kEngageEveryOtherSquad matches any non-player agent outside the searcher's own squad;
        // other values match one squad number.
        return engagedSquad_ == kEngageEveryOtherSquad ? number != squad_ : number == engagedSquad_;
    };

    // A hunting agent on this tactic ignores distance and sight and picks the lowest threat score;
    // ties keep the first found. engagedSquad_ 0 means the player's squad.
    if (agentSearcher && kind_ == kKindEngageSquad && hunter_ != 0) {
        PedInstance *weakest = nullptr;
        int lowest = 0;
        auto weigh = [&](PedInstance *c) {
            if (!eligible(c)) {
                return;
            }
            const int score = threatScore(c);
            if (weakest == nullptr || score < lowest) {
                weakest = c;
                lowest = score;
            }
        };
        if (engagedSquad_ == 0) {
            forEachPlayerSquadMember(mission, weigh);
        } else if (mission != nullptr) {
            for (PedInstance *c : mission->peds()) {
                if (c != nullptr && inEngagedSquad(c)) {
                    weigh(c);
                }
            }
        }
        return weakest;
    }

    const double radius = searchRadius(ped);
    // best2 starts at the radius squared and shrinks to each accepted distance, so the nearest
    // wins and ties keep the first found.
    double best2 = radius * radius;
    PedInstance *best = nullptr;
    auto consider = [&](PedInstance *c) {
        // A clone shield hides a ped from non-agent searchers only.
        if (!eligible(c) || (c->isCloneShieldActivated() && !agentSearcher) ||
            isGuardsOwnSide(ped, c)) {
            return;
        }
        const int64_t d2 = distance2(ped, c);
        if (static_cast<double>(d2) > best2) {
            return;
        }
        // Beyond 512 units a non-hunter needs a clear line: checkBlockedByTile must report the
        // target in range, and with no mission the candidate is rejected.
        if (hunter_ == 0 && d2 > kSeenWithoutLine * kSeenWithoutLine) {
            if (mission == nullptr) {
                return;
            }
            WorldPoint from = ped->worldPosition();
            from.z += kLineHeight;
            WorldPoint to = c->worldPosition();
            to.z += kLineHeight;
            if (mission->checkBlockedByTile(from, &to, false, radius, nullptr) !=
                Mission::kBMaskBlockerTargetInRange) {
                return;
            }
        }
        best2 = static_cast<double>(d2);
        best = c;
    };

    // Non-agent searchers consider every agent among the mission peds and the player squad
    // members; agents consider only the engaged squad.
    if (!agentSearcher) {
        if (mission != nullptr) {
            for (PedInstance *c : mission->peds()) {
                if (c != nullptr && isAgent(c)) {
                    consider(c);
                }
            }
        }
        forEachPlayerSquadMember(mission, consider);
    } else if (engagedSquad_ == 0) {
        forEachPlayerSquadMember(mission, consider);
    } else if (mission != nullptr) {
        for (PedInstance *c : mission->peds()) {
            if (c != nullptr && inEngagedSquad(c)) {
                consider(c);
            }
        }
    }
    return best;
}

void PlayerHostileBehaviourComponent::followAndShootTarget(PedInstance *ped, PedInstance *target) {
    if (ped == nullptr) {
        return;
    }
    target_ = target;
    state_ = kStateEngaged;
    if (ped->type() == PedInstance::kPedTypeGuard) {
        // Guards get a fresh pursuit countdown on every engagement.
        pursuitCountdown_ = PoliceBehaviourComponent::calcPursuitCountdownMs(ped);
    }
    if (isAgent(ped)) {
        ped->setIPAAmount(IPAStim::kAdrenaline, kAdrenalineEngaged);
        const WeaponInstance *weapon = rangeWeapon(ped);
        // In reach, weapon range plus 256 or 1536 unarmed, the agent makes sure it holds a
        // shooting weapon; out of reach, an enemy agent tries its energy shield and any unshielded
        // agent lowers its weapon.
        const int reach = weapon != nullptr ? weapon->getWeapon()->range() + kCloseWeaponMargin
                                            : kUnarmedEngageRange;
        if (target != nullptr && closerThan(ped, target, reach)) {
            if (!holdsShootingWeapon(ped)) {
                ped->deselectWeapon();
                ped->selectShootingWeaponWithAmmo();
            }
        } else {
            bool shielded = false;
            if (isEnemyAgent(ped)) {
                shielded = ped->isEnergyShieldActivated();
                if (!shielded && mayRaiseShield(ped)) {
                    ped->selectMedikitOrShield(Weapon::kWeaponTypeEnergyShield);
                    shielded = ped->isEnergyShieldActivated();
                }
            }
            if (!shielded) {
                ped->deselectWeapon();
            }
        }
    } else {
        ped->selectShootingWeaponWithAmmo();
    }
    setupFollowAndShootAltActions(ped, target, hunter_ == 0);
}

void PlayerHostileBehaviourComponent::activateEnemyEnergyShield(PedInstance *ped) {
    if (ped == nullptr || !isAgent(ped) || ped->isOurAgent() != 0 ||
        ped->isEnergyShieldActivated() || !mayRaiseShield(ped)) {
        return;
    }
    ped->selectMedikitOrShield(Weapon::kWeaponTypeEnergyShield);
}

void PlayerHostileBehaviourComponent::markTargetUnreachable(PedInstance *ped, int ms) {
    // An existing entry only has its timer reset, so each ped appears once.
    for (auto &entry : unreachableTargets_) {
        if (entry.first == ped) {
            entry.second = ms;
            return;
        }
    }
    unreachableTargets_.emplace_back(ped, ms);
}

bool PlayerHostileBehaviourComponent::isTargetUnreachable(const PedInstance *ped) const {
    return std::any_of(unreachableTargets_.begin(), unreachableTargets_.end(),
                       [ped](const auto &e) { return e.first == ped && e.second > 0; });
}

void PlayerHostileBehaviourComponent::tickUnreachableTargets(unsigned int ms) {
    for (auto &entry : unreachableTargets_) {
        entry.second -= static_cast<int>(ms);
    }
    // Entries leave once their timer runs out or their ped is gone.
    std::erase_if(unreachableTargets_,
                  [](const auto &e) { return e.second <= 0 || isGone(e.first); });
}

bool PlayerHostileBehaviourComponent::searchHeld(const Mission *mission, unsigned int ms) {
    // Evaluated once per tick, since execute resets the gate: the countdown drops only on the
    // first call. With a zero time unit the search is never held; at expiry the timer reloads and
    // this tick may search.
    if (searchGate_ == SearchGate::kUnknown) {
        searchGate_ = SearchGate::kOpen;
        const int unit = mission != nullptr ? mission->levelData().squadInfos().timeUnit : 0;
        if (unit != 0) {
            searchTimer_ -= static_cast<int>(ms);
            if (searchTimer_ > 0) {
                searchGate_ = SearchGate::kHeld;
            } else {
                searchTimer_ = unit * kSearchUnitMs;
            }
        }
    }
    return searchGate_ == SearchGate::kHeld;
}

bool PlayerHostileBehaviourComponent::engagedSquadDefeated(Mission *mission,
                                                           const PedInstance *ped) const {
    // engagedSquad_ 0 means the player's squad, defeated when all are dead or none exists;
    // otherwise defeated when no living non-player agent matches.
    if (engagedSquad_ == 0) {
        const Squad *squad = mission != nullptr ? mission->getSquad() : nullptr;
        return squad == nullptr || squad->isAllDead();
    }
    if (mission == nullptr) {
        return true;
    }
    for (const PedInstance *c : mission->peds()) {
        if (c == nullptr || c == ped || isGone(c) || !isAgent(c) || c->isOurAgent() != 0) {
            continue;
        }
        const int number = Mission::squadNumberOf(*c);
        if (engagedSquad_ == kEngageEveryOtherSquad ? number != squad_ : number == engagedSquad_) {
            return false;
        }
    }
    return true;
}

void PlayerHostileBehaviourComponent::endTactic(Mission *mission, PedInstance *ped) {
    resetIpaNeutral(ped);
    takeNextTactic(mission, ped);
}

void PlayerHostileBehaviourComponent::giveUp(PedInstance *ped) {
    target_ = nullptr;
    ped->stopShooting();
    ped->clearDestination();
    ped->deselectWeapon();
    ped->setCurrentActionWithSource(Action::kActionSourceDefault);
    state_ = kStateIdle;
}

void PlayerHostileBehaviourComponent::execute(const Behaviour::BehaviourParam &param) {
    PedInstance *ped = param.ped;
    Mission *mission = param.mission;
    if (ped == nullptr) {
        return;
    }
    unsigned int ms = param.elapsed;
    searchGate_ = SearchGate::kUnknown;
    if (startDelay_ > 0) {
        // A delay of 30 with 50 ms elapsed clears the delay and leaves 20 ms for this tick; a
        // delay of 50 uses the whole tick.
        if (startDelay_ >= static_cast<int>(ms)) {
            startDelay_ -= static_cast<int>(ms);
            return;
        }
        ms -= static_cast<unsigned int>(startDelay_);
        startDelay_ = 0;
    }
    tacticTimer_ -= static_cast<int>(ms);
    tickUnreachableTargets(ms);

    // A tactic that handled the tick, or a ped in a vehicle, skips target handling.
    if (executeTactic(param, ms) || ped->inVehicle() != nullptr) {
        return;
    }
    const bool enemyAgent = isEnemyAgent(ped);
    // Idle enemy agents search only when the level's search timer allows it.
    if (enemyAgent && state_ == kStateIdle && mission != nullptr && searchHeld(mission, ms)) {
        return;
    }
    if (enemyAgent && kind_ == kKindHuntPed) {
        PedInstance *hunted = mission != nullptr ? mission->resolveTacticPed(p1_) : nullptr;
        // A dead or unresolved hunted ped ends the tactic.
        if (isGone(hunted)) {
            endTactic(mission, ped);
            return;
        }
        if (state_ == kStateIdle && !isTargetUnreachable(hunted)) {
            followAndShootTarget(ped, hunted);
            return;
        }
    }
    // An enemy agent whose engaged squad is defeated drops everything and moves on to its next
    // tactic.
    if (enemyAgent && kind_ == kKindEngageSquad && engagedSquad_ != squad_ &&
        engagedSquadDefeated(mission, ped)) {
        ped->stopShooting();
        ped->clearDestination();
        ped->deselectWeapon();
        target_ = nullptr;
        state_ = kStateIdle;
        endTactic(mission, ped);
        return;
    }
    switch (state_) {
    case kStateLookAgain:
        if (PedInstance *found = findTargetPed(mission, ped)) {
            followAndShootTarget(ped, found);
        } else {
            ped->deselectWeapon();
            ped->setCurrentActionWithSource(Action::kActionSourceDefault);
            state_ = kStateIdle;
        }
        return;
    case kStateEngaged:
        executeEngaged(param);
        return;
    case kStateIdle:
        executeIdle(param);
        return;
    default:
        return;
    }
}

void PlayerHostileBehaviourComponent::executeEngaged(const Behaviour::BehaviourParam &param) {
    PedInstance *ped = param.ped;
    Mission *mission = param.mission;
    // A target stays valid while alive and not clone-shielded from a non-agent.
    const bool valid = !isGone(target_) && !(target_->isCloneShieldActivated() && !isAgent(ped));
    if (valid) {
        // Hunters never give up a valid target.
        if (hunter_ != 0) {
            return;
        }
        if (ped->type() == PedInstance::kPedTypeGuard) {
            int dz = 0;
            // dz receives the height difference; close combat restarts the countdown.
            if (PoliceBehaviourComponent::isCloseCombatEngaged(mission, ped, target_, dz)) {
                pursuitCountdown_ = PoliceBehaviourComponent::calcPursuitCountdownMs(ped);
                return;
            }
            // Within 256 height the countdown runs down and the guard gives up at zero; a larger
            // gap zeroes it and the guard gives up at once.
            if (dz < kMaxHeightDifference) {
                pursuitCountdown_ -= static_cast<int>(param.elapsed);
                if (pursuitCountdown_ > 0) {
                    return;
                }
            } else {
                pursuitCountdown_ = 0;
            }
        } else if (closerThan(ped, target_,
                              kAgentKeepOnRange * ped->perception().getMultiplier())) {
            return;
        }
        giveUp(ped);
        return;
    }

    // kStateTargetLost has no case in execute's switch; the wait action's end event later sets
    // kStateLookAgain.
    state_ = kStateTargetLost;
    target_ = nullptr;
    ped->stopShooting();
    ped->clearDestination();
    if (isAgent(ped)) {
        ped->deselectWeapon();
    }
    if (kind_ == kKindEngageSquad && isEnemyAgent(ped)) {
        // A defeated engaged squad ends the tactic; with the player's squad or no mission only the
        // stimulants are reset.
        if (engagedSquad_ != 0 && mission != nullptr && engagedSquadDefeated(mission, ped)) {
            endTactic(mission, ped);
        } else if (engagedSquad_ == 0 || mission == nullptr) {
            resetIpaNeutral(ped);
        }
    } else if (kind_ == kKindHuntPed && isEnemyAgent(ped)) {
        if (isGone(mission != nullptr ? mission->resolveTacticPed(p1_) : nullptr)) {
            endTactic(mission, ped);
        }
    }
    // The wait lets the ped finish its shot before it looks again.
    auto *wait = new WaitAction(WaitAction::kWaitWeapon);
    wait->setNotifyOnEnd(true);
    ped->addMovementAction(wait, false);
}

void PlayerHostileBehaviourComponent::executeIdle(const Behaviour::BehaviourParam &param) {
    PedInstance *ped = param.ped;
    // An enemy agent engaging its own squad never searches.
    if (isEnemyAgent(ped) && kind_ == kKindEngageSquad && engagedSquad_ == squad_) {
        return;
    }
    PedInstance *found = findTargetPed(param.mission, ped);
    if (found == nullptr) {
        return;
    }
    // A ped still following its script engages only within 768 units, the +1 making 768 itself
    // count, unless it is a guard.
    const bool scripted = !ped->scriptedRecords().empty() && !ped->isScriptReleased() &&
                          ped->currentAction() != nullptr && hunter_ == 0;
    if (scripted && ped->type() != PedInstance::kPedTypeGuard &&
        !closerThan(ped, found, kScriptedEngageRange + 1)) {
        return;
    }
    followAndShootTarget(ped, found);
}

void PlayerHostileBehaviourComponent::handleHit(const Behaviour::BehaviourEvent &event) {
    PedInstance *ped = event.ped;
    const auto *damage = static_cast<const DamageToInflict *>(event.data);
    ShootableMapObject *owner = damage != nullptr ? damage->owner : nullptr;
    PedInstance *attacker = nullptr;
    // Only a living ped other than the victim counts as attacker; other hits just try the shield.
    if (owner != nullptr && owner != ped && owner->nature() == MapObject::kNaturePed &&
        owner->health() > 0) {
        attacker = static_cast<PedInstance *>(owner);
    }
    if (attacker == nullptr) {
        activateEnemyEnergyShield(ped);
        return;
    }
    // Enemy agents ignore attackers outside the level's target mask, and guards ignore their own
    // side.
    const bool excluded =
        (isEnemyAgent(ped) && !matchesTargetMask(MissionManager::currentMission(), ped, attacker)) ||
        isGuardsOwnSide(ped, attacker);
    if (!excluded && !isTargetUnreachable(attacker)) {
        // An idle or searching ped turns on the attacker; an engaged ped switches only to an
        // attacker within 1536 units.
        if (state_ == kStateIdle || state_ == kStateLookAgain) {
            followAndShootTarget(ped, attacker);
        } else if (state_ == kStateEngaged && target_ != attacker &&
                   closerThan(ped, attacker, kSwitchToAttackerRange)) {
            followAndShootTarget(ped, attacker);
        }
    }
    if (ped->useWeaponAction() == nullptr) {
        activateEnemyEnergyShield(ped);
    }
    // An engaged ped left unarmed by the hit selects a shooting weapon again.
    if (state_ == kStateEngaged && ped->selectedWeapon() == nullptr) {
        ped->selectShootingWeaponWithAmmo();
    }
}

void PlayerHostileBehaviourComponent::handleBehaviourEvent(const Behaviour::BehaviourEvent &event) {
    PedInstance *ped = event.ped;
    if (ped == nullptr) {
        return;
    }
    switch (event.type) {
    case Behaviour::kBehvEvtHit:
        handleHit(event);
        return;
    case Behaviour::kBehvEvtActionEnded: {
        const auto *type = static_cast<const Action::ActionType *>(event.data);
        // A finished fire action with a target marks that target unreachable for kUnreachableMs,
        // so the next search skips it; any ended action asks for a new search.
        if (type != nullptr && *type == Action::kActTypeFireWeapon && target_ != nullptr) {
            markTargetUnreachable(target_, kUnreachableMs);
            target_ = nullptr;
            ped->stopShooting();
            ped->clearDestination();
        }
        state_ = kStateLookAgain;
        return;
    }
    default:
        return;
    }
}

} // namespace cx_knl
