#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/cx_color.h"
#include "engine/cx_texture.h"
#include "engine/point2d.h"

namespace cx_eng {

// One of the 256 map tiles: its type from "col01.dat" and its place in the atlas.
class Tile {
  public:
    // The "col01.dat" byte when it lies in 1..16, otherwise kNone.
    enum EType : uint8_t { kNone = 0, kLastType = 16 };

    static constexpr int kTileWidth = 64;
    static constexpr int kTileHeight = 48;
    static constexpr int kSubTileWidth = 32;
    static constexpr int kSubTileHeight = 16;

    Tile(int id, bool drawn, EType type, Point2D atlasPosition)
        : id_(id), drawn_(drawn), type_(type), position_(atlasPosition) {}

    int id() const { return id_; }
    // True when the tile has at least one opaque pixel; only those are drawn.
    bool drawn() const { return drawn_; }
    EType type() const { return type_; }
    Point2D atlasPosition() const { return position_; }

    // High nibble: edges a vehicle may enter through; low nibble: edges it may leave by.
    unsigned char getEdgeConnexionsForRoadTile() const;

  private:
    int id_;
    bool drawn_;
    EType type_;
    Point2D position_;
};

// Decodes one 20-byte tile row (mask, then the planes of values 1, 2, 4, 8) into
// 32 pixels. The caller guarantees 20 readable bytes and 32 writable ones.
void unpackBlocks4(const unsigned char *row, unsigned char *pixels);

// Reads the 256 tiles of "hblk01.dat" and "col01.dat" into one atlas texture
// coloured with a mission palette. Owned by the campaign controller.
class TileManager {
  public:
    static constexpr int kNumOfTiles = 256;
    static constexpr int kSubTilePerWidth = 2;
    static constexpr int kSubTilePerHeight = 3;
    static constexpr int kSubTilePerTile = 6;
    static constexpr int kTileIndexSize = 24;
    static constexpr int kTileHeaderLength = 6144;
    static constexpr int kBlocksPerSubTileRow = 4;
    static constexpr int kSubTileRowLength = 20;
    static constexpr int kNumOfTilesPerRow = 16;
    static constexpr int kNumOfTilesPerCol = 16;
    static constexpr unsigned char kTileColorKeyIndex = 255;
    static constexpr int kIndexTransparentTile = 0;
    static constexpr int kAtlasWidth = kNumOfTilesPerRow * Tile::kTileWidth;        // 1024
    static constexpr int kAtlasHeight = kNumOfTilesPerCol * Tile::kTileHeight;      // 768
    static constexpr int kSubTileLength = Tile::kSubTileHeight * kSubTileRowLength; // 320

    TileManager();
    ~TileManager();
    TileManager(const TileManager &) = delete;
    TileManager &operator=(const TileManager &) = delete;

    // Reads both files and builds the tiles and the atlas surface; throws
    // InitializationFailedException when a file cannot be read or is damaged.
    bool loadTiles();
    // The decoding half of loadTiles: tiles built and the 1024 x 768 atlas pixels
    // filled. False, with the reason in `failure`, when an offset or the type
    // table points outside its file.
    bool decodeTiles(std::span<const uint8_t> hblk, std::span<const uint8_t> types,
                     std::vector<uint8_t> &atlas, std::string *failure = nullptr);
    // Loads palette n ("hpal0n.dat") and rebuilds the atlas texture with it.
    bool setPalette(int n);

    Tile *getTile(unsigned char id) { return tiles_[id].get(); }
    const CXPalette &palette() const { return palette_; }
    void drawTile(const Tile *tile, int x, int y);

    bool loadTile(int id, std::span<const uint8_t> hblk, std::span<const uint8_t> types,
                  uint8_t *atlas, std::string *failure = nullptr);
    // Decodes one subtile, bottom row first, into any buffer; nothing for an
    // empty offset; false when its bytes lie outside the file.
    bool loadSubTile(std::span<const uint8_t> hblk, int32_t offset, int x, int stride,
                     uint8_t *pixels);
    void copyTilePixelsToBuffer(int id, const uint8_t *tilePixels, uint8_t *atlas);
    static Tile::EType toTileType(uint8_t value);

  private:
    std::array<std::unique_ptr<Tile>, kNumOfTiles> tiles_;
    std::unique_ptr<CXTexture> atlas_;
    CXPalette palette_;
};

} // namespace cx_eng
