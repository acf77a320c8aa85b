// Editing a built mission: spawning and removing objects, the objective list
// and the tactic records of the level copy.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/missions/level_data.h"
#include "kernel/missions/mission.h"
#include "kernel/missions/mission_manager.h"
#include "kernel/missions/objectives.h"
#include "kernel/peds/city_behaviours.h"
#include "kernel/peds/hostile_behaviour.h"
#include "kernel/peds/item_actions.h"
#include "kernel/peds/ped_instance.h"
#include "kernel/peds/script_step.h"
#include "kernel/peds/wait_actions.h"
#include "kernel/peds/walk_actions.h"
#include "kernel/world/squad.h"
#include "kernel/world/static.h"
#include "kernel/world/train.h"
#include "kernel/world/vehicle.h"
#include "kernel/world/weapon_instance.h"
#include "support/ascii_map.h"
#include "support/level_fixtures.h"
#include "support/log_capture.h"
#include "support/scene.h"

namespace mission_editing_test {

namespace {

using cx_knl::Mission;
using cx_knl::MovementAction;
using cx_knl::PedInstance;
using cx_knl::ScriptStep;
using cx_knl::TilePoint;
using cx_knl::Vehicle;
using cx_knl::Weapon;
using cx_knl::WeaponInstance;
using cx_knl::LevelData::Tactics;

constexpr auto kCivilian = PedInstance::kPedTypeCivilian;
constexpr auto kAgent = PedInstance::kPedTypeAgent;
constexpr auto kPolice = PedInstance::kPedTypePolice;

// A floor of 16 × 8 tiles; everything stands on the level above it.
cx_test::AsciiMap floorMap() {
    return cx_test::AsciiMap(
        cx_test::AsciiMap::Levels{std::vector<std::string>(8, std::string(16, '#')),
                                  std::vector<std::string>(8, std::string(16, '.'))});
}

// Builds a point on tile (x, y) of level 1 with the sub-tile offsets 128, 128 and a last field of
// 0. Every helper and test uses it, so positions compare equal whenever the tile matches.
TilePoint at(int x, int y) {
    return TilePoint(x, y, 1, 128, 128, 0);
}

// Builds a bare script record of the given step type. The objectIndex is a list position: of a
// ped, vehicle or ground weapon, depending on the step. -1 is the value the tests expect after
// that object is removed.
ScriptStep step(uint8_t type, int objectIndex) {
    ScriptStep s;
    s.type = type;
    s.objectIndex = objectIndex;
    return s;
}

// Follows next() from head until it reaches a null link, and reports whether any action on the way
// satisfies f. A null head gives false.
bool chainHolds(const MovementAction *head, const std::function<bool(const MovementAction *)> &f) {
    for (const MovementAction *a = head; a != nullptr; a = a->next()) {
        if (f(a)) {
            return true;
        }
    }
    return false;
}

// Searches all three action chains a ped can hold: the current one, the defaults and the
// alternates. A removed object therefore counts as dropped only when no chain still refers to it.
bool anyChainHolds(const PedInstance *ped, const std::function<bool(const MovementAction *)> &f) {
    return chainHolds(ped->currentAction(), f) || chainHolds(ped->defaultActions(), f) ||
           chainHolds(ped->altActions(), f);
}

// An enemy agent already engaged with a target, as its search would leave it.
class EngagedHostile : public cx_knl::PlayerHostileBehaviourComponent {
  public:
    // Sets the protected search state directly, as a finished search would, and records the target
    // as unreachable. removePed must then clear both the target and that unreachable entry.
    void engage(PedInstance *target) {
        target_ = target;
        state_ = kStateEngaged;
        unreachableTargets_.emplace_back(target, 1000);
    }
    // Lets the tests see whether removing the target also emptied the unreachable list.
    size_t unreachableCount() const { return unreachableTargets_.size(); }
};

// A ped as the loader makes it: its id is its people record.
PedInstance *pedWithId(cx_test::Scene &scene, uint16_t id, PedInstance::PedType type = kCivilian,
                       bool ourAgent = false) {
    // The ped gets id as its constructor id, with x = id % 16 on row 2. Ids 16 and 32 therefore
    // share a tile, which is harmless here. Health and start health are full so the ped counts as
    // alive. Its group sub id is set to its type, which matches what the spawn test expects of
    // spawned peds. The scene takes ownership and returns the raw pointer.
    auto ped = std::make_unique<PedInstance>(id, &scene.map(), type, ourAgent, 256);
    ped->setPosition(at(id % 16, 2));
    ped->setHealth(PedInstance::kAgentMaxHealth);
    ped->setStartHealth(PedInstance::kAgentMaxHealth);
    ped->setGroupSubId(type);
    return scene.adoptPed(std::move(ped));
}

// Each test gets a fresh scene on floorMap(); mission() is that scene's mission.
class MissionEditing : public testing::Test {
  protected:
    Mission &mission() { return scene_.mission(); }

    PedInstance *pedWithId(uint16_t id, PedInstance::PedType type = kCivilian,
                           bool ourAgent = false) {
        return mission_editing_test::pedWithId(scene_, id, type, ourAgent);
    }

    // The records must be in place before buildScriptedActionsForPed runs, because the build reads
    // them to make the ped's action chains. The removal tests then check that both the records and
    // the chains are rewritten.
    void script(PedInstance *ped, std::vector<ScriptStep> steps) {
        ped->scriptedRecords() = std::move(steps);
        cx_knl::MissionManager::buildScriptedActionsForPed(&mission(), ped);
    }

    // Built before any test body runs, so every pedWithId call adds to this scene's mission.
    cx_test::Scene scene_{floorMap()};
};

// --- Peds -------------------------------------------------------------------

TEST(MissionEditingPeds, SpawnedPedsTakeTheLowestFreeIdOfTheirKind) {
    // An inclusive range of ids to create, all of one type, before the spawn.
    struct Range {
        int first;
        int last;
        PedInstance::PedType type;
    };
    // faction is the squad passed to spawnPed; -1 and 0 both mean no squad here. expectedId is -1
    // when the spawn must fail and leave the ped count unchanged.
    struct Case {
        const char *name;
        std::vector<Range> present;
        PedInstance::PedType type;
        int faction;
        int expectedId; // -1: no ped
    };
    // Civilians and police are never placed in ids 0 to 7: with 64..255 taken a civilian gets 8,
    // and with 8..255 taken police gets nothing. An agent of squad N takes its own block starting
    // at N × 8 (squad 2 gets 16, squad 3 gets 24). A civilian in that block is moved out of the
    // way. Agents of no squad fill the block: eight of them at 32..39 leave squad 4 with nothing.
    const Case cases[] = {
        {"civilian after ids 0..70", {{0, 70, kCivilian}}, kCivilian, -1, 71},
        {"civilian with 64..255 taken goes low", {{64, 255, kCivilian}}, kCivilian, -1, 8},
        {"police with 8..255 taken", {{8, 255, kCivilian}}, kPolice, -1, -1},
        {"agent without a squad from 8", {{8, 9, kAgent}}, kAgent, 0, 10},
        {"agent of squad 3 in an empty block", {{8, 20, kCivilian}}, kAgent, 3, 24},
        {"agent of squad 2 moves the civilian of id 16",
         {{16, 23, kCivilian}, {64, 70, kCivilian}},
         kAgent,
         2,
         16},
        {"squad 2 already has eight agents", {{16, 23, kAgent}}, kAgent, 2, -1},
        {"squad block of agents of no squad is full", {{32, 39, kAgent}}, kAgent, 4, -1},
        {"256 peds", {{0, 255, kCivilian}}, kCivilian, -1, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new scene per case, so the ids of one case never leak into the next.
        cx_test::Scene scene(floorMap());
        Mission &mission = scene.mission();
        for (const Range &r : c.present) {
            for (int id = r.first; id <= r.last; ++id) {
                pedWithId(scene, static_cast<uint16_t>(id), r.type);
            }
        }
        // Taken before the spawn so a refused spawn can be shown to add nothing.
        const size_t before = mission.numPeds();
        PedInstance *ped = mission.spawnPed(c.type, at(3, 3), 64, 0, c.faction);
        if (c.expectedId < 0) {
            EXPECT_EQ(ped, nullptr);
            EXPECT_EQ(mission.numPeds(), before);
            continue;
        }
        ASSERT_NE(ped, nullptr);
        EXPECT_EQ(ped->id(), c.expectedId);
        EXPECT_EQ(mission.peds().back(), ped);
        EXPECT_EQ(ped->type(), c.type);
        EXPECT_EQ(ped->position(), at(3, 3));
        EXPECT_EQ(ped->direction(), 64);
        EXPECT_EQ(ped->groupSubId(), static_cast<uint32_t>(c.type));
        EXPECT_GT(ped->health(), 0);
        // Only a real squad (1 or more) is expected to set the faction; for -1 and 0 the faction
        // is not checked.
        if (c.faction >= 1) {
            EXPECT_EQ(ped->faction(), c.faction);
            EXPECT_EQ(Mission::squadNumberOf(*ped), c.faction);
        }
        // Sorting the ids and finding no adjacent pair proves that no two peds share an id,
        // including any civilian that was moved out of the squad block.
        std::vector<int> all;
        for (const PedInstance *p : mission.peds()) {
            all.push_back(p->id());
        }
        std::sort(all.begin(), all.end());
        EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end()) << "ids stay unique";
    }
}

// Ids 16..23 form squad 2's block: a civilian at 16 and seven agents at 17..23.
TEST_F(MissionEditing, FactionSlotMovesACivilianOutAndGivesTheIdToTheAgent) {
    for (int id = 16; id <= 23; ++id) {
        pedWithId(static_cast<uint16_t>(id), id == 16 ? kCivilian : kAgent);
    }
    // The civilian was created first, so it sits at list position 0.
    PedInstance *civilian = mission().ped(0);
    PedInstance *newcomer = pedWithId(100, kAgent);
    newcomer->setFaction(2);
    // The newcomer does not count against its own squad.
    EXPECT_EQ(mission().countFactionAgents(2, newcomer), 7);
    // The only non-agent in the block is at 16, so the newcomer takes 16 and the civilian is given
    // 64. With eight agents the block is full: the next request returns -1. Faction 8 also gives
    // -1.
    EXPECT_EQ(mission().allocateFactionSlot(2, newcomer), 16);
    EXPECT_EQ(newcomer->id(), 16);
    EXPECT_EQ(civilian->id(), 64);
    EXPECT_EQ(mission().countFactionAgents(2, nullptr), 8);
    EXPECT_EQ(mission().allocateFactionSlot(2, nullptr), -1);
    EXPECT_EQ(mission().countFactionAgents(0, nullptr), 0);
    EXPECT_EQ(mission().allocateFactionSlot(8, nullptr), -1);
}

// An empty mission answers 0, the lowest player slot.
TEST_F(MissionEditing, PlayerSlotsAreTheIdsOfOurAgents) {
    EXPECT_EQ(mission().findNextFreePlayerSlot(), 0);
    pedWithId(0, kAgent, true);
    pedWithId(1, kAgent, true);
    pedWithId(3, kAgent, true);
    pedWithId(2, kAgent); // an enemy agent does not hold slot 2
    EXPECT_EQ(mission().countPlayerAgents(), 3);
    // Slots 0, 1 and 3 are held by our agents, so 2 is the first free one. Once 2 is filled there
    // is none left (-1), which shows slots run from 0 to 3.
    EXPECT_EQ(mission().findNextFreePlayerSlot(), 2);
    pedWithId(2, kAgent, true);
    EXPECT_EQ(mission().findNextFreePlayerSlot(), -1);
}

// Before the spawn the list is first, walker, other, so other sits at position 2.
TEST_F(MissionEditing, SpawnedPlayerAgentLeadsThePedListAndTakesItsSquadSlot) {
    PedInstance *first = scene_.addPed(kAgent, at(1, 1), true);
    PedInstance *walker = pedWithId(70);
    PedInstance *other = pedWithId(71);
    // The walker meets `other`, at position 2 of the list.
    walker->scriptedRecords() = {step(ScriptStep::kTypeRendezvous, 2)};

    // The agent is placed directly after the existing agent. That shifts walker to 2 and other to
    // 3, and the walker's rendezvous index follows it from 2 to 3.
    PedInstance *agent = mission().spawnPlayerAgent(2, at(5, 5), 192);
    ASSERT_NE(agent, nullptr);
    EXPECT_EQ(agent->id(), 2);
    EXPECT_TRUE(agent->isOurAgent());
    EXPECT_EQ(mission().ped(0), first);
    EXPECT_EQ(mission().ped(1), agent) << "our agents come before the others";
    // Slot 2 of the squad holds the new agent, and the squad now counts two members.
    EXPECT_EQ(mission().getSquad()->member(2), agent);
    EXPECT_EQ(mission().getSquad()->size(), 2u);
    EXPECT_EQ(mission().getSquadSpawnPoint(2), at(5, 5));
    EXPECT_EQ(mission().getSquadSpawnOrientation(2), 192);
    ASSERT_EQ(walker->scriptedRecords()[0].objectIndex, 3);
    EXPECT_EQ(mission().ped(3), other);

    // Again: the same agent moves.
    EXPECT_EQ(mission().spawnPlayerAgent(2, at(6, 6), 0), agent);
    EXPECT_EQ(agent->position(), at(6, 6));
    EXPECT_EQ(mission().numPeds(), 4u);
    // Slot 4 lies past the four player slots, so nothing is spawned.
    EXPECT_EQ(mission().spawnPlayerAgent(4, at(6, 6), 0), nullptr);
}

// A default Mission has no map, and each spawn kind returns null without touching any list.
TEST(MissionEditingWithoutMap, SpawnsGiveNothing) {
    Mission mission;
    EXPECT_EQ(mission.spawnPed(kCivilian, at(1, 1), 0, 0, -1), nullptr);
    EXPECT_EQ(mission.spawnPlayerAgent(0, at(1, 1), 0), nullptr);
    EXPECT_EQ(mission.spawnVehicle(Vehicle::kVehicleTypeRegularCar, at(1, 1), 0, 0), nullptr);
    EXPECT_EQ(mission.spawnStatic(1, at(1, 1), 0, 0), nullptr);
    EXPECT_TRUE(mission.peds().empty());
    EXPECT_TRUE(mission.vehicles().empty());
    EXPECT_TRUE(mission.statics().empty());
}

// --- Removal: objectives first, then no pointer is left behind -----------

TEST_F(MissionEditing, RemovalOfWhatAnObjectiveNeedsIsRefused) {
    // Each of the four objects is needed by exactly one objective.
    PedInstance *target = pedWithId(20);
    PedInstance *evacuee = pedWithId(21);
    Vehicle *car = scene_.addCar(at(8, 4));
    Weapon *pistol = scene_.weapon(Weapon::kWeaponTypePistol);
    WeaponInstance *gun = scene_.addGroundWeapon(pistol, at(9, 6));
    // Inserting at 9 on a shorter list appends, so the objectives end up at 0 to 3 in this order;
    // cases[i] matches objective i.
    mission().insertObjective(9, new cx_knl::ObjAssassinate(target));
    mission().insertObjective(9, new cx_knl::ObjEvacuate(0, 0, 0, {evacuee}));
    mission().insertObjective(9, new cx_knl::ObjDestroyVehicle(car));
    mission().insertObjective(9, new cx_knl::ObjTakeWeapon(gun));

    struct Case {
        const char *name;
        std::function<bool()> remove;
        size_t objective;
    };
    const Case cases[] = {
        {"the target", [&] { return mission().removePed(target); }, 0},
        {"a ped to evacuate", [&] { return mission().removePed(evacuee); }, 1},
        {"the vehicle", [&] { return mission().removeVehicle(car); }, 2},
        {"the weapon", [&] { return mission().removeGroundWeapon(gun); }, 3},
    };
    // Each refused removal is logged; the captured text must name the objective as the reason.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        cx_test::LogCapture log;
        EXPECT_FALSE(c.remove());
        EXPECT_NE(log.text().find("needed by an objective"), std::string::npos) << log.text();
    }
    EXPECT_EQ(mission().numPeds(), 2u);
    EXPECT_EQ(mission().vehicles().size(), 1u);
    EXPECT_EQ(mission().weaponsOnGround().size(), 1u);

    // With the objectives gone they go, last first, so the indexes hold.
    for (size_t i = 4; i-- > 0;) {
        // The loop condition decrements first, so i runs 3, 2, 1, 0. Removing objective 0 first
        // would move the others down and pair cases[i] with the wrong objective.
        mission().removeObjective(i);
        EXPECT_TRUE(cases[i].remove()) << cases[i].name;
    }
    EXPECT_EQ(mission().numPeds(), 0u);
    EXPECT_TRUE(mission().vehicles().empty());
    EXPECT_TRUE(mission().weaponsOnGround().empty());
    // A null argument is refused by each remove call rather than matched to anything.
    EXPECT_FALSE(mission().removePed(nullptr));
    EXPECT_FALSE(mission().removeVehicle(nullptr));
    EXPECT_FALSE(mission().removeGroundWeapon(nullptr));
}

TEST_F(MissionEditing, RemovedPedLeavesNoPointerBehind) {
    PedInstance *agent = scene_.addPed(kAgent, at(1, 1), true);
    PedInstance *gone = pedWithId(20, kAgent);
    PedInstance *follower = pedWithId(21);
    PedInstance *meeter = pedWithId(22);
    PedInstance *later = pedWithId(23);
    PedInstance *hunter = pedWithId(24, kAgent);
    PedInstance *criminal = pedWithId(25, PedInstance::kPedTypeCriminal);
    PedInstance *persuaded = pedWithId(26);
    // Positions: agent 0, gone 1, follower 2, meeter 3, later 4, ...
    ASSERT_EQ(mission().ped(1), gone);
    ASSERT_EQ(mission().ped(4), later);

    Vehicle *car = scene_.addCar(at(10, 4));
    car->addPassenger(gone);
    car->setDriver(gone, true);
    ASSERT_EQ(gone->inVehicle(), car);
    // The removed ped drives a car, is listed as armed and as escaped, and carries a pistol.
    mission().addArmedPed(gone);
    mission().escape(gone);
    WeaponInstance *pistol = scene_.giveWeapon(gone, scene_.weapon(Weapon::kWeaponTypePistol));

    // Each following line ties another ped to gone through a different link: a follow action, two
    // rendezvous steps, a hostile search target, a criminal's attacker, a persuader and a friend
    // set. After removePed, no ped may still point at gone.
    follower->addActionFollowPed(gone);
    script(meeter, {step(ScriptStep::kTypeRendezvous, 1), step(ScriptStep::kTypeRendezvous, 4),
                    step(ScriptStep::kTypeWait, -1)});
    auto hostile = std::make_unique<EngagedHostile>();
    hostile->engage(gone);
    EngagedHostile *engaged = hostile.get();
    hunter->behaviour().addComponent(std::move(hostile));
    auto criminalConduct = std::make_unique<cx_knl::CriminalBehaviourComponent>();
    cx_knl::CriminalBehaviourComponent *conduct = criminalConduct.get();
    criminal->behaviour().addComponent(std::move(criminalConduct));
    conduct->engageAttacker(criminal, gone, &mission());
    ASSERT_EQ(conduct->attacker(), gone);
    persuaded->setPersuader(gone);
    gone->addPersuaded(persuaded);
    later->friends().insert(gone);

    // The removal must succeed, because no objective names gone.
    ASSERT_TRUE(mission().removePed(gone));

    EXPECT_EQ(mission().numPeds(), 7u);
    EXPECT_TRUE(mission().armedPeds().empty());
    EXPECT_TRUE(mission().escapedPeds().empty());
    EXPECT_EQ(car->getDriver(), nullptr);
    EXPECT_TRUE(car->passengers().empty());
    // Its pistol lies where it sat.
    ASSERT_EQ(mission().weaponsOnGround().size(), 1u);
    // The pistol is not freed with its carrier. It stays the same instance, now ownerless, in the
    // ground list.
    EXPECT_EQ(mission().weaponsOnGround()[0], pistol);
    EXPECT_EQ(pistol->owner(), nullptr);

    // Matches both kinds of action that point at another ped, so the follower can be shown to hold
    // neither.
    const auto waitsForOrFollows = [](const MovementAction *a) {
        return dynamic_cast<const cx_knl::FollowAction *>(a) != nullptr ||
               dynamic_cast<const cx_knl::WaitForPedRendezvousAction *>(a) != nullptr;
    };
    EXPECT_FALSE(anyChainHolds(follower, waitsForOrFollows));
    // The meeting with the removed ped is dropped; the one with `later`,
    // now at position 3, is rebuilt.
    const std::vector<ScriptStep> &steps = meeter->scriptedRecords();
    // Step 0 named gone and is set to -1. Step 1 named later at 4, which is now 3 because gone at
    // 1 left the list. The wait step keeps its -1.
    EXPECT_EQ(steps[0].objectIndex, -1);
    EXPECT_EQ(steps[1].objectIndex, 3);
    EXPECT_EQ(mission().ped(3), later);
    EXPECT_TRUE(chainHolds(meeter->defaultActions(), [later](const MovementAction *a) {
        const auto *w = dynamic_cast<const cx_knl::WaitForPedRendezvousAction *>(a);
        return w != nullptr && w->other() == later;
    }));
    // The hostile component forgets both its target and the unreachable entry it kept for that
    // target.
    EXPECT_EQ(engaged->target(), nullptr);
    EXPECT_EQ(engaged->unreachableCount(), 0u);
    EXPECT_EQ(conduct->attacker(), nullptr);
    EXPECT_EQ(persuaded->persuader(), nullptr);
    EXPECT_TRUE(later->friends().empty());
    // Our agent keeps squad slot 0; only gone was taken out.
    EXPECT_EQ(mission().getSquad()->member(0), agent);

    // The sanitizer would see any pointer left behind.
    for (int i = 0; i < 10; ++i) {
        scene_.tick(100);
    }
}

// Removing the agent in slot 0 empties that slot without moving the second agent down.
// findNextFreePlayerSlot then offers slot 0 again.
TEST_F(MissionEditing, RemovedSquadAgentLeavesItsSlot) {
    PedInstance *first = scene_.addPed(kAgent, at(1, 1), true);
    PedInstance *second = scene_.addPed(kAgent, at(2, 1), true);
    ASSERT_TRUE(mission().removePed(first));
    EXPECT_EQ(mission().getSquad()->member(0), nullptr);
    EXPECT_EQ(mission().getSquad()->member(1), second);
    EXPECT_EQ(mission().getSquad()->size(), 1u);
    EXPECT_EQ(mission().findNextFreePlayerSlot(), 0);
}

// Vehicles sit at 0 (first), 1 (doomed) and 2 (third); ground weapons at 0 (kept), 1 (taken) and 2
// (last).
TEST_F(MissionEditing, RemovedVehicleAndWeaponLeaveNoPointerBehind) {
    Vehicle *first = scene_.addCar(at(4, 4));
    Vehicle *doomed = scene_.addCar(at(8, 4));
    Vehicle *third = scene_.addCar(at(12, 4));
    Weapon *pistol = scene_.weapon(Weapon::kWeaponTypePistol);
    WeaponInstance *kept = scene_.addGroundWeapon(pistol, at(2, 6));
    WeaponInstance *taken = scene_.addGroundWeapon(pistol, at(3, 6));
    WeaponInstance *last = scene_.addGroundWeapon(pistol, at(4, 6));

    PedInstance *rider = pedWithId(30);
    PedInstance *boarder = pedWithId(31);
    PedInstance *collector = pedWithId(32);
    doomed->addPassenger(rider);
    // Boarder enters vehicle 1 (doomed), waits, then enters vehicle 2 (third). After doomed goes,
    // the first step becomes -1 and the third moves to 1.
    script(boarder, {step(ScriptStep::kTypeEnterVehicle, 1), step(ScriptStep::kTypeWait, -1),
                     step(ScriptStep::kTypeEnterVehicle, 2)});
    // Collector picks up weapons at 1 (taken), 2 (last) and 0 (kept). Removing taken gives -1, 1
    // and 0, and only the index past the gap moves down.
    script(collector, {step(ScriptStep::kTypePickup, 1), step(ScriptStep::kTypePickup, 2),
                       step(ScriptStep::kTypePickup, 0)});
    const auto rides = [doomed](const MovementAction *a) {
        const auto *w = dynamic_cast<const cx_knl::WalkAction *>(a);
        return w != nullptr && w->target() == doomed;
    };
    ASSERT_TRUE(anyChainHolds(boarder, rides));

    // The rider is unloaded, and the list keeps the others in their order.
    ASSERT_TRUE(mission().removeVehicle(doomed));
    EXPECT_EQ(mission().vehicles(), (std::vector<Vehicle *>{first, third}));
    EXPECT_EQ(rider->inVehicle(), nullptr);
    EXPECT_EQ(boarder->scriptedRecords()[0].objectIndex, -1);
    EXPECT_EQ(boarder->scriptedRecords()[2].objectIndex, 1);

    const auto picks = [taken](const MovementAction *a) {
        const auto *p = dynamic_cast<const cx_knl::PickupWeaponAction *>(a);
        const auto *w = dynamic_cast<const cx_knl::WalkAction *>(a);
        return (p != nullptr && p->weapon() == taken) || (w != nullptr && w->target() == taken);
    };
    ASSERT_TRUE(anyChainHolds(collector, picks));
    // Removing taken must also drop both the walk towards it and the pickup action that names it.
    ASSERT_TRUE(mission().removeGroundWeapon(taken));
    EXPECT_EQ(mission().weaponsOnGround(), (std::vector<WeaponInstance *>{kept, last}));
    EXPECT_FALSE(anyChainHolds(collector, picks));
    const std::vector<ScriptStep> &steps = collector->scriptedRecords();
    EXPECT_EQ(steps[0].objectIndex, -1);
    EXPECT_EQ(steps[1].objectIndex, 1);
    EXPECT_EQ(steps[2].objectIndex, 0);
    // A second removal finds the weapon gone from the list and returns false.
    EXPECT_FALSE(mission().removeGroundWeapon(taken)) << "no longer on the ground";

    for (int i = 0; i < 10; ++i) {
        scene_.tick(100);
    }
}

// The train is its head plus five cars, six vehicles in all. Removing the second car leaves five
// vehicles, and the first car now links to the third.
TEST_F(MissionEditing, RemovedTrainCarIsBridgedAndMovedVehiclesKeepTheirSteps) {
    cx_knl::TrainHead *head = scene_.addTrain(at(12, 3), 64);
    ASSERT_NE(head, nullptr);
    auto *firstCar = head->nextCar();
    ASSERT_NE(firstCar, nullptr);
    auto *secondCar = firstCar->nextCar();
    auto *thirdCar = secondCar->nextCar();
    ASSERT_TRUE(mission().removeVehicle(secondCar));
    EXPECT_EQ(firstCar->nextCar(), thirdCar);
    EXPECT_EQ(mission().vehicles().size(), 5u);

    // Steps name vehicles by position: moves carry them along.
    PedInstance *boarder = pedWithId(40);
    boarder->scriptedRecords() = {step(ScriptStep::kTypeEnterVehicle, 0),
                                  step(ScriptStep::kTypeEnterVehicle, 3)};
    const std::vector<Vehicle *> before = mission().vehicles();
    // Moving index 0 to 3 shifts old 1..3 down by one. A step naming 0 follows its vehicle to 3,
    // and a step naming 3 follows to 2.
    mission().moveVehicleToIndex(0, 3);
    EXPECT_EQ(mission().vehicles()[3], before[0]);
    EXPECT_EQ(mission().vehicles()[2], before[3]);
    EXPECT_EQ(boarder->scriptedRecords()[0].objectIndex, 3);
    EXPECT_EQ(boarder->scriptedRecords()[1].objectIndex, 2);
    // Neither call may change the list: the first names an index past the end, the second moves an
    // element onto itself.
    mission().moveVehicleToIndex(3, 9);
    mission().moveVehicleToIndex(2, 2);
    EXPECT_EQ(mission().vehicles()[3], before[0]);
}

// --- Vehicles and statics ------------------------------------------------------

TEST(MissionEditingVehicles, VehicleSpawnsNeedFreeIds) {
    // present cars take ids 0 up. Vehicle ids run below 64, so 63 cars leave one id free. Type 254
    // needs six free ids at once, and a lone train head needs one.
    struct Case {
        const char *name;
        int present; // cars of ids 0 up
        uint8_t type;
        bool built;
    };
    const Case cases[] = {
        {"the last free id", 63, Vehicle::kVehicleTypeRegularCar, true},
        {"no free id", 64, Vehicle::kVehicleTypeRegularCar, false},
        {"six free ids for a train", 58, 254, true},
        {"five free ids for a train", 59, 254, false},
        {"a train head", 63, Vehicle::kVehicleTypeTrainHead, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        cx_test::Scene scene(floorMap());
        for (int i = 0; i < c.present; ++i) {
            ASSERT_NE(scene.addCar(at(i % 16, 2)), nullptr);
        }
        Vehicle *v = scene.mission().spawnVehicle(c.type, at(10, 5), 64, 0);
        EXPECT_EQ(v != nullptr, c.built);
        // A built type 254 adds six vehicles; any other built type adds one.
        EXPECT_EQ(scene.mission().vehicles().size(),
                  static_cast<size_t>(c.present) + (c.built ? (c.type == 254 ? 6 : 1) : 0));
        std::vector<int> seen;
        for (const Vehicle *each : scene.mission().vehicles()) {
            seen.push_back(each->id());
        }
        std::sort(seen.begin(), seen.end());
        EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end());
        // Every id in use, old or new, stays below 64.
        EXPECT_LT(seen.back(), 64);
    }
}

TEST_F(MissionEditing, WholeTrainIsLaidOutBehindItsHead) {
    // The head is placed at tile 10 with sub-tile x offset 0 and direction 70.
    Vehicle *v = mission().spawnVehicle(254, TilePoint(10, 3, 1, 0, 128, 0), 70, 0);
    auto *head = dynamic_cast<cx_knl::TrainHead *>(v);
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(head->direction(), 64) << "snapped to a quarter turn";
    std::vector<int> xs;
    for (cx_knl::TrainBody *car = head->nextCar(); car != nullptr; car = car->nextCar()) {
        // x in sub-tile units is tileX × 256 + offX, so the head stands at 2560. The cars follow
        // at 2328, 2072, 1816, 1560 and 1376: the first three gaps are 256 and the last is 184.
        xs.push_back(car->tileX() * 256 + car->offX());
    }
    EXPECT_EQ(xs, (std::vector<int>{2328, 2072, 1816, 1560, 1376}));
    EXPECT_EQ(mission().vehicles().back()->getType(), Vehicle::kVehicleTypeTrainHead);
    // The last vehicle added is a second train head, facing 192 where the first faces 64.
    EXPECT_EQ(mission().vehicles().back()->direction(), 192);
}

TEST_F(MissionEditing, SpawnedStaticsTakeTheirTypesAnimation) {
    struct Case {
        const char *name;
        uint16_t type;
        uint16_t anim;
        uint8_t orientation;
        uint16_t expectedBase;
        bool ew;
    };
    // Each case pairs a static type, a requested animation and an orientation with the base
    // animation the spawn is expected to choose. The neon sign treats orientation 2 as east-west,
    // just as the other types treat 64, and the static's direction then becomes 0x40.
    const Case cases[] = {
        {"sign", 1, 0, 0, 618, false},
        {"sign facing east-west", 1, 0, 64, 619, true},
        {"neon sign to the odd member", 10, 1046, 0, 1045, false},
        {"neon sign east-west to the even member", 10, 1045, 2, 1046, true},
        {"door snapped to its group", 12, 1090, 0, 1085, false},
        {"door east-west", 12, 0, 64, 1078, true},
        {"tree of size 2", 22, 2, 0, 230, false},
        {"large door east-west", 38, 0, 64, 392, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        cx_knl::Static *s = mission().spawnStatic(c.type, at(4, 4), c.anim, c.orientation);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->animBase(), c.expectedBase);
        EXPECT_EQ(s->position(), at(4, 4));
        // Only the two quarter turns 0 and 0x40 are expected; nothing between them is kept.
        EXPECT_EQ(s->direction(), c.ew ? 0x40 : 0);
        EXPECT_EQ(s->subtype(), c.type);
    }
    std::vector<int> seen;
    for (const auto &s : mission().statics()) {
        seen.push_back(s->id());
    }
    // The statics take ids 0 to 7 in spawn order, since none was free before.
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));

    // A freed id is taken again; a type a record cannot hold gives nothing.
    ASSERT_TRUE(mission().removeStatic(mission().statics()[2].get()));
    cx_knl::Static *again = mission().spawnStatic(1, at(5, 5), 0, 0);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->id(), 2);
    EXPECT_EQ(mission().spawnStatic(300, at(5, 5), 0, 0), nullptr);
    EXPECT_FALSE(mission().removeStatic(nullptr));
}

TEST_F(MissionEditing, StaticSpawnWithoutAFreeIdGivesNothing) {
    // Fills every static id; rows wrap every 16 statics and levels wrap every 128.
    for (int i = 0; i < Mission::kMaxStatics; ++i) {
        ASSERT_NE(mission().spawnStatic(1, at(i % 16, i / 16 % 8), 0, 0), nullptr) << i;
    }
    EXPECT_EQ(mission().spawnStatic(1, at(1, 1), 0, 0), nullptr);
    // Once the table is full, a further spawn adds nothing, and the count stays at kMaxStatics,
    // which the test expects to be 400.
    EXPECT_EQ(mission().statics().size(), 400u);
    // Freeing the static at position 123 frees id 123, since the ids were handed out in order. The
    // next spawn reuses exactly that id.
    ASSERT_TRUE(mission().removeStatic(mission().statics()[123].get()));
    cx_knl::Static *again = mission().spawnStatic(1, at(1, 1), 0, 0);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->id(), 123);
}

// The weapon catalogue comes from the level scene, so the mission is built from a fresh
// LevelDataAll before any spawn.
TEST(MissionEditingWeapons, GroundWeaponsOnlyOfKnownTypes) {
    // A level scene has the weapon catalogue the spawn asks.
    std::unique_ptr<cx_test::Scene> scene = cx_test::Scene::forLevels(floorMap(), 0);
    auto level = std::make_unique<cx_knl::LevelData::LevelDataAll>();
    Mission *mission = scene->createLevel(*level);
    ASSERT_NE(mission, nullptr);
    // Types 0, 17, -1 and 255 are all refused without any instance being made.
    for (int type : {0, 17, -1, 255}) {
        EXPECT_EQ(mission->spawnGroundWeapon(static_cast<Weapon::WeaponType>(type), at(2, 2)),
                  nullptr)
            << type;
    }
    WeaponInstance *pistol = mission->spawnGroundWeapon(Weapon::kWeaponTypePistol, at(2, 2));
    ASSERT_NE(pistol, nullptr);
    EXPECT_EQ(mission->weaponsOnGround(), (std::vector<WeaponInstance *>{pistol}));
    EXPECT_EQ(pistol->position(), at(2, 2));
    EXPECT_EQ(pistol->owner(), nullptr);
    // Spawning by Weapon pointer refuses a null one.
    EXPECT_EQ(mission->spawnGroundWeapon(static_cast<Weapon *>(nullptr), at(2, 2)), nullptr);
}

// A loaded level with its behaviours, scripts and navigation keeps running
// after its objects are edited.
TEST(MissionEditingLevel, EditedMiniLevelKeepsRunning) {
    // The mini level's bytes are copied into the level record before createLevel reads them to
    // build the mission.
    const cx_test::MiniLevel mini = cx_test::miniLevel();
    std::unique_ptr<cx_test::Scene> scene = cx_test::Scene::forLevels(mini.map, 2);
    auto level = std::make_unique<cx_knl::LevelData::LevelDataAll>();
    const std::vector<uint8_t> bytes = mini.level.bytes();
    std::copy(bytes.begin(), bytes.end(), level->bytes.begin());
    Mission *mission = scene->createLevel(*level);
    ASSERT_NE(mission, nullptr);
    const auto pedOf = [mission](int id) -> PedInstance * {
        for (PedInstance *p : mission->peds()) {
            if (p->id() == id) {
                return p;
            }
        }
        return nullptr;
    };
    // Looks up peds by id rather than by position, because removals shift positions.
    PedInstance *enemy = pedOf(8);
    PedInstance *guard = pedOf(9);
    PedInstance *driver = pedOf(11);
    ASSERT_NE(enemy, nullptr);
    ASSERT_NE(guard, nullptr);
    ASSERT_NE(driver, nullptr);
    ASSERT_EQ(mission->vehicles().size(), 1u);
    Vehicle *car = mission->vehicles()[0];
    ASSERT_EQ(driver->inVehicle(), car);

    {
        cx_test::LogCapture log;
        // The log capture keeps the refusal message out of the test output.
        EXPECT_FALSE(mission->removePed(enemy)) << "the assassination target";
    }
    // Removing the car frees the driver, who goes on without it.
    ASSERT_TRUE(mission->removeVehicle(car));
    EXPECT_EQ(driver->inVehicle(), nullptr);
    ASSERT_TRUE(mission->removePed(guard));
    // Police and a squad 2 agent are spawned into the running level, along with a door static
    // turned east-west. The twenty ticks that follow run behaviours and navigation over the edited
    // lists.
    ASSERT_NE(mission->spawnPed(kPolice, TilePoint(2, 2, 1, 128, 128, 0), 0, 0, -1), nullptr);
    ASSERT_NE(mission->spawnPed(kAgent, TilePoint(5, 2, 1, 128, 128, 0), 0, 0, 2), nullptr);
    ASSERT_NE(mission->spawnStatic(12, TilePoint(3, 4, 1), 0, 64), nullptr);
    for (int i = 0; i < 20; ++i) {
        scene->tick(100);
    }
    // Only once the assassination objective is gone may its target be removed.
    mission->removeObjective(0);
    EXPECT_TRUE(mission->removePed(enemy));
    for (int i = 0; i < 20; ++i) {
        scene->tick(100);
    }
    EXPECT_EQ(pedOf(8), nullptr);
}

// --- Objectives -----------------------------------------------------------

TEST_F(MissionEditing, ObjectiveListEdits) {
    // Each call makes a separate objective; the mission takes ownership of each one it accepts.
    const auto eliminate = [] { return new cx_knl::ObjEliminate(PedInstance::kObjGroupDefPolice); };
    cx_knl::ObjectiveDesc *a = eliminate();
    cx_knl::ObjectiveDesc *b = eliminate();
    cx_knl::ObjectiveDesc *c = eliminate();
    mission().insertObjective(0, b);
    mission().insertObjective(0, a);
    // Index 7 is past the end, so c is appended after a and b.
    mission().insertObjective(7, c);
    EXPECT_EQ(mission().objectives(), (std::vector<cx_knl::ObjectiveDesc *>{a, b, c}));

    cx_knl::ObjectiveDesc *d = eliminate();
    // Replacing inside the range frees the old objective b.
    mission().replaceObjective(1, d); // b is deleted
    EXPECT_EQ(mission().objectives(), (std::vector<cx_knl::ObjectiveDesc *>{a, d, c}));
    std::unique_ptr<cx_knl::ObjectiveDesc> outside(eliminate());
    // Index 5 is out of range, so the list keeps three entries and the unique_ptr still frees the
    // objective.
    mission().replaceObjective(5, outside.get());
    EXPECT_EQ(mission().objectives().size(), 3u) << "an objective out of range stays the caller's";

    mission().removeObjective(0);
    // Index 3 is out of range after the first removal and changes nothing.
    mission().removeObjective(3);
    EXPECT_EQ(mission().objectives(), (std::vector<cx_knl::ObjectiveDesc *>{d, c}));
    // A null objective is not inserted.
    mission().insertObjective(0, nullptr);
    EXPECT_EQ(mission().objectives().size(), 2u);
    mission().clearObjectives();
    EXPECT_TRUE(mission().objectives().empty());
    // Clearing also resets the current objective index to 0.
    EXPECT_EQ(mission().currentObjectiveIndex(), 0);
}

// --- Tactics ------------------------------------------------------------------

struct Link {
    uint16_t next;
    uint16_t previous;
};

// Copies record i out of the level data and keeps only its two links.
Link linkOf(const Mission &m, size_t i) {
    const Tactics t = m.levelData().tactic(i);
    return {t.next, t.previous};
}

// Writes record i with the given kind, links and squad. The other fields keep the values of a
// default Tactics.
void put(Mission &m, size_t i, uint8_t kind, uint16_t next, uint16_t previous, uint8_t squad = 1) {
    Tactics t;
    t.kind = kind;
    t.next = next;
    t.previous = previous;
    t.squad = squad;
    m.levelData().setTactic(i, t);
}

TEST(MissionEditingTactics, AddingLinksBehindTheRecordItFollows) {
    struct Case {
        const char *name;
        int after;
        uint16_t expectedPrevious;
        uint16_t expectedNext;
        uint16_t record7Next;
        uint16_t record0Next;
    };
    // Records 1..3 are used, 7 ends a chain; record 0 links to root 9.
    const Case cases[] = {
        {"after record 7", 7, 7, 0, 4, 9},
        {"after 0: a root that record 0 goes on with", 0, 0, 0, 0, 4},
        {"after none", -1, 0, 0, 0, 9},
        {"after 128: none", 128, 0, 0, 0, 9},
        {"after itself: a root", 4, 0, 0, 0, 9},
    };
    // Records 0, 1, 2, 3, 7 and 9 are set, so 4 is the lowest free record and addTactic must
    // return it. Only "after 7" links it as 7's successor. "After 0" makes it a root that record 0
    // now points at, in place of 9. An after of -1, 128 or the new record's own index 4 leaves it
    // an unlinked root.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Mission m;
        put(m, 0, 4, 9, 0);
        for (size_t i = 1; i <= 3; ++i) {
            put(m, i, 4, 0, 0);
        }
        put(m, 7, 4, 0, 0);
        put(m, 9, 4, 0, 0);
        EXPECT_EQ(m.addTactic(1, 8, 11, 12, 13, c.after), 4);
        const Tactics t = m.levelData().tactic(4);
        EXPECT_EQ(t.previous, c.expectedPrevious);
        EXPECT_EQ(t.next, c.expectedNext);
        EXPECT_EQ(t.squad, 1);
        EXPECT_EQ(t.kind, 8);
        EXPECT_EQ(t.flags, 0);
        EXPECT_EQ(t.command, 0);
        EXPECT_EQ(t.param1, 11);
        EXPECT_EQ(t.param2, 12);
        EXPECT_EQ(t.param3, 13);
        EXPECT_EQ(linkOf(m, 7).next, c.record7Next);
        EXPECT_EQ(linkOf(m, 0).next, c.record0Next);
        EXPECT_EQ(linkOf(m, 9).previous, 0) << "root 9 stays a root";
    }
}

TEST(MissionEditingTactics, AddingInsideAChainKeepsItsRest) {
    Mission m;
    put(m, 1, 4, 2, 0);
    put(m, 2, 4, 0, 1);
    // Adding after record 1 slots record 3 between 1 and 2, and fixes both links on each side. The
    // chain read from 1 is then 1, 3, 2.
    EXPECT_EQ(m.addTactic(1, 8, 0, 0, 0, 1), 3);
    EXPECT_EQ(linkOf(m, 1).next, 3);
    EXPECT_EQ(linkOf(m, 3).previous, 1);
    EXPECT_EQ(linkOf(m, 3).next, 2);
    EXPECT_EQ(linkOf(m, 2).previous, 3);
    EXPECT_EQ(m.getTacticChain(1), (std::vector<int>{1, 3, 2}));
}

TEST(MissionEditingTactics, FullTableRefusesANewRecord) {
    Mission m;
    for (size_t i = 1; i < 128; ++i) {
        put(m, i, 4, 0, 0);
    }
    // Records 1 to 127 are used. Record 0 is left empty, yet the add still fails, so the search
    // never hands out record 0.
    EXPECT_EQ(m.addTactic(1, 8, 0, 0, 0, -1), -1);
}

TEST(MissionEditingTactics, DeletingRelinksOnlyNeighboursThatNameTheRecord) {
    struct Case {
        const char *name;
        std::vector<std::pair<int, Link>> records; // kind 4 each
        int removed;
        std::vector<std::pair<int, Link>> expected;
    };
    // Deleting 4 from 7 → 4 → 5 gives 7 → 5. Deleting root 9, which record 0 points at, makes 0
    // point at 10 and makes 10 a root. A neighbour whose link names another record keeps that
    // link. Deleting record 0 leaves 9 as it was.
    const Case cases[] = {
        {"the end of a chain", {{7, {4, 0}}, {4, {0, 7}}}, 4, {{7, {0, 0}}}},
        {"the middle of a chain",
         {{7, {4, 0}}, {4, {5, 7}}, {5, {0, 4}}},
         4,
         {{7, {5, 0}}, {5, {0, 7}}}},
        {"a root behind record 0: record 0 goes on with its rest",
         {{0, {9, 0}}, {9, {10, 0}}, {10, {0, 9}}},
         9,
         {{0, {10, 0}}, {10, {0, 0}}}},
        {"neighbours linked elsewhere",
         {{7, {12, 0}}, {4, {5, 7}}, {5, {0, 6}}},
         4,
         {{7, {12, 0}}, {5, {0, 6}}}},
        {"record 0 leaves its next alone", {{0, {9, 0}}, {9, {0, 0}}}, 0, {{9, {0, 0}}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Mission m;
        for (const auto &[i, l] : c.records) {
            put(m, static_cast<size_t>(i), 4, l.next, l.previous);
        }
        // A deleted record has kind 0 and a next link of 0.
        EXPECT_TRUE(m.deleteTactic(c.removed));
        EXPECT_EQ(m.levelData().tactic(static_cast<size_t>(c.removed)).kind, 0);
        EXPECT_EQ(linkOf(m, static_cast<size_t>(c.removed)).next, 0);
        for (const auto &[i, l] : c.expected) {
            EXPECT_EQ(linkOf(m, static_cast<size_t>(i)).next, l.next) << i;
            EXPECT_EQ(linkOf(m, static_cast<size_t>(i)).previous, l.previous) << i;
        }
    }
    Mission m;
    // Indexes outside 0 to 127 are refused.
    EXPECT_FALSE(m.deleteTactic(-1));
    EXPECT_FALSE(m.deleteTactic(128));
}

TEST(MissionEditingTactics, ClearingAndDefaults) {
    Mission m;
    put(m, 1, 4, 0, 0, 1);
    put(m, 2, 4, 0, 0, 2);
    put(m, 3, 4, 0, 0, 2);
    // Only records of squad 2 are cleared; -1 then clears every squad.
    m.clearTactics(2);
    EXPECT_EQ(m.numTactics(), 1);
    EXPECT_EQ(m.levelData().tactic(1).kind, 4);
    m.clearTactics(-1);
    EXPECT_EQ(m.numTactics(), 0);

    put(m, 5, 4, 0, 0);
    cx_knl::LevelData::SquadInfos settings;
    settings.cyberTier = 3;
    settings.loadout = 7;
    m.levelData().setSquadInfos(settings);
    // Defaults replace the squad settings: 5 squads of 8 agents, with target mask 2 and cyber tier
    // and loadout back at 0. Every one of the 128 records is reset to kind 0 with only the
    // disabled flag set, so the record 5 just written is gone too.
    m.initDefaultTactics();
    EXPECT_EQ(m.numTactics(), 0);
    const cx_knl::LevelData::SquadInfos defaults = m.levelData().squadInfos();
    EXPECT_EQ(defaults.squads, 5);
    EXPECT_EQ(defaults.agentsPerSquad, 8);
    EXPECT_EQ(defaults.targetMask, 2);
    EXPECT_EQ(defaults.cyberTier, 0);
    EXPECT_EQ(defaults.loadout, 0);
    for (size_t i = 0; i < 128; ++i) {
        const Tactics t = m.levelData().tactic(i);
        EXPECT_EQ(t.flags, Tactics::kFlagDisabled) << i;
        EXPECT_EQ(t.kind, 0) << i;
    }
}

} // namespace

} // namespace mission_editing_test
