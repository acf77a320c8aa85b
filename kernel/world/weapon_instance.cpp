/*
 * Implements one weapon item in the world: its ammunition, the timers that drive shields and time
 * bombs, drawing on the ground, and firing. Each item points to its shared Weapon record and
 * copies the record's item token, so the record can count its items. fire dispatches by type to a
 * projectile shot, healing, a bomb explosion or an instant impact. It then deducts ammunition and
 * counts the shot in the mission statistics. doUpdateState and handleHit can call fire without a
 * shooter.
 */
#include "kernel/world/weapon_instance.h"

#include <algorithm>

#include "engine/sound_manager.h"
#include "kernel/missions/mission.h"
#include "kernel/missions/mission_manager.h"
#include "kernel/peds/ped_instance.h"
#include "kernel/world/air_strike_shot.h"
#include "kernel/world/explosion.h"
#include "kernel/world/projectile_shot.h"
#include "kernel/world/shot.h"

namespace cx_knl {

namespace {

// Played each time the reload timer of an armed bomb fires.
constexpr unsigned long kTimeBombBeepSound = 17;
constexpr uint8_t kGroundAnimFps = 8;
// Time bombs and flamers get this size in each of the three dimensions.
constexpr int kSmallItemSize = 32;

void playOneShot(int soundId) {
    cx_eng::SoundManager *sounds = cx_eng::SoundManager::singletonIfAny();
    // Negative ids, used by table rows with no sound, play nothing.
    if (sounds != nullptr && soundId >= 0) {
        sounds->play(static_cast<unsigned long>(soundId), -1, 0);
    }
}

bool isShield(Weapon::WeaponType type) {
    return type == Weapon::kWeaponTypeEnergyShield || type == Weapon::kWeaponTypeCloneShield;
}

} // namespace

WeaponInstance::WeaponInstance(Weapon *weapon, uint16_t id, Map *map, int ammo)
    : ShootableMapObject(id, map, kNatureWeapon), weapon_(weapon) {
    health_ = 1;
    startHealth_ = 1;
    if (weapon_ != nullptr) {
        // Copying the token raises the record's itemCount by one for as long as this item lives.
        recordToken_ = weapon_->itemToken_;
    }
    if (weapon_ == nullptr) {
        // Without a record there is no capacity, so a negative count becomes 0.
        ammo_ = std::max(ammo, 0);
        return;
    }
    // -1 asks for a full load; any other value is kept as given.
    ammo_ = ammo == -1 ? weapon_->ammoCapacity() : ammo;
    // Negative record times are clamped to 0 before they become timer periods.
    reloadTimer_ = ObjectTimer(static_cast<uint32_t>(std::max(weapon_->reloadTime(), 0)));
    bombTimer_ = ObjectTimer(weapon_->explosionDelay());
    rateTimer_ = ObjectTimer(static_cast<uint32_t>(std::max(weapon_->autoFireRate(), 0)));
    if (isInstanceOf(Weapon::kWeaponTypeTimeBomb) || isInstanceOf(Weapon::kWeaponTypeFlamer)) {
        setSize(kSmallItemSize, kSmallItemSize, kSmallItemSize);
    }
    if (player_) {
        groundAnimIndex_ = player_->addAnimation(static_cast<uint16_t>(weapon_->groundAnim()),
                                                 cx_eng::kAnimationModeLoop, kGroundAnimFps, 0);
    }
}

WeaponInstance::~WeaponInstance() = default;

std::unique_ptr<WeaponInstance> WeaponInstance::createInstance(Weapon *weapon, int ammo) {
    if (weapon == nullptr) {
        return nullptr;
    }
    return std::make_unique<WeaponInstance>(weapon, weaponIdCnt++, nullptr, ammo);
}

void WeaponInstance::draw(const cx_eng::Point2D &screenPos) {
    if (player_) {
        player_->draw(addOffs(screenPos), 0, -1);
    }
}

uint16_t WeaponInstance::getDrawAnimation() const {
    // The record's ground animation stands in when the player has no animation running.
    if (player_ && player_->currentAnimation() != 0) {
        return player_->currentAnimation();
    }
    return weapon_ ? static_cast<uint16_t>(weapon_->groundAnim()) : 0;
}

void WeaponInstance::doUpdateState(unsigned int ms) {
    if (weapon_ == nullptr) {
        return;
    }
    const Weapon::WeaponType type = weapon_->getWeaponType();
    // An active shield loses ammoPerShot each time its rate timer fires, and it switches itself
    // off when empty.
    if (isShield(type) && active_ != 0) {
        if (rateTimer_.advance(ms) && ammo_ >= 1) {
            ammo_ = std::max(ammo_ - weapon_->ammoPerShot(), 0);
        }
        if (ammo_ == 0) {
            active_ = 0;
        }
    } else if (type == Weapon::kWeaponTypeTimeBomb && active_ != 0) {
        // For an armed bomb, the reload timer sets the beep interval and the bomb timer acts as
        // the fuse.
        if (reloadTimer_.advance(ms)) {
            playOneShot(static_cast<int>(kTimeBombBeepSound));
        }
        if (bombTimer_.advance(ms)) {
            // A detonation from the fuse has no shooter, so it fires with empty damage.
            DamageToInflict none;
            fire(MissionManager::currentMission(), none);
        }
    }
}

void WeaponInstance::handleAnimationEnded() {}

void WeaponInstance::handleHit(DamageToInflict &damage) {
    const bool setsOff = damage.dtype == kDmgTypeBullet || damage.dtype == kDmgTypeLaser ||
                         damage.dtype == kDmgTypeExplosion;
    // fire sets health to 0, so a bomb that has already gone off is not set off again by a later
    // hit.
    if (isInstanceOf(Weapon::kWeaponTypeTimeBomb) && health_ >= 1 && setsOff) {
        fire(MissionManager::currentMission(), damage);
    }
}

bool WeaponInstance::isSelectable() const {
    return !isInstanceOf(Weapon::kWeaponTypeScanner);
}

void WeaponInstance::fire(Mission *mission, DamageToInflict &damage, unsigned int) {
    if (weapon_ == nullptr) {
        return;
    }
    const Weapon::WeaponType type = weapon_->getWeaponType();
    bool countsAsShot = true;
    switch (type) {
    case Weapon::kWeaponTypeGaussGun:
        if (mission != nullptr) {
            mission->addProjectileShot(std::make_unique<GaussGunShot>(damage));
        }
        break;
    case Weapon::kWeaponTypeFlamer:
        if (mission != nullptr) {
            mission->addProjectileShot(std::make_unique<FlamerShot>(mission, damage));
        }
        break;
    case Weapon::kWeaponTypeAirStrike:
        if (mission != nullptr) {
            // A negative heading lets the planes choose their own.
            mission->addProjectileShot(std::make_unique<AirStrikeShot>(damage, -1.0));
        }
        break;
    case Weapon::kWeaponTypeMediKit:
        // Heals the one who used it; with no one to heal it is not used up.
        if (damage.owner == nullptr) {
            return;
        }
        countsAsShot = false;
        damage.owner->setHealth(damage.owner->startHealth());
        break;
    case Weapon::kWeaponTypeTimeBomb:
        countsAsShot = false;
        // Gone from the map: its box must stop no further shot.
        setOnMap(false);
        setBlockerFlag(false);
        health_ = 0;
        active_ = 0;
        Explosion::createExplosion(mission, this, weapon_->damageRange(), weapon_->damagePerShot());
        break;
    default: {
        InstantImpactShot shot(damage);
        shot.inflictDamage(mission);
        break;
    }
    }

    // Air strikes keep their ammunition. Every other type, a detonated bomb included, is charged
    // ammoPerShot, floored at 0. A medikit with no owner has already returned and is not charged.
    if (type != Weapon::kWeaponTypeAirStrike) {
        ammo_ = std::max(ammo_ - weapon_->ammoPerShot(), 0);
    }
    // Medikit use and bomb detonations do not count as shots, and only items owned by one of our
    // agents are counted.
    if (countsAsShot && mission != nullptr && owner_ != nullptr && owner_->isOurAgent() != 0) {
        mission->stats().agentsShotsFired += 1;
    }
}

void WeaponInstance::activate() {
    active_ = 1;
    // A shield restarts its drain period and plays its sound only when someone carries it.
    if (isShield(getWeaponType()) && owner_ != nullptr) {
        rateTimer_.reset();
        playSound();
    }
}

void WeaponInstance::deactivate() {
    active_ = 0;
}

bool WeaponInstance::consumeAmmoForEnergyShield(unsigned int ms) {
    if (rateTimer_.advance(ms) && ammo_ >= 1 && weapon_ != nullptr) {
        ammo_ = std::max(ammo_ - weapon_->ammoPerShot(), 0);
    }
    // Returns true once empty, so the caller can switch the shield off.
    return ammo_ == 0;
}

bool WeaponInstance::rechargeEnergyShield(unsigned int ms) {
    // Only an inactive energy shield recharges, not a clone shield, and only while it holds at
    // least 1 and less than its capacity.
    if (!isInstanceOf(Weapon::kWeaponTypeEnergyShield) || active_ != 0 || ammo_ < 1 ||
        ammo_ >= weapon_->ammoCapacity()) {
        return false;
    }
    if (!rateTimer_.advance(ms)) {
        return false;
    }
    // Example: capacity 100, ammo 95 and ammoPerShot 10 give min(105, 100) = 100.
    ammo_ = std::min(ammo_ + weapon_->ammoPerShot(), weapon_->ammoCapacity());
    return true;
}

void WeaponInstance::playSound() const {
    if (weapon_ != nullptr) {
        playOneShot(weapon_->soundId());
    }
}

} // namespace cx_knl
