/*
 * Answers, without searching, whether a flood search between two cells could possibly succeed,
 * from the navigation index's region labels and the exit and entry step masks of the cells. A true
 * answer only means a walk is not ruled out; a false one means none can exist.
 */
#include "kernel/peds/path_search.h"

#include <algorithm>

namespace cx_knl {

namespace path_search {

bool mayReach(const Grid<FloodNode> &graph, const NavigationIndex &index, const FloodTile &start,
              const FloodTile &goal) {
    const auto cells = graph.cells();
    // Most searches join two walkable cells of one region.
    const bool fromWalkable = isWalkable(cells[start.index]);
    if (fromWalkable && isWalkable(cells[goal.index]) &&
        index.region(start.index) == index.region(goal.index)) {
        return true;
    }
    // Holds the start's own region, if it is walkable, plus at most one region per exit step, so
    // kNavSteps + 1 entries always suffice.
    uint32_t leaving[kNavSteps + 1];
    size_t nLeaving = 0;
    if (fromWalkable) {
        leaving[nLeaving++] = index.region(start.index);
    }
    const uint16_t out = navExitMask(cells[start.index]);
    for (int k = 0; k < kNavSteps; ++k) {
        const NavStep &s = kNavStepTable[k];
        if ((out & (1u << k)) == 0 ||
            !graph.contains(start.x + s.dx, start.y + s.dy, start.z + s.dz)) {
            continue;
        }
        const size_t next = graph.index(start.x + s.dx, start.y + s.dy, start.z + s.dz);
        // A single step that lands on the goal reaches it, whether or not the goal is walkable.
        if (next == goal.index) {
            return true;
        }
        if (isWalkable(cells[next])) {
            leaving[nLeaving++] = index.region(next);
        }
    }
    const auto shares = [&](uint32_t label) {
        return std::find(leaving, leaving + nLeaving, label) != leaving + nLeaving;
    };
    if (isWalkable(cells[goal.index]) && shares(index.region(goal.index))) {
        return true;
    }
    // Each set bit k marks a step that enters the goal; prev is the cell that step k leaves from,
    // and a walkable prev in a region the start leaves into completes a walk.
    const uint16_t in = index.entries()[goal.index];
    for (int k = 0; k < kNavSteps; ++k) {
        const NavStep &s = kNavStepTable[k];
        if ((in & (1u << k)) == 0) {
            continue;
        }
        const size_t prev = graph.index(goal.x - s.dx, goal.y - s.dy, goal.z - s.dz);
        if (isWalkable(cells[prev]) && shares(index.region(prev))) {
            return true;
        }
    }
    return false;
}

} // namespace path_search

} // namespace cx_knl
