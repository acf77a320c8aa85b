/*
 * Unit tests for Mission that build one directly, sometimes over a two-level AsciiMap, and check
 * its status, viewport test, wind vector and init through public calls. Ending events are watched
 * by EventManager listeners that each test removes before its expectations, so a listener never
 * outlives the local recorder it points at.
 */
#include "kernel/missions/mission.h"

#include <cmath>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/peds/ped_instance.h"
#include "kernel/world/mini_map.h"
#include "support/ascii_map.h"
#include "support/log_capture.h"
#include "utils/event_manager.h"

namespace {

using cx_eng::Point2D;
using cx_knl::Mission;
using cx_knl::MissionEndedEvent;
using cx_knl::PedInstance;

// Ending must store the status before listeners run: the recorder reads mission->status() inside
// the callback, so storedWhenFired shows what the mission already held when the event fired.
TEST(Mission, EndingStoresTheStatusAndTellsTheListeners) {
    struct Recorder {
        std::vector<Mission::Status> seen;
        const Mission *mission = nullptr;
        std::vector<Mission::Status> storedWhenFired;
        void onEnded(MissionEndedEvent *e) {
            seen.push_back(e->status);
            storedWhenFired.push_back(mission->status());
        }
    } recorder;
    Mission mission;
    recorder.mission = &mission;
    ListenerHandle handle = EventManager::listen(&recorder, &Recorder::onEnded);
    EXPECT_EQ(mission.status(), Mission::kRunning);
    // Only the first end counts; the second call leaves the status at kFailed and fires nothing.
    mission.endWithStatus(Mission::kFailed);
    mission.endWithStatus(Mission::kCompleted); // already ended: ignored
    EventManager::remove_callback(handle);
    EXPECT_EQ(mission.status(), Mission::kFailed);
    const std::vector<Mission::Status> expected = {Mission::kFailed};
    EXPECT_EQ(recorder.seen, expected);
    EXPECT_EQ(recorder.storedWhenFired, expected);
    // Pins the enum's numeric value, which the tests take as fixed.
    EXPECT_EQ(static_cast<int>(Mission::kAborted), 1);
}

// Viewport cases are placed relative to s, the ped's screen point. A ped is in view when it lies
// within the rectangle widened by the margins, both edges included. For example, a corner at s.y -
// 12 with height 10 leaves s 12 below the corner, so it fails with no margin and passes with
// margin 2 (12 <= 10 + 2). A corner at s.y + 3 puts s 3 above the box, which margin 2 does not
// reach.
TEST(Mission, ObjectInViewIncludesTheMarginsAndBothEnds) {
    cx_test::AsciiMap ascii({{"####", "####", "####"}, {"....", "....", "...."}});
    auto tiles = ascii.tileManager();
    auto map = ascii.map(tiles.get());
    Mission mission(map.get());
    EXPECT_EQ(mission.mapLevels(), 2);
    PedInstance ped(1, map.get(), PedInstance::kPedTypeCivilian, false, 256);
    ped.setTileX(2);
    ped.setTileY(1);
    Point2D s;
    map->tileToScreenPoint(ped.position(), &s);

    // With no viewport set, every object counts as in view, and a null object is reported as in
    // view too.
    EXPECT_TRUE(mission.isObjectInView(&ped)) << "no view set";
    EXPECT_TRUE(mission.isObjectInView(nullptr));
    struct Case {
        Point2D corner;
        int w, h, mx, my;
        bool in;
    };
    const Case cases[] = {
        {{s.x, s.y}, 10, 10, 0, 0, true},           {{s.x - 10, s.y - 10}, 10, 10, 0, 0, true},
        {{s.x + 1, s.y}, 10, 10, 0, 0, false},      {{s.x + 1, s.y}, 10, 10, 1, 0, true},
        {{s.x, s.y - 11}, 10, 10, 0, 0, false},     {{s.x, s.y - 12}, 10, 10, 0, 2, true},
        {{s.x - 10, s.y + 3}, 10, 10, 0, 2, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "corner " << c.corner.x - s.x << "," << c.corner.y - s.y
                                        << " margins " << c.mx << "," << c.my);
        mission.setViewport(c.corner, c.w, c.h, c.mx, c.my);
        EXPECT_EQ(mission.isObjectInView(&ped), c.in);
    }
    // clearViewport returns the mission to the no-view state of a fresh one.
    mission.clearViewport();
    EXPECT_TRUE(mission.isObjectInView(&ped));
}

// Direction uses 256 steps per turn: 0 blows along +y, 64 along +x, 128 along -y and 192 along -x.
// Strength is the vector's length, so 32 (an eighth turn) at strength 2 gives sqrt(2) on each
// axis.
TEST(Mission, WindBlowsAlongItsDirection) {
    struct Case {
        int direction, strength;
        double wx, wy;
    };
    const Case cases[] = {
        {0, 10, 0.0, 10.0},  {64, 10, 10.0, 0.0}, {128, 4, 0.0, -4.0},
        {192, 3, -3.0, 0.0}, {32, 0, 0.0, 0.0},   {32, 2, std::sqrt(2.0), std::sqrt(2.0)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.direction << " " << c.strength);
        Mission mission;
        mission.setWind(c.direction, c.strength);
        // Preset to 99 to prove windDeltaPerSubstep writes both outputs, including the
        // zero-strength case.
        double wx = 99;
        double wy = 99;
        mission.windDeltaPerSubstep(wx, wy);
        EXPECT_NEAR(wx, c.wx, 1e-9);
        EXPECT_NEAR(wy, c.wy, 1e-9);
    }
}

// A null map fails init, logs "Map is null" and leaves no minimap. A real map is stored, and the
// minimap takes the map's three columns as its width.
TEST(Mission, InitNeedsAMapAndBuildsTheMinimapFromIt) {
    {
        cx_test::LogCapture log;
        Mission mission;
        EXPECT_FALSE(mission.init(nullptr));
        EXPECT_EQ(mission.miniMap(), nullptr);
        EXPECT_NE(log.text().find("Map is null"), std::string::npos);
    }
    cx_test::AsciiMap ascii(cx_test::AsciiMap::Levels{{"###", "###"}, {"...", "..."}});
    auto tiles = ascii.tileManager();
    auto map = ascii.map(tiles.get());
    Mission mission;
    PedInstance ped(1, map.get(), PedInstance::kPedTypeCivilian, false, 256);
    // Set before init to show that init clears the viewport and sets squad slot 3 back to grouped.
    mission.setViewport({0, 0}, 1, 1, 0, 0);
    mission.setSquadGrouped(3, false);
    ASSERT_TRUE(mission.init(map.get()));
    EXPECT_EQ(mission.getMap(), map.get());
    EXPECT_EQ(mission.mapLevels(), 2);
    ASSERT_NE(mission.miniMap(), nullptr);
    EXPECT_EQ(mission.miniMap()->width(), 3);
    EXPECT_TRUE(mission.isObjectInView(&ped)) << "the view is off again";
    EXPECT_TRUE(mission.isSquadGrouped(3));
}

} // namespace
