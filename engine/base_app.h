#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/animation_manager.h"
#include "engine/app_context.h"
#include "engine/cli_param.h"
#include "engine/menu.h" // the game's screens derive from it
#include "engine/menu_manager.h"
#include "engine/music_manager.h"
#include "engine/sound_manager.h"
#include "engine/system.h"
#include "utils/listener_handle.h"

namespace cx_eng {

// The application frame: owns the engine's services, runs start-up, the 30 ms
// main loop, asset reloads and shut-down. The game application derives from it.
class BaseApp {
  public:
    // Frames are drawn no more often than this.
    static constexpr uint32_t kFrameMs = 30;
    static constexpr unsigned int kWaitKeyDelayMs = 20;

    explicit BaseApp(MenuFactory *factory);
    virtual ~BaseApp();

    BaseApp(const BaseApp &) = delete;
    BaseApp &operator=(const BaseApp &) = delete;

    // Parses the command line, opens the log, starts up and runs the main loop.
    // 0 after help or a normal end, 1 after a wrong command line, 2 when
    // start-up failed.
    int run(int argc, char **argv);

    virtual void destroy();
    virtual bool initialize();
    virtual bool doInitialize() { return true; }
    virtual bool doReloadAssets() { return true; }
    virtual void doDestroy() {}
    virtual int getStartMenuId() = 0;
    virtual bool isLoadIntroResources();
    virtual CliParam *getCliParam() = 0;

    // The main loop; returns when a QuitEvent was handled.
    int run();
    void onQuitHandler(QuitEvent *event);
    void reloadAssets();
    void waitForKeyPress();

    bool isRunning() const { return running_; }
    MenuManager &menuManager() { return menus_; }

    // Exit code of a start-up that failed for a reason other than the user's choice.
    static constexpr int kExitStartupFailed = 2;

  protected:
    std::unique_ptr<AppContext> context_;
    std::unique_ptr<System> system_;
    bool running_ = false;
    AnimationManager animations_;
    SoundManager sounds_;
    MusicManager music_;
    MenuManager menus_;

  private:
    // Steps 2 to 4 of start-up: choose and check the data folder. False when
    // the user left the data-folder dialog.
    bool chooseDataFolder(const CliParam &cli);
    void applyWindowSize(const CliParam &cli);
    void loadAnimations();
    void loadSoundsAndMusic(const CliParam &cli);
    // One line of why start-up cannot go on as asked, on standard error and
    // in the log.
    void sayStartupProblem(const std::string &line);

    ListenerHandle quitHandle_;
    bool quitSubscribed_ = false;
    // Set when start-up failed on an error rather than on the user's choice.
    bool startupError_ = false;
    // Lines already on standard error: a failure that repeats one says only the rest.
    std::vector<std::string> saidOnStderr_;
};

} // namespace cx_eng
