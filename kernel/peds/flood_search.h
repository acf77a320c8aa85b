#pragma once

#include <cstddef>
#include <algorithm>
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

    // True when the start reaches the goal. The scratch grid keeps the
    // labels (flag kLabelled, level = steps to the goal) until wipe.
    bool search(const NavView &view, FloodNode *scratch, const FloodTile &start,
                const FloodTile &goal);
    // Clears every scratch cell the last search labelled.
    void wipe(FloodNode *scratch);
    // Cells taken off the open list by the last search.
    size_t expanded() const { return expanded_; }
    // The same over every search so far.
    size_t work() const { return work_; }

    // Lists the path building after a search reuses, so that it allocates
    // only while paths grow longer than any before.
    std::vector<TilePoint> &stepList() { return steps_; }
    std::vector<TilePoint> &pointList() { return points_; }
    std::vector<uint8_t> &markList() { return marks_; }
    // Points a path gave up, whose nodes the next path takes again.
    std::list<TilePoint> &spareNodes() { return spare_; }
    // Keeps the nodes of a path given up, as many as the longest path built.
    void takeBackPath(std::list<TilePoint> &path);
    void notePathLength(size_t points) { longestPath_ = std::max(longestPath_, points); }

  private:
    struct Entry {
        uint32_t cell;
        uint16_t x;
        uint16_t y;
        uint16_t z;
    };

    // Open cells by estimated walk length less the first estimate, each a
    // stack, so that among equals the newest, deepest cell goes on first.
    std::vector<std::vector<Entry>> buckets_;
    std::vector<uint32_t> touched_;
    std::vector<TilePoint> steps_;
    std::vector<TilePoint> points_;
    std::vector<uint8_t> marks_;
    std::list<TilePoint> spare_;
    size_t expanded_ = 0;
    size_t work_ = 0;
    size_t longestPath_ = 0;
};

} // namespace cx_knl
