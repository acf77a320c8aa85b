// Hit reactions on a running mission, timed on the synthetic data set's
// animation lengths.
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/app_context.h"
#include "engine/sound_manager.h"
#include "kernel/peds/hit_actions.h"
#include "kernel/peds/ped_events.h"
#include "kernel/peds/ped_instance.h"
#include "kernel/world/damage_to_inflict.h"
#include "support/ascii_map.h"
#include "support/audio_writers.h"
#include "support/fake_audio.h"
#include "support/fake_system.h"
#include "support/recorded_sounds.h"
#include "support/scene.h"
#include "support/synthetic_animations.h"
#include "support/temp_dir.h"
#include "utils/event_manager.h"
#include "utils/file.h"

namespace hit_actions_test {

namespace {

using cx_knl::DamageToInflict;
using cx_knl::PedInstance;
using cx_knl::RecoilHitAction;
using cx_knl::TilePoint;
using cx_knl::WalkBurnHitAction;
using cx_test::AsciiMap;
using cx_test::Scene;

constexpr uint16_t kAgentBase = 1;
constexpr uint16_t kCivilianBase = 1537;

// Two levels of h rows by w cells: level 0 is all '#' and level 1 all '.', which is why every ped
// in this file stands at z 1.
AsciiMap floorMap(int w, int h) {
    return AsciiMap(AsciiMap::Levels{std::vector<std::string>(h, std::string(w, '#')),
                                     std::vector<std::string>(h, std::string(w, '.'))});
}

// Listens for AgentDiedEvent from construction to destruction and appends each dead ped in arrival
// order, so a ped that dies twice shows up twice; create it before the hit whose deaths it must
// see.
struct DeathRecorder {
    std::vector<PedInstance *> died;
    void onDied(cx_knl::AgentDiedEvent *e) { died.push_back(e->ped); }
    DeathRecorder() : handle_(EventManager::listen(this, &DeathRecorder::onDied)) {}
    ~DeathRecorder() { EventManager::remove_callback(handle_); }

  private:
    ListenerHandle handle_;
};

// The owner is dereferenced for the origin, so it must not be null; fields not set here, such as
// range and fromAirStrike, keep their DamageToInflict defaults.
DamageToInflict hitFrom(PedInstance *owner, int kind, int value) {
    DamageToInflict d;
    d.dtype = kind;
    d.dvalue = value;
    d.owner = owner;
    d.originPt = owner->worldPosition();
    return d;
}

// A victim in the middle of a 12 x 12 floor and a shooter three cells west.
class HitActionTest : public testing::Test {
  protected:
    // Both peds stand on row 6 of level 1, three tiles apart, and navigation is built only after
    // both are placed.
    HitActionTest()
        : scene_(floorMap(12, 12)),
          victim_(scene_.addPed(PedInstance::kPedTypeCivilian, {6, 6, 1, 128, 128}, false,
                                kCivilianBase)),
          shooter_(
              scene_.addPed(PedInstance::kPedTypeAgent, {3, 6, 1, 128, 128}, false, kAgentBase)) {
        scene_.buildNavigation();
    }

    // Ticks until `done` holds or `max` ticks passed; the ticks taken.
    int runUntil(const std::function<bool()> &done, unsigned int ms = 100, int max = 300) {
        int ticks = 0;
        while (!done() && ticks < max) {
            scene_.tick(ms);
            ++ticks;
        }
        return ticks;
    }
    // Any current action counts, not only a hit reaction.
    bool reacting() const { return victim_->currentAction() != nullptr; }

    // Declared before scene_, so by member order the animation tables exist before the scene and
    // its peds are built, and they outlive them.
    cx_test::SyntheticAnimations tables_;
    Scene scene_;
    PedInstance *victim_;
    PedInstance *shooter_;
};

// Copying the damage into a recoil keeps fromAirStrike, value and owner, while range reads back as
// 0.0 even though 300.0 was set.
TEST_F(HitActionTest, CopyKeepsTheAirStrikeFlagAndDropsTheRange) {
    DamageToInflict d = hitFrom(shooter_, cx_knl::kDmgTypeExplosion, 5);
    d.range = 300.0;
    d.fromAirStrike = 1;
    RecoilHitAction recoil(d);
    EXPECT_EQ(recoil.damage().fromAirStrike, 1);
    EXPECT_EQ(recoil.damage().range, 0.0);
    EXPECT_EQ(recoil.damage().dvalue, 5);
    EXPECT_EQ(recoil.damage().owner, shooter_);
}

// A blast of an air strike throws the ped back and kills it at once, dropping
// its weapons; an ordinary blast sets it burning with its weapons on it.
TEST(HitReactionTest, AirStrikeKillsDieWithoutBurning) {
    // Built before the loop, so it outlives every case's scene.
    cx_test::SyntheticAnimations tables;
    struct Case {
        const char *name;
        uint8_t fromAirStrike;
        bool dropsWeapons;
        // An air strike must kill within 30 ticks (3 s), an ordinary blast within 90 (9 s).
        int maxTicks; // of 100 ms until the death
    };
    const Case cases[] = {
        {"air strike", 1, true, 30},
        {"ordinary blast", 0, false, 90},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene(floorMap(12, 12));
        PedInstance *victim =
            scene.addPed(PedInstance::kPedTypeCivilian, {6, 6, 1, 128, 128}, false, kCivilianBase);
        PedInstance *owner =
            scene.addPed(PedInstance::kPedTypeAgent, {3, 6, 1, 128, 128}, false, kAgentBase);
        scene.buildNavigation();
        // This pistol is what the weapon check at the end looks for.
        scene.giveWeapon(victim, scene.weapon(cx_knl::Weapon::kWeaponTypePistol));
        DamageToInflict d = hitFrom(owner, cx_knl::kDmgTypeExplosion, 100);
        d.fromAirStrike = c.fromAirStrike;
        victim->insertHitAction(d);
        int ticks = 0;
        // The 200-tick cap keeps a ped that never dies from hanging the test; the bounds below
        // then fail.
        while (victim->health() > 0 && ticks < 200) {
            scene.tick(100);
            ++ticks;
        }
        EXPECT_LE(ticks, c.maxTicks);
        // Lower bounds: an air strike needs at least one tick, an ordinary blast more than 60
        // ticks, i.e. over 6000 ms of burning first.
        EXPECT_GT(ticks, c.fromAirStrike ? 0 : 60) << "a burning ped runs 6 s first";
        // Four more seconds let the death play out before its end state is checked.
        for (int i = 0; i < 40; ++i) {
            scene.tick(100);
        }
        EXPECT_LE(victim->health(), 0);
        // The pistol is gone only after an air strike; a burnt ped keeps it.
        EXPECT_EQ(victim->numWeapons() == 0, c.dropsWeapons);
        const uint16_t burnt = victim->animationSlot(PedInstance::kSlotDeadBurnt);
        // The burnt corpse frame shows exactly when the blast was not an air strike.
        EXPECT_EQ(victim->animationPlayer()->currentPosition() == burnt, !c.fromAirStrike);
    }
}

// Every lethal reaction ends in exactly one death, also when the ped was
// already dead when its reaction came to start.
TEST(HitReactionTest, NoPedDiesTwice) {
    cx_test::SyntheticAnimations tables;
    struct Case {
        const char *name;
        int kind;
        bool ownHit;
        bool deadBeforeStart;
    };
    std::vector<Case> cases;
    // Five damage kinds; with the two own-hit cases each pass adds 7, so 14 cases over both
    // passes.
    const std::pair<const char *, int> kinds[] = {
        {"bullet", cx_knl::kDmgTypeBullet}, {"laser", cx_knl::kDmgTypeLaser},
        {"fire", cx_knl::kDmgTypeBurn},     {"explosion", cx_knl::kDmgTypeExplosion},
        {"crush", cx_knl::kDmgTypeCrush},
    };
    for (bool dead : {false, true}) {
        for (const auto &[name, kind] : kinds) {
            cases.push_back({name, kind, false, dead});
        }
        cases.push_back({"own bullet", cx_knl::kDmgTypeBullet, true, dead});
        cases.push_back({"own fire", cx_knl::kDmgTypeBurn, true, dead});
    }
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.deadBeforeStart ? ", dead before start" : ""));
        Scene scene(floorMap(12, 12));
        PedInstance *victim =
            scene.addPed(PedInstance::kPedTypeAgent, {6, 6, 1, 128, 128}, true, kAgentBase);
        PedInstance *other =
            scene.addPed(PedInstance::kPedTypeAgent, {3, 6, 1, 128, 128}, false, kAgentBase);
        scene.buildNavigation();
        DeathRecorder deaths;
        // In an own hit the victim is the owner of the damage it takes.
        DamageToInflict d = hitFrom(c.ownHit ? victim : other, c.kind, 100);
        victim->insertHitAction(d);
        // A reaction must be queued, else the double-death check proves nothing.
        ASSERT_NE(victim->currentAction(), nullptr);
        // The death is handled directly before any tick, so the recorder already holds one entry
        // when the reaction first runs.
        if (c.deadBeforeStart) {
            // Something else saw to the death before the reaction ran.
            victim->setHealth(0);
            victim->handleDeath(d);
            ASSERT_EQ(deaths.died.size(), 1u);
        }
        // 150 ticks of 100 ms make 15 s, longer than the 6 s a burning ped runs elsewhere in this
        // file.
        for (int i = 0; i < 150; ++i) {
            scene.tick(100);
        }
        EXPECT_LE(victim->health(), 0);
        // Exactly one entry: a second handleDeath from the reaction would show as a repeat.
        EXPECT_EQ(deaths.died, std::vector<PedInstance *>({victim}));
        EXPECT_EQ(victim->currentAction(), nullptr);
    }
}

// Each case hits the victim with the listed bullet values in turn; {3, 4, 2} takes 9 health in
// all.
TEST(HitReactionTest, EachBulletRestartsTheRecoilAndCountsOnce) {
    cx_test::SyntheticAnimations tables;
    struct Case {
        const char *name;
        std::vector<int> bullets;
    };
    const Case cases[] = {
        {"one bullet", {3}},
        {"a second during the push", {3, 4}},
        {"a third during the push", {3, 4, 2}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene(floorMap(12, 12));
        PedInstance *victim =
            scene.addPed(PedInstance::kPedTypeCivilian, {6, 6, 1, 128, 128}, false, kCivilianBase);
        PedInstance *owner =
            scene.addPed(PedInstance::kPedTypeAgent, {3, 6, 1, 128, 128}, false, kAgentBase);
        scene.buildNavigation();
        int expected = victim->health();
        for (size_t i = 0; i < c.bullets.size(); ++i) {
            DamageToInflict d = hitFrom(owner, cx_knl::kDmgTypeBullet, c.bullets[i]);
            // Each hit goes through handleHit, and afterwards the current action must be a recoil.
            victim->handleHit(d);
            expected -= c.bullets[i];
            auto *recoil = dynamic_cast<RecoilHitAction *>(victim->currentAction());
            ASSERT_NE(recoil, nullptr);
            // From the second bullet on, the recoil is already running: the damage applies at once
            // and the push restarts at its full distance; the first bullet's damage is only
            // checked after a tick.
            if (i > 0) {
                EXPECT_EQ(victim->health(), expected) << "applied as it lands";
                EXPECT_EQ(recoil->pushLeft(), RecoilHitAction::kPushDistance);
            }
            // One 50 ms tick per bullet, after which health must equal the running total, so no
            // bullet counts twice, and part of the push is used up.
            scene.tick(50);
            EXPECT_EQ(victim->health(), expected);
            EXPECT_LT(recoil->pushLeft(), RecoilHitAction::kPushDistance) << "pushed";
        }
        const int x = victim->worldPosition().x;
        int ticks = 0;
        // Up to 100 ticks of 50 ms, 5 s, for the recoil to finish.
        while (victim->currentAction() != nullptr && ticks < 100) {
            scene.tick(50);
            ++ticks;
        }
        EXPECT_EQ(victim->currentAction(), nullptr);
        EXPECT_EQ(victim->health(), expected) << "each damage once";
        // The shooter stands west at tile 3, so a push away from it raises x.
        EXPECT_GT(victim->worldPosition().x, x) << "pushed away from the shooter";
        EXPECT_TRUE(victim->isState(cx_knl::kPedActionStateStand));
    }
}

// The persuasion hit hands the ped to its persuader, unless it already has
// one; the reaction lasts at most a second.
TEST_F(HitActionTest, PersuasionTakesOnlyAPedWithoutPersuader) {
    struct Case {
        const char *name;
        bool alreadyPersuaded;
    };
    // Both cases share the fixture's scene, each adding a fresh persuader at (9,6) and victim at
    // (6,8); the fixture's own victim_ plays no part.
    for (const Case &c : {Case{"free", false}, Case{"already persuaded", true}}) {
        SCOPED_TRACE(c.name);
        // When already persuaded, the fixture's shooter is set as the persuader beforehand.
        PedInstance *formerOwner = c.alreadyPersuaded ? shooter_ : nullptr;
        PedInstance *persuader =
            scene_.addPed(PedInstance::kPedTypeAgent, {9, 6, 1, 128, 128}, false, kAgentBase);
        PedInstance *victim =
            scene_.addPed(PedInstance::kPedTypeCivilian, {6, 8, 1, 128, 128}, false, kCivilianBase);
        victim->setPersuader(formerOwner);
        DamageToInflict d = hitFrom(persuader, cx_knl::kDmgTypePersuade, 1);
        victim->insertHitAction(d);
        // Counts 100 ms ticks while a PersuadedHitAction is current, capped at 50.
        int ticks = 0;
        while (dynamic_cast<cx_knl::PersuadedHitAction *>(victim->currentAction()) != nullptr &&
               ticks < 50) {
            scene_.tick(100);
            ++ticks;
        }
        // The second counts from the tick after the start and ends strictly past.
        EXPECT_LE(ticks, 12);
        // The persuader is replaced only when none was set.
        EXPECT_EQ(victim->persuader(), c.alreadyPersuaded ? formerOwner : persuader);
        EXPECT_GT(victim->health(), 0);
    }
}

// A sound manager over a bank of 40 samples whose plays the fake device
// keeps, a second apart so that no repeat is swallowed.
class BurningTest : public HitActionTest, protected cx_test::RecordedSounds {
  protected:
    // Bases initialise in declaration order, so the fixture's scene and peds exist before the
    // recorded sounds are set up.
    BurningTest() : RecordedSounds(40) {}

    // Counts recorded plays whose sample is the scream, by pointer identity, over the whole test;
    // callers compare two readings to see the screams of one tick.
    size_t screams() const {
        size_t n = 0;
        const auto *scream = sounds_.inGameSounds()[WalkBurnHitAction::kScreamSound].get();
        for (const auto &p : audio_.plays) {
            n += p.sound == scream ? 1 : 0;
        }
        return n;
    }
};

// A civilian set on fire with 3 health left keeps them while it runs burning
// for 6000 ms, screaming at the start and at 3000 ms only, then dies.
TEST_F(BurningTest, FatalFireRunsSixSecondsWithTwoScreams) {
    // With burn value 1 on health 3, health stays 3 through 60 ticks and only then drops to 0 or
    // below.
    victim_->setHealth(3);
    DamageToInflict d = hitFrom(shooter_, cx_knl::kDmgTypeBurn, 1);
    victim_->insertHitAction(d);
    std::vector<int> screamTicks;
    int lastHealthy = 0;
    // Ticks count from 1, so tick n ends at n × 100 ms: a scream at tick 1 is the start and at
    // tick 30 is 3000 ms.
    for (int tick = 1; tick <= 100; ++tick) {
        const size_t before = screams();
        scene_.tick(100);
        if (screams() != before) {
            screamTicks.push_back(tick);
        }
        // lastHealthy ends as the last tick with health still 3; 60 means the death falls in tick
        // 61, past 6000 ms.
        if (victim_->health() == 3) {
            lastHealthy = tick;
        }
    }
    EXPECT_EQ(screamTicks, std::vector<int>({1, 30}));
    // Strictly past 6000 ms of burning.
    EXPECT_EQ(lastHealthy, 60);
    EXPECT_LE(victim_->health(), 0);
    EXPECT_EQ(victim_->currentAction(), nullptr);
    const uint16_t burnt = victim_->animationSlot(PedInstance::kSlotDeadBurnt);
    EXPECT_EQ(victim_->animationPlayer()->currentPosition(), burnt);
}

// Value 2 on health 5 leaves 3.
TEST_F(BurningTest, SurvivedBlastIsAFlinch) {
    // A weak blast on a ped without armour takes its value and sets nothing
    // on fire.
    victim_->setHealth(5);
    DamageToInflict d = hitFrom(shooter_, cx_knl::kDmgTypeExplosion, 2);
    victim_->insertHitAction(d);
    // A blast, not only fire, starts a WalkBurnHitAction.
    ASSERT_NE(dynamic_cast<WalkBurnHitAction *>(victim_->currentAction()), nullptr);
    // Ticks of 50 ms: three make exactly 150 ms, which is not strictly past, so the reaction ends
    // in the fourth.
    const int ticks = runUntil([&] { return !reacting(); }, 50);
    EXPECT_EQ(victim_->health(), 3);
    // Strictly past 150 ms.
    EXPECT_EQ(ticks, 4);
    EXPECT_EQ(screams(), 0u);
}

} // namespace

} // namespace hit_actions_test
