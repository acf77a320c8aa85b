/*
 * Decodes Creative Voice data into SampleData by walking its typed blocks, and prepares WAV data
 * by clamping its declared RIFF and chunk sizes to the bytes present. parseVoc is the only caller
 * of roomFor, append and appendSilence. These helpers cap the collected bytes at kMaxSampleBytes,
 * and a false return from any of them ends parseVoc's block loop with kTooLong. The block and
 * codec constants are the type bytes parseVoc switches on. sampleLengthAllowed is a separate
 * duration check on sizes already known.
 */
#include "engine/sound_sample.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>

#include "utils/byte_reader.h"

namespace cx_eng {

namespace {

constexpr uint8_t kBlockTerminator = 0;
constexpr uint8_t kBlockSoundData = 1;
constexpr uint8_t kBlockContinuation = 2;
constexpr uint8_t kBlockSilence = 3;
constexpr uint8_t kBlockExtended = 8;
constexpr uint8_t kBlockNewSoundData = 9;
constexpr uint8_t kCodecPcmU8 = 0;
constexpr uint8_t kSilenceValue = 128;

constexpr size_t kRiffHeaderSize = 12;
constexpr size_t kWaveHeaderSize = 4;
constexpr size_t kRiffChunkHeaderSize = 8;

// Rate in Hz from a one-byte time constant: 156 gives 1000000 / 100 = 10000. Callers pass only
// 1..255, so the divisor stays between 1 and 255.
int rateFromDivisor(int divisor) {
    return 1000000 / (256 - divisor);
}

// Makes room for `count` more bytes within kMaxSampleBytes, growing as a
// vector would but never past the cap; false past it.
bool roomFor(std::vector<uint8_t> &out, size_t count) {
    // The test is a subtraction so that size plus count cannot overflow. It stays valid because
    // out never grows past kMaxSampleBytes.
    if (count > kMaxSampleBytes - out.size()) {
        return false;
    }
    const size_t needed = out.size() + count;
    if (needed > out.capacity()) {
        // Doubling keeps appends amortised, and the cap stops a buffer near the limit from
        // reserving more than it may ever hold. For example, 20000000 bytes of capacity that need
        // more reserve 23040000, not 40000000.
        out.reserve(std::min(std::max(needed, 2 * out.capacity()), kMaxSampleBytes));
    }
    return true;
}

bool append(std::vector<uint8_t> &out, std::span<const uint8_t> bytes) {
    if (!roomFor(out, bytes.size())) {
        return false;
    }
    out.insert(out.end(), bytes.begin(), bytes.end());
    return true;
}

bool appendSilence(std::vector<uint8_t> &out, size_t count) {
    if (!roomFor(out, count)) {
        return false;
    }
    // 128 is the midpoint of unsigned 8-bit samples, so this plays as zero amplitude.
    out.insert(out.end(), count, kSilenceValue);
    return true;
}

// Little-endian: the least significant byte goes at `at`. The caller ensures at + 4 lies within
// bytes.
void putU32le(std::vector<uint8_t> &bytes, size_t at, uint32_t value) {
    for (size_t i = 0; i < 4; ++i) {
        bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

} // namespace

int sampleFormatBytes(SampleFormat format) {
    return format == SampleFormat::kS16LE ? 2 : 1;
}

bool isVocData(std::span<const uint8_t> data) {
    return data.size() >= kVocMinLength &&
           std::memcmp(data.data(), kVocSignature.data(), kVocSignature.size()) == 0;
}

VocResult parseVoc(std::span<const uint8_t> data, SampleData &out) {
    // Reset first so that a failure never leaves the rate or format of an earlier sample behind.
    out = SampleData{};
    if (!isVocData(data)) {
        return VocResult::kMalformed;
    }
    cx_utl::ByteReader in(data);
    // The 16-bit header field gives where the first block starts. An offset at or past the end of
    // the data is rejected.
    in.seek(kVocFirstBlockOffsetAt);
    size_t first = in.u16le();
    if (first >= data.size()) {
        return VocResult::kMalformed;
    }
    in.seek(first);
    bool within = true;
    // Four bytes are needed for a type byte and a 24-bit size, and a shorter tail ends the walk
    // like a terminator. within turns false only when the sample cap is hit.
    while (within && in.remaining() >= 4) {
        uint8_t type = in.u8();
        if (type == kBlockTerminator) {
            break;
        }
        uint32_t size = in.u8();
        size |= static_cast<uint32_t>(in.u8()) << 8;
        size |= static_cast<uint32_t>(in.u8()) << 16;
        // A declared size larger than what remains is clipped, so a truncated last block still
        // yields its bytes.
        auto body = in.bytes(std::min<size_t>(size, in.remaining()));
        switch (type) {
        case kBlockSoundData:
            if (body.size() >= 2) {
                // Byte 0 is the time constant and byte 1 the codec. Only kCodecPcmU8 bodies are
                // collected, and a nonzero constant replaces any rate an earlier block set.
                if (body[0] != 0) {
                    out.rate = rateFromDivisor(body[0]);
                }
                if (body[1] == kCodecPcmU8) {
                    within = append(out.samples, body.subspan(2));
                }
            }
            break;
        case kBlockContinuation:
            // The whole body is appended as samples, with no header of its own.
            within = append(out.samples, body);
            break;
        case kBlockSilence:
            if (body.size() >= 3) {
                // The length is stored minus one, so bytes 0xFF 0xFF give 65536 bytes of silence
                // from a 7-byte block.
                size_t count = static_cast<size_t>(body[0] | (body[1] << 8)) + 1;
                within = appendSilence(out.samples, count);
                // The silence block's rate is used only while no other block has set one.
                if (out.rate < 1 && body[2] != 0) {
                    out.rate = rateFromDivisor(body[2]);
                }
            }
            break;
        case kBlockExtended:
            if (body.size() >= 4) {
                // Rate = 256000000 / ((65536 - constant) * channels). A constant of 40536 gives
                // 10240 Hz mono and 5120 Hz stereo. Byte 3 equal to 1 means stereo, and any other
                // value means mono.
                int timeConstant = body[0] | (body[1] << 8);
                bool stereo = body[3] == 1;
                out.channels = stereo ? 2 : 1;
                if (timeConstant != 0) {
                    out.rate = 256000000 / ((65536 - timeConstant) * (stereo ? 2 : 1));
                }
            }
            break;
        case kBlockNewSoundData:
            if (body.size() >= 12) {
                // A 32-bit rate above INT_MAX is stored as 0, which falls back to kVocDefaultRate
                // unless a later block sets one. Byte 4 gives the bits per sample, and other
                // values keep the format. Byte 5 gives the channel count, and the samples follow
                // the 12-byte header.
                uint32_t rate = static_cast<uint32_t>(body[0]) | (body[1] << 8) | (body[2] << 16) |
                                (static_cast<uint32_t>(body[3]) << 24);
                out.rate = rate > INT_MAX ? 0 : static_cast<int>(rate);
                if (body[4] == 8) {
                    out.format = SampleFormat::kU8;
                } else if (body[4] == 16) {
                    out.format = SampleFormat::kS16LE;
                }
                out.channels = body[5];
                within = append(out.samples, body.subspan(12));
            }
            break;
        default:
            break;
        }
    }
    if (!within) {
        // Assigning a fresh vector releases the capacity as well, which clear() would keep.
        out.samples = std::vector<uint8_t>();
        return VocResult::kTooLong;
    }
    // A file holding only terminator, unknown or other-codec blocks counts as malformed.
    if (out.samples.empty()) {
        return VocResult::kMalformed;
    }
    if (out.rate < 1) {
        out.rate = kVocDefaultRate;
    }
    return VocResult::kOk;
}

std::vector<uint8_t> wavWithChunksInside(std::span<const uint8_t> data) {
    // Data that starts with neither tag comes back as this unchanged copy.
    std::vector<uint8_t> bytes(data.begin(), data.end());
    cx_utl::ByteReader in(data);
    const std::string tag = in.str(4);
    if (tag == "RIFF") {
        // The RIFF size counts everything after its own 8-byte header. A value past the data is
        // rewritten as data.size() - 8, so 100 bytes of data give 92.
        if (in.u32le() > data.size() - kRiffChunkHeaderSize) {
            putU32le(bytes, 4, static_cast<uint32_t>(data.size() - kRiffChunkHeaderSize));
        }
        // Chunks start after "RIFF", the size and "WAVE" (12 bytes), or after a bare "WAVE" (4
        // bytes).
        in.seek(kRiffHeaderSize);
    } else if (tag == "WAVE") {
        in.seek(kWaveHeaderSize);
    } else {
        return bytes;
    }
    // Each chunk is a 4-byte id followed by a 32-bit length. Only the first chunk that overruns is
    // cut, to the bytes left after its header, and the walk stops there.
    while (in.remaining() >= kRiffChunkHeaderSize) {
        const size_t at = in.pos();
        in.skip(4);
        const uint64_t length = in.u32le();
        if (length > in.remaining()) {
            putU32le(bytes, at + 4, static_cast<uint32_t>(in.remaining()));
            break;
        }
        // An odd length is followed by one pad byte, so a length of 7 skips 8 bytes.
        in.skip(static_cast<size_t>(length + (length & 1)));
    }
    return bytes;
}

bool sampleLengthAllowed(uint64_t bytes, int frameBytes, int rate) {
    if (frameBytes < 1 || rate < 1) {
        return true;
    }
    // The check is made in frames rather than seconds, with 64-bit operands so the product is
    // exact. At 44100 Hz with 4-byte frames the limit is 5292000 frames, which is 21168000 bytes.
    return bytes / static_cast<uint64_t>(frameBytes) <=
           static_cast<uint64_t>(kMaxSampleSeconds) * static_cast<uint64_t>(rate);
}

} // namespace cx_eng
