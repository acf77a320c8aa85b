#include <cmath>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "kernel/missions/mission.h"
#include "kernel/world/sfx_object.h"
#include "kernel/world/static.h"
#include "support/ascii_map.h"
#include "support/log_capture.h"
#include "support/rand_replay.h"
#include "support/scene.h"
#include "support/static_record_writer.h"
#include "support/world_printers.h"

namespace {

using cx_knl::Mission;
using cx_knl::SFXObject;
using cx_knl::ShootableMapObject;
using cx_knl::TilePoint;
using cx_knl::WorldPoint;
using cx_test::AsciiMap;
using cx_test::RandReplay;
using cx_test::Scene;

SFXObject::SfxType sfxType(int t) {
    return static_cast<SFXObject::SfxType>(t);
}

int worldZ(const SFXObject &o) {
    return WorldPoint(o.position()).z;
}

// Four open levels of 6 x 3 cells on a floor.
AsciiMap openMap() {
    return AsciiMap({{"######", "######", "######"},
                     {"......", "......", "......"},
                     {"......", "......", "......"},
                     {"......", "......", "......"}});
}

TEST(SFXObjectTest, EffectsTakeConsecutiveIds) {
    SFXObject first(nullptr, SFXObject::kSfxTypeBulletHit, true, 0);
    SFXObject second(nullptr, SFXObject::kSfxTypeSmoke, false, 0);
    EXPECT_EQ(second.id(), static_cast<uint16_t>(first.id() + 1));
    EXPECT_EQ(SFXObject::sfxIdCnt, static_cast<uint16_t>(second.id() + 1));
    EXPECT_EQ(first.nature(), cx_knl::MapObject::kNatureSfx);
    EXPECT_TRUE(first.isOnMap());
    EXPECT_FALSE(second.isOnMap());
}

TEST(SFXObjectTest, EachTypeRegistersItsAnimation) {
    constexpr auto kOnce = cx_eng::kAnimationModeOnce;
    constexpr auto kLoop = cx_eng::kAnimationModeLoop;
    struct Case {
        int type;
        unsigned int duration;
        uint16_t anim;
        cx_eng::AnimationMode mode;
        int fps;
        uint32_t playsFor;
    };
    const Case cases[] = {
        {1, 0, 382, kOnce, 12, 0},    {1, 500, 382, kOnce, 12, 500}, {2, 360, 383, kLoop, 16, 360},
        {3, 900, 244, kOnce, 6, 0},   {4, 900, 389, kOnce, 6, 0},    {5, 0, 390, kOnce, 6, 0},
        {5, 700, 390, kOnce, 3, 700}, {6, 0, 391, kOnce, 6, 0},      {6, 700, 391, kOnce, 3, 700},
        {7, 0, 243, kLoop, 8, 3000},  {7, 500, 243, kLoop, 8, 3500}, {8, 0, 601, kOnce, 6, 0},
        {9, 0, 1951, kLoop, 4, 0},    {10, 0, 1952, kLoop, 4, 0},    {11, 0, 1953, kLoop, 4, 0},
        {12, 100, 1954, kLoop, 4, 0},
    };
    for (const Case &c : cases) {
        SFXObject o(nullptr, sfxType(c.type), true, c.duration);
        const std::string what =
            "type " + std::to_string(c.type) + " for " + std::to_string(c.duration) + " ms";
        EXPECT_FALSE(o.isLifeOver()) << what;
        EXPECT_EQ(o.startFrame(), 0) << what;
        cx_eng::AnimationPlayer &p = *o.animationPlayer();
        ASSERT_TRUE(p.play(o.animIndex())) << what;
        EXPECT_EQ(p.currentAnimation(), c.anim) << what;
        EXPECT_EQ(p.mode(), c.mode) << what;
        EXPECT_EQ(p.framesPerSecond(), c.fps) << what;
        EXPECT_EQ(p.duration(), c.playsFor) << what;
    }
}

TEST(SFXObjectTest, AnUntimedFlameStartsAtARandomFirstOrSecondFrame) {
    RandReplay replay(7);
    for (int i = 0; i < 8; ++i) {
        SFXObject flame(nullptr, SFXObject::kSfxTypeFlame, true, 0);
        EXPECT_EQ(flame.startFrame(), replay.next() % 2);
        EXPECT_EQ(flame.animationPlayer()->queueSize(), 1u);
    }
    SFXObject timed(nullptr, SFXObject::kSfxTypeFlame, true, 360);
    EXPECT_EQ(timed.startFrame(), 0);
    EXPECT_TRUE(replay.drewAsReplayed());
}

// An effect of an unknown type registers no animation: left alone it would
// never end and would stay for the whole mission.
TEST(SFXObjectTest, AnUnknownTypeIsLoggedAndLeavesAtTheNextTick) {
    for (int type : {0, 13, 200, -1}) {
        cx_test::LogCapture log;
        testing::internal::CaptureStdout();
        SFXObject o(nullptr, sfxType(type), true, 0);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_TRUE(o.isLifeOver()) << type;
        EXPECT_EQ(o.sfxType(), SFXObject::kSfxTypeUnknown) << type;
        EXPECT_EQ(o.animationPlayer()->queueSize(), 0u) << type;
        EXPECT_NE(log.text().find("Sfx object of type Unknown created"), std::string::npos) << type;
        EXPECT_EQ(out, "ERROR: Sfx object of type Unknown created\n") << type;
    }

    Scene scene(openMap());
    testing::internal::CaptureStdout();
    scene.mission().addSfxObject(std::make_unique<SFXObject>(&scene.map(), sfxType(13), true, 0));
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(scene.mission().sfxObjects().size(), 1u);
    scene.tick(30);
    EXPECT_TRUE(scene.mission().sfxObjects().empty());
}

TEST(SFXObjectTest, TheMissionStartsDrawnEffectsAndDropsThemWhenTheirAnimationEnds) {
    Scene scene(openMap());
    Mission &m = scene.mission();
    m.setWind(0, 0);
    RandReplay replay(3);
    auto drawn = std::make_unique<SFXObject>(&scene.map(), SFXObject::kSfxTypeFlame, true, 0);
    auto hidden = std::make_unique<SFXObject>(&scene.map(), SFXObject::kSfxTypeSelection, false, 0);
    const uint8_t start = drawn->startFrame();
    EXPECT_EQ(start, replay.next() % 2);
    SFXObject *d = drawn.get();
    SFXObject *h = hidden.get();
    m.addSfxObject(std::move(drawn));
    m.addSfxObject(std::move(hidden));
    EXPECT_TRUE(d->animationPlayer()->isPlaying());
    EXPECT_EQ(d->animationPlayer()->currentFrame(), start);
    EXPECT_FALSE(h->animationPlayer()->isPlaying());

    // Without animation tables every animation is one frame long: the flame
    // ends on the tick that moves it past its frame.
    d->handleAnimationEnded();
    scene.tick(10);
    ASSERT_EQ(m.sfxObjects().size(), 1u);
    EXPECT_EQ(m.sfxObjects()[0].get(), h);
}

TEST(SFXObjectTest, SmokeClimbsAQuarterUnitPerMillisecondUpToTheTopLevel) {
    Scene scene(openMap());
    SFXObject smoke(&scene.map(), SFXObject::kSfxTypeSmoke, true, 0);
    smoke.setPosition(TilePoint(1, 1, 1, 128, 128, 0));
    for (int tick = 1; tick <= 3; ++tick) {
        smoke.doUpdateState(33);
        EXPECT_EQ(worldZ(smoke), 128 + 8 * tick);
        EXPECT_EQ(smoke.riseRemainder(), 1);
    }
    smoke.doUpdateState(2);
    EXPECT_EQ(worldZ(smoke), 128 + 24 + 0); // (1 + 2) / 4
    EXPECT_EQ(smoke.riseRemainder(), 2);

    smoke.setPosition(TilePoint(1, 1, 2, 128, 128, 126));
    smoke.doUpdateState(33);
    EXPECT_EQ(worldZ(smoke), 3 * 128);
    EXPECT_EQ(smoke.position().tz, 3);
    EXPECT_EQ(smoke.position().oz, 0);

    SFXObject puff(&scene.map(), SFXObject::kSfxTypeTracePuff, true, 0);
    puff.setPosition(TilePoint(1, 1, 1));
    puff.doUpdateState(400);
    EXPECT_EQ(worldZ(puff), 128);
}

TEST(SFXObjectTest, CorrectZLiftsSmokeOnlyAndNeverAboveTheTopLevel) {
    struct Case {
        int type;
        TilePoint start;
        int levels;
        TilePoint expected;
    };
    const Case cases[] = {
        {6, {1, 1, 0, 5, 6, 0}, 8, {1, 1, 4, 5, 6, 0}},
        {6, {1, 1, 1, 5, 6, 100}, 8, {1, 1, 5, 5, 6, 100}},
        {6, {1, 1, 0, 5, 6, 0}, 4, {1, 1, 3, 5, 6, 0}},
        {6, {1, 1, 3, 5, 6, 0}, 4, {1, 1, 3, 5, 6, 0}},
        {1, {1, 1, 0, 5, 6, 7}, 8, {1, 1, 0, 5, 6, 7}},
        {5, {1, 1, 0, 5, 6, 7}, 8, {1, 1, 0, 5, 6, 7}},
    };
    for (const Case &c : cases) {
        SFXObject o(nullptr, sfxType(c.type), true, 0);
        o.setPosition(c.start);
        o.correctZ(c.levels);
        EXPECT_EQ(o.position(), c.expected) << "type " << c.type << ", levels " << c.levels;
    }
}

TEST(FlamerStepTest, WithoutAMissionAStepPastTheOriginStopsThere) {
    RandReplay replay(11);
    double x = 10.0;
    double y = 300.0;
    double z = 20.0;
    EXPECT_TRUE(
        SFXObject::stepFlamerPoint(nullptr, x, y, z, -1.0, 0.0, 0.0, false, nullptr, nullptr));
    EXPECT_EQ(x, 0.0);
    EXPECT_EQ(y, 300.0);
    EXPECT_EQ(z, 20.0);
    replay.next();
    EXPECT_TRUE(replay.drewAsReplayed());
}

TEST(FlamerStepTest, AStepRunsThirtyEightToFortyEightUnitsPlusTheWind) {
    struct Case {
        int windDirection;
        int windStrength;
        double wx;
        double wy;
    };
    const Case cases[] = {{0, 0, 0, 0}, {64, 10, 10, 0}, {0, 12, 0, 12}, {128, 5, 0, -5}};
    Scene scene(openMap());
    for (const Case &c : cases) {
        scene.mission().setWind(c.windDirection, c.windStrength);
        RandReplay replay(static_cast<unsigned int>(c.windDirection + c.windStrength));
        for (int i = 0; i < 5; ++i) {
            double x = 300.4;
            double y = 400.0;
            double z = 128.0;
            const int t = replay.next() % 11 + 38;
            ASSERT_GE(t, 38);
            ASSERT_LE(t, 48);
            const double d = 0.6;
            EXPECT_FALSE(SFXObject::stepFlamerPoint(&scene.mission(), x, y, z, d, 0.8, 0.0, false,
                                                    nullptr, nullptr));
            EXPECT_EQ(x, std::lround(300.4 + d * t + c.wx)) << c.windDirection;
            EXPECT_EQ(y, std::lround(400.0 + 0.8 * t + c.wy)) << c.windDirection;
            EXPECT_EQ(z, 128.0);
        }
        EXPECT_TRUE(replay.drewAsReplayed());
    }
}

TEST(FlamerStepTest, StopsAtTheMapEdgesAtWallsAndAtObjects) {
    // Level 1 holds a solid block at x = 3 of row 1.
    Scene scene(AsciiMap({{"######", "######", "######"},
                          {"......", "...X..", "......"},
                          {"......", "......", "......"}}));
    scene.mission().setWind(0, 0);
    scene.buildNavigation();
    Mission &m = scene.mission();

    struct Case {
        const char *name;
        WorldPoint from;
        double dx, dy, dz;
        bool stops;
        WorldPoint expected; // checked when the end is known exactly
        bool exact;
    };
    const Case cases[] = {
        {"east edge", {5 * 256 - 10, 384, 160}, 1, 0, 0, true, {5 * 256, 384, 160}, true},
        {"south edge", {384, 2 * 256 - 5, 160}, 0, 1, 0, true, {384, 2 * 256, 160}, true},
        {"top level", {384, 384, 2 * 128 - 4}, 0, 0, 1, true, {384, 384, 256}, true},
        {"below the floor", {384, 384, 10}, 0, 0, -1, true, {384, 384, 0}, true},
        {"into the block", {3 * 256 - 20, 384, 160}, 1, 0, 0, true, {}, false},
        {"open ground", {256, 128, 160}, 1, 0, 0, false, {}, false},
    };
    for (const Case &c : cases) {
        double x = c.from.x;
        double y = c.from.y;
        double z = c.from.z;
        const bool stop =
            SFXObject::stepFlamerPoint(&m, x, y, z, c.dx, c.dy, c.dz, false, nullptr, nullptr);
        EXPECT_EQ(stop, c.stops) << c.name;
        if (c.exact) {
            EXPECT_EQ(WorldPoint(static_cast<int>(x), static_cast<int>(y), static_cast<int>(z)),
                      c.expected)
                << c.name;
        }
        if (std::string(c.name) == "into the block") {
            EXPECT_LT(x, 3 * 256 + 1) << "the line ends where the block starts";
        }
    }

    // A blocking static on the way is reported and ends the trail.
    auto post = cx_knl::Static::loadInstance(
        cx_test::writeStaticRecord({.subtype = 22, .pos = {1, 1, 1, 128, 128, 0}}), 9,
        &scene.map());
    ASSERT_NE(post, nullptr);
    cx_knl::Static *tree = m.addStatic(std::move(post));
    m.insertIntoSpatialGrid(m.staticSpatialGrid(), tree);
    double x = 300; // the tree's box starts at x = 320
    double y = 384;
    double z = 160;
    ShootableMapObject *hit = nullptr;
    EXPECT_TRUE(SFXObject::stepFlamerPoint(&m, x, y, z, 1, 0, 0, true, nullptr, &hit));
    EXPECT_EQ(hit, tree);
    EXPECT_GE(x, 320);
    EXPECT_LE(x, 321);
}

} // namespace
