#pragma once

#include <cstddef>
#include <cstdint>

#include "kernel/world/vehicle.h"
#include "kernel/world/world_point.h"

namespace cx_knl {

class Mission;

// A train car: a wagon, or the base of a locomotive. It never moves by
// itself; its locomotive moves it with its passengers. The mission owns every
// car, the chain only links them.
class TrainBody : public Vehicle {
  public:
    // A passenger let out of a train does not board again for this long.
    static constexpr int kBoardingDelayAfterTrain = 15000;
    // Passengers walk this many tiles away from the track.
    static constexpr int kWalkAwayTiles = 3;
    // A car's chain walk stops after this many steps when no mission counts
    // the cars.
    static constexpr size_t kChainLimitWithoutMission = 256;

    TrainBody(uint16_t id, uint8_t type, Map *map, int health, bool movesAlongX, int baseSpeed);

    bool initMovementToDestination(Mission *mission, const TilePoint &destination) override;
    bool doMove(unsigned int ms) override;
    // Lets the passengers out when the hit destroys the car; the locomotive
    // stops the train on its next move.
    void handleHit(DamageToInflict &damage) override;
    // The ped gets out onto the platform beside the car.
    void dropPassenger(PedInstance *ped) override;

    using Vehicle::dropAllPassengers;
    // Lets every passenger but the player's agents and persuaded peds out
    // onto the platform beside `where`, each walking away from the track.
    void dropAllPassengers(const Mission &mission, const TilePoint &where);
    // The walkable cell beside the track near `where` that leads to the
    // largest area, one level above the track first; `where` when none.
    TilePoint findWalkablePlatformTile(const Mission &mission, const TilePoint &where) const;
    // Moves this car and the cars after it, with their passengers.
    void changeTrainAndPassengersPosition(int dx, int dy);

    TrainBody *nextCar() const { return next_; }
    // Relinks the chain as it stands, without the checks of appendTrainBody:
    // for closing the gap a removed car leaves.
    void setNextCar(TrainBody *car) { next_ = car; }
    bool movesAlongX() const { return movesAlongX_; }

    // How many links a chain walk follows at most: as many as the current
    // mission has vehicles, so a chain that loops still ends.
    static size_t chainWalkLimit();

  protected:
    // Sends a ped let out of the train walking toward `goal`.
    virtual void sendPassengerAway(PedInstance *ped, const WorldPoint &goal);
    // Every passenger takes the car's position.
    void settlePassengers();

    TrainBody *next_ = nullptr; // not owned
    bool movesAlongX_;

    friend class TrainHead;
};

// The locomotive: it is given a stop, accelerates over the first 1280 units,
// brakes over the last 1280, and moves its whole chain and their passengers.
class TrainHead : public TrainBody {
  public:
    static constexpr int kTrainRampDistance = 1280;
    static constexpr int kTrainMinRampSpeed = 64;
    // A stop counts as reached this close along the track.
    static constexpr int kArrivalDistance = 3;

    TrainHead(uint16_t id, uint8_t type, Map *map, int health, bool movesAlongX, int baseSpeed);

    // Appends `car` at the end of the chain. Refused (false) for null, for
    // the locomotive itself, and for a car that is in the chain already or
    // whose own chain leads back into this one: a chain never loops.
    bool appendTrainBody(TrainBody *car);

    bool initMovementToDestination(Mission *mission, const TilePoint &destination) override;
    bool doMove(unsigned int ms) override;
    void stopIfDestinationReached(const WorldPoint &target);
    // Whether anyone in the whole train has the ped's id.
    bool containsPed(const PedInstance *ped) const override;
    // A destroyed locomotive stops the train and lets every car's
    // passengers out; the cars themselves take no damage.
    void handleHit(DamageToInflict &damage) override;

    // Whether the locomotive and every car of its chain are intact: a train
    // with a wreck in it never moves again.
    bool isChainIntact() const;
    // Whether `car` is one of the cars after the locomotive.
    bool holdsInChain(const Vehicle *car) const;
    // Runs over the peds in reach of every car of the chain.
    void checkRunOverPedsOfChain(Mission *mission);
    // The first locomotive of the mission's vehicle list whose chain holds
    // `car`, or null.
    static TrainHead *findTrainHolding(const Mission *mission, const Vehicle *car);

    int distanceTravelled() const { return distanceTravelled_; }
    int routeLength() const { return routeLength_; }

  private:
    // Calls f(car) for each car after the locomotive, in order, within the
    // walk limit, until f returns false.
    template <typename F> void forEachCar(F f) const;
    // Lets out, as at a stop, whoever may leave any car of a broken train.
    void letOutAtWreck(const Mission &mission);
    // The signed distance from the locomotive to `target` along the track.
    int distanceAlongTrack(const WorldPoint &target) const;

    int distanceTravelled_ = 0;
    int routeLength_ = 0;
};

// The number of walkable cells reachable from (x, y, z) of the mission's
// navigation grid without stepping on the track line, counted until at least
// 100 are found.
int getReachableAreaSize(const Mission &mission, int x, int y, int z, int trackX, int trackY,
                         bool movesAlongX);

} // namespace cx_knl
