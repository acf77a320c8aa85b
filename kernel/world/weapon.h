#pragma once

#include <cstdint>
#include <memory>
#include <string>

class ConfigFile;

namespace cx_knl {

// The catalogue record of one weapon type: what every item of the type
// shares. Items point to it and never copy it; the weapon catalogue owns it.
class Weapon {
  public:
    enum WeaponType : int {
        kWeaponTypeUnknown = 0,
        kWeaponTypePistol = 1,
        kWeaponTypeGaussGun = 2,
        kWeaponTypeShotgun = 3,
        kWeaponTypeUzi = 4,
        kWeaponTypeMinigun = 5,
        kWeaponTypeLaser = 6,
        kWeaponTypeFlamer = 7,
        kWeaponTypeLongRange = 8,
        kWeaponTypeScanner = 9,
        kWeaponTypeMediKit = 10,
        kWeaponTypeTimeBomb = 11,
        kWeaponTypeAccessCard = 12,
        kWeaponTypeEnergyShield = 13,
        kWeaponTypePersuadatron = 14,
        kWeaponTypeAirStrike = 15,
        kWeaponTypeCloneShield = 16,
    };
    static constexpr int kFirstWeaponType = 1;
    static constexpr int kLastWeaponType = 16;

    // The only flag bits anything tests; the others of a row have no effect.
    static constexpr int kFlagUsesAmmo = 0x0080;
    static constexpr int kFlagShooting = 0x0800;
    static constexpr int kFlagAutomatic = 0x1000;

    // The table fields come from the type's row (zero outside 1..16), the
    // statistics from "weapon.<type>.<key>" of the file. A missing required
    // key is logged and leaves the record incomplete; nothing is thrown.
    Weapon(WeaponType type, ConfigFile &file);
    Weapon(const Weapon &) = delete;
    Weapon &operator=(const Weapon &) = delete;

    // Reads the statistics in their fixed order; stops at the first missing
    // required key. Never throws.
    void initFromConfig(WeaponType type, ConfigFile &file);

    // The cost of refilling an item that still holds `ammoLeft`.
    int calculateReloadingCost(int ammoLeft) const;

    const std::string &getName() const { return name_; }
    int iconSmall() const { return iconSmall_; }
    int iconBig() const { return iconBig_; }
    int cost() const { return cost_; }
    int ammoUnitCost() const { return ammoUnitCost_; }
    int ammoCapacity() const { return ammoCapacity_; }
    int range() const { return range_; }
    int damagePerShot() const { return damagePerShot_; }
    int rank() const { return rank_; }
    WeaponType getWeaponType() const { return type_; }
    int damageKind() const { return damageKind_; }
    int ammoPerShot() const { return ammoPerShot_; }
    unsigned int explosionDelay() const { return explosionDelay_; }
    int reloadTime() const { return reloadTime_; }
    bool isDiscovered() const { return discovered_ != 0; }
    void setDiscovered(bool discovered) { discovered_ = discovered ? 1 : 0; }
    int flags() const { return flags_; }
    bool hasFlag(int flag) const { return (flags_ & flag) != 0; }
    bool usesAmmo() const { return hasFlag(kFlagUsesAmmo); }
    bool canShoot() const { return hasFlag(kFlagShooting); }
    bool isAutomatic() const { return hasFlag(kFlagAutomatic); }
    int damageRange() const { return damageRange_; }
    double shotAngleMin() const { return shotAngleMin_; }
    double shotAngleMax() const { return shotAngleMax_; }
    double shotDepthMin() const { return shotDepthMin_; }
    double shotDepthMax() const { return shotDepthMax_; }
    int shotSpeed() const { return shotSpeed_; }
    int impactsPerShot() const { return impactsPerShot_; }
    int weight() const { return weight_; }
    int autoFireRate() const { return autoFireRate_; }
    int pedAnimGroup() const { return pedAnimGroup_; }
    int groundAnim() const { return groundAnim_; }
    int missImpactSfx() const { return missImpactSfx_; }
    int hitImpactSfx() const { return hitImpactSfx_; }
    int traceSfx() const { return traceSfx_; }
    int soundId() const { return soundId_; }

    // The items that point to this record; a catalogue may let go of a
    // record only when none is left.
    long itemCount() const { return itemToken_.use_count() - 1; }

  private:
    friend class WeaponInstance;

    std::string name_;
    int iconSmall_ = 0;
    int iconBig_ = 0;
    int cost_ = 0;
    int ammoUnitCost_ = 0;
    int ammoCapacity_ = 0;
    int range_ = 0;
    int damagePerShot_ = 0;
    int rank_ = 0;
    WeaponType type_;
    int damageKind_ = 0;
    int ammoPerShot_ = 0;
    unsigned int explosionDelay_ = 0;
    int reloadTime_ = 0;
    uint8_t discovered_ = 0;
    // Each item holds a copy, so an item that outlives the record frees
    // nothing of it.
    std::shared_ptr<const int> itemToken_ = std::make_shared<const int>(0);
    int flags_ = 0;
    int damageRange_ = 0;
    double shotAngleMin_ = 0.0;
    double shotAngleMax_ = 0.0;
    double shotDepthMin_ = 0.0;
    double shotDepthMax_ = 0.0;
    int shotSpeed_ = 0;
    int impactsPerShot_ = 0;
    int weight_ = 0;
    int autoFireRate_ = 0;
    int pedAnimGroup_ = 0;
    int groundAnim_ = 0;
    int missImpactSfx_ = 0;
    int hitImpactSfx_ = 0;
    int traceSfx_ = 0;
    int soundId_ = 0;
};

} // namespace cx_knl
