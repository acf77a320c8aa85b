#include "engine/music_manager.h"

#include <algorithm>

#include <fmt/format.h>

#include "engine/app_context.h"
#include "engine/audio.h"
#include "engine/system.h"
#include "utils/file.h"
#include "utils/log.h"

namespace cx_eng {

namespace {

// The platform object and the settings context, asked for without the
// complaint singleton() makes when there is none: the manager also runs
// without them (no menu to update, nothing to store).
struct PlatformProbe : Singleton<System> {
    static System *current() { return static_cast<System *>(singleton_); }
};
struct SettingsProbe : Singleton<AppContext> {
    static AppContext *current() { return static_cast<AppContext *>(singleton_); }
};

void syncMenu() {
    if (System *system = PlatformProbe::current()) {
        system->syncAudioMenuState();
    }
}

AppContext *settings() {
    return SettingsProbe::current();
}

} // namespace

MusicManager::MusicManager() = default;

MusicManager::~MusicManager() = default;

void MusicManager::initialize(bool disabled, Audio *audio) {
    audio_ = audio;
    disabled_ = disabled;
    openFile_ = kFileNone;
    currentSong_ = -1;
    if (disabled) {
        Log::info(Log::k_FLG_SND, "MusicManager", "initialize", "Music will be disabled");
    }
    if (AppContext *context = settings()) {
        volume_ = std::clamp(context->musicVolume(), 0, getMaxVolume());
        muted_ = context->musicMuted();
    }
    if (!disabled_ && audio_ != nullptr && audio_->isInitialized()) {
        audio_->setMusicVolume(muted_ ? 0 : volume_);
    }
    syncMenu();
}

void MusicManager::playSong(MusicSong song, bool loop) {
    if (disabled_ || song == currentSong_ || audio_ == nullptr) {
        return;
    }
    const int file = song == kMusicIntro ? kFileIntro : kFileGame;
    const std::string path = cx_utl::File::getOriginalDataFullPath(
        file == kFileIntro ? kIntroFileName : kGameFileName, true);
    if (file != openFile_ && !audio_->openFile(path)) {
        Log::error(Log::k_FLG_SND, "MusicManager", "playSong",
                   fmt::format("Cannot open file {}", path));
        return;
    }
    openFile_ = file;
    currentSong_ = song;
    // The game file holds the mission songs 1 to 5 as its songs 0 to 4.
    const int songInFile = song >= kMusicGameAlert && song <= kMusicMissionCompleted ? song - 1 : 0;
    audio_->playMusic(songInFile, loop);
}

void MusicManager::stopCurrentSong() {
    if (audio_ != nullptr) {
        audio_->stopMusic();
    }
    currentSong_ = -1;
}

void MusicManager::pause() {
    if (audio_ != nullptr) {
        audio_->pauseMusic();
    }
}

void MusicManager::resume() {
    if (audio_ != nullptr) {
        audio_->resumeMusic();
    }
}

bool MusicManager::isAudioInitialized() const {
    return audio_ != nullptr && audio_->isInitialized();
}

bool MusicManager::canUseAudio() const {
    return !disabled_ && isAudioInitialized();
}

bool MusicManager::enabledAndReady() const {
    return canUseAudio();
}

int MusicManager::getMaxVolume() const {
    return audio_ != nullptr ? audio_->getMaxVolume() : Audio::kMaxVolume;
}

int MusicManager::getVolume() const {
    return enabledAndReady() ? audio_->getMusicVolume() : 0;
}

int MusicManager::getVolumePercent() const {
    const int max = std::max(getMaxVolume(), 1);
    return std::clamp((volume_ * 100 + max / 2) / max, 0, 100);
}

void MusicManager::applyVolume() {
    audio_->setMusicVolume(muted_ ? 0 : volume_);
    if (AppContext *context = settings()) {
        context->updateMusicVolume(volume_);
    }
    syncMenu();
}

void MusicManager::setVolume(int volume) {
    if (!enabledAndReady()) {
        return;
    }
    volume_ = std::clamp(volume, 0, getMaxVolume());
    applyVolume();
}

void MusicManager::setVolumePercent(int percent) {
    if (!enabledAndReady()) {
        return;
    }
    if (percent > 0 && muted_) {
        muted_ = false;
        if (AppContext *context = settings()) {
            context->updateMusicMuted(false);
        }
    }
    const int max = getMaxVolume();
    volume_ = std::min((std::clamp(percent, 0, 100) * max + 50) / 100, max);
    applyVolume();
}

int MusicManager::changeVolume(int stepPercent, int sign) {
    if (!enabledAndReady()) {
        return 0;
    }
    if (sign > 0 && muted_) {
        muted_ = false;
        if (AppContext *context = settings()) {
            context->updateMusicMuted(false);
        }
    }
    const int max = getMaxVolume();
    const int change = max * stepPercent > 99 || stepPercent < 1 ? max * stepPercent / 100 : 1;
    volume_ = std::clamp(volume_ + sign * change, 0, max);
    applyVolume();
    return audio_->getMusicVolume();
}

int MusicManager::increaseVolume(int stepPercent) {
    return changeVolume(stepPercent, 1);
}

int MusicManager::decreaseVolume(int stepPercent) {
    return changeVolume(stepPercent, -1);
}

void MusicManager::toggleMusic() {
    if (!enabledAndReady()) {
        return;
    }
    muted_ = !muted_;
    audio_->setMusicVolume(muted_ ? 0 : volume_);
    if (AppContext *context = settings()) {
        context->updateMusicMuted(muted_);
        context->updateMusicVolume(volume_);
    }
    syncMenu();
}

} // namespace cx_eng
