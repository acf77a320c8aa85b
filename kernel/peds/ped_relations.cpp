/*
 * Decides how peds relate to one another: friendship, hostility and persuasion. Group memberships
 * live in Mmuu32_t multimaps of group id to sub id, where a sub of 0 stands for every sub of that
 * id. isFriendWith and isHostileTo test these maps against a target's real group, or against its
 * emulated group defs when it has any. canPersuade checks range and points first.
 * handlePersuadedBy then turns the target into a follower, and addPersuaded adds the target's cost
 * to the persuader's points. Followers are told of vehicles, dropped from them and handed to a
 * squad mate, and applySpeedModifier scales speed by load, legs mod, adrenaline and persuader.
 */
#include <algorithm>
#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include "kernel/missions/ped_manager.h"
#include "kernel/peds/agent_behaviours.h"
#include "kernel/peds/ped_instance.h"
#include "kernel/peds/walk_actions.h"
#include "kernel/world/squad.h"
#include "kernel/world/vehicle.h"
#include "kernel/world/weapon_instance.h"

namespace cx_knl {

namespace {

// The group sub id that isFriendWith treats as police when it records peds emulating its group.
constexpr uint32_t kPoliceSubId = 4;
constexpr uint32_t kPointsCeiling = 0xFFFF;

// Clamps a sum to 0xFFFF so points never wrap in 16 bits; e.g. 70000 becomes 65535.
uint16_t saturate(uint64_t points) {
    return static_cast<uint16_t>(std::min<uint64_t>(points, kPointsCeiling));
}

// Looks the cost up in a fresh PedManager's stats; a missing entry or a cost of 0 or below counts
// as 0, so such a ped adds no points.
uint32_t persuasionCost(PedInstance::PedType type) {
    PedManager manager;
    const CharacterStats *stats = manager.getStats(type, false);
    return stats != nullptr && stats->persuasionCost > 0
               ? static_cast<uint32_t>(stats->persuasionCost)
               : 0u;
}

} // namespace

// A sub of 0 is a wildcard: it replaces every entry of the id with a single (id, 0), and adding it
// again does nothing. Any other sub is stored once, even after a wildcard, which then stays first
// in the range.
void PedInstance::Mmuu32_t::add(uint32_t id, uint32_t sub) {
    auto [first, last] = equal_range(id);
    if (sub == 0) {
        if (first != last && first->second == 0) {
            return;
        }
        erase(first, last);
        emplace(id, 0);
        return;
    }
    for (auto it = first; it != last; ++it) {
        if (it->second == sub) {
            return;
        }
    }
    // Equal keys go behind the existing ones.
    emplace(id, sub);
}

// Sub 0 removes the whole id. Otherwise only the first matching entry goes, so removing one sub
// from an id stored as a wildcard does nothing.
void PedInstance::Mmuu32_t::rm(uint32_t id, uint32_t sub) {
    auto [first, last] = equal_range(id);
    if (sub == 0) {
        erase(first, last);
        return;
    }
    for (auto it = first; it != last; ++it) {
        if (it->second == sub) {
            erase(it);
            return;
        }
    }
}

bool PedInstance::Mmuu32_t::holds(uint32_t id, uint32_t sub) const {
    auto [first, last] = equal_range(id);
    if (first == last) {
        return false;
    }
    // A query with sub 0 matches any entry of the id, and a stored wildcard, kept first by add,
    // matches any sub.
    if (sub == 0 || first->second == 0) {
        return true;
    }
    return std::any_of(first, last, [sub](const auto &entry) { return entry.second == sub; });
}

// True when at least one of this map's entries is held by other; an empty map on either side gives
// false.
bool PedInstance::Mmuu32_t::isIn_All(const Mmuu32_t &other) const {
    if (empty() || other.empty()) {
        return false;
    }
    return std::any_of(begin(), end(), [&other](const auto &entry) {
        return other.holds(entry.first, entry.second);
    });
}

// With idsOnly, subs are ignored and any shared group id counts.
bool PedInstance::isInEmulatedGroupDef(const Mmuu32_t &other, bool idsOnly) const {
    if (!idsOnly) {
        return emulatedGroupDefs_.isIn_All(other);
    }
    if (emulatedGroupDefs_.empty() || other.empty()) {
        return false;
    }
    return std::any_of(emulatedGroupDefs_.begin(), emulatedGroupDefs_.end(),
                       [&other](const auto &entry) { return other.count(entry.first) != 0; });
}

// Not const, because spotting a ped that poses as this ped's group may record it.
bool PedInstance::isFriendWith(PedInstance *other) {
    if (other == nullptr) {
        return false;
    }
    if (friends_.count(other) != 0) {
        return true;
    }
    // The other ped wears this ped's group as a disguise; only an unpersuaded police ped remembers
    // such peds in pedsEmulatingGroup_.
    if (other->emulatedGroupDefs_.holds(groupId_, groupSubId_)) {
        if (groupSubId_ == kPoliceSubId && persuader_ == nullptr) {
            pedsEmulatingGroup_.insert(other);
        }
        return true;
    }
    // friendPedTypes_ is keyed by the other ped's group sub id.
    if (friendPedTypes_.count(other->groupSubId_) != 0) {
        return true;
    }
    return groupId_ == other->groupId_;
}

// Vehicles answer for their occupants. A zero mask falls back to hostileMask_ for the final test
// against the target's object group mask.
bool PedInstance::isHostileTo(ShootableMapObject *target, uint32_t mask) {
    if (target == nullptr) {
        return false;
    }
    if (target->nature() == MapObject::kNatureVehicle) {
        return static_cast<Vehicle *>(target)->containsHostilesForPed(this, mask);
    }
    if (target->nature() != MapObject::kNaturePed) {
        return false;
    }
    auto *ped = static_cast<PedInstance *>(target);
    const WeaponInstance *shown = ped->selectedWeapon();
    // Any non-agent ignores a target that shows a clone shield.
    if (shown != nullptr && shown->getWeaponType() == Weapon::kWeaponTypeCloneShield &&
        type_ != kPedTypeAgent) {
        return false;
    }
    if (isFriendWith(ped)) {
        return false;
    }
    if (!ped->emulatedGroupDefs_.empty()) {
        // A disguise hides the own group: only the groups passed for count.
        if (ped->isInEmulatedGroupDef(enemyGroupDefs_, true)) {
            return true;
        }
    } else if (enemyGroupDefs_.holds(ped->groupId_, ped->groupSubId_)) {
        return true;
    }
    if (mask == 0) {
        mask = hostileMask_;
    }
    return (mask & ped->objectGroupMask_) != 0;
}

// Needs both an access card in hand and a version 3 brain mod.
bool PedInstance::hasAccessCard() const {
    const WeaponInstance *shown = selectedWeapon();
    const Mod *brain = slot(Mod::kModTypeBrain);
    return shown != nullptr && shown->getWeaponType() == Weapon::kWeaponTypeAccessCard &&
           brain != nullptr && brain->version() == Mod::kModVersion3;
}

// Civilians and criminals cost nothing. For other types, the base cost is scaled by the brain mod,
// with -1 meaning no brain. For example, a police cost of 6 needs 12 without a brain, 3 with
// version 2, 3 with version 3, and 6 otherwise.
uint16_t PedInstance::getRequiredPointsToPersuade(PedType type) const {
    if (type == kPedTypeCivilian || type == kPedTypeCriminal) {
        return 0;
    }
    const uint64_t cost = persuasionCost(type);
    const Mod *brain = slot(Mod::kModTypeBrain);
    const int version = brain == nullptr ? -1 : brain->version();
    uint64_t points = cost;
    switch (type) {
    case kPedTypeAgent: {
        static constexpr uint64_t kFactor[] = {4, 2, 0, 1};
        // kFactor is indexed by version + 1, so no brain takes 4 times the cost; version 2 is a
        // fixed 11 whatever the cost.
        points = version == Mod::kModVersion2 ? 11 : cost * kFactor[version + 1];
        break;
    }
    case kPedTypePolice:
        if (version == -1) {
            points = 2 * cost;
        } else if (version == Mod::kModVersion2) {
            points = 3;
        } else if (version == Mod::kModVersion3) {
            points = cost / 2;
        }
        break;
    case kPedTypeGuard:
        if (version == -1) {
            points = 2 * cost;
        } else if (version != Mod::kModVersion1) {
            points = 1;
        }
        break;
    default:
        break;
    }
    return saturate(points);
}

bool PedInstance::canPersuade(PedInstance *target, int range) const {
    if (target == nullptr || target->persuader_ != nullptr || target->health() < 1) {
        return false;
    }
    if (target->currentAction_ != nullptr &&
        target->currentAction_->type() == Action::kActTypeHit) {
        return false;
    }
    // Position per axis in world units: 256 per tile horizontally and 128 per level, plus the
    // offset, kept in 64 bits so squaring cannot overflow.
    const auto axis = [](int tile, int off, int unit) {
        return static_cast<int64_t>(tile) * unit + off;
    };
    const int64_t dx = axis(tileX(), offX(), 256) - axis(target->tileX(), target->offX(), 256);
    const int64_t dy = axis(tileY(), offY(), 256) - axis(target->tileY(), target->offY(), 256);
    const int64_t dz = axis(tileZ(), offZ(), 128) - axis(target->tileZ(), target->offZ(), 128);
    const int64_t r = range;
    // The range is exclusive: with range 256, a target exactly one tile east at the same offsets
    // gives 65536 >= 65536 and is out of reach.
    if (dx * dx + dy * dy + dz * dz >= r * r) {
        return false;
    }
    return persuasionPoints_ >= getRequiredPointsToPersuade(target->type_);
}

void PedInstance::addPersuaded(PedInstance *p) {
    if (p == nullptr) {
        return;
    }
    persuadedPeds_.insert(p);
    // Points grow by the follower's persuasion cost, saturated at 0xFFFF.
    persuasionPoints_ = saturate(uint64_t{persuasionPoints_} + persuasionCost(p->type_));
}

void PedInstance::handlePersuadedBy(PedInstance *persuader) {
    if (persuader == nullptr) {
        return;
    }
    // The persuader's points grow first. Then this ped takes the persuader's group and a persuaded
    // behaviour, and swaps its own friends and found hostiles for the persuader's enemies and
    // hostile mask.
    persuader->addPersuaded(this);
    groupId_ = persuader->groupId_;
    persuader_ = persuader;
    persuaded_ = 1;
    behaviour_.replaceAllcomponentsBy(std::make_unique<PersuadedBehaviourComponent>());
    const WeaponInstance *shown = persuader->selectedWeapon();
    // A follower arms itself only if its persuader shows a weapon that can shoot; otherwise it
    // puts its own weapon away.
    if (shown != nullptr && shown->canShoot()) {
        if (selectedWeapon() == nullptr) {
            selectShootingWeaponWithAmmo();
        }
    } else if (selectedWeapon() != nullptr) {
        deselectWeapon();
    }
    // Copying the enemy defs onto themselves is skipped when a ped is its own persuader.
    if (persuader != this) {
        enemyGroupDefs_ = persuader->enemyGroupDefs_;
    }
    friends_.clear();
    hostilesFound_.clear();
    hostileMask_ = persuader->hostileMask_;
}

// Moves a follower to a new owner, whose points grow by the follower's cost. The follower's group
// is left unchanged, and a follow default action is retargeted at the owner.
void PedInstance::setNewOwner(PedInstance *owner) {
    if (owner == nullptr) {
        return;
    }
    owner->addPersuaded(this);
    persuader_ = owner;
    if (defaultActions_ != nullptr && defaultActions_->type() == Action::kActTypeFollow) {
        static_cast<FollowAction *>(defaultActions_)->setTarget(owner);
    }
}

void PedInstance::informPersuadedToEnterVehicle(Vehicle *vehicle) {
    // A copy: a follower's conduct may change the set while it hears.
    const std::set<PedInstance *> followers = persuadedPeds_;
    for (PedInstance *follower : followers) {
        follower->behaviour_.handleBehaviourEvent(Behaviour::kBehvEvtEnterVehicle, vehicle);
    }
}

void PedInstance::dropPersuadedFromCar(Vehicle *vehicle) {
    if (vehicle == nullptr) {
        return;
    }
    const std::set<PedInstance *> followers = persuadedPeds_;
    for (PedInstance *follower : followers) {
        vehicle->dropPassenger(follower);
        // Each dropped follower goes back to its default action.
        follower->setCurrentActionWithSource(Action::kActionSourceDefault);
    }
}

// Detaches this ped from its own persuader first. If it is one of our agents, its followers go to
// the first living other member in squad slot order; with no such member, they stay in the set.
void PedInstance::updatePersuadedRelations(Squad *squad) {
    if (persuader_ != nullptr) {
        persuader_->persuadedPeds_.erase(this);
        persuader_ = nullptr;
    }
    if (!ourAgent_ || squad == nullptr) {
        return;
    }
    PedInstance *heir = nullptr;
    for (size_t i = 0; i < Squad::kMaxSlot && heir == nullptr; ++i) {
        PedInstance *member = squad->member(i);
        if (member != nullptr && member != this && member->health() > 0) {
            heir = member;
        }
    }
    if (heir == nullptr) {
        return;
    }
    // Handing a follower on empties the set being walked: walk a copy.
    const std::vector<PedInstance *> followers(persuadedPeds_.begin(), persuadedPeds_.end());
    for (PedInstance *follower : followers) {
        // Erased before setNewOwner, so the old owner stops listing a follower as it changes
        // hands.
        persuadedPeds_.erase(follower);
        follower->setNewOwner(heir);
    }
}

int PedInstance::applySpeedModifier(int speed) {
    // Panic overrides every other modifier.
    if (isInPanic()) {
        return kPanicSpeed;
    }
    float r = static_cast<float>(speed);
    if (type_ == kPedTypeAgent) {
        // Each arms version carries ten thousand more.
        const Mod *arms = slot(Mod::kModTypeArms);
        // For example, a version 0 arms mod carries 11000. At weight 11500 the excess is 500, so a
        // speed of 256 drops to 128, but never below kAgentMaxSpeedWithOverweight if it started
        // above it.
        const int capacity = arms == nullptr ? 1000 : 11000 + 10000 * arms->version();
        const int excess = getInventoryWeight() - capacity;
        if (excess >= 1000) {
            r = static_cast<float>(kAgentMaxSpeedWithOverweight);
        } else if (excess > 0) {
            r = r * static_cast<float>(1000 - excess) / 1000.0f;
            if (r < kAgentMaxSpeedWithOverweight && speed > kAgentMaxSpeedWithOverweight) {
                r = static_cast<float>(kAgentMaxSpeedWithOverweight);
            }
        }
    }
    if (groupSubId_ == kPedTypeAgent) {
        // The legs factor, indexed by legs version + 1 with no legs taking 1.36, stretches only
        // the part of the multiplier above 1. A hunter that is not ours has a fixed 2, which
        // becomes 2.36 with no legs. An adrenaline multiplier of 1 or less is used as is.
        static constexpr float kLegsFactor[] = {1.36f, 1.9f, 2.45f, 3.0f};
        const Mod *legs = slot(Mod::kModTypeLegs);
        const float legsFactor = kLegsFactor[legs == nullptr ? 0 : legs->version() + 1];
        const bool hunting = !ourAgent_ && isHunter();
        float m = hunting ? 2.0f : adrenaline_.getMultiplier();
        if (m > 1.0f || hunting) {
            m = (m - 1.0f) * legsFactor + 1.0f;
        }
        r *= m;
    }
    if (persuaded_ && persuader_ != nullptr) {
        // Followers move at a pace set by their persuader.
        r *= persuader_->getPersuadedSpeedMultiplier();
    }
    // The conversion truncates toward zero.
    return static_cast<int>(r);
}

} // namespace cx_knl
