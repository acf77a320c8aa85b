/*
 * Implements shots that take several mission ticks: a generic projectile stepping straight from
 * its origin toward the aimed point, a Gauss shell that explodes where it stops and leaves smoke
 * puffs, and a flamer jet whose whole trail is built in the constructor and then swept by a moving
 * front. animate skips the first tick, then calls moveProjectile each tick, and once that reports
 * the end it calls inflictDamage, which in both subclasses sets lifeOver_. The base state is
 * travelled_ along a unit direction, with currentPt_, targetHit_ and hitObject_ recording where
 * and on what the flight ended. FlamerShot instead moves front_ along the polyline trail_, whose
 * cumulative lengths sit in trailDistances_. Blockers are found through
 * Mission::checkIfBlockersInShootingLine, and endsInSolidCell pulls a step's end back out of a
 * wall.
 */
#include "kernel/world/projectile_shot.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "kernel/missions/mission.h"
#include "kernel/peds/ped_instance.h"
#include "kernel/world/explosion.h"
#include "kernel/world/map.h"
#include "kernel/world/sfx_object.h"
#include "kernel/world/shot_effects.h"
#include "kernel/world/weapon_instance.h"

namespace cx_knl {

namespace {

using shot_effects::nearest;

// The last step of a flight covers what is left of the range, and its
// integer end may lie a unit or two beyond: that must not count as cut.
constexpr double kRangeSlack = 2.0;
// The flamer's first segment is traced a unit past its length likewise.
constexpr double kFirstSegmentRange = 97.0;
// Duration passed to the flame effect added where the flamer's front reaches the end of its trail.
constexpr unsigned int kEndFlameMs = 360;
// Height in units by which the Gauss blast's origin is raised above the shell's last point.
constexpr int kGaussBlastLift = 8;

// Null when the record carries no weapon instance.
const Weapon *weaponOf(const DamageToInflict &dmg) {
    return dmg.weapon != nullptr ? dmg.weapon->getWeapon() : nullptr;
}

// Euclidean distance, taken as the root of shot_effects' squared distance.
double distance3d(const WorldPoint &a, const WorldPoint &b) {
    return std::sqrt(static_cast<double>(shot_effects::squaredDistance(a, b)));
}

// The farthest world coordinate along each axis; none without a map.
struct MapBounds {
    bool known = false;
    int x = 0;
    int y = 0;
    int z = 0;
};

// x and y are where the last tile starts, not the map's far edge: a map 10 tiles wide gives x = 9
// * kTileUnits.
MapBounds boundsOf(const Mission *mission) {
    MapBounds b;
    if (mission == nullptr || mission->getMap() == nullptr) {
        return b;
    }
    const Map &map = *mission->getMap();
    b.known = true;
    b.x = (map.maxX() - 1) * WorldPoint::kTileUnits;
    b.y = (map.maxY() - 1) * WorldPoint::kTileUnits;
    // Shots between peds on the top floor fly above the map's last level.
    b.z = mission->lineOfFireCeiling();
    return b;
}

// Whether a step from `from` ends in another cell that the line of fire
// cannot pass: anything but empty, surface 12 or a slope.
bool endsInSolidCell(const Mission &mission, const WorldPoint &from, const WorldPoint &p) {
    // Integer division would round a negative coordinate toward zero into cell 0, so negative
    // points are never solid; the map clamp deals with them.
    if (p.x < 0 || p.y < 0 || p.z < 0) {
        return false;
    }
    const int cx = p.x / WorldPoint::kTileUnits;
    const int cy = p.y / WorldPoint::kTileUnits;
    const int cz = p.z / WorldPoint::kLevelUnits;
    // A cell outside the grid, or the cell the step began in, never counts as solid, so only the
    // crossing into a new cell is tested.
    if (!mission.surfaceGrid().contains(cx, cy, cz) ||
        (cx == from.x / WorldPoint::kTileUnits && cy == from.y / WorldPoint::kTileUnits &&
         cz == from.z / WorldPoint::kLevelUnits)) {
        return false;
    }
    const SurfaceType s = mission.surfaceAt(cx, cy, cz);
    // 0 is empty and values 1 through 4 pass as slopes, together with 12.
    return s != 0 && s != 12 && (s < 1 || s > 4);
}

} // namespace

// When origin and aim coincide, the direction stays zero and the shot never leaves its origin.
// Range 200 with an aim 300 away gives maxDistance_ 200 and reachesTarget_ false, so the shell
// stops short and is lost.
ProjectileShot::ProjectileShot(const DamageToInflict &damage)
    : Shot(damage), currentPt_(damage.originPt), targetPt_(damage.aimedPt) {
    if (const Weapon *weapon = weaponOf(damage)) {
        speed_ = weapon->shotSpeed();
    }
    const double length = distance3d(damage.originPt, damage.aimedPt);
    if (length > 0.0) {
        dirX_ = (damage.aimedPt.x - static_cast<double>(damage.originPt.x)) / length;
        dirY_ = (damage.aimedPt.y - static_cast<double>(damage.originPt.y)) / length;
        dirZ_ = (damage.aimedPt.z - static_cast<double>(damage.originPt.z)) / length;
    }
    const double range = weaponRange();
    maxDistance_ = std::min(length, range);
    reachesTarget_ = length <= range;
}

int ProjectileShot::weaponRange() const {
    const Weapon *weapon = weaponOf(dmg_);
    return weapon != nullptr ? weapon->range() : 0;
}

// The mission calls this every tick until isLifeOver.
void ProjectileShot::animate(unsigned int ms, Mission *mission) {
    // A projectile waits one tick before it moves.
    if (started_ == 0) {
        started_ = 1;
        return;
    }
    // inflictDamage runs once only, because the subclasses' versions set lifeOver_.
    if (moveProjectile(ms, mission)) {
        inflictDamage(mission);
    }
}

bool ProjectileShot::moveProjectile(unsigned int ms, Mission *mission) {
    // Distance from the origin after this tick; for example speed 400 over 50 ms adds 20 units.
    const double next = travelled_ + speed_ * ms / 1000.0;
    bool ended = false;
    bool endsAtRange = false;
    double e = next;
    // travelled_ is capped too, so the blocker range below covers exactly what remains of the
    // flight.
    if (next > maxDistance_) {
        ended = true;
        endsAtRange = true;
        travelled_ = std::min(travelled_, maxDistance_);
        e = maxDistance_;
    }

    const WorldPoint &origin = dmg_.originPt;
    auto along = [](int from, double dir, double dist) {
        return from + static_cast<int>(dist * dir);
    };
    // Each point is rebuilt from the origin rather than from currentPt_, so truncation toward zero
    // does not build up over ticks.
    WorldPoint p(along(origin.x, dirX_, e), along(origin.y, dirY_, e), along(origin.z, dirZ_, e));

    // Axis by axis: a clamped coordinate ends the flight where the line
    // meets the map's edge, and the axes before it follow.
    const MapBounds bounds = boundsOf(mission);
    bool clamped = false;
    // Puts the axis on 0 or its bound and recomputes e as the distance at which the line meets
    // that limit: origin x 100 with dirX -0.5 meets 0 at e = 200. A zero direction component keeps
    // e.
    auto clampAxis = [&](int &value, int from, double dir, int bound) {
        int limit = 0;
        if (value < 0) {
            limit = 0;
        } else if (value > bound) {
            limit = bound;
        } else {
            return false;
        }
        value = limit;
        ended = true;
        clamped = true;
        if (dir != 0.0) {
            e = (limit - from) / dir;
        }
        return true;
    };
    if (bounds.known) {
        clampAxis(p.x, origin.x, dirX_, bounds.x);
        if (clampAxis(p.y, origin.y, dirY_, bounds.y)) {
            p.x = along(origin.x, dirX_, e);
        }
        if (clampAxis(p.z, origin.z, dirZ_, bounds.z)) {
            p.x = along(origin.x, dirX_, e);
            p.y = along(origin.y, dirY_, e);
        }
    }
    // Truncation leaves the last point short of an aimed point in reach.
    if (endsAtRange && !clamped && reachesTarget_) {
        p = targetPt_;
    }

    if (mission != nullptr) {
        Mission::BlockerCriteria criteria;
        criteria.update = 1;
        criteria.ignoreObjects = 0;
        // The blocker test spans from currentPt_ to p, limited to the remaining flight plus
        // kRangeSlack.
        criteria.range = maxDistance_ - travelled_ + kRangeSlack;
        criteria.shooter = dmg_.owner;
        ShootableMapObject *blocker = nullptr;
        const uint8_t result =
            mission->checkIfBlockersInShootingLine(currentPt_, criteria, &blocker, &p, nullptr);
        if (blocker != nullptr) {
            hitObject_ = blocker;
        }
        // Only a result equal to the out-of-map mask alone ends the flight without a hit; a result
        // that also carries the tile bit takes the next branch and counts as a hit.
        if (result == Mission::kBMaskBlockerTargetOutOfMap) {
            ended = true;
        } else if ((result & Mission::kBMaskBlockerBlockedByTile) != 0 || blocker != nullptr) {
            targetHit_ = 1;
            ended = true;
        } else if (endsInSolidCell(*mission, currentPt_, p)) {
            // The walk leaves the last units of a step unsampled and the next
            // step never tests the cell it starts in: a step ending just
            // inside a wall would let the shell through. It stops in front.
            const WorldPoint end = p;
            // Backs off 8 and then 16 units against the direction, stopping at the first point
            // outside the wall; with dir (1,0,0) an end at x 1030 tries 1022, then 1014. When both
            // are still solid, the 16-unit point is kept.
            for (int back = 8; back <= 16 && endsInSolidCell(*mission, currentPt_, p); back += 8) {
                p = WorldPoint(end.x - static_cast<int>(back * dirX_),
                               end.y - static_cast<int>(back * dirY_),
                               end.z - static_cast<int>(back * dirZ_));
            }
            targetHit_ = 1;
            ended = true;
        }
    }
    // Also true for the point snapped onto the target above, so a shell in reach always lands as a
    // hit.
    if (p == targetPt_) {
        targetHit_ = 1;
        ended = true;
    }

    currentPt_ = p;
    // e may be shorter than the planned step when an axis was clamped.
    travelled_ = e;
    drawTrace(mission);
    return ended;
}

GaussGunShot::GaussGunShot(const DamageToInflict &damage) : ProjectileShot(damage) {}

// Called once the flight is over; the explosion at the shell's final point does the damage.
void GaussGunShot::inflictDamage(Mission *mission) {
    lifeOver_ = 1;
    // A shell that ran out of range or left the map is lost.
    if (targetHit_ == 0 || mission == nullptr) {
        return;
    }
    const Weapon *weapon = weaponOf(dmg_);
    DamageToInflict blast;
    blast.dtype = kDmgTypeExplosion;
    // The blast takes its radius from the weapon, 0 without one, and its damage from the shot; its
    // owner and weapon are both the firing weapon instance.
    blast.range = weapon != nullptr ? weapon->damageRange() : 0;
    blast.dvalue = dmg_.dvalue;
    blast.originPt = WorldPoint(currentPt_.x, currentPt_.y, currentPt_.z + kGaussBlastLift);
    blast.owner = dmg_.weapon;
    blast.weapon = dmg_.weapon;
    Explosion explosion(blast);
    explosion.inflictDamage(mission);
}

void GaussGunShot::drawTrace(Mission *mission) {
    const Weapon *weapon = weaponOf(dmg_);
    if (mission == nullptr || weapon == nullptr) {
        return;
    }
    const WorldPoint &origin = dmg_.originPt;
    // Puffs are placed every kTraceSpacing units, up to the shell's current distance from the
    // origin.
    const double d = distance3d(origin, currentPt_);
    if (d <= traceDrawn_) {
        return;
    }
    // The remainder waits for a later tick: d 200 with 64 already drawn gives (200 - 64) / 64 = 2
    // puffs, at 128 and 192.
    const int puffs = static_cast<int>((d - traceDrawn_) / kTraceSpacing);
    const int top = (mission->mapLevels() - 1) * WorldPoint::kLevelUnits;
    for (int i = 0; i < puffs; ++i) {
        traceDrawn_ += kTraceSpacing;
        // Each puff sits one level above the line, capped at the map's top level.
        const WorldPoint at(
            origin.x + static_cast<int>(dirX_ * traceDrawn_),
            origin.y + static_cast<int>(dirY_ * traceDrawn_),
            std::min(origin.z + static_cast<int>(traceDrawn_ * dirZ_) + WorldPoint::kLevelUnits,
                     top));
        shot_effects::addEffect(*mission, weapon->traceSfx(), at);
    }
}

// The trail is a first fixed segment of kFirstSegment units followed by random substeps from
// stepFlamerPoint, and it stops at the first blocker, map edge or wall.
FlamerShot::FlamerShot(Mission *mission, const DamageToInflict &damage) : ProjectileShot(damage) {
    const WorldPoint &origin = dmg_.originPt;
    const double length = distance3d(origin, dmg_.aimedPt);
    if (length > 0.0) {
        dirX_ = (dmg_.aimedPt.x - static_cast<double>(origin.x)) / length;
        dirY_ = (dmg_.aimedPt.y - static_cast<double>(origin.y)) / length;
        dirZ_ = (dmg_.aimedPt.z - static_cast<double>(origin.z)) / length;
    } else {
        // When origin and aim coincide, the jet points along +x, so it still has a trail.
        dirX_ = 1.0;
        dirY_ = 0.0;
        dirZ_ = 0.0;
    }
    trail_.push_back(origin);
    trailDistances_.push_back(0.0);

    // The end of the first segment is kept between 0 and the last tile or level along each axis.
    double fx = std::max(0.0, origin.x + dirX_ * kFirstSegment);
    double fy = std::max(0.0, origin.y + dirY_ * kFirstSegment);
    double fz = std::max(0.0, origin.z + dirZ_ * kFirstSegment);
    if (mission != nullptr && mission->getMap() != nullptr) {
        const Map &map = *mission->getMap();
        if (map.maxX() > 0) {
            fx = std::min(fx, (map.maxX() - 1) * static_cast<double>(WorldPoint::kTileUnits));
        }
        if (map.maxY() > 0) {
            fy = std::min(fy, (map.maxY() - 1) * static_cast<double>(WorldPoint::kTileUnits));
        }
        if (mission->mapLevels() > 0) {
            fz = std::min(fz, (mission->mapLevels() - 1) *
                                  static_cast<double>(WorldPoint::kLevelUnits));
        }
    }
    WorldPoint first(nearest(fx), nearest(fy), nearest(fz));

    bool blocked = false;
    if (mission != nullptr) {
        Mission::BlockerCriteria criteria;
        criteria.update = 1;
        criteria.ignoreObjects = 0;
        // kFirstSegmentRange lets the test reach one unit past the segment's 96 units.
        criteria.range = kFirstSegmentRange;
        criteria.shooter = dmg_.owner;
        ShootableMapObject *blocker = nullptr;
        const uint8_t result =
            mission->checkIfBlockersInShootingLine(origin, criteria, &blocker, &first, nullptr);
        if (blocker != nullptr) {
            hitObject_ = blocker;
        }
        // The trail stops at the first segment when a tile blocks it or an object was struck.
        blocked = (result & (Mission::kBMaskBlockerBlockedByTile |
                             Mission::kBMaskBlockerTargetObjectUpdated)) != 0;
    }
    appendTrailPoint(first);

    if (!blocked) {
        const Weapon *weapon = weaponOf(dmg_);
        // Without a weapon 13 substeps; otherwise range 75 or less gives 1, and range 500 gives
        // 500 / 38 = 13, and the loop runs one more than that.
        int steps = 13;
        if (weapon != nullptr) {
            steps = weapon->range() <= 75 ? 1 : weapon->range() / 38;
        }
        double x = first.x;
        double y = first.y;
        double z = first.z;
        for (int i = 0; i < steps + 1; ++i) {
            // The step's start cell is left out of endsInSolidCell, as with a shell.
            const WorldPoint from = trail_.back();
            bool stop = SFXObject::stepFlamerPoint(mission, x, y, z, dirX_, dirY_, dirZ_, true,
                                                   dmg_.owner, &hitObject_);
            WorldPoint p(nearest(x), nearest(y), nearest(z));
            // As with a shell: a step ending just inside a wall would let the
            // next one through it.
            if (!stop && mission != nullptr && endsInSolidCell(*mission, from, p)) {
                const WorldPoint end = p;
                for (int back = 8; back <= 16 && endsInSolidCell(*mission, from, p); back += 8) {
                    p = WorldPoint(end.x - static_cast<int>(back * dirX_),
                                   end.y - static_cast<int>(back * dirY_),
                                   end.z - static_cast<int>(back * dirZ_));
                }
                stop = true;
            }
            // A zero-length step adds nothing to the trail.
            appendTrailPoint(p);
            if (stop) {
                break;
            }
        }
    }
    // The front starts at the origin; moveProjectile moves it along the trail from there.
    currentPt_ = origin;
}

// trail_ and trailDistances_ stay the same size and the distances strictly increase, which the
// lower_bound in sampleTrailAt relies on.
void FlamerShot::appendTrailPoint(const WorldPoint &p) {
    const double d = distance3d(trail_.back(), p);
    if (d == 0.0) {
        return;
    }
    trailLength_ += d;
    trail_.push_back(p);
    trailDistances_.push_back(trailLength_);
}

WorldPoint FlamerShot::sampleTrailAt(double d) const {
    if (trail_.empty()) {
        return dmg_.originPt;
    }
    if (d <= 0.0 || trail_.size() == 1) {
        return trail_.front();
    }
    if (d >= trailLength_) {
        return trail_.back();
    }
    // For 0 < d < trailLength_ the first cumulative distance at or past d has index 1 or more,
    // because entry 0 is 0. With distances {0, 96, 140} and d 120, i is 2 and t = 24 / 44.
    const auto it = std::lower_bound(trailDistances_.begin(), trailDistances_.end(), d);
    const size_t i = static_cast<size_t>(it - trailDistances_.begin());
    const WorldPoint &a = trail_[i - 1];
    const WorldPoint &b = trail_[i];
    const double span = trailDistances_[i] - trailDistances_[i - 1];
    const double t = span == 0.0 ? 0.0 : (d - trailDistances_[i - 1]) / span;
    auto lerp = [t](int from, int to) { return nearest(from + t * (to - from)); };
    return WorldPoint(lerp(a.x, b.x), lerp(a.y, b.y), lerp(a.z, b.z));
}

// The front moves speed_ * ms / 1000 units a tick; a trail of zero length ends on the first move.
bool FlamerShot::moveProjectile(unsigned int ms, Mission *mission) {
    front_ += speed_ * ms / 1000.0;
    bool ended = false;
    if (front_ >= trailLength_) {
        front_ = trailLength_;
        ended = true;
    }
    currentPt_ = sampleTrailAt(front_);
    drawTrace(mission);
    if (!ended) {
        return false;
    }
    const Weapon *weapon = weaponOf(dmg_);
    if (mission != nullptr && weapon != nullptr) {
        shot_effects::addEffect(*mission, weapon->traceSfx(), currentPt_, kEndFlameMs);
    }
    // The jet always counts as a hit, so inflictDamage burns whatever lies along the trail.
    targetHit_ = 1;
    return true;
}

void FlamerShot::drawTrace(Mission *mission) {
    const Weapon *weapon = weaponOf(dmg_);
    if (mission == nullptr || weapon == nullptr) {
        return;
    }
    // One effect every kTraceSpacing units behind the front, each jittered by -4 to +4 in x and y.
    while (traceDrawn_ + kTraceSpacing <= front_) {
        traceDrawn_ += kTraceSpacing;
        const WorldPoint p = sampleTrailAt(traceDrawn_);
        const int a = std::rand();
        const int b = std::rand();
        shot_effects::addEffect(*mission, weapon->traceSfx(),
                                WorldPoint(p.x + a % 9 - 4, p.y + b % 9 - 4, p.z));
    }
}

// Distance is measured in x and y only, so height is ignored. Each point is projected onto a
// segment and clamped to its ends, and the ped burns within 96 units of any segment.
bool FlamerShot::burns(const WorldPoint &p) const {
    auto nearSegment = [&p](const WorldPoint &a, const WorldPoint &b) {
        const double dx = static_cast<double>(b.x) - a.x;
        const double dy = static_cast<double>(b.y) - a.y;
        const double length2 = dx * dx + dy * dy;
        double t = 0.0;
        if (length2 > 0.0) {
            t = std::clamp(
                ((p.x - static_cast<double>(a.x)) * dx + (p.y - static_cast<double>(a.y)) * dy) /
                    length2,
                0.0, 1.0);
        }
        const double cx = p.x - (a.x + t * dx);
        const double cy = p.y - (a.y + t * dy);
        return cx * cx + cy * cy <= static_cast<double>(kBurnDistanceSquared);
    };
    // A trail with only its origin is tested as the segment from origin to currentPt_.
    if (trail_.size() < 2) {
        return nearSegment(dmg_.originPt, currentPt_);
    }
    for (size_t i = 1; i < trail_.size(); ++i) {
        if (nearSegment(trail_[i - 1], trail_[i])) {
            return true;
        }
    }
    return false;
}

void FlamerShot::inflictDamage(Mission *mission) {
    lifeOver_ = 1;
    if (mission == nullptr) {
        return;
    }
    // The ped holding the weapon is never burned, and neither is any ped it protects from friendly
    // fire.
    PedInstance *shooter = dmg_.weapon != nullptr ? dmg_.weapon->owner() : nullptr;
    bool hitSomething = false;
    for (PedInstance *ped : mission->peds()) {
        if (ped == nullptr || ped->health() <= 0 || ped->inVehicle() != nullptr || ped == shooter ||
            (shooter != nullptr && shooter->isFriendlyFireProtected(ped))) {
            continue;
        }
        // Once per ped, however many segments pass near it.
        if (burns(ped->worldPosition())) {
            ped->handleHit(dmg_);
            hitSomething = true;
        }
    }
    // A struck non-ped object takes the hit as well; struck peds are handled only by the loop
    // above.
    if (hitObject_ != nullptr && hitObject_->nature() != MapObject::kNaturePed) {
        hitObject_->handleHit(dmg_);
        hitSomething = true;
    }
    // The agents' hit count rises at most once per jet, however much it burned.
    if (hitSomething && shooter != nullptr && shooter->isOurAgent()) {
        ++mission->stats().agentsHits;
    }
}

} // namespace cx_knl
