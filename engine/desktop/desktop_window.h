#pragma once

#include "engine/menu_command.h"

namespace cx_eng {

// What the desktop layer needs of the window beyond System.
class DesktopWindow {
  public:
    virtual ~DesktopWindow() = default;

    // The window's size; 640 x 400 when there is none.
    virtual void windowSize(int &width, int &height) const = 0;
    // The size in pixels of what the renderer draws on; the menu bar is laid
    // out in it.
    virtual void outputSize(int &width, int &height) const = 0;
    virtual bool isFullscreen() const = 0;
    virtual void toggleFullscreen() = 0;
    // The display's usable area; false when it cannot be had.
    virtual bool usableBounds(int &width, int &height) const = 0;
    // A menu choice becomes an EVENT_MENU_COMMAND of the platform's queue.
    virtual void postMenuCommand(MenuCommand command) = 0;
};

} // namespace cx_eng
