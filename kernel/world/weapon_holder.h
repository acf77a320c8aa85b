#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "kernel/world/weapon.h"

namespace cx_knl {

class WeaponInstance;

// An inventory of up to eight weapon items with one selected item. The
// holder never deletes its items; the ped and the company agent decide,
// through the hooks, what may be selected and what selecting means.
class WeaponHolder {
  public:
    static constexpr uint8_t kMaxHoldedWeapons = 8;

    // What selectRequiredWeapon looks for.
    struct WeaponSelectCriteria {
        enum Mode : int { kModeByType = 0, kModeSameTypeFirst = 1, kModeAnyShooting = 2 };

        WeaponInstance *reference = nullptr;                  // mode 1
        Weapon::WeaponType type = Weapon::kWeaponTypeUnknown; // mode 0
        int mode = kModeByType;
        // Highest rank wins; otherwise the last candidate.
        uint8_t bestRank = 0;
    };

    WeaponHolder();
    virtual ~WeaponHolder();
    WeaponHolder(const WeaponHolder &) = delete;
    WeaponHolder &operator=(const WeaponHolder &) = delete;

    virtual bool canSelectWeapon(WeaponInstance *weapon);
    virtual void handleWeaponDeselected(WeaponInstance *old);
    virtual void handleWeaponSelected(WeaponInstance *selected, WeaponInstance *old);
    // The item has just left the inventory, whichever way.
    virtual void handleWeaponRemoved(WeaponInstance *removed);

    size_t numWeapons() const { return weapons_.size(); }
    // Null past the count.
    WeaponInstance *weapon(size_t index) const {
        return index < weapons_.size() ? weapons_[index] : nullptr;
    }
    const std::vector<WeaponInstance *> &weapons() const { return weapons_; }
    WeaponInstance *selectedWeapon() const { return selectedWeapon_; }

    // Ignores null, an item already held and any item when full. Does not
    // set the item's owner.
    void addWeapon(WeaponInstance *weapon);
    // The caller takes the item; null past the count.
    WeaponInstance *removeWeaponAtIndex(size_t index);
    void removeWeapon(WeaponInstance *weapon);
    bool isWeaponSelected(const WeaponInstance *weapon) const;
    // The old selection, or null.
    WeaponInstance *deselectWeapon();
    bool hasWeapon(const Weapon::WeaponType &type) const;
    // Moves every item `to` can take, first item first; what it cannot take
    // stays here, untouched.
    void transferWeapons(WeaponHolder &to);
    int getInventoryWeight() const;

    void selectWeapon(size_t index);
    void selectWeapon(WeaponInstance *weapon);
    bool selectRequiredWeapon(const WeaponSelectCriteria &criteria);
    void selectShootingWeaponWithAmmo();
    void selectShootingWeaponWithSameTypeFirst(WeaponInstance *reference);
    void selectMedikitOrShield(Weapon::WeaponType type);
    // The loaded shooting weapon of highest rank (0 or more), or null.
    WeaponInstance *getBestRankedWeaponWithAmmo() const;

  protected:
    std::vector<WeaponInstance *> weapons_; // not owned
    WeaponInstance *selectedWeapon_ = nullptr;
};

} // namespace cx_knl
