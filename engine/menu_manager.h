#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "engine/cx_color.h"
#include "engine/menu_assets.h"
#include "engine/point2d.h"
#include "engine/quit_event.h"
#include "engine/system.h"
#include "engine/volume_overlay.h"

namespace cx_eng {

class FliMenu;
class Menu;
class MenuManager;

// Makes the game's screens by menu id and names the films played when they
// are shown and left.
class MenuFactory {
  public:
    virtual ~MenuFactory() = default;

    virtual bool hasLeaveAnimation(int id) {
        const char *name = getLeaveAnimation(id);
        return name != nullptr && name[0] != '\0';
    }
    virtual bool hasShowAnimation(int id) {
        const char *name = getShowAnimation(id);
        return name != nullptr && name[0] != '\0';
    }
    virtual const char *getShowAnimation(int) { return ""; }
    virtual const char *getLeaveAnimation(int) { return ""; }
    // A new screen for the id, or null for an id the game does not know.
    virtual Menu *createCustomMenu(int id) = 0;

    // The logout and transition screens, or the game's screen for `id`.
    Menu *createMenu(int id);

    void setMenuManager(MenuManager *manager) { manager_ = manager; }
    MenuManager *getMenuManager() const { return manager_; }

  protected:
    MenuManager *manager_ = nullptr;
};

// Owns and switches the screens, routes the platform's events to the current
// one, and holds what all screens share: menu palette, menu sprites, fonts,
// logos, the saved background and the menu colours.
class MenuManager {
  public:
    static constexpr int kNumMenuColours = MenuAssets::kNumMenuColours;
    static constexpr uint32_t kAudioOverlayDuration = VolumeOverlay::kDuration;
    static constexpr uint32_t kAudioOverlayFade = VolumeOverlay::kFade;
    static constexpr unsigned int kTransitionFrameDelay = 66;
    static constexpr size_t kMenuPaletteSize = MenuAssets::kMenuPaletteSize;

    // Takes ownership of the factory.
    explicit MenuManager(MenuFactory *factory);
    ~MenuManager();
    MenuManager(const MenuManager &) = delete;
    MenuManager &operator=(const MenuManager &) = delete;

    // Loads the shared assets; loaders throw InitializationFailedException.
    void initialize(bool loadIntroResources) { assets_.initialize(loadIntroResources); }
    void loadMenuPalette() { assets_.loadMenuPalette(); }
    void getColorFromMenuPalette(int index, CXColor &out) const {
        assets_.getColorFromMenuPalette(index, out);
    }

    Menu *getMenu(int id);
    // Asks for a screen at the next tick. After a quit or a failure only the
    // logout screen can be asked for: any other id leads there too.
    void gotoMenu(int id);
    void handleTick(unsigned int elapsedMs);
    void handleEvent(const CX_Event &event);
    void renderMenu();
    void destroy();

    void leaveCurrentMenu();
    void showNextMenu();
    void changeCurrentMenu();
    FliMenu *getFliTransitionMenu();

    void showAudioOverlay(bool music) { overlay_.show(music); }
    static int computeAudioOverlayAlpha(unsigned int msLeft) {
        return VolumeOverlay::computeAlpha(msLeft);
    }
    void renderAudioOverlay() { overlay_.render(assets_); }

    void preSaveBackground() { assets_.preSaveBackground(); }
    void postSaveBackground() { assets_.postSaveBackground(); }
    void copyFromBackground(Point2D p, int width, int height) {
        assets_.copyFromBackground(p, width, height);
    }
    bool simpleMouseDown() const;

    void setCommandHandler(std::function<void(int)> handler) {
        commandHandler_ = std::move(handler);
    }
    void setZoomHandler(std::function<void(double)> handler) { zoomHandler_ = std::move(handler); }
    void setReloadHandler(std::function<void()> handler) { reloadHandler_ = std::move(handler); }

    // The main loop adds the time the mouse button is held; a screen may start
    // the count again.
    uint32_t pressTime() const { return pressTime_; }
    void addPressTime(uint32_t ms) { pressTime_ += ms; }
    bool isButtonReleased() const { return buttonReleased_; }
    void resetMouseDown() {
        pressTime_ = 0;
        buttonReleased_ = false;
    }

    Menu *currentMenu() const { return current_; }
    int nextMenuId() const { return nextMenuId_; }
    bool isSwitching() const { return switching_; }
    bool isLogoutRequested() const { return logoutRequested_; }
    uint32_t audioOverlayTimeLeft() const { return overlay_.timeLeft(); }
    bool isAudioOverlayForMusic() const { return overlay_.isForMusic(); }
    bool isCached(int id) const { return cache_.count(id) != 0; }

    const CXColor &menuColour(int n) const { return assets_.menuColour(n); }
    const CXPalette &menuPalette() const { return assets_.menuPalette(); }
    SpriteManager &menuSprites() { return assets_.menuSprites(); }
    FontManager &fonts() { return assets_.fonts(); }
    LogoManager &logos() { return assets_.logos(); }
    CXTexture *background() const { return assets_.background(); }
    MenuFactory *factory() const { return factory_.get(); }

  private:
    // Queues the transition films into the film screen and sends the change
    // through it.
    void setUpTransition(const char *leaveFilm, const char *showFilm);
    void dropCurrentMenu();
    // The program is to end: the logout screen comes next and stays.
    void requestLogout();

    std::function<void(int)> commandHandler_;
    std::function<void(double)> zoomHandler_;
    std::function<void()> reloadHandler_;
    std::unique_ptr<MenuFactory> factory_;
    std::map<int, std::unique_ptr<Menu>> cache_;
    Menu *current_ = nullptr;
    // The current screen when it is not cacheable (cached ones live in the cache).
    std::unique_ptr<Menu> ownedCurrent_;
    // Menu::kMenuIdNoMenu when no change is asked for.
    int nextMenuId_;
    bool switching_ = false;
    // Set by a quit or a failed screen; kept to the end of the run, so that a
    // film ending or an asset reload cannot send the program elsewhere.
    bool logoutRequested_ = false;
    // The screens point into the assets: the destructor deletes them first.
    MenuAssets assets_;
    uint32_t pressTime_ = 0;
    bool buttonReleased_ = false;
    VolumeOverlay overlay_;
};

} // namespace cx_eng
