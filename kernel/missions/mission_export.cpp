// Writing a running mission back as a level file that loads into the same
// mission. The output starts as the mission's copy of the record it was
// loaded from; a section is rewritten only where the objects no longer match
// it, so an unchanged mission writes the bytes it was read from.

#include "kernel/missions/mission_export.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "kernel/missions/mission.h"
#include "kernel/missions/mission_file_reader.h"
#include "kernel/missions/mission_manager.h"
#include "kernel/missions/objectives.h"
#include "kernel/missions/ped_manager.h"
#include "kernel/missions/vehicle_manager.h"
#include "kernel/peds/ped_instance.h"
#include "kernel/world/map.h"
#include "kernel/world/squad.h"
#include "kernel/world/static.h"
#include "kernel/world/train.h"
#include "kernel/world/vehicle.h"
#include "kernel/world/weapon_instance.h"
#include "utils/log.h"
#include "utils/rnc.h"

namespace cx_knl {

namespace LevelExport {

// Gives the health a newly created static record starts with, chosen by its type byte alone. Types
// outside every listed case get 50. For example, type 13 falls in the 12 to 15 range and gets 40,
// while type 34 matches no case and gets 50. staticRecords uses this only when it writes a record
// that does not match the loaded one.
uint16_t newStaticHealth(uint8_t type) {
    if (type >= 5 && type <= 8) {
        return 100;
    }
    if (type == 11) {
        return 0;
    }
    if (type >= 12 && type <= 15) {
        return 40;
    }
    if (type == 32 || type == 33 || type == 36 || type == 37) {
        return 65534;
    }
    if (type == 35) {
        return 10;
    }
    return 50;
}

// Gives the speed byte a newly created car record starts with, chosen by type; any unlisted type
// gets 100, so type 17 gives 110 and type 2 gives 100. vehicleRecords writes this only into
// records it creates, and seat later copies the byte into a passenger's byte 85.
uint8_t newCarSpeed(uint8_t type) {
    switch (type) {
    case 1:
        return 58;
    case 5:
        return 160;
    case 9:
        return 0;
    case 17:
        return 110;
    case 28:
        return 48;
    case 36:
        return 120;
    case 40:
        return 115;
    default:
        return 100;
    }
}

namespace {

using namespace LevelData;

// Pushes the record at `offset` (reference `reference`) in front of its column.
void pushOnColumn(LevelDataAll &level, size_t offset, uint16_t reference) {
    // X and Y are read as 16-bit values and their upper eight bits give the column: an X of 0x1A40
    // lands in column 0x1A, which is 26.
    const auto record = level.at(offset, kTileIndexOffset);
    const int tx = get16(record, ObjectHead::kX) >> 8;
    const int ty = get16(record, ObjectHead::kY) >> 8;
    // A record whose column lies past the index side is linked into no column, which keeps the
    // setTileIndex call in range.
    if (tx >= kTileIndexSide || ty >= kTileIndexSide) {
        return;
    }
    // Each column is a doubly linked list whose head is held in the tile index. The pushed record
    // becomes the new head: its next is the old head and its previous is 0.
    const uint16_t first = level.tileIndex(tx, ty);
    put16(level.at(offset, 4), ObjectHead::kNext, first);
    put16(level.at(offset, 4), ObjectHead::kPrevious, 0);
    // The old head may be a record of any of the four sections, so each section is asked in turn
    // whether it owns the reference. The first one that does gets its record's previous link
    // pointed back at the new head.
    if (first != 0) {
        for (const Section *s :
             {&kPeopleSection, &kCarsSection, &kStaticsSection, &kWeaponsSection}) {
            if (const auto k = s->index(first)) {
                put16(level.record(*s, *k), ObjectHead::kPrevious, reference);
                break;
            }
        }
    }
    // Because every push goes in front, the last record pushed onto a tile heads its column.
    // Pushing people slot 0 and then slot 1 onto the same tile leaves 1 at the head, with 1's next
    // naming 0.
    level.setTileIndex(tx, ty, reference);
}

} // namespace

// Rebuilds every column from nothing. All tile heads are zeroed, then the leading four bytes of
// every record in the four sections, and only the records the filters below keep are pushed again.
// A record the filters skip therefore keeps zero in those bytes.
void rebuildSpatialMapLinks(LevelDataAll &level) {
    for (int y = 0; y < kTileIndexSide; ++y) {
        for (int x = 0; x < kTileIndexSide; ++x) {
            level.setTileIndex(x, y, 0);
        }
    }
    for (const Section *s : {&kPeopleSection, &kCarsSection, &kStaticsSection, &kWeaponsSection}) {
        for (size_t i = 0; i < s->count; ++i) {
            std::fill_n(level.record(*s, i).begin(), 4, uint8_t{0});
        }
    }
    // Walks one section in slot order. For each record it passes the kind and state bytes to the
    // filter, and pushes the record when the filter keeps it.
    const auto pushAll = [&](const Section &s, auto keep) {
        for (size_t i = 0; i < s.count; ++i) {
            const auto r = level.record(s, i);
            if (keep(r[ObjectHead::kKind], r[ObjectHead::kState])) {
                pushOnColumn(level, s.recordOffset(i), s.reference(i));
            }
        }
    };
    // The order of these calls fixes the order inside a column. Weapons are pushed last and so sit
    // ahead of statics, statics ahead of cars, and cars ahead of people. Within one section, a
    // higher slot sits ahead of a lower one.
    pushAll(kPeopleSection, [](uint8_t kind, uint8_t) { return kind == kKindPed; });
    pushAll(kCarsSection, [](uint8_t kind, uint8_t) { return kind == kKindVehicle; });
    // A static is linked only when both its kind and its state are nonzero, which is the same
    // in-use test staticRecords applies. A weapon also needs a nonzero state, so a record the
    // weapon pass cleared stays out of every column.
    pushAll(kStaticsSection, [](uint8_t kind, uint8_t state) { return kind != 0 && state != 0; });
    pushAll(kWeaponsSection,
            [](uint8_t kind, uint8_t state) { return kind == kKindWeapon && state != 0; });
}

// Writes the bytes to the target path with ".part" appended, then renames that file over the
// target. The target is therefore replaced only after the whole write, flush and close have
// succeeded. For example, "m.dat" is written first as "m.dat.part". On failure, `why` receives a
// system message and the temporary file is removed. `opened` tells the caller whether the failure
// came before the file could be created.
bool replaceFileContents(const std::filesystem::path &path, std::span<const uint8_t> bytes,
                         std::string &why, bool &opened) {
    std::filesystem::path temporary = path;
    temporary += ".part";
    std::FILE *file = std::fopen(temporary.string().c_str(), "wb");
    // This is set before the null check so that save_level_data can tell an open failure from a
    // write failure.
    opened = file != nullptr;
    if (file == nullptr) {
        why = std::strerror(errno);
        return false;
    }
    // An empty span is never handed to fwrite. It counts as fully written, which leaves an empty
    // target file.
    const size_t written = bytes.empty() ? 0 : std::fwrite(bytes.data(), 1, bytes.size(), file);
    // A full disk may only show at the flush or the close.
    bool ok = written == bytes.size() && std::fflush(file) == 0 && std::ferror(file) == 0;
    // `why` keeps the reason for the first step that failed. The close below only replaces it when
    // everything before the close had succeeded.
    if (!ok) {
        why = std::strerror(errno);
    }
    // The file is closed even after a failed write, so the handle is always released before the
    // rename or the removal.
    if (std::fclose(file) != 0 && ok) {
        why = std::strerror(errno);
        ok = false;
    }
    std::error_code error;
    if (ok) {
        // The non-throwing overload reports a failed rename through `error`, and its message
        // becomes `why`.
        std::filesystem::rename(temporary, path, error);
        if (!error) {
            return true;
        }
        why = error.message();
    }
    // This line is reached on every failure after the file was opened. Removal also uses the
    // non-throwing overload, and its own error is ignored.
    std::filesystem::remove(temporary, error);
    return false;
}

} // namespace LevelExport

namespace {

using namespace LevelData;
using LevelExport::kSubTileSpread;

// Absolute byte positions inside the level record. The squad ones sit at fixed distances from the
// squad info block.
constexpr size_t kMapByte11 = kMapInfosOffset + 11;
constexpr size_t kExportCyberTierByte = kSquadInfosOffset + 27;
constexpr size_t kSquadsByte = kSquadInfosOffset + SquadInfos::kSettings;
constexpr size_t kAgentsPerSquadByte = kSquadsByte + 1;
// A mission's cyber tier is clamped to 0 through 3 before it is compared with the stored byte or
// written.
constexpr int kExportMaxCyberTier = 3;
constexpr uint8_t kConditionWanders = People::kConditionWanders;
constexpr uint8_t kScriptedByte = 1;
constexpr uint8_t kWanderByte = 29;
constexpr uint8_t kExportByteDefault = 32;
// Scenario entry 0 is never handed out: scripts() starts numbering at 1, because an offset of 0
// ends a chain and means that a ped has no script.
constexpr size_t kLastScenarioEntry = kScenarioCount - 1;
// A trigger step with a zero parameter is written with this range instead of 0.
constexpr uint16_t kDefaultTriggerRange = 1536;

// Every refusal to export is logged as an IO error under the name of the public entry point.
void logExport(const std::string &message) {
    Log::error(Log::k_FLG_IO, "MissionManager", "exportMissionToBinary", message);
}

// The data set's animation-start table: entry n is the first frame entry of
// animation n; 0 for a missing file or an animation past the table.
class AnimationStarts {
  public:
    // The table is read once for each export run. If the read fails, the table stays empty and
    // every lookup gives 0.
    AnimationStarts() {
        MissionFile file = readDataSetFile("hsta-0.ani");
        if (file.ok()) {
            table_.assign(file.data.get(), file.data.get() + file.size);
        }
    }
    // Entry n is the 16-bit value at byte 2n, and it is used only when both of its bytes lie
    // inside the table. Animation 5 reads bytes 10 and 11, so the table needs at least 12 bytes;
    // with fewer, the result is 0.
    uint16_t operator()(unsigned animation) const {
        const size_t at = static_cast<size_t>(animation) * 2;
        return at + 1 < table_.size() ? get16(table_, at) : uint16_t{0};
    }

  private:
    std::vector<uint8_t> table_;
};

// A record counts as dead when it has either dead condition, or when it has the dead state
// together with a health of zero or less. pedRecords leaves such a record's health and condition
// alone while the live ped is still dead.
bool isDeadRecord(const People &p) {
    return p.condition == People::kConditionDead || p.condition == People::kConditionDeadToo ||
           (p.state == People::kStateDead && p.health <= 0);
}

void clearRecord(std::span<uint8_t> r) {
    std::fill(r.begin(), r.end(), uint8_t{0});
}

// Compares in the file's units: p is first encoded through ObjectHead::setPosition, then the three
// stored 16-bit fields are compared with the result. Two points that encode alike count as the
// same.
bool samePosition(std::span<const uint8_t> r, const TilePoint &p) {
    ObjectHead h;
    h.setPosition(p);
    return get16(r, ObjectHead::kX) == h.x && get16(r, ObjectHead::kY) == h.y &&
           get16(r, ObjectHead::kZ) == h.z;
}

void writePosition(std::span<uint8_t> r, const TilePoint &p) {
    ObjectHead h;
    h.setPosition(p);
    put16(r, ObjectHead::kX, h.x);
    put16(r, ObjectHead::kY, h.y);
    put16(r, ObjectHead::kZ, h.z);
}

// Whether a step keeps its point in the entry's x, y and z.
bool storesPoint(uint8_t type) {
    return type == ScriptStep::kTypeWalk || type == ScriptStep::kTypeEscape ||
           type == ScriptStep::kTypeTrigger || type == ScriptStep::kTypeExplosion;
}

// Script entries store a coordinate in half tiles: twice the tile, plus 1 when the offset within
// the tile is 64 or more. Tile 10 with offset 70 gives 21, and with offset 63 it gives 20. Any
// finer position is lost, which is why scriptsMatch compares only the half-tile.
uint8_t halfTile(int tile, int offset) {
    return static_cast<uint8_t>(tile * 2 + (offset >= 64 ? 1 : 0));
}

// One export run: the output record and where each object went.
class Exporter {
  public:
    // Only stores references. loaded_ is the record the mission was read from and is only read.
    // out_ starts as a copy of it and receives every write.
    Exporter(Mission &mission, const LevelDataAll &loaded, LevelDataAll &out)
        : mission_(mission), loaded_(loaded), out_(out) {}

    // Fills out_ and returns true; it returns false only for the refusals it logs before anything
    // has been written.
    bool run();
    // Puts back the ids and level records the run changed: the live mission
    // must not change when the file is not written.
    void undo() {
        // Entries are run newest first, so an object changed twice ends with the value it had
        // before the first change. The list is then cleared, so a second call does nothing.
        for (auto it = undo_.rbegin(); it != undo_.rend(); ++it) {
            (*it)();
        }
        undo_.clear();
    }

  private:
    // The object takes the id of its record slot, as it will when loaded.
    void renumber(MapObject &object, size_t slot) {
        const uint16_t was = object.id();
        undo_.emplace_back([&object, was] { object.setId(was); });
        object.setId(static_cast<uint16_t>(slot));
    }

    // Gives 0 for a ped that got no slot, so any record or script naming such a ped names nothing.
    uint16_t pedRef(const PedInstance *ped) const {
        const auto it = pedSlot_.find(ped);
        return it == pedSlot_.end() ? uint16_t{0} : kPeopleSection.reference(it->second);
    }
    // Gives 0 for a car that got no slot. Each car reference is computed from the slot chosen by
    // assignVehicleSlots, never from the car's own id.
    uint16_t carRef(const Vehicle *v) const {
        const auto it = carSlot_.find(v);
        return it == carSlot_.end() ? uint16_t{0} : kCarsSection.reference(it->second);
    }
    bool exported(const PedInstance *ped) const { return pedSlot_.count(ped) != 0; }

    bool refuseUnstorablePoints() const;
    void settings();
    void squadRecords();
    void pedRecords();
    void assignVehicleSlots();
    void vehicleRecords();
    void scripts();
    void staticRecords();
    void weaponRecords();
    void objectives();
    void squadSettings();
    void tileIndex();

    std::optional<Scenarios> stepEntry(const ScriptStep &step) const;
    bool scriptsMatch() const;
    bool weaponMatches(const WeaponInstance &w, bool held) const;
    std::optional<Objectives> objectiveRecord(const ObjectiveDesc &objective) const;

    Mission &mission_;
    const LevelDataAll &loaded_;
    LevelDataAll &out_;
    // The animation-start table shared by every record written in this run.
    AnimationStarts starts_;
    // Used only to look up a type's stats health when deciding whether to keep a stored health.
    PedManager pedManager_;
    // The ped slots are kept in both directions: ped to slot for writing references, and slot to
    // ped for walking records in slot order. pedRecords fills both maps, and every later pass
    // reads them.
    std::map<const PedInstance *, size_t> pedSlot_;
    std::array<PedInstance *, kPeopleSection.count> slotPed_{};
    // The car slots, kept in both directions. assignVehicleSlots fills them before pedRecords,
    // because pedRecords already needs them to tell whether a passenger sits in its car.
    std::map<const Vehicle *, size_t> carSlot_;
    std::array<Vehicle *, kCarsSection.count> slotCar_{};
    // Closures that restore object ids and weapon record numbers. They are filled by renumber and
    // by weaponRecords, and run only by undo().
    std::vector<std::function<void()>> undo_;
};

// Returns true, after logging, when a step that stores a point has a tile outside 0 to
// kTileIndexSide - 1 in x or y, or a tz outside 0 to 255. With the 128 tiles the message names,
// tile 127 gives half-tile 254 or 255, the most one byte holds. Null peds and point-less step
// types are skipped.
bool Exporter::refuseUnstorablePoints() const {
    for (const PedInstance *ped : mission_.peds()) {
        if (ped == nullptr) {
            continue;
        }
        for (const ScriptStep &step : ped->scriptedRecords()) {
            const TilePoint &p = step.point;
            if (storesPoint(step.type) &&
                (p.tx < 0 || p.ty < 0 || p.tz < 0 || p.tx >= kTileIndexSide ||
                 p.ty >= kTileIndexSide || p.tz > 255)) {
                logExport(fmt::format("Cannot export mission: script point ({}, {}, {}) of "
                                      "pedestrian {} lies outside the 128 x 128 tiles a level "
                                      "can store",
                                      p.tx, p.ty, p.tz, ped->id()));
                return true;
            }
        }
    }
    return false;
}

void Exporter::settings() {
    // Map byte 11 is always written as 0.
    out_.bytes[kMapByte11] = 0;
    const auto tier = static_cast<uint8_t>(std::clamp(mission_.cyberTier(), 0, kExportMaxCyberTier));
    // The tier is written only when it differs from the stored byte clamped the same way. A stored
    // 5 with a mission tier of 3 compares as 3 against 3, so the 5 stays.
    if (tier != std::min<int>(out_.bytes[kExportCyberTierByte], kExportMaxCyberTier)) {
        out_.bytes[kExportCyberTierByte] = tier;
    }
    const Map *map = mission_.getMap();
    // Without a map, the map infos keep exactly their loaded values.
    if (map == nullptr) {
        return;
    }
    MapInfos infos = out_.mapInfos();
    // An empty or inverted box is replaced by the whole map in half tiles. A map whose maxX() is
    // 64 gives maxX = 2 × 63 = 126, and a map of width 0 gives 0.
    if (infos.minX >= infos.maxX || infos.minY >= infos.maxY) {
        infos.minX = 0;
        infos.minY = 0;
        infos.maxX = static_cast<uint16_t>(2 * std::max(map->maxX() - 1, 0));
        infos.maxY = static_cast<uint16_t>(2 * std::max(map->maxY() - 1, 0));
    }
    // A map id of 0 is never written over the stored one.
    if (map->id() != 0 && map->id() != infos.map) {
        infos.map = map->id();
    }
    out_.setMapInfos(infos);
}

// Walks the squad agent slots. Each slot takes the mission's spawn point and orientation for that
// index.
void Exporter::squadRecords() {
    bool rewrote = false;
    for (size_t k = 0; k < kSquadAgentRecords; ++k) {
        const TilePoint p = mission_.getSquadSpawnPoint(k);
        const uint8_t direction = mission_.getSquadSpawnOrientation(k);
        const auto r = out_.record(kPeopleSection, k);
        const bool agentRecord =
            r[ObjectHead::kKind] == kKindPed && r[People::kTypeBits] == People::kTypeAgent;
        const bool unmoved = samePosition(r, p) && r[People::kDirection] == direction;
        // A slot with no agent of ours whose spawn point nobody moved keeps
        // its record: writing one would bring an agent into the level.
        const Squad *squad = mission_.getSquad();
        // In short, a slot is rewritten when its spawn point or direction moved, or when the slot
        // holds no agent record while the squad has a member for it.
        if (unmoved && (agentRecord || squad == nullptr || squad->member(k) == nullptr)) {
            continue;
        }
        rewrote = true;
        writePosition(r, p);
        r[ObjectHead::kKind] = kKindPed;
        r[People::kTypeBits] = People::kTypeAgent;
        r[ObjectHead::kState] = 4;
        r[People::kCondition] = 0;
        r[People::kDirection] = direction;
        put16(r, People::kBaseAnim, 1);
        // A zero current animation is filled with 1 plus the direction's sector. Sectors are 32
        // wide and shifted by 16 so that each one is centred. Direction 0 gives 16 / 32 + 1 = 1,
        // direction 40 gives 56 / 32 + 1 = 2, and direction 250 wraps to 10 / 32 + 1 = 1.
        if (get16(r, People::kCurrentAnim) == 0) {
            put16(r, People::kCurrentAnim,
                  static_cast<uint16_t>(((direction + 16) % 256) / 32 + 1));
        }
        // The first frame is looked up only when both of its bytes are zero. It is taken from the
        // current animation just settled above.
        if (r[People::kFirstFrame] == 0 && r[People::kFirstFrame + 1] == 0) {
            put16(r, People::kFirstFrame, starts_(get16(r, People::kCurrentAnim)));
        }
        put16(r, People::kHealth, 16);
        r[People::kExportByte85] = kExportByteDefault;
        r[People::kExportByte86] = kExportByteDefault;
        // The IPA bytes stay: the loader reads them as the agents' levels,
        // which nothing here changed.
    }
    // The spread pass below runs only after a rewrite, so a mission whose squad slots are all
    // untouched keeps its bytes exactly.
    if (!rewrote) {
        return;
    }
    const auto present = [&](size_t k) {
        return out_.record(kPeopleSection, k)[ObjectHead::kState] != People::kStateAbsent;
    };
    // Each present agent after the first is compared with the earlier present agents on the same
    // tile. If any earlier agent lies within 47 units on both offsets, this agent moves to the
    // spread offset chosen by how many earlier agents share the tile. For example, agents 0 and 1
    // at offsets (64,64) and (80,70) differ by 16 and 6, so agent 1 takes kSubTileSpread[1]. Agent
    // 0 never moves.
    for (size_t k = 1; k < kSquadAgentRecords; ++k) {
        if (!present(k)) {
            continue;
        }
        const People agent = out_.people(k);
        const TilePoint a = agent.position();
        int earlierOnTile = 0;
        bool crowded = false;
        for (size_t j = 0; j < k; ++j) {
            if (!present(j)) {
                continue;
            }
            // Positions are read back from out_, so a later agent is compared with the already
            // moved positions of the earlier ones.
            const TilePoint b = out_.people(j).position();
            if (a.tx == b.tx && a.ty == b.ty && a.tz == b.tz) {
                ++earlierOnTile;
                crowded = crowded || (std::abs(a.ox - b.ox) <= 47 && std::abs(a.oy - b.oy) <= 47);
            }
        }
        if (crowded) {
            TilePoint moved = a;
            // The modulo keeps the index within the four spread entries when more than four
            // earlier agents share a tile.
            moved.ox = kSubTileSpread[earlierOnTile % 4].x;
            moved.oy = kSubTileSpread[earlierOnTile % 4].y;
            writePosition(out_.record(kPeopleSection, k), moved);
        }
    }
}

// Places every level ped in a people slot and writes that slot's record. Our own agents are
// skipped here, because their slots are the squad records squadRecords handles.
void Exporter::pedRecords() {
    constexpr size_t kFirst = kFirstLevelPedRecord;
    constexpr size_t kCount = kPeopleSection.count;
    std::vector<PedInstance *> waiting;
    for (PedInstance *ped : mission_.peds()) {
        if (ped == nullptr || ped->isOurAgent() != 0) {
            continue;
        }
        const size_t id = ped->id();
        const int faction = ped->faction();
        // A ped keeps its own id as its slot when that id lies in the level range, falls in its
        // faction's block of eight, and is still free. Id 42 fits faction 5, whose block is 40 to
        // 47, and a negative faction accepts any slot. A second ped with the same id has to wait.
        if (id >= kFirst && id < kCount &&
            (faction < 0 || static_cast<size_t>(faction) == id / 8) && slotPed_[id] == nullptr) {
            slotPed_[id] = ped;
            pedSlot_[ped] = id;
        } else {
            waiting.push_back(ped);
        }
    }
    for (PedInstance *ped : waiting) {
        const int faction = ped->faction();
        size_t from = kFirst;
        size_t to = kCount;
        // A waiting ped with a faction from 1 to 31 gets the first free slot in its block. Any
        // other faction searches from kFirst to the end. A ped whose search finds nothing gets no
        // slot: no record is written for it, and pedRef gives 0.
        if (faction >= 1 && faction <= 31) {
            from = static_cast<size_t>(faction) * 8;
            to = from + 8;
        }
        for (size_t s = from; s < to; ++s) {
            if (slotPed_[s] == nullptr) {
                slotPed_[s] = ped;
                pedSlot_[ped] = s;
                renumber(*ped, s);
                break;
            }
        }
    }

    for (size_t s = kFirst; s < kCount; ++s) {
        const auto r = out_.record(kPeopleSection, s);
        const People old = loaded_.people(s);
        PedInstance *ped = slotPed_[s];
        // In an empty slot, a record already holding an absent ped is kept as it is; anything else
        // is zeroed.
        if (ped == nullptr) {
            if (!(old.kind == kKindPed && old.state == People::kStateAbsent)) {
                clearRecord(r);
            }
            continue;
        }
        const auto typeBits = static_cast<uint8_t>(ped->type());
        // A matched record holds the same ped type and is not absent. Its bytes that this pass
        // does not set are left as they were loaded.
        const bool matched = old.kind == kKindPed && old.typeBits != 0 &&
                             PedManager::getTypeFromValue(old.typeBits) == ped->type() &&
                             old.state != People::kStateAbsent;
        if (!matched) {
            clearRecord(r);
            r[ObjectHead::kKind] = kKindPed;
            r[People::kTypeBits] = typeBits;
            r[ObjectHead::kState] = 4;
        }
        const bool agent = ped->type() == PedInstance::kPedTypeAgent;
        if (ped->health() > 0) {
            // Agents never carry the wander bit in their condition.
            uint8_t condition = ped->levelState();
            if (agent) {
                condition &= static_cast<uint8_t>(~kConditionWanders);
            }
            r[People::kCondition] = condition;
            // The wander bytes are decided here only for living non-agents that are on foot and
            // have no script; scripts() settles scripted peds later. In a matched record they
            // change only when the wander bit flipped, and they are cleared only where they held
            // the wander value, so any other value survives.
            if (!agent && ped->scriptedRecords().empty() && ped->inVehicle() == nullptr) {
                const bool wanders = (condition & kConditionWanders) != 0;
                if (!matched) {
                    r[People::kExportByte25] = r[People::kExportByte88] = wanders ? kWanderByte : 0;
                } else if (wanders != ((old.condition & kConditionWanders) != 0)) {
                    for (const size_t at : {People::kExportByte25, People::kExportByte88}) {
                        if (wanders) {
                            r[at] = kWanderByte;
                        } else if (r[at] == kWanderByte) {
                            r[at] = 0;
                        }
                    }
                }
            }
            int health = ped->health();
            // Two cases keep the stored health. One is a stored health of zero or less while the
            // ped shows its type's stats health. The other is a stored value above 255 while the
            // ped shows 255. A stored 300 with a live 255 is written back as 300.
            if (matched && !isDeadRecord(old)) {
                const CharacterStats *stats = pedManager_.getStats(ped->type(), agent);
                if ((old.health <= 0 && stats != nullptr && health == stats->health) ||
                    (old.health > 255 && health == 255)) {
                    health = old.health;
                }
            }
            put16(r, People::kHealth, static_cast<uint16_t>(health));
        } else if (!(matched && isDeadRecord(old))) {
            r[People::kCondition] = People::kConditionDead;
            put16(r, People::kHealth, static_cast<uint16_t>(ped->health()));
        }

        // A passenger stands where its car is: its record keeps its own place.
        const Vehicle *car = ped->inVehicle();
        const auto carIt = car != nullptr ? carSlot_.find(car) : carSlot_.end();
        // The stored position is left alone only when all of these hold: the loaded record already
        // sits in this car, the car record is a vehicle at the car's current position, and the ped
        // stands exactly where the car is.
        const bool seated =
            matched && old.state == People::kStateInVehicle && carIt != carSlot_.end() &&
            old.inVehicle == kCarsSection.reference(carIt->second) &&
            out_.record(kCarsSection, carIt->second)[ObjectHead::kKind] == kKindVehicle &&
            samePosition(out_.record(kCarsSection, carIt->second), car->position()) &&
            ped->position() == car->position();
        if (!seated) {
            writePosition(r, ped->position());
        }

        const auto direction = static_cast<uint8_t>(ped->direction() & 0xFF);
        uint16_t base = ped->baseAnimation();
        if (base == 0) {
            base = PedManager::getDefaultBaseAnim(ped->type());
        }
        // A stored base of 0 counts as the type's default, so it matches a live ped whose base is
        // also the default.
        const uint16_t oldBase =
            old.baseAnim != 0 ? old.baseAnim : PedManager::getDefaultBaseAnim(ped->type());
        // The animation fields are rewritten only when the record is new, or when the base or
        // direction changed. The current animation is the base plus the centred eighth of the
        // turn, wrapped by & 7. Base 100 with direction 40 gives 100 + (56 >> 5) = 101, and
        // direction 250 gives (266 >> 5) & 7 = 0, so 100.
        if (!matched || base != oldBase || direction != old.direction) {
            const auto current = static_cast<uint16_t>(base + (((direction + 16) >> 5) & 7));
            put16(r, People::kBaseAnim, base);
            put16(r, People::kCurrentAnim, current);
            put16(r, People::kFirstFrame, starts_(current));
        }
        r[People::kDirection] = direction;
        // A matched record keeps its own bytes: the IPA bytes are the ped's
        // levels to the loader, and a new record leaves them 0 like a spawned
        // ped's.
        if (!matched) {
            r[People::kExportByte85] = r[People::kExportByte86] = kExportByteDefault;
        }
        uint16_t mods = 0;
        // Header-controlled enemy agents keep whatever mods the record holds. Other agents write
        // their bitmask limited to bits 1 through 12, and non-agents get 0.
        if (agent && mission_.isHeaderControlledEnemyAgent(ped)) {
            mods = get16(r, People::kMods);
        } else if (agent) {
            mods = ped->getModsInfoBitmask() & 0x1FFE;
        }
        put16(r, People::kMods, mods);
    }
}

// Gives vehicles slots the same way peds get them, but without faction blocks. run refuses more
// vehicles than slots, so every non-null vehicle finds a slot here.
void Exporter::assignVehicleSlots() {
    constexpr size_t kCount = kCarsSection.count;
    std::vector<Vehicle *> waiting;
    for (Vehicle *v : mission_.vehicles()) {
        if (v == nullptr) {
            continue;
        }
        if (v->id() < kCount && slotCar_[v->id()] == nullptr) {
            slotCar_[v->id()] = v;
            carSlot_[v] = v->id();
        } else {
            waiting.push_back(v);
        }
    }
    for (Vehicle *v : waiting) {
        for (size_t c = 0; c < kCount; ++c) {
            if (slotCar_[c] == nullptr) {
                slotCar_[c] = v;
                carSlot_[v] = c;
                renumber(*v, c);
                break;
            }
        }
    }
}

// Writes every car record, then sets drivers and passengers in the people records, then sets the
// train couplings.
void Exporter::vehicleRecords() {
    constexpr size_t kCount = kCarsSection.count;
    const VehicleManager catalogue;
    for (size_t c = 0; c < kCount; ++c) {
        const auto r = out_.record(kCarsSection, c);
        const Cars old = loaded_.car(c);
        Vehicle *v = slotCar_[c];
        // Unlike a people slot, an empty car slot is always zeroed.
        if (v == nullptr) {
            clearRecord(r);
            continue;
        }
        const uint8_t type = v->getType();
        const bool matched = old.kind == kKindVehicle && old.type == type;
        if (!matched) {
            clearRecord(r);
            r[ObjectHead::kState] = 4;
            r[ObjectHead::kKind] = kKindVehicle;
            r[Cars::kType] = type;
            r[Cars::kSpeed] = LevelExport::newCarSpeed(type);
        }
        writePosition(r, v->position());
        const auto direction = static_cast<uint8_t>(v->direction() & 0xFF);
        r[Cars::kDirection] = direction;

        const int health = v->health();
        // A stored record counts as a wreck when its health has the wreck bit or its type is the
        // damaged large armored type.
        const bool oldWreck = (old.health & Cars::kHealthWreckBit) != 0 ||
                              old.type == Vehicle::kVehicleTypeLargeArmoredDamaged;
        // Three cases keep the stored health. A stored 0 with the catalogue's full health counts
        // as unchanged, as does a wreck with a live health of -1, and a non-wreck stored above 255
        // with a live 255.
        const bool keepHealth =
            matched &&
            ((old.health == 0 && health == catalogue.getStats(type).health) ||
             (oldWreck && health == -1) || (!oldWreck && old.health > 255 && health == 255));
        if (!keepHealth) {
            put16(r, Cars::kHealth, static_cast<uint16_t>(health));
        }
        const bool wreck = health < 0;
        // The animation fields change only when the record is new, the car turned, or its wreck
        // state flipped. The current animation is the type's base plus direction / 32, with no
        // centring. Type 5 at direction 100 gives 416 + 3 = 419.
        if (!matched || direction != old.direction || wreck != oldWreck) {
            uint16_t base = 446;
            switch (type) {
            case 1:
                base = 400;
                break;
            case 5:
                base = 416;
                break;
            case 17:
                base = 518;
                break;
            case 28:
                base = 534;
                break;
            case 36:
                base = 470;
                break;
            case 40:
                base = 494;
                break;
            default:
                break;
            }
            uint16_t anim = base;
            // A train body stores 0, 1 or 2 in the animation field, chosen by its shown base:
            // below 434 gives 0, 434 to 439 gives 1, and anything above gives 2. A missing base
            // counts as 428, which gives 0. Its current animation still uses the switch's base.
            if (type == Vehicle::kVehicleTypeTrainBody) {
                const uint16_t shown = v->baseAnimation() != 0 ? v->baseAnimation() : 428;
                anim = shown < 434 ? 0 : shown < 440 ? 1 : 2;
            }
            const auto current = static_cast<uint16_t>(base + direction / 32);
            put16(r, Cars::kAnim, anim);
            put16(r, Cars::kCurrentAnim, current);
            put16(r, Cars::kFirstFrame, starts_(current));
        }
    }

    // Drivers and passengers: after every car has its slot.
    // A ped its loaded record already seats in that car keeps its bytes; a
    // driver is told by its car's driver reference as much as by offset 36.
    const auto seat = [&](const PedInstance *ped, size_t c, bool driving) {
        // Callers pass only peds that have a slot, so at() finds them.
        const size_t s = pedSlot_.at(ped);
        const auto r = out_.record(kPeopleSection, s);
        const uint16_t ref = kCarsSection.reference(c);
        const People old = loaded_.people(s);
        const Cars oldCar = loaded_.car(c);
        const bool drove =
            oldCar.kind == kKindVehicle && oldCar.driver == kPeopleSection.reference(s);
        // A ped that is already in this car, or a driver that the loaded car names as its driver,
        // keeps its record untouched.
        if (old.state == People::kStateInVehicle && (old.inVehicle == ref || (driving && drove))) {
            return;
        }
        // Byte 85 takes the car's speed byte, unless the record already named this car and held a
        // nonzero value there.
        const bool already = old.inVehicle == ref && old.exportByte85 != 0;
        r[ObjectHead::kState] = People::kStateInVehicle;
        put16(r, People::kInVehicle, ref);
        if (!already) {
            r[People::kExportByte85] = out_.record(kCarsSection, c)[Cars::kSpeed];
        }
    };
    // Every exported car gets its driver reference rewritten. The reference is 0 when the driver
    // is missing, is not inside the car, or has no slot.
    for (size_t c = 0; c < kCount; ++c) {
        Vehicle *v = slotCar_[c];
        if (v == nullptr) {
            continue;
        }
        PedInstance *driver = v->getDriver();
        const bool driven = driver != nullptr && v->containsPed(driver) && exported(driver);
        put16(out_.record(kCarsSection, c), Cars::kDriver, driven ? pedRef(driver) : uint16_t{0});
        if (driven) {
            seat(driver, c, true);
        }
    }
    // Drivers were seated in the loop above; every other ped inside an exported car is seated
    // here. A ped in no exported car whose loaded record was in a vehicle is put back on foot,
    // with state 4 and no car reference.
    for (const auto &[ped, s] : pedSlot_) {
        const Vehicle *v = ped->inVehicle();
        const auto it = v != nullptr ? carSlot_.find(v) : carSlot_.end();
        if (it != carSlot_.end()) {
            if (v->getDriver() != ped) {
                seat(ped, it->second, false);
            }
        } else if (loaded_.people(s).state == People::kStateInVehicle) {
            const auto r = out_.record(kPeopleSection, s);
            r[ObjectHead::kState] = 4;
            put16(r, People::kInVehicle, 0);
        }
    }

    // Train cars name the car in front of them and their distance to it.
    std::vector<const Vehicle *> bodiesOfHeads;
    // Collects every car reachable behind a train head, so that a head pulled by another head is
    // not treated as the front of a chain.
    for (const auto &[v, c] : carSlot_) {
        if (v->getType() != Vehicle::kVehicleTypeTrainHead) {
            continue;
        }
        const auto *head = static_cast<const TrainHead *>(v);
        for (const TrainBody *car = head->nextCar(); car != nullptr; car = car->nextCar()) {
            bodiesOfHeads.push_back(car);
        }
    }
    // Only heads that no other head pulls walk their chain. The walk is capped at the number of
    // car slots, so a chain that loops back still ends.
    for (const auto &[v, c] : carSlot_) {
        if (v->getType() != Vehicle::kVehicleTypeTrainHead ||
            std::find(bodiesOfHeads.begin(), bodiesOfHeads.end(), v) != bodiesOfHeads.end()) {
            continue;
        }
        const Vehicle *front = v;
        int steps = 0;
        for (const TrainBody *car = static_cast<const TrainHead *>(v)->nextCar();
             car != nullptr && steps < static_cast<int>(kCount); car = car->nextCar(), ++steps) {
            // A car with no slot is skipped, but `front` still moves on to it, so the next car is
            // measured against it and finds no slot for it either.
            const auto rear = carSlot_.find(car);
            const auto ahead = carSlot_.find(front);
            front = car;
            if (rear == carSlot_.end() || ahead == carSlot_.end()) {
                continue;
            }
            const auto r = out_.record(kCarsSection, rear->second);
            const uint16_t coupling = kCarsSection.reference(ahead->second);
            const WorldPoint a = car->worldPosition();
            const WorldPoint b = ahead->first->worldPosition();
            // Each car stores its world position minus that of the car ahead, truncated to 16
            // bits. A car at x 5000 behind one at x 5256 stores -256. All four fields are written
            // only when one of them differs.
            const auto dx = static_cast<int16_t>(a.x - b.x);
            const auto dy = static_cast<int16_t>(a.y - b.y);
            if (r[ObjectHead::kKind] != kKindVehicle || get16(r, Cars::kCoupling) != coupling ||
                getS16(r, Cars::kOffsetX) != dx || getS16(r, Cars::kOffsetY) != dy) {
                r[ObjectHead::kKind] = kKindVehicle;
                put16(r, Cars::kCoupling, coupling);
                put16(r, Cars::kOffsetX, static_cast<uint16_t>(dx));
                put16(r, Cars::kOffsetY, static_cast<uint16_t>(dy));
            }
        }
    }
}

// Builds the scenario entry a step would be written as. For an enter-vehicle step, the index
// selects a mission vehicle and the reference is that car's new slot. For a pick-up step, it is
// the weapon's current record when there is one, else the raw parameter. For a rendezvous step,
// our squad agents are named by their id and other peds by their slot.
std::optional<Scenarios> Exporter::stepEntry(const ScriptStep &step) const {
    Scenarios e;
    e.type = step.type;
    if (storesPoint(step.type)) {
        e.x = halfTile(step.point.tx, step.point.ox);
        e.y = halfTile(step.point.ty, step.point.oy);
        e.z = static_cast<uint8_t>(step.point.tz);
    }
    const int i = step.objectIndex;
    switch (step.type) {
    case ScriptStep::kTypeEnterVehicle:
        if (i >= 0 && static_cast<size_t>(i) < mission_.vehicles().size()) {
            e.reference = carRef(mission_.vehicles()[i]);
        }
        break;
    case ScriptStep::kTypePickup: {
        const auto &ground = mission_.weaponsOnGround();
        if (i >= 0 && static_cast<size_t>(i) < ground.size() && ground[i] != nullptr &&
            ground[i]->levelRecord() >= 0 &&
            static_cast<size_t>(ground[i]->levelRecord()) < kWeaponsSection.count) {
            e.reference = kWeaponsSection.reference(static_cast<size_t>(ground[i]->levelRecord()));
        } else {
            e.reference = static_cast<uint16_t>(step.parameter);
        }
        break;
    }
    case ScriptStep::kTypeRendezvous: {
        const PedInstance *target = i >= 0 ? mission_.ped(static_cast<size_t>(i)) : nullptr;
        if (target != nullptr) {
            e.reference = target->isOurAgent() != 0 && target->id() < kSquadAgentRecords
                              ? kPeopleSection.reference(target->id())
                              : pedRef(target);
        }
        break;
    }
    case ScriptStep::kTypeWait:
        // A wait step stores its parameter divided by 100, so 2500 is written as 25 and 99 as 0.
        e.reference = static_cast<uint16_t>(step.parameter / 100);
        break;
    case ScriptStep::kTypeTrigger:
        e.reference =
            step.parameter != 0 ? static_cast<uint16_t>(step.parameter) : kDefaultTriggerRange;
        break;
    case ScriptStep::kTypeLongWait:
        e.reference = 100;
        break;
    case ScriptStep::kTypeExplosion:
        e.reference = static_cast<uint16_t>(step.parameter);
        break;
    default:
        break;
    }
    return e;
}

// Returns true only when every level ped slot's loaded script chain matches the live steps one by
// one, in which case scripts() keeps the whole table. Types are always compared. References are
// compared for the listed types, and points at half-tile precision.
bool Exporter::scriptsMatch() const {
    for (size_t s = kFirstLevelPedRecord; s < kPeopleSection.count; ++s) {
        const People old = loaded_.people(s);
        const PedInstance *ped = slotPed_[s];
        const bool hadScript = old.kind == kKindPed && old.typeBits != 0 && old.script != 0 &&
                               old.state != People::kStateAbsent;
        if (ped == nullptr) {
            if (hadScript) {
                return false;
            }
            continue;
        }
        const std::vector<ScriptStep> &steps = ped->scriptedRecords();
        if (!hadScript) {
            if (!steps.empty()) {
                return false;
            }
            continue;
        }
        std::bitset<kScenarioCount> passed;
        size_t n = 0;
        // Follows the stored next offsets from the ped's script offset. The bitset marks each
        // entry visited, so a chain that loops fails instead of running on.
        for (unsigned offset = old.script; offset != 0; ++n) {
            const std::optional<Scenarios> entry = loaded_.scenario(offset);
            // The match fails on an unreadable entry, on an entry reached twice, or when the file
            // holds more entries than the ped has steps.
            if (!entry || passed.test(offset / kScenarioSize) || n >= steps.size()) {
                return false;
            }
            passed.set(offset / kScenarioSize);
            const std::optional<Scenarios> now = stepEntry(steps[n]);
            if (!now || now->type != entry->type || now->reference != entry->reference) {
                // Points and parameters of steps that keep none are not compared.
                const bool referenceMatters = entry->type == ScriptStep::kTypeEnterVehicle ||
                                              entry->type == ScriptStep::kTypePickup ||
                                              entry->type == ScriptStep::kTypeRendezvous ||
                                              entry->type == ScriptStep::kTypeWait ||
                                              entry->type == ScriptStep::kTypeTrigger ||
                                              entry->type == ScriptStep::kTypeExplosion;
                if (!now || now->type != entry->type || referenceMatters) {
                    return false;
                }
            }
            const TilePoint was = MissionManager::scriptStepPoint(*entry);
            const TilePoint &is = steps[n].point;
            // Tiles are compared modulo the index side and offsets only as upper or lower half,
            // matching what halfTile keeps; z must be equal.
            if (is.tx % kTileIndexSide != was.tx % kTileIndexSide ||
                is.ty % kTileIndexSide != was.ty % kTileIndexSide ||
                (is.ox >= 64) != (was.ox >= 64) || (is.oy >= 64) != (was.oy >= 64) ||
                is.tz != was.tz) {
                return false;
            }
            offset = entry->next;
        }
        // The file's chain ended while the ped still had steps left.
        if (n != steps.size()) {
            return false;
        }
    }
    return true;
}

// Unless every script matches, the whole table is zeroed and rebuilt. Entries are handed out in
// slot order, starting at entry 1.
void Exporter::scripts() {
    if (scriptsMatch()) {
        return;
    }
    std::fill_n(out_.bytes.begin() + static_cast<std::ptrdiff_t>(kScenariosOffset),
                kScenarioTableSize, uint8_t{0});
    size_t next = 1;
    for (size_t s = kFirstLevelPedRecord; s < kPeopleSection.count; ++s) {
        PedInstance *ped = slotPed_[s];
        if (ped == nullptr) {
            continue;
        }
        const auto r = out_.record(kPeopleSection, s);
        const std::vector<ScriptStep> &steps = ped->scriptedRecords();
        // A ped's script is written whole or not at all. With next at 10 and 5 steps, the script
        // needs entries 10 to 14, and all of them must be within the last entry.
        const bool fits = !steps.empty() && next + steps.size() - 1 <= kLastScenarioEntry;
        if (!fits) {
            put16(r, People::kScriptCopy, 0);
            put16(r, People::kScript, 0);
            // A ped that loses a script it had in the file gets its wander bytes recomputed, the
            // same way pedRecords sets them for an unscripted ped.
            if (loaded_.people(s).script != 0) {
                const bool wanders =
                    ped->health() > 0 && ped->type() != PedInstance::kPedTypeAgent &&
                    ped->inVehicle() == nullptr && (r[People::kCondition] & kConditionWanders) != 0;
                r[People::kExportByte25] = r[People::kExportByte88] = wanders ? kWanderByte : 0;
            }
            continue;
        }
        // A script is referenced by byte offset, which is the entry number times the entry size;
        // the same value goes into both the script field and its copy.
        const auto first = static_cast<uint16_t>(next * kScenarioSize);
        put16(r, People::kScriptCopy, first);
        put16(r, People::kScript, first);
        if (ped->health() > 0) {
            // For a living scripted ped, bytes 25 and 88 that hold the wander value or 0 become
            // the scripted value, and its condition drops the wander bit. Any other byte value is
            // kept.
            for (const size_t at : {People::kExportByte25, People::kExportByte88}) {
                if (r[at] == kWanderByte || r[at] == 0) {
                    r[at] = kScriptedByte;
                }
            }
            r[People::kCondition] &= static_cast<uint8_t>(~kConditionWanders);
        }
        for (size_t k = 0; k < steps.size(); ++k, ++next) {
            Scenarios e = stepEntry(steps[k]).value_or(Scenarios{});
            // Each entry names the next one, and the last entry names 0, which ends the chain.
            e.next = k + 1 < steps.size() ? static_cast<uint16_t>((next + 1) * kScenarioSize) : 0;
            out_.setScenarioEntry(next, e);
        }
    }
}

// Places statics in slots the same way, keeping the map local because no other pass refers to a
// static. run refuses more statics than slots, so every non-null static finds a slot.
void Exporter::staticRecords() {
    constexpr size_t kCount = kStaticsSection.count;
    std::array<Static *, kCount> slotStatic{};
    std::vector<Static *> waiting;
    for (const auto &object : mission_.statics()) {
        Static *s = object.get();
        if (s == nullptr) {
            continue;
        }
        if (s->id() < kCount && slotStatic[s->id()] == nullptr) {
            slotStatic[s->id()] = s;
        } else {
            waiting.push_back(s);
        }
    }
    for (Static *s : waiting) {
        for (size_t i = 0; i < kCount; ++i) {
            if (slotStatic[i] == nullptr) {
                slotStatic[i] = s;
                renumber(*s, i);
                break;
            }
        }
    }
    for (size_t i = 0; i < kCount; ++i) {
        const auto r = out_.record(kStaticsSection, i);
        const Statics old = loaded_.staticObject(i);
        const bool inUse = old.kind != 0 && old.state != 0;
        Static *s = slotStatic[i];
        if (s == nullptr) {
            // An empty slot keeps an in-use loaded record of type 11, 17 or 28; any other record
            // is zeroed.
            if (!(inUse && (old.type == 11 || old.type == 17 || old.type == 28))) {
                clearRecord(r);
            }
            continue;
        }
        const uint8_t type = s->subtype();
        const bool matched = inUse && old.type == type;
        const bool ew = s->orientation() == Static::kStaticOrientationEW;
        if (!matched) {
            clearRecord(r);
            r[ObjectHead::kState] = 4;
            r[ObjectHead::kKind] = kKindStatic;
            r[Statics::kType] = type;
            put16(r, Statics::kHealth, LevelExport::newStaticHealth(type));
            // The loader keeps offset 14 as the object's animation and builds
            // the shown one from offset 18; a new record gives both alike.
            const uint16_t anim = s->animBase();
            put16(r, Statics::kAnims, anim);
            put16(r, Statics::kAnims + 2, starts_(anim));
            put16(r, Statics::kAnims + 4, anim);
        }
        writePosition(r, s->position());
        // Bit 6 of the byte is the orientation the loader reads; writing the
        // open state there would turn a door or window on the next load.
        const bool doorOrWindow =
            (type >= 12 && type <= 15) || type == 18 || type == 19 || type == 21 || type == 38;
        // New records always get their orientation byte. The listed types get it again only when
        // the stored byte reads as a different orientation; every other matched record keeps its
        // stored byte.
        if (!matched || (doorOrWindow && Static::orientationFromDirection(
                                             r[Statics::kOrientation]) != s->orientation())) {
            r[Statics::kOrientation] = ew ? 0x40 : 0;
        }
    }
}

// A live weapon matches when the record it came from is in use, has a valid subtype, and holds the
// same subtype as the weapon. A held weapon must also be held there by the same ped's reference,
// and a ground weapon must not be held and must lie in the same position. Ammo matches when it is
// equal to the stored ammo, or when the weapon is full.
bool Exporter::weaponMatches(const WeaponInstance &w, bool held) const {
    const int record = w.levelRecord();
    if (record < 0 || static_cast<size_t>(record) >= kWeaponsSection.count) {
        return false;
    }
    const Weapons old = loaded_.weapon(static_cast<size_t>(record));
    const bool validSub = (old.subType >= 1 && old.subType <= 15) || old.subType == 17;
    if (old.state == 0 || !validSub ||
        old.subType != MissionManager::weaponTypeToSubType(w.getWeaponType())) {
        return false;
    }
    if (held) {
        if (old.state != Weapons::kStateHeld || old.owner == 0 || old.owner != pedRef(w.owner())) {
            return false;
        }
    } else if (old.state == Weapons::kStateHeld ||
               !samePosition(loaded_.record(kWeaponsSection, static_cast<size_t>(record)),
                             w.position())) {
        return false;
    }
    const bool full =
        w.getWeapon() != nullptr && w.ammoRemaining() == w.getWeapon()->ammoCapacity();
    return full || w.ammoRemaining() == old.ammo;
}

void Exporter::weaponRecords() {
    // Header-controlled enemy agents get their weapons from the squad
    // settings, not from these records.
    const auto listed = [&](const PedInstance *ped) {
        return !(ped->type() == PedInstance::kPedTypeAgent &&
                 mission_.isHeaderControlledEnemyAgent(ped));
    };
    // `current` counts the live weapons, and `same` stays true only while each of them matches its
    // loaded record. A null entry is still counted, and it forces a rebuild.
    size_t current = 0;
    bool same = true;
    for (const WeaponInstance *w : mission_.weaponsOnGround()) {
        ++current;
        same = same && w != nullptr && weaponMatches(*w, false);
    }
    for (size_t s = kFirstLevelPedRecord; s < kPeopleSection.count && same; ++s) {
        const PedInstance *ped = slotPed_[s];
        if (ped == nullptr || !listed(ped)) {
            continue;
        }
        for (const WeaponInstance *w : ped->weapons()) {
            ++current;
            same = same && w != nullptr && weaponMatches(*w, true);
        }
    }
    // Counts the loaded weapons in use. A held weapon is left out when its owner is not a level
    // ped that is exported and listed. The section is kept only when every live weapon matched and
    // the two counts agree.
    size_t valid = 0;
    for (size_t i = 0; i < kWeaponsSection.count && same; ++i) {
        const Weapons old = loaded_.weapon(i);
        const bool validSub = (old.subType >= 1 && old.subType <= 15) || old.subType == 17;
        if (old.state == 0 || !validSub) {
            continue;
        }
        if (old.state == Weapons::kStateHeld) {
            const auto k = kPeopleSection.index(old.owner);
            if (!k || *k < kFirstLevelPedRecord || slotPed_[*k] == nullptr ||
                !listed(slotPed_[*k])) {
                continue;
            }
        }
        ++valid;
    }
    if (same && valid == current) {
        return;
    }

    // A rebuild zeroes the whole section and every level ped's first-weapon field, then writes
    // ground weapons first and held weapons after them, in slot order.
    std::fill_n(out_.bytes.begin() + static_cast<std::ptrdiff_t>(kWeaponsSection.offset),
                kWeaponsSection.size(), uint8_t{0});
    for (size_t s = kFirstLevelPedRecord; s < kPeopleSection.count; ++s) {
        put16(out_.record(kPeopleSection, s), People::kFirstWeapon, 0);
    }
    size_t next = 0;
    const auto add = [&](WeaponInstance &w, uint8_t state, const TilePoint &at) -> size_t {
        const auto r = out_.record(kWeaponsSection, next);
        r[ObjectHead::kState] = state;
        r[ObjectHead::kKind] = kKindWeapon;
        r[Weapons::kSubType] = MissionManager::weaponTypeToSubType(w.getWeaponType());
        writePosition(r, at);
        const auto anim = static_cast<uint16_t>(w.getWeapon() ? w.getWeapon()->groundAnim() : 0);
        put16(r, Weapons::kCurrentAnim, anim);
        put16(r, Weapons::kFirstFrame, starts_(anim));
        // Negative ammo is written as 0.
        put16(r, Weapons::kAmmo, static_cast<uint16_t>(std::max(w.ammoRemaining(), 0)));
        const int was = w.levelRecord();
        // Each written weapon takes its new record number, so that pick-up steps and take-weapon
        // objectives written later name the new number; undo restores the old one.
        undo_.emplace_back([&w, was] { w.setLevelRecord(was); });
        w.setLevelRecord(static_cast<int>(next));
        return next++;
    };
    for (WeaponInstance *w : mission_.weaponsOnGround()) {
        // Weapons beyond the section's record count are not written.
        if (w != nullptr && next < kWeaponsSection.count) {
            add(*w, Weapons::kStateOnGround, w->position());
        }
    }
    for (size_t s = kFirstLevelPedRecord; s < kPeopleSection.count; ++s) {
        PedInstance *ped = slotPed_[s];
        if (ped == nullptr || !listed(ped)) {
            continue;
        }
        const uint16_t owner = kPeopleSection.reference(s);
        std::optional<size_t> previous;
        for (WeaponInstance *w : ped->weapons()) {
            if (w == nullptr || next >= kWeaponsSection.count) {
                continue;
            }
            const size_t k = add(*w, Weapons::kStateHeld, ped->position());
            const auto r = out_.record(kWeaponsSection, k);
            put16(r, Weapons::kOwner, owner);
            // A ped's weapons form a chain: the first points back at the ped, each later one at
            // the weapon before it, and each earlier weapon's next field names the one after it.
            put16(r, Weapons::kPreviousHeld,
                  previous ? kWeaponsSection.reference(*previous) : owner);
            if (previous) {
                put16(out_.record(kWeaponsSection, *previous), Weapons::kNextHeld,
                      kWeaponsSection.reference(k));
            } else {
                put16(out_.record(kPeopleSection, s), People::kFirstWeapon,
                      kWeaponsSection.reference(k));
            }
            previous = k;
        }
    }
}

// Returns nothing for an objective of any other class, and for a targeted objective whose target
// has no slot or record, since the reference would be 0.
std::optional<Objectives> Exporter::objectiveRecord(const ObjectiveDesc &objective) const {
    Objectives o;
    const auto pedTarget = [&](const TargetObjective &t) -> uint16_t {
        const auto *ped = dynamic_cast<const PedInstance *>(t.target());
        return ped != nullptr ? pedRef(ped) : uint16_t{0};
    };
    const auto carTarget = [&](const TargetObjective &t) -> uint16_t {
        const auto *v = dynamic_cast<const Vehicle *>(t.target());
        return v != nullptr ? carRef(v) : uint16_t{0};
    };
    if (const auto *t = dynamic_cast<const ObjPersuade *>(&objective)) {
        o.type = Objectives::kPersuade;
        o.reference = pedTarget(*t);
    } else if (const auto *t = dynamic_cast<const ObjAssassinate *>(&objective)) {
        o.type = Objectives::kAssassinate;
        o.reference = pedTarget(*t);
    } else if (const auto *t = dynamic_cast<const ObjProtect *>(&objective)) {
        o.type = Objectives::kProtect;
        o.reference = pedTarget(*t);
    } else if (const auto *t = dynamic_cast<const ObjTakeWeapon *>(&objective)) {
        o.type = Objectives::kTakeWeapon;
        const auto *w = dynamic_cast<const WeaponInstance *>(t->target());
        if (w != nullptr && w->levelRecord() >= 0 &&
            static_cast<size_t>(w->levelRecord()) < kWeaponsSection.count) {
            o.reference = kWeaponsSection.reference(static_cast<size_t>(w->levelRecord()));
        }
    } else if (const auto *e = dynamic_cast<const ObjEliminate *>(&objective)) {
        // An eliminate objective is written as the police type only when its mask is exactly the
        // police group.
        o.type = e->subIdMask() == PedInstance::kObjGroupDefPolice ? Objectives::kEliminatePolice
                                                                   : Objectives::kEliminateAgents;
    } else if (const auto *t = dynamic_cast<const ObjDestroyVehicle *>(&objective)) {
        o.type = Objectives::kDestroyVehicle;
        o.reference = carTarget(*t);
    } else if (const auto *t = dynamic_cast<const ObjUseVehicle *>(&objective)) {
        o.type = Objectives::kUseVehicle;
        o.reference = carTarget(*t);
    } else if (const auto *v = dynamic_cast<const ObjEvacuate *>(&objective)) {
        o.type = Objectives::kEvacuate;
        // The evacuation point's coordinates are stored truncated to 16 bits.
        o.x = static_cast<int16_t>(v->point().x);
        o.y = static_cast<int16_t>(v->point().y);
        o.z = static_cast<int16_t>(v->point().z);
    } else {
        return std::nullopt;
    }
    const bool needsTarget = o.type != Objectives::kEliminatePolice &&
                             o.type != Objectives::kEliminateAgents &&
                             o.type != Objectives::kEvacuate;
    if (needsTarget && o.reference == 0) {
        return std::nullopt;
    }
    return o;
}

void Exporter::objectives() {
    std::vector<Objectives> now;
    for (const ObjectiveDesc *objective : mission_.objectives()) {
        if (objective == nullptr) {
            continue;
        }
        if (auto record = objectiveRecord(*objective)) {
            now.push_back(*record);
        }
    }
    // The loaded records the loader would make objectives of, up to the
    // first it would stop at.
    size_t valid = 0;
    bool same = true;
    // Counts the loaded objectives up to the first one whose type is unknown or whose target is
    // gone from the new slots. Each counted one must equal the live objective at the same index.
    for (; valid < kObjectiveCount; ++valid) {
        const Objectives old = loaded_.objective(valid);
        bool ok = false;
        switch (old.type) {
        case Objectives::kPersuade:
        case Objectives::kAssassinate:
        case Objectives::kProtect: {
            const auto k = kPeopleSection.index(old.reference);
            ok = k && slotPed_[*k] != nullptr;
            break;
        }
        case Objectives::kTakeWeapon: {
            const auto k = kWeaponsSection.index(old.reference);
            // A take-weapon record is counted when the weapon record it names was in use in the
            // loaded file.
            ok = k && loaded_.weapon(*k).state != 0;
            break;
        }
        case Objectives::kEliminatePolice:
        case Objectives::kEliminateAgents:
        case Objectives::kEvacuate:
            ok = true;
            break;
        case Objectives::kDestroyVehicle:
        case Objectives::kUseVehicle: {
            const auto k = kCarsSection.index(old.reference);
            ok = k && slotCar_[*k] != nullptr;
            break;
        }
        default:
            break;
        }
        if (!ok) {
            break;
        }
        if (valid >= now.size() || now[valid].type != old.type ||
            now[valid].reference != old.reference ||
            (old.type == Objectives::kEvacuate &&
             (now[valid].x != old.x || now[valid].y != old.y || now[valid].z != old.z))) {
            same = false;
        }
    }
    // The section is kept only when the counted records match the live list in order and the
    // counts are equal; otherwise it is zeroed and rewritten.
    if (same && valid == now.size()) {
        return;
    }
    std::fill_n(out_.bytes.begin() + static_cast<std::ptrdiff_t>(kObjectivesOffset),
                kObjectiveCount * Objectives::kSize, uint8_t{0});
    for (size_t i = 0; i < now.size() && i < kObjectiveCount; ++i) {
        out_.setObjective(i, now[i]);
    }
}

// Acts only when some level slot up to 63 gained or lost an enemy agent compared with the loaded
// file.
void Exporter::squadSettings() {
    constexpr size_t kLastSquadSlot = 63;
    const auto enemyAgent = [](const LevelDataAll &level, size_t s) {
        const auto r = level.record(kPeopleSection, s);
        return r[ObjectHead::kKind] == kKindPed && r[People::kTypeBits] == People::kTypeAgent &&
               r[ObjectHead::kState] != People::kStateAbsent;
    };
    bool changed = false;
    int w = 0;
    for (size_t s = kFirstLevelPedRecord; s <= kLastSquadSlot; ++s) {
        const bool present = enemyAgent(out_, s);
        changed = changed || present != enemyAgent(loaded_, s);
        if (present) {
            // The highest squad index is the slot divided by 8, so an agent in slot 42 raises it
            // to 5. Active tactics naming squads 1 to 7 can raise it further.
            w = std::max(w, static_cast<int>(s / 8));
        }
    }
    if (!changed) {
        return;
    }
    for (size_t t = 1; t < kTacticCount; ++t) {
        const Tactics tactic = out_.tactic(t);
        if (tactic.isActive() && tactic.squad >= 1 && tactic.squad <= 7) {
            w = std::max(w, static_cast<int>(tactic.squad));
        }
    }
    // The squad count is raised to the highest index plus 1 and is never lowered.
    if (out_.bytes[kSquadsByte] < w + 1) {
        out_.bytes[kSquadsByte] = static_cast<uint8_t>(w + 1);
    }
    // The agents-per-squad byte is set to 8 only when it was 0 and some squad above 0 is in use.
    if (out_.bytes[kAgentsPerSquadByte] == 0 && w >= 1 && w <= 254) {
        out_.bytes[kAgentsPerSquadByte] = 8;
    }
}

// The loaded column links are kept unless some record's kind, state, or second byte of X or Y
// differs from the loaded one. Any such difference triggers one full rebuild.
void Exporter::tileIndex() {
    for (const Section *s : {&kPeopleSection, &kCarsSection, &kStaticsSection, &kWeaponsSection}) {
        for (size_t i = 0; i < s->count; ++i) {
            const auto a = loaded_.record(*s, i);
            const auto b = out_.record(*s, i);
            if (a[ObjectHead::kKind] != b[ObjectHead::kKind] ||
                a[ObjectHead::kState] != b[ObjectHead::kState] ||
                a[ObjectHead::kX + 1] != b[ObjectHead::kX + 1] ||
                a[ObjectHead::kY + 1] != b[ObjectHead::kY + 1]) {
                LevelExport::rebuildSpatialMapLinks(out_);
                return;
            }
        }
    }
}

bool Exporter::run() {
    // The count checks come before any pass, so a refusal leaves out_ and the mission untouched.
    const auto refuse = [](const char *what, size_t count, size_t most) {
        logExport(fmt::format("Cannot export mission: {} count {} exceeds {}", what, count, most));
        return false;
    };
    if (mission_.peds().size() > kPeopleSection.count) {
        return refuse("pedestrian", mission_.peds().size(), kPeopleSection.count);
    }
    if (mission_.vehicles().size() > kCarsSection.count) {
        return refuse("vehicle", mission_.vehicles().size(), kCarsSection.count);
    }
    if (mission_.statics().size() > kStaticsSection.count) {
        return refuse("static objects", mission_.statics().size(), kStaticsSection.count);
    }
    if (mission_.objectives().size() > kObjectiveCount) {
        return refuse("objectives", mission_.objectives().size(), kObjectiveCount);
    }
    if (refuseUnstorablePoints()) {
        return false;
    }
    settings();
    squadRecords();
    // Passengers are told by the slot of their car.
    assignVehicleSlots();
    // pedRecords fills the ped slots that vehicleRecords, weaponRecords, scripts and objectives
    // all turn into references.
    pedRecords();
    vehicleRecords();
    // Weapons before scripts: a pick-up step names its weapon's new record.
    weaponRecords();
    // scripts() reads the condition and wander bytes that pedRecords wrote.
    scripts();
    staticRecords();
    objectives();
    // squadSettings compares the final people records with the loaded ones, so it runs after every
    // pass that writes people.
    squadSettings();
    // This comes last because it compares every record's final kind, state and position.
    tileIndex();
    return true;
}

} // namespace

bool MissionManager::save_level_data(int missionId, const LevelData::LevelDataAll &level,
                                     const std::string &path) {
    // An empty path is refused before anything is packed or written.
    if (path.empty()) {
        Log::error(Log::k_FLG_IO, "MissionManager", "save_level_data",
                   fmt::format("No file given to save mission {}: the data set's own level file "
                               "is never overwritten",
                               missionId));
        return false;
    }
    std::vector<unsigned char> packed;
    // If packing fails or gives nothing, the raw record is written instead, and the failure is
    // only logged.
    const rnc::RncRetCode result = rnc::pack(level.bytes.data(), level.bytes.size(), packed, 1);
    std::span<const uint8_t> bytes(packed);
    if (result != rnc::kNoError || packed.empty()) {
        Log::error(Log::k_FLG_IO, "MissionManager", "save_level_data",
                   fmt::format("RNC pack failed ({}), falling back to raw save",
                               static_cast<int>(result)));
        bytes = std::span<const uint8_t>(level.bytes);
    }
    std::string why;
    bool opened = false;
    // The log message depends on whether the file could be opened.
    if (!LevelExport::replaceFileContents(path, bytes, why, opened)) {
        Log::error(Log::k_FLG_IO, "MissionManager", "save_level_data",
                   opened ? fmt::format("Failed to write file {}: {}", path, why)
                          : fmt::format("Failed to open file {} for writing", path));
        return false;
    }
    return true;
}

bool MissionManager::exportMissionToBinary(Mission *mission, int missionId,
                                           const std::string &path) {
    // A null mission exports nothing.
    if (mission == nullptr) {
        return false;
    }
    if (path.empty()) {
        // An empty path goes straight to save_level_data, which refuses it, so no export runs and
        // the mission is untouched.
        return save_level_data(missionId, mission->levelData(), path);
    }
    // The export writes into a separate copy, so the mission's own loaded record is never changed.
    auto out = std::make_unique<LevelData::LevelDataAll>(mission->levelData());
    Exporter exporter(*mission, mission->levelData(), *out);
    if (!exporter.run() || !save_level_data(missionId, *out, path)) {
        // If the run is refused or the write fails, the renumbered ids and weapon records are put
        // back. After a successful write, the mission keeps the numbering the file now holds.
        exporter.undo();
        return false;
    }
    return true;
}

} // namespace cx_knl
