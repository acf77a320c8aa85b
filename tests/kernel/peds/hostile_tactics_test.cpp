// Enemy agents running the level's tactic chains on small floors: moving,
// waiting, grouping, planting, persuading, shooting a car and blowing
// themselves up. Scenes that move run twice from one seed to one outcome.
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/missions/level_data.h"
#include "kernel/missions/mission.h"
#include "kernel/missions/mod.h"
#include "kernel/peds/behaviour.h"
#include "kernel/peds/hostile_behaviour.h"
#include "kernel/peds/ped_instance.h"
#include "kernel/world/vehicle.h"
#include "kernel/world/weapon.h"
#include "kernel/world/weapon_instance.h"
#include "support/ascii_map.h"
#include "support/level_builder.h"
#include "support/scene.h"
#include "support/synthetic_animations.h"

namespace hostile_tactics_test {

namespace {

using cx_knl::Behaviour;
using cx_knl::Mission;
using cx_knl::Mod;
using cx_knl::PedInstance;
using cx_knl::TilePoint;
using cx_knl::Weapon;
using cx_knl::WeaponInstance;
using cx_knl::LevelData::SquadInfos;
using cx_knl::LevelData::Tactics;
using cx_test::AsciiMap;
using cx_test::LevelBuilder;
using cx_test::Scene;

using Hostile = cx_knl::PlayerHostileBehaviourComponent;

// The squad every enemy and chain in this file uses unless a test names another.
constexpr uint8_t kSquad = 1;
// Passed as the animations argument for the enemies that shoot or persuade in the longer scenes.
constexpr uint16_t kAgentAnimations = 1;

// A floor below the walking level and open air above it.
AsciiMap floorMap(int w, int h) {
    // Three levels of h rows by w cells; peds walk on level 1.
    return AsciiMap(AsciiMap::Levels{std::vector<std::string>(h, std::string(w, '#')),
                                     std::vector<std::string>(h, std::string(w, '.')),
                                     std::vector<std::string>(h, std::string(w, '.'))});
}

TilePoint tile(int tx, int ty) {
    return {tx, ty, 1, 128, 128};
}

// A record of the squad's chain.
Tactics record(uint8_t kind, uint16_t next = 0, uint16_t previous = 0, uint16_t p1 = 0,
               uint8_t command = 0, uint16_t p2 = 0, uint16_t p3 = 0, uint8_t squad = kSquad) {
    // Arguments follow the record's layout: kind, links to the next and previous record, param1,
    // command, param2, param3 and squad; fields not listed, such as flags, keep their Tactics
    // defaults.
    Tactics t;
    t.next = next;
    t.previous = previous;
    t.squad = squad;
    t.kind = kind;
    t.command = command;
    t.param1 = p1;
    t.param2 = p2;
    t.param3 = p3;
    return t;
}

// A move to the middle of a tile on the walking level.
Tactics moveTo(int tx, int ty, uint16_t next, uint16_t previous) {
    // Points are in world units at 256 per tile, so tile 28 gives param1 28 × 256 + 128 = 7296;
    // param3 is passed as 128.
    return record(Hostile::kKindAgentCommand, next, previous, static_cast<uint16_t>(tx * 256 + 128),
                  Hostile::kCmdGoToPoint, static_cast<uint16_t>(ty * 256 + 128), 128);
}

// Counts the deaths of one ped as the others hear of them.
class DeathCounter : public cx_knl::BehaviourComponent {
  public:
    // Counts kBehvEvtPedDisarmed events whose data is the watched ped, whatever the class name
    // says; execute does nothing, so it only listens.
    DeathCounter(const PedInstance *watched, int *count) : watched_(watched), count_(count) {}
    void execute(const Behaviour::BehaviourParam &) override {}
    void handleBehaviourEvent(const Behaviour::BehaviourEvent &event) override {
        if (event.type == Behaviour::kBehvEvtPedDisarmed && event.data == watched_) {
            ++*count_;
        }
    }

  private:
    const PedInstance *watched_;
    int *count_;
};

struct TacticScene {
    TacticScene(int w, int h) : scene(floorMap(w, h)) {}

    Mission &mission() { return scene.mission(); }

    PedInstance *ours(const TilePoint &at) {
        return scene.addPed(PedInstance::kPedTypeAgent, at, true);
    }
    PedInstance *enemy(const TilePoint &at, uint8_t squad = kSquad,
                       std::optional<uint16_t> animations = std::nullopt) {
        // Each enemy gets faction = squad, size 32 × 32 × 256, group 5 and a fresh Hostile
        // component, which hostile() then finds.
        PedInstance *ped = scene.addPed(PedInstance::kPedTypeAgent, at, false, animations);
        ped->setFaction(squad);
        ped->setSize(32, 32, 256);
        ped->setGroupId(5);
        ped->behaviour().addComponent(std::make_unique<Hostile>());
        return ped;
    }
    // Returns whatever getComponent gives, which the loaded-level test checks against null.
    static Hostile *hostile(PedInstance *ped) { return ped->behaviour().getComponent<Hostile>(); }
    // Always two squads; the mask defaults to civilians only.
    void settings(uint8_t timeUnit, uint8_t mask = Hostile::kMaskCivilians) {
        SquadInfos s = mission().levelData().squadInfos();
        s.squads = 2;
        s.timeUnit = timeUnit;
        s.targetMask = mask;
        mission().levelData().setSquadInfos(s);
    }
    void tactic(size_t index, const Tactics &t) { mission().levelData().setTactic(index, t); }
    // The start tactic the mission loader gives every agent of the squad.
    void start(PedInstance *ped) {
        // Takes the root index for kSquad from the mission, whatever the ped's own faction.
        hostile(ped)->initFromTactic(&mission(), mission().getRootTacticIndex(kSquad));
    }
    void execute(PedInstance *ped, unsigned int ms = 100) {
        // Runs only the Hostile component for ms, without ticking the rest of the scene.
        hostile(ped)->execute({ms, &mission(), ped});
    }

    Scene scene;
};

// x, y and z followed by a space, so the per-tick lines of two runs compare as strings.
std::string where(const PedInstance *ped) {
    const cx_knl::WorldPoint p = ped->worldPosition();
    std::ostringstream out;
    out << p.x << ',' << p.y << ',' << p.z << ' ';
    return out.str();
}

// Times are in ms from the start; waitedForTheFarAgent tells whether both were still waiting after
// 5 more seconds.
struct Patrol {
    std::vector<std::string> trace;
    int waitReachedMs = 0;
    bool waitedForTheFarAgent = false;
    int movedOnMs = 0;
};

// Two enemy agents walk to tile 28 then 22 and wait there for our squad: one
// of ours stands close from the start, the other far away until it comes
// within 3840.
Patrol patrol(unsigned int seed) {
    // Reseeding the C generator makes the run repeatable, which the second run from the same seed
    // relies on.
    std::srand(seed);
    TacticScene s(40, 5);
    PedInstance *far = s.ours(tile(4, 2));
    PedInstance *near = s.ours(tile(20, 2));
    PedInstance *a = s.enemy(tile(34, 1));
    PedInstance *b = s.enemy(tile(34, 3));
    s.settings(1);
    // Chain 1 → 2 → 3 → 4: walk to tile 28, then 22, wait with param1 101, then hold; the wait
    // test shows 101 units give no timed length, so here only our squad ends the wait.
    s.tactic(1, moveTo(28, 2, 2, 0));
    s.tactic(2, moveTo(22, 2, 3, 1));
    s.tactic(3, record(Hostile::kKindWait, 4, 2, 101));
    s.tactic(4, record(Hostile::kKindHold, 0, 3));
    s.scene.buildNavigation();
    s.start(a);
    s.start(b);

    Patrol result;
    // One scene tick of 100 ms, recording both positions and tactics for the run comparison.
    auto tick = [&] {
        s.scene.tick(100);
        result.trace.push_back(where(a) + where(b) +
                               std::to_string(TacticScene::hostile(a)->tactic()) +
                               std::to_string(TacticScene::hostile(b)->tactic()));
    };
    auto waiting = [&] {
        return TacticScene::hostile(a)->tactic() == 3 && TacticScene::hostile(b)->tactic() == 3;
    };
    int ms = 0;
    // Up to 60 s for both to reach the wait.
    for (; ms < 60000 && !waiting(); ms += 100) {
        tick();
    }
    result.waitReachedMs = ms;
    EXPECT_TRUE(waiting()) << "the squad never finished its moves";
    EXPECT_TRUE(a->tileX() == 22 || b->tileX() == 22) << where(a) << where(b);
    EXPECT_LE(near->health(), PedInstance::kAgentMaxHealth);

    // Another 5 s with our far agent at tile 4, 18 tiles or 4608 units from tile 22, beyond 3840,
    // while the near one at tile 20 is only 512 away.
    for (int i = 0; i < 50; ++i, ms += 100) {
        tick();
    }
    result.waitedForTheFarAgent = waiting();
    // Tile 12 is 2560 from tile 22, within 3840, so the whole squad now counts as near.
    far->setPosition(tile(12, 2));
    // Ticks on until either leaves the wait, capped at 70 s.
    for (; ms < 70000 && waiting(); ms += 100) {
        tick();
    }
    result.movedOnMs = ms;
    EXPECT_EQ(TacticScene::hostile(a)->tactic(), 4);
    EXPECT_EQ(TacticScene::hostile(b)->tactic(), 4);
    return result;
}

TEST(HostileTacticScene, SquadWalksItsMovesThenWaitsForOurWholeSquad) {
    for (unsigned int seed : {1u, 77u}) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        const Patrol first = patrol(seed);
        EXPECT_TRUE(first.waitedForTheFarAgent) << "one of ours close is not enough";
        // The gap includes the 5000 ms of ticks before the far agent moved, so the wait must end
        // within 200 ms of its move.
        EXPECT_GE(first.movedOnMs - first.waitReachedMs, 5000);
        EXPECT_LE(first.movedOnMs - first.waitReachedMs, 5000 + 200);
        const Patrol again = patrol(seed);
        EXPECT_EQ(again.waitReachedMs, first.waitReachedMs);
        EXPECT_EQ(again.movedOnMs, first.movedOnMs);
        ASSERT_EQ(again.trace.size(), first.trace.size());
        for (size_t i = 0; i < first.trace.size(); ++i) {
            // Reports the first differing tick, counted from 1.
            ASSERT_EQ(again.trace[i], first.trace[i]) << "tick " << i + 1;
        }
    }
}

struct LoadedPatrol {
    std::vector<std::string> trace;
    // -1 until reached.
    int waitStartMs = -1;
    int holdMs = -1;
};

// A level as the loader reads it: two enemy agents of squad 1 given their
// chain's start by the mission, walking to tile 25, waiting 3 units of
// 192 ms (our squad stays 6000 units away) and holding.
LoadedPatrol loadedPatrol(unsigned int seed) {
    std::srand(seed);
    const AsciiMap ascii = floorMap(30, 5);
    LevelBuilder level;
    level.map(2, 30, 5);
    level.squadAgent(0, {1, 2, 1, 128, 128, 0});
    level.squadAgent(1, {2, 2, 1, 128, 128, 0});
    LevelBuilder::Ped enemy;
    enemy.type = LevelBuilder::kAgent;
    enemy.at = {28, 1, 1, 128, 128, 0};
    level.pedAt(8, enemy);
    enemy.at = {28, 3, 1, 128, 128, 0};
    level.pedAt(9, enemy);
    LevelBuilder::SquadSettings settings;
    settings.squads = 2;
    // timeUnit 2 makes each unit 2 × 96 = 192 ms, which is also the start delay each enemy gets.
    settings.timeUnit = 2;
    settings.targetMask = Hostile::kMaskCriminals;
    level.squadSettings(settings);
    level.tacticChain(
        1, kSquad,
        {LevelBuilder::moveToTile(25, 2, 1), LevelBuilder::wait(3), LevelBuilder::hold()});

    auto scene = Scene::forLevels(ascii, 2);
    cx_knl::LevelData::LevelDataAll data;
    const std::vector<uint8_t> bytes = level.bytes();
    // The builder's bytes go at the start of the level buffer.
    std::copy(bytes.begin(), bytes.end(), data.bytes.begin());
    Mission *mission = scene->createLevel(data);
    LoadedPatrol result;
    // A level that fails to load gives one failure, and the -1 times make the caller's ASSERTs
    // stop.
    if (mission == nullptr) {
        ADD_FAILURE() << "the level did not load";
        return result;
    }
    std::vector<PedInstance *> enemies;
    for (PedInstance *ped : mission->peds()) {
        // Enemies are the agents not of our squad; the level places two.
        if (ped->type() == PedInstance::kPedTypeAgent && ped->isOurAgent() == 0) {
            enemies.push_back(ped);
        }
    }
    EXPECT_EQ(enemies.size(), 2u);
    for (PedInstance *ped : enemies) {
        Hostile *h = TacticScene::hostile(ped);
        EXPECT_NE(h, nullptr);
        if (h == nullptr) {
            return result;
        }
        EXPECT_EQ(h->tactic(), 1);
        EXPECT_EQ(h->startDelay(), 192);
    }
    auto all = [&](int tactic) {
        return std::all_of(enemies.begin(), enemies.end(), [&](PedInstance *p) {
            return TacticScene::hostile(p)->tactic() == tactic;
        });
    };
    // 50 ms ticks for at most 20 s, stopping once both hold.
    for (int ms = 0; ms < 20000 && result.holdMs < 0; ms += 50) {
        scene->tick(50);
        std::string line;
        for (PedInstance *p : enemies) {
            line += where(p) + std::to_string(TacticScene::hostile(p)->tactic()) + ' ';
        }
        result.trace.push_back(line);
        // waitStartMs is the first tick both are on record 2, the wait.
        if (result.waitStartMs < 0 && all(2)) {
            result.waitStartMs = ms;
        }
        if (all(3)) {
            result.holdMs = ms;
        }
    }
    EXPECT_TRUE(std::any_of(enemies.begin(), enemies.end(),
                            [](const PedInstance *p) { return p->tileX() == 25; }));
    return result;
}

TEST(HostileTacticScene, LoadedSquadWalksWaitsAndHolds) {
    const LoadedPatrol first = loadedPatrol(11);
    ASSERT_GE(first.waitStartMs, 0);
    ASSERT_GE(first.holdMs, 0);
    // 3 units of 192 ms, counted in ticks of 50.
    EXPECT_GE(first.holdMs - first.waitStartMs, 576 - 50);
    EXPECT_LE(first.holdMs - first.waitStartMs, 576 + 50);
    const LoadedPatrol again = loadedPatrol(11);
    EXPECT_EQ(again.holdMs, first.holdMs);
    EXPECT_EQ(again.trace, first.trace);
}

TEST(HostileTacticWait, LengthFromTheTimeUnitAndPlaceInTheChain) {
    struct Case {
        uint8_t unit;
        uint16_t units;
        bool first;
        int waitMs;
    };
    // Worked from the cases: unit 4 makes a unit 4 × 96 = 384 ms; 5 units later in a chain wait 5
    // × 384 = 1920, but as the first tactic 6 × 384 = 2304; unit 0 counts as 96 ms, giving 6 × 96
    // = 576 first; 100 units wait 38400, while 101 or 0 units give no timed wait.
    const Case cases[] = {
        {4, 5, true, 2304},     {4, 5, false, 1920}, {0, 5, true, 576},
        {4, 100, false, 38400}, {4, 101, true, 0},   {4, 0, true, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "unit " << int(c.unit) << " units " << c.units
                                        << (c.first ? " first" : " later"));
        TacticScene s(4, 3);
        PedInstance *e = s.enemy(tile(1, 1));
        s.settings(c.unit);
        s.tactic(1, record(Hostile::kKindWait, 2, 0, c.units));
        s.tactic(2, record(Hostile::kKindHold, 0, 1));
        Hostile *h = TacticScene::hostile(e);
        // Loading record 2 first makes record 1 a later tactic.
        if (!c.first) {
            h->initFromTactic(&s.mission(), 2);
        }
        h->initFromTactic(&s.mission(), 1);
        EXPECT_EQ(h->waitTime(), c.waitMs);
        // The very first tactic, whichever it was, set the start delay.
        EXPECT_EQ(h->startDelay(), c.unit * 96);
        if (c.waitMs == 0) {
            continue;
        }
        // Nobody of ours to come near: only the time ends it, after the
        // start delay.
        int elapsed = 0;
        // 96 ms steps straight into the component; for unit 4, 5 units, first: 384 ms start delay
        // + 2304 ms wait = 2688 ms, 28 steps.
        while (h->tactic() == 1 && elapsed < 100000) {
            s.execute(e, 96);
            elapsed += 96;
        }
        EXPECT_EQ(elapsed, c.unit * 96 + c.waitMs);
        EXPECT_EQ(h->tactic(), 2);
    }
}

TEST(HostileTacticWait, ZeroUnitsMoveOnAtOnce) {
    TacticScene s(4, 3);
    PedInstance *e = s.enemy(tile(1, 1));
    s.settings(0);
    // 0 units: one execute moves on to record 2.
    s.tactic(1, record(Hostile::kKindWait, 2, 0, 0));
    s.tactic(2, record(Hostile::kKindHold, 0, 1));
    s.start(e);
    s.execute(e);
    EXPECT_EQ(TacticScene::hostile(e)->tactic(), 2);
}

TEST(HostileTacticChain, LoadsTheFirstActiveRecordAndClaimsItsRoot) {
    TacticScene s(4, 3);
    PedInstance *e = s.enemy(tile(1, 1));
    s.settings(2);
    // Record 5 is disabled, so its successor 6 loads, while 5 is the root claimed.
    Tactics disabled = record(Hostile::kKindHold, 6, 0);
    disabled.flags = Tactics::kFlagDisabled;
    s.tactic(5, disabled);
    // Engage squad 3, its param1, then hunt.
    s.tactic(6, record(Hostile::kKindEngageSquad, 7, 5, 3));
    s.tactic(7, record(Hostile::kKindHuntPed, 0, 6));
    // A chain 8 → 9 of disabled records only.
    Tactics off = record(Hostile::kKindHold, 9, 0);
    off.flags = Tactics::kFlagDisabled;
    s.tactic(8, off);
    Tactics off2 = record(Hostile::kKindHold, 0, 8);
    off2.flags = Tactics::kFlagDisabled;
    s.tactic(9, off2);

    Hostile *h = TacticScene::hostile(e);
    h->initFromTactic(&s.mission(), 5);
    EXPECT_EQ(h->tactic(), 6);
    EXPECT_EQ(h->rootTactic(), 5);
    EXPECT_TRUE(s.mission().isTacticClaimed(5));
    EXPECT_EQ(h->engagedSquad(), 3);
    EXPECT_TRUE(h->isHunter()) << "squad 3 is not its own";
    EXPECT_EQ(h->startDelay(), 192);

    h->initFromTactic(&s.mission(), 8);
    EXPECT_EQ(h->tactic(), 6) << "an all-disabled chain loads nothing";

    // With the squad ungrouped, advancing moves only this agent along next, from 6 to 7.
    s.mission().setSquadGrouped(kSquad, false);
    h->advanceAgentTactic(&s.mission(), e, false);
    EXPECT_EQ(h->tactic(), 7);
    EXPECT_EQ(h->previousTactic(), 6);
    EXPECT_TRUE(e->isHunter());
    EXPECT_EQ(h->engagedSquad(), 3) << "a hunt keeps the engaged squad";
}

// At the end of a chain the agent claims a root of 1 or more; with none left
// it falls back to record 0, and from record 0 nowhere.
TEST(HostileTacticChain, EndOfChainClaimsARootThenFallsBackToRecordZero) {
    TacticScene s(4, 3);
    PedInstance *e = s.enemy(tile(1, 1));
    s.settings(0);
    // Record 0 is open to any squad.
    s.tactic(0, record(Hostile::kKindHold, 0, 0, 0, 0, 0, 0, Tactics::kAnySquad));
    // Wait records of 0 units end on the first execute; 1 and 20 have no previous record.
    s.tactic(1, record(Hostile::kKindWait, 0, 0, 0));
    s.tactic(20, record(Hostile::kKindWait, 0, 0, 0));
    s.mission().setSquadGrouped(kSquad, false);
    Hostile *h = TacticScene::hostile(e);
    s.start(e);
    ASSERT_EQ(h->tactic(), 1);
    s.execute(e);
    // Finishing 1, the agent claims the remaining root 20.
    EXPECT_EQ(h->tactic(), 20);
    EXPECT_TRUE(s.mission().isTacticFinished(1));
    s.execute(e);
    // No root left, so record 0.
    EXPECT_EQ(h->tactic(), 0);
    // From record 0 there is nowhere further, and previousTactic keeps 20.
    h->advanceAgentTactic(&s.mission(), e, false);
    EXPECT_EQ(h->tactic(), 0);
    EXPECT_EQ(h->previousTactic(), 20);
}

// Kind 8 names its prey by level reference, not by list index.
TEST(HostileTacticHunt, HuntsThePedTheReferenceNames) {
    TacticScene s(12, 3);
    PedInstance *e = s.enemy(tile(1, 1));
    s.scene.giveWeapon(e, s.scene.weapon(Weapon::kWeaponTypePistol));
    // A decoy at tile 9, nearer the hunter than the prey.
    s.scene.addPed(PedInstance::kPedTypeCivilian, tile(9, 1));
    PedInstance *prey = s.scene.addPed(PedInstance::kPedTypeCivilian, tile(10, 1));
    // The reference is built from id 2, so the prey must hold it.
    ASSERT_EQ(prey->id(), 2);
    s.settings(0);
    s.tactic(1, record(Hostile::kKindHuntPed, 0, 0, LevelBuilder::pedRef(2)));
    s.scene.buildNavigation();
    s.start(e);
    // One execute engages the named prey.
    s.execute(e);
    Hostile *h = TacticScene::hostile(e);
    EXPECT_EQ(h->tactic(), 1);
    EXPECT_EQ(h->state(), Hostile::kStateEngaged);
    EXPECT_EQ(h->target(), prey);
}

// Grouping moves the whole squad on; ungrouping sends the others to roots
// of their own.
TEST(HostileTacticGroup, GroupingMovesTheSquadUngroupingSplitsIt) {
    for (const bool group : {true, false}) {
        SCOPED_TRACE(group ? "group" : "ungroup");
        TacticScene s(8, 3);
        PedInstance *a = s.enemy(tile(1, 1));
        PedInstance *b = s.enemy(tile(3, 1));
        PedInstance *c = s.enemy(tile(5, 1));
        // Faction 2, outside the chain's squad.
        PedInstance *otherSquad = s.enemy(tile(6, 1), 2);
        s.settings(0);
        // param1 1 groups, 0 ungroups; records 10 and 11, linked from nothing, are the roots left
        // to take.
        s.tactic(1, record(Hostile::kKindGroupSquad, 2, 0, group ? 1 : 0));
        s.tactic(2, record(Hostile::kKindHold, 0, 1));
        s.tactic(10, record(Hostile::kKindHold, 0, 0));
        s.tactic(11, record(Hostile::kKindWait, 0, 0, 101));
        for (PedInstance *p : {a, b, c, otherSquad}) {
            // All four start on record 1, the other squad's agent included.
            TacticScene::hostile(p)->initFromTactic(&s.mission(), 1);
        }
        // Only a runs; the group record acts on the rest of its squad.
        s.execute(a);
        EXPECT_EQ(TacticScene::hostile(a)->tactic(), 2);
        EXPECT_EQ(TacticScene::hostile(otherSquad)->tactic(), 1);
        if (group) {
            EXPECT_TRUE(s.mission().isSquadGrouped(kSquad));
            EXPECT_EQ(TacticScene::hostile(b)->tactic(), 2);
            EXPECT_EQ(TacticScene::hostile(c)->tactic(), 2);
        } else {
            EXPECT_FALSE(s.mission().isSquadGrouped(kSquad));
            // Ungrouped, b and c each claim a free root in turn, 10 then 11, and record 1 is
            // finished.
            EXPECT_EQ(TacticScene::hostile(b)->tactic(), 10);
            EXPECT_EQ(TacticScene::hostile(c)->tactic(), 11);
            EXPECT_TRUE(s.mission().isTacticFinished(1));
        }
    }
}

// With no root of its own left, an agent takes record 0 when the mission
// offers it, else the next record of the chain it was on; the dead stay.
TEST(HostileTacticGroup, UngroupingWithNoRootLeft) {
    for (const bool recordZero : {true, false}) {
        SCOPED_TRACE(recordZero ? "record 0 offered" : "nothing offered");
        TacticScene s(8, 3);
        PedInstance *a = s.enemy(tile(1, 1));
        PedInstance *b = s.enemy(tile(3, 1));
        PedInstance *dead = s.enemy(tile(5, 1));
        s.settings(0);
        if (recordZero) {
            s.tactic(0, record(Hostile::kKindHold, 0, 0, 0, 0, 0, 0, Tactics::kAnySquad));
        }
        s.tactic(1, record(Hostile::kKindGroupSquad, 2, 0, 0));
        s.tactic(2, record(Hostile::kKindWait, 0, 1, 101));
        // No other roots exist, so b finds none of its own.
        for (PedInstance *p : {a, b, dead}) {
            TacticScene::hostile(p)->initFromTactic(&s.mission(), 1);
        }
        // Killed after loading, so it must stay on record 1.
        dead->setHealth(0);
        s.execute(a);
        EXPECT_EQ(TacticScene::hostile(a)->tactic(), 2);
        // With record 0 on offer b takes it; without, b follows next to record 2.
        EXPECT_EQ(TacticScene::hostile(b)->tactic(), recordZero ? 0 : 2);
        EXPECT_EQ(TacticScene::hostile(dead)->tactic(), 1);
    }
}

// Into the named car, a second boarding order for it skipped, then out.
TEST(HostileTacticScene, BoardsTheNamedCarAndLeavesIt) {
    TacticScene s(14, 5);
    PedInstance *e = s.enemy(tile(2, 2));
    cx_knl::GenericCar *car = s.scene.addCar(tile(8, 2));
    s.settings(0);
    const uint16_t ref = LevelBuilder::carRef(car->id());
    // Records 1 and 2 both board the same car, named by carRef from its id.
    s.tactic(1, record(Hostile::kKindAgentCommand, 2, 0, ref, Hostile::kCmdBoardVehicle));
    s.tactic(2, record(Hostile::kKindAgentCommand, 3, 1, ref, Hostile::kCmdBoardVehicle));
    s.tactic(3, record(Hostile::kKindAgentCommand, 4, 2, 0, Hostile::kCmdLeaveVehicle));
    s.tactic(4, record(Hostile::kKindHold, 0, 3));
    s.scene.buildNavigation();
    s.start(e);
    Hostile *h = TacticScene::hostile(e);
    // The car is 6 tiles east, so boarding means walking first; capped at 20 s.
    const Scene::Until boarded = s.scene.tickUntil([&] { return e->inVehicle() == car; }, 20000);
    ASSERT_TRUE(boarded) << where(e);
    EXPECT_GT(boarded.elapsedMs, 1000u) << "it walked to the car first";
    EXPECT_EQ(h->tactic(), 1);
    // Record 2 boards a car already entered, so the chain must reach 3 within 300 ms.
    const Scene::Until leaving = s.scene.tickUntil([&] { return h->tactic() == 3; }, 2000);
    ASSERT_TRUE(leaving);
    EXPECT_LE(leaving.elapsedMs, 300) << "boarding a car it sits in is skipped";
    EXPECT_EQ(e->inVehicle(), car);
    const Scene::Until out = s.scene.tickUntil([&] { return h->tactic() == 4; }, 5000);
    ASSERT_TRUE(out);
    EXPECT_EQ(e->inVehicle(), nullptr);
    EXPECT_FALSE(car->containsPed(e));
}

TEST(HostileTacticCommand, LevelValuesBecomePercent) {
    struct Case {
        uint16_t level;
        int percent;
    };
    for (const Case c :
         {Case{255, 100}, Case{128, 50}, Case{0, 0}, Case{1, 0}, Case{2, 1}, Case{1000, 100}}) {
        // Cases: 255 → 100, 128 → 50, 1 → 0, 2 → 1, and 1000 is held at 100.
        EXPECT_EQ(Hostile::ipaPercent(c.level), c.percent) << c.level;
    }
    TacticScene s(4, 3);
    PedInstance *e = s.enemy(tile(1, 1));
    s.settings(0);
    s.mission().setSquadGrouped(kSquad, false);
    // param1 255 sets adrenaline, param2 0xFFFF leaves intelligence as it is, param3 128 sets
    // perception.
    s.tactic(1, record(Hostile::kKindAgentCommand, 2, 0, 255, Hostile::kCmdSetAllIpa, 0xFFFF, 128));
    // Here intelligence comes from param2: 51 becomes 20 percent.
    s.tactic(2, record(Hostile::kKindAgentCommand, 3, 1, 0, Hostile::kCmdSetIntelligence, 51));
    s.tactic(3, record(Hostile::kKindHold, 0, 2));
    e->intelligence().setLevels(70, 50, 70);
    s.start(e);
    // Each command record takes one execute and moves the chain on.
    s.execute(e);
    EXPECT_EQ(e->adrenaline().amount(), 100);
    EXPECT_EQ(e->intelligence().amount(), 70) << "0xFFFF keeps a level";
    EXPECT_EQ(e->perception().amount(), 50);
    EXPECT_EQ(TacticScene::hostile(e)->tactic(), 2);
    s.execute(e);
    EXPECT_EQ(e->intelligence().amount(), 20);
    EXPECT_EQ(TacticScene::hostile(e)->tactic(), 3);
}

TEST(HostileTacticCommand, MoveToThePointZeroIsSkipped) {
    TacticScene s(4, 3);
    PedInstance *e = s.enemy(tile(1, 1));
    s.settings(0);
    // Both coordinates 0.
    s.tactic(1, record(Hostile::kKindAgentCommand, 2, 0, 0, Hostile::kCmdGoToPoint));
    s.tactic(2, record(Hostile::kKindHold, 0, 1));
    s.start(e);
    s.execute(e);
    EXPECT_EQ(TacticScene::hostile(e)->tactic(), 2);
    // Nothing is started for the point 0.
    EXPECT_EQ(e->currentAction(), nullptr);
}

// Command 4 walks up to the named ped; a dead one, or a name of nothing
// without a point, moves on at once.
TEST(HostileTacticCommand, GoesUpToTheNamedPed) {
    struct Case {
        const char *name;
        bool dead;
        bool named;
        bool walks;
    };
    const Case cases[] = {
        {"alive", false, true, true},
        {"dead", true, true, false},
        {"nobody named", false, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TacticScene s(10, 3);
        PedInstance *e = s.enemy(tile(1, 1));
        PedInstance *civilian = s.scene.addPed(PedInstance::kPedTypeCivilian, tile(6, 1));
        if (c.dead) {
            civilian->setHealth(0);
        }
        s.settings(0);
        // 5 when unnamed, a reference that names nothing here; with param2 0 there is no point to
        // fall back on either.
        const uint16_t name = c.named ? LevelBuilder::pedRef(civilian->id()) : 5;
        s.tactic(1, record(Hostile::kKindAgentCommand, 2, 0, name, Hostile::kCmdGoToObject));
        s.tactic(2, record(Hostile::kKindHold, 0, 1));
        s.scene.buildNavigation();
        s.start(e);
        s.execute(e);
        Hostile *h = TacticScene::hostile(e);
        // Dead or unnamed: one execute moves the chain on.
        if (!c.walks) {
            EXPECT_EQ(h->tactic(), 2);
            continue;
        }
        EXPECT_EQ(h->tactic(), 1);
        // Alive: the command is issued and the record stays current until the agent arrives.
        EXPECT_TRUE(h->commandIssued());
        const Scene::Until there = s.scene.tickUntil([&] { return h->tactic() == 2; }, 10000);
        ASSERT_TRUE(there);
        // The civilian is 5 tiles away, so it must have walked, ending within 320 units (256 +
        // 64).
        EXPECT_GT(there.elapsedMs, 1000u);
        EXPECT_LE(e->distanceToPosition(civilian->worldPosition()), 256 + 64);
    }
}

TEST(HostileTacticBomb, PlantsItsTimeBombUnlessInACar) {
    for (const bool inCar : {false, true}) {
        SCOPED_TRACE(inCar ? "in a car" : "on foot");
        TacticScene s(6, 4);
        PedInstance *e = s.enemy(tile(2, 1));
        s.scene.giveWeapon(e, s.scene.weapon(Weapon::kWeaponTypePistol));
        // The pistol stays; only the bomb is planted.
        WeaponInstance *bomb = s.scene.giveWeapon(e, s.scene.weapon(Weapon::kWeaponTypeTimeBomb));
        s.settings(0);
        s.tactic(1, record(Hostile::kKindPlantTimeBomb, 2, 0));
        s.tactic(2, record(Hostile::kKindHold, 0, 1));
        s.scene.buildNavigation();
        if (inCar) {
            // Seated in a car before the chain starts.
            s.scene.addCar(tile(2, 2))->addPassenger(e);
            ASSERT_NE(e->inVehicle(), nullptr);
        }
        s.start(e);
        s.execute(e);
        // On foot or in a car, the chain moves on in one execute.
        EXPECT_EQ(TacticScene::hostile(e)->tactic(), 2);
        const auto &ground = s.mission().weaponsOnGround();
        if (inCar) {
            // In a car the bomb stays with the agent and nothing lands.
            EXPECT_EQ(bomb->owner(), e);
            EXPECT_TRUE(ground.empty());
        } else {
            // On foot the bomb leaves its owner and lies active on the ground at the agent's tile,
            // and the pistol is the one weapon left.
            EXPECT_EQ(bomb->owner(), nullptr);
            ASSERT_EQ(ground.size(), 1u);
            EXPECT_EQ(ground[0], bomb);
            EXPECT_TRUE(bomb->isActive());
            EXPECT_EQ(e->numWeapons(), 1u);
            EXPECT_EQ(bomb->tileX(), 2);
        }
    }
}

struct Persuasion {
    std::vector<std::string> trace;
    int persuadedMs = -1;
    int movedOnMs = -1;
};

Persuasion persuade(unsigned int seed) {
    // The animation tables are built before the scene and live for the whole run.
    cx_test::SyntheticAnimations tables;
    std::srand(seed);
    TacticScene s(14, 3);
    PedInstance *e = s.enemy(tile(1, 1), kSquad, kAgentAnimations);
    s.scene.giveWeapon(e, s.scene.weapon(Weapon::kWeaponTypePistol));
    s.scene.giveWeapon(e, s.scene.weapon(Weapon::kWeaponTypePersuadatron));
    // 8 tiles east, 2048 units, so the agent must walk.
    PedInstance *civilian = s.scene.addPed(PedInstance::kPedTypeCivilian, tile(9, 1));
    s.settings(0);
    s.tactic(1, record(Hostile::kKindPersuade, 2, 0, LevelBuilder::pedRef(civilian->id())));
    s.tactic(2, record(Hostile::kKindHold, 0, 1));
    s.scene.buildNavigation();
    s.start(e);
    Persuasion result;
    for (int ms = 0; ms < 20000 && result.movedOnMs < 0; ms += 100) {
        s.scene.tick(100);
        result.trace.push_back(where(e) + where(civilian));
        // At the tick the persuasion lands, the device must be drawn and the civilian within 256.
        if (result.persuadedMs < 0 && civilian->persuader() == e) {
            result.persuadedMs = ms;
            EXPECT_TRUE(e->selectedWeapon() != nullptr &&
                        e->selectedWeapon()->isInstanceOf(Weapon::kWeaponTypePersuadatron));
            EXPECT_LT(e->distanceToPosition(civilian->worldPosition()), 256);
        }
        if (TacticScene::hostile(e)->tactic() == 2) {
            result.movedOnMs = ms;
        }
    }
    EXPECT_EQ(civilian->persuader(), e);
    // Once the record is done, no weapon is selected.
    EXPECT_EQ(e->selectedWeapon(), nullptr) << "the device is lowered afterwards";
    return result;
}

TEST(HostileTacticScene, WalksUpToTheNamedPedAndPersuadesIt) {
    const Persuasion first = persuade(5);
    ASSERT_GE(first.persuadedMs, 0);
    EXPECT_GT(first.persuadedMs, 1000) << "it had to walk there first";
    EXPECT_GE(first.movedOnMs, first.persuadedMs);
    const Persuasion again = persuade(5);
    EXPECT_EQ(again.persuadedMs, first.persuadedMs);
    EXPECT_EQ(again.movedOnMs, first.movedOnMs);
    EXPECT_EQ(again.trace, first.trace);
}

TEST(HostileTacticPersuade, WithoutADeviceMovesOn) {
    TacticScene s(6, 3);
    PedInstance *e = s.enemy(tile(1, 1));
    PedInstance *civilian = s.scene.addPed(PedInstance::kPedTypeCivilian, tile(2, 1));
    s.settings(0);
    s.tactic(1, record(Hostile::kKindPersuade, 2, 0, LevelBuilder::pedRef(civilian->id())));
    s.tactic(2, record(Hostile::kKindHold, 0, 1));
    s.start(e);
    s.execute(e);
    EXPECT_EQ(TacticScene::hostile(e)->tactic(), 2);
    EXPECT_EQ(civilian->persuader(), nullptr);
}

struct CarShooting {
    std::vector<std::string> trace;
    int destroyedMs = -1;
    int movedOnMs = -1;
    int carHealth = 0;
};

CarShooting shootCar(unsigned int seed) {
    cx_test::SyntheticAnimations tables;
    std::srand(seed);
    TacticScene s(20, 5);
    PedInstance *e = s.enemy(tile(1, 2), kSquad, kAgentAnimations);
    // Range 1200, 40 per shot and 100 rounds, with the car 11 tiles or 2816 units away, so it must
    // close in first.
    s.scene.giveWeapon(
        e, s.scene.weapon(Weapon::kWeaponTypePistol,
                          {{"range", "1200"}, {"dmg_per_shot", "40"}, {"ammo.nb", "100"}}));
    cx_knl::GenericCar *car = s.scene.addCar(tile(12, 2));
    s.settings(0);
    s.tactic(1, record(Hostile::kKindDestroyVehicle, 2, 0, LevelBuilder::carRef(car->id())));
    s.tactic(2, record(Hostile::kKindHold, 0, 1));
    s.scene.buildNavigation();
    s.start(e);
    CarShooting result;
    result.carHealth = car->health();
    for (int ms = 0; ms < 60000 && result.movedOnMs < 0; ms += 100) {
        s.scene.tick(100);
        result.trace.push_back(where(e) + std::to_string(car->health()));
        if (result.destroyedMs < 0 && car->health() <= 0) {
            result.destroyedMs = ms;
            // In integers, 1200 × 9 / 10 + 1 = 1081 at most.
            EXPECT_LE(e->distanceToPosition(car->position()), 1200 * 9 / 10 + 1);
        }
        if (TacticScene::hostile(e)->tactic() == 2) {
            result.movedOnMs = ms;
        }
    }
    EXPECT_EQ(e->selectedWeapon(), nullptr);
    EXPECT_EQ(e->perception().amount(), 100) << "it aimed with full perception";
    return result;
}

TEST(HostileTacticScene, WalksIntoRangeAndShootsTheNamedCarToAWreck) {
    const CarShooting first = shootCar(3);
    ASSERT_GT(first.carHealth, 0);
    ASSERT_GE(first.destroyedMs, 0) << "the car survived";
    EXPECT_GE(first.movedOnMs, first.destroyedMs);
    const CarShooting again = shootCar(3);
    EXPECT_EQ(again.destroyedMs, first.destroyedMs);
    EXPECT_EQ(again.trace, first.trace);
}

// The blast reaches 256 units per chest version; in a car the car goes
// first, then the blast, and the agent dies once.
TEST(HostileTacticSelfDestruct, BlastsWithTheChestsRangeAndDiesOnce) {
    struct Case {
        const char *name;
        int chest; // -1: none
        bool inCar;
    };
    const Case cases[] = {
        {"chest version 2", Mod::kModVersion2, false},
        {"no chest", -1, false},
        {"chest version 2 in a car", Mod::kModVersion2, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Outlives the ped that wears it.
        Mod chest("MOD_CHEST", Mod::kModTypeChest,
                  static_cast<Mod::EModVersion>(c.chest < 0 ? 0 : c.chest), 1000, "", 0, 0);
        TacticScene s(12, 5);
        PedInstance *e = s.enemy(tile(4, 2));
        if (c.chest >= 0) {
            e->addMod(&chest);
        }
        // close stands at world x 6 × 256 = 1536 and away at 1728, against the agent's centre at 4
        // × 256 + 128 = 1152, so 384 and 576.
        PedInstance *close = s.scene.addPed(PedInstance::kPedTypeCivilian, {6, 2, 1, 0, 128});
        PedInstance *away = s.scene.addPed(PedInstance::kPedTypeCivilian, {6, 2, 1, 192, 128});
        for (PedInstance *p : {close, away}) {
            p->setSize(32, 32, 256);
            p->setHealth(4);
        }
        int deaths = 0;
        // Only close listens, so the count is of events reaching it.
        close->behaviour().addComponent(std::make_unique<DeathCounter>(e, &deaths));
        s.settings(0);
        s.tactic(1, record(Hostile::kKindSelfDestruct, 2, 0));
        s.tactic(2, record(Hostile::kKindHold, 0, 1));
        s.scene.buildNavigation();
        cx_knl::GenericCar *car = nullptr;
        if (c.inCar) {
            car = s.scene.addCar(tile(4, 3));
            car->addPassenger(e);
            ASSERT_EQ(e->inVehicle(), car);
        }
        s.start(e);
        s.execute(e);

        // Without a chest nothing happens: full health, the same record, and no reaction on close.
        if (c.chest < 0) {
            EXPECT_EQ(e->health(), PedInstance::kAgentMaxHealth);
            EXPECT_EQ(TacticScene::hostile(e)->tactic(), 1) << "it stays on the tactic";
            EXPECT_EQ(close->currentAction(), nullptr);
            continue;
        }
        EXPECT_LE(e->health(), 0);
        // After the blast the agent is out of any car.
        EXPECT_EQ(e->inVehicle(), nullptr);
        if (car != nullptr) {
            EXPECT_LE(car->health(), 0);
            EXPECT_FALSE(car->containsPed(e));
        }
        if (car == nullptr) {
            // 384 and 576 units from the blast: only the first within 512.
            EXPECT_NE(close->currentAction(), nullptr);
            EXPECT_EQ(away->currentAction(), nullptr);
        }
        // 3 s of ticks for reactions and deaths to play out; the count must still be 1.
        for (int i = 0; i < 30; ++i) {
            s.scene.tick(100);
        }
        EXPECT_EQ(deaths, 1);
        EXPECT_LE(e->health(), 0);
        if (car == nullptr) {
            // away, beyond 512, keeps its 4 health.
            EXPECT_EQ(away->health(), 4);
        }
    }
}

} // namespace

} // namespace hostile_tactics_test
