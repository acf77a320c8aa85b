/*
 * Tests AirStrikeShot from its drawn heading to the end of its life: where the flight starts and
 * aims, the wedge of planes, the grid of bombs with their fuses and burn times, strafing, single
 * detonations and the strike's lifetime. Each RandReplay gives, through next(), the values the
 * test predicts the strike will draw, and drewAsReplayed() is checked once the strike has drawn,
 * so a change in the number or order of draws fails here. Passing nullptr for the mission moves or
 * counts down the strike without touching a world; ShotField gives a mission whose recording peds
 * and statics log every hit.
 */
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/world/air_strike_shot.h"
#include "shot_fixture.h"
#include "support/rand_replay.h"
#include "support/world_printers.h"

namespace {

using cx_knl::AirStrikeShot;
using cx_knl::DamageToInflict;
using cx_knl::WorldPoint;
using cx_test::openGround;
using cx_test::RecordingPed;
using cx_test::ShotField;

constexpr double kPi = std::numbers::pi;

// Builds an explosion record of range 450 aimed at target; a value of 0 lets the strike pick its
// own damage, which the detonation test shows as 800, while 250 is dealt as given.
DamageToInflict strikeRecord(const WorldPoint &target, int value = 0) {
    DamageToInflict d;
    d.dtype = cx_knl::kDmgTypeExplosion;
    d.range = 450;
    d.dvalue = value;
    d.aimedPt = target;
    return d;
}

// Rounds half away from zero, the rounding these expectations assume for every derived world
// coordinate.
int nearest(double v) {
    return static_cast<int>(std::lround(v));
}

// Without a heading the planes come in over the diagonal that points from
// the target's quarter into the map, give or take 30 degrees.
TEST(AirStrikeShotTest, ADrawnHeadingPointsIntoTheMapFromTheTargetsQuarter) {
    struct Case {
        WorldPoint target;
        double base;
    };
    // One target per quarter of the map, with the diagonal pointing inward from it; the third case
    // also checks that the target's z is kept.
    const Case cases[] = {
        {{10000, 10000, 0}, kPi / 4},
        {{10000, 20000, 0}, 7 * kPi / 4},
        {{20000, 10000, 128}, 3 * kPi / 4},
        {{20000, 20000, 0}, 5 * kPi / 4},
    };
    for (const Case &c : cases) {
        cx_test::RandReplay replay(17);
        // Replays the draw: with a draw of 75, 75 % 61 = 14, so the heading is the base minus 16
        // degrees.
        const double heading = c.base + (replay.next() % 61 - 30) * kPi / 180.0;
        // A heading of -1.0 makes the strike draw one, using exactly the one value replayed above.
        AirStrikeShot strike(strikeRecord(c.target), -1.0);
        EXPECT_TRUE(replay.drewAsReplayed());
        EXPECT_DOUBLE_EQ(strike.dirX(), std::cos(heading)) << c.target.x;
        EXPECT_DOUBLE_EQ(strike.dirY(), std::sin(heading)) << c.target.x;
        // The flight starts 31616 units back along the heading and aims 10692 past the target, so
        // maxDistance is 31616 + 10692 = 42308.
        const WorldPoint start(c.target.x - nearest(31616 * std::cos(heading)),
                               c.target.y - nearest(31616 * std::sin(heading)), c.target.z);
        EXPECT_EQ(strike.damage().originPt, start) << c.target.x;
        EXPECT_EQ(strike.currentPt(), start) << c.target.x;
        EXPECT_EQ(strike.targetPt(),
                  WorldPoint(c.target.x + nearest(10692 * std::cos(heading)),
                             c.target.y + nearest(10692 * std::sin(heading)), c.target.z))
            << c.target.x;
        EXPECT_TRUE(strike.hasStarted());
        EXPECT_EQ(strike.maxDistance(), 42308.0);
    }
}

TEST(AirStrikeShotTest, PlanesFlyInAWedgeBehindTheLeader) {
    // Heading 0.0 flies along +x, so the wedge's offsets below are measured back along x and out
    // to each side along y.
    AirStrikeShot east(strikeRecord({40000, 10000, 0}), 0.0);
    const WorldPoint lead = east.currentPt();
    std::vector<WorldPoint> offsets;
    for (const WorldPoint &p : east.getPlanePositions()) {
        offsets.emplace_back(p.x - lead.x, p.y - lead.y, p.z - lead.z);
    }
    EXPECT_EQ(
        offsets,
        (std::vector<WorldPoint>{
            {0, 0, 0}, {-550, -550, 0}, {-550, 550, 0}, {-1100, -1100, 0}, {-1100, 1100, 0}}));
}

// Rows follow each other along the flight line, each from the middle out:
// positions and fuses come from fractions of the grid, not whole steps.
TEST(AirStrikeShotTest, TheBombGridSweepsRowByRow) {
    const WorldPoint target{20000, 15000, 256};
    AirStrikeShot strike(strikeRecord(target), 0.0);
    // Expects 22 rows × 18 columns × 4 draws per bomb, plus one.
    cx_test::RandReplay replay(29, 22 * 18 * 4 + 1);
    strike.initBombGrid();

    // 22 × 18 = 396; right after init every bomb both waits on its fuse and has burn time left.
    ASSERT_EQ(strike.bombs().size(), 396u);
    EXPECT_EQ(strike.bombsWaiting(), 396);
    EXPECT_EQ(strike.bombsBurning(), 396);
    size_t k = 0;
    for (int r = 0; r < 22; ++r) {
        for (int c = 0; c < 18; ++c) {
            // Four draws per bomb, in this order: jitter along the flight, jitter across it, fuse
            // jitter, burn time.
            const int d[4] = {replay.next(), replay.next(), replay.next(), replay.next()};
            const AirStrikeShot::Bomb &bomb = strike.bombs()[k++];
            // Columns spread evenly over -1300..1300 (c = 0 gives -1300, c = 17 gives 1300), rows
            // over -1400..1400, each nudged by -35..35; with heading 0 along maps to x and across
            // to y.
            const double lateral = c * 2600.0 / 17.0 - 1300.0;
            const double along = r * 2800.0 / 21.0 - 1400.0 + (d[0] % 71 - 35);
            const double across = lateral + (d[1] % 71 - 35);
            EXPECT_EQ(bomb.position,
                      WorldPoint(target.x + nearest(along), target.y + nearest(across), target.z))
                << r << "," << c;
            // Row 0 starts at 0 and row 21 at 5750, outer columns add up to 900, plus -600..600
            // jitter; r = 21 at an edge with +600 gives 7250, clamped to 6800.
            const int fuse = nearest(r / 21.0 * 5750.0 + std::abs(lateral) / 1300.0 * 900.0 +
                                     (d[2] % 1201 - 600));
            EXPECT_EQ(bomb.fuse, std::clamp(fuse, 0, 6800)) << r << "," << c;
            // Burn times fall in 4000..4999.
            EXPECT_EQ(bomb.burn, 4000 + d[3] % 1000) << r << "," << c;
        }
    }
    EXPECT_TRUE(replay.drewAsReplayed());
}

// Over the target each plane fires three guns a volley; impacts that fall
// off the map make neither an effect nor damage.
TEST(AirStrikeShotTest, StrafingSkipsImpactsOffTheMap) {
    ShotField f(openGround(16, 16));
    const WorldPoint target{300, 2000, 0};
    RecordingPed *underLeader = f.ped({400, 2000, 0});
    AirStrikeShot strike(strikeRecord(target), 0.0);
    // Without a mission the flight only moves: the leader is now over the
    // target, the four others behind it off the west edge.
    strike.moveProjectile(9880, nullptr);
    ASSERT_EQ(strike.currentPt(), target);

    cx_test::RandReplay replay(41);
    strike.executeStrafing(&f.mission(), 60);

    // 5 planes × 3 guns × 2 draws: all thirty draws happen even though only the leader's impacts
    // land on the map.
    for (int i = 0; i < 5 * 3 * 2; ++i) {
        replay.next();
    }
    EXPECT_TRUE(replay.drewAsReplayed());
    const auto impacts = f.effects(cx_knl::SFXObject::kSfxTypeBulletHit);
    // Only the leader's three impacts land, each within 370..430 on x, around the ped.
    ASSERT_EQ(impacts.size(), 3u);
    for (const cx_knl::SFXObject *e : impacts) {
        EXPECT_GE(WorldPoint(e->position()).x, 370);
        EXPECT_LE(WorldPoint(e->position()).x, 430);
    }
    ASSERT_GE(underLeader->hitCount(), 1);
    EXPECT_EQ(underLeader->hits()[0].dtype, cx_knl::kDmgTypeBullet);
    EXPECT_EQ(underLeader->hits()[0].dvalue, 35);
}

// A fuse that runs out inside a tick leaves the rest of the tick to the
// bomb's burn time.
TEST(AirStrikeShotTest, TheSweepCountsFusesDownThenBurnTimes) {
    AirStrikeShot strike(strikeRecord({20000, 15000, 0}), 0.0);
    strike.initBombGrid();
    const std::vector<AirStrikeShot::Bomb> before = strike.bombs();

    strike.updateBombingSweep(1000, nullptr);
    int waiting = 0;
    for (size_t i = 0; i < before.size(); ++i) {
        const AirStrikeShot::Bomb &was = before[i];
        const AirStrikeShot::Bomb &now = strike.bombs()[i];
        // A fuse used up inside the tick sets detonated, and the rest of the tick comes off the
        // burn: fuse 300 with burn 4500 leaves 3800.
        if (was.fuse <= 1000) {
            EXPECT_EQ(now.detonated, 1) << i;
            EXPECT_EQ(now.fuse, 0) << i;
            EXPECT_EQ(now.burn, was.burn - (1000 - was.fuse)) << i;
        } else {
            ++waiting;
            EXPECT_EQ(now.detonated, 0) << i;
            EXPECT_EQ(now.fuse, was.fuse - 1000) << i;
            EXPECT_EQ(now.burn, was.burn) << i;
        }
    }
    // Fuses range from 0 to 6800, so a 1000 ms tick must leave some bombs waiting and set some
    // off.
    ASSERT_GT(waiting, 0);
    ASSERT_LT(waiting, 396);
    EXPECT_EQ(strike.bombsWaiting(), waiting);
    EXPECT_EQ(strike.bombsBurning(), 396);

    // Burn times are below 5000 ms: the first bombs burn out, later ones
    // go off meanwhile.
    strike.updateBombingSweep(5000, nullptr);
    int burning = 0;
    for (size_t i = 0; i < before.size(); ++i) {
        if (before[i].fuse <= 1000) {
            EXPECT_EQ(strike.bombs()[i].burn, 0) << i;
        }
        burning += strike.bombs()[i].burn != 0 ? 1 : 0;
    }
    EXPECT_EQ(strike.bombsBurning(), burning);
    EXPECT_LT(burning, waiting);
}

TEST(AirStrikeShotTest, ABombHitsWhatIsWithin380UnitsFromAbove) {
    struct Case {
        int recordValue;
        int dealt;
    };
    // A record value of 0 deals the strike's default 800; a set value is dealt as it is.
    for (const Case &c : {Case{0, 800}, Case{250, 250}}) {
        ShotField f(openGround(16, 16));
        const WorldPoint bomb{2000, 2000, 0};
        // Hits reach distances below 380: the ped at 379 is hit, the one at 380 is not, a dead ped
        // at 100 is skipped and a static at 200 is hit.
        RecordingPed *at379 = f.ped({2379, 2000, 0});
        RecordingPed *at380 = f.ped({2000, 2380, 0});
        RecordingPed *dead = f.ped({2000, 2100, 0});
        dead->setHealth(0);
        cx_test::RecordingStatic *crate = cx_test::addRecordingStatic(f.scene(), {1800, 2000, 0});
        AirStrikeShot strike(strikeRecord({2000, 2000, 0}, c.recordValue), 0.0);

        strike.detonateBomb(&f.mission(), bomb, 4500);

        ASSERT_EQ(at379->hitCount(), 1);
        EXPECT_EQ(at380->hitCount(), 0);
        EXPECT_EQ(dead->hitCount(), 0);
        EXPECT_EQ(crate->hitCount(), 1);
        const DamageToInflict &d = at379->hits()[0];
        EXPECT_EQ(d.dvalue, c.dealt);
        EXPECT_EQ(d.dtype, cx_knl::kDmgTypeExplosion);
        EXPECT_EQ(d.fromAirStrike, 1);
        EXPECT_EQ(d.originPt, bomb);
        // One detonation adds one effect.
        EXPECT_EQ(f.mission().sfxObjects().size(), 1u);

        // Off the map nothing goes off.
        strike.detonateBomb(&f.mission(), {-10, 2000, 0}, 4500);
        EXPECT_EQ(f.mission().sfxObjects().size(), 1u);
    }
}

// The planes are past the map long before the last bombs have burnt out;
// the strike ends only then, each ped under it strafed and bombed.
TEST(AirStrikeShotTest, StaysAliveWhileItsBombsBurn) {
    ShotField f(openGround(24, 24));
    const WorldPoint target{3072, 3072, 0};
    RecordingPed *underneath = f.ped(target);
    // A heading of π/3 gives a diagonal flight over a target at the map's middle.
    AirStrikeShot strike(strikeRecord(target), kPi / 3);
    int ticks = 0;
    int flownAt = -1;
    // Caps the run at 2000 ticks so a strike that never ends fails instead of hanging.
    while (!strike.isLifeOver() && ticks < 2000) {
        strike.animate(33, &f.mission());
        ++ticks;
        // 42308 / 105.6 ≈ 400.6, so the flight passes its end on tick 401 while bombs still burn.
        if (flownAt < 0 && strike.travelled() >= strike.maxDistance()) {
            flownAt = ticks;
            EXPECT_FALSE(strike.isLifeOver());
            EXPECT_GT(strike.bombsBurning(), 0);
        }
    }
    ASSERT_TRUE(strike.isLifeOver());
    // 42308 units at 105.6 a tick.
    EXPECT_EQ(flownAt, 401);
    EXPECT_GT(ticks, flownAt);
    for (const AirStrikeShot::Bomb &b : strike.bombs()) {
        EXPECT_EQ(b.detonated, 1);
        EXPECT_EQ(b.burn, 0);
    }
    int bullets = 0;
    int bombs = 0;
    // Strafing hits show as 35-point bullets, bombs as explosions flagged fromAirStrike.
    for (const DamageToInflict &d : underneath->hits()) {
        bullets += d.dtype == cx_knl::kDmgTypeBullet && d.dvalue == 35 ? 1 : 0;
        bombs += d.dtype == cx_knl::kDmgTypeExplosion && d.fromAirStrike == 1 ? 1 : 0;
    }
    EXPECT_GT(bullets, 0);
    EXPECT_GT(bombs, 0);
}

} // namespace
