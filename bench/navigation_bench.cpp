/*
 * Times building a mission's navigation graph on a generated layered map whose width, height and
 * level count come from the benchmark arguments. Each iteration rebuilds the graph from the same
 * tiles and seeded ped, and counters report cells processed per second and a per-cell memory
 * figure.
 */
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "kernel/missions/mission.h"
#include "kernel/peds/ped_instance.h"
#include "kernel/world/map.h"
#include "support/tile_fixture.h"

namespace {

// A town-like map: a ground floor, blocks of walls with doorways on level 1,
// ramps rising east up to a roof floor on level 2, and empty air above.
void NavigationBuild(benchmark::State &state) {
    const int w = static_cast<int>(state.range(0));
    const int h = static_cast<int>(state.range(1));
    const int levels = static_cast<int>(state.range(2));
    auto tiles = cx_test::typedTileManager({{20, 5}, {22, 12}, {26, 3}});
    std::vector<cx_eng::Tile *> cells;
    cells.reserve(static_cast<size_t>(w) * h * levels);
    // Cells are pushed with z varying fastest, then x, then y, and setTiles receives them in that
    // order.
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            for (int z = 0; z < levels; ++z) {
                int id = 0;
                if (z == 0) {
                    id = 20;
                } else if (z == 1 && x % 16 == 0 && y % 8 != 0) {
                    id = 22;
                } else if (z == 1 && x % 16 == 8 && y % 16 < 4) {
                    id = 26;
                } else if (z == 1 && x % 16 > 8 && x % 16 < 14 && y % 16 < 4) {
                    id = 20;
                }
                cells.push_back(tiles->getTile(static_cast<unsigned char>(id)));
            }
        }
    }
    cx_knl::Map map(tiles.get(), 1);
    map.setTiles(w, h, levels, cells.data());
    cx_knl::Mission mission(&map);
    cx_knl::PedInstance ped(1, &map, cx_knl::PedInstance::kPedTypeCivilian, false, 256);
    ped.setTileX(1);
    ped.setTileY(1);
    ped.setTileZ(1);
    ped.setHealth(10);
    mission.peds().push_back(&ped);

    for (auto _ : state) {
        mission.buildNavigationGraph();
        benchmark::DoNotOptimize(mission.floodGrid().cells().data());
    }
    // The ped is a local, so clearing the list leaves the mission holding no pointer to it.
    mission.peds().clear();
    // For 128 x 128 x 13 this is 212,992 cells per build.
    const double n = static_cast<double>(w) * h * levels;
    state.counters["cells/s"] = benchmark::Counter(n * static_cast<double>(state.iterations()),
                                                   benchmark::Counter::kIsRate);
    // One SurfaceType and two FloodNodes per cell, taken from the types' sizes rather than from
    // measured memory.
    state.counters["bytes/cell"] =
        static_cast<double>(sizeof(cx_knl::SurfaceType) + 2 * sizeof(cx_knl::FloodNode));
}

BENCHMARK(NavigationBuild)
    ->Args({128, 128, 13})
    ->Args({512, 512, 64})
    ->Unit(benchmark::kMillisecond);

} // namespace
