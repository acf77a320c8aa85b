/*
 * Tests CorvexConfig, an INI-style settings store with sections: how lines and headers are read,
 * which duplicate section answers lookups, typed getters and setters, and round trips of unnamed
 * sections and of values holding line breaks. It also tests how save writes through a temporary
 * file, a rename and disk flushes, falling back to a direct write when the rename fails. Failed
 * saves and loads must leave no stray files, and a failed load leaves the store empty.
 */
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "support/sync_recorder.h"
#include "support/temp_dir.h"
#include "utils/corvex_config.h"

namespace fs = std::filesystem;
using cx_utl::CorvexConfig;

namespace {

// Each call overwrites the same corvex.conf in the given folder. A failed load fails the current
// test, but the store is still returned.
CorvexConfig loaded(const cx_test::TempDir &dir, const std::string &text) {
    auto path = dir.write("corvex.conf", text);
    CorvexConfig conf;
    EXPECT_TRUE(conf.load(path));
    return conf;
}

TEST(CorvexConfigTest, ReadsSectionsAndWritesThemBack) {
    cx_test::TempDir dir("conf");
    // Both "#" and ";" comment lines are dropped, and keys before any header fall into a first
    // section with the empty name. toText writes a fixed heading and a blank line before each
    // section.
    CorvexConfig conf = loaded(dir, "# comment\n; other\na=1\n\n[Game]\nb=2\n");
    ASSERT_EQ(conf.sections().size(), 2u);
    EXPECT_EQ(conf.sections()[0].name, "");
    EXPECT_EQ(conf.getString("", "a", "-"), "1");
    EXPECT_EQ(conf.getString("Game", "b", "-"), "2");
    EXPECT_EQ(conf.toText(), "# Corvexa Configuration\n\na=1\n\n[Game]\nb=2\n");

    const fs::path out = dir / "sub" / "saved.conf";
    EXPECT_TRUE(conf.save(out));
    EXPECT_EQ(cx_test::readText(out), conf.toText());
    // Only the settings file is left: no temporary file.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "sub"), fs::directory_iterator()), 1);
}

TEST(CorvexConfigTest, LineForms) {
    cx_test::TempDir dir("conf");
    // Keys and values are trimmed, and a line starting with "=" has an empty key and is dropped.
    // Neither "[Game" nor "[Game]=1" opens a section: the latter is a key named "[Game]". "[ Paths
    // ]" trims to Paths, and only the first "=" splits "p=a=b".
    CorvexConfig conf = loaded(dir, "  key =  some value  \n=x\nempty=\n[Game\n[Game]=1\n"
                                    "[ Paths ]\np=a=b\n[ ]\nz=1\n");
    EXPECT_EQ(conf.getString("", "key", "-"), "some value");
    EXPECT_EQ(conf.getString("", "empty", "-"), "");
    EXPECT_EQ(conf.getString("", "[Game]", "-"), "1");
    EXPECT_FALSE(conf.hasKey("", ""));
    EXPECT_FALSE(conf.hasSection("Game"));
    EXPECT_EQ(conf.getString("Paths", "p", "-"), "a=b");
    // "[ ]" starts a second section with the empty name; lookups use the first.
    ASSERT_EQ(conf.sections().size(), 3u);
    EXPECT_FALSE(conf.hasKey("", "z"));
}

TEST(CorvexConfigTest, FirstSectionOfANameWins) {
    cx_test::TempDir dir("conf");
    // Repeated keys and sections keep their order. Lookups use the first A section and its first
    // k. setString changes that k, adds new keys at the end of that section and adds new sections
    // at the end.
    CorvexConfig conf = loaded(dir, "[A]\nk=1\nk=9\n[A]\nk=2\nonly=3\n[B]\n");
    EXPECT_EQ(conf.getString("A", "k", "-"), "1");
    EXPECT_FALSE(conf.hasKey("A", "only"));
    EXPECT_TRUE(conf.hasSection("B"));
    conf.setString("A", "k", "5");
    conf.setString("A", "new", "6");
    conf.setString("C", "c", "7");
    EXPECT_EQ(conf.toText(), "# Corvexa Configuration\n\n[A]\nk=5\nk=9\nnew=6\n\n[A]\nk=2\n"
                             "only=3\n\n[B]\n\n[C]\nc=7\n");
    // removeKey drops both k entries of the first A section, leaving only new. The second A
    // section is untouched.
    conf.removeKey("A", "k");
    EXPECT_EQ(conf.getSectionEntries("A"), (CorvexConfig::Entries{{"new", "6"}}));
    conf.setSectionEntries("D", {{"d", "1"}});
    EXPECT_EQ(conf.getString("D", "d", "-"), "1");
}

TEST(CorvexConfigTest, TypedValues) {
    CorvexConfig conf;
    struct Case {
        const char *value;
        int asInt;
        unsigned int asUInt;
        double asDouble;
    };
    // Integer getters read a leading decimal number and ignore the rest. "99999999999" fails
    // getInt, but getUInt gives it mod 2^32 = 1215752191, and "-1" gives 4294967295. getDouble
    // accepts only finite decimal text, so nan, inf, hexadecimal and overflowing values return the
    // default.
    const Case cases[] = {
        {"12abc", 12, 12u, 12.0},
        {"abc", -1, 99u, -1.5},
        {"99999999999", -1, 1215752191u, 99999999999.0},
        {"-1", -1, 4294967295u, -1.0},
        {"", -1, 99u, -1.5},
        {" 2.5e1", 2, 2u, 25.0},
        {"-.5x", -1, 99u, -0.5},
        // Only finite decimal numbers: anything else is a missing value.
        {"nan", -1, 99u, -1.5},
        {"-NaN(1)", -1, 99u, -1.5},
        {"inf", -1, 99u, -1.5},
        {"-Infinity", -1, 99u, -1.5},
        {"0x10", 0, 0u, -1.5},
        {" 0X1p3", 0, 0u, -1.5},
        {"1e999", 1, 1u, -1.5},
        {".", -1, 99u, -1.5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        conf.setString("N", "v", c.value);
        EXPECT_EQ(conf.getInt("N", "v", -1), c.asInt);
        EXPECT_EQ(conf.getUInt("N", "v", 99u), c.asUInt);
        EXPECT_DOUBLE_EQ(conf.getDouble("N", "v", -1.5), c.asDouble);
    }
    EXPECT_EQ(conf.getInt("N", "missing", 4), 4);

    // Words are matched regardless of case. "enabled" is in neither list and, with default true,
    // reads as true.
    for (const char *yes : {"Yes", "ON", "true", "1"}) {
        conf.setString("B", "b", yes);
        EXPECT_TRUE(conf.getBool("B", "b", false)) << yes;
    }
    for (const char *no : {"Off", "no", "FALSE", "0"}) {
        conf.setString("B", "b", no);
        EXPECT_FALSE(conf.getBool("B", "b", true)) << no;
    }
    conf.setString("B", "b", "enabled");
    EXPECT_TRUE(conf.getBool("B", "b", true));

    // Doubles are written with six significant digits: 0.75 stays 0.75, 1.0 becomes "1" and
    // 1234567.0 becomes "1.23457e+06".
    conf.setDouble("D", "d", 0.75);
    EXPECT_EQ(conf.getString("D", "d", ""), "0.75");
    conf.setDouble("D", "d", 1.0);
    EXPECT_EQ(conf.getString("D", "d", ""), "1");
    conf.setDouble("D", "d", 1234567.0);
    EXPECT_EQ(conf.getString("D", "d", ""), "1.23457e+06");
    conf.setBool("D", "b", true);
    conf.setInt("D", "i", -3);
    conf.setUInt("D", "u", 4000000000u);
    EXPECT_EQ(conf.getString("D", "b", ""), "true");
    EXPECT_EQ(conf.getString("D", "i", ""), "-3");
    EXPECT_EQ(conf.getString("D", "u", ""), "4000000000");
}

// A section read from "[]" keeps its header, so its keys stay its own.
TEST(CorvexConfigTest, UnnamedSectionAfterOthersKeepsItsHeader) {
    // A "[]" header after other sections survives two save and load rounds, so c stays in its own
    // third section instead of joining Paths.
    cx_test::TempDir dir("conf");
    CorvexConfig conf = loaded(dir, "a=1\n[Paths]\nb=2\n[]\nc=3\n");
    ASSERT_EQ(conf.sections().size(), 3u);
    EXPECT_EQ(conf.toText(), "# Corvexa Configuration\n\na=1\n\n[Paths]\nb=2\n\n[]\nc=3\n");
    for (int rewrite = 0; rewrite < 2; ++rewrite) {
        ASSERT_TRUE(conf.save(dir / "corvex.conf"));
        ASSERT_TRUE(conf.load(dir / "corvex.conf"));
    }
    ASSERT_EQ(conf.sections().size(), 3u);
    EXPECT_FALSE(conf.hasKey("Paths", "c"));
    EXPECT_EQ(conf.sections()[2].entries, (CorvexConfig::Entries{{"c", "3"}}));

    // A file that starts with "[]" has nothing before it to join.
    CorvexConfig leading = loaded(dir, "[]\nz=1\n[Game]\ny=2\n");
    // A leading "[]" merges into the unnamed first section, and its header is not written.
    EXPECT_EQ(leading.toText(), "# Corvexa Configuration\n\nz=1\n\n[Game]\ny=2\n");
}

TEST(CorvexConfigTest, LineBreakInAValueCannotForgeASetting) {
    cx_test::TempDir dir("conf");
    CorvexConfig conf;
    // The value holds \n and \r\n. After saving and reloading, the store has only two sections,
    // one key under Paths, and Game's language is still english.
    conf.setString("Paths", "data", "/games/k\ntest=true\r\n[Game]\nlanguage=evil");
    conf.setString("Game", "language", "english");
    ASSERT_TRUE(conf.save(dir / "corvex.conf"));

    CorvexConfig back;
    ASSERT_TRUE(back.load(dir / "corvex.conf"));
    EXPECT_FALSE(back.hasKey("Paths", "test"));
    EXPECT_EQ(back.getString("Game", "language", ""), "english");
    ASSERT_EQ(back.sections().size(), 2u);
    EXPECT_EQ(back.getSectionEntries("Paths").size(), 1u);
}

TEST(CorvexConfigTest, SaveGoesThroughATemporaryFileAndRename) {
    cx_test::TempDir dir("conf");
    const fs::path path = dir / "corvex.conf";
    dir.write("corvex.conf", "[Old]\nx=1\n");
    // A temporary file left by an interrupted save of this thread is replaced.
    fs::path temporary = path;
    // The temporary name is the target path plus ".tmp." and the hash of the calling thread's id.
    // A stale file with that name is overwritten and is gone after the save.
    temporary += ".tmp." + std::to_string(std::hash<std::thread::id>{}(std::this_thread::get_id()));
    dir.write(temporary.filename().string(), "half writ");

    CorvexConfig conf;
    conf.setString("New", "y", "2");
    ASSERT_TRUE(conf.save(path));
    EXPECT_EQ(cx_test::readText(path), "# Corvexa Configuration\n\n[New]\ny=2\n");
    EXPECT_FALSE(fs::exists(temporary));
}

// Where the rename cannot replace the file, the text is written over it.
TEST(CorvexConfigTest, FailedRenameFallsBackToADirectWrite) {
    // renames is static so the lambda can record calls without a capture.
    static std::vector<std::pair<fs::path, fs::path>> renames;
    const cx_utl::RenameFunction failing = [](const fs::path &from, const fs::path &to,
                                              std::error_code &ec) {
        renames.emplace_back(from, to);
        ec = std::make_error_code(std::errc::device_or_resource_busy);
    };
    struct Case {
        const char *label;
        bool pathIsFolder;
        bool saved;
    };
    // A folder at the target path makes the direct write fail too. In both cases there is exactly
    // one rename attempt, from a file in the same folder to the target, and the temporary file is
    // removed.
    const Case cases[] = {
        {"direct write succeeds", false, true},
        {"direct write fails too", true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        cx_test::TempDir dir("conf");
        const fs::path path = dir / "corvex.conf";
        if (c.pathIsFolder) {
            fs::create_directories(path);
        } else {
            // The old text is longer than the new one, so the direct write must truncate the file
            // for the exact comparison below to hold.
            dir.write("corvex.conf", "[Old]\nx=1\nand a longer tail\n");
        }
        renames.clear();
        EXPECT_EQ(cx_utl::writeFileReplacing(path, "[New]\ny=2\n", failing), c.saved);
        ASSERT_EQ(renames.size(), 1u);
        EXPECT_EQ(renames[0].second, path);
        EXPECT_EQ(renames[0].first.parent_path(), path.parent_path());
        // The temporary file is gone either way.
        EXPECT_FALSE(fs::exists(renames[0].first));
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
        if (c.saved) {
            EXPECT_EQ(cx_test::readText(path), "[New]\ny=2\n");
        }
    }
}

// The new text reaches the disk before it takes the file's name, and the
// folder's entry after, so a power cut leaves the old settings or the new.
TEST(CorvexConfigTest, SavedSettingsAreOnTheDiskBeforeAndAfterTheRename) {
    if (!cx_test::SyncRecorder::supported()) {
        GTEST_SKIP() << "flushes cannot be told apart here";
    }
    cx_test::TempDir dir("conf");
    const fs::path path = dir / "corvex.conf";
    CorvexConfig conf;
    conf.setString("A", "k", "v");
    cx_test::SyncRecorder recorder(path);
    ASSERT_TRUE(conf.save(path));
    // file starts past the end of the list. The loop keeps the last flush of a corvex.conf.tmp
    // file in the folder's canonical path.
    size_t file = recorder.syncs().size();
    for (size_t i = 0; i < recorder.syncs().size(); ++i) {
        if (recorder.syncs()[i].path.parent_path() == fs::canonical(dir.path()) &&
            recorder.syncs()[i].path.filename().string().rfind("corvex.conf.tmp", 0) == 0) {
            file = i;
        }
    }
    ASSERT_LT(file, recorder.syncs().size()) << "the written file is flushed";
    EXPECT_FALSE(recorder.syncs()[file].watchedExisted) << "before the rename";
    // find looks for a flush of the folder after the file's flush. watchedExisted tells whether
    // corvex.conf existed at the moment of that flush.
    const size_t folder = recorder.find(dir.path(), file);
    ASSERT_LT(folder, recorder.syncs().size()) << "the folder is flushed after the file";
    EXPECT_TRUE(recorder.syncs()[folder].watchedExisted) << "after the rename";
}

TEST(CorvexConfigTest, FailuresLeaveNothingBehind) {
    cx_test::TempDir dir("conf");
    CorvexConfig conf;
    conf.setString("A", "k", "v");
    // An empty path fails. A file named blocker standing where the folder should be makes the save
    // fail, with only blocker left in the folder.
    EXPECT_FALSE(conf.save(""));
    // The folder cannot be made: a file stands where it should be.
    dir.write("blocker", "x");
    EXPECT_FALSE(conf.save(dir / "blocker" / "corvex.conf"));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);

    // A failed load empties the store, which shows even after the earlier setString. An empty path
    // and a folder path fail as well.
    EXPECT_FALSE(conf.load(dir / "missing.conf"));
    EXPECT_TRUE(conf.sections().empty());
    EXPECT_FALSE(conf.load(""));
    EXPECT_FALSE(conf.load(dir.path()));
}

} // namespace
