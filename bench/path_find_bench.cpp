#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <queue>
#include <random>
#include <vector>

#include <time.h>

#include "kernel/missions/mission.h"
#include "kernel/missions/mission_manager.h"
#include "kernel/peds/ped_instance.h"
#include "kernel/world/map.h"
#include "support/tile_fixture.h"

namespace {

using cx_knl::FloodNode;
using cx_knl::TilePoint;

constexpr int kFloor = 20; // type 5, flat ground
constexpr int kWall = 23;  // type 10, not standable

struct Segment {
    int x0, y0, x1, y1; // a wall on level 1, both ends included
};

// A floor at level 0 with walls on level 1, navigation built from the peds
// placed at `seeds`; the first seed is the walker.
class PathWorld {
  public:
    PathWorld(int w, int h, int levels, const std::vector<Segment> &walls,
              const std::vector<TilePoint> &seeds)
        : tiles_(cx_test::typedTileManager({{kFloor, 5}, {kWall, 10}})) {
        std::vector<uint8_t> ids(static_cast<size_t>(w) * h, 0);
        for (const Segment &s : walls) {
            for (int y = s.y0; y <= s.y1; ++y) {
                for (int x = s.x0; x <= s.x1; ++x) {
                    ids[static_cast<size_t>(x + w * y)] = 1;
                }
            }
        }
        std::vector<cx_eng::Tile *> cells;
        cells.reserve(static_cast<size_t>(w) * h * levels);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                for (int z = 0; z < levels; ++z) {
                    const bool wall = z == 1 && ids[static_cast<size_t>(x + w * y)] != 0;
                    cells.push_back(tiles_->getTile(z == 0 ? kFloor : wall ? kWall : 0));
                }
            }
        }
        map_ = std::make_unique<cx_knl::Map>(tiles_.get(), 1);
        map_->setTiles(w, h, levels, cells.data());
        manager_ = std::make_unique<cx_knl::MissionManager>(tiles_.get());
        mission_ = manager_->setMission(std::make_unique<cx_knl::Mission>(map_.get()));
        for (size_t i = 0; i < seeds.size(); ++i) {
            auto *ped = new cx_knl::PedInstance(static_cast<uint16_t>(i), map_.get(),
                                                cx_knl::PedInstance::kPedTypeCivilian, false, 256);
            mission_->peds().push_back(ped);
            ped->setPosition(seeds[i]);
            ped->setHealth(cx_knl::PedInstance::kAgentMaxHealth);
        }
        mission_->buildNavigationGraph();
    }

    cx_knl::Mission &mission() { return *mission_; }
    cx_knl::PedInstance &walker() { return *mission_->peds().front(); }

  private:
    std::unique_ptr<cx_eng::TileManager> tiles_;
    std::unique_ptr<cx_knl::Map> map_;
    std::unique_ptr<cx_knl::MissionManager> manager_;
    cx_knl::Mission *mission_ = nullptr;
};

// A textbook A* over the same exits (eight directions on a level, four up
// and four down; the graph has a diagonal only where both sides are open, so
// it never cuts a corner), octile costs and estimate, a binary heap, the path
// read back through parent links; its bookkeeping is stamped per search so
// that it never clears a grid either.
class PlainAStar {
  public:
    explicit PlainAStar(const cx_knl::Grid<FloodNode> &grid)
        : grid_(grid), cost_(grid.size()), parent_(grid.size()), stamp_(grid.size(), 0),
          closed_(grid.size(), 0) {}

    // The cells on the way, or 0 when there is none.
    size_t find(const TilePoint &from, const TilePoint &to) {
        ++search_;
        const int w = grid_.width();
        const int wh = w * grid_.height();
        const auto index = [&](int x, int y, int z) {
            return static_cast<uint32_t>(x + w * y + wh * z);
        };
        const auto h = [&](int x, int y) {
            const int dx = std::abs(x - to.tx);
            const int dy = std::abs(y - to.ty);
            return 10 * std::max(dx, dy) + 4 * std::min(dx, dy);
        };
        using Entry = std::pair<uint32_t, uint32_t>; // f, cell
        std::priority_queue<Entry, std::vector<Entry>, std::greater<>> open;
        const uint32_t start = index(from.tx, from.ty, from.tz);
        const uint32_t goal = index(to.tx, to.ty, to.tz);
        cost_[start] = 0;
        stamp_[start] = search_;
        open.emplace(h(from.tx, from.ty), start);
        static constexpr int kSame[8][3] = {{0, 1, 10},  {1, 1, 14},   {1, 0, 10},  {1, -1, 14},
                                            {0, -1, 10}, {-1, -1, 14}, {-1, 0, 10}, {-1, 1, 14}};
        static constexpr int kLevel[4][2] = {{0, 1}, {1, 0}, {0, -1}, {-1, 0}};
        while (!open.empty()) {
            const uint32_t cell = open.top().second;
            open.pop();
            if (closed_[cell] == search_) {
                continue;
            }
            closed_[cell] = search_;
            const int z = static_cast<int>(cell / wh);
            const int y = static_cast<int>(cell % wh) / w;
            const int x = static_cast<int>(cell % wh) % w;
            if (cell == goal) {
                path_.clear();
                for (uint32_t c = goal; c != start; c = parent_[c]) {
                    path_.push_back(c);
                }
                path_.push_back(start);
                std::reverse(path_.begin(), path_.end());
                return path_.size();
            }
            const FloodNode &n = grid_.cells()[cell];
            const auto relax = [&](int nx, int ny, int nz, uint32_t step) {
                if (!grid_.contains(nx, ny, nz)) {
                    return;
                }
                const uint32_t next = index(nx, ny, nz);
                const uint32_t c = cost_[cell] + step;
                if (closed_[next] == search_ || (stamp_[next] == search_ && cost_[next] <= c)) {
                    return;
                }
                stamp_[next] = search_;
                cost_[next] = c;
                parent_[next] = cell;
                open.emplace(c + static_cast<uint32_t>(h(nx, ny)), next);
            };
            for (int s = 0; s < 4; ++s) {
                const uint8_t bit = static_cast<uint8_t>(1u << (2 * s));
                if ((n.dirUp & bit) != 0) {
                    relax(x + kLevel[s][0], y + kLevel[s][1], z + 1, 10);
                }
                if ((n.dirDown & bit) != 0) {
                    relax(x + kLevel[s][0], y + kLevel[s][1], z - 1, 10);
                }
            }
            for (int s = 0; s < 8; ++s) {
                if ((n.dirSame & (1u << s)) != 0) {
                    relax(x + kSame[s][0], y + kSame[s][1], z, static_cast<uint32_t>(kSame[s][2]));
                }
            }
        }
        return 0;
    }

  private:
    const cx_knl::Grid<FloodNode> &grid_;
    std::vector<uint32_t> cost_;
    std::vector<uint32_t> parent_;
    std::vector<uint32_t> path_;
    std::vector<uint32_t> stamp_;
    std::vector<uint32_t> closed_;
    uint32_t search_ = 0;
};

// This thread's processor time: other work on a shared machine does not
// enter it, so ratios taken in one run stay fair under load.
double threadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Processor time per request of the ped's search and of the textbook A* on
// the same pair, their ratio (above 1: the ped's search is slower), and the
// whole-grid copy that a search would cost if it copied the master grid.
void runPathFind(benchmark::State &state, PathWorld &world, const TilePoint &dest, bool reachable) {
    cx_knl::PedInstance &ped = world.walker();
    const TilePoint start = ped.position();
    cx_knl::Mission &mission = world.mission();
    if (ped.initMovementToDestination(&mission, dest) != reachable) {
        state.SkipWithError("the search did not give the expected answer");
        return;
    }
    const double began = threadSeconds();
    for (auto _ : state) {
        ped.setPosition(start);
        benchmark::DoNotOptimize(ped.initMovementToDestination(&mission, dest));
    }
    const double ours = threadSeconds() - began;
    const auto n = static_cast<double>(state.iterations());

    PlainAStar astar(mission.floodGrid());
    const bool astarFound = astar.find(start, dest) != 0;
    if (astarFound != reachable) {
        state.SkipWithError("the plain A* did not give the expected answer");
        return;
    }
    // As many requests as ours, but no more than about half a second: where
    // ours fails at once the textbook floods the whole region every time.
    // The clock is read between doubling batches, not between requests.
    const double astarBegan = threadSeconds();
    int64_t astarRuns = 0;
    double theirs = 0;
    for (int64_t batch = 1; astarRuns < state.iterations() && (astarRuns == 0 || theirs < 0.5);
         batch *= 2) {
        const int64_t runs = std::min(batch, state.iterations() - astarRuns);
        for (int64_t i = 0; i < runs; ++i) {
            benchmark::DoNotOptimize(astar.find(start, dest));
        }
        astarRuns += runs;
        theirs = threadSeconds() - astarBegan;
    }
    const double theirsPerRequest = theirs / static_cast<double>(astarRuns);

    std::vector<FloodNode> copy(mission.floodGrid().size());
    const int copies = 5;
    const double copyBegan = threadSeconds();
    for (int i = 0; i < copies; ++i) {
        std::copy(mission.floodGrid().cells().begin(), mission.floodGrid().cells().end(),
                  copy.begin());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    const double copySeconds = (threadSeconds() - copyBegan) / copies;

    state.counters["us_per_request"] = ours / n * 1e6;
    state.counters["astar_us_per_request"] = theirsPerRequest * 1e6;
    state.counters["ratio_to_astar"] = ours / n / theirsPerRequest;
    state.counters["grid_copy_us"] = copySeconds * 1e6;
    state.counters["copy_over_search"] = copySeconds / (ours / n);
    state.counters["path_points"] = static_cast<double>(ped.path().size());
    state.counters["cells_expanded"] = static_cast<double>(mission.floodSearch().expanded());
}

// 128 x 128 x 13 with three long walls, gaps at alternate ends, and a walled
// room whose inside is seeded but shut off.
std::unique_ptr<PathWorld> smallWorld() {
    const std::vector<Segment> walls = {
        {32, 0, 32, 119},   {64, 8, 64, 127},   {96, 0, 96, 119},   {100, 10, 110, 10},
        {100, 20, 110, 20}, {100, 10, 100, 20}, {110, 10, 110, 20},
    };
    return std::make_unique<PathWorld>(
        128, 128, 13, walls,
        std::vector<TilePoint>{TilePoint(2, 2, 1, 128, 128), TilePoint(105, 15, 1)});
}

void PathFindShort(benchmark::State &state) {
    static std::unique_ptr<PathWorld> world = smallWorld();
    runPathFind(state, *world, TilePoint(12, 9, 1, 128, 128), true);
}
BENCHMARK(PathFindShort)->Name("PathFind/128x128x13/short")->Unit(benchmark::kMicrosecond);

void PathFindAcross(benchmark::State &state) {
    static std::unique_ptr<PathWorld> world = smallWorld();
    runPathFind(state, *world, TilePoint(125, 125, 1, 128, 128), true);
}
BENCHMARK(PathFindAcross)->Name("PathFind/128x128x13/across")->Unit(benchmark::kMicrosecond);

void PathFindUnreachable(benchmark::State &state) {
    static std::unique_ptr<PathWorld> world = smallWorld();
    runPathFind(state, *world, TilePoint(105, 15, 1, 128, 128), false);
}
BENCHMARK(PathFindUnreachable)
    ->Name("PathFind/128x128x13/unreachable")
    ->Unit(benchmark::kMicrosecond);

// 512 x 512 x 64 with two long walls, crossed corner to corner.
void PathFindLargeAcross(benchmark::State &state) {
    static std::unique_ptr<PathWorld> world = std::make_unique<PathWorld>(
        512, 512, 64, std::vector<Segment>{{170, 0, 170, 480}, {340, 30, 340, 511}},
        std::vector<TilePoint>{TilePoint(2, 2, 1, 128, 128)});
    runPathFind(state, *world, TilePoint(509, 509, 1, 128, 128), true);
}
BENCHMARK(PathFindLargeAcross)->Name("PathFind/512x512x64/across")->Unit(benchmark::kMillisecond);

// One mission tick in which 256 peds standing on walkable cells all receive a
// walk order to a random walkable cell (some shut off in the walled room):
// every order starts its search in that tick.
void runWalkOrdersTick(benchmark::State &state, PathWorld &world, int peds) {
    cx_knl::Mission &mission = world.mission();
    const cx_knl::Grid<FloodNode> &grid = mission.floodGrid();
    std::vector<TilePoint> walkable;
    for (int y = 0; y < grid.height(); ++y) {
        for (int x = 0; x < grid.width(); ++x) {
            if ((grid.at(x, y, 1).flags & FloodNode::kFlagWalkable) != 0) {
                walkable.emplace_back(x, y, 1, 128, 128);
            }
        }
    }
    std::mt19937 rng(7);
    std::vector<TilePoint> starts;
    std::vector<TilePoint> goals;
    for (int i = 0; i < peds; ++i) {
        starts.push_back(walkable[rng() % walkable.size()]);
        goals.push_back(walkable[rng() % walkable.size()]);
    }
    std::vector<cx_knl::PedInstance *> walkers(mission.peds().begin(),
                                               mission.peds().begin() + peds);
    for (cx_knl::PedInstance *ped : walkers) {
        ped->setSize(32, 32, 96);
        ped->setStartHealth(cx_knl::PedInstance::kAgentMaxHealth);
        ped->setAnimations(1);
    }
    double tickSeconds = 0;
    double worstTickSeconds = 0;
    int64_t walking = 0;
    int64_t ticksToStartAll = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < peds; ++i) {
            walkers[static_cast<size_t>(i)]->setPosition(starts[static_cast<size_t>(i)]);
            walkers[static_cast<size_t>(i)]->addActionWalk(goals[static_cast<size_t>(i)], false);
        }
        state.ResumeTiming();
        const double began = threadSeconds();
        mission.handleTick(0, 34);
        const double first = threadSeconds() - began;
        tickSeconds += first;
        worstTickSeconds = std::max(worstTickSeconds, first);
        state.PauseTiming();
        for (cx_knl::PedInstance *ped : walkers) {
            walking += ped->path().empty() ? 0 : 1;
        }
        // Orders beyond the tick's search budget wait for the ticks after:
        // tick on until one runs no search at all, which means none waits.
        for (int tick = 1;; ++tick) {
            const size_t workBefore = mission.floodSearch().work();
            const double tickBegan = threadSeconds();
            mission.handleTick(0, 34);
            worstTickSeconds = std::max(worstTickSeconds, threadSeconds() - tickBegan);
            if (mission.floodSearch().work() == workBefore) {
                ticksToStartAll += tick;
                break;
            }
        }
        for (cx_knl::PedInstance *ped : walkers) {
            ped->destroyAllActions(true);
            ped->clearDestination();
        }
        state.ResumeTiming();
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["tick_ms"] = tickSeconds / n * 1e3;
    state.counters["walking_after_tick"] = static_cast<double>(walking) / n;
    state.counters["ticks_to_start_all"] = static_cast<double>(ticksToStartAll) / n;
    state.counters["worst_tick_ms"] = worstTickSeconds * 1e3;
}

std::vector<TilePoint> crowdSeeds(TilePoint first, int count) {
    std::vector<TilePoint> seeds{first};
    seeds.resize(static_cast<size_t>(count), first);
    return seeds;
}

void WalkOrdersTickSmall(benchmark::State &state) {
    static std::unique_ptr<PathWorld> world = [] {
        std::vector<TilePoint> seeds = crowdSeeds(TilePoint(2, 2, 1, 128, 128), 256);
        seeds[1] = TilePoint(105, 15, 1);
        return std::make_unique<PathWorld>(128, 128, 13,
                                           std::vector<Segment>{{32, 0, 32, 119},
                                                                {64, 8, 64, 127},
                                                                {96, 0, 96, 119},
                                                                {100, 10, 110, 10},
                                                                {100, 20, 110, 20},
                                                                {100, 10, 100, 20},
                                                                {110, 10, 110, 20}},
                                           seeds);
    }();
    runWalkOrdersTick(state, *world, 256);
}
// The ticks after the first are not timed, so the run is not left to pick
// its own count from the first tick alone.
BENCHMARK(WalkOrdersTickSmall)
    ->Name("WalkOrdersTick/128x128x13/256peds")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

void WalkOrdersTickLarge(benchmark::State &state) {
    static std::unique_ptr<PathWorld> world = std::make_unique<PathWorld>(
        512, 512, 64, std::vector<Segment>{{170, 0, 170, 480}, {340, 30, 340, 511}},
        crowdSeeds(TilePoint(2, 2, 1, 128, 128), 256));
    runWalkOrdersTick(state, *world, 256);
}
BENCHMARK(WalkOrdersTickLarge)
    ->Name("WalkOrdersTick/512x512x64/256peds")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

} // namespace
