// Shots, projectiles and blasts between peds standing on the floors of a map
// shaped as the game loads it, the top floor included.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/world/explosion.h"
#include "kernel/world/projectile_shot.h"
#include "kernel/world/shot.h"
#include "shot_fixture.h"
#include "support/world_printers.h"

namespace {

using cx_knl::Explosion;
using cx_knl::GaussGunShot;
using cx_knl::InstantImpactShot;
using cx_knl::Weapon;
using cx_knl::WorldPoint;
using cx_test::RecordingPed;
using cx_test::ShotField;
using Rows = std::vector<std::string>;

constexpr int kSide = 16;

Rows fill(char c) {
    return Rows(kSide, std::string(kSide, c));
}

// A floor over the west half of the map (x below 8), open to the east.
Rows westFloor() {
    Rows rows = fill('.');
    for (std::string &row : rows) {
        row.replace(0, kSide / 2, kSide / 2, '#');
    }
    return rows;
}

struct Place {
    int x, y, level;
};

struct Case {
    const char *name;
    ShotField::FileLevels file;
    Place shooter;
    Place target;
    bool reaches;
};

std::vector<Case> cases() {
    const ShotField::FileLevels oneFloor{{fill('#')}};
    const ShotField::FileLevels openAbove{{fill('#'), fill('.')}};
    // A street with a roof over its west half, a level above the street's air.
    const ShotField::FileLevels roofed{{fill('#'), fill('.'), westFloor()}};
    return {
        {"the ground, open levels above", openAbove, {2, 8, 1}, {10, 8, 1}, true},
        {"the only floor, under the top level", oneFloor, {2, 8, 1}, {10, 8, 1}, true},
        {"on the roof, the top level", roofed, {1, 8, 3}, {6, 5, 3}, true},
        {"from the roof down into the street", roofed, {6, 8, 3}, {14, 8, 1}, true},
        {"from the street up onto the roof", roofed, {14, 8, 1}, {6, 8, 3}, true},
        {"from the roof down through it", roofed, {6, 8, 3}, {3, 8, 1}, false},
    };
}

RecordingPed *place(ShotField &f, const Place &p, bool ourAgent = false) {
    return f.standingPed(p.x, p.y, p.level, ourAgent);
}

// A shot of each kind, fired from the shooter's chest at the target's and
// followed to its end.
struct Firing {
    const char *name;
    Weapon::WeaponType type;
    cx_test::WeaponStats stats;
    int damageType;
    void (*fire)(const cx_knl::DamageToInflict &, cx_knl::Mission *);
};

void fireInstantShot(const cx_knl::DamageToInflict &d, cx_knl::Mission *mission) {
    InstantImpactShot(d).inflictDamage(mission);
}

void fireGaussShell(const cx_knl::DamageToInflict &d, cx_knl::Mission *mission) {
    GaussGunShot shell(d);
    for (int i = 0; i < 200 && !shell.isLifeOver(); ++i) {
        shell.animate(33, mission);
    }
    ASSERT_TRUE(shell.isLifeOver());
    // A shell that does not reach its target bursts on the roof instead.
    EXPECT_TRUE(shell.isTargetHit());
}

TEST(FloorShotsTest, AShotReachesAPedOnEveryFloor) {
    const Firing firings[] = {
        {"a pistol's instant shot",
         Weapon::kWeaponTypePistol,
         {.range = 4000, .damagePerShot = 3},
         cx_knl::kDmgTypeBullet,
         fireInstantShot},
        {"a gauss gun's shell",
         Weapon::kWeaponTypeGaussGun,
         {.range = 4000, .damagePerShot = 30, .shotSpeed = 2000, .damageRange = 150},
         cx_knl::kDmgTypeExplosion,
         fireGaussShell},
    };
    for (const Firing &firing : firings) {
        for (const Case &c : cases()) {
            SCOPED_TRACE(std::string(firing.name) + ", " + c.name);
            ShotField f(c.file);
            RecordingPed *shooter = place(f, c.shooter, true);
            RecordingPed *target = place(f, c.target);
            auto *item = f.item(f.weapon(firing.type, firing.stats), shooter);

            firing.fire(ShotField::record(item, shooter, ShotField::chest(shooter),
                                          ShotField::chest(target)),
                        &f.mission());

            ASSERT_EQ(target->hitCount(), c.reaches ? 1 : 0);
            if (c.reaches) {
                EXPECT_EQ(target->hits()[0].dtype, firing.damageType);
                EXPECT_EQ(target->hits()[0].dvalue, firing.stats.damagePerShot);
            }
            EXPECT_EQ(f.mission().stats().agentsHits, c.reaches ? 1u : 0u);
            EXPECT_EQ(shooter->hitCount(), 0);
        }
    }
}

TEST(FloorShotsTest, ABlastReachesThePedsAroundItOnEveryFloor) {
    for (const Case &c : cases()) {
        SCOPED_TRACE(c.name);
        ShotField f(c.file);
        for (const Place &p : {c.shooter, c.target}) {
            RecordingPed *ped = place(f, p);
            // A bomb on the floor beside the ped.
            WorldPoint at = ped->worldPosition();
            at.x += 100;
            Explosion::createExplosion(&f.mission(), nullptr, at, 300, 7);
            EXPECT_EQ(ped->hitCount(), 1) << testing::PrintToString(at);
        }
    }
}

} // namespace
