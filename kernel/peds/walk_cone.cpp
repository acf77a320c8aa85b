#include "kernel/peds/walk_cone.h"

#include "kernel/peds/path_legs.h"
#include "kernel/world/world_point.h"

namespace cx_knl {

namespace path_search {

// The directions from a leg's start that meet every tile a walk passes, as
// an arc of less than a half turn, narrowed tile by tile. Where legs follow
// steps, a walkable leg's cells join its ends by steps; in a region without
// loops those steps must then pass every tile of the one walk between the
// ends, so the leg meets each of their closed squares, and its direction
// lies in the arc of the tiles passed before its end.
class WalkCone {
  public:
    // The start in world units.
    WalkCone(int64_t ax, int64_t ay) : ax_(ax), ay_(ay) {}

    // Narrows the arc by the tile's square; false once no direction is left.
    bool narrow(int tx, int ty) {
        static_assert(WorldPoint::kTileUnits == 256);
        const int64_t x0 = int64_t{tx} * 256 - ax_;
        const int64_t y0 = int64_t{ty} * 256 - ay_;
        const int64_t x1 = x0 + 256;
        const int64_t y1 = y0 + 256;
        // Where the square lies from the start: 0 below, 1 across, 2 above
        // the start's coordinate, on each axis.
        const int sx = x1 < 0 ? 0 : x0 > 0 ? 2 : 1;
        const int sy = y1 < 0 ? 0 : y0 > 0 ? 2 : 1;
        if (sx == 1 && sy == 1) {
            // A square holding the start bounds no direction.
            return true;
        }
        // The square's two extreme corners, counter-clockwise, by where
        // it lies: a corner's low bit takes x1, its high bit y1.
        static constexpr uint8_t kEnds[9][2] = {{2, 1}, {2, 3}, {0, 3}, {3, 1}, {0, 0},
                                                {0, 2}, {3, 0}, {1, 0}, {1, 2}};
        const uint8_t *ends = kEnds[3 * sy + sx];
        const Dir lo{x0 + 256 * (ends[0] & 1), y0 + 256 * (ends[0] >> 1)};
        const Dir hi{x0 + 256 * (ends[1] & 1), y0 + 256 * (ends[1] >> 1)};
        if (!bounded_) {
            lo_ = lo;
            hi_ = hi;
            bounded_ = true;
            return true;
        }
        // Two arcs of less than a half turn meet in one arc, which starts
        // at the start of one of them lying in the other and ends likewise.
        const bool loIn = inArc(lo, lo_, hi_);
        const bool hiIn = inArc(hi, lo_, hi_);
        if ((!loIn && !inArc(lo_, lo, hi)) || (!hiIn && !inArc(hi_, lo, hi))) {
            return false;
        }
        if (loIn) {
            lo_ = lo;
        }
        if (hiIn) {
            hi_ = hi;
        }
        return true;
    }
    // Whether the direction to the point (world units) lies in the arc.
    bool holds(int64_t bx, int64_t by) const {
        return !bounded_ || inArc(Dir{bx - ax_, by - ay_}, lo_, hi_);
    }

  private:
    struct Dir {
        int64_t x;
        int64_t y;
    };
    // Whether v lies in the arc from lo counter-clockwise to hi, of less
    // than a half turn (of none, v opposite lo lies in it too).
    static bool inArc(const Dir &v, const Dir &lo, const Dir &hi) {
        return lo.x * v.y - lo.y * v.x >= 0 && v.x * hi.y - v.y * hi.x >= 0;
    }

    int64_t ax_;
    int64_t ay_;
    bool bounded_ = false;
    Dir lo_{};
    Dir hi_{};
};

size_t farthestThroughTree(const std::vector<TilePoint> &q, const std::vector<uint8_t> &flat,
                           size_t d, FlatLegs &legs, int32_t *ends, size_t &looked) {
    const size_t n = q.size() - 1;
    const TilePoint *points = q.data();
    const uint8_t *flags = flat.data();
    const TilePoint &a = points[d];
    const auto worldX = [](const TilePoint &p) { return int64_t{p.tx} * 256 + p.ox; };
    const auto worldY = [](const TilePoint &p) { return int64_t{p.ty} * 256 + p.oy; };
    WalkCone cone(worldX(a), worldY(a));
    size_t count = 0;
    size_t k = d + 1;
    for (; k < n; ++k) {
        if (!cone.narrow(points[k].tx, points[k].ty)) {
            break;
        }
        const TilePoint &b = points[k + 1];
        if ((flags[k + 1] & 1) != 0 && b.tz == a.tz && cone.holds(worldX(b), worldY(b))) {
            ends[count++] = static_cast<int32_t>(k + 1);
        }
    }
    looked += k - d;
    for (size_t j = count; j-- > 0;) {
        ++looked;
        if (legs.walkableWholeTo(points[static_cast<size_t>(ends[j])])) {
            return static_cast<size_t>(ends[j]);
        }
    }
    return 0;
}

} // namespace path_search

} // namespace cx_knl
