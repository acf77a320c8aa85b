#pragma once

#include <vector>

#include "kernel/world/tile_point.h"

namespace cx_knl {

class Map;

// An entry of a road search's queue: the smallest priority comes first, then
// the smallest tile x, y, z, so that equal routes are always chosen alike.
struct RoadQueueEntry {
    int priority;
    int x;
    int y;
    int z;
    bool operator>(const RoadQueueEntry &o) const {
        if (priority != o.priority) {
            return priority > o.priority;
        }
        if (x != o.x) {
            return x > o.x;
        }
        if (y != o.y) {
            return y > o.y;
        }
        return z > o.z;
    }
};

// Plans a road car's route over the road exits of one level of a map: a
// best-first search from the car's road tile, or, for a car off the road,
// from every road tile within reach weighed by distance, obstacles and the
// turn needed to join the traffic. Cars call it from their own planning; it
// holds nothing between calls.
class CarRoadRouter {
  public:
    static constexpr float kInfiniteDistance = 100000.0f;
    // The most queue entries one search takes.
    static constexpr int kSearchBudget = 5000;
    static constexpr int kRoadStepCost = 100;
    static constexpr int kOffRoadTileCost = 135;
    static constexpr int kOffRoadRoadTileCost = 80;
    static constexpr int kMaxTurnPenalty = 45;
    static constexpr double kOffRoadReach = 16.0;
    static constexpr double kCandidateSlack = 4.5;
    // Tiles a straight scan for a road looks along each axis.
    static constexpr int kStraightScanTiles = 15;
    // Half-size of the window searched for a drivable destination.
    static constexpr int kNearestDrivableReach = 16;

    struct Plan {
        enum Outcome {
            kFound,       // `road` runs from the first tile to drive to the destination
            kSameTile,    // the car stands on the destination tile
            kNoDrivable,  // no drivable tile near the destination
            kNoRoadNear,  // off the road with no road within reach
            kOutOfBudget, // the search took all its entries
            kNoRoute,     // the queue ran dry
        };
        Outcome outcome = kNoRoute;
        bool onRoad = false;
        int driveLevel = 0;
        // The road tiles, without the car's own tile.
        std::vector<TilePoint> road;
        // Off-road tiles from the car to the road (z: the car's tile z).
        std::vector<TilePoint> approach;
        // The cost of the route that reached the destination.
        int cost = 0;
    };

    explicit CarRoadRouter(const Map &map) : map_(map) {}

    // The level a car standing at `car` drives on.
    int driveLevel(const TilePoint &car) const;
    // The route of a car standing at `car` (its own tile and offsets) to the
    // tile of `destination`, which must lie in the map.
    Plan plan(const TilePoint &car, const TilePoint &destination) const;

    // The drivable tile nearest to p on p's level (`fallbackLevel` when p's
    // level lies outside the map), within kNearestDrivableReach tiles.
    bool findNearestDrivableTile(const TilePoint &p, int fallbackLevel, TilePoint &out) const;
    // The nearest drivable tile straight along x or y from `carTile`, on p's
    // level, and the tiles leading to it; p moves onto it.
    bool findPathToNearestWalkableTile(const TilePoint &carTile, TilePoint &p,
                                       std::vector<TilePoint> &path) const;
    // Appends the road successors of p: north, south, east, west.
    void expandCandidateNeighbours(const TilePoint &p, std::vector<TilePoint> &out) const;

    // The off-road cost of joining the road at `tile`, seen from (fx, fy) in
    // tile units: 0 straight on, 45 across, 90 back.
    int turnPenalty(const TilePoint &tile, double fx, double fy) const;
    // Whether the off-road search may not cross (x, y) on `level`.
    bool isBlockedCell(int x, int y, int level) const;

  private:
    struct Candidate {
        TilePoint tile;
        int cost = 0;
        std::vector<TilePoint> approach;
    };
    std::vector<Candidate> offRoadCandidates(const TilePoint &car, int level) const;

    const Map &map_;
};

} // namespace cx_knl
