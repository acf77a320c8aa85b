/*
 * Tests FontRange parsing of code lists, the mapping from Unicode to code page 437, and the
 * drawing and measuring done by Font, MenuFont and GameFont over a synthetic sprite bank. The
 * tests also cover FontManager loading every font from written banks and failing when the intro
 * bank is missing. In the fixture, the glyph for code c sits at sprite c - 32, its highlighted
 * form at c + 100, and the two "&" glyphs at sprites 775 and 638. Draws are read back from the
 * fake system's recorded extended texture calls, which draws() clears after each read.
 */
#include "engine/font.h"

#include <functional>

#include <gtest/gtest.h>

#include "engine/font_manager.h"
#include "engine/initialization_failed_exception.h"
#include "engine/palette.h"
#include "engine/sprite_manager.h"
#include "support/asset_writers.h"
#include "support/fake_system.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace {

using cx_eng::Font;
using cx_eng::FontRange;
using cx_eng::GameFont;
using cx_eng::MenuFont;
using cx_eng::SpriteManager;
using cx_test::Picture;

TEST(FontRangeTest, ParsesCodesAndRanges) {
    struct Case {
        const char *text;
        std::vector<int> set;
        bool error;
    };
    // A bad item such as "zz" is reported, but the items before it still count. An empty item is
    // skipped, a leading 0 reads as octal, and a reversed range is empty. 0x141 keeps only its low
    // byte, giving 65. A trailing dash or a space is reported and leaves nothing in range.
    const Case cases[] = {
        {"0x41-0x43,0x61", {65, 66, 67, 97}, false},
        {"0x41-0x43,zz,0x61", {65, 66, 67}, true},
        {"65,,066-067", {65, 54, 55}, false}, // octal: 066 is 54
        {"0x43-0x41", {}, false},
        {"0x141", {65}, false},
        {"0x41-", {}, true},
        {"0x41 -0x43", {}, true},
    };
    for (const Case &c : cases) {
        testing::internal::CaptureStderr();
        FontRange range(c.text);
        const std::string err = testing::internal::GetCapturedStderr();
        std::vector<int> set;
        // Collects every byte code the range accepts. The expected list is sorted because the
        // cases give codes in input order, such as 65 before 54.
        for (int code = 0; code < 256; ++code) {
            if (range.inRange(static_cast<uint8_t>(code))) {
                set.push_back(code);
            }
        }
        std::vector<int> expected = c.set;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(set, expected) << c.text;
        EXPECT_EQ(err, c.error ? "Invalid font range specified: " + std::string(c.text) + "\n" : "")
            << c.text;
    }
}

TEST(FontCodePageTest, MapsTextToCodePage437) {
    // Small letters map to their capitals, as "x" does to 88. Accented letters get their code page
    // 437 codes, and a code point with no entry maps to 0.
    const std::pair<char32_t, int> cases[] = {
        {U'A', 65},   {U'x', 88}, {U'!', 33}, {U'é', 0x82}, {U'Ü', 0x9A}, {U'ƒ', 0x9F},
        {U'ß', 0xE1}, {0x80, 0},  {U'€', 0},  {1599, 0},    {1600, 0},    {0x1F600, 0}};
    for (auto [cp, code] : cases) {
        EXPECT_EQ(Font::unicodeToCp437(cp), code) << static_cast<uint32_t>(cp);
    }
}

// A bank with glyphs of distinct widths for "!".."Z" and a few accented
// capitals at sprite code - 32, the highlighted set at code + 100, and the
// two borrowed "&" glyphs.
class FontTest : public ::testing::Test {
  protected:
    static constexpr int kOffset = -32;
    static constexpr int kHighlighted = 100;

    void SetUp() override {
        cx_test::SpriteBankWriter writer(true);
        for (int code = '!'; code <= 'Z'; ++code) {
            writer.set(code + kOffset, glyph(code));
            // The highlighted glyph is drawn from code + 1, so its picture differs from the normal
            // glyph of the same code.
            writer.set(code + kHighlighted, cx_test::glyphPicture(code + 1, width(code), 9));
        }
        writer.set(0x82 + kOffset, glyph(0x82));
        writer.set(775, cx_test::glyphPicture(775, 6, 5));
        writer.set(638, cx_test::glyphPicture(638, 7, 5));
        // The atlas is 512 pixels wide, matching the width Picture::crop is given.
        bank = std::make_unique<SpriteManager>(true, 512);
        ASSERT_TRUE(bank->loadSprites(writer.tab(), writer.dat(), cx_eng::Palette::black()));
        // The bank just loaded created the newest texture, which is taken as the glyph atlas.
        atlas = system.textures().back();
    }
    // Widths cycle through 4..8, so neighbouring glyphs have different widths.
    static int width(int code) { return 4 + code % 5; }
    static Picture glyph(int code) {
        // Punctuation shorter than letters, so the vertical shifts show.
        const int height = (code == '.' || code == ',' || code == '-' || code == ':') ? 3 : 9;
        return cx_test::glyphPicture(code, width(code), height);
    }
    int glyphWidth(int code) { return bank->sprite(code + kOffset)->width(); }
    std::vector<cx_test::DrawCall> draws() {
        auto calls = system.callsOf(cx_test::DrawOp::TextureExtended);
        system.clearDrawCalls();
        return calls;
    }
    cx_eng::Point2D atlasOf(int sprite) {
        return {bank->sprite(sprite)->x(), bank->sprite(sprite)->y()};
    }

    cx_test::FakeSystem system;
    std::unique_ptr<SpriteManager> bank;
    const cx_test::FakeTexture *atlas = nullptr;
};

TEST_F(FontTest, GlyphsDecodeToTheirPictures) {
    for (int code : {int('A'), int('!'), int('Z'), 0x82}) {
        const cx_eng::Sprite *s = bank->sprite(code + kOffset);
        EXPECT_EQ(Picture::crop(atlas->pixels(), 512, s->x(), s->y(), s->width(), s->height()),
                  glyph(code))
            << code;
    }
}

TEST_F(FontTest, SmallLettersDrawTheCapitals) {
    // 'A' is both the first sprite of the range and the reference glyph.
    Font font(bank.get(), 'A' + kOffset, 'A', "0x21-0x5a");
    font.drawText(10, 20, "xyz", false);
    const auto calls = draws();
    ASSERT_EQ(calls.size(), 3u);
    int x = 10;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(calls[i].p, atlasOf('X' + i + kOffset));
        EXPECT_EQ(calls[i].p2, (cx_eng::Point2D{x, 20}));
        // Each glyph advances the pen by its width less one pixel.
        x += glyphWidth('X' + i) - 1;
    }
}

TEST_F(FontTest, WidthAndHeightFollowTheGlyphs) {
    Font font(bank.get(), 'A' + kOffset, 'A', "0x21-0x5a");
    const int a = glyphWidth('A');
    const int b = glyphWidth('B');
    // Text width is the sum of width - 1 over the glyphs, and doubling doubles every term. Height
    // is the reference glyph's 9 pixels, or 18 doubled.
    EXPECT_EQ(font.textWidth("AB", false), a - 1 + b - 1);
    EXPECT_EQ(font.textWidth("AB", true), 2 * (a - 1) + 2 * (b - 1));
    EXPECT_EQ(font.textWidth("A B", false), a - 1 + (a - 1) + b - 1); // space: reference width
    EXPECT_EQ(font.textWidth("", false), 0);
    EXPECT_EQ(font.textHeight(false), 9);
    EXPECT_EQ(font.textHeight(true), 18);
    // A line feed is measured as its fallback glyph "?".
    EXPECT_EQ(font.textWidth("A\nB", false), a - 1 + glyphWidth('?') - 1 + b - 1);
}

TEST_F(FontTest, AmpersandIsBorrowedFromTheBank) {
    MenuFont font(bank.get(), 'A' + kOffset, 'A' + kHighlighted, 'A', "0x41-0x5a");
    // "&" is printable even though 0x26 lies outside the range, and "q" is printable through its
    // capital. "#" and code point 1600 are not printable.
    EXPECT_TRUE(font.isPrintable(U'&'));
    EXPECT_FALSE(font.isPrintable(U'#'));
    EXPECT_TRUE(font.isPrintable(U'q'));
    EXPECT_FALSE(font.isPrintable(1600));
    font.drawText(0, 0, "&", false, false);
    font.drawText(0, 0, "&", true, false);
    const auto calls = draws();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].p, atlasOf(775));
    EXPECT_EQ(calls[1].p, atlasOf(638));
    // Centred on the reference height: 9 / 2 - 5 / 2.
    EXPECT_EQ(calls[0].p2.y, 2);
}

TEST_F(FontTest, CharactersWithoutGlyphDrawNothingAndDoNotAdvance) {
    // With no "?" in the range, "#" draws nothing and does not advance, so "B" starts right after
    // "A". "#" and "é" (0x82, outside 0x41-0x5a) also measure 0.
    Font noQuestion(bank.get(), 'A' + kOffset, 'A', "0x41-0x5a");
    noQuestion.drawText(0, 0, "A#B", false);
    auto calls = draws();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].p2.x, glyphWidth('A') - 1);
    EXPECT_EQ(noQuestion.textWidth("#\xC3\xA9", false), 0);
    // With "?" in the range it stands in for the missing character.
    Font withQuestion(bank.get(), 'A' + kOffset, 'A', "0x3f-0x5a");
    withQuestion.drawText(0, 0, "#", false);
    calls = draws();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].p, atlasOf('?' + kOffset));
}

TEST_F(FontTest, GlyphsMissingFromTheBankAreReportedOncePerFont) {
    cx_test::LogCapture log;
    auto errors = [](const std::string &text, const std::string &mark) {
        int count = 0;
        for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + 1)) {
            ++count;
        }
        return count;
    };
    // "A" and "B" point past the bank's last sprite; "?" is in the range too.
    const int past = bank->spritesCount();
    testing::internal::CaptureStdout();
    Font font(bank.get(), past, 'A', "0x3f-0x42");
    MenuFont menu(bank.get(), past, past + 1, 'A', "0x3f-0x42");
    // Three rounds of drawing and measuring still report each missing sprite only once. The errors
    // go both to standard output and to the log.
    for (int frame = 0; frame < 3; ++frame) {
        font.drawText(0, 0, "ABBA AB", false);
        font.textWidth("BABA", true);
        menu.drawText(0, 0, "AB", frame % 2 == 0, true);
    }
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(draws().empty());
    // Each missing sprite once per font, the reference glyph "A" included:
    // "A" and "B" of the font; "A" and "B" of the menu font's normal set and
    // "B" of its highlighted set (whose "A" is the normal set's "B").
    EXPECT_EQ(errors(out, "ERROR: "), 5) << out;
    EXPECT_EQ(errors(log.text(), "[ERROR]"), 5) << log.text();
}

TEST_F(FontTest, Utf8IsDecodedAndMalformedBytesSkipped) {
    Font font(bank.get(), 'A' + kOffset, 'A', "0x41-0x5a,0x82");
    // "\xC3\xA9" decodes to "é" and draws sprite 0x82 - 32. The stray 0xFF and the lead byte 0xC3
    // followed by "Z" are skipped, and "Z" itself still draws. The truncated "\xE2\x82" at the end
    // draws nothing.
    font.drawText(0, 0, "\xC3\xA9\xFF\xC3Z\xE2\x82", false);
    const auto calls = draws();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].p, atlasOf(0x82 + kOffset));
    EXPECT_EQ(calls[1].p, atlasOf('Z' + kOffset));
}

TEST_F(FontTest, LineFeedsAndPunctuationShiftTheGlyphs) {
    struct Case {
        const char *name;
        std::function<void(const std::string &)> draw;
        int colon, dot, dash; // dy of ":", "." and "-" (glyphs 3 high, reference 9)
        int lineStep;
    };
    Font font(bank.get(), 'A' + kOffset, 'A', "0x21-0x5a");
    MenuFont menu(bank.get(), 'A' + kOffset, 'A' + kHighlighted, 'A', "0x21-0x5a");
    GameFont game(bank.get(), 'A' + kOffset, 'A', "0x21-0x5a");
    // Each case gives the vertical offsets of ":", "." and "-" and the y at which "A" starts after
    // the line feed. The line step is 17 normally and 16 when doubled. The menu and game fonts
    // lower "." and "-" further than Font does.
    const Case cases[] = {
        {"font", [&](const std::string &t) { font.drawText(0, 0, t, false); }, 1, 4, 2, 17},
        {"font doubled", [&](const std::string &t) { font.drawText(0, 0, t, true); }, 2, 8, 4, 16},
        {"menu font", [&](const std::string &t) { menu.drawText(0, 0, t, false, false); }, 1, 6, 6,
         17},
        {"menu font doubled", [&](const std::string &t) { menu.drawText(0, 0, t, false, true); }, 2,
         12, 12, 16},
        {"game font",
         [&](const std::string &t) {
             game.drawText(0, 0, t, {1, 2, 3, 255});
         },
         1, 6, 6, 17},
    };
    for (const Case &c : cases) {
        c.draw(":.-\nA");
        const auto calls = draws();
        ASSERT_EQ(calls.size(), 4u) << c.name;
        EXPECT_EQ(calls[0].p2.y, c.colon) << c.name;
        EXPECT_EQ(calls[1].p2.y, c.dot) << c.name;
        EXPECT_EQ(calls[2].p2.y, c.dash) << c.name;
        EXPECT_EQ(calls[3].p2, (cx_eng::Point2D{0, c.lineStep})) << c.name;
    }
}

TEST_F(FontTest, GameFontTintsItsGlyphs) {
    GameFont game(bank.get(), 'A' + kOffset, 'A', "0x21-0x5a");
    // The tint is applied as colour modulation on the shared atlas, and each glyph is still drawn
    // separately.
    game.drawText(0, 0, "AB", cx_eng::CXColor{200, 10, 20, 255});
    EXPECT_EQ(atlas->colourModulation(), (cx_eng::CXColor{200, 10, 20, 255}));
    EXPECT_EQ(draws().size(), 2u);
}

TEST(FontManagerTest, LoadsEveryFontFromTheBanks) {
    cx_test::TempDir dir("fonts");
    cx_test::ScopedDataSetFolder folder(dir.path());
    cx_test::FakeSystem system;
    // A menu bank big enough for every menu font's glyphs.
    cx_test::SpriteBankWriter menu(true);
    // 1250 glyphs sized 3..8 wide and 5..8 high, enough sprites for every menu font's glyph set.
    for (int i = 0; i < 1250; ++i) {
        menu.add(cx_test::glyphPicture(i, 3 + i % 6, 5 + i % 4));
    }
    menu.write(dir.path(), "mspr-0");
    cx_test::writeFontBank(dir.path());
    const auto palette = cx_eng::Palette::decode(cx_test::paletteFile(cx_test::patternPalette(3)));
    SpriteManager menuSprites(true, 1024);
    menuSprites.loadSprites("mspr-0.tab", "mspr-0.dat", palette);

    cx_eng::FontManager fonts;
    fonts.loadFonts(&menuSprites, palette, true);
    // The normal "A" sprite of each menu font size, 274 sprites apart. Each font's text height
    // must equal that sprite's height.
    const int normalA[4] = {254, 528, 802, 1076};
    for (int size = 0; size < 4; ++size) {
        MenuFont *font = fonts.getMenuFont(static_cast<cx_eng::FontManager::EFontSize>(size));
        ASSERT_NE(font, nullptr);
        EXPECT_EQ(font->getSpriteForCodepoint(U'A', false), menuSprites.sprite(normalA[size]));
        EXPECT_EQ(font->textHeight(false), menuSprites.sprite(normalA[size])->height());
    }
    EXPECT_FALSE(fonts.getMenuFont(cx_eng::FontManager::SIZE_4)->isPrintable(U'!'));
    ASSERT_NE(fonts.gameFont(), nullptr);
    ASSERT_NE(fonts.introFont(), nullptr);
    // The game font's bank: near-white glyph colour; the intro font's: all black.
    const cx_test::FakeTexture *gameAtlas = nullptr;
    const cx_test::FakeTexture *introAtlas = nullptr;
    for (const cx_test::FakeTexture *t : system.textures()) {
        if (t == fonts.gameFont()->sprites()->texture()) {
            gameAtlas = t;
        }
        if (t == fonts.introFont()->sprites()->texture()) {
            introAtlas = t;
        }
    }
    ASSERT_NE(gameAtlas, nullptr);
    ASSERT_NE(introAtlas, nullptr);
    // The game font's atlas replaces entry 252 with near-white and keeps the other entries of the
    // given palette. The intro font's atlas is black even where the given palette is not.
    EXPECT_EQ(gameAtlas->palette()[252], (cx_eng::CXColor{254, 254, 254, 255}));
    EXPECT_EQ(gameAtlas->palette()[10], palette[10]);
    EXPECT_EQ(introAtlas->palette()[10], (cx_eng::CXColor{0, 0, 0, 255}));
    // The intro font: "!" is sprite 1, "A" its reference glyph of 8 x 9.
    Font *intro = fonts.introFont();
    EXPECT_EQ(intro->getSpriteForCodepoint(U'!'), intro->sprites()->sprite(1));
    EXPECT_EQ(intro->textHeight(false), 9);
    // The 7 is the intro font's 8-pixel "A" less one, following the width - 1 advance.
    EXPECT_EQ(intro->textWidth("AI", false), 7 + 3);
    const cx_eng::Sprite *a = intro->getSpriteForCodepoint(U'A');
    EXPECT_EQ(Picture::crop(introAtlas->pixels(), 512, a->x(), a->y(), 8, 9),
              cx_test::glyphPicture('A', 8, 9));
}

TEST(FontManagerTest, MissingIntroBankStopsStartUp) {
    cx_test::TempDir dir("fonts");
    cx_test::ScopedDataSetFolder folder(dir.path());
    cx_test::FakeSystem system;
    cx_eng::FontManager fonts;
    // The temporary folder holds no banks, so creating the intro font throws and start-up cannot
    // go on.
    EXPECT_THROW(fonts.createIntroFont(), cx_eng::InitializationFailedException);
}

} // namespace
