// The synthetic data set must hold everything the program draws from at
// start-up: a sprite it lacks is an error on standard output.
#include "support/synthetic_dataset.h"

#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/animation_loader.h"
#include "engine/animation_manager.h"
#include "engine/font.h"
#include "engine/font_manager.h"
#include "engine/palette.h"
#include "engine/sprite.h"
#include "engine/sprite_manager.h"
#include "engine/tile_manager.h"
#include "support/asset_writers.h"
#include "support/fake_system.h"
#include "support/temp_dir.h"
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
              cx_test::menuGlyph('A', 1, 204));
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
        ASSERT_EQ(animations.lastFrame(id), cx_test::syntheticAnimationLength(id) - 1) << id;
    }
    system.clearDrawCalls();
    EXPECT_TRUE(animations.drawFrame(1537, 3, {100, 100}, 2));
    // A body from the bank and a head from the faction texture.
    EXPECT_EQ(system.countOf(cx_test::DrawOp::TextureExtended), 2);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST_F(SyntheticDataSetTest, PedestrianAnimationsDifferByDirectionAndKind) {
    cx_eng::AnimationManager animations;
    testing::internal::CaptureStdout();
    cx_eng::OriginalFilesAnimationLoader().loadAnimations(animations);
    animations.checkLoadIsOk();
    animations.setPalette(palette);
    // The body is the first sprite a frame draws; its place in the atlas names it.
    const auto bodyDrawn = [&](uint16_t id, int frame) {
        system.clearDrawCalls();
        animations.drawFrame(id, frame, {100, 100}, 0);
        for (const cx_test::DrawCall &c : system.drawCalls()) {
            if (c.op == cx_test::DrawOp::TextureExtended) {
                return std::pair{c.p, c.p2};
            }
        }
        return std::pair{cx_eng::Point2D{-1, -1}, cx_eng::Point2D{-1, -1}};
    };
    struct Set {
        uint16_t stand;
        uint16_t hit;
        uint16_t dying;
        uint16_t dead;
    };
    const Set sets[] = {
        {1, 194, 206, 207},       {833, 1026, 1038, 1039},  {1123, 1316, 1328, 1329},
        {1537, 1730, 1742, 1743}, {1744, 1937, 1949, 1950},
    };
    std::set<std::pair<int, int>> bodies;
    for (const Set &set : sets) {
        SCOPED_TRACE(set.stand);
        for (uint16_t dir = 0; dir < 8; ++dir) {
            const auto [source, at] = bodyDrawn(static_cast<uint16_t>(set.stand + dir), 0);
            ASSERT_GE(source.x, 0);
            EXPECT_TRUE(bodies.insert({source.x, source.y}).second) << "direction " << dir;
            const cx_eng::Sprite *sprite = animations.sprites().sprite(
                cx_test::syntheticBodySprite(static_cast<uint16_t>(set.stand + dir), 0));
            ASSERT_NE(sprite, nullptr);
            EXPECT_EQ(source, (cx_eng::Point2D{sprite->x(), sprite->y()}));
        }
        for (uint16_t dir = 0; dir < 4; ++dir) {
            EXPECT_EQ(animations.lastFrame(static_cast<uint16_t>(set.hit + dir)),
                      cx_test::kSyntheticHitLength - 1);
        }
        EXPECT_EQ(animations.lastFrame(set.dying), cx_test::kSyntheticDyingLength - 1);
        EXPECT_EQ(animations.lastFrame(set.dead), cx_test::kSyntheticDeadLength - 1);
        // The body steps a pixel a frame.
        EXPECT_EQ(bodyDrawn(set.dying, 3).second.x, bodyDrawn(set.dying, 0).second.x + 3);
    }
    // Four lengths, so a hit, a death and a body can be timed apart.
    EXPECT_EQ((std::set<int>{cx_test::kSyntheticAnimationLength, cx_test::kSyntheticHitLength,
                             cx_test::kSyntheticDyingLength, cx_test::kSyntheticDeadLength})
                  .size(),
              4u);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST_F(SyntheticDataSetTest, TilesShowTheirType) {
    const std::vector<uint8_t> hblk = cx_test::readFile(dir / "hblk01.dat");
    const std::vector<uint8_t> types = cx_test::readFile(dir / "col01.dat");
    cx_eng::TileManager tiles;
    std::vector<uint8_t> atlas;
    std::string failure;
    ASSERT_TRUE(tiles.decodeTiles(hblk, types, atlas, &failure)) << failure;
    const auto tilePicture = [&](int id) {
        return Picture::crop(atlas, cx_eng::TileManager::kAtlasWidth, (id % 16) * 64,
                             (id / 16) * 48, 64, 48);
    };
    std::set<std::vector<uint8_t>> seen;
    for (uint8_t type = 1; type <= cx_test::kSyntheticLastTileType; ++type) {
        SCOPED_TRACE(int(type));
        const Picture p = tilePicture(cx_test::kSyntheticFirstTypeTile + type);
        EXPECT_EQ(p, cx_test::syntheticTilePicture(type));
        EXPECT_TRUE(seen.insert(p.pixels).second);
    }
    // Tiles of one type look alike wherever they sit.
    EXPECT_EQ(tilePicture(1), tilePicture(cx_test::kSyntheticFirstTypeTile + types[1]));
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
