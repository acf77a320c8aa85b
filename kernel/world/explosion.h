#pragma once

#include <vector>

#include "kernel/world/shot.h"

namespace cx_knl {

// A blast: every shootable object within the radius that no tile shields
// takes the full damage, then smoke and flames are scattered. Built on the
// stack and set off at once.
class Explosion : public Shot {
  public:
    // Flame effect of a Gauss gun's blast, and of any other.
    static constexpr int kGaussFlameSfx = 7;
    static constexpr int kFlameSfx = 5;
    static constexpr int kSmokeSfx = 6;
    static constexpr unsigned long kExplosionSound = 29;
    // Flame waves: one ring every this many units of radius.
    static constexpr int kRingSpacing = 144;

    explicit Explosion(const DamageToInflict &damage);

    // Without a mission nothing happens.
    void inflictDamage(Mission *mission) override;

    // An explosion at the source's feet (raised by 8), the source as owner.
    static void createExplosion(Mission *mission, ShootableMapObject *source, double range,
                                int value);
    // The same centred on `at`; the source may be null.
    static void createExplosion(Mission *mission, ShootableMapObject *source, const WorldPoint &at,
                                double range, int value);

    // Appends the objects the blast reaches: peds, statics, vehicles, then
    // time bombs on the ground.
    void getAllShootablesWithinRange(Mission *mission, const WorldPoint &centre,
                                     std::vector<ShootableMapObject *> &out);
    // Both raise the centre's z a little (the caller's point changes).
    void generateGaussImpactFlames(Mission *mission, WorldPoint *centre, double range);
    void generateFlameWaves(Mission *mission, WorldPoint *centre, double range);

    int flameSfx() const { return flameSfx_; }

  private:
    int flameSfx_;
};

} // namespace cx_knl
