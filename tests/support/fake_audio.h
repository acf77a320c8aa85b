#pragma once

// The audio device test double: records what the sound and music managers ask
// of the device. Nothing here touches SDL.

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio.h"
#include "engine/sound.h"

namespace cx_test {

class FakeAudio;

// A sample that keeps the bytes it was loaded with and reports its plays.
class FakeSound : public cx_eng::Sound {
  public:
    FakeSound(FakeAudio *device, int serial) : device_(device), serial_(serial) {}

    void play(int channel, int loops) const override;
    void stop(int channel) const override;
    bool setVolume(int volume) override;
    bool loadSound(unsigned char *data, unsigned int length) override;

    const std::vector<uint8_t> &bytes() const { return bytes_; }
    // Order of creation on its device, from 0.
    int serial() const { return serial_; }

  private:
    FakeAudio *device_;
    int serial_;
    std::vector<uint8_t> bytes_;
    int volume_ = cx_eng::Audio::kMaxVolume;
};

class FakeAudio : public cx_eng::Audio {
  public:
    struct Play {
        const FakeSound *sound;
        int channel;
        int loops;
    };
    struct MusicPlay {
        int song;
        bool loop;
    };

    bool init(EFrequency, EFormat, EChannel, int) override;
    bool isInitialized() override { return initialized_; }
    void quit() override { initialized_ = false; }
    int getMaxVolume() override { return kMaxVolume; }
    void setMusicVolume(int volume) override;
    int getMusicVolume() override { return initialized_ ? musicVolume_ : -1; }
    void setSoundVolume(int volume, int channel) override;
    int getSoundVolume(int channel) override;
    void stopSound(int channel) override { stops.push_back(channel); }
    std::unique_ptr<cx_eng::Sound> createSound() override;
    bool openFile(std::string path) override;
    void playMusic(int song, bool loop) override { musicPlays.push_back({song, loop}); }
    void stopMusic() override { ++stopMusicCalls; }
    void pauseMusic() override { ++pauseCalls; }
    void resumeMusic() override { ++resumeCalls; }

    void setInitialized(bool initialized) { initialized_ = initialized; }
    // What openFile answers.
    void setOpenFileResult(bool ok) { openFileResult_ = ok; }
    // openFile also fails, as a real device's does, when no file is at the path.
    void setOpenNeedsFile(bool needs) { openNeedsFile_ = needs; }
    // Loading a sample whose first byte is this value fails.
    void setFailingSampleByte(int value) { failingByte_ = value; }
    int failingSampleByte() const { return failingByte_; }
    int channelVolume(int channel) const { return channelVolumes_[static_cast<size_t>(channel)]; }

    std::vector<std::string> openedFiles;
    std::vector<MusicPlay> musicPlays;
    std::vector<Play> plays;
    std::vector<int> stops;
    int stopMusicCalls = 0;
    int pauseCalls = 0;
    int resumeCalls = 0;
    int soundsCreated = 0;

  private:
    bool initialized_ = true;
    bool openFileResult_ = true;
    bool openNeedsFile_ = false;
    int failingByte_ = -1;
    int musicVolume_ = kMaxVolume;
    std::array<int, kNumChannels> channelVolumes_ = [] {
        std::array<int, kNumChannels> v{};
        v.fill(kMaxVolume);
        return v;
    }();
};

} // namespace cx_test
