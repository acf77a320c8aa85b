#pragma once

// The level record: everything on a mission's map at its start, one fixed
// record of little-endian fields. The record stays bytes (the mission keeps a
// copy that the enemy squads, the editing and the exporter read and change);
// the structs below decode one section record each and write their named
// fields back, leaving the bytes they do not name alone.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "kernel/world/tile_point.h"

namespace cx_knl::LevelData {

// --- Byte access ------------------------------------------------------------

inline uint16_t get16(std::span<const uint8_t> bytes, size_t at) {
    return static_cast<uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}
inline int16_t getS16(std::span<const uint8_t> bytes, size_t at) {
    return static_cast<int16_t>(get16(bytes, at));
}
inline void put16(std::span<uint8_t> bytes, size_t at, uint16_t value) {
    bytes[at] = static_cast<uint8_t>(value & 0xFF);
    bytes[at + 1] = static_cast<uint8_t>(value >> 8);
}

// --- Layout -----------------------------------------------------------------

constexpr size_t kRecordSize = 116010;
// Data of this size holds every section up to the objectives; anything
// shorter is not a level. Bytes past it (squad settings, tactics) may be
// missing and then read as zero.
constexpr size_t kCompleteSize = 114058;
// The reader takes data from this size on. Shorter data would make an
// all-zero record, a level of nothing on map 0 that loads as if whole, so the
// reader refuses it with its reason instead.
constexpr size_t kLeastReadableSize = 114060;

constexpr size_t kTileIndexOffset = 6;
constexpr int kTileIndexSide = 128;
// References count from here: a reference is a record's offset from it.
constexpr size_t kReferenceBase = 32774;

// One table of object records and the references that name them.
struct Section {
    size_t offset; // in the record
    size_t count;
    size_t recordSize;

    constexpr size_t size() const { return count * recordSize; }
    constexpr uint16_t firstReference() const {
        return static_cast<uint16_t>(offset - kReferenceBase);
    }
    constexpr uint16_t reference(size_t index) const {
        return static_cast<uint16_t>(firstReference() + recordSize * index);
    }
    // The record a reference names, or nothing: the reference less the
    // section's first one (in 16 bits) must fall inside the section on a
    // record's start.
    constexpr std::optional<size_t> index(uint16_t reference) const {
        const auto rest = static_cast<uint16_t>(reference - firstReference());
        if (rest >= size() || rest % recordSize != 0) {
            return std::nullopt;
        }
        return rest / recordSize;
    }
    constexpr size_t recordOffset(size_t index) const { return offset + recordSize * index; }
};

constexpr Section kPeopleSection{32776, 256, 92};
constexpr Section kCarsSection{56328, 64, 42};
constexpr Section kStaticsSection{59016, 400, 30};
constexpr Section kWeaponsSection{71016, 512, 36};
constexpr size_t kScenariosOffset = 97128;
constexpr size_t kScenarioCount = 2048;
constexpr size_t kScenarioSize = 8;
// Scenario offsets count in bytes from the table's start; this one is past it.
constexpr size_t kScenarioTableSize = kScenarioCount * kScenarioSize;
constexpr size_t kMapInfosOffset = 113960;
constexpr size_t kObjectivesOffset = 113974;
constexpr size_t kObjectiveCount = 6;
constexpr size_t kSquadInfosOffset = 114058;
constexpr size_t kTacticsOffset = 114090;
constexpr size_t kTacticCount = 128;

// Records 0..3 of the people are the squad agents; 4..7 are never peds.
constexpr size_t kSquadAgentRecords = 4;
constexpr size_t kFirstLevelPedRecord = 8;

// Object kinds (byte 24 of the common head).
enum ObjectKind : uint8_t {
    kKindPed = 1,
    kKindVehicle = 2,
    kKindWeapon = 4,
    kKindStatic = 5,
};

// --- The common head of the four object records -----------------------------

struct ObjectHead {
    static constexpr size_t kNext = 0;
    static constexpr size_t kPrevious = 2;
    static constexpr size_t kX = 4;
    static constexpr size_t kY = 6;
    static constexpr size_t kZ = 8;
    static constexpr size_t kState = 10;
    static constexpr size_t kKind = 24;

    uint16_t next = 0;     // next object on the same map column
    uint16_t previous = 0; // previous one on that column
    // World units: high byte the tile, low byte the offset inside it; z has
    // the tile in bits 7..15.
    uint16_t x = 0;
    uint16_t y = 0;
    uint16_t z = 0;
    uint8_t state = 0;
    uint8_t kind = 0;

    TilePoint position() const {
        return TilePoint(x >> 8, y >> 8, z >> 7, x & 0xFF, y & 0xFF, z & 0x7F);
    }
    void setPosition(const TilePoint &p) {
        x = static_cast<uint16_t>((p.tx << 8) | (p.ox & 0xFF));
        y = static_cast<uint16_t>((p.ty << 8) | (p.oy & 0xFF));
        z = static_cast<uint16_t>((p.tz << 7) | (p.oz & 0x7F));
    }

    void readHead(std::span<const uint8_t> r) {
        next = get16(r, kNext);
        previous = get16(r, kPrevious);
        x = get16(r, kX);
        y = get16(r, kY);
        z = get16(r, kZ);
        state = r[kState];
        kind = r[kKind];
    }
    void writeHead(std::span<uint8_t> r) const {
        put16(r, kNext, next);
        put16(r, kPrevious, previous);
        put16(r, kX, x);
        put16(r, kY, y);
        put16(r, kZ, z);
        r[kState] = state;
        r[kKind] = kind;
    }
};

// --- Pedestrians: 256 records of 92 bytes -----------------------------------

struct People : ObjectHead {
    static constexpr size_t kSize = 92;
    static constexpr size_t kCondition = 11;
    static constexpr size_t kBaseAnim = 14;
    static constexpr size_t kFirstFrame = 16;
    static constexpr size_t kCurrentAnim = 18;
    static constexpr size_t kHealth = 20;
    static constexpr size_t kExportByte25 = 25;
    static constexpr size_t kDirection = 26;
    static constexpr size_t kTypeBits = 28;
    static constexpr size_t kInVehicle = 36;
    static constexpr size_t kScriptCopy = 38;
    static constexpr size_t kScript = 40;
    static constexpr size_t kFirstWeapon = 58;
    static constexpr size_t kMods = 60;
    static constexpr size_t kAdrenaline = 71;
    static constexpr size_t kIntelligence = 75;
    static constexpr size_t kPerception = 79;
    static constexpr size_t kExportByte85 = 85;
    static constexpr size_t kExportByte86 = 86;
    static constexpr size_t kExportByte88 = 88;

    // State byte.
    static constexpr uint8_t kStateInVehicle = 5;
    static constexpr uint8_t kStateDead = 12;
    static constexpr uint8_t kStateAbsent = 13;
    // Condition byte.
    static constexpr uint8_t kConditionDead = 17;
    static constexpr uint8_t kConditionDeadToo = 19;
    static constexpr uint8_t kConditionWanders = 0x10;
    // Type bits, tested in this order; any other non-zero value a civilian.
    static constexpr uint8_t kTypeAgent = 2;
    static constexpr uint8_t kTypeGuard = 8;
    static constexpr uint8_t kTypePolice = 4;
    static constexpr uint8_t kTypeCriminal = 16;

    uint8_t condition = 0;
    uint16_t baseAnim = 0; // 0: the type's default
    uint16_t firstFrame = 0;
    uint16_t currentAnim = 0;
    int16_t health = 0; // 0 or less: not given
    uint8_t exportByte25 = 0;
    uint8_t direction = 0;  // 0..255 a full turn
    uint8_t typeBits = 0;   // 0: empty slot
    uint16_t inVehicle = 0; // reference of the car a passenger sits in
    uint16_t scriptCopy = 0;
    uint16_t script = 0; // scenario offset of the first step; 0 none
    uint16_t firstWeapon = 0;
    uint16_t mods = 0;
    std::array<uint8_t, 4> adrenaline{};
    std::array<uint8_t, 4> intelligence{};
    std::array<uint8_t, 4> perception{};
    uint8_t exportByte85 = 0;
    uint8_t exportByte86 = 0;
    uint8_t exportByte88 = 0;

    static People read(std::span<const uint8_t> r) {
        People p;
        p.readHead(r);
        p.condition = r[kCondition];
        p.baseAnim = get16(r, kBaseAnim);
        p.firstFrame = get16(r, kFirstFrame);
        p.currentAnim = get16(r, kCurrentAnim);
        p.health = getS16(r, kHealth);
        p.exportByte25 = r[kExportByte25];
        p.direction = r[kDirection];
        p.typeBits = r[kTypeBits];
        p.inVehicle = get16(r, kInVehicle);
        p.scriptCopy = get16(r, kScriptCopy);
        p.script = get16(r, kScript);
        p.firstWeapon = get16(r, kFirstWeapon);
        p.mods = get16(r, kMods);
        for (size_t i = 0; i < 4; ++i) {
            p.adrenaline[i] = r[kAdrenaline + i];
            p.intelligence[i] = r[kIntelligence + i];
            p.perception[i] = r[kPerception + i];
        }
        p.exportByte85 = r[kExportByte85];
        p.exportByte86 = r[kExportByte86];
        p.exportByte88 = r[kExportByte88];
        return p;
    }
    void write(std::span<uint8_t> r) const {
        writeHead(r);
        r[kCondition] = condition;
        put16(r, kBaseAnim, baseAnim);
        put16(r, kFirstFrame, firstFrame);
        put16(r, kCurrentAnim, currentAnim);
        put16(r, kHealth, static_cast<uint16_t>(health));
        r[kExportByte25] = exportByte25;
        r[kDirection] = direction;
        r[kTypeBits] = typeBits;
        put16(r, kInVehicle, inVehicle);
        put16(r, kScriptCopy, scriptCopy);
        put16(r, kScript, script);
        put16(r, kFirstWeapon, firstWeapon);
        put16(r, kMods, mods);
        for (size_t i = 0; i < 4; ++i) {
            r[kAdrenaline + i] = adrenaline[i];
            r[kIntelligence + i] = intelligence[i];
            r[kPerception + i] = perception[i];
        }
        r[kExportByte85] = exportByte85;
        r[kExportByte86] = exportByte86;
        r[kExportByte88] = exportByte88;
    }
};

// --- Vehicles: 64 records of 42 bytes ---------------------------------------

struct Cars : ObjectHead {
    static constexpr size_t kSize = 42;
    static constexpr size_t kAnim = 14;
    static constexpr size_t kFirstFrame = 16;
    static constexpr size_t kCurrentAnim = 18;
    static constexpr size_t kHealth = 20;
    static constexpr size_t kType = 25;
    static constexpr size_t kDirection = 26;
    static constexpr size_t kDriver = 28;
    static constexpr size_t kCoupling = 32;
    static constexpr size_t kOffsetX = 34;
    static constexpr size_t kOffsetY = 36;
    static constexpr size_t kSpeed = 40;

    static constexpr uint16_t kHealthWreckBit = 0x8000;

    uint16_t anim = 0; // a train body's car number, else the base animation
    uint16_t firstFrame = 0;
    uint16_t currentAnim = 0;
    uint16_t health = 0; // bit 15 a wreck; 0 the catalogue's
    uint8_t type = 0;
    uint8_t direction = 0;
    uint16_t driver = 0;   // reference of a ped
    uint16_t coupling = 0; // reference of the car a train car follows
    int16_t offsetX = 0;
    int16_t offsetY = 0;
    uint8_t speed = 0; // a train head's speed / 8; 0 the catalogue's

    static Cars read(std::span<const uint8_t> r) {
        Cars c;
        c.readHead(r);
        c.anim = get16(r, kAnim);
        c.firstFrame = get16(r, kFirstFrame);
        c.currentAnim = get16(r, kCurrentAnim);
        c.health = get16(r, kHealth);
        c.type = r[kType];
        c.direction = r[kDirection];
        c.driver = get16(r, kDriver);
        c.coupling = get16(r, kCoupling);
        c.offsetX = getS16(r, kOffsetX);
        c.offsetY = getS16(r, kOffsetY);
        c.speed = r[kSpeed];
        return c;
    }
    void write(std::span<uint8_t> r) const {
        writeHead(r);
        put16(r, kAnim, anim);
        put16(r, kFirstFrame, firstFrame);
        put16(r, kCurrentAnim, currentAnim);
        put16(r, kHealth, health);
        r[kType] = type;
        r[kDirection] = direction;
        put16(r, kDriver, driver);
        put16(r, kCoupling, coupling);
        put16(r, kOffsetX, static_cast<uint16_t>(offsetX));
        put16(r, kOffsetY, static_cast<uint16_t>(offsetY));
        r[kSpeed] = speed;
    }
};

// --- Static objects: 400 records of 30 bytes --------------------------------

struct Statics : ObjectHead {
    static constexpr size_t kSize = 30;
    static constexpr size_t kAnims = 14; // three u16 animation numbers
    static constexpr size_t kHealth = 20;
    static constexpr size_t kField22 = 22;
    static constexpr size_t kType = 25;
    static constexpr size_t kOrientation = 26;

    std::array<uint16_t, 3> anims{};
    uint16_t health = 0;
    uint16_t field22 = 0;
    uint8_t type = 0; // 1..38
    uint8_t orientation = 0;

    static Statics read(std::span<const uint8_t> r) {
        Statics s;
        s.readHead(r);
        for (size_t i = 0; i < 3; ++i) {
            s.anims[i] = get16(r, kAnims + 2 * i);
        }
        s.health = get16(r, kHealth);
        s.field22 = get16(r, kField22);
        s.type = r[kType];
        s.orientation = r[kOrientation];
        return s;
    }
    void write(std::span<uint8_t> r) const {
        writeHead(r);
        for (size_t i = 0; i < 3; ++i) {
            put16(r, kAnims + 2 * i, anims[i]);
        }
        put16(r, kHealth, health);
        put16(r, kField22, field22);
        r[kType] = type;
        r[kOrientation] = orientation;
    }
};

// --- Weapons: 512 records of 36 bytes ---------------------------------------

struct Weapons : ObjectHead {
    static constexpr size_t kSize = 36;
    static constexpr size_t kFirstFrame = 16;
    static constexpr size_t kCurrentAnim = 18;
    static constexpr size_t kAmmo = 20;
    static constexpr size_t kSubType = 25;
    static constexpr size_t kNextHeld = 28;
    static constexpr size_t kPreviousHeld = 30;
    static constexpr size_t kOwner = 32;

    static constexpr uint8_t kStateHeld = 5;
    static constexpr uint8_t kStateOnGround = 4;

    uint16_t firstFrame = 0;
    uint16_t currentAnim = 0;
    uint16_t ammo = 0;
    uint8_t subType = 0;
    uint16_t nextHeld = 0;
    uint16_t previousHeld = 0;
    uint16_t owner = 0; // reference of the ped holding it

    static Weapons read(std::span<const uint8_t> r) {
        Weapons w;
        w.readHead(r);
        w.firstFrame = get16(r, kFirstFrame);
        w.currentAnim = get16(r, kCurrentAnim);
        w.ammo = get16(r, kAmmo);
        w.subType = r[kSubType];
        w.nextHeld = get16(r, kNextHeld);
        w.previousHeld = get16(r, kPreviousHeld);
        w.owner = get16(r, kOwner);
        return w;
    }
    void write(std::span<uint8_t> r) const {
        writeHead(r);
        put16(r, kFirstFrame, firstFrame);
        put16(r, kCurrentAnim, currentAnim);
        put16(r, kAmmo, ammo);
        r[kSubType] = subType;
        put16(r, kNextHeld, nextHeld);
        put16(r, kPreviousHeld, previousHeld);
        put16(r, kOwner, owner);
    }
};

// --- Scenario entries: 2048 of 8 bytes, the peds' scripts -------------------

// A byte of a scenario entry, by its position.
enum ScenarioAttribute : int {
    kScenarioX = 4,
    kScenarioY = 5,
    kScenarioZ = 6,
    kScenarioType = 7,
};

struct Scenarios {
    static constexpr size_t kSize = kScenarioSize;
    static constexpr size_t kNext = 0;
    static constexpr size_t kReference = 2;

    uint16_t next = 0;      // offset of the script's next entry; 0 the last
    uint16_t reference = 0; // or a parameter, by type
    uint8_t x = 0;          // half tiles: tile = x >> 1, bit 0 the tile's middle
    uint8_t y = 0;
    uint8_t z = 0; // tile z
    uint8_t type = 0;

    TilePoint position() const {
        return TilePoint(x >> 1, y >> 1, z, (x & 1) * 128, (y & 1) * 128);
    }

    static Scenarios read(std::span<const uint8_t> r) {
        Scenarios s;
        s.next = get16(r, kNext);
        s.reference = get16(r, kReference);
        s.x = r[kScenarioX];
        s.y = r[kScenarioY];
        s.z = r[kScenarioZ];
        s.type = r[kScenarioType];
        return s;
    }
    void write(std::span<uint8_t> r) const {
        put16(r, kNext, next);
        put16(r, kReference, reference);
        r[kScenarioX] = x;
        r[kScenarioY] = y;
        r[kScenarioZ] = z;
        r[kScenarioType] = type;
    }
};

// A scenario offset names an entry of the table (its low three bits are
// dropped) only below the table's size: larger ones would read whatever
// follows the table.
constexpr bool isScenarioOffset(unsigned offset) {
    return offset < kScenarioTableSize;
}

// --- The map reference -------------------------------------------------------

// The map number and the scroll limits, in half tiles.
struct MapInfos {
    static constexpr size_t kSize = 14;

    uint16_t map = 0;
    uint16_t minX = 0;
    uint16_t minY = 0;
    uint16_t maxX = 0;
    uint16_t maxY = 0;

    static MapInfos read(std::span<const uint8_t> r) {
        MapInfos m;
        m.map = get16(r, 0);
        m.minX = get16(r, 2);
        m.minY = get16(r, 4);
        m.maxX = get16(r, 6);
        m.maxY = get16(r, 8);
        return m;
    }
    void write(std::span<uint8_t> r) const {
        put16(r, 0, map);
        put16(r, 2, minX);
        put16(r, 4, minY);
        put16(r, 6, maxX);
        put16(r, 8, maxY);
    }
};

// --- Objectives: six records of 14 bytes -------------------------------------

struct Objectives {
    static constexpr size_t kSize = 14;

    enum Type : uint16_t {
        kPersuade = 1,
        kAssassinate = 2,
        kProtect = 3,
        kTakeWeapon = 5,
        kEliminatePolice = 10,
        kEliminateAgents = 11,
        kDestroyVehicle = 14,
        kUseVehicle = 15,
        kEvacuate = 16,
    };

    uint16_t type = 0; // 0 or an unknown type ends the list
    uint16_t reference = 0;
    int16_t x = 0; // the evacuation point, world units
    int16_t y = 0;
    int16_t z = 0;
    uint8_t byte10 = 0;

    static Objectives read(std::span<const uint8_t> r) {
        Objectives o;
        o.type = get16(r, 0);
        o.reference = get16(r, 2);
        o.x = getS16(r, 4);
        o.y = getS16(r, 6);
        o.z = getS16(r, 8);
        o.byte10 = r[10];
        return o;
    }
    void write(std::span<uint8_t> r) const {
        put16(r, 0, type);
        put16(r, 2, reference);
        put16(r, 4, static_cast<uint16_t>(x));
        put16(r, 6, static_cast<uint16_t>(y));
        put16(r, 8, static_cast<uint16_t>(z));
        r[10] = byte10;
    }
};

// --- Enemy squad settings: 32 bytes, the last eight used ---------------------

struct SquadInfos {
    static constexpr size_t kSize = 32;
    static constexpr size_t kSettings = 24;

    uint8_t squads = 0;         // 24
    uint8_t agentsPerSquad = 0; // 25
    uint8_t timeUnit = 0;       // 26, multiples of 96 ms
    uint8_t cyberTier = 0;      // 27
    uint8_t timeBomb = 0;       // 28
    uint8_t persuadertron = 0;  // 29
    uint8_t targetMask = 0;     // 30
    uint8_t loadout = 0;        // 31

    static SquadInfos read(std::span<const uint8_t> r) {
        return {r[24], r[25], r[26], r[27], r[28], r[29], r[30], r[31]};
    }
    void write(std::span<uint8_t> r) const {
        const uint8_t values[] = {squads,   agentsPerSquad, timeUnit,   cyberTier,
                                  timeBomb, persuadertron,  targetMask, loadout};
        for (size_t i = 0; i < 8; ++i) {
            r[kSettings + i] = values[i];
        }
    }
};

// --- Enemy tactics: 128 records of 15 bytes ----------------------------------

struct Tactics {
    static constexpr size_t kSize = 15;
    static constexpr uint8_t kAnySquad = 255;
    static constexpr uint8_t kFlagDisabled = 0x40;

    uint16_t next = 0;
    uint16_t previous = 0;
    uint8_t reserved = 0;
    uint8_t squad = 0;
    uint8_t flags = 0;
    uint8_t kind = 0; // 0 empty
    uint8_t command = 0;
    uint16_t param1 = 0;
    uint16_t param2 = 0;
    uint16_t param3 = 0;

    // A record the agents carry out: one of a kind and not switched off.
    bool isActive() const { return kind != 0 && (flags & kFlagDisabled) == 0; }

    static Tactics read(std::span<const uint8_t> r) {
        Tactics t;
        t.next = get16(r, 0);
        t.previous = get16(r, 2);
        t.reserved = r[4];
        t.squad = r[5];
        t.flags = r[6];
        t.kind = r[7];
        t.command = r[8];
        t.param1 = get16(r, 9);
        t.param2 = get16(r, 11);
        t.param3 = get16(r, 13);
        return t;
    }
    void write(std::span<uint8_t> r) const {
        put16(r, 0, next);
        put16(r, 2, previous);
        r[4] = reserved;
        r[5] = squad;
        r[6] = flags;
        r[7] = kind;
        r[8] = command;
        put16(r, 9, param1);
        put16(r, 11, param2);
        put16(r, 13, param3);
    }
};

// --- The whole record ---------------------------------------------------------

struct LevelDataAll {
    static constexpr size_t kSize = kRecordSize;
    std::array<uint8_t, kSize> bytes{};

    std::span<const uint8_t> at(size_t offset, size_t size) const {
        return std::span<const uint8_t>(bytes).subspan(offset, size);
    }
    std::span<uint8_t> at(size_t offset, size_t size) {
        return std::span<uint8_t>(bytes).subspan(offset, size);
    }

    // The bytes of record i of a section (i below its count).
    std::span<const uint8_t> record(const Section &s, size_t i) const {
        return at(s.recordOffset(i), s.recordSize);
    }
    std::span<uint8_t> record(const Section &s, size_t i) {
        return at(s.recordOffset(i), s.recordSize);
    }

    People people(size_t i) const { return People::read(record(kPeopleSection, i)); }
    Cars car(size_t i) const { return Cars::read(record(kCarsSection, i)); }
    Statics staticObject(size_t i) const { return Statics::read(record(kStaticsSection, i)); }
    Weapons weapon(size_t i) const { return Weapons::read(record(kWeaponsSection, i)); }
    void setPeople(size_t i, const People &p) { p.write(record(kPeopleSection, i)); }
    void setCar(size_t i, const Cars &c) { c.write(record(kCarsSection, i)); }
    void setStatic(size_t i, const Statics &s) { s.write(record(kStaticsSection, i)); }
    void setWeapon(size_t i, const Weapons &w) { w.write(record(kWeaponsSection, i)); }

    // The entry at a scenario offset, its low three bits dropped; nothing for
    // an offset past the table.
    std::optional<Scenarios> scenario(unsigned offset) const {
        if (!isScenarioOffset(offset)) {
            return std::nullopt;
        }
        return Scenarios::read(at(kScenariosOffset + (offset & ~7u), kScenarioSize));
    }
    // Entry n (its offset is 8 × n).
    Scenarios scenarioEntry(size_t n) const {
        return Scenarios::read(at(kScenariosOffset + n * kScenarioSize, kScenarioSize));
    }
    void setScenarioEntry(size_t n, const Scenarios &s) {
        s.write(at(kScenariosOffset + n * kScenarioSize, kScenarioSize));
    }

    MapInfos mapInfos() const { return MapInfos::read(at(kMapInfosOffset, MapInfos::kSize)); }
    void setMapInfos(const MapInfos &m) { m.write(at(kMapInfosOffset, MapInfos::kSize)); }
    Objectives objective(size_t i) const {
        return Objectives::read(at(kObjectivesOffset + i * Objectives::kSize, Objectives::kSize));
    }
    void setObjective(size_t i, const Objectives &o) {
        o.write(at(kObjectivesOffset + i * Objectives::kSize, Objectives::kSize));
    }
    SquadInfos squadInfos() const {
        return SquadInfos::read(at(kSquadInfosOffset, SquadInfos::kSize));
    }
    void setSquadInfos(const SquadInfos &s) { s.write(at(kSquadInfosOffset, SquadInfos::kSize)); }
    Tactics tactic(size_t i) const {
        return Tactics::read(at(kTacticsOffset + i * Tactics::kSize, Tactics::kSize));
    }
    void setTactic(size_t i, const Tactics &t) {
        t.write(at(kTacticsOffset + i * Tactics::kSize, Tactics::kSize));
    }

    // The reference of the first object on map column (x, y), 0 for none;
    // 0 also for a column outside the 128 × 128 index.
    uint16_t tileIndex(int x, int y) const {
        if (x < 0 || y < 0 || x >= kTileIndexSide || y >= kTileIndexSide) {
            return 0;
        }
        return get16(bytes, kTileIndexOffset + (static_cast<size_t>(y) * kTileIndexSide + x) * 2);
    }
    void setTileIndex(int x, int y, uint16_t reference) {
        put16(bytes, kTileIndexOffset + (static_cast<size_t>(y) * kTileIndexSide + x) * 2,
              reference);
    }
};

// The layout adds up to the record.
static_assert(kPeopleSection.offset + kPeopleSection.size() == kCarsSection.offset);
static_assert(kCarsSection.offset + kCarsSection.size() == kStaticsSection.offset);
static_assert(kStaticsSection.offset + kStaticsSection.size() == kWeaponsSection.offset);
static_assert(kScenariosOffset + kScenarioTableSize + 448 == kMapInfosOffset);
static_assert(kObjectivesOffset + kObjectiveCount * Objectives::kSize == kSquadInfosOffset);
static_assert(kTacticsOffset + kTacticCount * Tactics::kSize == kRecordSize);
static_assert(kPeopleSection.reference(255) == 23462 && kWeaponsSection.reference(511) == 56638);

} // namespace cx_knl::LevelData
