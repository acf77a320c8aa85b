/*
 * Tests FliMenu, which plays a queue of films added with addFliDesc and then hands control to the
 * next menu id. The tests cover frame timing against a delay scaled by the menu animation speed
 * setting, waiting and skippable films, frame events that set subtitles or play samples, music
 * starting, and copying the film palette into the subtitle font. The fixture points the original
 * data folder at a temporary directory, writes small synthetic films, settings and sound banks
 * there, and restores the folder settings on destruction. handleBeforeShow starts the queue and
 * handleTick advances it. Each loop case calls handleLeave before queueing new films.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/app_context.h"
#include "engine/fli_menu.h"
#include "engine/font.h"
#include "engine/menu_manager.h"
#include "engine/music_manager.h"
#include "engine/sound_manager.h"
#include "support/asset_writers.h"
#include "support/audio_writers.h"
#include "support/fake_audio.h"
#include "support/fake_system.h"
#include "support/fli_writer.h"
#include "support/synthetic_dataset.h"
#include "support/temp_dir.h"
#include "utils/file.h"

namespace fli_menu_test {

namespace {

using namespace cx_eng;
using cx_test::FliWriter;

// Factory that returns nullptr for every custom menu id, so a MenuManager can be built without any
// real menus.
class NullFactory : public MenuFactory {
  public:
    Menu *createCustomMenu(int) override { return nullptr; }
};

// Set as the menu to switch to; the tests expect manager_.nextMenuId() to become this only once
// the queue has ended and, for a waiting film, once a key is pressed.
constexpr int kNextMenu = 3;

class FliMenuTest : public ::testing::Test {
  protected:
    // The folder settings are captured before the data folder is redirected, so the destructor can
    // put back exactly what was there before the test.
    FliMenuTest() : saved_(cx_utl::File::folders()) {
        cx_utl::File::setOriginalDataFolder(tmp_.path().string());
        menu_.setNextMenuId(kNextMenu);
    }
    ~FliMenuTest() override { cx_utl::File::setFolders(saved_); }

    // A film of `frames` frames in the data set.
    void writeFilm(const std::string &name, int frames) {
        // Each 8 x 4 frame uses its own index as the pattern seed, so consecutive frames differ.
        std::vector<std::vector<uint8_t>> pictures;
        for (int i = 0; i < frames; ++i) {
            pictures.push_back(FliWriter::pattern(8, 4, i));
        }
        tmp_.write(name, FliWriter::film(8, 4, pictures, FliWriter::rampPalette()));
    }

    // Reads settings with the given menu animation speed (and English texts).
    void setSpeed(const std::string &speed) {
        cx_test::writeOwnDataStubs(tmp_.path() / "own");
        cx_utl::File::setCorvexDataFolder((tmp_.path() / "own").string());
        // The speed text goes into the file unchanged, so odd values such as "-2" or "1e-300"
        // reach the settings parser exactly as the cases give them.
        tmp_.write("user/corvex.conf", "[Paths]\ndata_dir=" + tmp_.path().string() +
                                           "\n[Game]\nplay_intro=true\ntime_for_click=80\n"
                                           "language=4\nsave_data_dir=" +
                                           (tmp_.path() / "save").string() +
                                           "\nmenu_animation_speed=" + speed + "\n");
        // Reads the file just written from the "user" folder, which applies the speed to the
        // menu's later frame delays.
        context_.readOrCreateCorvexConf((tmp_.path() / "user").string());
    }

    // Sound banks whose samples are tagged: game sample k with k, intro
    // sample k with 100 + k. The audio double records what plays.
    void startAudio() {
        // Builds a bank of `count` samples tagged first, first + 1, ..., first + count - 1.
        auto bank = [](int count, int first) {
            std::vector<std::vector<uint8_t>> samples;
            for (int k = 0; k < count; ++k) {
                samples.push_back(cx_test::bankSample(static_cast<uint8_t>(first + k)));
            }
            return cx_test::soundBank(samples);
        };
        // Game bank tags 0..9 and intro bank tags 100..109; the "-1" banks hold one sample each,
        // tagged 50 and 150.
        cx_test::writeSoundBank(tmp_.path(), "SOUND-0", bank(10, 0));
        cx_test::writeSoundBank(tmp_.path(), "SOUND-1", bank(1, 50));
        cx_test::writeSoundBank(tmp_.path(), "ISNDS-0", bank(10, 100));
        cx_test::writeSoundBank(tmp_.path(), "ISNDS-1", bank(1, 150));
        sound_.initialize(&audio_, false, true);
        music_.initialize(false, &audio_);
    }
    // The tag of each sample played, with its channel and loops.
    std::vector<std::vector<int>> plays() const {
        std::vector<std::vector<int>> out;
        for (const auto &play : audio_.plays) {
            // The tag is read back from byte 32 of the played sound's data, next to the channel
            // and loop count the fake audio recorded.
            out.push_back({play.sound->bytes().at(32), play.channel, play.loops});
        }
        return out;
    }

    int frameIndex() { return menu_.player().frameIndex(); }
    void tick(unsigned int ms = 30) { menu_.handleTick(ms); }
    // A left click at an arbitrary point inside the screen.
    void click() { menu_.handleMouseDown(Point2D{10, 10}, 1); }

    cx_test::FakeSystem system_;
    AppContext context_;
    cx_test::FakeAudio audio_;
    SoundManager sound_;
    MusicManager music_;
    cx_test::TempDir tmp_{"fli"};
    cx_utl::File::Folders saved_;
    MenuManager manager_{new NullFactory};
    FliMenu menu_{&manager_, 14, 0};
};

// An empty queue still shows, draws nothing and never requests the next menu. Only the
// film-transition menu id is cachable.
TEST_F(FliMenuTest, EmptyQueueIsShownAndDrawsNothing) {
    EXPECT_FALSE(menu_.isCachable());
    EXPECT_TRUE(FliMenu(&manager_, Menu::kMenuIdFliTransition, 0).isCachable());
    EXPECT_TRUE(menu_.handleBeforeShow());
    tick();
    menu_.render();
    EXPECT_TRUE(system_.drawCalls().empty());
    EXPECT_EQ(manager_.nextMenuId(), Menu::kMenuIdNoMenu);
}

// With no speed written to the settings, the 66 ms delay becomes 44, which is two thirds of it.
// With 30 ms ticks the first frame shows at once and each later frame needs two ticks, giving 0,
// 0, 1, 1, 2.
TEST_F(FliMenuTest, FramesFollowTheScaledDelayThenTheNextMenu) {
    writeFilm("a.dat", 3);
    menu_.addFliDesc("a.dat", 66, false, false, false, nullptr, kSampleTypeIntro, -1);
    ASSERT_TRUE(menu_.handleBeforeShow());
    EXPECT_EQ(menu_.frameDelay(), 44u);
    std::vector<int> frames;
    for (int i = 0; i < 5; ++i) {
        tick();
        frames.push_back(frameIndex());
    }
    EXPECT_EQ(frames, (std::vector<int>{0, 0, 1, 1, 2}));
    menu_.render();
    // Each render draws the current frame as one stretched texture.
    EXPECT_EQ(system_.countOf(cx_test::DrawOp::TextureStretch), 1);
    EXPECT_EQ(manager_.nextMenuId(), Menu::kMenuIdNoMenu);
    tick(); // the last frame stays one tick
    EXPECT_EQ(manager_.nextMenuId(), kNextMenu);
}

// A waiting film (the first flag) ignores clicks while it plays. After five 100 ms ticks its two
// frames are over, but the menu only moves on when a key is pressed, and handleUnMappedKey reports
// that key as used.
TEST_F(FliMenuTest, WaitingFilmIgnoresClicksUntilItsEnd) {
    writeFilm("title.dat", 2);
    menu_.addFliDesc("title.dat", 30, true, false, false, nullptr, kSampleTypeIntro, -1);
    ASSERT_TRUE(menu_.handleBeforeShow());
    tick();
    click();
    EXPECT_EQ(manager_.nextMenuId(), Menu::kMenuIdNoMenu);
    for (int i = 0; i < 5; ++i) {
        tick(100);
    }
    EXPECT_FALSE(menu_.isPlaying());
    EXPECT_EQ(manager_.nextMenuId(), Menu::kMenuIdNoMenu);
    EXPECT_TRUE(menu_.handleUnMappedKey(CX_Key{KEY_SPACE, 0}));
    EXPECT_EQ(manager_.nextMenuId(), kNextMenu);
}

// A key pressed during a skippable film ends it and starts the next queued film at once. The
// next-menu id stays unset because that film has not finished.
TEST_F(FliMenuTest, SkippableFilmEndsAtAKeyAndTheNextStarts) {
    writeFilm("intro.dat", 10);
    writeFilm("title.dat", 2);
    menu_.addFliDesc("intro.dat", 30, false, true, false, nullptr, kSampleTypeIntro, -1);
    menu_.addFliDesc("title.dat", 30, true, true, false, nullptr, kSampleTypeIntro, -1);
    ASSERT_TRUE(menu_.handleBeforeShow());
    tick();
    tick(100);
    EXPECT_EQ(frameIndex(), 1);
    menu_.keyEvent(CX_Key{KEY_a, 0});
    // nextFli has already stepped past the title film, which is now loaded with its two frames
    // left.
    EXPECT_EQ(menu_.nextFli(), 2u);
    EXPECT_EQ(menu_.player().framesLeft(), 2);
    EXPECT_EQ(manager_.nextMenuId(), Menu::kMenuIdNoMenu);
}

TEST_F(FliMenuTest, FrameEventsFireAtTheirFrames) {
    writeFilm("intro.dat", 30);
    // Events run in the order listed, and frame -1 ends the list. An empty text clears the
    // subtitle, and a key missing from the language file shows "?". A null text leaves the
    // subtitle unchanged, so "?" from frame 15 lasts until frame 29 clears it.
    static const FrameEvent events[] = {
        {1, 9999, 0, ""},  {15, 9999, 0, "INTRO_0"}, {15, 9999, 0, nullptr},
        {29, 9999, 0, ""}, {-1, 9999, 0, nullptr},
    };
    setSpeed("1.5");
    menu_.addFliDesc("intro.dat", 10, false, true, true, events, kSampleTypeIntro, -1);
    ASSERT_TRUE(menu_.handleBeforeShow());
    std::vector<std::string> subtitles;
    // Every 100 ms tick advances exactly one frame, so entry i is the subtitle at frame i.
    for (int i = 0; i < 30; ++i) {
        tick(100);
        subtitles.push_back(menu_.subtitle());
    }
    EXPECT_EQ(subtitles[14], "");
    EXPECT_EQ(subtitles[15], "?"); // no such key in the language file
    EXPECT_EQ(subtitles[28], "?");
    EXPECT_EQ(subtitles[29], "");
}

TEST_F(FliMenuTest, SpeedSettingScalesTheDelaySafely) {
    writeFilm("a.dat", 2);
    struct Case {
        const char *speed;
        uint32_t delay;
    };
    // A zero or negative speed leaves the delay at 66 ms and a speed of 2 halves it to 33. A tiny
    // factor would push the delay past the 32-bit range, so it is held at 0xFFFFFFFF.
    for (Case c : {Case{"0", 66}, Case{"-2", 66}, Case{"2", 33}, Case{"1e-300", 0xFFFFFFFFu}}) {
        SCOPED_TRACE(c.speed);
        setSpeed(c.speed);
        menu_.handleLeave();
        menu_.addFliDesc("a.dat", 66, false, false, false, nullptr, kSampleTypeIntro, -1);
        ASSERT_TRUE(menu_.handleBeforeShow());
        EXPECT_EQ(menu_.frameDelay(), c.delay);
        tick(); // the first frame shows at once, even with the longest delay
        EXPECT_EQ(frameIndex(), 0);
    }
}

// A queue whose only film is missing fails to show. When a film that loads is followed by one that
// does not, the first film plays its single frame and the second tick ends the queue, requesting
// the next menu.
TEST_F(FliMenuTest, FilmThatFailsToLoadEndsTheQueue) {
    writeFilm("a.dat", 1);
    menu_.addFliDesc("missing.dat", 30, false, false, false, nullptr, kSampleTypeIntro, -1);
    EXPECT_FALSE(menu_.handleBeforeShow());
    menu_.handleLeave();
    menu_.addFliDesc("a.dat", 30, false, true, false, nullptr, kSampleTypeIntro, -1);
    menu_.addFliDesc("missing.dat", 30, false, false, false, nullptr, kSampleTypeIntro, -1);
    ASSERT_TRUE(menu_.handleBeforeShow());
    tick();
    tick();
    EXPECT_EQ(manager_.nextMenuId(), kNextMenu);
}

TEST_F(FliMenuTest, FrameEventSoundsComeFromTheFilmsBankOnTheirChannel) {
    startAudio();
    writeFilm("a.dat", 3);
    // Each event is frame, sound, channel, text. Frame 0 plays sample 5 on channel 3, then a
    // silent event on channel 2 that plays nothing. Frame 2 plays sample 2 on channel 0. The -1
    // entry ends the list.
    static const FrameEvent events[] = {
        {0, 5, 3, nullptr},
        {0, FrameEvent::kNoSound, 2, nullptr},
        {2, 2, 0, nullptr},
        {-1, FrameEvent::kNoSound, 0, nullptr},
    };
    struct Case {
        SampleType bank;
        int firstTag;
    };
    // Only 1 selects the game's bank; any other value the intro bank.
    for (Case c : {Case{kSampleTypeGame, 0}, Case{kSampleTypeIntro, 100}, Case{7, 100}}) {
        SCOPED_TRACE(c.bank);
        audio_.plays.clear();
        menu_.handleLeave();
        menu_.addFliDesc("a.dat", 30, false, false, false, events, c.bank, -1);
        ASSERT_TRUE(menu_.handleBeforeShow());
        tick(); // frame 0
        // Each play records the tag, the channel and zero loops. The tag offset shows which bank
        // the film used.
        EXPECT_EQ(plays(), (std::vector<std::vector<int>>{{c.firstTag + 5, 3, 0}}));
        tick(100); // frame 1: nothing
        tick(100); // frame 2
        EXPECT_EQ(plays(),
                  (std::vector<std::vector<int>>{{c.firstTag + 5, 3, 0}, {c.firstTag + 2, 0, 0}}));
    }
}

// The song starts when frame index 1 is reached, not at frame 0, and later frames do not restart
// it. kMusicGame3 plays as song 2 and does not loop.
TEST_F(FliMenuTest, SongStartsOnceAtFrameIndexOne) {
    startAudio();
    writeFilm("a.dat", 4);
    menu_.addFliDesc("a.dat", 30, false, false, false, nullptr, kSampleTypeIntro,
                     MusicManager::kMusicGame3);
    ASSERT_TRUE(menu_.handleBeforeShow());
    tick();
    ASSERT_EQ(frameIndex(), 0);
    EXPECT_TRUE(audio_.musicPlays.empty());
    tick(100);
    ASSERT_EQ(frameIndex(), 1);
    ASSERT_EQ(audio_.musicPlays.size(), 1u);
    EXPECT_EQ(audio_.musicPlays[0].song, 2); // the game file's third song
    EXPECT_FALSE(audio_.musicPlays[0].loop);
    tick(100);
    tick(100);
    EXPECT_EQ(frameIndex(), 3);
    EXPECT_EQ(audio_.musicPlays.size(), 1u);
}

TEST_F(FliMenuTest, FullPaletteReachesTheSubtitleFontWhenAsked) {
    cx_test::writeFontBank(tmp_.path());
    manager_.fonts().createIntroFont();
    Font *font = manager_.fonts().introFont();
    ASSERT_NE(font, nullptr);
    const cx_test::FakeTexture *atlas = nullptr;
    for (const cx_test::FakeTexture *t : system_.textures()) {
        if (t == font->sprites()->texture()) {
            atlas = t;
        }
    }
    ASSERT_NE(atlas, nullptr);
    const auto ramp = FliWriter::rampPalette();
    const CXColor filmColour{FliWriter::expand(ramp[40][0]), FliWriter::expand(ramp[40][1]),
                             FliWriter::expand(ramp[40][2]), 255};
    // Entry 40 of the intro font's atlas must differ from the film's entry 40 at the start, or the
    // check in the loop would prove nothing.
    ASSERT_NE(atlas->palette()[40], filmColour);
    writeFilm("a.dat", 2);
    // The copy flag (the third flag) decides whether the first shown frame writes the film palette
    // into the subtitle font's atlas. The false case runs first, so the untouched palette is
    // checked before any copy.
    for (bool copy : {false, true}) {
        SCOPED_TRACE(copy);
        menu_.handleLeave();
        menu_.addFliDesc("a.dat", 30, false, false, copy, nullptr, kSampleTypeIntro, -1);
        ASSERT_TRUE(menu_.handleBeforeShow());
        tick();
        EXPECT_EQ(atlas->palette()[40] == filmColour, copy);
    }
}

// A click skips only a skippable film. The skip records one stop for channel -1, meaning every
// sound, and moves nextFli on to 2. A film that cannot be skipped keeps nextFli at 1 and stops
// nothing.
TEST_F(FliMenuTest, SkippingStopsEverySound) {
    startAudio();
    writeFilm("a.dat", 5);
    writeFilm("b.dat", 2);
    struct Case {
        bool skippable;
        bool stops;
    };
    for (Case c : {Case{false, false}, Case{true, true}}) {
        SCOPED_TRACE(c.skippable);
        audio_.stops.clear();
        menu_.handleLeave();
        menu_.addFliDesc("a.dat", 30, false, c.skippable, false, nullptr, kSampleTypeIntro, -1);
        menu_.addFliDesc("b.dat", 30, false, false, false, nullptr, kSampleTypeIntro, -1);
        ASSERT_TRUE(menu_.handleBeforeShow());
        tick();
        click();
        EXPECT_EQ(audio_.stops, c.stops ? std::vector<int>{-1} : std::vector<int>{});
        EXPECT_EQ(menu_.nextFli(), c.stops ? 2u : 1u);
    }
}

} // namespace

} // namespace fli_menu_test
