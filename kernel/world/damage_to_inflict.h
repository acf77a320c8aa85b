#pragma once

#include <cstdint>

#include "kernel/world/world_point.h"

namespace cx_knl {

class ShootableMapObject;
class WeaponInstance;

// Damage kinds are single bits, so a set of kinds is tested with one AND.
enum DamageType : int {
    kDmgTypeNone = 0,
    kDmgTypeBullet = 1,
    kDmgTypeLaser = 2,
    kDmgTypeBurn = 4,
    kDmgTypeExplosion = 8,
    // A vehicle running a ped over, a large door closing on one.
    kDmgTypeCrush = 16,
    kDmgTypePersuade = 32,
};

// What one hit does to an object. A plain value, copied into each shot; a
// zeroed record is valid (no kind, no owner, no weapon).
struct DamageToInflict {
    // The value a crushing hit always carries.
    static constexpr int kCrushValue = 1024;

    int dtype = kDmgTypeNone;
    double range = 0.0;
    int dvalue = 0;
    WorldPoint aimedPt;
    WorldPoint originPt;
    ShootableMapObject *owner = nullptr; // not owned
    WeaponInstance *weapon = nullptr;    // not owned
    uint8_t fromAirStrike = 0;
};

} // namespace cx_knl
