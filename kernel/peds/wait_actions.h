#pragma once

#include <cstdint>

#include "kernel/peds/action.h"
#include "kernel/world/tile_point.h"

namespace cx_knl {

// Heard by the gameplay screen: a police officer warns the player's agent.
struct PoliceWarningEmittedEvent {
    int value = 0;
};

// Holds the ped for a time, or until its shot or burst is over.
class WaitAction : public MovementAction {
  public:
    enum WaitEnum : int {
        kWaitTime = 0,
        kWaitWeapon = 1,
    };

    WaitAction(WaitEnum kind, unsigned int durationMs);
    explicit WaitAction(WaitEnum kind);

    WaitEnum kind() const { return kind_; }
    uint32_t durationMs() const { return duration_; }

  protected:
    void doStart(Mission *mission, PedInstance *ped) override;
    bool doExecute(unsigned int elapsedMs, Mission *mission, PedInstance *ped) override;

    WaitEnum kind_;
    uint32_t elapsed_ = 0;
    uint32_t duration_;
};

// Stands until the other ped reaches the ped's tile, then a second more.
class WaitForPedRendezvousAction : public MovementAction {
  public:
    static constexpr uint32_t kDelayAfterMeetingMs = 1000;

    explicit WaitForPedRendezvousAction(PedInstance *other);

    bool hasMet() const { return met_ != 0; }
    PedInstance *other() const { return other_; }

  protected:
    void doStart(Mission *mission, PedInstance *ped) override;
    bool doExecute(unsigned int elapsedMs, Mission *mission, PedInstance *ped) override;

    PedInstance *other_; // not owned
    uint8_t met_ = 0;
    uint32_t elapsed_ = 0;
    uint32_t delay_ = kDelayAfterMeetingMs;
};

// A level script's explosion at a tile; tile (0, 0) means at the ped.
class TriggerExplosionAction : public MovementAction {
  public:
    static constexpr int kRange = 512;
    static constexpr int kDamage = 16;

    explicit TriggerExplosionAction(const TilePoint &position);

  protected:
    bool doExecute(unsigned int elapsedMs, Mission *mission, PedInstance *ped) override;

    TilePoint position_;
};

// Faces the target for a while before a shot; a police officer warns the
// player's agent once.
class WaitBeforeShootingAction : public MovementAction {
  public:
    static constexpr uint32_t kDurationMs = 2000;

    explicit WaitBeforeShootingAction(PedInstance *target);

    bool hasWarned() const { return warned_ != 0; }
    PedInstance *target() const { return target_; }
    // A new target may be warned again.
    void setTarget(PedInstance *target) {
        if (target != target_) {
            warned_ = 0;
        }
        target_ = target;
    }

  protected:
    void doStart(Mission *mission, PedInstance *ped) override;
    bool doExecute(unsigned int elapsedMs, Mission *mission, PedInstance *ped) override;
    void warnIfPolice(PedInstance *ped);

    PedInstance *target_; // not owned
    uint32_t elapsed_ = 0;
    uint32_t duration_ = kDurationMs;
    uint8_t warned_ = 0;
};

// Checks the line of fire to a ped and starts a single shot or a burst; it
// cannot be interrupted, a new order waits behind it.
class FireWeaponAction : public MovementAction {
  public:
    static constexpr uint32_t kMinAutomaticShootingTime = 500;
    static constexpr uint32_t kMaxAutomaticShootingTime = 2000;
    // Range of the line test for a ped with no weapon.
    static constexpr int kUnarmedRange = 3584;
    static constexpr int kShotHeight = 64;

    explicit FireWeaponAction(PedInstance *target);

    bool suspend(PedInstance *ped) override;
    uint8_t shootAnswer() const { return shootAnswer_; }
    PedInstance *target() const { return target_; }
    void setTarget(PedInstance *target) { target_ = target; }

  protected:
    void doStart(Mission *mission, PedInstance *ped) override;
    bool doExecute(unsigned int elapsedMs, Mission *mission, PedInstance *ped) override;
    void fail();

    PedInstance *target_; // not owned
    uint8_t shootAnswer_ = 0;
};

} // namespace cx_knl
