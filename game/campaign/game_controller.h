#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/tile_manager.h"
#include "kernel/missions/agent_manager.h"
#include "kernel/missions/mission_manager.h"
#include "kernel/missions/mod_manager.h"
#include "kernel/missions/weapon_manager.h"
#include "utils/format_version.h"
#include "utils/singleton.h"

namespace cx_knl {
class Mission;
class MissionBriefing;
} // namespace cx_knl

class GameSession;

// The campaign's owner: the company's managers, the tile set, the mission
// manager and the campaign state. The screens go through it to start a
// campaign, let time pass between missions, load the selected mission and
// apply its outcome.
class GameController : public Singleton<GameController> {
  public:
    GameController();
    ~GameController() override;
    GameController(const GameController &) = delete;
    GameController &operator=(const GameController &) = delete;

    // The tile set, then a new campaign; false when either fails.
    bool initialize();
    // A new campaign: no mission, empty map cache, the catalogues and the
    // roster as at the start, a fresh campaign state.
    bool reset();
    // Deletes every agent of the company before the controller goes.
    void destroy();

    // Lets `ms` milliseconds of play pass on the campaign clock, with the
    // country days, tax revenue and research they bring; true when at least
    // one game hour passed.
    bool updateTime(unsigned int ms);
    // Fills an empty squad and loads the selected country's mission; true
    // when a mission was created.
    bool loadSelectedMission();
    // Owned by the caller; null when there is none.
    cx_knl::MissionBriefing *loadBriefing(int missionId);
    void change_user_infos(const char *companyName, const char *userName, int logo, int colour);

    // Applies a finished mission: time, survivors' gear, the dead, and after
    // a win the recruits, the country, the countries it opens and the
    // rivals' turn.
    void handle_mission_end(cx_knl::Mission *mission);
    void transferAgentToCryoChamber(cx_knl::Mission *mission);
    void simulate_enemy_moves();
    // Moves of the rivals in one turn for that many active rivals; draws
    // once from rand, or not at all (0 moves) outside 2..7.
    int get_nb_mvt_for_active_kalos(int activeRivals);

    // --- Saved games (saved_games.cpp) ---
    // Why a load or a save failed, for the screen that asked.
    struct SavedGameError {
        enum Kind {
            kNone,
            kUnreadable,         // no slot file, or it cannot be opened
            kUnsupportedVersion, // written by a newer program; `version` says which
            kDamaged,            // not a whole saved game
            kNotWritten,         // the save could not be written; the slot is as it was
        };
        Kind kind = kNone;
        cx_utl::FormatVersion version{};
    };
    bool saveGameToFile(int slot, std::string title, SavedGameError *error = nullptr);
    // The whole file is read and checked before the campaign changes: on
    // failure the running campaign stays as it was.
    bool loadGameFromFile(int slot, SavedGameError *error = nullptr);

    // --- Cheat codes (cheat_codes.cpp) ---
    // Applies the code the text names, blanks around it and case ignored;
    // other text does nothing.
    void setCheatCode(const char *code);
    // The cheats that change the roster (new recruits, the agents' mods and
    // weapons) wait while a mission is in play, since its peds hold the
    // agents' gear: they apply when the mission's outcome is.
    void cheatFunds();
    void cheatAnyMission();
    void cheatWeaponsAndMods();
    void cheatFemaleRecruits();
    void cheatEquipAllMods();
    void cheatEquipFancyWeapons();
    void cheatRepeatOrCompleteMission();
    void cheatResurrectAgents();
    void cheatOwnAllCountries();
    void cheatAccelerateTime();

    // --- Squad loadout file (squad_loadout.cpp) ---
    // False, with nothing changed, when no readable file is at the path.
    bool loadSquadLoadoutFromFile(const std::string &path);

    // --- Custom missions ---
    void setDefaultCustomMissionDir(const std::string &folder);
    void setCustomMissionDir(const std::string &folder);
    // On failure `message` holds a text for the user and the campaign state
    // is as it was.
    bool prepareCustomMissionFromFile(const std::filesystem::path &file, std::string &message);
    // Why the level, map or briefing file of the mission cannot be used,
    // naming the file and what is wrong with it; empty when all three load.
    std::string missionFilesProblem(int missionId);
    const std::string &defaultCustomMissionDir() const { return defaultMissionDir_; }

    cx_knl::AgentManager &agents() { return agents_; }
    cx_knl::WeaponManager &weapons() { return weapons_; }
    cx_knl::ModManager &mods() { return mods_; }
    cx_eng::TileManager &tiles() { return tiles_; }
    cx_knl::MissionManager &missions() { return missions_; }
    GameSession &gameSession() { return *campaignState_; }

    // A mission was loaded and its outcome is not applied yet.
    bool isMissionInPlay() const { return missionInPlay_; }

  private:
    using Cheat = void (GameController::*)();

    // The clock advance shared by updateTime and the mission end; returns
    // the hours that passed.
    unsigned advanceTime(unsigned int ms);
    // Applies a roster cheat now, or once the mission in play is over.
    void applyRosterCheat(Cheat cheat);
    void applyFemaleRecruits();
    void applyEquipAllMods();
    void applyEquipFancyWeapons();

    std::string defaultMissionDir_;
    cx_knl::AgentManager agents_;
    cx_knl::WeaponManager weapons_;
    cx_knl::ModManager mods_;
    cx_eng::TileManager tiles_;
    cx_knl::MissionManager missions_;
    // Deleted where GameSession is a complete type.
    struct SessionDeleter {
        void operator()(GameSession *session) const;
    };
    std::unique_ptr<GameSession, SessionDeleter> campaignState_;
    bool missionInPlay_ = false;
    std::vector<Cheat> pendingCheats_;
};
