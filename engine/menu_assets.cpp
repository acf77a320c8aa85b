/*
 * Loads what every menu screen shares and keeps the saved background: initialize reads the menu
 * palette, loads the menu sprites, logos and fonts with it, and creates a screen-sized render
 * target. preSaveBackground and postSaveBackground bracket drawing into that target, and
 * copyFromBackground puts a region of it back on the current target.
 */
#include "engine/menu_assets.h"

#include <fmt/format.h>

#include "engine/initialization_failed_exception.h"
#include "engine/system.h"
#include "utils/error.h"
#include "utils/file.h"

namespace cx_eng {

namespace {

// Palette entries of the seven menu colours.
constexpr std::array<int, MenuAssets::kNumMenuColours> kMenuColourEntries = {16, 252, 204, 10,
                                                                             12, 0,   11};

} // namespace

MenuAssets::~MenuAssets() {
    background_.reset();
}

void MenuAssets::initialize(bool loadIntroResources) {
    // The palette comes first because sprites, logos and fonts are all built with it; fonts also
    // take the sprites.
    loadMenuPalette();
    menuSprites_.loadSprites("mspr-0.tab", "mspr-0.dat", menuPalette_);
    logos_.loadLogos(menuPalette_);
    fonts_.loadFonts(&menuSprites_, menuPalette_, loadIntroResources);
    background_.reset();
    // Without a System no background is made and nothing is thrown.
    if (System *system = System::singleton()) {
        background_ = system->createTexture();
        // Without the saved background no screen can be drawn: that stops start-up.
        if (background_ == nullptr ||
            !background_->createRenderTargetTexture(kScreenWidth, kScreenHeight)) {
            throw InitializationFailedException(cx_utl::Error::getError());
        }
    }
}

void MenuAssets::loadMenuPalette() {
    size_t length = 0;
    std::unique_ptr<uint8_t[]> data(cx_utl::File::loadOriginalFile("mselect.pal", length));
    if (data == nullptr) {
        throw InitializationFailedException("Could not read mselect.pal");
    }
    if (length < kMenuPaletteSize) {
        throw InitializationFailedException(fmt::format(
            "Could not read mselect.pal: {} bytes instead of {}", length, kMenuPaletteSize));
    }
    for (size_t i = 0; i < menuPalette_.size(); ++i) {
        auto component = [&](size_t k) {
            uint8_t c = data[i * 3 + k];
            // Three bytes per entry; each component scales 6 bits to 8, so 63 becomes 252 | 3 =
            // 255 and 32 becomes 128 | 2 = 130.
            return static_cast<uint8_t>((c << 2) | (c >> 4));
        };
        menuPalette_[i] = CXColor{component(0), component(1), component(2), 255};
    }
    // The menu colours are copied out of the palette, so the palette must be filled first.
    for (size_t n = 0; n < menuColours_.size(); ++n) {
        menuColours_[n] = menuPalette_[size_t(kMenuColourEntries[n])];
    }
}

void MenuAssets::getColorFromMenuPalette(int index, CXColor &out) const {
    // out is left unchanged for an index outside the palette.
    if (index >= 0 && index < int(menuPalette_.size())) {
        out = menuPalette_[size_t(index)];
    }
}

void MenuAssets::preSaveBackground() {
    if (background_ != nullptr) {
        background_->setAsRenderTarget();
    }
}

void MenuAssets::postSaveBackground() {
    if (System *system = System::singleton()) {
        system->resetRenderTarget();
    }
}

void MenuAssets::copyFromBackground(Point2D p, int width, int height) {
    if (background_ != nullptr) {
        // The same rectangle is copied to the same place, restoring what the background held
        // there.
        background_->render(p, p, width, height);
    }
}

} // namespace cx_eng
