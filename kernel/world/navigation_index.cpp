#include "kernel/world/navigation_index.h"

#include <algorithm>
#include <cstdint>

#include "kernel/missions/mission.h"

namespace cx_knl {

namespace {

bool navCellWalkable(const FloodNode &node) {
    return (node.flags & FloodNode::kFlagWalkable) != 0;
}

} // namespace

uint16_t navExitMask(const FloodNode &node) {
    return navExitMask(node.dirUp, node.dirDown, node.dirSame);
}

void NavigationIndex::clear() {
    entries_ = {};
    regions_ = {};
    joined_ = {};
    next_ = {};
    nextJoined_ = {};
    trees_ = {};
    nextShapes_ = {};
    treesKnown_ = false;
    largestTree_ = 0;
    relabel_ = Relabel{};
    loose_ = false;
    ++version_;
    markStale();
}

void NavigationIndex::join(uint32_t a, uint32_t b) {
    a = root(a);
    b = root(b);
    if (a != 0 && b != 0 && a != b) {
        joined_[std::max(a, b)] = std::min(a, b);
    }
}

bool NavigationIndex::stepsBesideCell(const Grid<FloodNode> &graph, const Grid<uint8_t> &surfaces,
                                      int x, int y, int z) {
    const auto flatWalkable = [&](int cx, int cy) {
        if (!graph.contains(cx, cy, z)) {
            return false;
        }
        const uint8_t surface = surfaces.at(cx, cy, z);
        return navCellWalkable(graph.at(cx, cy, z)) && (surface < 1 || surface > 4);
    };
    if (!flatWalkable(x, y)) {
        return true;
    }
    // The four steps on the level: S, E, N, W.
    for (const int k : {8, 10, 12, 14}) {
        const NavStep &s = kNavStepTable[k];
        const int back = k < 12 ? k + 4 : k - 4;
        if (flatWalkable(x + s.dx, y + s.dy) &&
            ((navExitMask(graph.at(x, y, z)) & (1u << k)) == 0 ||
             (navExitMask(graph.at(x + s.dx, y + s.dy, z)) & (1u << back)) == 0)) {
            return false;
        }
    }
    return true;
}

void NavigationIndex::cellsChanged(const Grid<FloodNode> &graph, const Grid<uint8_t> &surfaces,
                                   const std::vector<int> &cells) {
    treesKnown_ = false;
    if (entriesStale_ || regionsStale_ || entries_.size() != graph.size() ||
        regions_.size() != graph.size()) {
        markStale();
        return;
    }
    const auto nodes = graph.cells();
    const int w = graph.width();
    const size_t plane = static_cast<size_t>(w) * static_cast<size_t>(graph.height());
    for (const int changed : cells) {
        if (changed < 0 || static_cast<size_t>(changed) >= nodes.size()) {
            continue;
        }
        const size_t cell = static_cast<size_t>(changed);
        const int z = static_cast<int>(cell / plane);
        const int y = static_cast<int>((cell % plane) / static_cast<size_t>(w));
        const int x = static_cast<int>(cell % static_cast<size_t>(w));
        const bool walkable = navCellWalkable(nodes[cell]);
        // Labels made meanwhile may have missed this change.
        relabel_ = Relabel{};
        loose_ = loose_ || !walkable;
        if (surfaces.size() != graph.size() || !stepsBesideCell(graph, surfaces, x, y, z)) {
            legsFollowSteps_ = false;
        }
        const uint16_t out = navExitMask(nodes[cell]);
        const uint16_t in = entries_[cell];
        if (walkable && regions_[cell] == 0) {
            regions_[cell] = static_cast<uint32_t>(joined_.size());
            joined_.push_back(regions_[cell]);
        }
        for (int k = 0; k < kNavSteps; ++k) {
            const NavStep &s = kNavStepTable[k];
            const uint16_t bit = static_cast<uint16_t>(1u << k);
            if ((out & bit) != 0 && graph.contains(x + s.dx, y + s.dy, z + s.dz)) {
                const size_t next = graph.index(x + s.dx, y + s.dy, z + s.dz);
                if (walkable) {
                    entries_[next] = static_cast<uint16_t>(entries_[next] | bit);
                    if (navCellWalkable(nodes[next])) {
                        join(regions_[cell], regions_[next]);
                    }
                } else {
                    entries_[next] = static_cast<uint16_t>(entries_[next] & ~bit);
                }
            }
            if (walkable && (in & bit) != 0) {
                join(regions_[cell], regions_[graph.index(x - s.dx, y - s.dy, z - s.dz)]);
            }
        }
    }
}

void NavigationIndex::update(const Grid<FloodNode> &graph, const Grid<uint8_t> &surfaces,
                             Labels fresh) {
    if (entriesStale_ || entries_.size() != graph.size()) {
        ++version_;
        buildEntries(graph, surfaces);
        entriesStale_ = false;
        regionsStale_ = true;
    }
    if (regionsStale_ || regions_.size() != graph.size()) {
        buildRegions(graph);
        regionsStale_ = false;
    } else if (loose_ && fresh == Labels::kFresh) {
        size_t work = 0;
        relabel(graph, SIZE_MAX, &work);
    }
}

void NavigationIndex::buildEntries(const Grid<FloodNode> &graph, const Grid<uint8_t> &surfaces) {
    entries_.assign(graph.size(), 0);
    legsFollowSteps_ = surfaces.size() == graph.size();
    const int w = graph.width();
    const int h = graph.height();
    const int levels = graph.depth();
    const auto cells = graph.cells();
    size_t index = 0;
    for (int z = 0; z < levels; ++z) {
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x, ++index) {
                if (!navCellWalkable(cells[index])) {
                    continue;
                }
                if (legsFollowSteps_ && !stepsBesideCell(graph, surfaces, x, y, z)) {
                    legsFollowSteps_ = false;
                }
                uint16_t exits = navExitMask(cells[index]);
                while (exits != 0) {
                    const int k = __builtin_ctz(exits);
                    exits = static_cast<uint16_t>(exits & (exits - 1));
                    const NavStep &s = kNavStepTable[k];
                    if (graph.contains(x + s.dx, y + s.dy, z + s.dz)) {
                        entries_[graph.index(x + s.dx, y + s.dy, z + s.dz)] |=
                            static_cast<uint16_t>(1u << k);
                    }
                }
            }
        }
    }
}

// Walkable cells joined by an exit either way share a label: a label tells
// for certain only that two cells cannot reach each other.
void NavigationIndex::buildRegions(const Grid<FloodNode> &graph) {
    relabel_ = Relabel{};
    size_t work = 0;
    relabel(graph, SIZE_MAX, &work);
}

bool NavigationIndex::relabel(const Grid<FloodNode> &graph, size_t limit, size_t *work) {
    // A scanned cell costs about a thirty-second of a labelled one.
    constexpr size_t kScanPerWork = 32;
    const auto cells = graph.cells();
    Relabel &r = relabel_;
    if (r.phase == Relabel::kIdle) {
        r = Relabel{};
        r.phase = Relabel::kClearing;
        next_.resize(graph.size());
        nextJoined_.assign(1, 0);
        nextShapes_.assign(1, RegionShape{});
    }
    size_t done = 0;
    const auto spent = [&] { return done >= limit; };
    while (r.phase == Relabel::kClearing) {
        if (spent()) {
            *work += done;
            return false;
        }
        const size_t end = std::min(next_.size(), r.cursor + 4096 * kScanPerWork);
        std::fill(next_.begin() + static_cast<ptrdiff_t>(r.cursor),
                  next_.begin() + static_cast<ptrdiff_t>(end), 0u);
        done += (end - r.cursor) / kScanPerWork + 1;
        r.cursor = end;
        if (r.cursor == next_.size()) {
            r.phase = Relabel::kLabelling;
            r.cursor = 0;
        }
    }
    const int w = graph.width();
    const size_t plane = static_cast<size_t>(w) * static_cast<size_t>(graph.height());
    size_t scanned = 0;
    while (true) {
        while (!r.stack.empty()) {
            if (spent()) {
                *work += done + scanned / kScanPerWork;
                return false;
            }
            const size_t cell = r.stack.back();
            r.stack.pop_back();
            ++done;
            const int z = static_cast<int>(cell / plane);
            const int y = static_cast<int>((cell % plane) / static_cast<size_t>(w));
            const int x = static_cast<int>(cell % static_cast<size_t>(w));
            const auto join = [&](size_t next) {
                if (next_[next] == 0 && navCellWalkable(cells[next])) {
                    next_[next] = r.label;
                    r.stack.push_back(static_cast<uint32_t>(next));
                }
            };
            const uint16_t out = navExitMask(cells[cell]);
            const uint16_t in = entries_[cell];
            RegionShape &shape = nextShapes_[r.label];
            ++shape.cells;
            for (int k = 0; k < kNavSteps; ++k) {
                const NavStep &s = kNavStepTable[k];
                const uint16_t bit = static_cast<uint16_t>(1u << k);
                if ((out & bit) != 0 && graph.contains(x + s.dx, y + s.dy, z + s.dz)) {
                    const size_t next = graph.index(x + s.dx, y + s.dy, z + s.dz);
                    join(next);
                    if (navCellWalkable(cells[next])) {
                        ++shape.halfSteps;
                        shape.oneWay =
                            shape.oneWay || (entries_[cell] & (1u << navOppositeStep(k))) == 0;
                    }
                }
                if ((in & bit) != 0) {
                    join(graph.index(x - s.dx, y - s.dy, z - s.dz));
                }
            }
        }
        // The next seed.
        while (r.cursor < cells.size() &&
               (next_[r.cursor] != 0 || !navCellWalkable(cells[r.cursor]))) {
            ++r.cursor;
            if (++scanned % (4096 * kScanPerWork) == 0 && done + scanned / kScanPerWork >= limit) {
                *work += done + scanned / kScanPerWork;
                return false;
            }
        }
        if (r.cursor == cells.size()) {
            break;
        }
        ++r.label;
        nextJoined_.push_back(r.label);
        nextShapes_.push_back(RegionShape{});
        next_[r.cursor] = r.label;
        r.stack.push_back(static_cast<uint32_t>(r.cursor));
    }
    *work += done + scanned / kScanPerWork;
    regions_.swap(next_);
    joined_.swap(nextJoined_);
    trees_.resize(nextShapes_.size());
    largestTree_ = 0;
    for (size_t label = 0; label < nextShapes_.size(); ++label) {
        const RegionShape &shape = nextShapes_[label];
        trees_[label] =
            label != 0 && !shape.oneWay && shape.halfSteps + 2 == 2 * shape.cells ? 1 : 0;
        if (trees_[label] != 0) {
            largestTree_ = std::max(largestTree_, shape.cells);
        }
    }
    treesKnown_ = true;
    relabel_ = Relabel{};
    loose_ = false;
    return true;
}

} // namespace cx_knl
