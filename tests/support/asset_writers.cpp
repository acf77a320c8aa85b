/*
 * Builds synthetic data files in memory for tests: tile sheets, tile types, palettes, planar or
 * run-length sprite banks, fonts drawn from built-in letter shapes, animation tables, logos,
 * country sprites, and an RNC-packed copy of any bytes. Pictures are the shared input: pattern and
 * crop create them, the encoders turn them into byte layouts, and ByteWriter collects the output.
 * SpriteBankWriter keeps its entries and data in step, so each entry's offset marks where its
 * encoded bytes begin. ScopedDataSetFolder points the file layer at a folder and restores the
 * saved folders when destroyed. The write helpers at the end put particular files into a folder.
 */
#include "support/asset_writers.h"

#include <algorithm>
#include <iterator>
#include <stdexcept>
#include <string_view>

#include "support/byte_writer.h"
#include "utils/rnc.h"

namespace fs = std::filesystem;

namespace cx_test {

namespace {

constexpr int kTileWidth = 64;
constexpr int kTileHeight = 48;
// A 64 x 48 tile splits into two columns and three rows of 32 x 16 sub-tiles.
constexpr int kSubTileWidth = 32;
constexpr int kSubTileHeight = 16;
// 256 ids times 6 sub-tiles times a 4-byte offset gives 6144 bytes, the size of the index that
// comes before the tile data.
constexpr int kTileIndexSize = 6144;
constexpr int kLogoSide = 32;

} // namespace

// The colour at (x, y) is (x*a + y*b + c) % modulo, so modulo must be positive. With holeEvery
// above 0, every holeEvery-th pixel in row-major order is clear; for example, holeEvery 3 clears n
// = 2, 5, 8.
Picture Picture::pattern(int w, int h, int a, int b, int c, int modulo, int holeEvery) {
    Picture p(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const int n = y * w + x;
            // n counts pixels across rows, so holes run diagonally when the width is not a
            // multiple of holeEvery.
            const bool hole = holeEvery > 0 && n % holeEvery == holeEvery - 1;
            p.set(x, y, hole ? kClear : static_cast<uint8_t>((x * a + y * b + c) % modulo));
        }
    }
    return p;
}

// pixels is row-major with stride bytes per row. Nothing is bounds-checked, so the rectangle must
// lie inside the source.
Picture Picture::crop(const std::vector<uint8_t> &pixels, int stride, int x, int y, int w, int h) {
    Picture p(w, h);
    for (int r = 0; r < h; ++r) {
        for (int c = 0; c < w; ++c) {
            p.set(c, r, pixels[static_cast<size_t>(y + r) * stride + x + c]);
        }
    }
    return p;
}

// --- Tiles ---

std::array<uint8_t, 20> encodeTileRow(const uint8_t *pixels32) {
    // Packs 32 pixels into 20 bytes. Bytes 0-3 are a mask with a bit set for each clear pixel,
    // then come four 4-byte bit planes, plane 0 first; the high bit of each byte is the leftmost
    // pixel. Only a colour's low four bits are stored. For example, pixel 5 with colour 6 sets bit
    // 0x04 in bytes 8 and 12.
    std::array<uint8_t, 20> row = {};
    for (int i = 0; i < 32; ++i) {
        const int k = i / 8;
        const auto bit = static_cast<uint8_t>(0x80 >> (i % 8));
        if (pixels32[i] == kClear) {
            row[k] |= bit;
            continue;
        }
        for (int plane = 0; plane < 4; ++plane) {
            if ((pixels32[i] >> plane) & 1) {
                row[4 + plane * 4 + k] |= bit;
            }
        }
    }
    return row;
}

// The index holds six u32 offsets for each of the 256 ids. A missing tile or an all-clear sub-tile
// gets offset 0. Each stored sub-tile is 16 rows of 20 bytes, or 320 bytes, so the first two
// stored sub-tiles get offsets 6144 and 6464.
std::vector<uint8_t> tilesFile(const std::map<int, Picture> &tiles) {
    ByteWriter index;
    ByteWriter data;
    // Ids in tiles outside 0-255 are never visited, so they are silently dropped.
    for (int id = 0; id < 256; ++id) {
        auto it = tiles.find(id);
        for (int sub = 0; sub < 6; ++sub) {
            if (it == tiles.end()) {
                index.u32le(0);
                continue;
            }
            const Picture &tile = it->second;
            if (tile.width != kTileWidth || tile.height != kTileHeight) {
                throw std::invalid_argument("tiles are 64 x 48");
            }
            // Sub-tiles run down each column: 0-2 are the left column from top to bottom, and 3-5
            // are the right column.
            const int x0 = (sub / 3) * kSubTileWidth;
            const int y0 = (sub % 3) * kSubTileHeight;
            Picture part =
                Picture::crop(tile.pixels, kTileWidth, x0, y0, kSubTileWidth, kSubTileHeight);
            // An all-clear sub-tile gets offset 0 and takes no space in the data.
            if (std::all_of(part.pixels.begin(), part.pixels.end(),
                            [](uint8_t p) { return p == kClear; })) {
                index.u32le(0);
                continue;
            }
            index.u32le(static_cast<uint32_t>(kTileIndexSize + data.size()));
            for (int r = 0; r < kSubTileHeight; ++r) {
                data.bytes(encodeTileRow(part.pixels.data() + r * kSubTileWidth));
            }
        }
    }
    // The data goes after all 1536 index entries, which is why each offset starts from 6144.
    index.bytes(data.data());
    return index.take();
}

// The output is always exactly size bytes, with 0 for any id without a type. A negative id cast to
// size_t is huge, so it is skipped along with ids at or past size.
std::vector<uint8_t> tileTypesFile(const std::map<int, uint8_t> &types, size_t size) {
    std::vector<uint8_t> bytes(size, 0);
    for (const auto &[id, type] : types) {
        if (static_cast<size_t>(id) < size) {
            bytes[static_cast<size_t>(id)] = type;
        }
    }
    return bytes;
}

// --- Palettes ---

std::vector<uint8_t> paletteFile(const std::vector<Rgb6> &entries) {
    // Writes three bytes per entry in r, g, b order, with no header or padding.
    ByteWriter w;
    for (const Rgb6 &e : entries) {
        w.u8(e.r).u8(e.g).u8(e.b);
    }
    return w.take();
}

// % 64 keeps every channel in 0-63, and seed shifts only green and blue. For example, i = 5 with
// seed 1 gives r 5, g (1 + 7) % 64 = 8, and b (58 + 1) % 64 = 59.
std::vector<Rgb6> patternPalette(int seed) {
    std::vector<Rgb6> entries(256);
    for (int i = 0; i < 256; ++i) {
        entries[static_cast<size_t>(i)] = {static_cast<uint8_t>(i % 64),
                                           static_cast<uint8_t>((i / 4 + seed * 7) % 64),
                                           static_cast<uint8_t>((63 - i % 64 + seed) % 64)};
    }
    return entries;
}

// --- Sprites ---

std::vector<uint8_t> encodePlanarSprite(const Picture &picture) {
    // Each row is split into 8-pixel blocks of five bytes: a mask byte with a bit set per clear
    // pixel, then four plane bytes. Pixels past the width count as clear, so a 10-wide picture has
    // two blocks per row, and the second block masks 6 padding pixels.
    ByteWriter w;
    const int blocks = (picture.width + 7) / 8;
    for (int y = 0; y < picture.height; ++y) {
        for (int b = 0; b < blocks; ++b) {
            uint8_t block[5] = {};
            for (int i = 0; i < 8; ++i) {
                const int x = b * 8 + i;
                const auto bit = static_cast<uint8_t>(0x80 >> i);
                const uint8_t p = x < picture.width ? picture.at(x, y) : kClear;
                if (p == kClear) {
                    block[0] |= bit;
                    continue;
                }
                for (int plane = 0; plane < 4; ++plane) {
                    if ((p >> plane) & 1) {
                        block[1 + plane] |= bit;
                    }
                }
            }
            w.bytes(block);
        }
    }
    return w.take();
}

// Each row is a series of runs followed by a 0 byte. A clear run of n (1-128) is written as the
// byte -n. An opaque run of n (1-127) is written as n followed by its n colours. The caps keep the
// two kinds apart by the byte's high bit. For example, the row clear, clear, 7, 9, clear encodes
// as FE 02 07 09 00.
std::vector<uint8_t> encodeRunLengthSprite(const Picture &picture) {
    ByteWriter w;
    for (int y = 0; y < picture.height; ++y) {
        int x = 0;
        while (x < picture.width) {
            int n = 0;
            if (picture.at(x, y) == kClear) {
                while (x + n < picture.width && n < 128 && picture.at(x + n, y) == kClear) {
                    ++n;
                }
                if (x + n == picture.width) {
                    break; // the rest of the row stays clear
                }
                // This byte can never be 0, since n is at least 1 when the first pixel is clear,
                // so it cannot be mistaken for the row end.
                w.u8(static_cast<uint8_t>(-n));
            } else {
                while (x + n < picture.width && n < 127 && picture.at(x + n, y) != kClear) {
                    ++n;
                }
                w.u8(static_cast<uint8_t>(n));
                for (int i = 0; i < n; ++i) {
                    w.u8(picture.at(x + i, y));
                }
            }
            x += n;
        }
        w.u8(0);
    }
    return w.take();
}

int SpriteBankWriter::add(const Picture &picture) {
    const int index = static_cast<int>(entries_.size());
    set(index, picture);
    return index;
}

void SpriteBankWriter::set(int index, const Picture &picture) {
    // The offset is the size of dat before appending, so it points at this sprite's first byte.
    // Width and height are narrowed to one byte each, so sizes above 255 wrap. Setting an index
    // again appends new bytes, and the old ones stay in dat unreferenced.
    const auto bytes = rle_ ? encodeRunLengthSprite(picture) : encodePlanarSprite(picture);
    setEntry(index, static_cast<uint32_t>(dat_.size()), static_cast<uint8_t>(picture.width),
             static_cast<uint8_t>(picture.height));
    dat_.insert(dat_.end(), bytes.begin(), bytes.end());
}

void SpriteBankWriter::setEntry(int index, uint32_t offset, uint8_t width, uint8_t height) {
    // Any entries skipped over are filled with zero offset, width and height.
    if (entries_.size() <= static_cast<size_t>(index)) {
        entries_.resize(static_cast<size_t>(index) + 1, SpriteEntry{0, 0, 0});
    }
    entries_[static_cast<size_t>(index)] = {offset, width, height};
}

void SpriteBankWriter::write(const fs::path &folder, const std::string &base) const {
    writeBytes(folder / (base + ".tab"), tab());
    writeBytes(folder / (base + ".dat"), dat());
}

// --- Fonts ---

Picture glyphPicture(int code, int width, int height) {
    // Colours above 15 as in the menu banks; one hole so transparency shows.
    return Picture::pattern(width, height, 3, 5, code, 200, width * height / 2 + 1);
}

// This bank always uses run-length encoding. Each glyph goes to index code + offset, so with
// offset -32, code 0x21 lands at index 1 and index 0 stays an empty entry.
SpriteBankWriter fontBank(const std::map<int, Picture> &glyphsByCode, int offset) {
    SpriteBankWriter bank(true);
    for (const auto &[code, picture] : glyphsByCode) {
        bank.set(code + offset, picture);
    }
    return bank;
}

// --- Letter-like pictures ---

namespace {

constexpr int kShapeWidth = 5;

// "!" .. "`", one shape a line, rows separated by "|".
constexpr const char *kShapes[] = {
    "..#..|..#..|..#..|..#..|..#..|.....|..#..", // !
    ".#.#.|.#.#.|.....|.....|.....|.....|.....", // "
    ".#.#.|.#.#.|#####|.#.#.|#####|.#.#.|.#.#.", // #
    "..#..|.####|#.#..|.###.|..#.#|####.|..#..", // $
    "##...|##..#|...#.|..#..|.#...|#..##|...##", // %
    ".##..|#..#.|#.#..|.#...|#.#.#|#..#.|.##.#", // &
    "..#..|..#..|.#...|.....|.....|.....|.....", // '
    "...#.|..#..|.#...|.#...|.#...|..#..|...#.", // (
    ".#...|..#..|...#.|...#.|...#.|..#..|.#...", // )
    ".....|..#..|#.#.#|.###.|#.#.#|..#..|.....", // *
    ".....|..#..|..#..|#####|..#..|..#..|.....", // +
    ".....|.....|.....|.....|.##..|..#..|.#...", // ,
    ".....|.....|.....|#####|.....|.....|.....", // -
    ".....|.....|.....|.....|.....|.##..|.##..", // .
    ".....|....#|...#.|..#..|.#...|#....|.....", // /
    ".###.|#...#|#..##|#.#.#|##..#|#...#|.###.", // 0
    "..#..|.##..|..#..|..#..|..#..|..#..|.###.", // 1
    ".###.|#...#|....#|...#.|..#..|.#...|#####", // 2
    "#####|...#.|..#..|...#.|....#|#...#|.###.", // 3
    "...#.|..##.|.#.#.|#..#.|#####|...#.|...#.", // 4
    "#####|#....|####.|....#|....#|#...#|.###.", // 5
    "..##.|.#...|#....|####.|#...#|#...#|.###.", // 6
    "#####|....#|...#.|..#..|.#...|.#...|.#...", // 7
    ".###.|#...#|#...#|.###.|#...#|#...#|.###.", // 8
    ".###.|#...#|#...#|.####|....#|...#.|.##..", // 9
    ".....|.##..|.##..|.....|.##..|.##..|.....", // :
    ".....|.##..|.##..|.....|.##..|..#..|.#...", // ;
    "...#.|..#..|.#...|#....|.#...|..#..|...#.", // <
    ".....|.....|#####|.....|#####|.....|.....", // =
    ".#...|..#..|...#.|....#|...#.|..#..|.#...", // >
    ".###.|#...#|....#|...#.|..#..|.....|..#..", // ?
    ".###.|#...#|....#|.##.#|#.#.#|#.#.#|.###.", // @
    ".###.|#...#|#...#|#####|#...#|#...#|#...#", // A
    "####.|#...#|#...#|####.|#...#|#...#|####.", // B
    ".###.|#...#|#....|#....|#....|#...#|.###.", // C
    "###..|#..#.|#...#|#...#|#...#|#..#.|###..", // D
    "#####|#....|#....|####.|#....|#....|#####", // E
    "#####|#....|#....|####.|#....|#....|#....", // F
    ".###.|#...#|#....|#.###|#...#|#...#|.####", // G
    "#...#|#...#|#...#|#####|#...#|#...#|#...#", // H
    ".###.|..#..|..#..|..#..|..#..|..#..|.###.", // I
    "..###|...#.|...#.|...#.|...#.|#..#.|.##..", // J
    "#...#|#..#.|#.#..|##...|#.#..|#..#.|#...#", // K
    "#....|#....|#....|#....|#....|#....|#####", // L
    "#...#|##.##|#.#.#|#.#.#|#...#|#...#|#...#", // M
    "#...#|#...#|##..#|#.#.#|#..##|#...#|#...#", // N
    ".###.|#...#|#...#|#...#|#...#|#...#|.###.", // O
    "####.|#...#|#...#|####.|#....|#....|#....", // P
    ".###.|#...#|#...#|#...#|#.#.#|#..#.|.##.#", // Q
    "####.|#...#|#...#|####.|#.#..|#..#.|#...#", // R
    ".####|#....|#....|.###.|....#|....#|####.", // S
    "#####|..#..|..#..|..#..|..#..|..#..|..#..", // T
    "#...#|#...#|#...#|#...#|#...#|#...#|.###.", // U
    "#...#|#...#|#...#|#...#|#...#|.#.#.|..#..", // V
    "#...#|#...#|#...#|#.#.#|#.#.#|#.#.#|.#.#.", // W
    "#...#|#...#|.#.#.|..#..|.#.#.|#...#|#...#", // X
    "#...#|#...#|.#.#.|..#..|..#..|..#..|..#..", // Y
    "#####|....#|...#.|..#..|.#...|#....|#####", // Z
    ".###.|.#...|.#...|.#...|.#...|.#...|.###.", // [
    ".....|#....|.#...|..#..|...#.|....#|.....", // backslash
    ".###.|...#.|...#.|...#.|...#.|...#.|.###.", // ]
    "..#..|.#.#.|#...#|.....|.....|.....|.....", // ^
    ".....|.....|.....|.....|.....|.....|#####", // _
    ".#...|..#..|...#.|.....|.....|.....|.....", // `
};
// There is one shape per code from 0x21 to 0x60, 64 in all, so code - 0x21 indexes this table
// directly.
static_assert(std::size(kShapes) == 0x60 - 0x21 + 1);

// The menu fonts' letters: 3 x 5, as small as the screens' rows of text
// need them ("!" .. "`", one shape a line).
constexpr int kSmallShapeWidth = 3;
constexpr int kSmallShapeHeight = 5;
constexpr const char *kSmallShapes[] = {
    ".#.|.#.|.#.|...|.#.", // !
    "#.#|#.#|...|...|...", // "
    "#.#|###|#.#|###|#.#", // #
    ".##|##.|.#.|.##|##.", // $
    "#.#|..#|.#.|#..|#.#", // %
    ".#.|#.#|.#.|#.#|.##", // &
    ".#.|.#.|...|...|...", // '
    "..#|.#.|.#.|.#.|..#", // (
    "#..|.#.|.#.|.#.|#..", // )
    "...|#.#|.#.|#.#|...", // *
    "...|.#.|###|.#.|...", // +
    "...|...|...|.#.|#..", // ,
    "...|...|###|...|...", // -
    "...|...|...|...|.#.", // .
    "..#|..#|.#.|#..|#..", // /
    "###|#.#|#.#|#.#|###", // 0
    ".#.|##.|.#.|.#.|###", // 1
    "##.|..#|.#.|#..|###", // 2
    "##.|..#|.#.|..#|##.", // 3
    "#.#|#.#|###|..#|..#", // 4
    "###|#..|##.|..#|##.", // 5
    ".##|#..|###|#.#|###", // 6
    "###|..#|.#.|.#.|.#.", // 7
    "###|#.#|###|#.#|###", // 8
    "###|#.#|###|..#|##.", // 9
    "...|.#.|...|.#.|...", // :
    "...|.#.|...|.#.|#..", // ;
    "..#|.#.|#..|.#.|..#", // <
    "...|###|...|###|...", // =
    "#..|.#.|..#|.#.|#..", // >
    "##.|..#|.#.|...|.#.", // ?
    ".#.|#.#|###|#..|.##", // @
    ".#.|#.#|###|#.#|#.#", // A
    "##.|#.#|##.|#.#|##.", // B
    ".##|#..|#..|#..|.##", // C
    "##.|#.#|#.#|#.#|##.", // D
    "###|#..|##.|#..|###", // E
    "###|#..|##.|#..|#..", // F
    ".##|#..|#.#|#.#|.##", // G
    "#.#|#.#|###|#.#|#.#", // H
    "###|.#.|.#.|.#.|###", // I
    "..#|..#|..#|#.#|.#.", // J
    "#.#|#.#|##.|#.#|#.#", // K
    "#..|#..|#..|#..|###", // L
    "#.#|###|###|#.#|#.#", // M
    "##.|#.#|#.#|#.#|#.#", // N
    ".#.|#.#|#.#|#.#|.#.", // O
    "##.|#.#|##.|#..|#..", // P
    ".#.|#.#|#.#|##.|.##", // Q
    "##.|#.#|##.|#.#|#.#", // R
    ".##|#..|.#.|..#|##.", // S
    "###|.#.|.#.|.#.|.#.", // T
    "#.#|#.#|#.#|#.#|###", // U
    "#.#|#.#|#.#|#.#|.#.", // V
    "#.#|#.#|###|###|#.#", // W
    "#.#|#.#|.#.|#.#|#.#", // X
    "#.#|#.#|.#.|.#.|.#.", // Y
    "###|..#|.#.|#..|###", // Z
    "##.|#..|#..|#..|##.", // [
    "#..|#..|.#.|..#|..#", // backslash
    ".##|..#|..#|..#|.##", // ]
    ".#.|#.#|...|...|...", // ^
    "...|...|...|...|###", // _
    "#..|.#.|...|...|...", // `
};
static_assert(std::size(kSmallShapes) == 0x60 - 0x21 + 1);

// The letter under the mark of each code from 0x80 to 0xa8.
constexpr std::string_view kAccentedBases = "CUEAAAACEEEIIIAAEAAOOOUUYOUCLYPFAIOUNNAO?";
// 41 entries, one for each code from 0x80 to 0xa8. Each base letter is looked up again in the
// shape tables, so it must lie in 0x21-0x60 or it gets the fallback box.
static_assert(kAccentedBases.size() == 0xa8 - 0x80 + 1);

// The loop uses <= so that an empty shape, or one ending in a bar, still yields a final empty row.
// "ab|cd" gives two rows, and "ab|" gives "ab" and "".
std::vector<std::string> splitRows(std::string_view shape) {
    std::vector<std::string> rows;
    size_t start = 0;
    while (start <= shape.size()) {
        size_t bar = shape.find('|', start);
        if (bar == std::string_view::npos) {
            bar = shape.size();
        }
        rows.emplace_back(shape.substr(start, bar - start));
        start = bar + 1;
    }
    return rows;
}

// Paints a letter's '#' cells at the scale given, its shadow one pixel
// down and right beneath it unless the shadow is clear.
void paintShape(Picture &p, const std::vector<std::string> &rows, int scale, uint8_t ink,
                uint8_t shadow) {
    // Each '#' cell becomes a scale x scale square, with i running over it row by row. For
    // example, at scale 2 the cell at column 1, row 0 fills x 2-3 and y 0-1.
    auto paint = [&](int dx, int dy, uint8_t colour) {
        for (size_t r = 0; r < rows.size(); ++r) {
            for (size_t c = 0; c < rows[r].size(); ++c) {
                if (rows[r][c] != '#') {
                    continue;
                }
                for (int i = 0; i < scale * scale; ++i) {
                    p.set(static_cast<int>(c) * scale + i % scale + dx,
                          static_cast<int>(r) * scale + i / scale + dy, colour);
                }
            }
        }
    };
    // The shadow is painted first, so the ink painted over it wins wherever they overlap.
    if (shadow != kClear) {
        paint(1, 1, shadow);
    }
    paint(0, 0, ink);
}

} // namespace

// Codes 0x21-0x60 use the 5 x 7 shapes. Codes 0x80-0xa8 get a mark row, a clear row and then the
// base letter, nine rows in all. Any other code gets a 5 x 7 box.
std::vector<std::string> letterShape(int code) {
    if (code >= 0x21 && code <= 0x60) {
        return splitRows(kShapes[code - 0x21]);
    }
    if (code >= 0x80 && code <= 0xa8) {
        // Acute, grave or diaeresis by code, a clear row, then the letter.
        static constexpr const char *kMarks[] = {"...#.", ".#...", ".#.#."};
        // code % 3 picks the mark: 0x80 is 128, and 128 % 3 = 2, so it takes the third mark.
        std::vector<std::string> rows = {kMarks[code % 3], "....."};
        for (std::string &row : letterShape(kAccentedBases[static_cast<size_t>(code - 0x80)])) {
            rows.push_back(std::move(row));
        }
        return rows;
    }
    return splitRows("#####|#...#|#...#|#...#|#...#|#...#|#####");
}

std::vector<std::string> menuLetterShape(int code) {
    if (code >= 0x21 && code <= 0x60) {
        return splitRows(kSmallShapes[code - 0x21]);
    }
    if (code >= 0x80 && code <= 0xa8) {
        // The mark takes the letter's second row, so every letter keeps the
        // height of the others.
        static constexpr const char *kMarks[] = {"..#", "#..", "#.#"};
        std::vector<std::string> rows =
            menuLetterShape(kAccentedBases[static_cast<size_t>(code - 0x80)]);
        // Base rows r0-r4 become mark, r0, r2, r3, r4, so every menu letter stays five rows tall.
        rows.erase(rows.begin() + 1);
        rows.insert(rows.begin(), kMarks[code % 3]);
        return rows;
    }
    return splitRows("###|#.#|#.#|#.#|###");
}

// At scale 2 with a shadow, the picture is (3 + 1) * 2 + 1 = 9 wide and (5 + 2) * 2 + 1 = 15 tall.
Picture menuGlyph(int code, int scale, uint8_t ink, uint8_t shadow) {
    const std::vector<std::string> rows = menuLetterShape(code);
    const int extra = shadow == kClear ? 0 : 1;
    // A clear column after the letter (its shadow's, with one) and the
    // column the next glyph overlaps; two clear rows of scale below.
    Picture p((kSmallShapeWidth + 1) * scale + 1, (kSmallShapeHeight + 2) * scale + extra);
    paintShape(p, rows, scale, ink, shadow);
    return p;
}

// The width is that of the longest row. Characters missing from colours, and cells past the end of
// a short row, keep whatever the Picture constructor filled them with.
Picture pictureFromRows(const std::vector<std::string> &rows,
                        const std::map<char, uint8_t> &colours) {
    size_t width = 0;
    for (const std::string &row : rows) {
        width = std::max(width, row.size());
    }
    Picture p(static_cast<int>(width), static_cast<int>(rows.size()));
    for (size_t y = 0; y < rows.size(); ++y) {
        for (size_t x = 0; x < rows[y].size(); ++x) {
            auto it = colours.find(rows[y][x]);
            if (it != colours.end()) {
                p.set(static_cast<int>(x), static_cast<int>(y), it->second);
            }
        }
    }
    return p;
}

Picture letterGlyph(int code, int scale, uint8_t ink, uint8_t shadow) {
    const std::vector<std::string> rows = letterShape(code);
    const int extra = shadow == kClear ? 0 : 1;
    // For example, an accented letter at scale 1 with no shadow is 7 x 9.
    Picture p((kShapeWidth + 1) * scale + 1 + extra, static_cast<int>(rows.size()) * scale + extra);
    paintShape(p, rows, scale, ink, shadow);
    return p;
}

// --- Animation tables ---

int AnimationTablesWriter::element(int sprite, int16_t x, int16_t y, bool flipped, uint16_t next) {
    // Each element is 10 bytes: u16 sprite * 6, s16 x, s16 y, u16 flags (0x0100 when flipped),
    // then u16 next. The return value is the new element's index.
    ByteWriter w;
    w.u16le(static_cast<uint16_t>(sprite * 6)).s16le(x).s16le(y).u16le(flipped ? 0x0100 : 0);
    w.u16le(next);
    elements_.insert(elements_.end(), w.data().begin(), w.data().end());
    return static_cast<int>(elements_.size() / 10 - 1);
}

int AnimationTablesWriter::frame(uint16_t firstElement, uint8_t width, uint8_t height,
                                 uint16_t flags, uint16_t next) {
    ByteWriter w;
    w.u16le(firstElement).u8(width).u8(height).u16le(flags).u16le(next);
    frames_.insert(frames_.end(), w.data().begin(), w.data().end());
    return static_cast<int>(frames_.size() / 8 - 1);
}

int AnimationTablesWriter::animation(uint16_t firstFrame) {
    // Each animation is its first frame as a little-endian u16, so its index is half the byte
    // count minus one.
    animations_.push_back(static_cast<uint8_t>(firstFrame));
    animations_.push_back(static_cast<uint8_t>(firstFrame >> 8));
    return static_cast<int>(animations_.size() / 2 - 1);
}

// Builds count frames, one element each, using sprites from firstSprite upward. Each frame's next
// points at the following frame and the last points back to the first, so the animation loops.
// Only the first frame gets flags 256. For example, count 3 with two frames already present gives
// frames 2, 3 and 4, whose next values are 3, 4 and 2.
int AnimationTablesWriter::cycle(int count, int firstSprite) {
    const int firstFrame = static_cast<int>(frames_.size() / 8);
    for (int i = 0; i < count; ++i) {
        const int e = element(firstSprite + i, 0, 0, false, 0);
        const int next = i + 1 < count ? firstFrame + i + 1 : firstFrame;
        frame(static_cast<uint16_t>(e), 8, 8, i == 0 ? 256 : 0, static_cast<uint16_t>(next));
    }
    return animation(static_cast<uint16_t>(firstFrame));
}

void AnimationTablesWriter::write(const fs::path &folder) const {
    writeBytes(folder / "HELE-0.ANI", elements_);
    writeBytes(folder / "HFRA-0.ANI", frames_);
    writeBytes(folder / "HSTA-0.ANI", animations_);
}

// --- Logos ---

std::vector<uint8_t> logosFile(const std::vector<Picture> &logos) {
    // Each logo is written as its raw 32 * 32 = 1024 pixel bytes, in order and with no header. Any
    // other size throws.
    ByteWriter w;
    for (const Picture &logo : logos) {
        if (logo.width != kLogoSide || logo.height != kLogoSide) {
            throw std::invalid_argument("logos are 32 x 32");
        }
        w.bytes(logo.pixels);
    }
    return w.take();
}

Picture logoPicture(int seed) {
    // The formula's colours stay below 254, so the border's 254 stands apart from them.
    Picture p = Picture::pattern(kLogoSide, kLogoSide, 1, 7, seed * 13, 254);
    // A border of the transparent logo index shows the colour square.
    for (int i = 0; i < kLogoSide; ++i) {
        p.set(i, 0, 254);
        p.set(0, i, 254);
    }
    return p;
}

// --- Country sprites ---

std::vector<uint8_t> countrySpritesFile(const std::vector<Picture> &sprites) {
    ByteWriter w;
    for (const Picture &sprite : sprites) {
        if (sprite.width != kCountrySpriteWidth || sprite.height != kCountrySpriteHeight) {
            throw std::invalid_argument("country sprites are 64 x 44");
        }
        w.bytes(sprite.pixels);
    }
    return w.take();
}

Picture countrySpritePicture(int index) {
    // The picture is a 0 background with a filled rectangle of 1, plus one centre pixel of 2 +
    // index so each sprite differs. An index above 253 wraps through uint8_t.
    Picture p(kCountrySpriteWidth, kCountrySpriteHeight, 0);
    for (int y = kCountryShapeTop; y < kCountryShapeTop + kCountryShapeHeight; ++y) {
        for (int x = kCountryShapeLeft; x < kCountryShapeLeft + kCountryShapeWidth; ++x) {
            p.set(x, y, 1);
        }
    }
    p.set(kCountrySpriteWidth / 2, kCountrySpriteHeight / 2, static_cast<uint8_t>(2 + index));
    return p;
}

// --- RNC ---

std::vector<uint8_t> packedCopy(const std::vector<uint8_t> &bytes) {
    std::vector<unsigned char> out;
    // Packs with mode 1. Any result other than kNoError throws instead of returning partial
    // output.
    if (rnc::pack(bytes.data(), bytes.size(), out, 1) != rnc::kNoError) {
        throw std::runtime_error("RNC packing failed");
    }
    return out;
}

// All folder settings are saved before the data folder is overridden, so the destructor can
// restore every one of them.
ScopedDataSetFolder::ScopedDataSetFolder(const fs::path &folder) : saved_(cx_utl::File::folders()) {
    cx_utl::File::setOriginalDataFolder(folder.string());
}

ScopedDataSetFolder::~ScopedDataSetFolder() {
    cx_utl::File::setFolders(saved_);
}

// --- Data-set steps ---

void writeFontBank(const fs::path &folder) {
    // "!" .. "`" and the accented capitals, "A" 8 x 9 as the reference glyph.
    std::map<int, Picture> glyphs;
    for (int code = 0x21; code <= 0x60; ++code) {
        // 'I' is 4 pixels wide and every other plain glyph is 8; plain glyphs are 9 tall and
        // accented ones below are 11.
        glyphs[code] = glyphPicture(code, code == 'I' ? 4 : 8, 9);
    }
    for (int code = 0x80; code <= 0xA8; ++code) {
        glyphs[code] = glyphPicture(code, 8, 11);
    }
    // With offset -32, code 0x21 goes to bank index 1 and 0xA8 goes to index 136.
    fontBank(glyphs, -32).write(folder, "mfnt-0");
}

void writeLogos(const fs::path &folder) {
    std::vector<Picture> logos;
    // Forty logos with seeds 0-39, each with a different pattern.
    for (int i = 0; i < 40; ++i) {
        logos.push_back(logoPicture(i));
    }
    writeBytes(folder / "mlogos.dat", logosFile(logos));
}

void writeCountrySprites(const fs::path &folder) {
    std::vector<Picture> sprites;
    for (int i = 0; i < kCountrySprites; ++i) {
        sprites.push_back(countrySpritePicture(i));
    }
    // Packed, as data sets often ship it; it also keeps the synthetic set small.
    writeBytes(folder / "mmapblk.dat", packedCopy(countrySpritesFile(sprites)));
}

} // namespace cx_test
