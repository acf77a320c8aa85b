/*
 * Sets off blasts in four steps. createExplosion fills a DamageToInflict with the explosion type,
 * range, value, owner and a centre 8 units above the given point, then runs inflictDamage once on
 * a stack Explosion. inflictDamage collects reachable shootables through
 * getAllShootablesWithinRange and passes the same damage to each one's handleHit, leaving smoke at
 * the centre and at each target. It then lays flames, either in rings or as a random Gauss
 * scatter, and plays the blast sound. The flame helpers raise the damage's own origin point, so
 * they must run after the hit pass.
 */
#include "kernel/world/explosion.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <numbers>

#include "kernel/missions/mission.h"
#include "kernel/peds/ped_instance.h"
#include "kernel/world/shot_effects.h"
#include "kernel/world/static.h"
#include "kernel/world/vehicle.h"
#include "kernel/world/weapon_instance.h"

namespace cx_knl {

namespace {

// kCentreLift raises the damage origin above the point given to createExplosion. kFlameLift raises
// only the centre that the flame line tests start from.
constexpr int kCentreLift = 8;
constexpr int kFlameLift = 4;

bool isGaussItem(const WeaponInstance *item) {
    return item != nullptr && item->getWeapon() != nullptr &&
           item->getWeaponType() == Weapon::kWeaponTypeGaussGun;
}

// (rand() mod 16) x 100 + rand() mod 400, drawn in that order.
unsigned int gaussFlameDuration() {
    // Draws of 3 and 250 give 550; the range is 0 to 1899.
    const int tenths = std::rand() % 16;
    const int extra = std::rand() % 400;
    return static_cast<unsigned int>(tenths * 100 + extra);
}

// The centre rises a little above the ground; the flames stay at z0.
int liftFlameCentre(const Mission &mission, WorldPoint *centre) {
    // Example: with z0 at the top level's base, the clamp leaves the centre's z unchanged. The
    // returned z0 keeps the flames on the ground while their line tests start from the raised
    // centre.
    const int z0 = centre->z;
    centre->z = std::min(z0 + kFlameLift, (mission.mapLevels() - 1) * WorldPoint::kLevelUnits);
    return z0;
}

// update is true, so a point past the range or behind a wall is pulled back to the range end or to
// the last free sample. The flame is then drawn there rather than skipped; only leaving the map
// drops it.
bool outsideMap(const Mission &mission, const WorldPoint &centre, WorldPoint *point, double range) {
    return (mission.checkBlockedByTile(centre, point, true, range, nullptr) &
            Mission::kBMaskBlockerTargetOutOfMap) != 0;
}

} // namespace

// The flame effect is fixed once here from the damage's weapon, so both the ring and the scatter
// paths use it.
Explosion::Explosion(const DamageToInflict &damage)
    : Shot(damage), flameSfx_(isGaussItem(damage.weapon) ? kGaussFlameSfx : kFlameSfx) {}

void Explosion::createExplosion(Mission *mission, ShootableMapObject *source, double range,
                                int value) {
    // A null source centres the blast on a default-constructed WorldPoint.
    const WorldPoint at = source != nullptr ? source->worldPosition() : WorldPoint();
    createExplosion(mission, source, at, range, value);
}

void Explosion::createExplosion(Mission *mission, ShootableMapObject *source, const WorldPoint &at,
                                double range, int value) {
    if (mission == nullptr) {
        return;
    }
    DamageToInflict dmg;
    dmg.dtype = kDmgTypeExplosion;
    dmg.range = range;
    dmg.dvalue = value;
    dmg.originPt = WorldPoint(at.x, at.y, at.z + kCentreLift);
    dmg.owner = source;
    // Only a weapon source is recorded as the weapon. That choice drives the Gauss flames, the hit
    // counting and the exclusion of the bomb from its own blast.
    if (source != nullptr && source->nature() == MapObject::kNatureWeapon) {
        dmg.weapon = static_cast<WeaponInstance *>(source);
    }
    Explosion explosion(dmg);
    explosion.inflictDamage(mission);
}

void Explosion::inflictDamage(Mission *mission) {
    // A bomb going off outside a mission has nothing to reach.
    if (mission == nullptr) {
        return;
    }
    std::vector<ShootableMapObject *> targets;
    getAllShootablesWithinRange(mission, dmg_.originPt, targets);

    const bool gauss = isGaussItem(dmg_.weapon);
    // A blast counts at most one hit, and only for the Gauss gun.
    bool counting = gauss && dmg_.weapon->owner() != nullptr && dmg_.weapon->owner()->isOurAgent();

    shot_effects::addEffect(*mission, kSmokeSfx, dmg_.originPt);
    for (ShootableMapObject *target : targets) {
        target->handleHit(dmg_);
        if (counting && target->nature() == MapObject::kNaturePed) {
            ++mission->stats().agentsHits;
            counting = false;
        }
        const WorldPoint at = target->worldPosition();
        // A target standing on the centre's x and y already has the centre's smoke, so it gets no
        // second puff.
        if (at.x != dmg_.originPt.x || at.y != dmg_.originPt.y) {
            shot_effects::addEffect(*mission, kSmokeSfx, at);
        }
    }

    if (gauss) {
        generateGaussImpactFlames(mission, &dmg_.originPt, dmg_.range);
    } else {
        generateFlameWaves(mission, &dmg_.originPt, dmg_.range);
    }
    shot_effects::playSound(kExplosionSound);
}

void Explosion::getAllShootablesWithinRange(Mission *mission, const WorldPoint &centre,
                                            std::vector<ShootableMapObject *> &out) {
    if (mission == nullptr) {
        return;
    }
    // The range is truncated before squaring and the test is strict. Example: range 100.7 gives
    // reach 100, so an object at squared distance exactly 10000 is left out. The 64-bit type keeps
    // the square from overflowing.
    const int64_t reach = static_cast<int>(dmg_.range);
    const int64_t reachSquared = reach * reach;
    const double range = dmg_.range;
    auto inReach = [&](const ShootableMapObject &o) {
        return shot_effects::squaredDistance(centre, o.worldPosition()) < reachSquared;
    };
    // Only a line that reaches the object untouched lets the blast through.
    auto unshielded = [&](const ShootableMapObject &o) {
        WorldPoint at = o.worldPosition();
        // Anything but exactly in range excludes the object, including a line that ends out of
        // range or is stopped by a tile.
        return mission->checkBlockedByTile(centre, &at, false, range, nullptr) ==
               Mission::kBMaskBlockerTargetInRange;
    };

    // A ped inside a vehicle is skipped here; the vehicle itself is tested in the loop below.
    for (PedInstance *ped : mission->peds()) {
        if (ped != nullptr && ped->health() > 0 && inReach(*ped) && ped->inVehicle() == nullptr &&
            unshielded(*ped)) {
            out.push_back(ped);
        }
    }
    for (const auto &item : mission->statics()) {
        Static *s = item.get();
        if (s != nullptr && s->blockerFlag() && s->health() > 0 && inReach(*s) && unshielded(*s)) {
            out.push_back(s);
        }
    }
    for (Vehicle *v : mission->vehicles()) {
        if (v != nullptr && v->health() > 0 && inReach(*v) && unshielded(*v)) {
            out.push_back(v);
        }
    }
    // A bomb caught in the blast goes off in turn through its handleHit.
    for (WeaponInstance *w : mission->weaponsOnGround()) {
        // Bombs get no inReach test. The tile walk still excludes those at or past the range,
        // because it reports them out of range. The blast's own weapon is skipped so that it does
        // not hit itself.
        if (w != nullptr && w->isInstanceOf(Weapon::kWeaponTypeTimeBomb) && w != dmg_.weapon &&
            w->owner() == nullptr && w->health() > 0 && unshielded(*w)) {
            out.push_back(w);
        }
    }
}

void Explosion::generateFlameWaves(Mission *mission, WorldPoint *centre, double range) {
    if (mission == nullptr || centre == nullptr) {
        return;
    }
    const int z0 = liftFlameCentre(*mission, centre);
    // Example: range 300 gives 300/144 + 1 = 3 rings, at radii 0, 144 and 288.
    const auto rings = static_cast<uint8_t>(static_cast<int>(range) / kRingSpacing + 1);
    double step = std::numbers::pi;
    for (int i = 0; i < rings; ++i) {
        // Past this a ring's point count no longer fits 64 bits; such a
        // radius is far beyond any map anyway.
        if (i >= 62) {
            break;
        }
        // About one ring in four (draws 75 to 99) starts offset by one step.
        const double first = std::rand() % 100 > 74 ? step : 0.0;
        const int radius = kRingSpacing * i;
        // Ring i has 4<<i points spaced pi/2^i apart; for example, ring 1 has 8 points pi/2 apart.
        const uint64_t points = uint64_t{4} << i;
        double angle = first;
        for (uint64_t k = 0; k < points; ++k, angle += step) {
            WorldPoint at(centre->x + static_cast<int>(std::cos(angle) * radius),
                          centre->y + static_cast<int>(std::sin(angle) * radius), z0);
            if (!outsideMap(*mission, *centre, &at, range)) {
                const auto duration = static_cast<unsigned int>(std::rand() % 16 * 100);
                shot_effects::addEffect(*mission, flameSfx_, at, duration);
            }
        }
        step /= 2.0;
    }
}

void Explosion::generateGaussImpactFlames(Mission *mission, WorldPoint *centre, double range) {
    if (mission == nullptr || centre == nullptr) {
        return;
    }
    const int z0 = liftFlameCentre(*mission, centre);
    shot_effects::addEffect(*mission, kGaussFlameSfx, WorldPoint(centre->x, centre->y, z0),
                            gaussFlameDuration());

    // Example: range 200 gives a spread of 130; larger blasts are capped at 200.
    const double spread = std::min(range * 0.65, 200.0);
    const int count = std::rand() % 3 + 12;
    constexpr double kRandMax = 2147483647.0;
    for (int i = 0; i < count; ++i) {
        const double angle = std::rand() / kRandMax * 2.0 * std::numbers::pi;
        // The square root spreads points evenly over the disc's area. Distances lie between 0.2
        // and 1.0 of the spread, so 26 to 130 for a spread of 130.
        const double distance = spread * (0.2 + 0.8 * std::sqrt(std::rand() / kRandMax));
        // Each axis gets a jitter of -12 to +12 units on top of the polar offset.
        const int jx = std::rand() % 25;
        const int jy = std::rand() % 25;
        WorldPoint at(centre->x - 12 + jx + static_cast<int>(std::cos(angle) * distance),
                      centre->y - 12 + jy + static_cast<int>(std::sin(angle) * distance), z0);
        if (!outsideMap(*mission, *centre, &at, range)) {
            shot_effects::addEffect(*mission, kGaussFlameSfx, at, gaussFlameDuration());
        }
    }
}

} // namespace cx_knl
