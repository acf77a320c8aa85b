/*
 * Flies five planes in a straight line over the aimed point at constant speed, and moveProjectile
 * places them by the distance travelled from the elapsed time. That distance past the target
 * drives each phase: one approach sound, then strafing in a window around the target, then a bomb
 * grid laid once and counted down each tick. The sweep and inflictDamage share the bombsWaiting_
 * and bombsBurning_ counters. The strike ends once the flight is done and no bomb still burns, or
 * at once when inflictDamage sets off every remaining bomb.
 */
#include "kernel/world/air_strike_shot.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>

#include "kernel/missions/mission.h"
#include "kernel/peds/ped_instance.h"
#include "kernel/world/map.h"
#include "kernel/world/shot_effects.h"
#include "kernel/world/static.h"
#include "kernel/world/vehicle.h"

namespace cx_knl {

namespace {

using shot_effects::nearest;

constexpr unsigned long kApproachSound = 29;
constexpr unsigned long kGunSound = 9;
constexpr unsigned long kBombSound = 29;
// The timers must exceed these, so one gun sound needs at least 120 ms since the last, and one
// bomb sound at least 280 ms.
constexpr int kGunSoundPeriodMs = 119;
constexpr int kBombSoundPeriodMs = 279;
constexpr int kBulletImpactSfx = 1;
constexpr int kSmokeSfx = 6;
constexpr int kFireSfx = 5;
constexpr int kBulletRange = 140;
constexpr int kBulletDamage = 35;
constexpr double kDegree = std::numbers::pi / 180.0;

// The farthest x and y a strike touches; a map without size bounds nothing.
struct GroundBounds {
    // Without map sizes only negative coordinates fall outside.
    int x = 32767;
    int y = 32767;

    bool contains(int px, int py) const { return px >= 0 && px <= x && py >= 0 && py <= y; }
};

GroundBounds groundBounds(const Mission &mission) {
    GroundBounds b;
    if (const Map *map = mission.getMap()) {
        if (map->maxX() >= 1) {
            // This is the start of the last tile: with 128 columns of 256 units, x may reach 127 *
            // 256 = 32512.
            b.x = (map->maxX() - 1) * WorldPoint::kTileUnits;
        }
        if (map->maxY() >= 1) {
            b.y = (map->maxY() - 1) * WorldPoint::kTileUnits;
        }
    }
    return b;
}

// From the target's quarter of the map, toward its middle.
double drawnHeading(const WorldPoint &target) {
    // One rand() value is drawn on every call, whatever the quarter.
    const int r = std::rand();
    double base = 0.0;
    // The quarters split at x 16384 and y 12288, and each diagonal points back across both lines.
    // For example, a target at (1000, 20000) gets 7π/4, heading +x and −y.
    if (target.x < 16384) {
        base = target.y < 12288 ? std::numbers::pi / 4 : 7 * std::numbers::pi / 4;
    } else {
        base = target.y < 12288 ? 3 * std::numbers::pi / 4 : 5 * std::numbers::pi / 4;
    }
    // r % 61 - 30 turns the heading by whole degrees, from −30 to +30.
    return base + (r % 61 - 30) * kDegree;
}

} // namespace

AirStrikeShot::AirStrikeShot(const DamageToInflict &damage, double heading)
    : ProjectileShot(damage), strikeTarget_(damage.aimedPt) {
    const double angle = heading >= 0.0 ? heading : drawnHeading(strikeTarget_);
    dirX_ = std::cos(angle);
    dirY_ = std::sin(angle);
    dirZ_ = 0.0;
    // The target lies 31616 units into a flight of 42308, which takes about 13.2 s at 3200 units a
    // second.
    dmg_.originPt =
        WorldPoint(strikeTarget_.x - nearest(kApproachDistance * dirX_),
                   strikeTarget_.y - nearest(kApproachDistance * dirY_), strikeTarget_.z);
    currentPt_ = dmg_.originPt;
    targetPt_ = WorldPoint(strikeTarget_.x + nearest(kFlyPastDistance * dirX_),
                           strikeTarget_.y + nearest(kFlyPastDistance * dirY_), strikeTarget_.z);
    maxDistance_ = kFlightLength;
    travelled_ = 0.0;
    speed_ = kSpeed;
    started_ = 1;
}

std::vector<WorldPoint> AirStrikeShot::getPlanePositions() const {
    const double ux = dirX_;
    const double uy = dirY_;
    const double nx = -dirY_;
    const double ny = dirX_;
    // A trailing plane sits dist back and dist to one side, where the side is the heading turned a
    // quarter counter-clockwise. Each pair is therefore 550·√2 ≈ 778 units diagonally behind the
    // plane ahead.
    auto behind = [&](double dist, double side) {
        return WorldPoint(currentPt_.x - nearest(dist * (ux + side * nx)),
                          currentPt_.y - nearest(dist * (uy + side * ny)), currentPt_.z);
    };
    return {currentPt_, behind(550, 1), behind(550, -1), behind(1100, 1), behind(1100, -1)};
}

bool AirStrikeShot::moveProjectile(unsigned int ms, Mission *mission) {
    // For example, 50 ms at 3200 adds 160 units; the clamp stops the planes at the far end.
    const double next = travelled_ + speed_ * ms / 1000.0;
    travelled_ = std::min(next, maxDistance_);
    const WorldPoint &start = dmg_.originPt;
    currentPt_ = WorldPoint(start.x + nearest(travelled_ * dirX_),
                            start.y + nearest(travelled_ * dirY_), strikeTarget_.z);

    // rel is the distance past the target along the flight: negative while approaching, 0
    // overhead.
    const double rel = travelled_ - approachDistance_;
    if (rel >= kApproachSoundAt && approachSoundPlayed_ == 0) {
        approachSoundPlayed_ = 1;
        shot_effects::playSound(kApproachSound);
    }
    if (bombingStarted_ == 0) {
        // The tick that reaches 2500 only switches to bombing, but that same tick already counts
        // down the bombs below.
        if (rel >= kStrafeStart && rel < kStrafeEnd) {
            executeStrafing(mission, ms);
        } else if (rel >= kStrafeEnd) {
            bombingStarted_ = 1;
        }
    }
    if (bombingStarted_ != 0) {
        if (bombGridReady_ == 0) {
            initBombGrid();
        }
        updateBombingSweep(ms, mission);
    }
    // The strike lives on while its last bombs burn.
    return next >= maxDistance_ && bombingStarted_ != 0 && bombsBurning_ < 1;
}

void AirStrikeShot::executeStrafing(Mission *mission, unsigned int ms) {
    if (mission == nullptr) {
        return;
    }
    // Both timers grow on every call, but the gun sound is checked only after a volley, so it
    // plays at most once per volley.
    strafeTimer_ += static_cast<int>(ms);
    strafeSoundTimer_ += static_cast<int>(ms);
    // strafeTimer_ starts at 60, so the first call fires at once; any time beyond 60 ms is dropped
    // by the reset.
    if (strafeTimer_ < kStrafePeriodMs) {
        return;
    }
    strafeTimer_ = 0;
    const GroundBounds bounds = groundBounds(*mission);
    const WorldPoint &target = strikeTarget_;
    for (const WorldPoint &plane : getPlanePositions()) {
        // This is the plane's distance from the target along the heading, on either side. Only
        // planes within 1400 of it fire, so the trailing pairs start and stop later than the
        // leader.
        const double fromTarget =
            std::abs(dirX_ * (plane.x - target.x) + dirY_ * (plane.y - target.y));
        if (fromTarget > -kStrafeStart) {
            continue;
        }
        for (int gun = -1; gun <= 1; ++gun) {
            // Three guns per plane land about 150 units apart across the heading, each ±15 across
            // and 70 to 130 units ahead.
            const int across = (std::rand() % 31 - 15) + 150 * gun;
            const int along = std::rand() % 61 + 70;
            const int x = plane.x + nearest(-dirY_ * across + dirX_ * along);
            const int y = plane.y + nearest(dirX_ * across + dirY_ * along);
            if (!bounds.contains(x, y)) {
                continue;
            }
            const WorldPoint impact(x, y, target.z);
            shot_effects::addEffect(*mission, kBulletImpactSfx, impact);

            DamageToInflict bullet;
            bullet.dtype = kDmgTypeBullet;
            bullet.range = kBulletRange;
            bullet.dvalue = kBulletDamage;
            bullet.originPt = impact;
            bullet.owner = dmg_.owner;
            bullet.weapon = dmg_.weapon;
            auto inReach = [&impact](const MapObject &o) {
                // The test holds just when the squared distance is below 16 · 1225 = 19600, a
                // reach of 140 units.
                return shot_effects::squaredDistance(o.worldPosition(), impact) / 16 < 1225;
            };
            for (PedInstance *ped : mission->peds()) {
                if (ped != nullptr && ped->health() > 0 && ped->inVehicle() == nullptr &&
                    inReach(*ped)) {
                    ped->handleHit(bullet);
                }
            }
            for (Vehicle *vehicle : mission->vehicles()) {
                if (vehicle != nullptr && inReach(*vehicle)) {
                    vehicle->handleHit(bullet);
                }
            }
        }
    }
    if (strafeSoundTimer_ > kGunSoundPeriodMs) {
        strafeSoundTimer_ = 0;
        shot_effects::playSound(kGunSound);
    }
}

void AirStrikeShot::initBombGrid() {
    bombGridReady_ = 1;
    bombs_.clear();
    bombs_.reserve(static_cast<size_t>(kBombRows) * kBombColumns);
    const WorldPoint &target = strikeTarget_;
    // In doubles: integer steps would leave gaps between the rows.
    for (int r = 0; r < kBombRows; ++r) {
        for (int c = 0; c < kBombColumns; ++c) {
            // Columns run from −1300 to +1300 across the heading (c = 17 gives 1300) and rows from
            // −1400 to +1400 along it, each jittered by up to 35 units.
            const double lateral = c * 2600.0 / 17.0 - 1300.0;
            const double along = r * 2800.0 / 21.0 - 1400.0 + (std::rand() % 71 - 35);
            const double across = lateral + (std::rand() % 71 - 35);
            Bomb bomb;
            bomb.position =
                WorldPoint(target.x + nearest(-dirY_ * across + dirX_ * along),
                           target.y + nearest(dirX_ * across + dirY_ * along), target.z);
            // The fuse grows by row and by distance from the middle. For row 21 in an edge column
            // it is 5750 + 900 = 6650 ms ±600, clamped to 6800, so the sweep runs along the
            // heading with the wings last.
            const int fuse = nearest(r / 21.0 * 5750.0 + std::abs(lateral) / 1300.0 * 900.0 +
                                     (std::rand() % 1201 - 600));
            bomb.fuse = std::clamp(fuse, 0, kMaxFuseMs);
            bomb.burn = 4000 + std::rand() % 1000;
            bombs_.push_back(bomb);
        }
    }
    // Both counters start at all 22 × 18 = 396 bombs.
    bombsWaiting_ = static_cast<int>(bombs_.size());
    bombsBurning_ = bombsWaiting_;
}

void AirStrikeShot::updateBombingSweep(unsigned int ms, Mission *mission) {
    const int elapsed = static_cast<int>(ms);
    bombSoundTimer_ += elapsed;
    for (Bomb &bomb : bombs_) {
        int t = elapsed;
        if (bomb.detonated == 0) {
            // A bomb goes off in the tick its fuse runs out, and the rest of that tick burns. For
            // example, 50 ms with 20 ms of fuse left burns 30 ms of fire.
            if (bomb.fuse > elapsed) {
                bomb.fuse -= elapsed;
                continue;
            }
            // What is left of the tick after the fuse runs down burns.
            t = elapsed - std::max(bomb.fuse, 0);
            bomb.detonated = 1;
            bomb.fuse = 0;
            bombsWaiting_ = std::max(bombsWaiting_ - 1, 0);
            if (mission != nullptr) {
                detonateBomb(mission, bomb.position, bomb.burn);
            }
        }
        // Each bomb lowers bombsBurning_ once, in the tick its burn reaches zero, and
        // moveProjectile waits for that count to reach zero.
        if (bomb.burn != 0) {
            if (bomb.burn <= t) {
                bomb.burn = 0;
                bombsBurning_ = std::max(bombsBurning_ - 1, 0);
            } else {
                bomb.burn -= t;
            }
        }
    }
}

void AirStrikeShot::detonateBomb(Mission *mission, const WorldPoint &position, int burnMs) {
    // An out-of-bounds bomb gives no effect, damage or sound.
    if (mission == nullptr || !groundBounds(*mission).contains(position.x, position.y)) {
        return;
    }
    // rand() % 100 above 49 picks smoke for half the bombs and fire for the rest; either lasts the
    // bomb's burn time.
    const int sfx = std::rand() % 100 > 49 ? kSmokeSfx : kFireSfx;
    shot_effects::addEffect(*mission, sfx, position, static_cast<unsigned int>(burnMs));

    DamageToInflict blast;
    blast.dtype = kDmgTypeExplosion;
    blast.range = kBombRange;
    // The strike's own damage value is used when it is positive, else 800.
    blast.dvalue = dmg_.dvalue > 0 ? dmg_.dvalue : kDefaultBombDamage;
    blast.originPt = position;
    blast.owner = dmg_.owner;
    blast.weapon = dmg_.weapon;
    blast.fromAirStrike = 1;
    // Bombs fall from above: no tile shields anything.
    auto inReach = [&position](const MapObject &o) {
        return shot_effects::squaredDistance(o.worldPosition(), position) < kBombReachSquared;
    };
    for (PedInstance *ped : mission->peds()) {
        if (ped != nullptr && ped->health() > 0 && ped->inVehicle() == nullptr && inReach(*ped)) {
            ped->handleHit(blast);
        }
    }
    for (Vehicle *vehicle : mission->vehicles()) {
        if (vehicle != nullptr && inReach(*vehicle)) {
            vehicle->handleHit(blast);
        }
    }
    for (const auto &s : mission->statics()) {
        if (s != nullptr && s->blockerFlag() && s->health() > 0 && inReach(*s)) {
            s->handleHit(blast);
        }
    }
    // bombSoundTimer_ grows only in updateBombingSweep, so the bomb sound plays at most once per
    // 280 ms, however many bombs go off.
    if (bombSoundTimer_ > kBombSoundPeriodMs) {
        bombSoundTimer_ = 0;
        shot_effects::playSound(kBombSound);
    }
}

void AirStrikeShot::inflictDamage(Mission *mission) {
    // The grid is laid here if needed, then every waiting bomb goes off at once with its full burn
    // time.
    if (bombGridReady_ == 0) {
        initBombGrid();
    }
    if (mission != nullptr) {
        for (Bomb &bomb : bombs_) {
            if (bomb.detonated == 0) {
                bomb.detonated = 1;
                bomb.fuse = 0;
                detonateBomb(mission, bomb.position, bomb.burn);
            }
        }
    }
    // Zeroing both counters and setting lifeOver_ ends the strike wherever the flight has reached.
    bombsWaiting_ = 0;
    bombsBurning_ = 0;
    lifeOver_ = 1;
}

} // namespace cx_knl
