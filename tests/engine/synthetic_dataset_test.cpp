// The synthetic data set must hold everything the program draws from at
// start-up: a sprite it lacks is an error on standard output.
#include "support/synthetic_dataset.h"

#include <gtest/gtest.h>

#include "engine/animation_loader.h"
#include "engine/animation_manager.h"
#include "engine/font.h"
#include "engine/font_manager.h"
#include "engine/palette.h"
#include "engine/sprite.h"
#include "engine/sprite_manager.h"
#include "support/asset_writers.h"
#include "support/fake_system.h"
#include "utils/file.h"

namespace {

using cx_eng::Font;
using cx_eng::FontManager;
using cx_test::Picture;

class SyntheticDataSetTest : public ::testing::Test {
  protected:
    const std::filesystem::path &dir = cx_test::sharedSyntheticDataSet();
    cx_test::ScopedDataSetFolder folder{dir};
    cx_test::FakeSystem system;
    cx_eng::CXPalette palette =
        cx_eng::Palette::decode(cx_test::paletteFile(cx_test::patternPalette(6)));
};

// Every code point a font calls printable has a glyph in its bank.
void expectEveryGlyph(Font &font, const char *name) {
    for (char32_t cp = 0; cp < Font::kMaxCodePoint; ++cp) {
        if (font.isPrintable(cp)) {
            const cx_eng::Sprite *glyph = font.getSpriteForCodepoint(cp);
            ASSERT_NE(glyph, nullptr) << name << " U+" << std::hex << uint32_t(cp);
            EXPECT_GT(glyph->width() * glyph->height(), 0) << name << " U+" << uint32_t(cp);
        }
    }
}

TEST_F(SyntheticDataSetTest, EveryFontFindsEveryGlyphItCanPrint) {
    cx_eng::SpriteManager menuSprites(true, cx_eng::SpriteManager::kMenuSpritesTextureWidth);
    testing::internal::CaptureStdout();
    menuSprites.loadSprites("mspr-0.tab", "mspr-0.dat", palette);
    FontManager fonts;
    fonts.loadFonts(&menuSprites, palette, true);

    // The loader adds its own expansion picture after the bank's last sprite.
    EXPECT_EQ(menuSprites.spritesCount(), static_cast<int>(cx_test::kFullMenuSprites) + 1);
    for (int size = 0; size < FontManager::kNumFontSizes; ++size) {
        cx_eng::MenuFont *font = fonts.getMenuFont(static_cast<FontManager::EFontSize>(size));
        ASSERT_NE(font, nullptr);
        expectEveryGlyph(*font, "menu font");
        for (char32_t cp : {U'A', U'&', U'\u00C9'}) {
            EXPECT_NE(font->getSpriteForCodepoint(cp, true), nullptr) << size;
        }
        // Each size is taller than the one before.
        if (size > 0) {
            EXPECT_GT(font->textHeight(false),
                      fonts.getMenuFont(static_cast<FontManager::EFontSize>(size - 1))
                          ->textHeight(false));
        }
    }
    expectEveryGlyph(*fonts.gameFont(), "game font");
    expectEveryGlyph(*fonts.introFont(), "intro font");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

    // Glyphs are letters a reader can tell apart: "A" of the smallest font.
    const cx_eng::Sprite *a = fonts.getMenuFont(FontManager::SIZE_1)->getSpriteForCodepoint(U'a');
    ASSERT_NE(a, nullptr);
    const auto *atlas = system.textures().front();
    EXPECT_EQ(Picture::crop(atlas->pixels(), cx_eng::SpriteManager::kMenuSpritesTextureWidth,
                            a->x(), a->y(), a->width(), a->height()),
              cx_test::letterGlyph('A', 1, 204));
}

TEST_F(SyntheticDataSetTest, GameBankAndAnimationsDrawEveryAnimationWithHeads) {
    cx_eng::AnimationManager animations;
    testing::internal::CaptureStdout();
    cx_eng::OriginalFilesAnimationLoader().loadAnimations(animations);
    animations.checkLoadIsOk();
    animations.setPalette(palette);

    EXPECT_TRUE(animations.headSpritesLoaded());
    EXPECT_EQ(animations.sprites().spritesCount(), static_cast<int>(cx_test::kFullGameSprites));
    for (int sprite : {1601, 1603, 1658, 1792, 1799}) {
        EXPECT_GT(animations.sprites().sprite(sprite)->width(), 0) << sprite;
    }
    for (unsigned short id = 0; id < cx_test::kFullAnimations; ++id) {
        ASSERT_EQ(animations.lastFrame(id), 3) << id;
    }
    system.clearDrawCalls();
    EXPECT_TRUE(animations.drawFrame(1537, 3, {100, 100}, 2));
    // A body from the bank and a head from the faction texture.
    EXPECT_EQ(system.countOf(cx_test::DrawOp::TextureExtended), 2);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST_F(SyntheticDataSetTest, StaysTheBaseGameAndSmall) {
    EXPECT_FALSE(cx_utl::File::hasCaldrithData(dir.string()));
    uintmax_t total = 0;
    for (const auto &entry : std::filesystem::directory_iterator(dir)) {
        total += entry.file_size();
    }
    EXPECT_LT(total, 512u * 1024u);
}

} // namespace
