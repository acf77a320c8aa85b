#include "kernel/world/navigation_index.h"

#include <algorithm>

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
    markStale();
}

void NavigationIndex::update(const Grid<FloodNode> &graph) {
    if (entriesStale_ || entries_.size() != graph.size()) {
        buildEntries(graph);
        entriesStale_ = false;
        regionsStale_ = true;
    }
    if (regionsStale_ || regions_.size() != graph.size()) {
        buildRegions(graph);
        regionsStale_ = false;
    }
}

void NavigationIndex::buildEntries(const Grid<FloodNode> &graph) {
    entries_.assign(graph.size(), 0);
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
    regions_.assign(graph.size(), 0);
    const auto cells = graph.cells();
    const int w = graph.width();
    const size_t plane = static_cast<size_t>(w) * static_cast<size_t>(graph.height());
    std::vector<uint32_t> stack;
    uint32_t label = 0;
    for (size_t seed = 0; seed < cells.size(); ++seed) {
        if (regions_[seed] != 0 || !navCellWalkable(cells[seed])) {
            continue;
        }
        ++label;
        regions_[seed] = label;
        stack.push_back(static_cast<uint32_t>(seed));
        while (!stack.empty()) {
            const size_t cell = stack.back();
            stack.pop_back();
            const int z = static_cast<int>(cell / plane);
            const int y = static_cast<int>((cell % plane) / static_cast<size_t>(w));
            const int x = static_cast<int>(cell % static_cast<size_t>(w));
            const auto join = [&](size_t next) {
                if (regions_[next] == 0 && navCellWalkable(cells[next])) {
                    regions_[next] = label;
                    stack.push_back(static_cast<uint32_t>(next));
                }
            };
            uint16_t out = navExitMask(cells[cell]);
            uint16_t in = entries_[cell];
            for (int k = 0; k < kNavSteps; ++k) {
                const NavStep &s = kNavStepTable[k];
                const uint16_t bit = static_cast<uint16_t>(1u << k);
                if ((out & bit) != 0 && graph.contains(x + s.dx, y + s.dy, z + s.dz)) {
                    join(graph.index(x + s.dx, y + s.dy, z + s.dz));
                }
                if ((in & bit) != 0) {
                    join(graph.index(x - s.dx, y - s.dy, z - s.dz));
                }
            }
        }
    }
}

} // namespace cx_knl
