/*
 * Checks the platform layer's colour packing and the base System defaults, then the FakeSystem and
 * FakeTexture doubles the other tests draw on: a FIFO event queue, a virtual tick clock, key,
 * modifier and mouse state, window scale limits, a log of draw calls tagged with their render
 * target, and live texture tracking. Each test builds its own FakeSystem, which acts as the System
 * singleton only while it lives. FakeTexture models the surface-then-texture path: pixels and
 * palette go on a surface and reach the GPU colours only when the texture is loaded again, with a
 * colour key forced transparent.
 */
#include <cmath>
#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

#include "engine/app_context.h"
#include "engine/system.h"
#include "support/fake_system.h"

namespace {

using cx_eng::CX_Event;
using cx_eng::CXColor;
using cx_eng::CXPalette;
using cx_eng::Point2D;
using cx_eng::System;
using cx_test::DrawOp;
using cx_test::FakeSystem;
using cx_test::FakeTexture;

// pack puts red in the lowest byte and alpha in the highest, so {0x11, 0x22, 0x33, 0x44} becomes
// 0x44332211; the static_assert also proves pack is usable at compile time.
TEST(SystemTest, ColourPacksRedLowAndAlphaHigh) {
    constexpr CXColor c{0x11, 0x22, 0x33, 0x44};
    static_assert(c.pack() == 0x44332211u);
    EXPECT_EQ(CXColor::unpack(0x44332211u), c);
    EXPECT_EQ(CXColor{}.a, 255); // opaque unless said otherwise
}

TEST(SystemTest, MapZoomIsKeptWithinItsLimits) {
    // g_mapZoom is process-wide, so it is saved here and compared after the inner scope has
    // destroyed the fake.
    const double before = cx_eng::g_mapZoom;
    {
        FakeSystem sys;
        // Values from 0.5 to 4 are kept and out-of-range positives are clamped (0.25 to 0.5, 8 and
        // +infinity to 4), while zero, negatives, NaN and -infinity leave the earlier 1.5
        // untouched.
        const struct {
            double zoom;
            double expected; // after setMapZoom(1.5) then setMapZoom(zoom)
        } cases[] = {{1.0, 1.0},
                     {0.25, 0.5},
                     {8.0, 4.0},
                     {0.5, 0.5},
                     {4.0, 4.0},
                     {0.0, 1.5},
                     {-2.0, 1.5},
                     {std::nan(""), 1.5},
                     {std::numeric_limits<double>::infinity(), 4.0},
                     {-std::numeric_limits<double>::infinity(), 1.5}};
        for (const auto &c : cases) {
            // Resetting to 1.5 before each case makes a refused value show up as 1.5 instead of
            // whatever the previous case left.
            sys.setMapZoom(1.5);
            sys.setMapZoom(c.zoom);
            EXPECT_DOUBLE_EQ(cx_eng::g_mapZoom, c.expected) << c.zoom;
        }
    }
    EXPECT_EQ(cx_eng::g_mapZoom, before); // the fake puts the process-wide zoom back
}

TEST(SystemTest, BaseDefaults) {
    FakeSystem sys;
    sys.setAllowPausePanning(true);
    sys.setInvulnerability(true);
    // The base's own answers, whatever the implementation does.
    EXPECT_TRUE(sys.System::isScaleAllowed(7));
    EXPECT_FALSE(sys.System::getAllowPausePanning());
    EXPECT_FALSE(sys.System::getInvulnerability());
    const double zoom = cx_eng::g_mapZoom;
    sys.System::setMapZoom(3.0);
    EXPECT_EQ(cx_eng::g_mapZoom, zoom);
    // Called without qualification, so this is the fake's answer: it offers no audio.
    EXPECT_EQ(sys.getAudio(), nullptr);
}

TEST(FakeSystemTest, RegistersAsThePlatformSingleton) {
    // The inner scope shows registration lasting exactly as long as the FakeSystem object.
    EXPECT_FALSE(System::exists());
    {
        FakeSystem sys;
        EXPECT_TRUE(System::exists());
        EXPECT_EQ(System::singleton(), &sys);
    }
    EXPECT_FALSE(System::exists());
}

TEST(FakeSystemTest, EventsComeOutInOrderThenNone) {
    FakeSystem sys;
    CX_Event event;
    event.type = cx_eng::EVENT_KEY;
    // An empty queue answers false and also overwrites the event type with EVENT_NONE, so callers
    // need not clear it first.
    EXPECT_FALSE(sys.pumpEvents(event));
    EXPECT_EQ(event.type, cx_eng::EVENT_NONE);

    sys.pushMouseDown(10, 20, cx_eng::kMouseButtonRight, cx_eng::KMD_LSHIFT);
    sys.pushKey(cx_eng::KEY_ESCAPE);
    sys.pushChar(0xE9);
    sys.pushQuit();
    // Four events of four kinds are queued; the pumps below take them out first in, first out.
    EXPECT_EQ(sys.pendingEvents(), 4u);

    ASSERT_TRUE(sys.pumpEvents(event));
    EXPECT_EQ(event.type, cx_eng::EVENT_MOUSE_DOWN);
    EXPECT_EQ(event.x, 10);
    EXPECT_EQ(event.y, 20);
    EXPECT_EQ(event.button, cx_eng::kMouseButtonRight);
    EXPECT_EQ(event.keyMods, cx_eng::KMD_LSHIFT);
    ASSERT_TRUE(sys.pumpEvents(event));
    EXPECT_EQ(event.type, cx_eng::EVENT_KEY);
    EXPECT_EQ(event.key.keyCode, cx_eng::KEY_ESCAPE);
    ASSERT_TRUE(sys.pumpEvents(event));
    // A pushed character comes out with keyCode KEY_UNICODE and its code point in key.unicode.
    EXPECT_EQ(event.key.keyCode, cx_eng::KEY_UNICODE);
    EXPECT_EQ(event.key.unicode, 0xE9u);
    ASSERT_TRUE(sys.pumpEvents(event));
    EXPECT_EQ(event.type, cx_eng::EVENT_QUIT);
    EXPECT_FALSE(sys.pumpEvents(event));
    EXPECT_EQ(event.type, cx_eng::EVENT_NONE);
}

TEST(FakeSystemTest, VirtualClockMovesOnlyWhenTold) {
    FakeSystem sys;
    EXPECT_EQ(sys.getTicks(), 0u);
    // delay moves the clock and is recorded, advanceTicks only moves it: 1000 + 30 + 5 = 1035,
    // with just the 30 in delays().
    sys.setTicks(1000);
    sys.delay(30);
    sys.advanceTicks(5);
    EXPECT_EQ(sys.getTicks(), 1035u);
    EXPECT_EQ(sys.delays(), std::vector<unsigned int>{30});

    // The tick count wraps like the platform's.
    sys.setTicks(std::numeric_limits<uint32_t>::max() - 9);
    // Starting 9 below the 32-bit maximum, 20 more ticks wrap to 10 (max - 9 + 20 - 2^32).
    sys.delay(20);
    EXPECT_EQ(sys.getTicks(), 10u);

    // A hook can move time on every read, as a running clock would.
    sys.setOnGetTicks([](FakeSystem &s) { s.advanceTicks(16); });
    EXPECT_EQ(sys.getTicks(), 26u);
    EXPECT_EQ(sys.getTicks(), 42u);
}

TEST(FakeSystemTest, KeyboardAndModifierState) {
    FakeSystem sys;
    sys.setKeyPressed(cx_eng::KEY_PLUS, true);
    EXPECT_TRUE(sys.isKeyPressed(cx_eng::KEY_PLUS));
    EXPECT_FALSE(sys.isKeyPressed(cx_eng::KEY_MINUS));
    // Codes outside the known keys, high or negative, read as not pressed.
    EXPECT_FALSE(sys.isKeyPressed(static_cast<cx_eng::CX_KeyCode>(200)));
    EXPECT_FALSE(sys.isKeyPressed(static_cast<cx_eng::CX_KeyCode>(-1)));

    sys.setKeyModState(cx_eng::KMD_RCTRL);
    // Right control alone answers a query for KMD_CTRL, so the query tests overlap with a combined
    // mask.
    EXPECT_TRUE(sys.isKeyModStatePressed(cx_eng::KMD_CTRL));
    EXPECT_FALSE(sys.isKeyModStatePressed(cx_eng::KMD_SHIFT));
    sys.setKeyModState(0);
    EXPECT_EQ(sys.getKeyModState(), 0);
    EXPECT_FALSE(sys.isKeyModStatePressed(cx_eng::KMD_CTRL));

    Point2D pos;
    sys.setMousePos({320, 200}, cx_eng::kMouseStateLeft | cx_eng::kMouseStateRight);
    // getMousePos returns the button state passed to setMousePos; left plus right is expected to
    // be 5.
    EXPECT_EQ(sys.getMousePos(pos), 5);
    EXPECT_EQ(pos, (Point2D{320, 200}));
}

TEST(FakeSystemTest, WindowScaleAsWithoutAWindow) {
    FakeSystem sys;
    // With no window, only scales 1 and 2 are allowed; setMaxScale raises the upper bound,
    // inclusive.
    for (int scale : {0, 3, 4, 5}) {
        EXPECT_FALSE(sys.isScaleAllowed(scale)) << scale;
    }
    EXPECT_TRUE(sys.isScaleAllowed(1));
    EXPECT_TRUE(sys.isScaleAllowed(2));
    sys.setMaxScale(4);
    EXPECT_TRUE(sys.isScaleAllowed(4));
    EXPECT_FALSE(sys.isScaleAllowed(5));
}

TEST(FakeSystemTest, DrawCallsRecordTheirTarget) {
    FakeSystem sys;
    std::unique_ptr<cx_eng::CXTexture> target = sys.createTexture();
    ASSERT_TRUE(target->createRenderTargetTexture(64, 32));

    sys.clearScreen();
    ASSERT_TRUE(target->setAsRenderTarget());
    sys.drawFillRect({1, 2}, 3, 4, CXColor{9, 8, 7, 128});
    sys.drawLine({0, 0}, {5, 6}, CXColor{1, 1, 1, 255});
    sys.resetRenderTarget();
    target->renderStretch({0, 0}, {10, 10}, 64, 32, 2);
    sys.updateScreen();

    const auto &calls = sys.drawCalls();
    // Seven entries with FillRect at 2, Line at 3 and TextureStretch at 5 mean the render-target
    // switch and reset each take a slot between clearScreen and updateScreen.
    ASSERT_EQ(calls.size(), 7u);
    const int id = static_cast<FakeTexture *>(target.get())->id();
    EXPECT_EQ(calls[2].op, DrawOp::FillRect);
    // Calls drawn while the texture is the target carry its id; target 0 below is the screen.
    EXPECT_EQ(calls[2].target, id);
    EXPECT_EQ(calls[2].p, (Point2D{1, 2}));
    EXPECT_EQ(calls[2].colour, (CXColor{9, 8, 7, 128}));
    EXPECT_EQ(calls[3].p2, (Point2D{5, 6}));
    EXPECT_EQ(calls[5].op, DrawOp::TextureStretch);
    EXPECT_EQ(calls[5].target, 0);
    EXPECT_EQ(calls[5].textureId, id);
    EXPECT_EQ(calls[5].scale, 2);
    EXPECT_EQ(sys.countOf(DrawOp::UpdateScreen), 1);
    EXPECT_EQ(sys.callsOf(DrawOp::Line).size(), 1u);
}

TEST(FakeSystemTest, TexturesAreListedWhileTheyLive) {
    FakeSystem sys;
    auto a = sys.createTexture();
    auto b = sys.createTexture();
    // textures() lists only live textures in creation order, while texturesCreated counts every
    // one ever made.
    ASSERT_EQ(sys.textures().size(), 2u);
    EXPECT_EQ(sys.textures()[0], a.get());
    a.reset();
    ASSERT_EQ(sys.textures().size(), 1u);
    EXPECT_EQ(sys.textures()[0], b.get());
    EXPECT_EQ(sys.texturesCreated(), 2);
}

TEST(FakeSystemTest, TextureOutlivingItsSystemIsSafe) {
    std::unique_ptr<cx_eng::CXTexture> texture;
    {
        FakeSystem sys;
        texture = sys.createTexture();
    }
    // The texture records its own render calls, so it still works after the FakeSystem that made
    // it is gone.
    texture->render({0, 0}, {0, 0}, 1, 1);
    EXPECT_EQ(static_cast<FakeTexture *>(texture.get())->renderCalls().size(), 1u);
}

// Each index i maps to opaque grey (i, i, i), so a read colour shows which index produced it.
CXPalette greyPalette() {
    CXPalette palette{};
    for (int i = 0; i < 256; ++i) {
        palette[i] = CXColor{uint8_t(i), uint8_t(i), uint8_t(i), 255};
    }
    return palette;
}

TEST(FakeTextureTest, KeyedSurfaceFollowsThePlatformRules) {
    // The 2x2 surface is row-major, so (0,1) is the third byte, 1, and the two 255 pixels are the
    // colour key.
    FakeTexture t;
    const uint8_t pixels[] = {0, 255, 1, 255};
    CXPalette palette = greyPalette();
    palette[255] = CXColor{10, 20, 30, 255};
    ASSERT_TRUE(t.create8bitsSurfaceFromData(pixels, 2, 2, 255));
    ASSERT_TRUE(t.setPalette(palette));
    ASSERT_TRUE(t.loadTextureFromSurface());

    EXPECT_EQ(t.pixelAt(0, 1), 1);
    EXPECT_EQ(t.gpuColourAt(0, 1), (CXColor{1, 1, 1, 255}));
    EXPECT_EQ(t.gpuColourAt(1, 0).a, 0);
    EXPECT_EQ(t.gpuColourAt(1, 1).a, 0);
    CXColor c;
    ASSERT_TRUE(t.getColorFromPalette(255, c));
    // The key index reads back as all-zero transparent even though palette[255] was set to another
    // colour.
    EXPECT_EQ(c, (CXColor{0, 0, 0, 0}));

    // Out-of-range reads answer false and leave the colour alone.
    c = CXColor{7, 7, 7, 7};
    // Indices 256 and -1 are both outside the 256-entry palette.
    EXPECT_FALSE(t.getColorFromPalette(256, c));
    EXPECT_FALSE(t.getColorFromPalette(-1, c));
    EXPECT_EQ(c, (CXColor{7, 7, 7, 7}));

    // The key stays transparent after a direct palette write.
    t.setColorInPalette(255, CXColor{255, 0, 0, 255});
    ASSERT_TRUE(t.loadTextureFromSurface());
    EXPECT_EQ(t.gpuColourAt(1, 0).a, 0);

    // A palette change shows only after the texture is made again.
    t.setColorInPalette(0, CXColor{50, 60, 70, 255});
    // gpuColourAt reads the last loaded texture, colourAt the current surface and palette; the
    // third load brings them back into line, hence loadCount 3.
    EXPECT_EQ(t.gpuColourAt(0, 0), (CXColor{0, 0, 0, 255}));
    EXPECT_EQ(t.colourAt(0, 0), (CXColor{50, 60, 70, 255}));
    t.loadTextureFromSurface();
    EXPECT_EQ(t.gpuColourAt(0, 0), (CXColor{50, 60, 70, 255}));
    EXPECT_EQ(t.loadCount(), 3);
}

TEST(FakeTextureTest, StreamingUsesPaletteAlphaOnly) {
    FakeTexture t;
    // Only the next streaming create fails; the retry below succeeds.
    t.failNextStreamingCreate();
    EXPECT_FALSE(t.createStreamingTexture(3, 1));
    EXPECT_EQ(t.width(), 3); // the size is kept even when creation failed
    ASSERT_TRUE(t.createStreamingTexture(3, 1));
    CXPalette palette = greyPalette();
    palette[2].a = 0;
    const uint8_t frame[] = {1, 2, 255};
    // Streaming takes each index's palette colour and alpha as given: index 2 has alpha 0 there,
    // and 255 stays opaque white because no colour key applies.
    ASSERT_TRUE(t.updateStreamingTexture(frame, palette));
    EXPECT_EQ(t.gpuColourAt(0, 0), (CXColor{1, 1, 1, 255}));
    EXPECT_EQ(t.gpuColourAt(1, 0).a, 0);
    EXPECT_EQ(t.gpuColourAt(2, 0), (CXColor{255, 255, 255, 255})); // no colour key
    EXPECT_EQ(t.streamingUpdates(), 1);
}

TEST(FakeSystemTest, AllowPausePanningReachesTheSettings) {
    FakeSystem sys;
    sys.setAllowPausePanning(true); // no context: just the flag
    EXPECT_TRUE(sys.getAllowPausePanning());
    // The context is built after the first call, so only the calls that follow it are seen in its
    // settings.
    cx_eng::AppContext ctx;
    sys.setAllowPausePanning(true);
    EXPECT_TRUE(ctx.allowPausePanning());
    sys.setAllowPausePanning(false);
    EXPECT_FALSE(ctx.allowPausePanning());
}

TEST(FakeSystemTest, ScriptedAnswers) {
    FakeSystem sys;
    std::filesystem::path chosen;
    // With no scripted result browsing answers false; once one is set the call succeeds and fills
    // chosen, and every call is logged with its patterns.
    EXPECT_FALSE(sys.browseFile("Open", "Loadouts", "*.txt;*.cfg", chosen));
    sys.setBrowseResult(std::filesystem::path("/x/squad.txt"));
    EXPECT_TRUE(sys.browseFile("Open", "Loadouts", "*.txt", chosen));
    EXPECT_EQ(chosen, "/x/squad.txt");
    ASSERT_EQ(sys.browseCalls().size(), 2u);
    EXPECT_EQ(sys.browseCalls()[0].patterns, "*.txt;*.cfg");

    // The message is stored as given; the %s is not expanded.
    sys.showError("bad %s thing");
    EXPECT_EQ(sys.errors(), std::vector<std::string>{"bad %s thing"});

    // failInitialize makes initialize throw, and the system then reports itself as not
    // initialized.
    sys.failInitialize("Critical error");
    EXPECT_THROW(sys.initialize(false), cx_eng::InitializationFailedException);
    EXPECT_FALSE(sys.initialized());
}

} // namespace
