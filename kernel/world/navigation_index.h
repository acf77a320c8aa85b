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

// The exits of a node as one mask of the steps above.
uint16_t navExitMask(const FloodNode &node);
// The same from the node's up, down and same-level exit bytes.
inline uint16_t navExitMask(uint8_t up, uint8_t down, uint8_t same) {
    // Bits 0x01, 0x04, 0x10 and 0x40 of an up or down byte as bits 0 to 3.
    const auto level = [](uint8_t bits) {
        return static_cast<uint16_t>((bits & 0x01) | ((bits >> 1) & 0x02) | ((bits >> 2) & 0x04) |
                                     ((bits >> 3) & 0x08));
    };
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
    // Cells became walkable or not.
    void markRegionsStale() { markStale(); }
    void update(const Grid<FloodNode> &graph);

    // Valid after update.
    const uint16_t *entries() const { return entries_.data(); }
    // 0 for a cell that is not walkable.
    uint32_t region(size_t cell) const { return regions_[cell]; }

  private:
    void buildEntries(const Grid<FloodNode> &graph);
    void buildRegions(const Grid<FloodNode> &graph);

    std::vector<uint16_t> entries_;
    std::vector<uint32_t> regions_;
    bool entriesStale_ = true;
    bool regionsStale_ = true;
};

} // namespace cx_knl
