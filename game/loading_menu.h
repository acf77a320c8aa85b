#pragma once

#include "engine/menu.h"

// Loads the selected mission on its first tick, then hands over to the
// gameplay screen once a little time has passed.
class LoadingMenu : public cx_eng::Menu {
  public:
    static constexpr int kMenuId = 5;
    static constexpr unsigned int kSwitchDelayMs = 2000;

    explicit LoadingMenu(cx_eng::MenuManager *manager);

    bool handleTick(unsigned int elapsedMs) override;
    void handleLeave() override;

    bool isFirstTick() const { return firstTick_; }
    unsigned int elapsed() const { return elapsed_; }

  private:
    void reportLoadFailure();
    // Gives the squad's weapons back to their agents and drops the mission
    // that will not be played.
    void abandonMission();

    bool firstTick_ = true;
    unsigned int elapsed_ = 0;
    unsigned int duration_ = kSwitchDelayMs;
};
