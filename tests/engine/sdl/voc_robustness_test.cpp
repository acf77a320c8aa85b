// Creative Voice and WAV samples come from the data set: damaged copies of
// valid files must parse (or be refused) without leaving their buffers, and a
// sample the device takes must be converted from what the parser said.

#include <climits>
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

// One damaged copy of `file`: bytes changed (half of them in the first `hot`
// bytes, where the header and the first block's size lie), cut, extended, or
// a field set to 0, all ones or a huge value.
Bytes damage(std::mt19937 &rng, Bytes file, size_t hot) {
    auto below = [&rng](size_t n) { return n == 0 ? size_t{0} : rng() % n; };
    auto at = [&] { return rng() % 2 ? below(std::min(hot, file.size())) : below(file.size()); };
    switch (rng() % 5) {
    case 0:
        for (size_t i = 1 + below(6); i > 0 && !file.empty(); --i) {
            file[at()] = static_cast<uint8_t>(rng());
        }
        break;
    case 1:
        file.resize(below(file.size() + 1));
        break;
    case 2:
        file.insert(file.end(), 1 + below(64), rng() % 2 ? 0xFF : static_cast<uint8_t>(rng()));
        break;
    default: {
        static constexpr uint32_t kValues[] = {0, 0xFFFFFFFFu, 0x7FFFFFFFu, 0x00FFFFFFu, 1, 2, 9};
        const uint32_t value = kValues[below(std::size(kValues))];
        for (int fields = 1 + static_cast<int>(below(3)); fields > 0 && !file.empty(); --fields) {
            const size_t width = size_t{1} << below(3);
            const size_t start = at();
            for (size_t i = 0; i < width && start + i < file.size(); ++i) {
                file[start + i] = static_cast<uint8_t>(value >> (8 * i));
            }
        }
        break;
    }
    }
    return file;
}

std::vector<Bytes> vocSeeds() {
    const Bytes ramp = {0, 40, 80, 120, 160, 200, 240, 200, 160, 120, 80, 40};
    const Bytes words = {0x00, 0x10, 0xFF, 0x7F, 0x01, 0x80, 0x34, 0x12};
    return {
        cx_test::vocFile({cx_test::vocSoundBlock(156, ramp)}),
        cx_test::vocFile({cx_test::vocExtendedBlock(0xD2F0, true), cx_test::vocSoundBlock(0, ramp),
                          cx_test::vocContinuationBlock(ramp), cx_test::vocSilenceBlock(30, 100)}),
        cx_test::vocFile({cx_test::vocNewSoundBlock(22050, 16, 2, words),
                          cx_test::vocNewSoundBlock(11025, 8, 1, ramp)},
                         false),
        cx_test::bankSample(0x60, 200),
    };
}

TEST(VocRobustnessTest, DamagedVocFilesParseOrAreRefused) {
    const auto seeds = vocSeeds();
    auto parse = [](const Bytes &bytes) {
        cx_eng::VocSamples voc;
        if (cx_eng::parseVoc(bytes, voc)) {
            ASSERT_FALSE(voc.samples.empty());
            ASSERT_GE(voc.rate, 1);
            // The samples come from the file, bar silence (65536 at most per block).
            ASSERT_LE(voc.samples.size(), bytes.size() / 4 * 65536);
        }
    };
    for (const Bytes &seed : seeds) {
        for (size_t len = 0; len <= seed.size(); ++len) {
            parse(Bytes(seed.begin(), seed.begin() + len));
        }
    }
    std::mt19937 rng(0x70C5EEDu);
    for (int round = 0; round < 2000; ++round) {
        parse(damage(rng, seeds[rng() % seeds.size()], 40));
    }
    // The first-block offset at its limits.
    for (uint16_t first : {0, 1, 25, 26, 27, 0xFFFF}) {
        Bytes file = seeds[0];
        file[20] = static_cast<uint8_t>(first);
        file[21] = static_cast<uint8_t>(first >> 8);
        parse(file);
    }
}

TEST(VocRobustnessTest, DamagedSamplesLoadIntoTheDeviceOrFailCleanly) {
    cx_eng::SdlMixerAudio audio;
    ASSERT_TRUE(audio.init(cx_eng::Audio::kFrequencyDefault, cx_eng::Audio::kFormatDefault,
                           cx_eng::Audio::kChannelDefault, 1024));
    cx_test::LogCapture log;
    auto seeds = vocSeeds();
    const Bytes ramp = {0, 64, 128, 192, 255, 192, 128, 64, 1, 2, 3, 4};
    const int16_t words[] = {0, 1000, -1000, 32767, -32768, 5};
    seeds.push_back(cx_test::wavFile(22050, 1, 8, ramp));
    seeds.push_back(cx_test::wavFileS16(11025, 2, words));

    std::mt19937 rng(0x50D5EEDu);
    for (int round = 0; round < 1000; ++round) {
        Bytes file = damage(rng, seeds[rng() % seeds.size()], 48);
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
