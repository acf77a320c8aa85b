#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <queue>
#include <random>
#include <string>
#include <vector>

#include <malloc.h>
#include <sys/resource.h>
#include <time.h>

#include "kernel/missions/mission.h"
#include "kernel/missions/mission_manager.h"
#include "kernel/peds/action.h"
#include "kernel/peds/ped_instance.h"
#include "kernel/world/door.h"
#include "kernel/world/map.h"
#include "kernel/world/navigation_index.h"
#include "support/hard_maps.h"
#include "support/tile_fixture.h"

namespace {

using cx_knl::FloodNode;
using cx_knl::TilePoint;

constexpr int kFloor = 20; // type 5, flat ground
constexpr int kWall = 23;  // type 10, not standable

struct Segment {
    int x0, y0, x1, y1; // a wall on level 1, both ends included
};

cx_test::FloorPlan planOf(int w, int h, const std::vector<Segment> &walls) {
    cx_test::FloorPlan plan{std::vector<std::string>(static_cast<size_t>(h), std::string(w, '.'))};
    for (const Segment &s : walls) {
        for (int y = s.y0; y <= s.y1; ++y) {
            for (int x = s.x0; x <= s.x1; ++x) {
                plan.rows[static_cast<size_t>(y)][static_cast<size_t>(x)] = 'X';
            }
        }
    }
    return plan;
}

// A floor at level 0 with the plan's blocks as walls on level 1, navigation
// built from the peds placed at `seeds`; the first seed is the walker.
class PathWorld {
  public:
    PathWorld(const cx_test::FloorPlan &plan, int levels, const std::vector<TilePoint> &seeds)
        : PathWorld(
              plan.width(), plan.height(), levels,
              [&plan](int x, int y, int z) {
                  const bool wall = z == 1 && !plan.open(x, y);
                  return z == 0 ? kFloor : wall ? kWall : 0;
              },
              seeds) {}
    // `tileAt(x, y, z)`: kFloor, kWall or 0 for air.
    PathWorld(int w, int h, int levels, const std::function<int(int, int, int)> &tileAt,
              const std::vector<TilePoint> &seeds)
        : tiles_(cx_test::typedTileManager({{kFloor, 5}, {kWall, 10}})) {
        std::vector<cx_eng::Tile *> cells;
        cells.reserve(static_cast<size_t>(w) * h * levels);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                for (int z = 0; z < levels; ++z) {
                    cells.push_back(tiles_->getTile(static_cast<unsigned char>(tileAt(x, y, z))));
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
    PathWorld(int w, int h, int levels, const std::vector<Segment> &walls,
              const std::vector<TilePoint> &seeds)
        : PathWorld(planOf(w, h, walls), levels, seeds) {}

    cx_knl::Mission &mission() { return *mission_; }
    cx_knl::PedInstance &walker() { return *mission_->peds().front(); }
    cx_knl::Map &map() { return *map_; }

    // The walkable cells of level 1, where the peds walk.
    std::vector<TilePoint> walkableCells() const {
        const cx_knl::Grid<FloodNode> &grid = mission_->floodGrid();
        std::vector<TilePoint> cells;
        for (int y = 0; y < grid.height(); ++y) {
            for (int x = 0; x < grid.width(); ++x) {
                if ((grid.at(x, y, 1).flags & FloodNode::kFlagWalkable) != 0) {
                    cells.emplace_back(x, y, 1, 128, 128);
                }
            }
        }
        return cells;
    }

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

// Minor page faults of the process so far: first touches of fresh memory.
long pageFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

struct Route {
    TilePoint from;
    TilePoint to;
};

// Processor time per request of the ped's search and of the textbook A* on
// the same routes, their ratio (above 1: the ped's search is slower), and
// the whole-grid copy that a search would cost if it copied the master grid.
// One iteration asks for every route once.
void runPathFind(benchmark::State &state, PathWorld &world, const std::vector<Route> &routes,
                 bool reachable) {
    cx_knl::PedInstance &ped = world.walker();
    cx_knl::Mission &mission = world.mission();
    PlainAStar astar(mission.floodGrid());
    double points = 0;
    double work = 0; // units of path work: expanded cells, leg cells and points
    for (const Route &r : routes) {
        ped.setPosition(r.from);
        const size_t workBefore = mission.floodSearch().work();
        if (ped.initMovementToDestination(&mission, r.to) != reachable) {
            state.SkipWithError("the search did not give the expected answer");
            return;
        }
        points += static_cast<double>(ped.path().size());
        work += static_cast<double>(mission.floodSearch().work() - workBefore);
        if ((astar.find(r.from, r.to) != 0) != reachable) {
            state.SkipWithError("the plain A* did not give the expected answer");
            return;
        }
    }
    const double began = threadSeconds();
    for (auto _ : state) {
        for (const Route &r : routes) {
            ped.setPosition(r.from);
            benchmark::DoNotOptimize(ped.initMovementToDestination(&mission, r.to));
        }
    }
    const double ours = threadSeconds() - began;
    const double requests =
        static_cast<double>(state.iterations()) * static_cast<double>(routes.size());

    // As many rounds as ours, but no more than about half a second: where
    // ours fails at once the textbook floods the whole region every time.
    // The clock is read between doubling batches, not between rounds.
    const double astarBegan = threadSeconds();
    int64_t astarRounds = 0;
    double theirs = 0;
    for (int64_t batch = 1; astarRounds < state.iterations() && (astarRounds == 0 || theirs < 0.5);
         batch *= 2) {
        const int64_t rounds = std::min(batch, state.iterations() - astarRounds);
        for (int64_t i = 0; i < rounds; ++i) {
            for (const Route &r : routes) {
                benchmark::DoNotOptimize(astar.find(r.from, r.to));
            }
        }
        astarRounds += rounds;
        theirs = threadSeconds() - astarBegan;
    }
    const double theirsPerRequest =
        theirs / static_cast<double>(astarRounds) / static_cast<double>(routes.size());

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

    const auto count = static_cast<double>(routes.size());
    state.counters["us_per_request"] = ours / requests * 1e6;
    state.counters["astar_us_per_request"] = theirsPerRequest * 1e6;
    state.counters["ratio_to_astar"] = ours / requests / theirsPerRequest;
    state.counters["grid_copy_us"] = copySeconds * 1e6;
    state.counters["copy_over_search"] = copySeconds / (ours / requests);
    state.counters["path_points"] = points / count;
    state.counters["path_work"] = work / count;
}

// One request from where the walker stands.
void runPathFind(benchmark::State &state, PathWorld &world, const TilePoint &dest, bool reachable) {
    runPathFind(state, world, {Route{world.walker().position(), dest}}, reachable);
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

// The hard floor plans, each on three levels (floor, plan, air) with the
// walker seeded near the middle.
struct HardKind {
    const char *name;
    cx_test::FloorPlan (*plan)();
};

constexpr HardKind kHardKinds[] = {
    {"rooms-128", [] { return cx_test::roomsWithDoors(128, 32, 1); }},
    {"random20-64", [] { return cx_test::randomObstacles(64, 20, 2); }},
    {"random20-128", [] { return cx_test::randomObstacles(128, 20, 3); }},
    {"maze-81", [] { return cx_test::corridorMaze(81, 4); }},
    {"maze-161", [] { return cx_test::corridorMaze(161, 5); }},
    {"winding-81", [] { return cx_test::windingCorridor(81); }},
    {"winding-161", [] { return cx_test::windingCorridor(161); }},
};

std::unique_ptr<PathWorld> hardWorld(const cx_test::FloorPlan &plan, int peds = 1) {
    const auto [x, y] = plan.openNear(plan.width() / 2, plan.height() / 2);
    return std::make_unique<PathWorld>(
        plan, 3, std::vector<TilePoint>(static_cast<size_t>(peds), TilePoint(x, y, 1, 128, 128)));
}

PathWorld &hardWorld(const HardKind &kind) {
    static std::map<std::string, std::unique_ptr<PathWorld>> worlds;
    std::unique_ptr<PathWorld> &world = worlds[kind.name];
    if (!world) {
        world = hardWorld(kind.plan());
    }
    return *world;
}

// 16 routes between walkable cells: short ones end within 15 tiles of their
// start in x and y, far ones anywhere.
std::vector<Route> randomRoutes(PathWorld &world, bool shortOnes) {
    const std::vector<TilePoint> cells = world.walkableCells();
    std::mt19937 rng(11);
    std::vector<Route> routes;
    while (routes.size() < 16) {
        const TilePoint &from = cells[rng() % cells.size()];
        const TilePoint &to = cells[rng() % cells.size()];
        const bool near = std::abs(from.tx - to.tx) <= 15 && std::abs(from.ty - to.ty) <= 15;
        if ((from.tx != to.tx || from.ty != to.ty) && (near || !shortOnes)) {
            routes.push_back({from, to});
        }
    }
    return routes;
}

const bool kHardPathFindRegistered = [] {
    for (const HardKind &kind : kHardKinds) {
        for (const bool shortOnes : {true, false}) {
            const std::string name =
                std::string("PathFind/") + kind.name + (shortOnes ? "/short" : "/far");
            benchmark::RegisterBenchmark(name.c_str(), [&kind, shortOnes](benchmark::State &state) {
                PathWorld &world = hardWorld(kind);
                runPathFind(state, world, randomRoutes(world, shortOnes), true);
            })->Unit(benchmark::kMicrosecond);
        }
    }
    return true;
}();

constexpr unsigned int kTickMs = 34;
constexpr double kSlowTickSeconds = 0.010;

// The processor time of a mission's ticks: the worst, and how many went
// over 10 ms.
struct TickTimes {
    double worstSeconds = 0;
    int64_t slow = 0;

    // One tick of the mission; what it took.
    double tick(cx_knl::Mission &mission) {
        const double began = threadSeconds();
        mission.handleTick(0, kTickMs);
        const double took = threadSeconds() - began;
        worstSeconds = std::max(worstSeconds, took);
        slow += took > kSlowTickSeconds ? 1 : 0;
        return took;
    }
};

// Whether the ped's order has had its answer: it walks, or its walk has
// ended (arrived, or no way there).
bool orderAnswered(const cx_knl::PedInstance &ped) {
    const cx_knl::MovementAction *action = ped.currentAction();
    return !ped.path().empty() || action == nullptr || action->isFinished();
}

// The world's first `peds` peds as walkers, each with a random walkable
// start and goal, the same for every run.
class WalkCrowd {
  public:
    WalkCrowd(PathWorld &world, int peds)
        : walkers_(world.mission().peds().begin(), world.mission().peds().begin() + peds) {
        const std::vector<TilePoint> walkable = world.walkableCells();
        std::mt19937 rng(7);
        for (int i = 0; i < peds; ++i) {
            starts_.push_back(walkable[rng() % walkable.size()]);
            goals_.push_back(walkable[rng() % walkable.size()]);
        }
        for (cx_knl::PedInstance *ped : walkers_) {
            ped->setSize(32, 32, 96);
            ped->setStartHealth(cx_knl::PedInstance::kAgentMaxHealth);
            ped->setAnimations(1);
        }
    }

    const std::vector<cx_knl::PedInstance *> &walkers() const { return walkers_; }
    // Each walker at its start, ordered to its goal.
    void order() {
        for (size_t i = 0; i < walkers_.size(); ++i) {
            walkers_[i]->setPosition(starts_[i]);
            walkers_[i]->addActionWalk(goals_[i], false);
        }
    }
    bool allAnswered() const {
        return std::all_of(walkers_.begin(), walkers_.end(),
                           [](const cx_knl::PedInstance *p) { return orderAnswered(*p); });
    }
    // Stops every walker; the orders still unanswered.
    int64_t stop() {
        int64_t unanswered = 0;
        for (cx_knl::PedInstance *ped : walkers_) {
            unanswered += orderAnswered(*ped) ? 0 : 1;
            ped->destroyAllActions(true);
            ped->clearDestination();
        }
        return unanswered;
    }

  private:
    std::vector<cx_knl::PedInstance *> walkers_;
    std::vector<TilePoint> starts_;
    std::vector<TilePoint> goals_;
};

// The start of a walk order to each of `peds` peds at once, from random
// walkable cells to random walkable cells (on the small world some shut off
// in the walled room): the first tick, in which every order asks for its
// search, is the timed one; then the mission ticks on until every order
// has its answer. Reported: the first tick, the worst tick of the whole
// start and the ticks over 10 ms, how many walk after the first tick, how
// many ticks and how much game time it took until all did, the processor
// time of the whole start per order, and the page faults in the ticks of the
// process's first start (fresh memory a search grows into).
void runWalkOrdersTick(benchmark::State &state, PathWorld &world, int peds) {
    cx_knl::Mission &mission = world.mission();
    WalkCrowd crowd(world, peds);
    // Past this the start counts as never ending.
    constexpr int kTickLimit = 3000;
    double tickSeconds = 0;
    TickTimes times;
    int64_t walking = 0;
    int64_t ticksToAll = 0;
    int64_t neverAnswered = 0;
    double startSeconds = 0;
    long firstStartFaults = -1;
    for (auto _ : state) {
        state.PauseTiming();
        crowd.order();
        state.ResumeTiming();
        const long faultsBefore = pageFaults();
        const double first = times.tick(mission);
        tickSeconds += first;
        startSeconds += first;
        state.PauseTiming();
        for (cx_knl::PedInstance *ped : crowd.walkers()) {
            walking += ped->path().empty() ? 0 : 1;
        }
        int tick = 1;
        for (; tick < kTickLimit && !crowd.allAnswered(); ++tick) {
            startSeconds += times.tick(mission);
        }
        ticksToAll += tick;
        if (firstStartFaults < 0) {
            firstStartFaults = pageFaults() - faultsBefore;
        }
        neverAnswered += crowd.stop();
        state.ResumeTiming();
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["tick_ms"] = tickSeconds / n * 1e3;
    state.counters["walking_after_tick"] = static_cast<double>(walking) / n;
    state.counters["ticks_to_all_walking"] = static_cast<double>(ticksToAll) / n;
    state.counters["game_ms_to_all_walking"] = static_cast<double>(ticksToAll) / n * kTickMs;
    state.counters["never_walking"] = static_cast<double>(neverAnswered) / n;
    state.counters["worst_tick_ms"] = times.worstSeconds * 1e3;
    state.counters["ticks_over_10ms"] = static_cast<double>(times.slow) / n;
    // All the work of the start, whatever the ticks it is spread over.
    state.counters["start_ms_per_order"] = startSeconds / n / static_cast<double>(peds) * 1e3;
    state.counters["first_start_page_faults"] = static_cast<double>(firstStartFaults);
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

void WalkOrdersTickWinding(benchmark::State &state) {
    static std::unique_ptr<PathWorld> world = hardWorld(cx_test::windingCorridor(161), 24);
    runWalkOrdersTick(state, *world, 24);
}
BENCHMARK(WalkOrdersTickWinding)
    ->Name("WalkOrdersTick/winding-161/24peds")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// Three walls across the map on level 1, at a quarter, half and three
// quarters of its width: the outer two open at their south end, the middle
// one only through a gap of three cells in its middle, which a gate holds.
// `peds` peds are seeded at the north-west corner.
class GateWorld {
  public:
    GateWorld(int side, int levels, int peds) {
        const int wall = side / 2;
        const int gap = side / 2;
        const int outerEnd = side - side / 16;
        world_ = std::make_unique<PathWorld>(
            side, side, levels,
            std::vector<Segment>{{side / 4, 0, side / 4, outerEnd},
                                 {3 * side / 4, 0, 3 * side / 4, outerEnd},
                                 {wall, 0, wall, gap - 2},
                                 {wall, gap + 2, wall, side - 1}},
            crowdSeeds(TilePoint(2, 2, 1, 128, 128), peds));
        cx_knl::Mission &mission = world_->mission();
        auto gate =
            std::make_unique<cx_knl::LargeDoor>(static_cast<uint16_t>(mission.statics().size()),
                                                &world_->map(), cx_knl::LargeDoor::kAnimEW);
        gate->setPosition(TilePoint(wall, gap, 1, 128, 128));
        mission.addStatic(std::move(gate));
        // Built again as a level's navigation is, with the gate blocking its
        // cells from the start; then the bench moves the gate itself: left
        // to the mission, an open gate with no car at it shuts at its next
        // update and crushes whoever stands in it.
        mission.buildNavigationGraph();
        gate_.reset(static_cast<cx_knl::LargeDoor *>(mission.statics().back().release()));
        mission.statics().pop_back();
    }

    PathWorld &world() { return *world_; }
    bool open() const { return gate_->gateState() == cx_knl::Static::kStateDoorsOpen; }
    void toggle() {
        gate_->setStateTo(open() ? cx_knl::Static::kStateDoorsClosed
                                 : cx_knl::Static::kStateDoorsOpen);
    }

  private:
    std::unique_ptr<PathWorld> world_;
    // Freed before the world, whose cells it gives back.
    std::unique_ptr<cx_knl::LargeDoor> gate_;
};

// The start of ~300 walk orders, as in runWalkOrdersTick, while the gate
// shuts or opens every `every` ticks, beginning with a shut, so that the
// labels are loose again and again. Reported: the worst tick and the ticks
// over 10 ms, the ticks until every order has its answer, and, before any
// order, the ticks after the world's first shut until its labels are made
// afresh, with their time and page faults.
void runGateWalkOrders(benchmark::State &state, int side, int levels, int every) {
    constexpr int kPeds = 300;
    GateWorld gated(side, levels, kPeds);
    PathWorld &world = gated.world();
    cx_knl::Mission &mission = world.mission();

    // Memory freed by the builds goes back to the system, as it has by the
    // time a gate first shuts in play.
    malloc_trim(0);
    const long faultsBefore = pageFaults();
    const double shutBegan = threadSeconds();
    gated.toggle();
    gated.toggle();
    int shutTicks = 0;
    while (mission.navigationIndexAsIs().regionsLoose() && shutTicks < 1000) {
        mission.handleTick(0, kTickMs);
        ++shutTicks;
    }
    const double firstShutSeconds = threadSeconds() - shutBegan;
    const long firstShutFaults = pageFaults() - faultsBefore;

    WalkCrowd crowd(world, kPeds);
    constexpr int kTickLimit = 3000;
    TickTimes times;
    int64_t ticksToAll = 0;
    int64_t neverAnswered = 0;
    for (auto _ : state) {
        if (!gated.open()) {
            gated.toggle();
        }
        mission.navigationIndex();
        crowd.order();
        int tick = 0;
        for (; tick < kTickLimit && (tick == 0 || !crowd.allAnswered()); ++tick) {
            if (tick % every == 0) {
                gated.toggle();
            }
            times.tick(mission);
        }
        ticksToAll += tick;
        neverAnswered += crowd.stop();
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["worst_tick_ms"] = times.worstSeconds * 1e3;
    state.counters["ticks_over_10ms"] = static_cast<double>(times.slow) / n;
    state.counters["ticks_to_all_walking"] = static_cast<double>(ticksToAll) / n;
    state.counters["never_walking"] = static_cast<double>(neverAnswered) / n;
    state.counters["first_shut_ticks"] = shutTicks;
    state.counters["first_shut_ms"] = firstShutSeconds * 1e3;
    state.counters["first_shut_page_faults"] = static_cast<double>(firstShutFaults);
}

const bool kGateWalkOrdersRegistered = [] {
    struct Map {
        const char *name;
        int side;
        int levels;
    };
    // A small map, the largest a file may name, and one larger still, whose
    // searches outgrow a tick.
    for (const Map &map :
         {Map{"128x128x13", 128, 13}, Map{"256x256x32", 256, 32}, Map{"512x512x64", 512, 64}}) {
        for (const int every : {1, 2, 8}) {
            const std::string name = std::string("GateWalkOrders/") + map.name + "/shut-every-" +
                                     std::to_string(every) + "/300peds";
            benchmark::RegisterBenchmark(name.c_str(),
                                         [map, every](benchmark::State &state) {
                                             runGateWalkOrders(state, map.side, map.levels, every);
                                         })
                ->Unit(benchmark::kMillisecond)
                ->Iterations(2);
        }
    }
    return true;
}();

// Making the region labels afresh, as after a gate shut, on a copy of the
// world's index: its processor time against the work it reports, so that
// ns_per_unit shows how far the charge strays from the 4 ns a unit that the
// tick's budget assumes; and the page faults and time of the first relabel
// after the build, which a tick would pay.
void runRelabel(benchmark::State &state, PathWorld &world) {
    const cx_knl::Mission &mission = world.mission();
    const cx_knl::Grid<FloodNode> &graph = mission.floodGrid();
    cx_knl::NavigationIndex index;
    index.update(graph, mission.surfaceGrid());
    // Memory freed by the builds goes back to the system, as it has by the
    // time a gate first shuts in play.
    malloc_trim(0);
    const long faultsBefore = pageFaults();
    const double firstBegan = threadSeconds();
    size_t firstWork = 0;
    index.relabel(graph, SIZE_MAX, &firstWork);
    const double firstSeconds = threadSeconds() - firstBegan;
    const long firstFaults = pageFaults() - faultsBefore;
    double seconds = 0;
    double work = 0;
    for (auto _ : state) {
        size_t done = 0;
        const double began = threadSeconds();
        index.relabel(graph, SIZE_MAX, &done);
        seconds += threadSeconds() - began;
        work += static_cast<double>(done);
    }
    const auto walkable = static_cast<double>(
        std::count_if(graph.cells().begin(), graph.cells().end(), [](const FloodNode &n) {
            return (n.flags & FloodNode::kFlagWalkable) != 0;
        }));
    const auto n = static_cast<double>(state.iterations());
    state.counters["relabel_ms"] = seconds / n * 1e3;
    state.counters["work_units"] = work / n;
    state.counters["ns_per_unit"] = seconds / work * 1e9;
    state.counters["walkable_cells"] = walkable;
    state.counters["ns_per_walkable_cell"] = seconds / n / walkable * 1e9;
    state.counters["cells"] = static_cast<double>(graph.size());
    state.counters["first_relabel_ms"] = firstSeconds * 1e3;
    state.counters["first_relabel_page_faults"] = static_cast<double>(firstFaults);
}

struct RelabelKind {
    const char *name;
    int levels;
    cx_test::FloorPlan (*plan)();
};

// Four storeys, floors at levels 0, 8, 16 and 24, each with its own
// scattered walls and a walker to seed it.
std::unique_ptr<PathWorld> storeysWorld() {
    constexpr int kSide = 256;
    constexpr int kStoreys = 4;
    std::vector<cx_test::FloorPlan> plans;
    std::vector<TilePoint> seeds;
    for (int s = 0; s < kStoreys; ++s) {
        plans.push_back(cx_test::randomObstacles(kSide, 20, static_cast<unsigned int>(10 + s)));
        const auto [x, y] = plans.back().openNear(kSide / 2, kSide / 2);
        seeds.emplace_back(x, y, 8 * s + 1, 128, 128);
    }
    return std::make_unique<PathWorld>(
        kSide, kSide, 32,
        [&plans](int x, int y, int z) {
            const int storey = z / 8;
            if (z % 8 == 0) {
                return kFloor;
            }
            return z % 8 == 1 && !plans[static_cast<size_t>(storey)].open(x, y) ? kWall : 0;
        },
        seeds);
}

constexpr RelabelKind kRelabelKinds[] = {
    {"open-256x256x32", 32, [] { return planOf(256, 256, {}); }},
    {"open-256x256x8", 8, [] { return planOf(256, 256, {}); }},
    {"rooms-256x256x32", 32, [] { return cx_test::roomsWithDoors(256, 32, 1); }},
    {"random20-256x256x32", 32, [] { return cx_test::randomObstacles(256, 20, 3); }},
    {"maze-255x255x32", 32, [] { return cx_test::corridorMaze(255, 4); }},
    {"open-128x128x13", 13, [] { return planOf(128, 128, {}); }},
    {"storeys-256x256x32", 32, nullptr},
};

PathWorld &relabelWorld(const RelabelKind &kind) {
    static std::map<std::string, std::unique_ptr<PathWorld>> worlds;
    std::unique_ptr<PathWorld> &world = worlds[kind.name];
    if (!world && kind.plan == nullptr) {
        world = storeysWorld();
    }
    if (!world) {
        const cx_test::FloorPlan plan = kind.plan();
        const auto [x, y] = plan.openNear(1, 1);
        world = std::make_unique<PathWorld>(plan, kind.levels,
                                            std::vector<TilePoint>{TilePoint(x, y, 1, 128, 128)});
    }
    return *world;
}

const bool kRelabelRegistered = [] {
    for (const RelabelKind &kind : kRelabelKinds) {
        benchmark::RegisterBenchmark(
            (std::string("Relabel/") + kind.name).c_str(),
            [&kind](benchmark::State &state) { runRelabel(state, relabelWorld(kind)); })
            ->Unit(benchmark::kMillisecond);
    }
    return true;
}();

} // namespace
