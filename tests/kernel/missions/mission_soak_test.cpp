// Soak runs: the data set's mission 20 as the game loads it, crowded with
// walkers, commuters, drivers, a train, armed agents, persuaded followers and
// a medic, ticked at the game's own ticks (33 and 50 ms) for minutes of play,
// with what a player could see go wrong checked after every tick, and torn
// down as the game tears a mission down. Each run counts what it went
// through and must see every kind of event several times: a quiet run
// proves nothing.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/missions/mission.h"
#include "kernel/missions/mission_manager.h"
#include "kernel/missions/weapon_manager.h"
#include "kernel/peds/ped_instance.h"
#include "kernel/peds/walk_actions.h"
#include "kernel/world/damage_to_inflict.h"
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

// The town's northern track, between the platforms of rows 25 and 28.
constexpr int kTrackRow = 26;
// The squad's ground: north of the track and its platforms.
constexpr int kSquadRowLimit = kTrackRow - 3;
// Street tiles cars are parked on and driven to.
const TilePoint kStreets[] = {TilePoint(9, 8, 1, 128, 128),   TilePoint(22, 9, 1, 128, 128),
                              TilePoint(12, 23, 1, 128, 128), TilePoint(8, 22, 1, 128, 128),
                              TilePoint(10, 9, 1, 128, 128),  TilePoint(12, 22, 1, 128, 128)};

// The schedule, in milliseconds of play, so that both tick lengths see the
// same story.
constexpr unsigned int kPlayMs = 100000;
constexpr unsigned int kWoundPeriodMs = 8000;
constexpr unsigned int kHealDeadlineMs = 3000;
constexpr unsigned int kTrainPeriodMs = 10000;
constexpr unsigned int kShootPeriodMs = 400;
// From then on, in the seeds that wreck the train, the first stop of the
// train is its last.
constexpr unsigned int kBlastPeriodMs = 15000;
constexpr unsigned int kTrainBlastFromMs = 50000;
constexpr int kAgentHealth = 96;

std::string text(const TilePoint &p) {
    return "(" + std::to_string(p.tx) + ", " + std::to_string(p.ty) + ", " + std::to_string(p.tz) +
           " / " + std::to_string(p.ox) + ", " + std::to_string(p.oy) + ")";
}

// What a run went through.
struct Seen {
    int boarded = 0;   // a ped got into a vehicle
    int leftCar = 0;   // a living ped got out of a car
    int leftTrain = 0; // a living ped got off the train
    int persuaded = 0; // a ped was persuaded
    int drives = 0;    // a car set off
    int wrecks = 0;    // a vehicle was wrecked
    int trainWrecks = 0;
    int wounds = 0; // the medic was wounded holding a usable medikit
    int heals = 0;  // the medic was healed to full

    std::string line() const {
        char out[200];
        std::snprintf(out, sizeof out,
                      "boarded=%d leftCar=%d leftTrain=%d persuaded=%d drives=%d wrecks=%d "
                      "trainWrecks=%d wounds=%d heals=%d",
                      boarded, leftCar, leftTrain, persuaded, drives, wrecks, trainWrecks, wounds,
                      heals);
        return out;
    }
};

class Soak {
  public:
    Soak(unsigned int seed, unsigned int tickMs, bool wrecksTrain)
        : tickMs_(tickMs), wrecksTrain_(wrecksTrain), draw_(seed) {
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
                        if (y <= kSquadRowLimit) {
                            squadGround_.emplace_back(x, y, z, 128, 128);
                        }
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
    bool ticksLeft() const { return now_ < kPlayMs; }
    const Seen &seen() const { return seen_; }

    // One tick of the game: orders as a player and the level would give
    // them, the mission's tick, then the checks. An empty text when all holds.
    std::string tick() {
        order();
        mission_->handleTick(tickMs_, tickMs_);
        now_ += tickMs_;
        return check();
    }

  private:
    // Somewhere to walk to; the squad keeps north of the track, where the
    // train would crush it.
    TilePoint anywhere(bool squad = false) {
        const std::vector<TilePoint> &from = squad ? squadGround_ : walkable_;
        std::uniform_int_distribution<size_t> pick(0, from.size() - 1);
        TilePoint p = from[pick(draw_)];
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

    // A car parked on a street with a civilian driver and a passenger.
    void addTraffic() {
        const TilePoint &at = kStreets[draw_() % std::size(kStreets)];
        auto *car = static_cast<GenericCar *>(
            mission_->spawnVehicle(Vehicle::kVehicleTypeRegularCar, at, 0, 0));
        if (car == nullptr) {
            return;
        }
        PedInstance *driver = addCivilian(at);
        PedInstance *passenger = addCivilian(at);
        car->setDriver(driver, true);
        car->addPassenger(passenger);
        cars_.push_back(car);
    }

    void populate() {
        cx_knl::Squad &squad = *mission_->getSquad();
        for (size_t i = 0; i < squad.size(); ++i) {
            if (PedInstance *agent = squad.member(i)) {
                // Armoured as a squad late in a campaign: the enemies of the
                // level wound them but seldom kill them.
                agent->setStartHealth(kAgentHealth);
                agent->setHealth(kAgentHealth);
                agent->setPosition(anywhere(true));
                agents_.push_back(agent);
                give(agent, Weapon::kWeaponTypePistol);
            }
        }
        if (agents_.size() >= 4) {
            gunner_ = agents_[0];
            laser_ = give(gunner_, Weapon::kWeaponTypeLaser);
            persuader_ = agents_[1];
            device_ = give(persuader_, Weapon::kWeaponTypePersuadatron);
            persuader_->selectWeapon(device_);
            medic_ = agents_[2];
            // A medikit heals once; the medic carries two and is restocked.
            medikits_ = {give(medic_, Weapon::kWeaponTypeMediKit),
                         give(medic_, Weapon::kWeaponTypeMediKit)};
            driver_ = agents_[3];
        }
        for (int i = 0; i < 14; ++i) {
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
        for (int i = 0; i < 3; ++i) {
            addTraffic();
        }
        train_ = static_cast<TrainHead *>(
            mission_->spawnVehicle(254, TilePoint(8, kTrackRow, 1, 128, 128), 64, 0));
    }

    // Every so often, at a moment drawn from the seed.
    bool every(unsigned int periodMs, unsigned int phaseMs) const {
        return (now_ + phaseMs) % periodMs < tickMs_;
    }
    static bool alive(const PedInstance *ped) { return ped != nullptr && ped->health() > 0; }
    static bool onFoot(const PedInstance *ped) { return alive(ped) && ped->inVehicle() == nullptr; }

    // The nearest of the candidates to the ped, by tiles; null when none.
    template <typename T, typename Pred>
    static T *nearest(const PedInstance *ped, const std::vector<T *> &from, Pred wanted) {
        T *best = nullptr;
        int bestDistance = 0;
        for (T *candidate : from) {
            if (candidate == nullptr || !wanted(candidate)) {
                continue;
            }
            const int d = std::abs(candidate->tileX() - ped->tileX()) +
                          std::abs(candidate->tileY() - ped->tileY());
            if (best == nullptr || d < bestDistance) {
                best = candidate;
                bestDistance = d;
            }
        }
        return best;
    }

    // Orders on a schedule of their own, drawn from the soak's seed.
    void order() {
        orderWalkers();
        orderTraffic();
        orderPersuader();
        orderMedic();
        orderDriver();
        orderGunner();
        orderBlasts();
        for (PedInstance *agent : {gunner_, persuader_, medic_}) {
            if (onFoot(agent) && agent->currentAction() == nullptr && draw_() % 150 == 0) {
                agent->addActionWalk(anywhere(true), false);
            }
        }
    }

    void orderWalkers() {
        for (size_t i = 0; i < walkers_.size(); ++i) {
            PedInstance *walker = walkers_[i];
            if (onFoot(walker) && walker->currentAction() == nullptr && draw_() % 60 == 0) {
                // A few commute: they wait on the platform where the train
                // stops next.
                const bool commuter = i < 4;
                const int x = (now_ / kTrainPeriodMs) % 2 == 0 ? 26 : 6;
                walker->addActionWalk(
                    commuter ? TilePoint(x, kTrackRow - 1, 1, 128, 128) : anywhere(), false);
            }
        }
    }

    void orderTraffic() {
        int running = 0;
        for (GenericCar *car : cars_) {
            PedInstance *d = car->getDriver();
            if (car->health() <= 0) {
                continue;
            }
            ++running;
            if (d != nullptr && !d->isOurAgent() && d->inVehicle() == car && car->path().empty() &&
                d->currentAction() == nullptr && draw_() % 90 == 0) {
                d->addActionDriveVehicle(car, kStreets[draw_() % std::size(kStreets)], false);
            }
        }
        // The gunner wrecks cars: new ones come on the streets.
        if (running < 3 && every(4000, 1000)) {
            addTraffic();
        }
        if (train_ != nullptr && train_->health() > 0 && train_->path().empty() &&
            every(kTrainPeriodMs, 0)) {
            const int x = (now_ / kTrainPeriodMs) % 2 == 0 ? 26 : 6;
            train_->initMovementToDestination(mission_, TilePoint(x, kTrackRow, 1, 128, 128));
        }
    }

    // The persuader keeps its device in hand, puts it away now and then, and
    // walks up to the civilian nearest to it.
    void orderPersuader() {
        if (!onFoot(persuader_)) {
            return;
        }
        if (every(30000, 20000)) {
            persuader_->selectShootingWeaponWithAmmo();
        } else if (every(30000, 17000)) {
            persuader_->selectWeapon(device_);
        }
        if (persuader_->selectedWeapon() == device_ && every(2000, 0)) {
            PedInstance *target = nearest(persuader_, mission_->peds(), [this](PedInstance *p) {
                return onFoot(p) && p->type() == PedInstance::kPedTypeCivilian &&
                       p->persuader() == nullptr && p != persuader_;
            });
            if (target != nullptr) {
                persuader_->addActionWalk(target->position(), false);
            }
        }
    }

    WeaponInstance *usableMedikit() const {
        for (WeaponInstance *kit : medikits_) {
            if (kit->owner() == medic_ && kit->ammoRemaining() > 0) {
                return kit;
            }
        }
        return nullptr;
    }

    // A wound now and then; the medic takes out a medikit as a player would
    // click it, tick after tick until it is used. Used kits are restocked
    // between wounds.
    void orderMedic() {
        if (!alive(medic_)) {
            return;
        }
        if (every(kWoundPeriodMs, kWoundPeriodMs / 2)) {
            for (WeaponInstance *kit : medikits_) {
                if (kit->owner() == medic_ && kit->ammoRemaining() == 0) {
                    kit->setAmmoRemaining(kit->getWeapon()->ammoCapacity());
                }
            }
        }
        if (now_ > 0 && every(kWoundPeriodMs, 0) && medic_->health() > 1 &&
            medic_->inVehicle() == nullptr) {
            medic_->setHealth(medic_->health() / 2);
            medicHealth_ = medic_->health();
            if (usableMedikit() != nullptr) {
                ++seen_.wounds;
                woundedAt_ = now_;
            }
        }
        if (medic_->health() < medic_->startHealth() && medic_->inVehicle() == nullptr &&
            (medic_->selectedWeapon() == nullptr ||
             !medic_->selectedWeapon()->isInstanceOf(Weapon::kWeaponTypeMediKit))) {
            if (WeaponInstance *kit = usableMedikit()) {
                medic_->selectWeapon(kit);
            }
        }
    }

    // The driver gets into the nearest running car (its followers too),
    // drives it down the street and gets out, over and over.
    void orderDriver() {
        if (!alive(driver_)) {
            return;
        }
        Vehicle *in = driver_->inVehicle();
        switch (driverState_) {
        case DriverState::kIdle:
            if (in == nullptr && now_ >= driverNext_) {
                boardCar_ = nearest(driver_, cars_, [this](GenericCar *c) {
                    return c->health() > 0 && c != gunnerCar_;
                });
                if (boardCar_ != nullptr) {
                    driver_->addMovementAction(driver_->createActionEnterVehicle(boardCar_), false);
                    driver_->informPersuadedToEnterVehicle(boardCar_);
                    driverState_ = DriverState::kBoarding;
                    driverDeadline_ = now_ + 15000;
                }
            }
            break;
        case DriverState::kBoarding:
            if (in == boardCar_ && boardCar_->health() > 0) {
                driver_->addActionDriveVehicle(boardCar_, kStreets[draw_() % std::size(kStreets)],
                                               false);
                driverState_ = DriverState::kDriving;
                driverDeadline_ = now_ + 8000;
            } else if (now_ >= driverDeadline_ || boardCar_->health() <= 0) {
                driverState_ = DriverState::kIdle;
                driverNext_ = now_ + 1000;
            }
            break;
        case DriverState::kDriving:
            if (in == nullptr) {
                driverState_ = DriverState::kIdle;
                driverNext_ = now_ + 2000;
            } else if (now_ >= driverDeadline_ ||
                       (in->speed() == 0 && in->path().empty() && now_ + 6000 > driverDeadline_)) {
                // As a click on the car one sits in: it stops and lets one out.
                if (in->speed() != 0) {
                    in->clearDestination();
                    in->setSpeed(0);
                }
                in->dropPassenger(driver_);
                driver_->dropPersuadedFromCar(in);
                driverState_ = DriverState::kIdle;
                driverNext_ = now_ + 3000;
            }
            break;
        }
    }

    static int tilesBetween(const cx_knl::MapObject *a, const cx_knl::MapObject *b) {
        return std::abs(a->tileX() - b->tileX()) + std::abs(a->tileY() - b->tileY());
    }

    // The gunner walks up to a running car nobody of ours sits in and
    // shoots its laser at it: the first hits throw the driver out, the
    // later ones wreck it.
    void orderGunner() {
        if (!onFoot(gunner_) || !every(kShootPeriodMs, 0)) {
            return;
        }
        constexpr int kReach = 8;
        if (gunnerCar_ == nullptr || gunnerCar_->health() <= 0) {
            gunnerCar_ = nearest(gunner_, cars_, [this](GenericCar *c) {
                return c->health() > 0 && c != boardCar_ && !carries(c, driver_);
            });
        }
        if (gunnerCar_ == nullptr) {
            return;
        }
        if (tilesBetween(gunnerCar_, gunner_) > kReach) {
            if (gunner_->currentAction() == nullptr) {
                gunner_->addActionWalk(gunnerCar_->position(), false);
            }
            return;
        }
        if (gunner_->selectedWeapon() != laser_) {
            gunner_->selectWeapon(laser_);
        }
        if (laser_->ammoRemaining() == 0) {
            laser_->setAmmoRemaining(laser_->getWeapon()->ammoCapacity());
        }
        gunner_->addActionShootAt(gunnerCar_->worldPosition());
    }

    // Now and then a blast, as the enemies' tactics wreck a vehicle: a car
    // nobody of ours sits in, and in the seeds that wreck the train, once,
    // the middle car of the standing train with whoever is aboard.
    void orderBlasts() {
        Vehicle *victim = nullptr;
        if (wrecksTrain_ && trainIntact() && now_ >= kTrainBlastFromMs && train_ != nullptr &&
            train_->speed() == 0 && train_->path().empty()) {
            std::vector<Vehicle *> train;
            for (Vehicle *v : mission_->vehicles()) {
                if (!v->isCarType()) {
                    train.push_back(v);
                }
            }
            victim = train.empty() ? nullptr : train[train.size() / 2];
        } else if (every(kBlastPeriodMs, kBlastPeriodMs / 2)) {
            for (GenericCar *c : cars_) {
                if (c->health() > 0 && !carries(c, driver_) && c != gunnerCar_) {
                    victim = c;
                    break;
                }
            }
        }
        if (victim == nullptr) {
            return;
        }
        cx_knl::DamageToInflict blast;
        blast.dtype = cx_knl::kDmgTypeExplosion;
        blast.dvalue = victim->health();
        blast.owner = gunner_;
        blast.originPt = victim->worldPosition();
        blast.aimedPt = victim->worldPosition();
        victim->handleHit(blast);
    }

    static bool carries(const Vehicle *v, const PedInstance *ped) {
        return ped != nullptr && ped->inVehicle() == v;
    }

    bool trainIntact() const {
        for (Vehicle *v : mission_->vehicles()) {
            if (!v->isCarType() && v->health() <= 0) {
                return false;
            }
        }
        return true;
    }

    std::string check() {
        const std::string when = "at " + std::to_string(now_) + " ms: ";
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
                       ", which is not walkable; a tick before on " + text(last_[ped].at) +
                       "; path" + path;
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
            for (PedInstance *p : v->passengers()) {
                if (p->inVehicle() != v) {
                    return when + "passenger " + std::to_string(p->id()) + " is not aboard";
                }
            }
            if (PedInstance *d = v->getDriver(); d != nullptr && d->inVehicle() != v) {
                return when + "driver " + std::to_string(d->id()) + " is not aboard";
            }
        }
        if (std::string fault = countEvents(); !fault.empty()) {
            return when + fault;
        }
        return {};
    }

    // Events are changes since the tick before.
    std::string countEvents() {
        for (PedInstance *ped : mission_->peds()) {
            if (ped == nullptr) {
                continue;
            }
            const auto found = last_.find(ped);
            Vehicle *now = ped->inVehicle();
            if (found != last_.end()) {
                const PedWas &was = found->second;
                seen_.boarded += was.in == nullptr && now != nullptr ? 1 : 0;
                if (was.in != nullptr && now == nullptr && ped->health() > 0) {
                    (was.in->isCarType() ? seen_.leftCar : seen_.leftTrain) += 1;
                }
                seen_.persuaded += !was.persuaded && ped->persuader() != nullptr ? 1 : 0;
            }
            last_[ped] = {ped->position(), now, ped->persuader() != nullptr};
        }
        for (Vehicle *v : mission_->vehicles()) {
            const auto found = vehicleWas_.find(v);
            if (found != vehicleWas_.end()) {
                seen_.drives += v->isCarType() && found->second.speed == 0 && v->speed() > 0;
                if (found->second.health > 0 && v->health() <= 0) {
                    ++seen_.wrecks;
                    seen_.trainWrecks += v->isCarType() ? 0 : 1;
                }
            }
            vehicleWas_[v] = {v->speed(), v->health()};
        }
        if (alive(medic_)) {
            if (medicHealth_ > 0 && medicHealth_ < medic_->startHealth() &&
                medic_->health() == medic_->startHealth()) {
                ++seen_.heals;
                woundedAt_.reset();
            }
            medicHealth_ = medic_->health();
            if (woundedAt_ && now_ - *woundedAt_ > kHealDeadlineMs) {
                return "the medic, wounded at " + std::to_string(*woundedAt_) +
                       " ms with a usable medikit, is not healed (health " +
                       std::to_string(medic_->health()) + " of " +
                       std::to_string(medic_->startHealth()) + ")";
            }
        } else {
            woundedAt_.reset();
        }
        return {};
    }

    struct PedWas {
        TilePoint at;
        Vehicle *in = nullptr;
        bool persuaded = false;
    };
    struct VehicleWas {
        int speed = 0;
        int health = 0;
    };
    enum class DriverState { kIdle, kBoarding, kDriving };

    unsigned int tickMs_;
    bool wrecksTrain_;
    unsigned int now_ = 0;
    Seen seen_;
    std::map<PedInstance *, PedWas> last_;
    std::map<Vehicle *, VehicleWas> vehicleWas_;
    int medicHealth_ = 0;
    std::optional<unsigned int> woundedAt_;

    std::mt19937 draw_;
    std::unique_ptr<cx_test::Scene> scene_;
    Mission *mission_ = nullptr;
    std::unique_ptr<cx_test::ArmedPeds> armed_;
    std::vector<TilePoint> walkable_;
    std::vector<TilePoint> squadGround_;
    std::vector<PedInstance *> agents_;
    std::vector<PedInstance *> walkers_;
    std::vector<GenericCar *> cars_;
    TrainHead *train_ = nullptr;
    PedInstance *gunner_ = nullptr;
    WeaponInstance *laser_ = nullptr;

    GenericCar *gunnerCar_ = nullptr;
    PedInstance *persuader_ = nullptr;
    WeaponInstance *device_ = nullptr;
    PedInstance *medic_ = nullptr;
    std::vector<WeaponInstance *> medikits_;
    PedInstance *driver_ = nullptr;
    DriverState driverState_ = DriverState::kIdle;
    GenericCar *boardCar_ = nullptr;
    unsigned int driverNext_ = 2000;
    unsigned int driverDeadline_ = 0;
};

TEST(MissionSoakTest, EveryRunSeesEveryEventAndEveryPedStaysSound) {
    cx_test::FakeSystem system;
    int trainWrecked = 0;
    for (const unsigned int tickMs : {33u, 50u}) {
        for (unsigned int seed = 1; seed <= 4; ++seed) {
            SCOPED_TRACE("seed " + std::to_string(seed) + ", ticks of " + std::to_string(tickMs) +
                         " ms");
            Soak soak(seed, tickMs, seed % 2 == 0);
            ASSERT_NE(soak.mission(), nullptr);
            while (soak.ticksLeft()) {
                const std::string fault = soak.tick();
                ASSERT_EQ(fault, "");
            }
            const Seen &seen = soak.seen();
            std::printf("soak seed %u, %u ms: %s\n", seed, tickMs, seen.line().c_str());
            EXPECT_GE(seen.boarded, 3);
            EXPECT_GE(seen.leftCar, 3);
            EXPECT_GE(seen.persuaded, 3);
            EXPECT_GE(seen.drives, 3);
            EXPECT_GE(seen.wrecks, 3);
            EXPECT_GE(seen.heals, 3);
            // Every wound while a medikit was at hand was healed in time
            // (checked tick by tick); a wound in the last moments may not be
            // yet.
            EXPECT_GE(seen.heals, seen.wounds - 1);
            trainWrecked += seen.trainWrecks > 0 ? 1 : 0;
            if (seed % 2 == 0) {
                EXPECT_GE(seen.trainWrecks, 1);
                EXPECT_GE(seen.leftTrain, 1);
            }
        }
    }
    EXPECT_GT(trainWrecked, 0);
}

} // namespace
