/*
 * Tests for Mission's per-tick work (wind turning, smoke drift, removal and update order of owned
 * objects), objective sequencing, end-of-mission statistics, destruction order, and the ped lists,
 * spawn slots and start. Small subclasses record what the mission does to them: TestEffect and
 * TestObjective keep counters, while the Logged* and Ticking* types append to the shared g_deaths
 * and g_updates logs. RandReplay is used to predict the random draws the mission makes. Scene
 * supplies a map and the mission over it, and the fixture tests add peds through it.
 */
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/missions/mission.h"
#include "kernel/missions/objective_desc.h"
#include "kernel/missions/weapon_manager.h"
#include "kernel/peds/ped_instance.h"
#include "kernel/world/projectile_shot.h"
#include "kernel/world/sfx_object.h"
#include "kernel/world/squad.h"
#include "kernel/world/static.h"
#include "kernel/world/vehicle.h"
#include "kernel/world/weapon_instance.h"
#include "support/ascii_map.h"
#include "support/rand_replay.h"
#include "support/scene.h"
#include "utils/event_manager.h"

namespace mission_tick_test {

namespace {

using cx_knl::Mission;
using cx_knl::MissionEndedEvent;
using cx_knl::ObjectiveDesc;
using cx_knl::PedInstance;
using cx_knl::SFXObject;
using cx_knl::TilePoint;

// An effect whose life the test decides; it does not rise as real smoke does,
// so only the wind moves it.
class TestEffect : public SFXObject {
  public:
    // No map is passed. The log is optional; with nullptr the destructor records nothing.
    TestEffect(SfxType type, std::string name, std::vector<std::string> *log)
        : SFXObject(nullptr, type, false, 0), name_(std::move(name)), log_(log) {}
    // Records "~name" so a test can see when and in what order the mission deletes the effect.
    ~TestEffect() override {
        if (log_ != nullptr) {
            log_->push_back("~" + name_);
        }
    }
    // The count is raised before the comparison, so the first update is tick 1 and endsOnTick 0
    // never matches.
    void doUpdateState(unsigned int) override {
        ++ticks;
        if (endsOnTick == ticks) {
            setLifeOver(true);
        }
    }
    void handleAnimationEnded() override {}

    int ticks = 0;
    int endsOnTick = 0; // 0: lives on

  private:
    std::string name_;
    std::vector<std::string> *log_;
};

// An objective whose evaluation the test scripts.
class TestObjective : public ObjectiveDesc {
  public:
    // kNone keeps the objective running on each evaluation; the other two end it with that result.
    enum Verdict { kNone, kSucceed, kFail };

    explicit TestObjective(std::string message) { message_ = std::move(message); }
    Verdict verdict = kNone;
    int starts = 0;
    int evaluations = 0;

  protected:
    void handleStart() override { ++starts; }
    // Counts every evaluation so tests can prove when the mission stops asking an objective.
    void doEvaluate(Mission *) override {
        ++evaluations;
        if (verdict != kNone) {
            endObjective(verdict == kSucceed);
        }
    }
};

// Collects every MissionEndedEvent status, in order, for the fixture to check.
struct EndRecorder {
    std::vector<Mission::Status> seen;
    void onEnded(MissionEndedEvent *e) { seen.push_back(e->status); }
};

// Two levels of four rows of four tiles each.
cx_test::AsciiMap flatMap() {
    return cx_test::AsciiMap({{"####", "####", "####", "####"}, {"....", "....", "....", "...."}});
}

// Elapsed time accumulates, and each full 50 ms costs one random draw that turns the wind by draw
// % 9 - 2, a step from -2 to +6. For example, 30 + 30 passes 50 once and carries 10, which with 40
// more reaches 50 again, giving two turns. 149 ms gives two turns and carries 49. Speed never
// changes.
TEST(MissionTick, WindTurnsOnceEveryFullFiftyMilliseconds) {
    struct Case {
        const char *name;
        std::vector<unsigned int> ticks;
        size_t turns;
    };
    const Case cases[] = {
        {"49 ms", {49}, 0},        {"100 ms in one tick", {100}, 2},
        {"49 then 1", {49, 1}, 1}, {"carried over", {30, 30, 40}, 2},
        {"0 ms", {0}, 0},          {"149 ms", {149}, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Mission mission;
        mission.setWind(16, 16);
        cx_test::RandReplay draws(7);
        int expected = 16;
        // The expected direction is built from the first c.turns replayed draws; after the ticks,
        // the same number are consumed and drewAsReplayed must hold.
        for (size_t i = 0; i < c.turns; ++i) {
            expected += draws.at(i) % 9 - 2;
        }
        for (unsigned int ms : c.ticks) {
            mission.handleTick(0, ms);
        }
        for (size_t i = 0; i < c.turns; ++i) {
            draws.next();
        }
        EXPECT_TRUE(draws.drewAsReplayed());
        // Adding 256 before the modulo keeps the expected direction in 0..255.
        EXPECT_EQ(mission.windDirection(), (expected + 256) % 256);
        EXPECT_EQ(mission.windSpeed(), 16);
    }
}

TEST(MissionTick, WindDirectionWrapsPastAFullTurn) {
    // A seed whose first draw turns the wind by +6.
    unsigned int seed = 1;
    // Searches for a seed whose first draw has remainder 8, a +6 turn, so 255 + 6 = 261 must wrap
    // to 5.
    while (cx_test::RandReplay(seed, 1).at(0) % 9 != 8) {
        ++seed;
    }
    cx_test::RandReplay draws(seed, 1);
    Mission mission;
    mission.setWind(255, 16);
    mission.handleTick(0, 50);
    EXPECT_EQ(mission.windDirection(), 5);
}

// TilePoint fields are tile x, y, z, then offsets x, y, z, with 256 offset units per tile. Drift
// is speed × ms / 50, rounded half away from zero. For example, 34 ms at speed 16 gives 10.88 →
// 11, so offset 10 becomes 21; from offset 5 westward, 5 - 11 = -6 crosses into tile 2 at 250.
// Speed 1 for 25 ms is exactly 0.5 and still moves one unit.
TEST(MissionTick, SmokeDriftsWithTheWindAcrossTileEdges) {
    struct Case {
        const char *name;
        int direction, speed;
        unsigned int ms;
        SFXObject::SfxType type;
        TilePoint from, to;
    };
    using S = SFXObject;
    const Case cases[] = {
        // 31/50 x 16 = 9.92: moves 10; whole fiftieths would not move it.
        {"east over the edge",
         64,
         16,
         31,
         S::kSfxTypeSmoke,
         {3, 5, 0, 250, 100, 0},
         {4, 5, 0, 4, 100, 0}},
        {"a usual tick", 64, 16, 34, S::kSfxTypeSmoke, {3, 5, 0, 10, 10, 0}, {3, 5, 0, 21, 10, 0}},
        {"west over the edge",
         192,
         16,
         34,
         S::kSfxTypeSmoke,
         {3, 5, 0, 5, 10, 0},
         {2, 5, 0, 250, 10, 0}},
        {"south, half away from zero",
         0,
         1,
         25,
         S::kSfxTypeSmoke,
         {3, 5, 0, 255, 255, 0},
         {3, 6, 0, 255, 0, 0}},
        {"north, half away from zero",
         128,
         1,
         25,
         S::kSfxTypeSmoke,
         {3, 5, 0, 0, 0, 0},
         {3, 4, 0, 0, 255, 0}},
        {"height carried into levels",
         0,
         0,
         34,
         S::kSfxTypeSmoke,
         {3, 5, 0, 10, 10, 200},
         {3, 5, 1, 10, 10, 72}},
        {"no time, no move",
         64,
         16,
         0,
         S::kSfxTypeSmoke,
         {3, 5, 0, 250, 100, 200},
         {3, 5, 0, 250, 100, 200}},
        {"only smoke drifts",
         64,
         16,
         34,
         S::kSfxTypeFlame,
         {3, 5, 0, 250, 100, 0},
         {3, 5, 0, 250, 100, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // No draw may turn the wind before the drift is taken.
        ASSERT_LT(c.ms, 50u);
        Mission mission;
        mission.setWind(c.direction, c.speed);
        auto effect = std::make_unique<TestEffect>(c.type, "smoke", nullptr);
        effect->setPosition(c.from);
        TestEffect *raw = effect.get();
        mission.sfxObjects().push_back(std::move(effect));
        mission.handleTick(0, c.ms);
        EXPECT_EQ(raw->position(), c.to);
        // Exactly one update per tick, run after the drift.
        EXPECT_EQ(raw->ticks, 1) << "animated after the move";
    }
}

// Effects that end in the same tick are deleted in list order, including two in a row (a, b),
// without skipping the one that follows. Survivors keep their order, and each effect still in the
// list is updated once per tick.
TEST(MissionTick, FinishedEffectsLeaveWithoutSkippingTheNext) {
    std::vector<std::string> deleted;
    Mission mission;
    struct Spec {
        const char *name;
        int endsOnTick;
    };
    const Spec specs[] = {{"a", 1}, {"b", 1}, {"c", 0}, {"d", 2}, {"e", 1}};
    std::vector<TestEffect *> effects;
    for (const Spec &s : specs) {
        auto e = std::make_unique<TestEffect>(SFXObject::kSfxTypeBulletHit, s.name, &deleted);
        e->endsOnTick = s.endsOnTick;
        effects.push_back(e.get());
        mission.sfxObjects().push_back(std::move(e));
    }
    mission.handleTick(0, 10);
    EXPECT_EQ(deleted, (std::vector<std::string>{"~a", "~b", "~e"}));
    ASSERT_EQ(mission.sfxObjects().size(), 2u);
    EXPECT_EQ(mission.sfxObjects()[0].get(), effects[2]);
    EXPECT_EQ(mission.sfxObjects()[1].get(), effects[3]);
    EXPECT_EQ(effects[2]->ticks, 1);
    EXPECT_EQ(effects[3]->ticks, 1);
    // d ends on its second update and is deleted then; c lives on.
    mission.handleTick(0, 10);
    EXPECT_EQ(deleted, (std::vector<std::string>{"~a", "~b", "~e", "~d"}));
    ASSERT_EQ(mission.sfxObjects().size(), 1u);
    EXPECT_EQ(effects[2]->ticks, 2);
}

// A mission with one living agent of ours, so that objectives are judged on
// their own verdicts.
class MissionObjectives : public testing::Test {
  protected:
    MissionObjectives() : scene_(flatMap()) {
        agent_ = scene_.addPed(PedInstance::kPedTypeAgent, {1, 1, 1, 128, 128, 0}, true);
        handle_ = EventManager::listen(&ended_, &EndRecorder::onEnded);
    }
    ~MissionObjectives() override { EventManager::remove_callback(handle_); }

    // The raw pointer goes into the mission's list; the destruction test shows the mission
    // deleting such objectives.
    TestObjective *addObjective(const std::string &message) {
        auto *o = new TestObjective(message);
        scene_.mission().objectives().push_back(o);
        return o;
    }
    std::string hint() {
        // Preset so the test can see objectiveMsg overwrite it, including with an empty string.
        std::string out = "stale";
        scene_.mission().objectiveMsg(out);
        return out;
    }

    cx_test::Scene scene_;
    PedInstance *agent_ = nullptr;
    EndRecorder ended_;
    ListenerHandle handle_;
};

// checkObjectives starts the current objective and evaluates it on the same call; on success it
// only advances the index. The next objective starts on the following call, and finishing the last
// one completes the mission, fires one end event and empties the hint.
TEST_F(MissionObjectives, EachObjectiveStartsOnTheCallAfterThePreviousCompleted) {
    Mission &m = scene_.mission();
    TestObjective *a = addObjective("reach the car");
    TestObjective *b = addObjective("escort him");
    EXPECT_EQ(hint(), "reach the car");

    m.checkObjectives();
    EXPECT_EQ(a->status(), ObjectiveDesc::kRunning);
    EXPECT_EQ(a->starts, 1);
    a->verdict = TestObjective::kSucceed;
    m.checkObjectives();
    EXPECT_EQ(a->status(), ObjectiveDesc::kCompleted);
    EXPECT_EQ(a->starts, 1);
    EXPECT_EQ(m.currentObjectiveIndex(), 1);
    EXPECT_EQ(b->status(), ObjectiveDesc::kNotStarted) << "B waits for the next call";
    EXPECT_EQ(hint(), "escort him");

    m.checkObjectives();
    EXPECT_EQ(b->status(), ObjectiveDesc::kRunning);
    EXPECT_EQ(b->starts, 1);
    // A was evaluated on its first two calls only.
    EXPECT_EQ(a->evaluations, 2) << "A is no longer asked";
    EXPECT_EQ(m.status(), Mission::kRunning);

    b->verdict = TestObjective::kSucceed;
    m.checkObjectives();
    EXPECT_EQ(m.status(), Mission::kCompleted);
    EXPECT_EQ(ended_.seen, std::vector<Mission::Status>{Mission::kCompleted});
    EXPECT_EQ(hint(), "");

    // Past the last objective, nothing is evaluated and no second end fires.
    m.checkObjectives(); // past the last: nothing
    EXPECT_EQ(b->evaluations, 2);
    EXPECT_EQ(ended_.seen.size(), 1u);
}

// A failure ends the mission on that call; the index stays on the failed objective and later ones
// never start.
TEST_F(MissionObjectives, AFailingObjectiveEndsTheMissionAtOnce) {
    Mission &m = scene_.mission();
    TestObjective *a = addObjective("a");
    TestObjective *b = addObjective("b");
    a->verdict = TestObjective::kFail;
    m.checkObjectives();
    EXPECT_EQ(a->status(), ObjectiveDesc::kFailed);
    EXPECT_EQ(m.status(), Mission::kFailed);
    EXPECT_EQ(m.currentObjectiveIndex(), 0);
    EXPECT_EQ(b->starts, 0);
    EXPECT_EQ(ended_.seen, std::vector<Mission::Status>{Mission::kFailed});
}

// With every squad agent dead, the running objective is failed without being evaluated, so its
// scripted success never applies.
TEST_F(MissionObjectives, ADeadSquadFailsTheRunningObjectiveWhateverItsKind) {
    Mission &m = scene_.mission();
    TestObjective *a = addObjective("a");
    a->verdict = TestObjective::kSucceed; // would complete if asked
    agent_->setHealth(0);
    m.checkObjectives();
    EXPECT_EQ(a->evaluations, 0);
    EXPECT_EQ(a->status(), ObjectiveDesc::kFailed);
    EXPECT_EQ(m.status(), Mission::kFailed);
}

// An empty objective list keeps the mission running and gives an empty hint.
TEST_F(MissionObjectives, NoObjectivesNeverEndTheMission) {
    for (int i = 0; i < 3; ++i) {
        scene_.mission().checkObjectives();
    }
    EXPECT_EQ(scene_.mission().status(), Mission::kRunning);
    EXPECT_TRUE(ended_.seen.empty());
    EXPECT_EQ(hint(), "");
}

// endObjective works only while an objective is running: before start() it does nothing, and after
// the first end neither a second end nor a restart fires another event.
TEST(Objective, EndsOnlyWhileRunningAndTellsTheListenersOnce) {
    struct Recorder {
        std::vector<bool> seen;
        void onEnded(cx_knl::ObjectiveEndedEvent *e) { seen.push_back(e->success); }
    } recorder;
    ListenerHandle handle = EventManager::listen(&recorder, &Recorder::onEnded);
    TestObjective o("x");
    o.endObjective(true); // not started
    EXPECT_EQ(o.status(), ObjectiveDesc::kNotStarted);
    o.start();
    o.endObjective(false);
    o.endObjective(true); // already ended
    o.start();            // the mission never restarts one; nor may it revive
    EventManager::remove_callback(handle);
    EXPECT_EQ(recorder.seen, std::vector<bool>{false});
}

// A ped counts as dead at health 0 or below, so both agents at 0 and -3 are killed. Living
// persuaded peds count as recruits when their group sub-id is 2, whatever their type, and as
// othersPersuaded otherwise. The ped of type 32 counts nowhere. The fixture's living agent adds
// nothing, and the preset shot count survives the ending.
TEST_F(MissionObjectives, EndingCountsTheCasualtiesAfterTheSquadOnce) {
    Mission &m = scene_.mission();
    struct Spec {
        PedInstance::PedType type;
        int health;
        bool persuaded;
        uint32_t groupSubId;
    };
    const Spec specs[] = {
        {PedInstance::kPedTypeAgent, 0, false, 2},
        {PedInstance::kPedTypeAgent, -3, false, 2},
        {PedInstance::kPedTypeCivilian, 0, true, 1},
        {PedInstance::kPedTypePolice, 0, false, 4},
        {PedInstance::kPedTypeGuard, 0, false, 8},
        {PedInstance::kPedTypeCriminal, 0, false, 16},
        {PedInstance::kPedTypeAgent, 5, true, 2},
        {PedInstance::kPedTypeCivilian, 5, true, 1},
        {PedInstance::kPedTypeGuard, 5, true, 2},
        {PedInstance::kPedTypePolice, 5, false, 4},
        {static_cast<PedInstance::PedType>(32), 0, false, 32},
    };
    for (const Spec &s : specs) {
        PedInstance *p = scene_.addPed(s.type, {2, 2, 1});
        p->setHealth(s.health);
        p->setGroupSubId(s.groupSubId);
        if (s.persuaded) {
            p->setPersuader(agent_);
        }
    }
    m.stats().agentsShotsFired = 7;
    m.endWithStatus(Mission::kCompleted);

    cx_knl::MissionStats expected;
    expected.agentsKilled = 2;
    expected.civiliansKilled = 1; // the dead persuaded one counts as killed only
    expected.policeKilled = 1;
    expected.guardsKilled = 1;
    expected.criminalsKilled = 1;
    expected.recruits = 2; // by group sub-id, whatever the type
    expected.othersPersuaded = 1;
    expected.agentsShotsFired = 7;
    EXPECT_EQ(m.stats(), expected);

    // The last agent dies after the win; the screen reports it as a failure.
    agent_->setHealth(0);
    m.endWithStatus(Mission::kFailed);
    m.endWithStatus(Mission::kAborted);
    EXPECT_EQ(m.status(), Mission::kCompleted);
    EXPECT_EQ(ended_.seen, std::vector<Mission::Status>{Mission::kCompleted});
    EXPECT_EQ(m.stats(), expected) << "counted once";

    // updateStats is not bound by the count-once rule of ending.
    m.updateStats(); // counts again by request
    EXPECT_EQ(m.stats().agentsKilled, 4u);
}

// Objects that write their end into a shared log.
std::vector<std::string> g_deaths;

class LoggedPed : public PedInstance {
  public:
    LoggedPed(uint16_t id, cx_knl::Map *map, std::string name)
        : PedInstance(id, map, kPedTypeCivilian, false, 256), name_(std::move(name)) {
        setHealth(kAgentMaxHealth);
    }
    // Adds " aboard" if the ped is still inside a vehicle when it is deleted.
    ~LoggedPed() override { g_deaths.push_back(name_ + (inVehicle() != nullptr ? " aboard" : "")); }

  private:
    std::string name_;
};

class LoggedCar : public cx_knl::GenericCar {
  public:
    explicit LoggedCar(cx_knl::Map *map) : GenericCar(0, kVehicleTypeRegularCar, map, 0, 0) {}
    ~LoggedCar() override { g_deaths.push_back("car"); }
};

class LoggedStatic : public cx_knl::Static {
  public:
    LoggedStatic(Mission *mission, std::string name)
        : Static(0, mission->getMap(), kStaticTypePlain), mission_(mission),
          name_(std::move(name)) {}
    // Logs "still listed" if the mission's list still holds this static while it is being deleted.
    ~LoggedStatic() override {
        for (const auto &s : mission_->statics()) {
            if (s.get() == this) {
                g_deaths.push_back(name_ + " still listed");
            }
        }
        // Adding one to the remaining list size gives the count before removal: static 2 sees one
        // left and logs "of 2".
        g_deaths.push_back(name_ + " of " + std::to_string(mission_->statics().size() + 1));
    }
    void draw(const cx_eng::Point2D &) override {}

  private:
    Mission *mission_;
    std::string name_;
};

class LoggedObjective : public TestObjective {
  public:
    using TestObjective::TestObjective;
    ~LoggedObjective() override { g_deaths.push_back(message()); }
};

// Replacing the mission deletes its objects in this order: vehicles, peds, effects last first,
// statics last first (each removed from the list before it is deleted), then objectives.
TEST(MissionDestruction, DeletesItsObjectsInOrderAndStaticsOffTheList) {
    g_deaths.clear();
    cx_test::Scene scene(flatMap());
    Mission &m = scene.mission();
    PedInstance *walker = scene.adoptPed(std::make_unique<LoggedPed>(0, &scene.map(), "ped 1"));
    PedInstance *rider = scene.adoptPed(std::make_unique<LoggedPed>(1, &scene.map(), "ped 2"));
    walker->setPosition({1, 1, 1, 128, 128, 0});
    rider->setPosition({2, 2, 1, 128, 128, 0});
    ASSERT_TRUE(scene.buildNavigation());
    cx_knl::Vehicle *car = m.addVehicle(std::make_unique<LoggedCar>(&scene.map()));
    car->setPosition({2, 2, 1, 128, 128, 0});
    car->addPassenger(rider);
    ASSERT_EQ(rider->inVehicle(), car);
    m.statics().push_back(std::make_unique<LoggedStatic>(&m, "static 1"));
    m.statics().push_back(std::make_unique<LoggedStatic>(&m, "static 2"));
    m.sfxObjects().push_back(
        std::make_unique<TestEffect>(SFXObject::kSfxTypeSmoke, "effect 1", &g_deaths));
    m.sfxObjects().push_back(
        std::make_unique<TestEffect>(SFXObject::kSfxTypeSmoke, "effect 2", &g_deaths));
    m.objectives().push_back(new LoggedObjective("objective"));
    // The walker is also in the armed list and the rider in the escaped list, yet each is logged
    // once, so those lists do not delete them again.
    m.addArmedPed(walker);
    m.escape(rider);

    // Replaced by an empty one, so the scene ends as usual.
    scene.missionManager().setMission(std::make_unique<Mission>(&scene.map()));
    const std::vector<std::string> expected = {
        // the car lets its passenger out while he still lives
        "car",
        "ped 1",
        "ped 2",
        "~effect 2",
        "~effect 1",
        // each static is off the list when it goes, last first
        "static 2 of 2",
        "static 1 of 1",
        "objective",
    };
    EXPECT_EQ(g_deaths, expected);
}

// Objects that write each update into a shared log.
std::vector<std::string> g_updates;

// Wraps any base, forwarding the remaining constructor arguments, and logs "name ms" on each state
// update; draw does nothing.
template <typename Base> class Ticking : public Base {
  public:
    template <typename... Args>
    explicit Ticking(std::string name, Args &&...args)
        : Base(std::forward<Args>(args)...), name_(std::move(name)) {}
    void doUpdateState(unsigned int ms) override {
        g_updates.push_back(name_ + " " + std::to_string(ms));
    }
    void draw(const cx_eng::Point2D &) override {}

  private:
    std::string name_;
};

// Logs each animate call in the same "name ms" form as Ticking.
class TickingShot : public cx_knl::ProjectileShot {
  public:
    explicit TickingShot(std::string name)
        : ProjectileShot(cx_knl::DamageToInflict{}), name_(std::move(name)) {}
    void animate(unsigned int ms, Mission *) override {
        g_updates.push_back(name_ + " " + std::to_string(ms));
    }
    void drawTrace(Mission *) override {}
    void inflictDamage(Mission *) override {}

  private:
    std::string name_;
};

// One tick updates each list once, in this order: effects, peds (dead ones included), vehicles,
// weapons on the ground, statics, projectile shots.
TEST(MissionTick, AdvancesEveryListOnceInTheMissionsOrder) {
    g_updates.clear();
    cx_test::Scene scene(flatMap());
    Mission &m = scene.mission();
    using Ped = Ticking<PedInstance>;
    m.statics().push_back(std::make_unique<Ticking<cx_knl::Static>>(
        "static", 0, &scene.map(), cx_knl::Static::kStaticTypePlain));
    m.projectileShots().push_back(std::make_unique<TickingShot>("shot"));
    m.weaponsOnGround().push_back(
        new Ticking<cx_knl::WeaponInstance>("weapon", nullptr, 0, &scene.map(), 0));
    m.addVehicle(std::make_unique<Ticking<cx_knl::GenericCar>>(
        "car", 0, cx_knl::Vehicle::kVehicleTypeRegularCar, &scene.map(), 0, 0));
    m.sfxObjects().push_back(std::make_unique<Ticking<SFXObject>>(
        "effect", &scene.map(), SFXObject::kSfxTypeBulletHit, false, 0));
    PedInstance *alive = scene.adoptPed(
        std::make_unique<Ped>("ped 1", 0, &scene.map(), PedInstance::kPedTypeCivilian, false, 256));
    PedInstance *dead = scene.adoptPed(
        std::make_unique<Ped>("ped 2", 1, &scene.map(), PedInstance::kPedTypeGuard, false, 256));
    alive->setHealth(5);
    dead->setHealth(0); // the dead stay and go on animating
    scene.tick(34);
    const std::vector<std::string> expected = {"effect 34", "ped 1 34",  "ped 2 34", "car 34",
                                               "weapon 34", "static 34", "shot 34"};
    EXPECT_EQ(g_updates, expected);
    g_updates.clear();
    // A 0 ms tick still updates every object once.
    scene.tick(0); // a tick of nothing still animates everything
    EXPECT_EQ(g_updates.size(), expected.size());
}

// addArmedPed ignores a ped already listed, while escape appends every time: two calls for a give
// a list of two, and hasEscaped is still true.
TEST(Mission, ArmedAndEscapedPedLists) {
    cx_test::Scene scene(flatMap());
    Mission &m = scene.mission();
    PedInstance *a = scene.addPed(PedInstance::kPedTypePolice, {1, 1, 1});
    PedInstance *b = scene.addPed(PedInstance::kPedTypeGuard, {1, 1, 1});
    m.addArmedPed(a);
    m.addArmedPed(b);
    m.addArmedPed(a);
    EXPECT_EQ(m.armedPeds(), (std::vector<PedInstance *>{a, b}));
    m.removeArmedPed(a);
    EXPECT_EQ(m.armedPeds(), (std::vector<PedInstance *>{b}));

    EXPECT_FALSE(m.hasEscaped(a));
    m.escape(a);
    m.escape(a);
    EXPECT_TRUE(m.hasEscaped(a));
    EXPECT_FALSE(m.hasEscaped(b));
    EXPECT_EQ(m.escapedPeds().size(), 2u);
}

// index is a resume cursor. Each call searches from *index, returns the next ped on that tile
// whatever its offsets, and leaves index one past it. Here a is at 0, so index becomes 1, and c is
// at 2, so it becomes 3. When nothing matches, the call returns null and leaves index as it was.
TEST(Mission, FindsPedsOnATileOneAfterAnother) {
    cx_test::Scene scene(flatMap());
    Mission &m = scene.mission();
    PedInstance *a = scene.addPed(PedInstance::kPedTypeCivilian, {2, 1, 1, 10, 10, 0});
    scene.addPed(PedInstance::kPedTypeCivilian, {1, 1, 1});
    PedInstance *c = scene.addPed(PedInstance::kPedTypeCivilian, {2, 1, 1, 200, 30, 5});
    size_t index = 0;
    EXPECT_EQ(m.findObjectWithNatureAtPos(2, 1, 1, cx_knl::MapObject::kNaturePed, &index), a);
    EXPECT_EQ(index, 1u);
    EXPECT_EQ(m.findObjectWithNatureAtPos(2, 1, 1, cx_knl::MapObject::kNaturePed, &index), c);
    EXPECT_EQ(index, 3u);
    EXPECT_EQ(m.findObjectWithNatureAtPos(2, 1, 1, cx_knl::MapObject::kNaturePed, &index), nullptr);
    index = 0;
    EXPECT_EQ(m.findObjectWithNatureAtPos(2, 1, 1, cx_knl::MapObject::kNatureStatic, &index),
              nullptr);
    EXPECT_EQ(index, 0u);
}

// Setting slot 0's spawn point moves that slot's agent and sets its direction. An empty slot just
// keeps the point and orientation. Slot 4 does not exist, so its point reads back as the default
// tile-centre point and an unknown slot's orientation as 0.
TEST(Mission, SquadSpawnPointsMoveTheSlotsAgent) {
    cx_test::Scene scene(flatMap());
    Mission &m = scene.mission();
    PedInstance *agent = scene.addPed(PedInstance::kPedTypeAgent, {0, 0, 1}, true);
    m.setSquadSpawnPoint(0, {3, 2, 1, 40, 50, 0}, 200);
    m.setSquadSpawnPoint(1, {1, 3, 1}, 64); // an empty slot keeps the point
    m.setSquadSpawnPoint(4, {2, 2, 1}, 9);  // no such slot
    EXPECT_EQ(agent->position(), (TilePoint{3, 2, 1, 40, 50, 0}));
    EXPECT_EQ(agent->direction(), 200);
    EXPECT_EQ(m.getSquadSpawnPoint(1), (TilePoint{1, 3, 1}));
    EXPECT_EQ(m.getSquadSpawnOrientation(1), 64);
    EXPECT_EQ(m.getSquadSpawnPoint(4), (TilePoint{0, 0, 0, 128, 128, 0}));
    EXPECT_EQ(m.getSquadSpawnOrientation(7), 0);
}

// Map of three levels, with an 'n' tile on the middle level under the peds' tile (1, 0).
TEST(Mission, StartResetsTheCountsAndSettlesPedsOntoSlopes) {
    cx_test::Scene scene(cx_test::AsciiMap(
        cx_test::AsciiMap::Levels{{"###", "###"}, {"#n#", "###"}, {"...", "..."}}));
    Mission &m = scene.mission();
    scene.addPed(PedInstance::kPedTypeAgent, {0, 0, 2}, true);
    PedInstance *aboveSlope = scene.addPed(PedInstance::kPedTypeCivilian, {1, 0, 2, 128, 128, 0});
    PedInstance *dead = scene.addPed(PedInstance::kPedTypeCivilian, {1, 0, 2, 128, 128, 0});
    dead->setHealth(0);
    ASSERT_TRUE(scene.buildNavigation());
    m.stats().agentsKilled = 3;
    m.escape(dead);
    m.setSquadGrouped(2, false);
    m.setTacticClaimed(5, true);
    cx_knl::WeaponManager weapons;
    // start resets the stats so only the living agent counts, clears the escaped list, regroups
    // every squad slot, drops tactic claims and sets the shared tactic to -1. It also lowers the
    // living ped above the slope onto it with a positive height offset, while the dead ped stays
    // on level 2.
    m.start(weapons);

    cx_knl::MissionStats expected;
    expected.agents = 1;
    EXPECT_EQ(m.stats(), expected);
    EXPECT_EQ(aboveSlope->tileZ(), 1);
    EXPECT_GT(aboveSlope->offZ(), 0) << "raised onto the slope";
    EXPECT_EQ(dead->tileZ(), 2);
    EXPECT_TRUE(m.escapedPeds().empty());
    EXPECT_TRUE(m.isSquadGrouped(2));
    EXPECT_FALSE(m.isTacticClaimed(5));
    EXPECT_EQ(m.squadSharedTactic(0), -1);
}

} // namespace

} // namespace mission_tick_test
