/*
 * Turns a hit-scan shot into impacts, effects and damage. inflictDamage fires each impact of the
 * weapon, spreads it with diffuseImpact when there are several, asks the mission for the first
 * blocker on the line, draws a hit or miss effect and counts impacts per object. Only after all
 * impacts does each object get one handleHit with the summed damage.
 */
#include "kernel/world/shot.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <numbers>
#include <utility>
#include <vector>

#include "engine/sound_manager.h"
#include "kernel/missions/mission.h"
#include "kernel/peds/ped_instance.h"
#include "kernel/world/sfx_object.h"
#include "kernel/world/shot_effects.h"
#include "kernel/world/weapon_instance.h"

namespace cx_knl {

namespace shot_effects {

void addEffect(Mission &mission, int type, const WorldPoint &at, unsigned int durationMs) {
    // The unknown type means no effect, so callers may pass it to draw nothing.
    if (type == SFXObject::kSfxTypeUnknown) {
        return;
    }
    auto sfx = std::make_unique<SFXObject>(mission.getMap(), static_cast<SFXObject::SfxType>(type),
                                           true, durationMs);
    sfx->setPosition(TilePoint(at));
    // Only smoke moves here; the other types keep their point.
    sfx->correctZ(mission.mapLevels());
    // The mission takes ownership of the effect.
    mission.addSfxObject(std::move(sfx));
}

void playSound(unsigned long id) {
    // Without a sound manager the sound is dropped silently.
    if (cx_eng::SoundManager *sounds = cx_eng::SoundManager::singletonIfAny()) {
        sounds->play(id);
    }
}

} // namespace shot_effects

namespace {

// The accuracy of whoever aims: the record's owner when it is a ped, else
// the ped holding the weapon; 0.5 without a ped.
double shooterAccuracy(const DamageToInflict &dmg) {
    PedInstance *ped = nullptr;
    if (dmg.owner != nullptr && dmg.owner->nature() == MapObject::kNaturePed) {
        ped = static_cast<PedInstance *>(dmg.owner);
    } else if (dmg.weapon != nullptr) {
        ped = dmg.weapon->owner();
    }
    double accuracy = 0.5;
    if (ped != nullptr) {
        // The 0.5 default stays unless getAccuracy overwrites it; the clamp keeps the spread
        // derived from it within 0..1.
        ped->getAccuracy(accuracy);
    }
    return std::clamp(accuracy, 0.0, 1.0);
}

// A draw spread evenly over -1..1 in thousandths.
double signedUnitDraw() {
    // rand() % 2001 gives 0..2000, so the result runs from -1.000 to 1.000 in steps of 0.001.
    return (std::rand() % 2001 - 1000) / 1000.0;
}

} // namespace

void InstantImpactShot::inflictDamage(Mission *mission) {
    if (dmg_.weapon == nullptr || dmg_.weapon->getWeapon() == nullptr) {
        return;
    }
    const Weapon &weapon = *dmg_.weapon->getWeapon();
    const int impacts = weapon.impactsPerShot();
    // A weapon with no impacts, or a missing mission, fires nothing and draws nothing.
    if (impacts < 1 || mission == nullptr) {
        return;
    }

    // Objects in the order they were first hit, with their impacts.
    std::vector<std::pair<ShootableMapObject *, int>> tally;
    for (int i = 0; i < impacts; ++i) {
        WorldPoint impact = dmg_.aimedPt;
        // A single impact was aimed by the shooter already.
        if (impacts != 1) {
            diffuseImpact(mission, dmg_.originPt, &impact);
        }
        Mission::BlockerCriteria criteria;
        criteria.update = 1;
        criteria.ignoreObjects = 0;
        criteria.range = weapon.range();
        criteria.shooter = dmg_.owner;
        ShootableMapObject *blocker = nullptr;
        // The impact point is passed by address, and the effect below is drawn wherever the call
        // leaves it.
        mission->checkIfBlockersInShootingLine(dmg_.originPt, criteria, &blocker, &impact, nullptr);
        if (blocker != nullptr) {
            // A linear search keeps first-hit order; the list holds at most one entry per object.
            auto it = std::find_if(tally.begin(), tally.end(),
                                   [blocker](const auto &entry) { return entry.first == blocker; });
            if (it == tally.end()) {
                tally.emplace_back(blocker, 1);
            } else {
                ++it->second;
            }
        }
        // Drawn for misses too: with no blocker, the weapon's miss effect shows at the impact
        // point.
        createImpactAnimation(mission, blocker, impact);
    }

    PedInstance *holder = dmg_.weapon->owner();
    for (const auto &[object, count] : tally) {
        // One hit per object, however many impacts it took.
        dmg_.dvalue = count * weapon.damagePerShot();
        object->handleHit(dmg_);
        if (holder != nullptr && holder->isOurAgent()) {
            // Counts objects hit, not impacts, and only when one of our agents holds the weapon.
            ++mission->stats().agentsHits;
        }
    }
}

void InstantImpactShot::diffuseImpact(Mission * /*mission*/, const WorldPoint &origin,
                                      WorldPoint *impact) {
    if (dmg_.weapon == nullptr || dmg_.weapon->getWeapon() == nullptr || impact == nullptr) {
        return;
    }
    const Weapon &weapon = *dmg_.weapon->getWeapon();
    // Spread rises as accuracy falls: accuracy 0.75 gives 0.25, placing angle and depth a quarter
    // of the way from the weapon's minimum to its maximum.
    const double spread = 1.0 - shooterAccuracy(dmg_);
    // Interpolated in degrees, then converted to radians; min 2 and max 10 at spread 0.25 give 4
    // degrees.
    const double angle =
        (weapon.shotAngleMin() + spread * (weapon.shotAngleMax() - weapon.shotAngleMin())) *
        std::numbers::pi / 180.0;
    const double depth =
        weapon.shotDepthMin() + spread * (weapon.shotDepthMax() - weapon.shotDepthMin());
    // A weapon with neither angle nor depth spread leaves the point as aimed.
    if (angle <= 0.0001 && depth <= 0.0001) {
        return;
    }
    const double vx = static_cast<double>(impact->x) - origin.x;
    const double vy = static_cast<double>(impact->y) - origin.y;
    const double length = std::sqrt(vx * vx + vy * vy);
    // Below one unit the direction is undefined, so the point stays.
    if (length <= 1.0) {
        return;
    }
    const double ux = vx / length;
    const double uy = vy / length;
    // (px, py) is the line's direction turned a quarter turn, the axis across the shot.
    const double px = -uy;
    const double py = ux;
    const double across = signedUnitDraw();
    const double along = signedUnitDraw();
    // The across draw scales the angle, so the sideways offset at the target is at most length
    // times tan(angle). At length 1000, angle 4 degrees and a draw of 0.5, that is about 35 units.
    const double lateral = length * std::tan(angle * across);
    // The along draw moves the point up to depth units nearer or further along the line.
    const double deep = depth * along;
    impact->x += shot_effects::nearest(ux * deep + px * lateral);
    impact->y += shot_effects::nearest(uy * deep + py * lateral);
}

void InstantImpactShot::createImpactAnimation(Mission *mission, ShootableMapObject *hit,
                                              WorldPoint point) {
    if (mission == nullptr || dmg_.weapon == nullptr || dmg_.weapon->getWeapon() == nullptr) {
        return;
    }
    const Weapon &weapon = *dmg_.weapon->getWeapon();
    // Uses hitImpactSfx when something blocked the impact and missImpactSfx otherwise; addEffect
    // drops the unknown type.
    shot_effects::addEffect(*mission,
                            hit != nullptr ? weapon.hitImpactSfx() : weapon.missImpactSfx(), point);
}

} // namespace cx_knl
