#pragma once

#include <cstdint>
#include <vector>

#include "kernel/world/projectile_shot.h"

namespace cx_knl {

// A flight of five planes crossing the map over the aimed point: it strafes
// the ground around it, then lays a grid of bombs that go off in a timed
// sweep. The mission deletes it once the planes are past and every bomb has
// burnt out.
class AirStrikeShot : public ProjectileShot {
  public:
    static constexpr double kApproachDistance = 31616.0;
    static constexpr double kFlyPastDistance = 10692.0;
    static constexpr double kFlightLength = kApproachDistance + kFlyPastDistance;
    static constexpr double kSpeed = 3200.0;
    static constexpr double kStrafeStart = -1400.0;
    static constexpr double kStrafeEnd = 2500.0;
    static constexpr double kApproachSoundAt = -2500.0;
    static constexpr int kStrafePeriodMs = 60;
    static constexpr int kBombRows = 22;
    static constexpr int kBombColumns = 18;
    static constexpr int kMaxFuseMs = 6800;
    // Squared reach of a bomb: 380 units.
    static constexpr int64_t kBombReachSquared = 380 * 380;
    static constexpr int kBombRange = 380;
    static constexpr int kDefaultBombDamage = 800;

    struct Bomb {
        WorldPoint position;
        int fuse = 0; // ms until it goes off
        int burn = 0; // ms its fire lasts
        uint8_t detonated = 0;
    };

    // A negative heading (radians) is drawn around the diagonal pointing
    // into the map from the target's quarter. The record needs no weapon.
    AirStrikeShot(const DamageToInflict &damage, double heading);

    void inflictDamage(Mission *mission) override;
    bool isAirStrike() const override { return true; }
    bool moveProjectile(unsigned int ms, Mission *mission) override;
    // The renderer draws the planes.
    void drawTrace(Mission *) override {}

    // The leader first, then the two pairs behind it.
    std::vector<WorldPoint> getPlanePositions() const;

    void executeStrafing(Mission *mission, unsigned int ms);
    void initBombGrid();
    void updateBombingSweep(unsigned int ms, Mission *mission);
    void detonateBomb(Mission *mission, const WorldPoint &position, int burnMs);

    const WorldPoint &strikeTarget() const { return strikeTarget_; }
    const std::vector<Bomb> &bombs() const { return bombs_; }
    int bombsWaiting() const { return bombsWaiting_; }
    int bombsBurning() const { return bombsBurning_; }
    bool bombingStarted() const { return bombingStarted_ != 0; }
    bool bombGridReady() const { return bombGridReady_ != 0; }
    bool approachSoundPlayed() const { return approachSoundPlayed_ != 0; }

  private:
    WorldPoint strikeTarget_;
    double approachDistance_ = kApproachDistance;
    int strafeTimer_ = kStrafePeriodMs;
    int strafeSoundTimer_ = 0;
    int bombSoundTimer_ = 0;
    uint8_t approachSoundPlayed_ = 0;
    uint8_t bombingStarted_ = 0;
    uint8_t bombGridReady_ = 0;
    std::vector<Bomb> bombs_;
    int bombsWaiting_ = 0;
    int bombsBurning_ = 0;
};

} // namespace cx_knl
