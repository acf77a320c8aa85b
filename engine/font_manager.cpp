/*
 * Builds every font from fixed sprite layouts. The four menu fonts share the sprite bank the
 * caller passes in and do not own it; the game font and the intro font each load a bank that the
 * manager owns. Each font is reset before its bank is replaced or destroyed, so no font ever
 * points into a freed bank.
 */
#include "engine/font_manager.h"

#include "engine/palette.h"
#include "engine/sprite_manager.h"

namespace cx_eng {

namespace {

// The first sprite of the normal and the highlighted glyph set, both for code 'A', and the codes
// the font has.
struct MenuFontDesc {
    int normal;
    int highlighted;
    const char *range;
};

constexpr MenuFontDesc kMenuFonts[FontManager::kNumFontSizes] = {
    {254, 117, "0x21-0x60,0x80-0xa8"},
    {528, 391, "0x21-0x60,0x80-0xa8"},
    {802, 665, "0x21-0x5a,0x80-0x90,0x93-0x9a,0xa0-0xa8"},
    {1076, 939, "0x27,0x2c-0x2f,0x41-0x5a,0x5c,0x60,0x80-0x90,0x93-0x9a,0xa0-0xa7"},
};

constexpr int kGameFontFirstSprite = 665;
constexpr const char *kGameFontRange = "0x21-0x5a,0x80-0x90,0x93-0x9a,0xa0-0xa8";
constexpr int kIntroFontFirstSprite = 1;
constexpr char kIntroFontFirstCode = 33;
constexpr const char *kIntroFontRange = "0x21-0x60,0x80-0xa8";
// The game font's glyphs are drawn in this entry; near white, they take the
// colour given at drawing through colour modulation.
constexpr int kGameFontGlyphColour = 252;

} // namespace

FontManager::FontManager() = default;

FontManager::~FontManager() {
    // Fonts first: they point into the banks.
    gameFont_.reset();
    // Members are destroyed in reverse order of declaration; these explicit resets free the two
    // owned fonts first.
    introFont_.reset();
}

// The menu and game fonts are always rebuilt; the intro font is rebuilt only when asked, otherwise
// the previous one stays.
void FontManager::loadFonts(SpriteManager *menuSprites, const CXPalette &menuPalette,
                            bool withIntroFont) {
    for (auto &font : menuFonts_) {
        font.reset();
    }
    gameFont_.reset();
    for (int size = 0; size < kNumFontSizes; ++size) {
        const auto &d = kMenuFonts[size];
        menuFonts_[size] =
            createMenuFontForSize(menuSprites, d.normal, d.highlighted, 'A', d.range);
    }
    createGameFont(menuPalette);
    if (withIntroFont) {
        createIntroFont();
    }
}

void FontManager::createGameFont(const CXPalette &menuPalette) {
    // A copy, so the caller's palette is left unchanged.
    CXPalette palette = menuPalette;
    palette[kGameFontGlyphColour] = CXColor{254, 254, 254, 255};
    // Reset before gameSprites_ is replaced, since replacing it frees the bank the old font points
    // into.
    gameFont_.reset();
    gameSprites_ = std::make_unique<SpriteManager>(true, SpriteManager::kMenuSpritesTextureWidth);
    gameSprites_->loadSprites("mspr-0.tab", "mspr-0.dat", palette);
    gameFont_ =
        std::make_unique<GameFont>(gameSprites_.get(), kGameFontFirstSprite, 'A', kGameFontRange);
}

void FontManager::createIntroFont() {
    // Same order as the game font; the bank is loaded with a black palette. First sprite 1 with
    // code 33 gives offset -32, so 'A' (65) is sprite 33.
    introFont_.reset();
    introSprites_ = std::make_unique<SpriteManager>(true, SpriteManager::kMenuSpritesTextureWidth);
    introSprites_->loadSprites("mfnt-0.tab", "mfnt-0.dat", Palette::black());
    introFont_ = std::make_unique<Font>(introSprites_.get(), kIntroFontFirstSprite,
                                        kIntroFontFirstCode, kIntroFontRange);
}

std::unique_ptr<MenuFont> FontManager::createMenuFontForSize(SpriteManager *sprites,
                                                             int normalFirstSprite,
                                                             int highlightedFirstSprite,
                                                             char firstCode,
                                                             const std::string &range) {
    // The returned font points into sprites without owning it; the bank must outlive it.
    return std::make_unique<MenuFont>(sprites, normalFirstSprite, highlightedFirstSprite, firstCode,
                                      range);
}

} // namespace cx_eng
