#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "support/byte_writer.h"

namespace cx_test {

// A colour of a film palette: red, green and blue, 6 bits each.
using FliColour = std::array<uint8_t, 3>;
using FliPalette = std::array<FliColour, 256>;

// One palette packet: skip entries, then set the colours.
struct FliPalettePacket {
    uint8_t skip = 0;
    std::vector<FliColour> colours;
};

// Writes films in the data set's FLIC variant: a 12-byte header (size, magic
// 0xAF12, frames, width, height), frame chunks 0xF1FA with their sub-chunks,
// and the closing ring frame that the player needs after the last frame.
class FliWriter {
  public:
    static constexpr uint16_t kMagic = 0xAF12;
    static constexpr uint16_t kChunkColor = 4;
    static constexpr uint16_t kChunkDeltaFlc = 7;
    static constexpr uint16_t kChunkBlack = 13;
    static constexpr uint16_t kChunkByteRun = 15;
    static constexpr uint16_t kChunkCopy = 16;
    static constexpr uint16_t kChunkFrame = 0xF1FA;

    FliWriter(uint16_t width, uint16_t height);

    // Starts the next frame; the sub-chunks written after it belong to it.
    FliWriter &frame();

    // Colour chunk holding a full palette (first packet skip 0, count 0).
    FliWriter &fullPalette(const FliPalette &palette);
    // Colour chunk made of packets.
    FliWriter &palettePackets(const std::vector<FliPalettePacket> &packets);
    // Byte-run chunk of a whole picture of width x height bytes. With
    // `zeroCountLines`, each line's packet count is written as 0 then the count.
    FliWriter &byteRun(std::span<const uint8_t> picture, bool zeroCountLines = false);
    // FLC line-delta chunk turning `previous` into `next`. Odd widths put the
    // last column of a line through the last-pixel control word.
    FliWriter &deltaFlc(std::span<const uint8_t> previous, std::span<const uint8_t> next);
    // Black (13) and copy (16) chunks of the FLIC standard; the player refuses them.
    FliWriter &black();
    FliWriter &copy(std::span<const uint8_t> picture);
    // Any chunk, with its size as given (0 or a size past the file end for damaged films).
    FliWriter &rawChunk(uint16_t type, std::span<const uint8_t> data);
    FliWriter &rawChunkWithSize(uint32_t size, uint16_t type, std::span<const uint8_t> data);

    // The frame count and magic written in the header (by default the frames
    // written and 0xAF12).
    FliWriter &headerFrames(uint16_t frames);
    FliWriter &magic(uint16_t magic);

    // The film, with its ring frame appended.
    std::vector<uint8_t> finish();

    // Film of the given pictures: the first frame holds the palette and a byte
    // run, each later frame a line delta from the one before.
    static std::vector<uint8_t> film(uint16_t width, uint16_t height,
                                     const std::vector<std::vector<uint8_t>> &pictures,
                                     const FliPalette &palette);
    // What the player makes of a 6-bit component.
    static uint8_t expand(uint8_t component) {
        return static_cast<uint8_t>(((component << 2) | (component & 3)) & 0xFF);
    }
    // A picture with a recognisable pattern for frame `seed`.
    static std::vector<uint8_t> pattern(uint16_t width, uint16_t height, int seed);
    // A palette of distinct 6-bit colours.
    static FliPalette rampPalette();

  private:
    void closeFrame();

    uint16_t width_;
    uint16_t height_;
    int framesWritten_ = 0;
    int headerFrames_ = -1;
    uint16_t magic_ = kMagic;
    ByteWriter body_;
    size_t frameStart_ = 0;
    int frameChunks_ = 0;
    bool inFrame_ = false;
};

// The films the screens play (intro, title, mission ends and the transitions
// between screens), as small films of a few frames, written into `folder`.
void writeFilmFiles(const std::filesystem::path &folder);

} // namespace cx_test
