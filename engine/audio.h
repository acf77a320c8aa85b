#pragma once

#include <memory>
#include <string>

namespace cx_eng {

class Sound;

// The engine's audio device: sound-effect channels and one music player.
// Created and owned by the platform object; the sound and music managers use it.
class Audio {
  public:
    // 1 is 11025 Hz, 2 is 22050 Hz, anything else 44100 Hz.
    enum EFrequency { kFrequencyDefault = 0, kFrequency11025 = 1, kFrequency22050 = 2 };
    // Accepted and ignored: the device is always opened for signed 16-bit samples.
    enum EFormat { kFormatDefault = 0 };
    // 1 is mono, anything else stereo.
    enum EChannel { kChannelDefault = 0, kChannelMono = 1 };

    static constexpr int kMaxVolume = 128;
    static constexpr int kNumChannels = 32;

    virtual ~Audio() = default;

    virtual bool init(EFrequency frequency, EFormat format, EChannel channels, int chunkSize) = 0;
    virtual bool isInitialized() = 0;
    virtual void quit() = 0;
    virtual int getMaxVolume() = 0;
    virtual void setMusicVolume(int volume) = 0;
    virtual int getMusicVolume() = 0;
    // A negative channel means all channels; a channel above 31 is ignored.
    virtual void setSoundVolume(int volume, int channel) = 0;
    // -1 when not initialised or the channel is above 31; channel 0 for a negative one.
    virtual int getSoundVolume(int channel) = 0;
    virtual void stopSound(int channel) = 0;
    virtual std::unique_ptr<Sound> createSound() = 0;
    virtual bool openFile(std::string path) = 0;
    virtual void playMusic(int song, bool loop) = 0;
    virtual void stopMusic() = 0;
    virtual void pauseMusic() = 0;
    virtual void resumeMusic() = 0;
};

} // namespace cx_eng
