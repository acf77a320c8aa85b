#pragma once

#include <array>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "engine/menu.h"
#include "engine/platform_hooks.h"
#include "game/app.h"
#include "game/campaign/game_session.h"
#include "kernel/world/tile_point.h"

namespace cx_knl {
class MapObject;
}
#include "support/fake_system.h"
#include "support/temp_dir.h"
#include "utils/file.h"

namespace cx_test {

// The whole program as a player drives it: the real App through
// BaseApp::run on the platform double, over the synthetic data set, with
// settings and saves of its own and `rand` seeded. The main loop runs on a
// thread of its own in lockstep with the test: it stops after every drawn
// frame, and the test queues input and reads the screens only while it is
// stopped. Time is the double's virtual clock; every wait is bounded in
// virtual milliseconds.
//
//     Playthrough p;
//     ASSERT_TRUE(p.waitFor(kMenuIdMain, 60000));   // films skipped
//     ASSERT_TRUE(p.clickLabel("#MAIN_CONF"));
//     ...
//     EXPECT_EQ(p.finish(), 0);
//     EXPECT_EQ(p.logErrors(), "");
class Playthrough {
  public:
    static constexpr unsigned int kFrameMs = cx_eng::BaseApp::kFrameMs;

    // `options` follow the data and settings folders on the command line.
    explicit Playthrough(std::vector<std::string> options = {}, unsigned int seed = 1);
    // The same over a data set of the test's own (a damaged copy, say).
    // `beforeRun`, when given, sees the driver after the App made the platform
    // double and the settings file was written, before the loop starts: to
    // install an audio device or change a setting, say.
    Playthrough(const std::filesystem::path &dataFolder, std::vector<std::string> options,
                const std::function<void(Playthrough &)> &beforeRun = {}, unsigned int seed = 1);
    // Stops the loop (at once when finish() was not called) and puts back
    // the process-wide state it changed.
    ~Playthrough();
    Playthrough(const Playthrough &) = delete;
    Playthrough &operator=(const Playthrough &) = delete;

    // Runs frames until the screen `id` is current and no change of screen
    // is pending; film screens met on the way are skipped with Escape when
    // `skipFilms`. False when `boundMs` of virtual time went by first, or
    // the program ended.
    bool waitFor(int id, unsigned int boundMs, bool skipFilms = true);
    // Runs frames for `ms` of virtual time.
    void run(unsigned int ms);
    // One frame.
    void frame() { run(kFrameMs); }

    // Input, handed to the loop's next event pass; each runs one frame.
    void click(int x, int y, int button = cx_eng::Menu::kMouseLeftButton, int keyMods = 0);
    void press(cx_eng::CX_KeyCode key, int keyMods = 0);
    void type(std::string_view text);
    // Moves the mouse (the live state and a motion event) without a click.
    void moveMouse(int x, int y);
    // A button pressed, or released, alone (a drag or a held right button);
    // the live button state follows. Each runs one frame.
    void mouseDown(int x, int y, int button = cx_eng::Menu::kMouseLeftButton, int keyMods = 0);
    void mouseUp(int x, int y, int button = cx_eng::Menu::kMouseLeftButton, int keyMods = 0);
    // Pressed at one point, moved with the button held, released at the other.
    void drag(cx_eng::Point2D from, cx_eng::Point2D to,
              int button = cx_eng::Menu::kMouseLeftButton);
    // A key pressed and held down for `ms` of virtual time, then let go.
    void holdKey(cx_eng::CX_KeyCode key, unsigned int ms);
    // Modifier keys held from now on (0: none), as the live state that
    // screens read; press() and click() only tag their events.
    void holdModifiers(int keyMods);
    // The visible option of the current screen showing the text of a
    // language key ("#MAIN_CONF"), or that text itself; null when none.
    cx_eng::Option *findOption(std::string_view labelKey);
    // Clicks the middle of that option; false, with nothing clicked, when
    // there is none.
    bool clickLabel(std::string_view labelKey);

    // Gameplay: the screen point over the middle of a tile's floor, and a
    // click there; the map renderer's projection is the gameplay screen's.
    std::optional<cx_eng::Point2D> tileOnScreen(const cx_knl::TilePoint &tile);
    bool clickTile(const cx_knl::TilePoint &tile, int button = cx_eng::Menu::kMouseLeftButton);
    // Gameplay: a screen point where the screen sees the object hovered,
    // the view centred on it first; nullopt when there is none.
    std::optional<cx_eng::Point2D> objectOnScreen(cx_knl::MapObject *object);
    // World map: a screen point over the country, found through the
    // screen's own hit test; nullopt off the world map or when no sprite
    // of the country can be hit.
    std::optional<cx_eng::Point2D> countryOnScreen(int country);

    // Ends the program with a window-close event and runs it out; the exit
    // code of BaseApp::run, or -1 when it did not end within `boundMs`.
    int finish(unsigned int boundMs = 20000);

    cx_eng::Menu *current();
    // The current screen's id, -1 with none.
    int currentId();
    template <typename T> T *currentAs() { return dynamic_cast<T *>(current()); }
    App &app() { return *app_; }
    FakeSystem &system() { return *system_; }
    GameSession &session();
    std::string text(std::string_view key);
    // Virtual milliseconds since the loop started.
    uint32_t elapsed() const { return elapsed_; }
    bool ended() const { return ended_; }

    // The log's error lines ("[ERROR]" or "ERROR:"), joined; empty when there are none.
    // Complete after finish().
    std::string logErrors() const;
    std::string logText() const;
    const std::filesystem::path &userFolder() const { return user_.path(); }
    const std::filesystem::path &saveFolder() const { return saves_.path(); }

  private:
    // Lets the loop run to its next drawn frame.
    void step();
    void onTicks(FakeSystem &fake);
    void stopLoop();

    TempDir user_{"playthrough-user"};
    TempDir saves_{"playthrough-saves"};
    cx_utl::File::Folders savedFolders_;
    cx_eng::PlatformHooks savedHooks_;
    std::array<Block, GameSession::NB_MISSION> savedBlocks_;
    std::array<int, GameSession::kNumRivals> savedColours_;
    std::unique_ptr<App> app_;
    FakeSystem *system_ = nullptr;
    std::vector<std::string> args_;
    std::thread loop_;
    std::mutex mutex_;
    std::condition_variable cv_;
    // Whose turn it is: the loop's (true) or the test's.
    bool loopTurn_ = false;
    bool ended_ = false;
    // Set by finish() (run out freely) and by the destructor (stop at once).
    bool freeRun_ = false;
    bool abort_ = false;
    int exitCode_ = -1;
    bool started_ = false;
    uint32_t elapsed_ = 0;
};

} // namespace cx_test
