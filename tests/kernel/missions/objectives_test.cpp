/*
 * Tests the mission objectives: persuade, assassinate, protect, destroy or use a vehicle, take a
 * weapon, eliminate a group and evacuate. Each objective is started, evaluated against a Mission,
 * and reports not started, running, failed or completed. Most cases build a small flat scene with
 * one squad agent, leave a target alive, dead, vaporizing or sinking, and check the first verdict
 * after one start and one evaluate. Further tests cover the message keys and group ids, the events
 * sent when an objective starts, that an ended objective is not started again, and how the level
 * loader hands persuade targets to an evacuation.
 */
#include "kernel/missions/objectives.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/missions/level_data.h"
#include "kernel/missions/mission.h"
#include "kernel/peds/action_markers.h"
#include "kernel/peds/ped_instance.h"
#include "kernel/peds/wait_actions.h"
#include "kernel/world/squad.h"
#include "kernel/world/vehicle.h"
#include "kernel/world/weapon_instance.h"
#include "support/scene.h"
#include "utils/event_manager.h"

namespace objectives_test {

namespace {

using cx_knl::Mission;
using cx_knl::ObjectiveDesc;
using cx_knl::PedInstance;
using cx_knl::TilePoint;
using cx_knl::WorldPoint;

constexpr uint16_t kCivilianBase = 1537;

cx_test::AsciiMap flatMap() {
    return cx_test::AsciiMap(
        {{"########", "########", "########", "########", "########", "########"},
         {"........", "........", "........", "........", "........", "........"}});
}

// Names let a failing EXPECT_STREQ print words instead of enum numbers; "?" covers any value
// outside the enum.
const char *statusName(ObjectiveDesc::Status s) {
    switch (s) {
    case ObjectiveDesc::kNotStarted:
        return "not started";
    case ObjectiveDesc::kRunning:
        return "running";
    case ObjectiveDesc::kFailed:
        return "failed";
    case ObjectiveDesc::kCompleted:
        return "completed";
    }
    return "?";
}

// A mission whose squad is one living agent of ours, standing at (1, 1, 1).
class Objectives : public testing::Test {
  protected:
    Objectives() : scene_(flatMap()) {
        // The third argument true puts the ped in the squad; addPed below passes false for
        // everyone else.
        agent_ = scene_.addPed(PedInstance::kPedTypeAgent, {1, 1, 1, 128, 128, 0}, true);
    }

    Mission &mission() { return scene_.mission(); }

    PedInstance *addPed(PedInstance::PedType type, const TilePoint &pos = {4, 4, 1, 128, 128}) {
        return scene_.addPed(type, pos, false, kCivilianBase);
    }

    // Started and asked once, as the mission does on its first frame.
    ObjectiveDesc::Status firstVerdict(ObjectiveDesc &o) {
        o.start();
        o.evaluate(&mission());
        return o.status();
    }

    cx_test::Scene scene_;
    PedInstance *agent_ = nullptr;
};

// How a target ped is left before the verdict.
enum class Fate { kAlive, kDead, kVaporizing, kSinking };

// A ped that is not kept alive gets health 0 first, then one of the two death animations. The
// asserts make sure the animation really started before any verdict is read.
void apply(PedInstance *ped, Fate fate) {
    if (fate == Fate::kAlive) {
        return;
    }
    ped->setHealth(0);
    if (fate == Fate::kVaporizing) {
        ped->playVaporizeAnimation();
        ASSERT_TRUE(ped->isVaporizing());
    } else if (fate == Fate::kSinking) {
        ped->playSinkAnimation();
        ASSERT_TRUE(ped->isSinking());
    }
}

TEST_F(Objectives, PersuadeWinsOnAPersuadedTargetStillThereAndLosesAGoneOne) {
    struct Case {
        const char *name;
        Fate fate;
        bool persuaded;
        ObjectiveDesc::Status expected;
    };
    const Case cases[] = {
        {"alive, free", Fate::kAlive, false, ObjectiveDesc::kRunning},
        {"alive, persuaded", Fate::kAlive, true, ObjectiveDesc::kCompleted},
        {"dead", Fate::kDead, false, ObjectiveDesc::kFailed},
        {"dead and persuaded", Fate::kDead, true, ObjectiveDesc::kFailed},
        {"persuaded, vaporizing", Fate::kVaporizing, true, ObjectiveDesc::kCompleted},
        {"free, sinking", Fate::kSinking, false, ObjectiveDesc::kRunning},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PedInstance *target = addPed(PedInstance::kPedTypeCivilian);
        apply(target, c.fate);
        if (c.persuaded) {
            // The target is marked as persuaded by our agent.
            target->setPersuader(agent_);
        }
        cx_knl::ObjPersuade o(target);
        // A persuaded target still vaporizing counts as won, while a dead target fails even when
        // persuaded; a free target that is sinking leaves the objective running.
        EXPECT_STREQ(statusName(firstVerdict(o)), statusName(c.expected));
    }
    // With no target, the objective neither wins nor loses.
    cx_knl::ObjPersuade none(nullptr);
    EXPECT_EQ(firstVerdict(none), ObjectiveDesc::kRunning);
}

TEST_F(Objectives, AssassinateWinsOnceTheTargetIsGoneAndLosesWhenItEscapesFirst) {
    struct Case {
        const char *name;
        Fate fate;
        bool escaped;
        ObjectiveDesc::Status expected;
    };
    const Case cases[] = {
        {"alive", Fate::kAlive, false, ObjectiveDesc::kRunning},
        {"alive, escaped", Fate::kAlive, true, ObjectiveDesc::kFailed},
        {"dead", Fate::kDead, false, ObjectiveDesc::kCompleted},
        {"escaped, then killed", Fate::kDead, true, ObjectiveDesc::kCompleted},
        {"lasered, still vaporizing", Fate::kVaporizing, false, ObjectiveDesc::kRunning},
        {"escaped, still vaporizing", Fate::kVaporizing, true, ObjectiveDesc::kFailed},
        {"drowned, still sinking", Fate::kSinking, false, ObjectiveDesc::kRunning},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PedInstance *target = addPed(PedInstance::kPedTypeGuard);
        apply(target, c.fate);
        if (c.escaped) {
            // The escape is recorded on the mission. A dead target still completes, while an
            // escaped target that is alive or still vaporizing fails.
            mission().escape(target);
        }
        cx_knl::ObjAssassinate o(target);
        // A target still vaporizing or sinking is not yet gone, so without an escape the objective
        // keeps running.
        EXPECT_STREQ(statusName(firstVerdict(o)), statusName(c.expected));
    }
}

TEST_F(Objectives, AssassinationOfALaseredTargetCompletesWhenTheVaporizingEnds) {
    PedInstance *target = addPed(PedInstance::kPedTypeGuard);
    apply(target, Fate::kVaporizing);
    cx_knl::ObjAssassinate o(target);
    EXPECT_EQ(firstVerdict(o), ObjectiveDesc::kRunning);
    // Each animate(100) step advances the vaporizing. The cap of 200 steps ends the loop, so an
    // animation that never ends fails the assert instead of hanging the test.
    for (int i = 0; i < 200 && target->isVaporizing(); ++i) {
        target->animate(100);
    }
    ASSERT_FALSE(target->isVaporizing());
    // Once the animation is over, a later evaluate completes the objective.
    o.evaluate(&mission());
    EXPECT_EQ(o.status(), ObjectiveDesc::kCompleted);
}

TEST_F(Objectives, ProtectWinsOnceTheTargetHasNoActionLeftAndLosesWhenItIsGone) {
    struct Case {
        const char *name;
        Fate fate;
        bool busy;
        ObjectiveDesc::Status expected;
    };
    const Case cases[] = {
        {"alive, on its route", Fate::kAlive, true, ObjectiveDesc::kRunning},
        {"alive, route done", Fate::kAlive, false, ObjectiveDesc::kCompleted},
        {"dead", Fate::kDead, false, ObjectiveDesc::kFailed},
        // Killed by a laser it has no action left, yet it did not arrive.
        {"lasered, still vaporizing", Fate::kVaporizing, false, ObjectiveDesc::kRunning},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PedInstance *target = addPed(PedInstance::kPedTypeCivilian);
        if (c.busy) {
            // A wait of 5000 keeps one movement action queued, so the target is still on its
            // route.
            target->addMovementAction(new cx_knl::WaitAction(cx_knl::WaitAction::kWaitTime, 5000),
                                      false);
        }
        apply(target, c.fate);
        // Completion needs a living target with no action left; the vaporizing case has no action
        // left yet stays running.
        cx_knl::ObjProtect o(target);
        EXPECT_STREQ(statusName(firstVerdict(o)), statusName(c.expected));
    }
}

TEST_F(Objectives, VehicleObjectivesJudgeTheCarsHealthAndWhoDrivesIt) {
    enum class Aboard { kNobody, kOurDriver, kOurPassenger, kEnemyDriver };
    struct Case {
        const char *name;
        int health;
        Aboard aboard;
        ObjectiveDesc::Status destroy;
        ObjectiveDesc::Status use;
    };
    const Case cases[] = {
        {"intact, empty", 40, Aboard::kNobody, ObjectiveDesc::kRunning, ObjectiveDesc::kRunning},
        {"intact, we drive", 40, Aboard::kOurDriver, ObjectiveDesc::kRunning,
         ObjectiveDesc::kCompleted},
        {"intact, we ride along", 40, Aboard::kOurPassenger, ObjectiveDesc::kRunning,
         ObjectiveDesc::kRunning},
        {"intact, an enemy drives", 40, Aboard::kEnemyDriver, ObjectiveDesc::kRunning,
         ObjectiveDesc::kRunning},
        {"health 1, we drive", 1, Aboard::kOurDriver, ObjectiveDesc::kRunning,
         ObjectiveDesc::kCompleted},
        {"destroyed", 0, Aboard::kNobody, ObjectiveDesc::kCompleted, ObjectiveDesc::kFailed},
        {"wreck, we drive", -1, Aboard::kOurDriver, ObjectiveDesc::kCompleted,
         ObjectiveDesc::kFailed},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case builds its own car and two agents on the car's tile; only ours is a squad
        // member.
        cx_knl::GenericCar *car = scene_.addCar({5, 2, 1, 128, 128});
        ASSERT_NE(car, nullptr);
        PedInstance *ours = scene_.addPed(PedInstance::kPedTypeAgent, {5, 2, 1}, true);
        PedInstance *enemy = addPed(PedInstance::kPedTypeAgent, {5, 2, 1});
        switch (c.aboard) {
        case Aboard::kNobody:
            break;
        case Aboard::kOurDriver:
            car->setDriver(ours, true);
            break;
        case Aboard::kOurPassenger:
            // Our agent takes the wheel on boarding; the other is put back.
            car->addPassenger(ours);
            car->setDriver(enemy, true);
            ASSERT_TRUE(car->containsPed(ours));
            break;
        case Aboard::kEnemyDriver:
            car->setDriver(enemy, true);
            break;
        }
        // Health 1 still counts as intact. Health 0 or below destroys the car, which completes
        // destroy and fails use wherever anyone sits.
        car->setHealth(c.health);
        cx_knl::ObjDestroyVehicle destroy(car);
        cx_knl::ObjUseVehicle use(car);
        EXPECT_STREQ(statusName(firstVerdict(destroy)), statusName(c.destroy)) << "destroy";
        EXPECT_STREQ(statusName(firstVerdict(use)), statusName(c.use)) << "use";
        // Every ped still aboard is dropped before the next case builds its car.
        for (PedInstance *p : {ours, enemy}) {
            if (p->inVehicle() != nullptr) {
                car->dropPassenger(p);
            }
        }
    }
}

TEST_F(Objectives, TakeWeaponWinsInOurAgentsHandsOnlyAndLosesADestroyedWeapon) {
    enum class Holder { kGround, kOurs, kEnemy };
    struct Case {
        const char *name;
        int health;
        Holder holder;
        ObjectiveDesc::Status expected;
    };
    const Case cases[] = {
        {"on the ground", 1, Holder::kGround, ObjectiveDesc::kRunning},
        {"picked up by our agent", 1, Holder::kOurs, ObjectiveDesc::kCompleted},
        {"picked up by an enemy", 1, Holder::kEnemy, ObjectiveDesc::kRunning},
        {"destroyed on the ground", 0, Holder::kGround, ObjectiveDesc::kFailed},
        {"destroyed in our hands", 0, Holder::kOurs, ObjectiveDesc::kFailed},
    };
    cx_knl::Weapon *uzi = scene_.weapon(cx_knl::Weapon::kWeaponTypeUzi);
    // One weapon type and one enemy serve every case, while each case makes a new item.
    PedInstance *enemy = addPed(PedInstance::kPedTypeAgent);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        cx_knl::WeaponInstance *item = nullptr;
        if (c.holder == Holder::kGround) {
            item = scene_.addGroundWeapon(uzi, {3, 3, 1});
        } else {
            item = scene_.giveWeapon(c.holder == Holder::kOurs ? agent_ : enemy, uzi);
        }
        // Health 0 fails the objective wherever the item is; otherwise only our agent holding it
        // completes.
        item->setHealth(c.health);
        cx_knl::ObjTakeWeapon o(item);
        EXPECT_STREQ(statusName(firstVerdict(o)), statusName(c.expected));
    }
}

TEST(ObjectiveEliminate, WaitsForEveryPedOfItsGroupAfterTheSquad) {
    using Mask = PedInstance::objGroupDefMasks;
    struct Other {
        uint32_t subId;
        uint32_t groupId;
        Fate fate;
    };
    struct Case {
        const char *name;
        Mask mask;
        std::vector<Other> others;
        ObjectiveDesc::Status expected;
    };
    const Case cases[] = {
        {"police left",
         PedInstance::kObjGroupDefPolice,
         {{4, 4, Fate::kAlive}},
         ObjectiveDesc::kRunning},
        {"police dead",
         PedInstance::kObjGroupDefPolice,
         {{4, 4, Fate::kDead}},
         ObjectiveDesc::kCompleted},
        {"police still sinking",
         PedInstance::kObjGroupDefPolice,
         {{4, 4, Fate::kSinking}},
         ObjectiveDesc::kRunning},
        {"police persuaded into our group",
         PedInstance::kObjGroupDefPolice,
         {{4, 1, Fate::kAlive}},
         ObjectiveDesc::kCompleted},
        {"only agents left",
         PedInstance::kObjGroupDefPolice,
         {{2, 2, Fate::kAlive}},
         ObjectiveDesc::kCompleted},
        {"an agent left among dead ones",
         PedInstance::kObjGroupDefAgent,
         {{2, 2, Fate::kDead}, {2, 2, Fate::kAlive}, {2, 2, Fate::kDead}},
         ObjectiveDesc::kRunning},
        {"agents dead, police alive",
         PedInstance::kObjGroupDefAgent,
         {{2, 2, Fate::kDead}, {4, 4, Fate::kAlive}},
         ObjectiveDesc::kCompleted},
        // Any other group names nobody, even peds whose group halves are 0.
        {"guards",
         PedInstance::kObjGroupDefGuard,
         {{8, 3, Fate::kAlive}, {0, 0, Fate::kAlive}},
         ObjectiveDesc::kCompleted},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        cx_test::Scene scene(flatMap());
        PedInstance *ours = scene.addPed(PedInstance::kPedTypeAgent, {1, 1, 1}, true);
        // Squad members never count, whatever their group.
        ours->setGroupSubId(c.mask);
        ours->setGroupId(c.mask);
        for (const Other &o : c.others) {
            PedInstance *p =
                scene.addPed(PedInstance::kPedTypeCivilian, {4, 4, 1}, false, kCivilianBase);
            p->setGroupSubId(o.subId);
            p->setGroupId(o.groupId);
            apply(p, o.fate);
        }
        // Judging by the cases, the objective waits only for peds outside the squad whose group id
        // matches the mask and that are not dead. Police whose group id is 1 no longer count, and
        // a sinking ped still counts as alive.
        cx_knl::ObjEliminate o(c.mask);
        o.start();
        o.evaluate(&scene.mission());
        EXPECT_STREQ(statusName(o.status()), statusName(c.expected));
    }
}

TEST(ObjectiveMessages, EachKindTakesItsLanguageKeyAndEliminateItsGroup) {
    struct Case {
        std::unique_ptr<ObjectiveDesc> objective;
        const char *message;
        uint16_t groupId;
    };
    Case cases[] = {
        {std::make_unique<cx_knl::ObjPersuade>(nullptr), "GOAL_PERSUADE", 0},
        {std::make_unique<cx_knl::ObjAssassinate>(nullptr), "GOAL_ASSASSINATE", 0},
        {std::make_unique<cx_knl::ObjProtect>(nullptr), "GOAL_PROTECT", 0},
        {std::make_unique<cx_knl::ObjDestroyVehicle>(nullptr), "GOAL_DESTROY_VEHICLE", 0},
        {std::make_unique<cx_knl::ObjUseVehicle>(nullptr), "GOAL_USE_VEHICLE", 0},
        {std::make_unique<cx_knl::ObjTakeWeapon>(nullptr), "GOAL_TAKE_WEAPON", 0},
        {std::make_unique<cx_knl::ObjEliminate>(PedInstance::kObjGroupDefPolice),
         "GOAL_ELIMINATE_POLICE", 4},
        {std::make_unique<cx_knl::ObjEliminate>(PedInstance::kObjGroupDefAgent),
         "GOAL_ELIMINATE_AGENTS", 2},
        {std::make_unique<cx_knl::ObjEliminate>(PedInstance::kObjGroupDefCriminal), "", 0},
        {std::make_unique<cx_knl::ObjEvacuate>(0, 0, 0, std::vector<PedInstance *>{}),
         "GOAL_EVACUATE", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(c.objective->message(), c.message);
        EXPECT_EQ(c.objective->groupId(), c.groupId);
        // Constructing an objective does not start it.
        EXPECT_EQ(c.objective->status(), ObjectiveDesc::kNotStarted);
    }
}

TEST_F(Objectives, StartingTellsTheScreensTheTargetOrTheEvacuationPoint) {
    struct Recorder {
        std::vector<cx_knl::MapObject *> targets;
        std::vector<WorldPoint> points;
        void onTarget(cx_knl::TargetObjectiveStartedEvent *e) { targets.push_back(e->target); }
        void onEvacuate(cx_knl::EvacuateObjectiveStartedEvent *e) { points.push_back(e->point); }
    } recorder;
    // Listeners are registered before the starts and removed before the checks, so only these two
    // starts are recorded.
    ListenerHandle h1 = EventManager::listen(&recorder, &Recorder::onTarget);
    ListenerHandle h2 = EventManager::listen(&recorder, &Recorder::onEvacuate);
    PedInstance *target = addPed(PedInstance::kPedTypeCivilian);
    cx_knl::ObjAssassinate kill(target);
    cx_knl::ObjEvacuate leave(-300, 1200, 256, {});
    kill.start();
    leave.start();
    EventManager::remove_callback(h1);
    EventManager::remove_callback(h2);
    // The assassination sends its target, and the evacuation sends its point exactly as given,
    // negative x included.
    EXPECT_EQ(recorder.targets, std::vector<cx_knl::MapObject *>{target});
    EXPECT_EQ(recorder.points, std::vector<WorldPoint>{WorldPoint(-300, 1200, 256)});
}

TEST(ObjectiveEvacuate, NeedsTheListedPedsInOrderThenTheLivingSquadWithinReach) {
    // The point is the centre of tile (4, 4) on level 1; 511 units east is
    // within reach, 512 is not.
    const WorldPoint point(4 * 256 + 128, 4 * 256 + 128, 128);
    const TilePoint at(4, 4, 1, 128, 128);
    // 6 * 256 + 127 = 1663, and 1663 - 1152 = 511.
    const TilePoint edge(6, 4, 1, 127, 128); // 511 units east
    // 6 * 256 + 128 = 1664, and 1664 - 1152 = 512, one unit past reach.
    const TilePoint past(6, 4, 1, 128, 128); // 512 units east
    const TilePoint far(0, 0, 1, 0, 0);
    struct Listed {
        TilePoint pos;
        Fate fate;
    };
    struct Case {
        const char *name;
        std::vector<Listed> listed;
        TilePoint squadPos;
        bool secondSquadMemberFarAndDead;
        ObjectiveDesc::Status expected;
    };
    const Case cases[] = {
        {"no one listed, squad there", {}, at, false, ObjectiveDesc::kCompleted},
        {"no one listed, squad at 511", {}, edge, false, ObjectiveDesc::kCompleted},
        {"no one listed, squad at 512", {}, past, false, ObjectiveDesc::kRunning},
        {"a dead member far off does not count", {}, at, true, ObjectiveDesc::kCompleted},
        {"listed there, squad there", {{edge, Fate::kAlive}}, at, false, ObjectiveDesc::kCompleted},
        {"listed there, squad away", {{at, Fate::kAlive}}, far, false, ObjectiveDesc::kRunning},
        {"listed ped dead", {{at, Fate::kDead}}, at, false, ObjectiveDesc::kFailed},
        {"first listed away hides a dead second",
         {{far, Fate::kAlive}, {at, Fate::kDead}},
         at,
         false,
         ObjectiveDesc::kRunning},
        {"first listed there shows the dead second",
         {{at, Fate::kAlive}, {at, Fate::kDead}},
         at,
         false,
         ObjectiveDesc::kFailed},
        {"listed ped dissolving at the point",
         {{at, Fate::kVaporizing}},
         at,
         false,
         ObjectiveDesc::kCompleted},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        cx_test::Scene scene(flatMap());
        // The first squad member is alive and must reach the point. The optional second one is
        // dead and far away, and is ignored.
        scene.addPed(PedInstance::kPedTypeAgent, c.squadPos, true);
        if (c.secondSquadMemberFarAndDead) {
            scene.addPed(PedInstance::kPedTypeAgent, far, true)->setHealth(0);
        }
        std::vector<PedInstance *> listed;
        for (const Listed &l : c.listed) {
            listed.push_back(
                scene.addPed(PedInstance::kPedTypeCivilian, l.pos, false, kCivilianBase));
            apply(listed.back(), l.fate);
        }
        // Listed peds are checked in order. A first ped away from the point keeps the objective
        // running before a later dead one is seen, and a listed ped vaporizing at the point still
        // completes.
        cx_knl::ObjEvacuate o(point.x, point.y, point.z, listed);
        o.start();
        o.evaluate(&scene.mission());
        EXPECT_STREQ(statusName(o.status()), statusName(c.expected));
    }
}

TEST_F(Objectives, AnEndedObjectiveIsNeverStartedAgain) {
    struct Recorder {
        int starts = 0;
        void onTarget(cx_knl::TargetObjectiveStartedEvent *) { ++starts; }
    } recorder;
    ListenerHandle handle = EventManager::listen(&recorder, &Recorder::onTarget);
    PedInstance *target = addPed(PedInstance::kPedTypeGuard);
    cx_knl::ObjAssassinate o(target);
    o.start();
    o.start(); // already running
    target->setHealth(0);
    o.evaluate(&mission());
    o.start(); // already completed
    EventManager::remove_callback(handle);
    EXPECT_EQ(o.status(), ObjectiveDesc::kCompleted);
    // Only the first start sends the event; starting a running or completed objective does
    // nothing.
    EXPECT_EQ(recorder.starts, 1);
}

// The loader's side: an evacuation takes along the persuade targets listed
// before it, and only those.
TEST(ObjectivesFromTheLevel, EvacuationTakesThePersuadeTargetsBeforeIt) {
    using cx_knl::LevelData::kPeopleSection;
    using cx_knl::LevelData::Objectives;
    using cx_knl::LevelData::People;
    // Builds a civilian ped record in column x of row 2 on level 1.
    auto person = [](int x) {
        People p;
        p.kind = cx_knl::LevelData::kKindPed;
        p.typeBits = 1; // civilian
        p.state = 4;
        p.setPosition(TilePoint(x, 2, 1, 128, 128));
        return p;
    };
    auto objective = [](uint16_t type, uint16_t reference, int16_t x = 0, int16_t y = 0,
                        int16_t z = 0) {
        Objectives o;
        o.type = type;
        o.reference = reference;
        o.x = x;
        o.y = y;
        o.z = z;
        return o;
    };
    auto level = std::make_unique<cx_knl::LevelData::LevelDataAll>();
    // Records 9, 10 and 11 get peds in columns 1, 2 and 3.
    for (size_t record : {9, 10, 11}) {
        level->setPeople(record, person(static_cast<int>(record) - 8));
    }
    level->setObjective(0, objective(Objectives::kPersuade, kPeopleSection.reference(9)));
    level->setObjective(1, objective(Objectives::kAssassinate, kPeopleSection.reference(10)));
    level->setObjective(2, objective(Objectives::kPersuade, kPeopleSection.reference(11)));
    // Objectives 0 and 2 persuade peds 9 and 11 before the evacuation at index 3. Ped 10 is
    // assassinated before it and persuaded only after it, so it does not join.
    level->setObjective(3, objective(Objectives::kEvacuate, 0, -40, 1800, 128));
    level->setObjective(4, objective(Objectives::kPersuade, kPeopleSection.reference(10)));

    std::unique_ptr<cx_test::Scene> scene = cx_test::Scene::forLevels(flatMap(), 1);
    cx_knl::Mission *m = scene->createLevel(*level);
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->objectives().size(), 5u);
    auto *evacuate = dynamic_cast<cx_knl::ObjEvacuate *>(m->objectives()[3]);
    ASSERT_NE(evacuate, nullptr);
    std::vector<uint16_t> ids;
    for (const PedInstance *p : evacuate->peds()) {
        ids.push_back(p->id());
    }
    // Only the persuade targets listed before the evacuation are taken, in list order; each ped's
    // id equals its record number.
    EXPECT_EQ(ids, (std::vector<uint16_t>{9, 11}));
    // The evacuation point is the objective's x, y and z as stored, with no tile conversion.
    EXPECT_EQ(evacuate->point(), WorldPoint(-40, 1800, 128));
}

} // namespace

} // namespace objectives_test
