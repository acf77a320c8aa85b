/*
 * Turns the data set's sample banks into playable Sounds and plays them by number.
 * soundBankSamples reads 32-bit little-endian sizes from a .TAB at a fixed offset and stride and
 * cuts the back-to-back samples out of the .DAT; soundBankSampleLength trims Creative Voice data
 * after its terminator block. loadSounds then patches known rate bytes and loads each sample into
 * a Sound from the Audio object given to initialize. Until initialize has run with an opened
 * device, canUseAudio is false and every play and volume call does nothing. Volume changes go
 * through VolumeControl, then to the device, then to AppContext when one exists, then to the
 * platform menu.
 */
#include "engine/sound_manager.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "engine/app_context.h"
#include "engine/audio.h"
#include "engine/sound.h"
#include "engine/sound_sample.h"
#include "engine/system.h"
#include "utils/byte_reader.h"
#include "utils/file.h"
#include "utils/log.h"

namespace cx_eng {

namespace {

// The signature without its end-of-text byte: bank samples are trimmed on it alone.
constexpr std::string_view kVocText = kVocSignature.substr(0, kVocSignature.size() - 1);
// A block header is one type byte followed by a 24-bit little-endian payload size, as read in
// soundBankSampleLength.
constexpr size_t kVocBlockHeaderSize = 4;

// Known faulty rate divisors in the data set's samples: byte 30 of a Creative
// Voice sample with the usual 26-byte header is the first block's divisor.
constexpr size_t kRepairMinLength = 31;
constexpr size_t kRepairAt = 30;
constexpr uint8_t kDivisor10000Hz = 156;
constexpr uint8_t kDivisor5000Hz = 56;

// The manager also runs without a platform object or a settings context (no
// menu to update, nothing to store); exists() asks without singleton()'s complaint.
void syncSoundMenu() {
    if (System::exists()) {
        System::singleton()->syncAudioMenuState();
    }
}

AppContext *soundSettings() {
    return AppContext::exists() ? AppContext::singleton() : nullptr;
}

// Frees a loaded buffer on every return path, including the early return when the .DAT fails after
// the .TAB loaded.
struct OwnedFile {
    uint8_t *data = nullptr;
    size_t length = 0;
    ~OwnedFile() { delete[] data; }
};

// number is the sample's index in the shared list, not its place in its own bank: SOUND-1 is
// loaded after SOUND-0 into the same list, so its 23 and 24 count SOUND-0's samples too.
void repair(const std::string &tabName, size_t number, std::vector<uint8_t> &sample) {
    if (sample.size() < kRepairMinLength) {
        return;
    }
    auto named = [&](const char *upper, const char *lower) {
        return tabName.find(upper) != std::string::npos || tabName.find(lower) != std::string::npos;
    };
    if (named("SOUND-0", "sound-0") && number == 12) {
        sample[kRepairAt] = kDivisor10000Hz;
    }
    if (named("SOUND-1", "sound-1")) {
        if (number == 23) {
            sample[kRepairAt] = kDivisor10000Hz;
        } else if (number == 24) {
            sample[kRepairAt] = kDivisor5000Hz;
        }
    }
}

} // namespace

size_t soundBankSampleLength(std::span<const uint8_t> sample) {
    const size_t whole = sample.size();
    // Too short to hold the first-block offset, or not starting with the signature text: kept
    // whole.
    if (whole < kVocFirstBlockOffsetAt + 2 ||
        std::memcmp(sample.data(), kVocText.data(), kVocText.size()) != 0) {
        return whole;
    }
    cx_utl::ByteReader in(sample);
    in.seek(kVocFirstBlockOffsetAt);
    uint64_t at = in.u16le();
    // Each step skips a header and its payload. Example: first block at 26 with size 10 leads to
    // 26 + 4 + 10 = 40, and a zero byte there returns 41.
    while (at < whole) {
        if (sample[at] == 0) {
            return static_cast<size_t>(at + 1);
        }
        // A header cut off by the end of the sample gives up and keeps everything.
        if (at + kVocBlockHeaderSize > whole) {
            return whole;
        }
        uint32_t size = sample[at + 1] | (sample[at + 2] << 8) | (sample[at + 3] << 16);
        at += kVocBlockHeaderSize + size;
    }
    return whole;
}

std::vector<BankSample> soundBankSamples(std::span<const uint8_t> tab, std::span<const uint8_t> dat,
                                         int firstSizeOffset, int entryStride) {
    std::vector<BankSample> samples;
    // A negative offset or zero stride would give no usable positions, so no samples.
    if (firstSizeOffset < 0 || entryStride < 1) {
        return samples;
    }
    cx_utl::ByteReader sizes(tab);
    // Summed in 64 bits: a huge size must not wrap around into the file.
    uint64_t start = 0;
    for (uint64_t k = 0;; ++k) {
        const uint64_t stride = static_cast<uint64_t>(entryStride);
        const uint64_t field = static_cast<uint64_t>(firstSizeOffset) + stride * k;
        // With the defaults and a 200-byte .TAB, k = 4 reads the field at 186 (186 + 4 ≤ 200),
        // while k = 5 stops because the field at 218 would not fit, giving five entries.
        if (stride * (k + 1) >= tab.size() || field + 4 > tab.size()) {
            break;
        }
        sizes.seek(static_cast<size_t>(field));
        const uint32_t size = sizes.u32le();
        const uint64_t at = start;
        // The offset advances before the checks below, so a rejected entry still shifts every
        // later sample.
        start += size;
        if (size <= kBankMinSampleSize || at + size > dat.size()) {
            continue;
        }
        const auto raw = dat.subspan(static_cast<size_t>(at), size);
        // entry records k, the .TAB index, which differs from the position in the result once an
        // entry has been skipped.
        samples.push_back({k, raw.first(soundBankSampleLength(raw))});
    }
    return samples;
}

SoundManager::SoundManager() = default;

SoundManager::~SoundManager() {
    lastStart_.clear();
    inGame_.clear();
    intro_.clear();
}

// Clearing the lists and repeat times lets a second initialize start fresh. Volume and mute are
// restored even when sound is disabled, so the stored settings survive.
void SoundManager::initialize(Audio *audio, bool disabled, bool loadIntro) {
    audio_ = audio;
    disabled_ = disabled;
    inGame_.clear();
    intro_.clear();
    lastStart_.clear();
    if (disabled) {
        Log::info(Log::k_FLG_SND, "SoundManager", "initialize", "Sound will be disabled");
    } else if (audio_ != nullptr && audio_->isInitialized()) {
        // Samples are converted to the device's format as they load: a device
        // that never opened has none, and nothing could play them anyway.
        loadSounds(kSampleSetInGame);
        if (loadIntro) {
            loadSounds(kSampleSetIntro);
        }
    }
    // Without an Audio object, the maximum falls back to Audio::kMaxVolume.
    volume_.setMax(getMaxVolume());
    if (AppContext *context = soundSettings()) {
        volume_.restore(context->soundVolume(), context->soundMuted());
    }
    if (canUseAudio()) {
        audio_->setSoundVolume(volume_.effectiveVolume(), -1);
    }
    syncSoundMenu();
}

void SoundManager::loadSounds(SampleSet set) {
    if (set == kSampleSetInGame) {
        // Entry 17 of SOUND-0 is held back and appended after all of SOUND-1, so it gets the last
        // index and the SOUND-0 samples after it move down by one.
        std::unique_ptr<Sound> aside;
        loadSounds("SOUND-0.TAB", "SOUND-0.DAT", inGame_, &aside);
        loadSounds("SOUND-1.TAB", "SOUND-1.DAT", inGame_, nullptr);
        if (aside) {
            inGame_.push_back(std::move(aside));
        }
    } else if (set == kSampleSetIntro) {
        loadSounds("ISNDS-0.TAB", "ISNDS-0.DAT", intro_, nullptr);
        loadSounds("ISNDS-1.TAB", "ISNDS-1.DAT", intro_, nullptr);
    }
}

void SoundManager::loadSounds(const std::string &tabName, const std::string &datName,
                              SoundList &list, std::unique_ptr<Sound> *aside) {
    if (audio_ == nullptr) {
        return;
    }
    OwnedFile tab;
    tab.data = cx_utl::File::loadOriginalFile(tabName, tab.length);
    if (tab.data == nullptr) {
        return;
    }
    OwnedFile dat;
    dat.data = cx_utl::File::loadOriginalFile(datName, dat.length);
    if (dat.data == nullptr) {
        return;
    }

    for (const BankSample &entry : soundBankSamples({tab.data, tab.length}, {dat.data, dat.length},
                                                    firstSizeOffset_, entryStride_)) {
        std::vector<uint8_t> sample(entry.bytes.begin(), entry.bytes.end());
        // If the held-back sample fails to load, aside stays empty and nothing is appended for it.
        if (aside != nullptr && entry.entry == kAsideEntry) {
            std::unique_ptr<Sound> sound = audio_->createSound();
            if (sound && sound->loadSound(sample.data(), static_cast<unsigned>(sample.size()))) {
                *aside = std::move(sound);
            }
            continue;
        }
        // A null Sound from createSound is still pushed, which keeps the numbering of later
        // samples.
        list.push_back(audio_->createSound());
        repair(tabName, list.size() - 1, sample);
        // A sample that fails to load stays, silent, so later numbers do not move.
        if (list.back()) {
            list.back()->loadSound(sample.data(), static_cast<unsigned>(sample.size()));
        }
    }
}

void SoundManager::play(unsigned long id, int channel, int loops) {
    if (!canUseAudio()) {
        return;
    }
    // Only default-channel one-shots are guarded. Example: id 5 started at 0 ms plays, again at 30
    // ms is dropped, and at 50 ms plays, because a dropped start leaves the stored time unchanged.
    if (channel == -1 && loops == 0) {
        const auto now = clock_ ? clock_() : std::chrono::steady_clock::now();
        auto last = lastStart_.find(id);
        if (last != lastStart_.end() && now - last->second < kRepeatGuard) {
            return;
        }
        // The time is stored even when the id has no Sound.
        lastStart_[id] = now;
    }
    if (Sound *sound = soundFromInGame(id)) {
        sound->play(channel, loops);
    }
}

void SoundManager::playIntro(unsigned long id, int channel, int loops) {
    if (!canUseAudio()) {
        return;
    }
    if (Sound *sound = soundFromIntro(id)) {
        sound->play(channel, loops);
    }
}

void SoundManager::stop(int channel) {
    if (canUseAudio()) {
        audio_->stopSound(channel);
    }
}

Sound *SoundManager::soundFromInGame(unsigned long id) {
    if (id < inGame_.size()) {
        return inGame_[id].get();
    }
    // Number 33 is only reached here when the list has at most 33 entries; it then plays sample 6
    // when that exists.
    if (id == kMissingSample && inGame_.size() > kMissingSampleStandIn) {
        return inGame_[kMissingSampleStandIn].get();
    }
    return nullptr;
}

Sound *SoundManager::soundFromIntro(unsigned long id) {
    return id < intro_.size() ? intro_[id].get() : nullptr;
}

int SoundManager::getMaxVolume() const {
    return audio_ != nullptr ? audio_->getMaxVolume() : Audio::kMaxVolume;
}

bool SoundManager::canUseAudio() const {
    return !disabled_ && audio_ != nullptr && audio_->isInitialized();
}

int SoundManager::getVolume() const {
    // Reads back the device's volume for channel 0, so the result may differ from volume_ while
    // muted.
    return canUseAudio() ? audio_->getSoundVolume(0) : 0;
}

int SoundManager::getVolumePercent() const {
    return volume_.percent();
}

// Dereferences audio_ without a check, so only callers that have passed canUseAudio may call it.
// Only the level is stored here, not the mute flag.
void SoundManager::applyVolume() {
    audio_->setSoundVolume(volume_.effectiveVolume(), -1);
    if (AppContext *context = soundSettings()) {
        context->updateSoundVolume(volume_.volume());
    }
    syncSoundMenu();
}

void SoundManager::storeUnmuted(bool unmuted) {
    if (!unmuted) {
        return;
    }
    if (AppContext *context = soundSettings()) {
        context->updateSoundMuted(false);
    }
}

void SoundManager::setVolume(int volume) {
    if (!canUseAudio()) {
        return;
    }
    volume_.setVolume(volume);
    applyVolume();
}

void SoundManager::setVolumePercent(int percent) {
    if (!canUseAudio()) {
        return;
    }
    // setPercent reports whether it lifted a mute, and that is what gets stored.
    storeUnmuted(volume_.setPercent(percent));
    applyVolume();
}

int SoundManager::changeVolume(int stepPercent, int sign) {
    if (!canUseAudio()) {
        return 0;
    }
    storeUnmuted(volume_.change(stepPercent, sign));
    applyVolume();
    // Returns the device's resulting volume, not the percent.
    return audio_->getSoundVolume(0);
}

int SoundManager::increaseVolume(int stepPercent) {
    return changeVolume(stepPercent, 1);
}

int SoundManager::decreaseVolume(int stepPercent) {
    return changeVolume(stepPercent, -1);
}

void SoundManager::toggleSound() {
    if (!canUseAudio()) {
        return;
    }
    volume_.toggleMute();
    audio_->setSoundVolume(volume_.effectiveVolume(), -1);
    if (AppContext *context = soundSettings()) {
        // Both values are stored because toggling changes the mute flag while the level stays kept
        // for unmuting.
        context->updateSoundMuted(volume_.isMuted());
        context->updateSoundVolume(volume_.volume());
    }
    syncSoundMenu();
}

} // namespace cx_eng
