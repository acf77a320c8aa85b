/*
 * Drives PickupWeaponAction and PutdownWeaponAction on a small flat Scene. The cases cover reach
 * and inventory limits, changes made while a pickup waits, which slot is put down and when a bomb
 * is armed, a persuaded guard dropping an empty selected weapon and resuming its walk, and two
 * peds racing for one pistol. Actions run either by direct execute calls through ticksToEnd or
 * through the ped's own actions via scene.tick. Every check reads both the ped's inventory and the
 * mission's ground list, so an item must end up in exactly one expected place.
 */
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/missions/mission.h"
#include "kernel/peds/item_actions.h"
#include "kernel/peds/ped_instance.h"
#include "kernel/peds/walk_actions.h"
#include "kernel/world/weapon.h"
#include "kernel/world/weapon_instance.h"
#include "support/ascii_map.h"
#include "support/scene.h"
#include "support/weapon_table.h"

namespace item_actions_test {

namespace {

using cx_knl::Action;
using cx_knl::MovementAction;
using cx_knl::PedInstance;
using cx_knl::PickupWeaponAction;
using cx_knl::PutdownWeaponAction;
using cx_knl::TilePoint;
using cx_knl::Weapon;
using cx_knl::WeaponInstance;
using cx_test::AsciiMap;
using cx_test::Scene;

// Ten ticks of 100 ms make the one-second bend-down the tests wait for.
constexpr unsigned int kTick = 100;

// A floor of `w` x `h` with everyone standing one level up.
AsciiMap floorMap(int w, int h) {
    AsciiMap::Levels levels(3, std::vector<std::string>(h, std::string(w, '.')));
    // Level 0 becomes solid '#' while levels 1 and 2 stay '.', so peds placed at z 1 stand on that
    // solid floor.
    levels[0] = std::vector<std::string>(h, std::string(w, '#'));
    return AsciiMap(levels);
}

bool isOnGround(Scene &scene, const WeaponInstance *item) {
    // This reads the mission's ground list. The item's own isOnMap flag is checked separately.
    const auto &ground = scene.mission().weaponsOnGround();
    return std::find(ground.begin(), ground.end(), item) != ground.end();
}

bool holds(const PedInstance *ped, const WeaponInstance *item) {
    const auto &held = ped->weapons();
    return std::find(held.begin(), held.end(), item) != held.end();
}

// Runs the action on its own until it ends; the ticks it took, -1 past
// `limit`.
int ticksToEnd(MovementAction &action, Scene &scene, PedInstance *ped, int limit = 30) {
    // Counting starts at 1, so the number returned includes the call on which the action finished.
    for (int i = 1; i <= limit; ++i) {
        action.execute(kTick, &scene.mission(), ped);
        if (action.isFinished()) {
            return i;
        }
    }
    return -1;
}

TEST(PickupWeaponActionTest, TakesAnItemWithinReachIntoAnInventoryWithRoom) {
    struct Case {
        const char *name;
        TilePoint item;
        int alreadyHeld;
        bool taken;
    };
    // The ped stands at world x 256.
    const Case cases[] = {
        {"at 255 units", TilePoint(1, 1, 1, 255, 128), 0, true},
        {"at 256 units", TilePoint(2, 1, 1, 0, 128), 0, false},
        {"with 7 items held", TilePoint(1, 1, 1, 128, 128), 7, true},
        {"with 8 items held", TilePoint(1, 1, 1, 128, 128), 8, false},
        {"one level up", TilePoint(1, 1, 2, 0, 128), 0, true},
        {"two levels up", TilePoint(1, 1, 3, 0, 128), 0, false},
    };
    // The ped stands at tile 1 offset 0, which is world x 256. The first item is at 256 + 255 =
    // 511, 255 units away, and is taken. The second is at 2 * 256 + 0 = 512, 256 units away, and
    // is refused. The rows therefore show that reach ends below 256 units, inventory fills at 8,
    // and one level up is within reach.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene(floorMap(4, 3));
        PedInstance *ped = scene.addPed(PedInstance::kPedTypeCivilian, TilePoint(1, 1, 1, 0, 128));
        for (int i = 0; i < c.alreadyHeld; ++i) {
            scene.giveWeapon(ped, scene.shippedWeapon(Weapon::kWeaponTypeUzi));
        }
        WeaponInstance *pistol =
            scene.addGroundWeapon(scene.shippedWeapon(Weapon::kWeaponTypePistol), c.item);

        PickupWeaponAction pickup(pistol);
        // This first execute decides whether the pickup starts, so a refusal shows at once.
        pickup.execute(kTick, &scene.mission(), ped);
        if (!c.taken) {
            // Refused before the ped bends down.
            EXPECT_TRUE(pickup.isFailed());
            EXPECT_TRUE(ped->isState(cx_knl::kPedActionStateStand));
            EXPECT_TRUE(isOnGround(scene, pistol));
            EXPECT_EQ(pistol->owner(), nullptr);
            EXPECT_EQ(ped->numWeapons(), static_cast<size_t>(c.alreadyHeld));
            continue;
        }
        // A started pickup sets the ped's pickupWeapon flag during the first call.
        EXPECT_TRUE(ped->pickupWeapon());
        // Nothing moves until the second of bending down is over.
        EXPECT_EQ(ticksToEnd(pickup, scene, ped), 10);
        // keepWeapon is called once the pistol is no longer on the ground, as in every case below
        // that moves it off the ground.
        scene.keepWeapon(pistol);
        EXPECT_EQ(pickup.status(), Action::kActStatusSucceeded);
        EXPECT_TRUE(holds(ped, pistol));
        EXPECT_EQ(pistol->owner(), ped);
        EXPECT_FALSE(isOnGround(scene, pistol));
        EXPECT_FALSE(pistol->isOnMap());
        EXPECT_TRUE(ped->isState(cx_knl::kPedActionStateStand));
    }
}

// Each change happens after the first execute, while the action is already waiting. The pickup
// must still run its full ten ticks, then fail without touching owner, ground list or inventory.
TEST(PickupWeaponActionTest, WhatChangedDuringTheWaitMakesItFailAndLoseNothing) {
    enum Change { kTakenByAnother, kDestroyed, kInventoryFilled, kLiftedOffTheGround };
    struct Case {
        const char *name;
        Change change;
    };
    const Case cases[] = {
        {"another ped took it", kTakenByAnother},
        {"it was destroyed", kDestroyed},
        {"the inventory filled up", kInventoryFilled},
        {"it left the ground", kLiftedOffTheGround},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene(floorMap(4, 3));
        PedInstance *ped =
            scene.addPed(PedInstance::kPedTypeCivilian, TilePoint(1, 1, 1, 128, 128));
        PedInstance *other =
            scene.addPed(PedInstance::kPedTypeCivilian, TilePoint(2, 1, 1, 128, 128));
        WeaponInstance *pistol = scene.addGroundWeapon(
            scene.shippedWeapon(Weapon::kWeaponTypePistol), TilePoint(1, 1, 1, 200, 128));

        PickupWeaponAction pickup(pistol);
        pickup.execute(kTick, &scene.mission(), ped);
        ASSERT_TRUE(pickup.isWaiting());
        // This is the inventory size the ped should end with. It stays zero unless the case fills
        // the inventory itself.
        size_t held = 0;
        switch (c.change) {
        case kTakenByAnother:
            // This copies by hand the three steps of a successful pickup by another ped: off the
            // ground, into its inventory, owned by it.
            scene.mission().removeWeaponOnGround(pistol);
            other->addWeapon(pistol);
            pistol->setOwner(other);
            scene.keepWeapon(pistol);
            break;
        case kDestroyed:
            // A health of zero stands for a destroyed item.
            pistol->setHealth(0);
            break;
        case kInventoryFilled:
            // Eight items reach the limit the reach test found.
            for (int i = 0; i < 8; ++i) {
                scene.giveWeapon(ped, scene.shippedWeapon(Weapon::kWeaponTypeUzi));
            }
            held = 8;
            break;
        case kLiftedOffTheGround:
            scene.mission().removeWeaponOnGround(pistol);
            scene.keepWeapon(pistol);
            break;
        }
        // The snapshot is taken after the change, so the failing pickup is measured against the
        // changed state rather than the starting one.
        const PedInstance *ownerBefore = pistol->owner();
        const bool groundBefore = isOnGround(scene, pistol);

        EXPECT_EQ(ticksToEnd(pickup, scene, ped), 10);
        EXPECT_EQ(pickup.status(), Action::kActStatusFailed);
        EXPECT_FALSE(holds(ped, pistol));
        EXPECT_EQ(ped->numWeapons(), held);
        EXPECT_EQ(pistol->owner(), ownerBefore);
        EXPECT_EQ(isOnGround(scene, pistol), groundBefore);
        if (c.change == kTakenByAnother) {
            EXPECT_TRUE(holds(other, pistol));
        }
    }
}

TEST(PutdownWeaponActionTest, LaysTheSlotsItemAtTheFeetAndArmsOnlyABomb) {
    struct Case {
        const char *name;
        Weapon::WeaponType type;
        bool armed;
    };
    const Case cases[] = {
        {"pistol", Weapon::kWeaponTypePistol, false},
        {"time bomb", Weapon::kWeaponTypeTimeBomb, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene(floorMap(4, 3));
        const TilePoint at(1, 1, 1, 40, 90);
        // Slot 0 holds the Uzi and slot 1 the item under test, which is the slot put down below.
        PedInstance *ped = scene.addPed(PedInstance::kPedTypeAgent, at, true);
        WeaponInstance *kept = scene.giveWeapon(ped, scene.shippedWeapon(Weapon::kWeaponTypeUzi));
        WeaponInstance *item = scene.giveWeapon(ped, scene.shippedWeapon(c.type));

        ped->addActionPutdown(1, false);
        EXPECT_TRUE(ped->isState(cx_knl::kPedActionStateStand));
        // For ten ticks the item stays in hand while the ped keeps the put-down state. Only the
        // eleventh tick lays it down and ends the action.
        for (int i = 0; i < 10; ++i) {
            scene.tick(kTick);
            ASSERT_TRUE(holds(ped, item)) << "tick " << i;
            EXPECT_TRUE(ped->isState(cx_knl::kPedActionStatePutDown));
        }
        scene.tick(kTick);
        EXPECT_EQ(ped->currentAction(), nullptr);
        EXPECT_TRUE(isOnGround(scene, item));
        EXPECT_EQ(item->owner(), nullptr);
        // The dropped item takes the ped's exact point, offsets included.
        EXPECT_EQ(item->position(), at);
        EXPECT_TRUE(item->isOnMap());
        EXPECT_EQ(item->isActive(), c.armed);
        // After the drop only the Uzi is left, now the sole entry.
        EXPECT_EQ(ped->weapons(), std::vector<WeaponInstance *>{kept});
    }
}

TEST(PutdownWeaponActionTest, FailsWithNothingDroppedAndArmsNothing) {
    // An empty slot in a running mission.
    {
        Scene scene(floorMap(4, 3));
        PedInstance *ped = scene.addPed(PedInstance::kPedTypeAgent, TilePoint(1, 1, 1), true);
        scene.giveWeapon(ped, scene.shippedWeapon(Weapon::kWeaponTypeTimeBomb));
        // Slot 3 is empty while the only item, the bomb, sits in slot 0.
        PutdownWeaponAction putdown(3);
        // Even an empty slot costs the full wait plus the finishing tick before the action fails.
        EXPECT_EQ(ticksToEnd(putdown, scene, ped), 11);
        EXPECT_TRUE(putdown.isFailed());
        EXPECT_TRUE(scene.mission().weaponsOnGround().empty());
        EXPECT_FALSE(ped->weapon(0)->isActive());
    }
    // No mission runs: there is no ground, so the bomb stays in hand, unarmed.
    PedInstance ped(0, nullptr, PedInstance::kPedTypeAgent, true, 256);
    // A positive health keeps the ped able to act.
    ped.setHealth(16);
    std::unique_ptr<Weapon> bombs = cx_test::buildWeapon(Weapon::kWeaponTypeTimeBomb);
    std::unique_ptr<WeaponInstance> bomb = WeaponInstance::createInstance(bombs.get());
    ped.addWeapon(bomb.get());
    bomb->setOwner(&ped);
    PutdownWeaponAction putdown(0);
    // The loop is capped at the eleven calls a putdown takes, and it stops early if the action
    // ends.
    for (int i = 0; i < 11 && !putdown.isFinished(); ++i) {
        putdown.execute(kTick, nullptr, &ped);
    }
    EXPECT_TRUE(putdown.isFailed());
    EXPECT_EQ(ped.weapon(0), bomb.get());
    EXPECT_EQ(bomb->owner(), &ped);
    EXPECT_FALSE(bomb->isActive());
    // The bomb is taken back out before the locals go out of scope, since bomb is destroyed before
    // ped.
    ped.removeWeapon(bomb.get());
}

TEST(PersuadedPedTest, PutsDownTheEmptyItemInHandNotTheFirstSlot) {
    // The map is wide enough for the agent at tile 4 to stand apart from the guard at tile 1.
    Scene scene(floorMap(6, 3));
    PedInstance *agent = scene.addPed(PedInstance::kPedTypeAgent, TilePoint(4, 1, 1), true);
    PedInstance *guard = scene.addPed(PedInstance::kPedTypeGuard, TilePoint(1, 1, 1, 128, 128));
    guard->setPersuader(agent);
    // Navigation must be built before the walk can be queued.
    ASSERT_TRUE(scene.buildNavigation());
    WeaponInstance *loaded =
        scene.giveWeapon(guard, scene.shippedWeapon(Weapon::kWeaponTypePistol));
    // The trailing 0 gives the Uzi no ammo. It sits in slot 1 behind the loaded pistol in slot 0.
    WeaponInstance *empty = scene.giveWeapon(guard, scene.shippedWeapon(Weapon::kWeaponTypeUzi), 0);
    guard->selectWeapon(empty);
    ASSERT_EQ(guard->selectedWeapon(), empty);
    // It was walking somewhere when the gun ran dry.
    guard->addActionWalk(TilePoint(1, 2, 1), false);
    MovementAction *walk = guard->currentAction();

    // The putdown goes in front of the walk, targets the selected slot 1 rather than slot 0, and
    // notifies on end.
    guard->handleSelectedWeaponHasNoAmmo();
    auto *putdown = dynamic_cast<PutdownWeaponAction *>(guard->currentAction());
    ASSERT_NE(putdown, nullptr);
    EXPECT_EQ(putdown->slot(), 1);
    EXPECT_TRUE(putdown->notifyOnEnd());
    EXPECT_EQ(putdown->next(), walk);

    // Eleven ticks match the putdown's length, after which the walk is current again.
    for (int i = 0; i < 11; ++i) {
        scene.tick(kTick);
    }
    EXPECT_TRUE(isOnGround(scene, empty));
    EXPECT_EQ(guard->weapons(), std::vector<WeaponInstance *>{loaded});
    EXPECT_EQ(guard->currentAction(), walk) << "the walk takes up again";
}

// Two peds the same way from one pistol, sent for it together: both bend
// down, one comes up with it, the other with nothing, and the pistol is
// held once. The nearer of two peds takes it before the other gets there.
TEST(PickupRaceSceneTest, OnePedHoldsThePistolAndTheOthersPickupFails) {
    struct Case {
        const char *name;
        TilePoint first;
        TilePoint second;
        int winner;
        bool bothBentDown;
    };
    const Case cases[] = {
        {"equally far", TilePoint(1, 1, 1, 128, 128), TilePoint(7, 1, 1, 128, 128), 0, true},
        {"second nearer", TilePoint(1, 1, 1, 128, 128), TilePoint(5, 1, 1, 128, 128), 1, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (int run = 0; run < 2; ++run) {
            Scene scene(floorMap(9, 3));
            PedInstance *peds[2] = {
                scene.addPed(PedInstance::kPedTypeCivilian, c.first),
                scene.addPed(PedInstance::kPedTypeCivilian, c.second),
            };
            ASSERT_TRUE(scene.buildNavigation());
            WeaponInstance *pistol = scene.addGroundWeapon(
                scene.shippedWeapon(Weapon::kWeaponTypePistol), TilePoint(4, 1, 1, 128, 128));
            // Scripted, so that the ended actions stay to be looked at.
            MovementAction *pickups[2];
            for (int i = 0; i < 2; ++i) {
                // The walk is returned with the pickup as its next action. That pickup pointer is
                // kept so its status can be read after it ends.
                cx_knl::WalkAction *chain = peds[i]->createActionPickup(pistol);
                pickups[i] = chain->next();
                ASSERT_NE(dynamic_cast<PickupWeaponAction *>(pickups[i]), nullptr);
                peds[i]->addToDefaultActions(chain);
                peds[i]->setCurrentActionWithSource(Action::kActionSourceDefault);
            }
            bool bothBentDown = false;
            // The loop ticks until both peds have no current action, capped at 200 ticks.
            for (int t = 0; t < 200 && (peds[0]->currentAction() != nullptr ||
                                        peds[1]->currentAction() != nullptr);
                 ++t) {
                scene.tick(kTick);
                // The flag latches once both peds are seen bending at the same tick.
                bothBentDown = bothBentDown || (peds[0]->pickupWeapon() && peds[1]->pickupWeapon());
            }
            scene.keepWeapon(pistol);
            ASSERT_EQ(peds[0]->currentAction(), nullptr);
            ASSERT_EQ(peds[1]->currentAction(), nullptr);
            EXPECT_EQ(bothBentDown, c.bothBentDown);

            PedInstance *winner = peds[c.winner];
            PedInstance *loser = peds[1 - c.winner];
            EXPECT_EQ(pickups[c.winner]->status(), Action::kActStatusSucceeded);
            EXPECT_EQ(pickups[1 - c.winner]->status(), Action::kActStatusFailed);
            EXPECT_EQ(winner->weapons(), std::vector<WeaponInstance *>{pistol});
            EXPECT_EQ(loser->numWeapons(), 0u);
            EXPECT_EQ(pistol->owner(), winner);
            // The pistol left the ground once, so the losing pickup could not put it back or
            // duplicate it.
            EXPECT_TRUE(scene.mission().weaponsOnGround().empty());
        }
    }
}

} // namespace

} // namespace item_actions_test
