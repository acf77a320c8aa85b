// Level scripts: scenario chains read into step lists, step lists built into
// the peds' default chains, and the chains played.
#include "kernel/missions/mission_manager.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "kernel/missions/level_data.h"
#include "kernel/missions/mission.h"
#include "kernel/peds/action_markers.h"
#include "kernel/peds/item_actions.h"
#include "kernel/peds/ped_instance.h"
#include "kernel/peds/script_step.h"
#include "kernel/peds/vehicle_actions.h"
#include "kernel/peds/wait_actions.h"
#include "kernel/peds/walk_actions.h"
#include "kernel/world/vehicle.h"
#include "kernel/world/weapon_instance.h"
#include "support/ascii_map.h"
#include "support/level_builder.h"
#include "support/log_capture.h"
#include "support/scene.h"
#include "support/world_printers.h"

namespace mission_scripts_test {

namespace {

using cx_knl::MissionManager;
using cx_knl::MovementAction;
using cx_knl::PedInstance;
using cx_knl::ScriptStep;
using cx_knl::TilePoint;
using cx_knl::LevelData::LevelDataAll;
using cx_test::LevelBuilder;
using cx_test::Scene;

// Only the tile x and y are printed, so z and the in-tile offsets drop out, as in "walk (4, 1)".
std::string tile(const TilePoint &p) {
    return fmt::format("({}, {})", p.tx, p.ty);
}

// What a player would call each action of a chain.
std::string describe(const MovementAction *a) {
    // dynamic_cast also matches derived classes, so the first listed type that fits decides the
    // text. Types that are not listed print "other".
    if (const auto *w = dynamic_cast<const cx_knl::WalkAction *>(a)) {
        return w->target() != nullptr ? "walk to object" : "walk " + tile(w->destination());
    }
    if (const auto *w = dynamic_cast<const cx_knl::WalkToDirectionAction *>(a)) {
        return w->isWander() ? "wander" : "walk straight";
    }
    if (const auto *w = dynamic_cast<const cx_knl::WaitAction *>(a)) {
        return "wait " + std::to_string(w->durationMs());
    }
    if (const auto *t = dynamic_cast<const cx_knl::TriggerAction *>(a)) {
        // The centre is in world units. In a case below, tile (2, 3) at z 1 with offsets 128 and 0
        // prints as (640, 768, 128).
        return "trigger " + std::to_string(t->range()) + " at (" + std::to_string(t->centre().x) +
               ", " + std::to_string(t->centre().y) + ", " + std::to_string(t->centre().z) + ")";
    }
    if (const auto *d = dynamic_cast<const cx_knl::DriveVehicleAction *>(a)) {
        return "drive " + tile(d->destination());
    }
    if (const auto *d = dynamic_cast<const cx_knl::DriveTrainAction *>(a)) {
        return "drive train " + tile(d->destination());
    }
    if (dynamic_cast<const cx_knl::WaitForPedRendezvousAction *>(a) != nullptr) {
        return "meet";
    }
    if (dynamic_cast<const cx_knl::TriggerExplosionAction *>(a) != nullptr) {
        return "explode";
    }
    if (dynamic_cast<const cx_knl::EscapeAction *>(a) != nullptr) {
        return "escape";
    }
    if (dynamic_cast<const cx_knl::ResetScriptedAction *>(a) != nullptr) {
        return "reset";
    }
    if (dynamic_cast<const cx_knl::ReleaseToWanderAction *>(a) != nullptr) {
        return "release";
    }
    if (dynamic_cast<const cx_knl::EnterVehicleAction *>(a) != nullptr) {
        return "enter";
    }
    if (dynamic_cast<const cx_knl::LeaveVehicleAction *>(a) != nullptr) {
        return "leave";
    }
    if (dynamic_cast<const cx_knl::PickupWeaponAction *>(a) != nullptr) {
        return "pick up";
    }
    return "other";
}

// Follows next() from the first default action until null, naming each action in order.
std::vector<std::string> defaultChain(const PedInstance *ped) {
    std::vector<std::string> out;
    for (const MovementAction *a = ped->defaultActions(); a != nullptr; a = a->next()) {
        out.push_back(describe(a));
    }
    return out;
}

// Prints "none" when the ped has no current action.
std::string current(const PedInstance *ped) {
    return ped->currentAction() != nullptr ? describe(ped->currentAction()) : "none";
}

// The defaults of objectIndex -1 and parameter 0 are what the cases below expect for a step with
// no resolved object and no value.
ScriptStep step(uint8_t type, TilePoint point = {}, int objectIndex = -1,
                unsigned int parameter = 0) {
    ScriptStep s;
    s.type = type;
    s.point = point;
    s.objectIndex = objectIndex;
    s.parameter = parameter;
    return s;
}

// A floor of 12 × 8 tiles; everyone stands on the level above it.
cx_test::AsciiMap floorMap() {
    // Level 0 is all floor and level 1 is all empty, with 8 rows of 12 tiles each.
    return cx_test::AsciiMap(cx_test::AsciiMap::Levels{
        std::vector<std::string>(8, "############"), std::vector<std::string>(8, "............")});
}

const TilePoint kA(4, 1, 1);
const TilePoint kB(8, 5, 1);
// The offsets 128 and 128 put kHome in the middle of its tile. kA and kB sit at their tiles'
// corners.
const TilePoint kHome(1, 1, 1, 128, 128);

class MissionScripts : public testing::Test {
  protected:
    // A ped as the loader makes it: its id is its people record.
    PedInstance *recordPed(uint16_t record, const TilePoint &pos,
                           PedInstance::PedType type = PedInstance::kPedTypeCivilian) {
        // The record number is passed as the ped's id. The ped gets full agent health and a group
        // sub-id equal to its type, then moves into the scene, which owns it from then on.
        auto ped = std::make_unique<PedInstance>(record, &scene_.map(), type, false, 256);
        ped->setPosition(pos);
        ped->setHealth(PedInstance::kAgentMaxHealth);
        ped->setGroupSubId(type);
        return scene_.adoptPed(std::move(ped));
    }

    // The builder's bytes are copied to the start of a fresh level buffer with no size check, so
    // they must fit. The rest of the buffer stays as constructed.
    static std::unique_ptr<LevelDataAll> levelOf(const LevelBuilder &builder) {
        auto level = std::make_unique<LevelDataAll>();
        const std::vector<uint8_t> bytes = builder.bytes();
        std::copy(bytes.begin(), bytes.end(), level->bytes.begin());
        return level;
    }

    // Overwrites the ped's step list, then has the manager rebuild the ped's default chain from
    // it. Several tests rely on this dropping actions queued earlier.
    void build(PedInstance *ped, std::vector<ScriptStep> steps) {
        ped->scriptedRecords() = std::move(steps);
        MissionManager::buildScriptedActionsForPed(&scene_.mission(), ped);
    }

    // Each test gets a fresh scene on the floor map, and that scene holds the only mission
    // manager.
    Scene scene_{floorMap()};
};

TEST_F(MissionScripts, ScenarioEntriesBecomeStepsWithTheirReferencesResolved) {
    LevelBuilder b;
    // pedAt returns the level reference of people records 8 and 9. The script is attached to the
    // first, and meet entries name the second.
    const uint16_t walkerRef = b.pedAt(8, {});
    const uint16_t otherRef = b.pedAt(9, {});
    PedInstance *walker = recordPed(8, kHome);
    PedInstance *other = recordPed(9, {6, 6, 1});
    cx_knl::GenericCar *car = scene_.addCar({10, 6, 1, 128, 128});
    ASSERT_NE(car, nullptr);
    cx_knl::Weapon *pistol = scene_.weapon(cx_knl::Weapon::kWeaponTypePistol);
    // This earlier pistol takes weapon index 0, so the script's ground weapon resolves to index 1.
    scene_.addGroundWeapon(pistol, {2, 5, 1}); // before the script's weapon
    cx_knl::WeaponInstance *ground = scene_.addGroundWeapon(pistol, {3, 5, 1});
    cx_knl::WeaponInstance *held = scene_.giveWeapon(other, pistol);

    // The index maps level records to created objects: people records 8 and 9 to ped slots 0 and
    // 1, car record 0 to slot 0, and weapon records 0 and 1 to the ground pistol and the held one.
    MissionManager::DataIndex index;
    index.pedSlots[8] = 0;
    index.pedSlots[9] = 1;
    index.carSlots[0] = 0;
    index.weapons[0] = ground;
    index.weapons[1] = held;

    using B = LevelBuilder;
    // An entry holds a type, x, y, z and a last field with a reference or value. x and y count
    // half tiles, so the walk's x 9, y 7 becomes tile (4, 3) with offsets 128 and 128, while even
    // values land at offset 0.
    struct Case {
        const char *name;
        B::Step entry;
        ScriptStep expected;
    };
    // As the expectations show, a walk or escape with y 0 keeps no point, but an explosion needs
    // only one of x and y. A wait's tenths become milliseconds (30 becomes 3000), long and short
    // waits take 10000 and 400 whatever they hold, and a wait for an agent with range 0 takes
    // 1536. A car reference resolves anywhere inside its record, while weapon and ped references
    // resolve only at a record's start and only to objects in the index, so the held weapon stays
    // unresolved.
    const Case cases[] = {
        {"walk to the middle of (4, 3)", {B::kWalk, 9, 7, 1, 0}, step(1, {4, 3, 1, 128, 128})},
        {"walk with y 0 keeps no point", {B::kWalk, 9, 0, 1, 0}, step(1)},
        {"enter car record 0", {B::kEnterCar, 5, 5, 1, B::carRef(0)}, step(2, {}, 0)},
        {"enter: inside car record 0",
         {B::kEnterCar, 0, 0, 0, uint16_t(B::carRef(0) + 7)},
         step(2, {}, 0)},
        {"enter: a car record with no car", {B::kEnterCar, 0, 0, 0, B::carRef(1)}, step(2)},
        {"enter: a ped reference", {B::kEnterCar, 0, 0, 0, walkerRef}, step(2)},
        {"pick up: the second weapon on the ground",
         {B::kPickUp, 0, 0, 0, B::weaponRef(0)},
         step(3, {}, 1)},
        {"pick up: a held weapon", {B::kPickUp, 0, 0, 0, B::weaponRef(1)}, step(3)},
        {"pick up: inside a record", {B::kPickUp, 0, 0, 0, uint16_t(B::weaponRef(0) + 4)}, step(3)},
        {"pick up: a record with no weapon", {B::kPickUp, 0, 0, 0, B::weaponRef(2)}, step(3)},
        {"meet people record 9", {B::kMeet, 4, 4, 1, otherRef}, step(4, {}, 1)},
        {"meet: a record with no ped", {B::kMeet, 0, 0, 0, B::pedRef(10)}, step(4)},
        {"meet: not a record's start", {B::kMeet, 0, 0, 0, uint16_t(otherRef + 1)}, step(4)},
        {"wait 30 tenths of a second", {B::kWait, 4, 4, 1, 30}, step(5, {}, -1, 3000)},
        {"leave the car", {B::kLeaveCar, 4, 4, 1, 9}, step(6)},
        {"escape with x alone keeps no point", {B::kEscape, 4, 0, 1, 0}, step(7)},
        {"wait for an agent, no range",
         {B::kWaitForAgent, 0, 5, 2, 0},
         step(8, {0, 2, 2, 0, 128}, -1, 1536)},
        {"wait for an agent within 700",
         {B::kWaitForAgent, 6, 6, 1, 700},
         step(8, {3, 3, 1}, -1, 700)},
        {"end of script", {B::kEndOfScript, 3, 3, 1, 0}, step(9, {1, 1, 1, 128, 128})},
        {"long wait", {B::kLongWait, 0, 0, 0, 5}, step(10, {}, -1, 10000)},
        {"short wait whatever r holds", {B::kShortWait, 0, 0, 0, 77}, step(11, {}, -1, 400)},
        {"explosion with x alone", {B::kExplosion, 3, 0, 1, 9}, step(12, {1, 0, 1, 128, 0}, -1, 9)},
        {"explosion at no point", {B::kExplosion, 0, 0, 3, 0}, step(12)},
        {"an unknown type is kept", {13, 4, 4, 1, 5}, step(13, {2, 2, 1})},
    };
    std::vector<B::Step> entries;
    for (const Case &c : cases) {
        entries.push_back(c.entry);
    }
    // Attaches the entries as the walker's scenario chain in the level bytes.
    b.script(walkerRef, entries);
    const std::unique_ptr<LevelDataAll> level = levelOf(b);

    // The leftover step and the released flag set here show that reading replaces the list and
    // clears the flag.
    walker->scriptedRecords().push_back(step(5));
    walker->setScriptReleased(true);
    // Reads the chain from the level bytes, resolves its references through the index, stores the
    // steps on the walker and builds its default chain.
    scene_.missionManager().createScriptedActionsForPed(&scene_.mission(), index, *level, walker);

    EXPECT_FALSE(walker->isScriptReleased());
    const std::vector<ScriptStep> &steps = walker->scriptedRecords();
    ASSERT_EQ(steps.size(), std::size(cases));
    for (size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(steps[i].type, cases[i].expected.type);
        EXPECT_EQ(steps[i].point, cases[i].expected.point);
        EXPECT_EQ(steps[i].objectIndex, cases[i].expected.objectIndex);
        EXPECT_EQ(steps[i].parameter, cases[i].expected.parameter);
    }
    EXPECT_NE(walker->defaultActions(), nullptr) << "the steps were built";
}

TEST_F(MissionScripts, ChainsThatLoopOrLeaveTheTableAreRefused) {
    // entry is a scenario table index, and next is the byte offset of the following entry, with 0
    // ending the chain.
    struct Link {
        size_t entry;
        uint16_t next;
    };
    struct Case {
        const char *name;
        uint16_t first;
        std::vector<Link> links;
        bool refused;
        size_t steps; // when accepted
    };
    // Offsets count bytes in 8-byte entries: 8 names entry 1, 16376 names entry 2047 (the table's
    // last), and 16384 is past the table. The low three bits are ignored, so 13 leads back to
    // entry 1 and 11 starts at it. Any revisit or out-of-range offset must throw "Bad scenario
    // offset".
    const Case cases[] = {
        {"a chain of three", 8, {{1, 16}, {2, 24}, {3, 0}}, false, 3},
        {"the last entry back to the first", 8, {{1, 16}, {2, 24}, {3, 8}}, true, 0},
        {"a loop among later entries", 8, {{1, 16}, {2, 24}, {3, 32}, {4, 16}}, true, 0},
        {"an entry naming itself", 40, {{5, 40}}, true, 0},
        {"back to the first through other low bits", 8, {{1, 16}, {2, 13}}, true, 0},
        {"a first offset past the table", 16384, {}, true, 0},
        {"a next offset past the table", 8, {{1, 16392}}, true, 0},
        {"the last entry of the table", 16376, {{2047, 0}}, false, 1},
        {"low bits on the first offset", 11, {{1, 0}}, false, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LevelBuilder b;
        const uint16_t ref = b.pedAt(8, {});
        for (const Link &l : c.links) {
            b.scenarioEntry(l.entry, LevelBuilder::step(LevelBuilder::kShortWait), l.next);
        }
        b.pedScript(ref, c.first);
        const std::unique_ptr<LevelDataAll> level = levelOf(b);
        // All cases share the fixture scene, and each case adds a fresh ped with record 8.
        Scene &s = scene_;
        PedInstance *ped = recordPed(8, kHome);
        // An empty index is enough, because short waits name no objects.
        MissionManager::DataIndex index;
        if (c.refused) {
            try {
                s.missionManager().createScriptedActionsForPed(&s.mission(), index, *level, ped);
                // Reached only if no exception was thrown.
                ADD_FAILURE() << "accepted";
            } catch (const cx_knl::LoadMissionException &e) {
                EXPECT_STREQ(e.what(), "Bad scenario offset");
            }
        } else {
            s.missionManager().createScriptedActionsForPed(&s.mission(), index, *level, ped);
            EXPECT_EQ(ped->scriptedRecords().size(), c.steps);
        }
    }
}

TEST_F(MissionScripts, AChainOfEveryEntryIsReadToTheEnd) {
    LevelBuilder b;
    const uint16_t ref = b.pedAt(8, {});
    // 2047 entries fill the table from entry 1 to its end, each visited once, and every one must
    // be read without being taken for a loop.
    std::vector<LevelBuilder::Step> entries(2047, LevelBuilder::step(LevelBuilder::kShortWait));
    b.script(ref, entries);
    const std::unique_ptr<LevelDataAll> level = levelOf(b);
    PedInstance *ped = recordPed(8, kHome);
    MissionManager::DataIndex index;
    scene_.missionManager().createScriptedActionsForPed(&scene_.mission(), index, *level, ped);
    EXPECT_EQ(ped->scriptedRecords().size(), 2047u);
}

TEST_F(MissionScripts, StepsBecomeTheDefaultChainAndTheFirstWalkIsSkippedWhenDone) {
    using S = ScriptStep;
    struct Case {
        const char *name;
        TilePoint standing;
        std::vector<ScriptStep> steps;
        std::vector<std::string> chain;
        std::string first;
    };
    // A chain ends in reset unless its last step is an escape or an end on foot, which releases
    // the ped. The first walk stays in the chain, but it is skipped as the current action when the
    // ped already stands on that tile, at any offset, and another step follows. A plain wait of 0
    // becomes 5000. A pickup with no weapon at its index becomes a wait of 400. A meeting with no
    // ped, an entry into no car and an unknown type add nothing.
    const Case cases[] = {
        {"a patrol of two points",
         kHome,
         {step(S::kTypeWalk, kA), step(S::kTypeWalk, kB)},
         {"walk (4, 1)", "walk (8, 5)", "reset"},
         "walk (4, 1)"},
        {"a patrol starting on A's tile",
         {4, 1, 1, 10, 250},
         {step(S::kTypeWalk, kA), step(S::kTypeWalk, kB)},
         {"walk (4, 1)", "walk (8, 5)", "reset"},
         "walk (8, 5)"},
        {"a lone walk already done still starts with it",
         {4, 1, 1},
         {step(S::kTypeWalk, kA)},
         {"walk (4, 1)", "reset"},
         "walk (4, 1)"},
        {"a first step other than a walk is never skipped",
         {4, 1, 1},
         {step(S::kTypeShortWait, kA, -1, 400), step(S::kTypeWalk, kA)},
         {"wait 400", "walk (4, 1)", "reset"},
         "wait 400"},
        {"an escape ends the script",
         kHome,
         {step(S::kTypeWalk, kA), step(S::kTypeEscape)},
         {"walk (4, 1)", "escape"},
         "walk (4, 1)"},
        {"an end on foot releases the ped",
         kHome,
         {step(S::kTypeWalk, kA), step(S::kTypeEndOfScript)},
         {"walk (4, 1)", "release"},
         "walk (4, 1)"},
        {"waits and their defaults",
         kHome,
         {step(S::kTypeWait, {}, -1, 3000), step(S::kTypeWait), step(S::kTypeLongWait),
          step(S::kTypeShortWait), step(S::kTypeShortWait, {}, -1, 1234)},
         {"wait 3000", "wait 5000", "wait 10000", "wait 400", "wait 1234", "reset"},
         "wait 3000"},
        {"a weapon gone from the ground is waited for",
         kHome,
         {step(S::kTypePickup, {}, 3), step(S::kTypePickup)},
         {"wait 400", "wait 400", "reset"},
         "wait 400"},
        {"nothing to meet, no car to enter, an unknown type: nothing",
         kHome,
         {step(S::kTypeRendezvous, {}, 1000), step(S::kTypeEnterVehicle, {}, 0), step(13, kB),
          step(S::kTypeWalk, kA)},
         {"walk (4, 1)", "reset"},
         "walk (4, 1)"},
        {"a trigger and an explosion at their points",
         kHome,
         {step(S::kTypeTrigger, {2, 3, 1, 128, 0}), step(S::kTypeTrigger, kB, -1, 700),
          step(S::kTypeExplosion, kB, -1, 4)},
         {"trigger 1536 at (640, 768, 128)", "trigger 700 at (2048, 1280, 128)", "explode",
          "reset"},
         "trigger 1536 at (640, 768, 128)"},
        {"a meeting with the first ped",
         kHome,
         {step(S::kTypeRendezvous, {}, 0)},
         {"meet", "reset"},
         "meet"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Peds accumulate in the shared scene, so ped index 0 in the last case is the ped added by
        // the first case.
        PedInstance *ped = scene_.addPed(PedInstance::kPedTypeCivilian, c.standing);
        // What it did before goes.
        ped->addMovementAction(new cx_knl::WaitAction(cx_knl::WaitAction::kWaitTime, 99), false);
        // The build must drop the wait queued above, so the current action comes only from the new
        // chain.
        build(ped, c.steps);
        EXPECT_EQ(defaultChain(ped), c.chain);
        EXPECT_EQ(current(ped), c.first);
    }
}

TEST_F(MissionScripts, WithoutAScriptOnlyALivingWandererMoves) {
    struct Case {
        const char *name;
        uint8_t levelState;
        int health;
        std::vector<std::string> chain;
    };
    // Per the case names, 0x10 is the wandering bit. Only a ped with that bit and health above 0
    // gets a lone wander, and the rest get no chain and no current action.
    const Case cases[] = {
        {"wanderer", 0x10 | 0x04, 5, {"wander"}},
        {"no wandering bit", 0x04, 5, {}},
        {"a dead wanderer", 0x10, 0, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PedInstance *ped = scene_.addPed(PedInstance::kPedTypeCivilian, kHome);
        ped->setLevelState(c.levelState);
        ped->setHealth(c.health);
        build(ped, {});
        EXPECT_EQ(defaultChain(ped), c.chain);
        EXPECT_EQ(current(ped), c.chain.empty() ? "none" : c.chain.front());
    }
}

TEST_F(MissionScripts, ADriverDrivesBackOnlyWhenItsOneDriveRepeats) {
    using S = ScriptStep;
    struct Case {
        const char *name;
        std::vector<ScriptStep> steps;
        std::vector<std::string> chain;
    };
    // Walk steps become drives while the ped is in a car. A single drive, whether it ends the loop
    // or repeats, gets a drive back to the car's start at (6, 6) before reset, while two drives do
    // not. An escape ends the chain. After leaving the car, walks resume on foot, and the end step
    // releases the ped.
    const Case cases[] = {
        {"drive to A, end of loop",
         {step(S::kTypeWalk, kA), step(S::kTypeEndOfScript)},
         {"drive (4, 1)", "drive (6, 6)", "reset"}},
        {"drive to A, repeated",
         {step(S::kTypeWalk, kA)},
         {"drive (4, 1)", "drive (6, 6)", "reset"}},
        {"two drives, end of loop",
         {step(S::kTypeWalk, kA), step(S::kTypeWalk, kB), step(S::kTypeEndOfScript)},
         {"drive (4, 1)", "drive (8, 5)", "reset"}},
        {"drive, then escape",
         {step(S::kTypeWalk, kA), step(S::kTypeEscape)},
         {"drive (4, 1)", "escape"}},
        {"drive, get out, walk, end",
         {step(S::kTypeWalk, kA), step(S::kTypeLeaveVehicle), step(S::kTypeWalk, kB),
          step(S::kTypeEndOfScript)},
         {"drive (4, 1)", "leave", "walk (8, 5)", "release"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        cx_knl::GenericCar *car = scene_.addCar({6, 6, 1, 128, 128});
        PedInstance *driver = scene_.addPed(PedInstance::kPedTypeCivilian, {6, 6, 1});
        // Seating the ped as driver makes inVehicle report the car, and the build goes by that.
        car->setDriver(driver, true);
        ASSERT_EQ(driver->inVehicle(), car);
        build(driver, c.steps);
        EXPECT_EQ(defaultChain(driver), c.chain);
        EXPECT_EQ(current(driver), "drive (4, 1)");
    }
}

TEST_F(MissionScripts, ARiderOfAnyTrainCarSendsItsLocomotive) {
    cx_knl::TrainHead *head = scene_.addTrain({2, 6, 1, 128, 128}, 0);
    ASSERT_NE(head, nullptr);
    // The train needs a wagon behind the locomotive for the second case.
    ASSERT_NE(head->nextCar(), nullptr);
    struct Case {
        const char *name;
        cx_knl::Vehicle *car;
    };
    const Case cases[] = {{"in the locomotive", head}, {"in a wagon", head->nextCar()}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PedInstance *rider = scene_.addPed(PedInstance::kPedTypeCivilian, c.car->position());
        c.car->addPassenger(rider);
        ASSERT_EQ(rider->inVehicle(), c.car);
        build(rider, {step(ScriptStep::kTypeWalk, kA)});
        // A walk step aboard a train becomes a train drive, and the chain repeats.
        EXPECT_EQ(defaultChain(rider), (std::vector<std::string>{"drive train (4, 1)", "reset"}));
        const auto *drive = dynamic_cast<const cx_knl::DriveTrainAction *>(rider->defaultActions());
        ASSERT_NE(drive, nullptr);
        // Whichever car the rider is in, the drive is aimed at the locomotive.
        EXPECT_EQ(drive->head(), head);
    }
}

TEST_F(MissionScripts, APedOnFootBoardsTheCarItsScriptNamesAndDrivesIt) {
    using S = ScriptStep;
    cx_knl::GenericCar *car = scene_.addCar({6, 6, 1, 128, 128});
    PedInstance *ped = scene_.addPed(PedInstance::kPedTypeCivilian, kHome);
    cx_knl::Weapon *pistol = scene_.weapon(cx_knl::Weapon::kWeaponTypePistol);
    scene_.addGroundWeapon(pistol, {2, 2, 1});
    // In this fresh scene, the pistol and the car are object index 0. Pickup and enter each expand
    // into a walk to the object followed by the act. The walk after boarding becomes a drive, the
    // walk after leaving stays on foot, and with no end step the chain resets.
    build(ped, {step(S::kTypePickup, {}, 0), step(S::kTypeEnterVehicle, {}, 0),
                step(S::kTypeWalk, kA), step(S::kTypeLeaveVehicle), step(S::kTypeWalk, kB)});
    EXPECT_EQ(defaultChain(ped),
              (std::vector<std::string>{"walk to object", "pick up", "walk to object", "enter",
                                        "drive (4, 1)", "leave", "walk (8, 5)", "reset"}));
    ASSERT_NE(car, nullptr);
}

TEST_F(MissionScripts, AnEnemyAgentUnderTheSquadSettingsKeepsNoScript) {
    cx_knl::LevelData::SquadInfos settings;
    // Two enemy squads of one agent each decide which agent records the level header controls.
    settings.squads = 2;
    settings.agentsPerSquad = 1;
    scene_.mission().levelData().setSquadInfos(settings);
    // Record 8 is the first agent of enemy squad 1; record 16 of squad 2,
    // which the settings do not reach.
    PedInstance *controlled = recordPed(8, kHome, PedInstance::kPedTypeAgent);
    PedInstance *free = recordPed(16, kHome, PedInstance::kPedTypeAgent);
    ASSERT_TRUE(scene_.mission().isHeaderControlledEnemyAgent(controlled));
    for (PedInstance *p : {controlled, free}) {
        // The queued wait shows that building clears earlier actions even when the ped ends up
        // with no chain.
        p->addMovementAction(new cx_knl::WaitAction(cx_knl::WaitAction::kWaitTime, 99), false);
        build(p, {step(ScriptStep::kTypeWalk, kA)});
    }
    EXPECT_EQ(defaultChain(controlled), std::vector<std::string>{});
    EXPECT_EQ(current(controlled), "none") << "what it did before is gone too";
    EXPECT_EQ(defaultChain(free), (std::vector<std::string>{"walk (4, 1)", "reset"}));
}

TEST_F(MissionScripts, APatrollingPedWalksBetweenItsPointsForEver) {
    PedInstance *ped = scene_.addPed(PedInstance::kPedTypeCivilian, kHome);
    // Navigation must exist before peds can actually walk.
    ASSERT_TRUE(scene_.buildNavigation());
    build(ped, {step(ScriptStep::kTypeWalk, kA), step(ScriptStep::kTypeWalk, kB)});
    // on(p) makes a predicate that holds once the ped's tile x and y match p's.
    auto on = [ped](const TilePoint &p) {
        return [ped, p] { return ped->tileX() == p.tx && ped->tileY() == p.ty; };
    };
    // Two passes show that the reset after B sends the ped back to A.
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        ASSERT_TRUE(scene_.tickUntil(on(kA), 30000));
        ASSERT_TRUE(scene_.tickUntil(on(kB), 30000));
    }
    EXPECT_EQ(defaultChain(ped), (std::vector<std::string>{"walk (4, 1)", "walk (8, 5)", "reset"}));
}

TEST_F(MissionScripts, AReleasedPedWandersOffAfterItsLastStep) {
    PedInstance *ped = scene_.addPed(PedInstance::kPedTypeCivilian, kHome);
    ASSERT_TRUE(scene_.buildNavigation());
    build(ped, {step(ScriptStep::kTypeWalk, kA), step(ScriptStep::kTypeEndOfScript)});
    // The end step after the walk to A releases the ped, and its default chain is then replaced by
    // a single wander.
    ASSERT_TRUE(scene_.tickUntil([ped] { return ped->isScriptReleased(); }, 30000));
    EXPECT_EQ(defaultChain(ped), std::vector<std::string>{"wander"});
}

// Through the loader: the script names the objects the level creates.
TEST(MissionScriptsFromTheLevel, AScriptsReferencesNameTheCreatedObjects) {
    using B = LevelBuilder;
    B b;
    b.squadAgent(0, {1, 6, 1});
    // The lookup below expects the walker to load as id 8 and the third civilian, other, as id 10.
    const uint16_t walker = b.ped({.type = B::kCivilian, .at = {1, 2, 1}});
    b.ped({.type = B::kCivilian, .at = {9, 6, 1}});
    const uint16_t other = b.ped({.type = B::kCivilian, .at = {5, 2, 1}});
    const uint16_t pistol = b.weapon({.subType = B::kPistol, .at = {3, 3, 1}});
    const uint16_t car = b.car({.type = B::kRegularCar, .at = {6, 4, 1}});
    // Meet, pickup and enter name the other ped, the pistol and the car by their level references,
    // which the loader must resolve to the objects it creates.
    b.script(walker, {B::walk(4, 1, 1), B::step(B::kMeet, other), B::step(B::kPickUp, pistol),
                      B::step(B::kEnterCar, car), B::walk(2, 4, 1), B::step(B::kEndOfScript)});
    auto level = std::make_unique<LevelDataAll>();
    const std::vector<uint8_t> bytes = b.bytes();
    std::copy(bytes.begin(), bytes.end(), level->bytes.begin());

    std::unique_ptr<Scene> scene = Scene::forLevels(floorMap(), 1);
    // Loads the level through the loader and returns the mission, or null on failure.
    cx_knl::Mission *mission = scene->createLevel(*level);
    ASSERT_NE(mission, nullptr);
    PedInstance *ped = nullptr;
    int otherIndex = -1;
    // The other ped's slot is searched for, because a meet step stores a slot rather than a
    // record.
    for (size_t i = 0; i < mission->numPeds(); ++i) {
        if (mission->ped(i)->id() == 8) {
            ped = mission->ped(i);
        } else if (mission->ped(i)->id() == 10) {
            otherIndex = static_cast<int>(i);
        }
    }
    ASSERT_NE(ped, nullptr);
    const std::vector<ScriptStep> &steps = ped->scriptedRecords();
    ASSERT_EQ(steps.size(), 6u);
    EXPECT_EQ(steps[1].objectIndex, otherIndex);
    EXPECT_EQ(steps[2].objectIndex, 0) << "the first weapon on the ground";
    EXPECT_EQ(steps[3].objectIndex, 0) << "the first vehicle";
    // Ending in the car, the script starts again.
    EXPECT_EQ(defaultChain(ped),
              (std::vector<std::string>{"walk (4, 1)", "meet", "walk to object", "pick up",
                                        "walk to object", "enter", "drive (2, 4)", "reset"}));
    EXPECT_EQ(current(ped), "walk (4, 1)");
}

TEST(MissionScriptsFromTheLevel, ALoopingScriptFailsTheWholeMission) {
    using B = LevelBuilder;
    B b;
    b.squadAgent(0, {1, 6, 1});
    const uint16_t walker = b.ped({.type = B::kCivilian, .at = {1, 2, 1}});
    const uint16_t first = b.script(walker, {B::walk(4, 1, 1), B::walk(8, 5, 1)});
    // The second entry leads back to the first.
    b.scenarioEntry(first / 8 + 1, B::walk(8, 5, 1), first);
    auto level = std::make_unique<LevelDataAll>();
    const std::vector<uint8_t> bytes = b.bytes();
    std::copy(bytes.begin(), bytes.end(), level->bytes.begin());

    std::unique_ptr<Scene> scene = Scene::forLevels(floorMap(), 1);
    // Captures log output while in scope, so the failure message can be checked.
    cx_test::LogCapture log;
    // A refused chain fails the whole level, so createLevel returns null and logs the exception's
    // message.
    EXPECT_EQ(scene->createLevel(*level), nullptr);
    EXPECT_NE(log.text().find("Failed to load mission Bad scenario offset"), std::string::npos)
        << log.text();
}

} // namespace

} // namespace mission_scripts_test
