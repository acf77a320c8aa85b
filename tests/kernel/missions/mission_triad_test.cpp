/*
 * Exercises MissionTriad, which ties a mission's level, map and briefing files together. It reads
 * the map number stored in a level, resolves all three paths either from any one picked file or
 * from a mission number, validates each file and builds the status and overwrite messages shown to
 * the user. The fixtures write synthetic files into temporary folders, either raw or through
 * cx_test::packedCopy. A second temporary folder is installed as the data-set folder, so
 * resolution can fall back to it. TriadValidationTest first writes a sound triad and then replaces
 * one file per case, so each status comes from that file alone; the last test feeds damaged copies
 * of each file to the checks.
 */
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/missions/mission_triad.h"
#include "support/asset_writers.h"
#include "support/byte_writer.h"
#include "support/mutator.h"
#include "support/synthetic_dataset.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using cx_knl::MissionTriad;
using cx_knl::MissionTriadPaths;

// Size of a complete raw level; the level status text quotes the same 114,058-byte minimum, and
// one byte less is rejected.
constexpr size_t kCompleteLevel = 114058;
// Offset of the little-endian 16-bit map number inside a raw level; the file must reach
// kMapIdOffset + 2 bytes for the number to be read, as the "just long enough" and "one byte short"
// cases check.
constexpr size_t kMapIdOffset = 113960;

// A level of `size` zero bytes naming map `map` where the file reaches it.
Bytes level(uint16_t map, size_t size = kCompleteLevel) {
    Bytes bytes(size, 0);
    // A shorter level stays all zeros, so its map number reads back as 0.
    if (size >= kMapIdOffset + 2) {
        // Low byte first: map 17 gives 0x11 then 0x00, and map 300 (0x012C) would give 0x2C then
        // 0x01.
        bytes[kMapIdOffset] = static_cast<uint8_t>(map & 0xFF);
        bytes[kMapIdOffset + 1] = static_cast<uint8_t>(map >> 8);
    }
    return bytes;
}

// A map header with room after it, so the file is not too small to check.
Bytes mapHeader(uint32_t x, uint32_t y, uint32_t z) {
    cx_test::ByteWriter w;
    // Three little-endian 32-bit dimensions fill the first 12 bytes.
    w.u32le(x).u32le(y).u32le(z);
    // The 32 extra bytes bring the file to 44, past the 18 bytes that MapStatuses shows are
    // rejected as too small.
    w.fill(32);
    return w.take();
}

// Raw bytes of s with no terminator, used as briefing contents.
Bytes text(const std::string &s) {
    return Bytes(s.begin(), s.end());
}

// A packed header that announces `length` unpacked bytes and holds nothing.
Bytes packedHeaderOnly(uint32_t length) {
    cx_test::ByteWriter w;
    // Four signature bytes, the announced length as a big-endian 32-bit value, then zeros for the
    // remaining fields: 4 + 4 + 4 + 2 + 2 + 1 + 1 = 18 bytes, with no packed data behind them.
    w.u8('R').u8('N').u8('C').u8(1).u32be(length).u32be(0).u16be(0).u16be(0).u8(0).u8(0);
    return w.take();
}

// Changes the process's current folder for one test.
class ScopedCurrentFolder {
  public:
    // The current folder is saved before switching so the destructor can restore it; if the switch
    // throws, the destructor never runs and the folder stays as it was.
    explicit ScopedCurrentFolder(const fs::path &folder) : saved_(fs::current_path()) {
        fs::current_path(folder);
    }
    ~ScopedCurrentFolder() { fs::current_path(saved_); }
    // Not copyable, because a copy would restore the saved folder a second time.
    ScopedCurrentFolder(const ScopedCurrentFolder &) = delete;
    ScopedCurrentFolder &operator=(const ScopedCurrentFolder &) = delete;

  private:
    fs::path saved_;
};

// A custom mission folder whose files are named in capitals, as they come
// off old media: mission 5's level uses map 17.
class MissionTriadTest : public ::testing::Test {
  protected:
    cx_test::TempDir folder_{"triad"};
    cx_test::TempDir dataSet_{"triad-data"};
    // Members are built in declaration order, so the data-set folder exists before
    // ScopedDataSetFolder points lookups at it, and they are torn down in reverse order.
    cx_test::ScopedDataSetFolder dataSetFolder_{dataSet_.path()};
};

TEST_F(MissionTriadTest, MapIdIsReadFromRawAndPackedLevels) {
    struct Case {
        const char *what;
        Bytes bytes;
        uint16_t expected;
    };
    // A packed level whose unpacked content ends one byte before the second byte of the map
    // number, so it must read as 0.
    const Bytes packedShort = cx_test::packedCopy(level(9, kMapIdOffset + 1));
    Bytes lyingPacked = cx_test::packedCopy(level(9));
    // Cutting away half of the packed bytes leaves a header whose data can no longer be unpacked
    // in full.
    lyingPacked.resize(lyingPacked.size() / 2);
    const Case cases[] = {
        {"raw, complete", level(17), 17},
        {"raw, just long enough", level(23, kMapIdOffset + 2), 23},
        {"raw, one byte short", level(23, kMapIdOffset + 1), 0},
        {"packed", cx_test::packedCopy(level(42)), 42},
        {"packed, unpacks short", packedShort, 0},
        {"packed, truncated", lyingPacked, 0},
        {"empty", {}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Every case overwrites the same file, so each read sees only that case's bytes.
        const fs::path file = folder_.write("GAME05.DAT", c.bytes);
        EXPECT_EQ(MissionTriad::readMapIdFromGameFile(file), c.expected);
    }
    // A file that does not exist and a folder both read as 0 instead of failing.
    EXPECT_EQ(MissionTriad::readMapIdFromGameFile(folder_ / "game77.dat"), 0);
    EXPECT_EQ(MissionTriad::readMapIdFromGameFile(folder_.path()), 0);
}

TEST_F(MissionTriadTest, ResolvesCapitalisedFilesOfOneMission) {
    folder_.write("GAME05.DAT", level(17));
    folder_.write("MAP05.DAT", mapHeader(8, 8, 2));
    folder_.write("MAP17.DAT", mapHeader(8, 8, 2));
    folder_.write("MISS05.DAT", text("brief|"));
    const fs::path dir = folder_.path();
    struct Case {
        const char *picked;
        fs::path level;
        fs::path map;
        int mapId;
        fs::path briefing;
    };
    // Picking MAP05.DAT keeps that map and takes its number 5 as mapId. Picking the level or the
    // briefing follows the level's stored map number 17 to MAP17.DAT.
    const Case cases[] = {
        // The picked map file holds whatever number the level names.
        {"MAP05.DAT", dir / "GAME05.DAT", dir / "MAP05.DAT", 5, dir / "MISS05.DAT"},
        {"GAME05.DAT", dir / "GAME05.DAT", dir / "MAP17.DAT", 17, dir / "MISS05.DAT"},
        {"MISS05.DAT", dir / "GAME05.DAT", dir / "MAP17.DAT", 17, dir / "MISS05.DAT"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.picked);
        MissionTriadPaths paths;
        // Whichever file is picked, mission 5 comes from its name, and the returned paths keep the
        // capitalised names found on disk.
        ASSERT_TRUE(MissionTriad::resolveFromAnyFile(dir / c.picked, paths));
        EXPECT_EQ(paths.missionId, 5);
        EXPECT_EQ(paths.levelPath, c.level);
        EXPECT_EQ(paths.mapPath, c.map);
        EXPECT_EQ(paths.mapId, c.mapId);
        EXPECT_EQ(paths.briefingPath, c.briefing);
        // All three resolved files exist and hold sound contents, so validation passes for every
        // pick.
        EXPECT_TRUE(MissionTriad::validate(paths).ok);
    }
}

TEST_F(MissionTriadTest, ResolverFallsBackFromTheLevelsMapToTheMissionsThenToTheDataSet) {
    const fs::path dir = folder_.path();
    // No map 17 in the folder: the mission's own number is next.
    folder_.write("GAME05.DAT", level(17));
    folder_.write("MAP05.DAT", mapHeader(8, 8, 2));
    MissionTriadPaths paths;
    // The level names map 17 but MAP17.DAT is absent, so the resolver takes the map named after
    // the mission number 5.
    ASSERT_TRUE(MissionTriad::resolveFromAnyFile(dir / "GAME05.DAT", paths));
    EXPECT_EQ(paths.mapPath, dir / "MAP05.DAT");
    EXPECT_EQ(paths.mapId, 5);

    // Nothing but the picked briefing in the folder: the data set's level,
    // and the map it names there.
    cx_test::TempDir lone{"triad-lone"};
    lone.write("MISS05.DAT", text("brief|"));
    dataSet_.write("GAME05.DAT", level(17));
    dataSet_.write("MAP17.DAT", mapHeader(8, 8, 2));
    // The briefing stays where it was picked. The level and map come from the data-set folder,
    // because the picked folder holds neither.
    ASSERT_TRUE(MissionTriad::resolveFromAnyFile(lone / "MISS05.DAT", paths));
    EXPECT_EQ(paths.levelPath, dataSet_ / "GAME05.DAT");
    EXPECT_EQ(paths.mapPath, dataSet_ / "MAP17.DAT");
    EXPECT_EQ(paths.mapId, 17);
    EXPECT_EQ(paths.briefingPath, lone / "MISS05.DAT");

    // Nothing anywhere: the folder's names of the mission's number.
    cx_test::TempDir empty{"triad-empty"};
    // A name that carries no mission number gives mission 1. dataSet_ still holds only the
    // mission-5 files written above, so every path is built from lower-case names in the picked
    // file's folder.
    ASSERT_TRUE(MissionTriad::resolveFromAnyFile(empty / "notes.txt", paths));
    EXPECT_EQ(paths.missionId, 1);
    EXPECT_EQ(paths.levelPath, empty / "game01.dat");
    EXPECT_EQ(paths.mapPath, empty / "map01.dat");
    EXPECT_EQ(paths.mapId, 1);
    EXPECT_EQ(paths.briefingPath, empty / "miss01.dat");
}

TEST_F(MissionTriadTest, RelativePickIsTakenFromTheCurrentFolder) {
    folder_.write("GAME05.DAT", level(17));
    folder_.write("MAP17.DAT", mapHeader(8, 8, 2));
    folder_.write("MISS05.DAT", text("brief|"));
    ScopedCurrentFolder here(folder_.path());
    MissionTriadPaths paths;
    // A bare relative name is taken against the current folder, so the results are absolute.
    // fs::equivalent compares them with the fixture paths however the absolute form is spelled.
    ASSERT_TRUE(MissionTriad::resolveFromAnyFile("GAME05.DAT", paths));
    EXPECT_TRUE(paths.levelPath.is_absolute());
    EXPECT_TRUE(fs::equivalent(paths.mapPath, folder_ / "MAP17.DAT"));
    EXPECT_TRUE(fs::equivalent(paths.briefingPath, folder_ / "MISS05.DAT"));
    EXPECT_EQ(paths.mapId, 17);
}

TEST_F(MissionTriadTest, EmptyPickLeavesThePathsAlone) {
    MissionTriadPaths paths;
    paths.levelPath = "kept";
    paths.missionId = 9;
    // An empty pick fails before the output is touched, so values set earlier survive.
    EXPECT_FALSE(MissionTriad::resolveFromAnyFile({}, paths));
    EXPECT_EQ(paths.levelPath, "kept");
    EXPECT_EQ(paths.missionId, 9);
}

TEST_F(MissionTriadTest, ResolveFromIdTakesTheFolderAndTheLevelsMap) {
    folder_.write("GAME07.DAT", level(30));
    folder_.write("MAP30.DAT", mapHeader(8, 8, 2));
    // The level and map are found in the given folder under their names as written. The briefing
    // is absent and gets the lower-case name miss07.dat in that same folder.
    const MissionTriadPaths paths = MissionTriad::resolveFromId(7, folder_.path());
    EXPECT_EQ(paths.levelPath, folder_ / "GAME07.DAT");
    EXPECT_EQ(paths.mapId, 30);
    EXPECT_EQ(paths.mapPath, folder_ / "MAP30.DAT");
    EXPECT_EQ(paths.briefingPath, folder_ / "miss07.dat");

    dataSet_.write("game08.dat", level(0));
    // An empty folder falls back to the data set. A level naming map 0 leaves the mission number 8
    // as the map number.
    const MissionTriadPaths fromData = MissionTriad::resolveFromId(8, {});
    EXPECT_EQ(fromData.levelPath, dataSet_ / "game08.dat");
    EXPECT_EQ(fromData.mapId, 8);
}

// One file's bytes, with the ok flag and the exact status text that validate is expected to report
// for that file.
struct StatusCase {
    const char *what;
    Bytes bytes;
    bool ok;
    std::wstring status;
};

// Each file of the triad checked alone, the two others sound.
class TriadValidationTest : public MissionTriadTest {
  protected:
    // Writes a triad that validates: mission 5, a level naming map 17, a 128x96x12 map and a
    // briefing containing a bar. Each test then overwrites one of the three files.
    MissionTriadPaths sound() {
        MissionTriadPaths paths;
        paths.missionId = 5;
        paths.mapId = 17;
        paths.levelPath = folder_.write("GAME05.DAT", level(17));
        paths.mapPath = folder_.write("MAP17.DAT", mapHeader(128, 96, 12));
        paths.briefingPath = folder_.write("MISS05.DAT", text("brief|info"));
        return paths;
    }
};

TEST_F(TriadValidationTest, LevelStatuses) {
    Bytes lying = packedHeaderOnly(kCompleteLevel - 1);
    // The bare header announces one byte less than a complete level. Padding it to 40 bytes keeps
    // it from being reported as too small, the way the 18-byte case is, so the length check is
    // reached.
    lying.resize(40, 0);
    const StatusCase cases[] = {
        {"18 bytes", Bytes(18, 1), false, L"INVALID - File is empty or too small"},
        {"one byte short", level(17, kCompleteLevel - 1), false,
         L"INVALID - Level data smaller than Kallorine specification (114,058 bytes)"},
        {"complete", level(17), true, L"OK (Uncompressed Kallorine Level)"},
        {"packed", cx_test::packedCopy(level(17)), true, L"OK (Compressed RNC)"},
        {"packed, announces too little", lying, false,
         L"INVALID - Corrupted RNC compression or truncated level data"},
    };
    for (const StatusCase &c : cases) {
        SCOPED_TRACE(c.what);
        MissionTriadPaths paths = sound();
        folder_.write("GAME05.DAT", c.bytes);
        const auto result = MissionTriad::validate(paths);
        EXPECT_EQ(result.levelOk, c.ok);
        EXPECT_EQ(result.levelStatus, c.status);
        EXPECT_EQ(result.ok, c.ok);
        // Only the level changes, so the map and briefing stay valid and result.ok follows
        // levelOk.
        EXPECT_TRUE(result.mapOk && result.briefingOk);
    }
}

TEST_F(TriadValidationTest, MapStatuses) {
    // The cases accept up to 512 x 512 x 64 and reject a zero width, a width of 513 and a height
    // of 65. A packed map is unpacked before its dimensions are read.
    const StatusCase cases[] = {
        {"128 x 96 x 12", mapHeader(128, 96, 12), true, L"OK (128x96x12)"},
        {"largest", mapHeader(512, 512, 64), true, L"OK (512x512x64)"},
        {"no width", mapHeader(0, 96, 12), false, L"INVALID - Invalid map dimensions"},
        {"too wide", mapHeader(513, 96, 12), false, L"INVALID - Invalid map dimensions"},
        {"too high", mapHeader(128, 96, 65), false, L"INVALID - Invalid map dimensions"},
        {"packed", cx_test::packedCopy(cx_test::syntheticMapFile(64, 32, 3)), true,
         L"OK (64x32x3)"},
        {"18 bytes", Bytes(18, 1), false, L"INVALID - File is empty or too small"},
    };
    for (const StatusCase &c : cases) {
        SCOPED_TRACE(c.what);
        MissionTriadPaths paths = sound();
        folder_.write("MAP17.DAT", c.bytes);
        const auto result = MissionTriad::validate(paths);
        EXPECT_EQ(result.mapOk, c.ok);
        EXPECT_EQ(result.mapStatus, c.status);
    }
}

TEST_F(TriadValidationTest, BriefingStatuses) {
    Bytes zeroLength = packedHeaderOnly(0);
    // An 18-byte header that announces no unpacked bytes, padded so it is not too small.
    zeroLength.resize(30, 0);
    Bytes brokenPacked = cx_test::packedCopy(text(std::string(400, 'x') + "|more"));
    // Dropping the last four bytes leaves a packed briefing that cannot be unpacked in full.
    brokenPacked.resize(brokenPacked.size() - 4);
    // A plain briefing needs a '|' somewhere. A packed briefing that fails to unpack or lacks the
    // bar gets a single shared message, and a header announcing nothing gets its own.
    const StatusCase cases[] = {
        {"plain", text("brief|info"), true, L"OK (Briefing Document)"},
        {"no bar", text("just some text"), false, L"INVALID - Unrecognized briefing structure"},
        {"empty", {}, false, L"INVALID - File is empty"},
        {"packed", cx_test::packedCopy(text(std::string(200, 'a') + "|b")), true,
         L"OK (Compressed RNC Briefing)"},
        {"packed, no bar", cx_test::packedCopy(text(std::string(200, 'a'))), false,
         L"INVALID - Corrupted RNC compression or unrecognized briefing structure"},
        {"packed, truncated", brokenPacked, false,
         L"INVALID - Corrupted RNC compression or unrecognized briefing structure"},
        {"packed, nothing announced", zeroLength, false,
         L"INVALID - Corrupted RNC compression in briefing file"},
    };
    for (const StatusCase &c : cases) {
        SCOPED_TRACE(c.what);
        MissionTriadPaths paths = sound();
        folder_.write("MISS05.DAT", c.bytes);
        const auto result = MissionTriad::validate(paths);
        EXPECT_EQ(result.briefingOk, c.ok);
        EXPECT_EQ(result.briefingStatus, c.status);
    }
}

TEST_F(TriadValidationTest, MissingAndUnopenableFiles) {
    MissionTriadPaths paths = sound();
    paths.levelPath.clear();
    paths.mapPath = folder_ / "map99.dat";
    // One failure per file: an empty level path and a map never written both read as missing,
    // while the briefing path is a folder that exists but cannot be opened as a file.
    fs::create_directories(folder_ / "miss05.dir");
    paths.briefingPath = folder_ / "miss05.dir";
    const auto result = MissionTriad::validate(paths);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.levelStatus, L"MISSING - File not found");
    EXPECT_EQ(result.mapStatus, L"MISSING - File not found");
    EXPECT_EQ(result.briefingStatus, L"INVALID - Cannot open file");
}

TEST_F(TriadValidationTest, MessageListsEveryFileAndIsEmptyWhenSound) {
    MissionTriadPaths paths = sound();
    EXPECT_TRUE(MissionTriad::validate(paths).ok);
    EXPECT_TRUE(MissionTriad::validate(paths).message.empty());

    folder_.write("MISS05.DAT", text("no bar here"));
    paths.levelPath.clear();
    const auto result = MissionTriad::validate(paths);
    // Each file is named by a lower-case name built from the mission and map numbers, not taken
    // from its path: the level still shows as game05.dat after its path is cleared. Each name is
    // followed by the full path, or by "(none)" when the path is empty.
    const std::wstring expected =
        L"Cannot load mission because one or more required files are missing or invalid.\n\n"
        L"All 3 files in the Kallorine mission triad are required:\n\n"
        L"\u2022 Level Data (game05.dat): MISSING - File not found\n  (none)\n\n"
        L"\u2022 Map Binary (map17.dat): OK (128x96x12)\n  " +
        MissionTriad::toWide(paths.mapPath.string()) +
        L"\n\n"
        L"\u2022 Briefing File (miss05.dat): INVALID - Unrecognized briefing structure\n  " +
        MissionTriad::toWide(paths.briefingPath.string()) +
        L"\n\nPlease verify that all 3 files exist and are valid.";
    EXPECT_EQ(result.message, expected);
    // The bullets come out as UTF-8.
    EXPECT_NE(MissionTriad::toUtf8(result.message).find("\xE2\x80\xA2 Level Data"),
              std::string::npos);
}

TEST(MissionTriadText, Utf8ConversionsReplaceWhatIsNoCharacter) {
    // é becomes two UTF-8 bytes and the bullet becomes three.
    EXPECT_EQ(MissionTriad::toUtf8(L"caf\u00e9 \u2022"), "caf\xC3\xA9 \xE2\x80\xA2");
    // A lone surrogate, and a value past the last code point, each become U+FFFD, encoded as three
    // bytes.
    EXPECT_EQ(MissionTriad::toUtf8(std::wstring(1, static_cast<wchar_t>(0xD800))), "\xEF\xBF\xBD");
    EXPECT_EQ(MissionTriad::toUtf8(std::wstring(1, static_cast<wchar_t>(0x110000))),
              "\xEF\xBF\xBD");
    EXPECT_EQ(MissionTriad::toWide("caf\xC3\xA9"), L"caf\u00e9");
    // The invalid byte 0xFF becomes one U+FFFD. The literal is split so that 'b' is not read as
    // part of the hex escape.
    EXPECT_EQ(MissionTriad::toWide("a\xFF"
                                   "b"),
              L"a\uFFFDb");
}

TEST_F(MissionTriadTest, OverwriteCheckNamesTheExistingFiles) {
    MissionTriadPaths paths;
    paths.levelPath = folder_ / "game05.dat";
    paths.mapPath = folder_ / "map17.dat";
    paths.briefingPath = folder_ / "miss05.dat";
    // With none of the three files present, nothing is flagged and the message is empty.
    auto none = MissionTriad::checkOverwrite(paths);
    EXPECT_FALSE(none.anyExists);
    EXPECT_TRUE(none.message.empty());

    folder_.write("game05.dat", level(17));
    folder_.write("miss05.dat", text("|"));
    const auto some = MissionTriad::checkOverwrite(paths);
    EXPECT_TRUE(some.anyExists);
    EXPECT_TRUE(some.levelExists);
    EXPECT_FALSE(some.mapExists);
    EXPECT_TRUE(some.briefingExists);
    // Only the files that exist are listed, by file name, under the folder they share.
    EXPECT_EQ(some.message, L"One or more destination files already exist in:\n" +
                                MissionTriad::toWide(folder_.path().string()) +
                                L"\n\nThe following existing file(s) will be overwritten:\n"
                                L"\u2022 game05.dat\n\u2022 miss05.dat\n"
                                L"\nDo you want to proceed and overwrite?");
}

// Damaged copies of every file of the triad, packed and raw: the checks and
// the map number read report what they find and read nothing outside the
// files (the sanitizers watch).
TEST_F(TriadValidationTest, DamagedFilesAreReportedWithoutReadingOutsideThem) {
    // sources and names run in parallel: each source is written under the file name at the same
    // index, and the map and briefing come in both packed and raw form.
    const Bytes sources[] = {cx_test::packedCopy(level(17)),
                             cx_test::packedCopy(cx_test::syntheticMapFile(16, 8, 3)),
                             cx_test::packedCopy(text(std::string(300, 'b') + "|info")),
                             mapHeader(128, 96, 12), text("brief|info")};
    const char *names[] = {"GAME05.DAT", "MAP17.DAT", "MISS05.DAT", "MAP17.DAT", "MISS05.DAT"};
    cx_test::Mutator mutator(2025);
    for (size_t source = 0; source < std::size(sources); ++source) {
        for (int round = 0; round < 60; ++round) {
            // sound() rewrites all three files every round, so no damage carries over from one
            // round to the next.
            MissionTriadPaths paths = sound();
            folder_.write(names[source], mutator.mutate(sources[source], 18));
            const auto result = MissionTriad::validate(paths);
            // Whatever the damage, the overall verdict is the conjunction of the three per-file
            // verdicts, and a message exists exactly when that verdict fails.
            EXPECT_EQ(result.ok, result.levelOk && result.mapOk && result.briefingOk);
            EXPECT_EQ(result.message.empty(), result.ok);
            // The result is ignored; the call only has to stay within the file's bytes.
            MissionTriad::readMapIdFromGameFile(paths.levelPath);
        }
    }
}

} // namespace
