/*
 * Checks that the game's screen factory builds each screen with the right films, parent,
 * background, cursor and follow-on screen, and that the screens link into the expected flow. Film
 * screens are cast to FliMenu and their queued FliDesc list is compared field by field. Show and
 * leave film names are compared against a table indexed by menu id. Harness tests drive the
 * screens by key presses, clicks and simulated time, and assert which screen is current once the
 * transition films have played. The App test swaps in a FakeSystem and a temporary user folder,
 * then restores the global hooks and folders it changed.
 */
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "engine/fli_menu.h"
#include "engine/platform_hooks.h"
#include "game/app.h"
#include "game/game_menu_factory.h"
#include "kernel/missions/mission.h"
#include "support/fake_system.h"
#include "support/screen_harness.h"
#include "support/temp_dir.h"
#include "utils/file.h"

namespace {

// Counts the entries of a FrameEvent table up to its end marker, an entry whose frame is -1; the
// marker is not counted. For example, a table with frames 0, 5 and then -1 gives 2. The table must
// contain the marker, or the loop reads past its end.
size_t eventCount(const cx_eng::FrameEvent *table) {
    size_t n = 0;
    while (table[n].frame != -1) {
        ++n;
    }
    return n;
}

// One expected FliDesc; the fields follow the order of the comparisons in the loop below,
// including the pointer to the frame-event table.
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
    // screenUp is the last film of every case below, and title is shared by ids 13 and 14, so each
    // is declared once.
    const Film screenUp{"mscrenup.dat", 50, false, false, false, fli_screen_up_events, 1, -1};
    const Film title{"mtitle.dat", 66, true, true, false, fli_title_events, 0, -1};
    struct Case {
        int id;
        std::vector<Film> films;
        int next;
    };
    // Each case gives a menu id, its films in play order and the id of the screen that follows.
    // Ids 11, 12 and 16 lead to 3; ids 13 and 14 lead to 0. In these expectations only the intro
    // film copies its palette and carries song 0.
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
        // A screen that is not a film screen casts to null, and the ASSERT ends the test before it
        // is dereferenced.
        auto *fli = dynamic_cast<cx_eng::FliMenu *>(menu.get());
        ASSERT_NE(fli, nullptr) << c.id;
        EXPECT_EQ(fli->getId(), c.id);
        EXPECT_EQ(fli->getNextMenuId(), c.next) << c.id;
        // The sizes are checked with ASSERT before the loop indexes both lists, so a short list
        // cannot be read past its end.
        ASSERT_EQ(fli->fliList().size(), c.films.size()) << c.id;
        for (size_t i = 0; i < c.films.size(); ++i) {
            const cx_eng::FliDesc &got = fli->fliList()[i];
            const Film &want = c.films[i];
            // Placed in the inner loop so that each field failure names the case's id.
            SCOPED_TRACE(c.id);
            EXPECT_EQ(got.name, want.name);
            EXPECT_EQ(got.frameDelay, want.delay);
            EXPECT_EQ(got.waitAtEnd, want.waitAtEnd);
            EXPECT_EQ(got.skippable, want.skippable);
            EXPECT_EQ(got.copyPalette, want.copyPalette);
            // The events are compared as pointers, so the descriptor must point at the very same
            // table, not at a copy.
            EXPECT_EQ(got.events, want.events);
            EXPECT_EQ(got.sampleType, want.samples);
            EXPECT_EQ(got.song, want.song);
        }
    }
    // The intro's table is expected to hold 107 entries before its end marker.
    EXPECT_EQ(eventCount(fli_intro_events), 107u);
}

TEST(GameMenuFactoryTest, ShowAndLeaveFilmsByMenuId) {
    GameMenuFactory factory;
    // Indexed by menu id from 0 to 15. An empty pair means the id has no show or leave film.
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
        // hasShowAnimation must be true exactly when the show name is non-empty.
        EXPECT_EQ(factory.hasShowAnimation(id), films[id].first[0] != '\0') << id;
    }
    // Ids outside the table, negative or too large, give an empty name rather than failing.
    EXPECT_STREQ(factory.getShowAnimation(-1), "");
    EXPECT_STREQ(factory.getLeaveAnimation(99), "");
}

TEST(GameMenuFactoryTest, UnknownIdIsReportedAndMakesNoScreen) {
    GameMenuFactory factory;
    // The factory reports the unknown id on stdout. The whole capture must equal the one line,
    // newline included.
    testing::internal::CaptureStdout();
    EXPECT_EQ(factory.createCustomMenu(42), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "ERROR: Cannot create Menu : unknown id (42)\n");
}

TEST(AppTest, IntroPlaysOnceThenTheTitleFilm) {
    // The hooks are saved so that they can be restored after the App is gone. The FakeSystem
    // factory keeps App from opening a real system.
    cx_eng::PlatformHooks saved = cx_eng::platformHooks();
    cx_eng::installPlatformHooks({[] { return std::make_unique<cx_test::FakeSystem>(); }, nullptr});
    cx_utl::File::Folders folders = cx_utl::File::folders();
    // Points the executable folder at the source tree so that App finds its data files; this is
    // undone at the end.
    cx_utl::File::overrideExecutableDirectory(std::filesystem::path(CORVEXA_SOURCE_DIR));
    cx_test::TempDir user("user");
    {
        // Scoped so that the App is destroyed before the hooks and folders it used are restored.
        App app;
        ASSERT_TRUE(cx_utl::File::getOrCreateUserConfFolder(user.path().string()));
        // The first read finds the intro still to be played, and the intro becomes the start
        // screen. The conf file written to the user folder then holds play_intro=false.
        cx_eng::AppContext::singleton()->readConfiguration(user.path().string());
        EXPECT_EQ(app.getStartMenuId(), kMenuIdFliIntro);
        EXPECT_NE(cx_test::readText(user / "corvex.conf").find("play_intro=false"),
                  std::string::npos);
        // The next start reads the cleared flag.
        cx_eng::AppContext::singleton()->readConfiguration(user.path().string());
        EXPECT_EQ(app.getStartMenuId(), kMenuIdFliTitle);
    }
    // Undone in reverse order of setup, so later tests see the original folders and hooks.
    cx_utl::File::overrideExecutableDirectory(std::nullopt);
    cx_utl::File::setFolders(folders);
    cx_eng::installPlatformHooks(saved);
}

} // namespace

namespace {

// A film screen has no options, so option lookup and label clicks find nothing. text() still
// resolves the label's translation while the film screen is current.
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

namespace {

// The expected parent id, whether the screen is kept in the cache, and its cursor kind, for one
// screen.
struct ScreenShape {
    int id;
    int parent;
    bool kept;
    int cursor; // 0 hidden, 1 menu cursor
};

TEST(GameMenuFactoryTest, ScreensHaveTheirParentKeepingBackgroundAndCursor) {
    cx_test::ScreenHarness h;
    // Main is its own parent. Loading is the only screen in this list with a hidden cursor.
    const ScreenShape shapes[] = {
        {kMenuIdMain, kMenuIdMain, false, 1},    {kMenuIdBrief, kMenuIdMap, true, 1},
        {kMenuIdConf, kMenuIdMain, false, 1},    {kMenuIdDebrief, kMenuIdMain, true, 1},
        {kMenuIdLoading, kMenuIdMain, false, 0}, {kMenuIdResearch, kMenuIdSelect, true, 1},
        {kMenuIdSelect, kMenuIdBrief, true, 1},  {kMenuIdLdSave, kMenuIdMain, false, 1},
        {kMenuIdMap, kMenuIdMain, true, 1},
    };
    for (const ScreenShape &s : shapes) {
        SCOPED_TRACE(s.id);
        std::unique_ptr<cx_eng::Menu> menu(h.menus().factory()->createCustomMenu(s.id));
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(menu->getId(), s.id);
        EXPECT_EQ(menu->getParentId(), s.parent);
        EXPECT_EQ(menu->isCachable(), s.kept);
        EXPECT_TRUE(menu->isDrawBackground());
        EXPECT_EQ(menu->getCursorKind(), s.cursor);
    }
    // Gameplay is the one non-film screen that draws no background, and its parent is the
    // debriefing.
    std::unique_ptr<cx_eng::Menu> gameplay(h.menus().factory()->createCustomMenu(kMenuIdGameplay));
    ASSERT_NE(gameplay, nullptr);
    EXPECT_EQ(gameplay->getParentId(), kMenuIdDebrief);
    EXPECT_FALSE(gameplay->isDrawBackground());
    // Film screens neither draw the background nor show a cursor.
    for (int id : {kMenuIdFliSuccess, kMenuIdFliFailedMission, kMenuIdFliTitle, kMenuIdFliIntro,
                   kMenuIdFliMissionAborted}) {
        std::unique_ptr<cx_eng::Menu> menu(h.menus().factory()->createCustomMenu(id));
        ASSERT_NE(menu, nullptr);
        EXPECT_FALSE(menu->isDrawBackground()) << id;
        EXPECT_EQ(menu->getCursorKind(), 0) << id;
    }
}

// The main flow of screens from the title film, through the harness.
class ScreenFlowTest : public testing::Test {
  protected:
    // The films that the transition screen queued, when it is current.
    std::vector<std::string> transitionFilms() {
        // Stays empty when the current screen is not a FliMenu.
        std::vector<std::string> names;
        if (auto *fli = h_.currentAs<cx_eng::FliMenu>()) {
            for (const cx_eng::FliDesc &desc : fli->fliList()) {
                names.push_back(desc.name);
            }
        }
        return names;
    }

    cx_test::ScreenHarness h_;
};

TEST_F(ScreenFlowTest, TitleThenMainMenuAndItsKeys) {
    // settle() plays the title film through, which must end on the main menu.
    ASSERT_TRUE(h_.show(kMenuIdFliTitle));
    ASSERT_TRUE(h_.settle());
    ASSERT_EQ(h_.currentId(), kMenuIdMain);
    struct Case {
        cx_eng::CX_KeyCode key;
        int screen;
        std::vector<std::string> films; // leave and show films on the way there
    };
    // For each key, the expected films are the main menu's leave film followed by the
    // destination's show film, as in the name table of ShowAndLeaveFilmsByMenuId.
    const Case cases[] = {
        {cx_eng::KEY_F1, kMenuIdConf, {"moptout.dat", "mconfup.dat"}},
        {cx_eng::KEY_F2, kMenuIdMap, {"moptout.dat", "mmap.dat"}},
        {cx_eng::KEY_F4, kMenuIdLdSave, {"moptout.dat", "mlosa.dat"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.screen);
        // Two ticks after the press, the transition screen is expected to be current with both
        // films queued. settle() then plays them through to the destination.
        h_.press(c.key);
        h_.tick();
        h_.tick();
        EXPECT_EQ(h_.currentId(), cx_eng::Menu::kMenuIdFliTransition);
        EXPECT_EQ(transitionFilms(), c.films);
        ASSERT_TRUE(h_.settle());
        EXPECT_EQ(h_.currentId(), c.screen);
        // Esc goes back to the main menu.
        h_.press(cx_eng::KEY_ESCAPE);
        ASSERT_TRUE(h_.settle());
        EXPECT_EQ(h_.currentId(), kMenuIdMain);
    }
    // No error box may have been raised at any step of the flow.
    EXPECT_TRUE(h_.errorBoxes().empty());
}

TEST_F(ScreenFlowTest, EndedMissionFilmsDebriefingThenWorldMap) {
    struct Case {
        int film;
        cx_knl::Mission::Status status;
        const char *shown;
    };
    const Case cases[] = {
        {kMenuIdFliSuccess, cx_knl::Mission::kCompleted, "#DEBRIEF_MIS_COMP"},
        {kMenuIdFliFailedMission, cx_knl::Mission::kFailed, "#DEBRIEF_MIS_FAILED"},
        {kMenuIdFliMissionAborted, cx_knl::Mission::kAborted, "#DEBRIEF_MIS_ABORT"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.film);
        // Loading the selected block gives a fresh mission for each case. Its end status decides
        // which text the debriefing shows.
        cx_knl::Mission *mission = h_.campaign().loadCountry(h_.session().getSelectedBlockId());
        ASSERT_NE(mission, nullptr);
        mission->endWithStatus(c.status);
        ASSERT_TRUE(h_.show(c.film));
        ASSERT_TRUE(h_.settle());
        ASSERT_EQ(h_.currentId(), kMenuIdDebrief);
        // The debriefing is searched for a static holding the translated status text, not the
        // label key.
        EXPECT_NE(h_.findStatic(h_.text(c.shown)), nullptr);
        ASSERT_TRUE(h_.clickLabel("#MENU_ACC_BUT"));
        ASSERT_TRUE(h_.settle());
        EXPECT_EQ(h_.currentId(), kMenuIdMap);
        // Leaving the debriefing must drop the mission from the controller.
        EXPECT_EQ(h_.controller().missions().mission(), nullptr);
    }
}

TEST_F(ScreenFlowTest, LoadingGoesToGameplayAfterTwoSecondsOrBackOnEscape) {
    h_.session().setSelectedBlockId(h_.session().getSelectedBlockId());
    ASSERT_TRUE(h_.show(kMenuIdLoading));
    h_.press(cx_eng::KEY_ESCAPE);
    ASSERT_TRUE(h_.settle());
    EXPECT_EQ(h_.currentId(), kMenuIdMain);

    ASSERT_TRUE(h_.show(kMenuIdLoading));
    // 1980 ms is still short of the two-second wait. The next 90 ms take the total to 2070 ms,
    // past the wait.
    h_.run(1980);
    EXPECT_EQ(h_.currentId(), kMenuIdLoading);
    h_.run(90);
    EXPECT_NE(h_.currentId(), kMenuIdLoading);
    // The switch may only be queued at this point, so either the gameplay screen is current or it
    // is the next menu.
    EXPECT_TRUE(h_.currentId() == kMenuIdGameplay || h_.menus().nextMenuId() == kMenuIdGameplay);
}

} // namespace

namespace {

TEST_F(ScreenFlowTest, FromTheMainMenuToAMissionThroughBriefingEquipmentAndResearch) {
    ASSERT_TRUE(h_.show(kMenuIdMain));
    h_.press(cx_eng::KEY_F2);
    ASSERT_TRUE(h_.settle());
    ASSERT_EQ(h_.currentId(), kMenuIdMap);

    ASSERT_TRUE(h_.clickLabel("#MAP_BRIEF_BUT"));
    ASSERT_TRUE(h_.settle());
    ASSERT_EQ(h_.currentId(), kMenuIdBrief);
    // The money is read before the purchase so that the cost shows as a drop. infosBought counts
    // the purchases on the selected block.
    const int money = h_.session().getMoney();
    ASSERT_TRUE(h_.clickLabel("#BRIEF_INFO"));
    h_.tick();
    EXPECT_LT(h_.session().getMoney(), money);
    EXPECT_EQ(h_.session().getSelectedBlock()->infosBought, 1);

    ASSERT_TRUE(h_.clickLabel("#MENU_ACC_BUT"));
    ASSERT_TRUE(h_.settle());
    ASSERT_EQ(h_.currentId(), kMenuIdSelect);
    // Esc goes back to the briefing, and accept there to the equipment again.
    h_.press(cx_eng::KEY_ESCAPE);
    ASSERT_TRUE(h_.settle());
    ASSERT_EQ(h_.currentId(), kMenuIdBrief);
    ASSERT_TRUE(h_.clickLabel("#MENU_ACC_BUT"));
    ASSERT_TRUE(h_.settle());
    ASSERT_EQ(h_.currentId(), kMenuIdSelect);

    // Research and back: accept, then Esc.
    for (cx_eng::CX_KeyCode back : {cx_eng::KEY_UNKNOWN, cx_eng::KEY_ESCAPE}) {
        ASSERT_TRUE(h_.clickLabel("#SELECT_RES_BUT"));
        ASSERT_TRUE(h_.settle());
        ASSERT_EQ(h_.currentId(), kMenuIdResearch);
        if (back == cx_eng::KEY_UNKNOWN) {
            ASSERT_TRUE(h_.clickLabel("#MENU_ACC_BUT"));
        } else {
            h_.press(back);
        }
        ASSERT_TRUE(h_.settle());
        ASSERT_EQ(h_.currentId(), kMenuIdSelect);
    }

    ASSERT_TRUE(h_.clickLabel("#MENU_ACC_BUT"));
    ASSERT_TRUE(h_.settle());
    ASSERT_EQ(h_.currentId(), kMenuIdLoading);
    // 2100 ms covers the loading screen's two-second wait, after which a mission must exist.
    h_.run(2100);
    EXPECT_NE(h_.controller().missions().mission(), nullptr);
    EXPECT_TRUE(h_.currentId() == kMenuIdGameplay || h_.menus().nextMenuId() == kMenuIdGameplay);
    EXPECT_TRUE(h_.errorBoxes().empty());
}

} // namespace
