/*
 * Exercises SoundManager against sound banks written into a temporary data folder and loaded
 * through FakeAudio, which records plays, stops and channel volumes and yields FakeSound objects
 * whose bytes the tests inspect. The fixture points the file folders at the temporary directories,
 * restores the earlier folders when it is destroyed, and hands the manager a clock that returns
 * `now_`, so tests move time by assigning `now_`. Each test writes its banks before calling
 * `initialize`, because that call is where the banks are read. The checks cover numbering across
 * banks, byte repairs, size bounds, load failures, play routing and volume arithmetic.
 */
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/app_context.h"
#include "engine/sound_manager.h"
#include "support/audio_writers.h"
#include "support/fake_audio.h"
#include "support/fake_system.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "utils/file.h"

namespace {

using cx_eng::SoundManager;
using cx_test::bankSample;
using cx_test::FakeSound;

// The static_cast holds only when the Sound really is a FakeSound, as the sounds made through
// FakeAudio are taken to be here.
const FakeSound &fake(const cx_eng::Sound *s) {
    return static_cast<const FakeSound &>(*s);
}

class SoundManagerTest : public ::testing::Test {
  protected:
    // `saved_` is filled before the folders are redirected, so the destructor can put back
    // whatever the previous test left.
    SoundManagerTest() : saved_(cx_utl::File::folders()) {
        cx_utl::File::setOriginalDataFolder(data_.path().string());
        cx_utl::File::getOrCreateUserConfFolder(conf_.path().string());
        sounds_.setClock([this] { return now_; });
    }
    ~SoundManagerTest() override { cx_utl::File::setFolders(saved_); }

    // `count` samples whose first payload byte (byte 32) is first + k.
    static std::vector<std::vector<uint8_t>> samples(int count, int first) {
        std::vector<std::vector<uint8_t>> out;
        for (int k = 0; k < count; ++k) {
            out.push_back(bankSample(static_cast<uint8_t>(first + k)));
        }
        return out;
    }
    void writeBank(const std::string &base, const cx_test::SoundBank &bank) {
        cx_test::writeSoundBank(data_.path(), base, bank);
    }
    // The fill byte a loaded sample was made with.
    static int tag(const cx_eng::Sound *s) { return fake(s).bytes().at(32); }

    cx_utl::File::Folders saved_;
    cx_test::TempDir data_{"data"};
    cx_test::TempDir conf_{"conf"};
    cx_eng::AppContext context_;
    cx_test::FakeSystem system_;
    cx_test::FakeAudio audio_;
    SoundManager sounds_;
    // Tests only move this forward from 100 s; the repeat guard looks at the gap between plays,
    // not at the absolute time.
    std::chrono::steady_clock::time_point now_{std::chrono::seconds(100)};
};

// SOUND-0 gives tags 0..19 and SOUND-1 tags 100..109; with entry 17 moved to the end, index 17
// holds 18, index 19 holds 100, index 28 holds 109 and index 29 holds 17.
TEST_F(SoundManagerTest, InGameBanksAreNumberedWithTheAsideSampleLast) {
    writeBank("SOUND-0", cx_test::soundBank(samples(20, 0)));
    writeBank("SOUND-1", cx_test::soundBank(samples(10, 100)));
    sounds_.initialize(&audio_, false, false);

    const auto &list = sounds_.inGameSounds();
    ASSERT_EQ(list.size(), 30u);
    EXPECT_EQ(tag(list[16].get()), 16);
    EXPECT_EQ(tag(list[17].get()), 18); // entry 17 was set aside...
    EXPECT_EQ(tag(list[19].get()), 100);
    EXPECT_EQ(tag(list[29].get()), 17); // ...and comes last
    EXPECT_TRUE(sounds_.introSounds().empty());
}

// Byte 30 is set to 200 in every entry so that only the repaired entries differ afterwards.
TEST_F(SoundManagerTest, RepairsChangeTheDivisorOfThoseSamplesOnly) {
    auto s0 = samples(20, 0);
    auto s1 = samples(10, 100);
    for (auto *set : {&s0, &s1}) {
        for (auto &s : *set) {
            s[30] = 200;
        }
    }
    writeBank("SOUND-0", cx_test::soundBank(s0));
    writeBank("SOUND-1", cx_test::soundBank(s1));
    sounds_.initialize(&audio_, false, false);
    const auto &list = sounds_.inGameSounds();
    ASSERT_EQ(list.size(), 30u);
    for (size_t n = 0; n < list.size(); ++n) {
        // Indices are those of the final list, after the set-aside move: 12 and 23 become 156, 24
        // becomes 56, and the other 27 keep 200.
        const int expected = n == 12 || n == 23 ? 156 : n == 24 ? 56 : 200;
        EXPECT_EQ(fake(list[n].get()).bytes().at(30), expected) << n;
    }
}

TEST_F(SoundManagerTest, SmallOrOutsideEntriesGiveNoSampleButKeepTheirPlace) {
    auto s = samples(4, 0);
    s[1] = std::vector<uint8_t>(100, 0xAB); // 100 bytes: not a sample
    auto bank = cx_test::soundBank(s);
    // Entry 3 says it is longer than what is left of the .dat.
    bank.tab[cx_test::kBankTabHeaderSize + 3 * cx_test::kBankTabEntrySize +
             cx_test::kBankTabSizeField] = 0xFF;
    bank.tab[cx_test::kBankTabHeaderSize + 3 * cx_test::kBankTabEntrySize +
             cx_test::kBankTabSizeField + 1] = 0xFF;
    writeBank("ISNDS-0", bank);
    writeBank("ISNDS-1", cx_test::soundBank(samples(1, 50)));
    writeBank("SOUND-0", cx_test::soundBank({}));
    // With the third argument true the intro banks are read; the first test passes false and
    // `introSounds` stays empty.
    sounds_.initialize(&audio_, false, true);

    const auto &intro = sounds_.introSounds();
    ASSERT_EQ(intro.size(), 3u);
    EXPECT_EQ(tag(intro[0].get()), 0);
    // Intro list: ISNDS-0 gives entries 0 and 2 only, since entry 1 is too small and entry 3 runs
    // past the data, and ISNDS-1 then adds tag 50.
    EXPECT_EQ(tag(intro[1].get()), 2); // entry 2 read after the 100 bytes of entry 1
    EXPECT_EQ(tag(intro[2].get()), 50);
    EXPECT_TRUE(sounds_.inGameSounds().empty()); // SOUND-0 has no entry, SOUND-1 is missing
}

TEST_F(SoundManagerTest, HugeSizesCannotWrapAroundIntoTheFile) {
    // In 32 bits, 2^32 - 200 + 200 would put entry 2 back at byte 0 of the
    // .dat, and entry 1 would seem to end at byte 0.
    auto sample = bankSample(9, 200);
    ASSERT_EQ(sample.size(), 200u);
    auto bank = cx_test::soundBank({sample, sample, sample}, {0xFFFFFF38u, 200, 200});
    writeBank("SOUND-1", bank);
    sounds_.initialize(&audio_, false, false);
    // Entries 1 and 2, whose own sizes are fine, are refused together with entry 0, since their
    // offsets come after its size.
    EXPECT_TRUE(sounds_.inGameSounds().empty());
}

TEST_F(SoundManagerTest, CreativeVoiceSamplesEndAtTheirTerminator) {
    auto withTail = bankSample(1, 200);
    const size_t voiceLength = withTail.size();
    withTail.insert(withTail.end(), 40, 0xEE);
    // The `false` argument leaves out the terminator, so this sample is kept at its full length.
    auto noTerminator =
        cx_test::vocFile({cx_test::vocSoundBlock(156, std::vector<uint8_t>(200, 2))}, false);
    std::vector<uint8_t> raw(180, 0x11); // not Creative Voice: kept whole
    writeBank("SOUND-1", cx_test::soundBank({withTail, noTerminator, raw}));
    sounds_.initialize(&audio_, false, false);
    const auto &list = sounds_.inGameSounds();
    ASSERT_EQ(list.size(), 3u);
    // The 40 bytes of 0xEE after the terminator are cut off, leaving the 200-byte voice sample.
    EXPECT_EQ(fake(list[0].get()).bytes().size(), voiceLength);
    EXPECT_EQ(fake(list[1].get()).bytes().size(), noTerminator.size());
    EXPECT_EQ(fake(list[2].get()).bytes().size(), raw.size());

    // Block walks stay inside the sample whatever its sizes say.
    for (size_t n = 0; n <= withTail.size(); ++n) {
        // Every prefix length from 0 up to the full size is tried, including cuts inside a block
        // header.
        size_t kept = cx_eng::soundBankSampleLength(std::span<const uint8_t>(withTail.data(), n));
        EXPECT_LE(kept, n);
    }
}

TEST_F(SoundManagerTest, ASampleThatFailsToLoadStaysSilentInItsPlace) {
    std::vector<uint8_t> bad(180, 0xEE);
    writeBank("SOUND-1", cx_test::soundBank({samples(1, 0)[0], bad, samples(1, 5)[0]}));
    // FakeAudio fails loading any sample that carries this byte, so only the middle entry fails.
    audio_.setFailingSampleByte(0xEE);
    sounds_.initialize(&audio_, false, false);
    ASSERT_EQ(sounds_.inGameSounds().size(), 3u);
    // The failed entry still takes index 1, with no bytes, so index 2 keeps tag 5.
    EXPECT_TRUE(fake(sounds_.inGameSounds()[1].get()).bytes().empty());
    EXPECT_EQ(tag(sounds_.inGameSounds()[2].get()), 5);
}

TEST_F(SoundManagerTest, OneShotsOfTheSameSampleWithin40msPlayOnce) {
    writeBank("SOUND-1", cx_test::soundBank(samples(20, 0)));
    sounds_.initialize(&audio_, false, false);
    using std::chrono::milliseconds;
    const auto start = now_;
    sounds_.play(5, -1, 0);
    now_ = start + milliseconds(39);
    sounds_.play(5, -1, 0);
    sounds_.play(6, -1, 0); // another number is not held back
    // Play 5 at 0 ms, skipped at 39 ms, play 6: two plays.
    EXPECT_EQ(audio_.plays.size(), 2u);
    now_ = start + milliseconds(40);
    sounds_.play(5, -1, 0);
    // At exactly 40 ms the gap is no longer under the limit, so sample 5 plays again.
    EXPECT_EQ(audio_.plays.size(), 3u);
    sounds_.play(5, 3, 0);
    sounds_.play(5, -1, 2);
    // Both calls come at the same instant as the last play, yet each plays: an explicit channel or
    // a loop count escapes the guard.
    EXPECT_EQ(audio_.plays.size(), 5u);
    EXPECT_EQ(audio_.plays[3].channel, 3);
    EXPECT_EQ(audio_.plays[4].loops, 2);

    // 33 is missing from the data set: sample 6 stands in for it.
    sounds_.play(33, -1, 0);
    ASSERT_EQ(audio_.plays.size(), 6u);
    EXPECT_EQ(audio_.plays[5].sound, sounds_.inGameSounds()[6].get());
    EXPECT_EQ(sounds_.soundFromInGame(33), sounds_.inGameSounds()[6].get());
    sounds_.play(34, -1, 0);
    EXPECT_EQ(audio_.plays.size(), 6u);

    sounds_.stop(4);
    EXPECT_EQ(audio_.stops, std::vector<int>{4});
    // Once the device reports itself uninitialized, both play and stop are ignored and the records
    // stay unchanged.
    audio_.setInitialized(false);
    sounds_.play(7, 2, 0);
    sounds_.stop(-1);
    EXPECT_EQ(audio_.plays.size(), 6u);
    EXPECT_EQ(audio_.stops.size(), 1u);
}

TEST_F(SoundManagerTest, IntroSamplesPlayWithoutRepeatGuard) {
    writeBank("ISNDS-0", cx_test::soundBank(samples(3, 0)));
    sounds_.initialize(&audio_, false, true);
    sounds_.playIntro(1, -1, 0);
    sounds_.playIntro(1, -1, 0);
    sounds_.playIntro(9, -1, 0);
    // Intro 1 plays twice with no time passing; 9 is past the three entries and plays nothing.
    ASSERT_EQ(audio_.plays.size(), 2u);
    EXPECT_EQ(audio_.plays[0].sound, sounds_.introSounds()[1].get());
    EXPECT_EQ(sounds_.soundFromIntro(9), nullptr);
}

TEST_F(SoundManagerTest, DisabledSoundReadsNoBankAndIgnoresVolumeCommands) {
    writeBank("SOUND-1", cx_test::soundBank(samples(3, 0)));
    context_.updateSoundVolume(77);
    cx_test::LogCapture log;
    // The second argument true disables sound: no bank is read and FakeAudio creates no sound.
    sounds_.initialize(&audio_, true, true);
    EXPECT_NE(log.text().find("Sound will be disabled"), std::string::npos);
    EXPECT_TRUE(sounds_.inGameSounds().empty());
    EXPECT_EQ(audio_.soundsCreated, 0);
    EXPECT_EQ(sounds_.volume(), 77);
    sounds_.setVolumePercent(25);
    EXPECT_EQ(sounds_.increaseVolume(10), 0);
    sounds_.toggleSound();
    EXPECT_EQ(sounds_.volume(), 77);
    EXPECT_FALSE(sounds_.isMuted());
    // The channel volume is left at 128, not set to the context's 77.
    EXPECT_EQ(audio_.channelVolume(0), 128);
}

TEST_F(SoundManagerTest, VolumeStepsPercentagesAndMute) {
    context_.updateSoundVolume(100);
    context_.updateSoundMuted(false);
    sounds_.initialize(&audio_, false, false);
    // `initialize` applies the context volume to the channels, checked here on channel 31.
    EXPECT_EQ(audio_.channelVolume(31), 100);

    sounds_.setVolumePercent(50);
    // Volume runs 0..128: 50 % of 128 is 64, which is also written back to the context.
    EXPECT_EQ(sounds_.volume(), 64);
    EXPECT_EQ(sounds_.getVolumePercent(), 50);
    EXPECT_EQ(context_.soundVolume(), 64);
    sounds_.setVolume(1);
    // Volume 1 reports as 1 %, not 0 %, even though 1 * 100 / 128 is below 1.
    EXPECT_EQ(sounds_.getVolumePercent(), 1);
    sounds_.setVolume(120);
    EXPECT_EQ(sounds_.increaseVolume(10), 128);
    sounds_.setVolume(100);
    // A 10 % step is 12 here (12.8 cut down): 120 + 12 is capped at 128, and 100 + 12 gives 112.
    EXPECT_EQ(sounds_.increaseVolume(10), 112);

    sounds_.toggleSound();
    EXPECT_TRUE(context_.soundMuted());
    EXPECT_EQ(audio_.channelVolume(5), 0);
    // While muted the return is 0, yet the stored volume still drops from 112 to 100.
    EXPECT_EQ(sounds_.decreaseVolume(10), 0); // lowers the volume, stays muted
    EXPECT_EQ(sounds_.volume(), 100);
    EXPECT_EQ(context_.soundVolume(), 100);
    // A percentage of 0 sets volume 0 and mutes; a later non-zero percentage unmutes.
    sounds_.setVolumePercent(0);
    EXPECT_TRUE(sounds_.isMuted());
    EXPECT_EQ(sounds_.volume(), 0);
    sounds_.setVolumePercent(75);
    EXPECT_FALSE(sounds_.isMuted());
    EXPECT_FALSE(context_.soundMuted());
    // 75 % of 128 is 96, which reaches the channels once unmuted.
    EXPECT_EQ(audio_.channelVolume(5), 96);

    // A step of 0 % changes nothing.
    EXPECT_EQ(sounds_.increaseVolume(0), 96);
    sounds_.setVolume(50);
    EXPECT_EQ(sounds_.getVolume(), 50);
}

} // namespace
