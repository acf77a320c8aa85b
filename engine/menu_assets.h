#pragma once

#include <array>
#include <cstddef>
#include <memory>

#include "engine/cx_color.h"
#include "engine/cx_texture.h"
#include "engine/font_manager.h"
#include "engine/logo_manager.h"
#include "engine/point2d.h"
#include "engine/sprite_manager.h"

namespace cx_eng {

// What every screen shares, owned by the screen manager: the menu palette and
// its seven named colours, the menu sprite bank, the fonts, the logos and the
// saved 640 x 400 background.
class MenuAssets {
  public:
    static constexpr int kNumMenuColours = 7;
    static constexpr size_t kMenuPaletteSize = 768;

    MenuAssets() = default;
    ~MenuAssets();
    MenuAssets(const MenuAssets &) = delete;
    MenuAssets &operator=(const MenuAssets &) = delete;

    // Loads everything; loaders throw InitializationFailedException.
    void initialize(bool loadIntroResources);
    void loadMenuPalette();
    void getColorFromMenuPalette(int index, CXColor &out) const;

    // Whatever is drawn between these two goes into the saved background.
    void preSaveBackground();
    void postSaveBackground();
    void copyFromBackground(Point2D p, int width, int height);

    // Menu colour n, 1 to 7.
    const CXColor &menuColour(int n) const { return menuColours_[size_t(n - 1)]; }
    const CXPalette &menuPalette() const { return menuPalette_; }
    SpriteManager &menuSprites() { return menuSprites_; }
    FontManager &fonts() { return fonts_; }
    LogoManager &logos() { return logos_; }
    CXTexture *background() const { return background_.get(); }

  private:
    std::array<CXColor, kNumMenuColours> menuColours_{};
    SpriteManager menuSprites_{true, SpriteManager::kMenuSpritesTextureWidth};
    CXPalette menuPalette_{};
    FontManager fonts_;
    LogoManager logos_;
    std::unique_ptr<CXTexture> background_;
};

} // namespace cx_eng
