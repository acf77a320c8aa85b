/*
 * Exercises SdlMixerAudio and SdlMixerSound on SDL's real audio subsystem. The fixture opens a
 * device and pauses it, so queued data stays put and each channel's stream queue can be read back
 * as an exact byte count. Sound tests build VOC and WAV bytes with the support writers, load and
 * convert them to the device format, then queue them on channel streams. Music tests open XMI
 * files and either drive the music callback by hand through pump, with the stream locked, or let
 * SDL's audio thread run it. Playback state is read through the static isMusicPlaying rather than
 * through an instance.
 */
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include "engine/sdl/sdl_mixer_audio.h"
#include "engine/sdl/sdl_mixer_sound.h"
#include "support/audio_writers.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace {

using cx_eng::Audio;
using cx_eng::SdlMixerAudio;
using cx_eng::SdlMixerSound;

constexpr int kChannels = Audio::kNumChannels;

// Bytes still waiting in the channel's stream. With the fixture's device paused this equals
// everything put there since the last clear.
int queued(const SdlMixerAudio &audio, int channel) {
    return SDL_GetAudioStreamQueued(audio.soundStream(channel));
}

// A device opened on SDL's dummy driver and paused, so that nothing queued
// drains away while a test looks at it.
class SdlMixerAudioTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Opens the device with a 1024-frame buffer; a failure here stops the test before any
        // stream is touched.
        ASSERT_TRUE(audio.init(Audio::kFrequencyDefault, Audio::kFormatDefault,
                               Audio::kChannelDefault, 1024));
        // Pausing keeps the dummy driver from draining the streams, so every byte count compared
        // below is exact.
        SDL_PauseAudioDevice(audio.deviceId());
    }

    // `frames` frames of the device format.
    std::vector<uint8_t> block(int frames) {
        // Only lengths matter here, so the content is a constant 1. For a 4-byte device frame,
        // block(100) is 400 bytes.
        return std::vector<uint8_t>(
            static_cast<size_t>(frames) * SDL_AUDIO_FRAMESIZE(audio.deviceFormat()), 1);
    }

    SdlMixerAudio audio;
};

TEST_F(SdlMixerAudioTest, OpensTheDeviceWithStreamsAndQuitsOnce) {
    EXPECT_TRUE(audio.isInitialized());
    EXPECT_NE(audio.deviceId(), 0u);
    for (int c = 0; c < kChannels; ++c) {
        EXPECT_NE(audio.soundStream(c), nullptr) << c;
    }
    EXPECT_EQ(audio.deviceFormat().freq, 44100);
    EXPECT_NE(audio.musicStream(), nullptr);
    EXPECT_NE(audio.midiPlayer(), nullptr);
    {
        cx_test::LogCapture log;
        // A second init still returns true but only logs; the device and streams opened in SetUp
        // stay as they were.
        EXPECT_TRUE(audio.init(Audio::kFrequencyDefault, Audio::kFormatDefault,
                               Audio::kChannelDefault, 1024));
        EXPECT_NE(log.text().find("SDL Audio has already been initialized."), std::string::npos);
    }
    audio.quit();
    EXPECT_FALSE(audio.isInitialized());
    EXPECT_EQ(audio.deviceId(), 0u);
    EXPECT_EQ(audio.soundStream(0), nullptr);
    EXPECT_EQ(audio.musicStream(), nullptr);
    // After quit the volume getters report -1, the same value they give for a channel index out of
    // range.
    EXPECT_EQ(audio.getMusicVolume(), -1);
    EXPECT_EQ(audio.getSoundVolume(0), -1);
    // A second quit and a play after quit must both be harmless no-ops.
    audio.quit();
    std::vector<uint8_t> data(64, 1);
    audio.playSoundOnChannel(3, data.data(), 64, 0); // does nothing
}

TEST_F(SdlMixerAudioTest, AnyChannelMeansTheFirstIdleOneOrElseChannelZero) {
    auto data = block(100);
    const int len = static_cast<int>(data.size());
    audio.playSoundOnChannel(0, data.data(), len, 0);
    audio.playSoundOnChannel(1, data.data(), len, 1);
    // Channels 0 and 1 still hold queued data, so -1 lands on channel 2, the first empty one.
    audio.playSoundOnChannel(-1, data.data(), len, 0);
    EXPECT_EQ(queued(audio, 2), len);
    // Channel 40 is out of range and is handled like -1: it lands on channel 3, the next empty
    // one.
    audio.playSoundOnChannel(40, data.data(), len, 0);
    EXPECT_EQ(queued(audio, 3), len);

    for (int c = 0; c < kChannels; ++c) {
        // Each play clears the channel first and then queues loops + 1 copies, so every channel
        // ends with exactly 3 * len bytes, whatever it held before.
        audio.playSoundOnChannel(c, data.data(), len, 2);
    }
    // Every channel is busy: channel 0 is cut and starts the new sound.
    audio.playSoundOnChannel(-1, data.data(), len, 0);
    EXPECT_EQ(queued(audio, 0), len);
    EXPECT_EQ(queued(audio, 1), 3 * len);

    // stopSound clears one channel's queue, ignores an index past the last channel, and clears
    // every channel when given -1.
    audio.stopSound(5);
    EXPECT_EQ(queued(audio, 5), 0);
    EXPECT_EQ(queued(audio, 6), 3 * len);
    audio.stopSound(32); // ignored
    EXPECT_EQ(queued(audio, 6), 3 * len);
    audio.stopSound(-1);
    for (int c = 0; c < kChannels; ++c) {
        EXPECT_EQ(queued(audio, c), 0) << c;
    }
}

TEST_F(SdlMixerAudioTest, VolumesAreClampedAndBecomeStreamGains) {
    // 200 is clamped to 128, and -1 applies the value to every channel.
    audio.setSoundVolume(200, -1);
    for (int c = 0; c < kChannels; ++c) {
        EXPECT_EQ(audio.getSoundVolume(c), 128);
    }
    audio.setSoundVolume(64, 7);
    EXPECT_EQ(audio.getSoundVolume(7), 64);
    // Gain is volume / 128: 64 gives 0.5, and 96 below gives 0.75.
    EXPECT_FLOAT_EQ(SDL_GetAudioStreamGain(audio.soundStream(7)), 0.5f);
    audio.setSoundVolume(-3, 0);
    // Channel 0 was just clamped from -3 to 0, and reading -1 reports that same 0.
    EXPECT_EQ(audio.getSoundVolume(-1), 0);
    EXPECT_EQ(audio.getSoundVolume(32), -1);
    audio.setSoundVolume(10, 32); // ignored
    EXPECT_EQ(audio.getSoundVolume(31), 128);

    audio.setMusicVolume(-3);
    EXPECT_EQ(audio.getMusicVolume(), 0);
    audio.setMusicVolume(96);
    EXPECT_EQ(audio.getMusicVolume(), 96);
    EXPECT_FLOAT_EQ(SDL_GetAudioStreamGain(audio.musicStream()), 0.75f);
}

TEST_F(SdlMixerAudioTest, SoundsPlayTheirLoopsAndDrainWhileTheDeviceRuns) {
    auto voc = cx_test::vocFile({cx_test::vocSoundBlock(156, std::vector<uint8_t>(1000, 200))});
    auto sound = audio.createSound();
    ASSERT_TRUE(sound->loadSound(voc.data(), static_cast<unsigned>(voc.size())));
    // length() is in bytes of the device format, so it is divided by the frame size to compare
    // against a frame count.
    const int len = static_cast<SdlMixerSound &>(*sound).length();
    // 1000 frames at 10000 Hz become about 4410 frames of the device.
    EXPECT_NEAR(len / SDL_AUDIO_FRAMESIZE(audio.deviceFormat()), 4410, 10);

    sound->play(4, 2);
    EXPECT_EQ(queued(audio, 4), 3 * len);
    // A negative loop count still replaces the queue with a single copy.
    sound->play(4, -5);
    EXPECT_EQ(queued(audio, 4), len);
    sound->stop(4);
    EXPECT_EQ(queued(audio, 4), 0);

    // The dummy driver consumes what is queued once the device runs.
    sound->play(9, 0);
    // Resuming lets the dummy driver consume the queue; the 5 s deadline keeps a stuck stream from
    // hanging the test.
    SDL_ResumeAudioDevice(audio.deviceId());
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (queued(audio, 9) > 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(queued(audio, 9), 0);
}

class FailingMidiAudio : public SdlMixerAudio {
  protected:
    // Returning null from the factory forces init down its failure path after the device and
    // streams were already opened.
    ADL_MIDIPlayer *createMidiPlayer(long) override { return nullptr; }
};

// A failed init must undo everything: no device, no streams, volumes at -1, and openFile refused.
TEST(SdlMixerAudioInitTest, AFailedMusicPlayerReleasesTheDeviceAndStreams) {
    cx_test::LogCapture log;
    FailingMidiAudio audio;
    EXPECT_FALSE(
        audio.init(Audio::kFrequencyDefault, Audio::kFormatDefault, Audio::kChannelDefault, 1024));
    EXPECT_NE(log.text().find("Couldn't initialize ADLMIDI: "), std::string::npos);
    EXPECT_FALSE(audio.isInitialized());
    EXPECT_EQ(audio.deviceId(), 0u);
    for (int c = 0; c < kChannels; ++c) {
        EXPECT_EQ(audio.soundStream(c), nullptr);
    }
    EXPECT_EQ(audio.musicStream(), nullptr);
    EXPECT_EQ(audio.getSoundVolume(0), -1);
    EXPECT_FALSE(audio.openFile("anything.xmi"));
}

TEST(SdlMixerAudioInitTest, MusicIsRenderedAsStereoWhateverTheDeviceHas) {
    // Stereo frames read as mono would play at half speed, as 5.1 at three times.
    for (int channels : {1, 2, 6}) {
        // The device spec is built by hand; musicInputFormat must return stereo with the device's
        // rate and sample format for mono, stereo and 5.1 alike.
        const SDL_AudioSpec device{SDL_AUDIO_F32, channels, 48000};
        const SDL_AudioSpec in = cx_eng::musicInputFormat(device);
        EXPECT_EQ(in.channels, 2);
        EXPECT_EQ(in.freq, 48000);
        EXPECT_EQ(in.format, SDL_AUDIO_F32);

        // A second of rendered music stays a second on the device.
        SDL_AudioStream *stream = SDL_CreateAudioStream(&in, &device);
        ASSERT_NE(stream, nullptr);
        std::vector<float> second(48000 * 2, 0.25f);
        ASSERT_TRUE(SDL_PutAudioStreamData(stream, second.data(),
                                           static_cast<int>(second.size() * sizeof(float))));
        SDL_FlushAudioStream(stream);
        // One second at 48000 Hz is 48000 frames of `channels` floats of 4 bytes each. For 6
        // channels that is 1,152,000 bytes.
        EXPECT_EQ(SDL_GetAudioStreamAvailable(stream), 48000 * channels * 4) << channels;
        SDL_DestroyAudioStream(stream);
    }
    EXPECT_EQ(cx_eng::musicInputFormat({SDL_AUDIO_S16LE, 1, 22050}).format, SDL_AUDIO_S16);

    SdlMixerAudio audio;
    // Even on a mono 22050 Hz device, the music stream takes stereo at the device rate and
    // converts to the device's channel count.
    ASSERT_TRUE(
        audio.init(Audio::kFrequency22050, Audio::kFormatDefault, Audio::kChannelMono, 1024));
    SDL_AudioSpec in{};
    SDL_AudioSpec out{};
    ASSERT_TRUE(SDL_GetAudioStreamFormat(audio.musicStream(), &in, &out));
    EXPECT_EQ(in.channels, 2);
    EXPECT_EQ(in.freq, audio.deviceFormat().freq);
    EXPECT_EQ(out.channels, audio.deviceFormat().channels);
    // A container size of 2 bytes and a step of 4 bytes between one channel's samples give
    // interleaved 16-bit stereo, which is the 4-byte frame the music tests count in.
    EXPECT_EQ(SdlMixerAudio::musicOutputFormat().containerSize, 2u);
    EXPECT_EQ(SdlMixerAudio::musicOutputFormat().sampleOffset, 4u);
}

// Songs of 0.25 s (song 0) and 0.5 s (song 1).
std::vector<uint8_t> shortSongs() {
    cx_test::XmiSong a;
    a.note(0, 0, 60, 120, 30);
    cx_test::XmiSong b;
    b.note(0, 0, 64, 120, 60);
    // Both songs go into one XMI file; playMusic selects them by index, 0 or 1.
    return cx_test::xmiFile({a, b});
}

// Runs the music callback by hand as SDL would, with the stream locked.
int pump(SdlMixerAudio &audio, int bytes) {
    // SDL holds the stream lock when it runs a get callback, so the same lock is taken here. The
    // same count is passed as both byte amounts. The return value is how many bytes the callback
    // put into the stream.
    SDL_LockAudioStream(audio.musicStream());
    int before = SDL_GetAudioStreamQueued(audio.musicStream());
    cx_eng::cx_audio_callback(audio.midiPlayer(), audio.musicStream(), bytes, bytes);
    int after = SDL_GetAudioStreamQueued(audio.musicStream());
    SDL_UnlockAudioStream(audio.musicStream());
    return after - before;
}

TEST_F(SdlMixerAudioTest, MusicPlaysFromTheCallbackUntilANonLoopingSongEnds) {
    cx_test::TempDir dir("music");
    auto path = dir.write("KALGAME.XMI", shortSongs());
    {
        cx_test::LogCapture log;
        // A missing file fails and logs, and leaves the stream untouched.
        EXPECT_FALSE(audio.openFile((dir / "MISSING.XMI").string()));
        EXPECT_NE(log.text().find("Couldn't open music file: "), std::string::npos);
    }
    ASSERT_TRUE(audio.openFile(path.string()));
    EXPECT_FALSE(SdlMixerAudio::isMusicPlaying());
    EXPECT_EQ(pump(audio, 4096), 0); // nothing until playMusic

    audio.playMusic(0, false);
    EXPECT_TRUE(SdlMixerAudio::isMusicPlaying());
    // While a song plays, each callback supplies exactly the number of bytes asked for.
    EXPECT_EQ(pump(audio, 4096), 4096);
    // 0.25 s at 44100 Hz in 4-byte frames: the song ends within the next 11 calls.
    int total = 4096;
    // The 1,000,000-byte cap ends the loop even if the song never stops.
    while (SdlMixerAudio::isMusicPlaying() && total < 1000000) {
        total += pump(audio, 4096);
    }
    EXPECT_FALSE(SdlMixerAudio::isMusicPlaying());
    // 0.25 s is 11025 frames, or 44100 bytes, which is about 10.8 callbacks of 4096 bytes.
    EXPECT_NEAR(total / 4.0 / 44100, 0.25, 0.05);
    // Resuming does not rewind: the song is over, so the next callback stops again.
    audio.resumeMusic();
    EXPECT_EQ(pump(audio, 4096), 0);
    EXPECT_FALSE(SdlMixerAudio::isMusicPlaying());

    audio.playMusic(1, true);
    // 30 calls of 8192 bytes make 61,440 frames, about 1.39 s, so the 0.5 s looping song has
    // wrapped at least twice.
    for (int i = 0; i < 30; ++i) { // 1.4 s of a 0.5 s song
        ASSERT_EQ(pump(audio, 8192), 8192) << i;
    }
    EXPECT_TRUE(SdlMixerAudio::isMusicPlaying());

    // A missing file changes nothing; a new one stops the music until playMusic.
    EXPECT_FALSE(audio.openFile((dir / "MISSING.XMI").string()));
    EXPECT_TRUE(SdlMixerAudio::isMusicPlaying());
    // Opening a file that does exist stops the music, even in the middle of a song.
    ASSERT_TRUE(audio.openFile(path.string()));
    EXPECT_FALSE(SdlMixerAudio::isMusicPlaying());

    audio.playMusic(1, true);
    pump(audio, 4096);
    // stopMusic also empties whatever the callback had already queued.
    audio.stopMusic();
    EXPECT_FALSE(SdlMixerAudio::isMusicPlaying());
    EXPECT_EQ(SDL_GetAudioStreamQueued(audio.musicStream()), 0);
    audio.playMusic(1, true);
    audio.pauseMusic();
    EXPECT_FALSE(SdlMixerAudio::isMusicPlaying());
}

TEST(SdlMixerAudioThreadTest, SdlsAudioThreadRendersTheSongToItsEnd) {
    // No fixture is used here, so the device is never paused and SDL's own thread pulls the music.
    // The 10 s deadline bounds the wait.
    SdlMixerAudio audio;
    ASSERT_TRUE(
        audio.init(Audio::kFrequencyDefault, Audio::kFormatDefault, Audio::kChannelDefault, 1024));
    cx_test::TempDir dir("music");
    ASSERT_TRUE(audio.openFile(dir.write("INTRO.XMI", shortSongs()).string()));
    audio.playMusic(0, false);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (SdlMixerAudio::isMusicPlaying() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_FALSE(SdlMixerAudio::isMusicPlaying());
    audio.quit();
}

// ---- samples ----

TEST_F(SdlMixerAudioTest, LoadSoundAcceptsVocAndWavAndRefusesTheRest) {
    SdlMixerSound sound(&audio);
    const std::vector<uint8_t> ramp = {0, 64, 128, 192, 255, 192, 128, 64};
    auto wav = cx_test::wavFile(22050, 1, 8, ramp);
    ASSERT_TRUE(sound.loadSound(wav.data(), static_cast<unsigned>(wav.size())));
    const int frame = SDL_AUDIO_FRAMESIZE(audio.deviceFormat());
    // 8 frames at 22050 Hz resampled to 44100 Hz give about 16 frames; the tolerance of 2 allows
    // for the resampler's edges.
    EXPECT_NEAR(sound.length() / frame, 16, 2);

    cx_test::LogCapture log;
    // A null pointer and a zero size are both refused before any loader runs.
    EXPECT_FALSE(sound.loadSound(nullptr, 10));
    EXPECT_FALSE(sound.loadSound(wav.data(), 0));

    // Too short for a Creative Voice file: the WAV loader is asked, and refuses.
    auto voc = cx_test::vocFile({cx_test::vocSoundBlock(156, ramp)});
    // Only the first 25 bytes of the VOC are offered.
    EXPECT_FALSE(sound.loadSound(voc.data(), 25));
    EXPECT_NE(log.text().find("Failed loading WAV from SDL_IO buffer: "), std::string::npos);
    EXPECT_EQ(sound.data(), nullptr);

    // A block built with the extra argument yields no usable sound data, and the VOC parser logs
    // its failure.
    auto empty = cx_test::vocFile({cx_test::vocSoundBlock(156, ramp, 3)});
    EXPECT_FALSE(sound.loadSound(empty.data(), static_cast<unsigned>(empty.size())));
    EXPECT_NE(log.text().find("Failed parsing VOC sound data"), std::string::npos);
}

TEST_F(SdlMixerAudioTest, ASampleThatCannotBeConvertedIsNotKeptRaw) {
    SdlMixerSound sound(&audio);
    const std::vector<uint8_t> ten(10, 7);
    // No channels: no conversion exists for it.
    auto voc = cx_test::vocFile({cx_test::vocNewSoundBlock(22050, 8, 0, ten)});
    cx_test::LogCapture log;
    EXPECT_FALSE(sound.loadSound(voc.data(), static_cast<unsigned>(voc.size())));
    EXPECT_EQ(sound.data(), nullptr);
    // A failed conversion leaves no buffer and length 0, so the play below queues nothing.
    EXPECT_EQ(sound.length(), 0);
    EXPECT_NE(log.text().find("Failed converting sound data"), std::string::npos);
    sound.play(0, 0);
    EXPECT_EQ(queued(audio, 0), 0);

    // A device that never opened has no format to convert to.
    SdlMixerAudio closed;
    // The sound is bound to an audio object that was never initialised, so loading fails for lack
    // of a target format even though the data is good.
    SdlMixerSound orphan(&closed);
    auto good = cx_test::vocFile({cx_test::vocSoundBlock(156, ten)});
    EXPECT_FALSE(orphan.loadSound(good.data(), static_cast<unsigned>(good.size())));
    EXPECT_EQ(orphan.data(), nullptr);

    // setVolume accepts 300 and stores it clamped to 128.
    EXPECT_TRUE(sound.setVolume(300));
    EXPECT_EQ(sound.volume(), 128);
}

} // namespace
