#pragma once

#include <memory>
#include <span>
#include <vector>

namespace cx_eng {

// One entry of the game's menus. `menu` is the path of the menu that holds
// the item, parts joined by '/' ("View/Window Size"); a command of 0 is a
// separator.
struct GameMenuItem {
    const char *menu;
    const char *title;
    int command;
    const char *key;
};

// What the enable and tick rules look at, read from the platform when a menu
// is about to be shown.
struct GameMenuState {
    struct Audio {
        bool available = false; // manager exists and is not disabled
        bool muted = false;
        int volumePercent = 0;
    };

    int windowWidth = 0;
    int windowHeight = 0;
    bool fullscreen = false;
    bool scaleAllowed[5] = {false, false, false, false, false}; // by scale 1..4
    bool invulnerability = false;
    bool showCoordinates = false;
    bool showAgentPaths = false;
    bool showStats = false;
    bool allowPausePanning = false;
    double mapZoom = 1.0;
    Audio sound;
    Audio music;
};

struct GameMenuItemState {
    bool enabled = true;
    bool ticked = false;
};

// The object that executes the commands and reports the state (the platform).
class GameMenuHost {
  public:
    virtual ~GameMenuHost() = default;
    virtual void handleMenuCommand(int command) = 0;
    virtual GameMenuState gameMenuState() const = 0;
};

// Every menu item in the order the menus are built.
std::span<const GameMenuItem> gameMenuTable();

// The scale of a window whose size is an exact multiple of 640 × 400 (1..4),
// or 0.
int exactWindowScale(int width, int height);

GameMenuItemState gameMenuItemState(int command, const GameMenuState &state);

// Keeps the menu table and routes commands to the platform. There is no
// global menu bar on this desktop, so nothing is shown: every command stays
// reachable through its command-line option or key.
class CXGameMenuController {
  public:
    explicit CXGameMenuController(GameMenuHost *system);

    GameMenuHost *system() const { return system_; }
    // The items this controller put in place, in creation order.
    const std::vector<const GameMenuItem *> &installed() const { return installed_; }

    void runCommand(int tag);
    // Whether the item is enabled; `ticked` receives its check mark.
    bool validateMenuItem(int tag, bool &ticked) const;

  private:
    GameMenuHost *system_;
    std::vector<const GameMenuItem *> installed_;
};

std::unique_ptr<CXGameMenuController> installMacGameMenus(GameMenuHost *system);
void removeMacGameMenus(std::unique_ptr<CXGameMenuController> &handle);

} // namespace cx_eng
