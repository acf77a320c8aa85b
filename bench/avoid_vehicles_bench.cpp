#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

#include "kernel/missions/mission.h"
#include "kernel/peds/ped_instance.h"
#include "kernel/world/map.h"
#include "kernel/world/vehicle.h"
#include "support/floor_map.h"
#include "support/tile_fixture.h"

namespace {

constexpr int kW = 32;
constexpr int kH = 32;
constexpr int kL = 3;
constexpr int kPeds = 256;
constexpr int kCars = 64;
constexpr unsigned kTickMs = 34;

// Every ped of a street of 32 x 32 tiles checks 64 moving cars, as one tick
// of the peds' updates does; a crowded street, so many peds are in some
// car's way and step aside. The peds go back to their places after each
// tick so that every tick sees the same street.
void AvoidVehicles(benchmark::State &state) {
    auto tiles = cx_test::typedTileManager({{20, 5}});
    auto map = cx_test::floorMap(*tiles, kW, kH, kL);
    cx_knl::Mission mission(map.get());

    std::mt19937 rng(11);
    std::uniform_int_distribution<int> tile(1, kW - 2);
    std::uniform_int_distribution<int> offset(0, 255);
    std::uniform_int_distribution<int> direction(0, 255);
    for (int i = 0; i < kCars; ++i) {
        cx_knl::Vehicle *car =
            mission.spawnVehicle(cx_knl::Vehicle::kVehicleTypeRegularCar,
                                 {tile(rng), tile(rng), 1, offset(rng), offset(rng), 0},
                                 static_cast<uint8_t>(direction(rng)), 0);
        car->setSpeed(300);
    }
    std::vector<cx_knl::TilePoint> places;
    for (int i = 0; i < kPeds; ++i) {
        auto *ped = new cx_knl::PedInstance(static_cast<uint16_t>(i), map.get(),
                                            cx_knl::PedInstance::kPedTypeCivilian, false, 256);
        mission.peds().push_back(ped);
        places.push_back({tile(rng), tile(rng), 1, offset(rng), offset(rng), 0});
        ped->setPosition(places.back());
        ped->setHealth(cx_knl::PedInstance::kAgentMaxHealth);
    }
    mission.buildNavigationGraph();

    int64_t steps = 0;
    for (auto _ : state) {
        for (cx_knl::PedInstance *ped : mission.peds()) {
            steps += ped->checkAndAvoidMovingVehicles(&mission, kTickMs) ? 1 : 0;
        }
        // Far cheaper than the checks; pausing the clock would cost more.
        for (size_t i = 0; i < places.size(); ++i) {
            mission.peds()[i]->setPosition(places[i]);
        }
    }
    state.SetItemsProcessed(state.iterations() * kPeds);
    state.counters["steppedAside"] =
        benchmark::Counter(static_cast<double>(steps) / static_cast<double>(state.iterations()));
}
BENCHMARK(AvoidVehicles);

} // namespace
