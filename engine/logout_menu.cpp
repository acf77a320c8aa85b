#include "engine/logout_menu.h"

#include "engine/quit_event.h"
#include "utils/event_manager.h"

namespace cx_eng {

// Shows its title until ticks add up to more than kDelayMs, then fires a QuitEvent.
LogoutMenu::LogoutMenu(MenuManager *manager) : Menu(manager, kMenuIdLogout, kMenuIdNoMenu, true) {
    cacheable_ = false;
    addStatic(0, 180, kScreenWidth, "#LGOUT_TITLE", FontManager::SIZE_4, true);
}

bool LogoutMenu::handleTick(unsigned int elapsedMs) {
    elapsed_ += static_cast<int>(elapsedMs);
    if (elapsed_ > delay_) {
        // Reset so later ticks wait another full delay.
        elapsed_ = 0;
        EventManager::fire<QuitEvent>();
    }
    return true;
}

} // namespace cx_eng
