#pragma once

// A small running mission for tests: a map drawn as text, a mission made the
// current one, peds placed on it, navigation built, time advanced.

#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/tile_manager.h"
#include "kernel/missions/mission.h"
#include "kernel/missions/mission_manager.h"
#include "kernel/peds/ped_instance.h"
#include "kernel/world/map.h"
#include "kernel/world/train.h"
#include "kernel/world/vehicle.h"
#include "kernel/world/weapon_instance.h"
#include "support/ascii_map.h"
#include "support/static_record_writer.h"
#include "support/weapon_table.h"

namespace cx_test {

class Scene {
  public:
    // Creates the mission manager, which must not exist yet, and makes the
    // scene's mission its current one.
    explicit Scene(const AsciiMap &ascii);
    ~Scene();
    Scene(const Scene &) = delete;
    Scene &operator=(const Scene &) = delete;

    cx_knl::Mission &mission() { return *manager_->mission(); }
    cx_knl::Map &map() { return *map_; }
    cx_knl::MissionManager &missionManager() { return *manager_; }

    // A living ped, appended to the mission's peds, which own it; its group
    // sub-id is its type, as the mission loader gives it. Agents of ours
    // added before any other ped fill the squad's slots in order. With an
    // animation base the ped gets its animation set, as loaded peds do.
    cx_knl::PedInstance *addPed(cx_knl::PedInstance::PedType type, const cx_knl::TilePoint &pos,
                                bool ourAgent = false,
                                std::optional<uint16_t> animationBase = std::nullopt);
    // Builds the navigation graph from where the peds stand.
    bool buildNavigation();
    // One mission tick of `ms`.
    void tick(unsigned int ms);

    // Shots
    // Takes a ped built elsewhere (a test double) and appends it to the
    // mission's peds as it stands.
    cx_knl::PedInstance *adoptPed(std::unique_ptr<cx_knl::PedInstance> ped);

    // Vehicles
    // A car spawned through the mission, as the level loader would, with the
    // catalogue's statistics for its subtype; null for a train type.
    cx_knl::GenericCar *addCar(const cx_knl::TilePoint &pos, uint8_t direction = 0,
                               uint8_t type = cx_knl::Vehicle::kVehicleTypeRegularCar);
    // A whole train spawned through the mission: its front locomotive at
    // `pos`, four wagons and a rear locomotive behind it.
    cx_knl::TrainHead *addTrain(const cx_knl::TilePoint &pos, uint8_t direction);

    // Statics and effects
    // The static a level record describes, built as the mission loader does
    // and appended to the mission's statics; null when the record yields
    // none. Build the navigation afterwards so that gates block their cells.
    cx_knl::Static *addStatic(const StaticRecord &record);

    // Ground weapons
    // A weapon record of the type, from the test table's defaults with
    // `overrides`; the scene keeps it for its whole life.
    cx_knl::Weapon *weapon(cx_knl::Weapon::WeaponType type, const WeaponKeyValues &overrides = {});
    // An item of the weapon lying on the ground at `pos`, in the mission's
    // ground list, which owns it.
    cx_knl::WeaponInstance *addGroundWeapon(cx_knl::Weapon *weapon, const cx_knl::TilePoint &pos,
                                            int ammo = -1);
    // An item in the ped's inventory with the ped as its owner. The scene
    // deletes it at the end unless it then lies on the ground.
    cx_knl::WeaponInstance *giveWeapon(cx_knl::PedInstance *ped, cx_knl::Weapon *weapon,
                                       int ammo = -1);

    // Combat
    // The record of the type in the engine's own table, data/ref/weapons.dat;
    // the scene keeps it for its whole life.
    cx_knl::Weapon *shippedWeapon(cx_knl::Weapon::WeaponType type);
    // One fully loaded item of each type from the shipped table, given to
    // the ped in order.
    std::vector<cx_knl::WeaponInstance *> arm(cx_knl::PedInstance *ped,
                                              std::initializer_list<cx_knl::Weapon::WeaponType> types);

    // Path-finding
    // Orders the ped to walk to `dest`: the search's own answer.
    bool walkTo(cx_knl::PedInstance *ped, const cx_knl::TilePoint &dest);
    // Moves the ped along its path in steps of `ms` until the path ends or
    // `maxSteps` pass; the positions after each step.
    std::vector<cx_knl::TilePoint> walk(cx_knl::PedInstance *ped, unsigned int ms,
                                        int maxSteps = 1000);
    // Level z drawn as text for failure messages: '.' walkable, '#' not,
    // cells of the expected path 'o', of the actual one 'x', of both '*'.
    std::string drawPaths(int z, const std::vector<cx_knl::TilePoint> &expected,
                          const std::vector<cx_knl::TilePoint> &actual);

  private:
    // Destroyed bottom up: the mission with its objects first, then the map
    // and its tiles.
    std::unique_ptr<cx_eng::TileManager> tiles_;
    std::unique_ptr<cx_knl::Map> map_;
    std::unique_ptr<cx_knl::MissionManager> manager_;

    // Ground weapons
    // Deletes the given items the mission does not own; runs before the
    // mission goes, while the ground list still tells.
    void releaseWeapons();
    std::vector<std::unique_ptr<cx_knl::Weapon>> weapons_;
    std::vector<cx_knl::WeaponInstance *> givenWeapons_;
};

} // namespace cx_test
