#pragma once

#include "engine/base_app.h"
#include "engine/menu_command.h"
#include "game/game_cli_param.h"

// The game's application object: the engine frame plus the game's screens,
// options and first screen.
class App : public cx_eng::BaseApp {
  public:
    App();
    ~App() override;

    bool doInitialize() override;
    bool doReloadAssets() override;
    int getStartMenuId() override;
    cx_eng::CliParam *getCliParam() override { return &cliParam_; }

    // The command handler of menu-command events (the Debug menu's cheats).
    void handleMenuCommand(cx_eng::MenuCommand command);

  private:
    void reloadCurrentMenu();

    GameCliParam cliParam_;
};
