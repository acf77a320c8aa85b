#pragma once

#include <cstdint>
#include <list>
#include <vector>

#include "kernel/world/shootable_movable_map_object.h"

namespace cx_knl {

class Map;
class Mission;
class PedInstance;
class TrainHead;

// Everything on the map that carries pedestrians: road cars and train cars.
// The mission owns every vehicle; passengers are the mission's peds, not owned.
class Vehicle : public ShootableMovableMapObject {
  public:
    // The vehicle subtypes of the level file. Only the two train kinds behave
    // differently; every other value drives as a car.
    static constexpr uint8_t kVehicleTypeLargeArmored = 1;
    static constexpr uint8_t kVehicleTypeLargeArmoredDamaged = 4;
    static constexpr uint8_t kVehicleTypeTrainHead = 5;
    static constexpr uint8_t kVehicleTypeTrainBody = 9;
    static constexpr uint8_t kVehicleTypeRegularCar = 13;
    static constexpr uint8_t kVehicleTypeFireFighter = 17;
    static constexpr uint8_t kVehicleTypeSmallArmored = 28;
    static constexpr uint8_t kVehicleTypePolice = 36;
    static constexpr uint8_t kVehicleTypeMedics = 40;

    // A drawn direction of none yet.
    static constexpr int8_t kNoDrawnDirection = -1;
    // While moving, the picture turns only this far (of 256) from the centre
    // of the drawn quarter, so a car weaving along its lane does not flicker.
    static constexpr int kDrawnDirectionHysteresis = 36;
    // The pedestrians a moving vehicle hits: a circle around its centre.
    static constexpr int kRunOverRadiusSquared = 64 * 64;
    static constexpr int kRunOverHeight = 160;
    // A standing wagon takes in peds closer than 550 units.
    static constexpr int kBoardingDistanceSquared = 302499;
    static constexpr uint32_t kBurningTime = 10000;

    // Drops every passenger through Vehicle's own rule: a subclass's version
    // is no longer in force here.
    ~Vehicle() override;

    void draw(const cx_eng::Point2D &screenPos) override;
    uint16_t getDrawAnimation() const override;
    uint8_t getDrawFrame() const override;
    // Moves, then runs over the peds in the way; a standing wagon takes in
    // the peds nearby instead.
    void doUpdateState(unsigned int ms) override;
    // The burning animation ends in the wreck.
    void handleAnimationEnded() override;
    void handleHit(DamageToInflict &damage) override;

    virtual void addPassenger(PedInstance *ped);
    virtual void dropPassenger(PedInstance *ped);
    // With `force` the driver pointer moves to `ped` even if the old driver
    // stays aboard; a player's agent is never thrown out.
    virtual void setDriver(PedInstance *ped, bool force);
    // Passengers are matched by id, not by pointer.
    virtual bool containsPed(const PedInstance *ped) const;

    // The direction offset of the drawn direction, settling it first.
    uint16_t getDirectionAnimOffset() const;
    // Registers the normal, burning and destroyed animations from `base`.
    void setAnimations(uint16_t base);
    void playNormalAnimation();
    void playBurningAnimation();
    void playDestroyedAnimation();

    void checkRunOverPeds(Mission *mission);
    // Whether the ped got out here and has not yet been clear of the
    // vehicle's reach since.
    bool isSparedFromRunOver(const PedInstance *ped) const;
    void checkBoardingNPCs(Mission *mission);
    // Whether this vehicle, or the train of a wagon, has a speed.
    bool isTrainMoving(Mission *mission) const;
    void dropAllPassengers();
    bool containsOurAgents() const;
    bool containsHostilesForPed(PedInstance *ped, unsigned int mask) const;

    uint8_t getType() const { return type_; }
    bool isCarType() const { return !isTrainType(type_); }
    static bool isTrainType(uint8_t type) {
        return type == kVehicleTypeTrainHead || type == kVehicleTypeTrainBody;
    }
    PedInstance *getDriver() const { return driver_; }
    const std::vector<PedInstance *> &passengers() const { return passengers_; }
    uint16_t baseAnimation() const { return baseAnimation_; }
    uint16_t normalAnimation() const { return animNormal_; }
    uint16_t burningAnimation() const { return animBurning_; }
    uint16_t destroyedAnimation() const { return animDestroyed_; }
    int8_t drawnDirection() const { return drawnDirection_; }

    // The locomotive of a wagon's train in the mission's vehicle list, or null.
    TrainHead *findTrainOf(const Mission *mission) const;

  protected:
    Vehicle(uint16_t id, uint8_t type, Map *map, int baseSpeed);

    // Appends the ped and hides it in this vehicle; no check for duplicates.
    void takeIn(PedInstance *ped);
    // Removes the entry with the ped's id after the ped got out; false when
    // there is none.
    bool letOut(const PedInstance *ped);
    int speedForBoarding(const Mission *mission) const;
    bool isWithinRunOverReach(const PedInstance *ped) const;
    // A ped that got out is spared only until it is first clear of reach.
    void forgetPedsClearOfReach(const Mission *mission);
    void settleDrawnDirection() const;

    PedInstance *driver_ = nullptr; // not owned
    std::vector<PedInstance *> passengers_;
    // Peds that got out and have not been clear of the vehicle's reach
    // since: they land on its own point, so it must not run them over.
    std::vector<const PedInstance *> leftWithinReach_;
    uint16_t animNormal_ = 0;
    uint16_t animBurning_ = 0;
    uint16_t animDestroyed_ = 0;
    uint16_t baseAnimation_ = 0;
    // Settled whenever the vehicle is drawn, which the const queries do too.
    mutable int8_t drawnDirection_ = kNoDrawnDirection;
    uint8_t type_;
};

// A road car: drives its lane waypoints with a speed ramp, stops for what is
// in its way and throws its people out when shot.
class GenericCar : public Vehicle {
  public:
    static constexpr int kCornerSpeed = 480;
    static constexpr int kLookAhead = 256;
    static constexpr int kEndSpeed = 120;
    static constexpr int kBraking = 2800;
    static constexpr int kSteeringLookAhead = 64;
    static constexpr int kStopDistanceSquared = 110 * 110;
    static constexpr int kArrivalTolerance = 7;
    static constexpr int kDrivenArrivalTolerance = 13;
    // The corridor ahead in which a pedestrian stops the car.
    static constexpr int kCorridorHeight = 160;
    static constexpr int kCorridorLength = 768;
    static constexpr int kCorridorHalfWidth = 96;
    static constexpr int kCorridorBehind = -32;

    GenericCar(uint16_t id, uint8_t type, Map *map, int baseSpeed, int acceleration);

    bool doMove(unsigned int ms) override;
    void handleHit(DamageToInflict &damage) override;
    void addPassenger(PedInstance *ped) override;
    void dropPassenger(PedInstance *ped) override;

    // Records the vehicle or pedestrian in the way; the argument is unused.
    virtual bool checkForBlockers(bool unused);
    bool isBlocked();
    bool isPedInDrivingPath(const PedInstance *ped, const TilePoint &waypoint) const;
    bool hasSubsequentDrivingAction() const;
    bool isUpcomingWaypointCorner(double &distance) const;

    int rampSpeed() const { return rampSpeed_; }
    void setRampSpeed(int speed) { rampSpeed_ = speed; }
    int targetSpeed() const { return targetSpeed_; }
    void setTargetSpeed(int speed) { targetSpeed_ = speed; }
    int acceleration() const { return acceleration_; }

    // Road routing (car_routing.cpp) and lane waypoints (car_lanes.cpp)
  public:
    static constexpr float kInfiniteDistance = 100000.0f;

    bool initMovementToDestination(Mission *mission, const TilePoint &destination) override;
    bool findNearestDrivableTile(const TilePoint &p, TilePoint &out) const;
    bool findPathToNearestWalkableTile(TilePoint &p, std::vector<TilePoint> &path) const;
    void expandCandidateNeighbours(const TilePoint &p, std::list<TilePoint> &out) const;
    void addIntraTileOffsetsToPath(bool offRoadStart);
    static std::vector<TilePoint> calculateRoadPath(Map *map, const TilePoint &from,
                                                    const TilePoint &to);

  private:
    // Drops the ped, clears its orders and sends it walking away.
    void throwOut(PedInstance *ped);
    // Civilians thrown out hear who is armed and what hit the car.
    static void tellCivilian(PedInstance *ped, PedInstance *armed, DamageToInflict *damage);
    int targetSpeedAhead() const;
    void arriveAt(const TilePoint &waypoint);
    void settlePassengers();

    int rampSpeed_ = 0;
    int targetSpeed_ = 0;
    int acceleration_;
};

} // namespace cx_knl
