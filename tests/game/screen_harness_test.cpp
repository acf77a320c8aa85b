// The screen harness itself: long runs must not pile up the kit's records.
#include <cstddef>

#include <gtest/gtest.h>

#include "game/game_menu_factory.h"
#include "support/fake_system.h"
#include "support/screen_harness.h"

namespace screen_harness_test {

namespace {

using cx_test::FakeSystem;
using cx_test::ScreenHarness;

// What the fake platform holds for the drawing calls recorded so far: the
// system's list and every live texture's own list.
size_t recordedCallBytes(const FakeSystem &system) {
    size_t bytes = system.drawCalls().capacity() * sizeof(cx_test::DrawCall);
    for (const cx_test::FakeTexture *texture : system.textures()) {
        bytes += texture->renderCalls().capacity() * sizeof(cx_test::FakeTexture::RenderCall);
    }
    return bytes;
}

// A screen that draws text every frame, run frame after frame with the draw
// record cleared as a long play-through does: what the kit holds must stop
// growing once the first frames have set its lists' sizes.
TEST(ScreenHarnessRecords, ClearedEveryFrameTheRecordsStayFlatOverTwentyThousandFrames) {
    ScreenHarness h;
    ASSERT_TRUE(h.show(kMenuIdMain));
    auto frames = [&h](int count) {
        for (int frame = 0; frame < count; ++frame) {
            h.system().clearDrawCalls();
            h.tick();
        }
    };
    frames(100);
    ASSERT_GT(h.system().countOf(cx_test::DrawOp::TextureRender) +
                  h.system().countOf(cx_test::DrawOp::TextureStretch),
              0)
        << "the screen must draw through textures every frame";
    const size_t settled = recordedCallBytes(h.system());
    frames(20000);
    EXPECT_EQ(h.currentId(), kMenuIdMain);
    // A frame may draw a little more than the first ones did (a blinking
    // mark); thousands of frames kept would be megabytes.
    EXPECT_LT(recordedCallBytes(h.system()), settled + 64 * 1024);
}

} // namespace

} // namespace screen_harness_test
