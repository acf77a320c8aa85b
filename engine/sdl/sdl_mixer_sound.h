#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include <SDL3/SDL_audio.h>

#include "engine/sound.h"

namespace cx_eng {

class SdlMixerAudio;

// Samples of a Creative Voice file, before conversion.
struct VocSamples {
    SDL_AudioFormat format = SDL_AUDIO_U8;
    int channels = 1;
    int rate = 0;
    std::vector<uint8_t> samples;
};

inline constexpr size_t kVocMinLength = 26;
inline constexpr int kVocDefaultRate = 10000;

// True when the data is long enough for a Creative Voice file and starts with its signature.
bool isVocData(std::span<const uint8_t> data);
// Collects the samples of the sound blocks; false when the file holds none or
// its first block lies outside it.
bool parseVoc(std::span<const uint8_t> data, VocSamples &out);

// A sample converted to its device's format, played by copying it into a channel.
class SdlMixerSound : public Sound {
  public:
    explicit SdlMixerSound(SdlMixerAudio *device);
    ~SdlMixerSound() override;

    void play(int channel, int loops) const override;
    void stop(int channel) const override;
    bool setVolume(int volume) override;
    bool loadSound(unsigned char *data, unsigned int length) override;

    const uint8_t *data() const { return data_; }
    int length() const { return length_; }
    int volume() const { return volume_; }

  private:
    void freeData();
    bool convert(const SDL_AudioSpec &from, const uint8_t *samples, int length);

    SdlMixerAudio *device_;
    uint8_t *data_ = nullptr;
    int length_ = 0;
    int volume_ = 128;
};

} // namespace cx_eng
