#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

#include "kernel/missions/mission.h"
#include "kernel/missions/mission_manager.h"
#include "kernel/peds/behaviour.h"
#include "kernel/peds/ped_instance.h"
#include "kernel/world/map.h"
#include "support/floor_map.h"
#include "support/tile_fixture.h"

namespace {

constexpr int kW = 128;
constexpr int kH = 128;
constexpr int kL = 13;
constexpr int kPeds = 256;
constexpr double kFrameSeconds = 0.030;

// Stands for the conduct an idle ped will have: it looks at the clock and
// does nothing.
class IdleComponent : public cx_knl::BehaviourComponent {
  public:
    void execute(const cx_knl::Behaviour::BehaviourParam &param) override {
        benchmark::DoNotOptimize(idleMs_ += param.elapsed);
        ++calls;
    }
    void handleBehaviourEvent(const cx_knl::Behaviour::BehaviourEvent &) override {}

    static inline uint64_t calls = 0;

  private:
    uint32_t idleMs_ = 0;
};

// One tick of a mission whose 256 pedestrians stand idle on a floor of
// 128 x 128 x 13: each runs its behaviour, its empty action queue and its
// animation, and the dynamic grid is refiled from scratch. With the argument
// 1 another 256 peds walk: each one that arrives is sent to a new random
// point, so their path searches count too.
void MissionTickPeds(benchmark::State &state) {
    const bool walkers = state.range(0) != 0;
    auto tiles = cx_test::typedTileManager({{20, 5}});
    auto map = cx_test::floorMap(*tiles, kW, kH, kL);
    // The peds look the mission up through its manager.
    cx_knl::MissionManager manager(tiles.get());
    cx_knl::Mission *mission = manager.setMission(std::make_unique<cx_knl::Mission>(map.get()));

    std::mt19937 rng(5);
    std::uniform_int_distribution<int> tile(1, kW - 2);
    std::uniform_int_distribution<int> offset(0, 255);
    const cx_knl::PedInstance::PedType types[] = {
        cx_knl::PedInstance::kPedTypeCivilian, cx_knl::PedInstance::kPedTypePolice,
        cx_knl::PedInstance::kPedTypeGuard, cx_knl::PedInstance::kPedTypeCriminal};
    auto addPed = [&](int id, cx_knl::PedInstance::PedType type) {
        auto *ped = new cx_knl::PedInstance(static_cast<uint16_t>(id), map.get(), type, false, 256);
        mission->peds().push_back(ped);
        ped->setPosition({tile(rng), tile(rng), 1, offset(rng), offset(rng), 0});
        ped->setSize(32, 32, 96);
        ped->setHealth(cx_knl::PedInstance::kAgentMaxHealth);
        ped->setStartHealth(cx_knl::PedInstance::kAgentMaxHealth);
        ped->setAnimations(1);
        return ped;
    };
    for (int i = 0; i < kPeds; ++i) {
        addPed(i, types[i % 4])->behaviour().addComponent(std::make_unique<IdleComponent>());
    }
    std::vector<cx_knl::PedInstance *> walking;
    for (int i = 0; walkers && i < kPeds; ++i) {
        walking.push_back(addPed(kPeds + i, cx_knl::PedInstance::kPedTypeCivilian));
    }
    mission->buildNavigationGraph();

    IdleComponent::calls = 0;
    int64_t orders = 0;
    for (auto _ : state) {
        for (cx_knl::PedInstance *ped : walking) {
            if (ped->currentAction() == nullptr) {
                ped->addActionWalk({tile(rng), tile(rng), 1, 128, 128, 0}, false);
                ++orders;
            }
        }
        mission->handleTick(0, 34);
        benchmark::DoNotOptimize(mission->dynamicSpatialGrid().usedCells());
    }
    // Shows that every ped's behaviour ran on every tick.
    state.counters["behavioursPerTick"] =
        static_cast<double>(IdleComponent::calls) / static_cast<double>(state.iterations());
    state.counters["walkOrdersPerTick"] =
        static_cast<double>(orders) / static_cast<double>(state.iterations());
    // Time per tick over the frame's 30 ms.
    state.counters["frameShare"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kFrameSeconds,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(MissionTickPeds)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace
