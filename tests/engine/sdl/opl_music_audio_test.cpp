/*
 * Drives the libADLMIDI C API (adl_*) on XMI data built by cx_test::XmiSong and xmiFile. Each test
 * owns a Player, opens the two-song file, selects a song and renders interleaved stereo samples
 * through render. energy then averages the absolute level over windows in seconds, placed inside
 * notes or in the gaps between them. This checks where sound falls, how selecting, resetting,
 * looping and ending behave, the three sample types, and how bad input is refused.
 */
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/sdl/adl_midi.h"
#include "support/audio_writers.h"
#include "support/temp_dir.h"

namespace {

// Frames per second. Every buffer holds 2 int16 values per frame, left then right.
constexpr long kRate = 44100;
// S16 samples, 2 bytes each, with 4 bytes from one frame to the next on the same channel. The
// right channel is written from buf + 2.
constexpr ADLMIDI_AudioFormat kS16{ADLMIDI_SampleType_S16, 2, 4};

// Two songs in ticks of 1/120 s. Song 0: a note over 0..0.5 s and another
// over 2..2.5 s, ending at 3 s. Song 1: one note over 1..1.5 s, ending at 2 s.
std::vector<uint8_t> twoSongs() {
    // The first argument of note and end is the tick at 120 per second. Note 240 starts at 2 s and
    // end(360) ends at 3 s.
    cx_test::XmiSong first;
    first.program(0, 0, 0).note(0, 0, 60, 120, 60).note(240, 0, 67, 120, 60).end(360);
    cx_test::XmiSong second;
    second.program(0, 0, 0).note(120, 0, 72, 120, 60).end(240);
    return cx_test::xmiFile({first, second});
}

// Owns one player made at kRate and closes it when the test ends. The tests check p for nullptr
// only where creation itself is in question.
struct Player {
    ADL_MIDIPlayer *p = adl_init(kRate);
    ~Player() { adl_close(p); }
};

// Renders up to `seconds` of stereo S16; stops early when the player does.
std::vector<int16_t> render(ADL_MIDIPlayer *p, double seconds, int *lastResult = nullptr) {
    // Counts int16 values, not frames. For example, 3.0 s gives 132300 frames, which is 264600
    // values.
    const int total = static_cast<int>(seconds * kRate) * 2;
    std::vector<int16_t> out(static_cast<size_t>(total));
    int done = 0;
    int r = 0;
    while (done < total) {
        // Asks for at most 4096 values per call. The requested and returned counts cover both
        // channels together.
        int ask = std::min(4096, total - done);
        auto *buf = reinterpret_cast<ADL_UInt8 *>(out.data() + done);
        r = adl_playFormat(p, ask, buf, buf + 2, &kS16);
        // A result of 0 or below means the song has ended or the call failed. Nothing more is
        // written.
        if (r <= 0) {
            break;
        }
        done += r;
        // A short answer means the player stopped partway, so render returns early with what it
        // got.
        if (r < ask) {
            break;
        }
    }
    // Trims to what was rendered, so size() tells how long the song actually played.
    out.resize(static_cast<size_t>(done));
    if (lastResult != nullptr) {
        *lastResult = r;
    }
    return out;
}

constexpr int kBoth = -1;
constexpr int kLeft = 0;
constexpr int kRight = 1;

// Mean absolute sample value over [from, to) seconds, of one channel of the
// interleaved pair or of both.
double energy(const std::vector<int16_t> &s, double from, double to, int channel = kBoth) {
    // Seconds become value indices: 0.05 s is 2205 frames, which is index 4410. The end is clipped
    // to the buffer's size.
    size_t a = static_cast<size_t>(from * kRate) * 2;
    size_t b = std::min(s.size(), static_cast<size_t>(to * kRate) * 2);
    double sum = 0;
    size_t n = 0;
    for (size_t i = a; i < b; ++i) {
        // Even indices are the left channel and odd indices the right, matching kLeft and kRight.
        if (channel == kBoth || static_cast<int>(i % 2) == channel) {
            sum += std::abs(s[i]);
            ++n;
        }
    }
    // An empty window, e.g. past the end of a short render, gives 0 and so counts as silent.
    return n == 0 ? 0.0 : sum / static_cast<double>(n);
}

// Both thresholds are mean absolute S16 values as energy computes them.
constexpr double kAudible = 100.0;
constexpr double kSilent = 2.0;

int openData(ADL_MIDIPlayer *p, const std::vector<uint8_t> &bytes) {
    return adl_openData(p, bytes.data(), bytes.size());
}

TEST(OplMusicAudioTest, ASongSoundsWhereItsNotesPlayAndIsSilentBetween) {
    Player player;
    ASSERT_NE(player.p, nullptr);
    // 0 means the data opened. On failure, adl_errorInfo gives the reason.
    ASSERT_EQ(openData(player.p, twoSongs()), 0) << adl_errorInfo(player.p);
    EXPECT_EQ(adl_getSongsCount(player.p), 2);
    adl_selectSongNum(player.p, 0);
    auto song = render(player.p, 3.0);

    // Setting CORVEXA_AUDIO_OUT saves the render as a WAV file to listen to. Nothing is written
    // otherwise.
    if (const char *dir = std::getenv("CORVEXA_AUDIO_OUT")) {
        cx_test::writeWavS16(std::string(dir) + "/xmi_song0.wav", kRate, 2, song);
    }
    // Each window keeps 0.05 s clear of a note's start and end so attack and release do not count.
    EXPECT_GT(energy(song, 0.05, 0.45), kAudible);
    EXPECT_LT(energy(song, 1.5, 1.95), kSilent);
    EXPECT_GT(energy(song, 2.05, 2.45), kAudible);
    // Ensures the render reached 2.5 s. Otherwise the silent window could pass only because energy
    // returns 0 past the end.
    ASSERT_GE(song.size(), static_cast<size_t>(2.5 * kRate) * 2);
    // Both outputs of the chip carry the melody, equally loud.
    const double left = energy(song, 0.05, 0.45, kLeft);
    const double right = energy(song, 0.05, 0.45, kRight);
    EXPECT_GT(left, kAudible);
    EXPECT_GT(right, kAudible);
    // The two channels must be within 20% of each other in level.
    EXPECT_NEAR(left / right, 1.0, 0.2);
}

TEST(OplMusicAudioTest, SelectingASongRendersThatSongFromItsStart) {
    Player player;
    ASSERT_EQ(openData(player.p, twoSongs()), 0) << adl_errorInfo(player.p);
    adl_selectSongNum(player.p, 1);
    auto second = render(player.p, 1.5);
    EXPECT_LT(energy(second, 0.6, 0.95), kSilent);
    EXPECT_GT(energy(second, 1.05, 1.45), kAudible);

    // Selecting again, even the same song, starts it over.
    adl_selectSongNum(player.p, 0);
    auto a = render(player.p, 0.5);
    adl_selectSongNum(player.p, 0);
    auto b = render(player.p, 0.5);
    // Exact equality: two starts of the same song must give the same samples.
    EXPECT_EQ(a, b);
    EXPECT_GT(energy(a, 0.05, 0.45), kAudible);

    // A reset goes back to the beginning of the selected song as well.
    adl_reset(player.p);
    EXPECT_EQ(render(player.p, 0.5), a);
}

TEST(OplMusicAudioTest, ASongThatDoesNotLoopEndsAndStaysEnded) {
    Player player;
    ASSERT_EQ(openData(player.p, twoSongs()), 0);
    adl_setLoopEnabled(player.p, 0);
    adl_selectSongNum(player.p, 1);
    int last = 0;
    auto whole = render(player.p, 5.0, &last);
    // Song 1 ends at 2 s.
    EXPECT_NEAR(static_cast<double>(whole.size()) / 2 / kRate, 2.0, 0.05);
    std::vector<int16_t> more(512);
    auto *buf = reinterpret_cast<ADL_UInt8 *>(more.data());
    // Once ended, the player gives 0 on every further call. Two calls show it stays that way.
    EXPECT_EQ(adl_playFormat(player.p, 512, buf, buf + 2, &kS16), 0);
    EXPECT_EQ(adl_playFormat(player.p, 512, buf, buf + 2, &kS16), 0);

    adl_selectSongNum(player.p, 1);
    // Selecting the song again restarts it, so a full 512 values come back.
    EXPECT_EQ(adl_playFormat(player.p, 512, buf, buf + 2, &kS16), 512);
}

TEST(OplMusicAudioTest, ALoopingSongStartsAgainAtItsEnd) {
    Player player;
    ASSERT_EQ(openData(player.p, twoSongs()), 0);
    adl_setLoopEnabled(player.p, 1);
    adl_selectSongNum(player.p, 1);
    auto twice = render(player.p, 4.5);
    // With looping on, the full 4.5 s is produced. The note sounds at 1..1.5 s and again at 3..3.5
    // s after the restart at 2 s.
    ASSERT_EQ(twice.size(), static_cast<size_t>(4.5 * kRate) * 2);
    EXPECT_GT(energy(twice, 1.05, 1.45), kAudible);
    EXPECT_LT(energy(twice, 2.6, 2.95), kSilent);
    EXPECT_GT(energy(twice, 3.05, 3.45), kAudible);
}

TEST(OplMusicAudioTest, SamplesComeInTheRequestedType) {
    Player s16;
    Player f32;
    Player u8;
    // Three separate players on the same song start from identical state, so their outputs can be
    // compared sample by sample.
    for (Player *p : {&s16, &f32, &u8}) {
        ASSERT_EQ(openData(p->p, twoSongs()), 0);
    }
    auto reference = render(s16.p, 0.2);
    const int n = static_cast<int>(reference.size());
    // 0.2 s is 8820 frames, which is 17640 values.
    ASSERT_EQ(n, static_cast<int>(0.2 * kRate) * 2);

    std::vector<float> floats(static_cast<size_t>(n));
    // Float samples take 4 bytes each, with an 8-byte step between frames of one channel.
    const ADLMIDI_AudioFormat f32Format{ADLMIDI_SampleType_F32, 4, 8};
    auto *fb = reinterpret_cast<ADL_UInt8 *>(floats.data());
    ASSERT_EQ(adl_playFormat(f32.p, n, fb, fb + 4, &f32Format), n);

    std::vector<uint8_t> bytes(static_cast<size_t>(n));
    // Unsigned 8-bit samples take 1 byte each, with a 2-byte step.
    const ADLMIDI_AudioFormat u8Format{ADLMIDI_SampleType_U8, 1, 2};
    ASSERT_EQ(adl_playFormat(u8.p, n, bytes.data(), bytes.data() + 1, &u8Format), n);

    for (int i = 0; i < n; ++i) {
        ASSERT_FLOAT_EQ(floats[static_cast<size_t>(i)],
                        reference[static_cast<size_t>(i)] / 32768.0f);
        ASSERT_EQ(bytes[static_cast<size_t>(i)],
                  static_cast<uint8_t>((reference[static_cast<size_t>(i)] >> 8) + 128));
    }
}

TEST(OplMusicAudioTest, OpenRefusesBadFilesAndKeepsTheSongItHad) {
    Player player;
    ASSERT_EQ(openData(player.p, twoSongs()), 0);
    auto good = twoSongs();
    // Half of a valid file must be refused, not partly loaded.
    std::vector<uint8_t> truncated(good.begin(), good.begin() + static_cast<long>(good.size() / 2));
    EXPECT_LT(openData(player.p, truncated), 0);
    EXPECT_NE(std::string(adl_errorInfo(player.p)).find("Invalid XMI file"), std::string::npos)
        << adl_errorInfo(player.p);
    // The refused open leaves the earlier two songs in place.
    EXPECT_EQ(adl_getSongsCount(player.p), 2);

    EXPECT_LT(adl_openFile(player.p, "/nonexistent/KALGAME.XMI"), 0);
    EXPECT_NE(std::string(adl_errorInfo(player.p)).find("/nonexistent/KALGAME.XMI"),
              std::string::npos);

    cx_test::TempDir dir("xmi");
    auto path = dir.write("INTRO.XMI", good);
    // The same bytes read from a real path open with 0.
    EXPECT_EQ(adl_openFile(player.p, path.c_str()), 0);

    // A song number the file does not have leaves nothing to play.
    adl_selectSongNum(player.p, 7);
    std::vector<int16_t> buf(64);
    auto *b = reinterpret_cast<ADL_UInt8 *>(buf.data());
    // Song 7 of a two-song file renders nothing, and the error names it.
    EXPECT_EQ(adl_playFormat(player.p, 64, b, b + 2, &kS16), 0);
    EXPECT_NE(std::string(adl_errorInfo(player.p)).find("Song 7"), std::string::npos);
}

TEST(OplMusicAudioTest, InitAndSettingsRefuseWhatDoesNotExist) {
    // A rate of 0 gives no player. The reason goes to the global adl_errorString, since no handle
    // exists.
    EXPECT_EQ(adl_init(0), nullptr);
    EXPECT_NE(std::string(adl_errorString()), "");
    Player player;
    EXPECT_EQ(adl_switchEmulator(player.p, ADLMIDI_EMU_NUKED), 0);
    // Value 3 is not a known emulator and is refused. ADLMIDI_EMU_NUKED is accepted.
    EXPECT_LT(adl_switchEmulator(player.p, 3), 0);
    EXPECT_EQ(adl_setNumChips(player.p, 1), 0);
    EXPECT_LT(adl_setNumChips(player.p, 4), 0);
    EXPECT_EQ(adl_setBank(player.p, 19), 0);
    // Nothing open: nothing to render.
    std::vector<int16_t> buf(64);
    auto *b = reinterpret_cast<ADL_UInt8 *>(buf.data());
    EXPECT_EQ(adl_playFormat(player.p, 64, b, b + 2, &kS16), 0);
    // A null player is an error, not an empty render.
    EXPECT_LT(adl_playFormat(nullptr, 64, b, b + 2, &kS16), 0);
}

} // namespace
