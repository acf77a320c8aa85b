/*
 * Turns UTF-8 text into glyph sprites: each code point is mapped to a code page 437 code through a
 * table, and the code selects sprite code + offset in a sprite bank. FontRange parses the list of
 * codes a font has; a code outside it falls back to the shared ampersand sprite for "&", else to
 * the font's "?" glyph. Font::walk is the one loop behind drawing and measuring. MenuFont and
 * GameFont differ only in glyph offsets, ampersand sprites, colour tinting and the per-character
 * vertical shifts of glyphDy.
 */
#include "engine/font.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include <fmt/format.h>

#include "engine/sprite.h"
#include "engine/sprite_manager.h"
#include "utils/log.h"

namespace cx_eng {

namespace {

// Latin-1 characters that code page 437 has, with their codes there.
constexpr std::pair<char16_t, uint8_t> kLatin1ToCp437[] = {
    {0xA0, 0xFF}, {0xA1, 0xAD}, {0xA2, 0x9B}, {0xA3, 0x9C}, {0xA5, 0x9D}, {0xAA, 0xA6},
    {0xAB, 0xAE}, {0xAC, 0xAA}, {0xB0, 0xF8}, {0xB1, 0xF1}, {0xB2, 0xFD}, {0xB5, 0xE6},
    {0xB7, 0xFA}, {0xBA, 0xA7}, {0xBB, 0xAF}, {0xBC, 0xAC}, {0xBD, 0xAB}, {0xBF, 0xA8},
    {0xC4, 0x8E}, {0xC5, 0x8F}, {0xC6, 0x92}, {0xC7, 0x80}, {0xC9, 0x90}, {0xD1, 0xA5},
    {0xD6, 0x99}, {0xDC, 0x9A}, {0xDF, 0xE1}, {0xE0, 0x85}, {0xE1, 0xA0}, {0xE2, 0x83},
    {0xE4, 0x84}, {0xE5, 0x86}, {0xE6, 0x91}, {0xE7, 0x87}, {0xE8, 0x8A}, {0xE9, 0x82},
    {0xEA, 0x88}, {0xEB, 0x89}, {0xEC, 0x8D}, {0xED, 0xA1}, {0xEE, 0x8C}, {0xEF, 0x8B},
    {0xF1, 0xA4}, {0xF2, 0x95}, {0xF3, 0xA2}, {0xF4, 0x93}, {0xF6, 0x94}, {0xF7, 0xF6},
    {0xF9, 0x97}, {0xFA, 0xA3}, {0xFB, 0x96}, {0xFC, 0x81}, {0xFF, 0x98}, {0x192, 0x9F},
};

// Codes below 128 map to themselves, with lower case folded to upper, so 'a' (0x61) gives 'A'
// (0x41); the pairs then overwrite their entries, and every other entry stays 0, meaning no code.
struct Cp437Table {
    std::array<uint8_t, Font::kMaxCodePoint> codes = {};
    Cp437Table() {
        for (char32_t c = 0; c < 128; ++c) {
            // The glyph sets have capitals only.
            codes[c] = static_cast<uint8_t>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
        }
        for (const auto &[point, code] : kLatin1ToCp437) {
            codes[point] = code;
        }
    }
};

// Built once, on first use.
const Cp437Table &cp437Table() {
    static const Cp437Table table;
    return table;
}

// Next code point of a UTF-8 text; malformed sequences are skipped byte by byte.
bool nextCodePoint(std::string_view text, size_t &at, char32_t &out) {
    while (at < text.size()) {
        const auto lead = static_cast<uint8_t>(text[at]);
        int extra = 0;
        char32_t cp = 0;
        if (lead < 0x80) {
            out = lead;
            ++at;
            return true;
        } else if ((lead & 0xE0) == 0xC0) {
            extra = 1;
            cp = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            extra = 2;
            cp = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            extra = 3;
            cp = lead & 0x07;
        } else {
            ++at;
            continue;
        }
        // The sequence's last byte must lie inside the text; a lone 0xC3 at the end fails here and
        // only that byte is skipped.
        bool ok = at + static_cast<size_t>(extra) < text.size();
        for (int i = 1; ok && i <= extra; ++i) {
            const auto c = static_cast<uint8_t>(text[at + i]);
            if ((c & 0xC0) != 0x80) {
                ok = false;
            } else {
                // For "é" (C3 A9): 0x03 shifted by 6 gives 0xC0, OR 0x29 gives 0xE9.
                cp = (cp << 6) | (c & 0x3F);
            }
        }
        static constexpr char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
        // Overlong forms, surrogates and values above 0x10FFFF are dropped one byte at a time: C0
        // 80 decodes to 0, below 0x80, so C0 is skipped, then the lone 80 is skipped by the else
        // branch above.
        if (!ok || cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            ++at;
            continue;
        }
        at += static_cast<size_t>(extra) + 1;
        out = cp;
        return true;
    }
    return false;
}

// One number filling [begin, end): "0x" hexadecimal, leading "0" octal, else decimal.
bool readNumber(const std::string &text, size_t begin, size_t end, unsigned long &value) {
    // The first character must be a digit, so strtoul never sees a sign or leading space.
    if (begin >= end || text[begin] < '0' || text[begin] > '9') {
        return false;
    }
    const std::string part = text.substr(begin, end - begin);
    char *stop = nullptr;
    errno = 0;
    value = std::strtoul(part.c_str(), &stop, 0);
    // The whole part must be read: "0x2g" and a bare "0x" both stop early and fail, and errno
    // catches overflow. Base 0 makes "010" read as 8.
    return errno == 0 && stop == part.c_str() + part.size();
}

} // namespace

FontRange::FontRange(const std::string &text) {
    size_t start = 0;
    // Using <= lets the last entry, which has no comma after it, be parsed; empty entries such as
    // in ",," are skipped.
    while (start <= text.size()) {
        size_t comma = text.find(',', start);
        if (comma == std::string::npos) {
            comma = text.size();
        }
        if (comma > start) {
            const size_t dash = text.find('-', start);
            bool ok = false;
            if (dash != std::string::npos && dash < comma) {
                unsigned long first = 0;
                unsigned long last = 0;
                ok =
                    readNumber(text, start, dash, first) && readNumber(text, dash + 1, comma, last);
                if (ok && first <= last) {
                    // At most 256 codes per range; a reversed range such as "5-3" is accepted and
                    // sets nothing.
                    for (unsigned long c = first; c <= last && c - first < 256; ++c) {
                        set(static_cast<unsigned>(c % 256));
                    }
                }
            } else {
                unsigned long code = 0;
                ok = readNumber(text, start, comma, code);
                if (ok) {
                    set(static_cast<unsigned>(code % 256));
                }
            }
            // An invalid entry stops parsing; the entries before it stay set.
            if (!ok) {
                std::fprintf(stderr, "Invalid font range specified: %s\n", text.c_str());
                return;
            }
        }
        start = comma + 1;
    }
}

// offset_ makes code c give sprite c + offset_: first sprite 254 with 'A' (65) gives offset 189,
// so 'B' is sprite 255. The reference size comes from the 'A' glyph, else '?', and stays 0 when
// there is no bank or that sprite is missing.
Font::Font(SpriteManager *sprites, int firstSprite, char firstCode, const std::string &range)
    : sprites_(sprites), offset_(firstSprite - static_cast<unsigned char>(firstCode)),
      range_(range) {
    const int reference = range_.inRange('A') ? 'A' : '?';
    if (sprites_ != nullptr) {
        if (Sprite *sprite = glyph(reference + offset_, static_cast<char32_t>(reference))) {
            refWidth_ = sprite->width();
            refHeight_ = sprite->height();
        }
    }
}

Font::~Font() = default;

uint8_t Font::unicodeToCp437(char32_t codePoint) {
    return codePoint < kMaxCodePoint ? cp437Table().codes[codePoint] : 0;
}

// The '&' fallback is an absolute sprite number, not shifted by offset. A code point such as
// U+0100 maps to 0 and falls back to '?', while one at or above kMaxCodePoint gets no glyph at
// all.
Sprite *Font::lookup(char32_t codePoint, int offset, int ampersandSprite) {
    if (codePoint >= kMaxCodePoint || sprites_ == nullptr) {
        return nullptr;
    }
    const uint8_t code = unicodeToCp437(codePoint);
    if (range_.inRange(code)) {
        return glyph(code + offset, codePoint);
    }
    if (code == '&') {
        return glyph(ampersandSprite, codePoint);
    }
    if (range_.inRange('?')) {
        return glyph('?' + offset, U'?');
    }
    return nullptr;
}

Sprite *Font::glyph(int n, char32_t codePoint) {
    if (n >= 0 && n < sprites_->spritesCount()) {
        return sprites_->sprite(n);
    }
    // insert reports whether n is new, so each missing sprite is logged once in the font's
    // lifetime.
    if (reportedMissing_.insert(n).second) {
        Log::error(Log::k_FLG_GFX, "Font", "getSpriteForCodepoint",
                   fmt::format("No glyph for U+{:04X}: sprite {} is not in the bank",
                               static_cast<uint32_t>(codePoint), n));
    }
    return nullptr;
}

Sprite *Font::getSpriteForCodepoint(char32_t codePoint) {
    return lookup(codePoint, offset_, kAmpersandSprite);
}

bool Font::isPrintable(char32_t codePoint) const {
    if (codePoint >= kMaxCodePoint) {
        return false;
    }
    const uint8_t code = unicodeToCp437(codePoint);
    // "&" always counts as printable because lookup falls back to the ampersand sprite.
    return code == '&' || range_.inRange(code);
}

bool Font::setPalette(const CXPalette &palette) {
    return sprites_ != nullptr && sprites_->setPalette(palette);
}

int Font::glyphDy(char32_t codePoint, const Sprite &glyph, int scale) const {
    switch (codePoint) {
    case ':':
        return scale;
    case ',':
    case '.':
        return 4 * scale;
    case '-':
        return 2 * scale;
    case '&':
    case '/':
        // Centres the glyph on the reference height: reference 10, glyph 6, scale 2 gives 10 - 6 =
        // 4.
        return (refHeight_ * scale) / 2 - (glyph.height() * scale) / 2;
    default:
        return 0;
    }
}

int Font::walk(int x, int y, const std::string &text, int scale, bool doubled, int offset,
               int ampersandSprite, bool draw, bool lineFeeds, const CXColor *colour) {
    const int startX = x;
    int advance = 0;
    size_t at = 0;
    char32_t cp = 0;
    while (nextCodePoint(text, at, cp)) {
        // A line feed moves down by 2 * refHeight_ - scale and back to the start column; the
        // advance is not reset, so it sums every line.
        if (lineFeeds && cp == '\n') {
            y += 2 * refHeight_ - scale;
            x = startX;
            continue;
        }
        if (cp == ' ') {
            // A space has no sprite and advances by the reference width less the one-pixel
            // overlap.
            x += scale * (refWidth_ - 1);
            advance += scale * (refWidth_ - 1);
            continue;
        }
        Sprite *glyph = lookup(cp, offset, ampersandSprite);
        if (glyph == nullptr) {
            // A character with no glyph takes no space.
            continue;
        }
        if (draw) {
            if (colour != nullptr && sprites_->texture() != nullptr) {
                // The tint is set on the bank's texture before every glyph, so each glyph is drawn
                // with the given colour.
                sprites_->texture()->setColorModulation(*colour);
            }
            sprites_->drawSprite(glyph->id(), x, y + glyphDy(cp, *glyph, scale), false, doubled);
        }
        // Glyphs overlap by one pixel of their own size.
        x += scale * (glyph->width() - 1);
        // A glyph 8 wide at scale 2 advances 14.
        advance += scale * (glyph->width() - 1);
    }
    return advance;
}

void Font::drawText(int x, int y, const std::string &text, bool doubled) {
    walk(x, y, text, doubled ? 2 : 1, doubled, offset_, kAmpersandSprite, true, true, nullptr);
}

int Font::textWidth(const std::string &text, bool doubled) {
    // No drawing and no line feeds, so a "\n" is measured as the glyph lookup gives it.
    return walk(0, 0, text, doubled ? 2 : 1, doubled, offset_, kAmpersandSprite, false, false,
                nullptr);
}

// The highlighted set uses the same code-to-sprite rule: 117 with 'A' gives offset 52.
MenuFont::MenuFont(SpriteManager *sprites, int normalFirstSprite, int highlightedFirstSprite,
                   char firstCode, const std::string &range)
    : Font(sprites, normalFirstSprite, firstCode, range),
      highlightedOffset_(highlightedFirstSprite - static_cast<unsigned char>(firstCode)) {}

Sprite *MenuFont::getSpriteForCodepoint(char32_t codePoint, bool highlighted) {
    return highlighted ? lookup(codePoint, highlightedOffset_, kHighlightedAmpersandSprite)
                       : lookup(codePoint, offset_, kAmpersandSprite);
}

void MenuFont::drawText(int x, int y, const std::string &text, bool highlighted, bool doubled) {
    walk(x, y, text, doubled ? 2 : 1, doubled, highlighted ? highlightedOffset_ : offset_,
         highlighted ? kHighlightedAmpersandSprite : kAmpersandSprite, true, true, nullptr);
}

int MenuFont::glyphDy(char32_t codePoint, const Sprite &glyph, int scale) const {
    switch (codePoint) {
    case ':':
        return scale;
    case ',':
    case '.':
    case '-':
    case '_':
        // These marks sit on the baseline: their top is pushed down by how much shorter they are
        // than the reference glyph.
        return (refHeight_ - glyph.height()) * scale;
    case '&':
    case '/':
        return (refHeight_ * scale) / 2 - (glyph.height() * scale) / 2;
    default:
        return 0;
    }
}

GameFont::GameFont(SpriteManager *sprites, int firstSprite, char firstCode,
                   const std::string &range)
    : Font(sprites, firstSprite, firstCode, range) {}

void GameFont::drawText(int x, int y, const std::string &text, CXColor colour) {
    // Always scale 1; the colour is a local copy whose address is used only during this walk.
    walk(x, y, text, 1, false, offset_, kAmpersandSprite, true, true, &colour);
}

// Scale is ignored because the game font is always drawn at scale 1.
int GameFont::glyphDy(char32_t codePoint, const Sprite &glyph, int) const {
    switch (codePoint) {
    case ':':
        return 1;
    case ',':
    case '.':
    case '-':
        return refHeight_ - glyph.height();
    case '&':
    case '/':
        return refHeight_ / 2 - glyph.height() / 2;
    default:
        return 0;
    }
}

} // namespace cx_eng
