#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "kernel/missions/mission.h"
#include "kernel/peds/ped_instance.h"
#include "kernel/world/air_strike_shot.h"
#include "kernel/world/explosion.h"
#include "kernel/world/map.h"
#include "kernel/world/sfx_object.h"
#include "kernel/world/shot.h"
#include "kernel/world/static.h"
#include "kernel/world/vehicle.h"
#include "kernel/world/weapon_instance.h"
#include "support/floor_map.h"
#include "support/tile_fixture.h"
#include "support/weapon_table.h"

namespace {

constexpr int kW = 128;
constexpr int kH = 128;
constexpr int kL = 13;
// The walking level: the top of the ground floor.
constexpr int kGroundZ = 128;

// Takes its hits without dying, so every round finds the same world.
template <typename Base> class Inert : public Base {
  public:
    using Base::Base;
    void handleHit(cx_knl::DamageToInflict &) override {}
    void draw(const cx_eng::Point2D &) override {}
};

// A ground floor under open air on 128 x 128 x 13, its mission without
// wind, and `peds` peds, `statics` blocking statics and `cars` standing cars
// at random points.
struct Field {
    Field(int peds, int statics, unsigned int seed, int cars = 0)
        : tiles(cx_test::typedTileManager({{20, 5}})) {
        map = cx_test::floorMap(*tiles, kW, kH, kL);
        mission = std::make_unique<cx_knl::Mission>(map.get());
        mission->setWind(0, 0);
        mission->buildNavigationGraph();
        mission->resetSpatialGrids();
        std::mt19937 rng(seed);
        std::uniform_int_distribution<int> xy(256, (kW - 1) * 256 - 1);
        for (int i = 0; i < peds; ++i) {
            auto *p =
                new Inert<cx_knl::PedInstance>(static_cast<uint16_t>(i), map.get(),
                                               cx_knl::PedInstance::kPedTypeCivilian, false, 256);
            p->setPosition(cx_knl::TilePoint(cx_knl::WorldPoint(xy(rng), xy(rng), kGroundZ)));
            p->setSize(32, 32, 96);
            p->setHealth(16);
            mission->peds().push_back(p);
        }
        for (int i = 0; i < statics; ++i) {
            auto s = std::make_unique<Inert<cx_knl::Static>>(static_cast<uint16_t>(i), map.get(),
                                                             cx_knl::Static::kStaticTypePlain);
            s->setPosition(cx_knl::TilePoint(cx_knl::WorldPoint(xy(rng), xy(rng), kGroundZ)));
            s->setSize(64, 64, 96);
            s->setHealth(10);
            mission->insertIntoSpatialGrid(mission->staticSpatialGrid(), s.get());
            mission->statics().push_back(std::move(s));
        }
        for (int i = 0; i < cars; ++i) {
            auto *c = new Inert<cx_knl::GenericCar>(
                static_cast<uint16_t>(i), cx_knl::Vehicle::kVehicleTypeRegularCar, map.get(), 0, 0);
            c->setPosition(cx_knl::TilePoint(cx_knl::WorldPoint(xy(rng), xy(rng), kGroundZ)));
            c->setSize(256, 256, 192);
            c->setHealth(100);
            mission->vehicles().push_back(c);
        }
        mission->buildDynamicSpatialGrid();
    }
    ~Field() { mission.reset(); }

    std::unique_ptr<cx_eng::TileManager> tiles;
    std::unique_ptr<cx_knl::Map> map;
    std::unique_ptr<cx_knl::Mission> mission;
};

// Blasts of a time bomb's radius at random points among the 1200 objects of
// 736 peds, 400 statics and 64 cars; the effects they leave are dropped after
// each.
void Explosion(benchmark::State &state) {
    Field f(736, 400, 3, 64);
    std::mt19937 rng(5);
    std::uniform_int_distribution<int> xy(256, (kW - 1) * 256 - 1);
    std::srand(1);
    for (auto _ : state) {
        cx_knl::Explosion::createExplosion(
            f.mission.get(), nullptr, cx_knl::WorldPoint(xy(rng), xy(rng), kGroundZ), 768, 100);
        f.mission->sfxObjects().clear();
    }
    state.counters["explosions/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(Explosion)->Unit(benchmark::kMicrosecond);

// The strike's target on an empty field, with 256 peds gathered round it.
const cx_knl::WorldPoint kStrikeTarget(16384, 16384, kGroundZ);
void gatherPedsAroundStrikeTarget(Field &f) {
    std::mt19937 rng(9);
    std::uniform_int_distribution<int> around(-1500, 1500);
    for (int i = 0; i < 256; ++i) {
        auto *p = new Inert<cx_knl::PedInstance>(static_cast<uint16_t>(i), f.map.get(),
                                                 cx_knl::PedInstance::kPedTypeCivilian, false, 256);
        p->setPosition(cx_knl::TilePoint(cx_knl::WorldPoint(
            kStrikeTarget.x + around(rng), kStrikeTarget.y + around(rng), kGroundZ)));
        p->setHealth(16);
        f.mission->peds().push_back(p);
    }
}

// A whole strike, 33 ms a tick, over 256 peds gathered round its target;
// the effects of each tick are dropped after it. Each round flies one strike.
void AirStrike(benchmark::State &state) {
    Field f(0, 0, 7);
    gatherPedsAroundStrikeTarget(f);
    const cx_knl::WorldPoint &target = kStrikeTarget;
    cx_knl::DamageToInflict record;
    record.dtype = cx_knl::kDmgTypeExplosion;
    record.range = 450;
    record.dvalue = 800;
    record.aimedPt = target;
    std::srand(1);
    double worstTickUs = 0;
    double ticks = 0;
    for (auto _ : state) {
        cx_knl::AirStrikeShot strike(record, -1.0);
        while (!strike.isLifeOver()) {
            const auto start = std::chrono::steady_clock::now();
            strike.animate(33, f.mission.get());
            f.mission->sfxObjects().clear();
            const std::chrono::duration<double, std::micro> took =
                std::chrono::steady_clock::now() - start;
            worstTickUs = std::max(worstTickUs, took.count());
            ++ticks;
        }
    }
    state.counters["worstTick_us"] = worstTickUs;
    state.counters["ticks"] = ticks / static_cast<double>(state.iterations());
}
BENCHMARK(AirStrike)->Unit(benchmark::kMillisecond);

// The heaviest tick a strike can have: every one of its 396 bombs going off
// at once over the 256 peds, as when a strike ends before its fuses.
void AirStrikeAllBombsAtOnce(benchmark::State &state) {
    Field f(0, 0, 7);
    gatherPedsAroundStrikeTarget(f);
    const cx_knl::WorldPoint &target = kStrikeTarget;
    cx_knl::DamageToInflict record;
    record.dvalue = 800;
    record.aimedPt = target;
    std::srand(1);
    for (auto _ : state) {
        cx_knl::AirStrikeShot strike(record, 1.0);
        strike.inflictDamage(f.mission.get());
        f.mission->sfxObjects().clear();
    }
}
BENCHMARK(AirStrikeAllBombsAtOnce)->Unit(benchmark::kMicrosecond);

// A shotgun's six impacts over 2000 units across a field of 800 peds and
// 400 statics, spread by a middling shooter.
void InstantImpactShot(benchmark::State &state) {
    Field f(800, 400, 3);
    auto weapon =
        cx_test::buildWeapon(cx_knl::Weapon::kWeaponTypeShotgun, {{"range", "4000"},
                                                                  {"ammo.impactNb", "6"},
                                                                  {"shotanglemin", "2"},
                                                                  {"shotanglemax", "12"},
                                                                  {"shotdepthmin", "20"},
                                                                  {"shotdepthmax", "200"}});
    auto item = std::make_unique<cx_knl::WeaponInstance>(weapon.get(), 1, f.map.get(), -1);
    std::mt19937 rng(13);
    std::uniform_int_distribution<int> xy(2500, (kW - 1) * 256 - 2500);
    std::uniform_real_distribution<double> angle(0, 6.283185307179586);
    std::vector<cx_knl::DamageToInflict> shots;
    for (int i = 0; i < 256; ++i) {
        cx_knl::DamageToInflict d;
        d.dtype = cx_knl::kDmgTypeBullet;
        d.range = 4000;
        d.dvalue = 2;
        d.originPt = cx_knl::WorldPoint(xy(rng), xy(rng), kGroundZ + 64);
        const double a = angle(rng);
        d.aimedPt =
            cx_knl::WorldPoint(d.originPt.x + static_cast<int>(2000 * std::cos(a)),
                               d.originPt.y + static_cast<int>(2000 * std::sin(a)), kGroundZ + 64);
        d.weapon = item.get();
        shots.push_back(d);
    }
    std::srand(1);
    size_t i = 0;
    for (auto _ : state) {
        cx_knl::InstantImpactShot(shots[i++ % shots.size()]).inflictDamage(f.mission.get());
        f.mission->sfxObjects().clear();
    }
    state.counters["shots/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(InstantImpactShot)->Unit(benchmark::kMicrosecond);

} // namespace
