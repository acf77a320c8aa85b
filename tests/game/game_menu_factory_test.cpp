#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "engine/fli_menu.h"
#include "engine/platform_hooks.h"
#include "game/app.h"
#include "game/game_menu_factory.h"
#include "support/fake_system.h"
#include "support/screen_harness.h"
#include "support/temp_dir.h"
#include "utils/file.h"

namespace {

size_t eventCount(const cx_eng::FrameEvent *table) {
    size_t n = 0;
    while (table[n].frame != -1) {
        ++n;
    }
    return n;
}

struct Film {
    std::string name;
    unsigned int delay;
    bool waitAtEnd;
    bool skippable;
    bool copyPalette;
    const cx_eng::FrameEvent *events;
    cx_eng::SampleType samples;
    int song;
};

TEST(GameMenuFactoryTest, FilmScreensQueueTheirFilmsAndNextMenu) {
    const Film screenUp{"mscrenup.dat", 50, false, false, false, fli_screen_up_events, 1, -1};
    const Film title{"mtitle.dat", 66, true, true, false, fli_title_events, 0, -1};
    struct Case {
        int id;
        std::vector<Film> films;
        int next;
    };
    const Case cases[] = {
        {11,
         {{"mgamewin.dat", 66, false, true, false, fli_mission_won_events, 1, -1}, screenUp},
         3},
        {12,
         {{"mendlose.dat", 66, false, true, false, fli_mission_failed_events, 1, -1}, screenUp},
         3},
        {16, {screenUp}, 3},
        {13, {title, screenUp}, 0},
        {14, {{"intro.dat", 95, false, true, true, fli_intro_events, 0, 0}, title, screenUp}, 0},
    };
    GameMenuFactory factory;
    for (const Case &c : cases) {
        std::unique_ptr<cx_eng::Menu> menu(factory.createCustomMenu(c.id));
        auto *fli = dynamic_cast<cx_eng::FliMenu *>(menu.get());
        ASSERT_NE(fli, nullptr) << c.id;
        EXPECT_EQ(fli->getId(), c.id);
        EXPECT_EQ(fli->getNextMenuId(), c.next) << c.id;
        ASSERT_EQ(fli->fliList().size(), c.films.size()) << c.id;
        for (size_t i = 0; i < c.films.size(); ++i) {
            const cx_eng::FliDesc &got = fli->fliList()[i];
            const Film &want = c.films[i];
            SCOPED_TRACE(c.id);
            EXPECT_EQ(got.name, want.name);
            EXPECT_EQ(got.frameDelay, want.delay);
            EXPECT_EQ(got.waitAtEnd, want.waitAtEnd);
            EXPECT_EQ(got.skippable, want.skippable);
            EXPECT_EQ(got.copyPalette, want.copyPalette);
            EXPECT_EQ(got.events, want.events);
            EXPECT_EQ(got.sampleType, want.samples);
            EXPECT_EQ(got.song, want.song);
        }
    }
    EXPECT_EQ(eventCount(fli_intro_events), 107u);
}

TEST(GameMenuFactoryTest, ShowAndLeaveFilmsByMenuId) {
    GameMenuFactory factory;
    const std::pair<const char *, const char *> films[] = {
        {"moption.dat", "moptout.dat"},
        {"mbrief.dat", "mbrieout.dat"},
        {"mconfup.dat", "mconfout.dat"},
        {"mdebrief.dat", "mdeout.dat"},
        {"", ""},
        {"", ""},
        {"", ""},
        {"mresrch.dat", "mresout.dat"},
        {"mselect.dat", "mselout.dat"},
        {"mlosa.dat", "mlosaout.dat"},
        {"mmap.dat", "mmapout.dat"},
        {"", ""},
        {"", ""},
        {"", ""},
        {"", ""},
        {"", ""},
    };
    for (int id = 0; id < static_cast<int>(std::size(films)); ++id) {
        EXPECT_STREQ(factory.getShowAnimation(id), films[id].first) << id;
        EXPECT_STREQ(factory.getLeaveAnimation(id), films[id].second) << id;
        EXPECT_EQ(factory.hasShowAnimation(id), films[id].first[0] != '\0') << id;
    }
    EXPECT_STREQ(factory.getShowAnimation(-1), "");
    EXPECT_STREQ(factory.getLeaveAnimation(99), "");
}

TEST(GameMenuFactoryTest, UnknownIdIsReportedAndMakesNoScreen) {
    GameMenuFactory factory;
    testing::internal::CaptureStdout();
    EXPECT_EQ(factory.createCustomMenu(42), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "ERROR: Cannot create Menu : unknown id (42)\n");
}

TEST(AppTest, IntroPlaysOnceThenTheTitleFilm) {
    cx_eng::PlatformHooks saved = cx_eng::platformHooks();
    cx_eng::installPlatformHooks({[] { return std::make_unique<cx_test::FakeSystem>(); }, nullptr});
    cx_utl::File::Folders folders = cx_utl::File::folders();
    cx_utl::File::overrideExecutableDirectory(std::filesystem::path(CORVEXA_SOURCE_DIR));
    cx_test::TempDir user("user");
    {
        App app;
        ASSERT_TRUE(cx_utl::File::getOrCreateUserConfFolder(user.path().string()));
        cx_eng::AppContext::singleton()->readConfiguration(user.path().string());
        EXPECT_EQ(app.getStartMenuId(), kMenuIdFliIntro);
        EXPECT_NE(cx_test::readText(user / "corvex.conf").find("play_intro=false"),
                  std::string::npos);
        // The next start reads the cleared flag.
        cx_eng::AppContext::singleton()->readConfiguration(user.path().string());
        EXPECT_EQ(app.getStartMenuId(), kMenuIdFliTitle);
    }
    cx_utl::File::overrideExecutableDirectory(std::nullopt);
    cx_utl::File::setFolders(folders);
    cx_eng::installPlatformHooks(saved);
}

} // namespace

namespace {

TEST(ScreenHarnessTest, ShowsFilmScreensAndFindsNothingOnThem) {
    cx_test::ScreenHarness h;
    ASSERT_TRUE(h.campaign().initialised());
    ASSERT_TRUE(h.show(kMenuIdFliTitle));
    EXPECT_EQ(h.currentId(), kMenuIdFliTitle);
    EXPECT_EQ(h.findOption("#MAIN_CONF"), nullptr);
    EXPECT_FALSE(h.clickLabel("#MAIN_CONF"));
    EXPECT_EQ(h.text("#MENU_ACC_BUT"), "ACCEPT");
}

} // namespace
