#include "kernel/peds/flood_search.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <iterator>

#include "kernel/missions/mission.h"
#include "kernel/peds/path_search.h"
#include "kernel/world/navigation_index.h"

namespace cx_knl {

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

} // namespace cx_knl
