/*
 * Checks the cp437ToUnicode table. Its 256 entries must be distinct, the first 128 must equal
 * their byte and the rest must be at least 0xA0. It must agree in both directions with
 * Font::unicodeToCp437, which returns lower-case letters as capitals, and a few fixed entries
 * outside Latin-1 are checked.
 */
#include "engine/cp437.h"

#include <set>

#include <gtest/gtest.h>

#include "engine/font.h"

namespace {

using cx_eng::cp437ToUnicode;
using cx_eng::Font;

bool isLowerAscii(char32_t c) {
    return c >= U'a' && c <= U'z';
}

TEST(Cp437Test, EveryByteHasItsOwnCodePoint) {
    std::set<char32_t> seen;
    for (int b = 0; b < 256; ++b) {
        // insert returns false for a code point already seen, naming the byte that repeats it.
        EXPECT_TRUE(seen.insert(cp437ToUnicode[b]).second) << "byte " << b;
        if (b < 128) {
            EXPECT_EQ(cp437ToUnicode[b], static_cast<char32_t>(b)) << "byte " << b;
        } else {
            EXPECT_GE(cp437ToUnicode[b], 0xA0u) << "byte " << b << " is no control character";
        }
    }
}

// Both directions agree wherever the font's mapping knows the character;
// lower-case letters come back as capitals, the glyph sets having no others.
TEST(Cp437Test, InvertsTheFontMappingForEveryByte) {
    for (int b = 0; b < 256; ++b) {
        const char32_t cp = cp437ToUnicode[b];
        const uint8_t back = Font::unicodeToCp437(cp);
        if (isLowerAscii(cp)) {
            EXPECT_EQ(back, b - 'a' + 'A');
        } else if (back != 0 || b == 0) {
            EXPECT_EQ(back, b) << "byte " << b;
        }
    }
    // The reverse check covers each code point the font maps, except lower-case letters and code
    // points from 0x250 upward.
    for (char32_t cp = 1; cp < Font::kMaxCodePoint; ++cp) {
        const uint8_t code = Font::unicodeToCp437(cp);
        if (code != 0 && !isLowerAscii(cp) && cp < 0x250) {
            EXPECT_EQ(cp437ToUnicode[code], cp) << "code point " << static_cast<uint32_t>(cp);
        }
    }
}

TEST(Cp437Test, SymbolsOutsideLatin1) {
    const std::pair<int, char32_t> cases[] = {
        {0x9E, 0x20A7}, {0x9F, 0x0192}, {0xA9, 0x2310}, {0xB0, 0x2591},
        {0xC5, 0x253C}, {0xDB, 0x2588}, {0xE0, 0x03B1}, {0xE2, 0x0393},
        {0xEC, 0x221E}, {0xFE, 0x25A0}, {0xFF, 0x00A0},
    };
    for (auto [b, cp] : cases) {
        EXPECT_EQ(cp437ToUnicode[b], cp) << "byte " << b;
    }
}

} // namespace
