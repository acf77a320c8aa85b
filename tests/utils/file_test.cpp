/*
 * Tests File's folder settings: the user configuration folder taken from HOME or from the command
 * line, the save folder and slot file names, saved-game titles read into slots, the size-and-time
 * signature of a folder, original-data path building, and the engine data folder search. The
 * fixture saves File's folders, the last-error text, the working folder and HOME, and restores
 * them all in TearDown, because the tests change them through the File setters, setenv and
 * current_path. saveHeader builds the start of a save file for the title tests.
 */
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/byte_writer.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "utils/error.h"
#include "utils/file.h"

namespace fs = std::filesystem;
using cx_utl::File;

namespace {

// Puts back every folder of File, HOME, the working folder and the last-error
// text that a test changes.
class FileFoldersTest : public ::testing::Test {
  protected:
    // HOME may be unset; the optional records this, so TearDown unsets it again instead of setting
    // it to an empty string.
    void SetUp() override {
        saved_ = File::folders();
        savedError_ = cx_utl::Error::errorMsg_;
        savedCwd_ = fs::current_path();
        if (const char *home = std::getenv("HOME")) {
            savedHome_ = home;
        }
    }
    void TearDown() override {
        File::setFolders(saved_);
        cx_utl::Error::errorMsg_ = savedError_;
        fs::current_path(savedCwd_);
        if (savedHome_) {
            setenv("HOME", savedHome_->c_str(), 1);
        } else {
            unsetenv("HOME");
        }
    }

    File::Folders saved_;
    std::string savedError_;
    fs::path savedCwd_;
    std::optional<std::string> savedHome_;
    cx_test::TempDir dir_{"file"};
};

// Writes the major and minor version bytes, the title in a field of width bytes, then eight 0xEE
// bytes. A reader that runs past the title field would pick those bytes up into the title.
std::vector<uint8_t> saveHeader(uint8_t major, uint8_t minor, const std::string &title,
                                size_t width) {
    cx_test::ByteWriter w;
    w.u8(major).u8(minor).str(title, width).fill(8, 0xEE);
    return w.take();
}

// With HOME given with or without a trailing slash, the conf folder becomes HOME/.corvex and is
// created. getCorvexConfFullPath fills the path but returns false, because no corvex.conf exists
// there yet.
TEST_F(FileFoldersTest, UserFolderComesFromHomeWithOrWithoutSlash) {
    for (std::string suffix : {"", "/"}) {
        std::string home = (dir_ / "u").string() + suffix;
        setenv("HOME", home.c_str(), 1);
        EXPECT_TRUE(File::getOrCreateUserConfFolder(""));
        fs::path conf;
        EXPECT_FALSE(File::getCorvexConfFullPath(conf));
        EXPECT_EQ(conf, fs::path((dir_ / "u").string() + "/.corvex") / "corvex.conf");
        EXPECT_TRUE(fs::is_directory(dir_ / "u" / ".corvex"));
    }
}

// A folder given on the command line is never created: a missing one gives false and one ERROR
// line ending with a period.
TEST_F(FileFoldersTest, UserFolderFromCommandLineMustExist) {
    cx_test::LogCapture log;
    testing::internal::CaptureStdout();
    const std::string missing = (dir_ / "nope").string();
    EXPECT_FALSE(File::getOrCreateUserConfFolder(missing));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "ERROR: Directory does not exist: " + missing + ".\n");
    EXPECT_FALSE(fs::exists(missing));
    // The folder is kept even so, and the settings path follows it.
    fs::path conf;
    File::getCorvexConfFullPath(conf);
    EXPECT_EQ(conf, fs::path(missing) / "corvex.conf");

    // An existing folder is accepted; once corvex.conf is written the query returns true, and the
    // default save folder is its save subfolder.
    EXPECT_TRUE(File::getOrCreateUserConfFolder(dir_.path().string()));
    dir_.write("corvex.conf", "x=1\n");
    EXPECT_TRUE(File::getCorvexConfFullPath(conf));
    std::string save;
    File::getDefaultSaveFolder(save);
    EXPECT_EQ(save, (dir_.path() / "save").string());
}

// A file standing where a folder must be made: both folders report it and go on
// with the path as set.
TEST_F(FileFoldersTest, FoldersThatCannotBeMadeAreReported) {
    cx_test::LogCapture log;
    dir_.write("blocker", "x");
    // HOME points at a regular file, so HOME/.corvex cannot be created under it.
    setenv("HOME", (dir_ / "blocker").c_str(), 1);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(File::getOrCreateUserConfFolder(""));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "ERROR: Could not create user conf folder.\n");
    fs::path conf;
    EXPECT_FALSE(File::getCorvexConfFullPath(conf));
    EXPECT_EQ(conf, dir_ / "blocker" / ".corvex" / "corvex.conf");

    // A save folder under the same file fails too, yet getFullPathForSaveSlot still builds the
    // slot path from it.
    const fs::path saves = dir_ / "blocker" / "save";
    testing::internal::CaptureStdout();
    File::upsertSaveDataFolder(saves.string());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "ERROR: Could not create save folder.\n");
    std::string slot;
    File::getFullPathForSaveSlot(1, slot);
    EXPECT_EQ(slot, (saves / "01.cxg").string());
}

// upsertSaveDataFolder also creates missing parents. Slot numbers take two digits, so 3 gives
// 03.cxg and 12 gives 12.cxg.
TEST_F(FileFoldersTest, SaveSlotPaths) {
    File::upsertSaveDataFolder((dir_ / "s" / "t").string());
    EXPECT_TRUE(fs::is_directory(dir_ / "s" / "t"));
    std::string out;
    File::getFullPathForSaveSlot(3, out);
    EXPECT_EQ(out, (dir_ / "s" / "t" / "03.cxg").string());
    File::getFullPathForSaveSlot(12, out);
    EXPECT_EQ(out, (dir_ / "s" / "t" / "12.cxg").string());
}

// Only names that read as a number with a lower-case .cxg extension fill a slot. 007 reads as slot
// 7, while 12 (past the ten-entry list), -1, .CXG, .sav and a folder named 08.cxg leave their
// slots at "-".
TEST_F(FileFoldersTest, SavedGameTitlesFillTheirSlots) {
    const fs::path saves = dir_ / "saves";
    fs::create_directories(saves);
    dir_.write("saves/00.cxg", saveHeader(1, 0, "old layout", 25));
    dir_.write("saves/01.cxg", saveHeader(1, 2, "a title of thirty-one bytes max", 31));
    dir_.write("saves/abc.cxg", saveHeader(1, 1, "not a number", 31));
    dir_.write("saves/12.cxg", saveHeader(1, 1, "too high", 31));
    dir_.write("saves/-1.cxg", saveHeader(1, 1, "negative", 31));
    dir_.write("saves/05.CXG", saveHeader(1, 1, "wrong case", 31));
    dir_.write("saves/05.sav", saveHeader(1, 1, "wrong kind", 31));
    dir_.write("saves/007.cxg", saveHeader(1, 1, "seven", 31));
    fs::create_directories(saves / "08.cxg");
    File::upsertSaveDataFolder(saves.string());

    std::vector<std::string> titles(10, "-");
    File::getGameSavedNames(titles);
    // "abc" reads as slot 0 and may come before or after 00.cxg.
    EXPECT_TRUE(titles[0] == "old layout" || titles[0] == "not a number") << titles[0];
    EXPECT_EQ(titles[1], "a title of thirty-one bytes max");
    EXPECT_EQ(titles[5], "-");
    EXPECT_EQ(titles[7], "seven");
    EXPECT_EQ(titles[8], "-");
    for (int slot : {2, 3, 4, 6, 9}) {
        EXPECT_EQ(titles[slot], "-") << slot;
    }

    // Version 1.0 stops after 25 bytes: the rest is not part of the title.
    std::vector<std::string> one(10);
    // addSaveFilenameAtIndex reads one file into the slot that its name gives.
    File::addSaveFilenameAtIndex(saves / "00.cxg", one);
    EXPECT_EQ(one[0], "old layout");
}

// A title for slot 9 is dropped when the list has only 3 entries, and a save folder that does not
// exist leaves every entry as it was.
TEST_F(FileFoldersTest, SavedGameTitlesSurviveMissingFolderAndShortList) {
    File::upsertSaveDataFolder((dir_ / "saves").string());
    dir_.write("saves/09.cxg", saveHeader(1, 1, "nine", 31));
    std::vector<std::string> few(3, "-");
    File::getGameSavedNames(few);
    EXPECT_EQ(few, std::vector<std::string>(3, "-"));

    // Replaces all folders at once, with the only one set pointing at a missing folder.
    File::setFolders({{}, {}, dir_ / "absent", {}, std::nullopt});
    std::vector<std::string> titles(10, "-");
    File::getGameSavedNames(titles);
    EXPECT_EQ(titles, std::vector<std::string>(10, "-"));
}

// The signature is count:total bytes:newest write time in seconds. Three top-level files of 100,
// 200 and 300 bytes, the newest written at 1700000000, give "3:600:1700000000". The file in sub is
// not counted, and a missing folder, an empty folder or a file path all give "".
TEST_F(FileFoldersTest, DataSignatureCountsFilesOnly) {
    EXPECT_EQ(File::computeDataSignature(dir_ / "missing"), "");
    fs::create_directories(dir_ / "d" / "sub");
    EXPECT_EQ(File::computeDataSignature(dir_ / "d"), "");
    dir_.write("d/sub/inner", std::vector<uint8_t>(50));
    dir_.write("d/a", std::vector<uint8_t>(100));
    dir_.write("d/b", std::vector<uint8_t>(200));
    dir_.write("d/c", std::vector<uint8_t>(300));
    // from_sys turns the system-clock instant, 1700000000 seconds after the Unix epoch, into the
    // file clock that last_write_time uses.
    const auto when = std::chrono::file_clock::from_sys(
        std::chrono::sys_seconds(std::chrono::seconds(1700000000)));
    for (const char *name : {"a", "b"}) {
        fs::last_write_time(dir_ / "d" / name, when - std::chrono::hours(1));
    }
    fs::last_write_time(dir_ / "d" / "c", when);
    EXPECT_EQ(File::computeDataSignature(dir_ / "d"), "3:600:1700000000");
    EXPECT_EQ(File::computeDataSignature(dir_ / "d" / "a"), "");
}

// When set empty, the original folder takes the engine data folder of that moment and keeps it
// after the engine folder changes. getOriginalDataFullPath upper- or lower-cases the whole name by
// its flag, and addMissingSlash adds a slash only when one is missing.
TEST_F(FileFoldersTest, OriginalFolderPathsAndCase) {
    File::setCorvexDataFolder("/engine/data");
    File::setOriginalDataFolder("");
    EXPECT_EQ(File::getOriginalDataFolder(), "/engine/data");
    File::setCorvexDataFolder("/other");
    EXPECT_EQ(File::getOriginalDataFolder(), "/engine/data");

    File::setOriginalDataFolder("/kal");
    EXPECT_EQ(File::getOriginalDataFullPath("Hspr-0.Dat", true), "/kal/HSPR-0.DAT");
    EXPECT_EQ(File::getOriginalDataFullPath("Hspr-0.Dat", false), "/kal/hspr-0.dat");
    EXPECT_EQ(File::getCorvexDataFullPath("ref/weapons.dat"), "/other/ref/weapons.dat");

    std::string text = "a";
    File::addMissingSlash(text);
    File::addMissingSlash(text);
    EXPECT_EQ(text, "a/");
}

// With the override cleared, the real executable folder is used, and it must hold the test_utils
// program.
TEST_F(FileFoldersTest, ExecutableDirectoryIsThisTestProgramsFolder) {
    File::overrideExecutableDirectory(std::nullopt);
    const fs::path exe = File::getExecutableDirectory();
    EXPECT_TRUE(fs::exists(exe / "test_utils")) << exe;
}

// The engine data folder search, each case in a fresh tree.
struct SearchCase {
    const char *name;
    std::vector<const char *> folders; // created under the tree
    std::vector<const char *> files;   // created under the tree
    const char *exe;                   // executable folder, relative to the tree
    const char *cwd;                   // working folder, relative to the tree
    const char *expected;              // relative to the tree
};

// Winners by case: a bundle's Resources/data beats cwd data holding ref/characters.dat; that cwd
// data beats data beside the executable; data beside the bundle beats cwd without data; data
// beside the executable beats cwd data without characters. With nothing found the result is data
// beside the executable.
TEST_F(FileFoldersTest, EngineDataFolderSearchOrder) {
    const SearchCase cases[] = {
        {"bundle resources win over cwd data",
         {"App.app/Contents/MacOS", "App.app/Contents/Resources/data", "w"},
         {"w/data/ref/characters.dat"},
         "App.app/Contents/MacOS",
         "w",
         "App.app/Contents/MacOS/../Resources/data"},
        {"cwd data with characters",
         {"bin/data", "w"},
         {"w/data/ref/characters.dat"},
         "bin",
         "w",
         "w/data"},
        {"beside the bundle",
         {"App.app/Contents/MacOS", "w"},
         {"data/ref/characters.dat"},
         "App.app/Contents/MacOS",
         "w",
         "data"},
        {"beside the executable (build/bin/data)",
         {"build/bin/data", "w/data"},
         {},
         "build/bin",
         "w",
         "build/bin/data"},
        {"cwd data without characters", {"build/bin", "w/data"}, {}, "build/bin", "w", "w/data"},
        {"nothing found", {"build/bin", "w"}, {}, "build/bin", "w", "build/bin/data"},
    };
    for (const SearchCase &c : cases) {
        SCOPED_TRACE(c.name);
        cx_test::TempDir tree("search");
        for (const char *folder : c.folders) {
            fs::create_directories(tree / folder);
        }
        for (const char *file : c.files) {
            tree.write(file, "x");
        }
        fs::current_path(tree / c.cwd);
        // Overriding the executable folder lets each tree pose as a bundle or build layout.
        File::overrideExecutableDirectory(tree / c.exe);
        // Emptying the engine folder makes getCorvexDataFolder run the search again.
        File::setCorvexDataFolder("");
        // Both sides are made canonical, so the MacOS/../Resources/data spelling or a relative
        // result still compares equal.
        EXPECT_EQ(fs::weakly_canonical(File::getCorvexDataFolder()),
                  fs::weakly_canonical(tree / c.expected));
        // The working folder is put back before the tree of this case goes out of scope.
        fs::current_path(savedCwd_);
    }
}

} // namespace
