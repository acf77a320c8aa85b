/*
 * Tracks which of a squad's slots the player has selected, as a bit mask, and which slot leads,
 * then turns the player's orders into actions on the selected peds. Every query and order goes
 * through member(), which returns null for an empty slot or when no squad is set. Orders walk
 * selectedAgents() in slot order, so the lowest selected slot acts first where only one agent
 * acts. The leader slot can point at a member that is not selected. leader() filters out a dead
 * leader, so orders that rely on it do nothing then.
 */
#include "game/squad_selection.h"

#include <algorithm>
#include <bit>

#include "kernel/missions/mission.h"
#include "kernel/missions/mission_manager.h"
#include "kernel/peds/ped_instance.h"
#include "kernel/peds/walk_actions.h"
#include "kernel/world/map.h"
#include "kernel/world/vehicle.h"
#include "kernel/world/weapon.h"
#include "kernel/world/weapon_instance.h"

namespace {

// The low kMaxSlot bits; with four slots this is 0b1111, so stray higher bits never count as
// selected agents.
constexpr uint64_t kSlotBits = (uint64_t{1} << cx_knl::Squad::kMaxSlot) - 1;

uint64_t bitOf(size_t slot) {
    return uint64_t{1} << slot;
}

bool isFirearm(const cx_knl::Weapon *weapon) {
    return weapon != nullptr && weapon->hasFlag(cx_knl::Weapon::kFlagShooting);
}

// Firearms form one category; every other weapon type is one of its own.
bool isSameCategory(const cx_knl::Weapon *held, const cx_knl::Weapon *reference) {
    if (held == nullptr || reference == nullptr) {
        return false;
    }
    if (isFirearm(reference)) {
        return isFirearm(held) || held->getWeaponType() == reference->getWeaponType();
    }
    return held->getWeaponType() == reference->getWeaponType();
}

} // namespace

void SquadSelection::setSquad(cx_knl::Squad *squad) {
    squad_ = squad;
    selectedAgents_ = 0;
    // Stops at the first alive slot, so that slot alone ends up selected and leading.
    for (size_t slot = 0; slot < cx_knl::Squad::kMaxSlot; ++slot) {
        if (isAgentSelectable(slot)) {
            selectedAgents_ = bitOf(slot);
            leader_ = slot;
            return;
        }
    }
}

size_t SquadSelection::size() const {
    // Bits above the slot range are masked off before counting.
    return static_cast<size_t>(std::popcount(selectedAgents_ & kSlotBits));
}

bool SquadSelection::isAgentSelected(size_t slot) const {
    return slot < cx_knl::Squad::kMaxSlot && (selectedAgents_ & bitOf(slot)) != 0;
}

cx_knl::PedInstance *SquadSelection::member(size_t slot) const {
    if (squad_ == nullptr || slot >= cx_knl::Squad::kMaxSlot) {
        return nullptr;
    }
    return squad_->member(slot);
}

cx_knl::PedInstance *SquadSelection::leader() const {
    cx_knl::PedInstance *ped = member(leader_);
    return ped != nullptr && ped->isAlive() ? ped : nullptr;
}

std::vector<cx_knl::PedInstance *> SquadSelection::selectedAgents() const {
    std::vector<cx_knl::PedInstance *> agents;
    for (size_t slot = 0; slot < cx_knl::Squad::kMaxSlot; ++slot) {
        cx_knl::PedInstance *ped = member(slot);
        if (isAgentSelected(slot) && ped != nullptr) {
            agents.push_back(ped);
        }
    }
    return agents;
}

bool SquadSelection::isAgentSelectable(size_t slot) const {
    const cx_knl::PedInstance *ped = member(slot);
    return ped != nullptr && ped->isAlive();
}

size_t SquadSelection::firstOtherAlive(size_t slot) const {
    for (size_t other = 0; other < cx_knl::Squad::kMaxSlot; ++other) {
        // Only aliveness is checked, so the slot returned may not be selected.
        if (other != slot && isAgentSelectable(other)) {
            return other;
        }
    }
    return kNone;
}

bool SquadSelection::selectAgent(size_t slot, bool multiple) {
    if (!isAgentSelectable(slot)) {
        return false;
    }
    const uint64_t before = selectedAgents_;
    if (multiple) {
        // Toggles the bit, so a second multiple-select of the same slot deselects it; the
        // leadership moves on only if this slot led, whichever way the bit went.
        selectedAgents_ ^= bitOf(slot);
        checkLeader(slot);
    } else {
        // A single selection always makes the chosen slot the leader.
        selectedAgents_ = bitOf(slot);
        leader_ = slot;
    }
    // Example: selecting slot 2 alone when only slot 2 was already selected leaves the mask at
    // 0b0100, so this returns false.
    return selectedAgents_ != before;
}

void SquadSelection::checkLeader(size_t slot) {
    if (slot != leader_) {
        return;
    }
    const size_t next = firstOtherAlive(slot);
    // With no other alive member the leadership stays where it is.
    if (next != kNone) {
        leader_ = next;
    }
}

void SquadSelection::deselectAgent(cx_knl::PedInstance *ped) {
    if (ped == nullptr) {
        return;
    }
    for (size_t slot = 0; slot < cx_knl::Squad::kMaxSlot; ++slot) {
        // Matches by pointer, and only the first slot holding the ped is cleared.
        if (member(slot) == ped) {
            selectedAgents_ &= ~bitOf(slot);
            checkLeader(slot);
            return;
        }
    }
}

void SquadSelection::selectAllAgents(bool all) {
    if (all) {
        for (size_t slot = 0; slot < cx_knl::Squad::kMaxSlot; ++slot) {
            if (isAgentSelectable(slot)) {
                // Adds to the current mask, so nothing selected is ever cleared here.
                selectedAgents_ |= bitOf(slot);
            }
        }
        return;
    }
    // A dead leader is never selected again.
    selectedAgents_ = leader() != nullptr ? bitOf(leader_) : 0;
}

void SquadSelection::selectWeaponFromLeader(uint8_t index, bool multiple) {
    cx_knl::PedInstance *head = leader();
    if (head == nullptr) {
        return;
    }
    cx_knl::WeaponInstance *chosen = head->weapon(index);
    if (chosen == nullptr) {
        return;
    }
    // Every selected agent stops its current weapon first, even one that ends up selecting
    // nothing.
    for (cx_knl::PedInstance *agent : selectedAgents()) {
        agent->stopUsingWeapon();
        if (agent == head) {
            // Only the leader picks by inventory index; the others look up a weapon that matches
            // the leader's choice.
            agent->selectWeapon(index);
        } else if (chosen->canShoot()) {
            agent->selectShootingWeaponWithSameTypeFirst(chosen);
        } else if (multiple) {
            // A non-shooting choice reaches the other agents only when multiple is set; otherwise
            // they keep no weapon selected.
            agent->selectMedikitOrShield(chosen->getWeaponType());
        }
    }
}

void SquadSelection::deselectWeaponOfSameCategory(cx_knl::Weapon *weapon) {
    const cx_knl::PedInstance *head = leader();
    for (cx_knl::PedInstance *agent : selectedAgents()) {
        cx_knl::WeaponInstance *held = agent->selectedWeapon();
        if (held == nullptr) {
            continue;
        }
        // The leader drops whatever it holds; the others drop only a weapon of the same category,
        // so a null weapon affects the leader alone.
        if (agent == head || isSameCategory(held->getWeapon(), weapon)) {
            agent->stopUsingWeapon();
            agent->deselectWeapon();
        }
    }
}

void SquadSelection::pickupWeapon(cx_knl::WeaponInstance *item, bool append) {
    if (item == nullptr) {
        return;
    }
    for (cx_knl::PedInstance *agent : selectedAgents()) {
        // Only the first selected agent in slot order with a free inventory place gets the pickup
        // order.
        if (agent->numWeapons() < cx_knl::WeaponHolder::kMaxHoldedWeapons) {
            agent->addMovementAction(agent->createActionPickup(item), append);
            return;
        }
    }
}

void SquadSelection::followPed(cx_knl::PedInstance *target) {
    if (target == nullptr) {
        return;
    }
    for (cx_knl::PedInstance *agent : selectedAgents()) {
        // Agents inside any vehicle ignore the follow order.
        if (agent->inVehicle() == nullptr) {
            agent->addActionFollowPed(target);
        }
    }
}

void SquadSelection::enterOrLeaveVehicle(cx_knl::Vehicle *vehicle, bool append) {
    if (vehicle == nullptr) {
        return;
    }
    for (cx_knl::PedInstance *agent : selectedAgents()) {
        // An agent outside this vehicle, or any agent when it is not a car, is sent to board it.
        if (!vehicle->isCarType() || agent->inVehicle() != vehicle) {
            agent->addMovementAction(agent->createActionEnterVehicle(vehicle), append);
            agent->informPersuadedToEnterVehicle(vehicle);
            continue;
        }
        // Clicking the car one sits in stops it and lets one out.
        if (vehicle->speed() != 0) {
            vehicle->clearDestination();
            vehicle->setSpeed(0);
            cx_knl::PedInstance *driver = vehicle->getDriver();
            if (driver != nullptr && vehicle->containsPed(driver)) {
                driver->destroyAllActions(true);
            }
        }
        vehicle->dropPassenger(agent);
        agent->dropPersuadedFromCar(vehicle);
    }
}

void SquadSelection::moveTo(const cx_knl::TilePoint &target, bool append) {
    cx_knl::Mission *mission = cx_knl::MissionManager::currentMission();
    const std::vector<cx_knl::PedInstance *> agents = selectedAgents();
    // Shared across the agents so that each car gets only one drive order, even when several
    // selected agents sit in it.
    std::vector<cx_knl::Vehicle *> carsOrdered;
    for (size_t j = 0; j < agents.size(); ++j) {
        // j is the agent's place among the selected agents, not its squad slot, so formation
        // positions run 0 to count-1 without gaps.
        moveOne(mission, agents[j], j, agents.size(), target, append, carsOrdered);
    }
}

void SquadSelection::moveOne(cx_knl::Mission *mission, cx_knl::PedInstance *agent, size_t number,
                             size_t count, const cx_knl::TilePoint &target, bool append,
                             std::vector<cx_knl::Vehicle *> &carsOrdered) {
    cx_knl::Vehicle *vehicle = agent->inVehicle();
    if (vehicle != nullptr && !vehicle->isCarType()) {
        // If the vehicle reports itself moving, the agent stays aboard and gets no order;
        // otherwise it gets off and walks like an agent on foot.
        if (vehicle->isTrainMoving(mission)) {
            return;
        }
        agent->dropPersuadedFromCar(vehicle);
        vehicle->dropPassenger(agent);
        vehicle = nullptr;
    }
    if (vehicle == nullptr) {
        cx_knl::TilePoint destination = target;
        if (count > 1) {
            // A lone agent walks to the exact tile; in a group each agent's target comes from its
            // formation position.
            squad_->getPositionInSquadFormation(number, &destination);
        }
        agent->addActionWalk(destination, append);
        return;
    }
    auto *car = dynamic_cast<cx_knl::GenericCar *>(vehicle);
    // A vehicle that is not a GenericCar, or a car already ordered for another agent, gets no
    // order.
    if (car == nullptr ||
        std::find(carsOrdered.begin(), carsOrdered.end(), vehicle) != carsOrdered.end()) {
        return;
    }
    carsOrdered.push_back(vehicle);
    cx_knl::PedInstance *driver = car->getDriver();
    bool driverSelected = false;
    for (size_t slot = 0; slot < cx_knl::Squad::kMaxSlot; ++slot) {
        // Once a match is found, the || skips the rest of the checks, so the loop only asks
        // whether the driver is a selected member.
        driverSelected = driverSelected || (isAgentSelected(slot) && member(slot) == driver);
    }
    if (driver == nullptr || !car->containsPed(driver) || !driverSelected) {
        // The current driver is kept only if it is inside the car and selected; otherwise this
        // agent takes the wheel.
        car->setDriver(agent, true);
        driver = agent;
    }
    cx_knl::TilePoint destination = target;
    if (car->map() != nullptr) {
        // The clicked tile is moved onto a road before the car is sent there.
        car->map()->adjustClickOnRoad(destination);
    }
    driver->addActionDriveVehicle(car, destination, append);
}

void SquadSelection::shootAt(const cx_knl::WorldPoint &aimed) {
    for (cx_knl::PedInstance *agent : selectedAgents()) {
        // Every selected agent gets the order, whatever weapon it holds.
        agent->addActionShootAt(aimed);
    }
}

bool SquadSelection::isTargetInRange(cx_knl::Mission *mission,
                                     cx_knl::ShootableMapObject *target) const {
    if (mission == nullptr || target == nullptr) {
        return false;
    }
    if (target->nature() == cx_knl::MapObject::kNaturePed) {
        const auto *ped = static_cast<const cx_knl::PedInstance *>(target);
        // The player's own agents and persuaded peds never count as targets in range.
        if (ped->isOurAgent() != 0 || ped->persuader() != nullptr) {
            return false;
        }
    }
    for (cx_knl::PedInstance *agent : selectedAgents()) {
        const cx_knl::WeaponInstance *held = agent->selectedWeapon();
        if (held == nullptr || !held->canShoot()) {
            continue;
        }
        cx_knl::WorldPoint from = agent->worldPosition();
        // The shot line starts halfway up the agent's height, not at its feet.
        from.z += agent->sizeZ() / 2;
        cx_knl::Mission::BlockerCriteria criteria;
        criteria.range = static_cast<double>(held->getWeapon()->range());
        criteria.shooter = agent;
        // A copy is passed, so the call can change what it aims at without touching the caller's
        // target.
        cx_knl::ShootableMapObject *aimedAt = target;
        if (mission->checkIfBlockersInShootingLine(from, criteria, &aimedAt, nullptr, nullptr) ==
            cx_knl::Mission::kBMaskBlockerTargetInRange) {
            return true;
        }
    }
    return false;
}
