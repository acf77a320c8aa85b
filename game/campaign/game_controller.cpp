/*
 * Drives the campaign between missions and around each one. The constructor wires the weapon and
 * mod catalogues into the agent roster and the campaign state, and teardown and reset remove the
 * mission before the agents. Time passes through advanceTime, which runs the country simulation
 * once per game day and then research. A mission runs from loadSelectedMission to
 * handle_mission_end, and while it does, missionInPlay_ holds roster cheats in pendingCheats_.
 * Custom missions repoint the map manager's folder and are checked file by file before the
 * campaign state learns of them.
 */
#include "game/campaign/game_controller.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <system_error>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "engine/animation_manager.h"
#include "engine/logo_manager.h"
#include "game/campaign/game_session.h"
#include "kernel/missions/agent.h"
#include "kernel/missions/level_data.h"
#include "kernel/missions/mission.h"
#include "kernel/missions/mission_briefing.h"
#include "kernel/missions/mission_triad.h"
#include "kernel/peds/ped_instance.h"
#include "kernel/world/squad.h"
#include "utils/error.h"
#include "utils/file.h"

// The saved games, the cheat codes and the loadout file live in their own
// source files beside this one.

namespace fs = std::filesystem;

namespace {

// Calls the index of every piece of a "1:8:17" list.
template <typename Visit> void forEachIndex(const char *list, Visit visit) {
    // A null list visits nothing, as for a country that opens no others.
    if (list == nullptr) {
        return;
    }
    const char *piece = list;
    const char *end = list + std::strlen(list);
    while (piece < end) {
        const char *stop = piece;
        while (stop < end && *stop != ':') {
            ++stop;
        }
        int index = 0;
        // Each piece between colons must parse as a whole int. For "1:x:8" only 1 and 8 are
        // visited, and an empty piece as in "1::8" or a value too large for int is skipped. A
        // leading minus sign parses, so callers check the range.
        const auto [last, error] = std::from_chars(piece, stop, index);
        if (error == std::errc() && last == stop) {
            visit(index);
        }
        // When stop reached the end, piece moves one past it and the loop ends, so a trailing
        // colon adds no piece.
        piece = stop + 1;
    }
}

} // namespace

GameController::GameController()
    : missions_(&tiles_), campaignState_(new GameSession(&weapons_, &mods_)) {
    // The roster's agents look weapons and mods up in the controller's own catalogues.
    agents_.setWeaponManager(&weapons_);
    agents_.setModManager(&mods_);
}

GameController::~GameController() {
    // The campaign state goes first; its research manager holds pointers to the same catalogues.
    campaignState_.reset();
    // The agents' weapons go while the catalogue they point into is still here.
    missions_.destroyMission();
    agents_.destroy();
}

void GameController::SessionDeleter::operator()(GameSession *session) const {
    delete session;
}

bool GameController::initialize() {
    // Without the tile set no campaign is started.
    if (!tiles_.loadTiles()) {
        return false;
    }
    return reset();
}

bool GameController::reset() {
    // Cheats waiting for the end of a mission die with its campaign.
    missionInPlay_ = false;
    pendingCheats_.clear();
    missions_.destroyMission();
    missions_.mapManager().clearCache();
    mods_.reset();
    weapons_.reset();
    agents_.reset(false);
    // On failure the catalogues and roster are already reset; only the expansion unlock below is
    // skipped.
    if (!campaignState_->reset()) {
        return false;
    }
    // With the expansion data present, every weapon and mod is unlocked after the catalogue reset
    // above.
    if (cx_utl::File::hasCaldrithData("")) {
        weapons_.cheatEnableAllWeapons();
        mods_.cheatEnableAllMods();
    }
    return true;
}

void GameController::destroy() {
    // A finished mission's peds may still name weapons that went back to
    // the agents: the mission goes before the agents do.
    missions_.destroyMission();
    agents_.destroy();
}

bool GameController::updateTime(unsigned int ms) {
    return advanceTime(ms) != 0;
}

unsigned GameController::advanceTime(unsigned int ms) {
    GameSession &session = *campaignState_;
    cx_knl::GameTime &clock = session.getTimeManager();
    // The clock is copied before it moves so diffInDays can count the days this advance crossed.
    const cx_knl::GameTime before = clock;
    const unsigned hours = clock.updateTime(ms);
    const unsigned days = clock.diffInDays(before);
    // Years of revenue must not wrap the funds round to a debt.
    int64_t money = session.getMoney();
    // Each day runs the country simulation once and adds that day's revenue, so research below can
    // spend it. With funds at INT_MAX - 10 and a day's revenue of 50, the funds become INT_MAX.
    for (unsigned day = 0; day < days; ++day) {
        money = std::min<int64_t>(money + session.updateCountries(), INT_MAX);
    }
    const int hoursPassed = static_cast<int>(std::min<unsigned>(hours, INT_MAX));
    // Hours beyond INT_MAX are capped; money is at most INT_MAX here, so the cast keeps its value.
    const int cost = session.researchManager().process(hoursPassed, static_cast<int>(money));
    // Research costing more than the funds leaves 0, not a debt: 100 in hand and a cost of 150
    // give 0.
    money = cost > money ? 0 : money - cost;
    session.setMoney(static_cast<int>(money));
    return hours;
}

bool GameController::loadSelectedMission() {
    // Only a squad with no member at all is filled; a partly chosen squad loads as it stands.
    bool squadEmpty = true;
    for (size_t slot = 0; slot < cx_knl::Squad::kMaxSlot; ++slot) {
        squadEmpty = squadEmpty && agents_.squadMember(slot) == nullptr;
    }
    if (squadEmpty) {
        for (size_t slot = 0; slot < cx_knl::Squad::kMaxSlot; ++slot) {
            // Slot n takes the roster's nth agent, so the first kMaxSlot agents form the default
            // squad.
            if (cx_knl::Agent *agent = agents_.agents().at(slot)) {
                agents_.setSquadMember(slot, agent);
            }
        }
    }
    const Block *block = campaignState_->getSelectedBlock();
    // For a custom mission the selected block is the session's stand-alone one.
    if (missions_.loadMission(block->missionId, block->paletteId) == nullptr) {
        return false;
    }
    // Set only on success, so after a failed load roster cheats still apply at once.
    missionInPlay_ = true;
    return true;
}

cx_knl::MissionBriefing *GameController::loadBriefing(int missionId) {
    return missions_.loadBriefing(missionId).release();
}

void GameController::change_user_infos(const char *companyName, const char *userName, int logo,
                                       int colour) {
    GameSession &session = *campaignState_;
    // Null names are stored as empty strings.
    session.setCompanyName(companyName != nullptr ? companyName : "");
    session.setUserName(userName != nullptr ? userName : "");
    session.setLogo(logo);
    session.setLogoColour(colour);
    // The faction colour is pushed only when both managers exist; otherwise only the session
    // records the colour.
    if (cx_eng::AnimationManager::exists()) {
        if (cx_eng::LogoManager *logos = cx_eng::LogoManager::singletonIfAny()) {
            cx_eng::AnimationManager::singleton()->setPlayerFactionColor(
                logos->getColorAtIndex(colour));
        }
    }
    if (companyName != nullptr) {
        // The company name doubles as the cheat entry; text that names no code does nothing.
        setCheatCode(companyName);
    }
}

void GameController::handle_mission_end(cx_knl::Mission *mission) {
    if (mission == nullptr) {
        return;
    }
    advanceTime(mission->stats().missionTime);
    // Gear returns and the dead leave before any pending cheat runs, so the cheats find the
    // survivors' weapons on the agents.
    transferAgentToCryoChamber(mission);
    // The survivors have their gear back: the roster is the company's again.
    missionInPlay_ = false;
    // std::exchange empties the queue before any cheat runs. With missionInPlay_ already false, no
    // cheat queues itself again.
    for (const Cheat cheat : std::exchange(pendingCheats_, {})) {
        (this->*cheat)();
    }
    // Any outcome but kCompleted changes no country and gives the rivals no turn.
    if (mission->status() != cx_knl::Mission::kCompleted) {
        return;
    }
    GameSession &session = *campaignState_;
    // For a custom mission this marks nothing and the null unlock list opens nothing, yet the
    // rivals still move.
    session.mark_selected_block_completed();
    forEachIndex(session.getSelectedBlock()->unlockList, [&](int index) {
        // Out-of-range indexes are ignored and only locked countries open. With the list "1:8",
        // countries 1 and 8 become available if they are locked.
        if (index >= 0 && index < GameSession::NB_MISSION &&
            g_Blocks[static_cast<size_t>(index)].status == Block::kStatusLocked) {
            g_Blocks[static_cast<size_t>(index)].status = Block::kStatusAvailable;
        }
    });
    simulate_enemy_moves();
}

void GameController::transferAgentToCryoChamber(cx_knl::Mission *mission) {
    if (mission == nullptr || mission->getSquad() == nullptr) {
        return;
    }
    const cx_knl::Squad &squad = *mission->getSquad();
    for (size_t slot = cx_knl::Squad::kSlot1; slot < cx_knl::Squad::kMaxSlot; ++slot) {
        cx_knl::PedInstance *ped = squad.member(slot);
        if (ped == nullptr) {
            continue;
        }
        // A living ped hands its weapons back to the agent in the same squad slot.
        if (ped->health() > 0) {
            if (cx_knl::Agent *agent = agents_.squadMember(slot)) {
                ped->transferWeapons(*agent);
            }
        } else {
            // A dead ped's agent leaves the roster along with its slot.
            agents_.destroyAgentSlot(slot);
        }
    }

    if (mission->status() != cx_knl::Mission::kCompleted || mission->stats().recruits == 0) {
        return;
    }
    auto inSquad = [&squad](const cx_knl::PedInstance *ped) {
        for (size_t slot = 0; slot < cx_knl::Squad::kMaxSlot; ++slot) {
            if (squad.member(slot) == ped) {
                return true;
            }
        }
        return false;
    };
    for (cx_knl::PedInstance *ped : mission->peds()) {
        // A recruit must be a living ped outside the squad, with a persuader, and of the agent
        // kind.
        if (ped == nullptr || inSquad(ped) || ped->health() <= 0 || ped->persuader() == nullptr ||
            ped->groupSubId() != cx_knl::PedInstance::kPedTypeAgent) {
            continue;
        }
        cx_knl::Agent *recruit = agents_.createAgent(false);
        // When createAgent gives no agent, that ped is skipped and later ones are still tried.
        if (recruit == nullptr) {
            continue;
        }
        ped->transferWeapons(*recruit);
        for (int type = 0; type < cx_knl::Mod::kNumModTypes; ++type) {
            recruit->addMod(ped->slot(static_cast<cx_knl::Mod::EModType>(type)));
        }
    }
}

int GameController::get_nb_mvt_for_active_kalos(int activeRivals) {
    struct Moves {
        int range;
        int least;
    };
    // Indexed by the number of active rivals.
    static constexpr std::array<Moves, 8> kMoves = {
        {{0, 0}, {0, 0}, {2, 1}, {4, 1}, {5, 1}, {6, 2}, {7, 2}, {9, 2}}};
    // The guard also keeps the zero ranges of rows 0 and 1 from ever being a divisor.
    if (activeRivals < 2 || activeRivals >= static_cast<int>(kMoves.size())) {
        return 0;
    }
    const Moves &moves = kMoves[static_cast<size_t>(activeRivals)];
    // Draws from least to least + range - 1: 4 active rivals give 1 to 5 moves, and 7 give 2 to
    // 10.
    return std::rand() % moves.range + moves.least;
}

void GameController::simulate_enemy_moves() {
    GameSession &session = *campaignState_;
    // Each rival lists the countries it holds that the player has not taken: locked or available
    // ones with an owner below kNumRivals.
    std::array<std::vector<int>, GameSession::kNumRivals> lists;
    size_t listed = 0;
    for (int i = 0; i < GameSession::NB_MISSION; ++i) {
        const Block &block = g_Blocks[static_cast<size_t>(i)];
        if ((block.status == Block::kStatusLocked || block.status == Block::kStatusAvailable) &&
            block.owner < GameSession::kNumRivals) {
            lists[block.owner].push_back(i);
            ++listed;
        }
    }
    // The lists stay fixed for the turn, so ownership changes made in this turn add no active
    // rival or target.
    int active = 0;
    for (const auto &list : lists) {
        active += list.empty() ? 0 : 1;
    }
    const int moves = get_nb_mvt_for_active_kalos(active);

    std::set<int> moved;
    // More moves than listed countries would leave no country to pick.
    for (int move = 0; move < moves && moved.size() < listed; ++move) {
        int from = 0;
        int country = 0;
        // Rivals are drawn until one has a country not moved yet; the continue jumps to the true
        // condition and draws again.
        do {
            from = session.getRandomEnemyKallorineId();
            const std::vector<int> &list = lists[static_cast<size_t>(from)];
            if (list.empty()) {
                continue;
            }
            const int n = static_cast<int>(list.size());
            country = list[static_cast<size_t>(n == 1 ? 0 : session.randomIndex(n))];
            // A moved country stays in its old owner's list, so the set keeps it from moving
            // twice.
            if (moved.count(country) == 0) {
                break;
            }
        } while (true);
        int to = 0;
        // A nonzero move count needs two active rivals, so another rival with a list always exists
        // here.
        do {
            to = session.getRandomEnemyKallorineId();
        } while (to == from || lists[static_cast<size_t>(to)].empty());
        g_Blocks[static_cast<size_t>(country)].owner = static_cast<uint8_t>(to);
        moved.insert(country);
    }
}

void GameController::setDefaultCustomMissionDir(const std::string &folder) {
    defaultMissionDir_ = folder;
    setCustomMissionDir(folder);
}

void GameController::setCustomMissionDir(const std::string &folder) {
    missions_.mapManager().missionDir_ = folder;
    // The map cache is emptied on every folder change, including a change back to the same folder.
    missions_.mapManager().clearCache();
}

bool GameController::prepareCustomMissionFromFile(const fs::path &file, std::string &message) {
    cx_knl::MissionTriadPaths paths;
    // Any one of the three files names the mission, and validate checks the whole set before
    // anything is loaded.
    if (!cx_knl::MissionTriad::resolveFromAnyFile(file, paths)) {
        message = "Invalid or unrecognized mission file name.\n\n"
                  "Expected format: gameXX.dat, mapXX.dat, or missXX.dat.";
        return false;
    }
    const cx_knl::TriadValidationResult validation = cx_knl::MissionTriad::validate(paths);
    if (!validation.ok) {
        message = cx_knl::MissionTriad::toUtf8(validation.message);
        return false;
    }

    cx_knl::MapManager &maps = missions_.mapManager();
    const std::string previous = maps.missionDir_;
    // The step's own headline, then the loader's reason, which names the file.
    cx_utl::Error::errorMsg_.clear();
    std::error_code error;
    // When no absolute path can be formed, the path as given is used.
    fs::path absolute = fs::absolute(file, error);
    if (error) {
        absolute = file;
    }
    setCustomMissionDir(absolute.parent_path().string());
    // Every failure restores the previous folder, sets the step's headline and appends the
    // loader's reason when there is one.
    auto fail = [&](const char *text) {
        setCustomMissionDir(previous);
        message = text;
        if (!cx_utl::Error::errorMsg_.empty()) {
            message += "\n\n" + cx_utl::Error::errorMsg_;
        }
        return false;
    };

    auto level = std::make_unique<cx_knl::LevelData::LevelDataAll>();
    if (!missions_.load_level_data(paths.missionId, *level, "", true)) {
        return fail("Failed to load mission level data (gameXX.dat).");
    }
    if (cx_knl::MissionManager::missionRequiresCaldrith(*level) &&
        !cx_utl::File::hasCaldrithData("")) {
        // Cleared so that the message holds only the headline, since no loader failed here.
        cx_utl::Error::errorMsg_.clear();
        return fail("This mission requires Kallorine: Caldrith data assets (Air Strike / Clone "
                    "Shield / Data Disk),\nbut your currently configured data directory only "
                    "contains original Kallorine files.\n\nPlease point your data directory to an "
                    "Caldrith installation (such as DATADISK\\DATA) via Settings.");
    }
    const int palette = cx_knl::MissionManager::getMissionPaletteId(paths.missionId);
    if (maps.getMap(level->mapInfos()) == nullptr || !maps.loadPalette(palette)) {
        return fail("Failed to load mission map or environment palette.");
    }
    // The briefing is loaded only as a check and is deleted at once.
    if (missions_.loadBriefing(paths.missionId) == nullptr) {
        return fail("Failed to validate mission briefing data.\n\nThe briefing file (missXX.dat) "
                    "may be corrupted or unreadable.");
    }
    // Only on success does the session switch to the stand-alone block; the folder stays at the
    // file's folder.
    campaignState_->setCustomMission(paths.missionId, palette);
    return true;
}

std::string GameController::missionFilesProblem(int missionId) {
    // Cleared so that no reason left by an earlier load is reported.
    cx_utl::Error::errorMsg_.clear();
    auto level = std::make_unique<cx_knl::LevelData::LevelDataAll>();
    // The briefing reads the level and the map again, from the cache.
    const bool loaded = missions_.load_level_data(missionId, *level, "", true) &&
                        missions_.mapManager().getMap(level->mapInfos()) != nullptr &&
                        missions_.loadBriefing(missionId) != nullptr;
    if (loaded) {
        return "";
    }
    // The && chain stops at the first failing step, so the reason names that file. With no reason
    // recorded, the generic text names the id.
    std::string why = cx_utl::Error::getError();
    return why.empty() ? fmt::format("The files of mission {} cannot be read.", missionId) : why;
}
