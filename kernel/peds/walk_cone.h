#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "kernel/world/tile_point.h"

namespace cx_knl {

namespace path_search {

class FlatLegs;

// The farthest point past d + 1 a leg from d reaches along a walk through a
// region without loops, or 0: only the points whose direction lies in the
// arc of the tiles passed before them are tried, from the last one back.
// Nearly all of those are walkable. `ends` is scratch space for as many
// points as q has; every step counts in `looked`.
size_t farthestThroughTree(const std::vector<TilePoint> &q, const std::vector<uint8_t> &flat,
                           size_t d, FlatLegs &legs, int32_t *ends, size_t &looked);

} // namespace path_search

} // namespace cx_knl
