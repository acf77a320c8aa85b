#pragma once

namespace cx_eng {

// The numbers of the desktop menu's commands, as EVENT_MENU_COMMAND carries
// them. The game sees the cheats (kCheatAll..kInvulnerability); the desktop
// layer applies the rest.
enum class MenuCommand : int {
    kQuit = 1001,
    kSettings = 1002,
    kWindowScale1 = 2001,
    kWindowScale2 = 2002,
    kWindowScale3 = 2003,
    kWindowScale4 = 2004,
    kFullScreen = 2005,
    kCustomSize = 2006,
    kCheatAll = 3001,
    kCheatAnyMission = 3002,
    kCheatFunds = 3003,
    kCheatWeaponsAndMods = 3004,
    kCheatEquipAllMods = 3005,
    kCheatEquipFancyWeapons = 3006,
    kInvulnerability = 3007,
    kZoom1 = 4001,
    kZoom1_5 = 4002,
    kZoom2 = 4003,
    kCustomZoom = 4004,
    kZoom0_5 = 4005,
    kShowCoordinates = 5001,
    kShowAgentPaths = 5002,
    kShowStats = 5003,
    kAllowPausePanning = 5004,
    kAbout = 6001,
    kSoundIncrease = 7001,
    kSoundDecrease = 7002,
    kSoundMute = 7003,
    kMusicIncrease = 7004,
    kMusicDecrease = 7005,
    kMusicMute = 7006,
    kSound0 = 7010,
    kSound25 = 7011,
    kSound50 = 7012,
    kSound75 = 7013,
    kSound100 = 7014,
    kMusic0 = 7020,
    kMusic25 = 7021,
    kMusic50 = 7022,
    kMusic75 = 7023,
    kMusic100 = 7024,
};

constexpr int toInt(MenuCommand command) {
    return static_cast<int>(command);
}

// Whether `command` lies in first..last by number.
constexpr bool inRange(MenuCommand command, MenuCommand first, MenuCommand last) {
    return toInt(command) >= toInt(first) && toInt(command) <= toInt(last);
}

} // namespace cx_eng
