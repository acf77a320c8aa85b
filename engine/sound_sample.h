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

// True when the data is long enough for a Creative Voice file and starts with its signature.
bool isVocData(std::span<const uint8_t> data);
// Collects the samples of the sound blocks; false when the data holds none or
// its first block lies outside it.
bool parseVoc(std::span<const uint8_t> data, SampleData &out);

// A copy of WAV data whose chunk sizes stay inside it. WAV loaders allocate
// what a chunk declares before reading it, so a damaged 50-byte file could ask
// for gigabytes; chunks are cut to the bytes present, which is what the loader
// would have read of them anyway.
std::vector<uint8_t> wavWithChunksInside(std::span<const uint8_t> data);

} // namespace cx_eng
