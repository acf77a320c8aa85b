#pragma once

#include <string>

#include "engine/volume_control.h"
#include "utils/singleton.h"

namespace cx_eng {

class Audio;

// The engine's music player: maps song numbers to the data set's two XMI
// files, has the audio device play them, and keeps the music volume and mute
// settings.
class MusicManager : public Singleton<MusicManager> {
  public:
    // Song numbers; any other number plays the game file's first song.
    enum MusicSong {
        kMusicIntro = 0,
        kMusicGameCalm = 1,
        kMusicGameAlert = 2,
        kMusicGame3 = 3,
        kMusicMissionFailed = 4,
        kMusicMissionCompleted = 5,
    };

    // Which file the device has open.
    enum MusicFile { kFileIntro = 0, kFileGame = 1, kFileNone = 2 };

    static constexpr const char *kIntroFileName = "INTRO.XMI";
    static constexpr const char *kGameFileName = "KALGAME.XMI";

    MusicManager();
    ~MusicManager() override;

    void initialize(bool disabled, Audio *audio);
    void playSong(MusicSong song, bool loop);
    void stopCurrentSong();
    void pause();
    void resume();

    bool isAudioInitialized() const;
    bool canUseAudio() const;
    int getMaxVolume() const;
    int getVolume() const;
    int getVolumePercent() const;
    void setVolume(int volume);
    void setVolumePercent(int percent);
    int increaseVolume(int stepPercent);
    int decreaseVolume(int stepPercent);
    void toggleMusic();

    int openFile() const { return openFile_; }
    int currentSong() const { return currentSong_; }
    int volume() const { return volume_.volume(); }
    bool isMuted() const { return volume_.isMuted(); }
    bool isDisabled() const { return disabled_; }

  private:
    bool enabledAndReady() const;
    // The stored volume (or 0 when muted) to the device, the settings and the menu.
    void applyVolume();
    int changeVolume(int stepPercent, int sign);
    // A volume command that unmuted clears the stored mute flag too.
    void storeUnmuted(bool unmuted);

    int openFile_ = kFileNone;
    int currentSong_ = -1;
    // The song whose file would not open: asked again (every frame, by the
    // gameplay screen) it is not retried, so the log is not flooded.
    int failedSong_ = -1;
    VolumeControl volume_;
    bool disabled_ = false;
    Audio *audio_ = nullptr;
};

} // namespace cx_eng
