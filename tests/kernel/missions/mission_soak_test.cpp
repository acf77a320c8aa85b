// Soak runs: the data set's mission 20 as the game loads it, crowded with
// walkers, commuters, drivers, a train, armed agents, persuaded followers and
// a medikit, ticked at the game's own tick for thousands of ticks, with what a
// player could see go wrong checked after every tick, and torn down as the
// game tears a mission down.

#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/missions/mission.h"
#include "kernel/missions/mission_manager.h"
#include "kernel/missions/weapon_manager.h"
#include "kernel/peds/ped_instance.h"
#include "kernel/world/squad.h"
#include "kernel/world/train.h"
#include "kernel/world/vehicle.h"
#include "kernel/world/weapon_instance.h"
#include "support/armed_peds.h"
#include "support/fake_system.h"
#include "support/scene.h"
#include "support/synthetic_dataset.h"

namespace {

using cx_knl::GenericCar;
using cx_knl::Mission;
using cx_knl::PedInstance;
using cx_knl::TilePoint;
using cx_knl::TrainHead;
using cx_knl::Vehicle;
using cx_knl::Weapon;
using cx_knl::WeaponInstance;

constexpr unsigned int kTick = 33;
// The town's northern track, between the platforms of rows 25 and 28.
constexpr int kTrackRow = 26;

std::string text(const TilePoint &p) {
    return "(" + std::to_string(p.tx) + ", " + std::to_string(p.ty) + ", " + std::to_string(p.tz) +
           " / " + std::to_string(p.ox) + ", " + std::to_string(p.oy) + ")";
}

class Soak {
  public:
    explicit Soak(unsigned int seed) : draw_(seed) {
        std::srand(seed);
        scene_ = cx_test::Scene::forLevels(cx_test::sharedSyntheticDataSet());
        mission_ = scene_->loadLevel(20);
        if (mission_ == nullptr) {
            return;
        }
        armed_ = std::make_unique<cx_test::ArmedPeds>(*mission_);
        for (int z = 0; z < mission_->mapLevels(); ++z) {
            for (int y = 0; y < 32; ++y) {
                for (int x = 0; x < 32; ++x) {
                    if (mission_->isTileWalkable(x, y, z)) {
                        walkable_.emplace_back(x, y, z, 128, 128);
                    }
                }
            }
        }
        populate();
    }
    ~Soak() {
        armed_.reset();
        // As the game ends a mission: the manager lets the held weapons go
        // and deletes the mission with everything on it.
        if (scene_ != nullptr && scene_->hasMission()) {
            scene_->missionManager().destroyMission();
        }
    }
    Soak(const Soak &) = delete;
    Soak &operator=(const Soak &) = delete;

    Mission *mission() { return mission_; }

    // One tick of the game: orders as a player and the level would give
    // them, the mission's tick, then the checks. An empty text when all holds.
    std::string tick(int n) {
        order(n);
        mission_->handleTick(kTick, kTick);
        return check(n);
    }

  private:
    TilePoint anywhere() {
        std::uniform_int_distribution<size_t> pick(0, walkable_.size() - 1);
        TilePoint p = walkable_[pick(draw_)];
        std::uniform_int_distribution<int> offset(16, 240);
        p.ox = offset(draw_);
        p.oy = offset(draw_);
        return p;
    }

    PedInstance *addCivilian(const TilePoint &at) {
        auto ped = std::make_unique<PedInstance>(static_cast<uint16_t>(mission_->numPeds()),
                                                 mission_->getMap(), PedInstance::kPedTypeCivilian,
                                                 false, 256);
        ped->setPosition(at);
        ped->setSize(32, 32, 256);
        ped->setHealth(8);
        ped->setStartHealth(8);
        ped->setGroupSubId(PedInstance::kPedTypeCivilian);
        mission_->peds().push_back(ped.get());
        return ped.release(); // the mission owns its peds
    }

    WeaponInstance *give(PedInstance *ped, Weapon::WeaponType type) {
        Weapon *weapon = cx_knl::WeaponManager::singleton()->getWeapon(type);
        std::unique_ptr<WeaponInstance> item = WeaponInstance::createInstance(weapon, -1);
        item->setMap(mission_->getMap());
        ped->addWeapon(item.get());
        item->setOwner(ped);
        return item.release(); // the mission deletes what its peds hold
    }

    void populate() {
        cx_knl::Squad &squad = *mission_->getSquad();
        for (size_t i = 0; i < squad.size(); ++i) {
            if (PedInstance *agent = squad.member(i)) {
                agents_.push_back(agent);
                give(agent, Weapon::kWeaponTypePistol);
            }
        }
        if (agents_.size() >= 3) {
            persuader_ = agents_[1];
            device_ = give(persuader_, Weapon::kWeaponTypePersuadatron);
            medic_ = agents_[2];
            medikit_ = give(medic_, Weapon::kWeaponTypeMediKit);
        }
        for (int i = 0; i < 10; ++i) {
            walkers_.push_back(addCivilian(anywhere()));
        }
        // Guns lying about for followers to fetch.
        for (int i = 0; i < 3; ++i) {
            Weapon *pistol =
                cx_knl::WeaponManager::singleton()->getWeapon(Weapon::kWeaponTypePistol);
            std::unique_ptr<WeaponInstance> item = WeaponInstance::createInstance(pistol, -1);
            item->setMap(mission_->getMap());
            item->setPosition(anywhere());
            item->setOnMap(true);
            mission_->addWeaponToGround(item.release());
        }
        // Two cars on the streets, each with a driver and a passenger.
        const TilePoint carsAt[] = {TilePoint(10, 9, 1, 128, 128), TilePoint(12, 22, 1, 128, 128)};
        for (const TilePoint &at : carsAt) {
            auto *car = static_cast<GenericCar *>(
                mission_->spawnVehicle(Vehicle::kVehicleTypeRegularCar, at, 0, 0));
            if (car == nullptr) {
                continue;
            }
            PedInstance *driver = addCivilian(at);
            PedInstance *passenger = addCivilian(at);
            car->setDriver(driver, true);
            car->addPassenger(passenger);
            cars_.push_back({car, driver});
        }
        train_ = static_cast<TrainHead *>(
            mission_->spawnVehicle(254, TilePoint(8, kTrackRow, 1, 128, 128), 64, 0));
    }

    // Orders on a schedule of their own, drawn from the soak's seed.
    void order(int n) {
        for (size_t i = 0; i < walkers_.size(); ++i) {
            PedInstance *walker = walkers_[i];
            if (walker->health() > 0 && walker->inVehicle() == nullptr &&
                walker->currentAction() == nullptr && draw_() % 60 == 0) {
                // A few commute: they wait on the platform where the train
                // stops next.
                const bool commuter = i < 3;
                walker->addActionWalk(commuter ? TilePoint((n / 300) % 2 == 0 ? 26 : 6,
                                                           kTrackRow - 1, 1, 128, 128)
                                               : anywhere(),
                                      false);
            }
        }
        for (const Car &c : cars_) {
            if (c.car->health() > 0 && c.driver->inVehicle() == c.car && c.car->path().empty() &&
                c.driver->currentAction() == nullptr && draw_() % 90 == 0) {
                const TilePoint streets[] = {
                    TilePoint(9, 8, 1, 128, 128), TilePoint(22, 9, 1, 128, 128),
                    TilePoint(12, 23, 1, 128, 128), TilePoint(8, 22, 1, 128, 128)};
                c.driver->addActionDriveVehicle(c.car, streets[draw_() % 4], false);
            }
        }
        if (train_ != nullptr && train_->health() > 0 && train_->path().empty() && n % 300 == 0) {
            const int x = (n / 300) % 2 == 0 ? 26 : 6;
            train_->initMovementToDestination(mission_, TilePoint(x, kTrackRow, 1, 128, 128));
        }
        // The squad walks about, the persuader switches between its device
        // and its gun, the medic heals now and then.
        for (PedInstance *agent : agents_) {
            if (agent->health() > 0 && agent->inVehicle() == nullptr && draw_() % 150 == 0) {
                agent->addActionWalk(anywhere(), false);
            }
        }
        if (persuader_ != nullptr && persuader_->health() > 0 && n % 200 == 0) {
            if (persuader_->selectedWeapon() == device_) {
                persuader_->selectShootingWeaponWithAmmo();
            } else {
                persuader_->selectWeapon(device_);
            }
        }
        // A wound now and then, for the medikit to heal.
        if (medic_ != nullptr && medic_->health() > 1 && n % 250 == 100) {
            medic_->setHealth(medic_->health() / 2);
        }
        if (medic_ != nullptr && medic_->health() > 0 && n % 250 == 125 &&
            medic_->selectedWeapon() != medikit_ && medikit_->owner() == medic_ &&
            medikit_->ammoRemaining() > 0) {
            medic_->selectWeapon(medikit_);
        }
    }

    std::string check(int n) {
        const std::string when = "tick " + std::to_string(n) + ": ";
        for (PedInstance *ped : mission_->peds()) {
            if (ped == nullptr || ped->health() <= 0 || !ped->isOnMap()) {
                continue;
            }
            Vehicle *v = ped->inVehicle();
            if (v != nullptr) {
                if (!v->containsPed(ped)) {
                    return when + "ped " + std::to_string(ped->id()) +
                           " is in a vehicle that does not hold it";
                }
                continue;
            }
            const TilePoint &p = ped->position();
            if (!mission_->isTileWalkable(p.tx, p.ty, p.tz)) {
                std::string path;
                for (const TilePoint &q : ped->path()) {
                    path += " " + text(q);
                }
                return when + "ped " + std::to_string(ped->id()) + " (type " +
                       std::to_string(ped->type()) + ") stands on " + text(p) +
                       ", which is not walkable; a tick before on " + text(last_[ped]) + "; path" +
                       path;
            }
        }
        // What a ped holds is its own and what it has selected is among it;
        // a gun it dropped or gave away is no longer its.
        for (PedInstance *ped : mission_->peds()) {
            if (ped == nullptr) {
                continue;
            }
            bool holdsSelected = ped->selectedWeapon() == nullptr;
            for (size_t i = 0; i < ped->numWeapons(); ++i) {
                WeaponInstance *w = ped->weapon(i);
                holdsSelected = holdsSelected || w == ped->selectedWeapon();
                if (w->owner() != ped || w->isOnMap()) {
                    return when + "ped " + std::to_string(ped->id()) +
                           " holds a weapon it does not own or that lies on the map";
                }
            }
            if (!holdsSelected) {
                return when + "ped " + std::to_string(ped->id()) +
                       " has selected a weapon it does not hold";
            }
        }
        for (Vehicle *v : mission_->vehicles()) {
            seen_.boarded = seen_.boarded || (!v->isCarType() && !v->passengers().empty());
            for (PedInstance *p : v->passengers()) {
                if (p->inVehicle() != v) {
                    return when + "passenger " + std::to_string(p->id()) + " is not aboard";
                }
            }
            if (PedInstance *d = v->getDriver(); d != nullptr && d->inVehicle() != v) {
                return when + "driver " + std::to_string(d->id()) + " is not aboard";
            }
        }
        for (PedInstance *ped : mission_->peds()) {
            last_[ped] = ped->position();
            seen_.persuaded = seen_.persuaded || ped->persuader() != nullptr;
        }
        for (const Car &c : cars_) {
            seen_.driving = seen_.driving || c.car->speed() > 0;
        }
        seen_.healed = seen_.healed || (medikit_ != nullptr && medikit_->ammoRemaining() <
                                                                   medikit_->getWeapon()->ammoCapacity());
        return {};
    }

  public:
    // What the run went through, so that a quiet run does not pass for a
    // busy one.
    struct Seen {
        bool persuaded = false;
        bool driving = false;
        bool boarded = false;
        bool healed = false;
    };
    const Seen &seen() const { return seen_; }

  private:
    Seen seen_;
    std::map<PedInstance *, TilePoint> last_;

    struct Car {
        GenericCar *car;
        PedInstance *driver;
    };

    std::mt19937 draw_;
    std::unique_ptr<cx_test::Scene> scene_;
    Mission *mission_ = nullptr;
    std::unique_ptr<cx_test::ArmedPeds> armed_;
    std::vector<TilePoint> walkable_;
    std::vector<PedInstance *> agents_;
    std::vector<PedInstance *> walkers_;
    std::vector<Car> cars_;
    TrainHead *train_ = nullptr;
    PedInstance *persuader_ = nullptr;
    WeaponInstance *device_ = nullptr;
    PedInstance *medic_ = nullptr;
    WeaponInstance *medikit_ = nullptr;
};

TEST(MissionSoakTest, EveryPedStaysOnWalkableGroundAndEveryPassengerAboard) {
    cx_test::FakeSystem system;
    for (unsigned int seed = 1; seed <= 8; ++seed) {
        SCOPED_TRACE(seed);
        Soak soak(seed);
        ASSERT_NE(soak.mission(), nullptr);
        for (int n = 0; n < 2000; ++n) {
            const std::string fault = soak.tick(n);
            ASSERT_EQ(fault, "");
        }
        EXPECT_TRUE(soak.seen().persuaded);
        EXPECT_TRUE(soak.seen().driving);
        EXPECT_TRUE(soak.seen().boarded);
        EXPECT_TRUE(soak.seen().healed);
    }
}

} // namespace
