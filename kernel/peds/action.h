#pragma once

#include <cstdint>

namespace cx_knl {

class Mission;
class PedInstance;
class Vehicle;

// Defined with the ped; the fixed base lets the actions name it without it.
enum PedActionState : int;

// Everything a ped does on its own time.
class Action {
  public:
    enum ActionType : int {
        kActTypeFollow = 0,
        kActTypeHit = 1,
        kActTypeResetScripted = 2,
        kActTypeReleaseToWander = 3,
        kActTypeShoot = 5,
        kActTypeWalk = 6,
        kActTypeWaitBeforeShooting = 7,
        kActTypeWait = 8,
        kActTypeFollowToShoot = 9,
        kActTypeFireWeapon = 10,
        kActTypeReplaceCurrent = 11,
        kActTypePickup = 12,
        kActTypePutdown = 13,
        kActTypeOther = 14,
    };

    // The chain that owns the action; none means the running chain alone.
    enum ActionSource : int {
        kActionSourceNone = 0,
        kActionSourceDefault = 1,
        kActionSourceAlternative = 2,
    };

    enum ActionStatus : int {
        kActStatusNotStarted = 0,
        kActStatusRunning = 1,
        kActStatusWaiting = 2,
        kActStatusCoolDown = 3,
        kActStatusSucceeded = 4,
        kActStatusFailed = 5,
        kActStatusSuspended = 6,
    };

    // Elapsed time against a duration, both in ms.
    struct Timer {
        uint32_t elapsed = 0;
        uint32_t duration = 0;

        void start(uint32_t durationMs) {
            elapsed = 0;
            duration = durationMs;
        }
        // Adds the time; once the sum is strictly past the duration, clears
        // the elapsed time and answers true.
        bool advance(uint32_t ms);
    };

    explicit Action(ActionType type) : type_(type) {}
    Action(const Action &) = delete;
    Action &operator=(const Action &) = delete;
    virtual ~Action() = default;

    virtual bool execute(unsigned int elapsedMs, Mission *mission, PedInstance *ped) = 0;
    // Back to not started; timers and fields stay.
    virtual void reset() { status_ = kActStatusNotStarted; }

    ActionType type() const { return type_; }
    ActionSource source() const { return source_; }
    void setSource(ActionSource source) { source_ = source; }

    ActionStatus status() const { return status_; }
    void setStatus(ActionStatus status) { status_ = status; }
    bool isNotStarted() const { return status_ == kActStatusNotStarted; }
    bool isRunning() const { return status_ == kActStatusRunning; }
    bool isWaiting() const { return status_ == kActStatusWaiting; }
    bool isCoolingDown() const { return status_ == kActStatusCoolDown; }
    bool isSuspended() const { return status_ == kActStatusSuspended; }
    bool isFinished() const {
        return status_ == kActStatusSucceeded || status_ == kActStatusFailed;
    }
    bool isFailed() const { return status_ == kActStatusFailed; }
    void setRunning() { status_ = kActStatusRunning; }
    void setSucceeded() { status_ = kActStatusSucceeded; }
    void setFailed() { status_ = kActStatusFailed; }
    // Enters the waiting status for at most `durationMs`; 0 waits for the
    // ped's animation or body state alone.
    void setWaitingFor(uint32_t durationMs) {
        waitTimer_.start(durationMs);
        status_ = kActStatusWaiting;
    }

    Timer &timer() { return timer_; }
    const Timer &timer() const { return timer_; }
    Timer &waitTimer() { return waitTimer_; }
    const Timer &waitTimer() const { return waitTimer_; }

  protected:
    ActionType type_;
    ActionSource source_ = kActionSourceNone;
    ActionStatus status_ = kActStatusNotStarted;
    Timer timer_;
    Timer waitTimer_;
};

// An action that occupies the ped's body. Movement actions form doubly
// linked chains; the ped owns them through its chain heads.
class MovementAction : public Action {
  public:
    MovementAction(ActionType type, bool blocksUseOfWeapons, bool canExecInVehicle,
                   bool failureDropsRest = false);
    // Unlinks nothing: whoever deletes an action cuts it out of its chain.
    ~MovementAction() override = default;

    // One tick: starts the action on its first call, counts the wait,
    // then runs doExecute. The doExecute result, or false when the action
    // did not start or had already ended.
    bool execute(unsigned int elapsedMs, Mission *mission, PedInstance *ped) override;
    void reset() override;
    // True when the action may be interrupted; the action then leaves its
    // body state and keeps its status aside.
    virtual bool suspend(PedInstance *ped);
    virtual void resume(Mission *mission, PedInstance *ped);

    bool blocksUseOfWeapons() const { return blocksUseOfWeapons_ != 0; }
    bool canExecInVehicle() const { return canExecInVehicle_ != 0; }
    bool failureDropsRest() const { return failureDropsRest_ != 0; }
    PedActionState targetState() const { return targetState_; }
    void setTargetState(PedActionState state) { targetState_ = state; }
    ActionStatus savedStatus() const { return savedStatus_; }
    bool notifyOnEnd() const { return notifyOnEnd_ != 0; }
    void setNotifyOnEnd(bool notify) { notifyOnEnd_ = notify ? 1 : 0; }

    MovementAction *previous() const { return previous_; }
    MovementAction *next() const { return next_; }
    MovementAction *last();

    // Links `chain` (an action and all behind it) directly behind this
    // action; the former next follows the end of `chain`. Null does nothing.
    void insertNext(MovementAction *chain);
    // Links `action` directly in front of this one; the former previous
    // precedes it. Null does nothing.
    void insertPrevious(MovementAction *action);
    // Cuts the chain behind this action.
    void unlinkNext();
    // Takes this action out and joins its neighbours; it ends with no links.
    void removeAndJoinChain();

  protected:
    virtual void doStart(Mission *mission, PedInstance *ped);
    virtual bool doExecute(unsigned int elapsedMs, Mission *mission, PedInstance *ped) = 0;
    // A walk to the very vehicle the ped sits in has arrived before it starts.
    virtual bool isWalkTo(const Vehicle * /*vehicle*/) const { return false; }

    uint8_t blocksUseOfWeapons_;
    uint8_t canExecInVehicle_;
    uint8_t failureDropsRest_;
    PedActionState targetState_;
    MovementAction *previous_ = nullptr;
    MovementAction *next_ = nullptr;
    ActionStatus savedStatus_ = kActStatusNotStarted;
    uint8_t notifyOnEnd_ = 0;
};

// An action in the ped's single use-weapon slot, run beside the movement
// action: a shot, a burst, a medikit, a shield.
class UseWeaponAction : public Action {
  public:
    using Action::Action;
    // Ends the action early.
    virtual void stop() {}
};

} // namespace cx_knl
