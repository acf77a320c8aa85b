#include "kernel/peds/item_actions.h"

#include <algorithm>

#include "kernel/missions/mission.h"
#include "kernel/peds/ped_instance.h"
#include "kernel/world/weapon.h"
#include "kernel/world/weapon_instance.h"

namespace cx_knl {

PutdownWeaponAction::PutdownWeaponAction(unsigned char slot)
    : MovementAction(kActTypePutdown, true, false), slot_(slot) {
    targetState_ = kPedActionStatePutDown;
}

void PutdownWeaponAction::doStart(Mission * /*mission*/, PedInstance *ped) {
    ped->playPickupOrDropAnimation();
    setWaitingFor(kAnimationWaitMs);
}

bool PutdownWeaponAction::doExecute(unsigned int /*elapsedMs*/, Mission * /*mission*/,
                                    PedInstance *ped) {
    if (isWaiting()) {
        return true;
    }
    WeaponInstance *item = ped->dropWeapon(slot_);
    // Nothing left the hand (an empty slot, no ground to lay it on): there
    // is no bomb to arm and nothing was put down.
    if (item == nullptr) {
        setFailed();
        return true;
    }
    if (item->isInstanceOf(Weapon::kWeaponTypeTimeBomb)) {
        item->activate();
    }
    setSucceeded();
    return true;
}

PickupWeaponAction::PickupWeaponAction(WeaponInstance *weapon)
    : MovementAction(kActTypePickup, true, false), weapon_(weapon) {
    targetState_ = kPedActionStatePickUp;
}

bool PickupWeaponAction::isFreeFor(const PedInstance *ped) const {
    return weapon_ != nullptr && weapon_->owner() == nullptr && weapon_->health() > 0 &&
           ped->numWeapons() < WeaponHolder::kMaxHoldedWeapons;
}

bool PickupWeaponAction::isInReach(const PedInstance *ped) const {
    const WorldPoint a = ped->worldPosition();
    const WorldPoint b = weapon_->worldPosition();
    const int64_t dx = a.x - b.x;
    const int64_t dy = a.y - b.y;
    const int64_t dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz < kReachSquared;
}

void PickupWeaponAction::doStart(Mission * /*mission*/, PedInstance *ped) {
    if (!isFreeFor(ped) || !isInReach(ped)) {
        setFailed();
        return;
    }
    ped->playPickupOrDropAnimation();
    setWaitingFor(kAnimationWaitMs);
}

bool PickupWeaponAction::doExecute(unsigned int /*elapsedMs*/, Mission *mission, PedInstance *ped) {
    if (isWaiting()) {
        return true;
    }
    // Another ped may have taken the item, or the inventory filled, while
    // the body bent down: taking it then would hand one item to two peds or
    // lose it off the ground into a full inventory.
    bool onGround = false;
    if (mission != nullptr && weapon_ != nullptr) {
        const std::vector<WeaponInstance *> &ground = mission->weaponsOnGround();
        onGround = std::find(ground.begin(), ground.end(), weapon_) != ground.end();
    }
    if (!onGround || !isFreeFor(ped)) {
        setFailed();
        return true;
    }
    weapon_->setOwner(ped);
    weapon_->deactivate();
    ped->addWeapon(weapon_);
    mission->removeWeaponOnGround(weapon_);
    setSucceeded();
    return true;
}

} // namespace cx_knl
