/*
 * Checks how AppContext reads corvex.conf from the user folder at start-up. A missing file is
 * created with defaults, a complete one is read with its values limited and left untouched, and an
 * incomplete one is completed while keys it does not know are kept. It also checks that update
 * calls write the file at once, how the language is chosen from the setting or the system, how
 * messages are looked up, and that failures raise InitializationFailedException. The fixture
 * points the process's folders at a temporary tree holding four language files, and read captures
 * what start-up prints.
 */
#include <cmath>
#include <limits>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "engine/app_context.h"
#include "engine/system.h"
#include "support/fake_system.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "utils/corvex_config.h"
#include "utils/file.h"

namespace {

using cx_eng::AppContext;
using cx_eng::InitializationFailedException;
using cx_utl::CorvexConfig;
using cx_utl::File;

// A user folder and an engine data folder with the four language files, set as
// the process's folders for one test (the test main puts them back). Start-up prints
// information lines; they are captured so the test output stays readable.
class AppContextTest : public testing::Test {
  protected:
    void SetUp() override {
        userDir_ = tmp_.path() / "user";
        std::filesystem::create_directories(userDir_);
        File::Folders folders = File::folders();
        folders.ourDataPath = tmp_.path() / "data";
        // Only the engine data path, where the language files go, points anywhere; the other two
        // are cleared for the test.
        folders.dataPath.clear();
        folders.userConfFolderPath.clear();
        File::setFolders(folders);
        writeLanguage("english", "Hello");
        writeLanguage("french", "Bonjour");
        writeLanguage("italian", "Ciao");
        writeLanguage("german", "Hallo");
    }

    void writeLanguage(const std::string &name, const std::string &hello) {
        // The second MULTI line starts with a space, so it continues the value: MULTI reads back
        // as one and two joined by a line break.
        tmp_.write("data/lang/" + name + ".lng",
                   "# " + name + "\nHELLO = " + hello + "\nMULTI = one\n two\n");
    }

    std::filesystem::path confPath() const { return userDir_ / "corvex.conf"; }

    void writeConf(const std::string &text) { tmp_.write("user/corvex.conf", text); }

    CorvexConfig loadConf() const {
        CorvexConfig conf;
        EXPECT_TRUE(conf.load(confPath()));
        return conf;
    }

    // Runs start-up reading of the settings and returns what it printed.
    std::string read(AppContext &ctx) {
        testing::internal::CaptureStdout();
        try {
            ctx.readOrCreateCorvexConf(userDir_.string());
        } catch (...) {
            // Ends the capture before rethrowing, so a failing start-up does not leave standard
            // output captured for later tests.
            testing::internal::GetCapturedStdout();
            throw;
        }
        return testing::internal::GetCapturedStdout();
    }

    cx_test::TempDir tmp_{"appctx"};
    std::filesystem::path userDir_;
};

// A file that needs no rewriting, with the [Game] lines given.
std::string fullConf(const std::string &game) {
    // It has play_intro; a file without it is rewritten, as FileWithoutPlayIntroIsRewritten shows.
    return "[Paths]\ndata_dir=\n[Game]\nplay_intro=true\ntest_data=true\ntime_for_click=80\n" +
           game;
}

TEST_F(AppContextTest, MissingFileIsCreatedWithDefaults) {
    AppContext ctx;
    std::string out = read(ctx);
    // The blank line after the path is part of the expected output.
    EXPECT_NE(out.find("INFO : Initializing configuration file in " + confPath().string() + "\n\n"),
              std::string::npos)
        << out;

    CorvexConfig conf = loadConf();
    ASSERT_EQ(conf.sections().size(), 2u);
    EXPECT_EQ(conf.sections()[0].name, "Paths");
    EXPECT_EQ(conf.sections()[1].name, "Game");
    EXPECT_TRUE(conf.hasKey("Paths", "data_dir"));
    EXPECT_EQ(conf.getString("Paths", "data_dir", "x"), "");
    // A new file has data_dir, empty, but no data_signature.
    EXPECT_FALSE(conf.hasKey("Paths", "data_signature"));

    // Compared as a list, so the key order in the written file counts too; the save folder
    // defaults to save inside the user folder.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"play_intro", "true"},   {"test_data", "true"},
        {"language", "0"},        {"save_data_dir", (userDir_ / "save").string()},
        {"sound_volume", "100"},  {"music_volume", "100"},
        {"sound_muted", "false"}, {"music_muted", "false"},
        {"time_for_click", "80"}, {"menu_animation_speed", "1.5"},
        {"window_width", "640"},  {"window_height", "400"},
        {"map_zoom", "1"}};
    EXPECT_EQ(conf.sections()[1].entries, expected);

    // The context keeps "not set" for the window size.
    EXPECT_EQ(ctx.windowWidth(), 0);
    EXPECT_EQ(ctx.windowHeight(), 0);
    EXPECT_TRUE(ctx.playIntro());
    EXPECT_TRUE(ctx.testData());
    EXPECT_EQ(ctx.timeForClick(), 80u);
    EXPECT_EQ(ctx.soundVolume(), 100);
    EXPECT_DOUBLE_EQ(ctx.menuAnimationSpeed(), 1.5);
    EXPECT_DOUBLE_EQ(ctx.mapZoom(), 1.0);
    EXPECT_TRUE(std::filesystem::is_directory(userDir_ / "save"));
    EXPECT_EQ(ctx.getMessage("HELLO"), "Hello");
}

TEST_F(AppContextTest, CompleteFileIsReadWithLimitsAndNotRewritten) {
    // Values past their limits: volumes 300 and -5, and map_zoom 5; yes, on and 0 are boolean
    // spellings.
    writeConf("[Paths]\ndata_dir=" + (tmp_.path() / "kal").string() +
              "\ndata_signature=3:600:1700000000\n[Game]\nplay_intro=false\ntest_data=0\n"
              "language=4\ntime_for_click=120\nsound_volume=300\nmusic_volume=-5\n"
              "sound_muted=yes\nmusic_muted=on\nmenu_animation_speed=2.5\nwindow_width=800\n"
              "window_height=600\nmap_zoom=5\nsave_data_dir=" +
              (tmp_.path() / "saves").string() + "\n");
    const std::string before = cx_test::readText(confPath());

    AppContext ctx;
    cx_test::LogCapture log;
    std::string out = read(ctx);
    const std::string line = "Reading configuration from existing file: " + confPath().string();
    EXPECT_NE(out.find("INFO : " + line + "\n"), std::string::npos);
    // The same line goes both to standard output and to the log, with its tags.
    EXPECT_NE(log.text().find("[INFO ] [IO   ] [AppContext] [readOrCreateCorvexConf]: " + line),
              std::string::npos)
        << log.text();
    EXPECT_EQ(out.find("Initializing"), std::string::npos);

    EXPECT_FALSE(ctx.playIntro());
    EXPECT_FALSE(ctx.testData());
    EXPECT_EQ(ctx.timeForClick(), 120u);
    // Volumes are held within 0 to 128: 300 becomes 128 and -5 becomes 0.
    EXPECT_EQ(ctx.soundVolume(), 128);
    EXPECT_EQ(ctx.musicVolume(), 0);
    EXPECT_TRUE(ctx.soundMuted());
    EXPECT_TRUE(ctx.musicMuted());
    EXPECT_DOUBLE_EQ(ctx.menuAnimationSpeed(), 2.5);
    EXPECT_EQ(ctx.windowWidth(), 800);
    EXPECT_EQ(ctx.windowHeight(), 600);
    EXPECT_DOUBLE_EQ(ctx.mapZoom(), 1.0); // replaced, not clamped to 4
    // The signature is kept as the raw text of the file.
    EXPECT_EQ(ctx.dataSignature(), "3:600:1700000000");
    // data_dir becomes the original-data folder.
    EXPECT_EQ(File::getOriginalDataFolder(), (tmp_.path() / "kal").string());
    EXPECT_TRUE(std::filesystem::is_directory(tmp_.path() / "saves"));
    EXPECT_EQ(ctx.language(), AppContext::kLangEnglish);

    // The file keeps what it said.
    EXPECT_EQ(cx_test::readText(confPath()), before);
}

TEST_F(AppContextTest, MapZoomOutsideItsRangeIsReplaced) {
    const struct {
        const char *text;
        double zoom;
    } cases[] = {{"0.5", 0.5}, {"4", 4.0},   {"2.25", 2.25}, {"0.25", 1.0}, {"4.5", 1.0},
                 {"-2", 1.0},  {"nan", 1.0}, {"inf", 1.0},   {"abc", 1.0}};
    // Read from the file, a zoom from 0.5 to 4 is kept, both ends included; anything else, not a
    // number or infinite included, becomes 1 rather than the nearest limit.
    for (const auto &c : cases) {
        writeConf(fullConf(std::string("map_zoom=") + c.text + "\n"));
        AppContext ctx;
        read(ctx);
        EXPECT_DOUBLE_EQ(ctx.mapZoom(), c.zoom) << c.text;
    }
}

TEST_F(AppContextTest, OldFileIsCompletedAndKeepsForeignKeys) {
    // An old file: no [Paths], most [Game] keys missing, plus a key and a section the context does
    // not know.
    writeConf("[Game]\nplay_intro=false\nsound_volume=300\ncustom=42\n[Extra]\nx=y\n");
    AppContext ctx;
    read(ctx);

    CorvexConfig conf = loadConf();
    EXPECT_EQ(conf.getString("Game", "custom", ""), "42");
    EXPECT_EQ(conf.getString("Extra", "x", ""), "y");
    EXPECT_EQ(conf.getString("Game", "play_intro", ""), "false");
    EXPECT_EQ(conf.getString("Game", "time_for_click", ""), "80");
    // Rewritten values are the limited ones.
    EXPECT_EQ(conf.getString("Game", "sound_volume", ""), "128");
    EXPECT_TRUE(conf.hasKey("Paths", "data_dir"));
    // Existing keys keep their place; "Paths" is new, so it comes last.
    EXPECT_EQ(conf.sections().front().name, "Game");
    EXPECT_EQ(conf.sections().front().entries.front().first, "play_intro");
    EXPECT_EQ(conf.sections().back().name, "Paths");
}

TEST_F(AppContextTest, FileWithoutPlayIntroIsRewritten) {
    writeConf("[Game]\ntime_for_click=55\n");
    AppContext ctx;
    read(ctx);
    CorvexConfig conf = loadConf();
    // The missing play_intro is written as true; the given time_for_click stays.
    EXPECT_EQ(conf.getString("Game", "play_intro", ""), "true");
    EXPECT_EQ(conf.getString("Game", "time_for_click", ""), "55");
}

// Each update saves the file at once, so a loadConf right after it sees the change.
TEST_F(AppContextTest, UpdatesAreWrittenAtOnceWithinLimits) {
    AppContext ctx;
    read(ctx);

    ctx.updateSoundVolume(200);
    EXPECT_EQ(ctx.soundVolume(), 128);
    EXPECT_EQ(loadConf().getString("Game", "sound_volume", ""), "128");
    // A negative volume is ignored, not clamped to 0; the music checks below show the file keeps
    // the old value too.
    ctx.updateSoundVolume(-1);
    EXPECT_EQ(ctx.soundVolume(), 128);
    ctx.updateMusicVolume(64);
    EXPECT_EQ(ctx.musicVolume(), 64);
    EXPECT_EQ(loadConf().getString("Game", "music_volume", ""), "64");
    ctx.updateMusicVolume(-7);
    EXPECT_EQ(ctx.musicVolume(), 64);
    EXPECT_EQ(loadConf().getString("Game", "music_volume", ""), "64");

    ctx.updateSoundMuted(true);
    ctx.updateMusicMuted(true);
    EXPECT_TRUE(ctx.soundMuted());
    EXPECT_EQ(loadConf().getString("Game", "sound_muted", ""), "true");
    EXPECT_EQ(loadConf().getString("Game", "music_muted", ""), "true");

    // A size with a zero side is ignored as a whole: the width stays unset in the context and 640
    // in the file.
    ctx.updateWindowSize(800, 0);
    EXPECT_EQ(ctx.windowWidth(), 0);
    EXPECT_EQ(loadConf().getString("Game", "window_width", ""), "640");
    ctx.updateWindowSize(1280, 800);
    EXPECT_EQ(ctx.windowWidth(), 1280);
    EXPECT_EQ(ctx.windowHeight(), 800);
    EXPECT_EQ(loadConf().getString("Game", "window_width", ""), "1280");
    EXPECT_EQ(loadConf().getString("Game", "window_height", ""), "800");

    // Unlike reading, an update clamps the zoom into 0.5 to 4 (5 to 4, 0.1 to 0.5), but ignores 0,
    // negatives, NaN and infinity.
    ctx.updateMapZoom(5);
    EXPECT_DOUBLE_EQ(ctx.mapZoom(), 4.0);
    EXPECT_EQ(loadConf().getString("Game", "map_zoom", ""), "4");
    ctx.updateMapZoom(0.1);
    EXPECT_DOUBLE_EQ(ctx.mapZoom(), 0.5);
    for (double bad : {0.0, -1.0, std::nan(""), std::numeric_limits<double>::infinity()}) {
        ctx.updateMapZoom(bad);
        EXPECT_DOUBLE_EQ(ctx.mapZoom(), 0.5) << bad;
    }
    EXPECT_EQ(loadConf().getString("Game", "map_zoom", ""), "0.5");

    // The flags change the file only; this run keeps its values.
    ctx.updateIntroFlag();
    ctx.deactivateTestFlag();
    EXPECT_TRUE(ctx.playIntro());
    EXPECT_TRUE(ctx.testData());
    EXPECT_EQ(loadConf().getString("Game", "play_intro", ""), "false");
    EXPECT_EQ(loadConf().getString("Game", "test_data", ""), "false");

    // A fresh start reads back what was written.
    AppContext again;
    read(again);
    EXPECT_FALSE(again.playIntro());
    EXPECT_EQ(again.soundVolume(), 128);
    EXPECT_EQ(again.musicVolume(), 64);
    EXPECT_TRUE(again.musicMuted());
    EXPECT_EQ(again.windowWidth(), 1280);
    EXPECT_DOUBLE_EQ(again.mapZoom(), 0.5);
}

TEST_F(AppContextTest, UpdateOfAMissingFileWritesJustThatKey) {
    AppContext ctx;
    // Sets the user folder without reading any settings, so the update creates a file holding only
    // the [Game] key it writes.
    File::getOrCreateUserConfFolder(userDir_.string());
    ctx.updateMusicMuted(true);
    CorvexConfig conf = loadConf();
    ASSERT_EQ(conf.sections().size(), 1u);
    EXPECT_EQ(conf.getString("Game", "music_muted", ""), "true");
}

TEST_F(AppContextTest, LanguageChoice) {
    cx_test::FakeSystem sys;
    const struct {
        int setting;
        int systemLanguage;
        int language;
        const char *hello;
    } cases[] = {
        {4, 1, AppContext::kLangEnglish, "Hello"},  {1, 0, AppContext::kLangFrench, "Bonjour"},
        {2, 0, AppContext::kLangItalian, "Ciao"},   {3, 0, AppContext::kLangGerman, "Hallo"},
        {0, 1, AppContext::kLangFrench, "Bonjour"}, {0, 0, AppContext::kLangEnglish, "Hello"},
        {9, 3, AppContext::kLangGerman, "Hallo"},   {-1, 2, AppContext::kLangItalian, "Ciao"},
    };
    // Settings 1 to 4 pick French, Italian, German and English, and setting 4 wins over system
    // language 1; any other setting, here 0, 9 or -1, follows the system: 0 English, 1 French, 2
    // Italian, 3 German.
    for (const auto &c : cases) {
        writeConf(fullConf("") + "language=" + std::to_string(c.setting) + "\n");
        sys.setLanguageFromSystem(c.systemLanguage);
        AppContext ctx;
        read(ctx);
        EXPECT_EQ(ctx.language(), c.language) << c.setting;
        EXPECT_EQ(ctx.getMessage("HELLO"), c.hello) << c.setting;
    }
}

TEST_F(AppContextTest, GetMessageGivesQuestionMarkForMissingKeys) {
    AppContext ctx;
    EXPECT_EQ(ctx.getMessage("HELLO"), "?"); // nothing loaded yet
    std::string out = "old";
    // The out-parameter form overwrites the string, with ? when no table or key is found.
    ctx.getMessage("HELLO", out);
    EXPECT_EQ(out, "?");

    ctx.readLanguage(4);
    EXPECT_EQ(ctx.getMessage("HELLO"), "Hello");
    EXPECT_EQ(ctx.getMessage("MULTI"), "one\ntwo");
    EXPECT_EQ(ctx.getMessage("NOPE"), "?");
    EXPECT_EQ(ctx.getMessage("hello"), "?"); // exact comparison
    EXPECT_EQ(ctx.getMessage(""), "?");
    ctx.getMessage("HELLO", out);
    EXPECT_EQ(out, "Hello");
    ctx.getMessage("NOPE", out);
    EXPECT_EQ(out, "?");
}

TEST_F(AppContextTest, MissingLanguageFileStopsStartUp) {
    std::filesystem::remove(tmp_.path() / "data/lang/english.lng");
    AppContext ctx;
    // French loads first, so the failed English load must clear a table that was full.
    ctx.readLanguage(1);
    try {
        ctx.readLanguage(4);
        FAIL() << "no exception";
    } catch (const InitializationFailedException &e) {
        EXPECT_STREQ(e.what(), "Unable to load language file : lang/english.lng");
    }
    // The earlier table is gone, not left half in place.
    EXPECT_EQ(ctx.getMessage("HELLO"), "?");
}

TEST_F(AppContextTest, StartUpFailures) {
    AppContext ctx;
    const std::string missing = (tmp_.path() / "nowhere").string();
    testing::internal::CaptureStdout();
    try {
        // A user folder that does not exist is reported with its path.
        ctx.readOrCreateCorvexConf(missing);
        FAIL() << "no exception";
    } catch (const InitializationFailedException &e) {
        EXPECT_EQ(std::string(e.what()), "Failed to read configuration in folder: " + missing);
    }
    testing::internal::GetCapturedStdout();

    // A new settings file that cannot be saved: its temporary name is taken by a folder.
    const size_t threadHash = std::hash<std::thread::id>{}(std::this_thread::get_id());
    std::filesystem::create_directories(userDir_ /
                                        ("corvex.conf.tmp." + std::to_string(threadHash)));
    AppContext other;
    try {
        read(other);
        FAIL() << "no exception";
    } catch (const InitializationFailedException &e) {
        EXPECT_EQ(std::string(e.what()),
                  "Failed to update configuration in file: " + confPath().string());
    }
}

} // namespace
