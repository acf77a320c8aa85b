#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "kernel/world/squad.h"
#include "kernel/world/tile_point.h"
#include "kernel/world/world_point.h"

namespace cx_knl {
class Mission;
class PedInstance;
class ShootableMapObject;
class Vehicle;
class Weapon;
class WeaponInstance;
} // namespace cx_knl

// Which of the squad's agents the player has selected and which one leads,
// and the player's orders to the selected agents. A slot's ped is always
// Squad::member(slot); an empty slot is never selected.
class SquadSelection {
  public:
    SquadSelection() = default;

    // Clears the mask, then selects the first alive member alone as leader;
    // with none alive the mask stays empty and the leader slot unchanged.
    void setSquad(cx_knl::Squad *squad);
    cx_knl::Squad *squad() const { return squad_; }
    void clear() { selectedAgents_ = 0; }
    // Selected slots among 0 to 3.
    size_t size() const;
    uint64_t mask() const { return selectedAgents_; }
    bool isAgentSelected(size_t slot) const;

    size_t leaderSlot() const { return leader_; }
    // The ped of the leader's slot while it is alive, else null: orders that
    // follow the leader then see none.
    cx_knl::PedInstance *leader() const;
    // The member of a slot, null for an empty slot or without a squad.
    cx_knl::PedInstance *member(size_t slot) const;
    // The selected members in slot order.
    std::vector<cx_knl::PedInstance *> selectedAgents() const;

    // Returns whether the mask changed.
    bool selectAgent(size_t slot, bool multiple);
    bool isAgentSelectable(size_t slot) const;
    // Passes the leadership on when `slot` leads.
    void checkLeader(size_t slot);
    void deselectAgent(cx_knl::PedInstance *ped);
    void selectAllAgents(bool all);

    // The callers check that the leader's inventory holds the slot.
    void selectWeaponFromLeader(uint8_t index, bool multiple);
    void deselectWeaponOfSameCategory(cx_knl::Weapon *weapon);
    void pickupWeapon(cx_knl::WeaponInstance *item, bool append);
    void followPed(cx_knl::PedInstance *target);
    void enterOrLeaveVehicle(cx_knl::Vehicle *vehicle, bool append);
    void moveTo(const cx_knl::TilePoint &target, bool append);
    void shootAt(const cx_knl::WorldPoint &aimed);
    bool isTargetInRange(cx_knl::Mission *mission, cx_knl::ShootableMapObject *target) const;

  private:
    // The first alive member other than `slot`, in slot order; kNone if none.
    size_t firstOtherAlive(size_t slot) const;
    void moveOne(cx_knl::Mission *mission, cx_knl::PedInstance *agent, size_t number, size_t count,
                 const cx_knl::TilePoint &target, bool append,
                 std::vector<cx_knl::Vehicle *> &carsOrdered);

    static constexpr size_t kNone = static_cast<size_t>(-1);

    uint64_t selectedAgents_ = 0;
    size_t leader_ = 0;
    cx_knl::Squad *squad_ = nullptr; // not owned
};
