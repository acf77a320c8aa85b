/*
 * Turns tile routes for cars into points inside tiles that follow a lane. A tile passed straight
 * gets one point offset to the side of travel; a turning tile gets a short curve from its entry
 * lane to its exit lane. laneWaypoints reshapes a GenericCar's existing path.
 * calculateRoadPathOnMap first snaps both ends to drivable tiles, searches road tiles with
 * neighbours from CarRoadRouter, and samples the curves itself. Both share laneOffsetFor and
 * cornerPoints, so their points lie on the same lanes.
 */
#include "kernel/world/car_lanes.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <queue>

#include "kernel/world/car_routing.h"
#include "kernel/world/map.h"
#include "kernel/world/vehicle.h"

namespace cx_knl {

namespace {

// Eastward (+x) travel keeps y at 32 and westward keeps it at 200; +y travel keeps x at 200 and −y
// keeps it at 32.
constexpr int kLaneNear = 32;
constexpr int kLaneFar = 200;
constexpr int kLaneTileCentre = 128;
// Curve end points stay this far inside the 256-unit tile edges.
constexpr int kCornerMin = 20;
constexpr int kCornerMax = 236;

// One-way road pieces by tile type, and the way they run.
struct OneWayPiece {
    int type;
    LaneStep step;
};
// These types fix a one-tile route to their step; other types fall back to the car's approach.
constexpr OneWayPiece kOneWayPieces[] = {{6, {-1, 0}}, {7, {1, 0}}, {8, {0, 1}}, {9, {0, -1}}};

// Curve weights of the four inner corner points, in hundredths, for (entry,
// control, exit): integer sums keep the rounding of halves exact.
constexpr int kCurveWeights[4][3] = {{64, 32, 4}, {36, 48, 16}, {16, 48, 36}, {4, 32, 64}};

int clampCorner(int v) {
    return std::clamp(v, kCornerMin, kCornerMax);
}

int sign(int v) {
    return (v > 0) - (v < 0);
}

// Rounds hundredths to the nearest integer, halves away from zero.
int roundHundredths(int v) {
    // For example, 250 gives 3, −250 gives −3 and 8480 gives 85.
    return v >= 0 ? (v + 50) / 100 : -((-v + 50) / 100);
}

struct CornerPoints {
    int entryX, entryY, controlX, controlY, exitX, exitY;
};

// The control point is where the entry lane crosses the exit lane. Entry and exit move it one tile
// back and one tile ahead, clamped to 20..236, which lands them on the tile's edges. East then +y
// gives control (200, 32), entry (20, 32) and exit (200, 236).
CornerPoints cornerPoints(LaneStep in, LaneStep out) {
    CornerPoints c{};
    if (in.dx != 0) {
        c.controlX = out.dy > 0 ? kLaneFar : kLaneNear;
        c.controlY = in.dx > 0 ? kLaneNear : kLaneFar;
    } else {
        c.controlX = in.dy > 0 ? kLaneFar : kLaneNear;
        c.controlY = out.dx > 0 ? kLaneNear : kLaneFar;
    }
    c.entryX = clampCorner(c.controlX - 256 * in.dx);
    c.entryY = clampCorner(c.controlY - 256 * in.dy);
    c.exitX = clampCorner(c.controlX + 256 * out.dx);
    c.exitY = clampCorner(c.controlY + 256 * out.dy);
    return c;
}

// The direction of a one-tile route joined from off the road: the one-way
// piece under the car's level, else the main axis of the step onto it.
LaneStep singleTileDirection(const Map &map, const TilePoint &car, const TilePoint &tile,
                             LaneStep in) {
    // The level below the car is used when a car can drive there on this tile.
    int level = tile.tz;
    if (car.tz >= 1 && map.isTileWalkableByCar(tile.tx, tile.ty, car.tz - 1)) {
        level = car.tz - 1;
    }
    if (map.getTileAt(tile.tx, tile.ty, level) != nullptr) {
        const int type = map.getTileTypeAt(tile.tx, tile.ty, level);
        for (const OneWayPiece &piece : kOneWayPieces) {
            if (piece.type == type) {
                return piece.step;
            }
        }
    }
    // Otherwise the larger axis of the approach wins, x on a tie: (2, −1) gives (1, 0), and (0, 0)
    // gives (0, 0).
    if (std::abs(in.dy) <= std::abs(in.dx)) {
        return {sign(in.dx), 0};
    }
    return {0, in.dy < 1 ? -1 : 1};
}

} // namespace

// Only axis-aligned steps move an offset off the centre.
void laneOffsetFor(LaneStep step, int &offX, int &offY) {
    offX = kLaneTileCentre;
    offY = kLaneTileCentre;
    if (step.dx > 0 && step.dy == 0) {
        offY = kLaneNear;
    } else if (step.dx < 0 && step.dy == 0) {
        offY = kLaneFar;
    } else if (step.dy > 0 && step.dx == 0) {
        offX = kLaneFar;
    } else if (step.dy < 0 && step.dx == 0) {
        offX = kLaneNear;
    }
}

std::vector<TilePoint> laneWaypoints(const Map &map, const TilePoint &car,
                                     const std::vector<TilePoint> &tiles, bool offRoadStart) {
    std::vector<TilePoint> out;
    const size_t n = tiles.size();
    // The first tile's approach is measured from the car's own tile.
    int prevX = car.tx;
    int prevY = car.ty;
    for (size_t k = 0; k < n; ++k) {
        const TilePoint &p = tiles[k];
        const LaneStep in{p.tx - prevX, p.ty - prevY};
        LaneStep inDir;
        LaneStep outDir;
        if (k + 1 < n) {
            outDir = {tiles[k + 1].tx - p.tx, tiles[k + 1].ty - p.ty};
            // An off-road start ignores the step from the car and takes the direction in which the
            // route leaves the first tile.
            if (offRoadStart && k == 0) {
                inDir = outDir;
            } else {
                // A repeated tile, with a zero step, takes the outgoing direction.
                inDir = in == LaneStep{} ? outDir : in;
            }
        } else if (n == 1 && offRoadStart) {
            inDir = outDir = singleTileDirection(map, car, p, in);
        } else {
            inDir = outDir = in;
        }

        // Every point is placed on the car's level rather than the tile's.
        auto emit = [&](int ox, int oy) { out.emplace_back(p.tx, p.ty, car.tz, ox, oy, 0); };
        int ox = 0;
        int oy = 0;
        // A straight tile or the last tile gives one lane point; a turning tile gives six: entry,
        // four curve points, then exit.
        if (inDir == outDir || outDir == LaneStep{}) {
            laneOffsetFor(inDir, ox, oy);
            emit(ox, oy);
        } else if (inDir == LaneStep{}) {
            emit(kLaneTileCentre, kLaneTileCentre);
        } else {
            const CornerPoints c = cornerPoints(inDir, outDir);
            emit(c.entryX, c.entryY);
            // The weights are the quadratic Bézier factors at t = 0.2, 0.4, 0.6 and 0.8. For east
            // then +y the first point is (8480, 4016) / 100, which rounds to (85, 40).
            for (const auto &w : kCurveWeights) {
                emit(roundHundredths(w[0] * c.entryX + w[1] * c.controlX + w[2] * c.exitX),
                     roundHundredths(w[0] * c.entryY + w[1] * c.controlY + w[2] * c.exitY));
            }
            emit(c.exitX, c.exitY);
        }
        prevX = p.tx;
        prevY = p.ty;
    }
    return out;
}

namespace {

constexpr int kPlannerBudget = 4000;
constexpr int kSnapWindows = 6;
// A caller's own point is kept off the route when it lies this close to the
// route's end in both offsets.
constexpr int kEndPointSlack = 30;

// Moves p onto a drivable tile: its own column first, then the nearest in
// growing windows, level by level.
TilePoint snapToDrivable(const Map &map, const TilePoint &p, int preferredLevel) {
    // Levels are tried once each. Without a preferred level the order is the level below p (when
    // drivable at p), p's own, below, above, then every level up from 0; otherwise the preferred
    // level comes first, then the rest.
    std::vector<int> levels;
    auto addLevel = [&](int l) {
        if (l >= 0 && l < map.maxZ() &&
            std::find(levels.begin(), levels.end(), l) == levels.end()) {
            levels.push_back(l);
        }
    };
    if (preferredLevel < 0) {
        if (p.tz > 0 && map.isTileWalkableByCar(p.tx, p.ty, p.tz - 1)) {
            addLevel(p.tz - 1);
        }
        addLevel(p.tz);
        addLevel(p.tz - 1);
        addLevel(p.tz + 1);
    } else {
        addLevel(preferredLevel);
    }
    for (int l = 0; l < map.maxZ(); ++l) {
        addLevel(l);
    }
    for (int l : levels) {
        if (map.isTileWalkableByCar(p.tx, p.ty, l)) {
            return TilePoint(p.tx, p.ty, l, p.ox, p.oy, 0);
        }
        // Windows grow to 6. The first window holding any drivable tile returns its nearest tile
        // by squared distance, ties going to the first in row order. So a tile 3, 3 away (18)
        // beats one 4, 0 away (16), which lies outside window 3.
        for (int r = 1; r <= kSnapWindows; ++r) {
            const int x0 = std::max(0, p.tx - r);
            const int x1 = std::min(map.maxX() - 1, p.tx + r);
            const int y0 = std::max(0, p.ty - r);
            const int y1 = std::min(map.maxY() - 1, p.ty + r);
            long best = -1;
            TilePoint found;
            for (int y = y0; y <= y1; ++y) {
                for (int x = x0; x <= x1; ++x) {
                    if (!map.isTileWalkableByCar(x, y, l)) {
                        continue;
                    }
                    const long d = static_cast<long>(x - p.tx) * (x - p.tx) +
                                   static_cast<long>(y - p.ty) * (y - p.ty);
                    if (best < 0 || d < best) {
                        best = d;
                        found = TilePoint(x, y, l, p.ox, p.oy, 0);
                    }
                }
            }
            if (best >= 0) {
                return found;
            }
        }
    }
    // If no level has a drivable tile within 6, p comes back unchanged.
    return p;
}

// The road tiles from s to g, both included; empty when the budget runs out
// or no road leads there.
std::vector<TilePoint> searchRoadTiles(const Map &map, const TilePoint &s, const TilePoint &g) {
    const int w = map.maxX();
    const int h = map.maxY();
    const int levels = map.maxZ();
    auto inside = [&](int x, int y, int z) {
        return x >= 0 && y >= 0 && z >= 0 && x < w && y < h && z < levels;
    };
    // Cells are numbered x + w·(y + h·z); the goal branch inverts this to rebuild the tiles.
    auto cell = [&](int x, int y, int z) {
        return static_cast<size_t>(x) +
               static_cast<size_t>(w) * (static_cast<size_t>(y) + static_cast<size_t>(h) * z);
    };
    if (!inside(s.tx, s.ty, s.tz) || !inside(g.tx, g.ty, g.tz)) {
        return {};
    }
    // Each search builds three arrays of w·h·levels entries: cost from s (−1 while unreached),
    // parent cell (−1 for none) and closed.
    const size_t cells = static_cast<size_t>(w) * h * levels;
    std::vector<int> cost(cells, -1);
    std::vector<long> parent(cells, -1);
    std::vector<char> closed(cells, 0);
    std::priority_queue<RoadQueueEntry, std::vector<RoadQueueEntry>, std::greater<>> open;
    // Manhattan distance in x and y; a change of level adds nothing to the estimate.
    auto estimate = [&](int x, int y) { return std::abs(g.tx - x) + std::abs(g.ty - y); };
    const CarRoadRouter router(map);
    cost[cell(s.tx, s.ty, s.tz)] = 0;
    open.push({estimate(s.tx, s.ty), s.tx, s.ty, s.tz});
    // Every pop spends one step of the budget, stale or not; the search gives up when it closes a
    // cell with no budget left.
    int budget = kPlannerBudget;
    std::vector<TilePoint> next;
    while (!open.empty()) {
        const RoadQueueEntry k = open.top();
        open.pop();
        const size_t at = cell(k.x, k.y, k.z);
        // The queue may hold stale entries for a cell, and only its first pop is expanded.
        if (closed[at] != 0) {
            --budget;
            continue;
        }
        closed[at] = 1;
        if (budget < 1) {
            return {};
        }
        if (k.x == g.tx && k.y == g.ty && k.z == g.tz) {
            // The goal keeps its own offsets. Every other tile, s included, gets the tile centre,
            // and the reverse puts s first.
            std::vector<TilePoint> tiles{TilePoint(g.tx, g.ty, g.tz, g.ox, g.oy, g.oz)};
            for (long p = parent[at]; p >= 0; p = parent[static_cast<size_t>(p)]) {
                const auto c = static_cast<size_t>(p);
                const int x = static_cast<int>(c % static_cast<size_t>(w));
                const int y =
                    static_cast<int>((c / static_cast<size_t>(w)) % static_cast<size_t>(h));
                const int z = static_cast<int>(c / (static_cast<size_t>(w) * h));
                tiles.emplace_back(x, y, z, kLaneTileCentre, kLaneTileCentre, 0);
            }
            std::reverse(tiles.begin(), tiles.end());
            return tiles;
        }
        // Each step costs 1, and a neighbour is updated only on a strictly lower cost.
        const int e = cost[at] + 1;
        next.clear();
        router.expandCandidateNeighbours(TilePoint(k.x, k.y, k.z), next);
        for (const TilePoint &n : next) {
            if (!inside(n.tx, n.ty, n.tz)) {
                continue;
            }
            const size_t nat = cell(n.tx, n.ty, n.tz);
            if (closed[nat] != 0 || (cost[nat] >= 0 && e >= cost[nat])) {
                continue;
            }
            cost[nat] = e;
            parent[nat] = static_cast<long>(at);
            open.push({e + estimate(n.tx, n.ty), n.tx, n.ty, n.tz});
        }
        --budget;
    }
    return {};
}

bool closeTo(const TilePoint &a, const TilePoint &b) {
    return a.tx == b.tx && a.ty == b.ty && a.tz == b.tz &&
           std::abs(a.ox - b.ox) <= kEndPointSlack && std::abs(a.oy - b.oy) <= kEndPointSlack;
}

} // namespace

std::vector<TilePoint> calculateRoadPathOnMap(const Map *map, const TilePoint &from,
                                              const TilePoint &to) {
    if (map == nullptr) {
        return {};
    }
    TilePoint a = from;
    // Clipping and snapping work on copies, so from and to are returned as given.
    TilePoint b = to;
    map->clip(&a);
    map->clip(&b);
    const TilePoint s = snapToDrivable(*map, a, -1);
    // The goal prefers the level chosen for the start.
    const TilePoint g = snapToDrivable(*map, b, s.tz);
    // Ends on the same x and y, on any level, skip the search, and so does a failed search: the
    // route is just from then to.
    if (s.tx == g.tx && s.ty == g.ty) {
        return {from, to};
    }
    const std::vector<TilePoint> tiles = searchRoadTiles(*map, s, g);
    if (tiles.empty()) {
        return {from, to};
    }

    std::vector<TilePoint> out;
    const size_t n = tiles.size();
    for (size_t k = 0; k < n; ++k) {
        const TilePoint &p = tiles[k];
        // The first tile is its own prev, so its zero step takes the outgoing direction;
        // laneWaypoints instead measures from the car.
        const TilePoint &prev = tiles[k == 0 ? 0 : k - 1];
        const LaneStep in{p.tx - prev.tx, p.ty - prev.ty};
        LaneStep inDir = in;
        LaneStep outDir = in;
        if (k + 1 < n) {
            outDir = {tiles[k + 1].tx - p.tx, tiles[k + 1].ty - p.ty};
            inDir = in == LaneStep{} ? outDir : in;
        }
        if (inDir == outDir || outDir == LaneStep{} || inDir == LaneStep{}) {
            int ox = 0;
            int oy = 0;
            laneOffsetFor(inDir, ox, oy);
            out.emplace_back(p.tx, p.ty, from.tz, ox, oy, 0);
            continue;
        }
        const CornerPoints c = cornerPoints(inDir, outDir);
        // A turn is sampled at t = i/6 for i = 0..6, seven points from entry to exit, truncated to
        // integers. East then +y at i = 3 gives (155, 83).
        for (int i = 0; i <= 6; ++i) {
            const float t = static_cast<float>(i) / 6.0f;
            const float u = 1.0f - t;
            const float bx = u * u * static_cast<float>(c.entryX) +
                             2.0f * t * u * static_cast<float>(c.controlX) +
                             t * t * static_cast<float>(c.exitX);
            const float by = u * u * static_cast<float>(c.entryY) +
                             2.0f * t * u * static_cast<float>(c.controlY) +
                             t * t * static_cast<float>(c.exitY);
            out.emplace_back(p.tx, p.ty, from.tz, static_cast<int>(bx), static_cast<int>(by), 0);
        }
    }
    if (!out.empty()) {
        // The caller's ends are added unless the route already ends within 30 units of them on the
        // same tile and level. out is never empty here, since the search returns at least two
        // tiles.
        if (!closeTo(from, out.front())) {
            out.insert(out.begin(), from);
        }
        if (!closeTo(to, out.back())) {
            out.push_back(to);
        }
    }
    return out;
}

void GenericCar::addIntraTileOffsetsToPath(bool offRoadStart) {
    if (path_.empty() || map_ == nullptr) {
        return;
    }
    const std::vector<TilePoint> tiles(path_.begin(), path_.end());
    // The tile path is replaced by lane points measured from the car's position.
    const std::vector<TilePoint> out = laneWaypoints(*map_, pos_, tiles, offRoadStart);
    path_.assign(out.begin(), out.end());
}

std::vector<TilePoint> GenericCar::calculateRoadPath(Map *map, const TilePoint &from,
                                                     const TilePoint &to) {
    return calculateRoadPathOnMap(map, from, to);
}

} // namespace cx_knl
