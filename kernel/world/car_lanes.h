#pragma once

#include <vector>

#include "kernel/world/tile_point.h"

namespace cx_knl {

class Map;

// A unit step between neighbouring tiles: dx, dy in -1..1.
struct LaneStep {
    int dx = 0;
    int dy = 0;
    friend bool operator==(const LaneStep &, const LaneStep &) = default;
};

// Where inside a tile a car keeps to when it travels along `step`: the right
// lane of its direction, the tile's centre for no step.
void laneOffsetFor(LaneStep step, int &offX, int &offY);

// The lane waypoints of a road route. `car` is where the car stands; only
// tile x and y of the route's tiles are read. Each waypoint takes the car's
// tile z. `offRoadStart`: the route was planned from off the road.
std::vector<TilePoint> laneWaypoints(const Map &map, const TilePoint &car,
                                     const std::vector<TilePoint> &tiles, bool offRoadStart);

// A planner from one point to another that gives lane waypoints directly,
// with a plain step cost; [from, to] when there is no road between them.
std::vector<TilePoint> calculateRoadPathOnMap(const Map *map, const TilePoint &from,
                                              const TilePoint &to);

} // namespace cx_knl
