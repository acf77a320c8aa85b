#pragma once

#include <cstdint>
#include <vector>

#include "kernel/peds/behaviour.h"
#include "kernel/world/world_point.h"

namespace cx_knl {

class Mission;
class PedInstance;
class WeaponInstance;

// The player's agents: health regained over time with a chest mod, and
// return fire on their own once their intelligence allows it.
class CommonAgentBehaviourComponent : public BehaviourComponent {
  public:
    static constexpr int kRegeratesHealthStep = 1;
    // Regeneration period by chest version, and while adrenaline is low.
    static constexpr uint32_t kRegenerationPeriods[] = {12800, 6400, 3200};
    static constexpr uint32_t kLowAdrenalineRegenerationPeriod = 800;
    static constexpr uint8_t kLowAdrenalineLevel = 4;
    // Below this intelligence an agent never fires by itself.
    static constexpr uint8_t kMinIntelligenceForAutoFire = 56;
    static constexpr int kThreatScoutDistance = 1600;
    static constexpr int kMaxReactionDelay = 3000;
    // A line of fire stopped by the map this short of the threat still hits.
    static constexpr int kReachTolerance = 64;

    // Reads the regeneration period from the ped's chest mod.
    explicit CommonAgentBehaviourComponent(const PedInstance *ped);

    void execute(const Behaviour::BehaviourParam &param) override;
    void handleBehaviourEvent(const Behaviour::BehaviourEvent &event) override;

    bool isRegenerating() const { return regenerating_ != 0; }
    uint32_t regenerationPeriod() const { return regenerationPeriod_; }
    PedInstance *target() const { return target_; }
    void forgetPed(const PedInstance *ped) override {
        if (target_ == ped) {
            target_ = nullptr;
        }
    }
    int reactionDelay() const { return reactionDelay_; }
    bool isDelaySet() const { return delaySet_ != 0; }

    // The time before the first shot of an engagement: it shrinks with
    // intelligence and a better brain mod.
    static int reactionDelayFor(const PedInstance *ped);

  private:
    struct ThreatInfo {
        double distance;
        PedInstance *ped;
    };
    struct ReachableThreat {
        double distance;
        bool hit;
        PedInstance *ped;
        WorldPoint aimPoint;
    };

    void regenerate(PedInstance *ped, uint32_t elapsed);
    void findThreats(PedInstance *ped, Mission *mission, std::vector<ThreatInfo> &threats) const;
    void findReachableThreats(PedInstance *ped, Mission *mission,
                              const std::vector<ThreatInfo> &threats,
                              std::vector<ReachableThreat> &reachable) const;
    void fireAtThreats(PedInstance *ped, Mission *mission, uint32_t elapsed,
                       const std::vector<ThreatInfo> &threats);
    void stopShootingTarget(PedInstance *ped);
    void clearDelay();

    uint8_t regenerating_ = 0;
    uint32_t regenerationElapsed_ = 0;
    uint32_t regenerationPeriod_ = 0;
    PedInstance *target_ = nullptr; // not owned
    int reactionDelay_ = 0;
    uint8_t delaySet_ = 0;
};

// The player's agents: with the persuasion device in hand, persuades every
// ped in reach.
class PersuaderBehaviourComponent : public BehaviourComponent {
  public:
    // The device's range comes from the weapon catalogue, 0 without one.
    PersuaderBehaviourComponent();
    explicit PersuaderBehaviourComponent(int range) : range_(range) {}

    void execute(const Behaviour::BehaviourParam &param) override;
    void handleBehaviourEvent(const Behaviour::BehaviourEvent &event) override;

    bool isActive() const { return active_ != 0; }
    int range() const { return range_; }
    // The device's range as a brain mod of the ped stretches it.
    static int effectiveRange(const PedInstance *ped, int range);

  private:
    uint8_t active_ = 0;
    int range_ = 0;
};

// A persuaded ped follows its persuader, raises and lowers its weapon with
// it, and goes for a gun lying nearby when it has none that shoots.
class PersuadedBehaviourComponent : public BehaviourComponent {
  public:
    enum State : int {
        kStateNew = 0,
        kStateSetUp = 1,
        kStateFollowing = 2,
        kStateWaitingForWeapon = 3,
        kStateFetchingWeapon = 4,
    };
    static constexpr double kMaxRangeForSearchingWeapon = 768.0;
    static constexpr uint32_t kSearchPeriod = 500;

    PersuadedBehaviourComponent() = default;

    void execute(const Behaviour::BehaviourParam &param) override;
    void handleBehaviourEvent(const Behaviour::BehaviourEvent &event) override;

    // Sends the fetch in the alternative chain after another item.
    void changeTargetWeaponInAltActions(WeaponInstance *weapon, PedInstance *ped);

    State state() const { return state_; }
    // The nearest loaded gun nobody holds, on the ped's level or one beside
    // it, within kMaxRangeForSearchingWeapon; null when none.
    static WeaponInstance *findWeaponWithAmmo(Mission *mission, const PedInstance *ped);

  private:
    void setUpFollow(PedInstance *ped);
    // Whether the ped lacks a loaded gun; selects or lowers what it has to
    // match its persuader.
    bool updateWeapons(PedInstance *ped);
    void fetchWeapon(PedInstance *ped, WeaponInstance *weapon);

    State state_ = kStateNew;
    uint32_t searchElapsed_ = 0;
    uint32_t searchPeriod_ = kSearchPeriod;
};

} // namespace cx_knl
