#pragma once

#include <cstdint>
#include <memory>

#include "kernel/world/object_timer.h"
#include "kernel/world/shootable_map_object.h"
#include "kernel/world/weapon.h"

namespace cx_knl {

class Mission;
class PedInstance;

// One weapon item, lying on the map or held in an inventory. It counts its
// ammunition, runs the time bomb's and the shields' timers, and turns a use
// into a shot, a projectile, an explosion, an air strike or a heal.
class WeaponInstance : public ShootableMapObject {
  public:
    // Items made by createInstance are numbered from this process-wide count.
    static inline uint16_t weaponIdCnt = 0;
    // The level record number of an item that came from no level record.
    static constexpr int kNoLevelRecord = -1;

    // `ammo` -1 gives a full load. The weapon is not owned.
    WeaponInstance(Weapon *weapon, uint16_t id, Map *map, int ammo = -1);
    ~WeaponInstance() override;

    // A new item with the next id and no map; null for a null weapon.
    static std::unique_ptr<WeaponInstance> createInstance(Weapon *weapon, int ammo = -1);

    void draw(const cx_eng::Point2D &screenPos) override;
    uint16_t getDrawAnimation() const override;
    void doUpdateState(unsigned int ms) override;
    void handleAnimationEnded() override;
    // Weapon items take no damage; only a time bomb reacts, by exploding.
    void handleHit(DamageToInflict &damage) override;

    Weapon *getWeapon() const { return weapon_; }
    // kWeaponTypeUnknown when the item has no weapon.
    Weapon::WeaponType getWeaponType() const {
        return weapon_ ? weapon_->getWeaponType() : Weapon::kWeaponTypeUnknown;
    }
    bool isInstanceOf(Weapon::WeaponType type) const { return getWeaponType() == type; }
    bool hasFlag(int flag) const { return weapon_ != nullptr && weapon_->hasFlag(flag); }
    bool canShoot() const { return hasFlag(Weapon::kFlagShooting); }
    bool usesAmmo() const { return hasFlag(Weapon::kFlagUsesAmmo); }
    int rank() const { return weapon_ ? weapon_->rank() : -1; }

    // The ped holding the item, or null on the ground. Set by the ped.
    PedInstance *owner() const { return owner_; }
    void setOwner(PedInstance *owner) { owner_ = owner; }

    int ammoRemaining() const { return ammo_; }
    void setAmmoRemaining(int ammo) { ammo_ = ammo; }
    bool hasAmmo() const { return ammo_ > 0; }
    // Usable: the weapon needs no ammunition, or some is left.
    bool hasAmmoOrNeedsNone() const { return !usesAmmo() || ammo_ != 0; }

    bool isActive() const { return active_ != 0; }
    uint16_t groundAnimIndex() const { return groundAnimIndex_; }

    // The record of the mission's level file the item came from, or -1.
    int levelRecord() const { return levelRecord_; }
    void setLevelRecord(int record) { levelRecord_ = record; }

    ObjectTimer &reloadTimer() { return reloadTimer_; }
    ObjectTimer &bombTimer() { return bombTimer_; }
    ObjectTimer &rateTimer() { return rateTimer_; }

    // False for the scanner only.
    bool isSelectable() const;
    // One use of the weapon with the record the shooter filled. The last
    // argument is not used.
    void fire(Mission *mission, DamageToInflict &damage, unsigned int elapsed = 0);
    // Switches a shield on or arms a time bomb.
    void activate();
    void deactivate();
    // True when the shield has run empty.
    bool consumeAmmoForEnergyShield(unsigned int ms);
    // An idle, partly charged energy shield refills step by step; true on a
    // step.
    bool rechargeEnergyShield(unsigned int ms);
    void playSound() const;

  protected:
    Weapon *weapon_; // not owned
    // Tells the catalogue that this item still points to the record.
    std::shared_ptr<const int> recordToken_;
    PedInstance *owner_ = nullptr; // not owned
    int ammo_ = 0;
    ObjectTimer reloadTimer_;
    ObjectTimer bombTimer_;
    ObjectTimer rateTimer_;
    uint8_t active_ = 0;
    uint16_t groundAnimIndex_ = 0;
    int levelRecord_ = kNoLevelRecord;
};

} // namespace cx_knl
