/*
 * Declares a Sound whose loaded samples are held already converted to the format of the
 * SdlMixerAudio given at construction.
 */
#pragma once

#include <cstdint>

#include <SDL3/SDL_audio.h>

#include "engine/sound.h"

namespace cx_eng {

class SdlMixerAudio;

// A sample converted to its device's format, played by copying it into a channel.
class SdlMixerSound : public Sound {
  public:
    // device may be null: then loadSound fails in convert, and play and stop do nothing.
    explicit SdlMixerSound(SdlMixerAudio *device);
    ~SdlMixerSound() override;

    void play(int channel, int loops) const override;
    void stop(int channel) const override;
    bool setVolume(int volume) override;
    bool loadSound(unsigned char *data, unsigned int length) override;

    // Null and 0 until a load succeeds; length is in bytes of the device's format.
    const uint8_t *data() const { return data_; }
    int length() const { return length_; }
    int volume() const { return volume_; }

  private:
    void freeData();
    bool convert(const SDL_AudioSpec &from, const uint8_t *samples, int length);

    // Not released by the sound.
    SdlMixerAudio *device_;
    // Allocated by SDL during conversion and released with SDL_free.
    uint8_t *data_ = nullptr;
    int length_ = 0;
    // Changed only through setVolume, which keeps it within 0 to kMaxVolume.
    int volume_ = 128;
};

} // namespace cx_eng
