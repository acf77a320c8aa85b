#include "engine/sdl/sdl_platform.h"

#include <SDL3/SDL.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "engine/data_validation.h"
#include "engine/desktop/game_dialogs.h"
#include "engine/platform_hooks.h"
#include "engine/sdl/dialogs_sdl.h"
#include "engine/sdl/system_sdl.h"
#include "engine/termination.h"

namespace cx_eng {

namespace {

// Headless video drivers have neither a screen nor a user to ask. False with
// the reason. (Without a desktop chooser the folder is typed in the window.)
bool dialogsAvailable(std::string &why) {
    const char *driver = std::getenv("SDL_VIDEO_DRIVER");
    if (driver != nullptr) {
        std::string_view name(driver);
        if (name == "dummy" || name == "offscreen") {
            why = "the video driver \"" + std::string(name) + "\" has no screen";
            return false;
        }
    }
    return true;
}

PlatformHooks::DialogResult askForDataFolder(const std::string &current, std::string &chosen,
                                             std::string &why) {
    using DialogResult = PlatformHooks::DialogResult;
    if (!dialogsAvailable(why)) {
        return DialogResult::kUnavailable;
    }
    Dialogs *dialogs = Dialogs::current();
    if (dialogs == nullptr) {
        why = "no dialogs are installed";
        return DialogResult::kUnavailable;
    }
    if (showGameDataSetup(*dialogs, verifyDataDirectories, current, chosen)) {
        return DialogResult::kChosen;
    }
    // A chooser the desktop refused answers like a Cancel; the SDL dialogs
    // know which it was.
    if (const auto *sdl = dynamic_cast<const DialogsSDL *>(dialogs);
        sdl != nullptr && !sdl->chooserFailure().empty()) {
        why = sdl->chooserFailure();
        return DialogResult::kUnavailable;
    }
    return DialogResult::kCancelled;
}

} // namespace

void installSdlPlatform() {
    // SIGINT and SIGTERM end the program at once rather than reaching the
    // screens as a quit request, which shows the quit screen first.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    installTerminationHandlers();
    PlatformHooks hooks;
    hooks.createSystem = [] { return std::unique_ptr<System>(std::make_unique<SystemSDL>()); };
    hooks.showGameDataSetup = askForDataFolder;
    installPlatformHooks(std::move(hooks));
}

} // namespace cx_eng
