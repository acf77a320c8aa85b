/*
 * Declares FliPlayer, a non-copyable owner of one film's bytes, the FliDecoder that reads them and
 * the texture frames are streamed to. Most members forward to the decoder, so callers can reach
 * its constants, chunk readers and chunk decoders under the player's name. The chunk decoders only
 * change the frame buffer and palette; nothing reaches the texture until decodeFrame or
 * copyCurrentFrameToScreen uploads it.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/cx_color.h"
#include "engine/cx_texture.h"
#include "engine/fli_decoder.h"

namespace cx_eng {

// Plays the data set's films: the decoder fills an 8-bit frame buffer one
// frame at a time and each finished frame is streamed to a texture.
class FliPlayer {
  public:
    // The format constants are FliDecoder's own, repeated here so callers can name them through
    // FliPlayer.
    static constexpr uint16_t kFliMagic = FliDecoder::kFliMagic;
    static constexpr size_t kFileHeaderSize = FliDecoder::kFileHeaderSize;
    static constexpr size_t kChunkHeaderSize = FliDecoder::kChunkHeaderSize;
    static constexpr size_t kFrameChunkHeaderSize = FliDecoder::kFrameChunkHeaderSize;
    static constexpr uint16_t kChunkColor = FliDecoder::kChunkColor;
    static constexpr uint16_t kChunkDeltaFlc = FliDecoder::kChunkDeltaFlc;
    static constexpr uint16_t kChunkByteRun = FliDecoder::kChunkByteRun;
    static constexpr uint16_t kChunkFrame = FliDecoder::kChunkFrame;
    static constexpr size_t kMaxFramePixels = FliDecoder::kMaxFramePixels;

    FliPlayer();
    virtual ~FliPlayer();
    // Copying is deleted: the player owns its file buffer and texture, and the decoder reads
    // through a span into that buffer.
    FliPlayer(const FliPlayer &) = delete;
    FliPlayer &operator=(const FliPlayer &) = delete;

    bool loadFliData(const std::string &name);
    // Starts a film whose file content is already in memory; `name` is for messages.
    bool startFli(std::unique_ptr<uint8_t[]> data, size_t length, const std::string &name);

    int decodeFrame(int &paletteChanged);
    void renderFrame();
    void copyCurrentFrameToScreen();
    void resetPlayer();
    bool isValidChunk(unsigned short type) { return FliDecoder::isValidChunk(type); }

    // Reads through the decoder, so it only has data to read once a film has been started.
    bool readChunkHeader(size_t offset, ChunkHeader &header) const {
        return decoder_.readChunkHeader(offset, header);
    }
    FrameTypeChunkHeader readFrameTypeChunkHeader(const ChunkHeader &header, size_t &offset) const {
        return decoder_.readFrameTypeChunkHeader(header, offset);
    }

    // These write only into the decoder's frame buffer or palette; the texture is left unchanged
    // until a frame is uploaded.
    void decodeByteRun(std::span<const uint8_t> data) { decoder_.decodeByteRun(data); }
    void decodeDeltaFLC(std::span<const uint8_t> data) { decoder_.decodeDeltaFLC(data); }
    void setPalette(std::span<const uint8_t> data, int &paletteChanged) {
        decoder_.setPalette(data, paletteChanged);
    }

    // True once startFli has accepted a film, even when creating the texture then failed.
    bool hasData() const { return file_ != nullptr; }
    int framesLeft() const { return decoder_.framesLeft(); }
    int frameIndex() const { return decoder_.frameIndex(); }
    int width() const { return decoder_.width(); }
    int height() const { return decoder_.height(); }
    const std::vector<uint8_t> &frameBuffer() const { return decoder_.frameBuffer(); }
    const CXPalette &palette() const { return decoder_.palette(); }
    const FliDecoder &decoder() const { return decoder_; }
    // Null when no System singleton existed at construction.
    CXTexture *texture() const { return texture_.get(); }

  private:
    // The film's bytes, kept alive for the decoder's span; fileLength_ is their size.
    std::unique_ptr<uint8_t[]> file_;
    size_t fileLength_ = 0;
    FliDecoder decoder_;
    std::unique_ptr<CXTexture> texture_;
};

} // namespace cx_eng
