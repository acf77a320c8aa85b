// Creative Voice and WAV samples come from the data set: damaged copies of
// valid files must load into the device or be refused, never kept half-made.

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/sdl/sdl_mixer_audio.h"
#include "engine/sdl/sdl_mixer_sound.h"
#include "support/audio_writers.h"
#include "support/log_capture.h"

namespace {

using Bytes = std::vector<uint8_t>;

TEST(VocRobustnessTest, DamagedSamplesLoadIntoTheDeviceOrFailCleanly) {
    cx_eng::SdlMixerAudio audio;
    ASSERT_TRUE(audio.init(cx_eng::Audio::kFrequencyDefault, cx_eng::Audio::kFormatDefault,
                           cx_eng::Audio::kChannelDefault, 1024));
    cx_test::LogCapture log;
    auto seeds = cx_test::vocSeedFiles();
    const Bytes ramp = {0, 64, 128, 192, 255, 192, 128, 64, 1, 2, 3, 4};
    const int16_t words[] = {0, 1000, -1000, 32767, -32768, 5};
    seeds.push_back(cx_test::wavFile(22050, 1, 8, ramp));
    seeds.push_back(cx_test::wavFileS16(11025, 2, words));

    std::mt19937 rng(0x50D5EEDu);
    for (int round = 0; round < 1000; ++round) {
        Bytes file = cx_test::damagedCopy(rng, seeds[rng() % seeds.size()], 48);
        if (file.empty()) {
            continue;
        }
        cx_eng::SdlMixerSound sound(&audio);
        if (sound.loadSound(file.data(), static_cast<unsigned>(file.size()))) {
            ASSERT_NE(sound.data(), nullptr);
            ASSERT_GT(sound.length(), 0);
        } else {
            ASSERT_EQ(sound.data(), nullptr);
        }
    }
}

// Regression: a rate of 1 Hz in a new-sound block once made a 4 KB file
// convert into hundreds of megabytes of device samples.
TEST(VocRobustnessTest, ASampleOfTinyRateIsNotBlownUp) {
    cx_eng::SdlMixerAudio audio;
    ASSERT_TRUE(audio.init(cx_eng::Audio::kFrequencyDefault, cx_eng::Audio::kFormatDefault,
                           cx_eng::Audio::kChannelDefault, 1024));
    cx_test::LogCapture log;
    const Bytes samples(4000, 0x80);
    Bytes file = cx_test::vocFile({cx_test::vocNewSoundBlock(1, 8, 1, samples)});
    cx_eng::SdlMixerSound sound(&audio);
    EXPECT_FALSE(sound.loadSound(file.data(), static_cast<unsigned>(file.size())));
    EXPECT_EQ(sound.data(), nullptr);
    EXPECT_NE(log.text().find("Failed converting sound data: rate of 1 Hz"), std::string::npos);

    // The same through the WAV loader, and the lowest rate a divisor gives still plays.
    file = cx_test::wavFile(1, 1, 8, samples);
    EXPECT_FALSE(sound.loadSound(file.data(), static_cast<unsigned>(file.size())));
    file = cx_test::vocFile({cx_test::vocSoundBlock(0, samples)});
    EXPECT_TRUE(sound.loadSound(file.data(), static_cast<unsigned>(file.size())));
}

// Regression: this 56-byte WAV declares a data chunk of 3.7 GB, which SDL's
// loader allocated before finding that 12 bytes follow.
TEST(VocRobustnessTest, AWavChunkLongerThanTheFileIsReadAsFarAsItGoes) {
    cx_eng::SdlMixerAudio audio;
    ASSERT_TRUE(audio.init(cx_eng::Audio::kFrequencyDefault, cx_eng::Audio::kFormatDefault,
                           cx_eng::Audio::kChannelDefault, 1024));
    cx_test::LogCapture log;
    const int16_t words[] = {1000, -1000, 32767, -32768, 5, 7};
    Bytes file = cx_test::wavFileS16(22050, 2, words);
    ASSERT_EQ(file.size(), 56u);
    const size_t dataLength = 40;
    ASSERT_EQ(std::string(file.begin() + 36, file.begin() + 40), "data");
    file[dataLength] = 0x0C;
    file[dataLength + 3] = 0xDD;
    file[4] = 0xFF; // the RIFF size too
    cx_eng::SdlMixerSound sound(&audio);
    ASSERT_TRUE(sound.loadSound(file.data(), static_cast<unsigned>(file.size())));
    const int frame = SDL_AUDIO_FRAMESIZE(audio.deviceFormat());
    EXPECT_NEAR(sound.length() / frame, 8, 2); // 4 frames at 22050 Hz, on the device's rate
}

} // namespace
