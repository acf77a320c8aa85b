/*
 * Tests the level reader: how a fixed-layout level record turns references into record numbers,
 * and how MissionManager::load_level_data reads raw or RNC-packed files from the data set or a
 * custom folder. It checks that short, damaged, missing or oversized files are refused with
 * messages and leave the target record as it was, and that the per-mission scenario mends stay in
 * bounds. Further tests cover the weapon sub-type mapping, palette choice and missions built from
 * fixture levels. The LevelReaderTest fixture gives each test temporary data-set and custom
 * folders and captures the log, and its load helper captures each load's stdout.
 */
#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "kernel/missions/level_data.h"
#include "kernel/missions/mission_file_reader.h"
#include "kernel/missions/mission_manager.h"
#include "kernel/peds/ped_instance.h"
#include "kernel/world/vehicle.h"
#include "support/asset_writers.h"
#include "support/fake_system.h"
#include "support/level_builder.h"
#include "support/level_fixtures.h"
#include "support/log_capture.h"
#include "support/mutator.h"
#include "support/scene.h"
#include "support/synthetic_dataset.h"
#include "support/temp_dir.h"
#include "utils/error.h"
#include "utils/rnc.h"

namespace {

namespace LD = cx_knl::LevelData;
using Bytes = std::vector<uint8_t>;
using cx_knl::MissionManager;
using cx_test::LevelBuilder;

// A level whose every byte says where it is, so that a misplaced copy shows;
// map reference and scenario table as the builder writes them.
Bytes patternedLevel(size_t size) {
    // Each byte is (i * 7 + i / 251) & 0xFF. The i * 7 term alone repeats every 256 bytes, and the
    // i / 251 term shifts that. For example, byte 0 is 0 but byte 256 is (1792 + 1) & 0xFF = 1, so
    // a copy misplaced by 256 bytes still differs.
    Bytes bytes(size);
    for (size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<uint8_t>((i * 7 + i / 251) & 0xFF);
    }
    return bytes;
}

// Members are built in declaration order, so dataSet_ exists before folder_ points the data set at
// its path. Every load goes through manager_, and its printed output lands in stdout_ and its log
// lines in log_.
class LevelReaderTest : public ::testing::Test {
  protected:
    // Fills the record with a sentinel, so that a refused read that touches
    // it shows.
    LD::LevelDataAll sentinelRecord() {
        LD::LevelDataAll level;
        // untouched() looks for this sentinel. A fresh record would not show whether a refused
        // load had written zeros into it.
        level.bytes.fill(0xA5);
        return level;
    }
    // Runs one load with stdout captured, so tests can search the printed errors afterwards. fix
    // is passed on and decides whether the per-mission mends run. The tests that pass an empty
    // path expect the manager to find the mission's file itself.
    bool load(int mission, LD::LevelDataAll &out, const std::string &path, bool fix = true) {
        testing::internal::CaptureStdout();
        const bool ok = manager_.load_level_data(mission, out, path, fix);
        stdout_ = testing::internal::GetCapturedStdout();
        return ok;
    }
    // True only when every byte still holds the sentinel, that is, when a refused read wrote
    // nothing into the record.
    static bool untouched(const LD::LevelDataAll &level) {
        return std::all_of(level.bytes.begin(), level.bytes.end(),
                           [](uint8_t b) { return b == 0xA5; });
    }

    cx_test::TempDir dataSet_{"levels-data"};
    cx_test::TempDir custom_{"levels-custom"};
    cx_test::ScopedDataSetFolder folder_{dataSet_.path()};
    cx_test::LogCapture log_;
    // Built with nullptr. Only load_level_data and mapManager().missionDir_ are reached through it
    // in these tests.
    MissionManager manager_{nullptr};
    std::string stdout_;
};

// The sections sit where the level file has them: absolute offsets written by
// hand here, read through the record's structs.
TEST_F(LevelReaderTest, RecordSectionsAndReferencesFollowTheFileLayout) {
    cx_test::MiniLevel mini = cx_test::miniLevel();
    mini.level.squadSettings({3, 2, 5, 7, 1, 0, 0x12, 4});
    mini.level.tactic(2, {5, 1, 3, 0x40, 6, 9, 0x1234, 0x5678, 0x9ABC});
    const Bytes bytes = mini.level.bytes();
    // The builder writes 116010 bytes, more than the 114060 a load needs at least.
    ASSERT_EQ(bytes.size(), 116010u);
    LD::LevelDataAll level;
    // Copied straight into the record with no file reader involved, so only the record's decoding
    // is under test here.
    std::copy(bytes.begin(), bytes.end(), level.bytes.begin());

    // The enemy agent: people record 8, reference 2 + 92 * 8.
    EXPECT_EQ(mini.enemy, 738);
    EXPECT_EQ(bytes[32776 + 92 * 8 + 28], 2) << "type bits";
    const LD::People enemy = level.people(8);
    EXPECT_EQ(enemy.typeBits, LD::People::kTypeAgent);
    EXPECT_EQ(enemy.kind, LD::kKindPed);
    EXPECT_EQ(enemy.direction, 192);
    EXPECT_EQ(enemy.position(), cx_knl::TilePoint(6, 6, 1, 128, 128, 0));
    EXPECT_EQ(LD::kPeopleSection.index(mini.enemy), 8u);

    // The car at record 0 (reference 23554) with its driver and passenger.
    EXPECT_EQ(mini.car, 23554);
    const LD::Cars car = level.car(0);
    EXPECT_EQ(car.type, 13);
    EXPECT_EQ(car.driver, mini.driver);
    EXPECT_EQ(LD::get16(bytes, 56328 + 28), mini.driver);
    // The passenger is people record 12. It must name the car it is in and share the car's
    // position.
    EXPECT_EQ(level.people(12).state, LD::People::kStateInVehicle);
    EXPECT_EQ(level.people(12).inVehicle, mini.car);
    EXPECT_EQ(level.people(12).position(), car.position());

    // The pistol held by the enemy agent; the shotgun on the ground.
    const LD::Weapons pistol = level.weapon(*LD::kWeaponsSection.index(mini.heldPistol));
    EXPECT_EQ(pistol.state, LD::Weapons::kStateHeld);
    EXPECT_EQ(pistol.owner, mini.enemy);
    EXPECT_EQ(pistol.subType, 2);
    EXPECT_EQ(bytes[71016 + 36 * 1 + 25], 4) << "the shotgun's sub type";
    EXPECT_EQ(level.weapon(1).state, LD::Weapons::kStateOnGround);

    // The civilian's script: two walks, chained by offsets in the table.
    const LD::People civilian = level.people(10);
    // A script field is a byte offset into the scenario table at file offset 97128, not an entry
    // number. scenario() follows it, and next chains the entries until 0.
    const auto first = level.scenario(civilian.script);
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->type, 1);
    EXPECT_EQ(first->position(), cx_knl::TilePoint(1, 5, 1));
    const auto second = level.scenario(first->next);
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(second->position(), cx_knl::TilePoint(5, 5, 1));
    EXPECT_EQ(second->next, 0);
    EXPECT_EQ(bytes[97128 + civilian.script + 7], 1);

    // Map reference, objectives, squad settings, a tactic.
    EXPECT_EQ(LD::get16(bytes, 113960), 2);
    EXPECT_EQ(level.mapInfos().map, 2);
    EXPECT_EQ(level.mapInfos().maxX, 16);
    EXPECT_EQ(level.objective(0).type, LD::Objectives::kAssassinate);
    EXPECT_EQ(level.objective(0).reference, mini.enemy);
    EXPECT_EQ(level.objective(1).type, LD::Objectives::kEvacuate);
    EXPECT_EQ(LD::getS16(bytes, 113974 + 14 + 4), cx_test::MiniLevel::kEvacX);
    EXPECT_EQ(bytes[114058 + 27], 7);
    EXPECT_EQ(level.squadInfos().cyberTier, 7);
    EXPECT_EQ(level.squadInfos().loadout, 4);
    const LD::Tactics tactic = level.tactic(2);
    EXPECT_EQ(bytes[114090 + 15 * 2 + 7], 6);
    EXPECT_EQ(tactic.kind, 6);
    EXPECT_EQ(tactic.flags, LD::Tactics::kFlagDisabled);
    EXPECT_EQ(tactic.param3, 0x9ABC);

    // Writing a decoded record back changes nothing.
    LD::LevelDataAll copy = level;
    // Each setter must re-encode exactly the bytes its getter read, or the comparison of the whole
    // record below fails.
    copy.setPeople(8, level.people(8));
    copy.setCar(0, level.car(0));
    copy.setWeapon(0, level.weapon(0));
    copy.setTactic(2, level.tactic(2));
    copy.setSquadInfos(level.squadInfos());
    EXPECT_EQ(copy.bytes, level.bytes);
}

// Objects of one map column are chained through next and previous, the tile
// index naming the first.
TEST_F(LevelReaderTest, TileIndexAndColumnLinksChainObjectsOfAColumn) {
    // Two people and a weapon share column (3, 4), and a second weapon stands alone on (5, 4). The
    // chain a, b, c follows the order in which the builder added them.
    LevelBuilder builder;
    LevelBuilder::Ped ped;
    ped.at = {3, 4, 1};
    const uint16_t a = builder.pedAt(9, ped);
    const uint16_t b = builder.pedAt(20, ped);
    LevelBuilder::Weapon weapon;
    weapon.at = {3, 4, 1};
    const uint16_t c = builder.weapon(weapon);
    weapon.at = {5, 4, 1};
    const uint16_t d = builder.weapon(weapon);
    LD::LevelDataAll level;
    const Bytes bytes = builder.bytes();
    std::copy(bytes.begin(), bytes.end(), level.bytes.begin());
    // The tile index holds the reference of the column's first object, here people record 9.
    EXPECT_EQ(level.tileIndex(3, 4), a);
    EXPECT_EQ(level.people(9).next, b);
    EXPECT_EQ(level.people(20).previous, a);
    EXPECT_EQ(level.people(20).next, c);
    EXPECT_EQ(level.weapon(0).previous, b);
    // The last object of a column ends the chain with 0.
    EXPECT_EQ(level.weapon(0).next, 0);
    EXPECT_EQ(level.tileIndex(5, 4), d);
    // An empty column, a negative x and x = 128 all give 0 rather than a read outside the index.
    EXPECT_EQ(level.tileIndex(4, 4), 0);
    EXPECT_EQ(level.tileIndex(-1, 4), 0);
    EXPECT_EQ(level.tileIndex(128, 0), 0);
}

// A section accepts a reference only when it lands exactly on the start of one of its own records.
// Off-by-one values, 0, the next section's first reference and 0xFFFF give no index.
TEST(LevelDataReferences, ResolveOnlyToTheStartOfARecordOfTheirKind) {
    struct Case {
        const LD::Section *section;
        uint16_t reference;
        std::optional<size_t> index;
    };
    // Record sizes follow from the last index of each section: (23462 - 2) / 255 = 92 for people,
    // (26200 - 23554) / 63 = 42 for cars, (38212 - 26242) / 399 = 30 for statics and (56638 -
    // 38242) / 511 = 36 for weapons.
    const Case cases[] = {
        {&LD::kPeopleSection, 2, 0},        {&LD::kPeopleSection, 23462, 255},
        {&LD::kPeopleSection, 0, {}},       {&LD::kPeopleSection, 1, {}},
        {&LD::kPeopleSection, 94, 1},       {&LD::kPeopleSection, 95, {}},
        {&LD::kPeopleSection, 23554, {}},   {&LD::kCarsSection, 23554, 0},
        {&LD::kCarsSection, 26200, 63},     {&LD::kCarsSection, 26242, {}},
        {&LD::kCarsSection, 23553, {}},     {&LD::kStaticsSection, 26242, 0},
        {&LD::kStaticsSection, 38212, 399}, {&LD::kStaticsSection, 38242, {}},
        {&LD::kWeaponsSection, 38242, 0},   {&LD::kWeaponsSection, 56638, 511},
        {&LD::kWeaponsSection, 56674, {}},  {&LD::kWeaponsSection, 38241, {}},
        {&LD::kWeaponsSection, 0xFFFF, {}}, {&LD::kWeaponsSection, 38243, {}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.section->index(c.reference), c.index) << c.reference;
    }
    // Scenario offsets: the low three bits are dropped; the table ends at 16384.
    LD::LevelDataAll level;
    LD::Scenarios last;
    last.type = 9;
    // Entry 2047 is the last of 2048 eight-byte entries and covers offsets 16376 to 16383.
    level.setScenarioEntry(2047, last);
    ASSERT_TRUE(level.scenario(16383).has_value());
    EXPECT_EQ(level.scenario(16383)->type, 9);
    EXPECT_EQ(level.scenario(16376)->type, 9);
    // 16384 is one past the table, and 0xFFFF is far past it; both give no entry.
    EXPECT_FALSE(level.scenario(16384).has_value());
    EXPECT_FALSE(level.scenario(0xFFFF).has_value());
}

// The same builder output, written raw and RNC-packed, must load into identical records. The last
// check ties the record to the builder's bytes, which works only because mission 3 gets no mends.
TEST_F(LevelReaderTest, PackedAndRawFilesGiveTheSameRecord) {
    const LevelBuilder full = cx_test::fullLevel();
    const auto raw = full.write(custom_ / "raw.dat");
    const auto packed = full.write(custom_ / "packed.dat", true);
    // Confirms the packed file really carries the RNC header, so the test cannot pass by reading
    // two raw files.
    ASSERT_TRUE(rnc::isRncCompressed(cx_test::readFile(packed).data(), 18));
    LD::LevelDataAll fromRaw;
    LD::LevelDataAll fromPacked;
    ASSERT_TRUE(load(3, fromRaw, raw.string()));
    ASSERT_TRUE(load(3, fromPacked, packed.string()));
    EXPECT_EQ(fromRaw.bytes, fromPacked.bytes);
    const Bytes written = full.bytes();
    EXPECT_TRUE(std::equal(written.begin(), written.end(), fromRaw.bytes.begin()))
        << "mission 3 has no mends";
}

// Data of 114060 bytes or more is read as far as it goes, the rest of the
// record zero; anything shorter (114058 and 114059 bytes too, which would
// read as an all-zero level) is refused and logged, the record left alone.
TEST_F(LevelReaderTest, ShortDataIsRefusedAndLongerDataFillsTheRecordAsFarAsItGoes) {
    struct Case {
        size_t size;
        bool packed;
        bool ok;
    };
    // Sizes above the record are cut to it, and 115000 leaves a zero tail. A packed file is judged
    // by its unpacked size, so 115000 packed loads and 114059 packed is refused.
    const Case cases[] = {
        {116010, false, true}, {116500, false, true},  {115000, false, true},
        {114060, false, true}, {114059, false, false}, {114058, false, false},
        {34816, false, false}, {1, false, false},      {115000, true, true},
        {114059, true, false},
    };
    for (const Case &c : cases) {
        const Bytes bytes = patternedLevel(c.size);
        // Each round writes level.dat again, so each case reads only its own bytes.
        const auto path = custom_.write("level.dat", c.packed ? cx_test::packedCopy(bytes) : bytes);
        LD::LevelDataAll level = sentinelRecord();
        const std::string label = fmt::format("{} bytes{}", c.size, c.packed ? ", packed" : "");
        // ASSERT stops the loop at the first wrong verdict, because the checks that follow assume
        // it.
        ASSERT_EQ(load(3, level, path.string()), c.ok) << label;
        if (!c.ok) {
            EXPECT_TRUE(untouched(level)) << label;
            // For packed cases the size in the message is the unpacked one, c.size, not the size
            // of the file on disk.
            const std::string message =
                fmt::format("holds {} bytes, less than the 114060 of a level", c.size);
            EXPECT_NE(stdout_.find("ERROR: The level file"), std::string::npos) << label;
            // The player is told the file is damaged, not that data is missing.
            EXPECT_NE(cx_utl::Error::getError().find("is damaged: it holds"), std::string::npos)
                << cx_utl::Error::getError();
            EXPECT_NE(stdout_.find(message), std::string::npos) << label << ": " << stdout_;
            // The same message must reach both stdout and the log.
            EXPECT_NE(log_.text().find(message), std::string::npos) << label;
            continue;
        }
        // Worked cases: 115000 bytes copy 115000 bytes and leave the rest zero. 116500 bytes are
        // cut to the record's size, leaving no zero tail.
        const size_t copied = std::min(c.size, LD::kRecordSize);
        EXPECT_TRUE(std::equal(bytes.begin(), bytes.begin() + copied, level.bytes.begin()))
            << label;
        EXPECT_TRUE(std::all_of(level.bytes.begin() + copied, level.bytes.end(), [](uint8_t b) {
            return b == 0;
        })) << label;
    }
}

// Each unreadable file must fail the load, keep the sentinel and print its reason. The damaged and
// oversized packed files are only required to print the file name followed by a colon.
TEST_F(LevelReaderTest, UnreadableFilesAreRefusedAndLogged) {
    const Bytes packed = cx_test::packedCopy(patternedLevel(116010));
    struct Case {
        const char *name;
        Bytes file;
        const char *message;
    };
    Bytes cut(packed.begin(), packed.begin() + static_cast<long>(packed.size() / 2));
    Bytes damaged = packed;
    // Flips one byte of the packed file. The decoder must report it and not hand back a record.
    damaged[40] ^= 0x5A;
    Bytes huge = packed;
    huge[4] = 0x7F; // the unpacked size, big-endian: far beyond any level
    const Case cases[] = {
        {"empty", {}, "is empty"},
        {"packed, cut in half", cut, "Packed data truncated"},
        {"packed, damaged", damaged, "level.dat: "},
        {"packed, claiming gigabytes", huge, "level.dat: "},
    };
    for (const Case &c : cases) {
        const auto path = custom_.write("level.dat", c.file);
        LD::LevelDataAll level = sentinelRecord();
        EXPECT_FALSE(load(3, level, path.string())) << c.name;
        EXPECT_TRUE(untouched(level)) << c.name;
        EXPECT_NE(stdout_.find(c.message), std::string::npos) << c.name << ": " << stdout_;
    }
    // A missing file fails when it is opened. The record must still hold its sentinel afterwards.
    LD::LevelDataAll level = sentinelRecord();
    EXPECT_FALSE(load(3, level, (custom_ / "none.dat").string()));
    EXPECT_NE(stdout_.find("ERROR: Failed to open file " + (custom_ / "none.dat").string()),
              std::string::npos)
        << stdout_;
    EXPECT_TRUE(untouched(level));
    // A file too large to be a level is not read at all.
    const auto big = custom_.write("big.dat", Bytes((1u << 20) + 1, 0));
    EXPECT_FALSE(load(3, level, big.string()));
    EXPECT_NE(stdout_.find("larger than the"), std::string::npos) << stdout_;
}

// Mission 40's mend makes entry 87 go on with three walks (entries 90, 91,
// 92) and then entry 88; without the fix flag the chain is as stored.
TEST_F(LevelReaderTest, MissionFortyChainIsMendedOnlyWithTheFixFlag) {
    // Entries 85 to 93 each point to the next one (entry n's next is 8 * (n + 1)), with x = n +
    // 10, y = 21 and z = 3. Any mend therefore shows as a break in this regular pattern.
    LevelBuilder builder;
    for (size_t n = 85; n <= 93; ++n) {
        builder.scenarioEntry(n, {5, static_cast<uint8_t>(n + 10), 21, 3, 0}, 8 * (n + 1));
    }
    // Written under mission 40's data-set name, so a load with an empty path finds it.
    const auto path = builder.write(dataSet_ / "game40.dat");
    LD::LevelDataAll fixed;
    LD::LevelDataAll stored;
    ASSERT_TRUE(load(40, fixed, "", true));
    // Without the fix flag, the record must equal the builder's bytes exactly.
    ASSERT_TRUE(load(40, stored, "", false));
    const Bytes written = builder.bytes();
    EXPECT_TRUE(std::equal(written.begin(), written.end(), stored.bytes.begin()));

    // 720 = 90 * 8, so entry 87 now goes on to entry 90 instead of 88.
    EXPECT_EQ(fixed.scenarioEntry(87).next, 720);
    std::vector<int> chain;
    // The mended chain cycles 90, 91, 92, 88, 89 and back to 90, so the walk stops at ten entries.
    // Offsets are divided by 8 to give entry numbers.
    for (unsigned offset = 87 * 8; offset != 0 && chain.size() < 10;
         offset = fixed.scenario(offset)->next) {
        chain.push_back(static_cast<int>(offset / 8));
    }
    EXPECT_EQ(chain, (std::vector<int>{87, 90, 91, 92, 88, 89, 90, 91, 92, 88}));
    struct Walk {
        int entry;
        uint8_t x;
        uint8_t y;
    };
    // The three mended walks get type 1 and new x and y values. z is expected as stored, 3.
    for (const Walk &w : {Walk{90, 145, 65}, Walk{91, 125, 115}, Walk{92, 85, 118}}) {
        const LD::Scenarios s = fixed.scenarioEntry(w.entry);
        EXPECT_EQ(s.type, 1) << w.entry;
        EXPECT_EQ(s.x, w.x) << w.entry;
        EXPECT_EQ(s.y, w.y) << w.entry;
        EXPECT_EQ(s.z, 3) << "z stays as read";
    }
    // Entry 86: x moves by half a tile (95 | 1), y snaps to the tile (21 & 0xFE).
    EXPECT_EQ(fixed.scenarioEntry(86).x, 97);
    EXPECT_EQ(fixed.scenarioEntry(86).y, 20);
    EXPECT_EQ(fixed.scenarioEntry(85).x, 95) << "entries outside the mend stay";
    // Entry 93 keeps its stored link to entry 94.
    EXPECT_EQ(fixed.scenarioEntry(93).next, 94 * 8);

    // Other missions with the same bytes: only mission 1's entry 55 is mended
    // among these; mission 3 has no mend.
    std::filesystem::copy_file(path, dataSet_ / "game03.dat");
    LD::LevelDataAll three;
    ASSERT_TRUE(load(3, three, "", true));
    EXPECT_TRUE(std::equal(written.begin(), written.end(), three.bytes.begin()));
}

// The mends write only inside the decoded bytes they are given: a buffer
// that ends inside mission 40's entries gets the mends that fit.
TEST(LevelMends, StayInsideTheBufferGiven) {
    // This is entry 90's offset in a decoded buffer. The sizes end one, five and eight bytes into
    // that entry, and the last two are tiny buffers that reach no entry at all.
    const size_t entry90 = LD::kScenariosOffset + 90 * 8;
    for (size_t size : {entry90 + 1, entry90 + 5, entry90 + 8, size_t{100}, size_t{0}}) {
        std::vector<unsigned char> buffer(size, 0x11);
        MissionManager::hackMissions(40, buffer.data(), buffer.size());
        // x is byte 4 of an entry, so entry 90's x is mended only when the buffer reaches past
        // entry90 + 4.
        if (size > entry90 + 4) {
            EXPECT_EQ(buffer[entry90 + 4], 145) << size;
        }
        // A 16-bit link needs both its bytes inside the buffer. Entry 87's link lies before entry
        // 90, so every size that reaches into entry 90 gets it.
        if (size > LD::kScenariosOffset + 87 * 8 + 1) {
            EXPECT_EQ(LD::get16(buffer, LD::kScenariosOffset + 87 * 8), 720) << size;
        }
        if (size > entry90 + 1) {
            EXPECT_EQ(LD::get16(buffer, entry90), 728) << size;
        }
    }
    // A null buffer must be left alone whatever size is passed; the test only needs this call to
    // return.
    MissionManager::hackMissions(6, nullptr, 116010);

    std::vector<unsigned char> buffer(LD::kRecordSize, 0);
    struct Case {
        int entryOffset;
        size_t size;
        bool written;
    };
    // Offsets 0 and 16376 are the first and last entries, while 16384 and -8 lie outside the
    // table. z is byte 6 of an entry, so a buffer ending at offset + 6 cannot hold it and one
    // ending at offset + 7 can.
    const Case cases[] = {
        {0, LD::kRecordSize, true},
        {16376, LD::kRecordSize, true},
        {16384, LD::kRecordSize, false},
        {-8, LD::kRecordSize, false},
        {800, LD::kScenariosOffset + 800 + 6, false},
        {800, LD::kScenariosOffset + 800 + 7, true},
    };
    for (const Case &c : cases) {
        std::fill(buffer.begin(), buffer.end(), 0);
        EXPECT_EQ(MissionManager::hackScenarioLocation(buffer.data(), c.size, c.entryOffset,
                                                       LD::kScenarioZ, 9),
                  c.written)
            << c.entryOffset << " in " << c.size;
        // Exactly one byte is set to 9 when the write happens, and none otherwise.
        EXPECT_EQ(std::count(buffer.begin(), buffer.end(), 9), c.written ? 1 : 0);
    }
}

TEST_F(LevelReaderTest, KnownMissionsAreMendedAtTheirEntries) {
    struct Mend {
        int mission;
        int entry;
        int attribute;
        uint8_t value;
    };
    // Each row gives a mission, an entry, a field and the value the mend must leave there. Mission
    // 6 gets two fields of entry 48.
    const Mend mends[] = {
        {1, 55, LD::kScenarioZ, 2},   {2, 45, LD::kScenarioY, 96},  {2, 63, LD::kScenarioX, 110},
        {6, 48, LD::kScenarioX, 90},  {6, 48, LD::kScenarioZ, 6},   {6, 56, LD::kScenarioX, 130},
        {10, 8, LD::kScenarioY, 120}, {22, 7, LD::kScenarioY, 120}, {22, 7, LD::kScenarioZ, 3},
    };
    // The builder's empty level is written for every mission, so any value found at a mended spot
    // came from the mend.
    const Bytes zero = LevelBuilder().bytes();
    for (const int mission : {1, 2, 6, 10, 22}) {
        cx_test::writeBytes(dataSet_ / fmt::format("game{:02}.dat", mission), zero);
        LD::LevelDataAll level;
        ASSERT_TRUE(load(mission, level, ""));
        for (const Mend &m : mends) {
            if (m.mission == mission) {
                // Entry n's field sits at kScenariosOffset + 8 * n + field.
                EXPECT_EQ(level.bytes[LD::kScenariosOffset + 8 * m.entry + m.attribute], m.value)
                    << "mission " << mission << " entry " << m.entry;
            }
        }
    }
}

// A custom folder's level file comes first, under any of the data set's
// spellings; when it cannot be read the data set's is not used instead.
TEST_F(LevelReaderTest, CustomFolderLevelsComeFirstUnderEverySpelling) {
    // The data set holds missions 5 to 8 on map 1. The custom folder holds mission 7 packed and
    // upper case and mission 8 raw and lower case, both on map 9, plus a 500-byte GAME05.DAT that
    // is too short to be a level.
    LevelBuilder dataSetLevel;
    dataSetLevel.map(1, 10, 10);
    for (int mission : {5, 6, 7, 8}) {
        dataSetLevel.write(dataSet_ / fmt::format("game{:02}.dat", mission));
    }
    LevelBuilder customLevel;
    customLevel.map(9, 10, 10);
    customLevel.write(custom_ / "GAME07.DAT", true);
    customLevel.write(custom_ / "game08.dat");
    custom_.write("GAME05.DAT", Bytes(500, 1));
    // Setting the map manager's mission folder is what makes the manager look in custom_ first.
    manager_.mapManager().missionDir_ = custom_.path().string();

    struct Case {
        int mission;
        bool ok;
        uint16_t map;
    };
    // Mission 6 has no custom file and falls back to the data set. Mission 5's broken custom file
    // fails the load even though the data set's copy is good.
    const Case cases[] = {{7, true, 9}, {8, true, 9}, {6, true, 1}, {5, false, 0}};
    for (const Case &c : cases) {
        LD::LevelDataAll level = sentinelRecord();
        EXPECT_EQ(load(c.mission, level, ""), c.ok) << c.mission;
        if (c.ok) {
            EXPECT_EQ(level.mapInfos().map, c.map) << c.mission;
        } else {
            EXPECT_TRUE(untouched(level)) << "a folder's broken GAME05.DAT is no way to mission 5";
            EXPECT_NE(stdout_.find("GAME05.DAT"), std::string::npos) << stdout_;
        }
    }
    // With the folder cleared, mission 5 loads from the data set, and mission 9 has no file in
    // either place.
    manager_.mapManager().missionDir_.clear();
    LD::LevelDataAll level;
    EXPECT_TRUE(load(5, level, ""));
    EXPECT_FALSE(load(9, level, "")) << "no file anywhere";
}

// The lower-case spelling wins over the upper-case one, which wins over the name as given: each
// file written takes over from the one found before. An empty folder path finds nothing.
TEST(MissionFileReader, FindsTheDataSetSpellingsInOrder) {
    cx_test::TempDir folder("spellings");
    EXPECT_FALSE(cx_knl::findMissionFile(folder.path(), "Map05.dat").has_value());
    folder.write("Map05.dat", Bytes{1});
    EXPECT_EQ(cx_knl::findMissionFile(folder.path(), "Map05.dat"), folder / "Map05.dat");
    folder.write("MAP05.DAT", Bytes{1});
    EXPECT_EQ(cx_knl::findMissionFile(folder.path(), "Map05.dat"), folder / "MAP05.DAT");
    folder.write("map05.dat", Bytes{1});
    EXPECT_EQ(cx_knl::findMissionFile(folder.path(), "Map05.dat"), folder / "map05.dat");
    EXPECT_FALSE(cx_knl::findMissionFile("", "map05.dat").has_value());
}

TEST(LevelWeapons, SubTypesAndWeaponTypesMatchBothWays) {
    using W = cx_knl::Weapon;
    // The table is indexed by sub type. Sub types 16 and 18 have no weapon type, and neither does
    // anything past the table, as 255 shows.
    const W::WeaponType bySubType[] = {
        W::kWeaponTypeUnknown,     W::kWeaponTypePersuadatron, W::kWeaponTypePistol,
        W::kWeaponTypeGaussGun,    W::kWeaponTypeShotgun,      W::kWeaponTypeUzi,
        W::kWeaponTypeMinigun,     W::kWeaponTypeLaser,        W::kWeaponTypeFlamer,
        W::kWeaponTypeLongRange,   W::kWeaponTypeScanner,      W::kWeaponTypeMediKit,
        W::kWeaponTypeTimeBomb,    W::kWeaponTypeAccessCard,   W::kWeaponTypeAirStrike,
        W::kWeaponTypeCloneShield, W::kWeaponTypeUnknown,      W::kWeaponTypeEnergyShield,
        W::kWeaponTypeUnknown,
    };
    for (unsigned sub = 0; sub < std::size(bySubType); ++sub) {
        EXPECT_EQ(MissionManager::subTypeToWeaponType(static_cast<unsigned char>(sub)),
                  bySubType[sub])
            << sub;
    }
    EXPECT_EQ(MissionManager::subTypeToWeaponType(255), W::kWeaponTypeUnknown);
    // Types 2 to 16 survive the round trip through their sub type.
    for (int type = 2; type <= 16; ++type) {
        const auto sub = MissionManager::weaponTypeToSubType(static_cast<W::WeaponType>(type));
        EXPECT_EQ(MissionManager::subTypeToWeaponType(sub), type) << type;
    }
    EXPECT_EQ(MissionManager::weaponTypeToSubType(W::kWeaponTypePistol), 2);
    EXPECT_EQ(MissionManager::weaponTypeToSubType(W::kWeaponTypeEnergyShield), 17);
    // Unknown and out-of-range types fall back to sub type 2, the pistol's.
    EXPECT_EQ(MissionManager::weaponTypeToSubType(W::kWeaponTypeUnknown), 2);
    EXPECT_EQ(MissionManager::weaponTypeToSubType(static_cast<W::WeaponType>(40)), 2);

    // The expansion's weapons on the map, or held, or in state 1 need it.
    struct Case {
        uint8_t state;
        uint8_t subType;
        bool needed;
    };
    // Sub types 14 and 15 need the expansion in states 1, 4 and 5. States 2 and 0, or sub type 13,
    // do not.
    const Case cases[] = {{4, 14, true},  {5, 15, true},  {1, 14, true},
                          {2, 14, false}, {4, 13, false}, {0, 15, false}};
    for (const Case &c : cases) {
        LD::LevelDataAll level;
        LD::Weapons weapon;
        weapon.state = c.state;
        weapon.subType = c.subType;
        // Record 511 is the last weapon record, so the check must scan the whole section to find
        // it.
        level.setWeapon(511, weapon);
        EXPECT_EQ(MissionManager::missionRequiresCaldrith(level), c.needed)
            << int(c.state) << "/" << int(c.subType);
    }
    // A default record needs nothing.
    EXPECT_FALSE(MissionManager::missionRequiresCaldrith(LD::LevelDataAll{}));
}

TEST(LevelPalettes, FollowTheMissionNumberButForMissionSeven) {
    // For missions 1 to 49 the palette is mission % 5 + 1, so 8 gives 4 and 49 gives 5. Mission 7
    // is the exception and gets 1. 50 gives 1, and so do 0, 51 and -3, which lie outside 1..50.
    const std::pair<int, int> cases[] = {{1, 2},  {4, 5}, {5, 1},  {7, 1},  {8, 4},
                                         {50, 1}, {0, 1}, {51, 1}, {-3, 1}, {49, 5}};
    for (const auto &[mission, palette] : cases) {
        EXPECT_EQ(MissionManager::getMissionPaletteId(mission), palette) << mission;
    }
}

// The synthetic data set's missions: 1 raw, 20 packed, both on the town, with
// their scripts off entry 55 so that mission 1's mend leaves them alone.
TEST_F(LevelReaderTest, SyntheticDataSetMissionsLoad) {
    // The data set is switched to the shared synthetic one for this test only.
    cx_test::ScopedDataSetFolder shared(cx_test::sharedSyntheticDataSet());
    const Bytes packed = cx_test::readFile(cx_test::sharedSyntheticDataSet() / "game20.dat");
    EXPECT_TRUE(rnc::isRncCompressed(packed.data(), packed.size()));
    for (const int mission : {1, 20}) {
        LD::LevelDataAll level;
        ASSERT_TRUE(load(mission, level, "")) << mission;
        EXPECT_EQ(level.mapInfos().map, 1);
        EXPECT_EQ(level.people(0).typeBits, LD::People::kTypeAgent);
        const LD::Scenarios mended = level.scenarioEntry(55);
        // Mission 1's mend lands on entry 55, so keeping that entry unused means the mend cannot
        // change the fixtures' scripts.
        EXPECT_EQ(mended.type, 0) << "no script uses entry 55";
        for (size_t i = 8; i < 16; ++i) {
            unsigned offset = level.people(i).script;
            // Each script is walked at most 16 steps, so a cyclic chain cannot hang the test.
            for (int steps = 0; offset != 0 && steps < 16; ++steps) {
                EXPECT_NE(offset / 8, 55u);
                offset = level.scenario(offset)->next;
            }
        }
    }
}

// Damaged level files, raw and packed, through the folder reader: each is
// read or refused, a refused one leaves the record alone, and the sanitizers
// see nothing read or written outside the buffers.
TEST_F(LevelReaderTest, DamagedLevelFilesAreReadOrRefused) {
    // Half the rounds mutate the raw level and half the packed one. The fixed seed gives every run
    // the same files.
    const Bytes raw = cx_test::miniLevel().level.bytes();
    const Bytes packed = cx_test::packedCopy(raw);
    manager_.mapManager().missionDir_ = custom_.path().string();
    cx_test::Mutator m(0x5EED21u);
    int read = 0;
    int refused = 0;
    for (int round = 0; round < 120; ++round) {
        const bool usePacked = round % 2 == 1;
        const Bytes file = usePacked ? m.mutate(packed, rnc::kHeaderSize)
                                     : m.mutate(raw, LD::kPeopleSection.offset);
        custom_.write("game03.dat", file);
        LD::LevelDataAll level = sentinelRecord();
        if (load(3, level, "")) {
            ++read;
            // Only a raw file's bytes can be compared with the record. A packed one is only
            // counted as read.
            if (!usePacked) {
                const size_t copied = std::min(file.size(), LD::kRecordSize);
                // A raw file that loaded must have held at least the 114060 bytes a level needs.
                ASSERT_GE(file.size(), 114060u) << "round " << round;
                ASSERT_TRUE(std::equal(file.begin(), file.begin() + copied, level.bytes.begin()))
                    << "round " << round;
            }
        } else {
            ++refused;
            ASSERT_TRUE(untouched(level)) << "round " << round;
            ASSERT_NE(stdout_.find("ERROR: "), std::string::npos) << "round " << round;
        }
    }
    // Both outcomes must occur over the 120 rounds, so the mutations reach both the read and the
    // refusal paths.
    EXPECT_GT(read, 0);
    EXPECT_GT(refused, 0);
}

// The fixtures make the missions they promise.
TEST(LevelFixtures, MiniAndFullLevelsCreateEveryObject) {
    cx_test::MiniLevel mini = cx_test::miniLevel();
    {
        auto scene = cx_test::Scene::forLevels(mini.map, 2);
        const Bytes bytes = mini.level.bytes();
        LD::LevelDataAll level;
        std::copy(bytes.begin(), bytes.end(), level.bytes.begin());
        // createLevel turns the record into a mission; null would mean it refused the record.
        cx_knl::Mission *mission = scene->createLevel(level);
        ASSERT_NE(mission, nullptr);
        // Two agents, the enemy, the guard, the civilian, driver and passenger.
        EXPECT_EQ(mission->numPeds(), 7u);
        ASSERT_EQ(mission->vehicles().size(), 1u);
        cx_knl::Vehicle *car = mission->vehicles()[0];
        ASSERT_NE(car->getDriver(), nullptr);
        // Ped ids are people record numbers: driver 11, passenger 12, enemy 8.
        EXPECT_EQ(car->getDriver()->id(), 11);
        cx_knl::PedInstance *passenger = nullptr;
        cx_knl::PedInstance *enemy = nullptr;
        for (cx_knl::PedInstance *ped : mission->peds()) {
            passenger = ped->id() == 12 ? ped : passenger;
            enemy = ped->id() == 8 ? ped : enemy;
        }
        ASSERT_NE(passenger, nullptr);
        EXPECT_EQ(passenger->inVehicle(), car);
        ASSERT_NE(enemy, nullptr);
        // The enemy holds the pistol, and the shotgun is the one weapon on the ground.
        EXPECT_EQ(enemy->numWeapons(), 1u);
        EXPECT_EQ(mission->weaponsOnGround().size(), 1u);
        EXPECT_EQ(mission->objectives().size(), 2u);
    }
    {
        auto scene = cx_test::Scene::forLevels(cx_test::sharedSyntheticDataSet());
        const Bytes bytes = cx_test::fullLevel().bytes();
        LD::LevelDataAll level;
        std::copy(bytes.begin(), bytes.end(), level.bytes.begin());
        cx_knl::Mission *mission = scene->createLevel(level);
        ASSERT_NE(mission, nullptr);
        // Records 4..7 are never peds.
        EXPECT_EQ(mission->numPeds(), 252u);
        // Counts match the full section lengths. There are 252 = 256 - 4 peds, 64 cars and 400
        // statics, and the 248 held plus 264 grounded weapons make 512 weapon records.
        EXPECT_EQ(mission->vehicles().size(), 64u);
        EXPECT_EQ(mission->statics().size(), 400u);
        size_t held = 0;
        for (cx_knl::PedInstance *ped : mission->peds()) {
            held += ped->numWeapons();
        }
        EXPECT_EQ(held, 248u);
        EXPECT_EQ(mission->weaponsOnGround().size(), 264u);
    }
}

// A script that starts past the scenario table fails the whole mission, with
// the reason logged, instead of reading what follows the table.
TEST(LevelFixtures, ScriptOffsetPastTheScenarioTableFailsTheMission) {
    // All three offsets are multiples of 8 at or past 16384, the end of the table, so they fail by
    // range and not by alignment.
    for (const uint16_t offset : {uint16_t{16384}, uint16_t{16392}, uint16_t{0xFFF8}}) {
        cx_test::MiniLevel mini = cx_test::miniLevel();
        mini.level.pedScript(mini.civilian, offset);
        auto scene = cx_test::Scene::forLevels(mini.map, 2);
        const Bytes bytes = mini.level.bytes();
        LD::LevelDataAll level;
        std::copy(bytes.begin(), bytes.end(), level.bytes.begin());
        // A fresh capture per round ties the logged message to this offset.
        cx_test::LogCapture log;
        testing::internal::CaptureStdout();
        EXPECT_EQ(scene->createLevel(level), nullptr) << offset;
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find("Bad scenario offset"), std::string::npos) << offset << ": " << out;
        EXPECT_NE(log.text().find("Bad scenario offset"), std::string::npos) << offset;
    }
}

// A custom folder's upper-case "GAME07.DAT" and "MAP07.DAT" make mission 7
// as the game loads it, though the data set has no mission 7 at all.
TEST(LevelFixtures, CustomFolderSuppliesAWholeMission) {
    cx_test::FakeSystem system;
    cx_test::TempDir custom("mission-dir");
    LevelBuilder level = cx_test::syntheticMission1();
    // The level names map 7 at the synthetic town's size, and MAP07.DAT supplies that map's data.
    level.map(7, cx_test::kSyntheticTownWidth, cx_test::kSyntheticTownHeight);
    level.write(custom / "GAME07.DAT", true);
    cx_test::writeBytes(custom / "MAP07.DAT", cx_test::syntheticTownMap());
    auto scene = cx_test::Scene::forLevels(cx_test::sharedSyntheticDataSet());
    // With no custom folder set, the data set has no mission 7, so the load fails.
    EXPECT_EQ(scene->loadLevel(7), nullptr);
    scene->missionManager().mapManager().missionDir_ = custom.path().string();
    cx_knl::Mission *mission = scene->loadLevel(7);
    ASSERT_NE(mission, nullptr);
    EXPECT_EQ(mission->getMap()->id(), 7);
    EXPECT_EQ(mission->getSquad()->size(), 4u);
    EXPECT_EQ(mission->objectives().size(), 1u);
}

} // namespace
