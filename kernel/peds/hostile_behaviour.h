#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "kernel/peds/behaviour.h"

namespace cx_knl {

class Mission;
class PedInstance;

// Drives the peds that fight the player on their own: enemy agents and
// guards. It keeps acting while its ped sits in a vehicle.
class PlayerHostileBehaviourComponent : public BehaviourComponent {
  public:
    enum State : int {
        kStateIdle = 0,
        kStateEngaged = 1,
        kStateTargetLost = 2,
        kStateLookAgain = 3,
    };
    static constexpr int kNoTactic = -1;

    PlayerHostileBehaviourComponent() = default;
    explicit PlayerHostileBehaviourComponent(bool hunter) : hunter_(hunter ? 1 : 0) {}

    void execute(const Behaviour::BehaviourParam &param) override;
    void handleBehaviourEvent(const Behaviour::BehaviourEvent &event) override;
    bool actsInVehicle() const override { return true; }

    State state() const { return state_; }
    PedInstance *target() const { return target_; }
    bool isHunter() const { return hunter_ != 0; }
    void setHunter(bool hunter) { hunter_ = hunter ? 1 : 0; }
    uint8_t squad() const { return squad_; }
    void setSquad(uint8_t squad) { squad_ = squad; }
    uint8_t engagedSquad() const { return engagedSquad_; }
    int tactic() const { return tactic_; }
    int rootTactic() const { return rootTactic_; }

  protected:
    State state_ = kStateIdle;
    PedInstance *target_ = nullptr; // not owned
    uint8_t hunter_ = 0;
    uint8_t squad_ = 1;
    // 0 stands for the player's squad.
    uint8_t engagedSquad_ = 0;
    int tactic_ = kNoTactic;
    int rootTactic_ = kNoTactic;
    // Copied from the tactic record.
    uint8_t kind_ = 0;
    uint8_t agentCommand_ = 0;
    uint16_t p1_ = 0;
    uint16_t p2_ = 0;
    uint16_t p3_ = 0;
    uint8_t tacticFlags_ = 0;
    uint8_t commandIssued_ = 0;
    int waitTime_ = 0;         // ms
    int startDelay_ = 0;       // ms
    int tacticTimer_ = 0;      // ms
    int searchTimer_ = 0;      // ms
    int pursuitCountdown_ = 0; // ms, guards only
    // Targets not to be chosen while their time (ms) lasts.
    std::vector<std::pair<PedInstance *, int>> unreachableTargets_;
};

} // namespace cx_knl
