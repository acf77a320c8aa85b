/*
 * Handles a ped's weapon use in combat. It decides whether an item may be selected, reacts when
 * items are selected, deselected or removed, drops items to the ground, reports shield state,
 * stops or re-aims an ongoing shot, and scatters an aimed point by range and accuracy. The
 * selection handlers keep weaponToReselect_ and emulatedGroupDefs_ in step: a medikit remembers
 * the gun it displaced, and an access card adds a group definition that deselection takes away
 * again. Shooting weapons raise ShootingWeaponSelectedEvent on both selection and deselection,
 * except for unpersuaded police. Dropping needs a current mission, because each dropped item is
 * handed to it as a ground item.
 */
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "kernel/missions/mission.h"
#include "kernel/missions/mission_manager.h"
#include "kernel/peds/ped_events.h"
#include "kernel/peds/ped_instance.h"
#include "kernel/peds/use_weapon_actions.h"
#include "kernel/world/map.h"
#include "kernel/world/weapon.h"
#include "kernel/world/weapon_instance.h"
#include "utils/event_manager.h"

namespace cx_knl {

namespace {

// The group an access card lets its holder pass for: the police's.
constexpr uint32_t kAccessCardGroup = 4;

// Energy and clone shields share handling: each is deactivated and loses its use action on
// deselection, and each goes through the same charge checks in canSelectWeapon.
bool isShieldType(Weapon::WeaponType type) {
    return type == Weapon::kWeaponTypeEnergyShield || type == Weapon::kWeaponTypeCloneShield;
}

// Adds the pair only if it is absent, so selecting an access card twice leaves one entry and one
// removal undoes it.
void addGroupDef(PedInstance::Mmuu32_t &defs, uint32_t id, uint32_t subId) {
    auto [first, last] = defs.equal_range(id);
    for (auto it = first; it != last; ++it) {
        if (it->second == subId) {
            return;
        }
    }
    defs.emplace(id, subId);
}

// Erases a single matching pair and returns at once, before the erased iterator could be advanced;
// an absent pair is ignored.
void removeGroupDef(PedInstance::Mmuu32_t &defs, uint32_t id, uint32_t subId) {
    auto [first, last] = defs.equal_range(id);
    for (auto it = first; it != last; ++it) {
        if (it->second == subId) {
            defs.erase(it);
            return;
        }
    }
}

} // namespace

// Medikits and shields are refused for a dead ped, are refused while its hands aren't free, and
// otherwise need charge left; a medikit is also refused at full health. Example: a ped at 8 of 16
// health, with free hands and a medikit that uses ammo and has 1 left, gets true.
bool PedInstance::canSelectWeapon(WeaponInstance *item) {
    if (item == nullptr) {
        return false;
    }
    const Weapon::WeaponType type = item->getWeaponType();
    if (item->getWeapon() == nullptr ||
        (type != Weapon::kWeaponTypeMediKit && !isShieldType(type))) {
        // Items without a Weapon, and every other type, defer to the item's own selectable flag.
        return item->isSelectable();
    }
    if (health_ <= 0 || (type == Weapon::kWeaponTypeMediKit && health_ == startHealth_)) {
        return false;
    }
    if (!isFreeToUseWeapon()) {
        return false;
    }
    return item->hasFlag(Weapon::kFlagUsesAmmo) && item->ammoRemaining() > 0;
}

void PedInstance::handleWeaponSelected(WeaponInstance *selected, WeaponInstance *old) {
    if (selected == nullptr) {
        return;
    }
    switch (selected->getWeaponType()) {
    case Weapon::kWeaponTypeMediKit:
        // Only the gun put away for this very medikit is taken back.
        weaponToReselect_ =
            old != nullptr && old->canShoot() && old->ammoRemaining() > 0 ? old : nullptr;
        // Selecting a medikit at once queues the action that uses it.
        addActionUseMedikit(selected);
        break;
    case Weapon::kWeaponTypeAccessCard:
        // While the card is in hand, the ped carries an extra group definition for the police
        // group.
        addGroupDef(emulatedGroupDefs_, kAccessCardGroup, kAccessCardGroup);
        break;
    case Weapon::kWeaponTypePersuadatron:
        behaviour_.handleBehaviourEvent(Behaviour::kBehvEvtPersuaderSelected, nullptr);
        break;
    case Weapon::kWeaponTypeCloneShield:
    case Weapon::kWeaponTypeEnergyShield:
        // Only a clone shield picks a disguise, and only on a ped with an animation player; both
        // shield types then get their use action.
        if (selected->isInstanceOf(Weapon::kWeaponTypeCloneShield) && player_) {
            pickCloneShieldDisguise();
        }
        addActionUseEnergyShield(selected);
        playStandOrWalkAnimation();
        break;
    default:
        if (selected->canShoot()) {
            playStandOrWalkAnimation();
        }
        break;
    }
    // An officer's own gun is no threat to report; a persuaded one's is.
    const bool unpersuadedPolice = type_ == kPedTypePolice && persuader_ == nullptr;
    // Tests selectedWeapon_ rather than the parameter: the event fires only when that member holds
    // a weapon that can shoot.
    if (!unpersuadedPolice && selectedWeapon_ != nullptr && selectedWeapon_->canShoot()) {
        EventManager::fire<ShootingWeaponSelectedEvent>(this, true);
    }
}

void PedInstance::handleWeaponDeselected(WeaponInstance *old) {
    if (old == nullptr) {
        return;
    }
    const Weapon::WeaponType type = old->getWeaponType();
    // Whenever a medikit leaves the hand, the remembered gun is forgotten, so a later medikit
    // can't bring back an old one.
    if (type == Weapon::kWeaponTypeMediKit) {
        weaponToReselect_ = nullptr;
    }
    if (type == Weapon::kWeaponTypeAccessCard) {
        removeGroupDef(emulatedGroupDefs_, kAccessCardGroup, kAccessCardGroup);
    }
    if (isShieldType(type)) {
        old->deactivate();
        // Only the item in hand is ever used, so the action is this shield's.
        destroyUseWeaponAction();
    }
    // A persuadatron notifies the behaviour instead. Other shooting weapons fire the event with
    // false, under the same police exception as on selection.
    if (type == Weapon::kWeaponTypePersuadatron) {
        behaviour_.handleBehaviourEvent(Behaviour::kBehvEvtPersuaderDeselected, nullptr);
    } else if (old->canShoot() && !(type_ == kPedTypePolice && persuader_ == nullptr)) {
        EventManager::fire<ShootingWeaponSelectedEvent>(this, false);
    }
    playStandOrWalkAnimation();
}

void PedInstance::handleWeaponRemoved(WeaponInstance *removed) {
    // If the remembered gun itself leaves the inventory, it is forgotten, so nothing later
    // reselects an item the ped no longer holds.
    if (removed == weaponToReselect_) {
        weaponToReselect_ = nullptr;
    }
}

WeaponInstance *PedInstance::dropWeapon(uint8_t index) {
    Mission *mission = MissionManager::currentMission();
    WeaponInstance *item = weapon(index);
    // Without a mission there is no ground to keep the item: it stays held.
    if (mission == nullptr || item == nullptr) {
        return nullptr;
    }
    // Stops the running use action before the item is taken out, so that action doesn't go on
    // using an item the ped no longer carries.
    if (item == selectedWeapon_ && useWeaponAction_ != nullptr) {
        useWeaponAction_->stop();
    }
    item = removeWeaponAtIndex(index);
    if (item == nullptr) {
        return nullptr;
    }
    // The item is put at the ped's own position and map, and the mission takes it as a ground
    // item.
    item->setMap(map_);
    item->setPosition(pos_);
    item->setOnMap(true);
    mission->addWeaponToGround(item);
    return item;
}

void PedInstance::dropAllWeapons() {
    // Always drops index 0, because each drop shortens the list. A null result, as when there is
    // no mission, ends the loop instead of spinning on the same item.
    while (numWeapons() != 0) {
        WeaponInstance *item = dropWeapon(0);
        if (item == nullptr) {
            return;
        }
        TilePoint at(pos_.tx, pos_.ty, pos_.tz);
        // Scatters the item to a random offset of 0..255 on each axis within the ped's tile, then
        // settles it onto any slope.
        at.ox = std::rand() % 256;
        at.oy = std::rand() % 256;
        item->setPosition(at);
        item->adjustPositionForSlope();
    }
}

bool PedInstance::isEnergyShieldActivated() const {
    // A shield counts as on only while it is selected, activated and has charge left; a clone
    // shield counts as soon as it is selected.
    return selectedWeapon_ != nullptr &&
           selectedWeapon_->isInstanceOf(Weapon::kWeaponTypeEnergyShield) &&
           selectedWeapon_->isActive() && selectedWeapon_->ammoRemaining() > 0;
}

bool PedInstance::isCloneShieldActivated() const {
    return selectedWeapon_ != nullptr &&
           selectedWeapon_->isInstanceOf(Weapon::kWeaponTypeCloneShield);
}

void PedInstance::stopShooting() {
    // Only automatic fire is cut off; a shot from any other weapon runs on. The request then
    // passes to each living persuaded ped other than this one.
    if (useWeaponAction_ != nullptr && useWeaponAction_->type() == Action::kActTypeShoot) {
        const auto *shot = dynamic_cast<ShootAction *>(useWeaponAction_);
        if (shot != nullptr && shot->weapon() != nullptr &&
            shot->weapon()->hasFlag(Weapon::kFlagAutomatic)) {
            useWeaponAction_->stop();
        }
    }
    for (PedInstance *follower : persuadedPeds_) {
        if (follower != this && follower->isAlive()) {
            follower->stopShooting();
        }
    }
}

void PedInstance::updateShootingTarget(const WorldPoint &aimed) {
    // Re-aims only a running shoot action; any other use action is left untouched.
    if (useWeaponAction_ != nullptr && useWeaponAction_->type() == Action::kActTypeShoot) {
        if (auto *shot = dynamic_cast<ShootAction *>(useWeaponAction_)) {
            shot->setAimedAt(aimed);
        }
    }
}

int PedInstance::getTimeBetweenShoots(WeaponInstance *item) const {
    const int reload =
        item != nullptr && item->getWeapon() != nullptr ? item->getWeapon()->reloadTime() : 0;
    // Example: a reload time of 300 gives 300 plus kDefaultShootReactionTime; with no weapon, the
    // wait is the reaction time alone.
    return reload + kDefaultShootReactionTime;
}

void PedInstance::adjustAimedPtWithRangeAndAccuracy(Weapon *weapon, WorldPoint *aimed) {
    if (weapon == nullptr || aimed == nullptr) {
        return;
    }
    const WorldPoint s = worldPosition();
    if (map_ != nullptr) {
        // As the line of fire: only a point above a top-floor ped's head is
        // off the map.
        const int top = (map_->maxZ() + 1) * WorldPoint::kLevelUnits;
        if (s.z > top || aimed->z > top) {
            return;
        }
    }
    double dx = aimed->x - s.x;
    double dy = aimed->y - s.y;
    double length = std::sqrt(dx * dx + dy * dy);
    // An aim at the ped's own x,y has no direction to spread along and would divide by zero below.
    if (length == 0.0) {
        return;
    }
    const double range = weapon->range();
    // Example: an aim 1000 units away with a range of 500 gives a scale of 0.5, which pulls the
    // point, height included, to halfway. dx and dy are then taken again from the truncated
    // coordinates.
    if (length > range) {
        const double scale = range / length;
        aimed->x = s.x + static_cast<int>(dx * scale);
        aimed->y = s.y + static_cast<int>(dy * scale);
        aimed->z = s.z + static_cast<int>(scale * (aimed->z - s.z));
        dx = aimed->x - s.x;
        dy = aimed->y - s.y;
        length = range;
        // A weapon without range leaves no line to spread along.
        if (length <= 0.0) {
            return;
        }
    }
    double accuracy = 0.0;
    getAccuracy(accuracy);
    // Worse accuracy widens both spreads. Example: accuracy 0.75, with angles from 2 to 10
    // degrees, gives 2 + 0.25 * 8 = 4 degrees.
    const double inaccuracy = 1.0 - std::clamp(accuracy, 0.0, 1.0);
    const double angle =
        (weapon->shotAngleMin() + inaccuracy * (weapon->shotAngleMax() - weapon->shotAngleMin())) *
        M_PI / 180.0;
    const double depth =
        weapon->shotDepthMin() + inaccuracy * (weapon->shotDepthMax() - weapon->shotDepthMin());
    if (angle <= 0.0001 && depth <= 0.0001) {
        return;
    }
    // t is the tangent of a random fraction of the angle, from -1 to 1 in steps of 0.001; k is a
    // random fraction of the depth on the same scale.
    const double t = std::tan(angle * (std::rand() % 2001 - 1000) / 1000.0);
    const double k = depth * (std::rand() % 2001 - 1000) / 1000.0;
    // Shifts the point sideways by t times the length along the normal (-dy, dx) and along the
    // line by k. Example: dx 100, dy 0, t 0.1, k 5 add 5 to x and 10 to y.
    aimed->x += static_cast<int>(std::lround(-length * t * dy / length + dx / length * k));
    aimed->y += static_cast<int>(std::lround(length * t * dx / length + dy / length * k));
}

bool PedInstance::inSightRange(const MapObject *object) const {
    if (object == nullptr) {
        return false;
    }
    const WorldPoint a = worldPosition();
    const WorldPoint b = object->worldPosition();
    const double dx = a.x - b.x;
    const double dy = a.y - b.y;
    const double dz = a.z - b.z;
    const double sight = sightRange_;
    // Compares squared distances to avoid a square root; an object exactly at sightRange_ counts
    // as out of sight.
    return dx * dx + dy * dy + dz * dz < sight * sight;
}

} // namespace cx_knl
