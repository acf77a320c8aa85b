#pragma once

#include <cstdint>

#include "kernel/peds/action.h"

namespace cx_knl {

class WeaponInstance;

// Lays the item of an inventory slot at the ped's feet; a time bomb lands
// armed.
class PutdownWeaponAction : public MovementAction {
  public:
    static constexpr uint32_t kAnimationWaitMs = 1000;

    explicit PutdownWeaponAction(unsigned char slot);

    uint8_t slot() const { return slot_; }

  protected:
    void doStart(Mission *mission, PedInstance *ped) override;
    bool doExecute(unsigned int elapsedMs, Mission *mission, PedInstance *ped) override;

    uint8_t slot_;
};

// Takes an item off the ground into the inventory.
class PickupWeaponAction : public MovementAction {
  public:
    static constexpr uint32_t kAnimationWaitMs = 1000;
    // The item must lie nearer than one tile.
    static constexpr int64_t kReachSquared = 256 * 256;

    explicit PickupWeaponAction(WeaponInstance *weapon);

    WeaponInstance *weapon() const { return weapon_; }

  protected:
    void doStart(Mission *mission, PedInstance *ped) override;
    bool doExecute(unsigned int elapsedMs, Mission *mission, PedInstance *ped) override;

    // Nobody holds the item, it is whole and the ped has room for it.
    bool isFreeFor(const PedInstance *ped) const;
    bool isInReach(const PedInstance *ped) const;

    WeaponInstance *weapon_; // not owned
};

} // namespace cx_knl
