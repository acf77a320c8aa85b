#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/world/projectile_shot.h"
#include "shot_fixture.h"
#include "support/world_printers.h"

namespace projectile_shot_test {

namespace {

using cx_knl::DamageToInflict;
using cx_knl::FlamerShot;
using cx_knl::GaussGunShot;
using cx_knl::SFXObject;
using cx_knl::Weapon;
using cx_knl::WorldPoint;
using cx_test::openGround;
using cx_test::RecordingPed;
using cx_test::ShotField;

// The shooter stands at tile (4, 8) and fires at chest height.
const WorldPoint kFeet{1024, 2176, 0};
const WorldPoint kMuzzle{1024, 2176, 64};
constexpr unsigned int kTick = 33;

template <typename Shot> void flyUntilOver(Shot &shot, cx_knl::Mission *mission) {
    for (int i = 0; i < 1000 && !shot.isLifeOver(); ++i) {
        shot.animate(kTick, mission);
    }
}

// Range 1000, 66 units a tick, a blast of radius 150.
constexpr cx_test::WeaponStats kGauss{
    .range = 1000, .damagePerShot = 30, .shotSpeed = 2000, .damageRange = 150};

TEST(GaussGunShotTest, ExplodesOnItsTargetOrABlockerButNotAtTheEndOfItsRange) {
    struct Case {
        const char *name;
        WorldPoint aimed;
        bool wall; // a solid block at tile (6, 8): x 1536..1791
        bool explodes;
        std::optional<WorldPoint> stop;
    };
    const Case cases[] = {
        {"past its range", {2524, 2176, 64}, false, false, WorldPoint{2024, 2176, 64}},
        {"past its range, diagonally", {2024, 3176, 64}, false, false, std::nullopt},
        {"on its target", {1824, 2176, 64}, false, true, WorldPoint{1824, 2176, 64}},
        {"on its target at the range", {2024, 2176, 64}, false, true, WorldPoint{2024, 2176, 64}},
        {"on its target, diagonally", {1524, 2676, 64}, false, true, WorldPoint{1524, 2676, 64}},
        {"on its target, north-west", {524, 1676, 64}, false, true, WorldPoint{524, 1676, 64}},
        // Truncated steps fall a unit short of this one.
        {"on its target, off the diagonals",
         {1147, 2633, 64},
         false,
         true,
         WorldPoint{1147, 2633, 64}},
        {"at a wall", {1824, 2176, 64}, true, true, std::nullopt},
    };
    for (const Case &c : cases) {
        std::vector<std::string> ground = openGround(18, 18);
        if (c.wall) {
            ground[8][6] = 'X';
        }
        ShotField f(ground);
        RecordingPed *shooter = f.ped(kFeet, true);
        // Beside the aimed point, within the blast.
        RecordingPed *bystander = f.ped({c.aimed.x, c.aimed.y + 100, 0});
        auto *item = f.item(f.weapon(Weapon::kWeaponTypeGaussGun, kGauss), shooter);
        GaussGunShot shot(ShotField::record(item, shooter, kMuzzle, c.aimed));

        flyUntilOver(shot, &f.mission());

        ASSERT_TRUE(shot.isLifeOver()) << c.name;
        EXPECT_EQ(shot.isTargetHit(), c.explodes) << c.name;
        if (c.stop) {
            EXPECT_EQ(shot.currentPt(), *c.stop) << c.name;
        }
        if (c.wall) {
            EXPECT_LT(shot.currentPt().x, 1536) << c.name;
            EXPECT_GT(shot.currentPt().x, 1500) << c.name;
        }
        EXPECT_EQ(f.effects(SFXObject::kSfxTypeExplosionFlames).empty(), !c.explodes) << c.name;
        if (c.explodes && !c.wall) {
            ASSERT_EQ(bystander->hitCount(), 1) << c.name;
            EXPECT_EQ(bystander->hits()[0].dtype, cx_knl::kDmgTypeExplosion) << c.name;
            EXPECT_EQ(bystander->hits()[0].dvalue, 30) << c.name;
            EXPECT_EQ(f.mission().stats().agentsHits, 1u) << c.name;
        } else {
            EXPECT_EQ(bystander->hitCount(), 0) << c.name;
        }
    }
}

// A long tick ends the step 4 units inside a one-tile wall, where the line
// of fire samples nothing; the next step would start inside the wall and
// never test it.
TEST(GaussGunShotTest, AStepEndingJustInsideAWallStopsInFrontOfIt) {
    std::vector<std::string> ground = openGround(18, 18);
    ground[8][6] = 'X'; // x 1536..1791
    ShotField f(ground);
    RecordingPed *behind = f.ped({1850, 2176, 0});
    auto *item = f.item(f.weapon(Weapon::kWeaponTypeGaussGun,
                                 {.range = 3000, .shotSpeed = 1000, .damageRange = 300}));
    GaussGunShot shot(ShotField::record(item, nullptr, kMuzzle, {2524, 2176, 64}));
    shot.animate(kTick, &f.mission());
    shot.animate(516, &f.mission());

    EXPECT_TRUE(shot.isLifeOver());
    EXPECT_TRUE(shot.isTargetHit());
    EXPECT_LT(shot.currentPt().x, 1536);
    EXPECT_GE(shot.currentPt().x, 1524);
    EXPECT_FALSE(f.effects(SFXObject::kSfxTypeExplosionFlames).empty());
    EXPECT_EQ(behind->hitCount(), 0);
}

TEST(GaussGunShotTest, MovesFromItsSecondTickAndLaysSmokeEvery64Units) {
    ShotField f(openGround(18, 18));
    auto *item = f.item(f.weapon(Weapon::kWeaponTypeGaussGun, kGauss));
    GaussGunShot shot(ShotField::record(item, nullptr, kMuzzle, {1224, 2176, 64}));

    shot.animate(kTick, &f.mission());
    EXPECT_TRUE(shot.hasStarted());
    EXPECT_EQ(shot.currentPt(), kMuzzle);
    shot.animate(kTick, &f.mission());
    EXPECT_EQ(shot.currentPt(), WorldPoint(1024 + 66, 2176, 64));
    EXPECT_EQ(f.effects(SFXObject::kSfxTypeTracePuff).size(), 1u);

    flyUntilOver(shot, &f.mission());
    std::vector<WorldPoint> puffs;
    for (SFXObject *p : f.effects(SFXObject::kSfxTypeTracePuff)) {
        puffs.push_back(WorldPoint(p->position()));
    }
    // A level up from the line, but no higher than the top level.
    EXPECT_EQ(puffs,
              (std::vector<WorldPoint>{{1088, 2176, 128}, {1152, 2176, 128}, {1216, 2176, 128}}));
}

TEST(GaussGunShotTest, TheMissionKeepsAShotUntilItsLifeIsOver) {
    ShotField f(openGround(18, 18));
    auto *item = f.item(f.weapon(Weapon::kWeaponTypeGaussGun, kGauss));
    f.mission().addProjectileShot(std::make_unique<GaussGunShot>(
        ShotField::record(item, nullptr, kMuzzle, {1524, 2176, 64})));
    int ticks = 0;
    while (!f.mission().projectileShots().empty() && ticks < 100) {
        f.mission().tickProjectileShots(kTick);
        ++ticks;
    }
    // One tick to start, eight to cover 500 units at 66 a tick.
    EXPECT_EQ(ticks, 9);
    EXPECT_FALSE(f.effects(SFXObject::kSfxTypeExplosionFlames).empty());
}

// A Gauss gun fired by an agent: the shell flies over the mission's ticks
// and its blast counts one hit for the one shot.
TEST(GaussGunShotTest, FiredThroughTheMissionItsBlastReachesTheTarget) {
    ShotField f(openGround(18, 18));
    RecordingPed *agent = f.ped(kFeet, true);
    RecordingPed *target = f.ped({1824, 2176, 0});
    auto *item = f.item(f.weapon(Weapon::kWeaponTypeGaussGun, kGauss), agent);
    DamageToInflict d = ShotField::record(item, agent, kMuzzle, {1824, 2176, 64});
    item->fire(&f.mission(), d);
    ASSERT_EQ(f.mission().projectileShots().size(), 1u);
    for (int i = 0; i < 100 && !f.mission().projectileShots().empty(); ++i) {
        f.scene().tick(kTick);
    }
    EXPECT_TRUE(f.mission().projectileShots().empty());
    ASSERT_EQ(target->hitCount(), 1);
    EXPECT_EQ(target->hits()[0].dtype, cx_knl::kDmgTypeExplosion);
    EXPECT_EQ(f.mission().stats().agentsShotsFired, 1u);
    EXPECT_EQ(f.mission().stats().agentsHits, 1u);
}

// ---- Flamer ---------------------------------------------------------------

constexpr cx_test::WeaponStats kFlamer{.range = 380, .damagePerShot = 6, .shotSpeed = 1000};

TEST(FlamerShotTest, BurnsEveryPedNearTheTrailOnceButNeverItsShooterOrItsFriends) {
    ShotField f(openGround(18, 18));
    RecordingPed *shooter = f.ped(kFeet, true);
    struct Case {
        const char *name;
        WorldPoint at;
        bool burns;
    };
    const Case cases[] = {
        {"96 to the side", {1300, 2176 + 96, 0}, true},
        {"97 to the side", {1300, 2176 + 97, 0}, false},
        {"96 to the other side", {1400, 2176 - 96, 0}, true},
        {"beside a joint of the trail", {1120, 2176 + 50, 0}, true},
        {"behind the shooter", {900, 2176, 0}, false},
    };
    std::vector<RecordingPed *> peds;
    for (const Case &c : cases) {
        peds.push_back(f.ped(c.at));
    }
    RecordingPed *friendPed = f.ped({1200, 2176 + 50, 0});
    friendPed->setGroupId(shooter->groupId());
    RecordingPed *dead = f.ped({1200, 2176 - 50, 0});
    dead->setHealth(0);
    auto *item = f.item(f.weapon(Weapon::kWeaponTypeFlamer, kFlamer), shooter);
    FlamerShot shot(&f.mission(), ShotField::record(item, shooter, kMuzzle, {3000, 2176, 64}));
    // Any trail runs at least 96 + 11 x 38 units east.
    ASSERT_GE(shot.trailLength(), 96 + 11 * 38);

    flyUntilOver(shot, &f.mission());

    for (size_t i = 0; i < peds.size(); ++i) {
        EXPECT_EQ(peds[i]->hitCount(), cases[i].burns ? 1 : 0) << cases[i].name;
    }
    EXPECT_EQ(shooter->hitCount(), 0);
    EXPECT_EQ(friendPed->hitCount(), 0);
    EXPECT_EQ(dead->hitCount(), 0);
    EXPECT_EQ(peds[0]->hits()[0].dtype, cx_knl::kDmgTypeBurn);
    EXPECT_EQ(peds[0]->hits()[0].dvalue, 6);
    EXPECT_EQ(f.mission().stats().agentsHits, 1u);
}

TEST(FlamerShotTest, TheTrailTakesStepsByRangeAlongItsAim) {
    struct Case {
        const char *name;
        int range;
        WorldPoint aimed;
        size_t points; // the origin, the first segment, then the steps
    };
    const Case cases[] = {
        {"range 75", 75, {3000, 2176, 64}, 4},
        {"range 380", 380, {3000, 2176, 64}, 13},
        {"aimed at its own muzzle", 380, kMuzzle, 13},
    };
    for (const Case &c : cases) {
        ShotField f(openGround(18, 18));
        cx_test::WeaponStats stats = kFlamer;
        stats.range = c.range;
        auto *item = f.item(f.weapon(Weapon::kWeaponTypeFlamer, stats));
        FlamerShot shot(&f.mission(), ShotField::record(item, nullptr, kMuzzle, c.aimed));
        const std::vector<WorldPoint> &trail = shot.trail();
        ASSERT_EQ(trail.size(), c.points) << c.name;
        EXPECT_EQ(trail[1], WorldPoint(1024 + 96, 2176, 64)) << c.name;
        for (size_t i = 2; i < trail.size(); ++i) {
            const int step = trail[i].x - trail[i - 1].x;
            EXPECT_GE(step, 38) << c.name;
            EXPECT_LE(step, 48) << c.name;
            EXPECT_EQ(trail[i].y, 2176) << c.name;
        }
        EXPECT_EQ(shot.currentPt(), kMuzzle) << c.name;
    }
}

// Whatever the step lengths drawn, a one-tile wall stops the trail in
// front of it, even when a step ends a few units inside it.
TEST(FlamerShotTest, AWallCutsTheTrailShort) {
    std::vector<std::string> ground = openGround(18, 18);
    ground[8][5] = 'X'; // x 1280..1535
    ShotField f(ground);
    auto *item = f.item(f.weapon(Weapon::kWeaponTypeFlamer, kFlamer));
    for (unsigned int seed = 1; seed <= 40; ++seed) {
        std::srand(seed);
        FlamerShot shot(&f.mission(), ShotField::record(item, nullptr, kMuzzle, {3000, 2176, 64}));
        ASSERT_GE(shot.trail().size(), 2u) << seed;
        EXPECT_LT(shot.trail().back().x, 1280) << seed;
        EXPECT_GT(shot.trail().back().x, 1200) << seed;
    }
}

TEST(FlamerShotTest, SamplesTheTrailByDistance) {
    FlamerShot shot(nullptr, ShotField::record(nullptr, nullptr, {100, 100, 0}, {100, 100, 0}));
    // Without a weapon or a mission: 96 units, then 14 steps of 38..48.
    ASSERT_EQ(shot.trail().size(), 16u);
    EXPECT_EQ(shot.sampleTrailAt(-5), WorldPoint(100, 100, 0));
    EXPECT_EQ(shot.sampleTrailAt(48), WorldPoint(148, 100, 0));
    EXPECT_EQ(shot.sampleTrailAt(96), WorldPoint(196, 100, 0));
    EXPECT_EQ(shot.sampleTrailAt(1e9), shot.trail().back());
}

} // namespace

} // namespace projectile_shot_test
