#pragma once

// Fixture writer for level files ("game{:02}.dat"): the 116010-byte record of
// peds, cars, static objects, weapons, scripts, map reference, objectives,
// enemy squad settings and tactics, tied together by level references (a
// record's offset from byte 32774). It knows the layout on its own, apart from
// the engine's reader, so a test that writes a level and reads it back checks
// both. Only the foundation is needed, so the synthetic data set uses it too.

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

namespace cx_test {

class LevelBuilder {
  public:
    static constexpr size_t kRecordSize = 116010;
    // The least a level file holds: every section up to the objectives.
    static constexpr size_t kCompleteSize = 114058;

    // Where the sections start, and the record sizes.
    static constexpr size_t kTileIndexOffset = 6;
    static constexpr size_t kReferenceBase = 32774;
    static constexpr size_t kPeopleOffset = 32776;
    static constexpr size_t kPeopleSize = 92;
    static constexpr size_t kPeopleCount = 256;
    static constexpr size_t kCarsOffset = 56328;
    static constexpr size_t kCarSize = 42;
    static constexpr size_t kCarCount = 64;
    static constexpr size_t kStaticsOffset = 59016;
    static constexpr size_t kStaticSize = 30;
    static constexpr size_t kStaticCount = 400;
    static constexpr size_t kWeaponsOffset = 71016;
    static constexpr size_t kWeaponSize = 36;
    static constexpr size_t kWeaponCount = 512;
    static constexpr size_t kScenariosOffset = 97128;
    static constexpr size_t kScenarioCount = 2048;
    static constexpr size_t kMapInfosOffset = 113960;
    static constexpr size_t kObjectivesOffset = 113974;
    static constexpr size_t kObjectiveCount = 6;
    static constexpr size_t kSquadInfosOffset = 114058;
    static constexpr size_t kTacticsOffset = 114090;
    static constexpr size_t kTacticSize = 15;
    static constexpr size_t kTacticCount = 128;

    // References of record i of each kind.
    static constexpr uint16_t pedRef(size_t i) { return static_cast<uint16_t>(2 + 92 * i); }
    static constexpr uint16_t carRef(size_t i) { return static_cast<uint16_t>(23554 + 42 * i); }
    static constexpr uint16_t staticRef(size_t i) { return static_cast<uint16_t>(26242 + 30 * i); }
    static constexpr uint16_t weaponRef(size_t i) { return static_cast<uint16_t>(38242 + 36 * i); }
    // Scenario entry n is referred to by its offset in the table.
    static constexpr uint16_t scenarioOffset(size_t n) { return static_cast<uint16_t>(8 * n); }

    // Ped type bits.
    static constexpr uint8_t kCivilian = 1;
    static constexpr uint8_t kAgent = 2;
    static constexpr uint8_t kPolice = 4;
    static constexpr uint8_t kGuard = 8;
    static constexpr uint8_t kCriminal = 16;
    // Ped state and condition bytes.
    static constexpr uint8_t kInVehicle = 5;
    static constexpr uint8_t kDeadState = 12;
    static constexpr uint8_t kAbsent = 13;
    static constexpr uint8_t kWanders = 0x10;
    // Vehicle types.
    static constexpr uint8_t kLargeArmored = 1;
    static constexpr uint8_t kTrainHead = 5;
    static constexpr uint8_t kTrainBody = 9;
    static constexpr uint8_t kRegularCar = 13;
    static constexpr uint8_t kPoliceCar = 36;
    // Weapon states and some sub types.
    static constexpr uint8_t kOnGround = 4;
    static constexpr uint8_t kHeld = 5;
    static constexpr uint8_t kPersuadertron = 1;
    static constexpr uint8_t kPistol = 2;
    static constexpr uint8_t kShotgun = 4;
    static constexpr uint8_t kUzi = 5;
    static constexpr uint8_t kAirStrike = 14;
    // Objective types.
    static constexpr uint16_t kPersuade = 1;
    static constexpr uint16_t kAssassinate = 2;
    static constexpr uint16_t kProtect = 3;
    static constexpr uint16_t kTakeWeapon = 5;
    static constexpr uint16_t kEliminatePolice = 10;
    static constexpr uint16_t kEliminateAgents = 11;
    static constexpr uint16_t kDestroyVehicle = 14;
    static constexpr uint16_t kUseVehicle = 15;
    static constexpr uint16_t kEvacuate = 16;
    // Script step types.
    static constexpr uint8_t kWalk = 1;
    static constexpr uint8_t kEnterCar = 2;
    static constexpr uint8_t kPickUp = 3;
    static constexpr uint8_t kMeet = 4;
    static constexpr uint8_t kWait = 5;
    static constexpr uint8_t kLeaveCar = 6;
    static constexpr uint8_t kEscape = 7;
    static constexpr uint8_t kWaitForAgent = 8;
    static constexpr uint8_t kEndOfScript = 9;
    static constexpr uint8_t kLongWait = 10;
    static constexpr uint8_t kShortWait = 11;
    static constexpr uint8_t kExplosion = 12;

    // A map position: tile and offsets inside it (x, y 0..255, z 0..127);
    // the middle of a tile's floor by default.
    struct Point {
        int tx = 0;
        int ty = 0;
        int tz = 0;
        int ox = 128;
        int oy = 128;
        int oz = 0;
    };

    struct Ped {
        uint8_t type = kCivilian;
        Point at;
        uint8_t direction = 0;
        int16_t health = 0; // 0: the type's
        uint16_t baseAnim = 0;
        uint8_t state = 0;
        uint8_t condition = 0;
        uint16_t mods = 0;
        // The three IPA bytes (adrenaline, intelligence, perception) the
        // record's kind reads.
        std::array<uint8_t, 3> adrenaline{};
        std::array<uint8_t, 3> intelligence{};
        std::array<uint8_t, 3> perception{};
    };

    struct Car {
        uint8_t type = kRegularCar;
        Point at;
        uint8_t direction = 0;
        uint16_t health = 0; // 0: the catalogue's; bit 15 a wreck
        uint16_t anim = 0;   // a train body's car number, else the base animation
        uint16_t currentAnim = 0;
        uint8_t speed = 0;
        uint8_t state = 4;
    };

    struct Static {
        uint8_t type = 1;
        Point at;
        uint8_t state = 1;
        uint8_t orientation = 0;
        std::array<uint16_t, 3> anims{};
        uint16_t health = 0;
    };

    struct Weapon {
        uint8_t subType = kPistol;
        Point at;
        uint8_t state = kOnGround;
        uint16_t ammo = 0;
    };

    // A scenario entry; x and y in half tiles (tile × 2, + 1 for the tile's
    // middle), z the tile level.
    struct Step {
        uint8_t type = kWalk;
        uint8_t x = 0;
        uint8_t y = 0;
        uint8_t z = 0;
        uint16_t reference = 0;
    };
    // A walk (or drive) to the start of tile (tx, ty, tz).
    static Step walk(int tx, int ty, int tz) {
        return {kWalk, static_cast<uint8_t>(2 * tx), static_cast<uint8_t>(2 * ty),
                static_cast<uint8_t>(tz), 0};
    }
    static Step step(uint8_t type, uint16_t reference = 0) { return {type, 0, 0, 0, reference}; }

    struct Objective {
        uint16_t type = 0;
        uint16_t reference = 0;
        int16_t x = 0; // the evacuation point, world units
        int16_t y = 0;
        int16_t z = 0;
    };

    struct SquadSettings {
        uint8_t squads = 0;
        uint8_t agentsPerSquad = 0;
        uint8_t timeUnit = 0;
        uint8_t cyberTier = 0;
        uint8_t timeBomb = 0;
        uint8_t persuadertron = 0;
        uint8_t targetMask = 0;
        uint8_t loadout = 0;
    };

    struct Tactic {
        uint16_t next = 0;
        uint16_t previous = 0;
        uint8_t squad = 0;
        uint8_t flags = 0;
        uint8_t kind = 0;
        uint8_t command = 0;
        uint16_t param1 = 0;
        uint16_t param2 = 0;
        uint16_t param3 = 0;
    };

    // Tactic kinds and the agent commands of kind 1.
    static constexpr uint8_t kTacticCommand = 1;
    static constexpr uint8_t kTacticPlantBomb = 2;
    static constexpr uint8_t kTacticEngage = 3;
    static constexpr uint8_t kTacticHold = 4;
    static constexpr uint8_t kTacticGroup = 5;
    static constexpr uint8_t kTacticSelfDestruct = 6;
    static constexpr uint8_t kTacticWait = 7;
    static constexpr uint8_t kTacticHunt = 8;
    static constexpr uint8_t kTacticPersuade = 9;
    static constexpr uint8_t kTacticDestroyVehicle = 10;
    static constexpr uint8_t kCommandMove = 3;
    static constexpr uint8_t kCommandGoTo = 4;
    static constexpr uint8_t kCommandEnterVehicle = 9;
    static constexpr uint8_t kCommandPutAway = 11;
    static constexpr uint8_t kCommandAdrenaline = 12;
    static constexpr uint8_t kCommandIntelligence = 13;
    static constexpr uint8_t kCommandPerception = 14;
    static constexpr uint8_t kCommandLevels = 20;
    static constexpr uint8_t kCommandLeaveVehicle = 25;
    static constexpr uint8_t kAnySquad = 255;
    static constexpr uint8_t kTacticDisabled = 0x40;

    // One link of a chain; tacticChain sets the links and the squad.
    static Tactic command(uint8_t command, uint16_t p1 = 0, uint16_t p2 = 0, uint16_t p3 = 0) {
        return {0, 0, 0, 0, kTacticCommand, command, p1, p2, p3};
    }
    // To a world point: x and y 256 units per tile, z 128 per level.
    static Tactic moveTo(int x, int y, int z) {
        return command(kCommandMove, static_cast<uint16_t>(x), static_cast<uint16_t>(y),
                       static_cast<uint16_t>(z));
    }
    // To the middle of a tile's floor.
    static Tactic moveToTile(int tx, int ty, int tz) {
        return moveTo(256 * tx + 128, 256 * ty + 128, 128 * tz);
    }
    static Tactic simple(uint8_t kind, uint16_t p1 = 0) { return {0, 0, 0, 0, kind, 0, p1, 0, 0}; }
    static Tactic engage(uint8_t squad) { return simple(kTacticEngage, squad); }
    static Tactic wait(uint16_t units) { return simple(kTacticWait, units); }
    static Tactic group(bool grouped) { return simple(kTacticGroup, grouped ? 1 : 0); }
    static Tactic hunt() { return simple(kTacticHunt); }
    static Tactic hold() { return simple(kTacticHold); }
    static Tactic plantBomb() { return simple(kTacticPlantBomb); }
    static Tactic selfDestruct() { return simple(kTacticSelfDestruct); }
    static Tactic persuade(uint16_t pedReference) { return simple(kTacticPersuade, pedReference); }
    static Tactic destroyVehicle(uint16_t carReference) {
        return simple(kTacticDestroyVehicle, carReference);
    }
    static Tactic disabled(Tactic t) {
        t.flags = static_cast<uint8_t>(t.flags | kTacticDisabled);
        return t;
    }

    LevelBuilder();

    // The map reference: the map number and the scroll limits in half tiles
    // (by default the whole of a map of the given size in tiles).
    LevelBuilder &map(uint16_t number, int tilesX, int tilesY);
    LevelBuilder &scrollLimits(uint16_t minX, uint16_t minY, uint16_t maxX, uint16_t maxY);

    // Squad agent slot 0..3: its spawn point and direction.
    uint16_t squadAgent(size_t slot, Point at, uint8_t direction = 0);
    // The next free people record from 8 on; its reference.
    uint16_t ped(const Ped &ped);
    uint16_t pedAt(size_t record, const Ped &ped);
    uint16_t car(const Car &car);
    uint16_t carAt(size_t record, const Car &car);
    uint16_t staticObject(const Static &object);
    uint16_t weapon(const Weapon &weapon);
    // A weapon held by a ped, at the ped's position.
    uint16_t heldWeapon(uint8_t subType, uint16_t owner);

    // The car's driver (the ped sits in it too).
    LevelBuilder &driver(uint16_t car, uint16_t ped);
    LevelBuilder &passenger(uint16_t ped, uint16_t car);
    // A train car following another.
    LevelBuilder &couple(uint16_t car, uint16_t follows);

    // A script for the ped on consecutive free scenario entries; the offset
    // of its first entry.
    uint16_t script(uint16_t ped, const std::vector<Step> &steps);
    // Keeps scripts off an entry (one a built-in fix changes, say).
    LevelBuilder &reserveScenarioEntry(size_t n);
    // Entry n as given, with its next offset.
    LevelBuilder &scenarioEntry(size_t n, const Step &step, uint16_t next);
    // The ped's first scenario offset as given.
    LevelBuilder &pedScript(uint16_t ped, uint16_t offset);

    // The next of the six objective records.
    LevelBuilder &objective(const Objective &objective);
    LevelBuilder &squadSettings(const SquadSettings &settings);
    LevelBuilder &tactic(size_t index, const Tactic &tactic);
    // The links as a chain of the squad (255: any squad) on consecutive
    // records from `first`: the first is the root, the last ends the chain.
    LevelBuilder &tacticChain(size_t first, uint8_t squad, const std::vector<Tactic> &links);
    // The same on the records given, in chain order.
    LevelBuilder &tacticChain(const std::vector<size_t> &indexes, uint8_t squad,
                              const std::vector<Tactic> &links);

    // Direct access, for damaged levels and fields without a setter.
    LevelBuilder &set8(size_t offset, uint8_t value);
    LevelBuilder &set16(size_t offset, uint16_t value);
    uint16_t get16(size_t offset) const;

    // The record's first `size` bytes, with the tile index and the column
    // links made from the positions: objects of one map column are chained
    // in the order of their references.
    std::vector<uint8_t> bytes(size_t size = kRecordSize) const;
    // The same, RNC-packed.
    std::vector<uint8_t> packed(size_t size = kRecordSize) const;
    std::filesystem::path write(const std::filesystem::path &file, bool packed = false) const;

    // Offset in the record of the record a reference names.
    static size_t offsetOf(uint16_t reference) { return kReferenceBase + reference; }

  private:
    void writeHead(size_t offset, const Point &at, uint8_t state, uint8_t kind);

    std::vector<uint8_t> record_;
    std::vector<uint16_t> placed_; // references, for the column links
    std::vector<bool> scenarioUsed_;
    size_t nextPed_ = 8;
    size_t nextCar_ = 0;
    size_t nextStatic_ = 0;
    size_t nextWeapon_ = 0;
    size_t nextObjective_ = 0;
};

} // namespace cx_test
