/*
 * Measures two searches against simpler versions of themselves. The first is the road router on a
 * generated street grid, checked against a hash-map A* that must return the same cost for every
 * route. The second is the reachable-area count beside a train, compared with a flood that marks a
 * whole-grid vector on every call. The city and its 64 routes are built once and reused by both
 * arguments of CarRoute. Each route's cost comes from the router, so any disagreement ends the run
 * with an error.
 */
#include <benchmark/benchmark.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <queue>
#include <unordered_map>
#include <vector>

#include "kernel/missions/mission.h"
#include "kernel/world/car_routing.h"
#include "kernel/world/map.h"
#include "kernel/world/train.h"
#include "support/tile_fixture.h"

namespace {

using cx_knl::CarRoadRouter;
using cx_knl::FloodNode;
using cx_knl::Grid;
using cx_knl::TilePoint;

constexpr int kCity = 128;
// Street rows and columns fall where x or y is a multiple of 8, which gives 16 in each direction.
constexpr int kBlock = 8;
constexpr unsigned char kJunction = 225;
constexpr unsigned char kPavement = 20;

// A 128 x 128 city: two-way streets every 8 tiles, blocks of pavement in
// between, and the street tiles of every pair of routes.
struct City {
    City()
        : tiles(cx_test::typedTileManager({{kJunction, 14}, {kPavement, 5}})), map(tiles.get(), 1) {
        std::vector<cx_eng::Tile *> cells;
        for (int y = 0; y < kCity; ++y) {
            for (int x = 0; x < kCity; ++x) {
                // This yields 128*128 - 112*112 = 3840 street tiles, all of which go into streets.
                const bool street = x % kBlock == 0 || y % kBlock == 0;
                cells.push_back(tiles->getTile(street ? kJunction : kPavement));
                if (street) {
                    streets.emplace_back(x, y, 0, 128, 128, 0);
                }
            }
        }
        // The cells are laid out row by row, with y outer and x inner, matching the loop above.
        map.setTiles(kCity, kCity, 1, cells.data());
        // Routes the budget allows: a fixed walk over the street tiles.
        const CarRoadRouter router(map);
        // a and b walk fixed pseudo-random sequences over the street list. b starts halfway, at
        // 1920; the first step gives a = 13 and b = 1925.
        size_t a = 0;
        size_t b = streets.size() / 2;
        while (routes.size() < 64) {
            a = (a * 7 + 13) % streets.size();
            b = (b * 11 + 5) % streets.size();
            const CarRoadRouter::Plan plan = router.plan(streets[a], streets[b]);
            // Only pairs with a found route are kept, so every timed search has a known answer.
            if (plan.outcome == CarRoadRouter::Plan::kFound) {
                routes.push_back({streets[a], streets[b], plan.cost});
            }
        }
    }
    struct Route {
        TilePoint from;
        TilePoint to;
        int cost;
    };
    std::unique_ptr<cx_eng::TileManager> tiles;
    cx_knl::Map map;
    std::vector<TilePoint> streets;
    std::vector<Route> routes;
};

// A textbook A* over the same road exits, with hash maps for its costs and
// parents: what the road search is measured against.
int plainAStarCost(const cx_knl::Map &map, const TilePoint &from, const TilePoint &to) {
    // Packs (x, y) into one key, which stays unique while x is between 0 and 99999.
    auto key = [](int x, int y) { return static_cast<long>(y) * 100000 + x; };
    std::unordered_map<long, int> cost;
    std::unordered_map<long, long> parent;
    using Entry = std::array<int, 3>; // priority, x, y
    // This is a min-heap. std::greater on the arrays compares priority first, then x, then y.
    std::priority_queue<Entry, std::vector<Entry>, std::greater<>> open;
    cost[key(from.tx, from.ty)] = 0;
    // Each step costs 100 and the heuristic is 100 times the Manhattan distance; from (0,0) to
    // (8,16) the start priority is 2400.
    open.push({100 * (std::abs(to.tx - from.tx) + std::abs(to.ty - from.ty)), from.tx, from.ty});
    constexpr std::array<std::array<int, 3>, 4> kExits = {
        {{cx_knl::Map::kConnexionMaskExitNorth, 0, -1},
         {cx_knl::Map::kConnexionMaskExitSouth, 0, 1},
         {cx_knl::Map::kConnexionMaskExitEast, 1, 0},
         {cx_knl::Map::kConnexionMaskExitWest, -1, 0}}};
    while (!open.empty()) {
        const Entry e = open.top();
        open.pop();
        const int x = e[1];
        const int y = e[2];
        // The cost is read from the map, where it may have dropped since this entry was pushed.
        const int g = cost[key(x, y)];
        if (x == to.tx && y == to.ty) {
            return g;
        }
        // An entry whose priority is above the current cost plus heuristic was superseded by a
        // cheaper path that pushed a newer entry.
        if (e[0] > g + 100 * (std::abs(to.tx - x) + std::abs(to.ty - y))) {
            continue; // a stale entry
        }
        // Only exits whose bit is set in the tile's road connexion mask are followed.
        const uint8_t m = map.getPossibleConnexionsForRoadTile(TilePoint(x, y, from.tz));
        for (const auto &exit : kExits) {
            if ((m & exit[0]) == 0) {
                continue;
            }
            const int nx = x + exit[1];
            const int ny = y + exit[2];
            const auto it = cost.find(key(nx, ny));
            // A neighbour is requeued only when the new path is strictly cheaper than the one
            // already recorded.
            if (it != cost.end() && it->second <= g + 100) {
                continue;
            }
            cost[key(nx, ny)] = g + 100;
            parent[key(nx, ny)] = key(x, y);
            open.push({g + 100 + 100 * (std::abs(to.tx - nx) + std::abs(to.ty - ny)), nx, ny});
        }
    }
    // Returns -1 once the queue empties without reaching the target.
    return -1;
}

// Arg 0: the road search; arg 1: the plain A*. Both must find the same costs.
void CarRoute(benchmark::State &state) {
    // Being static, the city is built on the first call, before the timed loop, and shared by both
    // arguments.
    static const City city;
    const bool plain = state.range(0) == 1;
    const CarRoadRouter router(city.map);
    size_t i = 0;
    for (auto _ : state) {
        // Iterations cycle through the 64 stored routes in order.
        const City::Route &r = city.routes[i++ % city.routes.size()];
        const int cost =
            plain ? plainAStarCost(city.map, r.from, r.to) : router.plan(r.from, r.to).cost;
        if (cost != r.cost) {
            state.SkipWithError("the two searches disagree on a route's cost");
            break;
        }
        benchmark::DoNotOptimize(cost);
    }
    state.counters["routes/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(CarRoute)->Arg(0)->Arg(1)->ArgName("plainAStar")->Unit(benchmark::kMicrosecond);

// The area count with a mark per cell of the whole grid, cleared per call:
// what the small visited set replaces.
int wholeGridArea(const Grid<FloodNode> &grid, int x, int y, int z, int trackY) {
    // Bit k of a direction mask allows step k of this table.
    static constexpr int kSteps[8][2] = {{0, 1},  {1, 1},   {1, 0},  {1, -1},
                                         {0, -1}, {-1, -1}, {-1, 0}, {-1, 1}};
    // The vector covers the whole grid, 512 x 512 x 64 = 16,777,216 flags, and is allocated and
    // cleared on every call; that cost is what is being compared.
    std::vector<bool> seen(grid.size(), false);
    std::vector<std::array<int, 3>> list{{x, y, z}};
    seen[grid.index(x, y, z)] = true;
    // The size limit is checked only before each cell is expanded. One expansion can add up to 24
    // cells, so the result can exceed 100.
    for (size_t i = 0; i < list.size() && list.size() < 100; ++i) {
        const auto [cx, cy, cz] = list[i];
        const FloodNode &n = *grid.find(cx, cy, cz);
        // Each cell carries separate masks for moving down a level, staying on it and moving up.
        const std::pair<int, uint8_t> masks[] = {{-1, n.dirDown}, {0, n.dirSame}, {1, n.dirUp}};
        for (const auto &[dz, mask] : masks) {
            for (int k = 0; k < 8; ++k) {
                const int nx = cx + kSteps[k][0];
                const int ny = cy + kSteps[k][1];
                const int nz = cz + dz;
                // The track row is never entered, so the area is counted on one side of the train.
                if ((mask & (1 << k)) == 0 || ny == trackY || !grid.contains(nx, ny, nz) ||
                    seen[grid.index(nx, ny, nz)] ||
                    (grid.find(nx, ny, nz)->flags & FloodNode::kFlagWalkable) == 0) {
                    continue;
                }
                seen[grid.index(nx, ny, nz)] = true;
                list.push_back({nx, ny, nz});
            }
        }
    }
    return static_cast<int>(list.size());
}

// A 512 x 512 x 64 navigation grid with a walkable floor on level 1 and a
// railway along x every 16 rows; each iteration counts the area of the 20
// cells a platform search looks at beside one train.
void TrainPlatform(benchmark::State &state) {
    constexpr int kSide = 512;
    constexpr int kLevels = 64;
    const bool wholeGrid = state.range(0) == 1;
    cx_knl::Mission mission;
    Grid<FloodNode> &grid = mission.floodGrid();
    // Only level 1 is made walkable, with all eight same-level steps allowed.
    grid = Grid<FloodNode>(kSide, kSide, kLevels);
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            FloodNode &n = grid.at(x, y, 1);
            n.flags = FloodNode::kFlagWalkable;
            n.dirSame = 0xFF;
        }
    }
    int trackY = 8;
    int trainX = 10;
    long total = 0;
    for (auto _ : state) {
        // The 20 cells form five columns by four rows, skipping the track row itself.
        for (int i = -2; i <= 2; ++i) {
            for (int j : {-2, -1, 1, 2}) {
                const int x = trainX + i;
                const int y = trackY + j;
                total += wholeGrid
                             ? wholeGridArea(grid, x, y, 1, trackY)
                             : cx_knl::getReachableAreaSize(mission, x, y, 1, trainX, trackY, true);
            }
        }
        // The train and track move every iteration: trainX stays in 2..509 and trackY in 4..507,
        // so all 20 cells remain on the grid. For example, 10 becomes 49 and 8 becomes 28.
        trainX = (trainX + 37) % (kSide - 4) + 2;
        trackY = (trackY + 16) % (kSide - 8) + 4;
    }
    benchmark::DoNotOptimize(total);
    state.counters["searches/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(TrainPlatform)->Arg(0)->Arg(1)->ArgName("wholeGridMark")->Unit(benchmark::kMicrosecond);

} // namespace
