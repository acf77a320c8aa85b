/*
 * Times two jobs: refilling a spatial grid with moving boxes, and testing line segments for
 * blockers. DynamicGrid moves 320 crates each tick and refills one SpatialGrid, either by clearing
 * it or by resetting it. LineOfFire builds a Scene of a floor map, a mission and 1200 crates in
 * its static grid, then asks the mission whether each of 1000 lines is blocked.
 * LineOfFireEveryObject runs the same lines against every crate as a baseline. Fixed seeds give
 * every run the same layout.
 */
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "kernel/missions/mission.h"
#include "kernel/peds/ped_instance.h"
#include "kernel/world/map.h"
#include "kernel/world/shootable_movable_map_object.h"
#include "kernel/world/spatial_grid.h"
#include "support/floor_map.h"
#include "support/tile_fixture.h"

namespace {

// The map is 128 x 128 tiles on 13 levels; world coordinates use 256 units per tile, so x and y
// span 0 to 32767.
constexpr int kW = 128;
constexpr int kH = 128;
constexpr int kL = 13;

class Crate : public cx_knl::ShootableMovableMapObject {
  public:
    explicit Crate(const cx_knl::WorldPoint &w)
        : ShootableMovableMapObject(1, nullptr, kNatureStatic, 256) {
        setPosition(cx_knl::TilePoint(w));
        setSize(64, 64, 96);
        setHealth(10);
    }
    // Drawing and movement do nothing and doMove reports no move, so a crate changes place only
    // through setPosition.
    void draw(const cx_eng::Point2D &) override {}
    bool initMovementToDestination(cx_knl::Mission *, const cx_knl::TilePoint &) override {
        return false;
    }
    bool doMove(unsigned int) override { return false; }
};

// 256 pedestrians and 64 cars (boxes of 256 x 256 x 192, nine cells on two
// levels each) on a drive across the map. Range(0) 1 clears last tick's
// cells, 0 resets the whole grid.
void DynamicGrid(benchmark::State &state) {
    const bool clearOnly = state.range(0) == 1;
    // The fixed seed gives both arguments the same starting layout, so clear and reset are
    // compared on identical work.
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> xy(0, kW * 256 - 1);
    std::vector<std::unique_ptr<Crate>> peds;
    // The first 256 objects get pedestrian boxes of 32 x 32 x 96; the last 64 are resized to the
    // car box.
    for (int i = 0; i < 256; ++i) {
        peds.push_back(std::make_unique<Crate>(cx_knl::WorldPoint(xy(rng), xy(rng), 128)));
        peds.back()->setSize(32, 32, 96);
    }
    for (int i = 0; i < 64; ++i) {
        peds.push_back(std::make_unique<Crate>(cx_knl::WorldPoint(xy(rng), xy(rng), 128)));
        peds.back()->setSize(256, 256, 192);
    }
    cx_knl::SpatialGrid grid(kW, kH, kL);
    int tick = 0;
    for (auto _ : state) {
        for (auto &p : peds) {
            cx_knl::WorldPoint w = p->worldPosition();
            // Each tick x advances by 3 to 7 units and wraps at the map edge: at tick 2, x = 32766
            // becomes (32766 + 5) % 32768 = 3.
            w.x = (w.x + 3 + tick % 5) % (kW * 256);
            p->setPosition(cx_knl::TilePoint(w));
        }
        if (clearOnly) {
            grid.clear();
        } else {
            grid.reset(kW, kH, kL);
        }
        // Insertion starts only after every object has moved, so the grid holds this tick's
        // positions.
        for (auto &p : peds) {
            grid.insert(p.get());
        }
        // usedCells is passed to DoNotOptimize so the filling work cannot be optimised away.
        benchmark::DoNotOptimize(grid.usedCells());
        ++tick;
    }
}
BENCHMARK(DynamicGrid)->Arg(1)->Arg(0)->ArgName("clearOnly")->Unit(benchmark::kMicrosecond);

struct Line {
    cx_knl::WorldPoint from;
    cx_knl::WorldPoint to;
};

// A ground floor under open air, 1200 crates filed in the static grid and
// 1000 lines of 256 to 4000 units above the floor.
struct Scene {
    // Members are built in declaration order: the tile manager exists before floorMap reads it,
    // and the mission, which is given map.get(), is destroyed before the map.
    Scene() : tiles(cx_test::typedTileManager({{20, 5}})) {
        map = cx_test::floorMap(*tiles, kW, kH, kL);
        mission = std::make_unique<cx_knl::Mission>(map.get());
        mission->buildNavigationGraph();
        // The crates are filed after the grids are reset.
        mission->resetSpatialGrids();
        std::mt19937 rng(11);
        // Start points stay at least one tile inside the map: x and y run from 256 to 127 * 256 -
        // 1 = 32511.
        std::uniform_int_distribution<int> xy(256, (kW - 1) * 256 - 1);
        std::uniform_int_distribution<int> z(128, 128 * 4);
        for (int i = 0; i < 1200; ++i) {
            crates.push_back(std::make_unique<Crate>(cx_knl::WorldPoint(xy(rng), xy(rng), z(rng))));
            // Crates go only into the static grid.
            mission->insertIntoSpatialGrid(mission->staticSpatialGrid(), crates.back().get());
        }
        std::uniform_real_distribution<double> len(256, 4000);
        std::uniform_real_distribution<double> angle(0, 2 * 3.14159265358979);
        // An end point off the map discards the line and a new one is drawn, so exactly 1000 lines
        // are kept. For example, a.x = 300, l = 1000 and t = pi give b.x = -700, which is
        // rejected.
        while (lines.size() < 1000) {
            const cx_knl::WorldPoint a(xy(rng), xy(rng), z(rng));
            const double l = len(rng);
            const double t = angle(rng);
            // The casts truncate toward zero. The end point's height is drawn on its own, so lines
            // also climb or fall.
            const cx_knl::WorldPoint b(a.x + static_cast<int>(l * std::cos(t)),
                                       a.y + static_cast<int>(l * std::sin(t)), z(rng));
            if (b.x >= 0 && b.y >= 0 && b.x < kW * 256 && b.y < kH * 256) {
                lines.push_back({a, b});
            }
        }
    }
    std::unique_ptr<cx_eng::TileManager> tiles;
    std::unique_ptr<cx_knl::Map> map;
    std::unique_ptr<cx_knl::Mission> mission;
    std::vector<std::unique_ptr<Crate>> crates;
    std::vector<Line> lines;
};

void LineOfFire(benchmark::State &state) {
    // The scene is built before the timed loop, so only the checks are measured.
    Scene s;
    for (auto _ : state) {
        for (const Line &l : s.lines) {
            // checkBlockedByObject takes non-const pointers, so each call gets fresh copies and
            // the stored line is reused unchanged.
            cx_knl::WorldPoint a = l.from;
            cx_knl::WorldPoint b = l.to;
            double d = std::hypot(b.x - a.x, b.y - a.y, b.z - a.z);
            benchmark::DoNotOptimize(s.mission->checkBlockedByObject(&a, &b, &d, nullptr));
        }
    }
    // kIsRate divides the count by elapsed time, giving lines tested per second: 1000 times the
    // iteration count.
    state.counters["lines/s"] = benchmark::Counter(
        static_cast<double>(s.lines.size() * state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(LineOfFire)->Unit(benchmark::kMillisecond);

// The same lines tested against every crate's box: what the grid saves.
void LineOfFireEveryObject(benchmark::State &state) {
    Scene s;
    for (auto _ : state) {
        for (const Line &l : s.lines) {
            // Each line's horizontal length is drawn from at least 256 units, so d is never zero
            // and the division below is defined.
            const double d = std::hypot(l.to.x - l.from.x, l.to.y - l.from.y, l.to.z - l.from.z);
            double inc[3] = {(l.to.x - l.from.x) / d, (l.to.y - l.from.y) / d,
                             (l.to.z - l.from.z) / d};
            const Crate *hit = nullptr;
            double best = d;
            for (const auto &c : s.crates) {
                // Fresh copies are made for every crate, because isBlocker takes pointers and a is
                // read back afterwards.
                cx_knl::WorldPoint a = l.from;
                cx_knl::WorldPoint b = l.to;
                if (c->isBlocker(&a, &b, inc)) {
                    // After a hit, a is taken as the contact point, and its distance from the
                    // line's start ranks the crates.
                    const double e = std::hypot(a.x - l.from.x, a.y - l.from.y, a.z - l.from.z);
                    // best starts at the line's length, so only hits within the segment count. The
                    // strict comparison keeps the earlier crate on a tie.
                    if (e < best) {
                        best = e;
                        hit = c.get();
                    }
                }
            }
            benchmark::DoNotOptimize(hit);
        }
    }
    state.counters["lines/s"] = benchmark::Counter(
        static_cast<double>(s.lines.size() * state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(LineOfFireEveryObject)->Unit(benchmark::kMillisecond);

} // namespace
