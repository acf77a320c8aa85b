#pragma once

#include "engine/menu.h"

namespace cx_eng {

// The screen that ends the program: its title over the saved background,
// then a QuitEvent after two seconds.
class LogoutMenu : public Menu {
  public:
    static constexpr int kDelayMs = 2000;

    explicit LogoutMenu(MenuManager *manager);
    ~LogoutMenu() override = default;

    bool handleTick(unsigned int elapsedMs) override;

  private:
    int elapsed_ = 0;
    int delay_ = kDelayMs;
};

} // namespace cx_eng
