#pragma once

#include <cstdint>
#include <vector>

#include "kernel/world/shot.h"

namespace cx_knl {

// A shot that travels over several mission ticks before it acts. The
// mission owns it, animates it every tick and deletes it once its life is
// over.
class ProjectileShot : public Shot {
  public:
    // Speed and range come from the record's weapon; without one the
    // projectile stands still and flies nowhere.
    explicit ProjectileShot(const DamageToInflict &damage);

    // Waits one tick, then moves; acts once the flight is over.
    virtual void animate(unsigned int ms, Mission *mission);
    virtual bool isAirStrike() const { return false; }
    // Advances; true when the flight is over.
    virtual bool moveProjectile(unsigned int ms, Mission *mission);
    virtual void drawTrace(Mission *mission) = 0;

    bool isLifeOver() const { return lifeOver_ != 0; }
    bool hasStarted() const { return started_ != 0; }
    double speed() const { return speed_; }
    const WorldPoint &currentPt() const { return currentPt_; }
    const WorldPoint &targetPt() const { return targetPt_; }
    double dirX() const { return dirX_; }
    double dirY() const { return dirY_; }
    double dirZ() const { return dirZ_; }
    double maxDistance() const { return maxDistance_; }
    double travelled() const { return travelled_; }
    bool isTargetHit() const { return targetHit_ != 0; }
    ShootableMapObject *hitObject() const { return hitObject_; }

  protected:
    // The weapon's range, 0 without a weapon.
    int weaponRange() const;

    uint8_t lifeOver_ = 0;
    uint8_t started_ = 0;
    double speed_ = 0.0;
    WorldPoint currentPt_;
    WorldPoint targetPt_;
    double dirX_ = 0.0;
    double dirY_ = 0.0;
    double dirZ_ = 0.0;
    double maxDistance_ = 0.0;
    double travelled_ = 0.0;
    uint8_t targetHit_ = 0;
    ShootableMapObject *hitObject_ = nullptr; // not owned
    // The aimed point lies within range, so the last step lands on it.
    bool reachesTarget_ = false;
};

// The Gauss gun's shell: flies straight, leaves smoke, and explodes where a
// blocker stops it or on the point it was aimed at; one that runs out of
// range or leaves the map is lost.
class GaussGunShot : public ProjectileShot {
  public:
    // A puff of smoke every this many units of flight.
    static constexpr int kTraceSpacing = 64;

    explicit GaussGunShot(const DamageToInflict &damage);

    void inflictDamage(Mission *mission) override;
    void drawTrace(Mission *mission) override;

    double traceDrawn() const { return traceDrawn_; }

  private:
    double traceDrawn_ = 0.0;
};

// The flamer's jet: the trail is laid out at once, the front runs along it,
// and every ped near the trail burns when the front reaches its end.
class FlamerShot : public ProjectileShot {
  public:
    static constexpr int kFirstSegment = 96;
    static constexpr int kTraceSpacing = 32;
    // Peds this close to the trail, across, burn (squared).
    static constexpr int64_t kBurnDistanceSquared = 96 * 96;

    // The mission may be null: the trail then runs straight, without map
    // limits or blockers.
    FlamerShot(Mission *mission, const DamageToInflict &damage);

    void inflictDamage(Mission *mission) override;
    bool moveProjectile(unsigned int ms, Mission *mission) override;
    void drawTrace(Mission *mission) override;

    // The point at distance d along the trail.
    WorldPoint sampleTrailAt(double d) const;

    const std::vector<WorldPoint> &trail() const { return trail_; }
    const std::vector<double> &trailDistances() const { return trailDistances_; }
    double trailLength() const { return trailLength_; }
    double front() const { return front_; }

  private:
    void appendTrailPoint(const WorldPoint &p);
    // Whether the ped at `p` stands within reach of the trail.
    bool burns(const WorldPoint &p) const;

    double traceDrawn_ = 0.0;
    double front_ = 0.0;
    std::vector<WorldPoint> trail_;
    std::vector<double> trailDistances_;
    double trailLength_ = 0.0;
};

} // namespace cx_knl
