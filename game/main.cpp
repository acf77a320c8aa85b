/*
 * Entry point: prints the version, seeds rand from the steady clock, and installs the SDL
 * platform. It then runs the App and calls destroy on it before the App is freed at the end of the
 * inner block, returning run's result.
 */
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "engine/sdl/sdl_platform.h"
#include "game/app.h"

int main(int argc, char **argv) {
    std::printf("Corvexa - %s\n", CORVEXA_VERSION);
    std::fflush(stdout);
    std::srand(static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count()));

    cx_eng::installSdlPlatform();
    int result = 0;
    {
        auto app = std::make_unique<App>();
        result = app->run(argc, argv);
        app->destroy();
    }
    return result;
}
