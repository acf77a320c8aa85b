#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/volume_control.h"
#include "utils/singleton.h"

namespace cx_eng {

class Audio;
class Sound;

// Length of a sound-bank sample worth keeping: the Creative Voice data up to
// and including its terminator block, or the whole sample when it has none
// (or is not Creative Voice data).
size_t soundBankSampleLength(std::span<const uint8_t> sample);

// Where a bank's .tab holds the size of entry k: at kBankFirstSizeOffset + kBankEntryStride * k.
inline constexpr int kBankFirstSizeOffset = 58;
inline constexpr int kBankEntryStride = 32;
// Samples of this size or less are not samples.
inline constexpr uint32_t kBankMinSampleSize = 144;

// One sample of a bank: its .tab entry and its bytes in the .dat, trimmed
// by soundBankSampleLength.
struct BankSample {
    uint64_t entry = 0;
    std::span<const uint8_t> bytes;
};

// The samples of a bank in entry order. An entry of kBankMinSampleSize bytes
// or less, or one that ends outside the .dat, gives none, but its size still
// moves the samples after it.
std::vector<BankSample> soundBankSamples(std::span<const uint8_t> tab, std::span<const uint8_t> dat,
                                         int firstSizeOffset = kBankFirstSizeOffset,
                                         int entryStride = kBankEntryStride);

// Keeper of the data set's sound effects: reads the sample banks into Sounds
// of the audio device and plays them by number; owns the sound-effects volume
// and mute settings.
class SoundManager : public Singleton<SoundManager> {
  public:
    enum SampleSet { kSampleSetIntro = 0, kSampleSetInGame = 1 };

    // Sample numbers with a special rule.
    static constexpr unsigned long kAsideEntry = 17;
    static constexpr unsigned long kMissingSample = 33;
    static constexpr unsigned long kMissingSampleStandIn = 6;
    // A one-shot started again within this time is not played again.
    static constexpr std::chrono::milliseconds kRepeatGuard{40};

    using SoundList = std::vector<std::unique_ptr<Sound>>;
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    SoundManager();
    ~SoundManager() override;

    void initialize(Audio *audio, bool disabled, bool loadIntro);
    void loadSounds(SampleSet set);
    void loadSounds(const std::string &tabName, const std::string &datName, SoundList &list,
                    std::unique_ptr<Sound> *aside);

    void play(unsigned long id, int channel = -1, int loops = 0);
    void playIntro(unsigned long id, int channel = -1, int loops = 0);
    void stop(int channel = -1);

    Sound *soundFromInGame(unsigned long id);
    Sound *soundFromIntro(unsigned long id);

    int getMaxVolume() const;
    bool canUseAudio() const;
    int getVolume() const;
    int getVolumePercent() const;
    void setVolume(int volume);
    void setVolumePercent(int percent);
    int increaseVolume(int stepPercent);
    int decreaseVolume(int stepPercent);
    void toggleSound();

    const SoundList &inGameSounds() const { return inGame_; }
    const SoundList &introSounds() const { return intro_; }
    int volume() const { return volume_.volume(); }
    bool isMuted() const { return volume_.isMuted(); }
    bool isDisabled() const { return disabled_; }
    // The steady clock unless a test gives its own.
    void setClock(Clock clock) { clock_ = std::move(clock); }

  private:
    void applyVolume();
    int changeVolume(int stepPercent, int sign);
    // A volume command that unmuted clears the stored mute flag too.
    void storeUnmuted(bool unmuted);

    int firstSizeOffset_ = kBankFirstSizeOffset;
    int entryStride_ = kBankEntryStride;
    SoundList inGame_;
    SoundList intro_;
    VolumeControl volume_;
    bool disabled_ = false;
    Audio *audio_ = nullptr;
    std::unordered_map<unsigned long, std::chrono::steady_clock::time_point> lastStart_;
    Clock clock_;
};

} // namespace cx_eng
