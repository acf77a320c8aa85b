#include <benchmark/benchmark.h>

#include <memory>
#include <random>

#include "game/map_renderer.h"
#include "game/squad_selection.h"
#include "kernel/missions/mission.h"
#include "kernel/missions/mission_manager.h"
#include "kernel/peds/ped_instance.h"
#include "kernel/world/map.h"
#include "kernel/world/squad.h"
#include "support/fake_system.h"
#include "support/floor_map.h"
#include "support/tile_fixture.h"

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
    auto tiles = cx_test::typedTileManager({{20, 5}});
    auto map = cx_test::floorMap(*tiles, kW, kH, kL);
    cx_knl::MissionManager manager(tiles.get());
    cx_knl::Mission *mission = manager.setMission(std::make_unique<cx_knl::Mission>(map.get()));

    std::mt19937 rng(7);
    std::uniform_int_distribution<int> tile(52, 76);
    std::uniform_int_distribution<int> offset(0, 255);
    for (int i = 0; i < kPeds; ++i) {
        auto *ped = new cx_knl::PedInstance(static_cast<uint16_t>(i), map.get(),
                                            cx_knl::PedInstance::kPedTypeCivilian, false, 256);
        mission->peds().push_back(ped);
        ped->setPosition({tile(rng), tile(rng), 1, offset(rng), offset(rng), 0});
        ped->setHealth(cx_knl::PedInstance::kAgentMaxHealth);
        ped->setAnimations(1);
    }
    mission->getSquad()->setMember(0, mission->peds().front());
    mission->peds().front()->setPosition({64, 64, 1, 128, 128, 0});
    mission->buildNavigationGraph();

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
