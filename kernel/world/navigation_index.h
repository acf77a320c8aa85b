#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "kernel/world/grid.h"

namespace cx_knl {

struct FloodNode;

// One step a navigation node may allow.
struct NavStep {
    int dx;
    int dy;
    int dz;
    bool diagonal;
};

// The sixteen steps in the order every walk over a node's exits follows:
// one level up S, E, N, W; one level down S, E, N, W; then on the level S,
// SE, E, NE, N, NW, W, SW. Bit k of an exit mask is step k.
inline constexpr int kNavSteps = 16;
inline constexpr NavStep kNavStepTable[kNavSteps] = {
    {0, 1, 1, false},  {1, 0, 1, false},  {0, -1, 1, false},  {-1, 0, 1, false},
    {0, 1, -1, false}, {1, 0, -1, false}, {0, -1, -1, false}, {-1, 0, -1, false},
    {0, 1, 0, false},  {1, 1, 0, true},   {1, 0, 0, false},   {1, -1, 0, true},
    {0, -1, 0, false}, {-1, -1, 0, true}, {-1, 0, 0, false},  {-1, 1, 0, true},
};

// The step that undoes step k.
constexpr int navOppositeStep(int k) {
    return k < 4 ? 4 + (k + 2) % 4 : k < 8 ? (k - 2) % 4 : 8 + (k - 4) % 8;
}

// The exits of a node as one mask of the steps above.
uint16_t navExitMask(const FloodNode &node);
// The same from the node's up, down and same-level exit bytes.
inline uint16_t navExitMask(uint8_t up, uint8_t down, uint8_t same) {
    // Bits 0x01, 0x04, 0x10 and 0x40 of an up or down byte as bits 0 to 3.
    const auto level = [](uint8_t bits) {
        return static_cast<uint16_t>((bits & 0x01) | ((bits >> 1) & 0x02) | ((bits >> 2) & 0x04) |
                                     ((bits >> 3) & 0x08));
    };
    // Most cells lead only to cells on their own level.
    if ((up | down) == 0) {
        return static_cast<uint16_t>(same << 8);
    }
    return static_cast<uint16_t>(level(up) | (level(down) << 4) | (same << 8));
}

// What the path search keeps beside the graph: for every cell the steps that
// lead into it from walkable cells inside the grid, and a label of the part
// of the walkable graph it belongs to, so that a search for a cut-off cell
// ends before it starts. Both follow the graph lazily, when it is rebuilt and
// when walkable cells change (gates).
class NavigationIndex {
  public:
    void clear();
    // The graph was rebuilt.
    void markStale() { entriesStale_ = regionsStale_ = true; }
    // These cells became walkable or not (a gate): the index follows at a
    // cost of a few steps per cell. Regions only ever join this way, so a
    // label may then join cells a closed gate parts; it still never parts
    // cells that can reach each other. Labels being made afresh meanwhile
    // go on, and take the change in when they are done.
    void cellsChanged(const Grid<FloodNode> &graph, const Grid<uint8_t> &surfaces,
                      const std::vector<int> &cells);
    // `surfaces`: the surface kind of each cell (1 to 4 slopes). Labels
    // loose after a gate shut are made afresh only when asked.
    enum class Labels { kAsTheyAre, kFresh };
    void update(const Grid<FloodNode> &graph, const Grid<uint8_t> &surfaces,
                Labels fresh = Labels::kFresh);
    // Cells shut since the labels were made: a label may join cells no
    // longer joined, which costs searches that fail only time.
    bool regionsLoose() const { return loose_; }
    // Makes the labels afresh, about `limit` work at a time, in the path
    // search's units of about 4 ns; true once they are; the work done is
    // added to *work. Its memory is all taken when the labels are built.
    bool relabel(const Grid<FloodNode> &graph, size_t limit, size_t *work);
    // True when every two walkable cells side by side on one level, neither
    // a slope, are joined by a step on the level: then a straight leg over
    // walkable flat cells is never shorter in cells crossed than the fewest
    // steps between its ends, which lets straightening pass over points too
    // far along a shortest path to be reached in one leg.
    bool legsFollowSteps() const { return legsFollowSteps_; }
    // True when the walkable cells of the region join without a loop and
    // every step between two of them goes both ways: then each cell of it
    // has one shortest walk to any other. Only known while no cell changed
    // since the labels were made.
    bool regionWithoutLoops(size_t cell) const {
        return treesKnown_ && trees_[root(regions_[cell])] != 0;
    }
    // A cell changed since the labels were made, so which regions are
    // without loops is not known until they are made afresh.
    bool loopsUnknown() const { return !treesKnown_; }
    // Whether making the labels afresh to learn that again is worth its
    // work: the labels made last had a large region without loops.
    bool loopsWorthRelearning() const { return !treesKnown_ && largestTree_ >= kLargeTree; }
    // Counts the rebuilds of the index (the graph was built afresh or
    // cleared), not the cells that gates open or shut: a search spread over
    // ticks knows by it that the graph under it was replaced.
    uint32_t version() const { return version_; }

    // Valid after update.
    const uint16_t *entries() const { return entries_.data(); }
    // A walkable cell's region; meaningless for other cells.
    uint32_t region(size_t cell) const { return root(regions_[cell]); }

  private:
    void buildEntries(const Grid<FloodNode> &graph, const Grid<uint8_t> &surfaces);
    // Whether the cell keeps legsFollowSteps true with its four neighbours.
    static bool stepsBesideCell(const Grid<FloodNode> &graph, const Grid<uint8_t> &surfaces, int x,
                                int y, int z);
    void buildRegions(const Grid<FloodNode> &graph);
    // Lists the cells a relabel visits and takes all the memory it needs.
    void prepareRelabel(const Grid<FloodNode> &graph);
    void addCandidate(size_t cell);
    // Gives a walkable cell a label if it has none and joins it with its
    // walkable neighbours either way.
    void joinCell(const Grid<FloodNode> &graph, size_t cell);
    // The labels made afresh take in the cells that changed meanwhile; the
    // cells taken in.
    size_t replayChanges(const Grid<FloodNode> &graph);
    void join(uint32_t a, uint32_t b);
    uint32_t root(uint32_t label) const {
        while (label != 0 && joined_[label] != label) {
            label = joined_[label];
        }
        return label;
    }

    std::vector<uint16_t> entries_;
    std::vector<uint32_t> regions_;
    // Region labels that later joined others point to the label they
    // joined; a label that joined none points to itself.
    std::vector<uint32_t> joined_;
    // By region label: 1 when the region has no loop.
    std::vector<uint8_t> trees_;
    bool treesKnown_ = false;
    static constexpr uint32_t kLargeTree = 256;
    uint32_t largestTree_ = 0;
    bool entriesStale_ = true;
    bool regionsStale_ = true;
    bool legsFollowSteps_ = false;
    uint32_t version_ = 0;
    bool loose_ = false;
    // The labels being made afresh. The stack keeps its room from one
    // relabel to the next.
    struct Relabel {
        enum Phase { kIdle, kClearing, kLabelling } phase = kIdle;
        size_t cursor = 0;
        uint32_t label = 0;
        std::vector<uint32_t> stack;
        // Cells changed since it began, and whether one of them shut.
        std::vector<uint32_t> changed;
        bool shut = false;
    };
    void resetRelabel();
    Relabel relabel_;
    // Every cell that is or was walkable since the build, once: only these
    // ever hold a label, so a relabel clears and scans only them.
    std::vector<uint32_t> candidates_;
    std::vector<bool> candidate_;
    std::vector<uint32_t> next_;
    std::vector<uint32_t> nextJoined_;
    // By label being made: its cells, its steps to walkable cells (each
    // counted from both ends) and whether one of them goes one way only.
    struct RegionShape {
        uint32_t cells = 0;
        uint32_t halfSteps = 0;
        bool oneWay = false;
    };
    std::vector<RegionShape> nextShapes_;
};

} // namespace cx_knl
