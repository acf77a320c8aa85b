#include "engine/sdl/sdl_mixer_sound.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string_view>

#include <SDL3/SDL.h>
#include <fmt/format.h>

#include "engine/sdl/sdl_mixer_audio.h"
#include "utils/byte_reader.h"
#include "utils/log.h"

namespace cx_eng {

namespace {

constexpr std::string_view kVocSignature = "Creative Voice File\x1A";
constexpr size_t kVocFirstBlockOffsetAt = 20;

constexpr uint8_t kBlockTerminator = 0;
constexpr uint8_t kBlockSoundData = 1;
constexpr uint8_t kBlockContinuation = 2;
constexpr uint8_t kBlockSilence = 3;
constexpr uint8_t kBlockExtended = 8;
constexpr uint8_t kBlockNewSoundData = 9;
constexpr uint8_t kCodecPcmU8 = 0;
constexpr uint8_t kSilenceValue = 128;
// Below this a sample is damaged, not slow: resampled to the device rate, a few
// bytes at 1 Hz would become hundreds of megabytes.
constexpr int kMinSampleRate = 1000;

void reportError(const std::string &message) {
    Log::error(Log::k_FLG_SND, "SdlMixerSound", "loadSound", message);
}

int rateFromDivisor(int divisor) {
    return 1000000 / (256 - divisor);
}

constexpr size_t kRiffHeaderSize = 12;
constexpr size_t kRiffChunkHeaderSize = 8;

void putU32le(std::vector<uint8_t> &bytes, size_t at, uint32_t value) {
    for (size_t i = 0; i < 4; ++i) {
        bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

// SDL's WAV loader allocates what a chunk declares before reading it: a damaged
// 50-byte file could ask for gigabytes. Chunks are cut to the bytes present,
// which is what the loader would have read of them anyway.
std::vector<uint8_t> wavWithChunksInside(std::span<const uint8_t> data) {
    std::vector<uint8_t> bytes(data.begin(), data.end());
    cx_utl::ByteReader in(data);
    if (in.str(4) != "RIFF") {
        return bytes;
    }
    if (in.u32le() > data.size() - kRiffChunkHeaderSize) {
        putU32le(bytes, 4, static_cast<uint32_t>(data.size() - kRiffChunkHeaderSize));
    }
    in.seek(kRiffHeaderSize);
    while (in.remaining() >= kRiffChunkHeaderSize) {
        const size_t at = in.pos();
        in.skip(4);
        const uint64_t length = in.u32le();
        if (length > in.remaining()) {
            putU32le(bytes, at + 4, static_cast<uint32_t>(in.remaining()));
            break;
        }
        in.skip(static_cast<size_t>(length + (length & 1)));
    }
    return bytes;
}

void append(std::vector<uint8_t> &out, std::span<const uint8_t> bytes) {
    out.insert(out.end(), bytes.begin(), bytes.end());
}

} // namespace

bool isVocData(std::span<const uint8_t> data) {
    return data.size() >= kVocMinLength &&
           std::memcmp(data.data(), kVocSignature.data(), kVocSignature.size()) == 0;
}

bool parseVoc(std::span<const uint8_t> data, VocSamples &out) {
    out = VocSamples{};
    if (!isVocData(data)) {
        return false;
    }
    cx_utl::ByteReader in(data);
    in.seek(kVocFirstBlockOffsetAt);
    size_t first = in.u16le();
    if (first >= data.size()) {
        return false;
    }
    in.seek(first);
    while (in.remaining() >= 4) {
        uint8_t type = in.u8();
        if (type == kBlockTerminator) {
            break;
        }
        uint32_t size = in.u8();
        size |= static_cast<uint32_t>(in.u8()) << 8;
        size |= static_cast<uint32_t>(in.u8()) << 16;
        auto body = in.bytes(std::min<size_t>(size, in.remaining()));
        switch (type) {
        case kBlockSoundData:
            if (body.size() >= 2) {
                if (body[0] != 0) {
                    out.rate = rateFromDivisor(body[0]);
                }
                if (body[1] == kCodecPcmU8) {
                    append(out.samples, body.subspan(2));
                }
            }
            break;
        case kBlockContinuation:
            append(out.samples, body);
            break;
        case kBlockSilence:
            if (body.size() >= 3) {
                size_t count = static_cast<size_t>(body[0] | (body[1] << 8)) + 1;
                out.samples.insert(out.samples.end(), count, kSilenceValue);
                if (out.rate < 1 && body[2] != 0) {
                    out.rate = rateFromDivisor(body[2]);
                }
            }
            break;
        case kBlockExtended:
            if (body.size() >= 4) {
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
                uint32_t rate = static_cast<uint32_t>(body[0]) | (body[1] << 8) | (body[2] << 16) |
                                (static_cast<uint32_t>(body[3]) << 24);
                out.rate = rate > INT_MAX ? 0 : static_cast<int>(rate);
                if (body[4] == 8) {
                    out.format = SDL_AUDIO_U8;
                } else if (body[4] == 16) {
                    out.format = SDL_AUDIO_S16LE;
                }
                out.channels = body[5];
                append(out.samples, body.subspan(12));
            }
            break;
        default:
            break;
        }
    }
    if (out.samples.empty()) {
        return false;
    }
    if (out.rate < 1) {
        out.rate = kVocDefaultRate;
    }
    return true;
}

SdlMixerSound::SdlMixerSound(SdlMixerAudio *device) : device_(device) {}

SdlMixerSound::~SdlMixerSound() {
    freeData();
}

void SdlMixerSound::freeData() {
    SDL_free(data_);
    data_ = nullptr;
    length_ = 0;
}

void SdlMixerSound::play(int channel, int loops) const {
    if (data_ != nullptr && length_ >= 1 && device_ != nullptr) {
        device_->playSoundOnChannel(channel, data_, length_, loops);
    }
}

void SdlMixerSound::stop(int channel) const {
    if (device_ != nullptr) {
        device_->stopSound(channel);
    }
}

bool SdlMixerSound::setVolume(int volume) {
    volume_ = std::clamp(volume, 0, SdlMixerAudio::kMaxVolume);
    return true;
}

bool SdlMixerSound::convert(const SDL_AudioSpec &from, const uint8_t *samples, int length) {
    // Unconverted bytes would play as noise in the device's format, so a
    // sample that cannot be converted stays empty.
    if (device_ == nullptr) {
        reportError("Failed converting sound data: no audio device");
        return false;
    }
    if (from.freq < kMinSampleRate) {
        reportError(fmt::format("Failed converting sound data: rate of {} Hz", from.freq));
        return false;
    }
    uint8_t *converted = nullptr;
    int convertedLength = 0;
    if (!SDL_ConvertAudioSamples(&from, samples, length, &device_->deviceFormat(), &converted,
                                 &convertedLength)) {
        reportError(fmt::format("Failed converting sound data: {}", SDL_GetError()));
        return false;
    }
    data_ = converted;
    length_ = convertedLength;
    return true;
}

bool SdlMixerSound::loadSound(unsigned char *data, unsigned int length) {
    if (data == nullptr || length == 0) {
        return false;
    }
    freeData();
    std::span<const uint8_t> bytes(data, length);

    if (isVocData(bytes)) {
        VocSamples voc;
        if (!parseVoc(bytes, voc) || voc.samples.size() > static_cast<size_t>(INT_MAX)) {
            reportError("Failed parsing VOC sound data");
            return false;
        }
        SDL_AudioSpec spec{voc.format, voc.channels, voc.rate};
        return convert(spec, voc.samples.data(), static_cast<int>(voc.samples.size()));
    }

    const std::vector<uint8_t> wavBytes = wavWithChunksInside(bytes);
    SDL_IOStream *io = SDL_IOFromConstMem(wavBytes.data(), wavBytes.size());
    if (io == nullptr) {
        reportError("Failed creating SDL_IO buffer from memory");
        return false;
    }
    SDL_AudioSpec spec{};
    Uint8 *wav = nullptr;
    Uint32 wavLength = 0;
    if (!SDL_LoadWAV_IO(io, true, &spec, &wav, &wavLength)) {
        reportError(fmt::format("Failed loading WAV from SDL_IO buffer: {}", SDL_GetError()));
        return false;
    }
    bool ok = wavLength <= static_cast<Uint32>(INT_MAX) &&
              convert(spec, wav, static_cast<int>(wavLength));
    SDL_free(wav);
    return ok;
}

} // namespace cx_eng
