/*
 * Builds the catalogue record of one weapon type from two sources: a fixed per-type row of damage
 * kind, animation group, flags and sound ids, and statistics read from a configuration file. The
 * constructor copies the row first and then calls initFromConfig. initFromConfig reads keys of the
 * form weapon.<type>.<key> in a fixed order and logs, rather than propagates, the first missing
 * required key. calculateReloadingCost derives a refill price from the loaded capacity and unit
 * cost.
 */
#include "kernel/world/weapon.h"

#include <array>

#include <fmt/format.h>

#include "engine/app_context.h"
#include "utils/config_file.h"
#include "utils/log.h"

namespace cx_knl {

namespace {

// What every item of a type shares regardless of the statistics file.
struct TypeRow {
    int damageKind;
    int pedAnimGroup;
    int flags;
    int missImpactSfx;
    int hitImpactSfx;
    int traceSfx;
    int soundId;
};

// Indexed by type minus kFirstWeaponType, so the pistol (1) is element 0 and the clone shield (16)
// is element 15. A soundId of -1 marks a type that plays no sound.
constexpr std::array<TypeRow, Weapon::kLastWeaponType> kTypeRows = {{
    {1, 1, 0x088A, 1, 1, 0, 1},   // 1 pistol
    {8, 8, 0x08B2, 5, 6, 3, 13},  // 2 gauss gun
    {1, 9, 0x088C, 1, 1, 0, 0},   // 3 shotgun
    {1, 6, 0x188A, 1, 1, 0, 7},   // 4 uzi
    {1, 2, 0x188C, 1, 1, 0, 9},   // 5 minigun
    {2, 7, 0x08AA, 4, 0, 0, 2},   // 6 laser
    {4, 3, 0x1894, 2, 2, 2, 3},   // 7 flamer
    {1, 4, 0x088A, 1, 1, 0, 8},   // 8 long range rifle
    {0, 0, 0x0040, 0, 0, 0, -1},  // 9 scanner
    {0, 0, 0x0381, 0, 0, 0, -1},  // 10 medikit
    {8, 0, 0x0222, 5, 6, 0, 6},   // 11 time bomb
    {0, 0, 0x0000, 0, 0, 0, -1},  // 12 access card
    {0, 5, 0x0081, 0, 0, 0, -1},  // 13 energy shield
    {32, 0, 0x0000, 0, 0, 0, 10}, // 14 persuasion device
    {8, 0, 0x0032, 5, 6, 3, 33},  // 15 air strike
    {0, 10, 0x0081, 0, 0, 0, -1}, // 16 clone shield
}};

} // namespace

Weapon::Weapon(WeaponType type, ConfigFile &file) : type_(type) {
    // Types outside 1..16, kWeaponTypeUnknown included, would index past the table, so they keep
    // the zero defaults of the header.
    if (type >= kFirstWeaponType && type <= kLastWeaponType) {
        const TypeRow &row = kTypeRows[static_cast<size_t>(type - kFirstWeaponType)];
        damageKind_ = row.damageKind;
        pedAnimGroup_ = row.pedAnimGroup;
        flags_ = row.flags;
        missImpactSfx_ = row.missImpactSfx;
        hitImpactSfx_ = row.hitImpactSfx;
        traceSfx_ = row.traceSfx;
        soundId_ = row.soundId;
    }
    initFromConfig(type, file);
}

void Weapon::initFromConfig(WeaponType type, ConfigFile &file) {
    // For the shotgun (3) and "cost" this yields "weapon.3.cost".
    auto key = [type](const char *name) { return fmt::format("weapon.{}.{}", int(type), name); };
    // Required keys throw; the optional ones fall back.
    auto required = [&](const char *name, auto &into) {
        // The value type is taken from the member being filled, so one lambda serves int, unsigned
        // and double fields.
        into = file.valueAs<std::remove_reference_t<decltype(into)>>(key(name));
    };
    auto optional = [&](const char *name, auto &into, auto fallback) {
        into = file.valueAs<std::remove_reference_t<decltype(into)>>(key(name), fallback);
    };
    try {
        // The name key is required as well: if it is missing, nothing else is read.
        const std::string nameKey = file.valueAs<std::string>(key("name"));
        const cx_eng::AppContext *context = cx_eng::AppContext::singletonIfAny();
        // With an application context the key is translated into a message; without one the raw
        // key becomes the name.
        name_ = context != nullptr ? context->getMessage(nameKey) : nameKey;
        required("icon.small", iconSmall_);
        required("icon.big", iconBig_);
        required("cost", cost_);
        optional("ammo.nb", ammoCapacity_, 0);
        optional("ammo.price", ammoUnitCost_, 0);
        required("range", range_);
        // Rank -1 keeps the weapon out of every rank-based choice in WeaponHolder, whose search
        // only accepts ranks above -1.
        optional("rank", rank_, -1);
        required("anim", groundAnim_);
        optional("ammopershot", ammoPerShot_, 0);
        optional("bomb.explosiondelay", explosionDelay_, 0u);
        optional("reloadtime", reloadTime_, 0);
        optional("damagerange", damageRange_, 0);
        optional("shotanglemin", shotAngleMin_, 0.0);
        optional("shotanglemax", shotAngleMax_, 0.0);
        // One spread for both ends only when neither end was given.
        if (shotAngleMin_ == 0.0 && shotAngleMax_ == 0.0) {
            // Example: a file with only shotangle 0.3 gives min = max = 0.3. Explicit min and max
            // values of 0 are also replaced by it.
            shotAngleMin_ = file.valueAs<double>(key("shotangle"), 0.0);
            shotAngleMax_ = shotAngleMin_;
        }
        optional("shotdepthmin", shotDepthMin_, 0.0);
        optional("shotdepthmax", shotDepthMax_, 0.0);
        optional("shotspeed", shotSpeed_, 0);
        optional("dmg_per_shot", damagePerShot_, 0);
        optional("ammo.impactNb", impactsPerShot_, 0);
        required("weight", weight_);
        optional("auto.fire_rate", autoFireRate_, 0);
    } catch (const ConfigFile::key_not_found &missing) {
        Log::error(Log::k_FLG_GAME, "Weapon", "initFromConfig",
                   fmt::format("Cannot load weapon {} : {}\n", int(type), missing.key));
    }
}

int Weapon::calculateReloadingCost(int ammoLeft) const {
    // Example: capacity 20, 5 left and unit cost 10 give (20 - 5) * 10 = 150.
    return (ammoCapacity_ - ammoLeft) * ammoUnitCost_;
}

} // namespace cx_knl
