#pragma once

#include <cstdint>

#include "kernel/world/tile_point.h"

namespace cx_knl {

// One step of a ped's level script, with its level references already turned
// into positions in the mission's lists.
struct ScriptStep {
    // The scenario types a level gives its steps.
    enum Type : uint8_t {
        kTypeWalk = 1, // walk, or drive when in a vehicle
        kTypeEnterVehicle = 2,
        kTypePickup = 3,
        kTypeRendezvous = 4,
        kTypeWait = 5,
        kTypeLeaveVehicle = 6,
        kTypeEscape = 7,
        kTypeTrigger = 8,     // wait for an agent near the point
        kTypeEndOfScript = 9, // release to wander, or restart in a vehicle
        kTypeLongWait = 10,
        kTypeShortWait = 11,
        kTypeExplosion = 12,
    };

    // Scenario type 1..12; other values do nothing.
    uint8_t type = 0;
    TilePoint point;
    // Position of the target in one of the mission's lists, -1 for none.
    int objectIndex = -1;
    // Time in milliseconds, trigger range or reference, by type.
    unsigned int parameter = 0;
};

} // namespace cx_knl
