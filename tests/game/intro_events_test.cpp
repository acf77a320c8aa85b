// The intro film as the player sees it, played by the game's own intro
// screen over a film long enough for all of its frame events: the story's
// subtitles come up in order, each in the language file and up long enough
// to be read, and none is left on screen when the film ends.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/fli_menu.h"
#include "game/game_menu_factory.h"
#include "support/asset_writers.h"
#include "support/fli_writer.h"
#include "support/screen_harness.h"
#include "support/temp_dir.h"

namespace intro_events_test {

namespace intro_film_test {

constexpr int kSubtitles = 19;
// A subtitle is up for at least this many frames (about half a second).
constexpr int kShortestSubtitleFrames = 5;

struct Shown {
    std::string text;
    int firstFrame;
    int frames;
};

TEST(IntroFilmTest, SubtitlesComeInStoryOrderLongEnoughToReadAndLeaveWithTheFilm) {
    cx_test::ScreenHarness h;
    // The intro's events run to frame 966; the synthetic intro is a few
    // frames only, so a longer one stands in for it.
    cx_test::TempDir films{"intro-film"};
    std::vector<std::vector<uint8_t>> pictures;
    for (int i = 0; i < 1000; ++i) {
        pictures.push_back(cx_test::FliWriter::pattern(8, 4, i));
    }
    films.write("intro.dat",
                cx_test::FliWriter::film(8, 4, pictures, cx_test::FliWriter::rampPalette()));
    cx_test::ScopedDataSetFolder folder{films.path()};

    auto *film = dynamic_cast<cx_eng::FliMenu *>(h.menus().getMenu(kMenuIdFliIntro));
    ASSERT_NE(film, nullptr);
    std::unique_ptr<cx_eng::Menu> owned(film->isCachable() ? nullptr : film);
    ASSERT_TRUE(film->handleBeforeShow());

    std::vector<Shown> shown;
    int frames = 0;
    std::string last;
    while (film->nextFli() == 1 && film->player().framesLeft() > 0 && frames < 2000) {
        film->handleTick(film->frameDelay() + 1); // one frame a tick
        ++frames;
        const std::string &now = film->subtitle();
        if (!now.empty() && now != last) {
            shown.push_back({now, film->player().frameIndex(), 0});
        }
        if (!now.empty()) {
            ++shown.back().frames;
        }
        last = now;
    }
    ASSERT_GE(frames, 967) << "the film ended before its last event";
    EXPECT_EQ(last, "") << "a subtitle is still up when the film ends";

    ASSERT_EQ(shown.size(), size_t(kSubtitles));
    for (int k = 0; k < kSubtitles; ++k) {
        SCOPED_TRACE(k);
        const std::string expected = h.text("INTRO_" + std::to_string(k));
        ASSERT_NE(expected, "?") << "INTRO_" << k << " is not in the language file";
        EXPECT_EQ(shown[size_t(k)].text, expected);
        EXPECT_GE(shown[size_t(k)].frames, kShortestSubtitleFrames)
            << "from frame " << shown[size_t(k)].firstFrame;
    }
}

} // namespace intro_film_test

} // namespace intro_events_test
