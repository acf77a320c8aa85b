#include "engine/fli_decoder.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include <fmt/format.h>

#include "utils/byte_reader.h"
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

} // namespace

FliDecoder::FliDecoder() {
    for (auto &colour : palette_) {
        colour = CXColor{0, 0, 0, 255};
    }
}

void FliDecoder::reset() {
    film_ = {};
    current_ = 0;
    frame_.clear();
    frame_.shrink_to_fit();
    header_ = FliHeader{};
    frames_ = 0;
    frameIndex_ = -1;
}

bool FliDecoder::readHeader(std::span<const uint8_t> film, FliHeader &header) {
    if (film.size() < kFileHeaderSize) {
        return false;
    }
    cx_utl::ByteReader reader(film.first(kFileHeaderSize));
    header.fileSize = reader.u32le();
    header.magic = reader.u16le();
    header.frames = reader.u16le();
    header.width = reader.u16le();
    header.height = reader.u16le();
    return true;
}

FliDecoder::OpenResult FliDecoder::open(std::span<const uint8_t> film) {
    reset();
    FliHeader header;
    if (!readHeader(film, header)) {
        return OpenResult::TooShort;
    }
    if (header.magic != kFliMagic) {
        return OpenResult::NotFli;
    }
    size_t pixels = size_t(header.width) * size_t(header.height);
    if (pixels > kMaxFramePixels) {
        return OpenResult::TooLarge;
    }
    film_ = film;
    current_ = kFileHeaderSize;
    header_ = header;
    frames_ = header.frames;
    frame_.assign(pixels, 0);
    return OpenResult::Ok;
}

bool FliDecoder::isValidChunk(unsigned short type) {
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

bool FliDecoder::readChunkHeader(size_t offset, ChunkHeader &header) const {
    if (offset > film_.size() || film_.size() - offset < kChunkHeaderSize) {
        return false;
    }
    cx_utl::ByteReader reader(film_.subspan(offset, kChunkHeaderSize));
    header.size = reader.u32le();
    header.type = reader.u16le();
    return true;
}

FrameTypeChunkHeader FliDecoder::readFrameTypeChunkHeader(const ChunkHeader &,
                                                          size_t &offset) const {
    FrameTypeChunkHeader frame;
    if (offset <= film_.size()) {
        cx_utl::ByteReader reader(film_.subspan(offset));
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

int FliDecoder::failFrame() {
    frameIndex_ = -1;
    return -1;
}

bool FliDecoder::handleSubChunk(size_t offset, const ChunkHeader &header, int &paletteChanged) {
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
    size_t end = std::min<uint64_t>(uint64_t(offset) + header.size, film_.size());
    std::span<const uint8_t> data;
    if (start < end) {
        data = film_.subspan(start, end - start);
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

int FliDecoder::decodeFrame(int &paletteChanged) {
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
    return frameIndex_;
}

void FliDecoder::writePixels(size_t offset, const uint8_t *src, size_t count) {
    if (offset >= frame_.size()) {
        return;
    }
    count = std::min(count, frame_.size() - offset);
    std::memcpy(frame_.data() + offset, src, count);
}

void FliDecoder::fillPixels(size_t offset, uint8_t value, size_t count) {
    if (offset >= frame_.size()) {
        return;
    }
    count = std::min(count, frame_.size() - offset);
    std::memset(frame_.data() + offset, value, count);
}

void FliDecoder::setPalette(std::span<const uint8_t> data, int &paletteChanged) {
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
        // A packet starts at its index modulo 256 but never wraps past the
        // last entry: colours beyond it are read and dropped.
        const size_t first = index % palette_.size();
        for (unsigned int k = 0; k < count; ++k) {
            CXColor read = readColour(reader);
            if (!reader.ok()) {
                return;
            }
            if (first + k < palette_.size()) {
                palette_[first + k] = read;
            }
        }
        index += count;
    }
}

void FliDecoder::decodeByteRun(std::span<const uint8_t> data) {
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

void FliDecoder::decodeDeltaFLC(std::span<const uint8_t> data) {
    if (frame_.empty()) {
        return;
    }
    cx_utl::ByteReader reader(data);
    const size_t width = size_t(header_.width);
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
