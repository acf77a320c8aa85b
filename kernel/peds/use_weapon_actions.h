#pragma once

#include <cstdint>

#include "kernel/peds/action.h"
#include "kernel/world/damage_to_inflict.h"
#include "kernel/world/world_point.h"

namespace cx_knl {

class Mission;
class PedInstance;
class WeaponInstance;

// One shot: the ped halts and poses for it, then the weapon cools down.
class ShootAction : public UseWeaponAction {
  public:
    // How long the ped holds its shooting pose.
    static constexpr uint32_t kShootPoseTime = 150;
    // Answers of PedInstance::addActionShootAt.
    static constexpr uint8_t kShootActionNotAdded = 0;
    static constexpr uint8_t kShootActionAutomaticShoot = 1;
    static constexpr uint8_t kShootActionSingleShoot = 2;

    ShootAction(const WorldPoint &aimed, WeaponInstance *item);

    bool execute(unsigned int elapsedMs, Mission *mission, PedInstance *ped) override;
    void stop() override;

    void setAimedAt(const WorldPoint &aimed) { aimedAt_ = aimed; }
    const WorldPoint &aimedAt() const { return aimedAt_; }
    WeaponInstance *weapon() const { return item_; }

    // The hit record of one shot of `item` by `ped` at the aimed point.
    void fillDamageDesc(PedInstance *ped, WeaponInstance *item, DamageToInflict &d) const;

  protected:
    // Lets the owner's body and suspended movement go on after the shot.
    void releaseOwner();
    void coolDown(PedInstance *ped);

    WeaponInstance *item_; // not owned
    WorldPoint aimedAt_;
};

// A burst: one shot per fire-rate period while the trigger is held.
class AutomaticShootAction : public ShootAction {
  public:
    using ShootAction::ShootAction;

    bool execute(unsigned int elapsedMs, Mission *mission, PedInstance *ped) override;
    void stop() override;

  private:
    uint32_t fireRateAcc_ = 0;
    bool firstTick_ = true;
};

class UseMedikitAction : public UseWeaponAction {
  public:
    explicit UseMedikitAction(WeaponInstance *item);
    bool execute(unsigned int elapsedMs, Mission *mission, PedInstance *ped) override;

  private:
    WeaponInstance *item_; // not owned
};

// Keeps a shield switched on while the ped holds it and it has charge.
class UseEnergyShieldAction : public UseWeaponAction {
  public:
    explicit UseEnergyShieldAction(WeaponInstance *item);
    bool execute(unsigned int elapsedMs, Mission *mission, PedInstance *ped) override;
    void stop() override;

  private:
    WeaponInstance *item_; // not owned
};

} // namespace cx_knl
