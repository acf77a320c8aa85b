#include "engine/sdl/sdl_platform.h"

#include <cstdlib>
#include <filesystem>
#include <string_view>

#include "engine/desktop/game_dialogs.h"
#include "engine/platform_hooks.h"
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
// video drivers have neither a screen nor a user to ask.
bool dialogsAvailable() {
    const char *driver = std::getenv("SDL_VIDEO_DRIVER");
    if (driver != nullptr) {
        std::string_view name(driver);
        if (name == "dummy" || name == "offscreen") {
            return false;
        }
    }
    return std::getenv("DBUS_SESSION_BUS_ADDRESS") != nullptr || onPath("zenity");
}

} // namespace

void installSdlPlatform() {
    PlatformHooks hooks;
    hooks.createSystem = [] { return std::unique_ptr<System>(std::make_unique<SystemSDL>()); };
    hooks.showGameDataSetup = [](const std::string &current, std::string &chosen) {
        using DialogResult = PlatformHooks::DialogResult;
        if (!dialogsAvailable()) {
            return DialogResult::kUnavailable;
        }
        return showGameDataSetup(current, chosen) ? DialogResult::kChosen
                                                  : DialogResult::kCancelled;
    };
    installPlatformHooks(std::move(hooks));
}

} // namespace cx_eng
