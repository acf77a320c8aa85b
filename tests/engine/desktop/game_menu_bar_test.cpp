/*
 * Drives the game menu bar end to end on a fake platform. MenuRig installs the controller with
 * installMacGameMenus, turns short scripts into queued key, text and mouse events, and pumps each
 * one through handleEvent, recording what is handed on to the screens. A chosen command goes out
 * through FakeWindow::postMenuCommand into the same event queue, so it only takes effect when a
 * later pumpEvents returns it to the controller. The tests cover keyboard and mouse navigation,
 * each command's effect on audio, window size, zoom and cheats, the custom size and zoom prompts,
 * and, with a real BaseApp run, that screens get no keys or ticks while the bar is open.
 */
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/app_context.h"
#include "engine/base_app.h"
#include "engine/desktop/cx_game_menu_controller.h"
#include "engine/music_manager.h"
#include "engine/platform_hooks.h"
#include "engine/sound_manager.h"
#include "support/fake_audio.h"
#include "support/fake_system.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "utils/file.h"

namespace {

using cx_eng::CX_Event;
using cx_eng::CXGameMenuController;
using cx_eng::MenuCommand;
using cx_test::FakeSystem;

// The window beside the fake platform: 640 x 400 unless a test says
// otherwise; chosen commands go to the platform's event queue.
class FakeWindow : public cx_eng::DesktopWindow {
  public:
    // Keeps a reference to the fake system, so the system must outlive the window. MenuRig
    // declares system_ before window_ for this reason.
    explicit FakeWindow(FakeSystem &system) : system_(system) {}

    void windowSize(int &w, int &h) const override {
        w = width;
        h = height;
    }
    // The output size equals the window size, so there is no pixel scaling between the two; click
    // depends on this.
    void outputSize(int &w, int &h) const override {
        w = width;
        h = height;
    }
    bool isFullscreen() const override { return fullscreen; }
    void toggleFullscreen() override { fullscreen = !fullscreen; }
    // A fixed 1920 x 1080 desktop. This sets the custom size limit shown in the prompt, and it
    // keeps 3x (1920 x 1200) and 4x (2560 x 1600) from fitting, so those sizes are greyed out
    // unless a test raises the maximum scale.
    bool usableBounds(int &w, int &h) const override {
        w = 1920;
        h = 1080;
        return true;
    }
    // Records the command for the tests and also queues it as a menu command event, so the
    // controller runs it when the queue next reaches it.
    void postMenuCommand(MenuCommand command) override {
        posted.push_back(command);
        system_.pushMenuCommand(cx_eng::toInt(command));
    }

    // 640 x 400 is scale 1.
    int width = 640;
    int height = 400;
    bool fullscreen = false;
    std::vector<MenuCommand> posted;

  private:
    FakeSystem &system_;
};

// Input in a few words: "F10", "Right", "Down", "Up", "Left", "Return",
// "Esc", "Backspace", "key:a" (a letter key), "type:800x500" (typed text),
// "strip" (a click on the top edge), "click:<title>" (a click on the menu
// title or item shown with that title) and "outside" (a click far from the
// menus).
using Script = std::vector<std::string>;

// The platform double, the window, the audio managers and the controller,
// with the frame's event routing in miniature.
class MenuRig {
  public:
    // saved_ is built from the current folders before the temporary folders take over, and the
    // destructor puts them back. The audio managers run on FakeAudio, and the controller is
    // installed last, once the window and system exist.
    MenuRig() : saved_(cx_utl::File::folders()) {
        cx_utl::File::setOriginalDataFolder(data_.path().string());
        cx_utl::File::getOrCreateUserConfFolder(conf_.path().string());
        sounds_.initialize(&audio_, false, false);
        music_.initialize(false, &audio_);
        menus_ = cx_eng::installMacGameMenus(system_, window_);
    }
    ~MenuRig() {
        // The controller is destroyed explicitly before the folders are restored, rather than
        // later along with the other members.
        menus_.reset();
        cx_utl::File::setFolders(saved_);
    }

    // What the frame does with the platform's events: each goes through the
    // controller; what it hands on is what the screens would get.
    void pump() {
        // Posted commands join the same queue, so this loop also runs any command chosen during
        // the pump before it returns.
        CX_Event event;
        while (system_.pumpEvents(event))
            menus_->handleEvent(event, [this](const CX_Event &e) { delivered_.push_back(e); });
    }

    // Each step is queued and pumped at once, so a later step sees the menus as earlier steps left
    // them; a click needs this, since it looks up titles in the current layout. rfind with
    // position 0 checks for a prefix.
    void play(const Script &script) {
        for (const std::string &step : script) {
            if (step.rfind("click:", 0) == 0)
                click(step.substr(6));
            else if (step == "strip")
                pushClick({2, 1});
            else if (step == "outside")
                pushClick({600, 390});
            else if (step.rfind("type:", 0) == 0)
                for (char c : step.substr(5))
                    system_.pushChar(static_cast<uint32_t>(c));
            else if (step.rfind("key:", 0) == 0)
                system_.pushKey(cx_eng::CX_KeyCode(cx_eng::KEY_a + (step[4] - 'a')));
            else
                system_.pushKey(keyNamed(step));
            pump();
        }
    }

    static cx_eng::CX_KeyCode keyNamed(const std::string &name) {
        static const std::map<std::string, cx_eng::CX_KeyCode> keys = {
            {"F10", cx_eng::KEY_F10},    {"Right", cx_eng::KEY_RIGHT},
            {"Left", cx_eng::KEY_LEFT},  {"Down", cx_eng::KEY_DOWN},
            {"Up", cx_eng::KEY_UP},      {"Return", cx_eng::KEY_RETURN},
            {"Esc", cx_eng::KEY_ESCAPE}, {"Backspace", cx_eng::KEY_BACKSPACE},
        };
        auto it = keys.find(name);
        // An unknown name fails the test but still returns KEY_UNKNOWN, so the script goes on.
        EXPECT_NE(it, keys.end()) << name;
        return it == keys.end() ? cx_eng::KEY_UNKNOWN : it->second;
    }

    // The window is 640 x 400, so window pixels are logical ones.
    void click(const std::string &title) {
        // Top titles are searched first and then every open panel's rows; the first match wins. A
        // title found nowhere fails the test, and nothing is queued.
        cx_eng::GameMenuLayout layout = menus_->layout();
        auto centre = [](const cx_eng::MenuRect &r) {
            return cx_eng::Point2D{r.x + r.w / 2, r.y + r.h / 2};
        };
        std::optional<cx_eng::Point2D> at;
        for (size_t t = 0; t < layout.titles.size() && !at; ++t)
            if (menus_->nodes()[size_t(menus_->topMenus()[t])].title == title)
                at = centre(layout.titles[t]);
        for (const auto &panel : layout.panels) {
            const auto &entries = menus_->nodes()[size_t(panel.node)].entries;
            for (size_t r = 0; r < entries.size() && !at; ++r)
                if (entries[r].title == title)
                    at = centre(panel.rows[r]);
        }
        ASSERT_TRUE(at.has_value()) << "nothing titled " << title << " is shown";
        // A motion to the point comes before the press and release, the way a real pointer moves
        // before it clicks.
        system_.pushMouseMotion(at->x, at->y);
        pushClick(*at);
    }

    void pushClick(cx_eng::Point2D at) {
        system_.pushMouseDown(at.x, at.y);
        system_.pushMouseUp(at.x, at.y);
    }

    bool ticked(MenuCommand command) const {
        bool tick = false;
        // validateMenuItem's return value (enabled) is ignored here; only the tick it writes out
        // is wanted.
        menus_->validateMenuItem(command, tick);
        return tick;
    }

    int countDelivered(cx_eng::CX_EventType type) const {
        int n = 0;
        for (const CX_Event &e : delivered_)
            n += e.type == type ? 1 : 0;
        return n;
    }

  public:
    // Member order matters: saved_ is taken before the temporary folders exist, system_ comes
    // before window_, which refers to it, and menus_ is destroyed before the window and system it
    // was installed on.
    cx_test::LogCapture log_;
    cx_utl::File::Folders saved_;
    cx_test::TempDir data_{"data"};
    cx_test::TempDir conf_{"conf"};
    cx_eng::AppContext context_;
    FakeSystem system_;
    cx_test::FakeAudio audio_;
    cx_eng::SoundManager sounds_;
    cx_eng::MusicManager music_;
    FakeWindow window_{system_};
    std::unique_ptr<CXGameMenuController> menus_;
    std::vector<CX_Event> delivered_;
};

TEST(GameMenuBar, F10OpensTheBarOnTheFirstMenuAndEscClosesItWithoutEffect) {
    MenuRig rig;
    // Installing the menus registers the controller as the system's frame overlay.
    EXPECT_EQ(rig.system_.frameOverlay(), rig.menus_.get());
    EXPECT_FALSE(rig.menus_->holdsScreens());
    rig.play({"key:a"});
    // Before F10 the bar is closed and a letter key goes straight to the screens.
    ASSERT_EQ(rig.delivered_.size(), 1u); // closed, keys go on to the screens

    rig.play({"F10"});
    ASSERT_EQ(rig.menus_->levels().size(), 1u);
    // Opened by key, the first item is highlighted: Return works at once.
    EXPECT_EQ(rig.menus_->levels()[0].item, 0);
    // With the bar open, "b" is swallowed. Down moves within the first menu, and Right then opens
    // the next top menu with its first item lit again.
    rig.play({"key:b", "Down", "Right"});
    EXPECT_TRUE(rig.menus_->isOpen());
    EXPECT_TRUE(rig.menus_->holdsScreens());
    EXPECT_EQ(rig.menus_->openTopMenu(), 1); // "File"
    ASSERT_EQ(rig.menus_->levels().size(), 1u);
    EXPECT_EQ(rig.menus_->levels()[0].item, 0); // "Settings..."
    EXPECT_EQ(rig.delivered_.size(), 1u);

    rig.play({"Esc"});
    EXPECT_FALSE(rig.menus_->isOpen());
    EXPECT_FALSE(rig.menus_->holdsScreens());
    EXPECT_TRUE(rig.window_.posted.empty());
    EXPECT_EQ(rig.delivered_.size(), 1u);
    EXPECT_FALSE(rig.music_.isMuted());
}

struct ChoiceCase {
    const char *name;
    Script script;
    std::function<bool(MenuRig &)> effect;
};

TEST(GameMenuBar, KeysAndClicksReachTheCommandAndItsEffect) {
    // Each case gets a fresh rig, so no case sees another's effects. Worked route for the first
    // case: from the first top menu, Right reaches File, Right reaches View, Right opens View's
    // first entry (a submenu), and the fourth Right goes on to Audio.
    const ChoiceCase cases[] = {
        {"mute music by keys",
         // Right on View's first item opens its submenu; the next goes on.
         {"F10", "Right", "Right", "Right", "Right", "Down", "Down", "Down", "Return"},
         [](MenuRig &r) {
             return r.music_.isMuted() && r.ticked(MenuCommand::kMusicMute) &&
                    !r.menus_->isOpen() && r.countDelivered(cx_eng::EVENT_VOLUME_CHANGED) == 1;
         }},
        {"mute music by clicks",
         {"strip", "click:Audio", "click:Mute Music"},
         [](MenuRig &r) { return r.music_.isMuted() && r.ticked(MenuCommand::kMusicMute); }},
        {"music preset by keys",
         {"F10", "Right", "Right", "Right", "Right", "Down", "Down", "Right", "Down", "Down", "Down",
          "Down", "Return"},
         [](MenuRig &r) {
             return r.music_.getVolumePercent() == 50 && r.ticked(MenuCommand::kMusic50);
         }},
        {"sound preset by clicks",
         {"strip", "click:Audio", "click:Sound Volume", "click:25%"},
         [](MenuRig &r) { return r.sounds_.getVolumePercent() == 25; }},
        {"window size preset",
         {"F10", "Right", "Right", "Return", "Down", "Return"},
         [](MenuRig &r) { return r.system_.windowScale() == 2; }},
        {"zoom preset by clicks",
         {"strip", "click:View", "click:Map Zoom", "click:2\u00d7"},
         [](MenuRig &r) {
             // g_mapZoom is a global, so this case leaves it at 2 after the rig is gone; the zoom
             // prompt test resets it before each of its own cases.
             return cx_eng::g_mapZoom == 2.0 && r.countDelivered(cx_eng::EVENT_ZOOM_CHANGED) == 1;
         }},
        {"debug overlay",
         {"F10", "Left", "Return"},
         [](MenuRig &r) { return r.system_.getShowCoordinates(); }},
        {"full screen",
         {"F10", "Right", "Right", "Down", "Down", "Return"},
         [](MenuRig &r) { return r.window_.fullscreen; }},
        {"cheat goes on to the game",
         {"F10", "Left", "Up", "Return", "Down", "Down", "Down", "Return"},
         [](MenuRig &r) {
             // The controller does not act on a cheat. It hands it on to the screens as a single
             // EVENT_MENU_COMMAND carrying id 3003.
             return r.delivered_.size() == 1 &&
                    r.delivered_[0].type == cx_eng::EVENT_MENU_COMMAND &&
                    r.delivered_[0].command == 3003;
         }},
        {"keys pass over the greyed-out sizes",
         {"F10", "Right", "Right", "Return", "Down", "Down"},
         [](MenuRig &r) {
             // 3x and 4x do not fit: from 2x, Down lands on "Custom Size...".
             return r.menus_->levels().size() == 2 && r.menus_->levels()[1].item == 4 &&
                    r.window_.posted.empty() && r.menus_->isOpen();
         }},
        {"every menu opened by key has its first enabled item lit",
         {"F10", "Right", "Right", "Return", "Up", "Up", "Up"},
         [](MenuRig &r) {
             // Up from 1x wraps to Custom Size, then passes the greyed 4x and 3x.
             return r.menus_->levels().size() == 2 && r.menus_->levels()[1].item == 0;
         }},
        {"disabled size by click stays unchosen",
         {"strip", "click:View", "click:Window Size", "click:4\u00d7 (2560 \u00d7 1600)"},
         [](MenuRig &r) { return r.system_.windowScale() == 0 && r.window_.posted.empty(); }},
        {"esc closes without effect",
         {"F10", "Right", "Right", "Right", "Right", "Down", "Down", "Down", "Esc"},
         [](MenuRig &r) {
             return !r.menus_->isOpen() && !r.music_.isMuted() && r.window_.posted.empty();
         }},
        {"a click outside closes without effect",
         {"strip", "click:Audio", "outside"},
         [](MenuRig &r) {
             return !r.menus_->isOpen() && r.window_.posted.empty() && r.delivered_.empty();
         }},
    };
    for (const ChoiceCase &c : cases) {
        MenuRig rig;
        rig.play(c.script);
        EXPECT_TRUE(c.effect(rig)) << c.name;
    }
}

// The keys that reach an item from a closed bar: F10, Right to its top menu,
// then at each level Down to the entry and Return. Every menu opened by key
// has its first enabled entry highlighted, and Right on a submenu entry opens
// it: one more Right goes on from there.
Script keysTo(const CXGameMenuController &menus, MenuCommand command) {
    using Kind = cx_eng::GameMenuEntry::Kind;
    // Separators and disabled commands are skipped without counting a Down, because keyboard
    // movement passes over them. Each other entry gets the current prefix, as many Downs as
    // enabled entries come before it, and Return. On the wanted command the path is done; on a
    // submenu, Return opens it with its first enabled entry lit, and the search goes on inside it
    // from there.
    std::function<bool(int, Script &)> find = [&](int node, Script &keys) {
        const auto &entries = menus.nodes()[size_t(node)].entries;
        int downs = 0;
        for (const cx_eng::GameMenuEntry &entry : entries) {
            bool ticked = false;
            if (entry.kind == Kind::kSeparator ||
                (entry.kind == Kind::kCommand && !menus.validateMenuItem(entry.command, ticked)))
                continue;
            Script here = keys;
            here.insert(here.end(), size_t(downs), "Down");
            here.push_back("Return");
            if (entry.kind == Kind::kCommand && entry.command == command) {
                keys = here;
                return true;
            }
            if (entry.kind == Kind::kSubmenu && find(entry.submenu, here)) {
                keys = here;
                return true;
            }
            ++downs;
        }
        return false;
    };
    // Every miss in a top menu adds a Right to move to the next one. If that menu starts with a
    // submenu, Right opens the submenu instead, so a second Right is needed; this is why reaching
    // Audio, past View, takes four Rights.
    Script keys = {"F10"};
    for (size_t t = 0; t < menus.topMenus().size(); ++t) {
        Script here = keys;
        if (find(menus.topMenus()[t], here))
            return here;
        const auto &entries = menus.nodes()[size_t(menus.topMenus()[t])].entries;
        keys.push_back("Right");
        if (!entries.empty() && entries.front().kind == Kind::kSubmenu)
            keys.push_back("Right");
    }
    return {};
}

TEST(GameMenuBar, EveryCommandIsReachableFromTheKeyboardAlone) {
    MenuRig rig;
    // Raising the maximum scale enables 3x and 4x, so no command is left out as disabled and every
    // one has a key path.
    rig.system_.setMaxScale(4); // every item enabled
    for (const cx_eng::GameMenuItem *item : rig.menus_->installed()) {
        Script keys = keysTo(*rig.menus_, item->command);
        ASSERT_FALSE(keys.empty()) << cx_eng::toInt(item->command);
        rig.window_.posted.clear();
        // Play the keys without running what they choose.
        for (const std::string &key : keys) {
            rig.system_.pushKey(MenuRig::keyNamed(key));
            CX_Event event;
            ASSERT_TRUE(rig.system_.pumpEvents(event));
            rig.menus_->handleEvent(event, [](const CX_Event &) {});
        }
        rig.system_.clearEvents();
        // Exactly the intended command must have been posted, and choosing it must have closed the
        // bar.
        EXPECT_EQ(rig.window_.posted, std::vector<MenuCommand>{item->command})
            << cx_eng::toInt(item->command);
        EXPECT_FALSE(rig.menus_->isOpen());
    }
}

TEST(GameMenuBar, ControlShortcutsAreTheTableKeys) {
    MenuRig rig;
    // "w" is not a shortcut in the table and is refused; "," posts Settings.
    EXPECT_FALSE(rig.menus_->performKeyEquivalent("w"));
    EXPECT_TRUE(rig.menus_->performKeyEquivalent(","));
    EXPECT_EQ(rig.window_.posted, std::vector<MenuCommand>{MenuCommand::kSettings});
    rig.pump(); // no dialogs here: the settings chooser answers as Cancel
    EXPECT_TRUE(rig.delivered_.empty());
    rig.play({"F10"});
    // A shortcut works while the bar is open too: it closes the bar, and Quit reaches the screens
    // as EVENT_QUIT.
    EXPECT_TRUE(rig.menus_->performKeyEquivalent("q"));
    EXPECT_FALSE(rig.menus_->isOpen());
    rig.pump();
    ASSERT_EQ(rig.delivered_.size(), 1u);
    EXPECT_EQ(rig.delivered_[0].type, cx_eng::EVENT_QUIT);
}

// Opens the custom size prompt and replaces its text.
Script customSize(const std::string &text) {
    // The route through View to Window Size: Return opens the submenu with 1x lit, and Up wraps
    // round to Custom Size. The prompt opens with the current size selected, so the typed text
    // replaces it.
    Script script = {"F10", "Right", "Right", "Return", "Up", "Return"};
    script.push_back("type:" + text);
    script.push_back("Return");
    return script;
}

TEST(GameMenuBar, CustomSizePromptTakesAValidSizeAndRefusesOthers) {
    const std::string message =
        "Width \u00d7 height in pixels (640 \u00d7 400 to 1920 \u00d7 1080).";
    {
        MenuRig rig;
        rig.play({"F10", "Right", "Right", "Return", "Up", "Return"});
        const CXGameMenuController::Prompt *prompt = rig.menus_->prompt();
        ASSERT_NE(prompt, nullptr);
        EXPECT_EQ(prompt->title(), "Custom Window Size");
        EXPECT_EQ(prompt->message(), message);
        // The current size, selected: what is typed replaces it.
        EXPECT_EQ(prompt->text(), "640x400");
        EXPECT_TRUE(prompt->isSelected());
        EXPECT_TRUE(rig.system_.receivingText());
        EXPECT_TRUE(rig.menus_->holdsScreens());
    }
    struct Case {
        const char *text;
        int width, height; // 0: refused
        const char *refusal;
    };
    const char *unreadable = "Type the size as width x height, such as 800x500.";
    const char *outside = "The size must be from 640x400 to 1920x1080.";
    // Spaces, a capital X and '*' are accepted as separators. "0x0" can be read but is outside the
    // limits. "-5x-5" and any text with a missing or extra part count as unreadable.
    const Case cases[] = {
        {"800x500", 800, 500, ""},   {" 1920 X 1080 ", 1920, 1080, ""}, {"1000*700", 1000, 700, ""},
        {"0x0", 0, 0, outside},      {"abc", 0, 0, unreadable},         {"800x", 0, 0, unreadable},
        {"800", 0, 0, unreadable},   {"800x500x2", 0, 0, unreadable},   {"1921x500", 0, 0, outside},
        {"100x5000", 0, 0, outside}, {"-5x-5", 0, 0, unreadable}};
    for (const Case &c : cases) {
        MenuRig rig;
        rig.play(customSize(c.text));
        const CXGameMenuController::Prompt *prompt = rig.menus_->prompt();
        if (c.width == 0) {
            // Refused in the prompt, nothing changed, the text selected for retyping.
            ASSERT_NE(prompt, nullptr) << c.text;
            EXPECT_EQ(prompt->refusal(), c.refusal) << c.text;
            EXPECT_EQ(prompt->text(), c.text);
            EXPECT_TRUE(prompt->isSelected()) << c.text;
            // A width of 0 means the fake system was never given a size.
            EXPECT_EQ(rig.system_.windowWidth(), 0) << c.text;
            // After a refusal the text is selected again, so typing replaces it, and a valid size
            // then closes the prompt.
            rig.play({"type:800x500", "Return"});
            EXPECT_EQ(rig.menus_->prompt(), nullptr) << c.text;
            EXPECT_EQ(rig.system_.windowWidth(), 800) << c.text;
            continue;
        }
        EXPECT_EQ(prompt, nullptr) << c.text;
        EXPECT_EQ(rig.system_.windowWidth(), c.width) << c.text;
        EXPECT_EQ(rig.system_.windowHeight(), c.height) << c.text;
        EXPECT_FALSE(rig.system_.receivingText());
        // The app context reports the same width as the window after the prompt closes.
        EXPECT_EQ(rig.context_.windowWidth(), rig.window_.width) << c.text;
    }
    MenuRig rig;
    rig.play(customSize("800x500"));
    // The prompt is opened again and left with Esc, so the size chosen before must stay as it was.
    rig.play({"F10", "Right", "Right", "Return", "Up", "Return", "Esc"});
    EXPECT_EQ(rig.menus_->prompt(), nullptr); // Esc cancels: nothing changes
    EXPECT_EQ(rig.system_.windowWidth(), 800);
    EXPECT_EQ(rig.system_.windowHeight(), 500);
}

TEST(GameMenuBar, PromptEditingKeysEndTheSelection) {
    MenuRig rig;
    rig.play({"F10", "Right", "Right", "Return", "Up", "Return"});
    // Backspace on the selection empties the field; after that the caret
    // moves and typing goes where it is.
    rig.play({"Backspace"});
    EXPECT_EQ(rig.menus_->prompt()->text(), ""); // the selection goes as a whole
    rig.play({"type:640x40", "Left", "type:8"});
    ASSERT_NE(rig.menus_->prompt(), nullptr);
    EXPECT_EQ(rig.menus_->prompt()->text(), "640x480");
    EXPECT_FALSE(rig.menus_->prompt()->isSelected());
}

TEST(GameMenuBar, CustomZoomPromptTakesAFactorWithinLimitsAndRefusesOthers) {
    const char *unreadable = "Type a number, such as 1.5.";
    const char *outside = "The zoom must be from 0.5 to 4.";
    struct Case {
        const char *text;
        double zoom;
        const char *refusal;
    };
    // Limits are inclusive (0.5 and 4 pass). A negative number is read but refused as outside.
    // "nan", "inf", hexadecimal and text after the number count as unreadable.
    const Case cases[] = {{"1.25", 1.25, ""},     {"4", 4.0, ""},         {"0.5", 0.5, ""},
                          {" 2", 2.0, ""},        {"1.5", 1.5, ""},       {"9", 0, outside},
                          {"0.1", 0, outside},    {"-2", 0, outside},     {"abc", 0, unreadable},
                          {"nan", 0, unreadable}, {"inf", 0, unreadable}, {"0x10", 0, unreadable},
                          {"1.5x", 0, unreadable}};
    for (const Case &c : cases) {
        MenuRig rig;
        cx_eng::g_mapZoom = 1.0;
        // Down reaches View's second entry, Return opens it, and Up wraps to its last entry, which
        // opens the zoom prompt; the prompt shows zoom 1 as "1".
        rig.play({"F10", "Right", "Right", "Down", "Return", "Up", "Return"});
        ASSERT_NE(rig.menus_->prompt(), nullptr);
        EXPECT_EQ(rig.menus_->prompt()->text(), "1");
        rig.play({std::string("type:") + c.text, "Return"});
        if (c.zoom == 0) {
            ASSERT_NE(rig.menus_->prompt(), nullptr) << c.text;
            EXPECT_EQ(rig.menus_->prompt()->refusal(), c.refusal) << c.text;
            EXPECT_DOUBLE_EQ(cx_eng::g_mapZoom, 1.0) << c.text;
            EXPECT_EQ(rig.countDelivered(cx_eng::EVENT_ZOOM_CHANGED), 0) << c.text;
            continue;
        }
        ASSERT_EQ(rig.menus_->prompt(), nullptr) << c.text;
        EXPECT_DOUBLE_EQ(cx_eng::g_mapZoom, c.zoom) << c.text;
        EXPECT_EQ(rig.countDelivered(cx_eng::EVENT_ZOOM_CHANGED), 1) << c.text;
    }
}

// --- The frame holds the screens while the menus are open ---

class KeyTickMenu : public cx_eng::Menu {
  public:
    // Records each unmapped key and each tick's elapsed time, so the test can see exactly what
    // reached the screen.
    KeyTickMenu(cx_eng::MenuManager *manager, std::vector<cx_eng::CX_KeyCode> &keys,
                std::vector<unsigned int> &ticks)
        : Menu(manager, 0, 0, false), keys_(keys), ticks_(ticks) {}
    bool handleTick(unsigned int elapsedMs) override {
        ticks_.push_back(elapsedMs);
        return true;
    }
    bool handleUnMappedKey(cx_eng::CX_Key key) override {
        keys_.push_back(key.keyCode);
        return true;
    }

  private:
    std::vector<cx_eng::CX_KeyCode> &keys_;
    std::vector<unsigned int> &ticks_;
};

class KeyTickFactory : public cx_eng::MenuFactory {
  public:
    KeyTickFactory(std::vector<cx_eng::CX_KeyCode> &keys, std::vector<unsigned int> &ticks)
        : keys_(keys), ticks_(ticks) {}
    cx_eng::Menu *createCustomMenu(int id) override {
        // Only menu id 0, the app's start menu, is built here; any other id gives null.
        return id == 0 ? new KeyTickMenu(manager_, keys_, ticks_) : nullptr;
    }

  private:
    std::vector<cx_eng::CX_KeyCode> &keys_;
    std::vector<unsigned int> &ticks_;
};

class HeldApp : public cx_eng::BaseApp {
  public:
    HeldApp(std::vector<cx_eng::CX_KeyCode> &keys, std::vector<unsigned int> &ticks)
        : BaseApp(new KeyTickFactory(keys, ticks)) {}
    int getStartMenuId() override { return 0; }
    cx_eng::CliParam *getCliParam() override { return &cli_; }
    // The cast holds because the platform hook below makes BaseApp create a FakeSystem.
    FakeSystem &system() { return static_cast<FakeSystem &>(*system_); }
    cx_eng::MusicManager &music() { return music_; }

  private:
    cx_eng::CliParam cli_;
};

TEST(GameMenuFrame, ScreensGetNoKeyAndNoTickWhileTheMenusAreOpen) {
    cx_test::LogCapture log;
    cx_utl::File::Folders saved = cx_utl::File::folders();
    cx_test::TempDir conf("conf");
    cx_utl::File::getOrCreateUserConfFolder(conf.path().string());
    // The hooks and folders are global, so they are saved before the change and restored after the
    // app block ends.
    cx_eng::PlatformHooks savedHooks = cx_eng::platformHooks();
    cx_eng::PlatformHooks hooks;
    hooks.createSystem = [] { return std::make_unique<FakeSystem>(); };
    cx_eng::installPlatformHooks(hooks);
    {
        std::vector<cx_eng::CX_KeyCode> keys;
        std::vector<unsigned int> ticks;
        HeldApp app(keys, ticks);
        cx_test::FakeAudio audio;
        app.music().initialize(false, &audio);
        FakeWindow window(app.system());
        auto menus = cx_eng::installMacGameMenus(app.system(), window);

        // Input arriving before each pass; the first pass shows the screen.
        std::map<int, std::vector<cx_eng::CX_KeyCode>> input = {
            {2, {cx_eng::KEY_F10, cx_eng::KEY_a}},
            {4, {cx_eng::KEY_ESCAPE, cx_eng::KEY_b}},
            {5,
             {cx_eng::KEY_F10, cx_eng::KEY_RIGHT, cx_eng::KEY_RIGHT, cx_eng::KEY_RIGHT,
              cx_eng::KEY_RIGHT, cx_eng::KEY_DOWN, cx_eng::KEY_DOWN, cx_eng::KEY_DOWN,
              cx_eng::KEY_RETURN}},
        };
        int reading = 0;
        // Runs on every time query: each call moves the clock 30 ms on and queues the input for
        // that pass. On the sixth call the app is asked to quit.
        app.system().setOnGetTicks([&](FakeSystem &sys) {
            sys.advanceTicks(30);
            for (cx_eng::CX_KeyCode key : input[reading])
                sys.pushKey(key);
            if (++reading > 5)
                app.onQuitHandler(nullptr);
        });
        app.run();

        // Passes 2 and 3 are held; pass 4 closes the bar and the screen goes on.
        EXPECT_EQ(keys, std::vector<cx_eng::CX_KeyCode>{cx_eng::KEY_b});
        EXPECT_EQ(ticks, (std::vector<unsigned int>{30, 30}));
        EXPECT_EQ(app.system().countOf(cx_test::DrawOp::UpdateScreen), 5);
        // The mute chosen in pass 5 shows in the volume overlay.
        EXPECT_TRUE(app.music().isMuted());
        // The mute chosen in pass 5 starts the audio overlay timer and marks the overlay as
        // showing music.
        EXPECT_GT(app.menuManager().audioOverlayTimeLeft(), 0u);
        EXPECT_TRUE(app.menuManager().isAudioOverlayForMusic());
        app.destroy();
    }
    cx_eng::installPlatformHooks(savedHooks);
    cx_utl::File::setFolders(saved);
}

} // namespace
