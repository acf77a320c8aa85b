/*
 * Runs the engine's System on SDL3. One window and renderer draw a fixed logical screen,
 * letterboxed into the window. Engine events are made from SDL events, the mouse cursor is drawn
 * from a sprite sheet, and window sizing, dialogs and audio are backed by SDL. The window can be
 * opened early by askForPath, when a data-folder prompt is needed before initialize, and
 * initialize then reuses it. pumpEvents hands out queued events before it polls SDL, and it keeps
 * its own modifier state from key presses. updateScreen presents each frame; when the menu bar is
 * visible, it draws the menus and cursor over the frame in window pixels.
 */
#include "engine/sdl/system_sdl.h"

#include <SDL3_image/SDL_image.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include <fmt/format.h>
#include <utf8.h>

#include "engine/app_context.h"
#include "engine/audio.h"
#include "engine/desktop/box_signals.h"
#include "engine/desktop/game_dialogs.h"
#include "engine/initialization_failed_exception.h"
#include "engine/sdl/cx_texture_sdl.h"
#include "engine/sdl/dialogs_sdl.h"
#include "engine/sdl/game_menu_bar_sdl.h"
#include "engine/sdl/sdl_mixer_audio.h"
#include "engine/termination.h"
#include "utils/file.h"
#include "utils/log.h"

namespace cx_eng {

namespace {

// Class tag for every log line written from this file.
constexpr const char *kSystemClass = "SystemSDL";
constexpr const char *kWindowTitle = "Corvexa - 1.2.0";

void setDrawColour(SDL_Renderer *renderer, CXColor c) {
    SDL_SetRenderDrawColor(renderer, c.r, c.g, c.b, c.a);
}

// std::lround rounds halves away from zero: 2.5 becomes 3 and -2.5 becomes -3.
int roundHalfAway(float v) {
    return static_cast<int>(std::lround(v));
}

// Letters and the digits 0 to 4 map by a fixed offset, and F1 to F12 map in order. Plus, equals
// and keypad plus all give KEY_PLUS, and both minus keys give KEY_MINUS. Digits 5 to 9 and every
// key not listed give KEY_UNKNOWN.
CX_KeyCode keyCodeFor(SDL_Keycode key) {
    if (key >= SDLK_A && key <= SDLK_Z)
        return static_cast<CX_KeyCode>(key - 64);
    if (key >= SDLK_0 && key <= SDLK_4)
        return static_cast<CX_KeyCode>(key + 11);
    if (key >= SDLK_F1 && key <= SDLK_F12)
        return static_cast<CX_KeyCode>(KEY_F1 + (key - SDLK_F1));
    switch (key) {
    case SDLK_BACKSPACE:
        return KEY_BACKSPACE;
    case SDLK_RETURN:
        return KEY_RETURN;
    case SDLK_ESCAPE:
        return KEY_ESCAPE;
    case SDLK_SPACE:
        return KEY_SPACE;
    case SDLK_PLUS:
    case SDLK_EQUALS:
    case SDLK_KP_PLUS:
        return KEY_PLUS;
    case SDLK_MINUS:
    case SDLK_KP_MINUS:
        return KEY_MINUS;
    case SDLK_DELETE:
        return KEY_DELETE;
    case SDLK_INSERT:
        return KEY_INSERT;
    case SDLK_HOME:
        return KEY_HOME;
    case SDLK_PAGEUP:
        return KEY_PAGEUP;
    case SDLK_END:
        return KEY_END;
    case SDLK_PAGEDOWN:
        return KEY_PAGEDOWN;
    case SDLK_RIGHT:
        return KEY_RIGHT;
    case SDLK_LEFT:
        return KEY_LEFT;
    case SDLK_DOWN:
        return KEY_DOWN;
    case SDLK_UP:
        return KEY_UP;
    default:
        return KEY_UNKNOWN;
    }
}

// Modifier bit of one of the six modifier keys, 0 for any other key.
int modifierBit(SDL_Keycode key) {
    switch (key) {
    case SDLK_LSHIFT:
        return SDL_KMOD_LSHIFT;
    case SDLK_RSHIFT:
        return SDL_KMOD_RSHIFT;
    case SDLK_LCTRL:
        return SDL_KMOD_LCTRL;
    case SDLK_RCTRL:
        return SDL_KMOD_RCTRL;
    case SDLK_LALT:
        return SDL_KMOD_LALT;
    case SDLK_RALT:
        return SDL_KMOD_RALT;
    default:
        return 0;
    }
}

// Used by isKeyPressed as the reverse of keyCodeFor, indexed by engine key code. Codes with no key
// stay 0, which is SDL_SCANCODE_UNKNOWN. Plus and minus hold only the keypad keys here;
// isKeyPressed checks the main keys for those two itself.
std::array<SDL_Scancode, 128> makeScancodeLookup() {
    std::array<SDL_Scancode, 128> table{};
    table[KEY_ESCAPE] = SDL_SCANCODE_ESCAPE;
    table[KEY_BACKSPACE] = SDL_SCANCODE_BACKSPACE;
    table[KEY_SPACE] = SDL_SCANCODE_SPACE;
    table[KEY_RETURN] = SDL_SCANCODE_RETURN;
    table[KEY_UP] = SDL_SCANCODE_UP;
    table[KEY_DOWN] = SDL_SCANCODE_DOWN;
    table[KEY_RIGHT] = SDL_SCANCODE_RIGHT;
    table[KEY_LEFT] = SDL_SCANCODE_LEFT;
    table[KEY_INSERT] = SDL_SCANCODE_INSERT;
    table[KEY_HOME] = SDL_SCANCODE_HOME;
    table[KEY_END] = SDL_SCANCODE_END;
    table[KEY_PAGEUP] = SDL_SCANCODE_PAGEUP;
    table[KEY_PAGEDOWN] = SDL_SCANCODE_PAGEDOWN;
    table[KEY_DELETE] = SDL_SCANCODE_DELETE;
    for (int i = 0; i < 12; ++i)
        table[KEY_F1 + i] = static_cast<SDL_Scancode>(SDL_SCANCODE_F1 + i);
    for (int i = 0; i < 26; ++i)
        table[KEY_a + i] = static_cast<SDL_Scancode>(SDL_SCANCODE_A + i);
    table[KEY_0] = SDL_SCANCODE_0;
    for (int i = 1; i <= 4; ++i)
        table[KEY_0 + i] = static_cast<SDL_Scancode>(SDL_SCANCODE_1 + i - 1);
    table[KEY_PLUS] = SDL_SCANCODE_KP_PLUS;
    table[KEY_MINUS] = SDL_SCANCODE_KP_MINUS;
    return table;
}

} // namespace

// Built once, during static initialisation.
const std::array<SDL_Scancode, 128> SystemSDL::kScancodeLookup = makeScancodeLookup();

// True when the two values are equal or one apart: like(3, 4) and like(4, 3) hold, while like(3,
// 5) does not.
bool like(int a, int b) {
    return a == b || b == a + 1 || a == b + 1;
}

// Installed dialogs, such as a test's scripted ones, take precedence over this system's own.
Dialogs &SystemSDL::dialogs() {
    Dialogs *current = Dialogs::current();
    return current != nullptr ? *current : *dialogs_;
}

// The path prompt of the SDL dialogs is routed to askForPath, which asks inside the game window.
// The lambda captures this, and dialogs_ is a member, so the lambda never outlives the object.
SystemSDL::SystemSDL() : dialogs_(std::make_unique<DialogsSDL>()) {
    // Dialogs installed before (a test's scripted ones) stay in charge.
    if (Dialogs::current() == nullptr)
        Dialogs::setCurrent(dialogs_.get());
    dialogs_->setPathPrompt([this](const std::string &title, const std::string &message,
                                   const std::string &start, const Dialogs::PathCheck &check,
                                   std::string &chosen, std::string &failure) {
        return askForPath(title, message, start, check, chosen, failure);
    });
}

// The menus are removed while the window still exists, and the cursor texture and renderer go
// before the window. The current dialogs are cleared only when they are this object's, so dialogs
// someone else installed stay. SDL_Quit comes after every SDL object is gone.
SystemSDL::~SystemSDL() {
    removeMacGameMenus(menuBar_);
    if (cursorSheet_ != nullptr)
        SDL_DestroyTexture(cursorSheet_);
    if (audio_)
        audio_->quit();
    if (renderer_ != nullptr)
        SDL_DestroyRenderer(renderer_);
    if (window_ != nullptr)
        SDL_DestroyWindow(window_);
    if (Dialogs::current() == dialogs_.get())
        Dialogs::setCurrent(nullptr);
    SDL_Quit();
    events_.clear();
}

// Throws InitializationFailedException only when the window cannot be opened; a missing audio
// device is not an error.
void SystemSDL::initialize(bool fullscreen) {
    if (window_ == nullptr) {
        std::string failure;
        if (!openWindow(fullscreen, failure))
            throw InitializationFailedException(failure);
    } else if (fullscreen) {
        // Opened early for a prompt at start-up.
        SDL_SetWindowFullscreen(window_, true);
    }

    // The audio object is kept in audio_ even when init fails. The log line differs only in
    // whether SDL gave a reason for finding no device.
    auto audio = std::make_unique<SdlMixerAudio>();
    if (!audio->init(Audio::kFrequencyDefault, Audio::kFormatDefault, Audio::kChannelDefault,
                     1024)) {
        const std::string &reason = audio->noDeviceReason();
        Log::info(Log::k_FLG_SND, kSystemClass, "Init",
                  reason.empty()
                      ? std::string("The game runs without sound.")
                      : fmt::format("No audio device ({}): the game runs without sound.", reason));
    }
    audio_ = std::move(audio);
}

// Returns false with failure filled in. On failure, renderer_ and window_ are null again, so a
// later call starts from the beginning.
bool SystemSDL::openWindow(bool fullscreen, std::string &failure) {
    auto failed = [this, &failure] {
        failure = fmt::format("Critical error, SDL could not be initialized! SDL Error :  {}",
                              SDL_GetError());
        // Nothing half made stays: a later attempt starts over.
        if (renderer_ != nullptr)
            SDL_DestroyRenderer(renderer_);
        if (window_ != nullptr)
            SDL_DestroyWindow(window_);
        renderer_ = nullptr;
        window_ = nullptr;
        dialogs_->setWindow(nullptr);
        return false;
    };
    if (!SDL_Init(SDL_INIT_VIDEO))
        return failed();
    window_ = createWindow(fullscreen);
    if (window_ == nullptr)
        return failed();
    // The dialogs get the window as soon as it exists; failed() takes it back.
    dialogs_->setWindow(window_);
    renderer_ = SDL_CreateRenderer(window_, nullptr);
    if (renderer_ == nullptr)
        return failed();

    // Presents at the display's refresh rate.
    SDL_SetRenderVSync(renderer_, 1);
#if SDL_VERSION_ATLEAST(3, 4, 0)
    SDL_SetDefaultTextureScaleMode(renderer_, SDL_SCALEMODE_NEAREST);
#endif
    // Before 3.4 every texture this layer makes is set to nearest scaling
    // when it is created, which gives the same picture.
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    // The kScreenWidth by kScreenHeight logical screen is scaled to fit the window, with bars
    // where the aspect ratio differs. pumpEvents converts event coordinates back into this space.
    SDL_SetRenderLogicalPresentation(renderer_, kScreenWidth, kScreenHeight,
                                     SDL_LOGICAL_PRESENTATION_LETTERBOX);

    // With the sheet loaded, the system cursor is hidden for good and the cursor is drawn in
    // updateScreen. hideCursor then leaves the drawn cursor off until showCursor is called.
    // Without the sheet, hideCursor hides the system cursor instead.
    if (loadCursorSprites())
        SDL_HideCursor();
    hideCursor();
    useMenuCursor();
    // The mouse is assumed to be over the window until a leave event says otherwise.
    mouseInside_ = true;

    // Text input stays off until startReceiveText, so typing arrives only as key events.
    SDL_StopTextInput(window_);
    // Installed last, once the renderer can draw the menus.
    menuBar_ = installMacGameMenus(*this, *this);
    return true;
}

// Returns true only when the check accepted a text, which is then in chosen. Cancel, quit, and a
// window that cannot open all return false; only a window failure fills in failure.
bool SystemSDL::askForPath(const std::string &title, const std::string &message,
                           const std::string &start, const Dialogs::PathCheck &check,
                           std::string &chosen, std::string &failure) {
    // At start-up the data folder is asked for before the game's window is
    // wanted: the prompt needs one.
    if (window_ == nullptr && !openWindow(false, failure))
        return false;
    bool accepted = false;
    ValuePromptRequest request;
    request.title = title;
    request.message = message;
    request.text = start;
    request.maxLength = 1024;
    request.fieldColumns = 56;
    // An empty refusal accepts the text; a non-empty one is logged and handed back to the prompt.
    // Without a check, every text is accepted.
    request.apply = [&](const std::string &text, const FrameOverlay::Deliver &) {
        std::string refusal = check ? check(text) : std::string();
        if (refusal.empty()) {
            chosen = text;
            accepted = true;
        } else {
            Log::info(Log::k_FLG_UI, kSystemClass, "askForPath",
                      fmt::format("Refused {} : {}", text, refusal));
        }
        return refusal;
    };
    menuBar_->openPrompt(std::move(request));
    // Remembered so that the loops can tell when this prompt has closed, whether it was answered
    // or cancelled.
    const CXGameMenuController::Prompt *prompt = menuBar_->prompt();
    // Modal, as a desktop chooser is: nothing reaches the screens until the
    // prompt is answered. A quit cancels it and is handed on afterwards.
    bool quit = false;
    while (menuBar_->prompt() == prompt && !quit) {
        quit = terminationRequested();
        CX_Event event;
        // Drains SDL events until a quit or until the prompt closes. Menu commands other than
        // quit, and any other event types, are dropped.
        while (!quit && menuBar_->prompt() == prompt && pumpEvents(event)) {
            if (event.type == EVENT_QUIT ||
                (event.type == EVENT_MENU_COMMAND && event.command == toInt(MenuCommand::kQuit))) {
                quit = true;
            } else if (event.type == EVENT_KEY || event.type == EVENT_MOUSE_DOWN ||
                       event.type == EVENT_MOUSE_UP || event.type == EVENT_MOUSE_MOTION) {
                // Events the menu bar passes on are ignored.
                menuBar_->handleEvent(event, [](const CX_Event &) {});
            }
        }
        // A black screen with the prompt on top, redrawn about 50 times a second.
        clearScreen();
        updateScreen();
        SDL_Delay(20);
    }
    // Still open here only when the loop ended on a quit.
    if (menuBar_->prompt() == prompt)
        menuBar_->cancelPrompt();
    if (quit) {
        CX_Event event;
        event.type = EVENT_QUIT;
        // Queued again so that the caller's own loop receives the quit through pumpEvents.
        queueEvent(event);
    }
    return accepted;
}

// A fullscreen window is not positioned; a windowed one is resizable and centred. A missing icon
// is ignored.
SDL_Window *SystemSDL::createWindow(bool fullscreen) {
    SDL_Window *window = nullptr;
    if (fullscreen) {
        window = SDL_CreateWindow(kWindowTitle, kScreenWidth, kScreenHeight, SDL_WINDOW_FULLSCREEN);
    } else {
        window = SDL_CreateWindow(kWindowTitle, kScreenWidth, kScreenHeight, SDL_WINDOW_RESIZABLE);
        if (window != nullptr)
            SDL_SetWindowPosition(window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
    }
    if (window == nullptr)
        return nullptr;
    // The PNG is tried first and the .ico only when the PNG cannot be loaded.
    SDL_Surface *icon = IMG_Load(cx_utl::File::getCorvexDataFullPath("resources/logo.png").c_str());
    if (icon == nullptr)
        icon = IMG_Load(cx_utl::File::getCorvexDataFullPath("resources/logo.ico").c_str());
    if (icon != nullptr) {
        SDL_SetWindowIcon(window, icon);
        SDL_DestroySurface(icon);
    }
    return window;
}

// Each cell is a square of kCursorWidth. A reload replaces the earlier texture. When cursorSheet_
// is null, hideCursor and showCursor act on the system cursor.
bool SystemSDL::loadCursorSprites() {
    cursorRect_.w = kCursorWidth;
    cursorRect_.h = kCursorWidth;
    SDL_Surface *image =
        IMG_Load(cx_utl::File::getCorvexDataFullPath("cursors/cursors.png").c_str());
    if (image == nullptr) {
        Log::error(Log::k_FLG_GFX, kSystemClass, "loadCursorSprites",
                   fmt::format("Cannot load cursors image : {}", SDL_GetError()));
        return false;
    }
    if (cursorSheet_ != nullptr)
        SDL_DestroyTexture(cursorSheet_);
    cursorSheet_ = SDL_CreateTextureFromSurface(renderer_, image);
    SDL_DestroySurface(image);
    if (cursorSheet_ == nullptr) {
        Log::error(Log::k_FLG_GFX, kSystemClass, "loadCursorSprites",
                   fmt::format("Cannot create cursor texture : {}", SDL_GetError()));
        return false;
    }
    // Nearest scaling keeps the sheet sharp. It is set on every SDL version, and matches the
    // default from openWindow on 3.4 and later.
    SDL_SetTextureScaleMode(cursorSheet_, SDL_SCALEMODE_NEAREST);
    return true;
}

void SystemSDL::showError(const char *message) {
    showError("Error in Corvexa", message);
}

// Null title or message become empty strings. The text is always logged, but the box is shown only
// while no termination is requested.
void SystemSDL::showError(const char *title, const char *message) {
    const char *text = message != nullptr ? message : "";
    // A program that is ending waits for nobody's click.
    if (!terminationRequested()) {
        BoxSignalGuard signals;
        SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title != nullptr ? title : "", text,
                                 window_);
    }
    Log::error(Log::k_FLG_IO, kSystemClass, "showError", text);
}

bool SystemSDL::browseFile(const char *title, const char *filterName, const char *patterns,
                           std::filesystem::path &result) {
    return cx_eng::browseFile(dialogs(), title, filterName, patterns, result);
}

void SystemSDL::clearScreen() {
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
}

// cursorRect_ selects the current cell of the sheet in sheet pixels, and where gives the target
// rectangle.
void SystemSDL::drawCursor(const SDL_FRect &where) {
    SDL_FRect src{float(cursorRect_.x), float(cursorRect_.y), float(cursorRect_.w),
                  float(cursorRect_.h)};
    SDL_RenderTexture(renderer_, cursorSheet_, &src, &where);
}

// The hotspot is subtracted from the mouse position: the target cursor, with hotspot (10, 10), is
// drawn at (90, 40) for a mouse at (100, 50).
void SystemSDL::updateScreen() {
    SDL_FRect cursor{float(lastMouseX_ - hotX_), float(lastMouseY_ - hotY_), float(kCursorWidth),
                     float(kCursorWidth)};
    bool withCursor = mouseInside_ && cursorSheet_ != nullptr;
    // Without visible menus, the cursor is drawn only while shown. With menus visible, it is drawn
    // whenever the mouse is inside, whatever cursorShown_ says.
    if (menuBar_ == nullptr || !menuBar_->isVisible()) {
        if (withCursor && cursorShown_)
            drawCursor(cursor);
        SDL_RenderPresent(renderer_);
        return;
    }
    // The menus go over the finished picture in window pixels, so their text
    // is sharp at any scale; the cursor, shown while they are, goes on top.
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    // The corners are converted to window coordinates while logical presentation is still on.
    SDL_RenderCoordinatesToWindow(renderer_, cursor.x, cursor.y, &x0, &y0);
    SDL_RenderCoordinatesToWindow(renderer_, cursor.x + cursor.w, cursor.y + cursor.h, &x1, &y1);
    // Window points times pixel density give output pixels, which drawing uses once logical
    // presentation is off. A density of 2 turns (10, 5) into (20, 10), and a non-positive density
    // counts as 1.
    float density = SDL_GetWindowPixelDensity(window_);
    if (density <= 0)
        density = 1;
    int logicalWidth = 0, logicalHeight = 0;
    SDL_RendererLogicalPresentation mode = SDL_LOGICAL_PRESENTATION_DISABLED;
    // Saved here so that it can be restored after the present.
    SDL_GetRenderLogicalPresentation(renderer_, &logicalWidth, &logicalHeight, &mode);
    SDL_SetRenderLogicalPresentation(renderer_, 0, 0, SDL_LOGICAL_PRESENTATION_DISABLED);
    // Clearing the viewport after the presentation change makes it cover the whole output.
    SDL_SetRenderViewport(renderer_, nullptr);
    drawGameMenuBar(renderer_, *menuBar_);
    if (withCursor)
        drawCursor({x0 * density, y0 * density, (x1 - x0) * density, (y1 - y0) * density});
    SDL_RenderPresent(renderer_);
    // Turned back on after the present: it would paint the letterbox bars
    // over the menus.
    SDL_SetRenderLogicalPresentation(renderer_, logicalWidth, logicalHeight, mode);
    // Cleared again so that the viewport fits the restored logical size.
    SDL_SetRenderViewport(renderer_, nullptr);
}

// Failures here and in the two viewport methods below are only logged; drawing carries on.
void SystemSDL::resetRenderTarget() {
    if (!SDL_SetRenderTarget(renderer_, nullptr))
        Log::error(Log::k_FLG_GFX, kSystemClass, "resetRenderTarget",
                   fmt::format("Critical error, Could not reset target texture! SDL Error : {}",
                               SDL_GetError()));
}

void SystemSDL::setViewport(int x, int y, int width, int height) {
    SDL_Rect rect{x, y, width, height};
    if (!SDL_SetRenderViewport(renderer_, &rect))
        Log::error(
            Log::k_FLG_GFX, kSystemClass, "setViewport",
            fmt::format("Critical error, Could not set viewport! SDL Error : {}", SDL_GetError()));
}

void SystemSDL::resetViewport() {
    if (!SDL_SetRenderViewport(renderer_, nullptr))
        Log::error(Log::k_FLG_GFX, kSystemClass, "resetViewport",
                   fmt::format("Critical error, Could not reset viewport! SDL Error : {}",
                               SDL_GetError()));
}

// Returns false without a window, without a display, or when the bounds are empty. isSizeAllowed
// then allows every size, and setWindowDimensions leaves the size unclipped.
bool SystemSDL::displayUsableBounds(SDL_Rect &bounds) const {
    if (window_ == nullptr)
        return false;
    SDL_DisplayID display = SDL_GetDisplayForWindow(window_);
    return display != 0 && SDL_GetDisplayUsableBounds(display, &bounds) && bounds.w > 0 &&
           bounds.h > 0;
}

// A scale outside 1 to 4, or one that does not fit the display, changes nothing.
void SystemSDL::setWindowScale(int scale) {
    if (scale < 1 || scale > 4 || window_ == nullptr || !isScaleAllowed(scale))
        return;
    SDL_SetWindowSize(window_, scale * kScreenWidth, scale * kScreenHeight);
    SDL_SetWindowPosition(window_, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
    // Window systems resize later; callers read the size that was reached.
    SDL_SyncWindow(window_);
}

// A scale fits when the area holds scale times the logical size both ways; scale 3, for example,
// needs 3 * kScreenWidth by 3 * kScreenHeight. The usable bounds, which leave out the system's own
// bars, are tried first, then the full display. With no display or no bounds, only 1 and 2 pass.
bool SystemSDL::isScaleAllowed(int scale) const {
    if (scale < 1 || scale > 4)
        return false;
    bool small = scale <= 2;
    SDL_DisplayID display = window_ != nullptr ? SDL_GetDisplayForWindow(window_) : 0;
    if (display == 0)
        return small;
    auto fits = [scale](const SDL_Rect &r) {
        return r.w >= scale * kScreenWidth && r.h >= scale * kScreenHeight;
    };
    SDL_Rect bounds{};
    if (SDL_GetDisplayUsableBounds(display, &bounds) && bounds.w > 0 && bounds.h > 0)
        return fits(bounds);
    if (!SDL_GetDisplayBounds(display, &bounds) || bounds.w <= 0 || bounds.h <= 0)
        return small;
    return fits(bounds);
}

// Clipped to the usable area when it is known: 5000 by 3000 on a 1920 by 1040 area becomes 1920 by
// 1040.
void SystemSDL::setWindowDimensions(int width, int height) {
    if (width < 1 || height < 1 || window_ == nullptr)
        return;
    SDL_Rect bounds{};
    if (displayUsableBounds(bounds)) {
        width = std::min(width, bounds.w);
        height = std::min(height, bounds.h);
    }
    SDL_SetWindowSize(window_, width, height);
    SDL_SetWindowPosition(window_, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
    SDL_SyncWindow(window_);
}

// When the bounds are unknown, every size is allowed.
bool SystemSDL::isSizeAllowed(int width, int height) const {
    SDL_Rect bounds{};
    return !displayUsableBounds(bounds) || (width <= bounds.w && height <= bounds.h);
}

void SystemSDL::setMapZoom(double zoom) {
    // Stored in g_mapZoom only after limitMapZoom has bounded it.
    g_mapZoom = limitMapZoom(zoom);
}

void SystemSDL::toggleFullscreen() {
    if (window_ == nullptr)
        return;
    bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0;
    SDL_SetWindowFullscreen(window_, !full);
}

// The modifiers come from this class's own tracked state, not from SDL's.
void SystemSDL::fillKeyEvent(const SDL_KeyboardEvent &key, CX_Event &event) {
    event.type = EVENT_KEY;
    event.key.keyCode = keyCodeFor(key.key);
    event.keyMods = keyModState_;
}

// The position is kept for drawing the cursor even when there is no event to fill, as on a mouse
// enter.
void SystemSDL::storeMousePosition(float x, float y, CX_Event *event) {
    lastMouseX_ = roundHalfAway(x);
    lastMouseY_ = roundHalfAway(y);
    if (event != nullptr) {
        event->x = lastMouseX_;
        event->y = lastMouseY_;
    }
}

// Queued events come first. Otherwise SDL is polled until one SDL event yields an engine event;
// F11, modifier keys, Control shortcuts, key releases and window enter or leave yield none and
// polling goes on. Returns false when nothing is pending.
bool SystemSDL::pumpEvents(CX_Event &event) {
    if (!events_.empty()) {
        event = events_.front();
        events_.pop_front();
        return true;
    }
    event.type = EVENT_NONE;
    SDL_Event e;
    while (event.type == EVENT_NONE && SDL_PollEvent(&e)) {
        // Mouse coordinates in the event become logical-screen coordinates.
        if (renderer_ != nullptr)
            SDL_ConvertEventToRenderCoordinates(renderer_, &e);
        switch (e.type) {
        case SDL_EVENT_QUIT:
            event.type = EVENT_QUIT;
            break;
        // Yields no event; it only updates the position, so the cursor reappears at the right
        // place. SDL_GetMouseState reports window coordinates, hence the conversion.
        case SDL_EVENT_WINDOW_MOUSE_ENTER: {
            mouseInside_ = true;
            float x = 0, y = 0;
            SDL_GetMouseState(&x, &y);
            if (renderer_ != nullptr)
                SDL_RenderCoordinatesFromWindow(renderer_, x, y, &x, &y);
            storeMousePosition(x, y, nullptr);
            break;
        }
        case SDL_EVENT_WINDOW_MOUSE_LEAVE:
            mouseInside_ = false;
            break;
        case SDL_EVENT_KEY_DOWN: {
            // F11 toggles fullscreen and never reaches the game.
            if (e.key.key == SDLK_F11) {
                toggleFullscreen();
                break;
            }
            // Modifier keys only update keyModState_.
            if (int bit = modifierBit(e.key.key)) {
                keyModState_ |= bit;
                break;
            }
            // Control with a menu item's key chooses the item.
            if ((keyModState_ & KMD_CTRL) != 0 && menuBar_ != nullptr && e.key.key >= 0x20 &&
                e.key.key < 0x7F &&
                menuBar_->performKeyEquivalent(std::string(1, static_cast<char>(e.key.key))))
                break;
            // Other keys, printable ones included, become key events even while text input is on,
            // when SDL may also send the text.
            fillKeyEvent(e.key, event);
            break;
        }
        case SDL_EVENT_KEY_UP:
            // modifierBit is 0 for other keys, so ~0 leaves the state unchanged.
            keyModState_ &= ~modifierBit(e.key.key);
            break;
        case SDL_EVENT_TEXT_INPUT: {
            // Empty or malformed text from the platform is dropped.
            const char *text = e.text.text;
            if (text == nullptr || *text == '\0')
                break;
            const char *end = text + std::strlen(text);
            if (utf8::find_invalid(text, end) != end)
                break;
            // Only the first code point is delivered: text "ab" gives 'a' alone.
            const char *it = text;
            event.type = EVENT_KEY;
            event.key.keyCode = KEY_UNICODE;
            event.key.unicode = utf8::next(it, end);
            event.keyMods = keyModState_;
            break;
        }
        case SDL_EVENT_MOUSE_MOTION:
            // Motion also marks the mouse as inside, which covers a missed enter event.
            mouseInside_ = true;
            event.type = EVENT_MOUSE_MOTION;
            storeMousePosition(e.motion.x, e.motion.y, &event);
            // SDL's mask of held buttons.
            event.state = static_cast<int>(e.motion.state);
            event.keyMods = keyModState_;
            break;
        case SDL_EVENT_MOUSE_BUTTON_DOWN:
        case SDL_EVENT_MOUSE_BUTTON_UP:
            event.type = e.type == SDL_EVENT_MOUSE_BUTTON_DOWN ? EVENT_MOUSE_DOWN : EVENT_MOUSE_UP;
            storeMousePosition(e.button.x, e.button.y, &event);
            // SDL's button number, passed on unchanged.
            event.button = e.button.button;
            event.keyMods = keyModState_;
            break;
        default:
            break;
        }
    }
    // Events queued while polling are handed out when no SDL event produced one.
    if (event.type == EVENT_NONE && !events_.empty()) {
        event = events_.front();
        events_.pop_front();
    }
    return event.type != EVENT_NONE;
}

void SystemSDL::delay(unsigned int ms) {
    SDL_Delay(ms);
}

// Truncated to 32 bits, so the value wraps after about 49.7 days.
uint32_t SystemSDL::getTicks() {
    return static_cast<uint32_t>(SDL_GetTicks());
}

void SystemSDL::drawPoint(Point2D p, CXColor colour) {
    setDrawColour(renderer_, colour);
    SDL_RenderPoint(renderer_, float(p.x), float(p.y));
}

void SystemSDL::drawVLine(Point2D p, int length, CXColor colour) {
    setDrawColour(renderer_, colour);
    SDL_RenderLine(renderer_, float(p.x), float(p.y), float(p.x), float(p.y + length));
}

void SystemSDL::drawHLine(Point2D p, int length, CXColor colour) {
    setDrawColour(renderer_, colour);
    SDL_RenderLine(renderer_, float(p.x), float(p.y), float(p.x + length), float(p.y));
}

namespace {

// Calls draw(from, to) for each dash along one axis, in offsets from the
// line's start.
template <typename Draw> void forEachDash(int length, int dash, int phase, Draw draw) {
    // Example: length 10, dash 3 and phase 4 give period 6 and r 4, so the first dash is drawn
    // from 1 to 4. The next start is 7 and its end is min(10, 10), so the dash runs from 7 to 10;
    // r becomes 10 and the loop stops.
    int period = 2 * dash;
    int r = period != 0 ? phase % period : phase;
    draw(std::max(r - dash, 0), r);
    if (r >= length)
        return;
    int previousEnd = r;
    // At most 100 further dashes. With dash 0 the position never advances, and this bound is what
    // ends the loop.
    for (int i = 0; i < 100; ++i) {
        int start = previousEnd + dash;
        if (start > length)
            break;
        int end = std::min(start + dash, length);
        draw(start, end);
        r += end - previousEnd;
        previousEnd = end;
        if (r >= length)
            break;
    }
}

} // namespace

void SystemSDL::drawDashedVLine(Point2D p, int length, int dash, int phase, CXColor colour) {
    setDrawColour(renderer_, colour);
    forEachDash(length, dash, phase, [&](int from, int to) {
        SDL_RenderLine(renderer_, float(p.x), float(p.y + from), float(p.x), float(p.y + to));
    });
}

void SystemSDL::drawDashedHLine(Point2D p, int length, int dash, int phase, CXColor colour) {
    setDrawColour(renderer_, colour);
    forEachDash(length, dash, phase, [&](int from, int to) {
        SDL_RenderLine(renderer_, float(p.x + from), float(p.y), float(p.x + to), float(p.y));
    });
}

void SystemSDL::drawLine(Point2D from, Point2D to, CXColor colour) {
    setDrawColour(renderer_, colour);
    SDL_RenderLine(renderer_, float(from.x), float(from.y), float(to.x), float(to.y));
}

void SystemSDL::drawRect(Point2D p, int width, int height, CXColor colour) {
    SDL_FRect rect{float(p.x), float(p.y), float(width), float(height)};
    setDrawColour(renderer_, colour);
    // Blending is only used for translucent colours. It is reset afterwards because the other draw
    // calls here never set it.
    if (colour.a != 255) {
        SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
        SDL_RenderRect(renderer_, &rect);
        SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
    } else {
        SDL_RenderRect(renderer_, &rect);
    }
}

void SystemSDL::drawFillRect(Point2D p, int width, int height, CXColor colour) {
    SDL_FRect rect{float(p.x), float(p.y), float(width), float(height)};
    setDrawColour(renderer_, colour);
    // Alpha 0 and 255 draw without blending. Alpha 0 therefore overwrites the area, alpha
    // included, rather than leaving it unchanged.
    if (colour.a != 0 && colour.a != 255) {
        SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
        SDL_RenderFillRect(renderer_, &rect);
        SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
    } else {
        SDL_RenderFillRect(renderer_, &rect);
    }
}

// Truncates, while event positions round: 2.7 gives 2 here and 3 in an event. Returns SDL's button
// mask.
int SystemSDL::getMousePos(Point2D &pos) {
    float x = 0, y = 0;
    SDL_MouseButtonFlags buttons = SDL_GetMouseState(&x, &y);
    if (renderer_ != nullptr)
        SDL_RenderCoordinatesFromWindow(renderer_, x, y, &x, &y);
    pos.x = static_cast<int>(x);
    pos.y = static_cast<int>(y);
    return static_cast<int>(buttons);
}

// With the sheet loaded this only sets a flag, which updateScreen reads.
void SystemSDL::hideCursor() {
    if (cursorSheet_ != nullptr)
        cursorShown_ = false;
    else
        SDL_HideCursor();
}

void SystemSDL::showCursor() {
    if (cursorSheet_ != nullptr)
        cursorShown_ = true;
    else
        SDL_ShowCursor();
}

// The cell origin is in sheet pixels; the hotspot is subtracted from the mouse position in
// updateScreen.
void SystemSDL::setCursor(int cellX, int cellY, int hotX, int hotY) {
    cursorRect_.x = cellX;
    cursorRect_.y = cellY;
    hotX_ = hotX;
    hotY_ = hotY;
}

void SystemSDL::useMenuCursor() {
    setCursor(0, 0, 0, 0);
}
void SystemSDL::usePointerCursor() {
    setCursor(24, 0, 1, 1);
}
void SystemSDL::usePointerYellowCursor() {
    setCursor(24, 24, 1, 1);
}
void SystemSDL::useTargetCursor() {
    setCursor(48, 0, 10, 10);
}
void SystemSDL::useTargetRedCursor() {
    setCursor(72, 0, 10, 10);
}
void SystemSDL::usePickupCursor() {
    setCursor(0, 24, 4, 1);
}

int SystemSDL::getKeyModState() {
    return keyModState_;
}

bool SystemSDL::isKeyModStatePressed(int mask) {
    return (mask & keyModState_) != 0;
}

// Reads SDL's live keyboard state rather than events. Codes outside 0 to 127, and codes with no
// entry in the table, count as not pressed.
bool SystemSDL::isKeyPressed(CX_KeyCode key) {
    int code = static_cast<int>(key);
    if (code < 0 || code > 127 || kScancodeLookup[code] == 0)
        return false;
    int count = 0;
    const bool *state = SDL_GetKeyboardState(&count);
    if (state == nullptr)
        return false;
    // Scancodes past the array SDL reports count as up.
    auto down = [&](SDL_Scancode s) { return s < count && state[s]; };
    if (key == KEY_PLUS)
        return down(SDL_SCANCODE_KP_PLUS) || down(SDL_SCANCODE_EQUALS);
    if (key == KEY_MINUS)
        return down(SDL_SCANCODE_KP_MINUS) || down(SDL_SCANCODE_MINUS);
    return down(kScancodeLookup[code]);
}

void SystemSDL::startReceiveText() {
    if (window_ != nullptr)
        SDL_StartTextInput(window_);
}

void SystemSDL::stopReceiveText() {
    if (window_ != nullptr)
        SDL_StopTextInput(window_);
}

std::unique_ptr<CXTexture> SystemSDL::createTexture() {
    return std::make_unique<CXTextureSDL>(renderer_);
}

// The first recognised code in list order wins: {"es", "it", "fr"} gives 2, and a list with none
// of the four gives 0.
int languageFromLocales(const std::vector<std::string> &languages) {
    for (const std::string &code : languages) {
        if (code == "en")
            return 0;
        if (code == "fr")
            return 1;
        if (code == "it")
            return 2;
        if (code == "de")
            return 3;
    }
    return 0;
}

// SDL's list is in the user's order of preference, ends at the first null entry, and is freed with
// one SDL_free. Entries with no language are skipped.
int SystemSDL::getLanguageFromSystem() {
    int count = 0;
    SDL_Locale **locales = SDL_GetPreferredLocales(&count);
    if (locales == nullptr)
        return 0;
    std::vector<std::string> languages;
    for (int i = 0; i < count && locales[i] != nullptr; ++i)
        if (locales[i]->language != nullptr)
            languages.emplace_back(locales[i]->language);
    SDL_free(locales);
    return languageFromLocales(languages);
}

// Kept here and also handed to the app context when one exists.
void SystemSDL::setAllowPausePanning(bool allow) {
    allowPausePanning_ = allow;
    if (AppContext *context = AppContext::singletonIfAny())
        context->setAllowPausePanning(allow);
}

// The logical screen size when there is no window. The window size is in window coordinates, which
// can differ from the output pixels outputSize gives.
void SystemSDL::windowSize(int &width, int &height) const {
    width = kScreenWidth;
    height = kScreenHeight;
    if (window_ != nullptr)
        SDL_GetWindowSize(window_, &width, &height);
}

void SystemSDL::outputSize(int &width, int &height) const {
    width = kScreenWidth;
    height = kScreenHeight;
    if (renderer_ != nullptr)
        SDL_GetRenderOutputSize(renderer_, &width, &height);
}

bool SystemSDL::isFullscreen() const {
    return window_ != nullptr && (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0;
}

bool SystemSDL::usableBounds(int &width, int &height) const {
    SDL_Rect bounds{};
    if (!displayUsableBounds(bounds))
        return false;
    width = bounds.w;
    height = bounds.h;
    return true;
}

// Delivered by pumpEvents ahead of any SDL event.
void SystemSDL::postMenuCommand(MenuCommand command) {
    CX_Event event;
    event.type = EVENT_MENU_COMMAND;
    event.command = toInt(command);
    queueEvent(event);
}

} // namespace cx_eng
