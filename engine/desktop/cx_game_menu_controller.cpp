#include "engine/desktop/cx_game_menu_controller.h"

#include <array>
#include <cmath>

#include "utils/log.h"

namespace cx_eng {

namespace {

constexpr int kSeparator = 0;

constexpr std::array kMenuTable = {
    GameMenuItem{"Corvexa", "About Corvexa", 6001, ""},
    GameMenuItem{"Corvexa", "Quit Corvexa", 1001, "q"},
    GameMenuItem{"File", "Settings\u2026", 1002, ","},
    GameMenuItem{"View/Window Size", "1\u00d7 (640 \u00d7 400)", 2001, ""},
    GameMenuItem{"View/Window Size", "2\u00d7 (1280 \u00d7 800)", 2002, ""},
    GameMenuItem{"View/Window Size", "3\u00d7 (1920 \u00d7 1200)", 2003, ""},
    GameMenuItem{"View/Window Size", "4\u00d7 (2560 \u00d7 1600)", 2004, ""},
    GameMenuItem{"View/Window Size", "Custom Size\u2026", 2006, ""},
    GameMenuItem{"View/Map Zoom", "0.5\u00d7", 4005, ""},
    GameMenuItem{"View/Map Zoom", "1\u00d7", 4001, ""},
    GameMenuItem{"View/Map Zoom", "1.5\u00d7", 4002, ""},
    GameMenuItem{"View/Map Zoom", "2\u00d7", 4003, ""},
    GameMenuItem{"View/Map Zoom", "Custom Zoom\u2026", 4004, ""},
    GameMenuItem{"View", "Full Screen", 2005, ""},
    GameMenuItem{"Audio/Sound Volume", "Increase (+10%)", 7001, ""},
    GameMenuItem{"Audio/Sound Volume", "Decrease (-10%)", 7002, ""},
    GameMenuItem{"Audio/Sound Volume", "", kSeparator, ""},
    GameMenuItem{"Audio/Sound Volume", "100%", 7014, ""},
    GameMenuItem{"Audio/Sound Volume", "75%", 7013, ""},
    GameMenuItem{"Audio/Sound Volume", "50%", 7012, ""},
    GameMenuItem{"Audio/Sound Volume", "25%", 7011, ""},
    GameMenuItem{"Audio/Sound Volume", "0%", 7010, ""},
    GameMenuItem{"Audio", "Mute Sound", 7003, ""},
    GameMenuItem{"Audio", "", kSeparator, ""},
    GameMenuItem{"Audio/Music Volume", "Increase (+10%)", 7004, ""},
    GameMenuItem{"Audio/Music Volume", "Decrease (-10%)", 7005, ""},
    GameMenuItem{"Audio/Music Volume", "", kSeparator, ""},
    GameMenuItem{"Audio/Music Volume", "100%", 7024, ""},
    GameMenuItem{"Audio/Music Volume", "75%", 7023, ""},
    GameMenuItem{"Audio/Music Volume", "50%", 7022, ""},
    GameMenuItem{"Audio/Music Volume", "25%", 7021, ""},
    GameMenuItem{"Audio/Music Volume", "0%", 7020, ""},
    GameMenuItem{"Audio", "Mute Music", 7006, ""},
    GameMenuItem{"Debug", "Show Tile Coordinates", 5001, ""},
    GameMenuItem{"Debug", "Show Agent Paths", 5002, ""},
    GameMenuItem{"Debug", "Show Stats", 5003, ""},
    GameMenuItem{"Debug", "Allow Panning While Paused", 5004, ""},
    GameMenuItem{"Debug/Cheats", "Invulnerability", 3007, ""},
    GameMenuItem{"Debug/Cheats", "", kSeparator, ""},
    GameMenuItem{"Debug/Cheats", "Apply All Campaign Cheats", 3001, ""},
    GameMenuItem{"Debug/Cheats", "Play Any Mission", 3002, ""},
    GameMenuItem{"Debug/Cheats", "Add Max Funds ($100M)", 3003, ""},
    GameMenuItem{"Debug/Cheats", "Unlock All Weapons & Upgrades", 3004, ""},
    GameMenuItem{"Debug/Cheats", "Equip All V3 Upgrades", 3005, ""},
    GameMenuItem{"Debug/Cheats", "Equip Top Weapons & Items", 3006, ""},
};

bool near(double a, double b) {
    return std::fabs(a - b) < 0.01;
}

int tickedZoomCommand(double zoom) {
    if (near(zoom, 1.0))
        return 4001;
    if (near(zoom, 1.5))
        return 4002;
    if (near(zoom, 2.0))
        return 4003;
    if (near(zoom, 0.5))
        return 4005;
    return 4004;
}

// Shared rule of the sound (base 7010) and music (base 7020) items.
GameMenuItemState audioItemState(int command, int muteCommand, int percentBase,
                                 const GameMenuState::Audio &audio) {
    if (!audio.available)
        return {false, false};
    if (command == muteCommand)
        return {true, audio.muted};
    if (command >= percentBase && command <= percentBase + 4)
        return {true, !audio.muted && 25 * (command - percentBase) == audio.volumePercent};
    return {true, false};
}

} // namespace

std::span<const GameMenuItem> gameMenuTable() {
    return kMenuTable;
}

int exactWindowScale(int width, int height) {
    if (width < 640 || width > 3199 || width % 640 != 0)
        return 0;
    int scale = width / 640;
    return height == scale * 400 ? scale : 0;
}

GameMenuItemState gameMenuItemState(int command, const GameMenuState &state) {
    if (command >= 2001 && command <= 2006) {
        int scale = exactWindowScale(state.windowWidth, state.windowHeight);
        if (command == 2005)
            return {true, state.fullscreen};
        if (command == 2006)
            return {true, scale == 0};
        int n = command - 2000;
        return {state.scaleAllowed[n], scale == n};
    }
    switch (command) {
    case 3007:
        return {true, state.invulnerability};
    case 5001:
        return {true, state.showCoordinates};
    case 5002:
        return {true, state.showAgentPaths};
    case 5003:
        return {true, state.showStats};
    case 5004:
        return {true, state.allowPausePanning};
    default:
        break;
    }
    if (command >= 4001 && command <= 4005)
        return {true, tickedZoomCommand(state.mapZoom) == command};
    if ((command >= 7001 && command <= 7003) || (command >= 7010 && command <= 7014))
        return audioItemState(command, 7003, 7010, state.sound);
    if ((command >= 7004 && command <= 7006) || (command >= 7020 && command <= 7024))
        return audioItemState(command, 7006, 7020, state.music);
    return {true, false};
}

CXGameMenuController::CXGameMenuController(GameMenuHost *system) : system_(system) {
    for (const GameMenuItem &item : kMenuTable)
        if (item.command != kSeparator)
            installed_.push_back(&item);
}

void CXGameMenuController::runCommand(int tag) {
    if (system_ != nullptr)
        system_->handleMenuCommand(tag);
}

bool CXGameMenuController::validateMenuItem(int tag, bool &ticked) const {
    GameMenuState state = system_ != nullptr ? system_->gameMenuState() : GameMenuState{};
    GameMenuItemState item = gameMenuItemState(tag, state);
    ticked = item.ticked;
    return item.enabled;
}

std::unique_ptr<CXGameMenuController> installMacGameMenus(GameMenuHost *system) {
    // Said once in the log only: nothing is wrong.
    if (Log::canLog(Log::k_FLG_UI)) {
        Log::logHeader(Log::k_FLG_UI, "CXGameMenuController", "installMacGameMenus", "INFO ");
        Log::logMessage("%s", "No global menu bar on this desktop: menu commands are reached "
                              "through options and keys.");
    }
    return std::make_unique<CXGameMenuController>(system);
}

void removeMacGameMenus(std::unique_ptr<CXGameMenuController> &handle) {
    handle.reset();
}

} // namespace cx_eng
