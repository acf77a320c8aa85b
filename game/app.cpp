#include "game/app.h"

#include <filesystem>
#include <memory>

#include <fmt/format.h>

#include "engine/initialization_failed_exception.h"
#include "game/campaign/game_controller.h"
#include "game/campaign/game_session.h"
#include "game/game_menu_factory.h"
#include "kernel/peds/ped_instance.h"
#include "utils/log.h"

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

std::string App::applyStartOptions() {
    for (const std::string &code : splitCheatCodes(cliParam_.cheatCodes())) {
        controller_->setCheatCode(code.c_str());
    }
    const std::string &loadout = cliParam_.loadoutFile();
    if (!loadout.empty() && !controller_->loadSquadLoadoutFromFile(loadout)) {
        std::error_code error;
        return std::filesystem::exists(loadout, error)
                   ? fmt::format("-L: the loadout file \"{}\" cannot be read.", loadout)
                   : fmt::format("-L: the loadout file \"{}\" does not exist.", loadout);
    }
    return "";
}

std::string App::missionOptionProblem() {
    const int mission = cliParam_.mission();
    if (mission == GameCliParam::kNoMission) {
        return "";
    }
    // Found out now, not after the loading screen has shown its failure and
    // gone on to a briefing that has nothing to show. The loaders' own lines
    // go to the log only: the reason is said once, by the start-up failure.
    Log::QuietConsole quiet;
    const std::string why = controller_->missionFilesProblem(mission);
    return why.empty() ? "" : fmt::format("-m: mission {} cannot be played. {}", mission, why);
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
    // A start that cannot do what its options asked for ends with the reason.
    std::string problem = applyStartOptions();
    if (problem.empty()) {
        problem = missionOptionProblem();
    }
    if (!problem.empty()) {
        throw cx_eng::InitializationFailedException(problem);
    }
    return true;
}

bool App::doReloadAssets() {
    if (!controller_->initialize()) {
        return false;
    }
    if (std::string problem = applyStartOptions(); !problem.empty()) {
        system_->showError(problem.c_str());
    }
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
