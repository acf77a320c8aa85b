/*
 * Tests SquadSelection, which holds a bit mask of selected squad slots plus a leader slot, and
 * sends orders to the selected agents. Each test builds a SquadScene from a string of slot states,
 * points a fresh selection at its squad, selects slots with selectAgent, then issues orders. It
 * checks the mask and leader, or what lands in each agent's action queue or vehicle. Walking,
 * following, pick-up, shooting, weapon choice by category, target checks, and driving or leaving
 * cars and trains are covered.
 */
#include "game/squad_selection.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/missions/mission.h"
#include "kernel/peds/item_actions.h"
#include "kernel/peds/ped_instance.h"
#include "kernel/peds/use_weapon_actions.h"
#include "kernel/peds/vehicle_actions.h"
#include "kernel/peds/walk_actions.h"
#include "kernel/world/squad.h"
#include "kernel/world/vehicle.h"
#include "kernel/world/weapon.h"
#include "kernel/world/weapon_instance.h"
#include "support/ascii_map.h"
#include "support/scene.h"

namespace {

using cx_knl::PedInstance;
using cx_knl::TilePoint;
using cx_knl::Weapon;
using cx_test::AsciiMap;
using cx_test::Scene;

// A floor of 10 x 6 under two levels of air, with a road along row 5.
AsciiMap squareMap() {
    // Levels are indexed by level and then by row, and each string gives the 10 columns of a row.
    // Only level 0 is replaced: five rows of '#' and then a row of 'r'.
    AsciiMap::Levels levels(3, std::vector<std::string>(6, std::string(10, '.')));
    levels[0] = std::vector<std::string>(5, std::string(10, '#'));
    levels[0].push_back(std::string(10, 'r'));
    return AsciiMap(levels);
}

// A scene whose squad slots are drawn as text: 'A' alive, 'D' dead, '.'
// empty. Agents stand on row 1, one tile apart; the member of slot i stays
// Squad::member(i) whatever the others are.
class SquadScene {
  public:
    // Every character adds a ped, empty slots included, so the ped built for slot i keeps index i
    // in the order of addition, which agent() reads back. Slot i stands at tile x = 1 + 2i; for
    // example, slot 2 is at tile (5, 1).
    explicit SquadScene(const std::string &slots) : scene_(squareMap()) {
        cx_knl::Squad &squad = *scene_.mission().getSquad();
        std::vector<PedInstance *> members;
        for (size_t i = 0; i < slots.size(); ++i) {
            PedInstance *ped =
                scene_.addPed(PedInstance::kPedTypeAgent,
                              TilePoint(1 + 2 * static_cast<int>(i), 1, 1, 128, 128), true);
            if (slots[i] == 'D') {
                ped->setHealth(0);
            }
            members.push_back(slots[i] == '.' ? nullptr : ped);
        }
        // The squad is cleared before the members are set, so only the string's slots, including
        // the null ones, make it up.
        squad.clear();
        for (size_t i = 0; i < members.size(); ++i) {
            squad.setMember(i, members[i]);
        }
        scene_.buildNavigation();
    }

    Scene &scene() { return scene_; }
    cx_knl::Squad &squad() { return *scene_.mission().getSquad(); }
    PedInstance *agent(size_t slot) { return scene_.mission().ped(slot); }

  private:
    Scene scene_;
};

// Sets bit s for each listed slot; for example, {0, 3} gives 0b1001, which is 9.
uint64_t maskOf(std::initializer_list<size_t> slots) {
    uint64_t mask = 0;
    for (size_t s : slots) {
        mask |= uint64_t{1} << s;
    }
    return mask;
}

// setSquad selects the first living member alone and makes it leader. If there is none, the mask
// is 0, the leader slot reads 0 and leader() is null, as with all-dead or empty squads.
TEST(SquadSelectionTest, SetSquadSelectsTheFirstAliveMemberAloneAsLeader) {
    struct Case {
        const char *slots;
        uint64_t mask;
        size_t leader;
        bool hasLeader;
    };
    const Case cases[] = {
        {"AAAA", maskOf({0}), 0, true},
        {"DDAA", maskOf({2}), 2, true},
        {".A.A", maskOf({1}), 1, true},
        {"DD.D", 0, 0, false},
        {"", 0, 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.slots);
        SquadScene squad(c.slots);
        SquadSelection selection;
        selection.setSquad(&squad.squad());
        EXPECT_EQ(selection.mask(), c.mask);
        EXPECT_EQ(selection.leaderSlot(), c.leader);
        EXPECT_EQ(selection.leader() != nullptr, c.hasLeader);
        EXPECT_EQ(selection.size(), c.mask == 0 ? 0u : 1u);
    }
}

// kSelect replaces the selection and kToggle adds or removes a slot, both through selectAgent.
// Only selectAgent sets changed, so for the deselect and all-agents steps lastChanged is what an
// earlier selectAgent returned, or false when there was none.
TEST(SquadSelectionTest, SelectionTable) {
    enum Op { kSelect, kToggle, kDeselect, kAll, kLeaderOnly };
    struct Step {
        Op op;
        size_t slot;
    };
    struct Case {
        const char *name;
        const char *slots;
        std::vector<Step> steps;
        bool lastChanged; // what the last selectAgent said
        uint64_t mask;
        size_t leader;
    };
    // In "leadership skips dead members", toggling 2 gives {0, 2} with leader 0. Toggling 0 off
    // then hands the lead past the dead slot 1 to slot 2, leaving mask {2} with leader 2.
    const Case cases[] = {
        {"select alone", "AAAA", {{kSelect, 2}}, true, maskOf({2}), 2},
        {"select the one already alone", "AAAA", {{kSelect, 0}}, false, maskOf({0}), 0},
        {"add keeps the leader", "AAAA", {{kToggle, 3}}, true, maskOf({0, 3}), 0},
        {"toggle off a follower", "AAAA", {{kToggle, 3}, {kToggle, 3}}, true, maskOf({0}), 0},
        {"toggle off the leader passes it on, even unselected", "AAAA", {{kToggle, 0}}, true, 0, 1},
        {"leadership skips dead members",
         "ADAA",
         {{kToggle, 2}, {kToggle, 0}},
         true,
         maskOf({2}),
         2},
        {"a dead member is not selectable", "AADA", {{kSelect, 2}}, false, maskOf({0}), 0},
        {"an empty slot is not selectable", "A.AA", {{kToggle, 1}}, false, maskOf({0}), 0},
        {"a slot past the squad is not selectable", "AAAA", {{kSelect, 7}}, false, maskOf({0}), 0},
        {"deselect the leader", "AAAA", {{kToggle, 1}, {kDeselect, 0}}, true, maskOf({1}), 1},
        {"deselect a follower", "AAAA", {{kToggle, 1}, {kDeselect, 1}}, true, maskOf({0}), 0},
        {"select all takes the alive ones", "ADA.", {{kAll, 0}}, false, maskOf({0, 2}), 0},
        {"select all then the leader only",
         "AAAA",
         {{kSelect, 1}, {kAll, 0}, {kLeaderOnly, 0}},
         true,
         maskOf({1}),
         1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SquadScene squad(c.slots);
        SquadSelection selection;
        selection.setSquad(&squad.squad());
        bool changed = false;
        for (const Step &step : c.steps) {
            switch (step.op) {
            case kSelect:
                changed = selection.selectAgent(step.slot, false);
                break;
            case kToggle:
                changed = selection.selectAgent(step.slot, true);
                break;
            case kDeselect:
                selection.deselectAgent(squad.agent(step.slot));
                break;
            case kAll:
                selection.selectAllAgents(true);
                break;
            case kLeaderOnly:
                selection.selectAllAgents(false);
                break;
            }
        }
        EXPECT_EQ(changed, c.lastChanged);
        EXPECT_EQ(selection.mask(), c.mask);
        EXPECT_EQ(selection.leaderSlot(), c.leader);
    }
}

TEST(SquadSelectionTest, DeadLeaderIsNoLeaderAndIsNotReselected) {
    // Slots 0 and 1 are selected. Each is killed and deselected, which empties the mask while the
    // leader slot stays.
    SquadScene squad("AAD.");
    SquadSelection selection;
    selection.setSquad(&squad.squad());
    selection.selectAgent(1, true);
    // Every member dies: the leader stays where it was, but leads no order.
    squad.agent(0)->setHealth(0);
    selection.deselectAgent(squad.agent(0));
    squad.agent(1)->setHealth(0);
    selection.deselectAgent(squad.agent(1));
    EXPECT_EQ(selection.mask(), 0u);
    EXPECT_EQ(selection.leader(), nullptr);
    // With nobody alive, selecting the leader selects no one, and the weapon and move orders that
    // follow reach no agent.
    selection.selectAllAgents(false);
    EXPECT_EQ(selection.mask(), 0u);
    selection.selectWeaponFromLeader(0, true);
    selection.moveTo(TilePoint(4, 3, 1), false);
    EXPECT_EQ(squad.agent(0)->currentAction(), nullptr);
}

// The walk order's destination of a ped's first action, or none.
std::optional<TilePoint> walkDestination(const PedInstance *ped) {
    const auto *walk = dynamic_cast<const cx_knl::WalkAction *>(ped->currentAction());
    if (walk == nullptr) {
        return std::nullopt;
    }
    return walk->destination();
}

// Several selected agents are spread over points inside the target's tile at offsets 63 and 191,
// in the order the selected slots come. A single agent walks to the target itself, keeping offsets
// (10, 20).
TEST(SquadSelectionTest, MoveToSendsSelectedAgentsToFormationPoints) {
    struct Case {
        const char *name;
        std::vector<size_t> selected;
        std::vector<std::optional<TilePoint>> destinations; // per slot
    };
    const TilePoint target(5, 3, 1, 10, 20);
    const Case cases[] = {
        {"three in slots 0, 2 and 3",
         {0, 2, 3},
         {TilePoint(5, 3, 1, 63, 63), std::nullopt, TilePoint(5, 3, 1, 191, 63),
          TilePoint(5, 3, 1, 63, 191)}},
        {"one keeps the target's offsets", {1}, {std::nullopt, target, std::nullopt, std::nullopt}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SquadScene squad("AAAA");
        SquadSelection selection;
        selection.setSquad(&squad.squad());
        // The first slot is selected alone and the rest are toggled in, so exactly the listed
        // slots are selected.
        selection.selectAgent(c.selected.front(), false);
        for (size_t slot : c.selected) {
            if (slot != c.selected.front()) {
                selection.selectAgent(slot, true);
            }
        }
        selection.moveTo(target, false);
        for (size_t slot = 0; slot < 4; ++slot) {
            SCOPED_TRACE(slot);
            EXPECT_EQ(walkDestination(squad.agent(slot)), c.destinations[slot]);
        }
    }
}

// With append, the second walk is chained behind the first through next() instead of replacing it.
TEST(SquadSelectionTest, MoveToWithAppendQueuesBehindTheCurrentOrder) {
    SquadScene squad("A");
    SquadSelection selection;
    selection.setSquad(&squad.squad());
    selection.moveTo(TilePoint(2, 3, 1), false);
    selection.moveTo(TilePoint(6, 3, 1), true);
    const cx_knl::MovementAction *first = squad.agent(0)->currentAction();
    ASSERT_NE(first, nullptr);
    const auto *second = dynamic_cast<const cx_knl::WalkAction *>(first->next());
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->destination(), TilePoint(6, 3, 1));
    // Without append the new order replaces both.
    selection.moveTo(TilePoint(8, 2, 1), false);
    EXPECT_EQ(walkDestination(squad.agent(0)), TilePoint(8, 2, 1));
    EXPECT_EQ(squad.agent(0)->currentAction()->next(), nullptr);
}

// Slot 0, selected by setSquad, and slot 2 both get a follow order aimed at the civilian; slots 1
// and 3 get nothing.
TEST(SquadSelectionTest, OrdersReachTheActionQueuesOfSelectedAgentsOnly) {
    SquadScene squad("AAAA");
    Scene &scene = squad.scene();
    PedInstance *civilian = scene.addPed(PedInstance::kPedTypeCivilian, TilePoint(6, 4, 1));
    SquadSelection selection;
    selection.setSquad(&squad.squad());
    selection.selectAgent(2, true);

    selection.followPed(civilian);
    for (size_t slot : {0u, 2u}) {
        const auto *follow =
            dynamic_cast<const cx_knl::FollowAction *>(squad.agent(slot)->currentAction());
        ASSERT_NE(follow, nullptr) << slot;
        EXPECT_EQ(follow->target(), civilian);
    }
    EXPECT_EQ(squad.agent(1)->currentAction(), nullptr);
    EXPECT_EQ(squad.agent(3)->currentAction(), nullptr);

    // Pick-up: the first selected agent with room, and only that one.
    Weapon *pistol = scene.shippedWeapon(Weapon::kWeaponTypePistol);
    // Agent 0 is filled to the holding limit, so the pick-up goes to slot 2. Slot 2 walks to the
    // item and then picks it up, while slot 0 keeps its follow order.
    for (int i = 0; i < cx_knl::WeaponHolder::kMaxHoldedWeapons; ++i) {
        scene.giveWeapon(squad.agent(0), pistol);
    }
    cx_knl::WeaponInstance *item = scene.addGroundWeapon(pistol, TilePoint(4, 4, 1, 128, 128));
    selection.pickupWeapon(item, false);
    const auto *walk = dynamic_cast<const cx_knl::WalkAction *>(squad.agent(2)->currentAction());
    ASSERT_NE(walk, nullptr);
    EXPECT_EQ(walk->target(), item);
    EXPECT_NE(dynamic_cast<const cx_knl::PickupWeaponAction *>(walk->next()), nullptr);
    EXPECT_NE(dynamic_cast<const cx_knl::FollowAction *>(squad.agent(0)->currentAction()), nullptr);
}

// Each agent has a pistol in hand, but only slots 0 and 1 are selected. The target is given in
// world units, tile (8, 4) scaled by 256.
TEST(SquadSelectionTest, ShootAtGivesArmedSelectedAgentsAUseWeaponAction) {
    SquadScene squad("AAA");
    Scene &scene = squad.scene();
    for (size_t slot = 0; slot < 3; ++slot) {
        scene.arm(squad.agent(slot), {Weapon::kWeaponTypePistol});
        squad.agent(slot)->selectWeapon(size_t{0});
    }
    SquadSelection selection;
    selection.setSquad(&squad.squad());
    selection.selectAgent(1, true);
    selection.shootAt(cx_knl::WorldPoint(8 * 256, 4 * 256, 128 + 64));
    EXPECT_NE(squad.agent(0)->useWeaponAction(), nullptr);
    EXPECT_NE(squad.agent(1)->useWeaponAction(), nullptr);
    EXPECT_EQ(squad.agent(2)->useWeaponAction(), nullptr);
}

// Slots 0, 1 and 2 are selected; slot 3 is not and never changes.
TEST(SquadSelectionTest, WeaponOrdersFollowTheLeaderByCategory) {
    SquadScene squad("AAAA");
    Scene &scene = squad.scene();
    // Leader: pistol, medikit. Slot 1: uzi, pistol. Slot 2: medikit. Slot 3: pistol.
    scene.arm(squad.agent(0), {Weapon::kWeaponTypePistol, Weapon::kWeaponTypeMediKit});
    scene.arm(squad.agent(1), {Weapon::kWeaponTypeUzi, Weapon::kWeaponTypePistol});
    scene.arm(squad.agent(2), {Weapon::kWeaponTypeMediKit});
    scene.arm(squad.agent(3), {Weapon::kWeaponTypePistol});
    for (size_t slot = 0; slot < 4; ++slot) {
        // Hurt, so that a medikit may be taken up.
        squad.agent(slot)->setHealth(8);
    }
    SquadSelection selection;
    selection.setSquad(&squad.squad());
    for (size_t slot : {1u, 2u}) {
        selection.selectAgent(slot, true);
    }
    const auto selectedType = [&](size_t slot) {
        const cx_knl::WeaponInstance *w = squad.agent(slot)->selectedWeapon();
        return w != nullptr ? w->getWeaponType() : Weapon::kWeaponTypeUnknown;
    };

    // A firearm: the same type first, nothing for an agent without one.
    selection.selectWeaponFromLeader(0, false);
    EXPECT_EQ(selectedType(0), Weapon::kWeaponTypePistol);
    EXPECT_EQ(selectedType(1), Weapon::kWeaponTypePistol);
    EXPECT_EQ(selectedType(2), Weapon::kWeaponTypeUnknown);
    EXPECT_EQ(selectedType(3), Weapon::kWeaponTypeUnknown);

    // A medikit reaches the others only with Ctrl.
    selection.selectWeaponFromLeader(1, false);
    EXPECT_EQ(selectedType(0), Weapon::kWeaponTypeMediKit);
    EXPECT_EQ(selectedType(2), Weapon::kWeaponTypeUnknown);
    selection.selectWeaponFromLeader(1, true);
    EXPECT_EQ(selectedType(2), Weapon::kWeaponTypeMediKit);

    // Deselecting a pistol: the leader always, the firearm holder, not the
    // medikit holder.
    squad.agent(0)->selectWeapon(size_t{0});
    squad.agent(1)->selectWeapon(size_t{0});
    selection.deselectWeaponOfSameCategory(scene.shippedWeapon(Weapon::kWeaponTypePistol));
    EXPECT_EQ(selectedType(0), Weapon::kWeaponTypeUnknown);
    EXPECT_EQ(selectedType(1), Weapon::kWeaponTypeUnknown);
    EXPECT_EQ(selectedType(2), Weapon::kWeaponTypeMediKit);
}

// Only slot 0 is selected. The check fails with no weapon in hand, for a civilian persuaded by
// agent 1, for an agent of the squad, and for null.
TEST(SquadSelectionTest, TargetInRangeNeedsAnArmedSelectedAgentAndAFoe) {
    SquadScene squad("AA");
    Scene &scene = squad.scene();
    PedInstance *civilian =
        scene.addPed(PedInstance::kPedTypeCivilian, TilePoint(5, 1, 1, 128, 128));
    PedInstance *persuaded =
        scene.addPed(PedInstance::kPedTypeCivilian, TilePoint(5, 2, 1, 128, 128));
    persuaded->setPersuader(squad.agent(1));
    SquadSelection selection;
    selection.setSquad(&squad.squad());
    cx_knl::Mission *mission = &scene.mission();

    EXPECT_FALSE(selection.isTargetInRange(mission, civilian)) << "no weapon raised";
    scene.arm(squad.agent(0), {Weapon::kWeaponTypePistol});
    squad.agent(0)->selectWeapon(size_t{0});
    // The spatial grid is rebuilt after arming and before the range queries are made.
    scene.mission().buildDynamicSpatialGrid();
    EXPECT_TRUE(selection.isTargetInRange(mission, civilian));
    EXPECT_FALSE(selection.isTargetInRange(mission, persuaded));
    EXPECT_FALSE(selection.isTargetInRange(mission, squad.agent(1)));
    EXPECT_FALSE(selection.isTargetInRange(mission, nullptr));
}

TEST(SquadSelectionTest, VehicleOrdersBoardStopAndDrive) {
    SquadScene squad("AAA");
    Scene &scene = squad.scene();
    cx_knl::GenericCar *car = scene.addCar(TilePoint(3, 5, 0, 128, 128));
    ASSERT_NE(car, nullptr);
    SquadSelection selection;
    selection.setSquad(&squad.squad());
    // Slots 0 and 1 are selected.
    selection.selectAgent(1, true);

    // On foot: walk to the car, then get in.
    selection.enterOrLeaveVehicle(car, false);
    const auto *walk = dynamic_cast<const cx_knl::WalkAction *>(squad.agent(0)->currentAction());
    ASSERT_NE(walk, nullptr);
    EXPECT_EQ(walk->target(), car);
    EXPECT_NE(dynamic_cast<const cx_knl::EnterVehicleAction *>(walk->next()), nullptr);

    // Both inside, slot 1 at the wheel: only one drive order, and the
    // selected driver keeps the wheel.
    for (size_t slot : {0u, 1u}) {
        squad.agent(slot)->destroyAllActions(true);
    }
    // Agent 1 is added first and becomes the driver. A move then gives only that driver a drive
    // order, and agent 0 gets none.
    car->addPassenger(squad.agent(1));
    car->addPassenger(squad.agent(0));
    ASSERT_EQ(car->getDriver(), squad.agent(1));
    selection.moveTo(TilePoint(8, 5, 0), false);
    EXPECT_EQ(car->getDriver(), squad.agent(1));
    EXPECT_NE(dynamic_cast<const cx_knl::DriveVehicleAction *>(squad.agent(1)->currentAction()),
              nullptr);
    EXPECT_EQ(squad.agent(0)->currentAction(), nullptr);

    // With the driver not selected, the first selected agent takes the wheel.
    squad.agent(1)->destroyAllActions(true);
    selection.selectAgent(1, true);
    selection.moveTo(TilePoint(8, 5, 0), false);
    EXPECT_EQ(car->getDriver(), squad.agent(0));
    EXPECT_NE(dynamic_cast<const cx_knl::DriveVehicleAction *>(squad.agent(0)->currentAction()),
              nullptr);

    // Clicking the moving car one sits in stops it and lets one out.
    car->setSpeed(300);
    selection.enterOrLeaveVehicle(car, false);
    EXPECT_EQ(car->speed(), 0);
    EXPECT_EQ(squad.agent(0)->inVehicle(), nullptr);
    EXPECT_EQ(squad.agent(1)->inVehicle(), car) << "not selected";
}

// The train runs once standing and once at speed 200. Standing, the agent leaves and walks to the
// point; moving, it stays aboard with no order.
TEST(SquadSelectionTest, MoveToLetsAgentsOffAStandingTrainOnly) {
    for (bool moving : {false, true}) {
        SCOPED_TRACE(moving ? "moving" : "standing");
        SquadScene squad("A");
        Scene &scene = squad.scene();
        cx_knl::TrainHead *train = scene.addTrain(TilePoint(2, 3, 1, 128, 128), 64);
        ASSERT_NE(train, nullptr);
        PedInstance *agent = squad.agent(0);
        train->addPassenger(agent);
        ASSERT_EQ(agent->inVehicle(), train);
        train->setSpeed(moving ? 200 : 0);
        SquadSelection selection;
        selection.setSquad(&squad.squad());
        selection.moveTo(TilePoint(8, 1, 1, 128, 128), false);
        if (moving) {
            EXPECT_EQ(agent->inVehicle(), train);
            EXPECT_EQ(agent->currentAction(), nullptr);
        } else {
            EXPECT_EQ(agent->inVehicle(), nullptr);
            EXPECT_EQ(walkDestination(agent), TilePoint(8, 1, 1, 128, 128));
        }
    }
}

} // namespace
