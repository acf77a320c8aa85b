/*
 * Decodes the tile set from a type table (col01.dat) and a planar pixel file (hblk01.dat) into one
 * 8-bit atlas, with one Tile per id holding its type, its atlas position and whether any pixel is
 * drawn. loadTiles reads both files, decodeTiles fills the atlas buffer tile by tile, and a
 * texture is then created from that buffer. setPalette, which needs the atlas, colours it from the
 * hpal files, and drawTile copies a tile's rectangle to the screen.
 */
#include "engine/tile_manager.h"

#include <algorithm>
#include <cstring>

#include <fmt/format.h>

#include "engine/data_file.h"
#include "engine/initialization_failed_exception.h"
#include "engine/palette.h"
#include "engine/system.h"
#include "utils/byte_reader.h"
#include "utils/log.h"

namespace cx_eng {

namespace {

constexpr int kBasePalette = 4;

// Writes the message only for a caller that asked for one.
void fail(std::string *failure, std::string text) {
    if (failure != nullptr) {
        *failure = std::move(text);
    }
}

} // namespace

// Road tiles map to a fixed edge-connection byte; any id not listed returns 0, and 225 and 226 set
// every bit.
unsigned char Tile::getEdgeConnexionsForRoadTile() const {
    switch (id_) {
    case 80:
        return 0xCC;
    case 81:
        return 0x33;
    case 106:
        return 0xB7;
    case 107:
        return 0x7B;
    case 108:
        return 0xDE;
    case 109:
        return 0xED;
    case 110:
        return 0x96;
    case 111:
        return 0xA5;
    case 112:
        return 0x5A;
    case 113:
        return 0x69;
    case 120:
        return 0x82;
    case 121:
        return 0x24;
    case 122:
        return 0x41;
    case 123:
        return 0x18;
    case 225:
    case 226:
        return 0xFF;
    default:
        return 0;
    }
}

// Each subtile row starts with one mask byte per 8-pixel block, followed by four bit-planes at 4 +
// plane * 4; bit 7 is the leftmost pixel. A set mask bit makes the pixel the colour key; otherwise
// the plane bits form its index with plane 0 lowest, so planes 0 to 3 reading 1, 0, 1, 0 give 5.
void unpackBlocks4(const unsigned char *row, unsigned char *pixels) {
    for (int k = 0; k < TileManager::kBlocksPerSubTileRow; ++k) {
        const unsigned char mask = row[k];
        for (int i = 0; i < 8; ++i) {
            const int bit = 7 - i;
            unsigned char &out = pixels[k * 8 + i];
            if ((mask >> bit) & 1) {
                out = TileManager::kTileColorKeyIndex;
                continue;
            }
            out = 0;
            for (int plane = 0; plane < 4; ++plane) {
                out |= static_cast<unsigned char>(((row[4 + plane * 4 + k] >> bit) & 1) << plane);
            }
        }
    }
}

TileManager::TileManager() {
    // Every entry starts opaque black until setPalette loads a palette.
    palette_.fill(CXColor{0, 0, 0, 255});
}

TileManager::~TileManager() = default;

Tile::EType TileManager::toTileType(uint8_t value) {
    // Bytes outside 1..kLastType, including 0, become kNone.
    return (value >= 1 && value <= Tile::kLastType) ? static_cast<Tile::EType>(value) : Tile::kNone;
}

bool TileManager::loadTiles() {
    auto types = loadDataFile("col01.dat");
    if (!types) {
        throw InitializationFailedException("Could not read file col01.dat");
    }
    auto hblk = loadDataFile("hblk01.dat");
    if (!hblk) {
        throw InitializationFailedException("Failed to load tiles data in file hblk01.dat");
    }
    std::vector<uint8_t> atlas;
    std::string failure;
    if (!decodeTiles(*hblk, *types, atlas, &failure)) {
        Log::error(Log::k_FLG_GFX, "TileManager", "loadTiles", failure);
        // A type table shorter than kNumOfTiles is blamed on col01.dat, and any other decoding
        // failure on hblk01.dat, with the details in the log.
        throw InitializationFailedException(types->size() < kNumOfTiles
                                                ? "Could not read file col01.dat"
                                                : "Failed to load tiles data in file hblk01.dat");
    }
    System *system = System::singleton();
    // The texture needs the platform's renderer, so without a System the call returns false
    // instead of throwing.
    if (system == nullptr) {
        return false;
    }
    atlas_ = system->createTexture();
    if (!atlas_) {
        return false;
    }
    return atlas_->create8bitsSurfaceFromData(atlas.data(), kAtlasWidth, kAtlasHeight,
                                              kTileColorKeyIndex);
}

bool TileManager::decodeTiles(std::span<const uint8_t> hblk, std::span<const uint8_t> types,
                              std::vector<uint8_t> &atlas, std::string *failure) {
    // The type table is checked first: a short one is never read past its end.
    if (types.size() < kNumOfTiles) {
        fail(failure,
             fmt::format("col01.dat holds {} bytes, {} expected", types.size(), kNumOfTiles));
        return false;
    }
    if (hblk.size() < static_cast<size_t>(kTileHeaderLength)) {
        fail(failure, fmt::format("hblk01.dat holds {} bytes, less than its {}-byte tile index",
                                  hblk.size(), kTileHeaderLength));
        return false;
    }
    // Unwritten areas, such as empty subtiles, keep the colour key index that is also passed to
    // the texture.
    atlas.assign(static_cast<size_t>(kAtlasWidth) * kAtlasHeight, kTileColorKeyIndex);
    // A damaged file leaves the tiles of the last good load in place.
    auto previous = std::move(tiles_);
    tiles_ = {};
    for (int id = 0; id < kNumOfTiles; ++id) {
        if (!loadTile(id, hblk, types, atlas.data(), failure)) {
            tiles_ = std::move(previous);
            return false;
        }
    }
    return true;
}

bool TileManager::loadTile(int id, std::span<const uint8_t> hblk, std::span<const uint8_t> types,
                           uint8_t *atlas, std::string *failure) {
    std::array<uint8_t, Tile::kTileWidth * Tile::kTileHeight> tile;
    tile.fill(kTileColorKeyIndex);
    cx_utl::ByteReader index(hblk);
    // Each tile's index holds kSubTilePerTile little-endian 32-bit offsets, starting at id *
    // kTileIndexSize.
    index.seek(static_cast<size_t>(id) * kTileIndexSize);
    // Index order: left column top, middle, bottom, then the right column.
    for (int sub = 0; sub < kSubTilePerTile; ++sub) {
        const int32_t offset = index.s32le();
        if (!index.ok()) {
            fail(failure, fmt::format("Tile {} has no index entry in hblk01.dat", id));
            return false;
        }
        // An offset that falls inside the index area marks an empty subtile, which is left as the
        // colour key.
        if (offset < kTileHeaderLength) {
            continue;
        }
        // bytes comes back short when the subtile runs past the end of the file, which the next
        // check catches.
        auto bytes = index.sub(static_cast<size_t>(offset), kSubTileLength).bytes(kSubTileLength);
        if (bytes.size() != static_cast<size_t>(kSubTileLength)) {
            fail(failure, fmt::format("Tile {} subtile {} at offset {} lies outside hblk01.dat "
                                      "({} bytes)",
                                      id, sub, offset, hblk.size()));
            return false;
        }
        // Following the index order above, sub / kSubTilePerHeight picks the column and the
        // remainder picks the row within it.
        const int x0 = (sub / kSubTilePerHeight) * Tile::kSubTileWidth;
        const int y0 = (sub % kSubTilePerHeight) * Tile::kSubTileHeight;
        for (int r = 0; r < Tile::kSubTileHeight; ++r) {
            unpackBlocks4(bytes.data() + r * kSubTileRowLength,
                          tile.data() + (y0 + r) * Tile::kTileWidth + x0);
        }
    }
    if (types.size() <= static_cast<size_t>(id)) {
        fail(failure, fmt::format("Tile {} has no type in col01.dat", id));
        return false;
    }
    copyTilePixelsToBuffer(id, tile.data(), atlas);
    const bool drawn =
        std::any_of(tile.begin(), tile.end(), [](uint8_t p) { return p != kTileColorKeyIndex; });
    // The position uses the same grid as copyTilePixelsToBuffer, so rendering reads back the
    // rectangle written here.
    tiles_[static_cast<size_t>(id)] =
        std::make_unique<Tile>(id, drawn, toTileType(types[static_cast<size_t>(id)]),
                               Point2D{(id % kNumOfTilesPerRow) * Tile::kTileWidth,
                                       (id / kNumOfTilesPerRow) * Tile::kTileHeight});
    return true;
}

// Unlike loadTile, writes the subtile rows bottom-up into a caller's buffer at column x with the
// given stride; an empty offset writes nothing and succeeds, and a subtile past the end of the
// file fails.
bool TileManager::loadSubTile(std::span<const uint8_t> hblk, int32_t offset, int x, int stride,
                              uint8_t *pixels) {
    if (offset < kTileHeaderLength) {
        return true;
    }
    auto bytes = cx_utl::ByteReader(hblk)
                     .sub(static_cast<size_t>(offset), kSubTileLength)
                     .bytes(kSubTileLength);
    if (bytes.size() != static_cast<size_t>(kSubTileLength)) {
        return false;
    }
    for (int r = 0; r < Tile::kSubTileHeight; ++r) {
        unpackBlocks4(bytes.data() + r * kSubTileRowLength,
                      pixels + static_cast<size_t>(Tile::kSubTileHeight - 1 - r) * stride + x);
    }
    return true;
}

void TileManager::copyTilePixelsToBuffer(int id, const uint8_t *tilePixels, uint8_t *atlas) {
    // Tile id sits at column id % kNumOfTilesPerRow and row id / kNumOfTilesPerRow of the atlas
    // grid, and is copied one pixel row at a time.
    const int x = (id % kNumOfTilesPerRow) * Tile::kTileWidth;
    const int y = (id / kNumOfTilesPerRow) * Tile::kTileHeight;
    for (int r = 0; r < Tile::kTileHeight; ++r) {
        std::memcpy(atlas + static_cast<size_t>(y + r) * kAtlasWidth + x,
                    tilePixels + r * Tile::kTileWidth, Tile::kTileWidth);
    }
}

bool TileManager::setPalette(int n) {
    // Without the atlas there is nothing to colour; refuse rather than touch it.
    if (!atlas_) {
        Log::error(Log::k_FLG_GFX, "TileManager", "setPalette",
                   fmt::format("Tiles are not loaded, palette {} cannot be set", n));
        return false;
    }
    // Palettes 1 to 3 take only their first 16 entries from their own file and entries 16 onward
    // from hpal04.dat; any other number uses its own file whole.
    const bool shared = n >= 1 && n <= 3;
    std::vector<uint8_t> base;
    if (shared) {
        auto file = loadDataFile(fmt::format("hpal0{}.dat", kBasePalette));
        if (!file) {
            Log::error(Log::k_FLG_GFX, "TileManager", "setPalette",
                       "Could not read base palette hpal04.dat");
            return false;
        }
        base = std::move(*file);
    }
    const std::string name = fmt::format("hpal0{}.dat", n);
    auto own = loadDataFile(name);
    if (!own) {
        Log::error(Log::k_FLG_GFX, "TileManager", "setPalette",
                   fmt::format("Could not read file {}", name));
        return false;
    }
    // Missions on palettes 1 to 3 differ only in their first 16 colours.
    CXPalette palette = Palette::decode(*own);
    if (shared) {
        for (size_t i = 16; i < palette.size(); ++i) {
            palette[i] = Palette::decodeEntry(base, i);
        }
    }
    // palette_ keeps the new colours even when the texture update below fails.
    palette_ = palette;
    if (!atlas_->setPalette(palette_)) {
        return false;
    }
    // True only when both the palette change and reloading the texture from its surface succeed.
    return atlas_->loadTextureFromSurface();
}

void TileManager::drawTile(const Tile *tile, int x, int y) {
    // A null tile or an unloaded atlas draws nothing.
    if (tile == nullptr || !atlas_) {
        return;
    }
    atlas_->render(tile->atlasPosition(), {x, y}, Tile::kTileWidth, Tile::kTileHeight);
}

} // namespace cx_eng
