#pragma once

#include <cstdint>

#include "kernel/world/tile_point.h"

namespace cx_knl {

// One step of a ped's level script, with its level references already turned
// into positions in the mission's lists.
struct ScriptStep {
    // Scenario type 1..12; other values do nothing.
    uint8_t type = 0;
    TilePoint point;
    // Position of the target in one of the mission's lists, -1 for none.
    int objectIndex = -1;
    // Time in milliseconds, trigger range or reference, by type.
    unsigned int parameter = 0;
};

} // namespace cx_knl
