#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// Sizes and names of the data-set files that the checks of a data-set folder
// rely on. Multi-byte fields are little-endian.
namespace cx_utl::data_set {

// "hblk01.dat": an index of 32-bit subtile offsets, then the subtiles.
// Offsets below the index mark empty subtiles.
constexpr size_t kTileIndexEntries = 1536;
constexpr size_t kTileIndexSize = kTileIndexEntries * 4;
constexpr size_t kSubTileSize = 320;

// "col01.dat": one type byte for each of the 256 tiles.
constexpr size_t kTileTypesSize = 256;

// "hpal0{n}.dat": 256 entries of red, green and blue.
constexpr size_t kPaletteSize = 768;

// Sprite tables (".tab"): a 32-bit data offset, then width and height in
// bytes. A sprite takes height * ((width + 7) / 8) blocks of 5 bytes.
constexpr size_t kSpriteEntrySize = 6;
constexpr size_t kSpriteBlockSize = 5;

// Animation tables: "hele-0.ani" elements, "hfra-0.ani" frames, "hsta-0.ani"
// the first frame of each animation.
constexpr size_t kAnimElementSize = 10;
constexpr size_t kAnimElementNextOffset = 8;
constexpr size_t kAnimFrameSize = 8;
constexpr size_t kAnimFrameNextOffset = 6;
constexpr size_t kAnimStateSize = 2;

// Mission level files ("game*.dat"); the larger layout names its map.
constexpr size_t kLevelFileMinSize = 34816;
constexpr size_t kLevelFileWithMapRefSize = 114060;
constexpr size_t kLevelMapRefOffset = 113960;

// Map files ("map*.dat"): width, depth and height in tiles, then a 32-bit
// column offset for each of width * depth columns.
constexpr size_t kMapHeaderSize = 12;
constexpr size_t kMapColumnEntrySize = 4;
constexpr uint32_t kMapMaxWidth = 512;
constexpr uint32_t kMapMaxDepth = 512;
constexpr uint32_t kMapMaxHeight = 128;

// Level and map files, by their lower-case names.
inline bool isLevelFileName(std::string_view lower) {
    return lower.size() > 7 && lower.starts_with("game") && lower.ends_with(".dat");
}
inline bool isMapFileName(std::string_view lower) {
    return lower.size() > 6 && lower.starts_with("map") && lower.ends_with(".dat");
}

} // namespace cx_utl::data_set
