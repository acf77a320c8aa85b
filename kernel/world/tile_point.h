#pragma once

namespace cx_knl {

struct WorldPoint;

// A map position as a cell and a place inside it: offsets x and y run 0..255
// (256 world units a tile), offset z 0..127 (128 a level).
struct TilePoint {
    int tx = 0;
    int ty = 0;
    int tz = 0;
    int ox = 0;
    int oy = 0;
    int oz = 0;

    TilePoint() = default;
    TilePoint(int tileX, int tileY, int tileZ, int offX = 0, int offY = 0, int offZ = 0)
        : tx(tileX), ty(tileY), tz(tileZ), ox(offX), oy(offY), oz(offZ) {}
    // Floor division, so that points left of or below the map still get
    // offsets inside their tile.
    explicit TilePoint(const WorldPoint &point);

    friend bool operator==(const TilePoint &, const TilePoint &) = default;
};

} // namespace cx_knl
