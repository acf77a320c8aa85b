/*
 * Keeps the mission's list of weapons lying on the ground. Spawning builds a WeaponInstance from a
 * Weapon or a catalogue type, places it on the map and hands the raw pointer to weaponsOnGround_.
 * addWeaponToGround and removeWeaponOnGround only link, unlink and switch the animation, while
 * removeGroundWeapon also deletes the instance unless an objective still refers to it.
 */
#include <algorithm>

#include "kernel/missions/mission.h"
#include "kernel/missions/weapon_manager.h"
#include "kernel/world/weapon_instance.h"
#include "utils/log.h"

namespace cx_knl {

void Mission::addWeaponToGround(WeaponInstance *weapon) {
    // Null and already listed weapons are ignored, so an instance appears in the list at most
    // once.
    if (weapon == nullptr || std::find(weaponsOnGround_.begin(), weaponsOnGround_.end(), weapon) !=
                                 weaponsOnGround_.end()) {
        return;
    }
    weaponsOnGround_.push_back(weapon);
    if (weapon->animationPlayer() != nullptr) {
        weapon->animationPlayer()->play(weapon->groundAnimIndex());
    }
}

// Unlinks without deleting: the caller keeps the instance.
void Mission::removeWeaponOnGround(WeaponInstance *weapon) {
    auto it = std::find(weaponsOnGround_.begin(), weaponsOnGround_.end(), weapon);
    if (it == weaponsOnGround_.end()) {
        return;
    }
    weaponsOnGround_.erase(it);
    if (weapon->animationPlayer() != nullptr) {
        weapon->animationPlayer()->resetAnimation();
    }
}

WeaponInstance *Mission::spawnGroundWeapon(Weapon *weapon, const TilePoint &pos) {
    if (map_ == nullptr || weapon == nullptr) {
        return nullptr;
    }
    std::unique_ptr<WeaponInstance> item = WeaponInstance::createInstance(weapon, -1);
    if (!item) {
        return nullptr;
    }
    item->setMap(map_);
    item->setPosition(pos);
    item->setOnMap(true);
    // From here the ground list holds the only pointer to the new instance.
    WeaponInstance *placed = item.release();
    addWeaponToGround(placed);
    return placed;
}

WeaponInstance *Mission::spawnGroundWeapon(Weapon::WeaponType type, const TilePoint &pos) {
    WeaponManager *catalogue = WeaponManager::singletonIfAny();
    // Types outside the first to last range, or no weapon catalogue, give null.
    if (catalogue == nullptr || type < Weapon::kFirstWeaponType || type > Weapon::kLastWeaponType) {
        return nullptr;
    }
    return spawnGroundWeapon(catalogue->getWeapon(type), pos);
}

bool Mission::removeGroundWeapon(WeaponInstance *weapon) {
    auto it = std::find(weaponsOnGround_.begin(), weaponsOnGround_.end(), weapon);
    if (weapon == nullptr || it == weaponsOnGround_.end()) {
        return false;
    }
    if (isNeededByObjective(weapon)) {
        Log::error(Log::k_FLG_GAME, "Mission", "removeGroundWeapon",
                   "A weapon on the ground is needed by an objective: remove the objective first");
        return false;
    }
    // The position is taken before erase, which would invalidate the iterator, and is passed on
    // with the removed weapon.
    const auto index = static_cast<size_t>(it - weaponsOnGround_.begin());
    weaponsOnGround_.erase(it);
    forgetRemovedObject(weapon, EditedList::kGroundWeapons, index);
    delete weapon;
    return true;
}

} // namespace cx_knl
