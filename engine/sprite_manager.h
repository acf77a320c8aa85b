#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "engine/cx_color.h"
#include "engine/cx_texture.h"
#include "engine/point2d.h"
#include "engine/sprite.h"

namespace cx_eng {

// One sprite bank (".tab" + ".dat"): every sprite decoded and packed into one
// square 8-bit atlas texture, so that drawing a sprite is one rectangle copy.
class SpriteManager {
  public:
    static constexpr unsigned long kMenuSpritesTextureWidth = 512;

    SpriteManager(bool rle, unsigned long side);
    virtual ~SpriteManager();
    SpriteManager(const SpriteManager &) = delete;
    SpriteManager &operator=(const SpriteManager &) = delete;

    void clear();

    // Loads a bank by file names; throws InitializationFailedException.
    void loadSprites(const std::string &tabName, const std::string &datName,
                     const CXPalette &palette);
    // Builds the sprites and the atlas texture from the two files' bytes.
    bool loadSprites(std::span<const uint8_t> tab, std::span<const uint8_t> dat,
                     const CXPalette &palette);
    // The decoding half of loadSprites: sprites placed and the side x side atlas
    // pixels filled (255 outside the sprites), no texture. False when an entry
    // points outside the data.
    bool buildAtlas(std::span<const uint8_t> tab, std::span<const uint8_t> dat,
                    std::vector<uint8_t> &atlasPixels);

    // The table's entries in placing order: tallest first, then narrowest.
    void readAndSortTabEntries(std::span<const uint8_t> tab,
                               std::vector<SpriteTabEntry> &entries) const;
    // Places one sprite and decodes it into its atlas rectangle; false when its
    // data lies outside `dat`.
    bool readSpriteDataAndCopyToBuffer(std::span<const uint8_t> dat, const SpriteTabEntry &entry,
                                       std::vector<SpriteInsert> &inserts, uint8_t *atlasPixels,
                                       Sprite &sprite) const;
    void getInsertPoint(Sprite &sprite, std::vector<SpriteInsert> &inserts) const;

    bool setPalette(const CXPalette &palette);

    // Sprite n, or null (with an error) when there is no such sprite.
    Sprite *sprite(int n);
    bool drawSprite(int n, int x, int y, bool flipped = false, bool doubled = false);
    bool drawTexture(Point2D src, Point2D dst, int w, int h);

    int spritesCount() const { return count_; }
    bool isRle() const { return rle_; }
    unsigned long side() const { return side_; }
    CXTexture *texture() const { return atlas_.get(); }

  private:
    // Places and decodes every sprite into the side x side atlas, writing only
    // the sprites' rectangles.
    bool decodeAtlas(std::span<const uint8_t> tab, std::span<const uint8_t> dat,
                     uint8_t *atlasPixels);

    std::vector<Sprite> sprites_;
    int count_ = 0;
    // Sprite numbers already reported missing from this bank.
    std::set<int> reportedMissing_;
    bool rle_;
    unsigned long side_;
    std::unique_ptr<CXTexture> atlas_;
};

// Writes the engine's own weapon pictures into a menu bank (run-length) or a
// game bank (planar), growing the buffers it changes.
void patchWeaponSprites(bool rle, std::vector<uint8_t> &tab, std::vector<uint8_t> &dat);

} // namespace cx_eng
