#pragma once

#include "kernel/world/damage_to_inflict.h"
#include "kernel/world/world_point.h"

namespace cx_knl {

class Mission;
class ShootableMapObject;

// Anything a weapon lets loose: it carries its own copy of the damage record
// to the objects it reaches.
class Shot {
  public:
    explicit Shot(const DamageToInflict &damage) : dmg_(damage) {}
    virtual ~Shot() = default;
    Shot(const Shot &) = delete;
    Shot &operator=(const Shot &) = delete;

    // Does the shot's work on the mission's objects.
    virtual void inflictDamage(Mission *mission) = 0;

    const DamageToInflict &damage() const { return dmg_; }

  protected:
    DamageToInflict dmg_;
};

// The hit-scan shot of every weapon without a projectile: one or more
// impacts, each spread by the shooter's accuracy and stopped by the first
// blocker on its line. Built on the stack and fired at once.
class InstantImpactShot : public Shot {
  public:
    using Shot::Shot;

    void inflictDamage(Mission *mission) override;

    // Moves `impact` by the weapon's spread at the shooter's accuracy; one
    // draw across the line, then one along it. The mission is not used.
    void diffuseImpact(Mission *mission, const WorldPoint &origin, WorldPoint *impact);
    // The hit or miss effect of the weapon at `point`.
    void createImpactAnimation(Mission *mission, ShootableMapObject *hit, WorldPoint point);
};

} // namespace cx_knl
