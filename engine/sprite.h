#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace cx_eng {

// One entry of a sprite bank's ".tab" file as the loader holds it.
struct SpriteTabEntry {
    int index = 0;
    uint32_t offset = 0;
    int width = 0;
    int height = 0;
};

// The rectangle of a sprite already placed in a bank's atlas.
struct SpriteInsert {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// Decodes one planar block (mask, then the planes of values 1, 2, 4 and 8) into
// 8 pixels. The caller guarantees 5 readable bytes and 8 writable ones.
void unpackBlocks1(const unsigned char *block, unsigned char *pixels);
void unpackBlocks1b(const unsigned char *block, unsigned char *pixels);

// A picture of a sprite bank. Sprites held by a SpriteManager keep no pixels of
// their own (those are in the atlas); the standalone loaders fill them.
class Sprite {
  public:
    static constexpr int kPixelPerBlock = 8;
    static constexpr int kBlockLength = 5;
    static constexpr int kTabEntrySize = 6;
    static constexpr uint8_t kTransparentIndex = 255;

    // Menu-bank sprites that widgets and screens draw (D dark, L light).
    static constexpr int MSPR_SELECT_1 = 1;
    static constexpr int MSPR_SELECT_2 = 2;
    static constexpr int MSPR_SELECT_3 = 3;
    static constexpr int MSPR_SELECT_4 = 4;
    static constexpr int MSPR_LEFT_ARROW_D = 5;
    static constexpr int MSPR_RIGHT_ARROW_D = 6;
    static constexpr int MSPR_BULLET_D = 7;
    static constexpr int MSPR_LEFT_ARROW_L = 8;
    static constexpr int MSPR_RIGHT_ARROW_L = 9;
    static constexpr int MSPR_BULLET_L = 10;
    static constexpr int MSPR_TAX_DECR = 11;
    static constexpr int MSPR_TAX_INCR = 12;
    static constexpr int MSPR_RIGHT_ARROW2_L = 79;
    static constexpr int MSPR_LEFT_ARROW2_L = 80;
    static constexpr int MSPR_RIGHT_ARROW2_D = 81;
    static constexpr int MSPR_LEFT_ARROW2_D = 82;

    Sprite() = default;
    explicit Sprite(const SpriteTabEntry &entry);
    virtual ~Sprite();
    Sprite(const Sprite &) = delete;
    Sprite &operator=(const Sprite &) = delete;
    Sprite(Sprite &&) = default;
    Sprite &operator=(Sprite &&) = default;

    // The smallest multiple of 8 not below `width`.
    static int ceil8(int width) { return width <= 0 ? 0 : (width + 7) / 8 * 8; }

    // Decodes the pixels of `entry` from the bank data: height rows of stride
    // bytes, 255 where nothing is drawn. Empty for a zero size. False, with
    // `pixels` empty, when the encoded data runs outside `dat`.
    static bool loadSprite(std::span<const uint8_t> dat, const SpriteTabEntry &entry, bool rle,
                           std::vector<uint8_t> &pixels);
    // The same rows written straight to `out`, each `pitch` bytes after the
    // one before (a sprite's rectangle in an atlas); every byte of the
    // rectangle is written. Nothing for a zero size. False when the encoded
    // data runs outside `dat`, the rectangle then holding part of the sprite.
    static bool decodeInto(std::span<const uint8_t> dat, const SpriteTabEntry &entry, bool rle,
                           uint8_t *out, size_t pitch);

    // Loads sprite `index` of a bank into this sprite's own pixels.
    bool loadSprite(std::span<const uint8_t> tab, std::span<const uint8_t> dat, int index,
                    bool rle);
    // Reads an 8-bit PNG into the own pixels (width and stride the image's width).
    bool loadSpriteFromPNG(const char *path);
    // The own pixels as rows of exactly width bytes.
    void data(uint8_t *out) const;
    const std::vector<uint8_t> &pixels() const { return pixels_; }

    // Copies rows of stride bytes to the sprite's atlas position when they fit.
    void copyToBuffer(const uint8_t *pixels, uint8_t *atlas, int atlasWidth, int atlasHeight) const;

    int id() const { return id_; }
    int width() const { return width_; }
    int height() const { return height_; }
    int stride() const { return stride_; }
    int x() const { return x_; }
    int y() const { return y_; }
    void setPosition(int x, int y) {
        x_ = x;
        y_ = y;
    }

  private:
    int id_ = 0;
    int width_ = 0;
    int height_ = 0;
    int stride_ = 0;
    int x_ = 0;
    int y_ = 0;
    std::vector<uint8_t> pixels_;
};

} // namespace cx_eng
