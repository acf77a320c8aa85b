/*
 * Checks MusicManager through FakeAudio. Each song is mapped to one of two music files and a song
 * number within it, and a file stays open across songs that share it. The file's name is looked up
 * in lower or upper case. A file that fails to open is reported once and retried only for another
 * song or after a stop. Volume and mute start from AppContext settings and are written back to
 * them, and FakeSystem counts how often the audio menu state is synchronised.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/app_context.h"
#include "engine/music_manager.h"
#include "support/fake_audio.h"
#include "support/fake_system.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "utils/file.h"

namespace {

using cx_eng::MusicManager;
using Song = MusicManager::MusicSong;

class MusicManagerTest : public ::testing::Test {
  protected:
    // saved_ is declared first, so it captures the folders before the constructor body changes
    // them, and the destructor restores them.
    MusicManagerTest() : saved_(cx_utl::File::folders()) {
        cx_utl::File::setOriginalDataFolder(data_.path().string());
        cx_utl::File::getOrCreateUserConfFolder(conf_.path().string());
    }
    ~MusicManagerTest() override { cx_utl::File::setFolders(saved_); }

    std::string gamePath() const { return (data_.path() / "KALGAME.XMI").string(); }
    std::string introPath() const { return (data_.path() / "INTRO.XMI").string(); }

    cx_utl::File::Folders saved_;
    cx_test::TempDir data_{"data"};
    cx_test::TempDir conf_{"conf"};
    cx_eng::AppContext context_;
    cx_test::FakeSystem system_;
    cx_test::FakeAudio audio_;
    MusicManager music_;
};

TEST_F(MusicManagerTest, SongsMapToTheirFileAndSongWithinIt) {
    music_.initialize(false, &audio_);
    EXPECT_EQ(MusicManager::singleton(), &music_);

    music_.playSong(Song::kMusicGameCalm, true);
    // Both game songs come from one file, opened only once. The alert song is song 1 within that
    // file.
    music_.playSong(Song::kMusicGameAlert, true);
    EXPECT_EQ(audio_.openedFiles, std::vector<std::string>{gamePath()});
    ASSERT_EQ(audio_.musicPlays.size(), 2u);
    EXPECT_EQ(audio_.musicPlays[1].song, 1);

    // The same song again does nothing, whatever the loop flag says.
    music_.playSong(Song::kMusicGameAlert, false);
    EXPECT_EQ(audio_.musicPlays.size(), 2u);

    // Mission completed is song 4 of the game file. The intro needs the other file, which is
    // opened and played once, without looping.
    music_.playSong(Song::kMusicMissionCompleted, false);
    music_.playSong(Song::kMusicIntro, false);
    EXPECT_EQ(audio_.openedFiles, (std::vector<std::string>{gamePath(), introPath()}));
    EXPECT_EQ(audio_.musicPlays[2].song, 4);
    EXPECT_EQ(audio_.musicPlays[3].song, 0);
    EXPECT_FALSE(audio_.musicPlays[3].loop);
    EXPECT_EQ(music_.openFile(), MusicManager::kFileIntro);

    // Song value 7 opens a file again and plays song 0 there, while currentSong records 7.
    music_.playSong(static_cast<Song>(7), false);
    EXPECT_EQ(audio_.musicPlays.back().song, 0);
    EXPECT_EQ(music_.currentSong(), 7);
    EXPECT_EQ(audio_.openedFiles.size(), 3u);
}

// A data set copied with lower-case names must play its music like any other
// of its files, which the loaders find in lower case, upper case or as asked.
TEST_F(MusicManagerTest, MusicFilesAreFoundInEitherCase) {
    struct Case {
        const char *name;
        std::vector<std::string> present;
        std::string gameFile; // the file opened for a mission song
        std::string introFile;
    };
    const std::vector<Case> cases = {
        {"lower case", {"kalgame.xmi", "intro.xmi"}, "kalgame.xmi", "intro.xmi"},
        {"upper case", {"KALGAME.XMI", "INTRO.XMI"}, "KALGAME.XMI", "INTRO.XMI"},
        {"mixed", {"kalgame.xmi", "INTRO.XMI"}, "kalgame.xmi", "INTRO.XMI"},
        {"both, lower first", {"kalgame.xmi", "KALGAME.XMI"}, "kalgame.xmi", "INTRO.XMI"},
        // Missing: the upper-case name is asked for, and reported.
        {"none", {}, "KALGAME.XMI", "INTRO.XMI"},
    };
    for (const Case &c : cases) {
        cx_test::TempDir folder("xmi");
        for (const std::string &name : c.present) {
            folder.write(name, std::vector<uint8_t>{1, 2, 3});
        }
        cx_utl::File::setOriginalDataFolder(folder.path().string());
        audio_.openedFiles.clear();
        // Re-initialising forgets the open file, so each case opens its files afresh.
        music_.initialize(false, &audio_);
        music_.playSong(Song::kMusicGameCalm, true);
        music_.playSong(Song::kMusicIntro, false);
        const std::vector<std::string> expected = {(folder.path() / c.gameFile).string(),
                                                   (folder.path() / c.introFile).string()};
        EXPECT_EQ(audio_.openedFiles, expected) << c.name;
    }
}

TEST_F(MusicManagerTest, AStoppedSongPlaysAgainWithoutReopeningItsFile) {
    music_.initialize(false, &audio_);
    music_.playSong(Song::kMusicGameCalm, true);
    // Stopping clears currentSong to -1 but keeps the file open, so playing again opens nothing
    // new.
    music_.stopCurrentSong();
    EXPECT_EQ(audio_.stopMusicCalls, 1);
    EXPECT_EQ(music_.currentSong(), -1);
    music_.playSong(Song::kMusicGameCalm, true);
    EXPECT_EQ(audio_.musicPlays.size(), 2u);
    EXPECT_EQ(audio_.openedFiles.size(), 1u);

    // initialize forgets the open file: the next song opens it again.
    music_.initialize(false, &audio_);
    music_.playSong(Song::kMusicGameCalm, true);
    EXPECT_EQ(audio_.openedFiles.size(), 2u);
}

TEST_F(MusicManagerTest, AFileThatDoesNotOpenIsReportedAndTriedAgainLater) {
    music_.initialize(false, &audio_);
    audio_.setOpenFileResult(false);
    {
        cx_test::LogCapture log;
        music_.playSong(Song::kMusicGameCalm, true);
        EXPECT_NE(log.text().find("Cannot open file " + gamePath()), std::string::npos);
    }
    // The failure leaves neither a current song nor an open file, so the next request opens the
    // file again.
    EXPECT_EQ(music_.currentSong(), -1);
    EXPECT_EQ(music_.openFile(), MusicManager::kFileNone);
    EXPECT_TRUE(audio_.musicPlays.empty());

    audio_.setOpenFileResult(true);
    music_.playSong(Song::kMusicGameAlert, true);
    EXPECT_EQ(audio_.openedFiles.size(), 2u);
    // currentSong reports 2 for the alert song, while that song plays as number 1 within its file.
    EXPECT_EQ(music_.currentSong(), 2);
}

// The gameplay screen asks for its song every frame: a missing file is
// reported once, not every frame, and tried again for another song or after
// a stop.
TEST_F(MusicManagerTest, ASongWhoseFileDoesNotOpenIsNotRetriedUntilAnotherIsAsked) {
    music_.initialize(false, &audio_);
    audio_.setOpenFileResult(false);
    cx_test::LogCapture log;
    // Thirty requests for the same song make one open attempt and one logged message: the first
    // and the last match are at the same position.
    for (int frame = 0; frame < 30; ++frame) {
        music_.playSong(Song::kMusicGameCalm, true);
    }
    EXPECT_EQ(audio_.openedFiles.size(), 1u);
    const std::string once = "Cannot open file " + gamePath();
    const std::string text = log.text();
    EXPECT_EQ(text.find(once), text.rfind(once)) << text;

    // A different song tries the file again. After a stop, the same song does too.
    music_.playSong(Song::kMusicGameAlert, true);
    EXPECT_EQ(audio_.openedFiles.size(), 2u);
    music_.stopCurrentSong();
    audio_.setOpenFileResult(true);
    music_.playSong(Song::kMusicGameAlert, true);
    EXPECT_EQ(audio_.openedFiles.size(), 3u);
    EXPECT_EQ(music_.currentSong(), 2);
}

TEST_F(MusicManagerTest, DisabledMusicPlaysNothingButStillPausesAndResumes) {
    cx_test::LogCapture log;
    // Disabled music opens no files, yet pause and resume still reach the device. The volume reads
    // 0, audio is reported unusable and toggling does not mute.
    music_.initialize(true, &audio_);
    EXPECT_NE(log.text().find("Music will be disabled"), std::string::npos);
    music_.playSong(Song::kMusicGameCalm, true);
    EXPECT_TRUE(audio_.openedFiles.empty());
    music_.pause();
    music_.resume();
    EXPECT_EQ(audio_.pauseCalls, 1);
    EXPECT_EQ(audio_.resumeCalls, 1);
    EXPECT_EQ(music_.getVolume(), 0);
    EXPECT_FALSE(music_.canUseAudio());
    music_.toggleMusic();
    EXPECT_FALSE(music_.isMuted());
}

TEST_F(MusicManagerTest, SettingsGiveTheStartVolumeAndMute) {
    context_.updateMusicVolume(90);
    context_.updateMusicMuted(true);
    music_.initialize(false, &audio_);
    EXPECT_EQ(music_.volume(), 90);
    EXPECT_TRUE(music_.isMuted());
    // A muted start keeps the stored volume of 90 but gives the device volume 0. Initialising
    // syncs the audio menu once.
    EXPECT_EQ(audio_.getMusicVolume(), 0);
    EXPECT_EQ(system_.syncAudioMenuStateCalls(), 1);
}

TEST_F(MusicManagerTest, ToggleMutesTheDeviceAndStoresTheFlag) {
    context_.updateMusicVolume(100);
    music_.initialize(false, &audio_);
    music_.toggleMusic();
    EXPECT_EQ(audio_.getMusicVolume(), 0);
    EXPECT_TRUE(context_.musicMuted());
    music_.toggleMusic();
    EXPECT_EQ(audio_.getMusicVolume(), 100);
    EXPECT_FALSE(context_.musicMuted());
    EXPECT_EQ(context_.musicVolume(), 100);
    // One sync at initialise and one for each toggle make 3. Unmuting restores 100 on the device
    // and leaves the stored volume unchanged.
    EXPECT_EQ(system_.syncAudioMenuStateCalls(), 3);
}

TEST_F(MusicManagerTest, VolumeStepsAndPercentages) {
    music_.initialize(false, &audio_);
    // The volume scale tops out at 128, so 50 percent is 64, and it is stored in the settings as
    // well.
    music_.setVolumePercent(50);
    EXPECT_EQ(music_.volume(), 64);
    EXPECT_EQ(audio_.getMusicVolume(), 64);
    EXPECT_EQ(context_.musicVolume(), 64);
    EXPECT_EQ(music_.getVolumePercent(), 50);
    music_.setVolume(120);
    // These results fit a step of 10 percent of 128, that is 12: 120 + 12 is capped at 128, and
    // 128 − 12 gives 116.
    EXPECT_EQ(music_.increaseVolume(10), 128);
    EXPECT_EQ(music_.decreaseVolume(10), 116);
    music_.setVolume(1);
    // A volume of 1 reads back as 1 percent, not 0.
    EXPECT_EQ(music_.getVolumePercent(), 1);

    music_.toggleMusic();
    // Raising the volume while muted unmutes and adds the same step: 1 + 12 = 13.
    EXPECT_EQ(music_.increaseVolume(10), 13); // unmutes
    EXPECT_FALSE(context_.musicMuted());

    audio_.setInitialized(false);
    // Without an initialised device the increase returns 0 and the stored volume stays at 13.
    EXPECT_EQ(music_.increaseVolume(10), 0);
    EXPECT_EQ(music_.volume(), 13);
    EXPECT_FALSE(music_.isAudioInitialized());
}

} // namespace
