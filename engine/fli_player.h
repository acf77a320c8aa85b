#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/cx_color.h"
#include "engine/cx_texture.h"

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

// Plays the data set's films: a FLIC variant with a 12-byte header, decoded one
// frame at a time into an 8-bit frame buffer and streamed to a texture.
class FliPlayer {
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

    FliPlayer();
    virtual ~FliPlayer();
    FliPlayer(const FliPlayer &) = delete;
    FliPlayer &operator=(const FliPlayer &) = delete;

    bool loadFliData(const std::string &name);
    // Starts a film whose file content is already in memory; `name` is for messages.
    bool startFli(std::unique_ptr<uint8_t[]> data, size_t length, const std::string &name);

    int decodeFrame(int &paletteChanged);
    void renderFrame();
    void copyCurrentFrameToScreen();
    void resetPlayer();
    bool isValidChunk(unsigned short type);

    // False when the 6-byte header at `offset` does not lie inside the film.
    bool readChunkHeader(size_t offset, ChunkHeader &header) const;
    // The frame chunk's fields at `offset`; moves `offset` past its 16 bytes.
    FrameTypeChunkHeader readFrameTypeChunkHeader(const ChunkHeader &header, size_t &offset) const;

    // Chunk decoders; each gets the chunk's data (after its 6-byte header), cut
    // at the chunk's end and at the end of the film.
    void decodeByteRun(std::span<const uint8_t> data);
    void decodeDeltaFLC(std::span<const uint8_t> data);
    void setPalette(std::span<const uint8_t> data, int &paletteChanged);

    bool hasData() const { return file_ != nullptr; }
    int framesLeft() const { return frames_; }
    int frameIndex() const { return frameIndex_; }
    int width() const { return width_; }
    int height() const { return height_; }
    const std::vector<uint8_t> &frameBuffer() const { return frame_; }
    const CXPalette &palette() const { return palette_; }
    CXTexture *texture() const { return texture_.get(); }

  private:
    // Decodes one non-frame chunk; false for a chunk too short to step over.
    bool handleSubChunk(size_t offset, const ChunkHeader &header, int &paletteChanged);
    int failFrame();
    void writePixels(size_t offset, const uint8_t *src, size_t count);
    void fillPixels(size_t offset, uint8_t value, size_t count);

    std::unique_ptr<uint8_t[]> file_;
    size_t fileLength_ = 0;
    size_t current_ = 0;
    int frameIndex_ = -1;
    std::vector<uint8_t> frame_;
    CXPalette palette_{};
    uint32_t fileSize_ = 0;
    uint16_t magic_ = 0;
    int frames_ = 0;
    int width_ = 0;
    int height_ = 0;
    std::unique_ptr<CXTexture> texture_;
};

} // namespace cx_eng
