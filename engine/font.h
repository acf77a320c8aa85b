#pragma once

#include <array>
#include <cstdint>
#include <set>
#include <string>

#include "engine/cx_color.h"

namespace cx_eng {

class Sprite;
class SpriteManager;

// The code page 437 codes a font has a glyph for, parsed from a text of
// comma-separated codes and ranges ("0x21-0x60,0x80-0xa8").
class FontRange {
  public:
    explicit FontRange(const std::string &text = "");
    bool inRange(uint8_t code) const { return (bits_[code / 32] >> (code % 32)) & 1; }

  private:
    void set(unsigned code) { bits_[(code % 256) / 32] |= 1u << (code % 32); }

    std::array<uint32_t, 8> bits_ = {};
};

// Text drawn letter by letter with the sprites of a bank: the glyph of code
// page 437 code c is sprite c + offset.
class Font {
  public:
    // Code points from this one on have no code and no glyph.
    static constexpr char32_t kMaxCodePoint = 1600;
    // The "&" glyph every font borrows from its bank when it has none of its own.
    static constexpr int kAmpersandSprite = 775;

    Font(SpriteManager *sprites, int firstSprite, char firstCode, const std::string &range);
    virtual ~Font();
    Font(const Font &) = delete;
    Font &operator=(const Font &) = delete;

    // The code page 437 code of a code point; 0 when there is none.
    static uint8_t unicodeToCp437(char32_t codePoint);

    Sprite *getSpriteForCodepoint(char32_t codePoint);
    void drawText(int x, int y, const std::string &text, bool doubled);
    // One line: a line feed counts as its fallback glyph.
    int textWidth(const std::string &text, bool doubled);
    int textHeight(bool doubled) const { return doubled ? refHeight_ * 2 : refHeight_; }
    bool isPrintable(char32_t codePoint) const;
    bool setPalette(const CXPalette &palette);

    int referenceWidth() const { return refWidth_; }
    int referenceHeight() const { return refHeight_; }
    SpriteManager *sprites() const { return sprites_; }

  protected:
    Sprite *lookup(char32_t codePoint, int offset, int ampersandSprite);
    // Sprite n of the bank, or null; a sprite the bank lacks is reported the
    // first time only, since texts are drawn again every frame.
    Sprite *glyph(int n, char32_t codePoint);
    // Vertical shift of a glyph below the line's top.
    virtual int glyphDy(char32_t codePoint, const Sprite &glyph, int scale) const;
    // Walks the text; draws when asked. Returns the sum of the advances.
    int walk(int x, int y, const std::string &text, int scale, bool doubled, int offset,
             int ampersandSprite, bool draw, bool lineFeeds, const CXColor *colour);

    SpriteManager *sprites_;
    int offset_;
    FontRange range_;
    int refWidth_ = 0;
    int refHeight_ = 0;
    std::set<int> reportedMissing_;
};

// A menu font: a normal and a highlighted glyph set in the same bank.
class MenuFont : public Font {
  public:
    static constexpr int kHighlightedAmpersandSprite = 638;

    MenuFont(SpriteManager *sprites, int normalFirstSprite, int highlightedFirstSprite,
             char firstCode, const std::string &range);

    using Font::getSpriteForCodepoint;
    Sprite *getSpriteForCodepoint(char32_t codePoint, bool highlighted);
    void drawText(int x, int y, const std::string &text, bool highlighted, bool doubled);

  protected:
    int glyphDy(char32_t codePoint, const Sprite &glyph, int scale) const override;

  private:
    int highlightedOffset_;
};

// The in-game font: near-white glyphs tinted with any colour when drawn.
class GameFont : public Font {
  public:
    GameFont(SpriteManager *sprites, int firstSprite, char firstCode, const std::string &range);

    void drawText(int x, int y, const std::string &text, CXColor colour);

  protected:
    int glyphDy(char32_t codePoint, const Sprite &glyph, int scale) const override;
};

} // namespace cx_eng
