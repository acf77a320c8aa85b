/*
 * Tests VolumeOverlay by rendering it over menu assets read from a synthetic data set and
 * inspecting the fill calls recorded by the fake system. The fixture saves the file-folder
 * settings and points the original data folder at a temporary data set. It then initialises the
 * assets and the sound and music managers on a fake audio device, and its destructor puts the
 * saved folders back. Tests set manager volumes, then call show and render. advance moves the
 * overlay's timer forward for the fade checks.
 */
#include "engine/volume_overlay.h"

#include <vector>

#include <gtest/gtest.h>

#include "engine/app_context.h"
#include "engine/menu_assets.h"
#include "engine/music_manager.h"
#include "engine/sound_manager.h"
#include "support/fake_audio.h"
#include "support/fake_system.h"
#include "support/synthetic_dataset.h"
#include "support/temp_dir.h"
#include "utils/file.h"

namespace {

using namespace cx_eng;

// The overlay drawn over the menu assets of the synthetic data set, with the
// sound and music managers on the audio double.
class VolumeOverlayTest : public ::testing::Test {
  protected:
    // saved_ is declared first, so the folders are captured before setOriginalDataFolder changes
    // them. The constructor body runs after data_ exists, so the data set has a path to be written
    // to.
    VolumeOverlayTest() : saved_(cx_utl::File::folders()) {
        cx_test::writeSyntheticDataSet(data_.path());
        cx_utl::File::setOriginalDataFolder(data_.path().string());
        assets_.initialize(false);
        sound_.initialize(&audio_, false, false);
        music_.initialize(false, &audio_);
    }
    ~VolumeOverlayTest() override { cx_utl::File::setFolders(saved_); }

    // The level bars: filled rectangles 7 pixels high.
    std::vector<cx_test::DrawCall> levelBars() const {
        // Bars are picked by a height of 7 alone, so any other fill of that height would be
        // counted as a bar too.
        std::vector<cx_test::DrawCall> bars;
        for (const auto &call : system_.callsOf(cx_test::DrawOp::FillRect)) {
            if (call.height == 7) {
                bars.push_back(call);
            }
        }
        return bars;
    }

    cx_utl::File::Folders saved_;
    cx_test::TempDir data_{"data"};
    cx_test::FakeSystem system_;
    AppContext context_;
    cx_test::FakeAudio audio_;
    SoundManager sound_;
    MusicManager music_;
    MenuAssets assets_;
    VolumeOverlay overlay_;
};

TEST_F(VolumeOverlayTest, LevelBarsFollowTheVolumesAndHighlightTheChangedRow) {
    struct Case {
        bool forMusic;
        int soundVolume;
        int musicVolume;
        std::vector<int> barWidths; // sound row first
        int highlightedRowY;
    };
    // The widths below assume a maximum of 128, so the test stops here if the manager reports
    // another value.
    const int max = sound_.getMaxVolume();
    ASSERT_EQ(max, 128);
    // A full bar is 82 pixels: volume 64 of 128 gives 41. Volume 200 is drawn as full, and volume
    // 1 still gets one pixel. Row y 25 is sound and 46 is music. The row being shown for takes
    // menu colour 2, and the other row a fixed green.
    const Case cases[] = {
        {false, 64, 128, {41, 82}, 25},
        {true, 0, 64, {41}, 46}, // a silent row has no bar
        {true, 200, 1, {82, 1}, 46},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.soundVolume);
        sound_.setVolume(c.soundVolume);
        music_.setVolume(c.musicVolume);
        system_.clearDrawCalls();
        overlay_.show(c.forMusic);
        overlay_.render(assets_);
        const auto bars = levelBars();
        std::vector<int> widths;
        for (const auto &bar : bars) {
            widths.push_back(bar.width);
            // Only the bar's y says which row it belongs to, so the highlight is checked against
            // the row of the volume being changed.
            const bool highlighted = bar.p.y == c.highlightedRowY;
            EXPECT_EQ(bar.colour, highlighted ? assets_.menuColour(2) : (CXColor{48, 150, 92, 255}))
                << bar.p.y;
        }
        EXPECT_EQ(widths, c.barWidths);
    }
}

// With 350 ms left, the panel at (400, 12) is drawn with alpha 127 * 210 / 255. After 348 ms more,
// 2 ms remain and render draws nothing. Advancing 30 ms past the end leaves timeLeft at 0, not a
// wrapped unsigned value.
TEST_F(VolumeOverlayTest, FadesOutAndThenDrawsNothing) {
    overlay_.show(false);
    overlay_.advance(2500 - 350);
    overlay_.render(assets_);
    const auto panel = system_.callsOf(cx_test::DrawOp::FillRect).front();
    EXPECT_EQ(panel.p, (Point2D{400, 12}));
    EXPECT_EQ(panel.colour.a, 127 * 210 / 255);
    system_.clearDrawCalls();
    overlay_.advance(348);
    EXPECT_EQ(overlay_.timeLeft(), 2u);
    overlay_.render(assets_);
    EXPECT_TRUE(system_.drawCalls().empty());
    overlay_.advance(30);
    EXPECT_EQ(overlay_.timeLeft(), 0u);
}

} // namespace
