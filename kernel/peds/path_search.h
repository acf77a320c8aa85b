#pragma once

#include "kernel/missions/mission.h"
#include "kernel/peds/flood_search.h"
#include "kernel/world/grid.h"
#include "kernel/world/navigation_index.h"

namespace cx_knl {

inline int FloodSearch::nextStep(const FloodNode &scratch) {
    return static_cast<int>(scratch.dirSame) - 1;
}

namespace path_search {

inline bool isWalkable(const FloodNode &node) {
    return (node.flags & FloodNode::kFlagWalkable) != 0;
}

// False only when no walk can join the two cells: a walk leaves the start
// into one of its exits and enters the goal through one of its entries, and
// every cell in between shares one region label.
bool mayReach(const Grid<FloodNode> &graph, const NavigationIndex &index, const FloodTile &start,
              const FloodTile &goal);

} // namespace path_search

} // namespace cx_knl
