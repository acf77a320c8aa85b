#pragma once

// Readable failure messages for the world model's value types.

#include <ostream>

#include "kernel/world/tile_point.h"
#include "kernel/world/world_point.h"

namespace cx_knl {

inline void PrintTo(const TilePoint &p, std::ostream *os) {
    *os << "tile (" << p.tx << ", " << p.ty << ", " << p.tz << ") offsets (" << p.ox << ", " << p.oy
        << ", " << p.oz << ")";
}

inline void PrintTo(const WorldPoint &p, std::ostream *os) {
    *os << "world (" << p.x << ", " << p.y << ", " << p.z << ")";
}

} // namespace cx_knl
