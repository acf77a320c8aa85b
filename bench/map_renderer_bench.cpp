#include <benchmark/benchmark.h>

#include <memory>

#include "game/map_renderer.h"
#include "game/squad_selection.h"
#include "kernel/missions/mission.h"
#include "kernel/world/squad.h"
#include "support/crowded_floor.h"
#include "support/fake_system.h"

namespace {

constexpr int kW = 128;
constexpr int kH = 128;
constexpr int kL = 13;
constexpr int kPeds = 256;
constexpr double kFrameSeconds = 0.030;

// One frame of the map view on a 128 x 128 x 13 floor with 256 peds
// standing around the view's centre, on the recording System, so only our
// own code counts: the draw lists, the plane walk and the culling. With the
// argument 1 a mission tick comes before each render.
void BM_MapRendererFrame(benchmark::State &state) {
    const bool tick = state.range(0) != 0;
    cx_test::FakeSystem system;
    cx_test::CrowdedFloor scene(kW, kH, kL, kPeds);
    cx_knl::Mission *mission = scene.mission;

    SquadSelection selection;
    selection.setSquad(mission->getSquad());
    MapRenderer renderer;
    renderer.init(mission, &selection);
    for (auto _ : state) {
        if (tick) {
            mission->handleTick(0, 34);
        }
        renderer.render();
        system.clearDrawCalls();
    }
    state.counters["poolRecords"] = static_cast<double>(renderer.pool().created());
    // Time per frame over the frame's 30 ms.
    state.counters["frameShare"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kFrameSeconds,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_MapRendererFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
