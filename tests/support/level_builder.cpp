/*
 * Builds a level record byte by byte in a zeroed buffer of kRecordSize bytes, with 16-bit fields
 * stored low byte first. Each object writer puts the common head through writeHead, which also
 * remembers the object's reference. Counters pick the next free record of each kind, and a used
 * flag per scenario entry lets script() find free entries. bytes() works on a copy: it rebuilds
 * the tile index and every column's next and previous links from the stored positions, then
 * truncates or pads the result, and packed() and write() build on it. Each out-of-range offset or
 * exhausted table throws std::logic_error through check().
 */
#include "support/level_builder.h"

#include <algorithm>
#include <stdexcept>

#include "support/asset_writers.h"
#include "support/synthetic_dataset.h"

namespace cx_test {

namespace {

// Fields of the four object records' common head.
constexpr size_t kNext = 0;
// Next (0) and previous (2) chain objects of one map column by reference; bytes() rewrites both
// from the positions, so any value set here is replaced.
constexpr size_t kPrevious = 2;
// Each coordinate is one 16-bit field: for x and y the tile in the high byte and the offset in the
// low byte; z keeps the tile above bit 7 and a 7-bit offset.
constexpr size_t kX = 4;
constexpr size_t kY = 6;
constexpr size_t kZ = 8;
constexpr size_t kState = 10;
constexpr size_t kKind = 24;

constexpr uint8_t kKindPed = 1;
constexpr uint8_t kKindCar = 2;
constexpr uint8_t kKindWeapon = 4;
constexpr uint8_t kKindStatic = 5;

// People fields.
constexpr size_t kCondition = 11;
constexpr size_t kBaseAnim = 14;
constexpr size_t kHealth = 20;
constexpr size_t kDirection = 26;
constexpr size_t kTypeBits = 28;
constexpr size_t kVehicle = 36;
constexpr size_t kScript = 40;
constexpr size_t kFirstWeapon = 58;
constexpr size_t kMods = 60;
// Three groups of four bytes each, four apart; pedAt fills three bytes of every group, one byte
// further in for records past the squad agents.
constexpr size_t kAdrenaline = 71;
constexpr size_t kIntelligence = 75;
constexpr size_t kPerception = 79;

// Car fields.
constexpr size_t kCarAnim = 14;
constexpr size_t kCarCurrentAnim = 18;
constexpr size_t kCarHealth = 20;
constexpr size_t kCarType = 25;
constexpr size_t kCarDirection = 26;
// The driver's ped reference, set by driver().
constexpr size_t kDriver = 28;
// The reference of the car this one follows, set by couple().
constexpr size_t kCoupling = 32;
constexpr size_t kSpeed = 40;

// Static and weapon fields.
constexpr size_t kStaticAnims = 14;
constexpr size_t kStaticHealth = 20;
constexpr size_t kSubType = 25;
constexpr size_t kOrientation = 26;
// Weapons keep ammo at 20, where statics keep health; the sub type sits at 25 in both.
constexpr size_t kAmmo = 20;
// The owning ped's reference in a held weapon.
constexpr size_t kOwner = 32;

// Each objective record takes 14 bytes, of which objective() fills the first ten.
constexpr size_t kObjectiveSize = 14;
// The tile index has 128 x 128 columns of two bytes from offset 6, so it ends at 6 + 2·128·128 =
// 32774, where references start; objects beyond it get no column links.
constexpr int kIndexSide = 128;

// A failed precondition throws with the builder's prefix, so a wrong test setup fails loudly
// instead of writing a bad record.
void check(bool ok, const char *what) {
    if (!ok) {
        throw std::logic_error(std::string("LevelBuilder: ") + what);
    }
}

} // namespace

// A zeroed record reads 0 in every field not set, and every scenario entry but 0 starts free.
LevelBuilder::LevelBuilder() : record_(kRecordSize, 0), scenarioUsed_(kScenarioCount, false) {
    scenarioUsed_[0] = true; // offset 0 means "none"
}

LevelBuilder &LevelBuilder::set8(size_t offset, uint8_t value) {
    check(offset < record_.size(), "offset outside the record");
    record_[offset] = value;
    return *this;
}

LevelBuilder &LevelBuilder::set16(size_t offset, uint16_t value) {
    // Both bytes must fit, so offset + 1 is the one checked; the low byte goes first.
    check(offset + 1 < record_.size(), "offset outside the record");
    record_[offset] = static_cast<uint8_t>(value & 0xFF);
    record_[offset + 1] = static_cast<uint8_t>(value >> 8);
    return *this;
}

uint16_t LevelBuilder::get16(size_t offset) const {
    // at() throws std::out_of_range past the record, not the builder's logic_error.
    return static_cast<uint16_t>(record_.at(offset) | (record_.at(offset + 1) << 8));
}

LevelBuilder &LevelBuilder::map(uint16_t number, int tilesX, int tilesY) {
    // Scroll limits are in half tiles, so a 32-tile map scrolls 0..64 on each axis.
    set16(kMapInfosOffset, number);
    return scrollLimits(0, 0, static_cast<uint16_t>(2 * tilesX), static_cast<uint16_t>(2 * tilesY));
}

LevelBuilder &LevelBuilder::scrollLimits(uint16_t minX, uint16_t minY, uint16_t maxX,
                                         uint16_t maxY) {
    set16(kMapInfosOffset + 2, minX);
    set16(kMapInfosOffset + 4, minY);
    set16(kMapInfosOffset + 6, maxX);
    return set16(kMapInfosOffset + 8, maxY);
}

void LevelBuilder::writeHead(size_t offset, const Point &at, uint8_t state, uint8_t kind) {
    // The bounds follow the packing below: tile x and y fill one byte, while z has nine bits above
    // the 7-bit offset, so tz goes up to 511.
    check(at.tx >= 0 && at.tx < 256 && at.ty >= 0 && at.ty < 256 && at.tz >= 0 && at.tz < 512,
          "position outside what a record holds");
    // Offsets are masked to the bits they own, so an offset too large wraps instead of spilling
    // into the tile; tile 3 with offset 128 gives 0x0380.
    set16(offset + kX, static_cast<uint16_t>((at.tx << 8) | (at.ox & 0xFF)));
    set16(offset + kY, static_cast<uint16_t>((at.ty << 8) | (at.oy & 0xFF)));
    set16(offset + kZ, static_cast<uint16_t>((at.tz << 7) | (at.oz & 0x7F)));
    set8(offset + kState, state);
    set8(offset + kKind, kind);
    // Kept for bytes() to link into its column; writing a record twice pushes it twice, which
    // bytes() removes.
    placed_.push_back(static_cast<uint16_t>(offset - kReferenceBase));
}

uint16_t LevelBuilder::squadAgent(size_t slot, Point at, uint8_t direction) {
    check(slot < 4, "squad agents take people records 0..3");
    Ped agent;
    agent.type = kAgent;
    agent.at = at;
    agent.direction = direction;
    // The agent gets default stats and the reference pedRef(slot).
    return pedAt(slot, agent);
}

uint16_t LevelBuilder::ped(const Ped &ped) {
    // Skips records whose type byte is already set, such as ones pedAt wrote, so ped() never
    // overwrites them; nextPed_ starts at 8, leaving records 0..7 to squadAgent and pedAt.
    while (nextPed_ < kPeopleCount && record_[kPeopleOffset + nextPed_ * kPeopleSize + kTypeBits]) {
        ++nextPed_;
    }
    check(nextPed_ < kPeopleCount, "no people record left");
    return pedAt(nextPed_++, ped);
}

// pedAt leaves nextPed_ alone; ped() steps over the record later because its type byte is then
// non-zero.
uint16_t LevelBuilder::pedAt(size_t record, const Ped &ped) {
    check(record < kPeopleCount, "people record out of range");
    const size_t at = kPeopleOffset + record * kPeopleSize;
    writeHead(at, ped.at, ped.state, kKindPed);
    set8(at + kCondition, ped.condition);
    set16(at + kBaseAnim, ped.baseAnim);
    // A negative health is stored as its two's-complement bit pattern.
    set16(at + kHealth, static_cast<uint16_t>(ped.health));
    set8(at + kDirection, ped.direction);
    set8(at + kTypeBits, ped.type);
    set16(at + kMods, ped.mods);
    // Squad agents read the first three bytes of each group, the others the last three.
    const size_t shift = record < 4 ? 0 : 1;
    for (size_t i = 0; i < 3; ++i) {
        set8(at + kAdrenaline + shift + i, ped.adrenaline[i]);
        set8(at + kIntelligence + shift + i, ped.intelligence[i]);
        set8(at + kPerception + shift + i, ped.perception[i]);
    }
    // The reference follows from the record index alone, e.g. record 8 gives 2 + 92·8 = 738.
    return pedRef(record);
}

uint16_t LevelBuilder::car(const Car &car) {
    // car() takes records in order only; it does not step over records that carAt wrote.
    check(nextCar_ < kCarCount, "no car record left");
    return carAt(nextCar_++, car);
}

uint16_t LevelBuilder::carAt(size_t record, const Car &car) {
    check(record < kCarCount, "car record out of range");
    const size_t at = kCarsOffset + record * kCarSize;
    writeHead(at, car.at, car.state, kKindCar);
    set16(at + kCarAnim, car.anim);
    set16(at + kCarCurrentAnim, car.currentAnim);
    set16(at + kCarHealth, car.health);
    set8(at + kCarType, car.type);
    set8(at + kCarDirection, car.direction);
    set8(at + kSpeed, car.speed);
    // Raising nextCar_ past any record carAt wrote makes later car() calls start after the highest
    // one.
    nextCar_ = std::max(nextCar_, record + 1);
    return carRef(record);
}

uint16_t LevelBuilder::staticObject(const Static &object) {
    // Statics and weapons have no indexed writer, so records are only ever taken in order.
    check(nextStatic_ < kStaticCount, "no static record left");
    const size_t at = kStaticsOffset + nextStatic_ * kStaticSize;
    writeHead(at, object.at, object.state, kKindStatic);
    // The three animation fields sit at 14, 16 and 18.
    for (size_t i = 0; i < 3; ++i) {
        set16(at + kStaticAnims + 2 * i, object.anims[i]);
    }
    set16(at + kStaticHealth, object.health);
    set8(at + kSubType, object.type);
    set8(at + kOrientation, object.orientation);
    return staticRef(nextStatic_++);
}

uint16_t LevelBuilder::weapon(const Weapon &weapon) {
    check(nextWeapon_ < kWeaponCount, "no weapon record left");
    const size_t at = kWeaponsOffset + nextWeapon_ * kWeaponSize;
    writeHead(at, weapon.at, weapon.state, kKindWeapon);
    set8(at + kSubType, weapon.subType);
    set16(at + kAmmo, weapon.ammo);
    return weaponRef(nextWeapon_++);
}

uint16_t LevelBuilder::heldWeapon(uint8_t subType, uint16_t owner) {
    // The owner must already be written, since its position is read back from its record.
    const size_t ownerAt = offsetOf(owner);
    Weapon held;
    held.subType = subType;
    held.state = kHeld;
    // Splits the owner's packed position into tile and offset, so writeHead packs the very same
    // bytes again.
    held.at = {get16(ownerAt + kX) >> 8,   get16(ownerAt + kY) >> 8,   get16(ownerAt + kZ) >> 7,
               get16(ownerAt + kX) & 0xFF, get16(ownerAt + kY) & 0xFF, get16(ownerAt + kZ) & 0x7F};
    const uint16_t ref = weapon(held);
    set16(offsetOf(ref) + kOwner, owner);
    // Only the first weapon given to a ped is stored as its first weapon; later ones name the
    // owner through kOwner alone.
    if (get16(ownerAt + kFirstWeapon) == 0) {
        set16(ownerAt + kFirstWeapon, ref);
    }
    return ref;
}

LevelBuilder &LevelBuilder::driver(uint16_t car, uint16_t ped) {
    // The car must be placed first, since its position is copied; unlike passenger(), this leaves
    // the ped's vehicle field as it is.
    set16(offsetOf(car) + kDriver, ped);
    set8(offsetOf(ped) + kState, kInVehicle);
    for (size_t f : {kX, kY, kZ}) {
        set16(offsetOf(ped) + f, get16(offsetOf(car) + f));
    }
    return *this;
}

LevelBuilder &LevelBuilder::passenger(uint16_t ped, uint16_t car) {
    // The ped is marked in-vehicle, names the car, and takes the car's position, so it ends up in
    // the car's column.
    set8(offsetOf(ped) + kState, kInVehicle);
    set16(offsetOf(ped) + kVehicle, car);
    for (size_t f : {kX, kY, kZ}) {
        set16(offsetOf(ped) + f, get16(offsetOf(car) + f));
    }
    return *this;
}

LevelBuilder &LevelBuilder::couple(uint16_t car, uint16_t follows) {
    // Only the coupling field changes; neither car's position is touched.
    return set16(offsetOf(car) + kCoupling, follows);
}

LevelBuilder &LevelBuilder::reserveScenarioEntry(size_t n) {
    check(n < kScenarioCount, "scenario entry out of range");
    scenarioUsed_[n] = true;
    return *this;
}

LevelBuilder &LevelBuilder::scenarioEntry(size_t n, const Step &step, uint16_t next) {
    check(n < kScenarioCount, "scenario entry out of range");
    scenarioUsed_[n] = true;
    // Each entry takes eight bytes: next offset, reference, x, y, z and type; entry 3 sits 24
    // bytes in, which is also its scenarioOffset.
    const size_t at = kScenariosOffset + 8 * n;
    set16(at, next);
    set16(at + 2, step.reference);
    set8(at + 4, step.x);
    set8(at + 5, step.y);
    set8(at + 6, step.z);
    return set8(at + 7, step.type);
}

LevelBuilder &LevelBuilder::pedScript(uint16_t ped, uint16_t offset) {
    return set16(offsetOf(ped) + kScript, offset);
}

uint16_t LevelBuilder::script(uint16_t ped, const std::vector<Step> &steps) {
    std::vector<size_t> entries;
    // Takes the lowest free entries from 1 up, not necessarily adjacent ones, and stops once there
    // is one per step.
    for (size_t n = 1; n < kScenarioCount && entries.size() < steps.size(); ++n) {
        if (!scenarioUsed_[n]) {
            entries.push_back(n);
        }
    }
    check(entries.size() == steps.size(), "no scenario entries left");
    for (size_t i = 0; i < steps.size(); ++i) {
        // Each entry points at the offset of the next chosen one; the last gets 0, which ends the
        // script.
        const uint16_t next = i + 1 < entries.size() ? scenarioOffset(entries[i + 1]) : 0;
        scenarioEntry(entries[i], steps[i], next);
    }
    // An empty step list sets the ped's script offset to 0.
    const uint16_t first = entries.empty() ? 0 : scenarioOffset(entries.front());
    pedScript(ped, first);
    return first;
}

LevelBuilder &LevelBuilder::objective(const Objective &objective) {
    check(nextObjective_ < kObjectiveCount, "six objectives at most");
    // Objectives fill records in call order; the seventh call throws.
    const size_t at = kObjectivesOffset + kObjectiveSize * nextObjective_++;
    set16(at, objective.type);
    set16(at + 2, objective.reference);
    set16(at + 4, static_cast<uint16_t>(objective.x));
    // Negative coordinates are stored as two's complement.
    set16(at + 6, static_cast<uint16_t>(objective.y));
    return set16(at + 8, static_cast<uint16_t>(objective.z));
}

LevelBuilder &LevelBuilder::squadSettings(const SquadSettings &s) {
    // Written as eight consecutive bytes, 24 bytes into the squad section, in this order.
    const uint8_t values[] = {s.squads,   s.agentsPerSquad, s.timeUnit,   s.cyberTier,
                              s.timeBomb, s.persuadertron,  s.targetMask, s.loadout};
    for (size_t i = 0; i < 8; ++i) {
        set8(kSquadInfosOffset + 24 + i, values[i]);
    }
    return *this;
}

LevelBuilder &LevelBuilder::tactic(size_t index, const Tactic &t) {
    check(index < kTacticCount, "tactic out of range");
    // Records take 15 bytes; byte 4 is never written here, so it keeps what set8 left or zero.
    const size_t at = kTacticsOffset + kTacticSize * index;
    set16(at, t.next);
    set16(at + 2, t.previous);
    set8(at + 5, t.squad);
    set8(at + 6, t.flags);
    set8(at + 7, t.kind);
    set8(at + 8, t.command);
    set16(at + 9, t.param1);
    set16(at + 11, t.param2);
    return set16(at + 13, t.param3);
}

LevelBuilder &LevelBuilder::tacticChain(size_t first, uint8_t squad,
                                        const std::vector<Tactic> &links) {
    std::vector<size_t> indexes(links.size());
    for (size_t i = 0; i < links.size(); ++i) {
        indexes[i] = first + i;
    }
    return tacticChain(indexes, squad, links);
}

LevelBuilder &LevelBuilder::tacticChain(const std::vector<size_t> &indexes, uint8_t squad,
                                        const std::vector<Tactic> &links) {
    check(indexes.size() == links.size(), "one record per link");
    for (size_t i = 0; i < links.size(); ++i) {
        Tactic t = links[i];
        // The chain's squad replaces any squad set in the links.
        t.squad = squad;
        // Links are record indexes, not offsets, and 0 marks either end: records 10, 11, 12 get
        // previous 0, 10, 11 and next 11, 12, 0.
        t.previous = i == 0 ? 0 : static_cast<uint16_t>(indexes[i - 1]);
        t.next = i + 1 < links.size() ? static_cast<uint16_t>(indexes[i + 1]) : 0;
        tactic(indexes[i], t);
    }
    return *this;
}

std::vector<uint8_t> LevelBuilder::bytes(size_t size) const {
    // Working on a copy makes repeated calls give the same bytes and leaves the builder's own
    // record unlinked.
    LevelBuilder linked = *this;
    std::vector<uint16_t> refs = placed_;
    // Sorted and with duplicates removed, so each column chains in ascending reference order: peds
    // before cars, cars before statics, statics before weapons.
    std::sort(refs.begin(), refs.end());
    refs.erase(std::unique(refs.begin(), refs.end()), refs.end());
    // Per column, the reference chained last; 0 means the column is empty so far, which works
    // because the lowest reference is pedRef(0) = 2.
    std::vector<uint16_t> last(static_cast<size_t>(kIndexSide) * kIndexSide, 0);
    for (const uint16_t ref : refs) {
        const size_t at = offsetOf(ref);
        const int x = get16(at + kX) >> 8;
        const int y = get16(at + kY) >> 8;
        // Both links are cleared first, so stale links never survive, including on objects outside
        // the index.
        linked.set16(at + kNext, 0);
        linked.set16(at + kPrevious, 0);
        if (x >= kIndexSide || y >= kIndexSide) {
            continue;
        }
        const size_t column = static_cast<size_t>(y) * kIndexSide + x;
        if (last[column] == 0) {
            // The first object of a column goes into the tile index and each later one is linked
            // after the one before; tile (5, 2) is column 2·128 + 5 = 261, whose entry is at 6 +
            // 522.
            linked.set16(kTileIndexOffset + 2 * column, ref);
        } else {
            linked.set16(offsetOf(last[column]) + kNext, ref);
            linked.set16(at + kPrevious, last[column]);
        }
        last[column] = ref;
    }
    std::vector<uint8_t> out = std::move(linked.record_);
    // A smaller size truncates, e.g. kCompleteSize drops the squad settings and tactics; a larger
    // one pads with zeros.
    out.resize(size, 0);
    return out;
}

std::vector<uint8_t> LevelBuilder::packed(size_t size) const {
    // Packs the linked bytes, so the packed file holds the same record as bytes().
    return packedCopy(bytes(size));
}

std::filesystem::path LevelBuilder::write(const std::filesystem::path &file, bool pack) const {
    // The file always holds the full record, and the path is returned so a reader call can follow
    // at once.
    writeBytes(file, pack ? packed() : bytes());
    return file;
}

} // namespace cx_test
