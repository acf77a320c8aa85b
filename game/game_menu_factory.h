#pragma once

#include "engine/fli_menu.h"
#include "engine/menu_manager.h"

// Menu ids of the game's screens.
enum GameMenuId : int {
    kMenuIdMain = 0,
    kMenuIdBrief = 1,
    kMenuIdConf = 2,
    kMenuIdDebrief = 3,
    kMenuIdGameplay = 4,
    kMenuIdLoading = 5,
    kMenuIdResearch = 7,
    kMenuIdSelect = 8,
    kMenuIdLdSave = 9,
    kMenuIdMap = 10,
    kMenuIdFliSuccess = 11,
    kMenuIdFliFailedMission = 12,
    kMenuIdFliTitle = 13,
    kMenuIdFliIntro = 14,
    kMenuIdFliMissionAborted = 16,
};

// Frame-event tables of the game's films, each ended by frame -1.
extern const cx_eng::FrameEvent fli_mission_won_events[];
extern const cx_eng::FrameEvent fli_mission_failed_events[];
extern const cx_eng::FrameEvent fli_screen_up_events[];
extern const cx_eng::FrameEvent fli_title_events[];
extern const cx_eng::FrameEvent fli_intro_events[];

// Turns menu ids into the game's screens and names their show and leave films.
class GameMenuFactory : public cx_eng::MenuFactory {
  public:
    const char *getShowAnimation(int id) override;
    const char *getLeaveAnimation(int id) override;
    cx_eng::Menu *createCustomMenu(int id) override;

    cx_eng::Menu *createFliMenu(int id);
};
