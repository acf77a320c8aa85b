#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <list>
#include <vector>

#include "kernel/world/tile_point.h"

namespace cx_knl {

struct FloodNode;

// One cell of a search, with its index in the navigation grids.
struct FloodTile {
    int x = 0;
    int y = 0;
    int z = 0;
    uint32_t index = 0;
};

// The graph a search walks: the navigation nodes, the steps leading into
// each cell (bit k: step k of kNavStepTable, from a cell inside the grid)
// and the grid's size.
struct NavView {
    const FloodNode *nodes = nullptr;
    const uint16_t *entries = nullptr;
    int width = 0;
    int height = 0;
    int depth = 0;
    // The start and the goal are walkable cells of one region without
    // loops (NavigationIndex::regionWithoutLoops).
    bool withoutLoops = false;
};

// A shortest-walk search over the navigation graph in unit steps: A* from
// the goal back to the start over the steps leading into each cell, with the
// largest of the three axis distances as its estimate, so that afterwards
// every cell it labelled knows its exact number of steps to the goal and the
// walk from the start can pick its way by the kind of step. Cells in between
// must be walkable; the start and the goal need not be.
//
// It writes only into the scratch grid given to it, flag bits and levels of
// the cells it labels or marks, and wipes exactly those again.
class FloodSearch {
  public:
    // Scratch flag bits.
    static constexpr uint8_t kLabelled = 0x01;
    static constexpr uint8_t kClosed = 0x02;
    static constexpr uint8_t kStartNext = 0x04;
    // Where the search knows the only way on from a labelled cell, its step
    // (kNavStepTable) to the next cell of the walk to the goal, else -1.
    // Kept in the scratch node's same-level exit byte, which a search does
    // not use otherwise. Defined in path_search.h, where FloodNode is whole,
    // so that reading a walk back cell by cell inlines it.
    static inline int nextStep(const FloodNode &scratch);

    // True when the start reaches the goal. The scratch grid keeps the
    // labels (flag kLabelled, level = steps to the goal) until wipe.
    bool search(const NavView &view, FloodNode *scratch, const FloodTile &start,
                const FloodTile &goal);
    // The same search in parts: begin, then run until it answers. A search
    // belongs to its owner (0: none) until another begins or a wipe.
    static constexpr uint32_t kNoOwner = 0;
    void begin(const NavView &view, FloodNode *scratch, const FloodTile &start,
               const FloodTile &goal, uint32_t owner);
    // Expands at most `limit` more cells; true when the search has its
    // answer (*found), false when it stopped short of it.
    bool run(FloodNode *scratch, size_t limit, bool *found);
    bool running() const { return running_; }
    uint32_t owner() const { return owner_; }
    // Cells of the graph became walkable or not while the search runs.
    // What it labelled stays a walk of the graph as each cell stood when the
    // search came to it, so a walk it finds only needs checking for cells
    // shut since; but a way that opened beside cells it had already come to
    // is one it never looks at, and a failure then proves nothing
    // (missedWay).
    void cellsChanged(const FloodNode *scratch, const std::vector<int> &cells);
    // The last search may have failed for want of a way that opened while it
    // ran: it is worth beginning again.
    bool missedWay() const { return missedWay_; }
    // Clears every scratch cell the last search labelled; a search under way
    // ends.
    void wipe(FloodNode *scratch);
    // Room for a search over `cells` walkable cells, made at once: a search
    // then never grows its lists, whose fresh pages would cost a tick dear.
    void makeRoom(size_t cells);
    // Cells taken off the open list by the last search, or labelled on the
    // way along a corridor.
    size_t expanded() const { return expanded_; }
    // Steps from the start to the goal of the last search that found them.
    uint32_t walkSteps() const { return walkSteps_; }
    // The path work of every search so far, in units of about 4 ns of one
    // core: each cell a search expands (with its wipe after) kExpandWork,
    // each cell a leg check visits and each point a path is built of one.
    static constexpr size_t kExpandWork = 4;
    // A cell labelled on the way along a corridor, without the open list.
    static constexpr size_t kCorridorWork = 2;
    size_t work() const { return work_; }
    void addWork(size_t work) { work_ += work; }

    // Lists the path building after a search reuses, so that it allocates
    // only while paths grow longer than any before.
    std::vector<TilePoint> &stepList() { return steps_; }
    std::vector<TilePoint> &pointList() { return points_; }
    std::vector<uint8_t> &markList() { return marks_; }
    std::vector<int32_t> &boundList() { return bounds_; }
    // Points a path gave up, whose nodes the next path takes again.
    std::list<TilePoint> &spareNodes() { return spare_; }
    // Keeps the nodes of a path given up, as many as the longest path built.
    void takeBackPath(std::list<TilePoint> &path);
    void notePathLength(size_t points) { longestPath_ = std::max(longestPath_, points); }

  private:
    // An open cell with its place. The cell and its x and y share one word,
    // written and read whole: a cell is often taken off a stack right after
    // it went on, and a read spanning several smaller writes would wait for
    // all of them to reach the cache.
    struct Entry {
        uint64_t cellXY;
        uint32_t z;

        static Entry of(uint32_t cell, int x, int y, int z) {
            return {cell | uint64_t{static_cast<uint16_t>(x)} << 32 |
                        uint64_t{static_cast<uint16_t>(y)} << 48,
                    static_cast<uint32_t>(z)};
        }
        uint32_t cell() const { return static_cast<uint32_t>(cellXY); }
        int x() const { return static_cast<uint16_t>(cellXY >> 32); }
        int y() const { return static_cast<uint16_t>(cellXY >> 48); }
    };

    uint32_t estimate(int x, int y, int z) const;
    void clearOpen();
    bool runWithoutLoops(FloodNode *scratch, size_t limit, bool *found);

    // Open cells by estimated walk length, each length a stack, so that
    // among equals the newest, deepest cell goes on first. A step changes
    // the length by 0, 1 or 2 (the estimate by at most one), so only the
    // length being expanded and the next two hold cells: three stacks in
    // turn, bucket_ % 3 the one being expanded.
    static constexpr size_t kOpenStacks = 3;
    // A stack whose storage only grows, so that a loop can make room once
    // and then write without checking; emptying it costs nothing.
    template <typename T> struct Stack {
        std::vector<T> store;
        size_t size = 0;
        void makeRoom(size_t more) {
            if (store.size() - size < more) {
                store.resize(std::max(store.size() * 2, size + more + 64));
            }
        }
        void push(const T &value) {
            makeRoom(1);
            store[size++] = value;
        }
    };
    Stack<Entry> open_[kOpenStacks];
    // Where every walk is the only shortest one, labels may come in any
    // order: the search then goes on along a corridor, cell after cell,
    // as long as the estimated length stays within a window of the one
    // being expanded, and the open list keeps one stack per length of the
    // window and a few more.
    static constexpr uint32_t kCorridorWindow = 48;
    static constexpr size_t kRingStacks = 64;
    Stack<Entry> ring_[kRingStacks];
    size_t ringCells_ = 0;
    bool withoutLoops_ = false;
    // The search under way.
    NavView view_;
    FloodTile start_;
    FloodTile goal_;
    ptrdiff_t offset_[16] = {};
    // A step k from a cell's entry back to the entry of the cell it came
    // from is one subtraction: the index, x and y fields all stay in range.
    uint64_t back_[16] = {};
    uint16_t startExits_ = 0;
    uint32_t first_ = 0;
    size_t bucket_ = 0;
    bool running_ = false;
    bool missedWay_ = false;
    uint32_t owner_ = kNoOwner;
    Stack<uint32_t> touched_;
    std::vector<TilePoint> steps_;
    std::vector<TilePoint> points_;
    std::vector<uint8_t> marks_;
    std::vector<int32_t> bounds_;
    std::list<TilePoint> spare_;
    size_t expanded_ = 0;
    uint32_t walkSteps_ = 0;
    size_t work_ = 0;
    size_t longestPath_ = 0;
};

} // namespace cx_knl
