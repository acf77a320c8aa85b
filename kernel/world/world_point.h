#pragma once

#include "kernel/world/tile_point.h"

namespace cx_knl {

// A map position in world units: 256 a tile along x and y, 128 a level along z.
struct WorldPoint {
    static constexpr int kTileUnits = 256;
    static constexpr int kLevelUnits = 128;

    int x = 0;
    int y = 0;
    int z = 0;

    WorldPoint() = default;
    WorldPoint(int wx, int wy, int wz) : x(wx), y(wy), z(wz) {}
    explicit WorldPoint(const TilePoint &p)
        : x(p.tx * kTileUnits + p.ox), y(p.ty * kTileUnits + p.oy), z(p.tz * kLevelUnits + p.oz) {}

    friend bool operator==(const WorldPoint &, const WorldPoint &) = default;
};

} // namespace cx_knl
