/*
 * Places a point onto the navigation grids built by the mission's graph code.
 * findReachableTileFromBase projects the point to each level from the top down and accepts the
 * first walkable cell, refitting offsets to the cell's slope or falling onto a slope one level
 * lower. findShootableTileFromBase scans the levels the same way using surface types only, then
 * finalizeTile sets the height offset. getWalkableClosestByZ searches a column up and down, and
 * both finders write the point only on success.
 */
#include <algorithm>

#include "kernel/missions/mission.h"
#include "kernel/world/map.h"

namespace cx_knl {

namespace {

bool tileIsSlope(SurfaceType s) {
    return s >= 1 && s <= 4;
}

bool isPoint(const TilePoint &p) {
    // A tile x of -1 marks the "no point" result of the slope helpers.
    return p.tx != -1;
}

} // namespace

bool Mission::isWalkableCell(int x, int y, int z) const {
    const FloodNode *node = flood_.find(x, y, z);
    return node != nullptr && (node->flags & FloodNode::kFlagWalkable) != 0;
}

bool Mission::isTileReachable(int index) const {
    if (index < 0 || static_cast<size_t>(index) >= flood_.size()) {
        return false;
    }
    return (flood_.cells()[static_cast<size_t>(index)].flags & FloodNode::kFlagWalkable) != 0;
}

bool Mission::findReachableTileFromBase(TilePoint &p) const {
    if (map_ == nullptr) {
        return false;
    }
    // Top down, so an upper floor wins over ground beneath it.
    for (int n = navL_ - 1; n >= 0; --n) {
        const TilePoint q = map_->projectToZLevel(p, n);
        // A negative coordinate ends the whole search rather than trying the next level.
        if (q.tz < 0 || q.tx < 0 || q.ty < 0) {
            return false;
        }
        // Past the far edge this level is skipped; a lower level may still project inside.
        if (q.tx >= navW_ || q.ty >= navH_ || q.tz >= navL_) {
            continue;
        }
        const int index = getTileIndex(q);
        if (isTileReachable(index)) {
            // A reachable cell can still be refused by its slope refit, and then the slope below
            // is tried.
            const TilePoint r = adjustPositionForSurface(q, index);
            if (isPoint(r)) {
                p = r;
                return true;
            }
        }
        if (n == 0) {
            return false;
        }
        const TilePoint r = tryProjectOntoLowerSlope(q);
        if (isPoint(r)) {
            p = r;
            return true;
        }
    }
    return false;
}

TilePoint Mission::adjustPositionForSurface(const TilePoint &q, int index) const {
    if (index < 0 || static_cast<size_t>(index) >= surfaces_.size()) {
        return q;
    }
    // Slope types 1 to 4 refit the offsets; any other surface keeps q.
    switch (surfaces_.cells()[static_cast<size_t>(index)]) {
    case 1:
        return adjustForSlopeSN(q);
    case 2:
        return adjustForSlopeNS(q);
    case 3:
        return adjustForSlopeEW(q);
    case 4:
        return adjustForSlopeWE(q);
    default:
        return q;
    }
}

TilePoint Mission::tryAdjacentTile(const TilePoint &q, int dx, int dy, int ox, int oy,
                                   SurfaceType s) const {
    const int x = q.tx + dx;
    const int y = q.ty + dy;
    // Steps into the neighbour only when it is walkable on the same level with the same slope type
    // s; oz becomes 0.
    if (isWalkableCell(x, y, q.tz) && surfaceAt(x, y, q.tz) == s) {
        return TilePoint(x, y, q.tz, ox, oy, 0);
    }
    return noPoint();
}

TilePoint Mission::adjustForSlopeSN(const TilePoint &q) const {
    // E.g. ox 100, oy 50: a 356, b 41, c 169 gives offsets (169, 118). With ox 200, c is 269, so
    // the point moves to x + 1 with offsets (13, 118) if that cell is a walkable type 1.
    const int a = 2 * q.oy + 256;
    const int b = q.ox - a / 6;
    const int c = b + 128;
    if (c <= 255) {
        return TilePoint(q.tx, q.ty, q.tz, c, a / 3, 0);
    }
    return tryAdjacentTile(q, 1, 0, b - 128, a / 3, 1);
}

TilePoint Mission::adjustForSlopeNS(const TilePoint &q) const {
    // The lower half of the cell is refused; e.g. ox 200, oy 100 gives b 300 and moves to x + 1
    // with offsets (44, 200) on a type 2.
    if (q.oy >= 128) {
        return noPoint();
    }
    const int b = q.ox + q.oy;
    if (b <= 255) {
        return TilePoint(q.tx, q.ty, q.tz, b, 2 * q.oy, 0);
    }
    return tryAdjacentTile(q, 1, 0, b - 256, 2 * q.oy, 2);
}

TilePoint Mission::adjustForSlopeEW(const TilePoint &q) const {
    if (q.ox >= 128) {
        return noPoint();
    }
    const int b = q.ox + q.oy;
    if (b <= 255) {
        return TilePoint(q.tx, q.ty, q.tz, 2 * q.ox, b, 0);
    }
    return tryAdjacentTile(q, 0, 1, 2 * q.ox, b - 256, 3);
}

TilePoint Mission::adjustForSlopeWE(const TilePoint &q) const {
    const int a = 2 * q.ox + 256;
    const int b = q.oy - a / 6;
    const int c = b + 128;
    if (c <= 255) {
        return TilePoint(q.tx, q.ty, q.tz, a / 3, c, 0);
    }
    return tryAdjacentTile(q, 0, 1, a / 3, b - 128, 4);
}

TilePoint Mission::projectOntoSlopeSN(const TilePoint &q, int z) const {
    // E.g. ox 90, oy 60 gives offsets (70, 40) on level z; ox below oy / 3 gives no point.
    const int b = q.ox - q.oy / 3;
    return b >= 0 ? TilePoint(q.tx, q.ty, z, b, 2 * q.oy / 3, 0) : noPoint();
}

TilePoint Mission::projectOntoSlopeNS(const TilePoint &q, int z) const {
    const int b = q.ox + q.oy - 256;
    if (q.oy > 127 && b >= 0 && b <= 255) {
        return TilePoint(q.tx, q.ty, z, b, 2 * q.oy - 256, 0);
    }
    return noPoint();
}

TilePoint Mission::projectOntoSlopeEW(const TilePoint &q, int z) const {
    const int b = q.ox + q.oy - 256;
    if (q.ox > 127 && b >= 0 && b <= 255) {
        return TilePoint(q.tx, q.ty, z, 2 * q.ox - 256, b, 0);
    }
    return noPoint();
}

TilePoint Mission::projectOntoSlopeWE(const TilePoint &q, int z) const {
    const int b = q.oy - q.ox / 3;
    return b >= 0 ? TilePoint(q.tx, q.ty, z, 2 * q.ox / 3, b, 0) : noPoint();
}

TilePoint Mission::tryProjectOntoLowerSlope(const TilePoint &q) const {
    // tz may equal navL_ because the slope looked at lies on tz - 1.
    if (q.tx < 0 || q.tx >= navW_ || q.ty < 0 || q.ty >= navH_ || q.tz < 1 || q.tz > navL_) {
        return noPoint();
    }
    const int z = q.tz - 1;
    if (!isWalkableCell(q.tx, q.ty, z)) {
        return noPoint();
    }
    switch (surfaceAt(q.tx, q.ty, z)) {
    case 1:
        return projectOntoSlopeSN(q, z);
    case 2:
        return projectOntoSlopeNS(q, z);
    case 3:
        return projectOntoSlopeEW(q, z);
    case 4:
        return projectOntoSlopeWE(q, z);
    default:
        return noPoint();
    }
}

bool Mission::getWalkableClosestByZ(TilePoint &p) const {
    // Bounds-checked cells: a column beside the map must not read the next row.
    if (p.tx < 0 || p.tx >= navW_ || p.ty < 0 || p.ty >= navH_) {
        return false;
    }
    // Each round tries one level up then one down, so ties go upward; from tz 3 the order is 3, 3,
    // 4, 2, 5, 1 until both ends leave the grid.
    int up = p.tz;
    int down = p.tz;
    for (;;) {
        if (up < navL_) {
            if (isWalkableCell(p.tx, p.ty, up)) {
                p.tz = up;
                return true;
            }
            ++up;
        }
        if (down >= 0) {
            if (isWalkableCell(p.tx, p.ty, down)) {
                p.tz = down;
                return true;
            }
            --down;
        }
        if (up >= navL_ && down < 0) {
            return false;
        }
    }
}

bool Mission::tryShiftX(int &x, int y, int z, int &ox, int &oy, int dx, int newOx, int newOy,
                        SurfaceType s) const {
    // Moves only when the neighbour has the same surface type; the coordinates are written only on
    // success.
    if (surfaceAt(x + dx, y, z) != s) {
        return false;
    }
    x += dx;
    ox = newOx;
    oy = newOy;
    return true;
}

bool Mission::tryShiftY(int x, int &y, int z, int &ox, int &oy, int dy, int newOx, int newOy,
                        SurfaceType s) const {
    if (surfaceAt(x, y + dy, z) != s) {
        return false;
    }
    y += dy;
    ox = newOx;
    oy = newOy;
    return true;
}

bool Mission::tryNeighbourAdjustments(int &x, int &y, int z, int &ox, int &oy) const {
    // Accepts a neighbour's coordinates only when the extended offset v lies in -1..383 and the
    // tested new offset in 0..255.
    auto inRange = [](int v, int offset) {
        return v >= -1 && v <= 383 && offset >= 0 && offset <= 255;
    };
    struct Candidate {
        int dx, dy;
    };
    // West, north and north-west neighbours are tried for a type 4 or type 1 surface whose
    // projection covers the point, adding 256 to the offset when stepping back a tile; e.g. a type
    // 4 to the west with ox 30, oy 100 gives v 286 and moves to x - 1 with offsets (190, 5).
    const Candidate candidates[] = {{-1, 0}, {0, -1}, {-1, -1}};
    for (const Candidate &c : candidates) {
        const SurfaceType s = surfaceAt(x + c.dx, y + c.dy, z);
        int v = 0;
        int newOx = 0;
        int newOy = 0;
        int tested = 0;
        if (s == 4) {
            v = c.dx != 0 ? ox + 256 : ox;
            newOx = 2 * v / 3;
            newOy = oy - v / 3 + (c.dy != 0 ? 256 : 0);
            tested = newOy;
        } else if (s == 1) {
            v = c.dy != 0 ? oy + 256 : oy;
            newOx = ox - v / 3 + (c.dx != 0 ? 256 : 0);
            newOy = 2 * v / 3;
            tested = newOx;
        } else {
            continue;
        }
        if (inRange(v, tested)) {
            x += c.dx;
            y += c.dy;
            ox = newOx;
            oy = newOy;
            return true;
        }
    }
    return false;
}

bool Mission::findShootableTileFromBase(TilePoint &p) const {
    if (navL_ < 1 || map_ == nullptr) {
        return false;
    }
    // a runs from navL_ down to 1, and z = a - 1 is the level whose surface is read.
    for (int a = navL_;;) {
        TilePoint q = map_->projectToZLevel(p, a);
        const int z = a - 1;
        bool keep = false;
        // A projection off the grid is kept as it is.
        if (surfaces_.empty() || q.tx < 0 || q.ty < 0 || z < 0 || q.tx >= navW_ || q.ty >= navH_ ||
            a > navL_) {
            keep = true;
        } else {
            const SurfaceType s = surfaceAt(q.tx, q.ty, z);
            const int ox = q.ox;
            const int oy = q.oy;
            switch (s) {
            case 1:
                keep = ox - oy / 3 >= 0 ||
                       tryShiftX(q.tx, q.ty, z, q.ox, q.oy, -1, ox - oy / 3 + 256, 2 * oy / 3, 1);
                break;
            case 2:
                if (oy > 127) {
                    // E.g. ox 10, oy 200 gives h 82, below 128, so the point shifts to x - 1 with
                    // offsets (210, 144) if that cell is also type 2.
                    const int h = ox + oy - 128;
                    keep = (h >= 128 && h <= 383) ||
                           tryShiftX(q.tx, q.ty, z, q.ox, q.oy, h < 128 ? -1 : 1,
                                     h < 128 ? h - 128 + 256 : h - 128 - 256, 2 * (oy - 128), 2);
                }
                break;
            case 3:
                if (ox > 127) {
                    const int h = ox + oy - 128;
                    keep = (h >= 128 && h <= 383) ||
                           tryShiftY(q.tx, q.ty, z, q.ox, q.oy, h < 128 ? -1 : 1, 2 * (ox - 128),
                                     h < 128 ? h - 128 + 256 : h - 128 - 256, 3);
                }
                break;
            case 4:
                keep = oy - ox / 3 >= 0 ||
                       tryShiftY(q.tx, q.ty, z, q.ox, q.oy, -1, 2 * ox / 3, oy - ox / 3 + 256, 4);
                break;
            // These surfaces are kept only if a neighbouring slope covers the point; any other
            // surface is kept at once.
            case 0:
            case 12:
                break;
            default:
                keep = true;
                break;
            }
            if (!keep) {
                keep = tryNeighbourAdjustments(q.tx, q.ty, z, q.ox, q.oy);
            }
        }
        if (keep) {
            finalizeTile(q, p);
            return true;
        }
        if (a <= 1) {
            return false;
        }
        --a;
    }
}

void Mission::finalizeTile(TilePoint q, TilePoint &out) const {
    const int z = q.tz - 1;
    // On a slope just below q, the result drops to that level with oz as the slope's height, e.g.
    // type 3 with ox 100 gives 50 and type 1 with oy 100 gives 77.
    if (!surfaces_.empty() && z >= 0 && q.tz <= navL_ && surfaces_.contains(q.tx, q.ty, z)) {
        const SurfaceType s = surfaceAt(q.tx, q.ty, z);
        if (tileIsSlope(s)) {
            int h = 0;
            switch (s) {
            case 1:
                h = 127 - (q.oy >> 1);
                break;
            case 2:
                h = q.oy >> 1;
                break;
            case 3:
                h = q.ox >> 1;
                break;
            default:
                h = 127 - (q.ox >> 1);
                break;
            }
            out = TilePoint(q.tx, q.ty, z, q.ox, q.oy, h);
            return;
        }
    }
    // Otherwise finalizeDefault sets out.oz and may shift q, and q's tile and offsets are then
    // copied into out.
    finalizeDefault(q, out);
    out.tx = q.tx;
    out.ty = q.ty;
    out.tz = q.tz;
    out.ox = q.ox;
    out.oy = q.oy;
}

void Mission::finalizeDefault(TilePoint &q, TilePoint &out) const {
    if (surfaces_.contains(q.tx, q.ty, q.tz)) {
        const SurfaceType s = surfaceAt(q.tx, q.ty, q.tz);
        // On these surfaces only oz is set, to 0, and q is left unshifted.
        if (s == 0 || s == 12) {
            out.oz = 0;
            return;
        }
    }
    // e is 128 unless an offset passes 192; e.g. ox 224 gives 64. With e 128 and tz 2 the shift is
    // 256, one whole tile on x and y counted from out's current coordinates, tz grows by 1 and oz
    // is 0.
    const int e = (q.ox > 192 || q.oy > 192) ? 512 - 2 * std::max(q.ox, q.oy) : 128;
    const int shift = e + 128 * q.tz - 128;
    const int wx = out.tx * 256 + out.ox + shift;
    const int wy = out.ty * 256 + out.oy + shift;
    q.tx = wx / 256;
    q.ox = wx % 256;
    q.ty = wy / 256;
    q.oy = wy % 256;
    q.tz += e / 128;
    out.oz = e % 128;
}

} // namespace cx_knl
