// Reading level files into the level record, with the mends of the data
// set's known faulty missions.

#include <algorithm>
#include <cstring>
#include <memory>

#include <fmt/format.h>

#include "kernel/missions/mission_file_reader.h"
#include "kernel/missions/mission_manager.h"
#include "utils/error.h"
#include "utils/file.h"
#include "utils/log.h"

namespace cx_knl {

namespace {

using namespace LevelData;

// A level file is one record; anything far larger is not one, packed or not.
constexpr size_t kMaxLevelFileSize = 1u << 20;

// One byte of a scenario entry set, or (for the next field) its u16.
enum class FixOp { kSet, kOr, kAnd, kNext };

// One mend from the table below. kSet writes value over the attribute byte, kOr and kAnd combine
// value with the byte already there, and kNext writes value as the entry's leading u16.
struct ScenarioFix {
    int mission;
    // Index of the scenario entry, which is multiplied by kScenarioSize to find its bytes.
    int entry;
    FixOp op;
    int attribute; // a ScenarioAttribute; unused for kNext
    // The byte or mask to apply; for kNext it is the whole u16, so it may exceed 255, as 90 * 8 =
    // 720 does.
    int value;
};

constexpr int kX = kScenarioX;
constexpr int kY = kScenarioY;
constexpr int kZ = kScenarioZ;
constexpr int kType = kScenarioType;

// Scripts of the data set's levels that walk peds into walls or off ledges,
// and mission 40's chain that skips the walk it needs.
constexpr ScenarioFix kScenarioFixes[] = {
    {1, 55, FixOp::kSet, kZ, 2},       {2, 45, FixOp::kSet, kY, 96},
    {2, 55, FixOp::kSet, kY, 86},      {2, 57, FixOp::kSet, kY, 86},
    {2, 59, FixOp::kSet, kX, 114},     {2, 63, FixOp::kSet, kX, 110},
    {6, 37, FixOp::kSet, kX, 200},     {6, 46, FixOp::kSet, kY, 50},
    {6, 48, FixOp::kSet, kX, 90},      {6, 48, FixOp::kSet, kZ, 6},
    {6, 50, FixOp::kSet, kY, 54},      {6, 50, FixOp::kSet, kZ, 6},
    {6, 52, FixOp::kSet, kY, 54},      {6, 52, FixOp::kSet, kZ, 6},
    {6, 54, FixOp::kSet, kX, 94},      {6, 54, FixOp::kSet, kZ, 6},
    {6, 56, FixOp::kSet, kX, 130},     {6, 56, FixOp::kSet, kZ, 6},
    {10, 8, FixOp::kSet, kX, 74},      {10, 8, FixOp::kSet, kY, 120},
    {10, 8, FixOp::kSet, kZ, 2},       {22, 7, FixOp::kSet, kY, 120},
    {22, 7, FixOp::kSet, kZ, 3},       {40, 86, FixOp::kOr, kX, 1},
    {40, 86, FixOp::kAnd, kY, 0xFE},   {40, 87, FixOp::kNext, 0, 90 * 8},
    {40, 90, FixOp::kNext, 0, 91 * 8}, {40, 90, FixOp::kSet, kX, 145},
    {40, 90, FixOp::kSet, kY, 65},     {40, 90, FixOp::kSet, kType, 1},
    {40, 91, FixOp::kNext, 0, 92 * 8}, {40, 91, FixOp::kSet, kX, 125},
    {40, 91, FixOp::kSet, kY, 115},    {40, 91, FixOp::kSet, kType, 1},
    {40, 92, FixOp::kNext, 0, 88 * 8}, {40, 92, FixOp::kSet, kX, 85},
    {40, 92, FixOp::kSet, kY, 118},    {40, 92, FixOp::kSet, kType, 1},
};

// The palette of missions 1..50; mission 7 differs from the rule.
int paletteOf(int missionId) {
    // Missions cycle through five palettes by id: 12 gives 12 % 5 + 1 = 3 and 10 gives 1, while
    // mission 7, which the rule would put at 3, takes 1.
    return missionId == 7 ? 1 : missionId % 5 + 1;
}

// Logged, and kept as the reason the player is shown.
void logError(const std::string &message) {
    Log::error(Log::k_FLG_IO, "MissionManager", "load_level_data()", message);
    cx_utl::Error::errorMsg_ = message;
}

} // namespace

// Writes one byte of a scenario entry: entryOffset is the entry's distance from kScenariosOffset
// and attribute is the byte within it. It returns false and writes nothing on a null buffer, a
// negative or non-scenario offset, an attribute outside the entry, or a byte past size.
bool MissionManager::hackScenarioLocation(unsigned char *buffer, size_t size, int entryOffset,
                                          ScenarioAttribute attribute, unsigned char value) {
    if (buffer == nullptr || entryOffset < 0 ||
        !isScenarioOffset(static_cast<unsigned>(entryOffset)) || attribute < 0 ||
        static_cast<size_t>(attribute) >= kScenarioSize) {
        return false;
    }
    const size_t at = kScenariosOffset + static_cast<size_t>(entryOffset) + attribute;
    if (at >= size) {
        return false;
    }
    buffer[at] = value;
    return true;
}

// Applies each row of kScenarioFixes for this mission, in table order. A row whose bytes fall past
// size is skipped on its own, so a short file takes the rows that fit, and a mission with no rows
// is left as it is.
void MissionManager::hackMissions(int missionId, unsigned char *buffer, size_t size) {
    if (buffer == nullptr) {
        return;
    }
    for (const ScenarioFix &fix : kScenarioFixes) {
        if (fix.mission != missionId) {
            continue;
        }
        const size_t entry = kScenariosOffset + static_cast<size_t>(fix.entry) * kScenarioSize;
        if (fix.op == FixOp::kNext) {
            // The u16 needs both of its bytes inside the buffer.
            if (entry + 2 <= size) {
                put16(std::span<uint8_t>(buffer, size), entry, static_cast<uint16_t>(fix.value));
            }
            continue;
        }
        const size_t at = entry + static_cast<size_t>(fix.attribute);
        if (at >= size) {
            continue;
        }
        // kOr and kAnd read the current byte: for mission 40 entry 86, an X of 0x40 becomes 0x41
        // and a Y of 0x41 becomes 0x40.
        const int old = buffer[at];
        const int value = fix.op == FixOp::kOr    ? (old | fix.value)
                          : fix.op == FixOp::kAnd ? (old & fix.value)
                                                  : fix.value;
        // The write goes through hackScenarioLocation with the entry's offset, so it also happens
        // only where isScenarioOffset accepts that offset; the result is not checked.
        hackScenarioLocation(buffer, size, fix.entry * static_cast<int>(kScenarioSize),
                             static_cast<ScenarioAttribute>(fix.attribute),
                             static_cast<unsigned char>(value));
    }
}

// Fills out with the level of missionId, read from path when one is given, else from the custom
// mission folder or the data set. On failure it returns false with cx_utl::Error::errorMsg_ set
// and out untouched.
bool MissionManager::load_level_data(int missionId, LevelData::LevelDataAll &out,
                                     const std::string &path, bool fix) {
    std::unique_ptr<uint8_t[]> data;
    size_t size = 0;
    std::string source = path;
    if (!path.empty()) {
        MissionFile file = readMissionFile(path, kMaxLevelFileSize);
        if (!file.ok()) {
            logError(file.found ? fmt::format("The level file is damaged: {}", file.reason)
                                : fmt::format("Failed to open file {}", path));
            return false;
        }
        data = std::move(file.data);
        size = file.size;
    } else {
        // Mission 5 looks for game05.dat.
        const std::string name = fmt::format("game{:02}.dat", missionId);
        // A folder's file is final: when it fails, the data set's is not tried.
        if (const auto custom = findMissionFile(mapManager_.missionDir_, name)) {
            // The found file is read as an explicit path, so its errors are reported under that
            // path.
            return load_level_data(missionId, out, custom->string(), fix);
        }
        MissionFile file = readDataSetFile(name);
        if (!file.ok()) {
            if (file.found) {
                logError(fmt::format("The level file is damaged: {}", file.reason));
            } else {
                // Nothing to log: a missing file is the caller's to report.
                cx_utl::Error::errorMsg_ =
                    fmt::format("The level file {} was not found in the data folder{}.", name,
                                mapManager_.missionDir_.empty() ? "" : " or the mission folder");
            }
            return false;
        }
        data = std::move(file.data);
        size = file.size;
        source = name;
    }
    if (size < kLeastReadableSize) {
        logError(fmt::format("The level file {} is damaged: it holds {} bytes, less than the {} "
                             "of a level",
                             source, size, kLeastReadableSize));
        return false;
    }
    // The mends change the buffer that was read, before the copy, so a file shorter than the
    // record still takes the mends that fit.
    if (fix) {
        hackMissions(missionId, data.get(), size);
    }
    // Zeroing first means a file shorter than kRecordSize leaves the rest of the record at zero,
    // and bytes beyond kRecordSize are dropped.
    out.bytes.fill(0);
    std::memcpy(out.bytes.data(), data.get(), std::min(size, kRecordSize));
    return true;
}

// Maps a weapons record's sub type to a weapon type by table index: 2 gives the pistol and 17 the
// energy shield, while 0, 16 and anything from 18 up give kWeaponTypeUnknown.
Weapon::WeaponType MissionManager::subTypeToWeaponType(unsigned char subType) {
    static constexpr Weapon::WeaponType kTypes[] = {
        Weapon::kWeaponTypeUnknown,   Weapon::kWeaponTypePersuadatron,
        Weapon::kWeaponTypePistol,    Weapon::kWeaponTypeGaussGun,
        Weapon::kWeaponTypeShotgun,   Weapon::kWeaponTypeUzi,
        Weapon::kWeaponTypeMinigun,   Weapon::kWeaponTypeLaser,
        Weapon::kWeaponTypeFlamer,    Weapon::kWeaponTypeLongRange,
        Weapon::kWeaponTypeScanner,   Weapon::kWeaponTypeMediKit,
        Weapon::kWeaponTypeTimeBomb,  Weapon::kWeaponTypeAccessCard,
        Weapon::kWeaponTypeAirStrike, Weapon::kWeaponTypeCloneShield,
        Weapon::kWeaponTypeUnknown,   Weapon::kWeaponTypeEnergyShield,
    };
    return subType < std::size(kTypes) ? kTypes[subType] : Weapon::kWeaponTypeUnknown;
}

// Inverts subTypeToWeaponType by searching sub types 1 to 17 for the first match, so
// kWeaponTypeShotgun gives 4. A type outside the checked range, or one with no sub type, gives 2,
// the pistol's.
unsigned char MissionManager::weaponTypeToSubType(Weapon::WeaponType type) {
    if (type < Weapon::kWeaponTypeGaussGun || type > Weapon::kWeaponTypeCloneShield) {
        return 2;
    }
    for (unsigned char sub = 1; sub <= 17; ++sub) {
        if (subTypeToWeaponType(sub) == type) {
            return sub;
        }
    }
    return 2;
}

// True when any weapons record with state 1, 4 or 5 has sub type 14 or 15, the air strike and
// clone shield in subTypeToWeaponType's table.
bool MissionManager::missionRequiresCaldrith(const LevelData::LevelDataAll &level) {
    for (size_t i = 0; i < kWeaponsSection.count; ++i) {
        const auto record = level.record(kWeaponsSection, i);
        const uint8_t state = record[ObjectHead::kState];
        const uint8_t sub = record[Weapons::kSubType];
        if ((state == 1 || state == 4 || state == 5) && (sub == 14 || sub == 15)) {
            return true;
        }
    }
    return false;
}

int MissionManager::getMissionPaletteId(int missionId) {
    // Ids outside 1..50 take palette 1.
    return missionId >= 1 && missionId <= 50 ? paletteOf(missionId) : 1;
}

} // namespace cx_knl
