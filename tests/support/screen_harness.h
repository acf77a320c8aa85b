#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/app_context.h"
#include "engine/menu.h"
#include "engine/menu_manager.h"
#include "engine/music_manager.h"
#include "engine/sound_manager.h"
#include "engine/widget.h"
#include "support/campaign_fixture.h"
#include "support/fake_system.h"
#include "support/temp_dir.h"

namespace cx_test {

// The game's screens as the program runs them, without a window: the
// platform double, English texts, the shared menu assets of the synthetic
// data set, the game's screen factory and the campaign controller on that
// data set (a new campaign). Screens are driven through the same event and
// tick paths as the main loop; time is virtual.
//
//     ScreenHarness h;
//     h.show(kMenuIdMain);
//     h.clickLabel("#MAIN_BEGIN");
//     h.settle();                       // through the transition films
//     EXPECT_EQ(h.currentId(), kMenuIdMap);
// The visible option of the screen whose label reads as `label`, hot-key
// marks and case aside; null when there is none.
cx_eng::Option *findOptionLabelled(cx_eng::Menu *menu, std::string_view label);
// The same for a language key ("#MAIN_CONF", looked up in `context`) or, for
// a text that is not a key, that text itself.
cx_eng::Option *findOptionLabelled(cx_eng::Menu *menu, const cx_eng::AppContext &context,
                                   std::string_view labelKey);
// The language text of a key ("#KEY" or "KEY").
std::string languageText(const cx_eng::AppContext &context, std::string_view key);
// Makes `user` the settings folder and writes its settings file there: the
// data set and the save folder given, English, no intro film, so that no
// test run reads or writes the user's real settings.
void useTestSettings(const TempDir &user, const std::filesystem::path &dataFolder,
                     const std::filesystem::path &saveFolder);

// Where a drawing left opaque pixels of one sprite of the menu bank (a
// glyph, for texts), in screen pixels; right and bottom are exclusive.
struct InkBox {
    cx_eng::Point2D origin; // where the sprite was drawn
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    bool empty() const { return right <= left || bottom <= top; }
    bool intersects(const InkBox &o) const {
        return !empty() && !o.empty() && left < o.right && o.left < right && top < o.bottom &&
               o.top < bottom;
    }
    // The smallest box holding both.
    InkBox united(const InkBox &o) const;
};

class ScreenHarness {
  public:
    // One frame of the main loop.
    static constexpr unsigned int kFrameMs = 30;
    // settle() and show() give up after this many frames.
    static constexpr int kMaxSettleFrames = 2000;

    ScreenHarness();
    ~ScreenHarness();
    ScreenHarness(const ScreenHarness &) = delete;
    ScreenHarness &operator=(const ScreenHarness &) = delete;

    // Asks for the screen and runs frames until it is the current one (films
    // between screens are played out). False when it never became current.
    bool show(int id);
    // Runs frames until no change of screen is pending and no film screen is
    // current, so that a requested screen is reached through its films; false
    // when that takes more than kMaxSettleFrames.
    bool settle();
    // One pass of the main loop: the queued events, then `ms` of virtual time
    // for the current screen, then a drawn frame.
    void tick(unsigned int ms = kFrameMs);
    // Ticks until `ms` milliseconds have passed, frame by frame.
    void run(unsigned int ms);

    // Input, handed to the current screen at once (as the event pass does).
    void click(int x, int y, int button = cx_eng::Menu::kMouseLeftButton);
    void press(cx_eng::CX_KeyCode key, int keyMods = 0);
    // Each code point of the UTF-8 text as a typed character.
    void type(std::string_view text);
    // A menu-command event (the Debug menu's commands).
    void command(int command);

    // The visible option of the current screen whose label shows the text of
    // the language key (e.g. "#MAIN_CONF"), or whose label is that text when
    // it is not a key; null when there is none.
    cx_eng::Option *findOption(std::string_view labelKey);
    // The static text of the current screen showing that key's text.
    cx_eng::MenuText *findStatic(std::string_view labelKey);
    // Clicks the middle of the option found by findOption; false, with nothing
    // clicked, when there is none.
    bool clickLabel(std::string_view labelKey);

    // Runs `draw` and returns the opaque pixels of each menu-bank sprite it
    // drew, in drawing order (sprites with no opaque pixel are left out).
    std::vector<InkBox> menuInkOf(const std::function<void()> &draw);

    // The process-wide last-error text, and the error boxes shown so far.
    static std::string lastError();
    const std::vector<std::string> &errorBoxes() { return campaign_.system().errors(); }
    // The language text of a key ("#KEY" or "KEY").
    std::string text(std::string_view key) const;

    cx_eng::Menu *current() const { return menus_.currentMenu(); }
    // The current screen's id, or -1 when there is none.
    int currentId() const;
    template <typename T> T *currentAs() const { return dynamic_cast<T *>(current()); }

    FakeSystem &system() { return campaign_.system(); }
    cx_eng::MenuManager &menus() { return menus_; }
    cx_eng::AppContext &context() { return context_; }
    SyntheticCampaign &campaign() { return campaign_; }
    GameController &controller() { return campaign_.controller(); }
    GameSession &session() { return campaign_.session(); }
    const std::filesystem::path &userFolder() const { return user_.path(); }

  private:
    void pump();
    bool isFilm(const cx_eng::Menu *menu) const;

    TempDir user_{"harness-user"};
    cx_utl::File::Folders savedFolders_;
    SyntheticCampaign campaign_;
    cx_eng::AppContext context_;
    cx_eng::SoundManager sound_;
    cx_eng::MusicManager music_;
    cx_eng::MenuManager menus_;
};

} // namespace cx_test
