#include "kernel/missions/weapon_manager.h"

#include <algorithm>
#include <exception>

#include <fmt/format.h>

#include "utils/config_file.h"
#include "utils/file.h"
#include "utils/log.h"

namespace cx_knl {

namespace {

constexpr size_t kCatalogueRoom = 18;

} // namespace

WeaponManager::WeaponManager() {
    catalogue_.reserve(kCatalogueRoom);
}

WeaponManager::~WeaponManager() {
    pool_.clear();
    available_.clear();
}

std::unique_ptr<Weapon> WeaponManager::loadWeapon(Weapon::WeaponType type) {
    const std::string path = cx_utl::File::getCorvexDataFullPath(kWeaponsFile);
    try {
        ConfigFile config(path, "=", "#", "");
        return std::make_unique<Weapon>(type, config);
    } catch (...) {
        Log::error(Log::k_FLG_IO, "WeaponManager", "loadWeapon",
                   fmt::format("File {} cannot be read", path));
    }
    return nullptr;
}

Weapon *WeaponManager::getWeapon(Weapon::WeaponType type) {
    auto ofType = [type](const Weapon *w) { return w != nullptr && w->getWeaponType() == type; };
    if (auto it = std::find_if(pool_.begin(), pool_.end(), ofType); it != pool_.end()) {
        return *it;
    }
    if (Weapon *available = getAvailable(type); available != nullptr) {
        return available;
    }
    Weapon *weapon = nullptr;
    auto inCatalogue =
        std::find_if(catalogue_.begin(), catalogue_.end(),
                     [&](const std::unique_ptr<Weapon> &w) { return ofType(w.get()); });
    if (inCatalogue != catalogue_.end()) {
        weapon = inCatalogue->get();
    } else {
        std::unique_ptr<Weapon> built = loadWeapon(type);
        if (!built) {
            return nullptr;
        }
        weapon = built.get();
        catalogue_.push_back(std::move(built));
    }
    pool_.push_back(weapon);
    return weapon;
}

void WeaponManager::enableWeapon(Weapon::WeaponType type) {
    if (getAvailable(type) != nullptr) {
        return;
    }
    Weapon *weapon = getWeapon(type);
    if (weapon == nullptr) {
        return;
    }
    pool_.erase(std::remove(pool_.begin(), pool_.end(), weapon), pool_.end());
    std::vector<Weapon *> &list = available_.elements();
    auto after = std::find_if(list.begin(), list.end(), [type](const Weapon *w) {
        return w != nullptr && w->getWeaponType() > type;
    });
    if (after == list.end()) {
        available_.add(weapon);
    } else {
        available_.insertAt(static_cast<uint32_t>(after - list.begin()), weapon);
    }
}

bool WeaponManager::isAvailable(const Weapon *weapon) const {
    return weapon != nullptr && getAvailable(weapon->getWeaponType()) != nullptr;
}

Weapon *WeaponManager::getAvailable(Weapon::WeaponType type) const {
    for (Weapon *w : available_.elements()) {
        if (w != nullptr && w->getWeaponType() == type) {
            return w;
        }
    }
    return nullptr;
}

} // namespace cx_knl
