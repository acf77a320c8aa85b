// The screen harness itself: long runs must not pile up the kit's records.
#include <algorithm>
#include <cstddef>
#include <string>

#include <gtest/gtest.h>

#include "game/brief_menu.h"
#include "game/game_menu_factory.h"
#include "support/fake_system.h"
#include "support/screen_harness.h"

namespace screen_harness_test {
namespace {

using cx_test::DrawOp;
using cx_test::ScreenHarness;

// The briefing redraws its texts every frame, and its campaign clock changes
// them as it runs. Cleared every frame as a long play-through does, the kit
// must hold one frame's calls however long the run: the most it holds in the
// last 19,000 of 20,000 frames is no more than in the first 1,000.
TEST(ScreenHarnessRecords, ClearedEveryFrameTheRecordsStayFlatOverTwentyThousandFrames) {
    ScreenHarness h;
    ASSERT_TRUE(h.show(kMenuIdBrief));
    auto *brief = h.currentAs<BriefMenu>();
    ASSERT_NE(brief, nullptr);
    auto clock = [brief] { return brief->getStatic(brief->clockStaticId())->getText(); };
    int framesWithoutText = 0;
    // The most the kit held after any of `count` frames.
    auto frames = [&h, &framesWithoutText](int count) {
        size_t most = 0;
        for (int frame = 0; frame < count; ++frame) {
            h.system().clearDrawCalls();
            h.tick();
            framesWithoutText += h.system().countOf(DrawOp::TextureExtended) == 0 ? 1 : 0;
            most = std::max(most, h.system().recordedCallsHeld());
        }
        return most;
    };
    const size_t early = frames(1000);
    const std::string clockEarly = clock();
    const size_t late = frames(19000);
    ASSERT_EQ(h.currentId(), kMenuIdBrief);
    EXPECT_EQ(framesWithoutText, 0);
    EXPECT_NE(clock(), clockEarly) << "the clock's text stood still";
    EXPECT_GT(early, 0u);
    EXPECT_LE(late, early);
}

} // namespace
} // namespace screen_harness_test
