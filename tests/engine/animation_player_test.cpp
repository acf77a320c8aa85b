/*
 * Checks how AnimationPlayer turns ticks of elapsed milliseconds into frame steps of queued
 * animations, by mode, frames per second and an optional duration. It also checks how play, reset
 * and resetAnimation move through the queue. The fixture's tables come from AnimationManager's add
 * calls; the player is never handed the manager, yet it reads its last frames.
 */
#include "engine/animation_player.h"

#include <gtest/gtest.h>

#include "engine/animation_manager.h"
#include "support/fake_system.h"

namespace {

using cx_eng::AnimationManager;
using cx_eng::AnimationPlayer;
using cx_eng::kAnimationModeLoop;
using cx_eng::kAnimationModeOnce;

// Animation 0: a cycle of 4 frames (last frame 3); animation 1: a single frame.
class AnimationPlayerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        manager.addFrameElement({1, 0, 0, false, 0});
        // Frames 0 to 3 each link to the next and 3 links back to 0, making animation 0's loop;
        // frame 4 links to itself for the one-frame animation 1.
        for (unsigned short f = 0; f < 4; ++f) {
            manager.addFrame({0, 8, 8, f == 0 ? 256 : 0, static_cast<unsigned short>((f + 1) % 4)});
        }
        manager.addFrame({0, 8, 8, 256, 4});
        manager.addFramesAnimation(0);
        manager.addFramesAnimation(4);
    }

    AnimationManager manager;
    AnimationPlayer player;
};

TEST_F(AnimationPlayerTest, TimeTurnsIntoFrameSteps) {
    player.addAnimation(0, kAnimationModeLoop, 8, 0); // 125 ms a frame
    ASSERT_TRUE(player.play(0));
    EXPECT_EQ(player.lastFrame(), 3);
    const struct {
        int frame;
        unsigned frameTime;
    } expected[] = {{0, 100}, {1, 75}, {2, 50}, {3, 25}, {0, 0}};
    // At 125 ms a frame, leftover time carries: after 100 ms the player is still on 0; at 200 ms
    // it is on frame 1, 75 ms in; at 500 ms four steps have wrapped it to frame 0 with nothing
    // left.
    for (const auto &e : expected) {
        EXPECT_FALSE(player.handleTick(100));
        EXPECT_EQ(player.currentFrame(), e.frame);
        EXPECT_EQ(player.frameTime(), e.frameTime);
    }
}

TEST_F(AnimationPlayerTest, LoopWrapsPastTheLastFrame) {
    player.addAnimation(0, kAnimationModeLoop, 10, 0);
    player.play(0, 3);
    EXPECT_FALSE(player.handleTick(200)); // two steps from frame 3
    EXPECT_EQ(player.currentFrame(), 1);
    EXPECT_TRUE(player.isPlaying());
}

TEST_F(AnimationPlayerTest, PlayOnceEndsOnceOnItsLastFrame) {
    player.addAnimation(0, kAnimationModeOnce, 10, 0);
    player.play(0);
    EXPECT_FALSE(player.handleTick(300));
    EXPECT_EQ(player.currentFrame(), 3);
    // The step past the last frame returns true just once; the player stops there, holding frame
    // 3, and later ticks return false.
    EXPECT_TRUE(player.handleTick(100));
    EXPECT_EQ(player.currentFrame(), 3);
    EXPECT_FALSE(player.isPlaying());
    EXPECT_FALSE(player.handleTick(100));
    EXPECT_FALSE(player.handleTick(1000));
    EXPECT_EQ(player.currentFrame(), 3);
}

TEST_F(AnimationPlayerTest, TimedAnimationsEndWhenTheDurationIsPassed) {
    struct Case {
        const char *name;
        cx_eng::AnimationMode mode;
        uint32_t registeredDuration;
        uint32_t playDuration;
        int tickOfEnd; // of 100 ms ticks
    };
    // At 100 ms a tick, the end comes on the first tick whose total passes the duration: 2100 >
    // 2000 on tick 21, 800 > 700 on tick 8, and 1000 is not past 1000, so tick 11.
    const Case cases[] = {
        {"once holds its last frame", kAnimationModeOnce, 2000, 0, 21},
        {"loop", kAnimationModeLoop, 2000, 0, 21},
        {"duration given to play replaces the registered one", kAnimationModeLoop, 2000, 700, 8},
        {"exactly the duration is not past it", kAnimationModeLoop, 1000, 0, 11},
    };
    for (const Case &c : cases) {
        AnimationPlayer p;
        p.addAnimation(0, c.mode, 8, c.registeredDuration);
        p.play(0, 0, c.playDuration);
        int ended = 0;
        for (int tick = 1; tick <= 30 && ended == 0; ++tick) {
            if (p.handleTick(100)) {
                ended = tick;
            }
            // A timed once animation reaches frame 3 at 375 ms and holds it, still playing, until
            // the duration ends it.
            if (c.mode == kAnimationModeOnce && tick > 4 && ended == 0) {
                EXPECT_EQ(p.currentFrame(), 3) << c.name;
                EXPECT_TRUE(p.isPlaying()) << c.name;
            }
        }
        EXPECT_EQ(ended, c.tickOfEnd) << c.name;
        EXPECT_FALSE(p.isPlaying()) << c.name;
    }
}

TEST_F(AnimationPlayerTest, AskingForTheRunningAnimationKeepsItsFrame) {
    player.addAnimation(0, kAnimationModeLoop, 10, 0);
    player.addAnimation(1, kAnimationModeLoop, 10, 0);
    player.play(0);
    player.handleTick(200);
    ASSERT_EQ(player.currentFrame(), 2);
    // Playing the running animation again keeps its frame; a frame given to play moves to it.
    EXPECT_TRUE(player.play(0));
    EXPECT_EQ(player.currentFrame(), 2);
    EXPECT_TRUE(player.play(0, 1));
    EXPECT_EQ(player.currentFrame(), 1);
    EXPECT_TRUE(player.play(1));
    EXPECT_EQ(player.currentAnimation(), 1);
    EXPECT_EQ(player.lastFrame(), 0);
}

TEST_F(AnimationPlayerTest, PlayBeyondTheQueueStops) {
    EXPECT_EQ(player.addAnimation(0, kAnimationModeLoop, 10, 0), 0);
    EXPECT_EQ(player.addAnimation({1, 5, kAnimationModeOnce, 300}), 1);
    player.play(1);
    player.handleTick(100);
    // Position 2 is past the two queued animations: play fails and the player falls back to
    // position 0, stopped, with no duration.
    EXPECT_FALSE(player.play(2));
    EXPECT_FALSE(player.isPlaying());
    EXPECT_EQ(player.currentPosition(), 0);
    EXPECT_EQ(player.currentAnimation(), 0);
    EXPECT_EQ(player.duration(), 0u);
    EXPECT_FALSE(player.handleTick(1000));
}

TEST_F(AnimationPlayerTest, ZeroFramesPerSecondNeverAdvancesNorEnds) {
    player.addAnimation(0, kAnimationModeOnce, 0, 100);
    player.play(0);
    for (int i = 0; i < 10; ++i) {
        // At 0 frames a second no step is taken, and the 100 ms duration never ends it either.
        EXPECT_FALSE(player.handleTick(1000));
    }
    EXPECT_EQ(player.currentFrame(), 0);
    EXPECT_TRUE(player.isPlaying());
}

TEST_F(AnimationPlayerTest, OtherModesNeitherWrapNorStop) {
    player.addAnimation(0, static_cast<cx_eng::AnimationMode>(2), 10, 0);
    player.play(0);
    // Mode 2 steps past the last frame without wrapping: 600 ms at 10 a second lands on frame 6.
    EXPECT_FALSE(player.handleTick(600));
    EXPECT_EQ(player.currentFrame(), 6);
    EXPECT_TRUE(player.isPlaying());
}

TEST_F(AnimationPlayerTest, ResetsKeepOrClearTheQueuePosition) {
    player.addAnimation(0, kAnimationModeLoop, 10, 0);
    player.addAnimation(1, kAnimationModeLoop, 10, 0);
    player.play(1);
    // resetAnimation stops but keeps the queue position; reset also returns the position,
    // animation and rate to 0.
    player.resetAnimation();
    EXPECT_FALSE(player.isPlaying());
    EXPECT_EQ(player.currentPosition(), 1);
    EXPECT_EQ(player.currentAnimation(), 1);
    player.reset();
    EXPECT_EQ(player.currentPosition(), 0);
    EXPECT_EQ(player.currentAnimation(), 0);
    EXPECT_EQ(player.framesPerSecond(), 0);
}

TEST(AnimationPlayerAloneTest, WithoutTheManagerNothingIsDrawnAndTheLastFrameIsZero) {
    cx_test::FakeSystem system;
    AnimationPlayer player;
    // Drawing with an empty queue, or without any tables, makes no draw call and does not fail.
    player.draw({0, 0}, 0, -1); // empty queue
    player.addAnimation(0, kAnimationModeLoop, 10, 0);
    EXPECT_TRUE(player.play(0));
    EXPECT_EQ(player.lastFrame(), 0);
    player.draw({0, 0}, 0, -1);
    EXPECT_TRUE(system.drawCalls().empty());
}

} // namespace
