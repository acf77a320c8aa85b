#pragma once

// Decoding of the samples the data set holds: Creative Voice (VOC) data, and
// the structure checks that WAV data needs before a platform loader reads it.
// Nothing here knows the audio device; converting to it is the platform's job.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace cx_eng {

// The sample formats the decoders give.
enum class SampleFormat {
    kU8,    // unsigned 8-bit
    kS16LE, // signed 16-bit little-endian
};

// Bytes of one channel's sample in `format`.
int sampleFormatBytes(SampleFormat format);

// Decoded samples, before conversion to the device.
struct SampleData {
    SampleFormat format = SampleFormat::kU8;
    int channels = 1;
    int rate = 0;
    std::vector<uint8_t> samples;
};

inline constexpr std::string_view kVocSignature = "Creative Voice File\x1A";
inline constexpr size_t kVocFirstBlockOffsetAt = 20;
inline constexpr size_t kVocMinLength = 26;
inline constexpr int kVocDefaultRate = 10000;

// Below this a sample is damaged, not slow: resampled to the device rate, a few
// bytes at 1 Hz would become hundreds of megabytes.
inline constexpr int kMinSampleRate = 1000;
// The longest sample taken: far beyond any sound of the data set, and short
// enough that its converted form stays a few tens of megabytes.
inline constexpr int kMaxSampleSeconds = 120;
// The most a decoder collects: that length at 48000 Hz in 16-bit stereo.
// Silence blocks make 65536 bytes out of 7, so without it a small file could
// fill the memory before its length is known.
inline constexpr size_t kMaxSampleBytes = size_t{kMaxSampleSeconds} * 48000 * 2 * 2;

enum class VocResult {
    kOk,
    kMalformed, // no samples, or the first block lies outside the data
    kTooLong,   // more than kMaxSampleBytes of samples
};

// True when the data is long enough for a Creative Voice file and starts with its signature.
bool isVocData(std::span<const uint8_t> data);
// Collects the samples of the sound blocks. On failure `out` holds no samples.
VocResult parseVoc(std::span<const uint8_t> data, SampleData &out);

// A copy of WAV data whose chunk sizes stay inside it. WAV loaders allocate
// what a chunk declares before reading it, so a damaged 36-byte file could ask
// for gigabytes; chunks are cut to the bytes present, which is what the loader
// would have read of them anyway. Both layouts that loaders take are handled:
// "RIFF", its size and "WAVE" before the chunks, or a bare "WAVE" before them.
std::vector<uint8_t> wavWithChunksInside(std::span<const uint8_t> data);

// True when `bytes` of samples in frames of `frameBytes` at `rate` Hz last at
// most kMaxSampleSeconds. A rate below 1 or an empty frame is left to the
// converter, which refuses it.
bool sampleLengthAllowed(uint64_t bytes, int frameBytes, int rate);

} // namespace cx_eng
