/*
 * Tests Weapon records built from the test weapon table and WeaponInstance items, first on their
 * own and then inside a scene mission. The record tests check the properties each type's row sets,
 * how missing or empty keys fall back, and the reload cost. The item tests cover ids and
 * ammunition, the bomb timer and the hit kinds that set it off, shield drain and recharge, and
 * selectability. The scene tests fire items through fire(mission, record), with a DamageToInflict
 * filled the way a ped's shooting code would fill it. They then check ammunition, shot statistics,
 * projectile shots, line-of-fire blockers, the dynamic grid and the ground list.
 */
#include "kernel/world/weapon.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/missions/mission.h"
#include "kernel/peds/ped_instance.h"
#include "kernel/world/air_strike_shot.h"
#include "kernel/world/projectile_shot.h"
#include "kernel/world/weapon_instance.h"
#include "support/log_capture.h"
#include "support/recording_target.h"
#include "support/scene.h"
#include "support/weapon_table.h"

namespace {

using cx_knl::DamageToInflict;
using cx_knl::Weapon;
using cx_knl::WeaponInstance;
using cx_knl::WorldPoint;
using cx_test::buildWeapon;
using cx_test::WeaponKeyValues;

// ---- Catalogue records ----------------------------------------------------

TEST(WeaponRecordTest, FlagsSetShootingAutomaticAndAmmoTypesApart) {
    // Loops over every catalogue type and checks the properties each type's row sets; no record
    // starts out discovered.
    for (int type = Weapon::kFirstWeaponType; type <= Weapon::kLastWeaponType; ++type) {
        SCOPED_TRACE(type);
        std::unique_ptr<Weapon> w = buildWeapon(static_cast<Weapon::WeaponType>(type));
        EXPECT_EQ(w->canShoot(), type <= 8);
        EXPECT_EQ(w->isAutomatic(), type == 4 || type == 5 || type == 7);
        EXPECT_EQ(w->usesAmmo(), type <= 8 || type == 10 || type == 13 || type == 16);
        EXPECT_FALSE(w->isDiscovered());
    }
}

TEST(WeaponRecordTest, ATypeOutsideTheTableGetsNoRow) {
    // Both values fall outside the first-to-last range: the row-based fields read zero while the
    // key-value statistics still load.
    for (int type : {0, 17}) {
        std::unique_ptr<Weapon> w = buildWeapon(static_cast<Weapon::WeaponType>(type));
        EXPECT_EQ(w->flags(), 0);
        EXPECT_EQ(w->damageKind(), 0);
        EXPECT_EQ(w->soundId(), 0);
        EXPECT_EQ(w->pedAnimGroup(), 0);
        EXPECT_EQ(w->missImpactSfx() + w->hitImpactSfx() + w->traceSfx(), 0);
        EXPECT_EQ(w->weight(), 1); // the statistics are still read
    }
}

TEST(WeaponRecordTest, OnlyTheRequiredKeysLeaveEveryOtherStatisticZero) {
    // Every default key is blanked and only these seven get a value, which shows which keys are
    // optional and what the others fall back to.
    const char *required[] = {"name", "icon.small", "icon.big", "cost", "range", "anim", "weight"};
    WeaponKeyValues only;
    for (const auto &[key, value] : cx_test::defaultWeaponKeyValues(1)) {
        only[key] = "";
    }
    for (const char *key : required) {
        only[key] = "7";
    }
    std::unique_ptr<Weapon> w = buildWeapon(Weapon::kWeaponTypeUzi, only);
    // An empty rank reads as -1, the no-candidate value; every other optional statistic reads 0.
    EXPECT_EQ(w->rank(), -1);
    EXPECT_EQ(w->range(), 7);
    EXPECT_EQ(w->weight(), 7);
    EXPECT_EQ(w->groundAnim(), 7);
    EXPECT_EQ(w->ammoCapacity() + w->ammoUnitCost() + w->ammoPerShot() + w->reloadTime() +
                  w->damageRange() + w->shotSpeed() + w->damagePerShot() + w->impactsPerShot() +
                  w->autoFireRate(),
              0);
    EXPECT_EQ(w->explosionDelay(), 0u);
    EXPECT_EQ(w->shotAngleMin() + w->shotAngleMax() + w->shotDepthMin() + w->shotDepthMax(), 0.0);
}

// Cases: with both ends 0 or empty, shotangle 12 fills both; with 0 and 5 given, 12 is ignored;
// with 3 and an empty max the result is 3 and 0.
TEST(WeaponRecordTest, OneSpreadAngleStandsInOnlyWhenNeitherEndIsGiven) {
    struct Case {
        const char *min, *max, *both;
        double wantMin, wantMax;
    };
    const Case cases[] = {
        {"0", "0", "12", 12, 12}, {"", "", "12", 12, 12}, {"0", "5", "12", 0, 5},
        {"3", "", "12", 3, 0},    {"2", "4", "", 2, 4},   {"", "", "", 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.min) + "/" + c.max + "/" + c.both);
        std::unique_ptr<Weapon> w =
            buildWeapon(Weapon::kWeaponTypePistol,
                        {{"shotanglemin", c.min}, {"shotanglemax", c.max}, {"shotangle", c.both}});
        EXPECT_EQ(w->shotAngleMin(), c.wantMin);
        EXPECT_EQ(w->shotAngleMax(), c.wantMax);
    }
}

// A blank required key stops reading at that key: earlier values stay and later ones, defaults
// included, are never set.
TEST(WeaponRecordTest, AMissingRequiredKeyStopsTheReadingAndIsReported) {
    cx_test::LogCapture log;
    // The error goes to stdout as well as to the log, so both are captured.
    testing::internal::CaptureStdout();
    std::unique_ptr<Weapon> w = buildWeapon(Weapon::kWeaponTypeShotgun, {{"range", ""}});
    const std::string out = testing::internal::GetCapturedStdout();

    EXPECT_EQ(w->getName(), "WEAPON_3"); // no language loaded: the key itself
    EXPECT_EQ(w->iconSmall(), 3);
    EXPECT_EQ(w->cost(), 100);
    // Nothing after the missing key is read, not even the defaults.
    EXPECT_EQ(w->range(), 0);
    EXPECT_EQ(w->rank(), 0);
    EXPECT_EQ(w->groundAnim(), 0);
    EXPECT_EQ(w->weight(), 0);
    EXPECT_EQ(w->ammoCapacity(), 10); // read before it
    EXPECT_EQ(w->flags(), 0x088C);    // the row is kept
    // Exact text, ending in a blank line.
    EXPECT_EQ(out, "ERROR: Cannot load weapon 3 : weapon.3.range\n\n");
    EXPECT_NE(log.text().find("Cannot load weapon 3 : weapon.3.range"), std::string::npos);
}

// Cost is (capacity - rounds left) * unit price: (40 - 25) * 3 = 45, and (40 - 0) * 3 = 120.
TEST(WeaponRecordTest, ReloadingCostIsTheMissingAmmunitionAtItsUnitPrice) {
    std::unique_ptr<Weapon> w =
        buildWeapon(Weapon::kWeaponTypeUzi, {{"ammo.nb", "40"}, {"ammo.price", "3"}});
    EXPECT_EQ(w->calculateReloadingCost(40), 0);
    EXPECT_EQ(w->calculateReloadingCost(0), 120);
    EXPECT_EQ(w->calculateReloadingCost(25), 45);
}

// ---- Items without a mission ----------------------------------------------

TEST(WeaponInstanceTest, CreatedItemsAreNumberedAndLoaded) {
    std::unique_ptr<Weapon> uzi = buildWeapon(Weapon::kWeaponTypeUzi, {{"ammo.nb", "30"}});
    std::unique_ptr<WeaponInstance> a = WeaponInstance::createInstance(uzi.get());
    std::unique_ptr<WeaponInstance> b = WeaponInstance::createInstance(uzi.get(), 4);
    // Ids are consecutive; the uint16_t cast makes the check hold across a wrap.
    EXPECT_EQ(static_cast<uint16_t>(a->id() + 1), b->id());
    EXPECT_EQ(a->ammoRemaining(), 30);
    EXPECT_EQ(b->ammoRemaining(), 4);
    EXPECT_EQ(a->health(), 1);
    EXPECT_EQ(a->owner(), nullptr);
    EXPECT_EQ(a->levelRecord(), -1);
    EXPECT_EQ(a->nature(), cx_knl::MapObject::kNatureWeapon);
    EXPECT_EQ(a->getDrawAnimation(), uzi->groundAnim());
    // A null record yields no item.
    EXPECT_EQ(WeaponInstance::createInstance(nullptr), nullptr);
}

TEST(WeaponInstanceTest, OnlyTheBombAndTheFlamerAreSmallBoxes) {
    for (Weapon::WeaponType type :
         {Weapon::kWeaponTypeTimeBomb, Weapon::kWeaponTypeFlamer, Weapon::kWeaponTypePistol}) {
        std::unique_ptr<Weapon> w = buildWeapon(type);
        WeaponInstance item(w.get(), 0, nullptr);
        const bool small = type != Weapon::kWeaponTypePistol;
        // The bomb and the flamer are 32 x 32 x 32; the pistol must differ in at least one size.
        EXPECT_EQ(item.sizeX() == 32 && item.sizeY() == 32 && item.sizeZ() == 32, small) << type;
    }
}

// Delay 3000: three 1000 ms updates reach exactly 3000 and nothing happens; one more millisecond
// is strictly past and sets it off.
TEST(WeaponInstanceTest, AnArmedBombGoesOffOnlyOnceStrictlyPastItsDelay) {
    std::unique_ptr<Weapon> bomb = buildWeapon(
        Weapon::kWeaponTypeTimeBomb, {{"bomb.explosiondelay", "3000"}, {"reloadtime", "1000"}});
    WeaponInstance item(bomb.get(), 0, nullptr);
    // Updates before activate() are not counted toward the delay.
    item.doUpdateState(5000); // unarmed: nothing counts
    EXPECT_EQ(item.bombTimer().elapsed, 0u);
    item.activate();
    for (int i = 0; i < 3; ++i) {
        item.doUpdateState(1000);
    }
    EXPECT_TRUE(item.isActive());
    EXPECT_EQ(item.health(), 1);
    EXPECT_EQ(item.bombTimer().elapsed, 3000u);

    item.doUpdateState(1); // no mission: the blast does nothing, the bomb is spent
    EXPECT_FALSE(item.isActive());
    EXPECT_EQ(item.health(), 0);
    EXPECT_FALSE(item.isOnMap());
    // The spent bomb no longer blocks anything.
    EXPECT_FALSE(item.blockerFlag());
}

// Only bullet, laser and explosion hits set a bomb off; a gun takes no damage from any kind.
TEST(WeaponInstanceTest, ABombIsSetOffByBulletsLasersAndBlastsOnly) {
    std::unique_ptr<Weapon> bomb = buildWeapon(Weapon::kWeaponTypeTimeBomb);
    std::unique_ptr<Weapon> pistol = buildWeapon(Weapon::kWeaponTypePistol);
    struct Case {
        int kind;
        bool explodes;
    };
    const Case cases[] = {{cx_knl::kDmgTypeBullet, true},    {cx_knl::kDmgTypeLaser, true},
                          {cx_knl::kDmgTypeExplosion, true}, {cx_knl::kDmgTypeBurn, false},
                          {cx_knl::kDmgTypePersuade, false}, {cx_knl::kDmgTypeCrush, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kind);
        WeaponInstance item(bomb.get(), 0, nullptr);
        WeaponInstance gun(pistol.get(), 1, nullptr);
        DamageToInflict d;
        d.dtype = c.kind;
        d.dvalue = 5;
        item.handleHit(d);
        gun.handleHit(d);
        EXPECT_EQ(item.health(), c.explodes ? 0 : 1);
        EXPECT_EQ(item.isOnMap(), !c.explodes);
        EXPECT_EQ(gun.health(), 1); // items take no damage
    }
}

// Charge 1, 5 per period, period 100: at 100 ms nothing happens; at 101 the charge drops to 0
// rather than below, and the shield switches off.
TEST(WeaponInstanceTest, AnActiveShieldSpendsItsChargeAndSwitchesOffEmpty) {
    std::unique_ptr<Weapon> shield = buildWeapon(Weapon::kWeaponTypeEnergyShield,
                                                 {{"ammopershot", "5"}, {"auto.fire_rate", "100"}});
    WeaponInstance item(shield.get(), 0, nullptr, 1);
    item.activate();
    item.doUpdateState(100); // equal to the period: not yet
    EXPECT_EQ(item.ammoRemaining(), 1);
    EXPECT_TRUE(item.isActive());
    item.doUpdateState(1);
    EXPECT_EQ(item.ammoRemaining(), 0);
    EXPECT_FALSE(item.isActive());
}

// Recharge adds ammopershot per period strictly past: 100 ms adds nothing, 101 ms total takes 3 to
// 7, a further 101 ms would reach 11 but is capped at 10, and a full shield refuses.
TEST(WeaponInstanceTest, OnlyAnIdlePartlyChargedEnergyShieldRecharges) {
    const WeaponKeyValues keys = {
        {"ammo.nb", "10"}, {"ammopershot", "4"}, {"auto.fire_rate", "100"}};
    std::unique_ptr<Weapon> energy = buildWeapon(Weapon::kWeaponTypeEnergyShield, keys);
    std::unique_ptr<Weapon> clone = buildWeapon(Weapon::kWeaponTypeCloneShield, keys);

    WeaponInstance item(energy.get(), 0, nullptr, 3);
    EXPECT_FALSE(item.rechargeEnergyShield(100));
    EXPECT_TRUE(item.rechargeEnergyShield(1));
    EXPECT_EQ(item.ammoRemaining(), 7);
    EXPECT_TRUE(item.rechargeEnergyShield(101));
    EXPECT_EQ(item.ammoRemaining(), 10); // capped at a full load
    EXPECT_FALSE(item.rechargeEnergyShield(500));

    struct Case {
        const char *name;
        Weapon *weapon;
        int ammo;
        bool active;
    };
    // An empty, switched-on or clone shield refuses, leaving ammunition and rate timer untouched.
    const Case refused[] = {{"empty", energy.get(), 0, false},
                            {"switched on", energy.get(), 3, true},
                            {"clone shield", clone.get(), 3, false}};
    for (const Case &c : refused) {
        SCOPED_TRACE(c.name);
        WeaponInstance other(c.weapon, 0, nullptr, c.ammo);
        if (c.active) {
            other.activate();
        }
        EXPECT_FALSE(other.rechargeEnergyShield(1000));
        EXPECT_EQ(other.ammoRemaining(), c.ammo);
        EXPECT_EQ(other.rateTimer().elapsed, 0u);
    }
}

TEST(WeaponInstanceTest, OnlyTheScannerCannotBeSelected) {
    // The scanner is the only type whose items report not selectable.
    for (int type = Weapon::kFirstWeaponType; type <= Weapon::kLastWeaponType; ++type) {
        std::unique_ptr<Weapon> w = buildWeapon(static_cast<Weapon::WeaponType>(type));
        WeaponInstance item(w.get(), 0, nullptr);
        EXPECT_EQ(item.isSelectable(), type != Weapon::kWeaponTypeScanner) << type;
    }
}

// ---- Items in a mission ---------------------------------------------------

// Open ground, 16 x 16 tiles, with navigation and grids built and no wind.
class WeaponSceneTest : public ::testing::Test {
  protected:
    // Two flat levels of 16 x 16 open tiles; navigation, spatial grids and a zero wind are set up
    // before any test runs.
    WeaponSceneTest()
        : scene_(cx_test::AsciiMap(
              cx_test::AsciiMap::Levels{std::vector<std::string>(16, std::string(16, '.')),
                                        std::vector<std::string>(16, std::string(16, '.'))})) {
        scene_.buildNavigation();
        mission().resetSpatialGrids();
        mission().setWind(0, 0);
    }
    cx_knl::Mission &mission() { return scene_.mission(); }

    // What a ped's shooting code would fill for a use of `item`.
    static DamageToInflict record(WeaponInstance *item, cx_knl::ShootableMapObject *owner,
                                  const WorldPoint &from, const WorldPoint &to) {
        DamageToInflict d;
        d.dtype = item->getWeapon()->damageKind();
        d.range = item->getWeapon()->range();
        d.dvalue = item->getWeapon()->damagePerShot();
        d.originPt = from;
        d.aimedPt = to;
        d.owner = owner;
        d.weapon = item;
        return d;
    }

    cx_test::Scene scene_;
};

// What one use of each kind of weapon does, fired by one of our agents at a
// ped four tiles east.
TEST_F(WeaponSceneTest, AUseIsDispatchedByWeaponType) {
    // The effect each use should have: a direct hit, one of three projectile kinds, a heal, or a
    // blast.
    enum Effect { kHitScan, kGauss, kFlamer, kAirStrike, kHeal, kBlast };
    struct Case {
        Weapon::WeaponType type;
        Effect effect;
        bool countsAsShot;
        int ammoSpent;
    };
    const Case cases[] = {
        {Weapon::kWeaponTypePistol, kHitScan, true, 1},
        {Weapon::kWeaponTypeLaser, kHitScan, true, 1},
        {Weapon::kWeaponTypeGaussGun, kGauss, true, 1},
        {Weapon::kWeaponTypeFlamer, kFlamer, true, 1},
        {Weapon::kWeaponTypeAirStrike, kAirStrike, true, 0},
        {Weapon::kWeaponTypeMediKit, kHeal, false, 1},
        {Weapon::kWeaponTypeTimeBomb, kBlast, false, 1},
    };
    // Agent and target are 1024 apart on x, four tiles of 256.
    cx_test::RecordingPed *agent =
        cx_test::addRecordingPed(scene_, {1024, 2048, 0}, cx_knl::PedInstance::kPedTypeAgent, true);
    cx_test::RecordingPed *target = cx_test::addRecordingPed(scene_, {2048, 2048, 0});
    mission().buildDynamicSpatialGrid();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        // A range of 2000 reaches the target 1024 away.
        cx_knl::Weapon *weapon = scene_.weapon(c.type, {{"range", "2000"}, {"shotspeed", "500"}});
        WeaponInstance *item = scene_.giveWeapon(agent, weapon, 5);
        // Below starting health, so a heal shows up as a change.
        agent->setHealth(3);
        target->clearHits();
        const uint32_t shotsBefore = mission().stats().agentsShotsFired;
        const size_t projectilesBefore = mission().projectileShots().size();
        DamageToInflict d = record(item, agent, {1024, 2048, 64}, {2048, 2048, 64});

        item->fire(&mission(), d);

        EXPECT_EQ(item->ammoRemaining(), 5 - c.ammoSpent);
        // Only gun uses count as shots fired, the air strike among them; the medikit and the bomb
        // do not.
        EXPECT_EQ(mission().stats().agentsShotsFired - shotsBefore, c.countsAsShot ? 1u : 0u);
        const size_t added = mission().projectileShots().size() - projectilesBefore;
        // A size_t compared with a bool: exactly one projectile for the Gauss gun, the flamer and
        // the air strike, none otherwise.
        EXPECT_EQ(added, c.effect == kGauss || c.effect == kFlamer || c.effect == kAirStrike);
        if (added == 1) {
            cx_knl::ProjectileShot *shot = mission().projectileShots().back().get();
            EXPECT_EQ(dynamic_cast<cx_knl::GaussGunShot *>(shot) != nullptr, c.effect == kGauss);
            EXPECT_EQ(dynamic_cast<cx_knl::FlamerShot *>(shot) != nullptr, c.effect == kFlamer);
            EXPECT_EQ(dynamic_cast<cx_knl::AirStrikeShot *>(shot) != nullptr,
                      c.effect == kAirStrike);
        }
        if (c.effect == kHitScan) {
            ASSERT_EQ(target->hitCount(), 1);
            EXPECT_EQ(target->hits()[0].dtype, weapon->damageKind());
        }
        // The medikit restores the agent to full starting health; every other use leaves 3.
        EXPECT_EQ(agent->health(), c.effect == kHeal ? agent->startHealth() : 3);
        EXPECT_EQ(item->health(), c.effect == kBlast ? 0 : 1);
        // Clears the shots so the next case starts from an empty list.
        mission().projectileShots().clear();
    }
}

// A civilian's held pistol and an unowned pistol both fire and spend a round, but neither adds to
// agentsShotsFired.
TEST_F(WeaponSceneTest, OnlyOurAgentsShotsAreCounted) {
    cx_test::RecordingPed *civilian = cx_test::addRecordingPed(scene_, {1024, 1024, 0});
    cx_knl::Weapon *pistol = scene_.weapon(Weapon::kWeaponTypePistol);
    WeaponInstance *held = scene_.giveWeapon(civilian, pistol);
    std::unique_ptr<WeaponInstance> loose = WeaponInstance::createInstance(pistol);
    for (WeaponInstance *item : {held, loose.get()}) {
        DamageToInflict d = record(item, civilian, {1024, 1024, 64}, {3000, 1024, 64});
        item->fire(&mission(), d);
        EXPECT_EQ(item->ammoRemaining(), pistol->ammoCapacity() - 1);
    }
    EXPECT_EQ(mission().stats().agentsShotsFired, 0u);
}

// A medikit with no owner, fired with or without a mission, keeps its 2 charges.
TEST_F(WeaponSceneTest, AMedikitWithNoOneToHealIsNotUsedUp) {
    cx_knl::Weapon *medikit = scene_.weapon(Weapon::kWeaponTypeMediKit);
    std::unique_ptr<WeaponInstance> item = WeaponInstance::createInstance(medikit, 2);
    DamageToInflict d;
    d.weapon = item.get();
    item->fire(&mission(), d);
    item->fire(nullptr, d);
    EXPECT_EQ(item->ammoRemaining(), 2);
    EXPECT_EQ(mission().stats().agentsShotsFired, 0u);
}

// A bomb lies on the line between two points four tiles apart.
TEST_F(WeaponSceneTest, ABombThatWentOffNoLongerBlocksALineOfFire) {
    // The bomb lies at x 1536, between the shot's ends at 1024 and 2048.
    cx_knl::Weapon *bomb = scene_.weapon(Weapon::kWeaponTypeTimeBomb, {{"damagerange", "64"}});
    WeaponInstance *item =
        scene_.addGroundWeapon(bomb, cx_knl::TilePoint(WorldPoint(1536, 1024, 0)));
    auto blocker = [&]() {
        mission().buildDynamicSpatialGrid();
        cx_knl::Mission::BlockerCriteria criteria;
        // Asks for the first blocker on the line within 4000.
        criteria.update = 1;
        criteria.range = 4000;
        cx_knl::ShootableMapObject *hit = nullptr;
        WorldPoint end(2048, 1024, 16);
        double distance = 0;
        mission().checkIfBlockersInShootingLine({1024, 1024, 16}, criteria, &hit, &end, &distance);
        return hit;
    };
    // Before the hit, the bomb itself is what blocks.
    ASSERT_EQ(blocker(), item);

    DamageToInflict bullet;
    bullet.dtype = cx_knl::kDmgTypeBullet;
    item->handleHit(bullet);

    EXPECT_EQ(item->health(), 0);
    EXPECT_EQ(blocker(), nullptr);
    // The spent bomb stays on the ground list even though it no longer blocks.
    EXPECT_EQ(mission().weaponsOnGround(), std::vector<WeaponInstance *>{item});
}

// Three items on one tile: only the one unowned and on the map goes into the dynamic grid.
TEST_F(WeaponSceneTest, TheDynamicGridFilesOnlyUnownedItemsOnTheMap) {
    cx_knl::Weapon *uzi = scene_.weapon(Weapon::kWeaponTypeUzi);
    const cx_knl::TilePoint at(3, 3, 0, 128, 128, 0);
    WeaponInstance *lying = scene_.addGroundWeapon(uzi, at);
    WeaponInstance *owned = scene_.addGroundWeapon(uzi, at);
    WeaponInstance *gone = scene_.addGroundWeapon(uzi, at);
    cx_knl::PedInstance *ped = scene_.addPed(cx_knl::PedInstance::kPedTypeCivilian, {9, 9, 0});
    owned->setOwner(ped);
    gone->setOnMap(false);
    mission().buildDynamicSpatialGrid();
    EXPECT_EQ(mission().getObjectsAtTile(at), std::vector<cx_knl::MapObject *>{lying});
}

// Adding an item already on the ground changes nothing; removing it stops its animation;
// removeGroundWeapon deletes the item and reports whether it was found.
TEST_F(WeaponSceneTest, GroundListTakesAnItemOnceAndHandsItBack) {
    cx_knl::Weapon *uzi = scene_.weapon(Weapon::kWeaponTypeUzi);
    WeaponInstance *item = scene_.addGroundWeapon(uzi, {2, 2, 0});
    cx_eng::AnimationPlayer *player = item->animationPlayer();
    ASSERT_TRUE(player->isPlaying());
    EXPECT_EQ(player->currentAnimation(), uzi->groundAnim());
    item->animate(300);
    const uint8_t frame = player->currentFrame();
    const uint32_t frameTime = player->frameTime();

    // Already listed: no second entry, and the animation is not restarted.
    mission().addWeaponToGround(item); // already there: not restarted
    EXPECT_EQ(mission().weaponsOnGround().size(), 1u);
    EXPECT_EQ(player->currentFrame(), frame);
    EXPECT_EQ(player->frameTime(), frameTime);

    mission().removeWeaponOnGround(item);
    EXPECT_TRUE(mission().weaponsOnGround().empty());
    EXPECT_FALSE(player->isPlaying());
    // No longer listed, so there is nothing to delete.
    EXPECT_FALSE(mission().removeGroundWeapon(item));
    mission().addWeaponToGround(item);
    // The item is deleted here; `item` must not be used afterwards.
    EXPECT_TRUE(mission().removeGroundWeapon(item)); // deleted with it
    EXPECT_FALSE(mission().removeGroundWeapon(nullptr));
}

TEST_F(WeaponSceneTest, SpawnedGroundItemsAreLoadedAndPlaced) {
    cx_knl::Weapon *laser = scene_.weapon(Weapon::kWeaponTypeLaser, {{"ammo.nb", "6"}});
    const cx_knl::TilePoint at(4, 5, 0, 10, 20, 0);
    WeaponInstance *item = mission().spawnGroundWeapon(laser, at);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->position(), at);
    EXPECT_EQ(item->map(), &scene_.map());
    EXPECT_TRUE(item->isOnMap());
    EXPECT_EQ(item->ammoRemaining(), 6);
    EXPECT_EQ(mission().weaponsOnGround(), std::vector<WeaponInstance *>{item});
    // A null record spawns nothing.
    EXPECT_EQ(mission().spawnGroundWeapon(static_cast<Weapon *>(nullptr), at), nullptr);
    // Spawning by type needs a loaded catalogue, which this scene mission lacks.
    EXPECT_EQ(mission().spawnGroundWeapon(Weapon::kWeaponTypeLaser, at), nullptr); // no catalogue
}

} // namespace
