/*
 * Builds the debriefing screen: a title, an underlined subtitle, one label and one value static
 * per statistics row, three message lines and two exit buttons. On each show, handleBeforeShow
 * checks for weapons the squad carried, lets the controller finish the mission while a
 * research-end listener is registered, then fills the rows from the mission's stats. handleLeave
 * destroys the mission and blanks the message lines, so they start empty at the next debrief.
 */
#include "game/debrief_menu.h"

#include <string>

#include "engine/font.h"
#include "engine/logo_manager.h"
#include "engine/menu_manager.h"
#include "engine/system.h"
#include "game/campaign/game_controller.h"
#include "game/campaign/game_session.h"
#include "game/game_menu_factory.h"
#include "kernel/missions/game_time.h"
#include "kernel/missions/mission.h"
#include "kernel/missions/research.h"
#include "kernel/missions/research_manager.h"
#include "kernel/peds/ped_instance.h"
#include "kernel/world/squad.h"
#include "kernel/world/weapon.h"
#include "kernel/world/weapon_instance.h"
#include "utils/event_manager.h"

using cx_eng::FontManager;

namespace {

// Rows start at y 118 and are 14 pixels apart, so the last of the 11 rows sits at 118 + 10 * 14 =
// 258, above the research line at 278.
constexpr int kLabelX = 20;
constexpr int kFirstRowY = 118;
constexpr int kRowHeight = 14;
constexpr int kSubtitleY = 100;
constexpr cx_eng::Point2D kLogoPos{18, 14};

// Indexed by Row, so the order of the labels must match the enum.
constexpr const char *kRowLabels[DebriefMenu::kNumRows] = {
    "#DEBRIEF_STATUS",       "#DEBRIEF_AGENTS",      "#DEBRIEF_NEW_AGENT",  "#DEBRIEF_TIME",
    "#DEBRIEF_AGT_KILLED",   "#DEBRIEF_CRIM_KILLED", "#DEBRIEF_CIV_KILLED", "#DEBRIEF_POL_KILLED",
    "#DEBRIEF_GUARD_KILLED", "#DEBRIEF_PERSUADED",   "#DEBRIEF_HIT",
};

} // namespace

DebriefMenu::DebriefMenu(cx_eng::MenuManager *manager) : Menu(manager, kMenuId, kMenuIdMain, true) {
    cursorKind_ = 1;
    addStatic(85, 35, 545, "#DEBRIEF_TITLE", FontManager::SIZE_4, false);

    // The subtitle is fetched as text so its width can be measured for the underline handleRender
    // draws; if no font is found the width stays 0.
    std::string subtitle = getMessage("DEBRIEF_SUBTITLE");
    addStatic(kLabelX, kSubtitleY, subtitle.c_str(), FontManager::SIZE_2, true);
    if (cx_eng::MenuFont *font = getMenuFont(FontManager::SIZE_2)) {
        subtitleWidth_ = font->textWidth(subtitle, true);
    }

    for (int row = 0; row < kNumRows; ++row) {
        const int y = kFirstRowY + row * kRowHeight;
        addStatic(kLabelX, y, kRowLabels[row], FontManager::SIZE_2, true);
        // Only the value statics are remembered, because the labels never change.
        valueIds_[row] = addStatic(kValueX, y, "", FontManager::SIZE_2, true);
    }
    researchId_ = addStatic(kLabelX, 278, "", FontManager::SIZE_2, true);
    find1Id_ = addStatic(kLabelX, 298, "", FontManager::SIZE_2, true);
    find2Id_ = addStatic(kLabelX, 312, "", FontManager::SIZE_2, true);

    // Accept goes on to the map menu, Main Menu to the main menu.
    addOption(16, 346, 129, 25, "#MENU_ACC_BUT", FontManager::SIZE_2, kMenuIdMap);
    addOption(500, 347, 128, 25, "#MENU_MAIN_BUT", FontManager::SIZE_2, kMenuIdMain);
}

// Removes the research listener if the menu is destroyed while it is still registered.
DebriefMenu::~DebriefMenu() {
    if (listening_) {
        EventManager::remove_callback(researchHandle_);
    }
}

bool DebriefMenu::handleBeforeShow() {
    GameController *controller = GameController::singleton();
    cx_knl::Mission *mission = controller->missions().mission();
    if (mission == nullptr) {
        // Nothing to close: the fields stay as they are.
        return true;
    }
    // Weapon finds are checked before handle_mission_end is called on the mission.
    checkNewWeaponFound();
    // The listener exists only around handle_mission_end, so the research line reports just
    // research that ends during that call; listening_ tells the destructor whether it still has to
    // remove the listener.
    researchHandle_ =
        EventManager::listen<cx_knl::ResearchEndEvent>(this, &DebriefMenu::onResearchEndEvent);
    listening_ = true;
    controller->handle_mission_end(mission);
    EventManager::remove_callback(researchHandle_);
    listening_ = false;
    // Stats are read after handle_mission_end has run.
    updateStatsFields(mission);
    return true;
}

void DebriefMenu::handleLeave() {
    // Destroys the finished mission, then blanks the research and find lines; the row values are
    // simply overwritten on the next show.
    GameController::singleton()->missions().destroyMission();
    for (int id : {researchId_, find1Id_, find2Id_}) {
        if (cx_eng::MenuText *line = getStatic(id)) {
            line->setText("");
        }
    }
}

void DebriefMenu::handleRender() {
    GameSession &campaign = GameController::singleton()->gameSession();
    manager_->logos().draw(kLogoPos, campaign.getLogo(), campaign.getLogoColour(), true);
    cx_eng::CXColor colour;
    manager_->getColorFromMenuPalette(kUnderlineColour, colour);
    if (cx_eng::System *system = cx_eng::System::singleton()) {
        // Two horizontal lines on adjacent rows, 17 and 16 pixels below the subtitle's y, form a
        // two-pixel underline as wide as the subtitle text.
        system->drawHLine({kLabelX, kSubtitleY + 17}, subtitleWidth_, colour);
        system->drawHLine({kLabelX, kSubtitleY + 16}, subtitleWidth_, colour);
    }
}

void DebriefMenu::onResearchEndEvent(cx_knl::ResearchEndEvent *event) {
    cx_eng::MenuText *line = getStatic(researchId_);
    if (event == nullptr || event->research == nullptr || line == nullptr) {
        return;
    }
    const cx_knl::Research *research = event->research;
    // A mod research shows its own name; any other type shows the name of its weapon, or nothing
    // if the weapon lookup fails.
    if (research->getType() == cx_knl::Research::kResTypeMod) {
        line->setTextFormated("#DEBRIEF_SEARCH", research->getName());
        return;
    }
    cx_knl::Weapon *weapon =
        GameController::singleton()->weapons().getWeapon(research->getWeaponType());
    line->setTextFormated("#DEBRIEF_SEARCH", weapon != nullptr ? weapon->getName() : "");
}

void DebriefMenu::updateStatsFields(const cx_knl::Mission *mission) {
    if (mission == nullptr) {
        return;
    }
    const cx_knl::MissionStats &stats = mission->stats();
    // A status other than these three leaves the status value as it was.
    switch (mission->status()) {
    case cx_knl::Mission::kAborted:
        value(kRowStatus)->setText("#DEBRIEF_MIS_ABORT");
        break;
    case cx_knl::Mission::kFailed:
        value(kRowStatus)->setText("#DEBRIEF_MIS_FAILED");
        break;
    case cx_knl::Mission::kCompleted:
        value(kRowStatus)->setText("#DEBRIEF_MIS_COMP");
        break;
    default:
        break;
    }
    value(kRowAgents)->setTextFormated("%i", stats.agents);
    value(kRowNewAgents)->setTextFormated("%i", stats.recruits);

    // missionTime is split into days and hours; the format string takes hours before days.
    unsigned days = 0;
    unsigned hours = 0;
    GameController::singleton()->gameSession().getTimeManager().getDayHourFromPeriod(
        stats.missionTime, days, hours);
    value(kRowTime)->setTextFormated("#DEBRIEF_TIME_FORMAT", hours, days);

    value(kRowAgentsKilled)->setTextFormated("%i", stats.agentsKilled);
    value(kRowCriminalsKilled)->setTextFormated("%i", stats.criminalsKilled);
    value(kRowCiviliansKilled)->setTextFormated("%i", stats.civiliansKilled);
    value(kRowPoliceKilled)->setTextFormated("%i", stats.policeKilled);
    value(kRowGuardsKilled)->setTextFormated("%i", stats.guardsKilled);
    value(kRowPersuaded)->setTextFormated("%i", stats.othersPersuaded);
    // With no shots fired a message replaces the percentage, which also avoids a division by zero.
    if (stats.agentsShotsFired == 0) {
        value(kRowHitRatio)->setText("#DEBRIEF_NO_BULLET");
    } else {
        // Widening to 64 bits keeps hits * 100 from overflowing; for 7 hits in 9 shots the ratio
        // is 700 / 9 = 77, shown as 77%.
        const uint64_t ratio = uint64_t{stats.agentsHits} * 100 / stats.agentsShotsFired;
        value(kRowHitRatio)->setTextFormated("%i%%", ratio);
    }
}

void DebriefMenu::checkNewWeaponFound() {
    GameController *controller = GameController::singleton();
    cx_knl::Mission *mission = controller->missions().mission();
    const cx_knl::Squad *squad = mission != nullptr ? mission->getSquad() : nullptr;
    if (squad == nullptr) {
        return;
    }
    cx_knl::ResearchManager &research = controller->gameSession().researchManager();
    // Walks every squad slot from kSlot1 up to kMaxSlot, skipping empty slots and weapons that are
    // missing or already available.
    for (size_t slot = cx_knl::Squad::kSlot1; slot < cx_knl::Squad::kMaxSlot; ++slot) {
        cx_knl::PedInstance *ped = squad->member(slot);
        if (ped == nullptr) {
            continue;
        }
        for (size_t i = 0; i < ped->numWeapons(); ++i) {
            cx_knl::WeaponInstance *item = ped->weapon(i);
            cx_knl::Weapon *weapon = item != nullptr ? item->getWeapon() : nullptr;
            if (weapon == nullptr || controller->weapons().isAvailable(weapon)) {
                continue;
            }
            // The find lines are set only when the research manager accepts the discovery; several
            // finds write the same two lines.
            if (research.handleWeaponDiscovered(weapon)) {
                findLine(0)->setText("#DEBRIEF_WEAP_FOUND1");
                findLine(1)->setText("#DEBRIEF_WEAP_FOUND2");
            }
        }
    }
}
