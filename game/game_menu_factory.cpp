/*
 * Maps menu ids to the game's screens and names the films played when a menu opens and when it is
 * left. createCustomMenu builds one of ten screen classes for ordinary ids and passes the five
 * film ids to createFliMenu. That method chains one or more film descriptions, each with its
 * frame-event table, and sets the menu that follows them. Show and leave film names come from
 * kMenuFilms, indexed by id; ids past the table get empty names. The frame-event tables are
 * defined here with external linkage, and each ends with a frame -1 entry.
 */
#include "game/game_menu_factory.h"

#include <fmt/format.h>

#include "engine/music_manager.h"
#include "game/brief_menu.h"
#include "game/conf_menu.h"
#include "game/debrief_menu.h"
#include "game/gameplay_menu.h"
#include "game/load_save_menu.h"
#include "game/loading_menu.h"
#include "game/main_menu.h"
#include "game/map_menu.h"
#include "game/research_menu.h"
#include "game/select_menu.h"
#include "utils/log.h"

using cx_eng::FrameEvent;

namespace {

// The sound slot used by frame events that play no sound, including every table's terminator.
constexpr uint64_t kNone = FrameEvent::kNoSound;
// The delay passed to addFliDesc for the win, lose and title films; the intro uses kIntroDelayMs
// and the screen-up film uses kScreenUpDelayMs.
constexpr int kFilmDelayMs = 66;
constexpr int kScreenUpDelayMs = 50;
constexpr int kIntroDelayMs = 95;
// Passed as the song argument of every film except the intro, which passes the intro music.
constexpr int kNoSong = -1;

// The file names of the film played when a menu appears (show) and when it is left (leave).
struct MenuFilms {
    const char *show;
    const char *leave;
};

// Indexed by menu id; ids without films have empty names.
constexpr MenuFilms kMenuFilms[] = {
    {"moption.dat", "moptout.dat"},  // 0 main
    {"mbrief.dat", "mbrieout.dat"},  // 1 briefing
    {"mconfup.dat", "mconfout.dat"}, // 2 configuration
    {"mdebrief.dat", "mdeout.dat"},  // 3 debriefing
    {"", ""},                        // 4 gameplay
    {"", ""},                        // 5 loading
    {"", ""},                        // 6 logout
    {"mresrch.dat", "mresout.dat"},  // 7 research
    {"mselect.dat", "mselout.dat"},  // 8 selection
    {"mlosa.dat", "mlosaout.dat"},   // 9 load and save
    {"mmap.dat", "mmapout.dat"},     // 10 world map
};

// Gives null for a negative id or one at or past the table's eleven entries. For example, id 11
// (kMenuIdFliSuccess) gets null, which the getters turn into "".
const MenuFilms *filmsOf(int id) {
    if (id < 0 || id >= static_cast<int>(std::size(kMenuFilms))) {
        return nullptr;
    }
    return &kMenuFilms[id];
}

// The screen-up film comes last in all five film menus, after any win, lose, title or intro film.
void addScreenUp(cx_eng::FliMenu *menu) {
    menu->addFliDesc("mscrenup.dat", kScreenUpDelayMs, false, false, false, fli_screen_up_events,
                     cx_eng::kSampleTypeGame, kNoSong);
}

// Used by both the title and the intro menus, and it plays with the intro sample type.
void addTitle(cx_eng::FliMenu *menu) {
    menu->addFliDesc("mtitle.dat", kFilmDelayMs, true, true, false, fli_title_events,
                     cx_eng::kSampleTypeIntro, kNoSong);
}

} // namespace

// Entries are in frame order; two of them fall on frame 1. The {-1, kNone, 0, nullptr} entry ends
// the table and has to stay last.
const FrameEvent fli_mission_won_events[] = {{1, 26, 1, nullptr},
                                             {1, 27, 0, nullptr},
                                             {10, 22, 1, nullptr},
                                             {30, 28, 1, nullptr},
                                             {-1, kNone, 0, nullptr}};

// Five timed sounds over the losing film, ended by the frame -1 entry.
const FrameEvent fli_mission_failed_events[] = {{35, 32, 0, nullptr},  {52, 30, 0, nullptr},
                                                {80, 23, 0, nullptr},  {108, 24, 0, nullptr},
                                                {118, 25, 0, nullptr}, {-1, kNone, 0, nullptr}};

// A single sound on frame 1, then the terminator.
const FrameEvent fli_screen_up_events[] = {{1, 20, 1, nullptr}, {-1, kNone, 0, nullptr}};

// Only the terminator, so the title film plays with no frame events.
const FrameEvent fli_title_events[] = {{-1, kNone, 0, nullptr}};

// Frames rise down the table. Apart from the first entry, each entry carries either a sound id
// with a null string, or kNone with a string: a key from INTRO_0 to INTRO_18 in order, or an empty
// string placed between keys. A new entry must keep this frame order, and the frame -1 entry must
// stay last.
const FrameEvent fli_intro_events[] = {{1, 17, 0, ""},
                                       {15, kNone, 0, "INTRO_0"},
                                       {29, 0, 0, nullptr},
                                       {39, kNone, 0, ""},
                                       {44, kNone, 0, "INTRO_1"},
                                       {50, 1, 1, nullptr},
                                       {62, kNone, 0, ""},
                                       {67, kNone, 0, "INTRO_2"},
                                       {85, kNone, 0, ""},
                                       {90, kNone, 0, "INTRO_3"},
                                       {117, kNone, 0, ""},
                                       {121, kNone, 0, "INTRO_4"},
                                       {135, kNone, 0, ""},
                                       {138, kNone, 0, "INTRO_5"},
                                       {153, kNone, 0, "INTRO_6"},
                                       {165, kNone, 0, "INTRO_7"},
                                       {167, 10, 1, nullptr},
                                       {174, kNone, 0, ""},
                                       {176, kNone, 0, "INTRO_8"},
                                       {181, 9, 0, nullptr},
                                       {200, kNone, 0, ""},
                                       {215, 2, 0, nullptr},
                                       {222, 2, 0, nullptr},
                                       {229, 2, 0, nullptr},
                                       {234, kNone, 0, "INTRO_9"},
                                       {236, 2, 0, nullptr},
                                       {243, 2, 0, nullptr},
                                       {250, 2, 0, nullptr},
                                       {257, 2, 0, nullptr},
                                       {264, 2, 0, nullptr},
                                       {269, 11, 0, nullptr},
                                       {271, kNone, 0, ""},
                                       {291, kNone, 0, "INTRO_10"},
                                       {314, 12, 0, nullptr},
                                       {327, 12, 0, nullptr},
                                       {333, kNone, 0, ""},
                                       {345, 12, 1, nullptr},
                                       {359, kNone, 0, "INTRO_11"},
                                       {406, kNone, 0, ""},
                                       {421, 4, 1, nullptr},
                                       {442, kNone, 0, "INTRO_12"},
                                       {444, 16, 0, nullptr},
                                       {455, 14, 1, nullptr},
                                       {466, 15, 1, nullptr},
                                       {467, kNone, 0, ""},
                                       {473, kNone, 0, "INTRO_13"},
                                       {482, 6, 0, nullptr},
                                       {502, kNone, 0, ""},
                                       {520, 7, 0, nullptr},
                                       {530, 8, 0, nullptr},
                                       {540, 7, 0, nullptr},
                                       {548, kNone, 0, "INTRO_14"},
                                       {550, 6, 0, nullptr},
                                       {562, kNone, 0, ""},
                                       {569, kNone, 0, "INTRO_15"},
                                       {576, 3, 0, nullptr},
                                       {586, 3, 0, nullptr},
                                       {598, 3, 0, nullptr},
                                       {610, kNone, 0, ""},
                                       {612, 3, 0, nullptr},
                                       {617, 13, 0, nullptr},
                                       {634, 17, 0, nullptr},
                                       {639, kNone, 0, "INTRO_16"},
                                       {645, 24, 1, nullptr},
                                       {659, 23, 1, nullptr},
                                       {670, 21, 1, nullptr},
                                       {673, kNone, 0, ""},
                                       {679, 25, 1, nullptr},
                                       {691, 26, 1, nullptr},
                                       {700, 27, 1, nullptr},
                                       {702, 29, 1, nullptr},
                                       {710, 27, 1, nullptr},
                                       {714, 29, 1, nullptr},
                                       {720, 27, 1, nullptr},
                                       {724, 29, 1, nullptr},
                                       {730, 13, 1, nullptr},
                                       {750, 29, 1, nullptr},
                                       {760, 30, 0, nullptr},
                                       {764, 30, 0, nullptr},
                                       {768, 30, 0, nullptr},
                                       {772, 30, 0, nullptr},
                                       {776, 30, 0, nullptr},
                                       {780, 30, 0, nullptr},
                                       {784, 18, 0, nullptr},
                                       {796, 19, 1, nullptr},
                                       {848, kNone, 0, "INTRO_17"},
                                       {868, 2, 0, nullptr},
                                       {874, 2, 0, nullptr},
                                       {880, 2, 0, nullptr},
                                       {886, 2, 0, nullptr},
                                       {892, kNone, 0, ""},
                                       {893, 2, 0, nullptr},
                                       {899, 2, 0, nullptr},
                                       {904, kNone, 0, "INTRO_18"},
                                       {910, 24, 0, nullptr},
                                       {911, kNone, 0, ""},
                                       {928, 31, 0, nullptr},
                                       {932, 32, 0, nullptr},
                                       {935, 32, 0, nullptr},
                                       {938, 32, 0, nullptr},
                                       {941, 32, 0, nullptr},
                                       {944, 32, 0, nullptr},
                                       {947, 32, 0, nullptr},
                                       {950, 32, 0, nullptr},
                                       {953, 32, 0, nullptr},
                                       {956, 32, 0, nullptr},
                                       {966, 33, 0, nullptr},
                                       {-1, kNone, 0, nullptr}};

// Ids with "" in the table, such as gameplay (4), and ids past it, such as the film menus 11 to
// 16, both give an empty name.
const char *GameMenuFactory::getShowAnimation(int id) {
    const MenuFilms *films = filmsOf(id);
    return films != nullptr ? films->show : "";
}

const char *GameMenuFactory::getLeaveAnimation(int id) {
    const MenuFilms *films = filmsOf(id);
    return films != nullptr ? films->leave : "";
}

// Each call allocates a new menu. Ids not listed here, such as 6 and 15, reach the default case:
// they are logged as errors and give null.
cx_eng::Menu *GameMenuFactory::createCustomMenu(int id) {
    switch (id) {
    case kMenuIdMain:
        return new MainMenu(manager_);
    case kMenuIdBrief:
        return new BriefMenu(manager_);
    case kMenuIdConf:
        return new ConfMenu(manager_);
    case kMenuIdDebrief:
        return new DebriefMenu(manager_);
    case kMenuIdGameplay:
        return new GameplayMenu(manager_);
    case kMenuIdLoading:
        return new LoadingMenu(manager_);
    case kMenuIdResearch:
        return new ResearchMenu(manager_);
    case kMenuIdSelect:
        return new SelectMenu(manager_);
    case kMenuIdLdSave:
        return new LoadSaveMenu(manager_);
    case kMenuIdMap:
        return new MapMenu(manager_);
    case kMenuIdFliSuccess:
    case kMenuIdFliFailedMission:
    case kMenuIdFliTitle:
    case kMenuIdFliIntro:
    case kMenuIdFliMissionAborted:
        return createFliMenu(id);
    default:
        Log::error(Log::k_FLG_UI, "GameMenuFactory", "createMenu",
                   fmt::format("Cannot create Menu : unknown id ({})", id));
        return nullptr;
    }
}

// Every film menu has kMenuIdNoMenu as its parent. An id that matches no case still returns a
// menu, with no films and no next menu set.
cx_eng::Menu *GameMenuFactory::createFliMenu(int id) {
    auto *menu = new cx_eng::FliMenu(manager_, id, cx_eng::Menu::kMenuIdNoMenu);
    switch (id) {
    case kMenuIdFliSuccess:
        menu->addFliDesc("mgamewin.dat", kFilmDelayMs, false, true, false, fli_mission_won_events,
                         cx_eng::kSampleTypeGame, kNoSong);
        // After the winning film and the screen-up, control passes to the debriefing screen, the
        // same as for a lost or aborted mission.
        addScreenUp(menu);
        menu->setNextMenuId(kMenuIdDebrief);
        break;
    case kMenuIdFliFailedMission:
        menu->addFliDesc("mendlose.dat", kFilmDelayMs, false, true, false,
                         fli_mission_failed_events, cx_eng::kSampleTypeGame, kNoSong);
        addScreenUp(menu);
        menu->setNextMenuId(kMenuIdDebrief);
        break;
    // An aborted mission has no film of its own: only the screen-up plays before the debriefing.
    case kMenuIdFliMissionAborted:
        addScreenUp(menu);
        menu->setNextMenuId(kMenuIdDebrief);
        break;
    case kMenuIdFliTitle:
        addTitle(menu);
        addScreenUp(menu);
        menu->setNextMenuId(kMenuIdMain);
        break;
    // The intro runs intro, then title, then screen-up, then the main menu. It differs from the
    // title path only in the intro film placed in front, with its slower delay and the intro song.
    case kMenuIdFliIntro:
        menu->addFliDesc("intro.dat", kIntroDelayMs, false, true, true, fli_intro_events,
                         cx_eng::kSampleTypeIntro, cx_eng::MusicManager::kMusicIntro);
        addTitle(menu);
        addScreenUp(menu);
        menu->setNextMenuId(kMenuIdMain);
        break;
    default:
        break;
    }
    return menu;
}
