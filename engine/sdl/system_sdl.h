#pragma once

#include <SDL3/SDL.h>

#include <array>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "engine/desktop/cx_game_menu_controller.h"
#include "engine/desktop/desktop_window.h"
#include "engine/desktop/dialogs.h"
#include "engine/system.h"

namespace cx_eng {

class Dialogs;
class DialogsSDL;

// The platform on SDL3: window with a letterboxed 640 x 400 logical picture,
// renderer, software cursor, input turned into CX_Event records, the audio
// device and the in-window game menus.
class SystemSDL : public System, public DesktopWindow {
  public:
    static constexpr int kCursorWidth = 24;
    // SDL scancode of the key that gives each CX_KeyCode; 0 for none.
    static const std::array<SDL_Scancode, 128> kScancodeLookup;

    SystemSDL();
    ~SystemSDL() override;

    void initialize(bool fullscreen) override;
    void showError(const char *message) override;
    void showError(const char *title, const char *message) override;
    bool browseFile(const char *title, const char *filterName, const char *patterns,
                    std::filesystem::path &result) override;
    void clearScreen() override;
    void updateScreen() override;
    void resetRenderTarget() override;
    void setViewport(int x, int y, int width, int height) override;
    void resetViewport() override;
    void setWindowScale(int scale) override;
    bool isScaleAllowed(int scale) const override;
    void setWindowDimensions(int width, int height) override;
    bool isSizeAllowed(int width, int height) const override;
    void setMapZoom(double zoom) override;
    bool pumpEvents(CX_Event &event) override;
    void delay(unsigned int ms) override;
    uint32_t getTicks() override;
    void drawPoint(Point2D p, CXColor colour) override;
    void drawVLine(Point2D p, int length, CXColor colour) override;
    void drawDashedVLine(Point2D p, int length, int dash, int phase, CXColor colour) override;
    void drawHLine(Point2D p, int length, CXColor colour) override;
    void drawDashedHLine(Point2D p, int length, int dash, int phase, CXColor colour) override;
    void drawLine(Point2D from, Point2D to, CXColor colour) override;
    void drawRect(Point2D p, int width, int height, CXColor colour) override;
    void drawFillRect(Point2D p, int width, int height, CXColor colour) override;
    int getMousePos(Point2D &pos) override;
    void hideCursor() override;
    void showCursor() override;
    void useMenuCursor() override;
    void usePointerCursor() override;
    void usePointerYellowCursor() override;
    void useTargetCursor() override;
    void useTargetRedCursor() override;
    void usePickupCursor() override;
    int getKeyModState() override;
    bool isKeyModStatePressed(int mask) override;
    bool isKeyPressed(CX_KeyCode key) override;
    void startReceiveText() override;
    void stopReceiveText() override;
    std::unique_ptr<CXTexture> createTexture() override;
    int getLanguageFromSystem() override;
    bool getShowCoordinates() const override { return showCoordinates_; }
    void setShowCoordinates(bool show) override { showCoordinates_ = show; }
    bool getShowAgentPaths() const override { return showAgentPaths_; }
    void setShowAgentPaths(bool show) override { showAgentPaths_ = show; }
    bool getShowStats() const override { return showStats_; }
    void setShowStats(bool show) override { showStats_ = show; }
    bool getAllowPausePanning() const override { return allowPausePanning_; }
    void setAllowPausePanning(bool allow) override;
    bool getInvulnerability() const override { return invulnerability_; }
    void setInvulnerability(bool invulnerable) override { invulnerability_ = invulnerable; }
    void syncAudioMenuState() override {}

    // DesktopWindow
    void windowSize(int &width, int &height) const override;
    void outputSize(int &width, int &height) const override;
    bool isFullscreen() const override;
    void toggleFullscreen() override;
    bool usableBounds(int &width, int &height) const override;
    void postMenuCommand(MenuCommand command) override;

    SDL_Window *createWindow(bool fullscreen);
    bool loadCursorSprites();
    void fillKeyEvent(const SDL_KeyboardEvent &key, CX_Event &event);

    SDL_Window *window() const { return window_; }
    SDL_Renderer *renderer() const { return renderer_; }
    bool hasCursorSheet() const { return cursorSheet_ != nullptr; }
    bool isSoftwareCursorShown() const { return cursorShown_; }
    Point2D cursorHotSpot() const { return {hotX_, hotY_}; }
    SDL_Rect cursorCell() const { return cursorRect_; }
    // The game menus inside the window; null before initialize.
    CXGameMenuController *gameMenus() const { return menuBar_.get(); }

    // Asks for a path in a prompt inside the window, which it opens when it is
    // not open yet; returns when the prompt is answered. False when cancelled
    // or when no window can be had (the reason in `failure`).
    bool askForPath(const std::string &title, const std::string &message, const std::string &start,
                    const Dialogs::PathCheck &check, std::string &chosen, std::string &failure);

  private:
    // Video, window, renderer, cursors and the game menus; false with the
    // reason when SDL cannot give them.
    bool openWindow(bool fullscreen, std::string &failure);
    // The process-wide dialogs (its own SDL ones unless replaced).
    Dialogs &dialogs();
    void setCursor(int cellX, int cellY, int hotX, int hotY);
    void queueEvent(const CX_Event &event) { events_.push_back(event); }
    void drawCursor(const SDL_FRect &where);
    bool displayUsableBounds(SDL_Rect &bounds) const;
    void storeMousePosition(float x, float y, CX_Event *event);

    bool cursorShown_ = false;
    int lastMouseX_ = 0;
    int lastMouseY_ = 0;
    int hotX_ = 0;
    int hotY_ = 0;
    SDL_Window *window_ = nullptr;
    SDL_Renderer *renderer_ = nullptr;
    std::unique_ptr<CXGameMenuController> menuBar_;
    SDL_Texture *cursorSheet_ = nullptr;
    SDL_Rect cursorRect_{0, 0, kCursorWidth, kCursorWidth};
    bool mouseInside_ = true;
    int keyModState_ = 0;
    bool showCoordinates_ = false;
    bool showAgentPaths_ = false;
    bool showStats_ = false;
    bool allowPausePanning_ = false;
    bool invulnerability_ = false;
    std::deque<CX_Event> events_;
    std::unique_ptr<DialogsSDL> dialogs_;
};

// The engine language (0 English, 1 French, 2 Italian, 3 German) of the first
// preferred language code that names one of them; 0 when none does.
int languageFromLocales(const std::vector<std::string> &languages);

// True when a and b differ by at most one.
bool like(int a, int b);

} // namespace cx_eng
