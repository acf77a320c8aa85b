/*
 * Tests VolumeControl's step arithmetic, percent conversion, mute handling and clamping, using
 * case tables or a short scripted sequence. Each table case builds a fresh control from a start
 * volume and a maximum, makes one call and compares the reading. The expected values carry the
 * rules: a step moves by the whole part of stepPercent × max / 100, but by at least one unit when
 * the percent is non-zero. Results are held to 0..max, and raising while muted clears the mute and
 * returns true.
 */
#include <gtest/gtest.h>

#include "engine/volume_control.h"

namespace {

using cx_eng::VolumeControl;

// With max 128, 10 % is 12.8 units, cut to 12, so 100 becomes 112. From 120 the same step would
// reach 132 and stops at 128. With max 50, 1 % is half a unit, yet the volume still moves from 10
// to 11 or 9.
TEST(VolumeControlTest, StepsMoveByAWholePercentOfTheMaximumAndAtLeastOneUnit) {
    struct Case {
        int max;
        int volume;
        int stepPercent;
        int sign;
        int expected;
    };
    const Case cases[] = {
        {128, 100, 10, 1, 112},                      // 12.8 rounds down
        {128, 120, 10, 1, 128},                      // stops at the maximum
        {128, 5, 10, -1, 0},                         // stops at 0
        {128, 50, 0, 1, 50},                         // a step of 0 % changes nothing
        {50, 10, 1, 1, 11},                          // 0.5 of a unit still moves one unit
        {50, 10, 1, -1, 9},     {100, 10, 1, 1, 11}, // exactly one unit
        {128, 50, -10, 1, 38},                       // a negative step turns the direction round
    };
    for (const Case &c : cases) {
        VolumeControl volume(c.volume, c.max);
        volume.change(c.stepPercent, c.sign);
        EXPECT_EQ(volume.volume(), c.expected) << "max " << c.max << ", from " << c.volume
                                               << ", step " << c.stepPercent << ", sign " << c.sign;
    }
}

// Rounding goes to the nearest value both ways: 99 % of 128 is 126.72, giving 127, and 127 / 128
// is 99.2 %, giving 99. With max 3, 50 % is 1.5, giving 2, and 2 / 3 reads back as 67. Percents
// outside 0..100 are held to the range, and a max of 0 gives 0 both ways.
TEST(VolumeControlTest, PercentagesRoundToTheNearestBothWays) {
    struct Case {
        int max;
        int percent;
        int volume;
        int percentBack;
    };
    const Case cases[] = {
        {128, 50, 64, 50}, {128, 1, 1, 1}, {128, 99, 127, 99}, {128, 150, 128, 100},
        {128, -5, 0, 0},   {3, 50, 2, 67}, {0, 50, 0, 0},
    };
    for (const Case &c : cases) {
        VolumeControl volume(0, c.max);
        volume.setPercent(c.percent);
        EXPECT_EQ(volume.volume(), c.volume) << "max " << c.max << ", " << c.percent << " %";
        EXPECT_EQ(volume.percent(), c.percentBack) << "max " << c.max << ", " << c.percent << " %";
    }
}

// Lowering and setPercent(0) return false and keep the mute. After setPercent(0) the volume is 0,
// so the first 10 % raise gives 12, clears the mute and returns true. A raise while already
// unmuted returns false. setPercent(25) after muting again unmutes and gives 32.
TEST(VolumeControlTest, RaisingUnmutesAndSaysSoLoweringKeepsTheMute) {
    VolumeControl volume(100, 128);
    volume.toggleMute();
    EXPECT_EQ(volume.effectiveVolume(), 0);

    EXPECT_FALSE(volume.change(10, -1));
    EXPECT_TRUE(volume.isMuted());
    EXPECT_EQ(volume.volume(), 88);
    EXPECT_FALSE(volume.setPercent(0));
    EXPECT_TRUE(volume.isMuted());

    EXPECT_TRUE(volume.change(10, 1));
    EXPECT_FALSE(volume.isMuted());
    EXPECT_EQ(volume.effectiveVolume(), 12);
    EXPECT_FALSE(volume.change(10, 1)); // already unmuted

    volume.toggleMute();
    EXPECT_TRUE(volume.setPercent(25));
    EXPECT_EQ(volume.effectiveVolume(), 32);
}

TEST(VolumeControlTest, StoredSettingsAndDirectVolumesStayWithinTheMaximum) {
    // A default control starts at 100 with max Audio::kMaxVolume. restore keeps the given mute
    // flag but holds the value to the current max, so 500 becomes 128 and -3 becomes 0. setVolume
    // is likewise held to a max lowered with setMax.
    VolumeControl volume;
    EXPECT_EQ(volume.volume(), 100);
    EXPECT_EQ(volume.max(), cx_eng::Audio::kMaxVolume);
    volume.restore(500, true);
    EXPECT_EQ(volume.volume(), 128);
    EXPECT_TRUE(volume.isMuted());
    volume.setMax(64);
    volume.restore(-3, false);
    EXPECT_EQ(volume.volume(), 0);
    volume.setVolume(70);
    EXPECT_EQ(volume.volume(), 64);
}

} // namespace
