/*
 * Decodes sprite pixels from a bank's data file into 8-bit palette indices, either from planar
 * blocks (a transparency mask and four bit planes) or from signed run lengths, and can also load a
 * sprite from an 8-bit PNG. The static loadSprite and decodeInto pick a decoder by the rle flag
 * and differ only in where the rows go. loadSprite writes to its own buffer with pitch equal to
 * stride, while decodeInto writes to an atlas rectangle with the atlas width as pitch. The member
 * loadSprite reads one 6-byte table entry, resets the sprite from it, and fills its own pixels
 * through the static loader. data and copyToBuffer copy those pixels out, data without the padding
 * columns up to stride and copyToBuffer with them.
 */
#include "engine/sprite.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include <fmt/format.h>
#include <png.h>

#include "utils/byte_reader.h"
#include "utils/log.h"

namespace cx_eng {

namespace {

// Pixel i takes bit 7 - i of each byte, so the leftmost pixel comes from the top bit. A set mask
// bit gives kTransparentIndex; otherwise plane p supplies bit p of the value. For example, top
// bits 1, 0, 1, 0 in planes 0..3 give pixel 0 the value 5. Values are therefore 0..15 and never
// collide with 255.
void unpackBlock(const unsigned char *block, unsigned char *pixels) {
    const unsigned char mask = block[0];
    for (int i = 0; i < Sprite::kPixelPerBlock; ++i) {
        const int bit = 7 - i;
        if ((mask >> bit) & 1) {
            pixels[i] = Sprite::kTransparentIndex;
            continue;
        }
        unsigned char value = 0;
        for (int plane = 0; plane < 4; ++plane) {
            value |= static_cast<unsigned char>(((block[1 + plane] >> bit) & 1) << plane);
        }
        pixels[i] = value;
    }
}

// Decoders write a sprite's rows of stride bytes to `out`, each row `pitch`
// bytes after the one before: a buffer of its own or its rectangle in an atlas.
bool decodePlanar(std::span<const uint8_t> dat, const SpriteTabEntry &entry, size_t stride,
                  uint8_t *out, size_t pitch) {
    // Each row covers the full stride in whole blocks. Width 20 gives stride 24, which is 3 blocks
    // or 15 bytes per row, so height 10 needs 150 bytes from entry.offset.
    const size_t blocksPerRow = stride / Sprite::kPixelPerBlock;
    const size_t rowBytes = blocksPerRow * Sprite::kBlockLength;
    const size_t size = static_cast<size_t>(entry.height) * rowBytes;
    cx_utl::ByteReader reader(dat);
    auto data = reader.sub(entry.offset, size).bytes(size);
    // The sprite is refused unless all of its bytes lie inside dat, and nothing is written before
    // this check.
    if (data.size() != size) {
        return false;
    }
    for (size_t row = 0; row < static_cast<size_t>(entry.height); ++row) {
        const uint8_t *blocks = data.data() + row * rowBytes;
        // Each block writes 8 pixels, so every byte of the stride is set in each row, padding
        // included.
        uint8_t *pixels = out + row * pitch;
        for (size_t block = 0; block < blocksPerRow; ++block) {
            unpackBlock(blocks + block * Sprite::kBlockLength,
                        pixels + block * Sprite::kPixelPerBlock);
        }
    }
    return true;
}

bool decodeRunLength(std::span<const uint8_t> dat, const SpriteTabEntry &entry, size_t stride,
                     uint8_t *out, size_t pitch) {
    cx_utl::ByteReader reader(dat);
    if (!reader.seek(entry.offset)) {
        return false;
    }
    const size_t height = static_cast<size_t>(entry.height);
    for (size_t row = 0; row < height; ++row) {
        // Rows are pre-filled with transparency because runs write only drawn pixels, and skipped
        // columns keep it.
        std::memset(out + row * pitch, Sprite::kTransparentIndex, stride);
    }
    for (size_t row = 0; row < height; ++row) {
        // A row may run past its own line into the next ones; only the end of
        // the sprite cuts it.
        size_t line = row;
        size_t column = 0;
        for (;;) {
            // Run bytes are signed. 0 ends the row, a negative value skips that many columns, and
            // a positive value is followed by that many palette indices.
            const int8_t run = reader.s8();
            if (!reader.ok()) {
                return false;
            }
            if (run == 0) {
                break;
            }
            if (run < 0) {
                // Skips wrap onto the following lines. With stride 16, column 10 and a run of -20
                // give column 30, which becomes line + 1, column 14.
                column += static_cast<size_t>(-run);
                if (column >= stride) {
                    line += column / stride;
                    column %= stride;
                }
                continue;
            }
            // The colour bytes are consumed even when some of them fall past the last line, so the
            // reader stays in step with the data.
            auto colours = reader.bytes(static_cast<size_t>(run));
            if (!reader.ok()) {
                return false;
            }
            for (const uint8_t colour : colours) {
                // Pixels past the sprite's height are dropped, so wrapping never writes outside
                // the rectangle.
                if (line >= height) {
                    break;
                }
                out[line * pitch + column] = colour;
                if (++column == stride) {
                    column = 0;
                    ++line;
                }
            }
        }
    }
    return true;
}

} // namespace

// This function and unpackBlocks1b give the same decoding, both through unpackBlock.
void unpackBlocks1(const unsigned char *block, unsigned char *pixels) {
    unpackBlock(block, pixels);
}

void unpackBlocks1b(const unsigned char *block, unsigned char *pixels) {
    unpackBlock(block, pixels);
}

// The stride rounds the width up to whole 8-pixel blocks. The position stays (0, 0) until
// setPosition places the sprite.
Sprite::Sprite(const SpriteTabEntry &entry)
    : id_(entry.index), width_(entry.width), height_(entry.height), stride_(ceil8(entry.width)) {}

Sprite::~Sprite() {
    pixels_.clear();
    width_ = height_ = stride_ = 0;
}

bool Sprite::loadSprite(std::span<const uint8_t> dat, const SpriteTabEntry &entry, bool rle,
                        std::vector<uint8_t> &pixels) {
    // Cleared first, so a zero-size entry and a failure both leave pixels empty.
    pixels.clear();
    if (entry.width <= 0 || entry.height <= 0) {
        return true;
    }
    const size_t stride = static_cast<size_t>(ceil8(entry.width));
    // The buffer is sized by stride and written with pitch equal to stride, so rows are packed
    // together with their padding.
    pixels.resize(stride * static_cast<size_t>(entry.height));
    if (!decodeInto(dat, entry, rle, pixels.data(), stride)) {
        pixels.clear();
        return false;
    }
    return true;
}

bool Sprite::decodeInto(std::span<const uint8_t> dat, const SpriteTabEntry &entry, bool rle,
                        uint8_t *out, size_t pitch) {
    if (entry.width <= 0 || entry.height <= 0) {
        return true;
    }
    const size_t stride = static_cast<size_t>(ceil8(entry.width));
    // Planar decoding needs a stride that is a multiple of 8, which ceil8 guarantees. Run-length
    // data wraps at the same stride.
    return rle ? decodeRunLength(dat, entry, stride, out, pitch)
               : decodePlanar(dat, entry, stride, out, pitch);
}

bool Sprite::loadSprite(std::span<const uint8_t> tab, std::span<const uint8_t> dat, int index,
                        bool rle) {
    if (index < 0) {
        Log::error(Log::k_FLG_IO, "Sprite", "loadSprite",
                   fmt::format("Error loading sprite : offset is negative {}.", index));
        return false;
    }
    if (tab.empty() || dat.empty()) {
        Log::error(Log::k_FLG_IO, "Sprite", "loadSprite",
                   "Error loading sprite : sprite data is null.");
        return false;
    }
    cx_utl::ByteReader reader(tab);
    // Entry n starts at byte n * 6: a 4-byte little-endian offset, then width and height as single
    // bytes, so both are at most 255. Index 3, for example, reads bytes 18..23.
    reader.seek(static_cast<size_t>(index) * kTabEntrySize);
    SpriteTabEntry entry;
    entry.index = index;
    entry.offset = reader.u32le();
    entry.width = reader.u8();
    entry.height = reader.u8();
    // One check after all the reads covers them all, and the error path treats a failed read as an
    // index past the end of the table.
    if (!reader.ok()) {
        Log::error(
            Log::k_FLG_IO, "Sprite", "loadSprite",
            fmt::format("Error loading sprite : index {} is past the end of the table.", index));
        return false;
    }
    *this = Sprite(entry);
    // The sprite was just reset from the entry, so its position and old pixels are gone before
    // decoding. On failure it keeps its size but holds no pixels.
    if (!loadSprite(dat, entry, rle, pixels_)) {
        Log::error(
            Log::k_FLG_IO, "Sprite", "loadSprite",
            fmt::format("Error loading sprite : data of sprite {} lies outside the file.", index));
        return false;
    }
    return true;
}

void Sprite::data(uint8_t *out) const {
    // Sprites whose pixels live only in an atlas hold none here, and out is then left untouched.
    if (pixels_.empty()) {
        return;
    }
    for (int row = 0; row < height_; ++row) {
        // The padding columns are dropped: with width 20 and stride 24, 20 of every 24 bytes are
        // copied. out must hold width * height bytes.
        std::memcpy(out + static_cast<size_t>(row) * width_,
                    pixels_.data() + static_cast<size_t>(row) * stride_, width_);
    }
}

void Sprite::copyToBuffer(const uint8_t *pixels, uint8_t *atlas, int atlasWidth,
                          int atlasHeight) const {
    // The full stride must fit because the padding columns are copied too. A position off the
    // atlas copies nothing and reports nothing.
    if (pixels == nullptr || height_ <= 0 || x_ < 0 || y_ < 0 || x_ + stride_ > atlasWidth ||
        y_ + height_ > atlasHeight) {
        return;
    }
    for (int row = 0; row < height_; ++row) {
        std::memcpy(atlas + static_cast<size_t>(y_ + row) * atlasWidth + x_,
                    pixels + static_cast<size_t>(row) * stride_, stride_);
    }
}

bool Sprite::loadSpriteFromPNG(const char *path) {
    std::FILE *fp = std::fopen(path, "rb");
    if (fp == nullptr) {
        return false;
    }
    png_byte header[8] = {};
    // The first 8 bytes must be the PNG signature. png_set_sig_bytes later tells libpng that they
    // have already been read.
    if (std::fread(header, 1, sizeof(header), fp) != sizeof(header) ||
        png_sig_cmp(header, 0, sizeof(header)) != 0) {
        std::fclose(fp);
        Log::error(Log::k_FLG_IO, "Sprite", "loadSpriteFromPNG",
                   fmt::format("Error loading sprite : {} is not a png.", path));
        return false;
    }
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr) {
        std::fclose(fp);
        Log::error(Log::k_FLG_IO, "Sprite", "loadSpriteFromPNG",
                   fmt::format("Error creating png read struct for {}.", path));
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        std::fclose(fp);
        Log::error(Log::k_FLG_IO, "Sprite", "loadSpriteFromPNG",
                   fmt::format("Error creating png info struct for {}.", path));
        return false;
    }
    // Declared before setjmp so that a libpng error longjmp skips no destructor.
    std::vector<uint8_t> pixels;
    std::vector<png_bytep> rows;
    int width = 0;
    int height = 0;
    bool depthOk = true;
    // libpng reports errors by a longjmp back here. Both structs and the file are released, and
    // the sprite keeps its previous contents.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(fp);
        return false;
    }
    png_init_io(png, fp);
    png_set_sig_bytes(png, sizeof(header));
    png_read_info(png, info);
    width = static_cast<int>(png_get_image_width(png, info));
    height = static_cast<int>(png_get_image_height(png, info));
    // Only one 8-bit channel per pixel is accepted, that is palette or greyscale indices, which
    // are copied as they are.
    if (png_get_bit_depth(png, info) != 8 || png_get_channels(png, info) != 1) {
        depthOk = false;
    } else {
        png_read_update_info(png, info);
        // All rows share one contiguous buffer of width * height bytes, with a row pointer into it
        // for each row, so the rows end up packed at a pitch equal to width.
        pixels.resize(static_cast<size_t>(width) * height);
        rows.resize(height);
        for (int r = 0; r < height; ++r) {
            rows[r] = pixels.data() + static_cast<size_t>(r) * width;
        }
        png_read_image(png, rows.data());
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(fp);
    if (!depthOk) {
        Log::error(Log::k_FLG_IO, "Sprite", "loadSpriteFromPNG",
                   fmt::format("Error loading sprite : expected 8 bit depth from {}.", path));
        return false;
    }
    // Stride equals width here, so data() and copyToBuffer copy the same rows. The id and position
    // are kept.
    width_ = width;
    height_ = height;
    stride_ = width;
    pixels_ = std::move(pixels);
    return true;
}

} // namespace cx_eng
