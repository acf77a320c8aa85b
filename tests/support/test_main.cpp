#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "support/state_guard.h"
#include "support/temp_dir.h"

// Every test program runs headless and away from the real home folder.
int main(int argc, char **argv) {
    setenv("SDL_VIDEO_DRIVER", "dummy", 0);
    setenv("SDL_AUDIO_DRIVER", "dummy", 0);
    // The offscreen video driver loads EGL for every window when it can; the GL
    // stack leaks and is unloaded before the leak report, hiding where. Tests draw
    // with the software renderer, so EGL is kept out.
    setenv("SDL_EGL_LIBRARY", "corvexa-tests-without-egl", 0);
    setenv("SDL_RENDER_DRIVER", "software", 0);
    cx_test::TempDir home("home");
    setenv("HOME", home.path().c_str(), 1);
    unsetenv("XDG_CONFIG_HOME");
    ::testing::InitGoogleTest(&argc, argv);
    auto *guard = new cx_test::StateGuard; // the listener list owns it
    cx_test::guardLayerState(*guard);
    ::testing::UnitTest::GetInstance()->listeners().Append(guard);
    return RUN_ALL_TESTS();
}
