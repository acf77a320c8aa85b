/*
 * Decodes a film held in memory, one frame at a time, into an 8-bit indexed frame buffer and a
 * palette of opaque colours. open() checks the 12-byte header, sizes the buffer and sets the read
 * position just after the header. Each decodeFrame() then enters one frame chunk and decodes the
 * colour, delta and byte-run chunks after it, stopping at the next frame chunk and leaving
 * current_ there for the next call. The chunk decoders write the buffer or the palette in place
 * and record the byte span they touched, or that every line changed. changedLines() reports this
 * until clearChangedLines() is called.
 */
#include "engine/fli_decoder.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include <fmt/format.h>

#include "utils/byte_reader.h"
#include "utils/log.h"

namespace cx_eng {

namespace {

constexpr const char *kClassName = "FliPlayer";

// 6-bit film component to 8 bits: 0 -> 0, 1 -> 5, 63 -> 255.
uint8_t expandComponent(uint8_t c) {
    // The top two bits are copied into the bottom two so that 63 reaches 255; a byte above 63
    // loses its high bits to the mask, so 64 gives 0.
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

// Every entry starts as opaque black, so a film that sets no colour still draws black.
FliDecoder::FliDecoder() {
    for (auto &colour : palette_) {
        colour = CXColor{0, 0, 0, 255};
    }
}

void FliDecoder::reset() {
    // With the span and the buffer's memory dropped, hasData() is false, and with frameIndex_ at
    // -1 the next decoded frame gets index 0.
    film_ = {};
    current_ = 0;
    frame_.clear();
    frame_.shrink_to_fit();
    header_ = FliHeader{};
    frames_ = 0;
    frameIndex_ = -1;
    clearChangedLines();
}

// Layout, little-endian: the file size at byte 0, the magic at 4, the frame count at 6, the width
// at 8 and the height at 10.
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
    // The reset comes before any check, so a refused film cannot leave the previous film's span
    // and buffer behind.
    reset();
    FliHeader header;
    if (!readHeader(film, header)) {
        return OpenResult::TooShort;
    }
    if (header.magic != kFliMagic) {
        return OpenResult::NotFli;
    }
    // The product is taken in size_t because the 16-bit values would be promoted to int, and 65535
    // x 65535 does not fit in one. A 320 x 200 film gives 64000 pixels.
    size_t pixels = size_t(header.width) * size_t(header.height);
    if (pixels > kMaxFramePixels) {
        return OpenResult::TooLarge;
    }
    film_ = film;
    current_ = kFileHeaderSize;
    header_ = header;
    frames_ = header.frames;
    // Every pixel starts at palette index 0. A zero width or height gives an empty buffer, which
    // the decoders and changedLines() treat as nothing to do.
    frame_.assign(pixels, 0);
    clearChangedLines();
    // Nothing of the film has been shown yet.
    allLinesChanged_ = true;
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
    // The offset is tested first so that film_.size() - offset cannot wrap.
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
    // An offset past the film leaves every field zero, but the offset still advances by 16.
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
    // A frame chunk is entered, not skipped: current_ moves onto its first sub-chunk and its size
    // field goes unused.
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
    // The end is summed in 64 bits and then clipped to the film. Example: a chunk at 100 of size
    // 0x106 has data bytes 106..361, and in a 300-byte film that data stops at 300.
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
    // Unknown types are stepped over by their size; decodeFrame() passes one here only as the
    // first chunk of a frame.
    default:
        break;
    }
    // The declared size is followed even past the film's end; the next readChunkHeader() then
    // fails.
    current_ = offset + header.size;
    return true;
}

int FliDecoder::decodeFrame(int &paletteChanged) {
    // The index counts calls since open(), not frame chunks.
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
    // Sub-chunks are decoded until the next frame chunk's header is read. A frame therefore
    // returns its index only when a readable chunk header follows its last sub-chunk.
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
    // The loop broke either on a frame chunk or on an unknown type, and only the unknown type
    // fails the frame.
    if (!isValidChunk(header.type)) {
        return failFrame();
    }
    return frameIndex_;
}

void FliDecoder::setColour(size_t index, CXColor colour) {
    // Only a real change marks every line, so repeating the current colours forces no full redraw.
    if (!(palette_[index] == colour)) {
        palette_[index] = colour;
        allLinesChanged_ = true;
    }
}

FliDecoder::LineRange FliDecoder::changedLines() const {
    const int height = header_.height;
    if (frame_.empty()) {
        return {};
    }
    if (allLinesChanged_) {
        return {0, height};
    }
    if (dirtyBegin_ >= dirtyEnd_) {
        return {};
    }
    const size_t width = header_.width;
    // Bytes map to lines with the start rounded down and the end rounded up. Example: width 320
    // and written bytes [640, 961) give lines [2, 4), since 961 + 319 = 1280 = 4 x 320. A zero
    // width never reaches this division because it leaves frame_ empty.
    return {int(dirtyBegin_ / width), int((dirtyEnd_ + width - 1) / width)};
}

void FliDecoder::clearChangedLines() {
    allLinesChanged_ = false;
    dirtyBegin_ = SIZE_MAX;
    dirtyEnd_ = 0;
}

void FliDecoder::setPalette(std::span<const uint8_t> data, int &paletteChanged) {
    cx_utl::ByteReader reader(data);
    uint16_t packets = reader.u16le();
    if (!reader.ok()) {
        return;
    }
    // Bytes 2 and 3 are the first packet's skip and count. When both are zero the chunk is read as
    // a whole palette, whatever the packet count says, and it reports 256 even if the data ran out
    // early.
    if (data.size() >= 4 && data[2] == 0 && data[3] == 0) {
        reader.skip(2);
        for (size_t index = 0; index < palette_.size(); ++index) {
            CXColor read = readColour(reader);
            if (!reader.ok()) {
                break;
            }
            setColour(index, read);
        }
        paletteChanged = 256;
        return;
    }
    // Unlike standard FLIC, a count of 0 sets no colour, and partial palettes
    // are not reported as a change.
    unsigned int index = 0;
    for (unsigned int packet = 0; packet < packets; ++packet) {
        // The skip is added to a running index that is never reduced.
        index += reader.u8();
        unsigned int count = reader.u8();
        if (!reader.ok()) {
            return;
        }
        // A packet starts at its index modulo 256 but never wraps past the
        // last entry: colours beyond it are read and dropped.
        const size_t first = index % palette_.size();
        // With 256 entries, an index of 250 and a count of 10 set entries 250..255 and read four
        // more colours that are discarded.
        for (unsigned int k = 0; k < count; ++k) {
            CXColor read = readColour(reader);
            if (!reader.ok()) {
                return;
            }
            if (first + k < palette_.size()) {
                setColour(first + k, read);
            }
        }
        index += count;
    }
}

// The picture decoders below check once per packet that its bytes lie inside
// the chunk and its pixels inside the frame, then copy or fill in one step.
// A packet that does not fit is cut at the chunk's end or the frame's end.

void FliDecoder::decodeByteRun(std::span<const uint8_t> data) {
    const size_t total = frame_.size();
    if (total == 0) {
        return;
    }
    const uint8_t *in = data.data();
    const uint8_t *const end = in + data.size();
    uint8_t *const frame = frame_.data();
    size_t out = 0;
    // Lines are not tracked: the runs cover the frame as one sequence, and the
    // fill test is made only after a line's packets.
    while (out < total && in != end) {
        // Each line starts with a packet-count byte; a 0 there makes the following byte the count.
        unsigned int packets = *in++;
        if (packets == 0) {
            if (in == end) {
                break;
            }
            packets = *in++;
        }
        for (; packets > 0; --packets) {
            if (in == end) {
                goto done;
            }
            // Signed count: a positive n repeats the next byte n times, and zero or a negative n
            // copies -n literal bytes. Example: 02 03 AA FE 11 22 writes AA AA AA 11 22 and leaves
            // out at 5.
            const int n = int8_t(*in++);
            if (n > 0) {
                if (in == end) {
                    goto done;
                }
                const size_t run = std::min(size_t(n), total - out);
                std::memset(frame + out, *in++, run);
                out += run;
            } else {
                const size_t want = size_t(-n);
                // Literal bytes are consumed even when the frame has no room for them; getting
                // fewer than wanted means the chunk was cut, so decoding ends.
                const size_t take = std::min(want, size_t(end - in));
                const size_t room = std::min(take, total - out);
                std::memcpy(frame + out, in, room);
                out += room;
                in += take;
                if (take < want) {
                    goto done;
                }
            }
        }
    }
done:
    if (out > 0) {
        // The runs cover the frame from byte 0, so the span written is [0, out).
        markWritten(0, out);
    }
}

namespace {

uint16_t load16le(const uint8_t *p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

// Delta packets move a few bytes each (at most 254): fixed-size moves, the
// last one overlapping, cost less than a call or a string instruction.
void copyShort(uint8_t *dst, const uint8_t *src, size_t n) {
    // Example n = 20: the loop copies bytes 0..7 and 8..15, then the last move recopies 12..19.
    // The overlap writes the same bytes again, because source and destination are separate
    // buffers.
    if (n >= 8) {
        for (size_t k = 0; k + 8 < n; k += 8) {
            std::memcpy(dst + k, src + k, 8);
        }
        std::memcpy(dst + n - 8, src + n - 8, 8);
    } else if (n >= 4) {
        std::memcpy(dst, src, 4);
        std::memcpy(dst + n - 4, src + n - 4, 4);
    } else if (n >= 2) {
        std::memcpy(dst, src, 2);
        std::memcpy(dst + n - 2, src + n - 2, 2);
    } else if (n == 1) {
        *dst = *src;
    }
}

// Writes the pixel pair `first`, `second` over an even number n of bytes.
void fillPairs(uint8_t *dst, uint8_t first, uint8_t second, size_t n) {
    // For an even n every move starts at an even offset, which keeps `first` on the even bytes: n
    // = 10 writes 0..7 and then 2..9.
    const uint8_t pattern[8] = {first, second, first, second, first, second, first, second};
    if (n >= 8) {
        for (size_t k = 0; k + 8 < n; k += 8) {
            std::memcpy(dst + k, pattern, 8);
        }
        std::memcpy(dst + n - 8, pattern, 8);
    } else if (n >= 4) {
        std::memcpy(dst, pattern, 4);
        std::memcpy(dst + n - 4, pattern, 4);
    } else if (n >= 2) {
        std::memcpy(dst, pattern, 2);
    }
}

} // namespace

void FliDecoder::decodeDeltaFLC(std::span<const uint8_t> data) {
    const size_t size = frame_.size();
    if (size == 0 || data.size() < 2) {
        return;
    }
    const uint8_t *in = data.data();
    const uint8_t *const end = in + data.size();
    uint8_t *const frame = frame_.data();
    const size_t width = header_.width;
    // low and high collect the span written so that markWritten() runs once per chunk.
    size_t low = SIZE_MAX;
    size_t high = 0;
    // The count covers only lines that carry packets; skipped lines do not use it up.
    unsigned int lines = load16le(in);
    in += 2;
    uint16_t y = 0;
    for (; lines > 0; --lines) {
        unsigned int packets = 0;
        for (;;) {
            if (end - in < 2) {
                goto done;
            }
            const uint16_t word = load16le(in);
            in += 2;
            // The top two bits choose what the word means: 0 is the packet count that ends this
            // line's opcodes, 3 is a line skip, 2 sets the line's last pixel, and 1 is ignored.
            const unsigned int kind = word >> 14;
            if (kind == 0) {
                packets = word;
                break;
            }
            // Example: 0xFFFD gives 0x10000 - 0xFFFD = 3, so three lines are skipped.
            if (kind == 3) {
                // Skip lines: the word is a negative 16-bit count.
                y = static_cast<uint16_t>(y + (0x10000u - word));
            } else if (kind == 2) {
                const size_t at = size_t(y) * width + width - 1;
                if (at < size) {
                    frame[at] = uint8_t(word & 0xFF);
                    low = std::min(low, at);
                    high = std::max(high, at + 1);
                }
            }
        }
        const size_t row = size_t(y) * width;
        uint16_t x = 0;
        for (; packets > 0; --packets) {
            if (end - in < 2) {
                goto done;
            }
            // Each packet starts with a column skip and a signed count. x is not checked against
            // the width, so a large skip runs on into the following lines, bounded only by the
            // frame's end.
            x = static_cast<uint16_t>(x + in[0]);
            const int count = int8_t(in[1]);
            in += 2;
            const size_t at = row + x;
            if (count > 0) {
                // A positive count copies that many 2-byte pairs, so a count of 3 copies 6 bytes.
                // The fast path needs the whole run to fit in both the chunk and the frame.
                const size_t bytes = size_t(count) * 2;
                const size_t avail = size_t(end - in);
                if (bytes <= avail && at + bytes <= size) {
                    copyShort(frame + at, in, bytes);
                    low = std::min(low, at);
                    high = std::max(high, at + bytes);
                    in += bytes;
                } else {
                    // Otherwise the run is cut at both ends, and input beyond the frame is
                    // consumed without being written.
                    const size_t take = std::min(bytes, avail);
                    if (at < size) {
                        const size_t n = std::min(take, size - at);
                        std::memcpy(frame + at, in, n);
                        low = std::min(low, at);
                        high = std::max(high, at + n);
                    }
                    in += take;
                    if (take < bytes) {
                        goto done;
                    }
                }
                x = static_cast<uint16_t>(x + bytes);
            } else if (count < 0) {
                if (end - in < 2) {
                    goto done;
                }
                const uint8_t first = in[0];
                const uint8_t second = in[1];
                in += 2;
                // A negative count repeats the next two bytes -count times: -2 with 11 22 writes
                // 11 22 11 22.
                const size_t bytes = size_t(-count) * 2;
                if (at + bytes <= size) {
                    fillPairs(frame + at, first, second, bytes);
                    low = std::min(low, at);
                    high = std::max(high, at + bytes);
                } else if (at < size) {
                    // Cut at the frame's end, possibly inside a pair.
                    const size_t n = size - at;
                    for (size_t k = 0; k < n; ++k) {
                        frame[at + k] = (k & 1) != 0 ? second : first;
                    }
                    low = std::min(low, at);
                    high = size;
                }
                // x advances by the full run even when the frame's end cut it short.
                x = static_cast<uint16_t>(x + bytes);
            } else {
                // A zero count ends the whole chunk.
                goto done;
            }
        }
        y = static_cast<uint16_t>(y + 1);
    }
done:
    if (low < high) {
        markWritten(low, high);
    }
}

} // namespace cx_eng
