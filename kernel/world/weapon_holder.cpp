/*
 * Keeps the weapon items carried by one holder and the single selected item, and picks an item to
 * select by type, by matching a reference weapon or by rank. Every selection change passes through
 * deselectWeapon and then the handleWeapon* hooks, which subclasses override to veto or react.
 * Removal clears the selection before the item leaves the list and then runs handleWeaponRemoved.
 * Items are held as raw pointers and are never deleted here.
 */
#include "kernel/world/weapon_holder.h"

#include <algorithm>

#include "kernel/world/weapon_instance.h"

namespace cx_knl {

namespace {

// Only pistol through long range rifle, plus air strike, count for getBestRankedWeaponWithAmmo.
// Scanner, medikit, time bomb, access card, both shields and the persuasion device are left out.
bool isRankedType(Weapon::WeaponType type) {
    return (type >= Weapon::kWeaponTypePistol && type <= Weapon::kWeaponTypeLongRange) ||
           type == Weapon::kWeaponTypeAirStrike;
}

// The first of the highest rank; ranks below 0 never win. Null when none
// qualifies.
template <typename Range> WeaponInstance *highestRanked(const Range &candidates) {
    WeaponInstance *best = nullptr;
    int bestRank = -1;
    for (WeaponInstance *w : candidates) {
        // The strict comparison keeps the earliest of equal ranks: ranks 2, 5, 5 pick the second
        // item.
        if (w->rank() > bestRank) {
            best = w;
            bestRank = w->rank();
        }
    }
    return best;
}

} // namespace

WeaponHolder::WeaponHolder() = default;

WeaponHolder::~WeaponHolder() {
    selectedWeapon_ = nullptr;
}

bool WeaponHolder::canSelectWeapon(WeaponInstance *weapon) {
    return weapon != nullptr && weapon->isSelectable();
}

// The default hooks do nothing; subclasses override them to react to selection and removal.
void WeaponHolder::handleWeaponDeselected(WeaponInstance *) {}

void WeaponHolder::handleWeaponSelected(WeaponInstance *, WeaponInstance *) {}

void WeaponHolder::handleWeaponRemoved(WeaponInstance *) {}

void WeaponHolder::addWeapon(WeaponInstance *weapon) {
    if (weapon == nullptr || weapons_.size() >= kMaxHoldedWeapons ||
        std::find(weapons_.begin(), weapons_.end(), weapon) != weapons_.end()) {
        return;
    }
    // A held item no longer lies on the map.
    weapon->setOnMap(false);
    weapons_.push_back(weapon);
}

WeaponInstance *WeaponHolder::removeWeaponAtIndex(size_t index) {
    if (index >= weapons_.size()) {
        return nullptr;
    }
    WeaponInstance *weapon = weapons_[index];
    // Deselecting first lets handleWeaponDeselected see the item while it is still in the list.
    if (selectedWeapon_ == weapon) {
        deselectWeapon();
    }
    weapons_.erase(weapons_.begin() + static_cast<std::ptrdiff_t>(index));
    // The owner is cleared here, although addWeapon does not set it.
    weapon->setOwner(nullptr);
    handleWeaponRemoved(weapon);
    return weapon;
}

void WeaponHolder::removeWeapon(WeaponInstance *weapon) {
    // The selection is dropped before the item is looked up, so a selected item that is not in the
    // list is still deselected.
    if (weapon != nullptr && selectedWeapon_ == weapon) {
        deselectWeapon();
    }
    auto it = std::find(weapons_.begin(), weapons_.end(), weapon);
    if (it == weapons_.end()) {
        return;
    }
    weapons_.erase(it);
    weapon->setOwner(nullptr);
    handleWeaponRemoved(weapon);
}

bool WeaponHolder::isWeaponSelected(const WeaponInstance *weapon) const {
    return weapon != nullptr && weapon == selectedWeapon_;
}

WeaponInstance *WeaponHolder::deselectWeapon() {
    WeaponInstance *old = selectedWeapon_;
    if (old != nullptr) {
        selectedWeapon_ = nullptr;
        handleWeaponDeselected(old);
    }
    return old;
}

bool WeaponHolder::hasWeapon(const Weapon::WeaponType &type) const {
    return std::any_of(weapons_.begin(), weapons_.end(),
                       [type](const WeaponInstance *w) { return w->isInstanceOf(type); });
}

void WeaponHolder::transferWeapons(WeaponHolder &to) {
    // An item `to` cannot take would belong to no one once removed: it stays.
    size_t i = 0;
    while (i < weapons_.size()) {
        WeaponInstance *weapon = weapons_[i];
        const bool fits =
            to.weapons_.size() < kMaxHoldedWeapons &&
            std::find(to.weapons_.begin(), to.weapons_.end(), weapon) == to.weapons_.end();
        if (!fits) {
            ++i;
            continue;
        }
        // removeWeaponAtIndex erases slot i, so the next item moves into i and the index must not
        // advance. Only a rejected item advances it, which is what ends the loop.
        removeWeaponAtIndex(i);
        weapon->deactivate();
        // A moved item is switched off, and a pistol is handed over fully loaded.
        if (weapon->isInstanceOf(Weapon::kWeaponTypePistol) && weapon->getWeapon() != nullptr) {
            weapon->setAmmoRemaining(weapon->getWeapon()->ammoCapacity());
        }
        // The fits check above mirrors addWeapon's size and duplicate checks, so the item just
        // removed here is accepted by `to`.
        to.addWeapon(weapon);
    }
}

int WeaponHolder::getInventoryWeight() const {
    int weight = 0;
    for (const WeaponInstance *w : weapons_) {
        // Items without a record add no weight.
        if (w->getWeapon() != nullptr) {
            weight += w->getWeapon()->weight();
        }
    }
    return weight;
}

void WeaponHolder::selectWeapon(size_t index) {
    if (index < weapons_.size()) {
        selectWeapon(weapons_[index]);
    }
}

void WeaponHolder::selectWeapon(WeaponInstance *weapon) {
    // Reselecting the current item does nothing, so the hooks do not fire twice.
    if (weapon == nullptr || weapon == selectedWeapon_ || !canSelectWeapon(weapon)) {
        return;
    }
    // The old item is deselected, and its hook runs, before the new one is stored.
    WeaponInstance *old = deselectWeapon();
    selectedWeapon_ = weapon;
    handleWeaponSelected(weapon, old);
}

bool WeaponHolder::selectRequiredWeapon(const WeaponSelectCriteria &criteria) {
    std::vector<WeaponInstance *> candidates;
    switch (criteria.mode) {
    case WeaponSelectCriteria::kModeByType:
        for (WeaponInstance *w : weapons_) {
            // Only the first held item of the type that is usable is taken, so bestRank has
            // nothing to compare.
            if (w->isInstanceOf(criteria.type) && w->hasAmmoOrNeedsNone()) {
                candidates.push_back(w);
                break;
            }
        }
        break;
    case WeaponSelectCriteria::kModeSameTypeFirst: {
        // A reference that can shoot is required; its type is the one preferred.
        if (criteria.reference == nullptr || !criteria.reference->canShoot()) {
            return false;
        }
        const Weapon::WeaponType wanted = criteria.reference->getWeaponType();
        for (WeaponInstance *w : weapons_) {
            if (!w->canShoot() || !w->hasAmmo()) {
                continue;
            }
            if (w->isInstanceOf(wanted)) {
                // A match of the reference's type discards the loaded shooters collected so far
                // and stops the search. Without a match, every loaded shooter stays a candidate.
                // Example: holding an uzi and a laser but nothing of the reference's type, with
                // bestRank 0 the laser wins as the last candidate.
                candidates.assign(1, w);
                break;
            }
            candidates.push_back(w);
        }
        break;
    }
    case WeaponSelectCriteria::kModeAnyShooting:
        for (WeaponInstance *w : weapons_) {
            if (w->canShoot() && w->hasAmmo()) {
                candidates.push_back(w);
            }
        }
        break;
    default:
        return false;
    }
    if (candidates.empty()) {
        return false;
    }
    // With bestRank 0 the last candidate wins. highestRanked returns null when every candidate
    // ranks below 0.
    WeaponInstance *chosen = criteria.bestRank != 0 ? highestRanked(candidates) : candidates.back();
    // True reports that a candidate existed, even when the selection stays as it was.
    if (chosen == nullptr || chosen == selectedWeapon_) {
        return true;
    }
    // A choice vetoed by canSelectWeapon still returns true.
    if (canSelectWeapon(chosen)) {
        WeaponInstance *old = deselectWeapon();
        selectedWeapon_ = chosen;
        handleWeaponSelected(chosen, old);
    }
    return true;
}

void WeaponHolder::selectShootingWeaponWithAmmo() {
    // Only fills an empty selection; a current choice is kept.
    if (selectedWeapon_ != nullptr) {
        return;
    }
    WeaponSelectCriteria criteria;
    criteria.mode = WeaponSelectCriteria::kModeAnyShooting;
    criteria.bestRank = 1;
    selectRequiredWeapon(criteria);
}

void WeaponHolder::selectShootingWeaponWithSameTypeFirst(WeaponInstance *reference) {
    WeaponSelectCriteria criteria;
    criteria.reference = reference;
    criteria.mode = WeaponSelectCriteria::kModeSameTypeFirst;
    criteria.bestRank = 1;
    selectRequiredWeapon(criteria);
}

void WeaponHolder::selectMedikitOrShield(Weapon::WeaponType type) {
    // Other types are ignored, so this never selects a shooting weapon.
    if (type != Weapon::kWeaponTypeMediKit && type != Weapon::kWeaponTypeEnergyShield &&
        type != Weapon::kWeaponTypeCloneShield) {
        return;
    }
    WeaponSelectCriteria criteria;
    criteria.type = type;
    criteria.mode = WeaponSelectCriteria::kModeByType;
    selectRequiredWeapon(criteria);
}

WeaponInstance *WeaponHolder::getBestRankedWeaponWithAmmo() const {
    std::vector<WeaponInstance *> candidates;
    for (WeaponInstance *w : weapons_) {
        // Needs ammo and a ranked type. With no such item, or only items ranked below 0, the
        // result is null.
        if (w->hasAmmo() && isRankedType(w->getWeaponType())) {
            candidates.push_back(w);
        }
    }
    return highestRanked(candidates);
}

} // namespace cx_knl
