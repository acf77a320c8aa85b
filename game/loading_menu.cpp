/*
 * Runs the mission-loading screen. The first tick loads the selected mission; on failure it shows
 * an error dialog and goes back to the briefing. Later ticks accumulate time and, once more than
 * the delay has passed and a mission exists, switch to gameplay. Leaving for any menu other than
 * gameplay after a successful load tears the mission down and gives the squad's weapons back to
 * their agents.
 */
#include "game/loading_menu.h"

#include <string>

#include "engine/menu_manager.h"
#include "game/campaign/game_controller.h"
#include "game/game_menu_factory.h"
#include "kernel/missions/agent.h"
#include "kernel/missions/mission.h"
#include "kernel/peds/ped_instance.h"
#include "kernel/world/squad.h"
#include "utils/error.h"

using cx_eng::FontManager;

namespace {

constexpr const char *kLoadErrorTitle = "Mission Load Error";
// The load's own reason follows: a missing expansion, a missing or a damaged
// file each say so themselves.
constexpr const char *kLoadErrorText = "Failed to load mission.";

} // namespace

LoadingMenu::LoadingMenu(cx_eng::MenuManager *manager) : Menu(manager, kMenuId, kMenuIdMain, true) {
    setCachable(false);
    cursorKind_ = 0;
    addStatic(0, 180, cx_eng::kScreenWidth, "#LDGAME_TITLE", FontManager::SIZE_4, true);
}

bool LoadingMenu::handleTick(unsigned int elapsedMs) {
    if (firstTick_) {
        // A reason shown with the failure must come from this load.
        cx_utl::Error::errorMsg_.clear();
        // firstTick_ stays true on failure, so handleLeave will not abandon a mission that never
        // loaded.
        if (!GameController::singleton()->loadSelectedMission()) {
            reportLoadFailure();
            manager_->gotoMenu(kMenuIdBrief);
            return true;
        }
        firstTick_ = false;
    }
    elapsed_ += elapsedMs;
    // With the default 2000 ms and 16 ms ticks, elapsed_ first exceeds the delay on the 126th tick
    // (2016 ms), counting the loading tick. Resetting to 0 means a blocked switch is retried after
    // another full delay.
    if (elapsed_ > duration_) {
        elapsed_ = 0;
        // A change already asked for in this frame (Esc) goes first.
        if (GameController::singleton()->missions().mission() != nullptr &&
            manager_->nextMenuId() == kMenuIdNoMenu) {
            manager_->gotoMenu(kMenuIdGameplay);
        }
    }
    return true;
}

// Appends the reason stored by the load after a blank line, when one exists; nothing is shown if
// there is no System.
void LoadingMenu::reportLoadFailure() {
    std::string text = kLoadErrorText;
    if (!cx_utl::Error::errorMsg_.empty()) {
        text += "\n\n" + cx_utl::Error::errorMsg_;
    }
    if (cx_eng::System *system = cx_eng::System::singleton()) {
        system->showError(kLoadErrorTitle, text.c_str());
    }
}

void LoadingMenu::handleLeave() {
    if (!firstTick_ && manager_->nextMenuId() != kMenuIdGameplay) {
        abandonMission();
    }
}

// Weapons move slot by slot, only where both the mission's squad member and the controller's agent
// exist, and before destroyMission drops the mission.
void LoadingMenu::abandonMission() {
    GameController *controller = GameController::singleton();
    cx_knl::Mission *mission = controller->missions().mission();
    if (mission == nullptr) {
        return;
    }
    if (const cx_knl::Squad *squad = mission->getSquad()) {
        for (size_t slot = cx_knl::Squad::kSlot1; slot < cx_knl::Squad::kMaxSlot; ++slot) {
            cx_knl::PedInstance *ped = squad->member(slot);
            cx_knl::Agent *agent = controller->agents().squadMember(slot);
            if (ped != nullptr && agent != nullptr) {
                ped->transferWeapons(*agent);
            }
        }
    }
    controller->missions().destroyMission();
}
