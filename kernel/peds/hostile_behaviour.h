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

    // Tactic kinds the combat layer itself looks at.
    static constexpr uint8_t kKindEngageSquad = 3;
    static constexpr uint8_t kKindHold = 4;
    static constexpr uint8_t kKindHuntPed = 8;

    // Bits of a level's target mask.
    static constexpr uint8_t kMaskPolice = 0x01;
    static constexpr uint8_t kMaskPlayerAgents = 0x02;
    static constexpr uint8_t kMaskOtherSquads = 0x04;
    static constexpr uint8_t kMaskCivilians = 0x10;
    static constexpr uint8_t kMaskGuards = 0x20;
    static constexpr uint8_t kMaskCriminals = 0x40;

    static constexpr uint8_t kEngageEveryOtherSquad = 255;
    static constexpr int kUnreachableMs = 5000;
    static constexpr int kSearchUnitMs = 96;

    PlayerHostileBehaviourComponent() = default;
    explicit PlayerHostileBehaviourComponent(bool hunter) : hunter_(hunter ? 1 : 0) {}

    void execute(const Behaviour::BehaviourParam &param) override;
    void handleBehaviourEvent(const Behaviour::BehaviourEvent &event) override;
    bool actsInVehicle() const override { return true; }

    // The level's target mask: 6 without a mission.
    static uint8_t resolveTargetMask(const Mission *mission);
    static bool matchesTargetMask(const Mission *mission, const PedInstance *shooter,
                                  const PedInstance *candidate);
    // How far the ped looks for a target; a hunter has no limit.
    double searchRadius(const PedInstance *ped) const;
    // The nearest visible enemy, or for a hunter engaging a squad its
    // weakest member.
    PedInstance *findTargetPed(Mission *mission, PedInstance *ped);
    void followAndShootTarget(PedInstance *ped, PedInstance *target);
    static void activateEnemyEnergyShield(PedInstance *ped);
    // The lower the more harmless: weapons with ammo, the chest mod, health.
    static int threatScore(const PedInstance *ped);

    void markTargetUnreachable(PedInstance *ped, int ms);
    bool isTargetUnreachable(const PedInstance *ped) const;
    void tickUnreachableTargets(unsigned int ms);

    State state() const { return state_; }
    PedInstance *target() const { return target_; }
    bool isHunter() const { return hunter_ != 0; }
    void setHunter(bool hunter) { hunter_ = hunter ? 1 : 0; }
    uint8_t squad() const { return squad_; }
    void setSquad(uint8_t squad) { squad_ = squad; }
    uint8_t engagedSquad() const { return engagedSquad_; }
    void setEngagedSquad(uint8_t squad) { engagedSquad_ = squad; }
    int tactic() const { return tactic_; }
    int rootTactic() const { return rootTactic_; }
    uint8_t kind() const { return kind_; }
    void setKind(uint8_t kind) { kind_ = kind; }
    uint16_t p1() const { return p1_; }
    void setP1(uint16_t p1) { p1_ = p1; }
    int startDelay() const { return startDelay_; }
    void setStartDelay(int ms) { startDelay_ = ms; }
    int searchTimer() const { return searchTimer_; }
    int pursuitCountdown() const { return pursuitCountdown_; }
    int waitTime() const { return waitTime_; }

  protected:
    // The tactic layer's turn within a tick, before the search; `ms` is the
    // time left after the start delay. True ends the tick. The tactic
    // operations plug in here.
    virtual bool executeTactic(const Behaviour::BehaviourParam &param, unsigned int ms);
    // The current tactic is over: the chain moves on to its next record.
    virtual void advanceAgentTactic(Mission *mission, PedInstance *ped);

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

  private:
    bool isEnemyAgent(const PedInstance *ped) const;
    bool engagedSquadDefeated(Mission *mission, const PedInstance *ped) const;
    void endTactic(Mission *mission, PedInstance *ped);
    void executeEngaged(const Behaviour::BehaviourParam &param);
    void executeIdle(const Behaviour::BehaviourParam &param);
    void giveUp(PedInstance *ped);
    void handleHit(const Behaviour::BehaviourEvent &event);
};

} // namespace cx_knl
