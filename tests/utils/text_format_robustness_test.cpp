// The settings file, "key = value" files and saved-game headers are read from
// the user's disk: damaged copies of valid files must read (or be refused)
// without leaving their buffers, which the sanitizer build checks.

#include <cstdint>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/byte_writer.h"
#include "support/temp_dir.h"
#include "utils/config_file.h"
#include "utils/corvex_config.h"
#include "utils/file.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// One damaged copy of a text: characters replaced (often by the format's own
// signs), lines cut or doubled, the text cut short or run on without a newline.
std::string damage(std::mt19937 &rng, std::string text) {
    // Signs the settings, "key = value" and comment syntaxes give meaning to, plus NUL, 0xFF
    // (never valid in UTF-8) and 0xC3 (a UTF-8 lead byte with no continuation byte).
    static constexpr char kSigns[] = {'[',  ']',  '=', '#',  ';',    '\\',  '\n',
                                      '\r', '\t', ' ', '\0', '\xFF', '\xC3'};
    // Gives a random index below n, or 0 when n is 0, so that rng() % 0 is never computed on an
    // empty text.
    auto below = [&rng](size_t n) { return n == 0 ? size_t{0} : rng() % n; };
    // Each copy gets one of five kinds of damage, chosen with equal weight.
    switch (rng() % 5) {
    case 0:
        // Replaces 1 to 8 characters, each half the time with a format sign and otherwise with an
        // arbitrary byte. The loop stops at once on an empty text.
        for (size_t i = 1 + below(8); i > 0 && !text.empty(); --i) {
            text[below(text.size())] =
                rng() % 2 ? kSigns[below(sizeof(kSigns))] : static_cast<char>(rng());
        }
        break;
    case 1:
        // Keeps a prefix of any length from 0 up to the whole text, so an empty file can occur.
        text.resize(below(text.size() + 1));
        break;
    case 2: {
        // Copies up to 79 characters from a random start to a random place. substr clamps the
        // count at the text's end, and both positions are 0 on an empty text, so both calls stay
        // in range.
        const size_t from = below(text.size());
        text.insert(below(text.size()), text.substr(from, below(80)));
        break;
    }
    case 3:
        // A very long line, and no newline at the end.
        text.append(1 + below(5000), rng() % 2 ? '=' : 'k');
        break;
    default:
        // Erases 1 to 4 spans of 1 to 6 characters each; erase clamps a span that runs past the
        // end.
        for (size_t i = 1 + below(4); i > 0 && !text.empty(); --i) {
            text.erase(below(text.size()), 1 + below(6));
        }
        break;
    }
    return text;
}

// Even the intact text holds edge cases: padded keys and values, a spaced section header, a value
// containing '=', a nameless section, a line with no key, an empty section and [Settings] opened
// twice.
const std::string kSettings = "# Corvexa Configuration\n"
                              "\n[Settings]\norigDataDir=/data/kallorine\nlanguage=4\n"
                              "sound_volume = 100 \nmusic_muted=false\nfullscreen=1\n"
                              "scale=1.5\n  [ Spaced ]  \nkey with spaces = v=w\n"
                              "; comment\n[]\n=no key\n[Empty]\n[Settings]\nlanguage=1\n";

// Round 0 loads the intact text and the other 399 rounds load damaged copies; every one of them
// must load.
TEST(TextFormatRobustnessTest, DamagedSettingsFilesLoadAndWriteBack) {
    cx_test::TempDir dir("fuzzconf");
    const fs::path path = dir / "corvex.conf";
    std::mt19937 rng(0xC0F5EEDu);
    for (int round = 0; round < 400; ++round) {
        const std::string text = round == 0 ? kSettings : damage(rng, kSettings);
        dir.write("corvex.conf", text);
        cx_utl::CorvexConfig conf;
        ASSERT_TRUE(conf.load(path));
        // The getters run only to exercise parsing, and their results are ignored because a
        // damaged value may be anything. The empty key is included.
        for (const char *key : {"origDataDir", "language", "sound_volume", "music_muted", "scale",
                                "fullscreen", ""}) {
            conf.getString("Settings", key, "-");
            conf.getInt("Settings", key, -1);
            conf.getUInt("Settings", key, 7);
            conf.getDouble("Settings", key, 0.5);
            conf.getBool("Settings", key, true);
        }
        // What is written settles: a second write gives the first one's text.
        // (A nameless "[]" section is written as a blank line and so joins the
        // section before it on the first write.)
        dir.write("again.conf", conf.toText());
        cx_utl::CorvexConfig again;
        ASSERT_TRUE(again.load(dir / "again.conf"));
        dir.write("third.conf", again.toText());
        cx_utl::CorvexConfig third;
        ASSERT_TRUE(third.load(dir / "third.conf"));
        // The second and third writes are compared, not the first and second, because the first
        // write may still change as the comment above says.
        ASSERT_EQ(third.toText(), again.toText());
    }
}

// Holds edge cases: a trailing comment, a value continued on an indented line, a blank line, the
// sentry key, an empty value, a blank key, a line with no delimiter and a last line with no
// newline.
const std::string kTable = "# reference table\nName = Kallorine  \nSpeed=12\n"
                           "Ratio = 0.75 # trailing comment\n"
                           "Long = first line\n  second line\n\nSentry = no\n"
                           "Empty =\n = blank key\nno delimiter here\nLast=1";

TEST(TextFormatRobustnessTest, DamagedKeyValueFilesReadAndWriteBack) {
    cx_test::TempDir dir("fuzzcfg");
    std::mt19937 rng(0xCF65EEDu);
    for (int round = 0; round < 500; ++round) {
        const std::string text = round == 0 ? kTable : damage(rng, kTable);
        std::istringstream in(text);
        ConfigFile table;
        in >> table;
        for (const char *key : {"Name", "Speed", "Ratio", "Long", "Empty", "Last", ""}) {
            table.valueAs<int>(key, 0);
            table.valueAs<double>(key, 0.0);
            table.valueAs<std::string>(key, "");
        }
        // The key count comes from reading the whole text; the file read below, which stops at the
        // sentry, must find no more keys.
        const size_t keys = table.contents().size();
        std::ostringstream out;
        out << table;
        // Removing two keys and writing again runs the writer over a table with entries gone.
        table.remove("Speed");
        table.remove("Long");
        out << table;

        // The file constructor, with a sentry that stops the reading.
        dir.write("table.txt", text);
        // Reads with '=' as the delimiter, '#' as the comment sign and "Sentry" as the key that
        // ends reading.
        ConfigFile fromFile((dir / "table.txt").string(), "=", "#", "Sentry");
        ASSERT_LE(fromFile.contents().size(), keys);
    }
}

// Builds a saved-game header: major and minor version bytes, a title field of `width` bytes, a
// 32-bit word, then 16 filler bytes.
Bytes saveFile(uint8_t major, uint8_t minor, const std::string &title, size_t width) {
    cx_test::ByteWriter w;
    w.u8(major).u8(minor).str(title, width).u32le(0x12345678).fill(16, 0xAB);
    return w.take();
}

TEST(TextFormatRobustnessTest, DamagedSavedGamesGiveTitlesOfTheirOwnBytes) {
    cx_test::TempDir dir("fuzzsaves");
    // The folders are saved so the save folder can be set back after being pointed at the
    // temporary directory.
    const auto saved = cx_utl::File::folders();
    cx_utl::File::upsertSaveDataFolder((dir / "saves").string());
    fs::create_directories(dir / "saves");
    // The seeds cover title fields of 25 and 31 bytes, versions 1.0, 1.2 and 2.0, and an empty
    // title.
    const Bytes seeds[] = {saveFile(1, 0, "old layout", 25),
                           saveFile(1, 2, "a title of thirty-one bytes max", 31),
                           saveFile(2, 0, "", 31)};
    std::mt19937 rng(0x5A7E5EEDu);
    for (int round = 0; round < 300; ++round) {
        Bytes file = seeds[rng() % std::size(seeds)];
        // Each round either cuts the file, overwrites four bytes, or sets both version bytes to
        // 0..2 so that the version and the title layout can disagree.
        switch (rng() % 3) {
        case 0:
            file.resize(rng() % (file.size() + 1));
            break;
        case 1:
            for (int i = 0; i < 4; ++i) {
                file[rng() % file.size()] = static_cast<uint8_t>(rng());
            }
            break;
        default:
            file[0] = static_cast<uint8_t>(rng() % 3);
            file[1] = static_cast<uint8_t>(rng() % 3);
            break;
        }
        // Only ten names are used, so the folder never holds more than ten saves, and later rounds
        // overwrite earlier files.
        const std::string name = std::to_string(round % 10) + ".cxg";
        dir.write("saves/" + name, file);
        std::vector<std::string> titles(10, "-");
        cx_utl::File::getGameSavedNames(titles);
        for (const std::string &title : titles) {
            // Whatever the bytes say, a title stays within 31 bytes.
            ASSERT_LE(title.size(), 31u);
        }
    }
    cx_utl::File::setFolders(saved);
}

TEST(TextFormatRobustnessTest, SavedGameHeadersCutAtEveryLengthGiveShortTitles) {
    cx_test::TempDir dir("fuzzcut");
    const Bytes seed = saveFile(1, 1, "a title of thirty-one bytes max", 31);
    // Tries every prefix length, from 0 up to the whole header.
    for (size_t len = 0; len <= seed.size(); ++len) {
        const fs::path path = dir.write("3.cxg", Bytes(seed.begin(), seed.begin() + len));
        std::vector<std::string> titles(10, "-");
        cx_utl::File::addSaveFilenameAtIndex(path, titles);
        // The title comes after the two version bytes, so a file of len bytes can give at most len
        // - 2. For example, len 2 must yield an empty title. Below 2 bytes, only the 31-byte cap
        // is checked.
        ASSERT_LE(titles[3].size(), len < 2 ? 31u : len - 2) << len;
    }
}

} // namespace
