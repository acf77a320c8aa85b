#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/cx_color.h"

namespace cx_eng {

// Header shared by every chunk of a film: size in bytes (header included) and type.
struct ChunkHeader {
    uint32_t size = 0;
    uint16_t type = 0;
};

// The fields of a frame chunk after its size and type. Only stepped over.
struct FrameTypeChunkHeader {
    uint16_t chunks = 0;
    uint16_t delay = 0;
    uint16_t reserved = 0;
    uint16_t width = 0;
    uint16_t height = 0;
};

// The 12-byte file header of the data set's films.
struct FliHeader {
    uint32_t fileSize = 0;
    uint16_t magic = 0;
    uint16_t frames = 0;
    uint16_t width = 0;
    uint16_t height = 0;
};

// Decodes a film (a FLIC variant with a 12-byte header) one frame at a time
// into an 8-bit frame buffer and a palette. Knows nothing of textures or the
// platform. It reads the film's bytes in place: they must outlive the decoding.
class FliDecoder {
  public:
    static constexpr uint16_t kFliMagic = 0xAF12;
    static constexpr size_t kFileHeaderSize = 12;
    static constexpr size_t kChunkHeaderSize = 6;
    static constexpr size_t kFrameChunkHeaderSize = 16;
    static constexpr uint16_t kChunkColor = 4;
    static constexpr uint16_t kChunkDeltaFlc = 7;
    static constexpr uint16_t kChunkByteRun = 15;
    static constexpr uint16_t kChunkFrame = 0xF1FA;
    // The data set's films are 320 x 200; anything far beyond is a damaged header.
    static constexpr size_t kMaxFramePixels = 1024 * 1024;

    enum class OpenResult { Ok, TooShort, NotFli, TooLarge };

    // Lines [first, end) of the frame buffer.
    struct LineRange {
        int first = 0;
        int end = 0;
        bool empty() const { return end <= first; }
        friend bool operator==(const LineRange &, const LineRange &) = default;
    };

    FliDecoder();

    // False when the film is too short for its header.
    static bool readHeader(std::span<const uint8_t> film, FliHeader &header);
    // Reads the header and starts at the first frame. Anything but Ok leaves
    // the decoder empty.
    OpenResult open(std::span<const uint8_t> film);
    void reset();

    // Decodes the next frame and returns its index from 0, or -1 on an
    // invalid chunk. `paletteChanged` becomes 256 for a full palette, else 0.
    int decodeFrame(int &paletteChanged);
    // Logs the chunk type when it is not one the player knows.
    static bool isValidChunk(unsigned short type);

    // False when the 6-byte header at `offset` does not lie inside the film.
    bool readChunkHeader(size_t offset, ChunkHeader &header) const;
    // The frame chunk's fields at `offset`; moves `offset` past its 16 bytes.
    FrameTypeChunkHeader readFrameTypeChunkHeader(const ChunkHeader &header, size_t &offset) const;

    // Chunk decoders; each gets the chunk's data (after its 6-byte header), cut
    // at the chunk's end and at the end of the film.
    void decodeByteRun(std::span<const uint8_t> data);
    void decodeDeltaFLC(std::span<const uint8_t> data);
    void setPalette(std::span<const uint8_t> data, int &paletteChanged);

    bool hasData() const { return !film_.empty(); }
    const FliHeader &header() const { return header_; }
    int framesLeft() const { return frames_; }
    int frameIndex() const { return frameIndex_; }
    int width() const { return header_.width; }
    int height() const { return header_.height; }
    const std::vector<uint8_t> &frameBuffer() const { return frame_; }
    const CXPalette &palette() const { return palette_; }

    // The lines whose colours may differ from what they were at the last
    // clearChangedLines(): the lines written, or every line once a palette
    // entry changed and after open().
    LineRange changedLines() const;
    void clearChangedLines();

  private:
    // Decodes one non-frame chunk; false for a chunk too short to step over.
    bool handleSubChunk(size_t offset, const ChunkHeader &header, int &paletteChanged);
    int failFrame();
    void setColour(size_t index, CXColor colour);
    void markWritten(size_t begin, size_t end) {
        dirtyBegin_ = begin < dirtyBegin_ ? begin : dirtyBegin_;
        dirtyEnd_ = end > dirtyEnd_ ? end : dirtyEnd_;
    }

    std::span<const uint8_t> film_;
    size_t current_ = 0;
    int frameIndex_ = -1;
    std::vector<uint8_t> frame_;
    CXPalette palette_{};
    FliHeader header_;
    int frames_ = 0;
    // Bytes of the frame buffer written since the last clearChangedLines().
    size_t dirtyBegin_ = SIZE_MAX;
    size_t dirtyEnd_ = 0;
    bool allLinesChanged_ = false;
};

} // namespace cx_eng
