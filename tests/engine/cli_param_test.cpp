/*
 * Tests CliParam::parseCommandLine through parse, which adds the program name, ends argv with a
 * null and keeps the result code and the captured output. The tests cover the defaults, each short
 * and long option, and how -w text becomes either a scale factor or a width and height. They also
 * cover help output, error lines with a hint, and the zoom range. The last test checks that
 * options a subclass adds in addOptions are parsed and listed after the engine's own.
 */
#include <cctype>
#include <climits>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>
#include <gtest/gtest.h>

#include "engine/cli_param.h"

namespace {

using cx_eng::CliParam;

// Runs parseCommandLine on the words (program name added) and keeps what it printed.
struct ParseRun {
    int result = 0;
    std::string out;
    std::string err;
};

// argv ends with nullptr as main's does, but the count passed excludes it.
ParseRun parse(CliParam &params, std::vector<std::string> words) {
    words.insert(words.begin(), "corvexa");
    std::vector<char *> argv;
    for (std::string &w : words) {
        argv.push_back(w.data());
    }
    argv.push_back(nullptr);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    ParseRun run;
    run.result = params.parseCommandLine(int(words.size()), argv.data());
    run.err = testing::internal::GetCapturedStderr();
    run.out = testing::internal::GetCapturedStdout();
    return run;
}

TEST(CliParamTest, DefaultsWithoutArguments) {
    CliParam params;
    ParseRun run = parse(params, {});
    EXPECT_EQ(run.result, CliParam::kParseOk);
    EXPECT_EQ(run.out, "");
    EXPECT_FALSE(params.showCoordinates());
    EXPECT_FALSE(params.showAgentPaths());
    EXPECT_FALSE(params.showStats());
    EXPECT_FALSE(params.noAudio());
    EXPECT_FALSE(params.fullscreen());
    EXPECT_FALSE(params.settingsDialog());
    // The log mask defaults to "ALL"; every other value is off, empty or zero.
    EXPECT_EQ(params.logMask(), "ALL");
    EXPECT_EQ(params.confFolder(), "");
    EXPECT_EQ(params.dataFolder(), "");
    EXPECT_EQ(params.windowScale(), 0);
    EXPECT_EQ(params.windowWidth(), 0);
    EXPECT_EQ(params.windowHeight(), 0);
    EXPECT_EQ(params.mapZoom(), 0.0);
}

TEST(CliParamTest, EveryOptionSetsItsValue) {
    CliParam params;
    ParseRun run =
        parse(params, {"-n", "-f", "-d", "/games/kal", "--settings", "-u", "/tmp/conf", "-w", "3",
                       "-z", "1.5", "--show-coords", "--show-paths", "--show-stats"});
    ASSERT_EQ(run.result, CliParam::kParseOk) << run.out;
    EXPECT_TRUE(params.noAudio());
    EXPECT_TRUE(params.fullscreen());
    EXPECT_EQ(params.dataFolder(), "/games/kal");
    EXPECT_TRUE(params.settingsDialog());
    EXPECT_EQ(params.confFolder(), "/tmp/conf");
    // -w keeps its raw text as well as the factor read from it.
    EXPECT_EQ(params.windowScaleText(), "3");
    EXPECT_EQ(params.windowScale(), 3);
    EXPECT_DOUBLE_EQ(params.mapZoom(), 1.5);
    EXPECT_TRUE(params.showCoordinates());
    EXPECT_TRUE(params.showAgentPaths());
    EXPECT_TRUE(params.showStats());

    CliParam longNames;
    // "800x600" is not a 4:3 multiple of 640x480, so it sets a width and no scale.
    run = parse(longNames, {"--noaudio", "--fullscreen", "--data", "d", "--conf", "c",
                            "--window-scale", "800x600", "--map-zoom", "2"});
    ASSERT_EQ(run.result, CliParam::kParseOk) << run.out;
    EXPECT_TRUE(longNames.noAudio());
    EXPECT_TRUE(longNames.fullscreen());
    EXPECT_EQ(longNames.dataFolder(), "d");
    EXPECT_EQ(longNames.confFolder(), "c");
    EXPECT_EQ(longNames.windowWidth(), 800);
    EXPECT_DOUBLE_EQ(longNames.mapZoom(), 2.0);
}

// One row of the table: the expected scale, or the expected width and height, with zeros for the
// other.
struct WindowScaleCase {
    const char *text;
    int scale;
    int width;
    int height;
};

class CliParamWindowScaleTest : public testing::TestWithParam<WindowScaleCase> {};

TEST_P(CliParamWindowScaleTest, DerivesScaleOrSize) {
    const WindowScaleCase &c = GetParam();
    CliParam params;
    ParseRun run = parse(params, {"-w", c.text});
    ASSERT_EQ(run.result, CliParam::kParseOk) << run.err;
    EXPECT_EQ(params.windowScale(), c.scale) << c.text;
    EXPECT_EQ(params.windowWidth(), c.width) << c.text;
    EXPECT_EQ(params.windowHeight(), c.height) << c.text;
}

// Leading blanks and a sign are accepted and trailing text ignored, so " +3" gives 3 and "2abc"
// gives 2. The 4:3 sizes 640x480 to 2560x1920 become factors 1 to 4; any other size is kept. A
// lone width gets three quarters of it as height, rounded down: 1024 gives 768, 5 gives 3, and
// INT_MAX gives 1610612735 without overflow.
INSTANTIATE_TEST_SUITE_P(
    Table, CliParamWindowScaleTest,
    testing::Values(
        // Plain factors.
        WindowScaleCase{"1", 1, 0, 0}, WindowScaleCase{"2", 2, 0, 0}, WindowScaleCase{"4", 4, 0, 0},
        WindowScaleCase{" +3", 3, 0, 0}, WindowScaleCase{"2abc", 2, 0, 0},
        // The 4:3 sizes stand for a factor, with either x.
        WindowScaleCase{"640x480", 1, 0, 0}, WindowScaleCase{"640X480", 1, 0, 0},
        WindowScaleCase{"1280x960", 2, 0, 0}, WindowScaleCase{"1920x1440", 3, 0, 0},
        WindowScaleCase{"2560X1920", 4, 0, 0},
        // Sizes.
        WindowScaleCase{"800x600", 0, 800, 600}, WindowScaleCase{"640x400", 0, 640, 400},
        WindowScaleCase{"1024", 0, 1024, 768}, WindowScaleCase{"5", 0, 5, 3},
        WindowScaleCase{"800x", 0, 800, 600},
        WindowScaleCase{"2147483647", 0, INT_MAX, 1610612735}),
    [](const testing::TestParamInfo<WindowScaleCase> &info) {
        // The index prefix keeps names unique, and every character that is not alphanumeric
        // becomes an underscore; for example, case 3, " +3", is named "3___3".
        std::string name = std::to_string(info.index) + "_";
        for (const char *p = info.param.text; *p != '\0'; ++p) {
            name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        }
        return name;
    });

TEST(CliParamTest, HelpIsPrintedAndAnswersMinusOne) {
    for (const char *flag : {"-h", "--help"}) {
        CliParam params;
        // Help wins even among valid options on either side; the help text goes to standard
        // output.
        ParseRun run = parse(params, {"-n", flag, "-z", "2"});
        EXPECT_EQ(run.result, CliParam::kParseHelp) << flag;
        EXPECT_NE(run.out.find("Display command line options and exit."), std::string::npos);
        EXPECT_NE(run.out.find("--window-scale <scale>"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("--data <path>"), std::string::npos) << run.out;
    }
}

TEST(CliParamTest, HelpSaysWhichWayTheZoomGoes) {
    CliParam params;
    ParseRun run = parse(params, {"--help"});
    EXPECT_NE(run.out.find("a larger factor zooms out and shows more of the map"),
              std::string::npos)
        << run.out;
}

// A wrong command line says in its first line what was wrong and in the next
// how to get the help; the help itself, which would bury the reason, is not
// printed, nor is any value kept.
TEST(CliParamTest, WrongCommandLineSaysWhatWasWrongAndHowToGetHelp) {
    struct Case {
        std::vector<std::string> words;
        std::string reason;
    };
    // Each row gives the words and the first line expected on standard error. A missing value for
    // -d is reported under its long name, --data.
    const Case cases[] = {
        {{"-z", "abc"}, "-z: abc is not a zoom factor from 0.5 to 4"},
        {{"--map-zoom", "9"}, "-z: 9 is not a zoom factor from 0.5 to 4"},
        {{"-z", "0.1"}, "-z: 0.1 is not a zoom factor from 0.5 to 4"},
        {{"-z", "1.5x"}, "-z: 1.5x is not a zoom factor from 0.5 to 4"},
        {{"-z", "nan"}, "-z: nan is not a zoom factor from 0.5 to 4"},
        {{"--bogus"}, "--bogus is not an option"},
        {{"stray"}, "\"stray\" was not expected"},
        {{"-d"}, "--data needs a value"},
    };
    for (const Case &c : cases) {
        CliParam params;
        ParseRun run = parse(params, c.words);
        EXPECT_EQ(run.result, CliParam::kParseError) << c.words.front();
        EXPECT_EQ(run.err, c.reason + "\nRun \"corvexa --help\" to see the options.\n")
            << c.words.front();
        EXPECT_EQ(run.out, "") << c.words.front();
        // No zoom is kept after an error.
        EXPECT_EQ(params.mapZoom(), 0.0);
    }
}

TEST(CliParamTest, WindowScaleTextThatAsksForNothingIsRefused) {
    // Numbers beyond int are refused too, instead of wrapping.
    for (const char *text :
         {"0", "abc", "0x0", "-3", "800x-600", "x600", "2147483648", "99999999999999999999999999",
          "99999999999x600", "800x99999999999", "-99999999999"}) {
        CliParam params;
        ParseRun run = parse(params, {"-w", text});
        EXPECT_EQ(run.result, CliParam::kParseError) << text;
        // Only the first line of standard error is compared here; the help hint follows it.
        EXPECT_EQ(run.err.substr(0, run.err.find('\n')),
                  std::string("-w: ") + text +
                      " is neither a scale factor (1 to 4) nor a size (WxH)");
        EXPECT_EQ(params.windowScale(), 0) << text;
        EXPECT_EQ(params.windowWidth(), 0) << text;
    }
}

TEST(CliParamTest, ZoomWithinItsLimitsIsTaken) {
    // Both limits, 0.5 and 4, are inclusive.
    for (const char *text : {"0.5", "1", "1.5", "4"}) {
        CliParam params;
        ParseRun run = parse(params, {"-z", text});
        ASSERT_EQ(run.result, CliParam::kParseOk) << run.err;
        EXPECT_DOUBLE_EQ(params.mapZoom(), std::stod(text));
    }
}

// Overrides addOptions to add one flag, so the test can check it is parsed alongside the engine's
// options and listed in the help after them.
class ExtendedCliParam : public CliParam {
  public:
    void addOptions(CLI::App &app) override {
        app.add_flag("--extra", extra, "An option of the game.");
    }
    bool extra = false;
};

TEST(CliParamTest, DerivedOptionsAreAcceptedAndFollowTheEngineOnes) {
    ExtendedCliParam params;
    ParseRun run = parse(params, {"--extra", "-n"});
    ASSERT_EQ(run.result, CliParam::kParseOk) << run.out;
    EXPECT_TRUE(params.extra);
    EXPECT_TRUE(params.noAudio());

    ExtendedCliParam help;
    run = parse(help, {"-h"});
    EXPECT_EQ(run.result, CliParam::kParseHelp);
    size_t engine = run.out.find("--show-stats");
    size_t game = run.out.find("--extra");
    ASSERT_NE(engine, std::string::npos);
    ASSERT_NE(game, std::string::npos);
    // The engine's last option must come before the game's in the help text.
    EXPECT_LT(engine, game);
}

} // namespace
