#pragma once

// Runs the real SDL platform headless: the dummy video driver with the
// software renderer, which can read pictures back, and an engine data folder
// in a temporary place. CORVEXA_TEST_VIDEO_DRIVER picks another driver
// ("offscreen", or "x11" under Xvfb).

#include <SDL3/SDL.h>
#include <SDL3_image/SDL_image.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "engine/sdl/system_sdl.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "utils/file.h"

// Lookup finds these for SDL's own type only in the global namespace.
inline bool operator==(const SDL_Color &a, const SDL_Color &b) {
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

inline std::ostream &operator<<(std::ostream &out, const SDL_Color &c) {
    return out << "(" << int(c.r) << ", " << int(c.g) << ", " << int(c.b) << ", " << int(c.a)
               << ")";
}

namespace cx_test {

class ScopedEnv {
  public:
    ScopedEnv(const char *name, const char *value) : name_(name) {
        if (const char *old = std::getenv(name))
            saved_ = old;
        setenv(name, value, 1);
    }
    ~ScopedEnv() {
        if (saved_)
            setenv(name_.c_str(), saved_->c_str(), 1);
        else
            unsetenv(name_.c_str());
    }

  private:
    std::string name_;
    std::optional<std::string> saved_;
};

// Colour of each 24 x 24 cell of the synthetic cursor sheet (4 x 2 cells).
inline SDL_Color cursorCellColour(int column, int row) {
    return SDL_Color{Uint8(40 + 50 * column), Uint8(100 + 100 * row), 7, 255};
}

// Writes cursors/cursors.png below `dataDir`: each cell filled with its colour.
inline void writeCursorSheet(const std::filesystem::path &dataDir) {
    std::filesystem::create_directories(dataDir / "cursors");
    SDL_Surface *sheet = SDL_CreateSurface(96, 48, SDL_PIXELFORMAT_RGBA32);
    ASSERT_NE(sheet, nullptr);
    for (int row = 0; row < 2; ++row)
        for (int column = 0; column < 4; ++column) {
            SDL_Color c = cursorCellColour(column, row);
            SDL_Rect cell{column * 24, row * 24, 24, 24};
            SDL_FillSurfaceRect(sheet, &cell, SDL_MapSurfaceRGBA(sheet, c.r, c.g, c.b, c.a));
        }
    ASSERT_TRUE(IMG_SavePNG(sheet, (dataDir / "cursors/cursors.png").string().c_str()));
    SDL_DestroySurface(sheet);
}

class SdlSystemTest : public ::testing::Test {
  protected:
    virtual bool withCursorSheet() const { return true; }

    void SetUp() override {
        savedFolders_ = cx_utl::File::folders();
        cx_utl::File::setCorvexDataFolder(dataDir_.path().string());
        if (withCursorSheet())
            writeCursorSheet(dataDir_.path());
        system_ = std::make_unique<cx_eng::SystemSDL>();
        system_->initialize(false);
    }

    void TearDown() override {
        system_.reset();
        cx_utl::File::setFolders(savedFolders_);
    }

    // Pixels of the current target (logical picture for the window).
    SDL_Color pixelAt(SDL_Surface *surface, int x, int y) {
        SDL_Color c{};
        SDL_ReadSurfacePixel(surface, x, y, &c.r, &c.g, &c.b, &c.a);
        return c;
    }

    SDL_Event windowEvent(Uint32 type) {
        SDL_Event e{};
        e.type = type;
        e.common.timestamp = SDL_GetTicksNS();
        return e;
    }

    Uint32 windowId() { return SDL_GetWindowID(system_->window()); }

    LogCapture log_;
    ScopedEnv driver_{"SDL_VIDEO_DRIVER", videoDriverName()};
    ScopedEnv renderDriver_{"SDL_RENDER_DRIVER", "software"};
    TempDir dataDir_{"corvexa-data"};
    cx_utl::File::Folders savedFolders_;
    std::unique_ptr<cx_eng::SystemSDL> system_;

  private:
    static const char *videoDriverName() {
        const char *wanted = std::getenv("CORVEXA_TEST_VIDEO_DRIVER");
        return wanted != nullptr ? wanted : "dummy";
    }
};

} // namespace cx_test
