/*
 * Checks how hit-scan shots and explosions turn a damage record into hits on peds, vehicles and
 * time bombs, and into effects in the mission. Each test builds a ShotField, places recording peds
 * and weapons with stated statistics, and fills a DamageToInflict as a shooter would. It then runs
 * inflictDamage, or a single step such as the spread or the gathering of targets, and checks the
 * recorded hits, the mission's agent-hit counter and the effects of each type. Where the code
 * draws random numbers, a RandReplay is created first. The test takes from it the draws it expects
 * the code to make, then checks with drewAsReplayed that the code made exactly those.
 */
#include <cmath>
#include <cstdlib>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/world/explosion.h"
#include "kernel/world/shot.h"
#include "kernel/world/vehicle.h"
#include "shot_fixture.h"
#include "support/rand_replay.h"
#include "support/world_printers.h"
#include "utils/config_file.h"

namespace shot_test {

namespace {

using cx_knl::DamageToInflict;
using cx_knl::Explosion;
using cx_knl::InstantImpactShot;
using cx_knl::SFXObject;
using cx_knl::ShootableMapObject;
using cx_knl::Weapon;
using cx_knl::WorldPoint;
using cx_test::openGround;
using cx_test::RecordingPed;
using cx_test::ShotField;
using cx_test::WeaponStats;

// Turns an effect's position into a WorldPoint so it can be compared with aimed points and
// distances.
WorldPoint placeOf(const SFXObject *e) {
    return WorldPoint(e->position());
}

// ---- Hit-scan shots -------------------------------------------------------

// The shooter stands at x 512 on row y 2048 and fires east at chest height.
const WorldPoint kMuzzle{512, 2048, 64};

TEST(InstantImpactShotTest, SixImpactsOnOnePedMakeOneHitOfSixTimesTheDamage) {
    ShotField f(openGround(16, 16));
    // The shooter is the player's agent, so the shot's hits count in the mission's agentsHits.
    RecordingPed *shooter = f.ped({512, 2048, 0}, true);
    RecordingPed *target = f.ped({1536, 2048, 0});
    // One degree of spread keeps every impact on the ped's 64-unit body.
    Weapon *shotgun = f.weapon(Weapon::kWeaponTypeShotgun,
                               {.damagePerShot = 4, .impacts = 6, .angleMin = 1, .angleMax = 1});
    // The shooter is both the record's owner and the item's holder, and the shot is aimed at the
    // target 1024 units east.
    DamageToInflict d =
        ShotField::record(f.item(shotgun, shooter), shooter, kMuzzle, {1536, 2048, 64});
    cx_test::RandReplay replay(11);

    InstantImpactShot(d).inflictDamage(&f.mission());

    // ASSERT rather than EXPECT, because the next line reads hits()[0].
    ASSERT_EQ(target->hitCount(), 1);
    // The six impacts of 4 merge into one hit: 6 x 4 = 24.
    EXPECT_EQ(target->hits()[0].dvalue, 24);
    EXPECT_EQ(shooter->hitCount(), 0);
    // The counter rises once for the shot, not once per impact.
    EXPECT_EQ(f.mission().stats().agentsHits, 1u);
    // Each impact still leaves its own bullet-hit effect.
    EXPECT_EQ(f.effects(SFXObject::kSfxTypeBulletHit).size(), 6u);
    // Two draws an impact, no more.
    for (int i = 0; i < 12; ++i) {
        // 6 impacts x 2 draws = 12 values taken here; drewAsReplayed below then fails if the shot
        // drew any other number of values.
        replay.next();
    }
    EXPECT_TRUE(replay.drewAsReplayed());
}

// A single impact lands exactly on the aimed point, even with 30 degrees of angle spread and 100
// units of depth spread.
TEST(InstantImpactShotTest, ASingleImpactIsNeverSpreadAndDrawsNothing) {
    ShotField f(openGround(16, 16));
    RecordingPed *shooter = f.ped({512, 2048, 0});
    Weapon *pistol =
        f.weapon(Weapon::kWeaponTypePistol,
                 {.impacts = 1, .angleMin = 30, .angleMax = 30, .depthMin = 100, .depthMax = 100});
    // No ped stands here, so the one bullet-hit effect marks a miss at the aimed point itself.
    const WorldPoint aimed{1536, 1024, 64};
    DamageToInflict d = ShotField::record(f.item(pistol, shooter), shooter, kMuzzle, aimed);
    // No value is taken from this replay, so drewAsReplayed passing means the shot drew nothing.
    cx_test::RandReplay replay(3);

    InstantImpactShot(d).inflictDamage(&f.mission());

    const auto misses = f.effects(SFXObject::kSfxTypeBulletHit);
    ASSERT_EQ(misses.size(), 1u);
    EXPECT_EQ(placeOf(misses[0]), aimed);
    EXPECT_TRUE(replay.drewAsReplayed());
}

// The first shot runs east along row 8 into the block's west face at x 1024, short of the ped at
// 1536. The second shot, aimed from (512, 2048) at (1024, 1024), passes through (768, 1536)
// halfway along, which is where inFront stands.
TEST(InstantImpactShotTest, AnImpactStopsAtTheFirstBlockerOnItsLine) {
    // A solid block fills tile x 4 (1024..1279) of row 8.
    std::vector<std::string> ground = openGround(16, 16);
    ground[8][4] = 'X';
    ShotField f(ground);
    RecordingPed *shooter = f.ped({512, 2048, 0}, true);
    RecordingPed *behindWall = f.ped({1536, 2048, 0});
    RecordingPed *inFront = f.ped({768, 1536, 0});
    Weapon *pistol = f.weapon(Weapon::kWeaponTypePistol, {.damagePerShot = 7, .impacts = 1});
    auto *item = f.item(pistol, shooter);

    InstantImpactShot(ShotField::record(item, shooter, kMuzzle, {1536, 2048, 64}))
        .inflictDamage(&f.mission());
    EXPECT_EQ(behindWall->hitCount(), 0);
    auto effects = f.effects(SFXObject::kSfxTypeBulletHit);
    ASSERT_EQ(effects.size(), 1u);
    // The impact effect is placed just before the block's face, between x 1000 and 1024.
    EXPECT_LT(placeOf(effects[0]).x, 1024);
    EXPECT_GT(placeOf(effects[0]).x, 1000);
    // A shot stopped by the block counts no hit.
    EXPECT_EQ(f.mission().stats().agentsHits, 0u);

    // A ped on the way takes the shot aimed past it.
    InstantImpactShot(ShotField::record(item, shooter, kMuzzle, {1024, 1024, 64}))
        .inflictDamage(&f.mission());
    // inFront takes the shot although the aimed point lies beyond it.
    ASSERT_EQ(inFront->hitCount(), 1);
    EXPECT_EQ(inFront->hits()[0].dvalue, 7);
    EXPECT_EQ(f.mission().stats().agentsHits, 1u);
}

// Each call lacks one of the two things a shot needs: first the mission, then the record's weapon.
// Neither call may hit the ped or create any effect.
TEST(InstantImpactShotTest, NothingHappensWithoutAMissionOrAWeapon) {
    ShotField f(openGround(16, 16));
    RecordingPed *target = f.ped({1536, 2048, 0});
    Weapon *pistol = f.weapon(Weapon::kWeaponTypePistol, {.impacts = 1});
    DamageToInflict d = ShotField::record(f.item(pistol), nullptr, kMuzzle, {1536, 2048, 64});
    InstantImpactShot(d).inflictDamage(nullptr);
    d.weapon = nullptr;
    InstantImpactShot(d).inflictDamage(&f.mission());
    EXPECT_EQ(target->hitCount(), 0);
    EXPECT_TRUE(f.mission().sfxObjects().empty());
}

// The spread of an impact 1024 units east: the first draw turns it across
// the line by up to the spread angle, the second moves it along by up to the
// spread depth. The accuracy comes from the record's owner when it is a
// ped, else from the ped holding the weapon, else it is 0.5.
TEST(InstantImpactShotTest, SpreadFollowsTheShootersAccuracy) {
    // Expected spread: s = 1 - accuracy; angle = 2 + 8s degrees; depth = 10 + 40s. For accuracy
    // 0.5 that gives 6 degrees and 30 units.
    ShotField f(openGround(16, 16));
    RecordingPed *sharp = f.ped({512, 2048, 0});
    sharp->setBaseAccuracy(1.9);
    RecordingPed *poor = f.ped({512, 2304, 0});
    poor->setBaseAccuracy(0.12);
    // A static object, used as a record owner that is not a ped.
    cx_test::RecordingStatic *crate = cx_test::addRecordingStatic(f.scene(), {256, 256, 0});
    Weapon *uzi =
        f.weapon(Weapon::kWeaponTypeUzi,
                 {.impacts = 2, .angleMin = 2, .angleMax = 10, .depthMin = 10, .depthMax = 50});
    // The expected accuracy is whatever getAccuracy leaves in its argument, which starts at the
    // 0.5 default.
    auto accuracyOf = [](RecordingPed *p) {
        double a = 0.5;
        p->getAccuracy(a);
        return a;
    };
    struct Case {
        const char *name;
        ShootableMapObject *owner;
        RecordingPed *holder;
        double accuracy;
    };
    // In the third case the owner ped's accuracy wins over the holder's; in the fourth, the
    // holder's is used because the owner is no ped.
    const Case cases[] = {
        {"no shooter", nullptr, nullptr, 0.5},
        {"a vehicle or static owner and no holder", crate, nullptr, 0.5},
        {"the owner ped", sharp, poor, accuracyOf(sharp)},
        {"the holder when the owner is no ped", crate, poor, accuracyOf(poor)},
    };
    for (const Case &c : cases) {
        // A new item is made for each case so that the holder can differ from case to case.
        DamageToInflict d =
            ShotField::record(f.item(uzi, c.holder), c.owner, kMuzzle, {1536, 2048, 64});
        // A new replay for each case; the two values it yields are the same two the spread step
        // will draw.
        cx_test::RandReplay replay(21);
        const double s = 1.0 - c.accuracy;
        const double angle = (2 + s * 8) * std::numbers::pi / 180.0;
        const double depth = 10 + s * 40;
        // value % 2001 - 1000 ranges over -1000..1000, so after dividing by 1000 each factor lies
        // in -1..1. The first scales the angle, the second the depth.
        const double r1 = (replay.next() % 2001 - 1000) / 1000.0;
        const double r2 = (replay.next() % 2001 - 1000) / 1000.0;
        // The shot runs east, so depth shifts the impact along x. The angle shifts it across in y
        // by 1024 x tan, 1024 being the muzzle-to-impact distance.
        const WorldPoint expected(1536 + static_cast<int>(std::lround(depth * r2)),
                                  2048 + static_cast<int>(std::lround(1024 * std::tan(angle * r1))),
                                  64);

        WorldPoint impact{1536, 2048, 64};
        // The spread step is called on its own; it moves the impact point in place.
        InstantImpactShot(d).diffuseImpact(nullptr, kMuzzle, &impact);
        EXPECT_EQ(impact, expected) << c.name;
    }
}

// ---- Explosions -----------------------------------------------------------

// Centre of tile (8, 8), 8 units up; a solid block fills tile (9, 8).
const WorldPoint kBlast{2176, 2176, 8};

// The block's west face at x 2304 is 128 units east of the blast centre, so it shadows objects
// east of the blast.
std::vector<std::string> groundWithBlockEast() {
    std::vector<std::string> ground = openGround(18, 18);
    ground[8][9] = 'X';
    return ground;
}

// An explosion record has no aimed point. Its weapon and owner are both the item, which may be
// null.
DamageToInflict blastRecord(double range, cx_knl::WeaponInstance *item = nullptr) {
    DamageToInflict d;
    d.dtype = cx_knl::kDmgTypeExplosion;
    d.range = range;
    d.dvalue = 9;
    d.originPt = kBlast;
    d.weapon = item;
    d.owner = item;
    return d;
}

// With radius 700, the ped at 699 is hit and the ped at 700 is not. The ped 500 east is hidden by
// the block. The ped with health 0 stands within reach but takes no hit.
TEST(ExplosionTest, ReachesUnshieldedObjectsStrictlyInsideItsRadius) {
    ShotField f(groundWithBlockEast());
    struct Case {
        const char *name;
        WorldPoint at;
        bool hit;
    };
    const Case cases[] = {
        {"at the centre", kBlast, true},
        {"500 west, in the open", {kBlast.x - 500, kBlast.y, 8}, true},
        {"500 east, behind the block", {kBlast.x + 500, kBlast.y, 8}, false},
        {"699 south", {kBlast.x, kBlast.y + 699, 8}, true},
        {"700 north, on the radius", {kBlast.x, kBlast.y - 700, 8}, false},
    };
    // peds[i] belongs to cases[i].
    std::vector<RecordingPed *> peds;
    for (const Case &c : cases) {
        peds.push_back(f.ped(c.at));
    }
    RecordingPed *dead = f.ped({kBlast.x + 100, kBlast.y + 100, 8});
    dead->setHealth(0);

    Explosion(blastRecord(700)).inflictDamage(&f.mission());

    int offCentre = 0;
    for (size_t i = 0; i < peds.size(); ++i) {
        EXPECT_EQ(peds[i]->hitCount(), cases[i].hit ? 1 : 0) << cases[i].name;
        if (cases[i].hit) {
            EXPECT_EQ(peds[i]->hits()[0].dvalue, 9) << cases[i].name;
            // Two hits are off centre (500 west and 699 south), so the mission should hold 1 + 2 =
            // 3 smokes.
            offCentre += cases[i].at == kBlast ? 0 : 1;
        }
    }
    EXPECT_EQ(dead->hitCount(), 0);
    // One smoke at the centre and one on each object hit away from it.
    EXPECT_EQ(f.effects(SFXObject::kSfxTypeSmoke).size(), 1u + offCentre);
}

// Ring i lies 144 x i from the centre with 4 x 2^i flames.
TEST(ExplosionTest, FlameWavesAddARingEvery144Units) {
    struct Case {
        double range;
        size_t atCentre;
        size_t onRing1;
    };
    // A range of 143 leaves only ring 0 (4 flames). A range of 144 adds ring 1 (8 flames). A range
    // of 287 still stops at ring 1, since ring 2 needs 288.
    const Case cases[] = {{143, 4, 0}, {144, 4, 8}, {287, 4, 8}};
    for (const Case &c : cases) {
        ShotField f(openGround(18, 18));
        Explosion(blastRecord(c.range)).inflictDamage(&f.mission());
        size_t centre = 0;
        size_t ring1 = 0;
        size_t other = 0;
        for (SFXObject *flame : f.effects(SFXObject::kSfxTypeExplosionFire)) {
            const WorldPoint p = placeOf(flame);
            const double r = std::hypot(p.x - kBlast.x, p.y - kBlast.y);
            if (r == 0) {
                // They stay on the ground though the centre rises.
                EXPECT_EQ(p.z, kBlast.z);
                ++centre;
            } else if (r > 140 && r <= 144) {
                ++ring1;
            } else {
                ++other;
            }
        }
        EXPECT_EQ(centre, c.atCentre) << c.range;
        EXPECT_EQ(ring1, c.onRing1) << c.range;
        EXPECT_EQ(other, 0u) << c.range;
        // A blast with no weapon makes fire effects only, never flames.
        EXPECT_TRUE(f.effects(SFXObject::kSfxTypeExplosionFlames).empty());
    }
}

// A Gauss blast counts one hit for the player's agent however many peds it
// reaches, and scatters its own flames; any other blast counts none.
TEST(ExplosionTest, OnlyAGaussBlastCountsAHitAndItCountsOne) {
    struct Case {
        Weapon::WeaponType type;
        uint32_t hits;
    };
    for (const Case &c :
         {Case{Weapon::kWeaponTypeGaussGun, 1}, Case{Weapon::kWeaponTypeTimeBomb, 0}}) {
        ShotField f(openGround(18, 18));
        // The agent stands far from the blast; it only holds the weapon, which makes the blast
        // count for the player.
        RecordingPed *agent = f.ped({256, 256, 0}, true);
        f.ped({kBlast.x + 100, kBlast.y, 8});
        f.ped({kBlast.x - 100, kBlast.y, 8});
        auto *item = f.item(f.weapon(c.type, {.damageRange = 300}), agent);
        cx_test::RandReplay replay(5);

        Explosion(blastRecord(300, item)).inflictDamage(&f.mission());

        // Two peds are reached, yet a Gauss blast adds exactly one hit.
        EXPECT_EQ(f.mission().stats().agentsHits, c.hits) << c.type;
        if (c.type == Weapon::kWeaponTypeGaussGun) {
            // One flame on the spot, then 12 to 14 around it.
            EXPECT_EQ(f.effects(SFXObject::kSfxTypeExplosionFlames).size(),
                      1u + replay.at(2) % 3 + 12);
            EXPECT_TRUE(f.effects(SFXObject::kSfxTypeExplosionFire).empty());
        } else {
            EXPECT_TRUE(f.effects(SFXObject::kSfxTypeExplosionFlames).empty());
            EXPECT_FALSE(f.effects(SFXObject::kSfxTypeExplosionFire).empty());
        }
    }
}

// Neither createExplosion form (centred on an object or on a point) nor inflictDamage may act
// without a mission. This holds even with a ped 10 units from the centre.
TEST(ExplosionTest, WithoutAMissionNothingHappens) {
    ShotField f(openGround(18, 18));
    RecordingPed *near = f.ped({kBlast.x + 10, kBlast.y, 8});
    Explosion::createExplosion(nullptr, near, 500, 10);
    Explosion::createExplosion(nullptr, nullptr, kBlast, 500, 10);
    Explosion(blastRecord(500)).inflictDamage(nullptr);
    EXPECT_EQ(near->hitCount(), 0);
    EXPECT_TRUE(f.mission().sfxObjects().empty());
}

TEST(ExplosionTest, CreateExplosionCentresOnTheSourceEightUnitsUp) {
    ShotField f(openGround(18, 18));
    RecordingPed *source = f.ped({kBlast.x, kBlast.y, 0});
    RecordingPed *near = f.ped({kBlast.x + 50, kBlast.y, 8});
    // The source stands at z 0, so the centre is at z 8, where near stands 50 units east.
    Explosion::createExplosion(&f.mission(), source, 200, 10);
    ASSERT_EQ(near->hitCount(), 1);
    const DamageToInflict &d = near->hits()[0];
    EXPECT_EQ(d.dtype, cx_knl::kDmgTypeExplosion);
    // The last argument of createExplosion becomes the damage value of each hit.
    EXPECT_EQ(d.dvalue, 10);
    EXPECT_EQ(d.owner, source);
    EXPECT_EQ(d.weapon, nullptr);
    EXPECT_EQ(d.aimedPt, WorldPoint());
    // The source is inside its own blast and takes one hit too.
    EXPECT_EQ(source->hitCount(), 1);
}

// Time bombs lying on the ground are caught by a blast and go off in turn;
// the bomb that explodes and a bomb someone carries are not.
TEST(ExplosionTest, CollectsLooseTimeBombsInReach) {
    ShotField f(groundWithBlockEast());
    Weapon *bombType = f.weapon(Weapon::kWeaponTypeTimeBomb, {.damageRange = 400});
    auto ground = [&](const WorldPoint &at) {
        // A loose bomb, handed to the mission's list of weapons on the ground.
        auto *bomb = new cx_knl::WeaponInstance(bombType, 100, &f.scene().map(), 1);
        bomb->setPosition(cx_knl::TilePoint(at));
        f.mission().weaponsOnGround().push_back(bomb);
        return bomb;
    };
    // The bomb at the centre is the one exploding: it is the record's weapon and owner.
    cx_knl::WeaponInstance *exploding = ground(kBlast);
    cx_knl::WeaponInstance *loose = ground({kBlast.x - 300, kBlast.y, 8});
    ground({kBlast.x - 400, kBlast.y, 8}); // at the radius
    // x 2476 lies inside the block's tile (2304..2559).
    ground({kBlast.x + 300, kBlast.y, 8}); // behind the block
    RecordingPed *carrier = f.ped({kBlast.x, kBlast.y + 200, 8});
    ground({kBlast.x, kBlast.y - 200, 8})->setOwner(carrier);

    std::vector<ShootableMapObject *> reached;
    Explosion(blastRecord(400, exploding))
        .getAllShootablesWithinRange(&f.mission(), kBlast, reached);
    // The exploding bomb, the bomb at exactly 400 and the bomb in the block are left out, as is
    // the carried bomb. The ped carrying it is reached, and comes before the loose bomb.
    EXPECT_EQ(reached, (std::vector<ShootableMapObject *>{carrier, loose}));
}

// A bomb going off sets off the next one in its reach, whose blast reaches
// further; neither goes off twice, and neither blocks a line afterwards.
TEST(ExplosionTest, ABlastSetsOffTheTimeBombsItReaches) {
    ShotField f(openGround(18, 18));
    cx_knl::Weapon *bombType =
        f.weapon(Weapon::kWeaponTypeTimeBomb, {.damagePerShot = 12, .damageRange = 400});
    auto ground = [&](const WorldPoint &at) {
        auto *bomb = new cx_knl::WeaponInstance(bombType, 100, &f.scene().map(), 1);
        bomb->setPosition(cx_knl::TilePoint(at));
        f.mission().weaponsOnGround().push_back(bomb);
        return bomb;
    };
    cx_knl::WeaponInstance *first = ground({kBlast.x, kBlast.y, 0});
    cx_knl::WeaponInstance *second = ground({kBlast.x + 300, kBlast.y, 0});
    // far stands 600 from the first bomb, beyond its 400 reach, but only 300 from the second bomb.
    RecordingPed *far = f.ped({kBlast.x + 600, kBlast.y, 0});
    // near stands 100 from the first bomb and exactly 400 from the second, on that radius, so only
    // the first blast reaches it.
    RecordingPed *near = f.ped({kBlast.x - 100, kBlast.y, 0});

    DamageToInflict none;
    // Firing the bomb with an empty record sets it off.
    first->fire(&f.mission(), none);

    EXPECT_EQ(near->hitCount(), 1);
    ASSERT_EQ(far->hitCount(), 1);
    EXPECT_EQ(far->hits()[0].weapon, second);
    // far's hit carries the second bomb and its damage per shot of 12.
    EXPECT_EQ(far->hits()[0].dvalue, 12);
    for (cx_knl::WeaponInstance *bomb : {first, second}) {
        EXPECT_EQ(bomb->health(), 0);
        EXPECT_FALSE(bomb->isOnMap());
        EXPECT_FALSE(bomb->blockerFlag());
    }
}

// The car and the walker both stand 200 from the centre. The driver stands on the car's spot but,
// once inside the car, is not listed.
TEST(ExplosionTest, ReachesAVehicleButNotThePedInsideIt) {
    ShotField f(openGround(18, 18));
    cx_knl::GenericCar *car =
        f.scene().addCar(cx_knl::TilePoint(WorldPoint(kBlast.x + 200, kBlast.y, 0)));
    ASSERT_NE(car, nullptr);
    ASSERT_GT(car->health(), 0);
    RecordingPed *driver = f.ped({kBlast.x + 200, kBlast.y, 0});
    driver->putInVehicle(car);
    RecordingPed *walker = f.ped({kBlast.x - 200, kBlast.y, 0});

    std::vector<ShootableMapObject *> reached;
    Explosion(blastRecord(400)).getAllShootablesWithinRange(&f.mission(), kBlast, reached);
    EXPECT_EQ(reached, (std::vector<ShootableMapObject *>{walker, car}));
}

// Flame waves double their flames with every ring, so the radius the
// shipped weapons give must keep them few.
TEST(ExplosionTest, ShippedBlastRadiiKeepTheFlameWavesSmall) {
    // Missing keys read as 0. At 768 the waves reach ring 5 (at 720 units), with 4 x (1 + 2 + 4 +
    // 8 + 16 + 32) = 252 flames in all.
    ConfigFile file(std::string(CORVEXA_SOURCE_DIR) + "/data/ref/weapons.dat");
    for (int type = Weapon::kFirstWeaponType; type <= Weapon::kLastWeaponType; ++type) {
        const std::string key = "weapon." + std::to_string(type) + ".damagerange";
        EXPECT_LE(file.valueAs<int>(key, 0), 768) << key;
    }
}

} // namespace

} // namespace shot_test
