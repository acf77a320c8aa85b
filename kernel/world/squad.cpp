/*
 * Stores up to four agent pointers by slot with a cached count. Walks them with an iterator that
 * skips empty slots and, for aliveMembers, dead peds.
 */
#include "kernel/world/squad.h"

#include <algorithm>

#include "kernel/peds/ped_instance.h"
#include "kernel/world/tile_point.h"
#include "kernel/world/weapon.h"

namespace cx_knl {

void Squad::SquadIterator::advanceIfNeeded() {
    while (current_ != end_ && (*current_ == nullptr || (liveOnly_ && (*current_)->isDead()))) {
        ++current_;
    }
}

void Squad::clear() {
    slots_.fill(nullptr);
    count_ = 0;
}

void Squad::setMember(size_t slot, PedInstance *ped) {
    // at throws for a slot at or past kMaxSlot. The count is recomputed from all slots, so
    // replacing or clearing a member keeps it right.
    slots_.at(slot) = ped;
    count_ = static_cast<uint64_t>(std::count_if(
        slots_.begin(), slots_.end(), [](const PedInstance *p) { return p != nullptr; }));
}

bool Squad::isAllDead() const {
    // True for an empty squad, since no slot fails the test.
    return std::all_of(slots_.begin(), slots_.end(),
                       [](const PedInstance *p) { return p == nullptr || p->isDead(); });
}

bool Squad::hasScanner() const {
    for (PedInstance *ped : aliveMembers()) {
        if (ped->hasWeapon(Weapon::kWeaponTypeScanner)) {
            return true;
        }
    }
    return false;
}

void Squad::getPositionInSquadFormation(size_t slot, TilePoint *p) const {
    // Two slots per row, 128 units apart: slot 0 gets (63, 63), slot 1 (191, 63), slot 2 (63, 191)
    // and slot 3 (191, 191). The tile fields are left as they were.
    p->ox = 128 * static_cast<int>(slot % 2) + 63;
    p->oy = 128 * static_cast<int>(slot / 2) + 63;
}

Squad::Walk Squad::members(bool liveOnly) const {
    const auto *first = slots_.data();
    const auto *end = first + slots_.size();
    Walk walk{SquadIterator(first, end, liveOnly), SquadIterator(end, end, liveOnly)};
    // Moving first past leading skipped slots makes begin equal end when none qualify; last
    // already sits at the end.
    walk.first.advanceIfNeeded();
    walk.last.advanceIfNeeded();
    return walk;
}

} // namespace cx_knl
