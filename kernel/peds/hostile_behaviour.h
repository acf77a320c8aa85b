#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "kernel/peds/behaviour.h"

namespace cx_knl {

class Mission;
class PedInstance;
struct TilePoint;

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

    // Tactic kinds.
    static constexpr uint8_t kKindAgentCommand = 1;
    static constexpr uint8_t kKindPlantTimeBomb = 2;
    static constexpr uint8_t kKindEngageSquad = 3;
    static constexpr uint8_t kKindHold = 4;
    static constexpr uint8_t kKindGroupSquad = 5;
    static constexpr uint8_t kKindSelfDestruct = 6;
    static constexpr uint8_t kKindWait = 7;
    static constexpr uint8_t kKindHuntPed = 8;
    static constexpr uint8_t kKindPersuade = 9;
    static constexpr uint8_t kKindDestroyVehicle = 10;

    // Agent commands of kind 1.
    static constexpr uint8_t kCmdGoToPoint = 3;
    static constexpr uint8_t kCmdGoToObject = 4;
    static constexpr uint8_t kCmdBoardVehicle = 9;
    static constexpr uint8_t kCmdLowerWeapon = 11;
    static constexpr uint8_t kCmdSetAdrenaline = 12;
    static constexpr uint8_t kCmdSetIntelligence = 13;
    static constexpr uint8_t kCmdSetPerception = 14;
    static constexpr uint8_t kCmdSetAllIpa = 20;
    static constexpr uint8_t kCmdLeaveVehicle = 25;

    static constexpr int kTacticTimerMs = 12000;
    // A waiting agent moves on once our whole squad is this close.
    static constexpr int kWaitSquadRange = 3840;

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
    // The group the character catalogue gives enemy agents: the side the
    // guards fight for.
    static constexpr uint32_t kEnemyAgentGroupId = 2;
    // Whether a guard (not persuaded) would be shooting at its own side.
    static bool isGuardsOwnSide(const PedInstance *guard, const PedInstance *other);

    PlayerHostileBehaviourComponent() = default;
    explicit PlayerHostileBehaviourComponent(bool hunter) : hunter_(hunter ? 1 : 0) {}

    void execute(const Behaviour::BehaviourParam &param) override;
    void handleBehaviourEvent(const Behaviour::BehaviourEvent &event) override;
    bool actsInVehicle() const override { return true; }
    // Without its target the agent looks for another.
    void forgetPed(const PedInstance *ped) override {
        if (target_ == ped) {
            target_ = nullptr;
            state_ = kStateIdle;
        }
        std::erase_if(unreachableTargets_, [ped](const auto &e) { return e.first == ped; });
    }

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
    int previousTactic() const { return previousTactic_; }
    uint8_t agentCommand() const { return agentCommand_; }
    bool commandIssued() const { return commandIssued_ != 0; }

    // Tactic layer (hostile_tactics.cpp).
    // Loads the record at `index`, or the first active one its chain leads
    // to; nothing for an index outside 0..127 or a chain of no active record.
    void initFromTactic(Mission *mission, int index);
    // Moves on to the next record of the chain, or to a new root at its end;
    // with `grouped` a grouped squad moves on together.
    void advanceAgentTactic(Mission *mission, PedInstance *ped, bool grouped);
    void advanceTactic(Mission *mission) { advanceAgentTactic(mission, nullptr, true); }
    // Each true when the agent acted, which ends its tick.
    bool executeAgentCommand(const Behaviour::BehaviourParam &param);
    bool executePlantTimeBomb(Mission *mission, PedInstance *ped);
    bool executeSelfDestruct(Mission *mission, PedInstance *ped);
    bool executePersuadeTarget(Mission *mission, PedInstance *ped);
    bool executeDestroyVehicle(Mission *mission, PedInstance *ped);
    // A level value 0..255 as an IPA amount in percent.
    static uint8_t ipaPercent(uint16_t value);

  protected:
    // The tactic layer's turn within a tick, before the search; `ms` is the
    // time left after the start delay. True ends the tick.
    bool executeTactic(const Behaviour::BehaviourParam &param, unsigned int ms);

    State state_ = kStateIdle;
    PedInstance *target_ = nullptr; // not owned
    uint8_t hunter_ = 0;
    uint8_t squad_ = 1;
    // 0 stands for the player's squad.
    uint8_t engagedSquad_ = 0;
    int tactic_ = kNoTactic;
    int rootTactic_ = kNoTactic;
    int previousTactic_ = kNoTactic;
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
    enum class SearchGate : uint8_t { kUnknown, kOpen, kHeld };
    SearchGate searchGate_ = SearchGate::kUnknown;

  private:
    // A selected weapon that shoots and has the ammunition it needs.
    static bool holdsShootingWeapon(const PedInstance *ped);
    // Whether the search throttle holds the search back this tick; it counts
    // down once a tick, whoever asks first.
    bool searchHeld(const Mission *mission, unsigned int ms);
    void takeNextTactic(Mission *mission, PedInstance *ped);
    void goToPoint(Mission *mission, PedInstance *ped, const TilePoint &point);
    void executeWait(Mission *mission, PedInstance *ped, unsigned int ms);
    void executeGroupSquad(Mission *mission, PedInstance *ped);
    bool isEnemyAgent(const PedInstance *ped) const;
    bool engagedSquadDefeated(Mission *mission, const PedInstance *ped) const;
    void endTactic(Mission *mission, PedInstance *ped);
    void executeEngaged(const Behaviour::BehaviourParam &param);
    void executeIdle(const Behaviour::BehaviourParam &param);
    void giveUp(PedInstance *ped);
    void handleHit(const Behaviour::BehaviourEvent &event);
};

} // namespace cx_knl
