#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "kernel/missions/mission.h"
#include "kernel/peds/agent_behaviours.h"
#include "kernel/peds/behaviour.h"
#include "kernel/peds/city_behaviours.h"
#include "kernel/peds/ped_instance.h"
#include "kernel/peds/police_behaviour.h"
#include "kernel/world/weapon.h"
#include "support/armed_peds.h"
#include "support/ascii_map.h"
#include "support/scene.h"
#include "support/synthetic_animations.h"

namespace {

constexpr int kW = 128;
constexpr int kH = 128;
constexpr int kL = 13;
constexpr int kCivilians = 200;
constexpr int kPolice = 30;
constexpr int kCriminals = 20;
constexpr int kAgents = 6;
constexpr int kArmed = 20;
constexpr unsigned int kTickMs = 34;
constexpr int kIdleTicks = 200;
constexpr int kWarmUpTicks = 100;

// A floor of 128 x 128 under twelve empty levels.
cx_test::AsciiMap floorMap() {
    cx_test::AsciiMap::Levels levels(kL, std::vector<std::string>(kH, std::string(kW, '.')));
    levels[0] = std::vector<std::string>(kH, std::string(kW, '#'));
    return cx_test::AsciiMap(levels);
}

// The city of the benchmark: 200 civilians, 30 police, 20 criminals and 6 of
// our agents scattered over the floor; with `conduct` each has the behaviour
// the character catalogue gives its kind, else none (the idle tick).
class City {
  public:
    explicit City(bool conduct) : scene(floorMap()), armedPeds(scene.mission()) {
        constexpr uint16_t kAgentBase = 1;
        constexpr uint16_t kTownBase = 1537;
        std::mt19937 rng(5);
        std::uniform_int_distribution<int> tile(1, kW - 2);
        std::uniform_int_distribution<int> offset(0, 255);
        auto place = [&](cx_knl::PedInstance::PedType type, bool ourAgent) {
            cx_knl::PedInstance *ped =
                scene.addPed(type, {tile(rng), tile(rng), 1, offset(rng), offset(rng), 0}, ourAgent,
                             ourAgent ? kAgentBase : kTownBase);
            ped->setSize(32, 32, 256);
            return ped;
        };
        for (int i = 0; i < kAgents; ++i) {
            cx_knl::PedInstance *agent = place(cx_knl::PedInstance::kPedTypeAgent, true);
            if (conduct) {
                agent->behaviour().addComponent(
                    std::make_unique<cx_knl::CommonAgentBehaviourComponent>(agent));
            }
            agents.push_back(agent);
        }
        for (int i = 0; i < kCivilians; ++i) {
            cx_knl::PedInstance *ped = place(cx_knl::PedInstance::kPedTypeCivilian, false);
            if (conduct) {
                ped->behaviour().addComponent(std::make_unique<cx_knl::PanicComponent>());
            }
        }
        for (int i = 0; i < kPolice; ++i) {
            cx_knl::PedInstance *ped = place(cx_knl::PedInstance::kPedTypePolice, false);
            scene.arm(ped, {cx_knl::Weapon::kWeaponTypePistol});
            if (conduct) {
                ped->behaviour().addComponent(std::make_unique<cx_knl::PoliceBehaviourComponent>());
            }
        }
        for (int i = 0; i < kCriminals; ++i) {
            cx_knl::PedInstance *ped = place(cx_knl::PedInstance::kPedTypeCriminal, false);
            if (conduct) {
                ped->behaviour().addComponent(
                    std::make_unique<cx_knl::CriminalBehaviourComponent>());
            }
            criminals.push_back(ped);
        }
        scene.buildNavigation();
    }

    // The six agents and the first fourteen criminals raise a pistol.
    void arm() {
        std::vector<cx_knl::PedInstance *> armed = agents;
        armed.insert(armed.end(), criminals.begin(),
                     criminals.begin() + (kArmed - static_cast<int>(agents.size())));
        for (cx_knl::PedInstance *ped : armed) {
            ped->selectWeapon(scene.arm(ped, {cx_knl::Weapon::kWeaponTypePistol})[0]);
        }
    }

    // Animation tables, so that hits and deaths take game time.
    cx_test::SyntheticAnimations animations;
    cx_test::Scene scene;
    cx_test::ArmedPeds armedPeds;
    std::vector<cx_knl::PedInstance *> agents;
    std::vector<cx_knl::PedInstance *> criminals;
};

double idleTickSeconds() {
    City city(false);
    city.arm();
    for (int i = 0; i < kWarmUpTicks; ++i) {
        city.scene.tick(kTickMs);
    }
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kIdleTicks; ++i) {
        city.scene.tick(kTickMs);
    }
    const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
    return spent.count() / kIdleTicks;
}

// One mission tick of the city with 20 guns raised: civilians flee, police
// warn, pursue and shoot, criminals answer, agents fire back; the agents are
// invulnerable so that the fight goes on. The ratio compares the tick with
// the same peds and guns without any conduct.
void BehaviourTick(benchmark::State &state) {
    const double idle = idleTickSeconds();
    const bool wasInvulnerable = cx_knl::PedInstance::player_invulnerable_;
    cx_knl::PedInstance::player_invulnerable_ = true;
    {
        City city(true);
        city.arm();
        for (int i = 0; i < kWarmUpTicks; ++i) {
            city.scene.tick(kTickMs);
        }
        const auto start = std::chrono::steady_clock::now();
        for (auto _ : state) {
            city.scene.tick(kTickMs);
            benchmark::DoNotOptimize(city.scene.mission().armedPeds().size());
        }
        const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
        const double perTick = spent.count() / static_cast<double>(state.iterations());
        state.counters["idleTickUs"] = idle * 1e6;
        state.counters["ratioToIdle"] = idle > 0 ? perTick / idle : 0.0;
        state.counters["armed"] = static_cast<double>(city.scene.mission().armedPeds().size());
    }
    cx_knl::PedInstance::player_invulnerable_ = wasInvulnerable;
}
BENCHMARK(BehaviourTick)->Unit(benchmark::kMicrosecond);

} // namespace
