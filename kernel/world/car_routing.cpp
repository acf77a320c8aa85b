/*
 * Plans a road car's route on one level of the map and turns it into the car's path. plan picks
 * the drive level, clips the destination and moves it onto a nearby drivable tile if needed. It
 * then seeds a best-first search either from the car's own road tile or, off the road, from the
 * candidates a breadth-first flood around the car finds, falling back to a straight axis scan. The
 * search steps only through the road exits each tile reports, at kRoadStepCost a step with a
 * Manhattan estimate, and ends at the destination, on an empty queue or when its budget runs out.
 * The route is rebuilt from parent links, and an off-road car's approach to its starting candidate
 * is returned with it; the GenericCar methods build a CarRoadRouter over the car's map on each
 * call.
 */
#include "kernel/world/car_routing.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <limits>
#include <queue>

#include "kernel/world/map.h"
#include "kernel/world/vehicle.h"

namespace cx_knl {

namespace {

// One tile spans 256 offset units, the scale of ox and oy; offset 128 is the tile's centre, where
// routed tiles are placed.
constexpr int kRoutingTileUnits = 256;
constexpr int kRoutingTileCentre = 128;
// Marks a cell the road search has not reached yet; any real cost replaces it.
constexpr int kNoCost = std::numeric_limits<int>::max();
constexpr int kNoParent = -1;
// Samples of the straight line to a road tile lie this far apart.
constexpr int kLineSampleStep = 64;
// Larger than any squared distance in the search window: with a reach of 16 the largest is 16² +
// 16² = 512.
constexpr int kNearestStart = 999999;

// Four straight steps, then four diagonals; the flood keeps the first parent it finds, so this
// order decides which of several equally short chains a cell gets.
constexpr int kDirs[8][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {1, 1}, {1, -1}, {-1, 1}, {-1, -1}};

// The road search's estimate: times kRoadStepCost it is the cost of the shortest four-way road
// route, so it never exceeds the cost still to pay.
int manhattan(int x0, int y0, int x1, int y1) {
    return std::abs(x1 - x0) + std::abs(y1 - y0);
}

} // namespace

// Prefers the level below the car, then the car's own level, whichever is drivable at its tile;
// with neither, tz 0 or 1 gives 0 and higher tz gives tz - 1 (tz 3 with no road on 2 or 3 gives
// 2). Any result outside 0..maxZ()-1 becomes 0.
int CarRoadRouter::driveLevel(const TilePoint &car) const {
    int level;
    if (car.tz >= 1 && map_.isTileWalkableByCar(car.tx, car.ty, car.tz - 1)) {
        level = car.tz - 1;
    } else if (map_.isTileWalkableByCar(car.tx, car.ty, car.tz)) {
        level = car.tz;
    } else {
        level = car.tz >= 2 ? car.tz - 1 : 0;
    }
    return level < 0 || level >= map_.maxZ() ? 0 : level;
}

// A missing tile blocks; so do the listed tile types and ids on the level itself, and the same
// types on the level above when that level exists.
bool CarRoadRouter::isBlockedCell(int x, int y, int level) const {
    if (map_.getTileAt(x, y, level) == nullptr) {
        return true;
    }
    const int type = map_.getTileTypeAt(x, y, level);
    const int id = map_.getTileIdAt(x, y, level);
    if (type == 10 || type == 13 || id == 118 || id == 119) {
        return true;
    }
    if (level + 1 < map_.maxZ() && map_.getTileAt(x, y, level + 1) != nullptr) {
        const int above = map_.getTileTypeAt(x, y, level + 1);
        return above == 10 || above == 13;
    }
    return false;
}

void CarRoadRouter::expandCandidateNeighbours(const TilePoint &p,
                                              std::vector<TilePoint> &out) const {
    // Each exit bit of the tile's mask adds the centred neighbour on p's level, in north, south,
    // east, west order; nothing is bounds-checked here, and plan drops tiles outside the map.
    const uint8_t m = map_.getPossibleConnexionsForRoadTile(p);
    if ((m & Map::kConnexionMaskExitNorth) != 0) {
        out.emplace_back(p.tx, p.ty - 1, p.tz, kRoutingTileCentre, kRoutingTileCentre, 0);
    }
    if ((m & Map::kConnexionMaskExitSouth) != 0) {
        out.emplace_back(p.tx, p.ty + 1, p.tz, kRoutingTileCentre, kRoutingTileCentre, 0);
    }
    if ((m & Map::kConnexionMaskExitEast) != 0) {
        out.emplace_back(p.tx + 1, p.ty, p.tz, kRoutingTileCentre, kRoutingTileCentre, 0);
    }
    if ((m & Map::kConnexionMaskExitWest) != 0) {
        out.emplace_back(p.tx - 1, p.ty, p.tz, kRoutingTileCentre, kRoutingTileCentre, 0);
    }
}

int CarRoadRouter::turnPenalty(const TilePoint &tile, double fx, double fy) const {
    std::vector<TilePoint> next;
    expandCandidateNeighbours(tile, next);
    // (a, b) is the heading from the viewpoint to the tile's centre and e its length; an exit's
    // unit step dotted with it, over e, is the cosine between heading and exit.
    const double a = tile.tx + 0.5 - fx;
    const double b = tile.ty + 0.5 - fy;
    const double e = std::hypot(a, b);
    // No exits, or a viewpoint on the centre, leave nothing to compare, so no penalty.
    if (next.empty() || e <= 0.0001) {
        return 0;
    }
    double g = -1.0;
    for (const TilePoint &n : next) {
        g = std::max(g, ((n.tx - tile.tx) * a + (n.ty - tile.ty) * b) / e);
    }
    // The best-aligned exit sets the penalty, (1 - g) * 45 rounded: arriving heading east, an east
    // exit gives g = 1 and 0; only north and south exits give 0 and 45; only a west exit gives -1
    // and 90.
    return static_cast<int>(std::lround((1.0 - std::max(g, -1.0)) * kMaxTurnPenalty));
}

bool CarRoadRouter::findNearestDrivableTile(const TilePoint &p, int fallbackLevel,
                                            TilePoint &out) const {
    // The window is 33 by 33 tiles centred on p, clipped to the map.
    const int level = p.tz >= 0 && p.tz < map_.maxZ() ? p.tz : fallbackLevel;
    const int x0 = std::max(0, p.tx - kNearestDrivableReach);
    const int x1 = std::min(p.tx + kNearestDrivableReach, map_.maxX() - 1);
    const int y0 = std::max(0, p.ty - kNearestDrivableReach);
    const int y1 = std::min(p.ty + kNearestDrivableReach, map_.maxY() - 1);
    int best = kNearestStart;
    bool found = false;
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
            if (!map_.isTileWalkableByCar(x, y, level)) {
                continue;
            }
            const int d = (x - p.tx) * (x - p.tx) + (y - p.ty) * (y - p.ty);
            // Strict less-than keeps the first of equally near tiles in scan order, the lowest y
            // then the lowest x; the result keeps p's offsets.
            if (d < best) {
                best = d;
                out = TilePoint(x, y, level, p.ox, p.oy, 0);
                found = true;
            }
        }
    }
    return found;
}

bool CarRoadRouter::findPathToNearestWalkableTile(const TilePoint &carTile, TilePoint &p,
                                                  std::vector<TilePoint> &path) const {
    struct Line {
        int dx;
        int dy;
    };
    // East, west, north, south: ties go to the earlier line.
    constexpr Line kLines[] = {{1, 0}, {-1, 0}, {0, -1}, {0, 1}};
    // Scans up to kStraightScanTiles tiles along each axis line, stopping at the map's edge or the
    // first tile drivable on p's level; path gets the scanned tiles of the nearest hit, the hit
    // last, and stays untouched when nothing is found.
    const int tx = carTile.tx;
    const int ty = carTile.ty;
    long best = std::numeric_limits<long>::max();
    int foundX = 0;
    int foundY = 0;
    bool found = false;
    for (const Line &line : kLines) {
        std::vector<TilePoint> tiles;
        for (int k = 1; k <= kStraightScanTiles; ++k) {
            const int x = tx + line.dx * k;
            const int y = ty + line.dy * k;
            if (x < 0 || y < 0 || x >= map_.maxX() || y >= map_.maxY()) {
                break;
            }
            tiles.emplace_back(line.dx != 0 ? x : p.tx, line.dy != 0 ? y : p.ty, p.tz, p.ox, p.oy,
                               p.oz);
            // Squared step counts order like the counts; a hit must be strictly nearer than
            // earlier lines' best, so a tie keeps the earlier line.
            if (map_.isTileWalkableByCar(x, y, p.tz) && static_cast<long>(k) * k < best) {
                best = static_cast<long>(k) * k;
                foundX = x;
                foundY = y;
                found = true;
                path = std::move(tiles);
                break;
            }
        }
    }
    if (!found) {
        return false;
    }
    // Only x and y move; p keeps its level and offsets.
    p.tx = foundX;
    p.ty = foundY;
    return true;
}

std::vector<CarRoadRouter::Candidate> CarRoadRouter::offRoadCandidates(const TilePoint &car,
                                                                       int level) const {
    const int w = map_.maxX();
    const int h = map_.maxY();
    // The car's position in tiles with offsets: offset 64 on tile 3 gives 3.25.
    const double cx = car.tx + car.ox / 256.0;
    const double cy = car.ty + car.oy / 256.0;
    auto cell = [w](int x, int y) { return static_cast<size_t>(x) + static_cast<size_t>(w) * y; };
    auto inside = [w, h](int x, int y) { return x >= 0 && y >= 0 && x < w && y < h; };
    // The car's own tile never blocks, so a car standing on an obstacle cell can still leave it.
    auto blocked = [&](int x, int y) {
        return !(x == car.tx && y == car.ty) && isBlockedCell(x, y, level);
    };

    std::vector<Candidate> candidates;
    // A car outside the map gets no candidates, and plan falls back to its straight scan.
    if (!inside(car.tx, car.ty)) {
        return candidates;
    }
    std::vector<int> parent(static_cast<size_t>(w) * h, kNoParent);
    std::vector<char> visited(parent.size(), 0);
    std::deque<std::pair<int, int>> queue;
    queue.emplace_back(car.tx, car.ty);
    visited[cell(car.tx, car.ty)] = 1;
    double best = kInfiniteDistance;

    // Whether the straight line from the car to the centre of (x, y) crosses
    // something a car cannot drive through.
    auto lineBlocked = [&](int x, int y) {
        const int fromX = car.tx * kRoutingTileUnits + car.ox;
        const int fromY = car.ty * kRoutingTileUnits + car.oy;
        const int toX = x * kRoutingTileUnits + kRoutingTileCentre;
        const int toY = y * kRoutingTileUnits + kRoutingTileCentre;
        const int length = static_cast<int>(std::hypot(toX - fromX, toY - fromY));
        const int n = length / kLineSampleStep;
        // Lines under 128 units have no inner sample and never block; otherwise inner samples lie
        // about 64 units apart: centre of (0,0) to centre of (3,0) is 768 units, n = 12, samples
        // at 64, 128 ... 704.
        if (length < 2 * kLineSampleStep) {
            return false;
        }
        for (int i = 1; i < n; ++i) {
            const double f = static_cast<double>(i) / n;
            const long sx = std::lround(fromX + (toX - fromX) * f);
            const long sy = std::lround(fromY + (toY - fromY) * f);
            const int stx = static_cast<int>(sx / kRoutingTileUnits);
            const int sty = static_cast<int>(sy / kRoutingTileUnits);
            const bool onTarget = stx == x && sty == y;
            // A sample outside the map blocks unless it falls in the target cell.
            if (!onTarget && (sx < -255 || sy < -255 || stx >= w || sty >= h)) {
                return true;
            }
            if (!(stx == car.tx && sty == car.ty) && isBlockedCell(stx, sty, level)) {
                return true;
            }
        }
        return false;
    };

    while (!queue.empty()) {
        const auto [x, y] = queue.front();
        queue.pop_front();
        const double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
        // Cells beyond kOffRoadReach, or more than kCandidateSlack past the nearest candidate so
        // far, are dropped and not expanded: with a candidate at 2.0 tiles, cells past 6.5 are
        // skipped.
        if (d > kOffRoadReach || (best < kInfiniteDistance && d > best + kCandidateSlack)) {
            continue;
        }
        if (!(x == car.tx && y == car.ty) && map_.isTileWalkableByCar(x, y, level)) {
            Candidate c;
            c.tile = TilePoint(x, y, level, kRoutingTileCentre, kRoutingTileCentre, 0);
            // A clear straight line costs the turn penalty seen from the car plus 135 per tile of
            // distance: d = 3.0 with no turn gives 405.
            if (!lineBlocked(x, y)) {
                c.cost = turnPenalty(c.tile, cx, cy) +
                         static_cast<int>(std::lround(d * kOffRoadTileCost));
            } else {
                // Blocked: the flood's parents, walked back from the candidate and leaving out
                // both it and the car's tile, give the detour the car must drive.
                std::vector<std::pair<int, int>> chain;
                for (int at = parent[cell(x, y)]; at != kNoParent; at = parent[at]) {
                    const int px = at % w;
                    const int py = at / w;
                    if (px == car.tx && py == car.ty) {
                        break;
                    }
                    chain.emplace_back(px, py);
                }
                double length = 0.0;
                double lastX = cx;
                double lastY = cy;
                int onRoadTiles = 0;
                // Reversed, the chain runs from the car outward; its tiles take the car's tile z,
                // its length is the polyline through each centre, and its drivable tiles are
                // counted.
                for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
                    c.approach.emplace_back(it->first, it->second, car.tz, kRoutingTileCentre, kRoutingTileCentre,
                                            0);
                    length += std::hypot(it->first + 0.5 - lastX, it->second + 0.5 - lastY);
                    lastX = it->first + 0.5;
                    lastY = it->second + 0.5;
                    if (map_.isTileWalkableByCar(it->first, it->second, level)) {
                        ++onRoadTiles;
                    }
                }
                length += std::hypot(x + 0.5 - lastX, y + 0.5 - lastY);
                // The turn is judged from the last detour tile; each road tile crossed adds 80 and
                // each tile of length 135.
                c.cost = turnPenalty(c.tile, lastX, lastY) + kOffRoadRoadTileCost * onRoadTiles +
                         static_cast<int>(std::lround(kOffRoadTileCost * length));
            }
            candidates.push_back(std::move(c));
            // The nearest candidate so far narrows the slack window for cells still queued.
            best = std::min(best, d);
        }
        for (const auto &dir : kDirs) {
            const int nx = x + dir[0];
            const int ny = y + dir[1];
            if (!inside(nx, ny) || visited[cell(nx, ny)] != 0 || blocked(nx, ny)) {
                continue;
            }
            // A diagonal step needs both cells it passes to be free, so the flood never slips
            // between two blocked corners.
            if (dir[0] != 0 && dir[1] != 0 &&
                (!inside(nx, y) || !inside(x, ny) || blocked(nx, y) || blocked(x, ny))) {
                continue;
            }
            // Marked on enqueue, so each cell is queued once and keeps the parent that first
            // reached it, a fewest-steps one in a breadth-first flood.
            visited[cell(nx, ny)] = 1;
            parent[cell(nx, ny)] = static_cast<int>(cell(x, y));
            queue.emplace_back(nx, ny);
        }
    }
    return candidates;
}

CarRoadRouter::Plan CarRoadRouter::plan(const TilePoint &car, const TilePoint &destination) const {
    Plan result;
    const int w = map_.maxX();
    const int h = map_.maxY();
    TilePoint d = destination;
    map_.clip(&d);
    const int level = driveLevel(car);
    result.driveLevel = level;
    // An undrivable destination is replaced by the nearest drivable tile in the reach window,
    // centred; with none the plan ends as kNoDrivable.
    if (!map_.isTileWalkableByCar(d.tx, d.ty, level)) {
        TilePoint near;
        if (!findNearestDrivableTile(TilePoint(d.tx, d.ty, level, kRoutingTileCentre, kRoutingTileCentre, 0),
                                     level, near)) {
            result.outcome = Plan::kNoDrivable;
            return result;
        }
        d = near;
    }
    d.tz = level;
    // Compared on x and y after any replacement, so standing on the replaced tile counts as
    // arrival.
    if (car.tx == d.tx && car.ty == d.ty) {
        result.outcome = Plan::kSameTile;
        return result;
    }
    result.onRoad = map_.isTileWalkableByCar(car.tx, car.ty, level);

    const size_t cells = static_cast<size_t>(w) * static_cast<size_t>(h);
    auto cell = [w](int x, int y) { return static_cast<size_t>(x) + static_cast<size_t>(w) * y; };
    auto inside = [w, h](int x, int y) { return x >= 0 && y >= 0 && x < w && y < h; };
    std::vector<int> cost(cells, kNoCost);
    std::vector<int> parent(cells, kNoParent);
    std::vector<char> closed(cells, 0);
    std::priority_queue<RoadQueueEntry, std::vector<RoadQueueEntry>, std::greater<>> open;
    // Seeded candidate tiles, for the approach of the one the route starts from.
    std::vector<Candidate> candidates;
    std::vector<int> candidateAt;

    if (result.onRoad) {
        // An on-road car outside the map returns the default kNoRoute.
        if (!inside(car.tx, car.ty)) {
            return result;
        }
        cost[cell(car.tx, car.ty)] = 0;
        open.push({kRoadStepCost * manhattan(car.tx, car.ty, d.tx, d.ty), car.tx, car.ty, level});
    } else {
        candidates = offRoadCandidates(car, level);
        if (candidates.empty()) {
            TilePoint moved(car.tx, car.ty, level, car.ox, car.oy, 0);
            std::vector<TilePoint> line;
            if (!findPathToNearestWalkableTile(car, moved, line)) {
                result.outcome = Plan::kNoRoadNear;
                return result;
            }
            // The scan's last tile is the road tile itself, which becomes the candidate at cost 0;
            // the rest is its approach.
            line.pop_back();
            Candidate c;
            c.tile = moved;
            c.approach = std::move(line);
            candidates.push_back(std::move(c));
        }
        candidateAt.assign(cells, -1);
        for (size_t i = 0; i < candidates.size(); ++i) {
            const TilePoint &t = candidates[i].tile;
            const size_t at = cell(t.tx, t.ty);
            // Each cell keeps its cheapest candidate; candidateAt maps the cell back to it so its
            // approach can be added after the search.
            if (cost[at] == kNoCost || candidates[i].cost < cost[at]) {
                cost[at] = candidates[i].cost;
                candidateAt[at] = static_cast<int>(i);
                open.push({candidates[i].cost + kRoadStepCost * manhattan(t.tx, t.ty, d.tx, d.ty),
                           t.tx, t.ty, t.tz});
            }
        }
    }

    int budget = kSearchBudget;
    bool reached = false;
    std::vector<TilePoint> next;
    while (!open.empty()) {
        const RoadQueueEntry k = open.top();
        open.pop();
        const size_t at = cell(k.x, k.y);
        // Entries are never removed when a cost drops, so a cell can be queued several times; a
        // closed cell's later entries are stale and skipped, yet still take budget.
        if (closed[at] != 0) {
            --budget;
            continue;
        }
        closed[at] = 1;
        // With the budget spent the plan ends as kOutOfBudget, even when the entry popped is the
        // destination.
        if ((k.x == d.tx && k.y == d.ty && k.z == d.tz) || budget < 1) {
            if (budget < 1) {
                result.outcome = Plan::kOutOfBudget;
                return result;
            }
            reached = true;
            break;
        }
        const int e = (cost[at] == kNoCost ? 0 : cost[at]) + kRoadStepCost;
        next.clear();
        expandCandidateNeighbours(TilePoint(k.x, k.y, k.z), next);
        for (const TilePoint &n : next) {
            if (!inside(n.tx, n.ty)) {
                continue;
            }
            const size_t nat = cell(n.tx, n.ty);
            // A neighbour is updated only for a strictly lower cost; its older entries turn stale.
            if (closed[nat] != 0 || (cost[nat] != kNoCost && e >= cost[nat])) {
                continue;
            }
            cost[nat] = e;
            parent[nat] = static_cast<int>(at);
            open.push({e + kRoadStepCost * manhattan(n.tx, n.ty, d.tx, d.ty), n.tx, n.ty, n.tz});
        }
        --budget;
    }
    if (!reached) {
        result.outcome = Plan::kNoRoute;
        return result;
    }

    result.cost = cost[cell(d.tx, d.ty)];
    // Rebuilt backwards from the destination, which keeps its own offsets; on road the walk stops
    // before the car's tile, off road it ends at a seed with no parent, the candidate the route
    // started from.
    std::vector<TilePoint> reversed{d};
    for (int at = parent[cell(d.tx, d.ty)]; at != kNoParent; at = parent[at]) {
        const int x = at % w;
        const int y = at / w;
        if (result.onRoad && x == car.tx && y == car.ty) {
            break;
        }
        reversed.emplace_back(x, y, level, kRoutingTileCentre, kRoutingTileCentre, 0);
    }
    result.road.assign(reversed.rbegin(), reversed.rend());
    if (!result.onRoad) {
        const TilePoint &first = result.road.front();
        const int index = candidateAt[cell(first.tx, first.ty)];
        if (index >= 0) {
            // Every approach point takes the car's tile z, the fallback scan's tiles included.
            for (TilePoint p : candidates[static_cast<size_t>(index)].approach) {
                p.tz = car.tz;
                result.approach.push_back(p);
            }
        }
    }
    result.outcome = Plan::kFound;
    return result;
}

bool GenericCar::initMovementToDestination(Mission * /*mission*/, const TilePoint &destination) {
    TilePoint d = destination;
    if (map_ != nullptr) {
        map_->clip(&d);
    }
    // Path, speed and any block are reset first, so every failure leaves the car with no path and
    // speed 0.
    path_.clear();
    speed_ = 0;
    unblockPath();
    if (!onMap_ || health_ < 1 || map_ == nullptr) {
        return false;
    }
    const CarRoadRouter::Plan plan = CarRoadRouter(*map_).plan(pos_, d);
    switch (plan.outcome) {
    // Already on the destination tile: success with an empty path.
    case CarRoadRouter::Plan::kSameTile:
        return true;
    case CarRoadRouter::Plan::kNoRoute:
        // No route at all stops every speed.
        rampSpeed_ = 0;
        targetSpeed_ = 0;
        speed_ = 0;
        return false;
    case CarRoadRouter::Plan::kFound:
        break;
    default:
        // The speeds the car had stay for the next plan.
        return false;
    }
    // Aims at the base speed, ramps from at least kEndSpeed, and starts at the lower of ramp and
    // target.
    targetSpeed_ = baseSpeed_;
    rampSpeed_ = std::max(rampSpeed_, kEndSpeed);
    speed_ = std::min(rampSpeed_, targetSpeed_);
    path_.assign(plan.road.begin(), plan.road.end());
    // Lane offsets are added while the path holds only road tiles; the approach is put in front
    // afterwards, so that call never sees it.
    addIntraTileOffsetsToPath(!plan.onRoad);
    path_.insert(path_.begin(), plan.approach.begin(), plan.approach.end());
    return true;
}

bool GenericCar::findNearestDrivableTile(const TilePoint &p, TilePoint &out) const {
    if (map_ == nullptr) {
        return false;
    }
    const CarRoadRouter router(*map_);
    // An out-of-map level in p falls back to the level the car drives on.
    return router.findNearestDrivableTile(p, router.driveLevel(pos_), out);
}

bool GenericCar::findPathToNearestWalkableTile(TilePoint &p, std::vector<TilePoint> &path) const {
    return map_ != nullptr && CarRoadRouter(*map_).findPathToNearestWalkableTile(pos_, p, path);
}

void GenericCar::expandCandidateNeighbours(const TilePoint &p, std::list<TilePoint> &out) const {
    if (map_ == nullptr) {
        return;
    }
    std::vector<TilePoint> next;
    CarRoadRouter(*map_).expandCandidateNeighbours(p, next);
    // Appended in the router's north, south, east, west order.
    out.insert(out.end(), next.begin(), next.end());
}

} // namespace cx_knl
