/*
 * Drives SystemSDL through the headless fixture from sdl_fixture.h. Tests push synthetic SDL
 * events with SDL_PushEvent and drain them through pumpEvents, which turns keys, text, mouse input
 * and quit into CX_Event values and hands out queued menu commands before SDL input. frame()
 * passes each event through the game menus as a game frame does, so menu commands can change
 * settings, open prompts or be handed on to the screens. Drawing tests render on the 640 x 400
 * logical picture and read pixels back, either from the render target or from the window surface
 * after two presents. SystemSDLMenuTest adds an AppContext, a user config folder and scripted
 * dialogs for commands that save settings or ask questions.
 */
#include "engine/sdl/system_sdl.h"

#include <fmt/format.h>

#include "engine/app_context.h"
#include "engine/music_manager.h"
#include "engine/sound_manager.h"
#include "sdl_fixture.h"
#include "support/scripted_dialogs.h"
#include "support/synthetic_dataset.h"

namespace cx_test {
namespace {

using cx_eng::CX_Event;
using cx_eng::CXColor;

class SystemSDLTest : public SdlSystemTest {
  protected:
    void push(SDL_Event e) {
        e.common.timestamp = SDL_GetTicksNS();
        // A fatal assertion inside a void helper returns only from the helper; the calling test
        // keeps running with one event fewer.
        ASSERT_TRUE(SDL_PushEvent(&e));
    }
    void pushKey(Uint32 type, SDL_Keycode key, SDL_Scancode scancode = SDL_SCANCODE_UNKNOWN) {
        SDL_Event e{};
        e.type = type;
        e.key.windowID = windowId();
        e.key.key = key;
        e.key.scancode = scancode;
        // down is derived from the type, so callers only choose between key down and key up. The
        // scancode is left unknown unless a test supplies one.
        e.key.down = type == SDL_EVENT_KEY_DOWN;
        push(e);
    }
    void pushText(const char *text) {
        SDL_Event e{};
        e.type = SDL_EVENT_TEXT_INPUT;
        e.text.windowID = windowId();
        // The event stores only the pointer, so the text must stay alive until it is pumped.
        // String literals and the test's vector of characters both do.
        e.text.text = text;
        push(e);
    }
    // Every event the platform hands out for what is pending now.
    std::vector<CX_Event> drain() {
        std::vector<CX_Event> events;
        CX_Event e;
        // Stops at the first call that returns false. The check after the loop proves pumpEvents
        // also resets the event to EVENT_NONE when nothing is left.
        while (system_->pumpEvents(e))
            events.push_back(e);
        EXPECT_EQ(e.type, cx_eng::EVENT_NONE);
        return events;
    }
    // Reads the current render target into a new surface, which the caller must destroy.
    SDL_Surface *readWindow() { return SDL_RenderReadPixels(system_->renderer(), nullptr); }
    // What the frame does: every pending event goes through the game menus;
    // returns what they hand on to the screens.
    std::vector<CX_Event> frame() {
        std::vector<CX_Event> delivered;
        CX_Event e;
        // Events the menus consume, such as F10 or Esc while a menu is open, never reach
        // `delivered`.
        while (system_->pumpEvents(e))
            system_->gameMenus()->handleEvent(
                e, [&](const CX_Event &out) { delivered.push_back(out); });
        return delivered;
    }
    // Chooses a menu command as the menus do and runs one frame.
    std::vector<CX_Event> choose(int command) {
        // The command goes onto the same queue that a picked menu item uses, so the frame that
        // follows runs it through the menus.
        system_->postMenuCommand(cx_eng::MenuCommand(command));
        return frame();
    }
    void typeKey(cx_eng::CX_KeyCode code, uint32_t unicode = 0) {
        CX_Event e;
        e.type = cx_eng::EVENT_KEY;
        e.key.keyCode = code;
        e.key.unicode = unicode;
        // Goes straight to the menus without passing through SDL's queue, and throws away whatever
        // they hand on. It is used to edit the open prompt.
        system_->gameMenus()->handleEvent(e, [](const CX_Event &) {});
    }
};

TEST_F(SystemSDLTest, WindowOpensAt640x400AndFollowsTheScaleRulesOfItsDisplay) {
    int w = 0, h = 0;
    SDL_GetWindowSize(system_->window(), &w, &h);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 400);
    EXPECT_STREQ(SDL_GetWindowTitle(system_->window()), "Corvexa - 1.2.0");
    int lw = 0, lh = 0;
    SDL_RendererLogicalPresentation mode;
    SDL_GetRenderLogicalPresentation(system_->renderer(), &lw, &lh, &mode);
    EXPECT_EQ(lw, 640);
    EXPECT_EQ(lh, 400);
    EXPECT_EQ(mode, SDL_LOGICAL_PRESENTATION_LETTERBOX);

    // The headless display is 1024 x 768.
    SDL_Rect usable{};
    ASSERT_TRUE(SDL_GetDisplayUsableBounds(SDL_GetDisplayForWindow(system_->window()), &usable));
    // A scale is allowed only from 1 to 4, and only if the usable area holds scale × 640 by scale
    // × 400. On a 1024 × 768 area only scale 1 fits, because 1280 > 1024.
    for (int scale = 0; scale <= 5; ++scale) {
        bool fits = scale >= 1 && scale <= 4 && usable.w >= scale * 640 && usable.h >= scale * 400;
        EXPECT_EQ(system_->isScaleAllowed(scale), fits) << scale;
    }
    system_->setWindowScale(2); // the headless display is too small for it
    SDL_GetWindowSize(system_->window(), &w, &h);
    EXPECT_EQ(w, system_->isScaleAllowed(2) ? 1280 : 640);

    // A width of 5000 is clamped to the usable width while the height of 300 is kept as given. A
    // width of 0 also ends at the usable width.
    system_->setWindowDimensions(5000, 300);
    SDL_GetWindowSize(system_->window(), &w, &h);
    EXPECT_EQ(w, usable.w);
    EXPECT_EQ(h, 300);
    system_->setWindowDimensions(0, 300);
    SDL_GetWindowSize(system_->window(), &w, &h);
    EXPECT_EQ(w, usable.w);
}

TEST_F(SystemSDLTest, WithoutAWindowOnlyTheTwoSmallScalesAreAllowed) {
    // The fixture's system is destroyed first, so only the bare, never-initialised one exists.
    // TearDown then resets an already empty pointer.
    cx_eng::SystemSDL *saved = system_.release();
    delete saved;
    cx_eng::SystemSDL bare;
    EXPECT_TRUE(bare.isScaleAllowed(1));
    EXPECT_TRUE(bare.isScaleAllowed(2));
    EXPECT_FALSE(bare.isScaleAllowed(3));
    EXPECT_FALSE(bare.isScaleAllowed(4));
    EXPECT_FALSE(bare.isScaleAllowed(0));
}

TEST_F(SystemSDLTest, MapZoomIsKeptWithinLimits) {
    double saved = cx_eng::g_mapZoom;
    struct Case {
        double zoom, expected;
    };
    // Zoom is clamped to 0.5 through 4. Zero and negative values become 1.5 instead of being
    // clamped.
    for (Case c : {Case{0.25, 0.5}, Case{8, 4}, Case{1.5, 1.5}, Case{0, 1.5}, Case{-1, 1.5}}) {
        system_->setMapZoom(c.zoom);
        EXPECT_DOUBLE_EQ(cx_eng::g_mapZoom, c.expected) << c.zoom;
    }
    // g_mapZoom is a global, so it is restored for the tests that follow.
    cx_eng::g_mapZoom = saved;
}

TEST_F(SystemSDLTest, ModifierKeysOnlyChangeTheMask) {
    pushKey(SDL_EVENT_KEY_DOWN, SDLK_LSHIFT);
    pushKey(SDL_EVENT_KEY_DOWN, SDLK_A);
    pushKey(SDL_EVENT_KEY_DOWN, SDLK_RCTRL);
    std::vector<CX_Event> events = drain();
    // The modifier downs produce no events. Only A does, and it carries left shift, since right
    // control is pressed after it.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, cx_eng::EVENT_KEY);
    EXPECT_EQ(events[0].key.keyCode, cx_eng::KEY_a);
    EXPECT_EQ(events[0].keyMods, 1);
    EXPECT_TRUE(system_->isKeyModStatePressed(0xC0));
    EXPECT_TRUE(system_->isKeyModStatePressed(3));
    EXPECT_FALSE(system_->isKeyModStatePressed(0x300));

    pushKey(SDL_EVENT_KEY_UP, SDLK_LSHIFT);
    pushKey(SDL_EVENT_KEY_UP, SDLK_RCTRL);
    pushKey(SDL_EVENT_KEY_UP, SDLK_A);
    // Modifier and key releases both produce nothing, and the mask returns to 0.
    EXPECT_TRUE(drain().empty());
    EXPECT_EQ(system_->getKeyModState(), 0);
}

TEST_F(SystemSDLTest, KeysMapToEngineCodes) {
    struct Case {
        SDL_Keycode key;
        cx_eng::CX_KeyCode code;
    };
    const Case cases[] = {
        {SDLK_ESCAPE, cx_eng::KEY_ESCAPE}, {SDLK_BACKSPACE, cx_eng::KEY_BACKSPACE},
        {SDLK_RETURN, cx_eng::KEY_RETURN}, {SDLK_SPACE, cx_eng::KEY_SPACE},
        {SDLK_EQUALS, cx_eng::KEY_PLUS},   {SDLK_KP_PLUS, cx_eng::KEY_PLUS},
        {SDLK_PLUS, cx_eng::KEY_PLUS},     {SDLK_KP_MINUS, cx_eng::KEY_MINUS},
        {SDLK_0, cx_eng::KEY_0},           {SDLK_4, cx_eng::KEY_4},
        {SDLK_5, cx_eng::KEY_UNKNOWN},     {SDLK_Z, cx_eng::KEY_z},
        {SDLK_DELETE, cx_eng::KEY_DELETE}, {SDLK_F1, cx_eng::KEY_F1},
        {SDLK_F12, cx_eng::KEY_F12},       {SDLK_PAGEDOWN, cx_eng::KEY_PAGEDOWN},
        {SDLK_UP, cx_eng::KEY_UP},         {SDLK_LEFT, cx_eng::KEY_LEFT},
        {SDLK_TAB, cx_eng::KEY_UNKNOWN},   {SDLK_LGUI, cx_eng::KEY_UNKNOWN},
    };
    for (const Case &c : cases)
        pushKey(SDL_EVENT_KEY_DOWN, c.key);
    std::vector<CX_Event> events = drain();
    // Every key down yields exactly one event, unmapped keys included as KEY_UNKNOWN, so events
    // line up with cases by index.
    ASSERT_EQ(events.size(), std::size(cases));
    for (size_t i = 0; i < events.size(); ++i) {
        EXPECT_EQ(events[i].type, cx_eng::EVENT_KEY);
        EXPECT_EQ(events[i].key.keyCode, cases[i].code) << "SDL key " << cases[i].key;
    }
}

TEST_F(SystemSDLTest, F11SwitchesFullScreenWithoutAnEvent) {
    pushKey(SDL_EVENT_KEY_DOWN, SDLK_F11);
    EXPECT_TRUE(drain().empty());
    // Waits for the full-screen change to be applied before the flags are read.
    SDL_SyncWindow(system_->window());
    EXPECT_NE(SDL_GetWindowFlags(system_->window()) & SDL_WINDOW_FULLSCREEN, 0u);
}

TEST_F(SystemSDLTest, TypedTextGivesItsFirstCodePointAndBadTextIsDropped) {
    pushText("\xc3\xa9t\xc3\xa9");
    pushText("");
    pushText("\xff\xfe");
    pushText("\xc3");
    pushText("z");
    std::vector<CX_Event> events = drain();
    // Of the five texts, only the first and the last give an event. The first gives its first code
    // point, 233, and the three between are dropped.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].key.keyCode, cx_eng::KEY_UNICODE);
    EXPECT_EQ(events[0].key.unicode, 233u);
    EXPECT_EQ(events[1].key.unicode, uint32_t('z'));
}

TEST_F(SystemSDLTest, MouseEventsArriveInTheLogicalPicture) {
    // Twice the picture's size: window pixels halve.
    SDL_SetWindowSize(system_->window(), 1280, 800);
    SDL_SyncWindow(system_->window());
    SDL_Event motion{};
    motion.type = SDL_EVENT_MOUSE_MOTION;
    motion.motion.windowID = windowId();
    motion.motion.x = 301;
    motion.motion.y = 99;
    motion.motion.state = SDL_BUTTON_LMASK;
    push(motion);
    SDL_Event down{};
    down.type = SDL_EVENT_MOUSE_BUTTON_DOWN;
    down.button.windowID = windowId();
    down.button.button = SDL_BUTTON_RIGHT;
    down.button.x = 640;
    down.button.y = 400;
    push(down);
    down.type = SDL_EVENT_MOUSE_BUTTON_UP;
    down.button.button = SDL_BUTTON_LEFT;
    push(down);
    SDL_Event quit{};
    quit.type = SDL_EVENT_QUIT;
    push(quit);

    std::vector<CX_Event> events = drain();
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0].type, cx_eng::EVENT_MOUSE_MOTION);
    // 301 / 2 is 150.5, which rounds to 151.
    EXPECT_EQ(events[0].x, 151); // 150.5 rounds away from zero
    EXPECT_EQ(events[0].y, 50);  // 49.5
    EXPECT_EQ(events[0].state, 1);
    EXPECT_EQ(events[1].type, cx_eng::EVENT_MOUSE_DOWN);
    // SDL's right button is handed out as 3, and the left button-up below as 1; window coordinates
    // 640, 400 become 320, 200.
    EXPECT_EQ(events[1].button, 3);
    EXPECT_EQ(events[1].x, 320);
    EXPECT_EQ(events[1].y, 200);
    EXPECT_EQ(events[2].type, cx_eng::EVENT_MOUSE_UP);
    EXPECT_EQ(events[2].button, 1);
    EXPECT_EQ(events[3].type, cx_eng::EVENT_QUIT);
}

TEST_F(SystemSDLTest, MenuEventsComeFirstInOrderAndAlsoWhenNothingElseIsPending) {
    CX_Event e;
    // With nothing pending the call returns false and sets EVENT_NONE.
    EXPECT_FALSE(system_->pumpEvents(e));
    EXPECT_EQ(e.type, cx_eng::EVENT_NONE);

    pushKey(SDL_EVENT_KEY_DOWN, SDLK_B);
    system_->postMenuCommand(cx_eng::MenuCommand::kCheatAnyMission);
    system_->postMenuCommand(cx_eng::MenuCommand::kQuit);
    std::vector<CX_Event> events = drain();
    // The key was pushed before both commands, yet the commands come out first, in the order they
    // were posted.
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].type, cx_eng::EVENT_MENU_COMMAND);
    EXPECT_EQ(events[0].command, 3002);
    EXPECT_EQ(events[1].type, cx_eng::EVENT_MENU_COMMAND);
    EXPECT_EQ(events[1].command, 1001);
    EXPECT_EQ(events[2].type, cx_eng::EVENT_KEY);

    // An SDL event that gives nothing, then a queued menu event: same call.
    pushKey(SDL_EVENT_KEY_DOWN, SDLK_LALT);
    SDL_Event polled;
    // The peek leaves the Alt key-down in SDL's queue, ahead of the command posted next.
    ASSERT_EQ(SDL_PeepEvents(&polled, 1, SDL_PEEKEVENT, SDL_EVENT_KEY_DOWN, SDL_EVENT_KEY_DOWN), 1);
    system_->postMenuCommand(cx_eng::MenuCommand::kCheatEquipAllMods);
    // The Alt key-down is consumed without output, and the same call goes on to hand out the
    // command.
    ASSERT_TRUE(system_->pumpEvents(e));
    EXPECT_EQ(e.command, 3005);
}

TEST_F(SystemSDLTest, ControlWithAMenuKeyChoosesItsItemInsteadOfAKey) {
    pushKey(SDL_EVENT_KEY_DOWN, SDLK_LCTRL);
    pushKey(SDL_EVENT_KEY_DOWN, SDLK_Q);
    pushKey(SDL_EVENT_KEY_DOWN, SDLK_COMMA);
    pushKey(SDL_EVENT_KEY_DOWN, SDLK_W); // no item has it: an ordinary key
    pushKey(SDL_EVENT_KEY_UP, SDLK_LCTRL);
    pushKey(SDL_EVENT_KEY_DOWN, SDLK_Q);
    std::vector<CX_Event> events = drain();
    // The chosen items queue their commands, which come before later input.
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0].type, cx_eng::EVENT_KEY);
    EXPECT_EQ(events[0].key.keyCode, cx_eng::KEY_w);
    EXPECT_EQ(events[1].type, cx_eng::EVENT_MENU_COMMAND);
    EXPECT_EQ(events[1].command, 1001);
    EXPECT_EQ(events[2].command, 1002);
    EXPECT_EQ(events[3].type, cx_eng::EVENT_KEY);
    EXPECT_EQ(events[3].key.keyCode, cx_eng::KEY_q);
}

TEST_F(SystemSDLTest, MenuCommandsChangeSettingsAndHandOnTheirEvents) {
    double savedZoom = cx_eng::g_mapZoom;
    // 3007 sets invulnerability and is also handed on as an event; the results of the other
    // choices below are not collected.
    std::vector<CX_Event> events = choose(3007);
    EXPECT_TRUE(system_->getInvulnerability());
    for (int command : {5001, 5002, 5003, 5004})
        choose(command);
    EXPECT_TRUE(system_->getShowCoordinates());
    EXPECT_TRUE(system_->getShowAgentPaths());
    EXPECT_TRUE(system_->getShowStats());
    EXPECT_TRUE(system_->getAllowPausePanning());
    // 4002 sets zoom 1.5 and hands on a ZOOM_CHANGED event carrying the new value.
    for (const CX_Event &e : choose(4002))
        events.push_back(e);
    EXPECT_DOUBLE_EQ(cx_eng::g_mapZoom, 1.5);
    choose(9999);
    // Audio commands without sound and music managers do nothing.
    for (int command : {7001, 7003, 7012, 7004, 7006, 7024})
        EXPECT_TRUE(choose(command).empty()) << command;
    // 2005 switches the window to full screen.
    choose(2005);
    EXPECT_TRUE(system_->isFullscreen());

    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].type, cx_eng::EVENT_MENU_COMMAND);
    EXPECT_EQ(events[0].command, 3007);
    EXPECT_EQ(events[1].type, cx_eng::EVENT_ZOOM_CHANGED);
    EXPECT_DOUBLE_EQ(events[1].zoom, 1.5);

    cx_eng::GameMenuState state = system_->gameMenus()->menuState();
    EXPECT_TRUE(state.invulnerability);
    EXPECT_TRUE(state.fullscreen);
    EXPECT_FALSE(state.sound.available);
    // The item for zoom 1.5 is ticked, because menuState reports the current zoom.
    EXPECT_TRUE(cx_eng::gameMenuItemState(cx_eng::MenuCommand::kZoom1_5, state).ticked);

    // The custom zoom is asked for inside the window.
    choose(4004);
    ASSERT_NE(system_->gameMenus()->prompt(), nullptr);
    // The custom zoom prompt starts from the current zoom and turns on text input for the window.
    // Esc closes it and turns text input off again.
    EXPECT_EQ(system_->gameMenus()->prompt()->text(), "1.5");
    EXPECT_TRUE(SDL_TextInputActive(system_->window()));
    typeKey(cx_eng::KEY_ESCAPE);
    EXPECT_EQ(system_->gameMenus()->prompt(), nullptr);
    EXPECT_FALSE(SDL_TextInputActive(system_->window()));
    cx_eng::g_mapZoom = savedZoom;
}

TEST_F(SystemSDLTest, HeldKeysComeFromTheLiveKeyboardState) {
    // A code past the lookup table and codes with no scancode both report not pressed.
    EXPECT_FALSE(system_->isKeyPressed(static_cast<cx_eng::CX_KeyCode>(200)));
    EXPECT_FALSE(system_->isKeyPressed(static_cast<cx_eng::CX_KeyCode>(7)));
    EXPECT_FALSE(system_->isKeyPressed(cx_eng::KEY_PLUS));
    EXPECT_EQ(cx_eng::SystemSDL::kScancodeLookup[cx_eng::KEY_a], SDL_SCANCODE_A);
    EXPECT_EQ(cx_eng::SystemSDL::kScancodeLookup[cx_eng::KEY_4], SDL_SCANCODE_4);
    EXPECT_EQ(cx_eng::SystemSDL::kScancodeLookup[cx_eng::KEY_0], SDL_SCANCODE_0);
    // Codes with no physical key, such as KEY_UNICODE, map to 0, SDL's unknown scancode.
    EXPECT_EQ(cx_eng::SystemSDL::kScancodeLookup[cx_eng::KEY_UNICODE], 0);
}

TEST_F(SystemSDLTest, DrawingPrimitivesOnTheLogicalPicture) {
    system_->clearScreen();
    system_->drawFillRect({10, 10}, 4, 4, CXColor{255, 0, 0, 0}); // alpha 0 paints
    system_->drawRect({20, 10}, 4, 4, CXColor{0, 255, 0, 0});     // alpha 0 shows nothing
    system_->drawFillRect({30, 10}, 2, 2, CXColor{255, 255, 255, 128});
    system_->drawDashedHLine({0, 30}, 57, 8, 0, CXColor{255, 255, 0, 255});
    system_->drawVLine({100, 40}, 5, CXColor{0, 0, 255, 255});
    system_->setViewport(200, 100, 50, 50);
    system_->drawPoint({1, 1}, CXColor{0, 255, 255, 255});
    system_->resetViewport();
    SDL_Surface *out = readWindow();
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(pixelAt(out, 11, 11), (SDL_Color{255, 0, 0, 255}));
    // The outline drawn with alpha 0 left the black clear colour.
    EXPECT_EQ(pixelAt(out, 20, 10), (SDL_Color{0, 0, 0, 255}));
    SDL_Color blended = pixelAt(out, 30, 10);
    // White at alpha 128 over black blends to about 128 in the red channel.
    EXPECT_NEAR(blended.r, 128, 2);

    std::string dashes;
    for (int x = 0; x <= 60; ++x)
        dashes += pixelAt(out, x, 30).r == 255 ? '#' : '.';
    // Pixels are lit where x mod 16 is 0 or 8 to 15, so seven dark pixels follow each lit stretch.
    // Nothing is lit after x = 57.
    EXPECT_EQ(dashes, "#.......#########.......#########.......#########.......##...");

    EXPECT_EQ(pixelAt(out, 100, 40).b, 255);
    // The line of length 5 from y 40 lights y 40 through 45, both ends included, and leaves y 46
    // dark.
    EXPECT_EQ(pixelAt(out, 100, 45).b, 255);
    EXPECT_EQ(pixelAt(out, 100, 46).b, 0);
    // The viewport's origin at 200, 100 moves the point drawn at 1, 1 to 201, 101.
    EXPECT_EQ(pixelAt(out, 201, 101), (SDL_Color{0, 255, 255, 255}));
    SDL_DestroySurface(out);
}

TEST_F(SystemSDLTest, CursorCellsAndHotSpots) {
    struct Case {
        void (cx_eng::SystemSDL::*use)();
        int x, y, hotX, hotY;
    };
    const Case cases[] = {
        {&cx_eng::SystemSDL::useMenuCursor, 0, 0, 0, 0},
        {&cx_eng::SystemSDL::usePointerCursor, 24, 0, 1, 1},
        {&cx_eng::SystemSDL::usePointerYellowCursor, 24, 24, 1, 1},
        {&cx_eng::SystemSDL::useTargetCursor, 48, 0, 10, 10},
        {&cx_eng::SystemSDL::useTargetRedCursor, 72, 0, 10, 10},
        {&cx_eng::SystemSDL::usePickupCursor, 0, 24, 4, 1},
    };
    for (const Case &c : cases) {
        (system_.get()->*c.use)();
        SDL_Rect cell = system_->cursorCell();
        EXPECT_EQ(cell.x, c.x);
        EXPECT_EQ(cell.y, c.y);
        EXPECT_EQ(cell.w, 24);
        EXPECT_EQ(system_->cursorHotSpot(), (cx_eng::Point2D{c.hotX, c.hotY}));
    }
    EXPECT_TRUE(system_->hasCursorSheet());
    EXPECT_FALSE(system_->isSoftwareCursorShown()); // hidden until a screen shows it
    system_->showCursor();
    EXPECT_TRUE(system_->isSoftwareCursorShown());
}

// The window as the player sees it: a letterboxed picture with the menu
// cursor on it. CORVEXA_SCREENSHOT=<file.png> keeps the picture.
TEST_F(SystemSDLTest, ScreenshotOfLetterboxedPictureWithMenuCursor) {
    SDL_SetWindowSize(system_->window(), 800, 600); // picture 800 x 500, bars of 50
    SDL_SyncWindow(system_->window());
    SDL_Event motion{};
    motion.type = SDL_EVENT_MOUSE_MOTION;
    motion.motion.windowID = windowId();
    motion.motion.x = 400;
    motion.motion.y = 300;
    push(motion);
    // Draining lets the system record the pointer position that the cursor is drawn from.
    drain();
    system_->showCursor();
    system_->useMenuCursor();
    // The software renderer takes the resized window surface at the first
    // present; the game presents every frame, the second one is what is seen.
    for (int frame = 0; frame < 2; ++frame) {
        system_->clearScreen();
        system_->drawFillRect({0, 0}, 640, 400, CXColor{60, 60, 160, 255});
        system_->drawRect({0, 0}, 640, 400, CXColor{255, 255, 255, 255});
        system_->updateScreen();
    }

    // With the software renderer the presented picture lands in the window surface, so it can be
    // read directly.
    SDL_Surface *window = SDL_GetWindowSurface(system_->window());
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(pixelAt(window, 400, 20), (SDL_Color{0, 0, 0, 255}));      // bar
    EXPECT_EQ(pixelAt(window, 400, 580), (SDL_Color{0, 0, 0, 255}));     // bar
    EXPECT_EQ(pixelAt(window, 200, 200), (SDL_Color{60, 60, 160, 255})); // picture
    // The menu cell, 24 logical pixels = 30 window pixels, from the mouse.
    SDL_Color cell = cursorCellColour(0, 0);
    // The scale is 1.25 and the hot spot is 0, 0, so the cell covers window pixels 400 to 429
    // across and 300 to 329 down. 402, 302 and 428, 328 fall inside it; 432, 332 falls outside.
    EXPECT_EQ(pixelAt(window, 402, 302), cell);
    EXPECT_EQ(pixelAt(window, 428, 328), cell);
    EXPECT_EQ(pixelAt(window, 432, 332), (SDL_Color{60, 60, 160, 255}));
    if (const char *file = std::getenv("CORVEXA_SCREENSHOT")) {
        EXPECT_TRUE(IMG_SavePNG(window, file)) << SDL_GetError();
    }
}

// The game menus are drawn over the letterboxed picture in window pixels,
// from the top edge of the window. CORVEXA_MENU_SCREENSHOT=<file.png> keeps
// the picture with the bar open.
TEST_F(SystemSDLTest, GameMenusAreDrawnOverThePictureFromTheWindowsTopEdge) {
    SDL_SetWindowSize(system_->window(), 800, 600); // picture 800 x 500, bars of 50
    SDL_SyncWindow(system_->window());
    const SDL_Color picture{60, 60, 160, 255};
    const SDL_Color black{0, 0, 0, 255};
    auto show = [&] {
        for (int frame = 0; frame < 2; ++frame) {
            system_->clearScreen();
            system_->drawFillRect({0, 0}, 640, 400, CXColor{60, 60, 160, 255});
            system_->updateScreen();
        }
        return SDL_GetWindowSurface(system_->window());
    };
    SDL_Event motion{};
    motion.type = SDL_EVENT_MOUSE_MOTION;
    motion.motion.windowID = windowId();
    motion.motion.x = 400;
    // y = 1 lies in the top letterbox bar, above the picture.
    motion.motion.y = 1;
    push(motion);
    EXPECT_EQ(frame().size(), 1u); // the screens still see the pointer move

    SDL_Surface *window = show();
    ASSERT_NE(window, nullptr);
    // The strip along the top edge is lit while the pointer is over it, and it ends above y 20.
    EXPECT_EQ(pixelAt(window, 300, 1), (SDL_Color{58, 92, 170, 255})); // the strip, lit
    EXPECT_EQ(pixelAt(window, 300, 20), black);
    EXPECT_EQ(pixelAt(window, 402, 3), cursorCellColour(0, 0)); // the pointer over the strip
    EXPECT_EQ(pixelAt(window, 400, 300), picture);

    // F10 opens the menus and is consumed, so the screens get nothing.
    pushKey(SDL_EVENT_KEY_DOWN, SDLK_F10);
    EXPECT_TRUE(frame().empty());
    ASSERT_TRUE(system_->gameMenus()->isOpen());
    window = show();
    EXPECT_EQ(pixelAt(window, 780, 5), (SDL_Color{34, 36, 46, 255})); // the bar, in the letterbox
    // The menu text colour is counted in the top-left corner. More than 20 matching pixels show
    // that the first title was drawn there.
    int text = 0;
    for (int x = 8; x < 80; ++x)
        for (int y = 0; y < 12; ++y)
            text += pixelAt(window, x, y) == (SDL_Color{228, 228, 232, 255}) ? 1 : 0;
    EXPECT_GT(text, 20);                           // "Corvexa" in the first title
    EXPECT_EQ(pixelAt(window, 700, 300), picture); // the picture beside the open menu
    if (const char *file = std::getenv("CORVEXA_MENU_SCREENSHOT")) {
        EXPECT_TRUE(IMG_SavePNG(window, file)) << SDL_GetError();
    }

    // Esc closes the menus. The top bar is black again, and the picture still begins at y 50, as
    // 48 and 51 show.
    pushKey(SDL_EVENT_KEY_DOWN, SDLK_ESCAPE);
    EXPECT_TRUE(frame().empty());
    window = show();
    EXPECT_EQ(pixelAt(window, 780, 5), black);
    EXPECT_EQ(pixelAt(window, 780, 48), black); // the picture is where it was
    EXPECT_EQ(pixelAt(window, 780, 51), picture);
}

class SystemSDLWithoutCursorsTest : public SystemSDLTest {
  protected:
    // Skips writing the cursor sheet, so the system's load of it fails during SetUp.
    bool withCursorSheet() const override { return false; }
};

TEST_F(SystemSDLWithoutCursorsTest, MissingSheetLogsAndKeepsTheSystemCursor) {
    EXPECT_FALSE(system_->hasCursorSheet());
    EXPECT_NE(log_.text().find("[ERROR] [GFX  ] [SystemSDL] [loadCursorSprites]: Cannot load "
                               "cursors image : "),
              std::string::npos);
    system_->showCursor();
    // Without the sheet, showCursor leaves the software cursor off and shows the system cursor
    // instead, which hideCursor hides again.
    EXPECT_FALSE(system_->isSoftwareCursorShown());
    EXPECT_TRUE(SDL_CursorVisible());
    system_->hideCursor();
    EXPECT_FALSE(SDL_CursorVisible());
    // Presenting must still work with no cursor sheet loaded.
    system_->updateScreen();
}

} // namespace
} // namespace cx_test

namespace cx_test {
namespace {

class SystemSDLMenuTest : public SystemSDLTest {
  protected:
    void SetUp() override {
        SystemSDLTest::SetUp();
        // The user config folder is created before the AppContext, which is built after the
        // system.
        ASSERT_TRUE(cx_utl::File::getOrCreateUserConfFolder(userDir_.path().string()));
        context_ = std::make_unique<cx_eng::AppContext>();
    }
    void TearDown() override {
        // The context is released before the system, the reverse of the order they were built in.
        context_.reset();
        SystemSDLTest::TearDown();
    }

    TempDir userDir_{"user"};
    std::unique_ptr<cx_eng::AppContext> context_;
    ScriptedDialogs dialogs_;
    // Declared after dialogs_, so it is built after and destroyed before the dialogs it points to.
    CurrentDialogs current_{&dialogs_};
};

TEST_F(SystemSDLMenuTest, SettingsCommandTakesAVerifiedFolderAndAsksForAReload) {
    TempDir data("dataset");
    writeSyntheticDataSet(data.path());
    writeOwnDataStubs(dataDir_.path());
    // The first choice uses one folder answer and button 0 for its message. The second choice only
    // needs the second folder answer.
    dialogs_.folders = {data.path().string(), data.path().string()};
    dialogs_.buttons = {0};

    std::vector<CX_Event> events = choose(1002);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, cx_eng::EVENT_RELOAD_DATA);
    EXPECT_EQ(cx_utl::File::getOriginalDataFolder(), data.path().string());
    std::string signature = cx_utl::File::computeDataSignature(data.path());
    EXPECT_FALSE(signature.empty());
    // The new folder's signature is stored in the context and also written to the config file.
    EXPECT_EQ(context_->dataSignature(), signature);
    std::filesystem::path conf;
    ASSERT_TRUE(cx_utl::File::getCorvexConfFullPath(conf));
    EXPECT_NE(readText(conf).find(signature), std::string::npos);

    // The folder in use again: no question, nothing to reload.
    EXPECT_TRUE(choose(1002).empty());
    EXPECT_EQ(dialogs_.count("message"), 1);
}

// 2006 opens a width × height prompt whose upper bounds come from the display's usable area.
TEST_F(SystemSDLMenuTest, CustomSizeCommandSizesTheWindowWithinTheDisplay) {
    choose(2006);
    const cx_eng::CXGameMenuController::Prompt *prompt = system_->gameMenus()->prompt();
    ASSERT_NE(prompt, nullptr);
    SDL_Rect usable{};
    SDL_GetDisplayUsableBounds(SDL_GetDisplayForWindow(system_->window()), &usable);
    EXPECT_EQ(prompt->message(),
              fmt::format("Width \u00d7 height in pixels (640 \u00d7 400 to {} \u00d7 {}).",
                          usable.w, usable.h));
    EXPECT_EQ(prompt->text(), "640x400");
    // Typing replaces the value shown; editing keys move the caret.
    for (char c : std::string("80x600"))
        typeKey(cx_eng::KEY_UNICODE, uint32_t(c));
    typeKey(cx_eng::KEY_HOME);
    typeKey(cx_eng::KEY_RIGHT);
    typeKey(cx_eng::KEY_UNICODE, '0');
    // "80x600" replaced the preset text. Home and Right put the caret after the 8, and the
    // inserted 0 makes "800x600".
    EXPECT_EQ(system_->gameMenus()->prompt()->text(), "800x600");
    // Return applies the size to the window and stores it in the context.
    typeKey(cx_eng::KEY_RETURN);
    EXPECT_EQ(system_->gameMenus()->prompt(), nullptr);
    int w = 0, h = 0;
    SDL_GetWindowSize(system_->window(), &w, &h);
    EXPECT_EQ(w, 800);
    EXPECT_EQ(h, 600);
    EXPECT_EQ(context_->windowWidth(), 800);
    EXPECT_EQ(context_->windowHeight(), 600);

    // 2001 brings the window back to 640 × 400, and 6001 shows the about dialog once.
    choose(2001);
    SDL_GetWindowSize(system_->window(), &w, &h);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(context_->windowHeight(), 400);
    choose(6001);
    EXPECT_EQ(dialogs_.count("about"), 1);
}

TEST_F(SystemSDLMenuTest, AudioCommandsActOnlyThroughEnabledManagers) {
    cx_eng::SoundManager sound;
    cx_eng::MusicManager music;
    // The sound manager gets no audio object, and the menus report sound as unavailable. Every
    // sound command then yields nothing and leaves the mute state alone.
    sound.initialize(nullptr, true, false);
    for (int command : {7001, 7002, 7003, 7010, 7011, 7012, 7013, 7014})
        EXPECT_TRUE(choose(command).empty()) << command;
    EXPECT_FALSE(sound.isMuted());
    EXPECT_FALSE(system_->gameMenus()->menuState().sound.available);

    std::vector<CX_Event> events = choose(7006);
    // at(0) fails the test if 7022 hands on no event.
    events.push_back(choose(7022).at(0));
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].type, cx_eng::EVENT_VOLUME_CHANGED);
    EXPECT_TRUE(events[0].isMusic);
    cx_eng::GameMenuState state = system_->gameMenus()->menuState();
    // The menu's music state is read from the live manager: availability, mute state and volume
    // percent.
    EXPECT_TRUE(state.music.available);
    EXPECT_EQ(state.music.muted, music.isMuted());
    EXPECT_EQ(state.music.volumePercent, music.getVolumePercent());
}

} // namespace
} // namespace cx_test

namespace cx_test {
namespace {

TEST(SystemSDLLanguage, TheFirstKnownTwoLetterLanguageDecides) {
    using L = std::vector<std::string>;
    EXPECT_EQ(cx_eng::languageFromLocales(L{"fr"}), 1);
    // Unknown locales are skipped: "pt" is passed over and "de" gives 3.
    EXPECT_EQ(cx_eng::languageFromLocales(L{"pt", "de", "it"}), 3);
    EXPECT_EQ(cx_eng::languageFromLocales(L{"it"}), 2);
    // A known "en" decides at once and gives 0, even with "fr" after it.
    EXPECT_EQ(cx_eng::languageFromLocales(L{"en", "fr"}), 0);
    EXPECT_EQ(cx_eng::languageFromLocales(L{"pt", "nl"}), 0);
    // Three-letter codes are skipped, so "de" decides.
    EXPECT_EQ(cx_eng::languageFromLocales(L{"fil", "ita", "de"}), 3);
    EXPECT_EQ(cx_eng::languageFromLocales(L{}), 0);
}

// Where the desktop has no chooser (no portal, no zenity), the path is typed
// into a prompt inside the window: Return takes a path that passes the
// check, a bad one is refused and stays to be typed over, Esc cancels.
TEST_F(SystemSDLTest, WithoutADesktopChooserThePathIsTypedInTheWindow) {
    TempDir folder("typed");
    const std::filesystem::path mission = folder.write("game07.dat", "level");
    const std::filesystem::path notes = folder.write("notes.txt", "text");
    // With PATH holding only the temporary folder and an empty session bus address, no external
    // chooser can be found, so the in-window prompt is used.
    ScopedEnv path("PATH", folder.path().c_str());
    ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", "");
    ASSERT_NE(cx_eng::Dialogs::current(), nullptr); // the platform's own
    // Every typed character is one text event; SDL keeps the pointers.
    std::vector<std::string> typed;
    auto type = [&](const std::string &text) {
        for (char c : text)
            typed.emplace_back(1, c);
    };
    // Each | stands for Return. Three paths are typed in turn, each followed by Return.
    type(folder.path().string()); // a folder: refused
    type("|");
    type(notes.string()); // not a mission file: refused
    type("|");
    type(mission.string());
    type("|");
    // All input is queued before browseFile, which pumps it while its prompt is open.
    for (const std::string &c : typed) {
        if (c == "|")
            pushKey(SDL_EVENT_KEY_DOWN, SDLK_RETURN, SDL_SCANCODE_RETURN);
        else
            pushText(c.c_str());
    }
    std::filesystem::path chosen;
    // The first two paths are refused with a logged reason; the third passes the check and closes
    // the prompt.
    ASSERT_TRUE(system_->browseFile("Pick a mission", "Missions", "game*.dat;*.dat", chosen));
    EXPECT_EQ(chosen, mission);
    EXPECT_EQ(system_->gameMenus()->prompt(), nullptr);
    EXPECT_NE(log_.text().find("Refused " + folder.path().string() + " : This is not a file."),
              std::string::npos)
        << log_.text();
    EXPECT_NE(log_.text().find("Refused " + notes.string() + " : Choose a .dat file."),
              std::string::npos)
        << log_.text();

    pushKey(SDL_EVENT_KEY_DOWN, SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);
    chosen.clear();
    // Esc cancels the prompt, and the output path is left empty.
    EXPECT_FALSE(system_->browseFile("Pick a mission", "Missions", "*.dat", chosen));
    EXPECT_TRUE(chosen.empty());

    // A folder prompt starts from the folder it is given, selected.
    pushKey(SDL_EVENT_KEY_DOWN, SDLK_RETURN, SDL_SCANCODE_RETURN);
    std::string picked;
    // Return accepts the starting folder unchanged.
    ASSERT_TRUE(cx_eng::Dialogs::current()->chooseFolder("Pick", folder.path().string(), picked));
    EXPECT_EQ(picked, folder.path().string());
}

TEST_F(SystemSDLTest, ASizeIsAllowedWhenTheDisplaysUsableAreaHoldsIt) {
    SDL_Rect usable{};
    ASSERT_TRUE(SDL_GetDisplayUsableBounds(SDL_GetDisplayForWindow(system_->window()), &usable));
    // A size is allowed exactly when it fits the usable area; one extra pixel in either dimension
    // refuses it.
    EXPECT_TRUE(system_->isSizeAllowed(usable.w, usable.h));
    EXPECT_FALSE(system_->isSizeAllowed(usable.w + 1, usable.h));
    EXPECT_FALSE(system_->isSizeAllowed(usable.w, usable.h + 1));
}

TEST_F(SystemSDLTest, ShowErrorLogsThePlainText) {
    std::string driver = SDL_GetCurrentVideoDriver();
    // On a real video driver the message box would block, waiting for a click.
    if (driver != "dummy" && driver != "offscreen")
        GTEST_SKIP() << "the error box would wait for a user on " << driver;
    testing::internal::CaptureStdout();
    system_->showError("100% broken %s");
    std::string out = testing::internal::GetCapturedStdout();
    // The text is printed and logged verbatim: its percent signs are not read as format
    // directives.
    EXPECT_EQ(out, "ERROR: 100% broken %s\n");
    EXPECT_NE(log_.text().find("[ERROR] [IO   ] [SystemSDL] [showError]: 100% broken %s"),
              std::string::npos);
}

} // namespace
} // namespace cx_test
