#pragma once

// Writer of the weapon statistics table ("weapon.<type>.<key> = value"), the
// only way tests make weapon records.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "kernel/world/weapon.h"
#include "utils/config_file.h"

namespace cx_test {

// Statistic name to value text; an empty text leaves the key out.
using WeaponKeyValues = std::map<std::string, std::string>;

// Statistics that make a type usable in tests: every key present, a rank
// equal to the type for the shooting types 1..8 and none for the others,
// one impact, one ammunition unit a use. `overrides` replace or remove keys.
WeaponKeyValues defaultWeaponKeyValues(int type, const WeaponKeyValues &overrides = {});

// The table text of one type's statistics.
std::string weaponTableText(int type, const WeaponKeyValues &stats);
// The table of several types, as the engine's file holds them.
std::string weaponTableText(const std::vector<int> &types);

ConfigFile weaponConfig(const std::string &text);

// A record of the type built from the defaults with `overrides`.
std::unique_ptr<cx_knl::Weapon> buildWeapon(cx_knl::Weapon::WeaponType type,
                                            const WeaponKeyValues &overrides = {});

} // namespace cx_test
