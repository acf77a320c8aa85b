#pragma once

#include "engine/menu.h"

// The hub between the title film and the campaign: company settings, the
// world map, a custom mission, saved games, a new campaign and quitting.
class MainMenu : public cx_eng::Menu {
  public:
    static constexpr int kMenuId = 0;

    explicit MainMenu(cx_eng::MenuManager *manager);

    bool handleBeforeShow() override;
    void handleAction(const ActionDesc &action) override;
    void handleBeforeRender() override;

  private:
    void playCustomMission();
    void resetCampaign();

    int customMissionId_;
    int resetId_;
    int quitId_;
};
