#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "kernel/missions/mission.h"
#include "kernel/missions/mission_manager.h"
#include "kernel/peds/ped_instance.h"
#include "kernel/peds/walk_actions.h"
#include "kernel/world/map.h"
#include "support/floor_map.h"
#include "support/tile_fixture.h"

namespace {

constexpr int kW = 128;
constexpr int kH = 128;
constexpr int kL = 13;
constexpr int kFollowers = 30;
constexpr unsigned int kTickMs = 34;

// 30 persuaded followers circling their agent in the middle of a floor of
// 128 x 128 x 13; every follower sets a new path to its orbit point on every
// tick. One iteration runs each follower's queue once.
void Followers(benchmark::State &state) {
    auto tiles = cx_test::typedTileManager({{20, 5}});
    auto map = cx_test::floorMap(*tiles, kW, kH, kL);
    cx_knl::MissionManager manager(tiles.get());
    cx_knl::Mission *mission = manager.setMission(std::make_unique<cx_knl::Mission>(map.get()));

    auto *agent =
        new cx_knl::PedInstance(0, map.get(), cx_knl::PedInstance::kPedTypeAgent, true, 256);
    mission->peds().push_back(agent);
    agent->setPosition({64, 64, 1, 128, 128, 0});
    agent->setHealth(cx_knl::PedInstance::kAgentMaxHealth);
    std::vector<cx_knl::PedInstance *> followers;
    for (int i = 1; i <= kFollowers; ++i) {
        auto *ped = new cx_knl::PedInstance(static_cast<uint16_t>(i), map.get(),
                                            cx_knl::PedInstance::kPedTypeCivilian, false, 256);
        mission->peds().push_back(ped);
        ped->setPosition({60 + i % 8, 60 + i / 8, 1, 128, 128, 0});
        ped->setHealth(cx_knl::PedInstance::kAgentMaxHealth);
        ped->setPersuader(agent);
        ped->setPersuaded(true);
        followers.push_back(ped);
    }
    mission->buildNavigationGraph();
    for (cx_knl::PedInstance *p : followers) {
        p->addActionFollowPed(agent);
    }

    // With an argument of 1 the agent walks to and fro over eight tiles at
    // 9 units a tick, so the followers also path after it across tiles.
    const bool agentWalks = state.range(0) != 0;
    const int home = 60 * 256;
    int step = 0;
    uint64_t withPath = 0;
    for (auto _ : state) {
        if (agentWalks) {
            step = (step + 9) % (2 * 8 * 256);
            const int x = home + (step < 8 * 256 ? step : 2 * 8 * 256 - step);
            agent->setPosition({x / 256, 64, 1, x % 256, 128, 0});
        }
        for (cx_knl::PedInstance *p : followers) {
            p->executeAction(kTickMs, mission);
            withPath += p->path().empty() ? 0 : 1;
        }
    }
    // Shows that the followers really walk to their orbit points.
    state.counters["walkingPerTick"] =
        static_cast<double>(withPath) / static_cast<double>(state.iterations());
    state.counters["pathsPerSecond"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * kFollowers, benchmark::Counter::kIsRate);
}
BENCHMARK(Followers)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace
