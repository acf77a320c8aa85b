#pragma once

#include "kernel/peds/action.h"
#include "kernel/world/tile_point.h"

namespace cx_knl {

class GenericCar;
class TrainHead;
class Vehicle;

// Gets the ped into a vehicle next to it; an empty car, or one whose driver
// got out, gets the ped as its driver.
class EnterVehicleAction : public MovementAction {
  public:
    // From another tile the vehicle must be this close.
    static constexpr int kMaxHeightDifference = 256;
    static constexpr int64_t kReachSquared = 1024 * 1024;

    explicit EnterVehicleAction(Vehicle *vehicle);

    Vehicle *vehicle() const { return vehicle_; }

  protected:
    void doStart(Mission *mission, PedInstance *ped) override;
    bool doExecute(unsigned int elapsedMs, Mission *mission, PedInstance *ped) override;

    Vehicle *vehicle_; // not owned
};

// Gets the ped out of whatever vehicle it sits in.
class LeaveVehicleAction : public MovementAction {
  public:
    LeaveVehicleAction();

  protected:
    bool doExecute(unsigned int elapsedMs, Mission *mission, PedInstance *ped) override;
};

// Drives a car the ped sits in to a tile.
class DriveVehicleAction : public MovementAction {
  public:
    DriveVehicleAction(GenericCar *car, const TilePoint &destination);

    GenericCar *car() const { return car_; }
    const TilePoint &destination() const { return destination_; }

  protected:
    void doStart(Mission *mission, PedInstance *ped) override;
    bool doExecute(unsigned int elapsedMs, Mission *mission, PedInstance *ped) override;

    // The car still runs and still carries the ped.
    bool carStillHolds(const PedInstance *ped) const;

    GenericCar *car_; // not owned
    TilePoint destination_;
};

// Sends the train the ped rides to a tile.
class DriveTrainAction : public MovementAction {
  public:
    DriveTrainAction(TrainHead *head, const TilePoint &destination);

    TrainHead *head() const { return head_; }
    const TilePoint &destination() const { return destination_; }

  protected:
    void doStart(Mission *mission, PedInstance *ped) override;
    bool doExecute(unsigned int elapsedMs, Mission *mission, PedInstance *ped) override;

    TrainHead *head_; // not owned
    TilePoint destination_;
};

} // namespace cx_knl
