/*
 * Splits a world position into a tile cell and the offset inside that cell, separately for each
 * axis.
 */
#include "kernel/world/tile_point.h"

#include "kernel/world/world_point.h"

namespace cx_knl {

namespace {

// Rounds toward minus infinity: -1 divided by 256 gives -1, so the offset is -1 + 256 = 255.
int floorDiv(int value, int divisor) {
    const int q = value / divisor;
    return (value % divisor != 0 && value < 0) ? q - 1 : q;
}

} // namespace

TilePoint::TilePoint(const WorldPoint &point)
    : tx(floorDiv(point.x, WorldPoint::kTileUnits)), ty(floorDiv(point.y, WorldPoint::kTileUnits)),
      tz(floorDiv(point.z, WorldPoint::kLevelUnits)) {
    ox = point.x - tx * WorldPoint::kTileUnits;
    oy = point.y - ty * WorldPoint::kTileUnits;
    oz = point.z - tz * WorldPoint::kLevelUnits;
}

} // namespace cx_knl
