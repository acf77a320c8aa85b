#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "kernel/world/tile_point.h"

namespace cx_knl {

namespace path_search {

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

} // namespace path_search

} // namespace cx_knl
