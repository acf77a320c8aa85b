#pragma once

#include <array>
#include <memory>
#include <string>

#include <SDL3/SDL_audio.h>

#include "engine/audio.h"
#include "engine/sdl/adl_midi.h"

namespace cx_eng {

// The music stream's get-callback, run by SDL on its audio thread with the
// stream locked; `userData` is the MIDI player.
void cx_audio_callback(void *userData, SDL_AudioStream *stream, int n, int total);

// The input side of the music stream for a device of format `device`: stereo
// samples of the renderer's type at the device's rate, whatever the device's
// channel count; the stream mixes them down or spreads them out.
SDL_AudioSpec musicInputFormat(const SDL_AudioSpec &device);

// The audio device on SDL3's audio streams: 32 effect streams (the channels)
// and one music stream whose callback renders OPL music.
class SdlMixerAudio : public Audio {
  public:
    SdlMixerAudio();
    ~SdlMixerAudio() override;

    bool init(EFrequency frequency, EFormat format, EChannel channels, int chunkSize) override;
    bool isInitialized() override { return initialized_; }
    void quit() override;
    int getMaxVolume() override { return kMaxVolume; }
    void setMusicVolume(int volume) override;
    int getMusicVolume() override;
    void setSoundVolume(int volume, int channel) override;
    int getSoundVolume(int channel) override;
    void stopSound(int channel) override;
    std::unique_ptr<Sound> createSound() override;
    bool openFile(std::string path) override;
    void playMusic(int song, bool loop) override;
    void stopMusic() override;
    void pauseMusic() override;
    void resumeMusic() override;

    void playSoundOnChannel(int channel, const unsigned char *data, int length, int loops);
    void initObtainedAudioFormat();

    // The format every sample is converted to.
    const SDL_AudioSpec &deviceFormat() const { return deviceFormat_; }
    // SDL's reason why the last init found no device to play on, empty when
    // it did. Not reported by init: the platform says it once, with what
    // follows from it.
    const std::string &noDeviceReason() const { return noDeviceReason_; }

    // For inspection by tests and tools.
    SDL_AudioDeviceID deviceId() const { return device_; }
    SDL_AudioStream *soundStream(int channel) const;
    SDL_AudioStream *musicStream() const { return musicStream_; }
    ADL_MIDIPlayer *midiPlayer() const { return midiPlayer_; }
    static bool isMusicPlaying();
    static const ADLMIDI_AudioFormat &musicOutputFormat();

  protected:
    // Where the MIDI player comes from; a test can make it fail.
    virtual ADL_MIDIPlayer *createMidiPlayer(long sampleRate);

  private:
    // Everything init opened so far, in the order quit releases it.
    void release();
    // Runs `action` on the MIDI player while the callback cannot run.
    template <typename Action> void withPlayerLocked(Action action);

    bool initialized_ = false;
    std::string noDeviceReason_;
    SDL_AudioDeviceID device_ = 0;
    SDL_AudioSpec deviceFormat_{};
    std::array<SDL_AudioStream *, kNumChannels> soundStreams_{};
    std::array<int, kNumChannels> channelVolumes_{};
    SDL_AudioStream *musicStream_ = nullptr;
    int musicVolume_ = kMaxVolume;
    ADL_MIDIPlayer *midiPlayer_ = nullptr;
};

} // namespace cx_eng
