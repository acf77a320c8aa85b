#pragma once

// Fixture writers for the engine's picture and animation formats. A test
// states a picture (or a table), writes it in the format here, decodes it with
// the engine and compares. Index 255 stands for "transparent" in every picture.

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/synthetic_dataset.h"

namespace cx_test {

constexpr uint8_t kClear = 255;

// An 8-bit picture, rows back to back.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;

    Picture() = default;
    Picture(int w, int h, uint8_t fill = kClear)
        : width(w), height(h), pixels(static_cast<size_t>(w) * h, fill) {}
    uint8_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
    void set(int x, int y, uint8_t v) { pixels[static_cast<size_t>(y) * width + x] = v; }

    // A picture whose pixel (x, y) is (x * a + y * b + c) mod `modulo`, with
    // every `holeEvery`-th pixel transparent (0: none).
    static Picture pattern(int w, int h, int a, int b, int c, int modulo, int holeEvery = 0);
    // The w x h region at (x, y) of a bigger picture, such as an atlas.
    static Picture crop(const std::vector<uint8_t> &pixels, int stride, int x, int y, int w, int h);
    friend bool operator==(const Picture &, const Picture &) = default;
};

// --- Tiles: "hblk01.dat" and "col01.dat" ---
// One 20-byte row of 32 pixels (values 0..15, or kClear).
std::array<uint8_t, 20> encodeTileRow(const uint8_t *pixels32);
// "hblk01.dat" holding the given 64 x 48 tiles at their ids; the other tiles,
// and every subtile that is wholly transparent, are written empty.
std::vector<uint8_t> tilesFile(const std::map<int, Picture> &tiles);
// "col01.dat": a type byte per tile (0 unless given).
std::vector<uint8_t> tileTypesFile(const std::map<int, uint8_t> &types, size_t size = 256);

// --- Palettes: "hpal0{}.dat", 6-bit components ---
struct Rgb6 {
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
};
std::vector<uint8_t> paletteFile(const std::vector<Rgb6> &entries);
// 256 entries whose components depend on the index and a seed, all distinct per seed.
std::vector<Rgb6> patternPalette(int seed);

// --- Sprite banks: ".tab" and ".dat" ---
// Planar: rows of 5-byte blocks (values 0..15, or kClear). Run-length: literal
// and transparent runs, each row ended by 0.
std::vector<uint8_t> encodePlanarSprite(const Picture &picture);
std::vector<uint8_t> encodeRunLengthSprite(const Picture &picture);

class SpriteBankWriter {
  public:
    explicit SpriteBankWriter(bool rle) : rle_(rle) {}
    // Appends a sprite; returns its index.
    int add(const Picture &picture);
    // Puts a sprite at `index`, padding the table with empty (0 x 0) entries.
    void set(int index, const Picture &picture);
    // A hand-made table entry, for damaged banks.
    void setEntry(int index, uint32_t offset, uint8_t width, uint8_t height);
    std::vector<uint8_t> tab() const { return spriteTable(entries_); }
    const std::vector<uint8_t> &dat() const { return dat_; }
    size_t count() const { return entries_.size(); }
    // Writes "<base>.tab" and "<base>.dat".
    void write(const std::filesystem::path &folder, const std::string &base) const;

  private:
    bool rle_;
    std::vector<SpriteEntry> entries_;
    std::vector<uint8_t> dat_;
};

// --- Fonts: a run-length bank whose sprite (code + offset) is the glyph of code ---
// Glyphs of a w x h box with a pattern unique to each code; "!" at sprite 1, as
// in "mfnt-0" (first code 33, offset -32).
Picture glyphPicture(int code, int width, int height);
SpriteBankWriter fontBank(const std::map<int, Picture> &glyphsByCode, int offset);

// --- Letter-like pictures, for banks whose sprites a person should read ---
// Rows of a code page 437 code's shape, '#' for ink and '.' for clear: 5 x 7
// for the capitals, digits and signs "!" .. "`"; the accented letters, "¢" ..
// "ƒ", "ª", "º" and "¿" (0x80 .. 0xa8) are their base letter under a mark (9 rows);
// any other code is a hollow box.
std::vector<std::string> letterShape(int code);
// A picture from rows of characters, each mapped to a colour; unmapped ones are clear.
Picture pictureFromRows(const std::vector<std::string> &rows,
                        const std::map<char, uint8_t> &colours);
// The shape of `code` drawn `scale` times larger in `ink`, with a `shadow`
// one pixel right and below unless it is kClear. The box is wide enough to
// leave a gap of `scale` pixels after the one-pixel overlap of glyphs.
Picture letterGlyph(int code, int scale, uint8_t ink, uint8_t shadow = kClear);

// The menu fonts' letters, in the proportions of the screens' rows of text:
// 3 x 5 for "!" .. "`"; an accented letter (0x80 .. 0xa8) is its base letter
// with the mark in place of its second row; any other code is a hollow box.
std::vector<std::string> menuLetterShape(int code);
// A menu font's glyph: the letter `scale` times larger in `ink`, with a
// `shadow` one pixel right and below unless it is kClear. Below the letter
// the glyph keeps two clear rows of `scale` (the line feed overlaps glyphs by
// one), so lines of text `2 x height - 2` apart do not touch when doubled.
Picture menuGlyph(int code, int scale, uint8_t ink, uint8_t shadow = kClear);

// --- Animation tables: "HELE-0.ANI", "HFRA-0.ANI", "HSTA-0.ANI" ---
class AnimationTablesWriter {
  public:
    // Returns the element's index. The sprite is a sprite number (stored as x 6).
    int element(int sprite, int16_t x, int16_t y, bool flipped, uint16_t next);
    int frame(uint16_t firstElement, uint8_t width, uint8_t height, uint16_t flags, uint16_t next);
    int animation(uint16_t firstFrame);
    // A cycle of `count` frames, each of one element drawing sprite
    // `firstSprite + i`; returns the animation id.
    int cycle(int count, int firstSprite);
    const std::vector<uint8_t> &elements() const { return elements_; }
    const std::vector<uint8_t> &frames() const { return frames_; }
    const std::vector<uint8_t> &animations() const { return animations_; }
    void write(const std::filesystem::path &folder) const;

  private:
    std::vector<uint8_t> elements_;
    std::vector<uint8_t> frames_;
    std::vector<uint8_t> animations_;
};

// --- Logos: "mlogos.dat", 32 x 32 pictures back to back ---
std::vector<uint8_t> logosFile(const std::vector<Picture> &logos);
Picture logoPicture(int seed);

// --- Country sprites: "mmapblk.dat", 64 x 44 pictures back to back, 0 transparent ---
constexpr int kCountrySpriteWidth = 64;
constexpr int kCountrySpriteHeight = 44;
constexpr int kCountrySprites = 50;
// Each sprite is opaque only over a central rectangle: drawn doubled on the
// world map, no country then lies over the screen's buttons, and each keeps
// some ground that no other country covers.
constexpr int kCountryShapeLeft = 16;
constexpr int kCountryShapeTop = 12;
constexpr int kCountryShapeWidth = 32;
constexpr int kCountryShapeHeight = 20;
std::vector<uint8_t> countrySpritesFile(const std::vector<Picture> &sprites);
// Country `index`'s sprite: colour 1 over the central rectangle, transparent
// elsewhere, and its centre pixel (32, 22) of colour 2 + index so that every
// sprite differs.
Picture countrySpritePicture(int index);

// --- RNC-packed copy of any file (method 1) ---
std::vector<uint8_t> packedCopy(const std::vector<uint8_t> &bytes);

// Points the data-set folder at `folder` for one test and puts every folder
// of cx_utl::File back afterwards.
class ScopedDataSetFolder {
  public:
    explicit ScopedDataSetFolder(const std::filesystem::path &folder);
    ~ScopedDataSetFolder();
    ScopedDataSetFolder(const ScopedDataSetFolder &) = delete;
    ScopedDataSetFolder &operator=(const ScopedDataSetFolder &) = delete;

  private:
    cx_utl::File::Folders saved_;
};

// Data-set steps for the synthetic data set.
void writeFontBank(const std::filesystem::path &folder);       // mfnt-0.tab / .dat
void writeLogos(const std::filesystem::path &folder);          // mlogos.dat
void writeCountrySprites(const std::filesystem::path &folder); // mmapblk.dat, RNC-packed

} // namespace cx_test
