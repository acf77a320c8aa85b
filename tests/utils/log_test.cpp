/*
 * Exercises the Log facility: turning category mask strings into bits, naming single category
 * flags, the exact text of entries, and what happens with a zero mask, an unopenable file and the
 * helpers that echo to standard output. Each test opens logging through LogCapture, whose captured
 * text holds everything written. Tests that reinitialize the logger close it first.
 */
#include <gtest/gtest.h>

#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "utils/log.h"

namespace {

TEST(LogTest, MaskFromStringTable) {
    struct Case {
        const char *text;
        uint64_t mask;
    };
    // Empty text, or ALL anywhere, gives the full mask. Names match case-sensitively, and unknown
    // names and empty pieces between colons add nothing.
    const Case cases[] = {
        {"", 0xFFFFFFFF}, {"ALL", 0xFFFFFFFF}, {"INFO:GFX", 0x5}, {"GFX:ALL:IO", 0xFFFFFFFF},
        {"info", 0},      {"UI::SND:", 0x42},  {"SOUND", 0},      {"MEM:GAME:IO", 0x38},
        {":", 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Log::maskFromString(c.text), c.mask) << "mask text '" << c.text << "'";
    }
}

TEST(LogTest, TypeToStrNamesSingleFlagsOnly) {
    EXPECT_STREQ(Log::typeToStr(Log::k_FLG_SND), "SOUND");
    EXPECT_STREQ(Log::typeToStr(Log::k_FLG_UI), "UI   ");
    EXPECT_STREQ(Log::typeToStr(Log::k_FLG_MEM), "MEMRY");
    EXPECT_STREQ(Log::typeToStr(0x3), "UNKWN");
    EXPECT_STREQ(Log::typeToStr(0), "UNKWN");
    EXPECT_STREQ(Log::typeToStr(0x1000), "UNKWN");
}

TEST(LogTest, EntriesAreWholeLinesBetweenStartAndEnd) {
    cx_test::LogCapture capture;
    ASSERT_TRUE(Log::canLog(Log::k_FLG_GFX));
    Log::logHeader(Log::k_FLG_GFX, "File", "getOrCreateUserConfFolder", "ERROR");
    Log::logMessage("missing %s (%d)", "/x", 7);
    // A combined flag has no name of its own, so its header shows UNKWN.
    Log::logHeader(0x3, "A", "b", "INFO ");
    // The percent sign inside the argument is copied as is, not read as a format.
    Log::logMessage("%s", "100% done");
    // A message with no header before it is written alone on its own line.
    Log::logMessage("alone");
    Log::close();
    // Closing twice writes the end marker only once, and afterwards no category can log.
    Log::close();
    EXPECT_EQ(capture.text(), "---- Starts logging ----\n"
                              "[ERROR] [GFX  ] [File] [getOrCreateUserConfFolder]: missing /x (7)\n"
                              "[INFO ] [UNKWN] [A] [b]: 100% done\n"
                              "alone\n"
                              "---- End of logging. ----\n");
    EXPECT_FALSE(Log::canLog(Log::k_FLG_ALL));
}

TEST(LogTest, ZeroMaskOpensNoFileAndLogsNothing) {
    cx_test::TempDir dir;
    cx_test::LogCapture capture("SND"); // restores the logger afterwards
    Log::close();
    const auto path = dir / "none.log";
    // A mask of zero still counts as success but creates no file.
    EXPECT_TRUE(Log::initialize("info", path.c_str()));
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_FALSE(Log::canLog(Log::k_FLG_INFO));
    EXPECT_FALSE(Log::canLog(Log::k_FLG_ALL));
}

TEST(LogTest, CanLogCombinedCategoryWhenAnyBitIsInMask) {
    cx_test::LogCapture capture("GFX");
    EXPECT_FALSE(Log::canLog(Log::k_FLG_IO));
    // A category passes when any of its bits is in the mask, here the GFX bit.
    EXPECT_TRUE(Log::canLog(Log::k_FLG_GFX | Log::k_FLG_IO));
}

TEST(LogTest, UnopenablePathFailsWithMessageOnStandardError) {
    cx_test::LogCapture capture("SND");
    Log::close();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(Log::initialize("ALL", "/nonexistent-folder/sub/game.log"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Failed to open log file\n");
    EXPECT_FALSE(Log::canLog(Log::k_FLG_ALL));
}

TEST(LogTest, ErrorHelperWritesLogAndStandardOutput) {
    cx_test::LogCapture capture;
    testing::internal::CaptureStdout();
    Log::error(Log::k_FLG_IO, "File", "load", "cannot read %s");
    Log::info(Log::k_FLG_IO, "File", "load", "loaded");
    // The message text is printed as given: with no arguments, the %s stays in both outputs.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "ERROR: cannot read %s\nINFO : loaded\n");
    EXPECT_NE(capture.text().find("[ERROR] [IO   ] [File] [load]: cannot read %s\n"
                                  "[INFO ] [IO   ] [File] [load]: loaded\n"),
              std::string::npos);
}

} // namespace
