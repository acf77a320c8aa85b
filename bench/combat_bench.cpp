/*
 * Times one mission tick in which 64 uzi shooters each fire at a paired target, with the mission
 * owned by a MissionManager. Before each tick, the loop counts the rounds each gun used in the
 * previous tick, refills it and restores its target's health. It then starts a shoot action if the
 * shooter has none, or else points the running one at the target again. After the run every ped's
 * actions and weapons are removed, because the guns vector, declared after the manager, is
 * destroyed first.
 */
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "kernel/missions/mission.h"
#include "kernel/missions/mission_manager.h"
#include "kernel/peds/ped_instance.h"
#include "kernel/world/map.h"
#include "kernel/world/weapon.h"
#include "kernel/world/weapon_instance.h"
#include "support/floor_map.h"
#include "support/tile_fixture.h"
#include "utils/config_file.h"

namespace {

constexpr int kW = 128;
constexpr int kH = 128;
constexpr int kL = 13;
constexpr int kPeds = 256;
constexpr int kShooters = 64;
// This is the 30 ms frame that frameShare divides the tick time by.
constexpr double kFrameSeconds = 0.030;

// One tick of a mission of 256 peds on a floor of 128 x 128 x 13, 64 of them
// firing bursts of uzis at the others, a few tiles away: aiming, bursts, line
// of fire, hits and recoils. Targets are too tough to die and the guns are
// reloaded, so every tick finds the same fight.
void CombatTick(benchmark::State &state) {
    auto tiles = cx_test::typedTileManager({{20, 5}});
    auto map = cx_test::floorMap(*tiles, kW, kH, kL);
    cx_knl::MissionManager manager(tiles.get());
    cx_knl::Mission *mission = manager.setMission(std::make_unique<cx_knl::Mission>(map.get()));
    mission->setWind(0, 0);

    // The weapon stats come from the weapons table in the source tree, so the benchmark needs that
    // data file.
    ConfigFile table(std::string(CORVEXA_SOURCE_DIR) + "/data/ref/weapons.dat");
    cx_knl::Weapon uzi(cx_knl::Weapon::kWeaponTypeUzi, table);
    std::vector<std::unique_ptr<cx_knl::WeaponInstance>> guns;

    std::mt19937 rng(11);
    // Tiles from 4 to 123 keep x + 3 and y - 3 to y + 3 on the 128-tile floor.
    std::uniform_int_distribution<int> tile(4, kW - 5);
    std::uniform_int_distribution<int> near(-3, 3);
    std::vector<cx_knl::PedInstance *> peds;
    for (int i = 0; i < kPeds; ++i) {
        auto *ped = new cx_knl::PedInstance(static_cast<uint16_t>(i), map.get(),
                                            cx_knl::PedInstance::kPedTypeCivilian, false, 256);
        mission->peds().push_back(ped);
        ped->setSize(32, 32, 256);
        // Each ped gets its own group id, from 10 to 265.
        ped->setGroupId(static_cast<uint32_t>(10 + i));
        ped->setGroupSubId(cx_knl::PedInstance::kPedTypeCivilian);
        ped->setHealth(30000);
        ped->setStartHealth(30000);
        ped->setAnimations(1537);
        peds.push_back(ped);
    }
    // Each shooter stands a few tiles west of its target; the rest are about.
    for (int i = 0; i < kShooters; ++i) {
        const int x = tile(rng);
        const int y = tile(rng);
        // Shooter i stands at (x, y) and target 64 + i at (x + 3, y - 3..y + 3); for example, a
        // shooter at (20, 30) aims at a target between (23, 27) and (23, 33).
        peds[static_cast<size_t>(i)]->setPosition({x, y, 1, 128, 128, 0});
        peds[static_cast<size_t>(kShooters + i)]->setPosition(
            {x + 3, y + near(rng), 1, 128, 128, 0});
    }
    // Peds 128 to 255 stand at random tiles as bystanders.
    for (int i = 2 * kShooters; i < kPeds; ++i) {
        peds[static_cast<size_t>(i)]->setPosition({tile(rng), tile(rng), 1, 128, 128, 0});
    }
    for (int i = 0; i < kShooters; ++i) {
        guns.push_back(cx_knl::WeaponInstance::createInstance(&uzi));
        cx_knl::WeaponInstance *gun = guns.back().get();
        gun->setMap(map.get());
        peds[static_cast<size_t>(i)]->addWeapon(gun);
        gun->setOwner(peds[static_cast<size_t>(i)]);
        peds[static_cast<size_t>(i)]->selectWeapon(gun);
    }
    mission->buildNavigationGraph();

    int64_t bursts = 0;
    int64_t shots = 0;
    for (auto _ : state) {
        for (int i = 0; i < kShooters; ++i) {
            cx_knl::PedInstance *shooter = peds[static_cast<size_t>(i)];
            cx_knl::PedInstance *target = peds[static_cast<size_t>(kShooters + i)];
            cx_knl::WeaponInstance *gun = guns[static_cast<size_t>(i)].get();
            // This is read before the refill, so it counts the rounds fired during the previous
            // tick.
            shots += uzi.ammoCapacity() - gun->ammoRemaining();
            gun->setAmmoRemaining(uzi.ammoCapacity());
            target->setHealth(30000);
            if (shooter->useWeaponAction() == nullptr) {
                cx_knl::WorldPoint aim = target->worldPosition();
                // The aim is raised 64 units above the target's position.
                aim.z += 64;
                bursts += shooter->addActionShootAt(aim) != 0 ? 1 : 0;
            } else {
                shooter->updateShootingTarget(target->worldPosition());
            }
        }
        mission->handleTick(0, 33);
        benchmark::DoNotOptimize(mission->stats().agentsHits);
    }
    state.counters["shotsPerTick"] =
        static_cast<double>(shots) / static_cast<double>(state.iterations());
    state.counters["burstsStartedPerTick"] =
        static_cast<double>(bursts) / static_cast<double>(state.iterations());
    // Time per tick over the frame's 30 ms.
    state.counters["frameShare"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kFrameSeconds,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    // Detaching every gun here leaves no ped holding one when guns is destroyed.
    for (cx_knl::PedInstance *ped : peds) {
        ped->destroyUseWeaponAction();
        ped->destroyAllActions(true);
        while (ped->numWeapons() > 0) {
            ped->removeWeaponAtIndex(0);
        }
    }
}
BENCHMARK(CombatTick)->Unit(benchmark::kMicrosecond);

} // namespace
