/*
 * Loads a sound from memory and converts its samples once to the format of the SdlMixerAudio it
 * was made with, so that playing only copies bytes into a channel. The data is read either as VOC,
 * parsed by parseVoc, or as WAV, read by SDL. loadSound frees any earlier samples, picks the
 * reader, and both paths end in convert. convert checks the rate and length before it calls
 * SDL_ConvertAudioSamples. The converted buffer belongs to the sound and is released with SDL_free
 * by freeData, both on reload and in the destructor.
 */
#include "engine/sdl/sdl_mixer_sound.h"

#include <algorithm>
#include <climits>

#include <SDL3/SDL.h>
#include <fmt/format.h>

#include "engine/sdl/sdl_mixer_audio.h"
#include "engine/sound_sample.h"
#include "utils/log.h"

namespace cx_eng {

// The VOC path casts its sample count to int for convert, and this keeps every count up to
// kMaxSampleBytes in range.
static_assert(kMaxSampleBytes <= INT_MAX, "a decoded sample's length must fit SDL's int");

namespace {

// Every failure in this file is logged under the loadSound tag, including those that convert
// finds.
void reportError(const std::string &message) {
    Log::error(Log::k_FLG_SND, "SdlMixerSound", "loadSound", message);
}

// kS16LE maps to SDL's little-endian 16-bit format, while kU8 and any other value give unsigned
// 8-bit.
SDL_AudioFormat sdlFormatOf(SampleFormat format) {
    switch (format) {
    case SampleFormat::kS16LE:
        return SDL_AUDIO_S16LE;
    case SampleFormat::kU8:
        break;
    }
    return SDL_AUDIO_U8;
}

} // namespace

SdlMixerSound::SdlMixerSound(SdlMixerAudio *device) : device_(device) {}

SdlMixerSound::~SdlMixerSound() {
    freeData();
}

// SDL_free ignores null, so calling this on an empty sound does nothing harmful. Zeroing the
// fields is what makes play skip the sound afterwards.
void SdlMixerSound::freeData() {
    SDL_free(data_);
    data_ = nullptr;
    length_ = 0;
}

// A sound with no samples or no device plays nothing, and loops is handed on unchanged.
void SdlMixerSound::play(int channel, int loops) const {
    if (data_ != nullptr && length_ >= 1 && device_ != nullptr) {
        device_->playSoundOnChannel(channel, data_, length_, loops);
    }
}

// Forwards to the device for that channel; whether this sound's samples are the ones playing there
// is not checked.
void SdlMixerSound::stop(int channel) const {
    if (device_ != nullptr) {
        device_->stopSound(channel);
    }
}

bool SdlMixerSound::setVolume(int volume) {
    // Clamped rather than refused: -5 gives 0 and 300 gives kMaxVolume, so the call never fails.
    volume_ = std::clamp(volume, 0, SdlMixerAudio::kMaxVolume);
    return true;
}

// On success data_ takes SDL's newly allocated buffer. On failure data_ is left as it was, which
// is null when called from loadSound after freeData.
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
    // Refused before converting: at the device's rate and frame a long
    // sample grows many times over (a byte at 1000 Hz becomes 176 at 44100 Hz
    // in 16-bit stereo).
    if (!sampleLengthAllowed(static_cast<uint64_t>(length), SDL_AUDIO_FRAMESIZE(from), from.freq)) {
        // The reported seconds are bytes / frame size / rate; for example, 88200 bytes of 16-bit
        // mono at 22050 Hz give 88200 / 2 / 22050 = 2 s.
        reportError(fmt::format("Sound data too long: {} s at {} Hz, at most {} s",
                                static_cast<uint64_t>(length) / SDL_AUDIO_FRAMESIZE(from) /
                                    static_cast<uint64_t>(from.freq),
                                from.freq, kMaxSampleSeconds));
        return false;
    }
    uint8_t *converted = nullptr;
    int convertedLength = 0;
    if (!SDL_ConvertAudioSamples(&from, samples, length, &device_->deviceFormat(), &converted,
                                 &convertedLength)) {
        reportError(fmt::format("Failed converting sound data: {}", SDL_GetError()));
        return false;
    }
    // From here the sound owns the buffer, and freeData releases it.
    data_ = converted;
    length_ = convertedLength;
    return true;
}

bool SdlMixerSound::loadSound(unsigned char *data, unsigned int length) {
    // Null or empty input returns false before freeData, so any earlier samples stay loadable.
    if (data == nullptr || length == 0) {
        return false;
    }
    // From here on, any failure leaves the sound empty.
    freeData();
    std::span<const uint8_t> bytes(data, length);

    if (isVocData(bytes)) {
        SampleData voc;
        const VocResult result = parseVoc(bytes, voc);
        if (result == VocResult::kTooLong) {
            reportError(
                fmt::format("Sound data too long: more than {} bytes of samples", kMaxSampleBytes));
            return false;
        }
        if (result != VocResult::kOk) {
            reportError("Failed parsing VOC sound data");
            return false;
        }
        // Aggregate order of SDL_AudioSpec: format, channels, freq.
        SDL_AudioSpec spec{sdlFormatOf(voc.format), voc.channels, voc.rate};
        return convert(spec, voc.samples.data(), static_cast<int>(voc.samples.size()));
    }

    // The bytes pass through wavWithChunksInside before SDL reads them. wavBytes is a local, so it
    // outlives the memory stream built on it.
    const std::vector<uint8_t> wavBytes = wavWithChunksInside(bytes);
    SDL_IOStream *io = SDL_IOFromConstMem(wavBytes.data(), wavBytes.size());
    if (io == nullptr) {
        reportError("Failed creating SDL_IO buffer from memory");
        return false;
    }
    SDL_AudioSpec spec{};
    Uint8 *wav = nullptr;
    Uint32 wavLength = 0;
    // The true argument makes SDL close io on success and on failure alike.
    if (!SDL_LoadWAV_IO(io, true, &spec, &wav, &wavLength)) {
        reportError(fmt::format("Failed loading WAV from SDL_IO buffer: {}", SDL_GetError()));
        return false;
    }
    // A WAV with no samples is refused here rather than converted into an empty buffer.
    if (wav == nullptr || wavLength == 0) {
        SDL_free(wav);
        reportError("Failed loading WAV from SDL_IO buffer: no sample data");
        return false;
    }
    // A length over INT_MAX returns false without a report. convert copies into its own buffer, so
    // wav is freed on every path.
    bool ok = wavLength <= static_cast<Uint32>(INT_MAX) &&
              convert(spec, wav, static_cast<int>(wavLength));
    SDL_free(wav);
    return ok;
}

} // namespace cx_eng
