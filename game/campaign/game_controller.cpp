#include "game/campaign/game_controller.h"

#include "kernel/missions/mission_briefing.h"

// The saved games, the cheat codes and the loadout file live in their own
// source files beside this one.

GameController::GameController() : missions_(&tiles_) {
    agents_.setWeaponManager(&weapons_);
    agents_.setModManager(&mods_);
}

GameController::~GameController() = default;

void GameController::SessionDeleter::operator()(GameSession *) const {}

bool GameController::initialize() {
    return false;
}

bool GameController::reset() {
    return false;
}

void GameController::destroy() {
    agents_.destroy();
}

bool GameController::updateTime(unsigned int ms) {
    return advanceTime(ms) != 0;
}

unsigned GameController::advanceTime(unsigned int) {
    return 0;
}

bool GameController::loadSelectedMission() {
    return false;
}

cx_knl::MissionBriefing *GameController::loadBriefing(int) {
    return nullptr;
}

void GameController::change_user_infos(const char *, const char *, int, int) {}

void GameController::handle_mission_end(cx_knl::Mission *) {}

void GameController::transferAgentToCryoChamber(cx_knl::Mission *) {}

void GameController::simulate_enemy_moves() {}

int GameController::get_nb_mvt_for_active_kalos(int) {
    return 0;
}

void GameController::setDefaultCustomMissionDir(const std::string &folder) {
    defaultMissionDir_ = folder;
}

void GameController::setCustomMissionDir(const std::string &) {}

bool GameController::prepareCustomMissionFromFile(const std::filesystem::path &, std::string &) {
    return false;
}
