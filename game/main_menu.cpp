/*
 * Builds the main menu from the kEntries table, one option per row, each with an F-key hot key.
 * Options that carry a target menu open it. handleAction acts on the custom-mission, reset and
 * quit ids saved at construction. Showing the menu ends any custom mission in progress. Before
 * rendering, it fills the boxes behind the key labels and the quit row, and draws a bullet.
 */
#include "game/main_menu.h"

#include <filesystem>
#include <string>

#include "engine/menu_manager.h"
#include "game/campaign/game_controller.h"
#include "game/campaign/game_session.h"
#include "game/game_menu_factory.h"
#include "utils/error.h"

using cx_eng::FontManager;

namespace {

constexpr int kOptionX = 206;
constexpr int kOptionWidth = 330;
constexpr int kOptionHeight = 25;
// Row n's option sits at y = 130 + 34n, so the sixth row, Quit, lands at 130 + 34 * 5 = 300,
// matching kQuitRowY.
constexpr int kMainRowHeight = 34;
constexpr int kMainFirstRowY = 130;
constexpr int kQuitRowY = 300;
constexpr int kKeyBoxX = 502;
constexpr int kBoxHeight = 26;
constexpr cx_eng::CXColor kBoxColour{128, 165, 0, 10};
constexpr cx_eng::CXColor kBulletColour{96, 255, 37, 45};
constexpr int kBulletPaletteEntry = 252;

// target is the menu an option opens. Rows with kMenuIdNoMenu open nothing by themselves and are
// acted on in handleAction.
struct Entry {
    const char *text;
    int target;
    cx_eng::CX_KeyCode hotKey;
};

// Top to bottom, one row each.
constexpr Entry kEntries[] = {
    {"#MAIN_CONF", kMenuIdConf, cx_eng::KEY_F1},
    {"#MAIN_BEGIN", kMenuIdMap, cx_eng::KEY_F2},
    {"#MAIN_CUSTOM", cx_eng::Menu::kMenuIdNoMenu, cx_eng::KEY_F3},
    {"#MAIN_LOAD_SAVE", kMenuIdLdSave, cx_eng::KEY_F4},
    {"#MAIN_RESET", kMenuIdMain, cx_eng::KEY_F5},
    {"#MAIN_QUIT", cx_eng::Menu::kMenuIdNoMenu, cx_eng::KEY_F6},
};

} // namespace

MainMenu::MainMenu(cx_eng::MenuManager *manager) : Menu(manager, kMenuId, kMenuIdMain, true) {
    setCachable(false);
    cursorKind_ = 1;
    addStatic(0, 40, cx_eng::kScreenWidth, "#MAIN_TITLE", FontManager::SIZE_4, false);
    // Label for the quit row's hot key, at x 174, inside the 28-wide box that handleBeforeRender
    // fills from x 172.
    addStatic(174, 306, "F6", FontManager::SIZE_2, false);

    int ids[std::size(kEntries)] = {};
    for (size_t row = 0; row < std::size(kEntries); ++row) {
        const Entry &entry = kEntries[row];
        ids[row] =
            addOption(kOptionX, kMainFirstRowY + kMainRowHeight * static_cast<int>(row), kOptionWidth,
                      kOptionHeight, entry.text, FontManager::SIZE_3, entry.target, true, false);
        registerHotKey(entry.hotKey, ids[row]);
    }
    // These indices follow kEntries' order: rows 2, 4 and 5 are the custom, reset and quit
    // entries. Reordering the table means changing them too.
    customMissionId_ = ids[2];
    resetId_ = ids[4];
    quitId_ = ids[5];
}

// Any custom mission is ended whenever this menu appears, so the campaign resumes with the default
// custom mission directory.
bool MainMenu::handleBeforeShow() {
    GameController *controller = GameController::singleton();
    if (controller != nullptr && controller->gameSession().isCustomMission()) {
        controller->gameSession().endCustomMission();
        // Also empties the map cache, which may hold the custom mission's map.
        controller->setCustomMissionDir(controller->defaultCustomMissionDir());
    }
    return true;
}

// Other ids need nothing here; their options already carry a target menu.
void MainMenu::handleAction(const ActionDesc &action) {
    if (action.id == customMissionId_) {
        playCustomMission();
    } else if (action.id == resetId_) {
        resetCampaign();
    } else if (action.id == quitId_) {
        manager_->gotoMenu(kMenuIdLogout);
    }
}

// Returns silently without a System or controller, or when the file browser reports no file. If
// preparing the mission fails, the controller's message is shown and the menu stays.
void MainMenu::playCustomMission() {
    cx_eng::System *system = cx_eng::System::singleton();
    GameController *controller = GameController::singleton();
    std::filesystem::path file;
    if (system == nullptr || controller == nullptr ||
        !system->browseFile("Select Custom Kallorine Mission", "Kallorine Mission Files (*.dat)",
                            "game*.dat;map*.dat;miss*.dat;*.dat", file)) {
        return;
    }
    std::string message;
    if (controller->prepareCustomMissionFromFile(file, message)) {
        manager_->gotoMenu(kMenuIdBrief);
    } else {
        system->showError(message.c_str());
    }
}

void MainMenu::resetCampaign() {
    GameController *controller = GameController::singleton();
    if (controller == nullptr) {
        return;
    }
    // Only what this reset reports may reach the player, not an older text.
    cx_utl::Error::errorMsg_.clear();
    if (controller->reset()) {
        return;
    }
    // A failed reset that stores no reason falls back to a generic text, so the dialog never shows
    // an empty message.
    if (cx_utl::Error::errorMsg_.empty()) {
        cx_utl::Error::errorMsg_ = "Cannot start a new campaign.";
    }
    if (cx_eng::System *system = cx_eng::System::singleton()) {
        system->showError(cx_utl::Error::errorMsg_.c_str());
    }
}

// Fills one 36-wide key box per row at x 502. The quit row gets three more boxes: 144 to 170, 172
// to 200 and 202 to 502, each 2 pixels apart, with the last ending where that row's key box
// starts. The bullet is an 18-pixel square with a 14-pixel palette-coloured square inside, leaving
// a 2-pixel border.
void MainMenu::handleBeforeRender() {
    cx_eng::System *system = cx_eng::System::singleton();
    if (system == nullptr) {
        return;
    }
    for (size_t row = 0; row < std::size(kEntries); ++row) {
        system->drawFillRect({kKeyBoxX, kMainFirstRowY + kMainRowHeight * static_cast<int>(row)}, 36,
                             kBoxHeight, kBoxColour);
    }
    system->drawFillRect({144, kQuitRowY}, 26, kBoxHeight, kBoxColour);
    system->drawFillRect({172, kQuitRowY}, 28, kBoxHeight, kBoxColour);
    system->drawFillRect({202, kQuitRowY}, 300, kBoxHeight, kBoxColour);
    system->drawFillRect({148, 304}, 18, 18, kBulletColour);
    cx_eng::CXColor bullet{};
    manager_->getColorFromMenuPalette(kBulletPaletteEntry, bullet);
    system->drawFillRect({150, 306}, 14, 14, bullet);
}
