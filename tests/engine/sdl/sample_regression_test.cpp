// Samples found by fuzzing, loaded through the real loaders: each is refused,
// and nothing on the way asks for more memory than a sound could need.

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include "engine/sdl/sdl_mixer_audio.h"
#include "engine/sdl/sdl_mixer_sound.h"
#include "engine/sound_manager.h"
#include "engine/sound_sample.h"
#include "support/audio_writers.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "utils/file.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Largest single block any of these loads may take: the regressions asked
// SDL for 0.6 and 1.2 GB.
constexpr size_t kAllocationBound = 64u * 1024u * 1024u;

Bytes regression(const std::string &name) {
    const std::string path =
        std::string(CORVEXA_SOURCE_DIR) + "/tests/fuzz/regressions/sample/" + name;
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in.good()) << path;
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

size_t count(const std::string &text, const std::string &what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++n;
    }
    return n;
}

// Records the largest block SDL is asked for while it lives. The blocks still
// come from the allocator SDL had, so blocks made before and freed after, or
// the other way round, go back where they came from.
class SdlAllocationProbe {
  public:
    SdlAllocationProbe() {
        SDL_GetMemoryFunctions(&malloc_, &calloc_, &realloc_, &free_);
        largest_ = 0;
        SDL_SetMemoryFunctions(probeMalloc, probeCalloc, probeRealloc, free_);
    }
    ~SdlAllocationProbe() { SDL_SetMemoryFunctions(malloc_, calloc_, realloc_, free_); }
    SdlAllocationProbe(const SdlAllocationProbe &) = delete;
    SdlAllocationProbe &operator=(const SdlAllocationProbe &) = delete;

    size_t largest() const { return largest_.load(); }

  private:
    static void note(size_t size) {
        size_t seen = largest_.load();
        while (size > seen && !largest_.compare_exchange_weak(seen, size)) {
        }
    }
    static void *SDLCALL probeMalloc(size_t size) {
        note(size);
        return malloc_(size);
    }
    static void *SDLCALL probeCalloc(size_t count, size_t size) {
        note(count * size);
        return calloc_(count, size);
    }
    static void *SDLCALL probeRealloc(void *block, size_t size) {
        note(size);
        return realloc_(block, size);
    }

    static inline SDL_malloc_func malloc_ = nullptr;
    static inline SDL_calloc_func calloc_ = nullptr;
    static inline SDL_realloc_func realloc_ = nullptr;
    static inline SDL_free_func free_ = nullptr;
    static inline std::atomic<size_t> largest_{0};
};

class SampleRegressionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(audio_.init(cx_eng::Audio::kFrequencyDefault, cx_eng::Audio::kFormatDefault,
                                cx_eng::Audio::kChannelDefault, 1024));
    }

    cx_eng::SdlMixerAudio audio_;
};

TEST_F(SampleRegressionTest, FuzzedSamplesAreRefusedWithoutHugeAllocations) {
    struct Case {
        const char *file;
        const char *reason;
    };
    const Case cases[] = {
        // A bare "WAVE" header, then a data chunk that declares 1.18 GB and holds nothing.
        {"wave_header_huge_data.wav", "Failed loading WAV from SDL_IO buffer: no sample data"},
        // An hour of silence blocks at 1000 Hz: 650 MB once converted.
        {"silence_1000hz.voc", "Sound data too long: 3735 s at 1000 Hz, at most 120 s"},
    };
    for (const Case &c : cases) {
        Bytes bytes = regression(c.file);
        ASSERT_FALSE(bytes.empty()) << c.file;
        cx_test::LogCapture log;
        cx_eng::SdlMixerSound sound(&audio_);
        SdlAllocationProbe probe;
        EXPECT_FALSE(sound.loadSound(bytes.data(), static_cast<unsigned>(bytes.size()))) << c.file;
        EXPECT_LE(probe.largest(), kAllocationBound) << c.file;
        EXPECT_EQ(sound.data(), nullptr) << c.file;
        EXPECT_NE(log.text().find(c.reason), std::string::npos) << c.file << "\n" << log.text();
    }
}

TEST_F(SampleRegressionTest, ABankOfLongSilencesLoadsAsSilentSamples) {
    // The fuzzer's bank: a 16-bit .tab length, the .tab, the .dat.
    const Bytes input = regression("silence_bank.bin");
    ASSERT_GE(input.size(), 2u);
    const size_t tabLength = input[0] | (input[1] << 8);
    ASSERT_LE(tabLength + 2, input.size());
    cx_test::SoundBank bank{Bytes(input.begin() + 2, input.begin() + 2 + tabLength),
                            Bytes(input.begin() + 2 + tabLength, input.end())};

    const auto saved = cx_utl::File::folders();
    cx_test::TempDir data("bank");
    cx_test::writeSoundBank(data.path(), "SOUND-1", bank);
    cx_utl::File::setOriginalDataFolder(data.path().string());
    {
        cx_test::LogCapture log;
        cx_eng::SoundManager sounds;
        SdlAllocationProbe probe;
        sounds.initialize(&audio_, false, false);
        EXPECT_LE(probe.largest(), kAllocationBound);
        ASSERT_EQ(sounds.inGameSounds().size(), 3u);
        for (const auto &sound : sounds.inGameSounds()) {
            EXPECT_EQ(static_cast<const cx_eng::SdlMixerSound &>(*sound).data(), nullptr);
        }
        EXPECT_EQ(count(log.text(), "Sound data too long"), 3u) << log.text();
    }
    cx_utl::File::setFolders(saved);
}

// Whatever layout SDL's loader is given, damaged WAV data never makes it ask
// for more than the file could hold.
TEST_F(SampleRegressionTest, DamagedWavFilesInEitherLayoutStayInsideTheirBytes) {
    const Bytes ramp = {0, 64, 128, 192, 255, 192, 128, 64, 1, 2, 3, 4};
    const int16_t words[] = {0, 1000, -1000, 32767, -32768, 5};
    std::vector<Bytes> seeds = {cx_test::wavFile(22050, 1, 8, ramp),
                                cx_test::wavFileS16(11025, 2, words)};
    for (size_t i = 0, n = seeds.size(); i < n; ++i) {
        seeds.emplace_back(seeds[i].begin() + 8, seeds[i].end());
    }
    cx_test::LogCapture log;
    std::mt19937 rng(0x3A7Eu);
    for (int round = 0; round < 600; ++round) {
        Bytes file = cx_test::damagedCopy(rng, seeds[rng() % seeds.size()], 48);
        if (file.empty()) {
            continue;
        }
        cx_eng::SdlMixerSound sound(&audio_);
        SdlAllocationProbe probe;
        const bool loaded = sound.loadSound(file.data(), static_cast<unsigned>(file.size()));
        ASSERT_LE(probe.largest(), kAllocationBound) << round;
        ASSERT_EQ(loaded, sound.data() != nullptr) << round;
    }
}

} // namespace
