#pragma once

#include <cstdint>

#include "kernel/peds/behaviour.h"

namespace cx_knl {

class Mission;
class PedInstance;

// A civilian's conduct: runs away from armed peds and calms down once the
// danger is gone.
class PanicComponent : public BehaviourComponent {
  public:
    // Both the length of one flight and the distance under which a known
    // threat keeps the ped in panic.
    static constexpr int kDistanceToRun = 3000;
    static constexpr double kScoutDistance = 1500;

    PanicComponent();

    void execute(const Behaviour::BehaviourParam &param) override;
    void handleBehaviourEvent(const Behaviour::BehaviourEvent &event) override;

    void calmDown(PedInstance *ped);
    void runAway(PedInstance *ped, Mission *mission);

    // 0 calm, 1 in panic.
    int state() const { return state_; }
    PedInstance *threat() const { return threat_; }
    void forgetPed(const PedInstance *ped) override {
        if (threat_ == ped) {
            threat_ = nullptr;
        }
    }
    bool calmedDown() const { return calmedDown_ != 0; }

  private:
    // Remembers the threat and runs from it, unless the ped already in panic
    // is running away from it anyway.
    void fleeFrom(PedInstance *ped, Mission *mission, PedInstance *threat);

    int state_ = 0;
    int checkElapsed_ = 0;
    int checkPeriod_ = 500;
    uint8_t calmedDown_ = 0;
    PedInstance *threat_ = nullptr; // not owned
};

// A criminal's conduct: shoots back at whoever attacks it when it has a
// loaded gun, else runs away.
class CriminalBehaviourComponent : public BehaviourComponent {
  public:
    CriminalBehaviourComponent() = default;

    void execute(const Behaviour::BehaviourParam &param) override;
    void handleBehaviourEvent(const Behaviour::BehaviourEvent &event) override;

    void engageAttacker(PedInstance *ped, PedInstance *attacker, Mission *mission);
    void calmDown(PedInstance *ped);

    // 0 calm, 1 attacking, 2 fleeing.
    int state() const { return state_; }
    PedInstance *attacker() const { return attacker_; }
    // Without its attacker the criminal calms down.
    void forgetPed(const PedInstance *ped) override {
        if (attacker_ == ped) {
            attacker_ = nullptr;
            state_ = 0;
        }
    }

  private:
    int state_ = 0;
    int checkElapsed_ = 0;
    int checkPeriod_ = 500;
    PedInstance *attacker_ = nullptr; // not owned
};

} // namespace cx_knl
