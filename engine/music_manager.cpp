/*
 * Plays the intro and game music files through an Audio device and keeps the music volume, the
 * mute state and their stored settings in step. initialize must run first: it sets the device,
 * restores volume and mute from the settings, and sends the resulting volume to the device.
 * playSong finds the file path, opens the file only when the other one is open, and remembers a
 * song whose file failed so that repeated requests do nothing. Each volume change goes through
 * VolumeControl, then to the device, the settings and the desktop menu.
 */
#include "engine/music_manager.h"

#include <filesystem>
#include <system_error>

#include <fmt/format.h>

#include "engine/app_context.h"
#include "engine/audio.h"
#include "engine/system.h"
#include "utils/file.h"
#include "utils/log.h"

namespace cx_eng {

namespace {

// The manager also runs without a platform object or a settings context (no
// menu to update, nothing to store); exists() asks without singleton()'s complaint.
void syncMenu() {
    if (System::exists()) {
        System::singleton()->syncAudioMenuState();
    }
}

AppContext *settings() {
    return AppContext::exists() ? AppContext::singleton() : nullptr;
}

// The music file as the data-set loaders find every file: in lower case, in
// upper case, then as named. When none is there, the upper-case path, which
// the device then fails to open and the failure names.
std::string musicFilePath(const std::string &name) {
    const std::string upper = cx_utl::File::getOriginalDataFullPath(name, true);
    const std::string candidates[] = {
        cx_utl::File::getOriginalDataFullPath(name, false), upper,
        (std::filesystem::path(cx_utl::File::getOriginalDataFolder()) / name).string()};
    for (const std::string &candidate : candidates) {
        // The error_code form makes a missing or unreadable candidate count as absent instead of
        // throwing.
        std::error_code error;
        if (std::filesystem::is_regular_file(candidate, error)) {
            return candidate;
        }
    }
    return upper;
}

} // namespace

MusicManager::MusicManager() = default;

MusicManager::~MusicManager() = default;

// Resets the open file and the current and failed songs, so after a new initialize the next
// playSong opens its file afresh.
void MusicManager::initialize(bool disabled, Audio *audio) {
    audio_ = audio;
    disabled_ = disabled;
    openFile_ = kFileNone;
    currentSong_ = -1;
    failedSong_ = -1;
    if (disabled) {
        Log::info(Log::k_FLG_SND, "MusicManager", "initialize", "Music will be disabled");
    }
    // The maximum is set before the stored settings are restored; with no device,
    // Audio::kMaxVolume is used.
    volume_.setMax(getMaxVolume());
    if (AppContext *context = settings()) {
        volume_.restore(context->musicVolume(), context->musicMuted());
    }
    // The device gets a volume only when music is enabled and the device is ready.
    if (!disabled_ && audio_ != nullptr && audio_->isInitialized()) {
        audio_->setMusicVolume(volume_.effectiveVolume());
    }
    syncMenu();
}

void MusicManager::playSong(MusicSong song, bool loop) {
    // Without a device no file can open, however sound the file is.
    if (disabled_ || song == currentSong_ || song == failedSong_ || !isAudioInitialized()) {
        return;
    }
    const int file = song == kMusicIntro ? kFileIntro : kFileGame;
    const std::string path = musicFilePath(file == kFileIntro ? kIntroFileName : kGameFileName);
    // openFile is called only when the other file, or none, is open.
    if (file != openFile_ && !audio_->openFile(path)) {
        Log::error(Log::k_FLG_SND, "MusicManager", "playSong",
                   fmt::format("Cannot open file {}", path));
        failedSong_ = song;
        return;
    }
    failedSong_ = -1;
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
    // Clearing failedSong_ lets a song that failed to open be tried again after a stop.
    failedSong_ = -1;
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
    // 0 when music is disabled or there is no ready device, rather than the device's value.
    return enabledAndReady() ? audio_->getMusicVolume() : 0;
}

int MusicManager::getVolumePercent() const {
    return volume_.percent();
}

// Callers have already checked enabledAndReady, so audio_ is set here. volume() is stored instead
// of the effective volume, so a muted state keeps the volume to return to.
void MusicManager::applyVolume() {
    audio_->setMusicVolume(volume_.effectiveVolume());
    if (AppContext *context = settings()) {
        context->updateMusicVolume(volume_.volume());
    }
    syncMenu();
}

void MusicManager::storeUnmuted(bool unmuted) {
    // Only an unmute is stored; a change that leaves the mute state as it is does not touch the
    // stored flag.
    if (!unmuted) {
        return;
    }
    if (AppContext *context = settings()) {
        context->updateMusicMuted(false);
    }
}

void MusicManager::setVolume(int volume) {
    if (!enabledAndReady()) {
        return;
    }
    volume_.setVolume(volume);
    applyVolume();
}

void MusicManager::setVolumePercent(int percent) {
    if (!enabledAndReady()) {
        return;
    }
    storeUnmuted(volume_.setPercent(percent));
    applyVolume();
}

// sign is 1 or -1. The device's volume after the change is returned, or 0 when music is not ready.
int MusicManager::changeVolume(int stepPercent, int sign) {
    if (!enabledAndReady()) {
        return 0;
    }
    storeUnmuted(volume_.change(stepPercent, sign));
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
    // Unlike applyVolume, this stores the mute flag as well as the volume.
    volume_.toggleMute();
    audio_->setMusicVolume(volume_.effectiveVolume());
    if (AppContext *context = settings()) {
        context->updateMusicMuted(volume_.isMuted());
        context->updateMusicVolume(volume_.volume());
    }
    syncMenu();
}

} // namespace cx_eng
