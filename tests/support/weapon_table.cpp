/*
 * Turns weapon statistics into key/value maps, writes them as "weapon.<type>.<key> = value" table
 * text and parses that text into a ConfigFile. buildWeapon runs all these steps in order to build
 * a Weapon record.
 */
#include "support/weapon_table.h"

#include <sstream>

#include <fmt/format.h>

namespace cx_test {

WeaponKeyValues defaultWeaponKeyValues(int type, const WeaponKeyValues &overrides) {
    // Only types 1 to 8 get a rank equal to their type. The others get an empty rank, which
    // weaponTableText leaves out of the text.
    const bool shooting = type >= 1 && type <= 8;
    // Icon and animation numbers are derived from the type so that each type differs: type 3 gets
    // small icon 3, big icon 53 and anim 342. Only the time bomb type gets a nonzero explosion
    // delay of 3000.
    WeaponKeyValues stats = {
        {"name", fmt::format("WEAPON_{}", type)},
        {"icon.small", std::to_string(type)},
        {"icon.big", std::to_string(50 + type)},
        {"cost", "100"},
        {"ammo.nb", "10"},
        {"ammo.price", "2"},
        {"range", "1024"},
        {"rank", shooting ? std::to_string(type) : ""},
        {"anim", std::to_string(339 + type)},
        {"ammopershot", "1"},
        {"bomb.explosiondelay", type == cx_knl::Weapon::kWeaponTypeTimeBomb ? "3000" : "0"},
        {"reloadtime", "500"},
        {"damagerange", "0"},
        {"shotanglemin", "0"},
        {"shotanglemax", "0"},
        {"shotdepthmin", "0"},
        {"shotdepthmax", "0"},
        {"shotspeed", "0"},
        {"dmg_per_shot", "2"},
        {"ammo.impactNb", "1"},
        {"weight", "1"},
        {"auto.fire_rate", "100"},
    };
    // Overrides replace defaults and may add new keys. An empty override value keeps the key in
    // the map but drops it from the written text.
    for (const auto &[key, value] : overrides) {
        stats[key] = value;
    }
    return stats;
}

std::string weaponTableText(int type, const WeaponKeyValues &stats) {
    std::string text;
    for (const auto &[key, value] : stats) {
        // Keys are written in the map's alphabetical order, not in the order of the defaults.
        if (!value.empty()) {
            text += fmt::format("weapon.{}.{} = {}\n", type, key, value);
        }
    }
    return text;
}

std::string weaponTableText(const std::vector<int> &types) {
    std::string text = "# weapon statistics\n";
    for (int type : types) {
        text += weaponTableText(type, defaultWeaponKeyValues(type));
    }
    return text;
}

ConfigFile weaponConfig(const std::string &text) {
    ConfigFile config;
    std::istringstream stream(text);
    // The text is parsed through ConfigFile's stream operator, so no file is written.
    stream >> config;
    return config;
}

std::unique_ptr<cx_knl::Weapon> buildWeapon(cx_knl::Weapon::WeaponType type,
                                            const WeaponKeyValues &overrides) {
    ConfigFile config =
        weaponConfig(weaponTableText(type, defaultWeaponKeyValues(type, overrides)));
    return std::make_unique<cx_knl::Weapon>(type, config);
}

} // namespace cx_test
