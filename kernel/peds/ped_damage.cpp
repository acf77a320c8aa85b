/*
 * Applies damage to a ped and carries it through the hit reaction, death and falls into the void.
 * handleHit turns a hit into a recoil or hit action, takeDamage lowers health_ after chest armour
 * and shields, and handleDeath picks a death animation before finalizeDeathState informs the
 * mission and its peds. An agent of the player with player_invulnerable_ set is passed over at
 * each entry point; takeDamage still lets persuasion damage through. commitSuicide kills the ped
 * first and, with a chest of version 2 or more inside a mission, then sets off an explosion around
 * it.
 */
#include <algorithm>
#include <cstdlib>
#include <string>

#include "kernel/missions/mission.h"
#include "kernel/missions/mission_manager.h"
#include "kernel/peds/hit_actions.h"
#include "kernel/peds/ped_events.h"
#include "kernel/peds/ped_instance.h"
#include "kernel/world/explosion.h"
#include "kernel/world/weapon.h"
#include "kernel/world/weapon_instance.h"
#include "utils/event_manager.h"
#include "utils/log.h"

namespace cx_knl {

namespace {

constexpr int kSuicideValue = 16;
constexpr double kSuicideBlastRange = 512.0;

// 1..3 for a chest mod of versions 1..3, 0 without one.
int chestVersion(const PedInstance &ped) {
    const Mod *chest = ped.slot(Mod::kModTypeChest);
    // A result of 0 means no chest, and callers test for it before calling bulletPasses, whose
    // modulus needs a nonzero version.
    return chest != nullptr ? static_cast<int>(chest->version()) + 1 : 0;
}

// A bullet gets through a chest of version 1, 2, 3 once in 2, 4, 6 draws.
bool bulletPasses(int version) {
    return std::rand() % (2 * version) == 0;
}

} // namespace

void PedInstance::handleHit(DamageToInflict &damage) {
    // A lit shield takes bullets and lasers without breaking off the ped's fire; only the
    // behaviour hears of the hit.
    if (isEnergyShieldActivated() &&
        (damage.dtype == kDmgTypeBullet || damage.dtype == kDmgTypeLaser)) {
        behaviour_.handleBehaviourEvent(Behaviour::kBehvEvtHit, &damage);
        return;
    }
    stopShooting();
    destroyUseWeaponAction();
    // Any other hit first stops automatic fire and the use action. A bullet or crush that lands on
    // a living ped already recoiling adds to that recoil instead of starting a new hit.
    if (health_ > 0 && (damage.dtype == kDmgTypeBullet || damage.dtype == kDmgTypeCrush) &&
        currentAction_ != nullptr && currentAction_->type() == Action::kActTypeHit) {
        if (auto *recoil = dynamic_cast<RecoilHitAction *>(currentAction_)) {
            recoil->onAdditionalHit(damage, this);
            return;
        }
    }
    // If the ped can't take a hit action now, the hit ends here, with no behaviour event.
    if (!canTakeAction(Action::kActTypeHit)) {
        return;
    }
    insertHitAction(damage);
    behaviour_.handleBehaviourEvent(Behaviour::kBehvEvtHit, &damage);
}

bool PedInstance::takeDamage(DamageToInflict &damage) {
    // Persuasion still reaches an invulnerable agent.
    if (ourAgent_ != 0 && player_invulnerable_ && damage.dtype != kDmgTypePersuade) {
        return false;
    }
    const int v = damage.dvalue;
    const int c = chestVersion(*this);
    int d = v;
    switch (damage.dtype) {
    case kDmgTypeBullet:
        if (isEnergyShieldActivated()) {
            return false;
        }
        if (c != 0) {
            const int p = damage.weapon != nullptr && damage.weapon->getWeapon() != nullptr
                              ? damage.weapon->getWeapon()->damagePerShot()
                              : 0;
            // Damage made of whole shots is rolled shot by shot. Example: a version 2 chest (c 2)
            // against v 12 with p 4 rolls three shots, each passing once in 4 draws, so d is 0, 4,
            // 8 or 12. Other damage passes whole or not at all.
            if (p >= 1 && v >= p && v % p == 0) {
                d = 0;
                for (int n = v / p; n > 0; --n) {
                    if (bulletPasses(c)) {
                        d += p;
                    }
                }
            } else {
                d = bulletPasses(c) ? v : 0;
            }
        }
        break;
    case kDmgTypeLaser:
    case kDmgTypeExplosion:
    case kDmgTypeCrush:
        if (damage.dtype == kDmgTypeLaser && isEnergyShieldActivated()) {
            return false;
        }
        if (c == 1) {
            // Kept as the armour has always behaved: the lightest chest
            // makes these hits lethal.
            d = std::max(startHealth_, v);
        } else if (c == 2) {
            d = 8;
        } else if (c == 3) {
            d = 4;
        }
        break;
    // Without a chest, a burn takes at least startHealth_.
    case kDmgTypeBurn:
        // Versions 1..3 halve what gets through, from 8 down to 2.
        d = c == 0 ? std::max(startHealth_, v) : 16 >> c;
        break;
    default:
        break;
    }
    // The return uses the unclamped value. Example: health 5 hit for 8 gives left -3, stores 0 and
    // returns true.
    const int left = health_ - d;
    health_ = std::max(left, 0);
    return left < 1;
}

void PedInstance::handleDeath(const DamageToInflict &damage) {
    if (ourAgent_ != 0 && player_invulnerable_) {
        return;
    }
    stopShooting();
    destroyUseWeaponAction();
    path_.clear();
    speed_ = 0;
    int slot = -1;
    switch (damage.dtype) {
    case kDmgTypeBullet:
    case kDmgTypeCrush:
        dropAllWeapons();
        // Peds without an animation player, or already in the dead slot, get no animation. A dying
        // ped moves on to dead; any other moves to dying.
        if (!player_ || isPlayingSlot(kSlotDead)) {
            break;
        }
        slot = isPlayingSlot(kSlotDying) ? kSlotDead : kSlotDying;
        break;
    case kDmgTypeLaser:
        // Vaporised: nothing is left to see.
        setOnMap(false);
        // A victim that is not the player's agent is finalised at once, with no animation.
        if (ourAgent_ == 0) {
            finalizeDeathState();
            return;
        }
        slot = kSlotDyingBurning;
        break;
    case kDmgTypeBurn:
    case kDmgTypeExplosion:
        // Air strikes, and blasts or burns on a chest of version 2 or more from someone else,
        // leave a body that drops its items.
        if (damage.fromAirStrike != 0 || (chestVersion(*this) >= 2 && damage.owner != this)) {
            dropAllWeapons();
            if (player_) {
                slot = kSlotDead;
            }
        } else {
            // The body burns with everything it carries.
            slot = kSlotDeadBurnt;
        }
        break;
    // An unknown damage type is logged, and the ped is still finalised.
    default: {
        const std::string message = "Unhandled damage type: " + std::to_string(damage.dtype);
        Log::error(Log::k_FLG_GAME, "PedInstance", "handleDeath", message);
        finalizeDeathState();
        return;
    }
    }
    // A slot of -1 plays nothing; finalizeDeathState runs either way.
    if (slot >= 0) {
        stopShooting();
        destroyUseWeaponAction();
        playSingleAnimation(slot, true);
    }
    finalizeDeathState();
}

bool PedInstance::startVoidFall() {
    // Returns true only when a sink animation started; health_ is zeroed even when it returns
    // false.
    if (ourAgent_ != 0 && player_invulnerable_) {
        return false;
    }
    stopShooting();
    destroyUseWeaponAction();
    path_.clear();
    speed_ = 0;
    health_ = 0;
    if (player_ && animationSlots_[kSlotSink] != kNoAnimation) {
        playSinkAnimation();
        return true;
    }
    return false;
}

void PedInstance::handleVoidFall() {
    // An invulnerable agent kept its health in startVoidFall, so it is stood up again and then
    // spared.
    if (health_ > 0) {
        goToState(kPedActionStateStand);
    }
    if (ourAgent_ != 0 && player_invulnerable_) {
        return;
    }
    health_ = 0;
    setOnMap(false);
    finalizeDeathState();
}

void PedInstance::finalizeDeathState() {
    stopShooting();
    destroyUseWeaponAction();
    path_.clear();
    speed_ = 0;
    // Without a mission, only the agent event can fire.
    if (Mission *mission = MissionManager::currentMission()) {
        updatePersuadedRelations(mission->getSquad());
        mission->removeArmedPed(this);
        // A listener may change the list, so walk a copy.
        const std::vector<PedInstance *> peds = mission->peds();
        for (PedInstance *ped : peds) {
            ped->behaviour().handleBehaviourEvent(Behaviour::kBehvEvtPedDisarmed, this);
        }
    }
    if (ourAgent_ != 0) {
        EventManager::fire<AgentDiedEvent>(this);
    }
}

void PedInstance::commitSuicide() {
    Mission *mission = MissionManager::currentMission();
    // The blast happens only inside a mission and with a chest of version 2 or more; otherwise the
    // ped dies by bullet.
    const bool blast = mission != nullptr && chestVersion(*this) >= 2;
    DamageToInflict own;
    own.dtype = blast ? kDmgTypeExplosion : kDmgTypeBullet;
    own.dvalue = kSuicideValue;
    own.owner = this;
    own.originPt = worldPosition();
    own.aimedPt = own.originPt;
    const bool invulnerable = ourAgent_ != 0 && player_invulnerable_;
    // The ped dies of its own hand first: the armour that softens its own
    // blast or bullet for others' hits must not save it from itself.
    if (!invulnerable && health_ > 0) {
        health_ = 0;
        handleDeath(own);
    }
    if (blast) {
        // The blast comes after the death, and an invulnerable agent still sets it off.
        Explosion::createExplosion(mission, this, kSuicideBlastRange, kSuicideValue);
    }
}

} // namespace cx_knl
