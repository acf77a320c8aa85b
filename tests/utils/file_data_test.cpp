/*
 * Tests how File finds, reads and unpacks original data files: the candidate names tried for one
 * request, the zero byte added after raw content, unpacking of rnc-packed files, the error text
 * left for damaged ones, detection of the expansion data set, and the structural check of a whole
 * data set. SetUp saves File's folder settings and the shared last-error text, and TearDown puts
 * them back, so each test may change both freely. Loaded and the two load helpers wrap the raw
 * pointer and the length that the loaders return. Files are written into temporary folders made
 * for each test or case.
 */
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/byte_writer.h"
#include "support/log_capture.h"
#include "support/synthetic_dataset.h"
#include "support/temp_dir.h"
#include "utils/error.h"
#include "utils/file.h"
#include "utils/rnc.h"

namespace fs = std::filesystem;
using cx_utl::File;

namespace {

// Owns a buffer returned by a loader, together with the length the loader wrote back. text() gives
// the bytes as a string, or an empty string when the loader returned null.
struct Loaded {
    std::unique_ptr<uint8_t[]> data;
    size_t length = 0;
    std::string text() const {
        return data ? std::string(reinterpret_cast<const char *>(data.get()), length) : "";
    }
};

// Loads through loadFileFromDirToMem, the candidate-name search without unpacking checks.
Loaded loadRaw(const fs::path &dir, const std::string &name) {
    Loaded l;
    // The length is seeded with 12345 so a test can see that a failed load reset it to zero rather
    // than leaving it untouched.
    l.length = 12345;
    l.data.reset(File::loadFileFromDirToMem(dir, name, l.length));
    return l;
}

// Same as loadRaw but through loadOriginalFileFromDir, the path the tests use for unpacking, the
// trailing zero byte and the error text.
Loaded load(const fs::path &dir, const std::string &name) {
    Loaded l;
    l.length = 12345;
    l.data.reset(File::loadOriginalFileFromDir(dir, name, l.length));
    return l;
}

// Packs content with the given rnc method. A non-zero result from pack fails the calling test
// through EXPECT_EQ, but whatever was written to out is still returned.
std::vector<uint8_t> packed(const std::vector<uint8_t> &content, int method = 1) {
    std::vector<uint8_t> out;
    EXPECT_EQ(rnc::pack(content.data(), content.size(), out, method), 0);
    return out;
}

// Builds n bytes from the cycle (i*7) mod 13, e.g. 0, 7, 1, 8, 2, so the content is neither
// constant nor random and packs to a non-trivial stream.
std::vector<uint8_t> pattern(size_t n) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) {
        v[i] = static_cast<uint8_t>((i * 7) % 13);
    }
    return v;
}

class FileDataTest : public ::testing::Test {
  protected:
    // File::folders() and Error::errorMsg_ are static state shared by all tests; saving them here
    // keeps one test's folder or error text from leaking into the next.
    void SetUp() override {
        saved_ = File::folders();
        savedError_ = cx_utl::Error::errorMsg_;
    }
    void TearDown() override {
        File::setFolders(saved_);
        cx_utl::Error::errorMsg_ = savedError_;
    }
    File::Folders saved_;
    std::string savedError_;
    // A temporary folder for this test's files, made with each fixture instance.
    cx_test::TempDir dir_{"data"};
};

TEST_F(FileDataTest, CandidateNamesInOrder) {
    struct Case {
        const char *label;
        std::vector<const char *> present; // files written, content = their name
        const char *request;
        const char *expected; // name of the file read, or null for none
    };
    const Case cases[] = {
        {"-d name first, upper case as its second try",
         {"HSPR-0-D.DAT", "hspr-0.dat"},
         "hspr-0.dat",
         "HSPR-0-D.DAT"},
        {"base name is the last candidate of a -d request",
         {"hspr-0.dat"},
         "HSPR-0-D.DAT",
         "hspr-0.dat"},
        {"upper-case file for a mixed-case request", {"MAP01.DAT"}, "Map01.Dat", "MAP01.DAT"},
        {"mixed-case file found as given", {"Map01.Dat"}, "Map01.Dat", "Map01.Dat"},
        {"lower case before upper case", {"col01.dat", "COL01.DAT"}, "Col01.dat", "col01.dat"},
        {"sound bank alternative", {"SOUND-D.TAB"}, "sound-0.tab", "SOUND-D.TAB"},
        {"nothing there", {"other.dat"}, "col01.dat", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // Each case gets its own folder, so files of earlier cases cannot answer later requests.
        cx_test::TempDir d("names");
        for (const char *name : c.present) {
            d.write(name, name);
        }
        Loaded l = loadRaw(d.path(), c.request);
        // With no match the loader returns null and sets the length to zero, overwriting the 12345
        // seed.
        if (c.expected == nullptr) {
            EXPECT_EQ(l.data, nullptr);
            EXPECT_EQ(l.length, 0u);
        } else {
            ASSERT_NE(l.data, nullptr);
            EXPECT_EQ(l.text(), c.expected);
        }
    }
}

// A folder that carries a data file's name counts as not found: no buffer, zero length, and the
// last-error text keeps the "before" marker.
TEST_F(FileDataTest, FolderUnderADataFileNameIsNotFound) {
    fs::create_directories(dir_ / "col01.dat");
    cx_utl::Error::errorMsg_ = "before";
    Loaded l = load(dir_.path(), "col01.dat");
    EXPECT_EQ(l.data, nullptr);
    EXPECT_EQ(l.length, 0u);
    EXPECT_EQ(cx_utl::Error::errorMsg_, "before");
    // The next candidate (upper case) is still tried.
    dir_.write("COL01.DAT", "ok");
    // The upper-case candidate is written only after the failed load, so this second load shows
    // that the search goes on past the folder.
    EXPECT_EQ(load(dir_.path(), "col01.dat").text(), "ok");
}

// Raw files come back with one extra zero byte after the content, and the length does not count
// it. Two bytes give length 2 with data[2] zero. An empty file still gives a non-null buffer
// holding just that byte.
TEST_F(FileDataTest, RawFilesEndWithAZeroByte) {
    dir_.write("two.dat", std::vector<uint8_t>{'R', 'N'});
    Loaded two = load(dir_.path(), "two.dat");
    ASSERT_NE(two.data, nullptr);
    EXPECT_EQ(two.length, 2u);
    EXPECT_EQ(two.data[2], 0);

    dir_.write("empty.dat", std::vector<uint8_t>{});
    Loaded empty = load(dir_.path(), "empty.dat");
    ASSERT_NE(empty.data, nullptr);
    EXPECT_EQ(empty.length, 0u);
    EXPECT_EQ(empty.data[0], 0);
}

// A method 1 pack comes back as the original 1000 bytes plus the zero byte. On failure the
// streamed message shows the loader's error text.
TEST_F(FileDataTest, PackedFilesAreUnpacked) {
    const std::vector<uint8_t> content = pattern(1000);
    dir_.write("packed.dat", packed(content));
    Loaded l = load(dir_.path(), "packed.dat");
    ASSERT_NE(l.data, nullptr) << cx_utl::Error::errorMsg_;
    EXPECT_EQ(l.length, 1000u);
    EXPECT_EQ(std::vector<uint8_t>(l.data.get(), l.data.get() + 1000), content);
    EXPECT_EQ(l.data[1000], 0);

    // Method 2 is handed over as it is.
    const std::vector<uint8_t> method2 = packed(content, 2);
    dir_.write("m2.dat", method2);
    // A method 2 pack is returned byte for byte, still packed, with the packed length.
    Loaded raw = load(dir_.path(), "m2.dat");
    ASSERT_NE(raw.data, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(raw.data.get(), raw.data.get() + raw.length), method2);
}

// Each damaged variant of a good method 1 pack must give null, zero length and an error text that
// starts with the case's message; rfind at position 0 is a prefix test.
TEST_F(FileDataTest, DamagedPackedFilesFailWithAReason) {
    const std::vector<uint8_t> good = packed(pattern(1000));
    struct Case {
        const char *label;
        std::vector<uint8_t> bytes;
        const char *error;
    };
    // Writes size into bytes 4 to 7, most significant byte first; these are the bytes that the
    // unpacked-size cases below alter.
    auto withUnpacked = [&](uint32_t size) {
        std::vector<uint8_t> b = good;
        b[4] = static_cast<uint8_t>(size >> 24);
        b[5] = static_cast<uint8_t>(size >> 16);
        b[6] = static_cast<uint8_t>(size >> 8);
        b[7] = static_cast<uint8_t>(size);
        return b;
    };
    // Dropping the last five bytes leaves a file shorter than its header promises.
    std::vector<uint8_t> truncated(good.begin(), good.end() - 5);
    std::vector<uint8_t> corrupt = good;
    // The first 18 bytes, including the size field at 4 to 7, stay as packed, and every later byte
    // is flipped with 0x5A. The failure must therefore come from unpacking the stream.
    for (size_t i = 18; i < corrupt.size(); ++i) {
        corrupt[i] ^= 0x5A;
    }
    const Case cases[] = {
        {"signature only", {'R', 'N', 'C', 1, 0, 0}, "Packed data truncated in file 'p.dat'"},
        {"shorter than its header says", truncated, "Packed data truncated in file 'p.dat'"},
        {"unpacked size zero", withUnpacked(0), "Read length is zero for file 'p.dat'"},
        {"unpacked size beyond any data set", withUnpacked(0xFFFFFFF0u),
         "Unpacked size too large for file 'p.dat'"},
        {"corrupt stream", corrupt, "Error loading file 'p.dat': "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        dir_.write("p.dat", c.bytes);
        // Cleared before each load so that the prefix check sees only this case's message.
        cx_utl::Error::errorMsg_.clear();
        Loaded l = load(dir_.path(), "p.dat");
        EXPECT_EQ(l.data, nullptr);
        EXPECT_EQ(l.length, 0u);
        EXPECT_EQ(cx_utl::Error::errorMsg_.rfind(c.error, 0), 0u) << cx_utl::Error::errorMsg_;
    }
}

// With the data folder set, loadOriginalFile finds hpal01.dat under its upper-case name.
TEST_F(FileDataTest, OriginalFileUsesTheDataSetFolder) {
    dir_.write("HPAL01.DAT", "pal");
    File::setOriginalDataFolder(dir_.path().string());
    size_t length = 0;
    std::unique_ptr<uint8_t[]> data(File::loadOriginalFile("hpal01.dat", length));
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(length, 3u);

    // For a missing file loadOriginalFileToMem returns null and leaves an error naming the file
    // and the data folder.
    data.reset(File::loadOriginalFileToMem("missing.dat", length));
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(cx_utl::Error::errorMsg_,
              "Couldn't open file 'missing.dat' in path " + dir_.path().string());

    dir_.write("HELE-0.TXT", "# elements\n");
    // openOriginalFile follows the same candidate names and returns a FILE* that the caller must
    // close, or null when no candidate exists.
    std::FILE *f = File::openOriginalFile("hele-0.txt");
    ASSERT_NE(f, nullptr);
    char line[32] = {};
    EXPECT_NE(std::fgets(line, sizeof(line), f), nullptr);
    EXPECT_STREQ(line, "# elements\n");
    std::fclose(f);
    EXPECT_EQ(File::openOriginalFile("absent.txt"), nullptr);
}

// A menu sprite file of 100000 bytes counts and one of 99999 does not; the expansion sound bank
// and menu table count at any size and in any letter case. An ordinary sprite file of any size
// does not count.
TEST_F(FileDataTest, CaldrithDetection) {
    struct Case {
        const char *label;
        const char *name;
        size_t size;
        bool expected;
    };
    const Case cases[] = {
        {"large menu sprites", "MSPR-0.DAT", 100000, true},
        {"small menu sprites", "MSPR-0.DAT", 99999, false},
        {"expansion sound bank", "Sound-D.DAT", 1, true},
        {"expansion menu table", "mspr-0-d.tab", 1, true},
        {"ordinary file", "hspr-0.dat", 200000, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        cx_test::TempDir d("caldrith");
        d.write(c.name, std::vector<uint8_t>(c.size));
        EXPECT_EQ(File::hasCaldrithData(d.path()), c.expected);
    }
    // A folder named like the sound bank does not count, and neither does a folder that is
    // missing.
    cx_test::TempDir d("caldrith");
    fs::create_directories(d / "sound-d.dat");
    EXPECT_FALSE(File::hasCaldrithData(d.path()));
    EXPECT_FALSE(File::hasCaldrithData(d / "missing"));
    d.write("sound-d.dat/x", "x");
    File::setOriginalDataFolder((d / "sound-d.dat").string());
    // An empty path means the original data folder set in File, here the sound-d.dat folder, which
    // counts only once writeCaldrithMarker has written its marker there.
    EXPECT_FALSE(File::hasCaldrithData(""));
    cx_test::writeCaldrithMarker(d / "sound-d.dat");
    EXPECT_TRUE(File::hasCaldrithData(""));
}

// On an intact synthetic data set the check returns true, prints one INFO line naming the folder
// and leaves the error string untouched.
TEST_F(FileDataTest, StructuralCheckPassesOnASmallDataSet) {
    cx_test::LogCapture log;
    cx_test::writeSyntheticDataSet(dir_.path());
    std::string error = "unchanged";
    // CaptureStdout must start before the call, and GetCapturedStdout then reads and ends the
    // capture once.
    testing::internal::CaptureStdout();
    EXPECT_TRUE(File::verifyOriginalData(dir_.path(), &error));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "INFO : Kallorine original data structural verification passed for directory: " +
                  dir_.path().string() + "\n");
    EXPECT_EQ(error, "unchanged");
}

// Each case writes a complete synthetic data set, damages one part, and expects false, an error
// that starts with the case's message, and exactly one printed line: "ERROR: " plus that error.
TEST_F(FileDataTest, StructuralCheckStopsAtTheFirstFault) {
    struct Case {
        const char *label;
        void (*damage)(const fs::path &);
        std::string message;
    };
    const Case cases[] = {
        {"short tiles",
         [](const fs::path &d) {
             cx_test::writeBytes(d / "hblk01.dat", std::vector<uint8_t>(100));
         },
         "Missing or invalid tile graphics: hblk01.dat"},
        {"subtile past the end",
         [](const fs::path &d) {
             std::vector<uint8_t> t = cx_test::syntheticTiles();
             // Points the first four-byte offset at 100 bytes before the end of the tile file,
             // which the check must report as out of bounds.
             const uint32_t off = static_cast<uint32_t>(t.size() - 100);
             for (int i = 0; i < 4; ++i) {
                 // Little-endian: byte i takes bits 8i to 8i+7, so an offset of 0x00001A2C is
                 // written as 2C 1A 00 00.
                 t[i] = static_cast<uint8_t>(off >> (8 * i));
             }
             cx_test::writeBytes(d / "hblk01.dat", t);
         },
         "Tile subtile offset out of bounds in hblk01.dat"},
        {"no subtile",
         [](const fs::path &d) {
             cx_test::writeBytes(d / "hblk01.dat", std::vector<uint8_t>(6144 + 320));
         },
         "Tile graphics hblk01.dat has no valid subtiles"},
        {"missing palette 4", [](const fs::path &d) { fs::remove(d / "hpal04.dat"); },
         "Missing or invalid palette file: hpal04.dat"},
        {"sprite table of odd size",
         [](const fs::path &d) {
             cx_test::writeBytes(d / "hspr-0.tab", std::vector<uint8_t>(301));
         },
         "Missing or invalid gameplay sprites: hspr-0.dat / hspr-0.tab"},
        {"sprite past the data",
         [](const fs::path &d) {
             auto entries = cx_test::syntheticGameSpriteEntries();
             // An offset of 2^30 lies far beyond the sprite data.
             entries.back().offset = 1u << 30;
             cx_test::writeBytes(d / "hspr-0.tab", cx_test::spriteTable(entries));
         },
         "Gameplay sprite offset out of bounds in hspr-0.dat"},
        {"no level file",
         [](const fs::path &d) {
             fs::remove(d / "game01.dat");
             fs::remove(d / "game20.dat");
         },
         "No mission level files (game*.dat) found in: "},
        {"level names a missing map",
         [](const fs::path &d) {
             // The level file is rewritten to name map 7, which the synthetic set does not supply.
             cx_test::writeBytes(d / "game01.dat", cx_test::syntheticLevelFile(7));
         },
         "Mission game01.dat references missing map file: map07.dat"},
        {"map too wide",
         [](const fs::path &d) {
             cx_test::writeBytes(d / "map01.dat", cx_test::syntheticMapFile(513, 1, 1));
         },
         "Invalid map grid dimensions in: map01.dat"},
        {"map column table cut",
         [](const fs::path &d) {
             std::vector<uint8_t> m = cx_test::syntheticMapFile(4, 4, 1);
             // Leaves 75 bytes, one short of the 76 that 12 + 4*4*4 adds up to, so the column
             // table ends early.
             m.resize(12 + 4 * 4 * 4 - 1);
             cx_test::writeBytes(d / "map01.dat", m);
         },
         "Map tile index column table truncated in: map01.dat"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        cx_test::TempDir d("verify");
        cx_test::writeSyntheticDataSet(d.path());
        c.damage(d.path());
        std::string error;
        testing::internal::CaptureStdout();
        EXPECT_FALSE(File::verifyOriginalData(d.path(), &error));
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(error.rfind(c.message, 0), 0u) << error;
        // The printed line must match the returned error exactly.
        EXPECT_EQ(out, "ERROR: " + error + "\n");
    }
}

// For a folder that does not exist testOriginalData returns false and prints an ERROR line with
// the check's reason. find is used because the line ends with the folder path.
TEST_F(FileDataTest, TestOriginalDataReportsTheCheck) {
    File::setOriginalDataFolder((dir_ / "none").string());
    testing::internal::CaptureStdout();
    EXPECT_FALSE(File::testOriginalData());
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("ERROR: Original Kallorine data verification failed: Data directory does "
                       "not exist or is not a directory: "),
              std::string::npos);
}

} // namespace
