#include "engine/sdl/sdl_platform.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "engine/data_validation.h"
#include "engine/desktop/game_dialogs.h"
#include "engine/platform_hooks.h"
#include "engine/sdl/dialogs_sdl.h"
#include "engine/sdl/system_sdl.h"

namespace cx_eng {

namespace {

bool onPath(std::string_view program) {
    const char *path = std::getenv("PATH");
    if (path == nullptr) {
        return false;
    }
    std::string_view rest(path);
    while (!rest.empty()) {
        size_t colon = rest.find(':');
        std::filesystem::path folder(rest.substr(0, colon));
        std::error_code ec;
        if (!folder.empty() && std::filesystem::is_regular_file(folder / program, ec)) {
            return true;
        }
        rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    }
    return false;
}

// SDL's choosers on Linux go through the desktop portal or zenity; headless
// video drivers have neither a screen nor a user to ask. False with the reason.
bool dialogsAvailable(std::string &why) {
    const char *driver = std::getenv("SDL_VIDEO_DRIVER");
    if (driver != nullptr) {
        std::string_view name(driver);
        if (name == "dummy" || name == "offscreen") {
            why = "the video driver \"" + std::string(name) + "\" has no screen";
            return false;
        }
    }
    if (std::getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr && !onPath("zenity")) {
        why = "neither a desktop session bus nor zenity was found";
        return false;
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
    PlatformHooks hooks;
    hooks.createSystem = [] { return std::unique_ptr<System>(std::make_unique<SystemSDL>()); };
    hooks.showGameDataSetup = askForDataFolder;
    installPlatformHooks(std::move(hooks));
}

} // namespace cx_eng
