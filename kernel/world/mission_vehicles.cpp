// The mission's vehicle list: spawning and adding vehicles.

#include <algorithm>
#include <memory>

#include "kernel/missions/mission.h"
#include "kernel/missions/vehicle_manager.h"
#include "kernel/world/vehicle.h"

namespace cx_knl {

namespace {

constexpr int kVehicleSizeXY = 256;
constexpr int kVehicleSizeZ = 192;
constexpr uint8_t kWholeTrain = 254;

} // namespace

Vehicle *Mission::addVehicle(std::unique_ptr<Vehicle> vehicle) {
    if (!vehicle) {
        return nullptr;
    }
    vehicles_.push_back(vehicle.release());
    return vehicles_.back();
}

Vehicle *Mission::spawnVehicle(uint8_t type, const TilePoint &pos, uint8_t direction,
                               uint16_t animation) {
    if (type == kWholeTrain || Vehicle::isTrainType(type)) {
        // Trains are chained from their own cars; they come with the train
        // classes.
        return nullptr;
    }
    const VehicleStats &stats = VehicleManager().getStats(type);
    const auto id = static_cast<uint16_t>(vehicles_.size());
    auto car = std::make_unique<GenericCar>(id, type, map_, stats.speed, stats.acceleration);
    car->setHealth(std::clamp(stats.health, -1, 255));
    car->setStartHealth(car->health());
    car->setPosition(pos);
    car->setDirection(direction);
    car->setSize(kVehicleSizeXY, kVehicleSizeXY, kVehicleSizeZ);
    car->setAnimations(animation != 0 ? animation : stats.baseAnim);
    car->playNormalAnimation();
    return addVehicle(std::move(car));
}

} // namespace cx_knl
