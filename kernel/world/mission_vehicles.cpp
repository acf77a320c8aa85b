// The mission's vehicle list: spawning and adding vehicles.

#include <algorithm>
#include <memory>

#include "kernel/missions/mission.h"
#include "kernel/missions/vehicle_manager.h"
#include "kernel/world/train.h"
#include "kernel/world/vehicle.h"

namespace cx_knl {

namespace {

// Every mission vehicle gets the same box, 256 wide and deep and 192 high, whatever its type.
constexpr int kMissionVehicleSizeXY = 256;
constexpr int kMissionVehicleSizeZ = 192;
// A type code asking for a complete train of six cars, so six free ids: the front locomotive, the
// four wagons of kTrainWagonAnims and the rear locomotive.
constexpr uint8_t kWholeTrain = 254;
constexpr int kCarsOfWholeTrain = 6;
// Ids are looked for among the first 64.
constexpr uint16_t kVehicleIdSearch = 64;
// A whole train's wagons, then its rear locomotive.
constexpr uint16_t kTrainWagonAnims[] = {428, 434, 428, 440};
// Where the cars behind the locomotive stand, in world units along the
// track, by the way the train faces.
constexpr int kFollowersForward[] = {232, 488, 744, 1000, 1184};
// Both tables hold one distance per wagon and a fifth for the rear locomotive; the backward one
// serves trains facing 128 or 192.
constexpr int kFollowersBackward[] = {184, 440, 696, 952, 1184};

void place(Vehicle &v, const TilePoint &pos, int direction) {
    v.setSize(kMissionVehicleSizeXY, kMissionVehicleSizeXY, kMissionVehicleSizeZ);
    v.setPosition(pos);
    v.setDirection(direction);
}

// `pos` moved `distance` units behind a train facing `d`, never below 0.
TilePoint behind(const TilePoint &pos, int d, int distance) {
    WorldPoint w(pos);
    // Facing 0 or 64 moves toward smaller coordinates, 0 and 128 along y, 64 and 192 along x: at
    // facing 0 from y 1000, a distance of 232 gives y 768.
    const int step = d == 0 || d == 64 ? -distance : distance;
    int &axis = d == 0 || d == 128 ? w.y : w.x;
    axis = std::max(0, axis + step);
    return TilePoint(w);
}

} // namespace

// Takes ownership: vehicles_ keeps the released raw pointer, and a null vehicle adds nothing and
// returns null.
Vehicle *Mission::addVehicle(std::unique_ptr<Vehicle> vehicle) {
    if (!vehicle) {
        return nullptr;
    }
    vehicles_.push_back(vehicle.release());
    return vehicles_.back();
}

Vehicle *Mission::spawnVehicle(uint8_t type, const TilePoint &pos, uint8_t direction,
                               uint16_t animation) {
    if (map_ == nullptr) {
        return nullptr;
    }
    const auto isFree = [this](uint16_t id) {
        return std::none_of(vehicles_.begin(), vehicles_.end(),
                            [id](const Vehicle *v) { return v->id() == id; });
    };
    // Ids stay unique within the 64 a level can name: without enough of them
    // (six for a whole train) nothing is built.
    int freeIds = 0;
    for (uint16_t id = 0; id < kVehicleIdSearch; ++id) {
        freeIds += isFree(id) ? 1 : 0;
    }
    if (freeIds < (type == kWholeTrain ? kCarsOfWholeTrain : 1)) {
        return nullptr;
    }
    // Lowest unused id; each vehicle is added before the next call, so a whole train's cars get
    // distinct ids, and the count above keeps them all below 64.
    const auto freeId = [&isFree]() {
        uint16_t id = 0;
        while (!isFree(id)) {
            ++id;
        }
        return id;
    };
    VehicleManager catalogue;

    if (type == kWholeTrain || Vehicle::isTrainType(type)) {
        // Direction rounded to the nearest quarter turn: 100 becomes 128, and 224 gives 256, which
        // the mask wraps to 0.
        const int d = (direction + 32) & 0xC0;
        const bool alongX = d == 64 || d == 192;
        const VehicleStats &headStats = catalogue.getStats(Vehicle::kVehicleTypeTrainHead);
        const VehicleStats &wagonStats = catalogue.getStats(Vehicle::kVehicleTypeTrainBody);
        const auto makeHead = [&](const TilePoint &at, int facing) {
            auto head = std::make_unique<TrainHead>(freeId(), Vehicle::kVehicleTypeTrainHead, map_,
                                                    headStats.health, alongX, headStats.speed);
            head->setAnimations(headStats.baseAnim);
            head->playNormalAnimation();
            place(*head, at, facing);
            return static_cast<TrainHead *>(addVehicle(std::move(head)));
        };
        const auto makeWagon = [&](const TilePoint &at, uint16_t anim) {
            auto wagon = std::make_unique<TrainBody>(freeId(), Vehicle::kVehicleTypeTrainBody, map_,
                                                     wagonStats.health, alongX, 0);
            wagon->setAnimations(anim != 0 ? anim : wagonStats.baseAnim);
            wagon->playNormalAnimation();
            place(*wagon, at, d);
            return static_cast<TrainBody *>(addVehicle(std::move(wagon)));
        };
        // A lone locomotive or wagon; any other type reaching here builds the whole train.
        if (type == Vehicle::kVehicleTypeTrainHead) {
            return makeHead(pos, d);
        }
        if (type == Vehicle::kVehicleTypeTrainBody) {
            return makeWagon(pos, animation);
        }
        const int *distances = d == 0 || d == 64 ? kFollowersForward : kFollowersBackward;
        TrainHead *front = makeHead(pos, d);
        int i = 0;
        // The four wagons take distances 0 to 3 and are appended to the front locomotive in order;
        // index 4 then places the rear locomotive, turned half round: facing 192 gives 320, masked
        // to 64.
        for (uint16_t anim : kTrainWagonAnims) {
            front->appendTrainBody(makeWagon(behind(pos, d, distances[i++]), anim));
        }
        front->appendTrainBody(makeHead(behind(pos, d, distances[i]), (d + 128) & 0xFF));
        return front;
    }

    const VehicleStats &stats = catalogue.getStats(type);
    auto car = std::make_unique<GenericCar>(freeId(), type, map_, stats.speed, stats.acceleration);
    // Catalogue health is clamped to -1..255 before it also becomes the start health.
    car->setHealth(std::clamp(stats.health, -1, 255));
    car->setStartHealth(car->health());
    car->setAnimations(animation != 0 ? animation : stats.baseAnim);
    car->playNormalAnimation();
    place(*car, pos, direction);
    return addVehicle(std::move(car));
}

} // namespace cx_knl
