/*
 * Moves a ped into, out of and along with vehicles, each as a MovementAction that sets its own
 * outcome. Where there is a doStart, it settles the cases known before any tick: a missing or
 * wrecked vehicle, a ped already aboard, or a ped aboard something else. doExecute then does the
 * work and reports success or failure. Cars and trains keep their own paths, so the drive actions
 * only start the vehicle toward the destination and then watch for its path to empty. None of
 * these actions owns the vehicle it points to.
 */
#include "kernel/peds/vehicle_actions.h"

#include <cstdlib>

#include "kernel/peds/ped_instance.h"
#include "kernel/world/train.h"
#include "kernel/world/vehicle.h"

namespace cx_knl {

EnterVehicleAction::EnterVehicleAction(Vehicle *vehicle)
    : MovementAction(kActTypeOther, true, true, true), vehicle_(vehicle) {}

void EnterVehicleAction::doStart(Mission * /*mission*/, PedInstance *ped) {
    // A missing or destroyed vehicle fails at once. A ped already inside it succeeds without doing
    // anything, and one sitting in any other vehicle fails.
    if (vehicle_ == nullptr || vehicle_->health() <= 0) {
        setFailed();
    } else if (ped->inVehicle() == vehicle_) {
        setSucceeded();
    } else if (ped->inVehicle() != nullptr) {
        setFailed();
    }
}

bool EnterVehicleAction::doExecute(unsigned int /*elapsedMs*/, Mission * /*mission*/,
                                   PedInstance *ped) {
    if (ped->inVehicle() == vehicle_) {
        setSucceeded();
        return true;
    }
    const TilePoint &at = ped->position();
    const TilePoint &car = vehicle_->position();
    // Only a ped on a different tile is range-checked; on the same tile it always gets in.
    // Example: dx 600, dy 800, dz 0 gives 1,000,000, under kReachSquared of 1,048,576, so the ped
    // enters; a dz of 300 fails on height alone.
    if (at.tx != car.tx || at.ty != car.ty || at.tz != car.tz) {
        const WorldPoint a = ped->worldPosition();
        const WorldPoint b = vehicle_->worldPosition();
        const int64_t dx = a.x - b.x;
        const int64_t dy = a.y - b.y;
        const int64_t dz = a.z - b.z;
        if (std::abs(dz) > kMaxHeightDifference || dx * dx + dy * dy + dz * dz >= kReachSquared) {
            setFailed();
            return true;
        }
    }
    vehicle_->addPassenger(ped);
    // Only a GenericCar has a driver here. The ped takes the seat when the car has no driver or
    // its recorded driver is no longer aboard.
    if (auto *generic = dynamic_cast<GenericCar *>(vehicle_)) {
        PedInstance *driver = generic->getDriver();
        if (driver == nullptr || !generic->containsPed(driver)) {
            generic->setDriver(ped, true);
        }
    }
    setSucceeded();
    return true;
}

LeaveVehicleAction::LeaveVehicleAction() : MovementAction(kActTypeOther, false, true, true) {}

bool LeaveVehicleAction::doExecute(unsigned int /*elapsedMs*/, Mission * /*mission*/,
                                   PedInstance *ped) {
    // A ped that is in no vehicle still succeeds.
    if (Vehicle *vehicle = ped->inVehicle(); vehicle != nullptr) {
        if (auto *generic = dynamic_cast<GenericCar *>(vehicle)) {
            PedInstance *driver = generic->getDriver();
            // The driver slot is cleared only when it names this ped and the car still holds it,
            // and this happens before the ped is dropped.
            if (driver == ped && generic->containsPed(driver)) {
                generic->setDriver(nullptr, true);
            }
        }
        vehicle->dropPassenger(ped);
    }
    setSucceeded();
    return true;
}

DriveVehicleAction::DriveVehicleAction(GenericCar *car, const TilePoint &destination)
    : MovementAction(kActTypeOther, false, true), car_(car), destination_(destination) {}

bool DriveVehicleAction::carStillHolds(const PedInstance *ped) const {
    return car_ != nullptr && car_->health() > 0 && car_->containsPed(ped);
}

void DriveVehicleAction::doStart(Mission *mission, PedInstance *ped) {
    if (!carStillHolds(ped)) {
        setFailed();
        return;
    }
    // Only the player's own agents take the wheel; for any other ped the car's driver is left as
    // it was.
    if (ped->isOurAgent() == 1) {
        car_->setDriver(ped, true);
    }
    // If the car cannot start toward destination_, the action fails.
    if (!car_->initMovementToDestination(mission, destination_)) {
        setFailed();
    }
}

bool DriveVehicleAction::doExecute(unsigned int /*elapsedMs*/, Mission * /*mission*/,
                                   PedInstance *ped) {
    if (!carStillHolds(ped)) {
        setFailed();
        return true;
    }
    const TilePoint &at = car_->position();
    if (car_->path().empty() ||
        (at.tx == destination_.tx && at.ty == destination_.ty && at.tz == destination_.tz)) {
        setSucceeded();
    }
    return true;
}

DriveTrainAction::DriveTrainAction(TrainHead *head, const TilePoint &destination)
    : MovementAction(kActTypeOther, false, true), head_(head), destination_(destination) {}

void DriveTrainAction::doStart(Mission *mission, PedInstance *ped) {
    if (head_ == nullptr || !head_->containsPed(ped)) {
        setFailed();
        return;
    }
    // A chain that loops still ends: the walk is bounded like the train's own.
    size_t steps = 0;
    // Visits at most limit + 1 cars, since steps runs from 0 to limit. Any car with health at or
    // below zero fails the drive before movement starts.
    const size_t limit = TrainBody::chainWalkLimit();
    for (const TrainBody *car = head_; car != nullptr && steps <= limit;
         car = car->nextCar(), ++steps) {
        if (car->health() <= 0) {
            setFailed();
            return;
        }
    }
    if (!head_->initMovementToDestination(mission, destination_)) {
        setFailed();
    }
}

bool DriveTrainAction::doExecute(unsigned int /*elapsedMs*/, Mission * /*mission*/,
                                 PedInstance * /*ped*/) {
    // Arrival is judged only by the head's path emptying. Unlike DriveVehicleAction, neither the
    // destination tile nor the ped still riding is checked here.
    if (head_->path().empty()) {
        setSucceeded();
    }
    return true;
}

} // namespace cx_knl
