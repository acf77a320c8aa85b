/*
 * Checks the data-set verifier and the saver of the chosen data folder against a synthetic
 * one-level data set written into a temporary folder. The fixture writes the data set and the
 * bundled own-data stubs, and points the engine's own-data folder at the stubs for each test's
 * lifetime. Each result holds seven items in a fixed order, which the tests read by index,
 * together with counts, a wide-string summary and a one-line problem. A table of single damages
 * drives one parameterised test, which expects only the matching item to fail and the right
 * missing or damaged wording. SaveDataDirTest points the user configuration folder at a temporary
 * one, so each test reads back the corvex.conf written there.
 */
#include "engine/data_validation.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

#include "support/byte_writer.h"
#include "support/synthetic_dataset.h"
#include "support/temp_dir.h"
#include "utils/corvex_config.h"
#include "utils/file.h"

namespace fs = std::filesystem;

namespace {

using cx_eng::DataValidationResult;
using cx_eng::verifyDataDirectories;
using cx_test::spriteTable;
using cx_test::writeBytes;

// Positions in DataValidationResult::items. The verifier reports its seven items in this order, as
// the first test checks title by title.
constexpr size_t kTiles = 0;
constexpr size_t kPalettes = 1;
constexpr size_t kGameSprites = 2;
constexpr size_t kMenuSprites = 3;
constexpr size_t kAnimations = 4;
constexpr size_t kCollisions = 5;
constexpr size_t kMissions = 6;

const std::wstring kMissingOneFile = L"\u2717 Missing 1 required Kallorine asset file(s). Please "
                                     L"specify a valid Kallorine data directory.";
const std::wstring kDamagedOneFile = L"\u2717 1 required Kallorine asset file(s) damaged. Please "
                                     L"specify a valid Kallorine data directory.";
const std::wstring kBaseGameOk =
    L"\u2713 Original Kallorine (Base Game) assets verified (1 mission levels detected).";

class DataValidationTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Every test starts from a complete data set, so any failure comes from the test's own
        // change.
        cx_test::writeSyntheticDataSet(data_.path());
        // The counts below are of a one-level data set.
        fs::remove(data_.path() / "game20.dat");
        // Without these stubs ownDataOk is false and the result fails even when all seven items
        // pass.
        cx_test::writeOwnDataStubs(own_.path());
    }

    // Joins a file name to the data folder, so tests need not repeat the path.
    fs::path at(const std::string &name) const { return data_.path() / name; }

    cx_test::TempDir data_{"dataset"};
    cx_test::TempDir own_{"owndata"};
    // Members are built in declaration order, so own_ exists before this redirects the engine's
    // own-data folder to it.
    cx_test::ScopedEngineDataFolder ownFolder_{own_.path()};
};

// The format messages carry fixed counts: 256 tiles of 6 subtiles give 1536 subtiles, and the
// sprite and animation counts come from the synthetic set's constants.
TEST_F(DataValidationTest, SyntheticDataSetPassesEveryItem) {
    DataValidationResult r = verifyDataDirectories(data_.path());

    // ASSERT and not EXPECT, so the loop below never reads past the three seven-entry arrays.
    ASSERT_EQ(r.items.size(), 7u);
    const char *titles[] = {
        "Tile Graphics (hblk01.dat)",           "Palette Files (hpal01.dat, hpal04.dat)",
        "Gameplay Sprites (hspr-0 / hspr-0-d)", "Menu & UI Sprites (mspr-0 / mspr-0-d)",
        "Animation Sequences (*.ani)",          "Collision Data (col01.dat)",
        "Missions & Maps (game*.dat, map*.dat)"};
    const char *files[] = {"hblk01.dat", "hpal01.dat", "hspr-0.dat", "mspr-0.dat",
                           "hele-0.ani", "col01.dat",  "game01.dat"};
    const std::string messages[] = {
        "Verified format (256 tiles, 1536 subtiles)",
        "Verified format (256-color RGB palettes)",
        "Verified format (" + std::to_string(cx_test::kFullGameSprites) + " sprites)",
        "Verified format (" + std::to_string(cx_test::kFullMenuSprites) + " sprites)",
        "Verified format (" + std::to_string(cx_test::kFullAnimationElements) + " elements, " +
            std::to_string(cx_test::kFullAnimationFrames) + " frames, " +
            std::to_string(cx_test::kFullAnimations) + " anims)",
        "Verified format (256 tile collision types)",
        "Verified format across all 1 missions and 1 maps"};
    for (size_t i = 0; i < r.items.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(r.items[i].title, titles[i]);
        EXPECT_EQ(r.items[i].file, files[i]);
        EXPECT_TRUE(r.items[i].ok);
        EXPECT_EQ(r.items[i].message, messages[i]);
    }
    EXPECT_TRUE(r.ok);
    EXPECT_TRUE(r.ownDataOk);
    // Stays false because no Caldrith marker is written; CaldrithFolderSaysSoInSpritesAndSummary
    // covers the other case.
    EXPECT_FALSE(r.caldrithData);
    EXPECT_EQ(r.failedCount, 0);
    // One mission, because SetUp removed game20.dat.
    EXPECT_EQ(r.missionCount, 1);
    EXPECT_EQ(r.folder, data_.path().string());
    EXPECT_EQ(r.summary, kBaseGameOk);
}

// One damage to the synthetic data set, and what the check must say about it.
struct Damage {
    // Used as the test's name suffix and by PrintTo, so it must stay alphanumeric and unique.
    const char *name;
    // Changes the data folder in place; the fixture rebuilds the folder for each parameter.
    std::function<void(const fs::path &)> apply;
    // Index of the only item expected to fail, one of the k constants above.
    size_t item;
    // Exact message of the failing item. Its words also decide whether the summary counts the file
    // as missing or as damaged.
    std::string message;
};

void removeFile(const fs::path &file) {
    fs::remove(file);
}

// Takes the bytes by value and resizes them; every caller shrinks, and a larger size would pad
// with zeros.
std::vector<uint8_t> truncated(std::vector<uint8_t> bytes, size_t size) {
    bytes.resize(size);
    return bytes;
}

// Replaces one entry of the synthetic game sprite table and rebuilds the table bytes.
std::vector<uint8_t> withGameSprite(size_t index, cx_test::SpriteEntry entry) {
    auto entries = cx_test::syntheticGameSpriteEntries();
    entries[index] = entry;
    return spriteTable(entries);
}

// The synthetic tiles with the offset of their only subtile (tile 1, first) replaced.
std::vector<uint8_t> tilesWithSubTileOffset(uint32_t offset) {
    auto bytes = cx_test::syntheticTiles();
    cx_test::ByteWriter w;
    w.u32le(offset);
    // Each subtile offset is 4 little-endian bytes and each tile has 6, so tile 1's first offset
    // sits at byte 24.
    std::copy(w.data().begin(), w.data().end(), bytes.begin() + 24);
    return bytes;
}

// One entry per damage, each aimed at a single item. The sizes sit one step past a limit: 256
// tiles × 6 offsets × 4 bytes give a 6144-byte index, so 6143 is short, and a palette of 256 RGB
// colours is 768 bytes, so 767 is short.
const Damage kDamages[] = {
    {"TilesMissing", [](const fs::path &d) { removeFile(d / "hblk01.dat"); }, kTiles,
     "File not found"},
    {"TilesBelowIndexSize",
     [](const fs::path &d) {
         // One byte short of the 6144-byte subtile index itself, so the failure is on tile data,
         // not on the subtile table.
         writeBytes(d / "hblk01.dat", truncated(cx_test::syntheticTiles(), 6143));
     },
     kTiles, "Corrupted tile data"},
    {"SubTileCutShort",
     [](const fs::path &d) {
         // Keeps the whole index but cuts the subtile bytes, which the check reports as a damaged
         // subtile index table.
         writeBytes(d / "hblk01.dat", truncated(cx_test::syntheticTiles(), 6463));
     },
     kTiles, "Corrupted subtile index table"},
    {"SubTileOffsetPastEnd",
     [](const fs::path &d) { writeBytes(d / "hblk01.dat", tilesWithSubTileOffset(6145)); }, kTiles,
     "Corrupted subtile index table"},
    {"NoSubTileAtAll",
     [](const fs::path &d) { writeBytes(d / "hblk01.dat", tilesWithSubTileOffset(0)); }, kTiles,
     "Corrupted subtile index table"},
    {"BasePaletteMissing", [](const fs::path &d) { removeFile(d / "hpal04.dat"); }, kPalettes,
     "File(s) missing"},
    {"FirstPaletteShort",
     [](const fs::path &d) {
         // 767 is one byte short of 256 colours × 3 bytes.
         writeBytes(d / "hpal01.dat", truncated(cx_test::syntheticPalette(1), 767));
     },
     kPalettes, "Corrupted color palette"},
    {"GameSpriteTableMissing", [](const fs::path &d) { removeFile(d / "hspr-0.tab"); },
     kGameSprites, "File(s) missing"},
    {"GameSpriteDataMissing", [](const fs::path &d) { removeFile(d / "hspr-0.dat"); }, kGameSprites,
     "File(s) missing"},
    {"GameSpriteTableNotWholeEntries",
     [](const fs::path &d) {
         auto table = spriteTable(cx_test::syntheticGameSpriteEntries());
         // One extra byte leaves the table length off a whole number of entries.
         table.push_back(0);
         writeBytes(d / "hspr-0.tab", table);
     },
     kGameSprites, "Corrupted sprite data"},
    {"GameSpriteDataEmpty", [](const fs::path &d) { writeBytes(d / "hspr-0.dat", {}); },
     kGameSprites, "Corrupted sprite data"},
    {"GameSpriteTableOf300Bytes",
     [](const fs::path &d) {
         // The table holds whole entries, but only 50 of them, which the check refuses.
         writeBytes(d / "hspr-0.tab", spriteTable(cx_test::syntheticGameSpriteEntries(50)));
     },
     kGameSprites, "Corrupted sprite table entries"},
    {"GameSpritePastDataEnd",
     [](const fs::path &d) {
         // The least bank, whose data ends at byte 255.
         writeBytes(d / "hspr-0.dat", cx_test::syntheticGameSpriteData());
         writeBytes(d / "hspr-0.tab", withGameSprite(50, {251, 8, 1})); // needs bytes 251..255
     },
     kGameSprites, "Corrupted sprite table entries"},
    {"GameSpriteOffsetNearFourGigabytes",
     [](const fs::path &d) {
         // An offset of 0xFFFFFFFF plus any size wraps a 32-bit sum, so this case fails only if
         // the bounds test is not done in 32-bit arithmetic.
         writeBytes(d / "hspr-0.tab", withGameSprite(3, {0xFFFFFFFFu, 255, 255}));
     },
     kGameSprites, "Corrupted sprite table entries"},
    {"MenuSpriteDataMissing", [](const fs::path &d) { removeFile(d / "mspr-0.dat"); }, kMenuSprites,
     "File(s) missing"},
    {"MenuSpriteTableTooShort",
     [](const fs::path &d) {
         // Whole entries but too few gives "table" here, while five loose bytes below give "data",
         // the reverse of the game sprite wording.
         writeBytes(d / "mspr-0.tab", spriteTable(cx_test::syntheticMenuSpriteEntries(10)));
     },
     kMenuSprites, "Corrupted menu sprite table"},
    {"MenuSpriteTableNotWholeEntries",
     [](const fs::path &d) { writeBytes(d / "mspr-0.tab", std::vector<uint8_t>(5, 0)); },
     kMenuSprites, "Corrupted menu sprite data"},
    {"AnimationStatesMissing", [](const fs::path &d) { removeFile(d / "HSTA-0.ANI"); }, kAnimations,
     "File(s) missing"},
    {"AnimationElementsOddSize",
     [](const fs::path &d) { writeBytes(d / "HELE-0.ANI", std::vector<uint8_t>(15, 0)); },
     kAnimations, "Corrupted animation data"},
    {"AnimationFramesEmpty", [](const fs::path &d) { writeBytes(d / "HFRA-0.ANI", {}); },
     kAnimations, "Corrupted animation data"},
    {"CollisionsMissing", [](const fs::path &d) { removeFile(d / "col01.dat"); }, kCollisions,
     "File not found"},
    {"CollisionsShort",
     [](const fs::path &d) { writeBytes(d / "col01.dat", std::vector<uint8_t>(255, 0)); },
     kCollisions, "Corrupted collision data"},
    {"LevelFileMissing", [](const fs::path &d) { removeFile(d / "game01.dat"); }, kMissions,
     "No mission level files (game*.dat) found"},
    {"MapFileMissing", [](const fs::path &d) { removeFile(d / "map01.dat"); }, kMissions,
     "No map files (map*.dat) found"},
    {"LevelFileTruncated",
     [](const fs::path &d) { writeBytes(d / "game01.dat", cx_test::syntheticLevelFile(1, 34815)); },
     kMissions, "Corrupted or truncated mission data in game01.dat"},
    {"LevelNamesMissingMap",
     [](const fs::path &d) { writeBytes(d / "game01.dat", cx_test::syntheticLevelFile(7)); },
     kMissions, "Mission game01.dat references missing map map07.dat"},
    {"MapHeaderShort",
     [](const fs::path &d) { writeBytes(d / "map01.dat", std::vector<uint8_t>(11, 1)); }, kMissions,
     "Corrupted map data in map01.dat"},
    {"MapWidthZero",
     [](const fs::path &d) { writeBytes(d / "map01.dat", cx_test::syntheticMapFile(0, 2, 2)); },
     kMissions, "Invalid map grid dimensions in map01.dat"},
    {"MapDepthAbove512",
     [](const fs::path &d) { writeBytes(d / "map01.dat", cx_test::syntheticMapFile(1, 513, 1)); },
     kMissions, "Invalid map grid dimensions in map01.dat"},
    {"MapHeightAbove128",
     [](const fs::path &d) { writeBytes(d / "map01.dat", cx_test::syntheticMapFile(2, 2, 129)); },
     kMissions, "Invalid map grid dimensions in map01.dat"},
    {"MapColumnTableCut",
     [](const fs::path &d) {
         // A 2×2×2 map cut to 27 bytes keeps its header but loses part of the tile column table.
         writeBytes(d / "map01.dat", truncated(cx_test::syntheticMapFile(2, 2, 2), 27));
     },
     kMissions, "Truncated tile column table in map01.dat"},
    {"MapHugeGridOnTinyFile",
     [](const fs::path &d) {
         // The largest accepted grid, 512×512×128, on a 64-byte file, so the needed table size is
         // far larger than the file.
         writeBytes(d / "map01.dat", truncated(cx_test::syntheticMapFile(512, 512, 128), 64));
     },
     kMissions, "Truncated tile column table in map01.dat"},
};

// Lets gtest print a failing parameter by its name instead of dumping its bytes.
void PrintTo(const Damage &damage, std::ostream *os) {
    *os << damage.name;
}

class DataValidationDamageTest : public DataValidationTest,
                                 public ::testing::WithParamInterface<Damage> {};

// Runs once per kDamages entry on a freshly built folder.
TEST_P(DataValidationDamageTest, OneDamageFailsOnlyItsItem) {
    const Damage &damage = GetParam();
    damage.apply(data_.path());

    DataValidationResult r = verifyDataDirectories(data_.path());

    ASSERT_EQ(r.items.size(), 7u);
    for (size_t i = 0; i < r.items.size(); ++i) {
        SCOPED_TRACE(r.items[i].title);
        // Exactly the damaged item fails and the other six still pass.
        EXPECT_EQ(r.items[i].ok, i != damage.item);
    }
    EXPECT_EQ(r.items[damage.item].message, damage.message);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.ownDataOk);
    EXPECT_EQ(r.failedCount, 1);
    // A damaged file is not called a missing one.
    const bool missing = damage.message.find("found") != std::string::npos ||
                         damage.message.find("missing") != std::string::npos;
    EXPECT_EQ(r.missingCount, missing ? 1 : 0);
    EXPECT_EQ(r.summary, missing ? kMissingOneFile : kDamagedOneFile);
}

// One missing file and one damaged file give a single summary that names both counts.
TEST_F(DataValidationTest, SummaryCountsMissingAndDamagedFilesApart) {
    removeFile(at("col01.dat"));
    // Ten bytes are far below the 768 of one palette, so this file counts as damaged, not missing.
    writeBytes(at("hpal01.dat"), std::vector<uint8_t>(10, 0));

    DataValidationResult r = verifyDataDirectories(data_.path());

    EXPECT_EQ(r.failedCount, 2);
    EXPECT_EQ(r.missingCount, 1);
    EXPECT_EQ(r.summary, L"\u2717 Missing 1 required Kallorine asset file(s), 1 damaged. "
                         L"Please specify a valid Kallorine data directory.");
}

// The name lambda makes each case show as EachDamage/…/TilesMissing and so on.
INSTANTIATE_TEST_SUITE_P(EachDamage, DataValidationDamageTest, ::testing::ValuesIn(kDamages),
                         [](const auto &info) { return std::string(info.param.name); });

// All seven items pass, so failedCount stays 0, yet the missing bundled file alone turns ok false
// and picks its own summary.
TEST_F(DataValidationTest, OwnDataFileMissingFailsWithoutFailedItems) {
    const char *ownFiles[] = {"lang/english.lng", "ref/weapons.dat", "ref/characters.dat",
                              "ref/research.dat"};
    for (const char *name : ownFiles) {
        SCOPED_TRACE(name);
        // Rewrites all stubs before each removal, so only one bundled file is missing at a time.
        cx_test::writeOwnDataStubs(own_.path());
        fs::remove(own_.path() / name);

        DataValidationResult r = verifyDataDirectories(data_.path());

        EXPECT_FALSE(r.ok);
        EXPECT_FALSE(r.ownDataOk);
        EXPECT_EQ(r.failedCount, 0);
        EXPECT_EQ(r.summary, L"\u2717 Bundled Corvexa core data files are missing or incomplete.");
    }
}

// A folder that does not exist fails all seven items with their not-found wording, and the summary
// counts seven missing files.
TEST_F(DataValidationTest, MissingFolderFailsEveryItem) {
    DataValidationResult r = verifyDataDirectories(data_.path() / "nowhere");

    const char *messages[] = {"File not found",
                              "File(s) missing",
                              "File(s) missing",
                              "File(s) missing",
                              "File(s) missing",
                              "File not found",
                              "No mission level files (game*.dat) found"};
    ASSERT_EQ(r.items.size(), 7u);
    for (size_t i = 0; i < r.items.size(); ++i) {
        EXPECT_FALSE(r.items[i].ok);
        EXPECT_EQ(r.items[i].message, messages[i]);
    }
    EXPECT_EQ(r.failedCount, 7);
    EXPECT_EQ(r.missionCount, 0);
    EXPECT_EQ(r.summary, L"\u2717 Missing 7 required Kallorine asset file(s). Please specify a "
                         L"valid Kallorine data directory.");
}

// The line start-up and the chooser's refusal show: the folder and the
// first file that is missing, cannot be read or is damaged.
TEST_F(DataValidationTest, ProblemNamesTheFolderAndTheFirstBadFile) {
    // Every expected problem starts with the quoted data folder.
    const std::string folder = "The data folder \"" + data_.path().string() + "\"";
    struct Case {
        const char *name;
        std::function<void()> damage;
        std::string problem;
    };
    const Case cases[] = {
        {"tiles missing", [&] { fs::remove(at("hblk01.dat")); },
         folder + " cannot be used: hblk01.dat is missing."},
        {"second palette missing, animations too",
         [&] {
             // Palettes come before animations in item order, so only hpal04.dat is named even
             // though hfra-0.ani is gone too.
             fs::remove(at("hpal04.dat"));
             fs::remove(at("hfra-0.ani"));
         },
         folder + " cannot be used: hpal04.dat is missing."},
        // A packed file whose header promises more than it holds.
        {"tiles unreadable",
         [&] {
             writeBytes(at("hblk01.dat"),
                        {'R', 'N', 'C', 1, 0, 0, 16, 0, 0, 0, 16, 0, 0, 0, 0, 0, 0, 0});
         },
         folder + " cannot be used: hblk01.dat cannot be read."},
        {"tiles damaged", [&] { writeBytes(at("hblk01.dat"), std::vector<uint8_t>(100, 0)); },
         folder + " cannot be used: hblk01.dat: Corrupted tile data."},
        {"map of the mission missing",
         [&] {
             // rfind(…, 0) == 0 is a starts-with test. It is case-sensitive, which is enough for
             // the lower-case synthetic map names.
             for (const fs::path &file : cx_utl::File::listRegularFiles(data_.path())) {
                 if (file.filename().string().rfind("map", 0) == 0) {
                     fs::remove(file);
                 }
             }
         },
         folder + " cannot be used: No map files (map*.dat) found."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Rebuilds the folder from scratch, so each case sees only its own damage.
        fs::remove_all(data_.path());
        fs::create_directories(data_.path());
        cx_test::writeSyntheticDataSet(data_.path());
        c.damage();
        DataValidationResult r = verifyDataDirectories(data_.path());
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.problem, c.problem);
    }

    // substr drops the closing quote of folder, so the sub-folder name can be appended inside the
    // quotes.
    EXPECT_EQ(verifyDataDirectories(data_.path() / "nowhere").problem,
              folder.substr(0, folder.size() - 1) + "/nowhere\" does not exist.");
    // A plain file passed as the folder gets its own "is not a folder" problem.
    writeBytes(at("plain"), {1});
    EXPECT_EQ(verifyDataDirectories(at("plain")).problem,
              folder.substr(0, folder.size() - 1) + "/plain\" is not a folder.");
    // The data folder still lacks its maps from the last case, yet the problem names the bundled
    // file, so a bundled-data problem is reported over a data-set one.
    fs::remove(own_.path() / "ref/weapons.dat");
    EXPECT_EQ(verifyDataDirectories(data_.path()).problem,
              "The bundled Corvexa data folder is missing or incomplete: " +
                  (own_.path() / "ref/weapons.dat").string() + " was not found.");
}

// The marker changes both sprite messages and the summary, while every item still passes.
TEST_F(DataValidationTest, CaldrithFolderSaysSoInSpritesAndSummary) {
    cx_test::writeCaldrithMarker(data_.path());

    DataValidationResult r = verifyDataDirectories(data_.path());

    EXPECT_TRUE(r.ok);
    EXPECT_TRUE(r.caldrithData);
    EXPECT_EQ(r.items[kGameSprites].message, "Verified format (" +
                                                 std::to_string(cx_test::kFullGameSprites) +
                                                 " sprites, Caldrith active)");
    EXPECT_EQ(r.items[kMenuSprites].message, "Verified format (" +
                                                 std::to_string(cx_test::kFullMenuSprites) +
                                                 " sprites, Caldrith active)");
    EXPECT_EQ(r.summary,
              L"\u2713 Kallorine: Caldrith assets verified (1 mission levels detected).");
}

TEST_F(DataValidationTest, NamesMatchWithoutCaseAndUnderAlternativeNames) {
    fs::rename(at("game01.dat"), at("GAME01.DAT"));
    fs::rename(at("map01.dat"), at("MAP01.DAT"));
    fs::rename(at("hblk01.dat"), at("HBLK01.DAT"));
    // The table and data halves may use the alternative "-d" name in different letter cases and
    // still pair up.
    fs::rename(at("hspr-0.tab"), at("hspr-0-d.tab"));
    fs::rename(at("hspr-0.dat"), at("HSPR-0-D.DAT"));

    DataValidationResult r = verifyDataDirectories(data_.path());

    EXPECT_TRUE(r.ok) << r.items[kMissions].message;
    EXPECT_EQ(r.missionCount, 1);
}

TEST_F(DataValidationTest, MapReferenceFindsMapInAnyCase) {
    writeBytes(at("game01.dat"), cx_test::syntheticLevelFile(7));
    // The mixed-case Map07.DAT satisfies the reference to map07.dat, and the map count becomes 2.
    writeBytes(at("Map07.DAT"), cx_test::syntheticMapFile());

    DataValidationResult r = verifyDataDirectories(data_.path());

    EXPECT_TRUE(r.ok) << r.items[kMissions].message;
    EXPECT_EQ(r.items[kMissions].message, "Verified format across all 1 missions and 2 maps");
}

TEST_F(DataValidationTest, ShortLevelFileNeedsNoMapReference) {
    // A level of the smallest accepted size ends before the map reference.
    writeBytes(at("game01.dat"), cx_test::syntheticLevelFile(0, 34816));
    // Two levels, game01 and game02, since game20 was removed in SetUp.
    writeBytes(at("game02.dat"), cx_test::syntheticLevelFile(0));

    DataValidationResult r = verifyDataDirectories(data_.path());

    EXPECT_TRUE(r.ok) << r.items[kMissions].message;
    EXPECT_EQ(r.missionCount, 2);
    EXPECT_EQ(
        r.summary,
        L"\u2713 Original Kallorine (Base Game) assets verified (2 mission levels detected).");
}

TEST_F(DataValidationTest, OnlyPlainFilesWithLongEnoughNamesCount) {
    // game.dat references map01 and counts as a level; with game01.dat that makes 2 missions.
    writeBytes(at("game.dat"), cx_test::syntheticLevelFile(1)); // 8 characters: a level
    // map.dat is the second map next to map01.dat.
    writeBytes(at("map.dat"), cx_test::syntheticMapFile());     // 7 characters: a map
    // Not a .dat file, so it is ignored.
    writeBytes(at("game1.txt"), {1, 2, 3});
    // Does not start with "game", so it is ignored.
    writeBytes(at("gam.dat"), {1, 2, 3});
    fs::create_directories(at("game09.dat"));        // a folder is no level
    writeBytes(at("sub") / "game10.dat", {1, 2, 3}); // subfolders are not entered

    DataValidationResult r = verifyDataDirectories(data_.path());

    EXPECT_TRUE(r.ok) << r.items[kMissions].message;
    EXPECT_EQ(r.missionCount, 2);
    EXPECT_EQ(r.items[kMissions].message, "Verified format across all 2 missions and 2 maps");
}

// A zero width or zero height needs no bytes, so even an offset near the top of 32 bits must pass.
TEST_F(DataValidationTest, EmptySizedSpritesAreNeverOutOfBounds) {
    auto entries = cx_test::syntheticGameSpriteEntries();
    entries[4] = {0xFFFFFFF0u, 0, 200};
    entries[5] = {0xFFFFFFF0u, 200, 0};
    writeBytes(at("hspr-0.tab"), spriteTable(entries));

    DataValidationResult r = verifyDataDirectories(data_.path());

    EXPECT_TRUE(r.items[kGameSprites].ok) << r.items[kGameSprites].message;
}

TEST_F(DataValidationTest, NegativeSubTileOffsetMeansAnEmptySubTile) {
    auto bytes = cx_test::syntheticTiles();
    // Read as a signed 32-bit value, four 0xFF bytes are -1, which the check accepts as an empty
    // subtile.
    std::fill(bytes.begin() + 28, bytes.begin() + 32, 0xFF); // tile 1, second subtile: -1

    writeBytes(at("hblk01.dat"), bytes);
    DataValidationResult r = verifyDataDirectories(data_.path());

    EXPECT_TRUE(r.items[kTiles].ok) << r.items[kTiles].message;
}

TEST_F(DataValidationTest, FirstMissionFailureIsTheOnlyMessage) {
    writeBytes(at("game02.dat"), cx_test::syntheticLevelFile(9));
    // A 0×0×0 map would fail on its own, but the level error is found first and is the only
    // message.
    writeBytes(at("map01.dat"), cx_test::syntheticMapFile(0, 0, 0));

    DataValidationResult r = verifyDataDirectories(data_.path());

    // Level files are checked before map files, so the broken map is not reached.
    EXPECT_EQ(r.items[kMissions].message, "Mission game02.dat references missing map map09.dat");
    // Both levels are still counted even though the item fails.
    EXPECT_EQ(r.missionCount, 2);
}

// Points the user configuration folder at a temporary one, so corvex.conf is written and read
// there.
class SaveDataDirTest : public ::testing::Test {
  protected:
    void SetUp() override {
        auto folders = cx_utl::File::folders();
        folders.userConfFolderPath = conf_.path();
        cx_utl::File::setFolders(folders);
    }

    fs::path confFile() const { return conf_.path() / "corvex.conf"; }

    cx_test::TempDir conf_{"conf"};
    cx_test::TempDir data_{"dataset"};
};

TEST_F(SaveDataDirTest, StoresFolderAndGivenSignatureKeepingOtherKeys) {
    cx_test::writeText(confFile(), "[Game]\nplay_intro=false\n[Paths]\ndata_dir=/old\n");

    // The signature is stored exactly as given; other sections and keys survive, and the old
    // data_dir is replaced.
    EXPECT_TRUE(cx_eng::saveOriginalDataDirToCorvexConf("/games/kallorine", "3:600:17"));

    cx_utl::CorvexConfig conf;
    ASSERT_TRUE(conf.load(confFile()));
    EXPECT_EQ(conf.getString("Paths", "data_dir", ""), "/games/kallorine");
    EXPECT_EQ(conf.getString("Paths", "data_signature", ""), "3:600:17");
    EXPECT_EQ(conf.getString("Game", "play_intro", ""), "false");
}

TEST_F(SaveDataDirTest, EmptySignatureIsComputedFromTheFolder) {
    cx_test::writeSyntheticDataSet(data_.path());
    // An empty signature argument makes the saver compute the signature from the folder; the test
    // first checks that there is one.
    const std::string expected = cx_utl::File::computeDataSignature(data_.path());
    ASSERT_FALSE(expected.empty());

    EXPECT_TRUE(cx_eng::saveOriginalDataDirToCorvexConf(data_.path().string(), ""));

    cx_utl::CorvexConfig conf;
    ASSERT_TRUE(conf.load(confFile()));
    EXPECT_EQ(conf.getString("Paths", "data_dir", ""), data_.path().string());
    EXPECT_EQ(conf.getString("Paths", "data_signature", ""), expected);
}

TEST_F(SaveDataDirTest, EmptyFolderWithoutFilesStoresNoSignature) {
    // The folder holds no files, so nothing gives a signature and only data_dir is written.
    EXPECT_TRUE(cx_eng::saveOriginalDataDirToCorvexConf(data_.path().string(), ""));

    cx_utl::CorvexConfig conf;
    ASSERT_TRUE(conf.load(confFile()));
    EXPECT_TRUE(conf.hasKey("Paths", "data_dir"));
    EXPECT_FALSE(conf.hasKey("Paths", "data_signature"));
}

TEST_F(SaveDataDirTest, EmptyFolderNameWritesNothing) {
    // An empty folder name is refused before any file is created.
    EXPECT_FALSE(cx_eng::saveOriginalDataDirToCorvexConf("", "1:2:3"));
    EXPECT_FALSE(fs::exists(confFile()));
}

} // namespace
