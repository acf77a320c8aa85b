#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <list>
#include <optional>

#include "engine/system.h"
#include "engine/tile_manager.h"
#include "kernel/missions/mission.h"
#include "kernel/peds/ped_instance.h"
#include "kernel/world/map.h"
#include "kernel/world/navigation_index.h"
#include "kernel/world/world_point.h"

namespace cx_knl {

namespace path_search {

bool isSlopeType(int type) {
    return type >= 1 && type <= 4;
}

// A cell's tile type, kNoTile where the map has no tile.
constexpr int kNoTile = -1;
int tileType(const Map *map, int x, int y, int z) {
    const cx_eng::Tile *tile = map != nullptr ? map->getTileAt(x, y, z) : nullptr;
    return tile != nullptr ? tile->type() : kNoTile;
}

// A straight leg never starts or ends on a slope or off the map: bit 1 of a
// point's straightening flags.
uint8_t flatFlag(int type) {
    return type != kNoTile && !isSlopeType(type) ? 1 : 0;
}

bool isWalkable(const FloodNode &node) {
    return (node.flags & FloodNode::kFlagWalkable) != 0;
}

FloodTile tileOf(const Grid<FloodNode> &grid, int x, int y, int z) {
    return FloodTile{x, y, z, static_cast<uint32_t>(grid.index(x, y, z))};
}

// False only when no walk can join the two cells: a walk leaves the start
// into one of its exits and enters the goal through one of its entries, and
// every cell in between shares one region label.
bool mayReach(const Grid<FloodNode> &graph, const NavigationIndex &index, const FloodTile &start,
              const FloodTile &goal) {
    const auto cells = graph.cells();
    // Most searches join two walkable cells of one region.
    const bool fromWalkable = isWalkable(cells[start.index]);
    if (fromWalkable && isWalkable(cells[goal.index]) &&
        index.region(start.index) == index.region(goal.index)) {
        return true;
    }
    uint32_t leaving[kNavSteps + 1];
    size_t nLeaving = 0;
    if (fromWalkable) {
        leaving[nLeaving++] = index.region(start.index);
    }
    const uint16_t out = navExitMask(cells[start.index]);
    for (int k = 0; k < kNavSteps; ++k) {
        const NavStep &s = kNavStepTable[k];
        if ((out & (1u << k)) == 0 ||
            !graph.contains(start.x + s.dx, start.y + s.dy, start.z + s.dz)) {
            continue;
        }
        const size_t next = graph.index(start.x + s.dx, start.y + s.dy, start.z + s.dz);
        if (next == goal.index) {
            return true;
        }
        if (isWalkable(cells[next])) {
            leaving[nLeaving++] = index.region(next);
        }
    }
    const auto shares = [&](uint32_t label) {
        return std::find(leaving, leaving + nLeaving, label) != leaving + nLeaving;
    };
    if (isWalkable(cells[goal.index]) && shares(index.region(goal.index))) {
        return true;
    }
    const uint16_t in = index.entries()[goal.index];
    for (int k = 0; k < kNavSteps; ++k) {
        const NavStep &s = kNavStepTable[k];
        if ((in & (1u << k)) == 0) {
            continue;
        }
        const size_t prev = graph.index(goal.x - s.dx, goal.y - s.dy, goal.z - s.dz);
        if (isWalkable(cells[prev]) && shares(index.region(prev))) {
            return true;
        }
    }
    return false;
}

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

// Which later points of a shortest walk a straight leg from a point may
// reach at all. Where a straight leg over walkable flat cells crosses no
// fewer cells than the fewest steps between its ends, point i is out of
// reach from d when the steps from d to i exceed |dx| + |dy| in cells. With
// V(j) = steps(j) - sx * x(j) - sy * y(j) for each of the four signs
// (sx, sy), i is within reach only when V(i) <= V(d) for some sign; a tree
// of the minima of each sign finds the last such point below a bound in a
// few steps.
class ReachBounds {
  public:
    // `store` keeps the tree from path to path.
    ReachBounds(const std::vector<TilePoint> &q, std::vector<int32_t> &store);

    // Whether point i is within reach of d.
    bool reachesPoint(size_t d, size_t i) const {
        return within(node(leaves_ + i), node(leaves_ + d));
    }
    // The last point in [d + 2, hi] within reach of d, or 0.
    size_t lastWithin(size_t d, size_t hi) {
        const size_t lo = d + 2;
        if (hi < lo) {
            return 0;
        }
        const int32_t *start = node(leaves_ + d);
        if (tails_ && !treeBuilt_ && hi + 1 == points_) {
            return within(node(leaves_ + hi), start) ? hi : lastOfTails(lo, start);
        }
        // The points within reach mostly come in runs: the last few are
        // looked at one by one.
        constexpr size_t kOneByOne = 8;
        for (size_t k = 0; k < kOneByOne; ++k, --hi) {
            if (within(node(leaves_ + hi), start)) {
                return hi;
            }
            if (hi == lo) {
                return 0;
            }
        }
        return lastInTree(lo, hi, start);
    }

  private:
    static constexpr size_t kSigns = 4;
    // The same for [lo, hi] through the tree.
    size_t lastInTree(size_t lo, size_t hi, const int32_t *start);
    // The same for [lo, last point] through the minima of the path's tails,
    // which the tree's upper nodes hold until it is built.
    size_t lastOfTails(size_t lo, const int32_t *start);
    // The nodes above the leaves, made when first needed: short paths
    // never need them.
    void buildTree();
    // The leaves, and with kTails the minima of the tails.
    template <bool kTails> void fill(const std::vector<TilePoint> &q);
    const int32_t *node(size_t k) const { return store_.data() + kSigns * k; }
    // Whether some value of the node is at most the same sign's value of
    // the start.
    static bool within(const int32_t *values, const int32_t *start) {
        return (values[0] <= start[0]) | (values[1] <= start[1]) | (values[2] <= start[2]) |
               (values[3] <= start[3]);
    }

    std::vector<int32_t> &store_;
    size_t points_;
    size_t leaves_;
    // Short paths look at their few points one by one.
    static constexpr size_t kTailsFrom = 32;
    bool tails_ = false;
    bool treeBuilt_ = false;
    // lastOfTails' last answer: the next start's is often the same.
    size_t lastTail_ = 0;
};

ReachBounds::ReachBounds(const std::vector<TilePoint> &q, std::vector<int32_t> &store)
    : store_(store), points_(q.size()), leaves_(std::bit_ceil(q.size())) {
    // Node k holds the minima of nodes 2k and 2k + 1; leaf j is node
    // leaves_ + j. The store only grows: every value read is written first.
    if (store_.size() < kSigns * 2 * leaves_) {
        store_.resize(kSigns * 2 * leaves_);
    }
    // Node j below the leaves, j < points_ <= leaves_, holds the minima of
    // leaves j to the last point until the tree is built.
    tails_ = points_ >= kTailsFrom;
    if (tails_) {
        fill<true>(q);
    } else {
        fill<false>(q);
    }
}

template <bool kTails> void ReachBounds::fill(const std::vector<TilePoint> &q) {
    // One pass from the last point back, the steps counted from the last
    // point (negative): only differences of the values are ever compared.
    int32_t *nodes = store_.data();
    int32_t steps = 0;
    int32_t min0 = INT32_MAX;
    int32_t min1 = INT32_MAX;
    int32_t min2 = INT32_MAX;
    int32_t min3 = INT32_MAX;
    for (size_t j = points_; j-- > 0;) {
        const TilePoint &p = q[j];
        int32_t *leaf = nodes + kSigns * (leaves_ + j);
        const int32_t v0 = steps - p.tx - p.ty;
        const int32_t v1 = steps + p.tx - p.ty;
        const int32_t v2 = steps - p.tx + p.ty;
        const int32_t v3 = steps + p.tx + p.ty;
        leaf[0] = v0;
        leaf[1] = v1;
        leaf[2] = v2;
        leaf[3] = v3;
        if constexpr (kTails) {
            min0 = std::min(min0, v0);
            min1 = std::min(min1, v1);
            min2 = std::min(min2, v2);
            min3 = std::min(min3, v3);
            int32_t *tail = nodes + kSigns * j;
            tail[0] = min0;
            tail[1] = min1;
            tail[2] = min2;
            tail[3] = min3;
        }
        if (j > 0) {
            const TilePoint &before = q[j - 1];
            steps -= std::max(std::max(std::abs(p.tx - before.tx), std::abs(p.ty - before.ty)),
                              std::abs(p.tz - before.tz));
        }
    }
}

size_t ReachBounds::lastOfTails(size_t lo, const int32_t *start) {
    // A tail's minima only rise as the tail starts later, so the tails
    // with some minimum within its sign's bound come first; the last of
    // them starts with the last point within reach.
    if (!within(node(lo), start)) {
        return 0;
    }
    // The answer lies in [a, b]. Starts along one run of a walk mostly
    // share it: the last answer is looked at first.
    size_t a = lo;
    size_t b = points_ - 1;
    const size_t guess = std::clamp(lastTail_, a, b);
    if (within(node(guess), start)) {
        a = guess;
    } else {
        b = guess - 1;
    }
    // Steps doubling from a, as the run is mostly short, then halving.
    for (size_t step = 1; a < b; step *= 2) {
        const size_t next = a + std::min(step, b - a);
        if (!within(node(next), start)) {
            b = next - 1;
            break;
        }
        a = next;
    }
    while (a < b) {
        const size_t mid = a + (b - a + 1) / 2;
        if (within(node(mid), start)) {
            a = mid;
        } else {
            b = mid - 1;
        }
    }
    lastTail_ = a;
    return a;
}

void ReachBounds::buildTree() {
    // The leaves past the last point reach nothing.
    std::fill(store_.begin() + static_cast<ptrdiff_t>(kSigns * (leaves_ + points_)),
              store_.begin() + static_cast<ptrdiff_t>(kSigns * 2 * leaves_), INT32_MAX);
    int32_t *nodes = store_.data();
    for (size_t k = leaves_ - 1; k >= 1; --k) {
        for (size_t sign = 0; sign < kSigns; ++sign) {
            nodes[kSigns * k + sign] =
                std::min(nodes[kSigns * 2 * k + sign], nodes[kSigns * (2 * k + 1) + sign]);
        }
    }
}

size_t ReachBounds::lastInTree(size_t lo, size_t hi, const int32_t *start) {
    if (!treeBuilt_) {
        buildTree();
        treeBuilt_ = true;
    }
    // The nodes that cover [lo, hi], met from the right end inwards: those
    // of the right side in order, those of the left side kept for last.
    size_t l = lo + leaves_;
    size_t r = hi + leaves_ + 1;
    size_t leftNodes[64];
    size_t nLeft = 0;
    size_t k = 0;
    while (l < r && k == 0) {
        if ((r & 1) != 0 && within(node(--r), start)) {
            k = r;
        }
        if ((l & 1) != 0) {
            leftNodes[nLeft++] = l++;
        }
        l >>= 1;
        r >>= 1;
    }
    while (k == 0 && nLeft > 0) {
        const size_t left = leftNodes[--nLeft];
        if (within(node(left), start)) {
            k = left;
        }
    }
    if (k == 0) {
        return 0;
    }
    while (k < leaves_) {
        k = within(node(2 * k + 1), start) ? 2 * k + 1 : 2 * k;
    }
    return k - leaves_;
}

// The two points a slope rule adds: P's offsets, then T's, for a key of 255
// and of 1.
struct SlopeRule {
    bool keyIsDx;
    int minus[4]; // P x, P y, T x, T y for key 255
    int plus[4];  // the same for key 1
};

constexpr SlopeRule kSlopeRules[5] = {
    {true, {255, 255, 0, 255}, {0, 255, 255, 255}},
    {true, {255, 0, 0, 0}, {0, 0, 255, 0}},
    {false, {255, 255, 255, 0}, {255, 0, 255, 255}},
    {false, {255, 255, 0, 255}, {0, 255, 255, 255}},
    {false, {0, 255, 0, 0}, {0, 0, 0, 255}},
};

// What to do for a step between flat ground and a slope: a rule number
// 1..5, 0 to append T, -1 to skip it.
constexpr int kAppend = 0;
constexpr int kSkip = -1;
// By the slope's type 1..4, for dz 0, 1 and 255.
constexpr int kLeaveSlope[4][3] = {
    {1, kAppend, 2}, {2, kAppend, 1}, {4, kAppend, 3}, {3, kAppend, 5}};
constexpr int kEnterSlope[4][3] = {
    {1, 2, kAppend}, {2, 1, kAppend}, {3, 3, kAppend}, {3, 5, kAppend}};

int slopeAction(const int (&table)[4][3], int slopeType, int dz) {
    const int column = dz == 0 ? 0 : dz == 1 ? 1 : dz == 255 ? 2 : -1;
    return column < 0 ? kSkip : table[slopeType - 1][column];
}

// The straight line test once both ends are known to stand on flat ground
// of one level, for any number of legs over one mission's grids.
class FlatLegs {
  public:
    explicit FlatLegs(Mission &mission)
        : mission_(mission), nodes_(mission.floodGrid().cells().data()),
          surfaces_(mission.surfaceGrid().cells().data()), width_(mission.floodGrid().width()),
          height_(mission.floodGrid().height()), depth_(mission.floodGrid().depth()),
          valid_(mission.surfaceGrid().size() == mission.floodGrid().size()) {}

    // Legs from one start to many ends: the start's share of the work is
    // done once, by startAt. `from` must outlive the legs from it.
    void startAt(const TilePoint &from) {
        from_ = &from;
        ax_ = int64_t{from.tx} * WorldPoint::kTileUnits + from.ox;
        ay_ = int64_t{from.ty} * WorldPoint::kTileUnits + from.oy;
        levelInside_ = static_cast<uint64_t>(from.tz) < static_cast<uint64_t>(depth_);
        level_ = levelInside_ ? static_cast<size_t>(width_) * static_cast<size_t>(height_) *
                                    static_cast<size_t>(from.tz)
                              : 0;
    }
    bool walkableTo(const TilePoint &to) {
        if (!valid_) {
            return false;
        }
        // Smoothing asks about many legs that cross a wall: the cell of the
        // leg's middle, which the full walk meets too, turns most of them
        // down at once, and costs little enough to look at here.
        const int64_t bx = int64_t{to.tx} * WorldPoint::kTileUnits + to.ox;
        const int64_t by = int64_t{to.ty} * WorldPoint::kTileUnits + to.oy;
        static_assert(WorldPoint::kTileUnits == 256);
        bool solid = false;
        if (!clearOnLevel((ax_ + bx) >> 9, (ay_ + by) >> 9, solid)) {
            return false;
        }
        return walkablePastMiddle(to, bx - ax_, by - ay_, solid);
    }
    bool walkable(const TilePoint &from, const TilePoint &to) {
        startAt(from);
        return walkableTo(to);
    }
    // The same answer as walkableTo without looking at the leg's middle,
    // quarter and eighth cells first: for legs that are mostly walkable.
    bool walkableWholeTo(const TilePoint &to) { return valid_ && walkableWhole(*from_, to, false); }
    // Every cell looked at counts as path work.
    size_t cells() const { return cells_; }

  private:
    // Legs at least this long in world units are sampled at eighths.
    static constexpr int64_t kEighthsFrom = 4 * WorldPoint::kTileUnits;
    // Whether the cell is walkable flat ground of level z; `solid` is set
    // when it holds anything.
    bool clearCell(int64_t cx, int64_t cy, int z, bool &solid) {
        ++cells_;
        // Negative coordinates wrap to large ones.
        const auto x = static_cast<uint64_t>(cx);
        const auto y = static_cast<uint64_t>(cy);
        const auto level = static_cast<uint64_t>(z);
        if (x >= static_cast<uint64_t>(width_) || y >= static_cast<uint64_t>(height_) ||
            level >= static_cast<uint64_t>(depth_)) {
            return false;
        }
        return clearAt(x + static_cast<uint64_t>(width_) *
                               (y + static_cast<uint64_t>(height_) * level),
                       solid);
    }
    // The same on the start's level.
    bool clearOnLevel(int64_t cx, int64_t cy, bool &solid) {
        ++cells_;
        const auto x = static_cast<uint64_t>(cx);
        const auto y = static_cast<uint64_t>(cy);
        if (!levelInside_ || x >= static_cast<uint64_t>(width_) ||
            y >= static_cast<uint64_t>(height_)) {
            return false;
        }
        return clearAt(level_ + x + static_cast<uint64_t>(width_) * y, solid);
    }
    // The same for a cell inside the grids, by its index.
    bool clearAt(size_t cell, bool &solid) const {
        const SurfaceType surface = surfaces_[cell];
        if (!isWalkable(nodes_[cell]) || (surface >= 1 && surface <= 4)) {
            return false;
        }
        solid = solid || surface != 0;
        return true;
    }
    // The rest of walkableTo once the middle's cell is clear, for a leg of
    // lx, ly world units.
    bool walkablePastMiddle(const TilePoint &to, int64_t lx, int64_t ly, bool solid);
    // The rest of walkable: `solid` tells whether a cell looked at already
    // holds anything.
    bool walkableWhole(const TilePoint &from, const TilePoint &to, bool solid);

    Mission &mission_;
    const FloodNode *nodes_;
    const SurfaceType *surfaces_;
    int width_;
    int height_;
    int depth_;
    bool valid_;
    size_t cells_ = 0;
    // The start of the legs asked about, from startAt.
    const TilePoint *from_ = nullptr;
    int64_t ax_ = 0;
    int64_t ay_ = 0;
    bool levelInside_ = false;
    size_t level_ = 0;
};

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

// The farthest point past d + 1 a leg from d reaches along a walk through a
// region without loops, or 0: only the points whose direction lies in the
// arc of the tiles passed before them are tried, from the last one back.
// Nearly all of those are walkable. `ends` is scratch space for as many
// points as q has; every step counts in `looked`.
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

bool isFlatLegWalkable(Mission &mission, const TilePoint &from, const TilePoint &to) {
    FlatLegs legs(mission);
    const bool walkable = legs.walkable(from, to);
    mission.floodSearch().addWork(legs.cells());
    return walkable;
}

} // namespace path_search

bool FloodSearch::search(const NavView &view, FloodNode *scratch, const FloodTile &start,
                         const FloodTile &goal) {
    begin(view, scratch, start, goal, kNoOwner);
    bool found = false;
    run(scratch, SIZE_MAX, &found);
    return found;
}

void FloodSearch::begin(const NavView &view, FloodNode *scratch, const FloodTile &start,
                        const FloodTile &goal, uint32_t owner) {
    wipe(scratch);
    clearOpen();
    owner_ = owner;
    running_ = true;
    missedWay_ = false;
    expanded_ = 0;
    view_ = view;
    start_ = start;
    goal_ = goal;
    const ptrdiff_t plane = static_cast<ptrdiff_t>(view.width) * view.height;
    for (int k = 0; k < kNavSteps; ++k) {
        const NavStep &s = kNavStepTable[k];
        offset_[k] = s.dx + s.dy * static_cast<ptrdiff_t>(view.width) + s.dz * plane;
        back_[k] = static_cast<uint64_t>(offset_[k]) + (static_cast<uint64_t>(s.dx) << 32) +
                   (static_cast<uint64_t>(s.dy) << 48);
    }
    first_ = estimate(goal.x, goal.y, goal.z);
    bucket_ = 0;
    // The entries count only steps from walkable cells; a start that is not
    // walkable marks the cells its own exits lead into.
    startExits_ = 0;
    if (!path_search::isWalkable(view.nodes[start.index])) {
        uint16_t exits = navExitMask(view.nodes[start.index]);
        while (exits != 0) {
            const int k = __builtin_ctz(exits);
            exits = static_cast<uint16_t>(exits & (exits - 1));
            const NavStep &s = kNavStepTable[k];
            const int nx = start.x + s.dx;
            const int ny = start.y + s.dy;
            const int nz = start.z + s.dz;
            if (nx < 0 || ny < 0 || nz < 0 || nx >= view.width || ny >= view.height ||
                nz >= view.depth) {
                continue;
            }
            startExits_ = static_cast<uint16_t>(startExits_ | (1u << k));
            const uint32_t next = static_cast<uint32_t>(start.index + offset_[k]);
            if (scratch[next].flags == 0) {
                touched_.push(next);
            }
            scratch[next].flags |= kStartNext;
        }
    }
    if ((scratch[goal.index].flags & (kLabelled | kStartNext)) == 0) {
        touched_.push(goal.index);
    }
    scratch[goal.index].flags |= kLabelled;
    scratch[goal.index].lvl = 0;
    const Entry first = Entry::of(goal.index, goal.x, goal.y, goal.z);
    withoutLoops_ = view.withoutLoops && path_search::isWalkable(view.nodes[start.index]) &&
                    path_search::isWalkable(view.nodes[goal.index]);
    if (withoutLoops_) {
        ring_[first_ % kRingStacks].push(first);
        ringCells_ = 1;
    } else {
        open_[0].push(first);
    }
}

namespace {

// A label and the step beside it as one word, written by one store.
uint64_t labelOf(int step, uint32_t lvl) {
    return std::bit_cast<uint64_t>(
        FloodNode{FloodSearch::kLabelled, 0, static_cast<uint8_t>(step + 1), 0, lvl});
}
// One level more is one more in the word's high half.
static_assert(std::bit_cast<uint64_t>(FloodNode{0, 0, 0, 0, 1}) == uint64_t{1} << 32);

} // namespace

int FloodSearch::nextStep(const FloodNode &scratch) {
    return static_cast<int>(scratch.dirSame) - 1;
}

uint32_t FloodSearch::estimate(int x, int y, int z) const {
    return static_cast<uint32_t>(
        std::max({std::abs(x - start_.x), std::abs(y - start_.y), std::abs(z - start_.z)}));
}

void FloodSearch::clearOpen() {
    for (Stack<Entry> &stack : open_) {
        stack.size = 0;
    }
    // Most searches leave the ring alone: its stacks are many.
    if (ringCells_ != 0) {
        for (Stack<Entry> &stack : ring_) {
            stack.size = 0;
        }
        ringCells_ = 0;
    }
    bucket_ = 0;
}

bool FloodSearch::runWithoutLoops(FloodNode *scratch, size_t limit, bool *found) {
    // Every label is final as soon as it is made: the only walk from a cell
    // to the goal goes through the neighbour that labelled it. So a cell is
    // labelled once, never reopened, and the search ends when the start
    // has its label. That neighbour is the walk's one choice there: the step
    // to it is kept beside the label (nextStep).
    const uint16_t *const entries = view_.entries;
    const uint32_t startIndex = start_.index;
    const int sx = start_.x;
    const int sy = start_.y;
    const int sz = start_.z;
    ptrdiff_t offset[kNavSteps];
    std::copy(std::begin(offset_), std::end(offset_), offset);
    const size_t workLimit = limit >= SIZE_MAX / kExpandWork ? SIZE_MAX : limit * kExpandWork;
    size_t spent = 0;
    size_t labelled = 0;
    bool met = (scratch[startIndex].flags & kLabelled) != 0;
    const auto estimateAt = [&](int x, int y, int z) {
        return static_cast<uint32_t>(
            std::max({std::abs(x - sx), std::abs(y - sy), std::abs(z - sz)}));
    };
    const auto label = [&](uint32_t cell, uint32_t lvl, int step) {
        touched_.push(cell);
        scratch[cell] = std::bit_cast<FloodNode>(labelOf(step, lvl));
        met = cell == startIndex;
    };
    const auto open = [&](const Entry &e, uint32_t f) {
        ring_[f % kRingStacks].push(e);
        ++ringCells_;
    };
    // A cell whose only way in is from the cell that labelled it leads no
    // farther: it is never opened.
    const auto deadEnd = [&](uint32_t cell, uint32_t in, uint32_t from) {
        return in == 0 || ((in & (in - 1)) == 0 &&
                           static_cast<uint32_t>(cell - offset[__builtin_ctz(in)]) == from);
    };
    // From a cell just labelled g: along a corridor (a cell with two ways
    // in) the next cell is labelled at once, until the corridor ends, meets
    // labels from its other end, reaches the start or leaves the window; the
    // cell it stops at is opened.
    const auto alongCorridor = [&](const Entry &first, int step, uint32_t g, uint32_t bucket) {
        // The cell with its x and y in one word, which a step moves by one
        // subtraction (as in run); the loop keeps it and the touched list in
        // locals.
        uint64_t at = first.cellXY;
        int z = static_cast<int>(first.z);
        const uint32_t lastLength = bucket + kCorridorWindow;
        const size_t room = workLimit > spent ? (workLimit - spent) / kCorridorWork : 0;
        const size_t touchedFirst = touched_.size;
        size_t touchedSize = touchedFirst;
        uint32_t *touched = nullptr;
        // The step from the cell toward the goal, and the cell's ways in
        // when the corridor goes on through it by the same step: most cells
        // of a corridor, whose next cell is then known before the ways in
        // are read.
        uint32_t straight = 0;
        uint64_t back = 0;
        int dz = 0;
        uint64_t stepLabel = 0;
        const auto takeStep = [&](int k) {
            straight = (1u << k) | (1u << navOppositeStep(k));
            back = back_[k];
            dz = kNavStepTable[k].dz;
            stepLabel = labelOf(k, 0);
        };
        takeStep(step);
        // The cell as an open entry, and its estimated walk length.
        const auto here = [&] { return Entry{at, static_cast<uint32_t>(z)}; };
        const auto length = [&] {
            return g +
                   estimateAt(static_cast<uint16_t>(at >> 32), static_cast<uint16_t>(at >> 48), z);
        };
        // Cells that may yet be labelled before the window, the room left
        // and the touched list's storage must be looked at again: within
        // them, a cell's estimated length grows by at most two a step.
        size_t unchecked = 0;
        while (true) {
            const uint32_t cell = static_cast<uint32_t>(at);
            const size_t walked = touchedSize - touchedFirst;
            if (unchecked == 0) {
                const uint32_t bound = length();
                if (bound > lastLength || walked >= room) {
                    open(here(), bound);
                    break;
                }
                touched_.size = touchedSize;
                touched_.makeRoom(1);
                touched = touched_.store.data();
                unchecked = std::min({size_t{(lastLength - bound) / 2 + 1}, room - walked,
                                      touched_.store.size() - touchedSize});
            }
            --unchecked;
            const uint32_t in = entries[cell];
            if (__builtin_expect(in != straight, 0)) {
                // Two ways in: the rest of `in` past its lowest bit is one
                // bit. One of them leads from the cell that labelled this one.
                const uint32_t from = cell + static_cast<uint32_t>(back);
                const uint32_t rest = in & (in - 1);
                if (rest == 0 || (rest & (rest - 1)) != 0) {
                    if (!deadEnd(cell, in, from)) {
                        open(here(), length());
                    }
                    break;
                }
                const int low = __builtin_ctz(in);
                takeStep(static_cast<uint32_t>(cell - offset[low]) == from ? __builtin_ctz(rest)
                                                                           : low);
            }
            const uint64_t nextAt = at - back;
            const uint32_t next = static_cast<uint32_t>(nextAt);
            if (scratch[next].flags != 0) {
                break;
            }
            touched[touchedSize++] = next;
            ++g;
            scratch[next] = std::bit_cast<FloodNode>(stepLabel | uint64_t{g} << 32);
            if (next == startIndex) {
                met = true;
                break;
            }
            at = nextAt;
            z -= dz;
        }
        touched_.size = touchedSize;
        const size_t walked = touchedSize - touchedFirst;
        spent += walked * kCorridorWork;
        labelled += walked;
    };
    while (!met && ringCells_ != 0) {
        const uint32_t bucket = first_ + static_cast<uint32_t>(bucket_);
        Stack<Entry> &stack = ring_[bucket % kRingStacks];
        if (stack.size == 0) {
            ++bucket_;
            continue;
        }
        if (spent >= workLimit) {
            break;
        }
        const Entry e = stack.store[--stack.size];
        --ringCells_;
        spent += kExpandWork;
        ++labelled;
        if (e.cell() == startIndex) {
            met = true;
            break;
        }
        const uint32_t g = scratch[e.cell()].lvl + 1u;
        for (uint32_t in = entries[e.cell()]; in != 0 && !met; in &= in - 1) {
            const int k = __builtin_ctz(in);
            const uint32_t p = static_cast<uint32_t>(e.cell() - offset[k]);
            if ((scratch[p].flags & kLabelled) != 0) {
                continue;
            }
            label(p, g, k);
            if (met) {
                break;
            }
            const NavStep &s = kNavStepTable[k];
            const Entry at = Entry::of(p, e.x() - s.dx, e.y() - s.dy, static_cast<int>(e.z) - s.dz);
            // A cell with other than two ways in is no corridor: opened at once.
            const uint32_t ways = entries[p];
            const uint32_t rest = ways & (ways - 1);
            if (deadEnd(p, ways, e.cell())) {
                spent += kCorridorWork;
                ++labelled;
            } else if (rest == 0 || (rest & (rest - 1)) != 0) {
                open(at, g + estimateAt(at.x(), at.y(), static_cast<int>(at.z)));
            } else {
                alongCorridor(at, k, g, bucket);
            }
        }
    }
    expanded_ += labelled;
    work_ += spent;
    if (!met && ringCells_ != 0) {
        return false;
    }
    if (met) {
        walkSteps_ = scratch[startIndex].lvl;
    }
    clearOpen();
    running_ = false;
    *found = met;
    return true;
}

bool FloodSearch::run(FloodNode *scratch, size_t limit, bool *found) {
    *found = false;
    if (!running_) {
        return true;
    }
    if (withoutLoops_) {
        return runWithoutLoops(scratch, limit, found);
    }
    // The loop keeps what it reads in locals: it writes the scratch grid's
    // byte fields, after which members would have to be read again.
    const uint16_t *const entries = view_.entries;
    const uint32_t startIndex = start_.index;
    const int sx = start_.x;
    const int sy = start_.y;
    const int sz = start_.z;
    const uint16_t startExits = startExits_;
    ptrdiff_t offset[kNavSteps];
    std::copy(std::begin(offset_), std::end(offset_), offset);
    uint64_t back[kNavSteps];
    std::copy(std::begin(back_), std::end(back_), back);
    // The touched list and the stack being expanded and the next two's as
    // raw arrays in locals (a stack by its bottom and top), with room for
    // `safe` more expansions, each of which puts at most one entry per step
    // on any list; the sizes are written back at the end.
    uint32_t *touched = nullptr;
    size_t touchedSize = touched_.size;
    size_t cur = bucket_ % kOpenStacks;
    Entry *bottom0 = nullptr;
    Entry *bottom1 = nullptr;
    Entry *bottom2 = nullptr;
    Entry *top0 = nullptr;
    Entry *top1 = nullptr;
    Entry *top2 = nullptr;
    size_t safe = 0;
    const auto stackAt = [this, &cur](size_t i) -> Stack<Entry> & {
        return open_[(cur + i) % kOpenStacks];
    };
    const auto release = [&] {
        stackAt(0).size = static_cast<size_t>(top0 - bottom0);
        stackAt(1).size = static_cast<size_t>(top1 - bottom1);
        stackAt(2).size = static_cast<size_t>(top2 - bottom2);
        touched_.size = touchedSize;
    };
    const auto hold = [&] {
        safe = SIZE_MAX;
        const auto room = [&safe](auto &stack) {
            stack.makeRoom(kNavSteps);
            safe = std::min(safe, (stack.store.size() - stack.size) / kNavSteps);
        };
        room(stackAt(0));
        room(stackAt(1));
        room(stackAt(2));
        room(touched_);
        bottom0 = stackAt(0).store.data();
        bottom1 = stackAt(1).store.data();
        bottom2 = stackAt(2).store.data();
        top0 = bottom0 + stackAt(0).size;
        top1 = bottom1 + stackAt(1).size;
        top2 = bottom2 + stackAt(2).size;
        touched = touched_.store.data();
    };
    hold();
    size_t done = 0;
    bool met = false;
    while (!met && (top0 != bottom0 || top1 != bottom1 || top2 != bottom2)) {
        const uint32_t f0 = first_ + static_cast<uint32_t>(bucket_);
        while (top0 != bottom0) {
            if (done >= limit) {
                break;
            }
            const Entry e = *--top0;
            FloodNode &here = scratch[e.cell()];
            if ((here.flags & kClosed) != 0) {
                continue;
            }
            here.flags |= kClosed;
            ++done;
            if (e.cell() == startIndex) {
                walkSteps_ = here.lvl;
                met = true;
                break;
            }
            if (safe == 0) {
                release();
                hold();
            }
            --safe;
            const uint32_t g = here.lvl + 1;
            uint32_t in = entries[e.cell()];
            if ((here.flags & kStartNext) != 0) {
                for (uint32_t bits = startExits; bits != 0; bits &= bits - 1) {
                    const int k = __builtin_ctz(bits);
                    if (startIndex + offset[k] == e.cell()) {
                        in |= 1u << k;
                    }
                }
            }
            // The cell's place from the start, and g less the length being
            // expanded: a neighbour's length is then that plus its estimate.
            const int ex = e.x() - sx;
            const int ey = e.y() - sy;
            const int ez = static_cast<int>(e.z) - sz;
            const uint32_t past = g - f0;
            while (in != 0) {
                const int k = __builtin_ctz(in);
                in &= in - 1;
                const uint64_t at = e.cellXY - back[k];
                const uint32_t p = static_cast<uint32_t>(at);
                FloodNode &prev = scratch[p];
                const uint8_t flags = prev.flags;
                if ((flags & kLabelled) != 0) {
                    if (prev.lvl <= g) {
                        continue;
                    }
                } else {
                    if (flags == 0) {
                        touched[touchedSize++] = p;
                    }
                    prev.flags = flags | kLabelled;
                }
                prev.lvl = g;
                const NavStep &s = kNavStepTable[k];
                const uint32_t h = static_cast<uint32_t>(
                    std::max({std::abs(ex - s.dx), std::abs(ey - s.dy), std::abs(ez - s.dz)}));
                const Entry open{at, e.z - static_cast<uint32_t>(s.dz)};
                // A branch beats picking the stack by arithmetic: the next
                // cell taken off is often the one just put on, and its read
                // must not wait for an address known late.
                const uint32_t to = past + h;
                if (to == 0) {
                    *top0++ = open;
                } else if (to == 1) {
                    *top1++ = open;
                } else {
                    *top2++ = open;
                }
            }
        }
        if (met || done >= limit) {
            break;
        }
        // The next length's stack is expanded next; the emptied one takes
        // the lengths two past it.
        ++bucket_;
        cur = (cur + 1) % kOpenStacks;
        std::swap(bottom0, bottom1);
        std::swap(bottom1, bottom2);
        std::swap(top0, top1);
        std::swap(top1, top2);
    }
    release();
    expanded_ += done;
    work_ += done * kExpandWork;
    if (!met && done >= limit && open_[0].size + open_[1].size + open_[2].size != 0) {
        return false;
    }
    clearOpen();
    running_ = false;
    *found = met;
    return true;
}

void FloodSearch::cellsChanged(const FloodNode *scratch, const std::vector<int> &cells) {
    if (!running_) {
        return;
    }
    const size_t plane = static_cast<size_t>(view_.width) * static_cast<size_t>(view_.height);
    const size_t total = plane * static_cast<size_t>(view_.depth);
    for (const int changed : cells) {
        if (changed < 0 || static_cast<size_t>(changed) >= total) {
            continue;
        }
        const uint32_t cell = static_cast<uint32_t>(changed);
        // The start's own steps out were read when the search began.
        if (cell == start_.index) {
            missedWay_ = true;
            return;
        }
        if (!path_search::isWalkable(view_.nodes[cell])) {
            continue;
        }
        const int z = static_cast<int>(cell / plane);
        const int y = static_cast<int>((cell % plane) / static_cast<size_t>(view_.width));
        const int x = static_cast<int>(cell % static_cast<size_t>(view_.width));
        for (uint32_t exits = navExitMask(view_.nodes[cell]); exits != 0; exits &= exits - 1) {
            const int k = __builtin_ctz(exits);
            const NavStep &s = kNavStepTable[k];
            const int nx = x + s.dx;
            const int ny = y + s.dy;
            const int nz = z + s.dz;
            if (nx < 0 || ny < 0 || nz < 0 || nx >= view_.width || ny >= view_.height ||
                nz >= view_.depth) {
                continue;
            }
            if ((scratch[static_cast<ptrdiff_t>(cell) + offset_[k]].flags & kLabelled) != 0) {
                missedWay_ = true;
                return;
            }
        }
    }
}

void FloodSearch::makeRoom(size_t cells) {
    // A cell enters the touched list once, and each open stack once per
    // walk length, which a stack holds one of at a time; the start's exits
    // and the goal may add a few. Past some million cells the lists grow
    // as they need.
    constexpr size_t kMostCells = size_t{1} << 20;
    const size_t room = std::min(cells, kMostCells) + 2 * kNavSteps;
    for (Stack<Entry> &stack : open_) {
        stack.makeRoom(room);
    }
    touched_.makeRoom(room);
    // A path steps on a cell at most once; its points are written once here
    // so that their pages are there too.
    for (std::vector<TilePoint> *list : {&steps_, &points_}) {
        if (list->capacity() < room) {
            list->resize(room);
            list->clear();
        }
    }
    if (marks_.capacity() < room) {
        marks_.resize(room);
        marks_.clear();
    }
    // Straightening's bounds: four values for each node of a tree over the
    // points.
    const size_t bounds = 4 * 2 * std::bit_ceil(room);
    if (bounds_.capacity() < bounds) {
        bounds_.resize(bounds);
        bounds_.clear();
    }
}

void FloodSearch::takeBackPath(std::list<TilePoint> &path) {
    spare_.splice(spare_.end(), path);
    // Paths made elsewhere end up here too: keep the longest path's worth,
    // and never less than a few ordinary paths'.
    constexpr size_t kFewPaths = 4096;
    const size_t most = std::max(kFewPaths, longestPath_);
    while (spare_.size() > most) {
        spare_.pop_back();
    }
}

void FloodSearch::wipe(FloodNode *scratch) {
    if (running_) {
        clearOpen();
        running_ = false;
    }
    owner_ = kNoOwner;
    for (size_t i = 0; i < touched_.size; ++i) {
        scratch[touched_.store[i]] = FloodNode{};
    }
    touched_.size = 0;
}

// Path-finding
bool Mission::isTileWalkable(int x, int y, int z) const {
    if (!flood_.contains(x, y, z)) {
        return false;
    }
    return isTileReachable(static_cast<int>(flood_.index(x, y, z)));
}

bool PedInstance::initMovementToDestination(Mission *mission, const TilePoint &destination) {
    TilePoint dest;
    switch (beginPathTo(mission, destination, FloodSearch::kNoOwner, &dest)) {
    case kPathNone:
        return false;
    case kPathSet:
        return true;
    case kPathSearching:
        break;
    }
    bool found = false;
    mission->floodSearch().run(mission->floodWorkGrid().cells().data(), SIZE_MAX, &found);
    // Nothing moves between the search and the path: built from where the
    // search began, it never needs searching again.
    return finishPath(mission, dest, found,
                      oneLegFirst(mission, dest, FloodSearch::kNoOwner) ? OneLeg::kSkip
                                                                        : OneLeg::kTry,
                      pos_) == kPathBuilt;
}

bool PedInstance::oneLegFirst(Mission *mission, const TilePoint &dest, uint32_t owner) {
    // Orders keep their search's pace over ticks.
    return owner == FloodSearch::kNoOwner && dest.oz == 0 &&
           mission->navigationIndex().legsFollowSteps();
}

TilePoint PedInstance::oneLegEnd(const TilePoint &dest) {
    // The last point takes the destination's offsets on the level, and its
    // height offset only after some slopes: with none, every path ends alike.
    return TilePoint(dest.tx, dest.ty, dest.tz, dest.ox, dest.oy, 0);
}

void PedInstance::setOneLegPath(Mission *mission, const TilePoint &last) {
    std::list<TilePoint> &spare = mission->floodSearch().spareNodes();
    if (spare.empty()) {
        path_.push_back(last);
    } else {
        spare.front() = last;
        path_.splice(path_.end(), spare, spare.begin());
    }
    speed_ = applySpeedModifier(baseSpeed_);
}

PedInstance::PathStart PedInstance::beginPathTo(Mission *mission, const TilePoint &destination,
                                                uint32_t owner, TilePoint *resolved) {
    if (mission != nullptr) {
        mission->floodSearch().takeBackPath(path_);
    }
    path_.clear();
    if (health_ <= 0 || mission == nullptr || map_ == nullptr) {
        return kPathNone;
    }
    const Grid<FloodNode> &master = mission->floodGrid();
    Grid<FloodNode> &work = mission->floodWorkGrid();
    TilePoint dest = destination;
    map_->clip(&dest);
    dest.tz = mission->resolveNavigableTileZ(dest.tx, dest.ty, dest.tz);
    // A ped off the grid (thrown, or placed by a script) has no cell to
    // start from.
    if (!master.contains(pos_.tx, pos_.ty, pos_.tz) ||
        !master.contains(dest.tx, dest.ty, dest.tz) || work.size() != master.size()) {
        return kPathNone;
    }
    const int ownZ = mission->resolveNavigableTileZ(pos_.tx, pos_.ty, pos_.tz);
    if (ownZ != pos_.tz) {
        pos_.tz = ownZ;
        adjustPositionForSlope();
    }
    if (master.at(dest.tx, dest.ty, dest.tz).flags == FloodNode::kFlagNotWalkable ||
        master.at(pos_.tx, pos_.ty, pos_.tz).flags == FloodNode::kFlagNotWalkable) {
        return kPathNone;
    }
    if (dest.tx == pos_.tx && dest.ty == pos_.ty && dest.tz == pos_.tz) {
        path_.push_back(dest);
        speed_ = applySpeedModifier(baseSpeed_);
        return kPathSet;
    }
    const PathStart start = beginFlood(mission, dest, owner, OneLeg::kTry);
    if (start == kPathSearching) {
        *resolved = dest;
    }
    return start;
}

PedInstance::PathBuild PedInstance::finishPathTo(Mission *mission, const TilePoint &resolved,
                                                 bool found, const TilePoint &searchedFrom) {
    return finishPath(mission, resolved, found, OneLeg::kTry, searchedFrom);
}

PedInstance::PathBuild PedInstance::finishPath(Mission *mission, const TilePoint &resolved,
                                               bool found, OneLeg oneLeg,
                                               const TilePoint &searchedFrom) {
    const TilePoint &dest = resolved;
    FloodSearch &search = mission->floodSearch();
    FloodNode *scratch = mission->floodWorkGrid().cells().data();
    // Straightening keeps the farthest point the ped can walk to in one
    // straight leg. When that is the last point, the path is that point
    // alone, and the steps in between need never be read back.
    if (found && oneLeg == OneLeg::kTry && dest.oz == 0 &&
        isStraightLineWalkable(mission, pos_, oneLegEnd(dest))) {
        search.wipe(scratch);
        setOneLegPath(mission, oneLegEnd(dest));
        return kPathBuilt;
    }
    if (!found) {
        search.wipe(scratch);
        return kPathNotFound;
    }
    const Grid<FloodNode> &graph = mission->floodGrid();
    // A ped moved while its search waited (pushed, or stepping aside from a
    // car) may stand off the cells the search reached: the walk is then
    // read from where the search began, and the ped joins it by one leg.
    TilePoint here = pos_;
    here.tz = mission->resolveNavigableTileZ(here.tx, here.ty, here.tz);
    const bool reached =
        graph.contains(here.tx, here.ty, here.tz) &&
        (scratch[graph.index(here.tx, here.ty, here.tz)].flags & FloodSearch::kLabelled) != 0;
    if (reached && here.tx == dest.tx && here.ty == dest.ty && here.tz == dest.tz) {
        // It was moved into the destination's own cell.
        search.wipe(scratch);
        setOneLegPath(mission, dest);
        return kPathBuilt;
    }
    const TilePoint from = reached ? here : searchedFrom;
    std::vector<TilePoint> &tiles = search.stepList();
    tiles.clear();
    createPathFrom(mission, scratch, from, tiles);
    search.addWork(tiles.size());
    search.wipe(scratch);
    // The search read each cell as it stood then: a gate may have shut on
    // the way since. The destination itself need not be walkable.
    const auto nodes = graph.cells();
    if (tiles.size() > 1 && std::any_of(tiles.begin(), tiles.end() - 1, [&](const TilePoint &t) {
            return !path_search::isWalkable(nodes[graph.index(t.tx, t.ty, t.tz)]);
        })) {
        return kPathSearchAgain;
    }
    if (!tiles.empty()) {
        // The points go into the path only once straightened.
        std::vector<TilePoint> &q = search.pointList();
        std::vector<uint8_t> &flat = search.markList();
        q.clear();
        q.push_back(from);
        flat.assign(1,
                    path_search::flatFlag(path_search::tileType(map_, from.tx, from.ty, from.tz)));
        buildPathPoints(tiles, dest, from, q, &flat);
        search.notePathLength(q.size());
        chooseStraightLegs(mission, q, flat, true);
        if (!reached) {
            // Straight to the first point kept, else back to where the search
            // began first.
            size_t first = 1;
            while (first + 1 < q.size() && (flat[first] & 2) == 0) {
                ++first;
            }
            if (!isStraightLineWalkable(mission, pos_, q[first])) {
                if (!isStraightLineWalkable(mission, pos_, from)) {
                    return kPathSearchAgain;
                }
                path_.push_back(from);
            }
        }
        appendToPath(mission, q, 1, &flat);
    }
    speed_ = path_.empty() ? 0 : applySpeedModifier(baseSpeed_);
    return path_.empty() ? kPathNotFound : kPathBuilt;
}

bool PedInstance::floodMap(Mission *mission, const TilePoint &destination) {
    if (beginFlood(mission, destination, FloodSearch::kNoOwner, OneLeg::kSkip) != kPathSearching) {
        return false;
    }
    bool found = false;
    mission->floodSearch().run(mission->floodWorkGrid().cells().data(), SIZE_MAX, &found);
    return found;
}

PedInstance::PathStart PedInstance::beginFlood(Mission *mission, const TilePoint &destination,
                                               uint32_t owner, OneLeg oneLeg) {
    const Grid<FloodNode> &graph = mission->floodGrid();
    Grid<FloodNode> &work = mission->floodWorkGrid();
    if (!graph.contains(pos_.tx, pos_.ty, pos_.tz) ||
        !graph.contains(destination.tx, destination.ty, destination.tz) ||
        work.size() != graph.size()) {
        return kPathNone;
    }
    // A search of the orders keeps to its budget: it takes loose labels as
    // they are.
    const NavigationIndex &index = owner == FloodSearch::kNoOwner ? mission->navigationIndex()
                                                                  : mission->navigationIndexAsIs();
    const FloodTile start = path_search::tileOf(graph, pos_.tx, pos_.ty, pos_.tz);
    const FloodTile goal =
        path_search::tileOf(graph, destination.tx, destination.ty, destination.tz);
    FloodSearch &search = mission->floodSearch();
    search.wipe(work.cells().data());
    if (!path_search::mayReach(graph, index, start, goal)) {
        return kPathNone;
    }
    // Where legs over walkable flat cells follow steps, a walkable leg to the
    // destination proves it reachable: the path the search would end in is
    // that leg alone.
    if (oneLeg == OneLeg::kTry && oneLegFirst(mission, destination, owner) &&
        isStraightLineWalkable(mission, pos_, oneLegEnd(destination))) {
        setOneLegPath(mission, oneLegEnd(destination));
        return kPathSet;
    }
    const NavView view{graph.cells().data(),
                       index.entries(),
                       graph.width(),
                       graph.height(),
                       graph.depth(),
                       index.regionWithoutLoops(start.index) &&
                           index.regionWithoutLoops(goal.index) &&
                           index.region(start.index) == index.region(goal.index)};
    search.begin(view, work.cells().data(), start, goal, owner);
    return kPathSearching;
}

void PedInstance::createPath(Mission *mission, FloodNode *scratch, std::vector<TilePoint> &tiles) {
    createPathFrom(mission, scratch, pos_, tiles);
}

void PedInstance::createPathFrom(Mission *mission, FloodNode *scratch, const TilePoint &from,
                                 std::vector<TilePoint> &tiles) const {
    const Grid<FloodNode> &graph = mission->floodGrid();
    if (!graph.contains(from.tx, from.ty, from.tz)) {
        tiles.clear();
        return;
    }
    FloodTile cur = path_search::tileOf(graph, from.tx, from.ty, from.tz);
    if ((scratch[cur.index].flags & FloodSearch::kLabelled) == 0) {
        tiles.clear();
        return;
    }
    const ptrdiff_t plane = static_cast<ptrdiff_t>(graph.width()) * graph.height();
    ptrdiff_t offset[kNavSteps];
    for (int k = 0; k < kNavSteps; ++k) {
        const NavStep &s = kNavStepTable[k];
        offset[k] = s.dx + s.dy * static_cast<ptrdiff_t>(graph.width()) + s.dz * plane;
    }
    const FloodNode *nodes = graph.cells().data();
    // Every step goes one level nearer the goal, whose level is 0. Among the
    // steps that do, the first straight one on flat ground wins at once;
    // otherwise the first diagonal, then the first slope or level change.
    uint32_t lvl = scratch[cur.index].lvl;
    uint32_t prev = UINT32_MAX;
    int lastStep = -1;
    while (lvl != 0) {
        // Where the search noted the way on and it goes on by the last step,
        // the walk knows its next cell before it reads the note.
        if (lastStep >= 0 && FloodSearch::nextStep(scratch[cur.index]) == lastStep) {
            const NavStep &s = kNavStepTable[lastStep];
            const ptrdiff_t ahead = offset[lastStep];
            do {
                prev = cur.index;
                cur = FloodTile{cur.x + s.dx, cur.y + s.dy, cur.z + s.dz,
                                static_cast<uint32_t>(static_cast<ptrdiff_t>(cur.index) + ahead)};
                tiles.emplace_back(cur.x, cur.y, cur.z, 128, 128, 0);
                --lvl;
            } while (lvl != 0 && FloodSearch::nextStep(scratch[cur.index]) == lastStep);
            continue;
        }
        const uint32_t wanted = lvl - 1;
        const FloodNode &node = nodes[cur.index];
        uint32_t exits = navExitMask(node.dirUp, node.dirDown, node.dirSame);
        int bestStep = FloodSearch::nextStep(scratch[cur.index]);
        // A cell with two exits, one back where the walk came from, has one
        // way on: the neighbour that labelled it is always one to choose.
        const uint32_t rest = exits & (exits - 1);
        if (bestStep < 0 && rest != 0 && (rest & (rest - 1)) == 0) {
            const int low = __builtin_ctz(exits);
            const int high = __builtin_ctz(rest);
            const int k =
                static_cast<ptrdiff_t>(cur.index) + offset[low] == static_cast<ptrdiff_t>(prev)
                    ? high
                : static_cast<ptrdiff_t>(cur.index) + offset[high] == static_cast<ptrdiff_t>(prev)
                    ? low
                    : -1;
            if (k >= 0 && graph.contains(cur.x + kNavStepTable[k].dx, cur.y + kNavStepTable[k].dy,
                                         cur.z + kNavStepTable[k].dz)) {
                bestStep = k;
            }
        }
        int bestRank = bestStep >= 0 ? 0 : INT_MAX;
        while (exits != 0 && bestRank > 1) {
            const int k = __builtin_ctz(exits);
            exits &= exits - 1;
            const NavStep &s = kNavStepTable[k];
            const int nx = cur.x + s.dx;
            const int ny = cur.y + s.dy;
            const int nz = cur.z + s.dz;
            if (!graph.contains(nx, ny, nz)) {
                continue;
            }
            const FloodNode &sn = scratch[static_cast<ptrdiff_t>(cur.index) + offset[k]];
            if ((sn.flags & FloodSearch::kLabelled) == 0 || sn.lvl != wanted) {
                continue;
            }
            int rank = 3;
            if (s.dz == 0) {
                if (s.diagonal) {
                    rank = 2;
                } else if (bestRank > 1 &&
                           !path_search::isSlopeType(path_search::tileType(map_, nx, ny, nz))) {
                    rank = 1;
                }
            }
            if (rank < bestRank) {
                bestRank = rank;
                bestStep = k;
            }
        }
        if (bestStep < 0) {
            tiles.clear();
            return;
        }
        const NavStep &s = kNavStepTable[bestStep];
        prev = cur.index;
        cur =
            FloodTile{cur.x + s.dx, cur.y + s.dy, cur.z + s.dz,
                      static_cast<uint32_t>(static_cast<ptrdiff_t>(cur.index) + offset[bestStep])};
        tiles.emplace_back(cur.x, cur.y, cur.z, 128, 128, 0);
        lvl = wanted;
        lastStep = bestStep;
    }
}

void PedInstance::buildFinalDestinationPath(Mission *mission, std::vector<TilePoint> &tiles,
                                            const TilePoint &destination) {
    std::vector<TilePoint> own;
    std::vector<TilePoint> &points = mission != nullptr ? mission->floodSearch().pointList() : own;
    points.clear();
    buildPathPoints(tiles, destination, pos_, points, nullptr);
    if (mission != nullptr) {
        mission->floodSearch().notePathLength(path_.size() + points.size());
    }
    appendToPath(mission, points, 0, nullptr);
}

void PedInstance::appendToPath(Mission *mission, const std::vector<TilePoint> &points, size_t first,
                               const std::vector<uint8_t> *keep) {
    std::list<TilePoint> *spare =
        mission != nullptr ? &mission->floodSearch().spareNodes() : nullptr;
    for (size_t i = first; i < points.size(); ++i) {
        if (keep != nullptr && ((*keep)[i] & 2) == 0) {
            continue;
        }
        if (spare != nullptr && !spare->empty()) {
            spare->front() = points[i];
            path_.splice(path_.end(), *spare, spare->begin());
        } else {
            path_.push_back(points[i]);
        }
    }
}

void PedInstance::buildPathPoints(std::vector<TilePoint> &tiles, const TilePoint &destination,
                                  const TilePoint &from, std::vector<TilePoint> &points,
                                  std::vector<uint8_t> *flat) const {
    const size_t base = points.size();
    const auto append = [&](const TilePoint &p, int type) {
        points.push_back(p);
        if (flat != nullptr) {
            flat->push_back(path_search::flatFlag(type));
        }
    };
    // A tile adds at most two points. The lists are kept from path to path:
    // they grow as push_back would, by doubling.
    const auto makeRoom = [&](auto &list) {
        const size_t wanted = list.size() + 2 * tiles.size() + 1;
        if (list.capacity() < wanted) {
            list.reserve(std::max(wanted, 2 * list.capacity()));
        }
    };
    makeRoom(points);
    if (flat != nullptr) {
        makeRoom(*flat);
    }
    bool lastAddedTwo = false;
    int prevType = path_search::tileType(map_, from.tx, from.ty, from.tz);
    for (size_t k = 0; k < tiles.size(); ++k) {
        TilePoint &t = tiles[k];
        const int type = path_search::tileType(map_, t.tx, t.ty, t.tz);
        const bool prevSlope = path_search::isSlopeType(prevType);
        const bool slope = path_search::isSlopeType(type);
        int action = path_search::kAppend;
        lastAddedTwo = false;
        // Only a step between flat ground and a slope reads the step.
        if (prevSlope != slope) {
            // Of the previous point only the tile and height offset count.
            const TilePoint &prev = k > 0 ? tiles[k - 1] : from;
            const int prevOz = k > 0 ? prev.oz : 0;
            const int dx = (prev.tx - t.tx) & 0xFF;
            const int dy = (prev.ty - t.ty) & 0xFF;
            const int dz = (prev.tz - t.tz) & 0xFF;
            action = prevSlope ? path_search::slopeAction(path_search::kLeaveSlope, prevType, dz)
                               : path_search::slopeAction(path_search::kEnterSlope, type, dz);
            if (action > 0) {
                const path_search::SlopeRule &rule = path_search::kSlopeRules[action - 1];
                const int key = rule.keyIsDx ? dx : dy;
                if (key == 0) {
                    action = path_search::kAppend;
                } else if (key != 1 && key != 255) {
                    action = path_search::kSkip;
                } else {
                    const int *o = key == 255 ? rule.minus : rule.plus;
                    append(TilePoint(prev.tx, prev.ty, prev.tz, o[0], o[1], prevOz), prevType);
                    t.ox = o[2];
                    t.oy = o[3];
                    append(t, type);
                    lastAddedTwo = true;
                }
            }
        }
        if (action == path_search::kAppend) {
            append(t, type);
        }
        prevType = type;
    }
    if (lastAddedTwo) {
        append(destination,
               path_search::tileType(map_, destination.tx, destination.ty, destination.tz));
        return;
    }
    // The last step's direction.
    int lastDx = 0;
    int lastDy = 0;
    if (!tiles.empty()) {
        const TilePoint &prev = tiles.size() > 1 ? tiles[tiles.size() - 2] : from;
        lastDx = (prev.tx - tiles.back().tx) & 0xFF;
        lastDy = (prev.ty - tiles.back().ty) & 0xFF;
    }
    int cornerX = -1;
    int cornerY = -1;
    if (lastDx == 255 && lastDy == 255) {
        cornerX = 0, cornerY = 0;
    } else if (lastDx == 1 && lastDy == 255) {
        cornerX = 255, cornerY = 0;
    } else if (lastDx == 1 && lastDy == 1) {
        cornerX = 255, cornerY = 255;
    } else if (lastDx == 255 && lastDy == 1) {
        cornerX = 0, cornerY = 255;
    }
    if (cornerX >= 0) {
        if (points.size() > base) {
            points.back().ox = cornerX;
            points.back().oy = cornerY;
        }
        TilePoint last = tiles.back();
        last.ox = destination.ox;
        last.oy = destination.oy;
        // The last tile's type is the one read last.
        append(last, prevType);
    } else if (points.size() > base) {
        points.back().ox = destination.ox;
        points.back().oy = destination.oy;
    }
}

void PedInstance::smoothPath(Mission *mission) {
    if (path_.size() <= 1) {
        return;
    }
    std::vector<TilePoint> ownPoints;
    std::vector<uint8_t> ownFlat;
    std::vector<TilePoint> &q = mission != nullptr ? mission->floodSearch().pointList() : ownPoints;
    std::vector<uint8_t> &flat = mission != nullptr ? mission->floodSearch().markList() : ownFlat;
    q.clear();
    q.push_back(pos_);
    q.insert(q.end(), path_.begin(), path_.end());
    flat.clear();
    for (const TilePoint &p : q) {
        flat.push_back(path_search::flatFlag(path_search::tileType(map_, p.tx, p.ty, p.tz)));
    }
    chooseStraightLegs(mission, q, flat, false);
    std::list<TilePoint> dropped;
    std::list<TilePoint> &spare =
        mission != nullptr ? mission->floodSearch().spareNodes() : dropped;
    size_t i = 1;
    for (auto it = path_.begin(); it != path_.end(); ++i) {
        const auto here = it++;
        if ((flat[i] & 2) == 0) {
            spare.splice(spare.end(), path_, here);
        }
    }
}

void PedInstance::chooseStraightLegs(Mission *mission, const std::vector<TilePoint> &q,
                                     std::vector<uint8_t> &flat, bool shortestWalk) {
    const size_t n = q.size() - 1;
    // Along a shortest walk the points out of reach of a straight leg need
    // no look.
    const bool bounded =
        shortestWalk && mission != nullptr && mission->navigationIndexAsIs().legsFollowSteps();
    // In a region without loops a shortest walk is the one walk between
    // any two of its tiles, which bounds each leg more tightly (see
    // WalkCone). A search enters no cell off walkable ground but the goal,
    // which is never passed; the first point after the start is on the
    // walk's region unless it is the start's own tile. A leg's cells join
    // its ends by steps but where it leaves a point on a cell's corner
    // diagonally: paths with such a point keep to the reach bounds.
    bool throughTree = false;
    if (bounded && n >= 2) {
        const Grid<FloodNode> &graph = mission->floodGrid();
        const TilePoint &p = q[1];
        if (graph.contains(p.tx, p.ty, p.tz)) {
            const size_t cell = graph.index(p.tx, p.ty, p.tz);
            throughTree = path_search::isWalkable(graph.cells()[cell]) &&
                          mission->navigationIndexAsIs().regionWithoutLoops(cell) &&
                          std::none_of(q.begin(), q.end(), [](const TilePoint &point) {
                              return (point.ox & 0xFF) == 0 && (point.oy & 0xFF) == 0;
                          });
        }
    }
    // The reach bounds' store, which only grows, serves either way.
    std::optional<path_search::ReachBounds> reach;
    int32_t *ends = nullptr;
    if (throughTree) {
        std::vector<int32_t> &store = mission->floodSearch().boundList();
        if (store.size() < q.size()) {
            store.resize(q.size());
        }
        ends = store.data();
    } else if (bounded) {
        reach.emplace(q, mission->floodSearch().boundList());
    }
    std::optional<path_search::FlatLegs> legs;
    if (mission != nullptr) {
        legs.emplace(*mission);
    }
    size_t looked = 0;
    // The points kept are flagged in flat's bit 1; the rest leave the path.
    size_t d = 0;
    while (d < n) {
        size_t next = d + 1;
        if (mission != nullptr && (flat[d] & 1) != 0 && n >= d + 2) {
            legs->startAt(q[d]);
            const auto reaches = [&](size_t i) {
                ++looked;
                return (flat[i] & 1) != 0 && q[i].tz == q[d].tz && legs->walkableTo(q[i]);
            };
            if (throughTree) {
                next = std::max(next,
                                path_search::farthestThroughTree(q, flat, d, *legs, ends, looked));
            } else if (bounded) {
                size_t i = reach->lastWithin(d, n);
                while (i != 0) {
                    if (reaches(i)) {
                        next = i;
                        break;
                    }
                    // Mostly the point before is within reach too.
                    i = i > d + 2 && reach->reachesPoint(d, i - 1) ? i - 1
                                                                   : reach->lastWithin(d, i - 1);
                }
            } else {
                for (size_t i = n; i >= d + 2; --i) {
                    if (reaches(i)) {
                        next = i;
                        break;
                    }
                }
            }
        }
        flat[next] |= 2;
        d = next;
    }
    if (mission != nullptr) {
        mission->floodSearch().addWork(looked + q.size() + legs->cells());
    }
}

bool PedInstance::isStraightLineWalkable(Mission *mission, const TilePoint &from,
                                         const TilePoint &to) const {
    if (map_ == nullptr || mission == nullptr || from.tz != to.tz) {
        return false;
    }
    for (const TilePoint *p : {&from, &to}) {
        const cx_eng::Tile *tile = map_->getTileAt(*p);
        if (tile == nullptr || path_search::isSlopeType(tile->type())) {
            return false;
        }
    }
    return path_search::isFlatLegWalkable(*mission, from, to);
}

void PedInstance::showPath(int scrollX, int scrollY, cx_eng::CXColor colour) {
    cx_eng::System *system = cx_eng::System::singleton();
    if (path_.empty() || map_ == nullptr || system == nullptr) {
        return;
    }
    const int maxX = map_->maxX();
    const int maxZ = map_->maxZ();
    auto screen = [&](const TilePoint &p) {
        return cx_eng::Point2D{(p.tx - p.ty + maxX) * 32 + (p.ox - p.oy) * 32 / 256 - scrollX + 32,
                               (p.tx + p.ty + maxZ - p.tz + 2) * 16 + (p.ox + p.oy) * 16 / 256 -
                                   p.oz * 16 / 128 - scrollY};
    };
    cx_eng::Point2D from = screen(pos_);
    for (const TilePoint &p : path_) {
        const cx_eng::Point2D to = screen(p);
        system->drawLine(from, to, colour);
        system->drawLine({from.x + 1, from.y}, {to.x + 1, to.y}, colour);
        system->drawLine({from.x - 1, from.y}, {to.x - 1, to.y}, colour);
        system->drawLine({from.x, from.y + 1}, {to.x, to.y + 1}, colour);
        system->drawLine({from.x, from.y - 1}, {to.x, to.y - 1}, colour);
        system->drawFillRect({to.x - 2, to.y - 2}, 5, 5, colour);
        from = to;
    }
}

} // namespace cx_knl
