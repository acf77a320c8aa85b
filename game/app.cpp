#include "game/app.h"

#include "game/game_menu_factory.h"
#include "utils/log.h"

App::App() : cx_eng::BaseApp(new GameMenuFactory()) {}

App::~App() = default;

bool App::doInitialize() {
    menus_.setCommandHandler(
        [this](int command) { handleMenuCommand(static_cast<cx_eng::MenuCommand>(command)); });
    menus_.setZoomHandler([](double) {});
    return true;
}

bool App::doReloadAssets() {
    menus_.gotoMenu(kMenuIdMain);
    return true;
}

int App::getStartMenuId() {
    if (cliParam_.mission() == GameCliParam::kNoMission) {
        if (context_->playIntro()) {
            // Cleared before the film starts, so an interrupted intro is not replayed.
            context_->updateIntroFlag();
            return kMenuIdFliIntro;
        }
        return kMenuIdFliTitle;
    }
    return kMenuIdLoading;
}

void App::reloadCurrentMenu() {
    if (cx_eng::Menu *current = menus_.currentMenu()) {
        menus_.gotoMenu(current->getId());
    }
}

void App::handleMenuCommand(cx_eng::MenuCommand command) {
    // The invulnerability switch changes no campaign data: nothing to show again.
    if (command == cx_eng::MenuCommand::kInvulnerability) {
        return;
    }
    reloadCurrentMenu();
}
