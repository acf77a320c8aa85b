#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base_app.h"
#include "engine/menu_command.h"
#include "game/game_cli_param.h"

class GameController;

// The pieces of a colon-separated cheat text, empty pieces left out.
std::vector<std::string> splitCheatCodes(std::string_view text);

// The game's application object: the engine frame plus the campaign
// controller, the game's screens and options, and the first screen.
class App : public cx_eng::BaseApp {
  public:
    App();
    ~App() override;

    bool doInitialize() override;
    bool doReloadAssets() override;
    void doDestroy() override;
    int getStartMenuId() override;
    cx_eng::CliParam *getCliParam() override { return &cliParam_; }

    // The command handler of menu-command events (the Debug menu's cheats).
    void handleMenuCommand(cx_eng::MenuCommand command);

    GameController &controller() { return *controller_; }

  private:
    // The cheat codes and the loadout file of the command line; what went
    // wrong, or nothing.
    std::string applyStartOptions();
    // Why the mission of -m cannot be played, or nothing.
    std::string missionOptionProblem();
    void reloadCurrentMenu();

    std::unique_ptr<GameController> controller_;
    GameCliParam cliParam_;
};
