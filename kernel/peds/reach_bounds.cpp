#include "kernel/peds/reach_bounds.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstdlib>

namespace cx_knl {

namespace path_search {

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

} // namespace path_search

} // namespace cx_knl
