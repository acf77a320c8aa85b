/*
 * Tests sprite decoding and the sprite atlas. Sprite::loadSprite decodes one table entry's planar
 * or run-length data into rows padded to a multiple of 8, with 255 marking clear pixels. It
 * refuses any entry whose data lies outside the file. SpriteManager reads and sorts table entries
 * tallest first, places each at an insert point, and copies the decoded rows into a square atlas;
 * loadSprites also turns the atlas into a texture on the FakeSystem, from plain or packed files.
 * drawSprite draws from that texture. The tests also cover patchWeaponSprites adding built-in
 * pictures to short banks, and cover bad indexes being logged once per loaded bank.
 */
#include "engine/sprite_manager.h"

#include <gtest/gtest.h>

#include "engine/initialization_failed_exception.h"
#include "engine/palette.h"
#include "support/asset_writers.h"
#include "support/fake_system.h"
#include "support/log_capture.h"
#include "support/synthetic_dataset.h"
#include "support/temp_dir.h"

namespace {

using cx_eng::Sprite;
using cx_eng::SpriteManager;
using cx_eng::SpriteTabEntry;
using cx_test::Picture;

// Sprites of awkward widths (not multiples of 8, 1 pixel, a full block) with holes.
std::vector<Picture> knownSprites(int modulo) {
    // Picture(0, 0) adds an empty sprite among the others. The caller passes 16 for planar banks
    // and 250 for run-length ones.
    return {Picture::pattern(10, 7, 1, 3, 0, modulo, 4),
            Picture::pattern(1, 5, 0, 1, 2, modulo),
            Picture::pattern(8, 8, 5, 1, 3, modulo, 3),
            Picture::pattern(17, 3, 2, 7, 1, modulo, 6),
            Picture(0, 0),
            Picture::pattern(32, 12, 1, 1, 0, modulo, 9)};
}

// The sprite as the atlas holds it: width columns of its rectangle.
Picture fromAtlas(const std::vector<uint8_t> &atlas, int side, const Sprite &s) {
    // Reads only the sprite's own width columns, so the padding to its stride is not compared.
    return Picture::crop(atlas, side, s.x(), s.y(), s.width(), s.height());
}

TEST(SpriteTest, StrideIsTheNextMultipleOfEight) {
    // ceil8 rounds up to the next multiple of 8: 10 becomes 16, 17 becomes 24, and 0 stays 0.
    const std::pair<int, int> cases[] = {{0, 0}, {1, 8}, {8, 8}, {10, 16}, {17, 24}, {255, 256}};
    for (auto [width, stride] : cases) {
        EXPECT_EQ(Sprite::ceil8(width), stride) << width;
    }
}

TEST(SpriteTest, RunLengthRowFillsItsOwnLineAndLeavesTheRestClear) {
    // A row is a colour count followed by that many colours, and a 0 ends it. The 0xFE skip before
    // the end leaves nothing visible, row 2 is empty, and row 3's single colour lands at index 2 *
    // 16 = 32.
    const std::vector<uint8_t> dat = {3, 20, 21, 22, 0xFE, 0, /* row 2 */ 0, /* row 3 */ 1, 99, 0};
    std::vector<uint8_t> pixels;
    ASSERT_TRUE(Sprite::loadSprite(dat, SpriteTabEntry{0, 0, 9, 3}, true, pixels));
    // A width of 9 pads to a stride of 16, and there are 3 rows.
    ASSERT_EQ(pixels.size(), 16u * 3);
    std::vector<uint8_t> expected(48, 255);
    expected[0] = 20;
    expected[1] = 21;
    expected[2] = 22;
    expected[32] = 99;
    EXPECT_EQ(pixels, expected);
}

TEST(SpriteTest, PlanarRowsUseOneBlockPerEightPixels) {
    // Width 10: two blocks of 5 bytes a row.
    const Picture p = Picture::pattern(10, 2, 1, 2, 0, 16, 3);
    // With a width of 10 there are two 8-pixel blocks per row. At 5 bytes a block over 2 rows that
    // is 2 * 5 * 2 = 20 bytes.
    const auto dat = cx_test::encodePlanarSprite(p);
    EXPECT_EQ(dat.size(), 20u);
    std::vector<uint8_t> pixels;
    ASSERT_TRUE(Sprite::loadSprite(dat, SpriteTabEntry{0, 0, 10, 2}, false, pixels));
    EXPECT_EQ(Picture::crop(pixels, 16, 0, 0, 10, 2), p);
}

TEST(SpriteTest, EncodedDataOutsideTheFileIsRefused) {
    const auto planar = cx_test::encodePlanarSprite(Picture::pattern(16, 4, 1, 1, 0, 16));
    const auto rle = cx_test::encodeRunLengthSprite(Picture::pattern(16, 4, 1, 1, 0, 200));
    struct Case {
        const char *name;
        std::vector<uint8_t> dat;
        SpriteTabEntry entry;
        bool rle;
    };
    // Both encodings are tried with data cut short and with offsets beyond the file, including
    // 4000000000, near the top of uint32_t.
    const Case cases[] = {
        {"planar one byte short",
         std::vector<uint8_t>(planar.begin(), planar.end() - 1),
         {0, 0, 16, 4},
         false},
        {"planar offset past the end", planar, {0, 4000000000u, 16, 4}, false},
        {"planar rows past the end", planar, {0, 10, 16, 4}, false},
        {"run cut by the end",
         std::vector<uint8_t>(rle.begin(), rle.end() - 3),
         {0, 0, 16, 4},
         true},
        {"row end missing", std::vector<uint8_t>(rle.begin(), rle.end() - 1), {0, 0, 16, 4}, true},
        {"offset past the end", rle, {0, static_cast<uint32_t>(rle.size() + 1), 16, 4}, true},
    };
    // On refusal the output must stay empty, not partly filled.
    for (const Case &c : cases) {
        std::vector<uint8_t> pixels;
        EXPECT_FALSE(Sprite::loadSprite(c.dat, c.entry, c.rle, pixels)) << c.name;
        EXPECT_TRUE(pixels.empty()) << c.name;
    }
}

TEST(SpriteTest, RunLengthRowsRunOnIntoTheNextLinesAlsoInTheAtlas) {
    // Width 9 (stride 16), three rows: the first runs 4 pixels into the second
    // line, the second skips 2 and overwrites one of them, and the third skips
    // past the end of the sprite, where its colours are read but not written.
    std::vector<uint8_t> sprite = {20};
    for (uint8_t c = 1; c <= 20; ++c) {
        sprite.push_back(c);
    }
    sprite.insert(sprite.end(), {0, 0xFE, 1, 99, 0, 0xEC, 3, 7, 7, 7, 0});
    std::vector<uint8_t> expected(16 * 3, 255);
    for (uint8_t i = 0; i < 20; ++i) {
        expected[i] = i + 1;
    }
    expected[18] = 99;

    std::vector<uint8_t> pixels;
    ASSERT_TRUE(Sprite::loadSprite(sprite, SpriteTabEntry{0, 0, 9, 3}, true, pixels));
    EXPECT_EQ(pixels, expected);

    // In the atlas the lines are the atlas's rows: the sprite goes right of a
    // taller one, which its rows must leave alone.
    const Picture taller = Picture::pattern(12, 5, 1, 2, 0, 200, 3);
    std::vector<uint8_t> dat = cx_test::encodeRunLengthSprite(taller);
    const auto offset = static_cast<uint32_t>(dat.size());
    dat.insert(dat.end(), sprite.begin(), sprite.end());
    // The taller 12 x 5 sprite sorts first and takes x 0 to 11, which puts the 9-wide one at x 12.
    const auto tab = cx_test::spriteTable({{0, 12, 5}, {offset, 9, 3}});
    SpriteManager bank(true, 64);
    std::vector<uint8_t> atlas;
    ASSERT_TRUE(bank.buildAtlas(tab, dat, atlas));
    const Sprite *placed = bank.sprite(1);
    ASSERT_NE(placed, nullptr);
    EXPECT_EQ((cx_eng::Point2D{placed->x(), placed->y()}), (cx_eng::Point2D{12, 0}));
    // Cropping 16 columns takes in the padding. The run-on lands on the next atlas row at the
    // sprite's own x, matching the loose pixel buffer above, while the taller sprite stays whole.
    EXPECT_EQ(Picture::crop(atlas, 64, 12, 0, 16, 3).pixels, expected);
    EXPECT_EQ(fromAtlas(atlas, 64, *bank.sprite(0)), taller);
}

TEST(SpriteTest, LongRunsStopAtTheEndOfTheBuffer) {
    // 100 colours into a 4 x 1 sprite: the rest is read but not written.
    std::vector<uint8_t> dat = {100};
    // Writing stops at the 8-pixel padded buffer, so the padding also gets colour 7 and the 96
    // extra colours are skipped over.
    dat.insert(dat.end(), 100, 7);
    dat.push_back(0);
    std::vector<uint8_t> pixels;
    ASSERT_TRUE(Sprite::loadSprite(dat, SpriteTabEntry{0, 0, 4, 1}, true, pixels));
    EXPECT_EQ(pixels, std::vector<uint8_t>(8, 7));
}

TEST(SpriteManagerTest, TableOfThirteenBytesHoldsTwoSprites) {
    SpriteManager bank(true, 64);
    // All-zero entries still count as sprites, and 13 table bytes give two.
    std::vector<uint8_t> tab(13, 0);
    std::vector<uint8_t> atlas;
    ASSERT_TRUE(bank.buildAtlas(tab, std::vector<uint8_t>{0}, atlas));
    EXPECT_EQ(bank.spritesCount(), 2);
}

TEST(SpriteManagerTest, EntriesArePlacedTallestThenNarrowestFirst) {
    cx_test::SpriteBankWriter writer(false);
    // Heights are 20, 30 and 20, so the expected order is entry 1 by height, then entry 2 before
    // entry 0 because it is narrower.
    writer.setEntry(0, 0, 8, 20);
    writer.setEntry(1, 0, 8, 30);
    writer.setEntry(2, 0, 4, 20);
    SpriteManager bank(false, 64);
    std::vector<SpriteTabEntry> entries;
    bank.readAndSortTabEntries(writer.tab(), entries);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].index, 1);
    EXPECT_EQ(entries[1].index, 2);
    EXPECT_EQ(entries[2].index, 0);
}

TEST(SpriteManagerTest, InsertPointsFillShelvesUnderTallerSprites) {
    SpriteManager bank(false, 64);
    std::vector<cx_eng::SpriteInsert> inserts;
    const int sizes[6][2] = {{24, 16}, {16, 8}, {16, 8}, {16, 4}, {16, 4}, {16, 4}};
    // In a 64-wide atlas, the 24 x 16 sprite takes the corner. The two 16 x 8 sprites go right of
    // it, ending at x 56. Two 16 x 4 sprites fill the shelf under them at y 8. The third no longer
    // fits in the 8 columns left and starts under the first sprite at y 16.
    const cx_eng::Point2D expected[6] = {{0, 0}, {24, 0}, {40, 0}, {24, 8}, {40, 8}, {0, 16}};
    for (int i = 0; i < 6; ++i) {
        Sprite s(SpriteTabEntry{i, 0, sizes[i][0], sizes[i][1]});
        bank.getInsertPoint(s, inserts);
        EXPECT_EQ((cx_eng::Point2D{s.x(), s.y()}), expected[i]) << "sprite " << i + 1;
        // Each placement is recorded so the next call sees it.
        inserts.push_back({s.x(), s.y(), s.width(), s.height()});
    }
}

TEST(SpriteManagerTest, AtlasHoldsEveryEncodedPictureInBothEncodings) {
    for (bool rle : {false, true}) {
        const auto pictures = knownSprites(rle ? 250 : 16);
        cx_test::SpriteBankWriter writer(rle);
        for (const Picture &p : pictures) {
            writer.add(p);
        }
        SpriteManager bank(rle, 128);
        std::vector<uint8_t> atlas;
        ASSERT_TRUE(bank.buildAtlas(writer.tab(), writer.dat(), atlas)) << rle;
        ASSERT_EQ(bank.spritesCount(), static_cast<int>(pictures.size()));
        for (size_t i = 0; i < pictures.size(); ++i) {
            const Sprite *s = bank.sprite(static_cast<int>(i));
            ASSERT_NE(s, nullptr);
            // Both encodings must round-trip, including the empty and 1-wide sprites.
            EXPECT_EQ(fromAtlas(atlas, 128, *s), pictures[i]) << "sprite " << i << " rle " << rle;
        }
    }
}

TEST(SpriteManagerTest, DamagedEntryRefusesTheBank) {
    cx_test::LogCapture log;
    cx_test::SpriteBankWriter writer(false);
    writer.add(Picture::pattern(8, 4, 1, 1, 0, 16));
    // The one 8 x 4 planar picture is 4 rows of a 5-byte block, 20 bytes in all. Entry 1 points at
    // offset 20, the end of the data.
    writer.setEntry(1, static_cast<uint32_t>(writer.dat().size()), 8, 1);
    SpriteManager bank(false, 64);
    std::vector<uint8_t> atlas;
    EXPECT_FALSE(bank.buildAtlas(writer.tab(), writer.dat(), atlas));
    EXPECT_NE(log.text().find("Sprite 1 (8 x 1 at offset 20) lies outside its data file"),
              std::string::npos);
    // A single bad entry leaves the bank with no sprites at all.
    EXPECT_EQ(bank.spritesCount(), 0);
}

TEST(SpriteManagerTest, SpritesThatDoNotFitStayOutOfTheAtlas) {
    cx_test::LogCapture log;
    cx_test::SpriteBankWriter writer(false);
    writer.add(Picture::pattern(16, 16, 1, 1, 0, 16));
    writer.add(Picture::pattern(16, 16, 1, 1, 3, 16));
    // Only one 16 x 16 sprite fits in 24 x 24. The atlas is still built at that size, and the
    // leftover sprite is logged and left out.
    SpriteManager bank(false, 24);
    std::vector<uint8_t> atlas;
    ASSERT_TRUE(bank.buildAtlas(writer.tab(), writer.dat(), atlas));
    EXPECT_EQ(atlas.size(), 24u * 24);
    EXPECT_NE(log.text().find("1 sprites do not fit"), std::string::npos);
}

TEST(PatchWeaponSpritesTest, MenuTableGrowsToHoldEntry1180) {
    struct Case {
        size_t tab;
        size_t expectedTab;
        size_t added;
    };
    // A table under 7080 bytes gets nothing. From 7080 to 7085 it is padded to 7086, and a longer
    // one keeps its size. Every patched bank gets 12164 data bytes.
    const Case cases[] = {
        {7079, 7079, 0}, {7080, 7086, 12164}, {7085, 7086, 12164}, {9000, 9000, 12164}};
    for (const Case &c : cases) {
        std::vector<uint8_t> tab(c.tab, 0);
        std::vector<uint8_t> dat(100, 1);
        cx_eng::patchWeaponSprites(true, tab, dat);
        EXPECT_EQ(tab.size(), c.expectedTab) << c.tab;
        EXPECT_EQ(dat.size(), 100 + c.added) << c.tab;
    }
}

TEST(PatchWeaponSpritesTest, BuiltInPicturesDecodeInTheirBanks) {
    struct Case {
        bool rle;
        size_t tab;
        std::vector<std::array<int, 3>> sprites; // entry, width, height
    };
    const Case cases[] = {
        {true,
         7080,
         {{15, 16, 16},
          {65, 62, 43},
          {26, 16, 16},
          {76, 62, 43},
          {27, 16, 16},
          {1180, 62, 43},
          {29, 16, 16},
          {83, 62, 43}}},
        {false,
         9948,
         {{1603, 32, 32},
          {1643, 32, 32},
          {1614, 32, 32},
          {1654, 32, 32},
          {1615, 32, 32},
          {1655, 32, 32},
          {1617, 32, 32},
          {1657, 32, 32}}},
    };
    for (const Case &c : cases) {
        std::vector<uint8_t> tab(c.tab, 0);
        std::vector<uint8_t> dat(10, 0);
        cx_eng::patchWeaponSprites(c.rle, tab, dat);
        // The built-in pictures add 12164 data bytes to a run-length bank and 5120 to a planar
        // one.
        EXPECT_EQ(dat.size(), 10u + (c.rle ? 12164u : 5120u));
        for (const auto &[index, w, h] : c.sprites) {
            Sprite s;
            ASSERT_TRUE(s.loadSprite(tab, dat, index, c.rle)) << index;
            EXPECT_EQ(s.width(), w);
            EXPECT_EQ(s.height(), h);
            // Each listed entry has its size and at least one pixel that is not clear.
            EXPECT_TRUE(std::any_of(s.pixels().begin(), s.pixels().end(), [](uint8_t p) {
                return p != 255;
            })) << index;
        }
    }
    std::vector<uint8_t> empty;
    std::vector<uint8_t> tab(9948, 0);
    // A planar patch on empty data adds nothing.
    cx_eng::patchWeaponSprites(false, tab, empty);
    EXPECT_TRUE(empty.empty());
}

TEST(SpriteTest, StandaloneLoadReportsBadIndexes) {
    cx_test::LogCapture log;
    cx_test::SpriteBankWriter writer(true);
    writer.add(Picture::pattern(5, 3, 1, 1, 9, 200, 2));
    Sprite s;
    EXPECT_FALSE(s.loadSprite(writer.tab(), writer.dat(), -2, true));
    EXPECT_NE(log.text().find("Error loading sprite : offset is negative -2."), std::string::npos);
    EXPECT_FALSE(s.loadSprite({}, writer.dat(), 0, true));
    EXPECT_NE(log.text().find("Error loading sprite : sprite data is null."), std::string::npos);
    // Index 1 is past the only entry, so it is refused; no message is checked for it.
    EXPECT_FALSE(s.loadSprite(writer.tab(), writer.dat(), 1, true));
    ASSERT_TRUE(s.loadSprite(writer.tab(), writer.dat(), 0, true));
    std::vector<uint8_t> rows(15);
    // data() copies width * height bytes without the stride padding, 5 * 3 = 15 here.
    s.data(rows.data());
    EXPECT_EQ(rows, Picture::pattern(5, 3, 1, 1, 9, 200, 2).pixels);
}

TEST(SpriteTest, PngLoaderRefusesOtherFiles) {
    cx_test::TempDir dir("png");
    cx_test::LogCapture log;
    const auto path = dir.write("not.png", std::string_view("GIF89a, not a png at all"));
    Sprite s;
    EXPECT_FALSE(s.loadSpriteFromPNG(path.string().c_str()));
    EXPECT_NE(log.text().find("is not a png."), std::string::npos);
    // A missing file is refused as well.
    EXPECT_FALSE(s.loadSpriteFromPNG((dir / "missing.png").string().c_str()));
}

// The temporary folder is declared before the ScopedDataSetFolder that takes its path, so it
// exists first. FakeSystem records textures and draw calls.
class SpriteFilesTest : public ::testing::Test {
  protected:
    cx_test::TempDir dir{"sprites"};
    cx_test::ScopedDataSetFolder folder{dir.path()};
    cx_test::FakeSystem system;
};

TEST_F(SpriteFilesTest, BankLoadsFromRawAndPackedFiles) {
    const auto pictures = knownSprites(200);
    cx_test::SpriteBankWriter writer(true);
    for (const Picture &p : pictures) {
        writer.add(p);
    }
    const auto palette = cx_eng::Palette::decode(cx_test::paletteFile(cx_test::patternPalette(1)));
    for (bool packed : {false, true}) {
        dir.write("mspr-0.tab", packed ? cx_test::packedCopy(writer.tab()) : writer.tab());
        dir.write("mspr-0.dat", packed ? cx_test::packedCopy(writer.dat()) : writer.dat());
        SpriteManager bank(true, SpriteManager::kMenuSpritesTextureWidth);
        bank.loadSprites("mspr-0.tab", "mspr-0.dat", palette);
        // The newest texture is the atlas this load just made.
        const cx_test::FakeTexture *atlas = system.textures().back();
        EXPECT_TRUE(atlas->textureLoaded());
        EXPECT_EQ(atlas->palette()[3], palette[3]);
        for (size_t i = 0; i < pictures.size(); ++i) {
            // 512 is the width the bank was built with, kMenuSpritesTextureWidth.
            EXPECT_EQ(fromAtlas(atlas->pixels(), 512, *bank.sprite(static_cast<int>(i))),
                      pictures[i])
                << "sprite " << i << " packed " << packed;
        }
    }
}

TEST_F(SpriteFilesTest, LoadErrorsThrowWithTheFileName) {
    cx_test::LogCapture log;
    auto expectThrow = [](const std::string &text) {
        SpriteManager bank(false, 64);
        try {
            bank.loadSprites("hspr-0.tab", "hspr-0.dat", cx_eng::Palette::black());
            ADD_FAILURE() << "no exception, expected " << text;
        } catch (const cx_eng::InitializationFailedException &e) {
            EXPECT_EQ(std::string(e.what()), text);
        }
    };
    // With no files the tab read fails first, then the dat read. Data one byte short passes both
    // reads but fails decoding.
    expectThrow("Failed reading file hspr-0.tab");
    cx_test::SpriteBankWriter writer(false);
    writer.add(Picture::pattern(8, 8, 1, 1, 0, 16));
    dir.write("hspr-0.tab", writer.tab());
    expectThrow("Failed reading file hspr-0.dat");
    dir.write("hspr-0.dat", std::vector<uint8_t>(writer.dat().begin(), writer.dat().end() - 1));
    expectThrow("Failed loading menu sprites");
}

TEST_F(SpriteFilesTest, DrawSpriteUsesItsAtlasRectangle) {
    cx_test::SpriteBankWriter writer(true);
    writer.add(Picture::pattern(12, 9, 1, 1, 0, 200));
    writer.add(Picture::pattern(6, 4, 1, 1, 0, 200));
    SpriteManager bank(true, 64);
    ASSERT_TRUE(bank.loadSprites(writer.tab(), writer.dat(), cx_eng::Palette::black()));
    cx_test::LogCapture log;
    // Index 2 is past the two sprites. It still returns true, but is logged and not drawn, as is
    // -1, so only the first call draws.
    EXPECT_TRUE(bank.drawSprite(1, 30, 40, true, true));
    EXPECT_TRUE(bank.drawSprite(2, 0, 0));
    EXPECT_TRUE(bank.drawSprite(-1, 0, 0));
    EXPECT_NE(log.text().find("spriteNum 2 is out of bound!"), std::string::npos);
    const auto calls = system.callsOf(cx_test::DrawOp::TextureExtended);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].p, (cx_eng::Point2D{bank.sprite(1)->x(), bank.sprite(1)->y()}));
    EXPECT_EQ(calls[0].p2, (cx_eng::Point2D{30, 40}));
    // The source rectangle is the sprite's atlas position and size, 6 x 4. The fifth argument
    // shows up as a scale of 2 and the fourth as a flip.
    EXPECT_EQ(calls[0].width, 6);
    EXPECT_EQ(calls[0].height, 4);
    EXPECT_EQ(calls[0].scale, 2);
    EXPECT_TRUE(calls[0].flip);
}

// A table cut short leaves animations asking for sprites it no longer has,
// on every frame: each missing sprite is reported once, in the log and on
// standard output, until the bank is loaded again.
TEST_F(SpriteFilesTest, EachMissingSpriteIsReportedOnce) {
    cx_test::SpriteBankWriter writer(false);
    for (int i = 0; i < 4; ++i) {
        writer.add(Picture::pattern(8, 8, 1, 1, i, 16));
    }
    const std::vector<uint8_t> whole = writer.tab();
    // Keeps the first two of the four entries, so indexes 2 and 3 no longer exist.
    const std::vector<uint8_t> cut(whole.begin(), whole.begin() + 2 * Sprite::kTabEntrySize);
    SpriteManager bank(false, 64);
    ASSERT_TRUE(bank.loadSprites(cut, writer.dat(), cx_eng::Palette::black()));
    ASSERT_EQ(bank.spritesCount(), 2);

    const auto count = [](const std::string &text, const std::string &line) {
        size_t n = 0;
        for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) {
            ++n;
        }
        return n;
    };
    // Each frame draws sprite 1 once and asks for three missing sprites (2, 3 and -1), fifty times
    // over.
    const auto playFrames = [&] {
        for (int frame = 0; frame < 50; ++frame) {
            EXPECT_TRUE(bank.drawSprite(1, 0, 0));
            EXPECT_TRUE(bank.drawSprite(2, 0, 0));
            EXPECT_TRUE(bank.drawSprite(3, 0, 0));
            EXPECT_EQ(bank.sprite(-1), nullptr);
        }
    };
    {
        cx_test::LogCapture log;
        testing::internal::CaptureStdout();
        playFrames();
        const std::string out = testing::internal::GetCapturedStdout();
        for (const char *line : {"spriteNum 2 is out of bound!", "spriteNum 3 is out of bound!",
                                 "spriteNum -1 is out of bound!"}) {
            EXPECT_EQ(count(log.text(), line), 1u) << line;
            EXPECT_EQ(count(out, line), 1u) << line;
        }
        // The three distinct indexes are logged once each over 50 frames, not 50 times.
        EXPECT_EQ(count(log.text(), "out of bound"), 3u);
    }
    // A reload is a new bank: what it lacks is reported again.
    ASSERT_TRUE(bank.loadSprites(cut, writer.dat(), cx_eng::Palette::black()));
    cx_test::LogCapture log;
    playFrames();
    EXPECT_EQ(count(log.text(), "out of bound"), 3u);
    // Only sprite 1 draws: 50 frames in each of the two rounds make 100 calls.
    EXPECT_EQ(system.callsOf(cx_test::DrawOp::TextureExtended).size(), 100u);
}

} // namespace
