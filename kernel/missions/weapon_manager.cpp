/*
 * Owns the weapon records of the current campaign and tracks which of them can be bought. reset
 * retires the old catalogue, builds a new one from a single reading of the weapons file in
 * kBuildOrder, and enables the starting weapons. getWeapon hands out records, building missing
 * ones and parking them in pool_ until enableWeapon moves them into the sorted available_ list.
 * Only catalogue_ and retired_ own records, while pool_ and available_ hold plain pointers, so
 * destroy can clear those two without freeing anything. Saved games store only the available
 * types.
 */
#include "kernel/missions/weapon_manager.h"

#include <algorithm>
#include <array>
#include <exception>
#include <optional>

#include <fmt/format.h>

#include "utils/config_file.h"
#include "utils/file.h"
#include "utils/format_version.h"
#include "utils/log.h"
#include "utils/portable_file.h"

namespace cx_knl {

namespace {

// Capacity beyond the sixteen types reset builds, for records that getWeapon appends later.
constexpr size_t kCatalogueRoom = 18;

// The order a campaign builds its catalogue in.
constexpr std::array<Weapon::WeaponType, 16> kBuildOrder = {
    Weapon::kWeaponTypePersuadatron, Weapon::kWeaponTypePistol,   Weapon::kWeaponTypeShotgun,
    Weapon::kWeaponTypeUzi,          Weapon::kWeaponTypeScanner,  Weapon::kWeaponTypeMediKit,
    Weapon::kWeaponTypeMinigun,      Weapon::kWeaponTypeFlamer,   Weapon::kWeaponTypeLongRange,
    Weapon::kWeaponTypeEnergyShield, Weapon::kWeaponTypeLaser,    Weapon::kWeaponTypeGaussGun,
    Weapon::kWeaponTypeAccessCard,   Weapon::kWeaponTypeTimeBomb, Weapon::kWeaponTypeAirStrike,
    Weapon::kWeaponTypeCloneShield,
};

// What a new campaign can buy.
constexpr std::array<Weapon::WeaponType, 5> kStartingWeapons = {
    Weapon::kWeaponTypePersuadatron, Weapon::kWeaponTypePistol,  Weapon::kWeaponTypeShotgun,
    Weapon::kWeaponTypeScanner,      Weapon::kWeaponTypeMediKit,
};

// The shot flag the damage-kind checks report.
constexpr int kShotFlagChecked = 0x8;

} // namespace

WeaponManager::WeaponManager() {
    catalogue_.reserve(kCatalogueRoom);
}

WeaponManager::~WeaponManager() {
    destroy();
}

std::unique_ptr<Weapon> WeaponManager::loadWeapon(Weapon::WeaponType type) {
    // Builds through a one-element span; the result is null for an invalid type or a failed read.
    return std::move(loadWeapons({&type, 1}).front());
}

std::vector<std::unique_ptr<Weapon>>
WeaponManager::loadWeapons(std::span<const Weapon::WeaponType> types) {
    // One slot per requested type, in order; a slot stays null when its type is invalid or its
    // record cannot be built.
    std::vector<std::unique_ptr<Weapon>> built(types.size());
    const std::string path = cx_utl::File::getCorvexDataFullPath(kWeaponsFile);
    // The table is read once for all of them: a new campaign builds sixteen.
    std::optional<ConfigFile> config;
    for (size_t i = 0; i < types.size(); ++i) {
        if (!isWeaponType(types[i])) {
            continue;
        }
        try {
            // The table is opened on the first valid type. If opening throws, config stays empty
            // and the next type tries again, so each failed type is logged.
            if (!config) {
                config.emplace(path, "=", "#", "");
            }
            built[i] = std::make_unique<Weapon>(types[i], *config);
        } catch (...) {
            Log::error(Log::k_FLG_IO, "WeaponManager", "loadWeapon",
                       fmt::format("File {} cannot be read", path));
        }
    }
    return built;
}

// Looks in pool_, then available_, then catalogue_, and builds the record only when none of them
// has it; a record found outside available_ ends up in pool_.
Weapon *WeaponManager::getWeapon(Weapon::WeaponType type) {
    if (!isWeaponType(type)) {
        return nullptr;
    }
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

void WeaponManager::reset() {
    destroy();
    // Records of earlier campaigns that no item uses any more. The records
    // retired just now stay one campaign longer: the ending campaign's
    // agents go after the catalogue, and a screen may still show one.
    std::erase_if(retired_,
                  [](const std::unique_ptr<Weapon> &weapon) { return weapon->itemCount() == 0; });
    // Moving out leaves null pointers behind, which the assignment below replaces.
    for (std::unique_ptr<Weapon> &weapon : catalogue_) {
        if (weapon) {
            retired_.push_back(std::move(weapon));
        }
    }
    catalogue_ = loadWeapons(kBuildOrder);
    catalogue_.reserve(kCatalogueRoom);
    for (Weapon::WeaponType type : kStartingWeapons) {
        enableWeapon(type);
    }
}

// A type that is already available is left alone, so enabling it twice adds nothing.
void WeaponManager::enableWeapon(Weapon::WeaponType type) {
    if (getAvailable(type) != nullptr) {
        return;
    }
    Weapon *weapon = getWeapon(type);
    if (weapon == nullptr) {
        return;
    }
    // Taken out of pool_, so a record is in at most one of the two lists.
    pool_.erase(std::remove(pool_.begin(), pool_.end(), weapon), pool_.end());
    std::vector<Weapon *> &list = available_.elements();
    // Inserts before the first higher type: with types 1, 3 and 7 listed, enabling 5 goes in at
    // index 2.
    auto after = std::find_if(list.begin(), list.end(), [type](const Weapon *w) {
        return w != nullptr && w->getWeaponType() > type;
    });
    if (after == list.end()) {
        available_.add(weapon);
    } else {
        available_.insertAt(static_cast<uint32_t>(after - list.begin()), weapon);
    }
}

void WeaponManager::cheatEnableAllWeapons() {
    // All sixteen kBuildOrder types; a type whose record cannot be built is skipped.
    for (Weapon::WeaponType type : kBuildOrder) {
        enableWeapon(type);
    }
}

void WeaponManager::resetAvailableWeapons() {
    destroy();
    for (Weapon::WeaponType type : kStartingWeapons) {
        enableWeapon(type);
    }
}

void WeaponManager::applyResearchLevel(int level) {
    resetAvailableWeapons();
    // Levels of 0 or below leave only the starting weapons; level 2 or above enables both extra
    // weapons.
    if (level >= 1) {
        enableWeapon(Weapon::kWeaponTypeUzi);
    }
    if (level >= 2) {
        enableWeapon(Weapon::kWeaponTypeMinigun);
    }
}

// Clears only the lists of plain pointers; catalogue_ and retired_ keep ownership.
void WeaponManager::destroy() {
    pool_.clear();
    available_.clear();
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

void WeaponManager::getAvailable(unsigned damageMask, std::vector<Weapon *> &out) const {
    for (Weapon *w : available_.elements()) {
        // A mask of 0 matches nothing; a mask of 5 matches kinds 1, 3, 4 and 5 but not 2.
        if (w != nullptr && (static_cast<unsigned>(w->damageKind()) & damageMask) != 0) {
            out.push_back(w);
        }
    }
}

// Scans the whole catalogue, not only the available weapons. shooting is reset first, so it stays
// false when nothing matches, and becomes true if any match carries kShotFlagChecked.
template <typename Match>
bool WeaponManager::checkDmgTypeCanShoot(unsigned damageKind, bool &shooting, Match match) const {
    bool found = false;
    shooting = false;
    for (const std::unique_ptr<Weapon> &w : catalogue_) {
        if (w && match(static_cast<unsigned>(w->damageKind()), damageKind)) {
            found = true;
            shooting = shooting || w->hasFlag(kShotFlagChecked);
        }
    }
    return found;
}

bool WeaponManager::checkDmgTypeCanShootStrict(unsigned damageKind, bool &shooting) const {
    return checkDmgTypeCanShoot(damageKind, shooting,
                                [](unsigned kind, unsigned arg) { return kind == arg; });
}

bool WeaponManager::checkDmgTypeCanShootNonStrict(unsigned damageKind, bool &shooting) const {
    // A kind of 6 matches weapons of kind 2, 4 or 6 here, where strict matching takes only 6.
    return checkDmgTypeCanShoot(damageKind, shooting,
                                [](unsigned kind, unsigned arg) { return (kind & arg) != 0; });
}

// Writes the count, then one word per available type in the list's sorted order.
bool WeaponManager::saveToFile(cx_utl::PortableFile &file) const {
    const std::vector<Weapon *> &list = available_.elements();
    file.write32(static_cast<uint32_t>(list.size()));
    for (const Weapon *w : list) {
        file.write32(static_cast<uint32_t>(w->getWeaponType()));
    }
    return static_cast<bool>(file);
}

// Adds to the current availability without clearing it, so weapons already available stay.
bool WeaponManager::loadFromFile(cx_utl::PortableFile &file, const cx_utl::FormatVersion &) {
    const uint32_t count = file.read32();
    if (!file) {
        return false;
    }
    // A damaged count reads no further than a whole list could be.
    const uint32_t stored = std::min(count, kMaxSavedWeapons);
    for (uint32_t i = 0; i < stored; ++i) {
        const uint32_t type = file.read32();
        if (!file) {
            return false;
        }
        // Types outside the first..last range are skipped without failing the load.
        if (type >= static_cast<uint32_t>(Weapon::kFirstWeaponType) &&
            type <= static_cast<uint32_t>(Weapon::kLastWeaponType)) {
            enableWeapon(static_cast<Weapon::WeaponType>(type));
        }
    }
    // True only when every stored entry was read; a larger count still enables the entries that
    // were read.
    return count <= kMaxSavedWeapons;
}

} // namespace cx_knl
