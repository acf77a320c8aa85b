// Typed cheat codes and the cheat operations the debug menu also calls.

#include <array>
#include <cctype>
#include <string>

#include "game/campaign/agent_gear.h"
#include "game/campaign/game_controller.h"
#include "game/campaign/game_session.h"
#include "kernel/missions/agent.h"
#include "kernel/missions/mod.h"
#include "utils/config_file.h"

namespace {

// Funds are set to this value, not added to the current money.
constexpr int kCheatFunds = 100000000;

// Trimmed of blanks and upper-cased, as the codes are compared.
std::string normaliseCheatCode(const char *code) {
    // A null code acts like an empty one and matches no cheat. "  fry mobs " becomes "FRY MOBS".
    std::string text = code != nullptr ? code : "";
    ConfigFile::trim(text);
    for (char &c : text) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return text;
}

} // namespace

void GameController::setCheatCode(const char *code) {
    const std::string name = normaliseCheatCode(code);
    // These operations are grouped because two codes run them all.
    auto prismGang = [this] {
        cheatFunds();
        cheatAnyMission();
        cheatWeaponsAndMods();
        cheatEquipAllMods();
        cheatEquipFancyWeapons();
    };
    if (name == "GO UP NORTH" || name == "MERRY BERRY") {
        cheatRepeatOrCompleteMission();
    } else if (name == "FRY MOBS") {
        cheatAnyMission();
    } else if (name == "BUY A SHIP") {
        cheatFunds();
    } else if (name == "UP AND OUT") {
        cheatFunds();
        cheatAnyMission();
    } else if (name == "VOSSIK CREW") {
        // The recruits change first, so the mods and weapons that follow go to the new agents,
        // whether the cheats run now or wait in the queue in this order.
        cheatFemaleRecruits();
        prismGang();
    } else if (name == "PRISM GANG") {
        prismGang();
    }
    // "GET LOTS", "PAUSE ALL TIMER" and any other text do nothing.
}

void GameController::cheatFunds() {
    gameSession().setMoney(kCheatFunds);
}

void GameController::cheatAnyMission() {
    gameSession().cheatEnableAllMission();
}

void GameController::cheatWeaponsAndMods() {
    weapons_.cheatEnableAllWeapons();
    mods_.cheatEnableAllMods();
}

void GameController::applyRosterCheat(Cheat cheat) {
    // During a mission, agent changes wait in pendingCheats_ in call order instead of running at
    // once.
    if (missionInPlay_) {
        pendingCheats_.push_back(cheat);
    } else {
        (this->*cheat)();
    }
}

void GameController::cheatFemaleRecruits() {
    applyRosterCheat(&GameController::applyFemaleRecruits);
}

void GameController::cheatEquipAllMods() {
    applyRosterCheat(&GameController::applyEquipAllMods);
}

void GameController::cheatEquipFancyWeapons() {
    applyRosterCheat(&GameController::applyEquipFancyWeapons);
}

void GameController::applyFemaleRecruits() {
    agents_.reset(true);
    for (size_t slot = 0; slot < cx_knl::Squad::kMaxSlot; ++slot) {
        // Each squad slot gets the agent with the same index.
        agents_.setSquadMember(slot, agents_.agent(slot));
    }
}

void GameController::applyEquipAllMods() {
    static constexpr std::array kOrder = {cx_knl::Mod::kModTypeLegs,  cx_knl::Mod::kModTypeArms,
                                          cx_knl::Mod::kModTypeEyes,  cx_knl::Mod::kModTypeBrain,
                                          cx_knl::Mod::kModTypeChest, cx_knl::Mod::kModTypeHeart};
    for (size_t k = 0; k < cx_knl::AgentManager::MAX_AGENT; ++k) {
        cx_knl::Agent *agent = agents_.agent(k);
        if (agent == nullptr) {
            continue;
        }
        // Old mods are cleared first, so the six version-3 mods are added to empty slots.
        agent->clearSlots();
        for (cx_knl::Mod::EModType type : kOrder) {
            agent->addMod(mods_.getMod(type, cx_knl::Mod::kModVersion3));
        }
    }
}

void GameController::applyEquipFancyWeapons() {
    using W = cx_knl::Weapon;
    static constexpr std::array kKit = {W::kWeaponTypeMinigun,      W::kWeaponTypeMinigun,
                                        W::kWeaponTypePersuadatron, W::kWeaponTypeTimeBomb,
                                        W::kWeaponTypeEnergyShield, W::kWeaponTypeEnergyShield,
                                        W::kWeaponTypeLaser,        W::kWeaponTypeLaser};
    for (size_t k = 0; k < cx_knl::AgentManager::MAX_AGENT; ++k) {
        cx_knl::Agent *agent = agents_.agent(k);
        if (agent == nullptr) {
            continue;
        }
        // Old weapons are destroyed first. giveNewWeapon makes nothing once the agent's inventory
        // is full, so the kit's later items can go ungiven.
        agent->destroyAllWeapons();
        for (W::WeaponType type : kKit) {
            giveNewWeapon(weapons_, *agent, type);
        }
    }
}

void GameController::cheatRepeatOrCompleteMission() {
    gameSession().setReplayEnabled(true);
}

void GameController::cheatResurrectAgents() {}

void GameController::cheatOwnAllCountries() {}

void GameController::cheatAccelerateTime() {}
