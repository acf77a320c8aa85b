#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>

#include "kernel/missions/map_manager.h"
#include "kernel/missions/mission.h"
#include "kernel/world/weapon.h"
#include "utils/singleton.h"

namespace cx_eng {
class TileManager;
}

namespace cx_knl {

class MissionBriefing;
class Vehicle;
class WeaponInstance;

// A failure inside the creation of a mission; the creation catches it and
// gives no mission.
class LoadMissionException : public std::exception {
  public:
    explicit LoadMissionException(const char *message) : message_(message) {}
    const char *what() const noexcept override { return message_.c_str(); }

  private:
    std::string message_;
};

// Holds the running mission, if any, and the maps missions are built on.
class MissionManager : public Singleton<MissionManager> {
  public:
    explicit MissionManager(cx_eng::TileManager *tileManager);
    ~MissionManager() override;

    // Null outside a mission.
    Mission *mission() const { return mission_.get(); }
    // The running mission, or null when there is none or no manager at all:
    // objects that act on the mission then do nothing.
    static Mission *currentMission();

    // Makes a mission built elsewhere the current one; the previous one, if
    // any, is destroyed first.
    Mission *setMission(std::unique_ptr<Mission> mission);
    // Deletes the current mission with all its objects.
    void destroyMission();

    MapManager &mapManager() { return mapManager_; }

    // --- Level files ---
    using ScenarioAttribute = LevelData::ScenarioAttribute;
    // Fills the record from the mission's level file (empty path: the custom
    // mission folder's when it holds one, else the data set's) or from the
    // file at `path`. False, the record untouched, when there is no complete
    // level to read; `fix` mends the known faulty missions.
    bool load_level_data(int missionId, LevelData::LevelDataAll &out, const std::string &path,
                         bool fix);
    // The fixes of load_level_data on decoded level bytes; writes only inside
    // the `size` bytes given.
    static void hackMissions(int missionId, unsigned char *buffer, size_t size);
    // Writes a byte of the scenario entry at `entryOffset`; false, nothing
    // written, when that byte lies outside the `size` bytes of the buffer.
    static bool hackScenarioLocation(unsigned char *buffer, size_t size, int entryOffset,
                                     ScenarioAttribute attribute, unsigned char value);
    static Weapon::WeaponType subTypeToWeaponType(unsigned char subType);
    static unsigned char weaponTypeToSubType(Weapon::WeaponType type);
    // True when a weapon on the level needs the Caldrith data set.
    static bool missionRequiresCaldrith(const LevelData::LevelDataAll &level);
    static int getMissionPaletteId(int missionId);

    // --- Mission creation (kernel/missions/mission_creation.cpp) ---
    // The lookup tables of one creation run: where the objects made from
    // each level record went. kNone: nothing was made.
    struct DataIndex {
        static constexpr uint16_t kNone = 0xFFFF;
        DataIndex() {
            carSlots.fill(kNone);
            pedSlots.fill(kNone);
            driverOf.fill(kNone);
            weapons.fill(nullptr);
        }
        // Position in the mission's vehicle list of car record i.
        std::array<uint16_t, LevelData::kCarsSection.count> carSlots;
        // Position in the mission's ped list of people record i.
        std::array<uint16_t, LevelData::kPeopleSection.count> pedSlots;
        // For people record i, the vehicle-list position of the car it drives.
        std::array<uint16_t, LevelData::kPeopleSection.count> driverOf;
        std::array<WeaponInstance *, LevelData::kWeaponsSection.count> weapons; // not owned
    };

    // Reads, creates and keeps the mission as the current one; null, with
    // no current mission left, on failure. A palette id of 0 or less takes
    // the mission's own.
    Mission *loadMission(int missionId, int paletteId);
    // A new mission from a level record, the caller owning it; null on
    // failure. An empty map path takes the map the record names.
    Mission *create_mission(LevelData::LevelDataAll &level, const std::string &mapPath);

    void createVehicles(const LevelData::LevelDataAll &level, DataIndex &index, Mission *mission);
    void createPeds(const LevelData::LevelDataAll &level, DataIndex &index, Mission *mission);
    void createWeapons(const LevelData::LevelDataAll &level, DataIndex &index, Mission *mission);
    // A bad objective is logged and ends the list; the mission still loads.
    void createObjectives(const LevelData::LevelDataAll &level, DataIndex &index, Mission *mission);
    Vehicle *createVehicleInstance(const LevelData::Cars &record, unsigned short recordIndex,
                                   Map *map);
    // Null for a sub type that names no weapon of the catalogue.
    WeaponInstance *create_weapon_instance(const LevelData::Weapons &record, Map *map);
    // Deletes the weapons the mission's peds still hold: once the mission
    // goes they belong to nobody (survivors hand theirs back before).
    static void destroyHeldWeapons(Mission &mission);
    // Our agents' peds took the weapons of their squad's agents when they
    // were made: a load that fails gives each agent its own back before the
    // half-made mission goes. The mods never left the agents.
    static void returnSquadWeapons(Mission &mission);

    // --- Level scripts (kernel/missions/mission_scripts.cpp) ---
    // Reads the ped's script from its people record into its step list, the
    // references turned into positions in the mission's lists, then builds
    // its actions. Throws LoadMissionException("Bad scenario offset") for a
    // chain that loops or leaves the scenario table.
    void createScriptedActionsForPed(Mission *mission, DataIndex &index,
                                     const LevelData::LevelDataAll &level, PedInstance *ped);
    // Rebuilds the ped's default actions from its step list and starts them;
    // nothing for a null mission or ped.
    static void buildScriptedActionsForPed(Mission *mission, PedInstance *ped);
    // The scenario entry's point, or the zero point when its type keeps none
    // or the entry leaves it unset.
    static TilePoint scriptStepPoint(const LevelData::Scenarios &entry);

    // --- Briefing files (kernel/missions/briefing_loading.cpp) ---
    // "miss{}{:02}.dat": the language's digit (none for English and any
    // language but 1..3) before the mission number.
    static std::string briefingFileName(int missionId, int language);
    // The mission's briefing in the current language with its minimap; null
    // when the file, its level or its map cannot be had. A briefing found in
    // the custom mission folder (the language's, else the English one) is
    // never replaced by the data set's; the data set gives only the
    // language's own file.
    std::unique_ptr<MissionBriefing> loadBriefing(int missionId);
    // The briefing in the file at `path`, raw or packed, without a minimap.
    std::unique_ptr<MissionBriefing> loadBriefingFromPath(const std::string &path);

    // --- Writing a mission back (kernel/missions/mission_export.cpp) ---
    // Rebuilds a level record from the mission's objects, starting from the
    // record it was loaded from and changing only what no longer matches,
    // and saves it at `path`. False, nothing written, when the mission does
    // not fit a level record or the file cannot be written.
    bool exportMissionToBinary(Mission *mission, int missionId, const std::string &path);
    // Writes the record RNC-packed (raw when packing fails) in place of the
    // file at `path`; the old file stays whole when writing fails. An empty
    // path is refused rather than taken as the data set's own level file.
    bool save_level_data(int missionId, const LevelData::LevelDataAll &level,
                         const std::string &path);

  private:
    MapManager mapManager_;
    std::unique_ptr<Mission> mission_;
};

} // namespace cx_knl
