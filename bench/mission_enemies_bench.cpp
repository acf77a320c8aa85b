#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "kernel/missions/level_data.h"
#include "kernel/missions/mission.h"
#include "kernel/missions/mission_manager.h"
#include "kernel/peds/behaviour.h"
#include "kernel/peds/city_behaviours.h"
#include "kernel/peds/hostile_behaviour.h"
#include "kernel/peds/ped_instance.h"
#include "kernel/world/map.h"
#include "kernel/world/squad.h"
#include "kernel/world/weapon.h"
#include "kernel/world/weapon_instance.h"
#include "support/floor_map.h"
#include "support/level_builder.h"
#include "support/tile_fixture.h"
#include "utils/config_file.h"

namespace {

using cx_knl::PedInstance;
using cx_knl::PlayerHostileBehaviourComponent;
using cx_test::LevelBuilder;
using Clock = std::chrono::steady_clock;

constexpr int kW = 128;
constexpr int kH = 128;
constexpr int kL = 13;
constexpr int kPeds = 256;
constexpr int kSquads = 7;
constexpr int kAgentsPerSquad = 8;
constexpr int kOurAgents = 4;
constexpr int kGuards = 48;
constexpr unsigned kTickMs = 34;
constexpr int kBaselineWarmUp = 20;
constexpr int kBaselineTicks = 300;

// The idle peds' stand-in conduct, as in the plain mission tick: it looks
// at the clock and does nothing.
class IdleComponent : public cx_knl::BehaviourComponent {
  public:
    void execute(const cx_knl::Behaviour::BehaviourParam &param) override {
        benchmark::DoNotOptimize(idleMs_ += param.elapsed);
    }
    void handleBehaviourEvent(const cx_knl::Behaviour::BehaviourEvent &) override {}

  private:
    uint32_t idleMs_ = 0;
};

struct World {
    std::unique_ptr<cx_eng::TileManager> tiles = cx_test::typedTileManager({{20, 5}});
    std::unique_ptr<cx_knl::Map> map = cx_test::floorMap(*tiles, kW, kH, kL);
    // The peds look the mission up through its manager.
    cx_knl::MissionManager manager{tiles.get()};
    cx_knl::Mission *mission = manager.setMission(std::make_unique<cx_knl::Mission>(map.get()));
    std::mt19937 rng{5};

    cx_knl::TilePoint anywhere() {
        std::uniform_int_distribution<int> tile(1, kW - 2);
        std::uniform_int_distribution<int> offset(0, 255);
        return {tile(rng), tile(rng), 1, offset(rng), offset(rng), 0};
    }

    PedInstance *addPed(int id, PedInstance::PedType type, bool ours = false) {
        auto *ped = new PedInstance(static_cast<uint16_t>(id), map.get(), type, ours, 256);
        mission->peds().push_back(ped);
        ped->setPosition(anywhere());
        ped->setSize(32, 32, 96);
        ped->setGroupSubId(type);
        ped->setHealth(PedInstance::kAgentMaxHealth);
        ped->setStartHealth(PedInstance::kAgentMaxHealth);
        ped->setAnimations(1);
        return ped;
    }
};

// Mean time of one tick of the plain mission tick's scene: 256 idle peds,
// with `walkers` another 256 walking to random points.
double idleTickSeconds(bool walkers) {
    World w;
    const PedInstance::PedType types[] = {PedInstance::kPedTypeCivilian,
                                          PedInstance::kPedTypePolice, PedInstance::kPedTypeGuard,
                                          PedInstance::kPedTypeCriminal};
    for (int i = 0; i < kPeds; ++i) {
        w.addPed(i, types[i % 4])->behaviour().addComponent(std::make_unique<IdleComponent>());
    }
    std::vector<PedInstance *> walking;
    for (int i = 0; walkers && i < kPeds; ++i) {
        walking.push_back(w.addPed(kPeds + i, PedInstance::kPedTypeCivilian));
    }
    w.mission->buildNavigationGraph();
    std::uniform_int_distribution<int> tile(1, kW - 2);
    Clock::time_point start;
    for (int n = 0; n < kBaselineWarmUp + kBaselineTicks; ++n) {
        if (n == kBaselineWarmUp) {
            start = Clock::now();
        }
        for (PedInstance *ped : walking) {
            if (ped->currentAction() == nullptr) {
                ped->addActionWalk({tile(w.rng), tile(w.rng), 1, 128, 128, 0}, false);
            }
        }
        w.mission->handleTick(0, kTickMs);
        benchmark::DoNotOptimize(w.mission->dynamicSpatialGrid().usedCells());
    }
    return std::chrono::duration<double>(Clock::now() - start).count() / kBaselineTicks;
}

// Lets the agents of our squad take any fire and keeps it so after the run.
struct Invulnerable {
    Invulnerable() { PedInstance::player_invulnerable_ = true; }
    ~Invulnerable() { PedInstance::player_invulnerable_ = false; }
    Invulnerable(const Invulnerable &) = delete;
    Invulnerable &operator=(const Invulnerable &) = delete;
};

void writeTactic(cx_knl::Mission &mission, size_t index, const LevelBuilder::Tactic &t) {
    cx_knl::LevelData::Tactics record;
    record.next = t.next;
    record.previous = t.previous;
    record.squad = t.squad;
    record.flags = t.flags;
    record.kind = t.kind;
    record.command = t.command;
    record.param1 = t.param1;
    record.param2 = t.param2;
    record.param3 = t.param3;
    mission.levelData().setTactic(index, record);
}

// One tick of a mission of 256 peds on a floor of 128 x 128 x 13: our squad
// of four (unhurt by any fire), seven enemy squads of eight agents with
// pistols, each squad running its chain (walk to a point of its own, wait
// for our squad, engage it) and searching for targets on every tick (time
// unit 0), 48 armed guards and 148 civilians who panic at the shots. The
// plain tick of 256 idle peds, and of those with 256 walkers, is timed in
// the same run for the ratios.
void MissionTickEnemies(benchmark::State &state) {
    const double idleSeconds = idleTickSeconds(false);
    const double walkingSeconds = idleTickSeconds(true);

    Invulnerable invulnerable;
    // Outlives the mission, which deletes the items left on the ground.
    ConfigFile table(std::string(CORVEXA_SOURCE_DIR) + "/data/ref/weapons.dat");
    cx_knl::Weapon pistol(cx_knl::Weapon::kWeaponTypePistol, table);
    World w;
    cx_knl::Mission &mission = *w.mission;

    cx_knl::LevelData::SquadInfos settings = mission.levelData().squadInfos();
    settings.squads = kSquads + 1;
    settings.agentsPerSquad = kAgentsPerSquad;
    settings.timeUnit = 0;
    settings.targetMask = PlayerHostileBehaviourComponent::kMaskPlayerAgents;
    mission.levelData().setSquadInfos(settings);
    std::uniform_int_distribution<int> tile(8, kW - 9);
    for (int squad = 1; squad <= kSquads; ++squad) {
        const std::vector<LevelBuilder::Tactic> chain = {
            LevelBuilder::moveToTile(tile(w.rng), tile(w.rng), 1), LevelBuilder::wait(100),
            LevelBuilder::engage(0)};
        const size_t first = static_cast<size_t>(squad) * 10;
        for (size_t i = 0; i < chain.size(); ++i) {
            LevelBuilder::Tactic t = chain[i];
            t.squad = static_cast<uint8_t>(squad);
            t.previous = i == 0 ? 0 : static_cast<uint16_t>(first + i - 1);
            t.next = i + 1 < chain.size() ? static_cast<uint16_t>(first + i + 1) : 0;
            writeTactic(mission, first + i, t);
        }
    }

    const auto arm = [&](PedInstance *ped) {
        cx_knl::WeaponInstance *gun = cx_knl::WeaponInstance::createInstance(&pistol).release();
        gun->setMap(w.map.get());
        ped->addWeapon(gun);
        gun->setOwner(ped);
    };
    int id = 0;
    for (; id < kOurAgents; ++id) {
        PedInstance *ped = w.addPed(id, PedInstance::kPedTypeAgent, true);
        ped->setPosition({kW / 2 + id, kH / 2, 1, 128, 128, 0});
        mission.getSquad()->setMember(static_cast<size_t>(id), ped);
        arm(ped);
    }
    // Ids 4 to 7 stay free: enemy agent i belongs to squad i / 8.
    std::vector<PedInstance *> enemies;
    for (id = 8; id < 8 + kSquads * kAgentsPerSquad; ++id) {
        PedInstance *ped = w.addPed(id, PedInstance::kPedTypeAgent);
        ped->setGroupId(5);
        ped->setHealth(30000);
        ped->setStartHealth(30000);
        ped->behaviour().addComponent(std::make_unique<PlayerHostileBehaviourComponent>());
        arm(ped);
        enemies.push_back(ped);
    }
    for (int i = 0; i < kGuards; ++i, ++id) {
        PedInstance *ped = w.addPed(id, PedInstance::kPedTypeGuard);
        ped->setGroupId(6);
        ped->setHealth(30000);
        ped->setStartHealth(30000);
        ped->behaviour().addComponent(std::make_unique<PlayerHostileBehaviourComponent>());
        arm(ped);
    }
    for (; id < kPeds + 4; ++id) {
        PedInstance *ped = w.addPed(id, PedInstance::kPedTypeCivilian);
        ped->setGroupId(static_cast<uint32_t>(10 + id));
        ped->behaviour().addComponent(std::make_unique<cx_knl::PanicComponent>());
    }
    mission.buildNavigationGraph();
    for (PedInstance *ped : enemies) {
        const int squad = cx_knl::Mission::squadNumberOf(*ped);
        auto *hostile = ped->behaviour().getComponent<PlayerHostileBehaviourComponent>();
        hostile->setSquad(static_cast<uint8_t>(squad));
        hostile->initFromTactic(&mission, mission.getRootTacticIndex(static_cast<uint8_t>(squad)));
        ped->setHunter(hostile->isHunter());
    }

    const Clock::time_point start = Clock::now();
    for (auto _ : state) {
        mission.handleTick(0, kTickMs);
        benchmark::DoNotOptimize(mission.dynamicSpatialGrid().usedCells());
    }
    const double tickSeconds = std::chrono::duration<double>(Clock::now() - start).count() /
                               static_cast<double>(state.iterations());

    int engaged = 0;
    int pastStart = 0;
    for (PedInstance *ped : enemies) {
        engaged += ped->behaviour().hasHostileEngaged() ? 1 : 0;
        const auto *hostile = ped->behaviour().getComponent<PlayerHostileBehaviourComponent>();
        pastStart += hostile->tactic() % 10 != 0 ? 1 : 0;
    }
    state.counters["peds"] = static_cast<double>(mission.numPeds());
    state.counters["ticksPerSecond"] = 1.0 / tickSeconds;
    state.counters["ratioToIdleTick"] = tickSeconds / idleSeconds;
    state.counters["ratioToIdleWalkingTick"] = tickSeconds / walkingSeconds;
    // Where the enemy agents stand when the run ends.
    state.counters["enemiesEngaged"] = engaged;
    state.counters["enemiesPastFirstTactic"] = pastStart;

    // Held items belong to nobody here.
    for (PedInstance *ped : mission.peds()) {
        ped->destroyUseWeaponAction();
        ped->destroyAllActions(true);
        while (ped->numWeapons() > 0) {
            delete ped->removeWeaponAtIndex(0);
        }
    }
}
BENCHMARK(MissionTickEnemies)->Unit(benchmark::kMicrosecond);

} // namespace
