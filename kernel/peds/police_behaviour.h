#pragma once

#include <cstdint>

#include "kernel/peds/behaviour.h"

namespace cx_knl {

class MapObject;
class Mission;
class PedInstance;

// A police officer's conduct: watches for armed agents, warns, pursues and
// shoots them, and gives up after a while.
class PoliceBehaviourComponent : public BehaviourComponent {
  public:
    enum State : int {
        kStateIdle = 0,
        kStateAlert = 1,
        kStateEngaged = 2,
        kStateTargetLost = 3,
        kStateLookingAgain = 4,
        kStateEjected = 5,
    };

    // How long the officer waits after losing a target; the wait in fact
    // lasts until its shooting is over.
    static constexpr uint32_t kPolicePendingTime = 1500;
    static constexpr double kPoliceScoutDistance = 1500;
    static constexpr uint32_t kScanPeriodMs = 200;

    PoliceBehaviourComponent() = default;

    void execute(const Behaviour::BehaviourParam &param) override;
    void handleBehaviourEvent(const Behaviour::BehaviourEvent &event) override;

    // Pursues and shoots the target, warning first on every pass.
    void followAndShootTarget(PedInstance *ped, PedInstance *target);
    // Looks for an armed agent and engages it; false when none was found.
    bool findAndEngageNewTarget(Mission *mission, PedInstance *ped);

    // The first armed agent of the mission's list (not the nearest) that the
    // officer may take on and sees.
    static PedInstance *findArmedPedNotPolice(Mission *mission, PedInstance *ped);
    // Whether the officer is shooting, or near enough the target with a clear
    // line; `dz` gets their height difference.
    static bool isCloseCombatEngaged(Mission *mission, PedInstance *ped, PedInstance *target,
                                     int &dz);
    // How long a target that lowered its weapon is still pursued: shorter
    // for a braver officer, 750..2600 ms. Takes one draw.
    static int calcPoliceDisengageCooldownMs(const PedInstance *ped);
    // How long a target out of close combat is pursued: 2000..4500 ms.
    static int calcPursuitCountdownMs(const PedInstance *ped);

    int state() const { return state_; }
    void setState(int state) { state_ = state; }
    PedInstance *target() const { return target_; }
    // Without its target the officer goes back to watching.
    void forgetPed(const PedInstance *ped) override {
        if (target_ == ped) {
            target_ = nullptr;
            state_ = kStateIdle;
            disengaging_ = 0;
        }
    }
    bool isDisengaging() const { return disengaging_ != 0; }
    int disengageCountdown() const { return disengageCountdown_; }
    int pursuitCountdown() const { return pursuitCountdown_; }

  private:
    void loseTarget(PedInstance *ped);
    void giveUp(PedInstance *ped, Mission *mission);
    void executeEngaged(const Behaviour::BehaviourParam &param);
    void handleEjectionFromVehicle(PedInstance *ped, MapObject *vehicle);

    int state_ = kStateIdle;
    uint32_t scanElapsed_ = 0;
    uint32_t scanPeriod_ = kScanPeriodMs;
    PedInstance *target_ = nullptr; // not owned
    uint8_t disengaging_ = 0;
    int disengageCountdown_ = 0;
    int pursuitCountdown_ = 0;
};

} // namespace cx_knl
