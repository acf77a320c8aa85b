/*
 * Runs the application frame. run(argc, argv) parses the command line, opens the log beside the
 * settings file, then calls initialize and the frame loop. initialize brings up settings, data
 * folder, platform, window, menus, animations, sound and music, then the subclass's doInitialize.
 * It turns an InitializationFailedException into a line on standard error, an error box and
 * startupError_. The loop sends events to the menus, through the platform's frame overlay when
 * there is one, and ticks and draws once per kFrameMs until a QuitEvent or a termination request.
 */
#include "engine/base_app.h"

#include <cstdio>
#include <filesystem>
#include <string>

#include <fmt/format.h>

#include "engine/animation_loader.h"
#include "engine/data_validation.h"
#include "engine/frame_overlay.h"
#include "engine/initialization_failed_exception.h"
#include "engine/platform_hooks.h"
#include "engine/termination.h"
#include "utils/event_manager.h"
#include "utils/file.h"
#include "utils/log.h"

namespace cx_eng {

BaseApp::BaseApp(MenuFactory *factory)
    : context_(std::make_unique<AppContext>()), system_(System::createSystem()), menus_(factory) {}

BaseApp::~BaseApp() {
    // A dead frame must not stay subscribed to the process-wide bus.
    if (quitSubscribed_) {
        EventManager::remove_callback(quitHandle_);
    }
}

bool BaseApp::isLoadIntroResources() {
    return context_->playIntro();
}

int BaseApp::run(int argc, char **argv) {
    CliParam *cli = getCliParam();
    int parsed = cli->parseCommandLine(argc, argv);
    // Help and parse errors end before the log is opened: 0 for help, 1 for a bad command line.
    if (parsed == CliParam::kParseHelp) {
        return 0;
    }
    if (parsed == CliParam::kParseError) {
        return 1;
    }

    // The log falls back to game.log in the working folder when the configuration folder cannot be
    // made or its path has no parent.
    std::filesystem::path logPath = "game.log";
    if (cx_utl::File::getOrCreateUserConfFolder(cli->confFolder())) {
        std::filesystem::path confPath;
        cx_utl::File::getCorvexConfFullPath(confPath);
        if (!confPath.empty() && !confPath.parent_path().empty()) {
            logPath = confPath.parent_path() / "game.log";
        }
    }
    Log::initialize(cli->logMask(), logPath.c_str());

    if (initialize()) {
        run();
    }
    // A chooser cancelled while the data folder was good makes initialize return false without an
    // error, so run ends with 0 and never enters the loop.
    return startupError_ ? kExitStartupFailed : 0;
}

bool BaseApp::chooseDataFolder(const CliParam &cli) {
    if (!cli.dataFolder().empty()) {
        cx_utl::File::setOriginalDataFolder(cli.dataFolder());
    }
    std::string folder = cx_utl::File::getOriginalDataFolder();
    const std::string &stored = context_->dataSignature();
    std::string current = cx_utl::File::computeDataSignature(folder);
    // Writes the accepted folder and its signature to the settings file and the context; it
    // returns true so each accepting branch can return its result.
    auto accept = [this](const std::string &accepted, const std::string &signature) {
        saveOriginalDataDirToCorvexConf(accepted, signature);
        context_->setDataSignature(signature);
        return true;
    };

    // With no --settings dialog asked for and the stored signature equal to the folder's current
    // one, the folder is accepted without verifyDataDirectories and the file is not rewritten.
    if (!cli.settingsDialog() && !stored.empty() && stored == current) {
        return true;
    }

    DataValidationResult result = verifyDataDirectories(folder);
    // A good folder without --settings is accepted at once; a bad one, or any folder under
    // --settings, goes on to the dialog.
    if (result.ok && !cli.settingsDialog()) {
        return accept(folder, current);
    }
    if (!result.ok) {
        // Said before any chooser opens: a player whose chooser does not show,
        // or who cannot tell why it did, still learns what is wrong.
        sayStartupProblem(result.problem);
    }

    using DialogResult = PlatformHooks::DialogResult;
    const auto &dialog = platformHooks().showGameDataSetup;
    std::string chosen;
    std::string why = "no data-folder dialog is installed";
    // No installed dialog counts as kUnavailable, and the default `why` is then used in the
    // messages below.
    DialogResult answer = dialog ? dialog(folder, chosen, why) : DialogResult::kUnavailable;
    switch (answer) {
    case DialogResult::kChosen:
        cx_utl::File::setOriginalDataFolder(chosen);
        return accept(chosen, cx_utl::File::computeDataSignature(chosen));
    case DialogResult::kCancelled:
        // Cancelling with a bad folder fails the start; cancelling under --settings with a good
        // one just stops without an error.
        if (!result.ok) {
            sayStartupProblem("Corvexa cannot start: no usable data folder was chosen.");
            startupError_ = true;
        }
        return false;
    case DialogResult::kUnavailable:
        break;
    }
    if (result.ok) {
        // Only --settings asked for the dialog, and the folder is good: keep it.
        Log::info(
            Log::k_FLG_INFO, "BaseApp", "initialize",
            fmt::format("The data-folder dialog cannot be shown ({}): keeping {}", why, folder));
        return accept(folder, current);
    }
    // Nobody can be asked for another folder: this is a failure, not a choice.
    throw InitializationFailedException(
        fmt::format("{}\nThe data-folder dialog cannot be shown: {}", result.problem, why));
}

// Each line said here is remembered, so the catch in initialize does not print it again when a
// thrown message begins with it.
void BaseApp::sayStartupProblem(const std::string &line) {
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
    if (Log::canLog(Log::k_FLG_INFO)) {
        Log::logHeader(Log::k_FLG_INFO, "BaseApp", "initialize", "ERROR");
        Log::logMessage("%s", line.c_str());
    }
    saidOnStderr_.push_back(line);
}

void BaseApp::applyWindowSize(const CliParam &cli) {
    // Full screen ignores all sizes; otherwise a scale wins, then a command-line size, then a
    // stored size, each used only when set.
    if (cli.fullscreen()) {
        return;
    }
    // A window the screen cannot hold would be cut down to something nobody
    // asked for: the start is refused instead. Scale 1 is the least there is.
    if (cli.windowScale() >= 1) {
        int scale = cli.windowScale();
        // Scale 1 is never checked against the screen; scale 3 asks isScaleAllowed(3), and the
        // message names a window of 3 * kScreenWidth by 3 * kScreenHeight.
        if (scale >= 2 && !system_->isScaleAllowed(scale)) {
            throw InitializationFailedException(
                fmt::format("-w {}: a window of {}x{} does not fit on this screen.",
                            cli.windowScaleText(), scale * kScreenWidth, scale * kScreenHeight));
        }
        system_->setWindowScale(scale);
    } else if (cli.windowWidth() >= 1 && cli.windowHeight() >= 1) {
        if (!system_->isSizeAllowed(cli.windowWidth(), cli.windowHeight())) {
            throw InitializationFailedException(
                fmt::format("-w {}: a window of {}x{} does not fit on this screen.",
                            cli.windowScaleText(), cli.windowWidth(), cli.windowHeight()));
        }
        system_->setWindowDimensions(cli.windowWidth(), cli.windowHeight());
    } else if (context_->windowWidth() >= 1 && context_->windowHeight() >= 1) {
        system_->setWindowDimensions(context_->windowWidth(), context_->windowHeight());
    }
}

void BaseApp::loadAnimations() {
    OriginalFilesAnimationLoader loader;
    loader.loadAnimations(animations_);
    // Throws InitializationFailedException when the tables do not check out, which fails
    // initialize or a reload.
    animations_.checkLoadIsOk();
}

void BaseApp::loadSoundsAndMusic(const CliParam &cli) {
    sounds_.initialize(system_->getAudio(), cli.noAudio(), isLoadIntroResources());
    music_.initialize(cli.noAudio(), system_->getAudio());
}

bool BaseApp::initialize() {
    const CliParam &cli = *getCliParam();
    bool ok = false;
    try {
        // Settings come first: chooseDataFolder needs the stored signature, and the window and
        // zoom steps below read stored values.
        context_->readConfiguration(cli.confFolder());
        if (!chooseDataFolder(cli)) {
            return false;
        }
        if (context_->testData()) {
            context_->deactivateTestFlag();
        }
        system_->initialize(cli.fullscreen());
        applyWindowSize(cli);
        // A positive command-line zoom wins over the stored one for this run and is not saved.
        system_->setMapZoom(cli.mapZoom() > 0 ? cli.mapZoom() : context_->mapZoom());
        if (cli.showCoordinates()) {
            system_->setShowCoordinates(true);
        }
        if (cli.showAgentPaths()) {
            system_->setShowAgentPaths(true);
        }
        if (cli.showStats()) {
            system_->setShowStats(true);
        }
        menus_.initialize(isLoadIntroResources());
        menus_.setReloadHandler([this] { reloadAssets(); });
        loadAnimations();
        loadSoundsAndMusic(cli);
        ok = doInitialize();
        // Subscribed once: the flag keeps a later initialize from adding a second handler, and the
        // destructor uses it to unsubscribe.
        if (!quitSubscribed_) {
            quitHandle_ = EventManager::listen<QuitEvent>(this, &BaseApp::onQuitHandler);
            quitSubscribed_ = true;
        }
    } catch (const InitializationFailedException &e) {
        // The error box may have no screen to show on, or wait for a click:
        // a start that ends with a failure code says why on standard error
        // first, where a shell or a launcher looks, and only there.
        std::string unsaid = e.what();
        // If "X" was already said, a thrown "X\nThe data-folder dialog cannot be shown: Y" prints
        // only its second line here, while the error box still gets the whole text.
        for (const std::string &said : saidOnStderr_) {
            if (unsaid.rfind(said + "\n", 0) == 0) {
                unsaid.erase(0, said.size() + 1);
            }
        }
        std::fprintf(stderr, "%s\n", unsaid.c_str());
        std::fflush(stderr);
        Log::QuietConsole quiet;
        system_->showError(e.what());
        startupError_ = true;
        return false;
    }
    if (!ok) {
        startupError_ = true;
    }
    return ok;
}

int BaseApp::run() {
    menus_.gotoMenu(getStartMenuId());
    running_ = true;
    uint32_t lastFrame = system_->getTicks();
    // A signal ends the loop at once: the quit screen's pause is for a player.
    while (running_ && !terminationRequested()) {
        uint32_t now = system_->getTicks();
        uint32_t elapsed = now - lastFrame; // unsigned: a wrapped counter still subtracts right
        // While a button is held, each frame's elapsed time is added to its press time before the
        // events are handled.
        if (elapsed >= kFrameMs && !menus_.isButtonReleased()) {
            menus_.addPressTime(elapsed);
        }
        FrameOverlay *overlay = system_->frameOverlay();
        CX_Event event;
        while (system_->pumpEvents(event)) {
            if (overlay != nullptr) {
                overlay->handleEvent(event, [this](const CX_Event &e) { menus_.handleEvent(e); });
            } else {
                menus_.handleEvent(event);
            }
        }
        if (elapsed >= kFrameMs) {
            system_->clearScreen();
            // An overlay that holds the screens stops the menus from ticking, but they are still
            // drawn.
            if (overlay == nullptr || !overlay->holdsScreens()) {
                menus_.handleTick(elapsed);
            }
            menus_.renderMenu();
            system_->updateScreen();
            // lastFrame moves only when a frame is drawn, so elapsed keeps growing across the
            // short waits until it reaches kFrameMs.
            lastFrame = now;
        } else {
            system_->delay(kFrameMs - elapsed);
        }
    }
    return 0;
}

void BaseApp::onQuitHandler(QuitEvent *) {
    running_ = false;
}

void BaseApp::reloadAssets() {
    const CliParam &cli = *getCliParam();
    try {
        // Sound and music stop before the menus are destroyed, and everything is loaded again in
        // start-up order; a failure shows an error box, the loop keeps running and startupError_
        // is left alone.
        music_.stopCurrentSong();
        sounds_.stop(-1);
        menus_.destroy();
        menus_.initialize(isLoadIntroResources());
        animations_.reset();
        loadAnimations();
        loadSoundsAndMusic(cli);
        doReloadAssets();
    } catch (const InitializationFailedException &e) {
        system_->showError(e.what());
    }
}

void BaseApp::waitForKeyPress() {
    // Runs until a QuitEvent or a termination request, passing events straight to the menus
    // without the overlay and drawing nothing.
    while (running_ && !terminationRequested()) {
        system_->delay(kWaitKeyDelayMs);
        CX_Event event;
        while (system_->pumpEvents(event)) {
            menus_.handleEvent(event);
        }
    }
}

void BaseApp::destroy() {
    // The subclass is torn down after the menus, and the log is closed last so doDestroy can still
    // write to it.
    menus_.destroy();
    doDestroy();
    Log::close();
}

} // namespace cx_eng
