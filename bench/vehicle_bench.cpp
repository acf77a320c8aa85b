#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

#include "kernel/missions/mission.h"
#include "kernel/peds/ped_instance.h"
#include "kernel/world/map.h"
#include "kernel/world/static.h"
#include "kernel/world/vehicle.h"
#include "support/floor_map.h"
#include "support/static_record_writer.h"
#include "support/tile_fixture.h"

namespace {

constexpr int kW = 128;
constexpr int kH = 128;
constexpr int kL = 13;
constexpr int kCars = 64;
constexpr int kPeds = 256;
constexpr int kStatics = 400;
constexpr int kDoors = 40;
constexpr int kGates = 4;
constexpr unsigned int kTickMs = 34;

// Each car drives its own row back and forth, 100 tiles each way.
void giveRoute(cx_knl::GenericCar &car, bool east) {
    const int row = car.tileY();
    const int x = east ? 120 : 8;
    car.path().assign({cx_knl::TilePoint(x, row, 1, 128, east ? 32 : 200)});
}

// One mission tick of 64 cars driving among 256 idle pedestrians and 400
// statics (40 doors and 4 gates among them) on a floor of 128 x 128 x 13: the
// cars ramp, steer, look for blockers and run over whoever is in reach; the
// peds, statics and the dynamic grid take their usual share.
void VehicleTick(benchmark::State &state) {
    auto tiles = cx_test::typedTileManager({{20, 5}});
    auto map = cx_test::floorMap(*tiles, kW, kH, kL);
    auto mission = std::make_unique<cx_knl::Mission>(map.get());

    std::mt19937 rng(9);
    std::uniform_int_distribution<int> tile(1, kW - 2);
    std::uniform_int_distribution<int> offset(0, 255);
    for (int i = 0; i < kPeds; ++i) {
        auto *ped = new cx_knl::PedInstance(static_cast<uint16_t>(i), map.get(),
                                            cx_knl::PedInstance::kPedTypeCivilian, false, 256);
        mission->peds().push_back(ped);
        ped->setPosition({tile(rng), tile(rng), 1, offset(rng), offset(rng), 0});
        ped->setSize(32, 32, 96);
        ped->setHealth(cx_knl::PedInstance::kAgentMaxHealth);
        ped->setStartHealth(cx_knl::PedInstance::kAgentMaxHealth);
    }
    // Plain objects and trees, then doors and gates.
    const uint8_t kinds[] = {1, 22, 25, 26};
    for (int i = 0; i < kStatics; ++i) {
        cx_test::StaticRecord r;
        r.subtype = i < kGates ? 38 : i < kGates + kDoors ? 12 : kinds[i % 4];
        r.pos = cx_knl::TilePoint(tile(rng), tile(rng), 1);
        r.firstAnim = 100;
        r.currentAnim = 100;
        mission->addStatic(cx_knl::Static::loadInstance(cx_test::writeStaticRecord(r),
                                                        static_cast<uint16_t>(i), map.get()));
    }
    std::vector<cx_knl::GenericCar *> cars;
    for (int i = 0; i < kCars; ++i) {
        const cx_knl::TilePoint at(8 + (i % 2) * 112, 2 + 2 * (i % 60), 1, 128, 128);
        cars.push_back(static_cast<cx_knl::GenericCar *>(mission->spawnVehicle(
            cx_knl::Vehicle::kVehicleTypeRegularCar, at, i % 2 == 0 ? 64 : 192, 0)));
        giveRoute(*cars.back(), i % 2 == 0);
    }
    mission->buildNavigationGraph();

    for (auto _ : state) {
        mission->handleTick(0, kTickMs);
        for (cx_knl::GenericCar *car : cars) {
            if (car->path().empty()) {
                car->unblockPath();
                giveRoute(*car, car->tileX() < kW / 2);
            }
        }
        benchmark::DoNotOptimize(mission->dynamicSpatialGrid().usedCells());
    }
    int moving = 0;
    for (const cx_knl::GenericCar *car : cars) {
        moving += car->speed() != 0 ? 1 : 0;
    }
    state.counters["carsMoving"] = moving;
}
BENCHMARK(VehicleTick)->Unit(benchmark::kMicrosecond);

} // namespace
