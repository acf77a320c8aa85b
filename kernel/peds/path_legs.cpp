#include "kernel/peds/path_legs.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace cx_knl {

namespace path_search {

int64_t floorDiv(int64_t num, int64_t den) {
    const int64_t q = num / den;
    return (num % den != 0 && (num < 0) != (den < 0)) ? q - 1 : q;
}

// Where a leg crosses a border between cells, in cells: the floor of the
// crossing's coordinate, whether it lies on a cell border itself, and
// whether it is one of the leg's ends (held) rather than a point passed on
// the way. A leg's cells along a column run from the low end of one
// crossing to the high end of the other.
struct Crossing {
    int64_t cell;
    bool onBorder;
    bool isEnd;

    int64_t lowCell() const { return isEnd || !onBorder ? cell : cell - 1; }
    int64_t highCell() const { return isEnd && onBorder ? cell - 1 : cell; }
};

Crossing endOf(int64_t v) {
    return {v >> 8, (v & (WorldPoint::kTileUnits - 1)) == 0, true};
}

// Calls column(x, first, last, down) for the cells of the segment a-b
// (world units): the cells of both ends and every cell whose closed square
// the segment meets between them, so that a segment through a corner point
// meets all four cells there; only a segment that runs along a border keeps
// to the side its points are in. Each call covers rows first..last of one
// column, to be taken from a's end: downwards when `down`. The columns come
// in order from a's end. A segment along a row is one call of row(y, first,
// last, down) instead, for its columns first..last. Stops at the first call
// that returns false.
template <typename Column, typename Row>
bool forEachColumnOnLeg(int64_t ax, int64_t ay, int64_t bx, int64_t by, Column &&column,
                        Row &&row) {
    static_assert(WorldPoint::kTileUnits == 256);
    const bool downY = by < ay;
    if (ax == bx) {
        // A leg along a border keeps to the cells its points are in.
        return column(ax >> 8, endOf(std::min(ay, by)).lowCell(),
                      endOf(std::max(ay, by)).highCell(), downY);
    }
    const bool downX = ax > bx;
    if (downX) {
        std::swap(ax, bx);
        std::swap(ay, by);
    }
    const int64_t firstCol = endOf(ax).lowCell();
    const int64_t lastCol = endOf(bx).highCell();
    if (ay == by) {
        return row(ay >> 8, firstCol, lastCol, downX);
    }
    const int64_t cols = lastCol - firstCol + 1;
    // y on the border x = 256c, times den: ay * den + (by - ay) * (256c - ax),
    // kept as a quotient and remainder of den * 256 from border to border
    // in the order the columns are visited.
    const int64_t den = bx - ax;
    const int64_t unit = den * WorldPoint::kTileUnits;
    const int64_t dir = downX ? -1 : 1;
    const int64_t step = dir * (by - ay) * WorldPoint::kTileUnits;
    const int64_t stepQ = floorDiv(step, unit);
    const int64_t stepR = step - stepQ * unit;
    const int64_t border = downX ? lastCol : firstCol + 1;
    const int64_t at = ay * den + (by - ay) * (border * WorldPoint::kTileUnits - ax);
    int64_t q = floorDiv(at, unit);
    int64_t r = at - q * unit;
    const Crossing startEnd = endOf(downX ? by : ay);
    const Crossing finalEnd = endOf(downX ? ay : by);
    const bool rising = by > ay;
    Crossing near = startEnd;
    for (int64_t k = 0; k < cols; ++k) {
        const int64_t cx = downX ? lastCol - k : firstCol + k;
        Crossing far = finalEnd;
        if (k + 1 < cols) {
            far = Crossing{q, r == 0, false};
            r += stepR;
            q += stepQ;
            if (r >= unit) {
                r -= unit;
                ++q;
            }
        }
        const Crossing &left = downX ? far : near;
        const Crossing &right = downX ? near : far;
        const int64_t first = rising ? left.lowCell() : right.lowCell();
        const int64_t last = rising ? right.highCell() : left.highCell();
        if (!column(cx, first, last, downY)) {
            return false;
        }
        near = far;
    }
    return true;
}

bool FlatLegs::walkablePastMiddle(const TilePoint &to, int64_t lx, int64_t ly, bool solid) {
    // The quarter points' cells next, the floor of (4a + kl) / (4 * 256).
    for (const int64_t k : {1, 3}) {
        if (!clearOnLevel((4 * ax_ + lx * k) >> 10, (4 * ay_ + ly * k) >> 10, solid)) {
            return false;
        }
    }
    // The whole walk of a leg along neither axis costs most: on longer ones
    // the eighth points, which fall on cells of their own, first.
    if (lx != 0 && ly != 0 && std::max(std::abs(lx), std::abs(ly)) >= kEighthsFrom) {
        for (const int64_t k : {1, 3, 5, 7}) {
            // An eighth point's cell: the floor of (8a + kl) / (8 * 256).
            if (!clearOnLevel((8 * ax_ + lx * k) >> 11, (8 * ay_ + ly * k) >> 11, solid)) {
                return false;
            }
        }
    }
    return walkableWhole(*from_, to, solid);
}

bool FlatLegs::walkableWhole(const TilePoint &from, const TilePoint &to, bool solid) {
    const WorldPoint a(from);
    const WorldPoint b(to);
    // Every cell the leg meets, corners and borders included, must be
    // walkable flat ground of the level: a walk along the leg then stays on
    // walkable cells whichever way its positions are truncated.
    const int z = from.tz;
    bool solidCell = solid;
    const auto clear = [&](int64_t cx, int64_t cy) { return clearCell(cx, cy, z, solidCell); };
    const int64_t lx = int64_t{b.x} - a.x;
    const int64_t ly = int64_t{b.y} - a.y;
    // The cells of both ends: the walk below meets the cell of an end that
    // lies on no border, which is only counted here.
    for (const WorldPoint *end : {&a, &b}) {
        const bool onColumnBorder = (end->x & (WorldPoint::kTileUnits - 1)) == 0;
        const bool onRowBorder = (end->y & (WorldPoint::kTileUnits - 1)) == 0;
        if (!onColumnBorder && !onRowBorder) {
            ++cells_;
            continue;
        }
        const int64_t cx = end->x >> 8;
        const int64_t cy = end->y >> 8;
        if (!clear(cx, cy)) {
            return false;
        }
        // A point on a corner lies in the cell whose lowest corner it is: a
        // leg going on from it toward lower x and y passes diagonally
        // between the two cells beside that corner, which must be clear.
        const bool restBelowLeft = end == &a ? lx < 0 && ly < 0 : lx > 0 && ly > 0;
        if (onColumnBorder && onRowBorder && restBelowLeft &&
            (!clear(cx - 1, cy) || !clear(cx, cy - 1))) {
            return false;
        }
    }
    // The level's cells in runs along a column or a row.
    const ptrdiff_t level = static_cast<ptrdiff_t>(width_) * height_ * z;
    const ptrdiff_t rowStride = width_;
    const auto run = [&](ptrdiff_t cell, ptrdiff_t stride, int64_t count) {
        for (int64_t k = 0; k < count; ++k, cell += stride) {
            if (!clearAt(static_cast<size_t>(cell), solidCell)) {
                cells_ += static_cast<size_t>(k + 1);
                return false;
            }
        }
        cells_ += static_cast<size_t>(count);
        return true;
    };
    const auto column = [&](int64_t cx, int64_t first, int64_t last, bool down) {
        if (last < first) {
            return true;
        }
        if (cx < 0 || cx >= width_ || first < 0 || last >= height_) {
            ++cells_;
            return false;
        }
        return run(level + cx + rowStride * (down ? last : first), down ? -rowStride : rowStride,
                   last - first + 1);
    };
    const auto row = [&](int64_t cy, int64_t first, int64_t last, bool down) {
        if (last < first) {
            return true;
        }
        if (cy < 0 || cy >= height_ || first < 0 || last >= width_) {
            ++cells_;
            return false;
        }
        return run(level + (down ? last : first) + rowStride * cy, down ? -1 : 1, last - first + 1);
    };
    if (!forEachColumnOnLeg(a.x, a.y, b.x, b.y, column, row)) {
        return false;
    }
    // Walkable cells that hold nothing cannot block the line; a step of 16
    // units or less needs no line test once its cells are clear.
    const int64_t squared = lx * lx + ly * ly;
    if (squared <= 16 * 16 || !solidCell) {
        return true;
    }
    const double dist = std::sqrt(static_cast<double>(squared));
    const int wz = z * WorldPoint::kLevelUnits + 32;
    WorldPoint end(b.x, b.y, wz);
    const uint8_t r =
        mission_.checkBlockedByTile(WorldPoint(a.x, a.y, wz), &end, false, dist, nullptr);
    return (r & (Mission::kBMaskBlockerBlockedByTile | Mission::kBMaskBlockerTargetOutOfMap)) == 0;
}

bool isFlatLegWalkable(Mission &mission, const TilePoint &from, const TilePoint &to) {
    FlatLegs legs(mission);
    const bool walkable = legs.walkable(from, to);
    mission.floodSearch().addWork(legs.cells());
    return walkable;
}

} // namespace path_search

} // namespace cx_knl
