/*
 * Exercises ConfigFile's parsing of "key = value" text: trimming, comments, repeated keys, values
 * running over following lines, file line numbers of keys and stray lines, the sentry that stops
 * reading, typed lookups and conversions, missing files and key removal. Each test writes its text
 * into a temporary folder and parses it through one helper.
 */
#include <filesystem>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "support/temp_dir.h"
#include "utils/config_file.h"

namespace {

// The folder is removed when the helper returns, so the ConfigFile must already hold everything it
// read. The delimiter "=" and the comment sign "#" are fixed, and the sentry is optional.
ConfigFile parse(const std::string &text, const std::string &sentry = "") {
    cx_test::TempDir dir("conf");
    auto path = dir.write("t.dat", text);
    return ConfigFile(path.string(), "=", "#", sentry);
}

TEST(ConfigFileTest, KeysValuesAndComments) {
    // Four keys result: speed, a, the empty key and x. The commented line, the line without a
    // delimiter and the repeated x add none.
    ConfigFile cf = parse("  speed = 12  # fast\n"
                          "a = b = c\n"
                          "= 5\n"
                          "# a = 1\n"
                          "no delimiter here\n"
                          "x = 1\n"
                          "x = 2\r\n");
    EXPECT_EQ(cf.valueAs<std::string>("speed"), "12");
    EXPECT_EQ(cf.valueAs<int>("speed"), 12);
    // Only the first "=" splits the line, so later ones stay in the value.
    EXPECT_EQ(cf.valueAs<std::string>("a"), "b = c");
    EXPECT_EQ(cf.valueAs<std::string>(""), "5");
    EXPECT_FALSE(cf.keyExists("# a"));
    EXPECT_FALSE(cf.keyExists("Speed"));
    // The later x line replaces the earlier one, and its trailing \r is trimmed.
    EXPECT_EQ(cf.read<int>("x"), 2);
    EXPECT_EQ(cf.contents().size(), 4u);
}

TEST(ConfigFileTest, ValuesRunOverFollowingLines) {
    struct Case {
        const char *label;
        const char *text;
        const char *value;
    };
    // A line without a delimiter continues the previous value. A blank line, a comment at the
    // start of a line, a new key or a last line without a line end stops this, but an indented
    // comment is skipped without stopping it.
    const Case cases[] = {
        {"joined lines", "text = first\nsecond\nthird\n", "first\nsecond\nthird"},
        {"blank line ends the value", "text = first\n\nsecond\nthird\n", "first"},
        {"comment line ends the value", "text = first\n# note\nsecond\n", "first"},
        {"indented comment is passed over", "text = first\n  # note\nsecond\nthird\n",
         "first\nsecond\nthird"},
        {"next key ends the value", "text = first\nother = 2\n", "first"},
        {"last line without line end stands alone", "text = first\nsecond", "first"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        ConfigFile cf = parse(c.text);
        EXPECT_EQ(cf.valueAs<std::string>("text"), c.value);
    }
    // An inline comment on the following key is still cut from that key's value.
    EXPECT_EQ(parse("text = first\nother = 2 # two\n").valueAs<int>("other"), 2);
}

// A reader that warns about a key or a stray line must point at the line a
// person sees in an editor, whatever joined or ended values before it.
TEST(ConfigFileTest, KeysAndStrayLinesKeepTheirFileLineNumbers) {
    // Line numbers count every physical line, including joined, blank and comment lines. A
    // replaced key reports the line of its last definition, and an unknown key reports 0.
    ConfigFile cf = parse("# heading\n"             // 1
                          "text = first\n"          // 2
                          "second\n"                // 3, joined to text
                          "\n"                      // 4
                          "stray words\n"           // 5
                          "  # indented note\n"     // 6
                          "other = 2 # two\n"       // 7
                          "weapons = pistol,\n"     // 8
                          "  uzi\n"                 // 9, joined to weapons
                          "# note\n"                // 10
                          "again stray\n"           // 11
                          "other = 3\n"             // 12, replaces line 7
                          "last = x\n"              // 13
                          "tail without line end"); // 14
    EXPECT_EQ(cf.lineNumberOf("text"), 2u);
    EXPECT_EQ(cf.lineNumberOf("other"), 12u);
    EXPECT_EQ(cf.lineNumberOf("weapons"), 8u);
    EXPECT_EQ(cf.lineNumberOf("last"), 13u);
    EXPECT_EQ(cf.lineNumberOf("missing"), 0u);
    std::vector<std::pair<size_t, std::string>> stray;
    // Stray lines are those read neither as a key nor joined to a value. Comment lines, indented
    // or not, are not listed.
    for (const ConfigFile::NumberedLine &line : cf.unreadLines()) {
        stray.emplace_back(line.number, line.text);
    }
    EXPECT_EQ(stray, (std::vector<std::pair<size_t, std::string>>{
                         {5, "stray words"}, {11, "again stray"}, {14, "tail without line end"}}));
}

TEST(ConfigFileTest, SentryEndsTheReading) {
    // The sentry on the b line stops reading before b is stored, yet that line stays in lines().
    // Writing back adds the sentry on a line of its own.
    ConfigFile cf = parse("a = 1\nb = 2 END\nc = 3\n", "END");
    EXPECT_TRUE(cf.keyExists("a"));
    EXPECT_FALSE(cf.keyExists("b"));
    EXPECT_FALSE(cf.keyExists("c"));
    EXPECT_EQ(cf.lines().back(), "b = 2 END");
    std::ostringstream out;
    out << cf;
    EXPECT_EQ(out.str(), "a = 1\nb = 2 END\nEND\n");
}

TEST(ConfigFileTest, LookupsAndConversions) {
    ConfigFile cf = parse("n = 7\n");
    EXPECT_THROW(cf.valueAs<int>("m"), ConfigFile::key_not_found);
    try {
        cf.read<int>("missing");
        FAIL();
    } catch (const ConfigFile::key_not_found &e) {
        EXPECT_EQ(e.key, "missing");
    }
    // The form with a default returns the default only when the key is absent.
    EXPECT_EQ(cf.valueAs<int>("m", 9), 9);
    EXPECT_EQ(cf.valueAs<int>("n", 9), 7);

    // Conversions read a leading number and ignore the rest, and text with no number gives 0.
    // Values out of range give the type's maximum, and "-1" read as unsigned also gives
    // 4294967295.
    EXPECT_EQ(ConfigFile::string_as_T<int>(" 42abc"), 42);
    EXPECT_EQ(ConfigFile::string_as_T<int>("abc"), 0);
    EXPECT_EQ(ConfigFile::string_as_T<int>("-7"), -7);
    EXPECT_EQ(ConfigFile::string_as_T<int>("99999999999"), 2147483647);
    EXPECT_EQ(ConfigFile::string_as_T<unsigned int>("-1"), 4294967295u);
    EXPECT_EQ(ConfigFile::string_as_T<unsigned int>("99999999999"), 4294967295u);
    EXPECT_EQ(ConfigFile::string_as_T<double>("0.5"), 0.5);
    EXPECT_EQ(ConfigFile::string_as_T<double>("x"), 0.0);
}

TEST(ConfigFileTest, MissingFileOrFolderThrowsWithItsName) {
    cx_test::TempDir dir("conf");
    // A folder standing at the file's path must fail like a missing file, with the same exception
    // naming the path as it was given.
    std::filesystem::create_directories(dir / "ref" / "weapons.dat");
    for (const std::string &name :
         {std::string("/nonexistent/ref/weapons.dat"), (dir / "ref" / "weapons.dat").string()}) {
        SCOPED_TRACE(name);
        try {
            ConfigFile cf(name, "=", "#", "");
            FAIL() << "opened as a table of " << cf.contents().size();
        } catch (const ConfigFile::file_not_found &e) {
            EXPECT_EQ(e.filename, name);
        }
    }
}

TEST(ConfigFileTest, RemoveEmptiesTheKeysLine) {
    ConfigFile cf = parse("a = 1\nb = 2\n");
    cf.remove("a");
    EXPECT_FALSE(cf.keyExists("a"));
    std::ostringstream out;
    out << cf;
    // Removing a key leaves an empty line in its place, so the other lines keep their positions
    // when written back.
    EXPECT_EQ(out.str(), "\nb = 2\n");
    std::string text = " \t x \r\n";
    // trim strips spaces, tabs, \r and \n from both ends.
    ConfigFile::trim(text);
    EXPECT_EQ(text, "x");
}

} // namespace
