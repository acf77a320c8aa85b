/*
 * Tests how a ped takes damage, dies, falls into the void, aims and selects weapons, each test
 * building a small Scene from ASCII levels and driving PedInstance calls directly. Damage rules
 * are checked in tables: chest mod versions scale or block kinds of hit, an energy shield in hand
 * absorbs some kinds, and the kind of a killing hit decides whether weapons drop. Tests that
 * depend on chance pair a seeded RandReplay with the call and recompute the expected result from
 * the same draws, then check drewAsReplayed. EventRecorder catches armed and died events while it
 * is in scope.
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/missions/mod.h"
#include "kernel/peds/ped_events.h"
#include "kernel/peds/ped_instance.h"
#include "kernel/peds/walk_actions.h"
#include "kernel/world/weapon_instance.h"
#include "support/ascii_map.h"
#include "support/combat_watch.h"
#include "support/log_capture.h"
#include "support/rand_replay.h"
#include "support/scene.h"
#include "support/synthetic_animations.h"
#include "support/weapon_table.h"
#include "utils/event_manager.h"

namespace ped_combat_test {

namespace {

using cx_knl::DamageToInflict;
using cx_knl::Mod;
using cx_knl::PedInstance;
using cx_knl::TilePoint;
using cx_knl::Weapon;
using cx_knl::WeaponInstance;
using cx_knl::WorldPoint;
using cx_test::AsciiMap;
using cx_test::Invulnerable;
using cx_test::RandReplay;
using cx_test::Scene;

constexpr int kBullet = cx_knl::kDmgTypeBullet;
constexpr int kLaser = cx_knl::kDmgTypeLaser;
constexpr int kFire = cx_knl::kDmgTypeBurn;
constexpr int kExplosion = cx_knl::kDmgTypeExplosion;
constexpr int kCrush = cx_knl::kDmgTypeCrush;
constexpr int kPersuade = cx_knl::kDmgTypePersuade;

// Builds a hit of the given kind and value; owner and weapon default to null, so a call such as
// hit(kFire, 1) has no source and no item.
DamageToInflict hit(int kind, int value, cx_knl::ShootableMapObject *owner = nullptr,
                    WeaponInstance *item = nullptr) {
    DamageToInflict d;
    d.dtype = kind;
    d.dvalue = value;
    d.owner = owner;
    d.weapon = item;
    return d;
}

// Records every gun selection event as (ped, selected) and every agent death, in arrival order;
// tests compare the vectors whole, so both order and count matter.
struct EventRecorder {
    std::vector<std::pair<PedInstance *, bool>> armed;
    std::vector<PedInstance *> died;
    void onArmed(cx_knl::ShootingWeaponSelectedEvent *e) {
        armed.emplace_back(e->ped, e->selected);
    }
    void onDied(cx_knl::AgentDiedEvent *e) { died.push_back(e->ped); }

    // Subscribes both handlers when built and removes them in the destructor, so an instance
    // records only while it lives and must be created before the calls whose events it should
    // catch.
    EventRecorder()
        : armedHandle_(EventManager::listen(this, &EventRecorder::onArmed)),
          diedHandle_(EventManager::listen(this, &EventRecorder::onDied)) {}
    ~EventRecorder() {
        EventManager::remove_callback(armedHandle_);
        EventManager::remove_callback(diedHandle_);
    }

  private:
    // Handles returned by listen, kept only to unregister in the destructor.
    ListenerHandle armedHandle_;
    ListenerHandle diedHandle_;
};

// A floor of 8 x 8 cells under the peds' level; a civilian in the middle
// with full health 16 and a chest mod of any version on demand.
class PedCombatTest : public testing::Test {
  protected:
    PedCombatTest()
        : scene_(AsciiMap(AsciiMap::Levels{std::vector<std::string>(8, "########"),
                                           std::vector<std::string>(8, "........")})) {
        ped_ = scene_.addPed(PedInstance::kPedTypeCivilian, TilePoint(3, 3, 1, 128, 128, 0));
        // Chest version v + 1 is stored at chests_[v] with EModVersion v, so wearChest's version 1
        // picks EModVersion 0.
        for (int v = 0; v < 3; ++v) {
            chests_[static_cast<size_t>(v)] = std::make_unique<Mod>(
                "chest", Mod::kModTypeChest, static_cast<Mod::EModVersion>(v), 0, "", 0, 0);
        }
    }

    // Version 1..3, or 0 for none.
    void wearChest(PedInstance *ped, int version) {
        // Clearing first leaves at most one chest worn, so switching versions between table rows
        // does not stack mods.
        ped->clearSlot(Mod::kModTypeChest);
        if (version > 0) {
            ped->addMod(chests_[static_cast<size_t>(version - 1)].get());
        }
    }

    Scene scene_;
    PedInstance *ped_ = nullptr;
    // Held by the fixture, so the pointers handed to addMod stay valid for the whole test.
    std::array<std::unique_ptr<Mod>, 3> chests_;
};

// Each row resets health to 16 and checks both the death flag and the clamped health: a damage of
// 16 gives 16 - 16 = 0 < 1, so takeDamage must return true and health reads 0; a damage of 30
// gives -14, clamped to 0.
TEST_F(PedCombatTest, DamageOfEveryKindButBulletsByChestVersion) {
    struct Case {
        const char *name;
        int kind;
        int value;
        std::array<int, 4> damage; // no chest, versions 1, 2, 3
    };
    const Case cases[] = {
        // The lightest chest turns these into lethal hits; kept so.
        {"explosion", kExplosion, 3, {3, 16, 8, 4}},
        {"explosion above the start health", kExplosion, 30, {30, 30, 8, 4}},
        {"laser", kLaser, 3, {3, 16, 8, 4}},
        {"crushing", kCrush, 3, {3, 16, 8, 4}},
        {"fire kills the unarmoured whatever its value", kFire, 1, {16, 8, 4, 2}},
        {"persuasion ignores armour", kPersuade, 5, {5, 5, 5, 5}},
    };
    for (const Case &c : cases) {
        for (int version = 0; version <= 3; ++version) {
            SCOPED_TRACE(testing::Message() << c.name << ", chest version " << version);
            wearChest(ped_, version);
            // Health is reset because every row reuses the same ped.
            ped_->setHealth(16);
            DamageToInflict d = hit(c.kind, c.value);
            const int expected = c.damage[static_cast<size_t>(version)];
            EXPECT_EQ(ped_->takeDamage(d), 16 - expected < 1);
            EXPECT_EQ(ped_->health(), std::max(16 - expected, 0));
        }
    }
}

// For each of 24 seeds the expected loss is recomputed from the draws: with a chest, odds = 2 *
// version, and a bullet gets through when a draw modulo odds is 0. Whole pistol bullets get one
// draw each, anything else one draw for the full value. With version 1 and 6 points, draws 0, 3, 2
// give 2 + 0 + 2 = 4 lost.
TEST_F(PedCombatTest, BulletsPassAChestByDraws) {
    // The pistol's damage per shot is 2, so a hit of 6 is three bullets.
    WeaponInstance *pistol = scene_.arm(ped_, {Weapon::kWeaponTypePistol})[0];
    ASSERT_EQ(pistol->getWeapon()->damagePerShot(), 2);
    struct Case {
        const char *name;
        int version;
        WeaponInstance *item;
        int value;
    };
    const Case cases[] = {
        {"no chest: no draw", 0, pistol, 6},
        {"version 1: one draw a bullet", 1, pistol, 6},
        {"version 2", 2, pistol, 6},
        {"version 3", 3, pistol, 6},
        {"not whole bullets: one draw for all", 1, pistol, 5},
        {"fewer than one bullet: one draw", 2, pistol, 1},
        {"no item: one draw for all", 1, nullptr, 6},
    };
    std::vector<int> seenV1;
    for (const Case &c : cases) {
        for (unsigned int seed = 1; seed <= 24; ++seed) {
            SCOPED_TRACE(testing::Message() << c.name << ", seed " << seed);
            wearChest(ped_, c.version);
            ped_->setHealth(16);
            RandReplay replay(seed, 16);
            int expected = c.value;
            if (c.version != 0) {
                const int odds = 2 * c.version;
                // Odd values (5 is two and a half bullets), values below 2 and hits with no item
                // take the single draw: version 2 with value 1 loses 1 only when the draw is a
                // multiple of 4.
                if (c.item != nullptr && c.value >= 2 && c.value % 2 == 0) {
                    expected = 0;
                    for (int n = 0; n < c.value / 2; ++n) {
                        expected += replay.next() % odds == 0 ? 2 : 0;
                    }
                } else {
                    expected = replay.next() % odds == 0 ? c.value : 0;
                }
            }
            DamageToInflict d = hit(kBullet, c.value, nullptr, c.item);
            ped_->takeDamage(d);
            EXPECT_EQ(ped_->health(), 16 - expected);
            EXPECT_TRUE(replay.drewAsReplayed());
            // Only the version-1, six-point pistol rows feed seenV1, so the closing checks look at
            // one case across all 24 seeds.
            if (c.version == 1 && c.value == 6 && c.item != nullptr) {
                seenV1.push_back(expected);
            }
        }
    }
    // Both ways out show up over the seeds, so the draws decide something.
    EXPECT_NE(std::count(seenV1.begin(), seenV1.end(), 0), static_cast<long>(seenV1.size()));
    EXPECT_NE(std::count(seenV1.begin(), seenV1.end(), 6), static_cast<long>(seenV1.size()));
}

// Each shield state meets bullets and lasers of 3 points; no chest is worn, so an unabsorbed hit
// leaves 16 - 3 = 13, an absorbed one 16, and takeDamage reports no death either way.
TEST_F(PedCombatTest, OnlyASelectedSwitchedOnChargedShieldStopsBulletsAndLasers) {
    enum Shield { kHeld, kOn, kSwitchedOff, kRanEmpty };
    struct Case {
        const char *name;
        Shield shield;
        bool absorbs;
    };
    const Case cases[] = {
        {"held but not in hand", kHeld, false},
        {"in hand and on", kOn, true},
        {"in hand, switched off", kSwitchedOff, false},
        {"in hand, still on but drained", kRanEmpty, false},
    };
    WeaponInstance *shield = scene_.arm(ped_, {Weapon::kWeaponTypeEnergyShield})[0];
    for (const Case &c : cases) {
        for (int kind : {kBullet, kLaser}) {
            SCOPED_TRACE(testing::Message() << c.name << ", kind " << kind);
            // Each row starts with the shield deselected and refilled to ammoCapacity, so an
            // earlier row's drain or switching does not carry over.
            ped_->deselectWeapon();
            shield->setAmmoRemaining(shield->getWeapon()->ammoCapacity());
            if (c.shield != kHeld) {
                ped_->selectWeapon(shield);
                ASSERT_TRUE(ped_->isWeaponSelected(shield));
                shield->activate();
            }
            if (c.shield == kSwitchedOff) {
                shield->deactivate();
            }
            if (c.shield == kRanEmpty) {
                // Calls consumeAmmoForEnergyShield with 1000 until it returns true, at most 1000
                // times, then requires the charge to be exactly 0 while the shield is still
                // activated and in hand.
                for (int n = 0; n < 1000 && !shield->consumeAmmoForEnergyShield(1000); ++n) {
                }
                ASSERT_EQ(shield->ammoRemaining(), 0);
            }
            // The ped-level query must agree with the same flag that decides the health result
            // below.
            EXPECT_EQ(ped_->isEnergyShieldActivated(), c.absorbs);
            ped_->setHealth(16);
            DamageToInflict d = hit(kind, 3);
            EXPECT_FALSE(ped_->takeDamage(d));
            EXPECT_EQ(ped_->health(), c.absorbs ? 16 : 13);
        }
    }
    // Explosions and fire go through a shield that is on.
    ped_->deselectWeapon();
    shield->setAmmoRemaining(shield->getWeapon()->ammoCapacity());
    ped_->selectWeapon(shield);
    shield->activate();
    ped_->setHealth(16);
    DamageToInflict blast = hit(kExplosion, 3);
    // 13 after a 3-point blast shows the switched-on shield let the explosion through in full.
    ped_->takeDamage(blast);
    EXPECT_EQ(ped_->health(), 13);
}

// With the shield active, handleHit leaves no current action and full health; once deactivated,
// the same bullet starts an action of type kActTypeHit.
TEST_F(PedCombatTest, AHitOnAShieldThatIsOffGetsAReaction) {
    WeaponInstance *shield = scene_.arm(ped_, {Weapon::kWeaponTypeEnergyShield})[0];
    ped_->selectWeapon(shield);
    shield->activate();
    DamageToInflict bullet = hit(kBullet, 3);
    ped_->handleHit(bullet);
    EXPECT_EQ(ped_->currentAction(), nullptr) << "absorbed: no reaction";
    EXPECT_EQ(ped_->health(), 16);

    shield->deactivate();
    ped_->handleHit(bullet);
    ASSERT_NE(ped_->currentAction(), nullptr);
    EXPECT_EQ(ped_->currentAction()->type(), cx_knl::Action::kActTypeHit);
}

// A fire hit through handleHit switches the shield off, which the next bullet confirms by taking 3
// of the reset 16 health.
TEST_F(PedCombatTest, AFireHitStopsTheShield) {
    WeaponInstance *shield = scene_.arm(ped_, {Weapon::kWeaponTypeEnergyShield})[0];
    ped_->selectWeapon(shield);
    // The shield's own action switches it on.
    scene_.tick(10);
    // Stops the test if ten ticks were not enough for the shield to come on.
    ASSERT_TRUE(ped_->isEnergyShieldActivated());
    DamageToInflict fire = hit(kFire, 1);
    ped_->handleHit(fire);
    EXPECT_FALSE(ped_->isEnergyShieldActivated());
    ped_->setHealth(16);
    DamageToInflict bullet = hit(kBullet, 3);
    ped_->takeDamage(bullet);
    EXPECT_EQ(ped_->health(), 13);
}

// Under the Invulnerable guard every kind but persuasion is refused even at 100 points, and 16 - 4
// = 12 shows persuasion still lands in full.
TEST_F(PedCombatTest, AnInvulnerableAgentTakesOnlyPersuasion) {
    PedInstance *agent = scene_.addPed(PedInstance::kPedTypeAgent, TilePoint(1, 1, 1), true);
    Invulnerable on;
    for (int kind : {kBullet, kLaser, kFire, kExplosion, kCrush}) {
        DamageToInflict d = hit(kind, 100);
        EXPECT_FALSE(agent->takeDamage(d)) << kind;
        EXPECT_EQ(agent->health(), 16) << kind;
    }
    DamageToInflict persuasion = hit(kPersuade, 4);
    agent->takeDamage(persuasion);
    EXPECT_EQ(agent->health(), 12);
}

// Each row kills a fresh civilian holding a pistol and a medikit with a 20-point hit, health
// already 0. When drops are expected, the spots are predicted from two draws per item, x = draw %
// 256 and y = draw % 256 on tile (5, 2, 1); each item must then have no owner, be on the map at
// its spot and join weaponsOnGround. Otherwise the ped keeps both items and the ground list does
// not grow.
TEST_F(PedCombatTest, DeathDropsOrKeepsTheWeaponsByKind) {
    struct Case {
        const char *name;
        int kind;
        int chest;
        bool ownBlast;
        bool fromAirStrike;
        bool drops;
        bool staysOnMap;
    };
    const Case cases[] = {
        {"shot", kBullet, 0, false, false, true, true},
        {"crushed", kCrush, 0, false, false, true, true},
        {"burnt, no armour", kFire, 0, false, false, false, true},
        {"blown up, no armour", kExplosion, 0, false, false, false, true},
        {"blown up, version-1 chest", kExplosion, 1, false, false, false, true},
        {"burnt, version-2 chest", kFire, 2, false, false, true, true},
        {"blown up by itself, version-3 chest", kExplosion, 3, true, false, false, true},
        {"air strike", kExplosion, 0, false, true, true, true},
        {"vaporised", kLaser, 0, false, false, false, false},
    };
    // The seed rises by one per row, so each case rolls its own drop spots.
    unsigned int seed = 7;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PedInstance *victim =
            scene_.addPed(PedInstance::kPedTypeCivilian, TilePoint(5, 2, 1, 30, 40, 0));
        wearChest(victim, c.chest);
        const std::vector<WeaponInstance *> items =
            scene_.arm(victim, {Weapon::kWeaponTypePistol, Weapon::kWeaponTypeMediKit});
        // Registered so that every row can check that death removes the victim from armedPeds.
        scene_.mission().addArmedPed(victim);
        const size_t groundBefore = scene_.mission().weaponsOnGround().size();

        RandReplay replay(seed++, 16);
        std::vector<TilePoint> expectedSpots;
        if (c.drops) {
            for (size_t i = 0; i < items.size(); ++i) {
                const int x = replay.next() % 256;
                const int y = replay.next() % 256;
                expectedSpots.emplace_back(5, 2, 1, x, y, 0);
            }
        }
        // ownBlast makes the victim the owner of its own hit; fromAirStrike is set afterwards
        // since hit() takes no such argument.
        DamageToInflict d = hit(c.kind, 20, c.ownBlast ? victim : nullptr);
        d.fromAirStrike = c.fromAirStrike ? 1 : 0;
        victim->setHealth(0);
        victim->handleDeath(d);
        EXPECT_TRUE(replay.drewAsReplayed());

        // Only the laser row expects the body to leave the map.
        EXPECT_EQ(victim->isOnMap(), c.staysOnMap);
        const std::vector<PedInstance *> &armed = scene_.mission().armedPeds();
        EXPECT_EQ(std::count(armed.begin(), armed.end(), victim), 0);
        if (c.drops) {
            EXPECT_EQ(victim->numWeapons(), 0u);
            EXPECT_EQ(scene_.mission().weaponsOnGround().size(), groundBefore + items.size());
            for (size_t i = 0; i < items.size(); ++i) {
                EXPECT_EQ(items[i]->owner(), nullptr);
                EXPECT_TRUE(items[i]->isOnMap());
                EXPECT_EQ(items[i]->position(), expectedSpots[i]) << "item " << i;
            }
        } else {
            EXPECT_EQ(victim->numWeapons(), items.size());
            EXPECT_EQ(scene_.mission().weaponsOnGround().size(), groundBefore);
            for (WeaponInstance *item : items) {
                EXPECT_EQ(item->owner(), victim);
            }
        }
    }
}

// The kind 64 is used as one the death handling has no case for: the log must name it, and the ped
// must still leave armedPeds.
TEST_F(PedCombatTest, AnUnknownKindIsLoggedAndThePedStillDies) {
    cx_test::LogCapture log;
    scene_.mission().addArmedPed(ped_);
    ped_->setHealth(0);
    ped_->handleDeath(hit(64, 5));
    EXPECT_NE(log.text().find("Unhandled damage type: 64"), std::string::npos) << log.text();
    EXPECT_TRUE(scene_.mission().armedPeds().empty());
}

// A civilian's death and an invulnerable agent's handleDeath both leave events.died empty; only
// once the agent's health is 0 does its death add exactly one entry.
TEST_F(PedCombatTest, OnlyOurAgentsDeathsAreAnnounced) {
    EventRecorder events;
    PedInstance *agent = scene_.addPed(PedInstance::kPedTypeAgent, TilePoint(1, 1, 1), true);
    ped_->setHealth(0);
    ped_->handleDeath(hit(kBullet, 20));
    EXPECT_TRUE(events.died.empty());
    {
        Invulnerable on;
        agent->handleDeath(hit(kBullet, 20));
        EXPECT_TRUE(events.died.empty()) << "an invulnerable agent does not die";
    }
    agent->setHealth(0);
    // A laser vaporises an agent too, who still dies as one of ours.
    agent->handleDeath(hit(kLaser, 20));
    EXPECT_FALSE(agent->isOnMap());
    EXPECT_EQ(events.died, std::vector<PedInstance *>{agent});
}

// The persuader link is set from both sides by hand; death must clear the follower's pointer and
// empty the agent's set.
TEST_F(PedCombatTest, ADeadFollowerLeavesItsPersuader) {
    PedInstance *agent = scene_.addPed(PedInstance::kPedTypeAgent, TilePoint(1, 1, 1), true);
    ped_->setPersuader(agent);
    agent->persuadedPeds().insert(ped_);
    ped_->setHealth(0);
    ped_->handleDeath(hit(kBullet, 20));
    EXPECT_EQ(ped_->persuader(), nullptr);
    EXPECT_TRUE(agent->persuadedPeds().empty());
}

// Each chest version gets a fresh agent with a pistol; srand(seed) before each of eight runs gives
// commitSuicide a different sequence, and health must reach 0 or below every time. The agent is
// revived to 16 between runs, and pistol ownership is read after the last run.
TEST_F(PedCombatTest, ASuicideKillsWhateverTheChest) {
    for (int version = 0; version <= 3; ++version) {
        SCOPED_TRACE(testing::Message() << "chest version " << version);
        PedInstance *agent = scene_.addPed(PedInstance::kPedTypeAgent, TilePoint(1, 6, 1), true);
        wearChest(agent, version);
        WeaponInstance *pistol = scene_.arm(agent, {Weapon::kWeaponTypePistol})[0];
        for (unsigned int seed = 1; seed <= 8; ++seed) {
            srand(seed);
            agent->setHealth(16);
            agent->commitSuicide();
            EXPECT_LE(agent->health(), 0) << "seed " << seed;
        }
        // A blast of its own burns the body with its weapons; a bullet drops them.
        EXPECT_EQ(pistol->owner() == agent, version >= 2);
    }
}

// With a version-3 chest and the guard on, commitSuicide leaves health at the 16 it started with.
TEST_F(PedCombatTest, AnInvulnerableAgentSurvivesItsSuicide) {
    PedInstance *agent = scene_.addPed(PedInstance::kPedTypeAgent, TilePoint(1, 6, 1), true);
    wearChest(agent, 3);
    Invulnerable on;
    agent->commitSuicide();
    EXPECT_EQ(agent->health(), 16);
}

// Under the guard startVoidFall returns false and handleVoidFall changes neither health nor map
// presence. The civilian's startVoidFall also returns false but drops health to 0 at once;
// handleVoidFall then takes it off the map and out of armedPeds.
TEST_F(PedCombatTest, VoidFall) {
    PedInstance *agent = scene_.addPed(PedInstance::kPedTypeAgent, TilePoint(1, 1, 1), true);
    {
        Invulnerable on;
        EXPECT_FALSE(agent->startVoidFall());
        agent->handleVoidFall();
        EXPECT_EQ(agent->health(), 16);
        EXPECT_TRUE(agent->isOnMap());
    }
    scene_.mission().addArmedPed(ped_);
    // Without a sink animation there is nothing to show: no fall to wait for.
    EXPECT_FALSE(ped_->startVoidFall());
    EXPECT_EQ(ped_->health(), 0);
    ped_->handleVoidFall();
    EXPECT_FALSE(ped_->isOnMap());
    EXPECT_TRUE(scene_.mission().armedPeds().empty());
}

// Beyond the range the horizontal offset is scaled by range over horizontal distance: (3000, 4000)
// has length 5000, and 1000 / 5000 of it is (600, 800). For (-3000, 0) at z 0 the factor is 1 / 3,
// so z moves by -128 / 3 = -42.67, kept as -42, giving 86.
TEST_F(PedCombatTest, TheAimIsPulledOntoTheRangeBeforeTheSpread) {
    // The ped stands at world (896, 896, 128).
    const WorldPoint s = ped_->worldPosition();
    ASSERT_EQ(s, WorldPoint(896, 896, 128));
    Weapon *exact = scene_.weapon(Weapon::kWeaponTypePistol, {{"range", "1000"}});
    Weapon *spread = scene_.weapon(Weapon::kWeaponTypePistol, {{"range", "1000"},
                                                               {"shotanglemin", "2"},
                                                               {"shotanglemax", "10"},
                                                               {"shotdepthmin", "16"},
                                                               {"shotdepthmax", "64"}});
    struct Case {
        const char *name;
        Weapon *weapon;
        WorldPoint aimed;
        WorldPoint pulled; // before any spread
    };
    const Case cases[] = {
        {"beyond the range", exact, {896 + 3000, 896 + 4000, 128}, {896 + 600, 896 + 800, 128}},
        {"beyond the range, lower", exact, {896 - 3000, 896, 0}, {896 - 1000, 896, 128 - 42}},
        {"within the range", exact, {896 + 300, 896 - 400, 0}, {896 + 300, 896 - 400, 0}},
        {"on the ped", spread, s, s},
        // Higher than the head of a ped standing on the top floor.
        {"above the map: left alone", spread, {5000, 5000, 385}, {5000, 5000, 385}},
        {"spread beyond the range",
         spread,
         {896 + 3000, 896 + 4000, 128},
         {896 + 600, 896 + 800, 128}},
        {"spread within the range", spread, {896 + 30, 896 + 40, 128}, {896 + 30, 896 + 40, 128}},
    };
    double accuracy = 0.0;
    ped_->getAccuracy(accuracy);
    // i grows from 0 toward 1 as accuracy falls, widening the spread below.
    const double i = 1.0 - accuracy;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RandReplay replay(11, 8);
        WorldPoint expected = c.pulled;
        const double dx = c.pulled.x - s.x;
        const double dy = c.pulled.y - s.y;
        const double length = std::sqrt(dx * dx + dy * dy);
        // Spread is predicted only for the spread weapon, a pulled point off the ped (length > 0)
        // and an aimed height of at most 384; for the 385 row no draw is predicted and the point
        // must come back unchanged.
        const bool spreads = c.weapon == spread && length > 0 && c.aimed.z <= 384;
        if (spreads) {
            // The cone half-angle runs from 2 degrees at i = 0 to 10 at i = 1, the depth from 16
            // to 64; i = 0.5 gives 6 degrees and 40. Each draw maps to u = (draw % 2001 - 1000) /
            // 1000 in [-1, 1]: t shifts the shot sideways along (-dy, dx), k moves it along the
            // aim line.
            const double angle = (2 + i * 8) * M_PI / 180.0;
            const double depth = 16 + i * 48;
            const double t = std::tan(angle * (replay.next() % 2001 - 1000) / 1000.0);
            const double k = depth * (replay.next() % 2001 - 1000) / 1000.0;
            expected.x += static_cast<int>(std::lround(-t * dy + dx / length * k));
            expected.y += static_cast<int>(std::lround(t * dx + dy / length * k));
        }
        WorldPoint aimed = c.aimed;
        ped_->adjustAimedPtWithRangeAndAccuracy(c.weapon, &aimed);
        EXPECT_EQ(aimed.x, expected.x);
        EXPECT_EQ(aimed.y, expected.y);
        EXPECT_EQ(aimed.z, expected.z);
        EXPECT_TRUE(replay.drewAsReplayed());
        if (spreads) {
            // The shot lands within the cone and depth around the pulled point.
            const double off = std::hypot(aimed.x - c.pulled.x, aimed.y - c.pulled.y);
            // The bound uses the widest cone, 10 degrees, the largest depth 64 and one unit for
            // rounding, so it holds whatever the accuracy.
            EXPECT_LE(off, length * std::tan(10 * M_PI / 180.0) + 64 + 1);
        }
    }
}

// The pistol and shield are selectable at full health 16 and the scanner is refused; the medikit
// only once health is below full and it still has charge, and the shield no longer once health is
// 0.
TEST_F(PedCombatTest, WhatThePedMaySelect) {
    const std::vector<WeaponInstance *> items =
        scene_.arm(ped_, {Weapon::kWeaponTypePistol, Weapon::kWeaponTypeMediKit,
                          Weapon::kWeaponTypeEnergyShield, Weapon::kWeaponTypeScanner});
    WeaponInstance *pistol = items[0];
    WeaponInstance *medikit = items[1];
    WeaponInstance *shield = items[2];
    WeaponInstance *scanner = items[3];
    EXPECT_TRUE(ped_->canSelectWeapon(pistol));
    EXPECT_FALSE(ped_->canSelectWeapon(scanner));
    EXPECT_FALSE(ped_->canSelectWeapon(medikit)) << "at full health";
    EXPECT_TRUE(ped_->canSelectWeapon(shield));
    ped_->setHealth(9);
    EXPECT_TRUE(ped_->canSelectWeapon(medikit));
    medikit->setAmmoRemaining(0);
    EXPECT_FALSE(ped_->canSelectWeapon(medikit)) << "used up";
    ped_->setHealth(0);
    EXPECT_FALSE(ped_->canSelectWeapon(shield)) << "dead";
}

// A plain police officer raising and lowering its gun fires no event; once ped_ is its persuader,
// the same two calls announce (officer, true) then (officer, false). The persuader is cleared
// again before the test ends.
TEST_F(PedCombatTest, RaisingAndLoweringAGunIsAnnouncedExceptByPlainPolice) {
    EventRecorder events;
    PedInstance *officer = scene_.addPed(PedInstance::kPedTypePolice, TilePoint(1, 1, 1));
    WeaponInstance *own = scene_.arm(officer, {Weapon::kWeaponTypePistol})[0];
    officer->selectWeapon(own);
    officer->deselectWeapon();
    EXPECT_TRUE(events.armed.empty());

    officer->setPersuader(ped_);
    officer->selectWeapon(own);
    officer->deselectWeapon();
    const std::vector<std::pair<PedInstance *, bool>> expected = {{officer, true},
                                                                  {officer, false}};
    EXPECT_EQ(events.armed, expected);
    officer->setPersuader(nullptr);
}

// Group 4 is in emulatedGroupDefs only while the card is selected.
TEST_F(PedCombatTest, TheAccessCardLetsItsHolderPassForPolice) {
    WeaponInstance *card = scene_.arm(ped_, {Weapon::kWeaponTypeAccessCard})[0];
    ped_->selectWeapon(card);
    EXPECT_EQ(ped_->emulatedGroupDefs().count(4), 1u);
    ped_->deselectWeapon();
    EXPECT_EQ(ped_->emulatedGroupDefs().count(4), 0u);
}

// With sight range 300, the second ped is moved per row; at (4, 4, 1, 72, 72) it is 200 off in
// both x and y, sqrt(2 * 200 * 200) = 283 < 300. The 356 row, 2 * 128 + 100 straight up, is
// refused like the 362 one, so height counts the same as ground distance.
TEST_F(PedCombatTest, SightRangeIsASphere) {
    ped_->setSightRange(300);
    PedInstance *other =
        scene_.addPed(PedInstance::kPedTypeCivilian, TilePoint(3, 3, 1, 128, 128, 0));
    struct Case {
        TilePoint at;
        bool seen;
    };
    const Case cases[] = {
        {{4, 3, 1, 128, 128, 0}, true},    // 256 along x
        {{4, 4, 1, 72, 72, 0}, true},      // about 283
        {{4, 4, 1, 128, 128, 0}, false},   // about 362
        {{3, 3, 3, 128, 128, 100}, false}, // 356 straight up
    };
    for (const Case &c : cases) {
        other->setPosition(c.at);
        EXPECT_EQ(ped_->inSightRange(other), c.seen) << c.at.tx << "," << c.at.ty << "," << c.at.tz;
    }
}

// A wounded ped with a pistol in hand takes the medikit; after healing it
// takes back the gun it put away, but only a gun it still holds. Another ped,
// earlier in the mission's list, may pick up a gun dropped meanwhile: the
// scene then ends as the game ends a mission.
TEST(MedikitTest, HealingTakesBackOnlyAGunThePedStillHolds) {
    enum class Meanwhile { kNothing, kDrop, kDropForAnother, kHitThenSecondMedikit };
    struct Case {
        const char *name;
        Meanwhile meanwhile;
        bool gunBack;
    };
    const Case cases[] = {
        {"nothing", Meanwhile::kNothing, true},
        {"the gun put down", Meanwhile::kDrop, false},
        {"the gun put down and picked up by another", Meanwhile::kDropForAnother, false},
        {"a hit cuts the healing short", Meanwhile::kHitThenSecondMedikit, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // With animations the hit reaction takes its time, as in play.
        cx_test::SyntheticAnimations animations;
        // Each case builds its own scene, so the mission list and navigation start fresh; other is
        // added before the agent, and navigation is built so that other can later walk to a
        // pickup.
        Scene scene(AsciiMap(AsciiMap::Levels{std::vector<std::string>(8, "########"),
                                              std::vector<std::string>(8, "........")}));
        PedInstance *other = scene.addPed(PedInstance::kPedTypeCivilian, TilePoint(1, 1, 1),
                                          false, 1537);
        PedInstance *ped = scene.addPed(PedInstance::kPedTypeAgent, TilePoint(3, 3, 1), true, 1);
        ASSERT_TRUE(scene.buildNavigation());
        const std::vector<WeaponInstance *> items = scene.arm(
            ped, {Weapon::kWeaponTypePistol, Weapon::kWeaponTypeMediKit, Weapon::kWeaponTypeMediKit});
        WeaponInstance *pistol = items[0];
        ped->selectWeapon(pistol);
        // The pistol is in hand when health drops to 5, which makes it the gun to take back after
        // the medikit selected next.
        ped->setHealth(5);

        ped->selectWeapon(items[1]);
        ASSERT_EQ(ped->selectedWeapon(), items[1]);
        if (c.meanwhile == Meanwhile::kDrop || c.meanwhile == Meanwhile::kDropForAnother) {
            // The put-down is queued while the medikit is in hand; the ownership check below shows
            // it is the pistol that leaves.
            ped->addActionPutdown(0, false);
        }
        if (c.meanwhile == Meanwhile::kHitThenSecondMedikit) {
            // Fifty ticks let the medikit's use action start; a 1-point bullet from other must
            // cancel it, and the test waits up to 3000 ticks for the hit reaction to end before
            // hurting the ped again and selecting the second medikit.
            scene.tick(50);
            ASSERT_NE(ped->useWeaponAction(), nullptr);
            DamageToInflict hit;
            hit.dtype = cx_knl::kDmgTypeBullet;
            hit.dvalue = 1;
            hit.owner = other;
            hit.originPt = other->worldPosition();
            hit.aimedPt = ped->worldPosition();
            ped->handleHit(hit);
            ASSERT_EQ(ped->useWeaponAction(), nullptr);
            ASSERT_TRUE(scene.tickUntil(
                [&] {
                    return ped->currentAction() == nullptr &&
                           !ped->isState(cx_knl::kPedActionStateHit);
                },
                3000));
            ped->setHealth(5);
            ped->selectWeapon(items[2]);
            ASSERT_EQ(ped->selectedWeapon(), items[2]);
        }
        // Healing is over once neither a use action nor any current action remains; 5000 ticks
        // bound the wait.
        ASSERT_TRUE(scene.tickUntil(
            [&] { return ped->useWeaponAction() == nullptr && ped->currentAction() == nullptr; },
            5000));
        EXPECT_EQ(ped->health(), ped->startHealth());
        // Only the undisturbed case gets the pistol back; after a cut-short healing the ped still
        // owns the pistol, but finishing the second medikit does not reselect it.
        EXPECT_EQ(ped->selectedWeapon(), c.gunBack ? pistol : nullptr);
        EXPECT_EQ(pistol->owner(), c.gunBack || c.meanwhile == Meanwhile::kHitThenSecondMedikit
                                       ? ped
                                       : nullptr);

        if (c.meanwhile == Meanwhile::kDropForAnother) {
            // other walks to the dropped pistol; once it owns it, ped must not have it selected.
            other->addMovementAction(other->createActionPickup(pistol), false);
            ASSERT_TRUE(scene.tickUntil([&] { return pistol->owner() == other; }, 10000));
            EXPECT_NE(ped->selectedWeapon(), pistol);
        }
    }
}

// With its animations a ped shows the fall: it sinks, and dies only when the
// fall ends.
TEST(PedVoidFall, APedWithItsAnimationsSinksFirst) {
    cx_test::SyntheticAnimations tables;
    Scene scene(AsciiMap(AsciiMap::Levels{std::vector<std::string>(4, "####"),
                                          std::vector<std::string>(4, "....")}));
    PedInstance *agent = scene.addPed(PedInstance::kPedTypeAgent, TilePoint(1, 1, 1), true, 1);
    PedInstance *other =
        scene.addPed(PedInstance::kPedTypeCivilian, TilePoint(2, 2, 1), false, 1537);
    // Recording starts before any fall call, so died holds only what the falls produce.
    EventRecorder events;
    {
        Invulnerable on;
        // The invulnerable agent neither starts a fall nor sinks.
        EXPECT_FALSE(agent->startVoidFall());
        EXPECT_FALSE(agent->isSinking());
    }
    ASSERT_NE(agent->animationSlot(PedInstance::kSlotSink), PedInstance::kNoAnimation);
    // With a sink animation slot, startVoidFall returns true and the agent sinks while still on
    // the map, with no death until handleVoidFall removes it and records exactly one.
    EXPECT_TRUE(agent->startVoidFall());
    EXPECT_TRUE(agent->isSinking());
    EXPECT_TRUE(agent->isOnMap());
    EXPECT_TRUE(events.died.empty());
    agent->handleVoidFall();
    EXPECT_FALSE(agent->isOnMap());
    EXPECT_EQ(events.died, std::vector<PedInstance *>{agent});
    EXPECT_TRUE(other->isAlive());
}

// No mission runs: nothing can land on a ground list.
TEST(PedCombatNoMission, DroppingKeepsTheItemAndEnds) {
    // With a null mission, dropWeapon returns null and dropAllWeapons and handleDeath leave both
    // items with the ped; index 5 is past the two items held and also returns null.
    PedInstance ped(0, nullptr, PedInstance::kPedTypeCivilian, false, 256);
    ped.setHealth(16);
    std::unique_ptr<Weapon> pistol = cx_test::buildWeapon(Weapon::kWeaponTypePistol);
    std::unique_ptr<WeaponInstance> a = WeaponInstance::createInstance(pistol.get());
    std::unique_ptr<WeaponInstance> b = WeaponInstance::createInstance(pistol.get());
    for (WeaponInstance *item : {a.get(), b.get()}) {
        ped.addWeapon(item);
        item->setOwner(&ped);
    }
    EXPECT_EQ(ped.dropWeapon(0), nullptr);
    ped.dropAllWeapons();
    EXPECT_EQ(ped.numWeapons(), 2u);
    EXPECT_EQ(a->owner(), &ped);
    EXPECT_EQ(ped.dropWeapon(5), nullptr);
    ped.setHealth(0);
    ped.handleDeath(hit(kBullet, 20));
    EXPECT_EQ(ped.numWeapons(), 2u);
}

} // namespace

} // namespace ped_combat_test
