#pragma once

#include <cstdint>

#include "kernel/peds/action.h"
#include "kernel/peds/dir_move_type.h"
#include "kernel/world/damage_to_inflict.h"

namespace cx_knl {

class Mission;
class PedInstance;

// The body's reaction to a hit. The damage takes effect at the reaction's
// own moment, not when the shot lands; a reaction is never interrupted.
class HitAction : public MovementAction {
  public:
    explicit HitAction(const DamageToInflict &d);

    bool execute(unsigned int elapsedMs, Mission *mission, PedInstance *ped) override;
    bool suspend(PedInstance *ped) override;

    const DamageToInflict &damage() const { return damage_; }

  protected:
    void doStart(Mission *mission, PedInstance *ped) override;
    // Stops shooting and drops the use-weapon action.
    static void disarm(PedInstance *ped);

    DamageToInflict damage_;
};

// The ped's own bullet: it drops where it stands.
class FallDeadHitAction : public HitAction {
  public:
    using HitAction::HitAction;

  protected:
    bool doExecute(unsigned int elapsedMs, Mission *mission, PedInstance *ped) override;
};

// Bullets, run-overs and strong blasts: pushed back, facing the shooter,
// perhaps off an edge.
class RecoilHitAction : public HitAction {
  public:
    static constexpr int kPushDistance = 288;
    static constexpr uint32_t kVoidFallTime = 2500;

    enum Phase : int { kPhasePushBack = 0, kPhaseDying = 1, kPhaseFalling = 2 };

    using HitAction::HitAction;

    bool execute(unsigned int elapsedMs, Mission *mission, PedInstance *ped) override;
    // A further hit restarts the push with both damages applied.
    void onAdditionalHit(const DamageToInflict &d, PedInstance *ped);

    int phase() const { return phase_; }
    int pushLeft() const { return pushLeft_; }

  protected:
    void doStart(Mission *mission, PedInstance *ped) override;
    bool doExecute(unsigned int elapsedMs, Mission *mission, PedInstance *ped) override;

  private:
    void applyOnce(PedInstance *ped);
    // Falls into the void: a timed fall, or the end of it at once.
    void fall(PedInstance *ped);
    void push(unsigned int elapsedMs, Mission *mission, PedInstance *ped);

    int phase_ = kPhasePushBack;
    DirMoveType moveRecord_;
    int pushLeft_ = 0;
    uint8_t damageApplied_ = 0;
    uint8_t overVoid_ = 0;
};

// Vaporised or scorched by a laser.
class LaserHitAction : public HitAction {
  public:
    using HitAction::HitAction;

  protected:
    void doStart(Mission *mission, PedInstance *ped) override;
    bool doExecute(unsigned int elapsedMs, Mission *mission, PedInstance *ped) override;
};

// Fire, weak blasts and the ped's own non-bullet hits: a flinch when it
// survives, else it runs burning and dies.
class WalkBurnHitAction : public HitAction {
  public:
    static constexpr uint32_t kTimeToWalkBurning = 6000;
    static constexpr uint32_t kDeathScreamDelay = 3000;
    static constexpr uint32_t kFlinchTime = 150;
    static constexpr uint32_t kBurnStageTime = 1000;
    static constexpr unsigned long kScreamSound = 4;

    enum Phase : int { kPhaseWalking = 0, kPhaseDying = 1, kPhaseDead = 2 };

    using HitAction::HitAction;

    int phase() const { return phase_; }
    bool hitOnly() const { return hitOnly_ != 0; }
    int distanceWalked() const { return walked_; }

  protected:
    void doStart(Mission *mission, PedInstance *ped) override;
    bool doExecute(unsigned int elapsedMs, Mission *mission, PedInstance *ped) override;

  private:
    int phase_ = kPhaseWalking;
    DirMoveType moveRecord_;
    int walked_ = 0;
    int walkDir_ = 0;
    uint32_t elapsed_ = 0;
    uint32_t duration_ = 0;
    uint8_t screamed_ = 0;
    uint32_t burning_ = 0;
    uint8_t hitOnly_ = 0;
};

// Taken over by a persuader.
class PersuadedHitAction : public HitAction {
  public:
    static constexpr unsigned long kPersuadedSound = 10;

    explicit PersuadedHitAction(const DamageToInflict &d);

  protected:
    void doStart(Mission *mission, PedInstance *ped) override;
    bool doExecute(unsigned int elapsedMs, Mission *mission, PedInstance *ped) override;
};

// Whether the ped stands over nothing it could stand on.
bool isPedOverVoidSurface(Mission *mission, PedInstance *ped);

} // namespace cx_knl
