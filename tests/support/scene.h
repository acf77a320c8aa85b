#pragma once

// A small running mission for tests: a map drawn as text, a mission made the
// current one, peds placed on it, navigation built, time advanced.

#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/tile_manager.h"
#include "kernel/missions/agent_manager.h"
#include "kernel/missions/level_data.h"
#include "kernel/missions/mission.h"
#include "kernel/missions/mission_manager.h"
#include "kernel/missions/mod_manager.h"
#include "kernel/missions/weapon_manager.h"
#include "kernel/peds/ped_instance.h"
#include "kernel/world/door.h"
#include "kernel/world/map.h"
#include "kernel/world/train.h"
#include "kernel/world/vehicle.h"
#include "kernel/world/weapon_instance.h"
#include "support/ascii_map.h"
#include "support/asset_writers.h"
#include "support/static_record_writer.h"
#include "support/synthetic_dataset.h"
#include "support/temp_dir.h"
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
    // A level's map belongs to the mission manager.
    cx_knl::Map &map() { return map_ ? *map_ : *mission().getMap(); }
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
    // What came first of a condition and a time limit.
    struct Until {
        bool met = false;
        // The time ticked when the condition held, else the limit reached.
        unsigned int elapsedMs = 0;
        explicit operator bool() const { return met; }
    };
    // Ticks `stepMs` at a time until `condition` holds (checked before the
    // first tick and after each) or `limitMs` have passed.
    Until tickUntil(const std::function<bool()> &condition, unsigned int limitMs,
                    unsigned int stepMs = 50);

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
    // A shut gate on the cell `pos`, from a level record: across a
    // north-south gap, or an east-west one.
    cx_knl::LargeDoor *addGate(const cx_knl::TilePoint &pos, bool eastWest = false);

    // Ground weapons
    // A weapon record of the type, from the test table's defaults with
    // `overrides`; the scene keeps it for its whole life.
    cx_knl::Weapon *weapon(cx_knl::Weapon::WeaponType type, const WeaponKeyValues &overrides = {});
    // An item of the weapon lying on the ground at `pos`, in the mission's
    // ground list, which owns it.
    cx_knl::WeaponInstance *addGroundWeapon(cx_knl::Weapon *weapon, const cx_knl::TilePoint &pos,
                                            int ammo = -1);
    // An item in the ped's inventory with the ped as its owner. At the end
    // the mission deletes it as the game does, held or on the ground; the
    // scene only when a test took it out of the world.
    cx_knl::WeaponInstance *giveWeapon(cx_knl::PedInstance *ped, cx_knl::Weapon *weapon,
                                       int ammo = -1);
    // Takes on an item that a ped picked up off the ground: at the end it
    // goes like a given item.
    void keepWeapon(cx_knl::WeaponInstance *item);

    // Combat
    // The record of the type in the engine's own table, data/ref/weapons.dat;
    // the scene keeps it for its whole life.
    cx_knl::Weapon *shippedWeapon(cx_knl::Weapon::WeaponType type);
    // One fully loaded item of each type from the shipped table, given to
    // the ped in order.
    std::vector<cx_knl::WeaponInstance *>
    arm(cx_knl::PedInstance *ped, std::initializer_list<cx_knl::Weapon::WeaponType> types);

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

    // Levels
    // A scene with no mission yet, where levels are created as the mission
    // loader creates them: the catalogues it asks for (weapons from the
    // engine's own data folder, mods), a roster whose first `squadAgents`
    // squad slots hold active agents, and the mission manager on a tile
    // manager without textures. On the drawn map, whose map file the scene
    // writes for createLevel; or on the data set in `dataSet`, which is the
    // data-set folder while the scene lives.
    static std::unique_ptr<Scene> forLevels(const AsciiMap &ascii, int squadAgents = 4);
    static std::unique_ptr<Scene> forLevels(const std::filesystem::path &dataSet,
                                            int squadAgents = 4);
    // The record's mission (on the drawn map when there is one), with its
    // navigation built, made the current one; null when creation failed.
    cx_knl::Mission *createLevel(cx_knl::LevelData::LevelDataAll &level);
    // The data set's mission as the game loads it (loadMission): the
    // palette needs the tiles' texture, so a System (FakeSystem) must exist
    // when the scene is made.
    cx_knl::Mission *loadLevel(int missionId, int paletteId = 0);
    bool hasMission() const { return manager_->mission() != nullptr; }
    cx_knl::AgentManager &roster() { return *roster_; }
    cx_eng::TileManager &tiles() { return *tiles_; }

  private:
    // Destroyed bottom up: the mission with its objects first, then the map
    // and its tiles.
    std::unique_ptr<cx_eng::TileManager> tiles_;
    std::unique_ptr<cx_knl::Map> map_;
    std::unique_ptr<cx_knl::MissionManager> manager_;

    // Ground weapons
    // The given items that neither a ped holds nor the ground keeps, which
    // the mission would never delete; asked before the mission goes, while
    // its lists still tell.
    std::vector<cx_knl::WeaponInstance *> strayWeapons();
    std::vector<std::unique_ptr<cx_knl::Weapon>> weapons_;
    std::vector<cx_knl::WeaponInstance *> givenWeapons_;

    // Levels
    Scene() = default;
    void createLevelWorld(int squadAgents);
    std::unique_ptr<ScopedEngineDataFolder> engineData_;
    std::unique_ptr<ScopedDataSetFolder> dataSet_;
    std::unique_ptr<TempDir> levelFiles_;
    std::string mapPath_;
    // Outlive the mission, whose peds hold their weapons and mods.
    std::unique_ptr<cx_knl::ModManager> mods_;
    std::unique_ptr<cx_knl::WeaponManager> weaponCatalogue_;
    std::unique_ptr<cx_knl::AgentManager> roster_;
};

// The centres of the cells a mission's navigation marks walkable, level by
// level, row by row.
std::vector<cx_knl::TilePoint> walkableCells(const cx_knl::Mission &mission);

} // namespace cx_test
