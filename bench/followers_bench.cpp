#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include <time.h>

#include "kernel/missions/mission.h"
#include "kernel/missions/mission_manager.h"
#include "kernel/peds/action.h"
#include "kernel/peds/ped_instance.h"
#include "kernel/peds/walk_actions.h"
#include "kernel/world/map.h"
#include "support/floor_map.h"
#include "support/hard_maps.h"
#include "support/scene.h"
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

double threadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

constexpr int kWindingSide = 81;
constexpr size_t kWindingFollowers = 32;
constexpr int kWindingTicks = 300;

// An agent walking from the middle of the one corridor that winds through a
// whole 81 x 81 plan to its far end, for 300 mission ticks, with 32 persuaded
// followers. With an argument of 0 they stood within 8 tiles of it, which on
// this plan is up to four turns of the corridor away; with 1 anywhere on the
// plan, as followers left far behind are. Reported: the mean and the worst
// tick, how many ticks went over 10 ms, and what the run saw: the tiles the
// agent covered, how far along the corridor its followers were behind at the
// end and how many still followed.
void FollowersWinding(benchmark::State &state) {
    double worstTick = 0;
    double ticksTotal = 0;
    int64_t slowTicks = 0;
    double agentTiles = 0;
    double meanBehind = 0;
    double farthestBehind = 0;
    int64_t following = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const cx_test::FloorPlan plan = cx_test::windingCorridor(kWindingSide);
        cx_test::Scene scene(plan.asciiMap());
        const auto [sx, sy] = plan.openNear(kWindingSide / 2, kWindingSide / 2);
        const cx_knl::TilePoint start(sx, sy, 1, 128, 128);
        cx_knl::PedInstance *agent =
            scene.addPed(cx_knl::PedInstance::kPedTypeAgent, start, true, 1);
        std::mt19937 rng(5);
        std::vector<cx_knl::PedInstance *> followers;
        const int spread = state.range(0) == 0 ? 8 : kWindingSide / 2;
        while (followers.size() < kWindingFollowers) {
            const int x = start.tx - spread + static_cast<int>(rng() % (2 * spread + 1));
            const int y = start.ty - spread + static_cast<int>(rng() % (2 * spread + 1));
            if (!plan.open(x, y) || (x == start.tx && y == start.ty)) {
                continue;
            }
            cx_knl::PedInstance *ped = scene.addPed(cx_knl::PedInstance::kPedTypeCivilian,
                                                    {x, y, 1, 128, 128, 0}, false, 1);
            ped->setPersuader(agent);
            ped->setPersuaded(true);
            followers.push_back(ped);
        }
        if (!scene.buildNavigation()) {
            state.SkipWithError("no navigation on the winding plan");
            return;
        }
        for (cx_knl::PedInstance *ped : followers) {
            ped->addActionFollowPed(agent);
        }
        // The corridor's far end: the bottom row is walked west.
        agent->addActionWalk({1, kWindingSide - 2, 1, 128, 128, 0}, false);
        cx_knl::Mission &mission = scene.mission();
        state.ResumeTiming();
        for (int tick = 0; tick < kWindingTicks; ++tick) {
            const double began = threadSeconds();
            mission.handleTick(0, kTickMs);
            const double took = threadSeconds() - began;
            ticksTotal += took;
            worstTick = std::max(worstTick, took);
            slowTicks += took > 0.010 ? 1 : 0;
        }
        state.PauseTiming();
        // Along the corridor: two rows a turn, each of the side's width.
        const auto along = [](int x, int y) {
            const int row = y / 2;
            return row * kWindingSide + (row % 2 == 0 ? x : kWindingSide - x);
        };
        const int agentAlong = along(agent->tileX(), agent->tileY());
        agentTiles += agentAlong - along(start.tx, start.ty);
        for (const cx_knl::PedInstance *ped : followers) {
            const cx_knl::MovementAction *action = ped->currentAction();
            following += action != nullptr && !action->isFinished() &&
                                 action->type() == cx_knl::Action::kActTypeFollow
                             ? 1
                             : 0;
            const double behind = agentAlong - along(ped->tileX(), ped->tileY());
            meanBehind += behind / static_cast<double>(kWindingFollowers);
            farthestBehind = std::max(farthestBehind, behind);
        }
        state.ResumeTiming();
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["tick_ms"] = ticksTotal / n / kWindingTicks * 1e3;
    state.counters["worst_tick_ms"] = worstTick * 1e3;
    state.counters["ticks_over_10ms"] = static_cast<double>(slowTicks) / n;
    state.counters["agent_tiles"] = agentTiles / n;
    state.counters["followers_behind_tiles"] = meanBehind / n;
    state.counters["farthest_behind_tiles"] = farthestBehind;
    state.counters["following_at_end"] = static_cast<double>(following) / n;
}
BENCHMARK(FollowersWinding)
    ->Name("Followers/winding-81/32followers")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

} // namespace
