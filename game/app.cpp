#include "game/app.h"

#include "game/campaign/game_controller.h"
#include "game/campaign/game_session.h"
#include "game/game_menu_factory.h"
#include "kernel/peds/ped_instance.h"

std::vector<std::string> splitCheatCodes(std::string_view text) {
    std::vector<std::string> codes;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(':', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        if (end > start) {
            codes.emplace_back(text.substr(start, end - start));
        }
        start = end + 1;
    }
    return codes;
}

App::App()
    : cx_eng::BaseApp(new GameMenuFactory()), controller_(std::make_unique<GameController>()) {}

App::~App() = default;

void App::applyStartOptions() {
    for (const std::string &code : splitCheatCodes(cliParam_.cheatCodes())) {
        controller_->setCheatCode(code.c_str());
    }
    if (!cliParam_.loadoutFile().empty()) {
        controller_->loadSquadLoadoutFromFile(cliParam_.loadoutFile());
    }
}

bool App::doInitialize() {
    if (!controller_->initialize()) {
        return false;
    }
    if (!cliParam_.missionFolder().empty()) {
        controller_->setDefaultCustomMissionDir(cliParam_.missionFolder());
    }
    menus_.setCommandHandler(
        [this](int command) { handleMenuCommand(static_cast<cx_eng::MenuCommand>(command)); });
    menus_.setZoomHandler([](double) {});
    applyStartOptions();
    return true;
}

bool App::doReloadAssets() {
    if (!controller_->initialize()) {
        return false;
    }
    applyStartOptions();
    menus_.gotoMenu(kMenuIdMain);
    return true;
}

void App::doDestroy() {
    controller_->destroy();
}

int App::getStartMenuId() {
    const int mission = cliParam_.mission();
    if (mission == GameCliParam::kNoMission) {
        if (context_->playIntro()) {
            // Cleared before the film starts, so an interrupted intro is not replayed.
            context_->updateIntroFlag();
            return kMenuIdFliIntro;
        }
        return kMenuIdFliTitle;
    }
    GameSession &session = controller_->gameSession();
    for (int i = 0; i < GameSession::NB_MISSION; ++i) {
        const Block *block = session.getBlock(i);
        if (block != nullptr && block->missionId == mission) {
            session.endCustomMission();
            session.setSelectedBlockId(static_cast<uint8_t>(i));
            return kMenuIdLoading;
        }
    }
    session.setCustomMission(mission, 1);
    return kMenuIdLoading;
}

void App::reloadCurrentMenu() {
    cx_eng::Menu *current = menus_.currentMenu();
    if (current == nullptr) {
        return;
    }
    // The debriefing, gameplay and loading screens hold or make the running
    // mission: shown again they would read a deleted mission, start it twice
    // or load it over itself. The cheat shows on the next screen.
    switch (current->getId()) {
    case kMenuIdDebrief:
    case kMenuIdGameplay:
    case kMenuIdLoading:
        return;
    default:
        menus_.gotoMenu(current->getId());
    }
}

void App::handleMenuCommand(cx_eng::MenuCommand command) {
    using cx_eng::MenuCommand;
    switch (command) {
    case MenuCommand::kCheatAll:
        controller_->cheatFemaleRecruits();
        controller_->cheatFunds();
        controller_->cheatAnyMission();
        controller_->cheatWeaponsAndMods();
        controller_->cheatEquipAllMods();
        controller_->cheatEquipFancyWeapons();
        break;
    case MenuCommand::kCheatAnyMission:
        controller_->cheatAnyMission();
        break;
    case MenuCommand::kCheatFunds:
        controller_->cheatFunds();
        break;
    case MenuCommand::kCheatWeaponsAndMods:
        controller_->cheatWeaponsAndMods();
        break;
    case MenuCommand::kCheatEquipAllMods:
        controller_->cheatEquipAllMods();
        break;
    case MenuCommand::kCheatEquipFancyWeapons:
        controller_->cheatEquipFancyWeapons();
        break;
    case MenuCommand::kInvulnerability:
        // Changes no campaign data: nothing to show again.
        cx_knl::PedInstance::player_invulnerable_ = system_->getInvulnerability();
        return;
    default:
        break;
    }
    reloadCurrentMenu();
}
