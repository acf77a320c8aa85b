#include <algorithm>

#include "kernel/missions/mission.h"
#include "kernel/missions/weapon_manager.h"
#include "kernel/world/weapon_instance.h"

namespace cx_knl {

void Mission::addWeaponToGround(WeaponInstance *weapon) {
    if (weapon == nullptr || std::find(weaponsOnGround_.begin(), weaponsOnGround_.end(), weapon) !=
                                 weaponsOnGround_.end()) {
        return;
    }
    weaponsOnGround_.push_back(weapon);
    if (weapon->animationPlayer() != nullptr) {
        weapon->animationPlayer()->play(weapon->groundAnimIndex());
    }
}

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
    std::unique_ptr<WeaponInstance> item = WeaponInstance::createInstance(weapon, -1);
    if (!item) {
        return nullptr;
    }
    item->setMap(map_);
    item->setPosition(pos);
    item->setOnMap(true);
    WeaponInstance *placed = item.release();
    addWeaponToGround(placed);
    return placed;
}

WeaponInstance *Mission::spawnGroundWeapon(Weapon::WeaponType type, const TilePoint &pos) {
    WeaponManager *catalogue = WeaponManager::singletonIfAny();
    if (catalogue == nullptr) {
        return nullptr;
    }
    return spawnGroundWeapon(catalogue->getWeapon(type), pos);
}

bool Mission::removeGroundWeapon(WeaponInstance *weapon) {
    auto it = std::find(weaponsOnGround_.begin(), weaponsOnGround_.end(), weapon);
    if (weapon == nullptr || it == weaponsOnGround_.end()) {
        return false;
    }
    weaponsOnGround_.erase(it);
    delete weapon;
    return true;
}

} // namespace cx_knl
