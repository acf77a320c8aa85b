#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>

#include "engine/cx_color.h"
#include "engine/cx_texture.h"
#include "engine/point2d.h"
#include "utils/singleton.h"

namespace cx_eng {

class Audio;
class FrameOverlay;

// The engine's own key codes. Values 5-10, 66-98 and above 99 are never produced.
enum CX_KeyCode : int {
    KEY_UNKNOWN = 0,
    KEY_ESCAPE = 1,
    KEY_BACKSPACE = 2,
    KEY_SPACE = 3,
    KEY_RETURN = 4,
    KEY_UP = 11,
    KEY_DOWN = 12,
    KEY_RIGHT = 13,
    KEY_LEFT = 14,
    KEY_INSERT = 15,
    KEY_HOME = 16,
    KEY_END = 17,
    KEY_PAGEUP = 18,
    KEY_PAGEDOWN = 19,
    KEY_DELETE = 20,
    KEY_F1 = 21,
    KEY_F2,
    KEY_F3,
    KEY_F4,
    KEY_F5,
    KEY_F6,
    KEY_F7,
    KEY_F8,
    KEY_F9,
    KEY_F10,
    KEY_F11,
    KEY_F12, // 32
    KEY_a = 33,
    KEY_b,
    KEY_c,
    KEY_d,
    KEY_e,
    KEY_f,
    KEY_g,
    KEY_h,
    KEY_i,
    KEY_j,
    KEY_k,
    KEY_l,
    KEY_m,
    KEY_n,
    KEY_o,
    KEY_p,
    KEY_q,
    KEY_r,
    KEY_s,
    KEY_t,
    KEY_u,
    KEY_v,
    KEY_w,
    KEY_x,
    KEY_y,
    KEY_z, // 58
    KEY_0 = 59,
    KEY_1,
    KEY_2,
    KEY_3,
    KEY_4,           // 63
    KEY_PLUS = 64,   // "+", "=" or keypad plus
    KEY_MINUS = 65,  // "-" or keypad minus
    KEY_UNICODE = 99 // a character typed while text input is on
};

static_assert(KEY_F12 == 32 && KEY_z == 58 && KEY_4 == 63);

// What a screen receives for a key; `unicode` means something only for KEY_UNICODE.
struct CX_Key {
    CX_KeyCode keyCode = KEY_UNKNOWN;
    uint32_t unicode = 0;
};

// Modifier mask bits: the values of SDL's key-modifier mask.
enum CX_KeyMod : int {
    KMD_NONE = 0,
    KMD_LSHIFT = 0x1,
    KMD_RSHIFT = 0x2,
    KMD_SHIFT = KMD_LSHIFT | KMD_RSHIFT,
    KMD_LCTRL = 0x40,
    KMD_RCTRL = 0x80,
    KMD_CTRL = KMD_LCTRL | KMD_RCTRL,
    KMD_LALT = 0x100,
    KMD_RALT = 0x200,
    KMD_ALT = KMD_LALT | KMD_RALT,
};

// CX_Event::type values.
enum CX_EventType : int {
    EVENT_NONE = 0,
    EVENT_QUIT = 1,
    EVENT_MOUSE_MOTION = 2,
    EVENT_MOUSE_UP = 3,
    EVENT_MOUSE_DOWN = 4,
    EVENT_KEY = 5,          // key pressed or character typed
    EVENT_MENU_COMMAND = 6, // menu-bar command for the game
    EVENT_ZOOM_CHANGED = 7,
    EVENT_RELOAD_DATA = 8, // data folder changed, assets must be reloaded
    EVENT_VOLUME_CHANGED = 9,
};

// Mouse button numbers of CX_Event::button, and bits of CX_Event::state /
// getMousePos's result.
inline constexpr uint8_t kMouseButtonLeft = 1;
inline constexpr uint8_t kMouseButtonMiddle = 2;
inline constexpr uint8_t kMouseButtonRight = 3;
inline constexpr int kMouseStateLeft = 1;
inline constexpr int kMouseStateMiddle = 2;
inline constexpr int kMouseStateRight = 4;

// One platform event; only the fields of its type are meaningful.
// Positions are in the 640 x 400 logical picture.
struct CX_Event {
    CX_EventType type = EVENT_NONE;
    int state = 0;      // mouse motion: held buttons (kMouseState*)
    uint8_t button = 0; // button up/down: kMouseButton*
    int x = 0;
    int y = 0;
    int keyMods = 0;      // modifier mask (CX_KeyMod bits)
    CX_Key key;           // EVENT_KEY
    int command = 0;      // EVENT_MENU_COMMAND
    double zoom = 0.0;    // EVENT_ZOOM_CHANGED
    bool isMusic = false; // EVENT_VOLUME_CHANGED: music (true) or sound effects
};

// Process-wide map zoom factor: 1.0 at start, written only by System::setMapZoom,
// which keeps it within kMinMapZoom..kMaxMapZoom.
extern double g_mapZoom;
inline constexpr double kMinMapZoom = 0.5;
inline constexpr double kMaxMapZoom = 4.0;

// Size of the logical picture every position crossing this interface refers to.
inline constexpr int kScreenWidth = 640;
inline constexpr int kScreenHeight = 400;

// The one door between the engine and the operating system: window, renderer,
// input, time, textures and the audio device. The only production
// implementation is SystemSDL (engine/sdl); tests use cx_test::FakeSystem.
// Reached everywhere through Singleton<System>.
class System : public Singleton<System> {
  public:
    ~System() override;

    // Opens window, renderer, menu bar, cursors and audio device; raises
    // InitializationFailedException when video cannot start.
    virtual void initialize(bool fullscreen) = 0;
    // Plain text, never a format.
    virtual void showError(const char *message) = 0;
    // The same under the caller's title; the one-argument form is the
    // platform's default title.
    virtual void showError(const char *title, const char *message);
    // `patterns` is a ";"-separated list of file patterns.
    virtual bool browseFile(const char *title, const char *filterName, const char *patterns,
                            std::filesystem::path &result) = 0;
    virtual void clearScreen() = 0;
    virtual void updateScreen() = 0;
    virtual void resetRenderTarget() = 0;
    virtual void setViewport(int x, int y, int width, int height) = 0;
    virtual void resetViewport() = 0;
    virtual void setWindowScale(int scale);
    virtual bool isScaleAllowed(int scale) const;
    virtual void setWindowDimensions(int width, int height);
    // Whether a window of that size fits on the screen.
    virtual bool isSizeAllowed(int width, int height) const;
    virtual void setMapZoom(double zoom);
    // Next pending event; false (and type EVENT_NONE) when there is none.
    virtual bool pumpEvents(CX_Event &event) = 0;
    virtual void delay(unsigned int ms) = 0;
    // Milliseconds since the platform started; wraps around.
    virtual uint32_t getTicks() = 0;
    virtual void drawPoint(Point2D p, CXColor colour) = 0;
    virtual void drawVLine(Point2D p, int length, CXColor colour) = 0;
    virtual void drawDashedVLine(Point2D p, int length, int dash, int phase, CXColor colour) = 0;
    virtual void drawHLine(Point2D p, int length, CXColor colour) = 0;
    virtual void drawDashedHLine(Point2D p, int length, int dash, int phase, CXColor colour) = 0;
    virtual void drawLine(Point2D from, Point2D to, CXColor colour) = 0;
    virtual void drawRect(Point2D p, int width, int height, CXColor colour) = 0;
    virtual void drawFillRect(Point2D p, int width, int height, CXColor colour) = 0;
    // Returns the held buttons (kMouseState* bits).
    virtual int getMousePos(Point2D &pos) = 0;
    virtual void hideCursor() = 0;
    virtual void showCursor() = 0;
    virtual void useMenuCursor() = 0;
    virtual void usePointerCursor() = 0;
    virtual void usePointerYellowCursor() = 0;
    virtual void useTargetCursor() = 0;
    virtual void useTargetRedCursor() = 0;
    virtual void usePickupCursor() = 0;
    virtual int getKeyModState() = 0;
    // True when any bit of `mask` is held.
    virtual bool isKeyModStatePressed(int mask) = 0;
    // Live keyboard state, not events.
    virtual bool isKeyPressed(CX_KeyCode key) = 0;
    virtual void startReceiveText() = 0;
    virtual void stopReceiveText() = 0;
    // A new, empty texture bound to the renderer; only after initialize.
    virtual std::unique_ptr<CXTexture> createTexture() = 0;
    // 0 English, 1 French, 2 Italian, 3 German.
    virtual int getLanguageFromSystem() = 0;
    virtual bool getShowCoordinates() const = 0;
    virtual void setShowCoordinates(bool show) = 0;
    virtual bool getShowAgentPaths() const = 0;
    virtual void setShowAgentPaths(bool show) = 0;
    virtual bool getShowStats() const = 0;
    virtual void setShowStats(bool show) = 0;
    virtual bool getAllowPausePanning() const;
    virtual void setAllowPausePanning(bool allow);
    virtual bool getInvulnerability() const;
    virtual void setInvulnerability(bool invulnerable);
    // Called after every volume or mute change.
    virtual void syncAudioMenuState();

    // A new platform object, already registered as the Singleton<System>
    // instance, made by the platform installed with installPlatformHooks.
    static std::unique_ptr<System> createSystem();

    // Whether a platform object exists, without the "uninitialized" message
    // that singleton() prints.
    static bool exists() { return singleton_ != nullptr; }

    // The audio device; null until the implementation's initialize made one.
    Audio *getAudio() const { return audio_.get(); }

    // The zoom setMapZoom would store for `zoom`: within kMinMapZoom..kMaxMapZoom,
    // or the current g_mapZoom for zero, negative or non-finite values.
    static double limitMapZoom(double zoom);

    // The desktop layer's overlay on the frame, not owned; null when there is none.
    FrameOverlay *frameOverlay() const { return frameOverlay_; }
    void setFrameOverlay(FrameOverlay *overlay) { frameOverlay_ = overlay; }

  protected:
    System();

    std::unique_ptr<Audio> audio_;

  private:
    FrameOverlay *frameOverlay_ = nullptr;
};

} // namespace cx_eng
