#include "engine/fli_player.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include <fmt/format.h>

#include "engine/system.h"
#include "utils/byte_reader.h"
#include "utils/error.h"
#include "utils/file.h"
#include "utils/log.h"

namespace cx_eng {

namespace {

constexpr const char *kClassName = "FliPlayer";

// 6-bit film component to 8 bits: 0 -> 0, 1 -> 5, 63 -> 255.
uint8_t expandComponent(uint8_t c) {
    return static_cast<uint8_t>(((c << 2) | (c & 3)) & 0xFF);
}

CXColor readColour(cx_utl::ByteReader &reader) {
    CXColor colour;
    colour.r = expandComponent(reader.u8());
    colour.g = expandComponent(reader.u8());
    colour.b = expandComponent(reader.u8());
    colour.a = 255;
    return colour;
}

void loadError(const std::string &message) {
    Log::error(Log::k_FLG_GFX, kClassName, "loadFliData()", message);
    cx_utl::Error::setError(Log::k_FLG_GFX, kClassName, "loadFliData()", "{}", message);
}

} // namespace

FliPlayer::FliPlayer() {
    for (auto &colour : palette_) {
        colour = CXColor{0, 0, 0, 255};
    }
    if (System *system = System::singleton()) {
        texture_ = system->createTexture();
    }
}

FliPlayer::~FliPlayer() = default;

void FliPlayer::resetPlayer() {
    file_.reset();
    fileLength_ = 0;
    current_ = 0;
    frame_.clear();
    frame_.shrink_to_fit();
    fileSize_ = 0;
    magic_ = 0;
    frames_ = 0;
    width_ = 0;
    height_ = 0;
    frameIndex_ = -1;
}

bool FliPlayer::loadFliData(const std::string &name) {
    resetPlayer();
    size_t length = 0;
    uint8_t *raw = cx_utl::File::loadOriginalFile(name, length);
    if (raw == nullptr) {
        loadError(fmt::format("Unable to load FLI file {}", name));
        return false;
    }
    return startFli(std::unique_ptr<uint8_t[]>(raw), length, name);
}

bool FliPlayer::startFli(std::unique_ptr<uint8_t[]> data, size_t length, const std::string &name) {
    resetPlayer();
    if (data == nullptr || length < kFileHeaderSize) {
        loadError(fmt::format("FLI file {} is too short for its header ({} bytes)", name, length));
        return false;
    }
    cx_utl::ByteReader header(data.get(), kFileHeaderSize);
    uint32_t fileSize = header.u32le();
    uint16_t magic = header.u16le();
    uint16_t frames = header.u16le();
    uint16_t width = header.u16le();
    uint16_t height = header.u16le();
    if (magic != kFliMagic) {
        loadError(fmt::format("Attempted to load non-FLI data (type = 0x{:04X})", magic));
        return false;
    }
    size_t pixels = size_t(width) * size_t(height);
    if (pixels > kMaxFramePixels) {
        loadError(fmt::format("FLI file {} has frames too large ({} x {})", name, width, height));
        return false;
    }
    file_ = std::move(data);
    fileLength_ = length;
    current_ = kFileHeaderSize;
    fileSize_ = fileSize;
    magic_ = magic;
    frames_ = frames;
    width_ = width;
    height_ = height;
    frame_.assign(pixels, 0);
    if (texture_ == nullptr) {
        return false;
    }
    return texture_->createStreamingTexture(width_, height_);
}

bool FliPlayer::isValidChunk(unsigned short type) {
    switch (type) {
    case kChunkColor:
    case kChunkDeltaFlc:
    case kChunkByteRun:
    case kChunkFrame:
        return true;
    default:
        Log::error(Log::k_FLG_GFX, kClassName, "isValidChunk()",
                   fmt::format("ERROR: isValidChunk(0x{:04X}) is NOT a valid chunk\n", type));
        return false;
    }
}

bool FliPlayer::readChunkHeader(size_t offset, ChunkHeader &header) const {
    if (file_ == nullptr || offset > fileLength_ || fileLength_ - offset < kChunkHeaderSize) {
        return false;
    }
    cx_utl::ByteReader reader(file_.get() + offset, kChunkHeaderSize);
    header.size = reader.u32le();
    header.type = reader.u16le();
    return true;
}

FrameTypeChunkHeader FliPlayer::readFrameTypeChunkHeader(const ChunkHeader &,
                                                         size_t &offset) const {
    FrameTypeChunkHeader frame;
    if (file_ != nullptr && offset <= fileLength_) {
        cx_utl::ByteReader reader(file_.get() + offset, fileLength_ - offset);
        reader.skip(kChunkHeaderSize);
        frame.chunks = reader.u16le();
        frame.delay = reader.u16le();
        frame.reserved = reader.u16le();
        frame.width = reader.u16le();
        frame.height = reader.u16le();
    }
    offset += kFrameChunkHeaderSize;
    return frame;
}

int FliPlayer::failFrame() {
    frameIndex_ = -1;
    return -1;
}

bool FliPlayer::handleSubChunk(size_t offset, const ChunkHeader &header, int &paletteChanged) {
    if (header.type == kChunkFrame) {
        current_ = offset + kFrameChunkHeaderSize;
        if (frames_ > 0) {
            --frames_;
        }
        return true;
    }
    // A chunk shorter than its own header cannot be stepped over: a size of 0
    // would keep the decoder on the same chunk forever.
    if (header.size < kChunkHeaderSize) {
        Log::error(Log::k_FLG_GFX, kClassName, "decodeFrame()",
                   fmt::format("Chunk of type 0x{:04X} at offset {} has a bad size {}", header.type,
                               offset, header.size));
        return false;
    }
    size_t start = offset + kChunkHeaderSize;
    size_t end = std::min<uint64_t>(uint64_t(offset) + header.size, fileLength_);
    std::span<const uint8_t> data;
    if (start < end) {
        data = std::span<const uint8_t>(file_.get() + start, end - start);
    }
    switch (header.type) {
    case kChunkColor:
        setPalette(data, paletteChanged);
        break;
    case kChunkDeltaFlc:
        decodeDeltaFLC(data);
        break;
    case kChunkByteRun:
        decodeByteRun(data);
        break;
    default:
        break;
    }
    current_ = offset + header.size;
    return true;
}

int FliPlayer::decodeFrame(int &paletteChanged) {
    ++frameIndex_;
    paletteChanged = 0;
    ChunkHeader header;
    if (!readChunkHeader(current_, header)) {
        Log::error(Log::k_FLG_GFX, kClassName, "decodeFrame()",
                   fmt::format("No chunk at offset {}: the film ends there", current_));
        return failFrame();
    }
    if (!handleSubChunk(current_, header, paletteChanged)) {
        return failFrame();
    }
    for (;;) {
        if (!readChunkHeader(current_, header)) {
            Log::error(Log::k_FLG_GFX, kClassName, "decodeFrame()",
                       fmt::format("No chunk at offset {}: the film ends there", current_));
            return failFrame();
        }
        if (!isValidChunk(header.type) || header.type == kChunkFrame) {
            break;
        }
        if (!handleSubChunk(current_, header, paletteChanged)) {
            return failFrame();
        }
    }
    if (!isValidChunk(header.type)) {
        return failFrame();
    }
    copyCurrentFrameToScreen();
    return frameIndex_;
}

void FliPlayer::copyCurrentFrameToScreen() {
    if (texture_ != nullptr && !frame_.empty()) {
        texture_->updateStreamingTexture(frame_.data(), palette_);
    }
}

void FliPlayer::renderFrame() {
    if (texture_ != nullptr) {
        texture_->renderStretch(Point2D{0, 0}, Point2D{0, 0}, width_, height_, 2);
    }
}

void FliPlayer::writePixels(size_t offset, const uint8_t *src, size_t count) {
    if (offset >= frame_.size()) {
        return;
    }
    count = std::min(count, frame_.size() - offset);
    std::memcpy(frame_.data() + offset, src, count);
}

void FliPlayer::fillPixels(size_t offset, uint8_t value, size_t count) {
    if (offset >= frame_.size()) {
        return;
    }
    count = std::min(count, frame_.size() - offset);
    std::memset(frame_.data() + offset, value, count);
}

void FliPlayer::setPalette(std::span<const uint8_t> data, int &paletteChanged) {
    cx_utl::ByteReader reader(data);
    uint16_t packets = reader.u16le();
    if (!reader.ok()) {
        return;
    }
    if (data.size() >= 4 && data[2] == 0 && data[3] == 0) {
        reader.skip(2);
        for (auto &colour : palette_) {
            CXColor read = readColour(reader);
            if (!reader.ok()) {
                break;
            }
            colour = read;
        }
        paletteChanged = 256;
        return;
    }
    // Unlike standard FLIC, a count of 0 sets no colour, and partial palettes
    // are not reported as a change.
    unsigned int index = 0;
    for (unsigned int packet = 0; packet < packets; ++packet) {
        index += reader.u8();
        unsigned int count = reader.u8();
        if (!reader.ok()) {
            return;
        }
        for (unsigned int k = 0; k < count; ++k) {
            CXColor read = readColour(reader);
            if (!reader.ok()) {
                return;
            }
            palette_[(index + k) % palette_.size()] = read;
        }
        index += count;
    }
}

void FliPlayer::decodeByteRun(std::span<const uint8_t> data) {
    const size_t total = frame_.size();
    if (total == 0) {
        return;
    }
    cx_utl::ByteReader reader(data);
    size_t out = 0;
    // Lines are not tracked: the runs cover the frame as one sequence.
    while (out < total) {
        unsigned int packets = reader.u8();
        if (packets == 0) {
            packets = reader.u8();
        }
        if (!reader.ok()) {
            return;
        }
        for (unsigned int packet = 0; packet < packets; ++packet) {
            int n = reader.s8();
            if (!reader.ok()) {
                return;
            }
            if (n > 0) {
                uint8_t value = reader.u8();
                if (!reader.ok()) {
                    return;
                }
                fillPixels(out, value, size_t(n));
                out = std::min(total, out + size_t(n));
            } else {
                size_t count = std::min<size_t>(size_t(-n), reader.remaining());
                auto literal = reader.bytes(count);
                writePixels(out, literal.data(), literal.size());
                out = std::min(total, out + literal.size());
                if (count < size_t(-n)) {
                    return;
                }
            }
        }
    }
}

void FliPlayer::decodeDeltaFLC(std::span<const uint8_t> data) {
    if (frame_.empty()) {
        return;
    }
    cx_utl::ByteReader reader(data);
    const size_t width = size_t(width_);
    unsigned int lines = reader.u16le();
    uint16_t y = 0;
    for (unsigned int line = 0; line < lines; ++line) {
        unsigned int packets = 0;
        for (;;) {
            uint16_t word = reader.u16le();
            if (!reader.ok()) {
                return;
            }
            unsigned int kind = word >> 14;
            if (kind == 3) {
                y = static_cast<uint16_t>(y + std::abs(int(int16_t(word))));
            } else if (kind == 2) {
                fillPixels(size_t(y) * width + width - 1, uint8_t(word & 0xFF), 1);
            } else if (kind == 0) {
                packets = word;
                break;
            }
        }
        uint16_t x = 0;
        for (unsigned int packet = 0; packet < packets; ++packet) {
            x = static_cast<uint16_t>(x + reader.u8());
            int count = reader.s8();
            if (!reader.ok()) {
                return;
            }
            size_t offset = size_t(y) * width + x;
            if (count > 0) {
                size_t bytes = std::min<size_t>(size_t(count) * 2, reader.remaining());
                auto words = reader.bytes(bytes);
                writePixels(offset, words.data(), words.size());
                if (bytes < size_t(count) * 2) {
                    return;
                }
                x = static_cast<uint16_t>(x + 2 * count);
            } else if (count < 0) {
                auto word = reader.bytes(2);
                if (!reader.ok()) {
                    return;
                }
                for (int k = 0; k < -count; ++k) {
                    writePixels(offset + size_t(k) * 2, word.data(), 2);
                }
                x = static_cast<uint16_t>(x - 2 * count);
            } else {
                // A zero count ends the whole chunk.
                return;
            }
        }
        y = static_cast<uint16_t>(y + 1);
    }
}

} // namespace cx_eng
