#pragma once

#include <memory>

#include "kernel/missions/agent.h"
#include "kernel/missions/weapon_manager.h"
#include "kernel/world/weapon_instance.h"

// Gives the agent a new, fully loaded item of the type. Nothing is made when
// the catalogue has no such weapon or the agent's inventory is full, since the
// holder would refuse the item and leave it to nobody. True when the agent
// took it.
inline bool giveNewWeapon(cx_knl::WeaponManager &weapons, cx_knl::Agent &agent,
                          cx_knl::Weapon::WeaponType type) {
    if (agent.numWeapons() >= cx_knl::WeaponHolder::kMaxHoldedWeapons) {
        return false;
    }
    cx_knl::Weapon *weapon = weapons.getWeapon(type);
    if (weapon == nullptr) {
        return false;
    }
    std::unique_ptr<cx_knl::WeaponInstance> item =
        cx_knl::WeaponInstance::createInstance(weapon, -1);
    if (!item) {
        return false;
    }
    agent.addWeapon(item.get());
    if (agent.numWeapons() == 0 || agent.weapons().back() != item.get()) {
        return false; // refused: the unique_ptr deletes it
    }
    item.release();
    return true;
}
