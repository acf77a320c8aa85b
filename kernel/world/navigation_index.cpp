#include "kernel/world/navigation_index.h"

#include <algorithm>
#include <cstdint>

#include "kernel/missions/mission.h"

namespace cx_knl {

namespace {

bool navCellWalkable(const FloodNode &node) {
    return (node.flags & FloodNode::kFlagWalkable) != 0;
}

// What a relabel's steps take, in quarters of the path search's unit of
// about 4 ns, as timed on maps of 256 x 256 x 32: labelling a cell and each
// of its exits (from 15 ns a cell in a maze to 30 on scattered walls over
// several storeys: mostly missed branches and cache lines), clearing or
// scanning a candidate (cells in order, so mostly from the cache) and taking
// in a changed cell.
constexpr size_t kQuartersPerLabel = 16;
constexpr size_t kQuartersPerExit = 1;
constexpr size_t kQuartersPerCandidate = 1;
constexpr size_t kQuartersPerReplay = 64;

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
    candidates_ = {};
    candidate_ = {};
    treesKnown_ = false;
    largestTree_ = 0;
    relabel_ = Relabel{};
    loose_ = false;
    ++version_;
    markStale();
}

void NavigationIndex::resetRelabel() {
    Relabel &r = relabel_;
    r.phase = Relabel::kIdle;
    r.cursor = 0;
    r.label = 0;
    r.stack.clear();
    r.changed.clear();
    r.shut = false;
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

void NavigationIndex::addCandidate(size_t cell) {
    if (cell < candidate_.size() && !candidate_[cell]) {
        candidate_[cell] = true;
        candidates_.push_back(static_cast<uint32_t>(cell));
    }
}

void NavigationIndex::joinCell(const Grid<FloodNode> &graph, size_t cell) {
    const auto nodes = graph.cells();
    const auto [x, y, z] = graph.cellAt(cell);
    if (regions_[cell] == 0) {
        regions_[cell] = static_cast<uint32_t>(joined_.size());
        joined_.push_back(regions_[cell]);
    }
    for (uint16_t out = navExitMask(nodes[cell]); out != 0; out &= static_cast<uint16_t>(out - 1)) {
        const NavStep &s = kNavStepTable[__builtin_ctz(out)];
        if (graph.contains(x + s.dx, y + s.dy, z + s.dz)) {
            const size_t next = graph.index(x + s.dx, y + s.dy, z + s.dz);
            if (navCellWalkable(nodes[next])) {
                join(regions_[cell], regions_[next]);
            }
        }
    }
    for (uint16_t in = entries_[cell]; in != 0; in &= static_cast<uint16_t>(in - 1)) {
        const NavStep &s = kNavStepTable[__builtin_ctz(in)];
        join(regions_[cell], regions_[graph.index(x - s.dx, y - s.dy, z - s.dz)]);
    }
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
    Relabel &r = relabel_;
    for (const int changed : cells) {
        if (changed < 0 || static_cast<size_t>(changed) >= nodes.size()) {
            continue;
        }
        const size_t cell = static_cast<size_t>(changed);
        const auto [x, y, z] = graph.cellAt(cell);
        const bool walkable = navCellWalkable(nodes[cell]);
        loose_ = loose_ || !walkable;
        if (r.phase != Relabel::kIdle) {
            // The relabel may have seen the cell as it was: it goes on, and
            // takes the cell in once done.
            r.changed.push_back(static_cast<uint32_t>(cell));
            r.shut = r.shut || !walkable;
        }
        if (surfaces.size() != graph.size() || !stepsBesideCell(graph, surfaces, x, y, z)) {
            legsFollowSteps_ = false;
        }
        for (uint16_t out = navExitMask(nodes[cell]); out != 0;
             out &= static_cast<uint16_t>(out - 1)) {
            const int k = __builtin_ctz(out);
            const NavStep &s = kNavStepTable[k];
            if (graph.contains(x + s.dx, y + s.dy, z + s.dz)) {
                uint16_t &entries = entries_[graph.index(x + s.dx, y + s.dy, z + s.dz)];
                entries =
                    static_cast<uint16_t>(walkable ? entries | (1u << k) : entries & ~(1u << k));
            }
        }
        if (walkable) {
            addCandidate(cell);
            joinCell(graph, cell);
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
    prepareRelabel(graph);
    size_t work = 0;
    relabel(graph, SIZE_MAX, &work);
}

void NavigationIndex::prepareRelabel(const Grid<FloodNode> &graph) {
    const auto cells = graph.cells();
    resetRelabel();
    candidate_.assign(cells.size(), false);
    candidates_.clear();
    const auto walkable =
        static_cast<size_t>(std::count_if(cells.begin(), cells.end(), navCellWalkable));
    // Room besides for the cells of gates shut now, when they open.
    candidates_.reserve(walkable + walkable / 16 + 1024);
    for (size_t cell = 0; cell < cells.size(); ++cell) {
        if (navCellWalkable(cells[cell])) {
            addCandidate(cell);
        }
    }
    // A cell is pushed once at most and every cell may be a label of its
    // own: the relabel never grows these in a tick.
    const size_t room = candidates_.capacity() + 1;
    relabel_.stack.reserve(room);
    relabel_.changed.reserve(256);
    joined_.reserve(room);
    nextJoined_.reserve(room);
    nextShapes_.reserve(room);
    trees_.reserve(room);
    // Both written now, so that their pages are there before the first
    // relabel in a tick: labels go to next_, and regions_ becomes next_ when
    // they are done.
    next_.assign(cells.size(), 0);
    regions_.assign(cells.size(), 0);
}

bool NavigationIndex::relabel(const Grid<FloodNode> &graph, size_t limit, size_t *work) {
    const auto cells = graph.cells();
    if (next_.size() != cells.size() || candidate_.size() != cells.size()) {
        prepareRelabel(graph);
    }
    Relabel &r = relabel_;
    if (r.phase == Relabel::kIdle) {
        r.phase = Relabel::kClearing;
        nextJoined_.assign(1, 0);
        nextShapes_.assign(1, RegionShape{});
    }
    // Counted in quarters of a unit, so that cheap steps add up.
    const size_t quarterLimit = limit > SIZE_MAX / 4 ? SIZE_MAX : 4 * limit;
    size_t quarters = 0;
    const auto stop = [&] {
        *work += (quarters + 3) / 4;
        return false;
    };
    uint32_t *const next = next_.data();
    // The budget is looked at once a block of candidates.
    constexpr size_t kBlock = 1024;
    while (r.phase == Relabel::kClearing) {
        if (quarters >= quarterLimit) {
            return stop();
        }
        const size_t end = std::min(candidates_.size(), r.cursor + kBlock);
        for (size_t i = r.cursor; i < end; ++i) {
            next[candidates_[i]] = 0;
        }
        quarters += (end - r.cursor) * kQuartersPerCandidate;
        r.cursor = end;
        if (r.cursor == candidates_.size()) {
            r.phase = Relabel::kLabelling;
            r.cursor = 0;
        }
    }
    const auto w = static_cast<ptrdiff_t>(graph.width());
    const ptrdiff_t plane = w * graph.height();
    ptrdiff_t offset[kNavSteps];
    for (int k = 0; k < kNavSteps; ++k) {
        const NavStep &s = kNavStepTable[k];
        offset[k] = s.dx + w * s.dy + plane * s.dz;
    }
    const uint16_t *const entries = entries_.data();
    const auto label = [&](size_t cell) {
        if (next[cell] == 0 && navCellWalkable(cells[cell])) {
            next[cell] = r.label;
            r.stack.push_back(static_cast<uint32_t>(cell));
        }
    };
    while (true) {
        while (!r.stack.empty()) {
            if (quarters >= quarterLimit) {
                return stop();
            }
            const size_t cell = r.stack.back();
            r.stack.pop_back();
            const uint16_t in = entries[cell];
            const uint16_t exits = navExitMask(cells[cell]);
            quarters += kQuartersPerLabel +
                        static_cast<size_t>(__builtin_popcount(exits)) * kQuartersPerExit;
            RegionShape &shape = nextShapes_[r.label];
            ++shape.cells;
            uint16_t backs = 0;
            for (uint16_t out = exits; out != 0; out &= static_cast<uint16_t>(out - 1)) {
                const int k = __builtin_ctz(out);
                // A step that would leave the grid wraps to a cell that does
                // not count it among its entries, or past either end.
                const size_t to = cell + static_cast<size_t>(offset[k]);
                if (to >= cells.size() || (entries[to] & (1u << k)) == 0 ||
                    !navCellWalkable(cells[to])) {
                    continue;
                }
                ++shape.halfSteps;
                backs = static_cast<uint16_t>(backs | (1u << navOppositeStep(k)));
                label(to);
            }
            shape.oneWay = shape.oneWay || (backs & ~in) != 0;
            // Steps in that the cell can take back out were followed above.
            for (uint16_t from = in & static_cast<uint16_t>(~backs); from != 0;
                 from &= static_cast<uint16_t>(from - 1)) {
                label(cell - static_cast<size_t>(offset[__builtin_ctz(from)]));
            }
        }
        // The next seed.
        size_t scanned = 0;
        while (r.cursor < candidates_.size()) {
            const uint32_t cell = candidates_[r.cursor];
            if (next[cell] == 0 && navCellWalkable(cells[cell])) {
                break;
            }
            ++r.cursor;
            if (++scanned == kBlock) {
                quarters += kBlock * kQuartersPerCandidate;
                scanned = 0;
                if (quarters >= quarterLimit) {
                    return stop();
                }
            }
        }
        quarters += scanned * kQuartersPerCandidate;
        if (r.cursor == candidates_.size()) {
            break;
        }
        ++r.label;
        nextJoined_.push_back(r.label);
        nextShapes_.push_back(RegionShape{});
        label(candidates_[r.cursor]);
    }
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
    quarters += nextShapes_.size() * kQuartersPerCandidate;
    treesKnown_ = true;
    loose_ = false;
    quarters += replayChanges(graph) * kQuartersPerReplay;
    resetRelabel();
    *work += (quarters + 3) / 4;
    return true;
}

size_t NavigationIndex::replayChanges(const Grid<FloodNode> &graph) {
    Relabel &r = relabel_;
    if (r.changed.empty()) {
        return 0;
    }
    // A cell that opened after the seeds passed it has no label yet, and one
    // labelled by a fresh seed is not joined with neighbours labelled before
    // it opened; one that shut may have joined regions it no longer does.
    // The shapes counted may mix two graphs.
    treesKnown_ = false;
    loose_ = r.shut;
    std::sort(r.changed.begin(), r.changed.end());
    r.changed.erase(std::unique(r.changed.begin(), r.changed.end()), r.changed.end());
    const auto cells = graph.cells();
    for (const uint32_t cell : r.changed) {
        if (navCellWalkable(cells[cell])) {
            joinCell(graph, cell);
        }
    }
    return r.changed.size();
}

} // namespace cx_knl
