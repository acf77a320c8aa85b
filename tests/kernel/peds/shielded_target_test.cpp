/*
 * Checks that a FireWeaponAction fails, and leaves the shooter with no weapon use, exactly when
 * the target's energy shield is held, switched on and still charged. Each case builds a fresh
 * scene with a pistol-armed guard and a shield-armed agent four tiles apart on one level, and sets
 * the shield to one of four states. It then runs a single fire step straight through execute,
 * without ticking the mission. Both peds' use actions are cleared before the scene goes out of
 * scope.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/missions/mission.h"
#include "kernel/peds/ped_instance.h"
#include "kernel/peds/use_weapon_actions.h"
#include "kernel/peds/wait_actions.h"
#include "kernel/world/weapon.h"
#include "kernel/world/weapon_instance.h"
#include "support/ascii_map.h"
#include "support/scene.h"

namespace {

using cx_knl::Action;
using cx_knl::FireWeaponAction;
using cx_knl::PedInstance;
using cx_knl::TilePoint;
using cx_knl::Weapon;
using cx_knl::WeaponInstance;
using cx_test::AsciiMap;
using cx_test::Scene;

AsciiMap openFloor() {
    // Three levels, 4 tiles wide and 8 deep; level 0 is overwritten with '#' as the floor, so peds
    // placed on level 1 stand on it.
    AsciiMap::Levels levels(3, std::vector<std::string>(8, std::string(4, '.')));
    levels[0] = std::vector<std::string>(8, std::string(4, '#'));
    return AsciiMap(levels);
}

// A shooter holds fire at a ped behind a shield only while the shield in its
// hand is on and charged.
TEST(ShieldedTargetTest, AShooterRefusesOnlyAWearerWhoseShieldIsUp) {
    // kCarried leaves the shield unselected; the other three all start from a selected, activated
    // shield and differ only in what is done to it afterwards.
    enum Shield { kCarried, kUp, kSwitchedOff, kRanEmpty };
    struct Case {
        const char *name;
        Shield shield;
        bool refused;
    };
    const Case cases[] = {
        {"carried, not in hand", kCarried, false},
        {"in hand and on", kUp, true},
        {"in hand, switched off", kSwitchedOff, false},
        {"in hand, ran empty", kRanEmpty, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene(openFloor());
        PedInstance *shooter =
            scene.addPed(PedInstance::kPedTypeGuard, TilePoint(1, 1, 1, 128, 128));
        PedInstance *target =
            scene.addPed(PedInstance::kPedTypeAgent, TilePoint(1, 5, 1, 128, 128), true);
        scene.arm(shooter, {Weapon::kWeaponTypePistol});
        WeaponInstance *shield = scene.arm(target, {Weapon::kWeaponTypeEnergyShield})[0];
        // Selecting and activating are skipped only for kCarried, so the switched-off and
        // ran-empty cases each undo a shield that was really up.
        if (c.shield != kCarried) {
            target->selectWeapon(shield);
            ASSERT_TRUE(target->isWeaponSelected(shield));
            shield->activate();
        }
        if (c.shield == kSwitchedOff) {
            shield->deactivate();
        }
        if (c.shield == kRanEmpty) {
            shield->setAmmoRemaining(0);
        }
        // The target's own shield query must agree with the expected refusal before the shot is
        // tried, so a mismatch shows up here rather than as a fire result.
        EXPECT_EQ(target->isEnergyShieldActivated(), c.refused);

        FireWeaponAction fire(target);
        fire.execute(10, &scene.mission(), shooter);
        EXPECT_EQ(fire.isFailed(), c.refused);
        // A refused shot leaves the shooter with no use action; an allowed one leaves one set,
        // which the next lines clear.
        EXPECT_EQ(shooter->useWeaponAction() != nullptr, !c.refused);
        // The shot ends before the scene frees the items.
        shooter->setUseWeaponAction(nullptr);
        target->setUseWeaponAction(nullptr);
    }
}

} // namespace
