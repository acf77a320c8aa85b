#pragma once

#include <array>
#include <memory>
#include <string>

#include "engine/cx_color.h"
#include "engine/font.h"

namespace cx_eng {

class SpriteManager;

// Every font of the program: four menu fonts, the in-game font and the intro
// film's subtitle font. Owned by the screen manager.
class FontManager {
  public:
    // Menu font sizes, smallest first.
    enum EFontSize { SIZE_1 = 0, SIZE_2 = 1, SIZE_3 = 2, SIZE_4 = 3 };
    static constexpr int kNumFontSizes = 4;

    FontManager();
    ~FontManager();
    FontManager(const FontManager &) = delete;
    FontManager &operator=(const FontManager &) = delete;

    // Throws InitializationFailedException when a bank cannot be loaded.
    void loadFonts(SpriteManager *menuSprites, const CXPalette &menuPalette, bool withIntroFont);
    void createGameFont(const CXPalette &menuPalette);
    void createIntroFont();
    std::unique_ptr<MenuFont> createMenuFontForSize(SpriteManager *sprites, int normalFirstSprite,
                                                    int highlightedFirstSprite, char firstCode,
                                                    const std::string &range);

    MenuFont *getMenuFont(EFontSize size) const { return menuFonts_[size].get(); }
    GameFont *gameFont() const { return gameFont_.get(); }
    Font *introFont() const { return introFont_.get(); }

  private:
    std::array<std::unique_ptr<MenuFont>, kNumFontSizes> menuFonts_;
    // Fonts before their banks: a font may not outlive the bank it points into.
    std::unique_ptr<SpriteManager> gameSprites_;
    std::unique_ptr<GameFont> gameFont_;
    std::unique_ptr<SpriteManager> introSprites_;
    std::unique_ptr<Font> introFont_;
};

} // namespace cx_eng
