// Orders that end in handling an object: putting down and picking up
// weapons, getting into and driving vehicles.

#include "kernel/peds/item_actions.h"
#include "kernel/peds/ped_instance.h"
#include "kernel/peds/vehicle_actions.h"
#include "kernel/peds/walk_actions.h"
#include "kernel/world/vehicle.h"
#include "kernel/world/weapon_instance.h"

namespace cx_knl {

void PedInstance::addActionPutdown(uint8_t slot, bool append) {
    addMovementAction(new PutdownWeaponAction(slot), append);
}

void PedInstance::addActionDriveVehicle(GenericCar *car, const TilePoint &destination,
                                        bool append) {
    addMovementAction(new DriveVehicleAction(car, destination), append);
}

// Builds a two-step chain without queueing it: a walk to the weapon, with the pickup linked right
// after it, and returns the walk as the head.
WalkAction *PedInstance::createActionPickup(WeaponInstance *weapon) {
    auto *walk = new WalkAction(weapon);
    walk->insertNext(new PickupWeaponAction(weapon));
    return walk;
}

// Same shape as the pickup chain: the walk comes first, and entering follows as its next action.
WalkAction *PedInstance::createActionEnterVehicle(Vehicle *vehicle) {
    auto *walk = new WalkAction(vehicle);
    walk->insertNext(new EnterVehicleAction(vehicle));
    return walk;
}

bool PedInstance::isEnteringVehicle() const {
    // A ped already in a vehicle counts as not entering one.
    if (vehicle_ != nullptr) {
        return false;
    }
    // With no current action, the default actions are checked instead.
    const MovementAction *action = currentAction_ != nullptr ? currentAction_ : defaultActions_;
    if (action == nullptr) {
        return false;
    }
    if (dynamic_cast<const EnterVehicleAction *>(action) != nullptr) {
        return true;
    }
    // Only the walk's immediate next action is checked, matching the chain that
    // createActionEnterVehicle builds.
    return dynamic_cast<const WalkAction *>(action) != nullptr &&
           dynamic_cast<const EnterVehicleAction *>(action->next()) != nullptr;
}

} // namespace cx_knl
