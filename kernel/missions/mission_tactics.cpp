// The mission's enemy squads and tactics: the queries of mission creation.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "kernel/missions/mission.h"
#include "kernel/peds/hostile_behaviour.h"
#include "kernel/peds/ped_instance.h"
#include "kernel/world/vehicle.h"

namespace cx_knl {

namespace {

bool isEnemyAgent(const PedInstance &ped) {
    return ped.type() == PedInstance::kPedTypeAgent && ped.isOurAgent() == 0;
}

using LevelData::Tactics;

// Record 0 is never a root; it serves only as a squad's fallback.
constexpr int kFirstRoot = 1;
constexpr int kTacticsLastTactic = Mission::kMaxTactics - 1;
// Kind of a record whose param1 names the squad it engages.
constexpr uint8_t kKindEngageSquad = 3;

// A link of 0 falls outside this range, so it ends a chain.
bool inChainRange(int index) {
    return index >= kFirstRoot && index <= kTacticsLastTactic;
}

// The first active record of the chain from root r, or -1; a link out of
// range or a loop ends the walk without one.
int firstActiveOfChain(const LevelData::LevelDataAll &level, int root) {
    // The root must lie in range, as every caller ensures. Root 4, inactive and linking to active
    // record 7, gives 7. If 4 and 7 are both inactive and link to each other, the result is -1
    // when 4 comes round again.
    std::array<bool, Mission::kMaxTactics> seen{};
    int current = root;
    while (true) {
        if (seen[static_cast<size_t>(current)]) {
            return -1;
        }
        seen[static_cast<size_t>(current)] = true;
        const Tactics t = level.tactic(static_cast<size_t>(current));
        if (t.isActive()) {
            return current;
        }
        if (!inChainRange(t.next)) {
            return -1;
        }
        current = t.next;
    }
}

// A used record with no predecessor heads a chain.
bool isRoot(const Tactics &t) {
    return t.kind != 0 && t.previous == 0;
}

// The active record a root hands to an agent of the squad, or -1 when the
// chain has none or would start by engaging the agent's own squad.
int acceptableStart(const LevelData::LevelDataAll &level, int root, uint8_t squad) {
    const int found = firstActiveOfChain(level, root);
    if (found < 0) {
        return -1;
    }
    const Tactics t = level.tactic(static_cast<size_t>(found));
    // An agent never starts by engaging its own squad; such a chain is passed over rather than
    // followed further.
    if (t.kind == kKindEngageSquad && t.param1 == squad) {
        return -1;
    }
    return found;
}

// Record 0 as the fallback of a squad, or -1.
int defaultTactic(const LevelData::LevelDataAll &level, uint8_t squad) {
    // Record 0 counts only when it is active and belongs to the squad or to any squad.
    const Tactics t = level.tactic(0);
    if ((t.squad == squad || t.squad == Tactics::kAnySquad) && t.isActive()) {
        return 0;
    }
    return -1;
}

// The four passes of a root search: the squad's own free roots, free shared
// roots, then the squad's and the shared ones even when already used.
// Returns the root won (and its start record through `start`), or -1.
template <class Skip, class Used>
int searchRoots(const LevelData::LevelDataAll &level, uint8_t squad, Skip skip, Used used,
                int &start) {
    struct Pass {
        bool own;
        bool freeOnly;
    };
    constexpr Pass passes[] = {{true, true}, {false, true}, {true, false}, {false, false}};
    for (const Pass &pass : passes) {
        const uint8_t field = pass.own ? squad : Tactics::kAnySquad;
        for (int r = kFirstRoot; r <= kTacticsLastTactic; ++r) {
            const Tactics t = level.tactic(static_cast<size_t>(r));
            // The skip test applies in every pass, the used test only in the two free passes. A
            // root whose chain gives no acceptable start is passed over, and the search goes on
            // with the next root.
            if (!isRoot(t) || t.squad != field || skip(r) || (pass.freeOnly && used(r))) {
                continue;
            }
            const int found = acceptableStart(level, r, squad);
            if (found >= 0) {
                start = found;
                return r;
            }
        }
    }
    return -1;
}

} // namespace

// A faction of 0 or more wins. Our agents and persuaded peds are squad 0, and the rest are grouped
// by id in eights, so id 19 is squad 2.
int Mission::squadNumberOf(const PedInstance &ped) {
    if (ped.faction() >= 0) {
        return ped.faction();
    }
    if (ped.isOurAgent() != 0 || ped.isPersuaded()) {
        return 0;
    }
    return ped.id() / 8;
}

// Record 0 is counted too.
int Mission::numTactics() const {
    int active = 0;
    for (size_t i = 0; i < LevelData::kTacticCount; ++i) {
        if (levelData_.tactic(i).isActive()) {
            ++active;
        }
    }
    return active;
}

// Looks at every objective record, including those after a record that would stop
// createObjectives.
bool Mission::isCombatSweep() const {
    for (size_t i = 0; i < LevelData::kObjectiveCount; ++i) {
        const uint16_t type = levelData_.objective(i).type;
        if (type == LevelData::Objectives::kEliminatePolice ||
            type == LevelData::Objectives::kEliminateAgents) {
            return true;
        }
    }
    return false;
}

std::vector<PedInstance *> Mission::collectHeaderControlledEnemyAgents() const {
    std::vector<PedInstance *> controlled;
    const LevelData::SquadInfos settings = levelData_.squadInfos();
    const int squads = settings.squads;
    const size_t perSquad = settings.agentsPerSquad;
    // With fewer than 2 squads or no agents per squad, no agent is header controlled.
    if (squads < 2 || perSquad == 0) {
        return controlled;
    }
    // Squads 1 up to last - 1 are collected: squads = 3 gives squads 1 and 2, and squad 0 never
    // counts.
    const int last = std::min(squads, kMaxEnemySquads);
    std::array<std::vector<PedInstance *>, kMaxEnemySquads> buckets;
    for (PedInstance *ped : peds_) {
        if (ped == nullptr || !isEnemyAgent(*ped)) {
            continue;
        }
        if (ped->isPersuaded() && ped->faction() == -1) {
            continue;
        }
        const int squad = squadNumberOf(*ped);
        if (squad >= 1 && squad < last) {
            buckets[static_cast<size_t>(squad)].push_back(ped);
        }
    }
    for (int squad = 1; squad < last; ++squad) {
        std::vector<PedInstance *> &bucket = buckets[static_cast<size_t>(squad)];
        // Within a squad the lowest ids are taken, up to the per-squad count, and the result runs
        // squad by squad.
        std::stable_sort(
            bucket.begin(), bucket.end(),
            [](const PedInstance *a, const PedInstance *b) { return a->id() < b->id(); });
        const size_t n = std::min(bucket.size(), perSquad);
        controlled.insert(controlled.end(), bucket.begin(), bucket.begin() + static_cast<long>(n));
    }
    return controlled;
}

bool Mission::isHeaderControlledEnemyAgent(const PedInstance *ped) const {
    if (ped == nullptr || !isEnemyAgent(*ped)) {
        return false;
    }
    // The whole list is rebuilt on each call.
    const std::vector<PedInstance *> controlled = collectHeaderControlledEnemyAgents();
    return std::find(controlled.begin(), controlled.end(), ped) != controlled.end();
}

// Out-of-range squads are ignored, and ungrouping also drops the squad's shared tactic.
void Mission::setSquadGrouped(int squad, bool grouped) {
    if (squad < 0 || squad >= kMaxEnemySquads) {
        return;
    }
    squadGrouped_.at(squad) = grouped ? 1 : 0;
    if (!grouped) {
        squadSharedTactic_.at(squad) = -1;
    }
}

// Replays the claims of squads 1 up to squad, in order and without changing mission state, so a
// squad's start accounts for the roots that lower squads would take; the start of the last
// replayed squad is returned. The any-squad value takes the first shared root with an active
// record, else record 0 when it qualifies. Squad 0 has no start.
int Mission::getRootTacticIndex(uint8_t squad) const {
    if (squad == Tactics::kAnySquad) {
        for (int r = kFirstRoot; r <= kTacticsLastTactic; ++r) {
            const Tactics t = levelData_.tactic(static_cast<size_t>(r));
            if (isRoot(t) && t.squad == Tactics::kAnySquad) {
                const int found = firstActiveOfChain(levelData_, r);
                if (found >= 0) {
                    return found;
                }
            }
        }
        return defaultTactic(levelData_, squad);
    }
    if (squad == 0) {
        return -1;
    }
    // Squads of 8 and more share squad 1's start.
    const int last = squad < kMaxEnemySquads ? squad : 1;
    std::array<bool, kMaxTactics> taken{};
    int result = -1;
    for (int k = 1; k <= last; ++k) {
        const auto kSquad = static_cast<uint8_t>(k);
        int start = -1;
        const int root = searchRoots(
            levelData_, kSquad, [](int) { return false; },
            [&taken](int r) { return taken[static_cast<size_t>(r)]; }, start);
        if (root >= 0) {
            // A root won in the later passes was taken already: marking it
            // again changes nothing.
            taken[static_cast<size_t>(root)] = true;
            result = start;
        } else {
            result = defaultTactic(levelData_, kSquad);
        }
    }
    return result;
}

// Marks the previous root, when in range, as claimed and finished, so later searches here pass it
// over. A grouped squad that has a shared tactic returns it, so all its agents follow the same
// chain. Otherwise a new root is searched for, skipping the previous and finished ones, and then
// claimed; record 0 is the fallback. Squads past the grouped state keep no shared tactic.
int Mission::claimNextRootTactic(uint8_t squad, int previous) {
    const bool squadState = squad < kMaxEnemySquads;
    if (inChainRange(previous)) {
        tacticClaimed_.at(previous) = 1;
        tacticFinished_.at(previous) = 1;
        if (squadState && squadSharedTactic_.at(squad) == previous) {
            squadSharedTactic_.at(squad) = -1;
        }
    }
    const bool grouped = squadState && squadGrouped_.at(squad) != 0;
    if (grouped && squadSharedTactic_.at(squad) > 0) {
        return squadSharedTactic_.at(squad);
    }
    int result = -1;
    const int root = searchRoots(
        levelData_, squad,
        [this, previous](int r) { return r == previous || tacticFinished_.at(r) != 0; },
        [this](int r) { return tacticClaimed_.at(r) != 0; }, result);
    if (root >= 0) {
        tacticClaimed_.at(root) = 1;
    } else {
        result = defaultTactic(levelData_, squad);
    }
    // Record 0 is never stored as shared, so a fallback does not bind the squad.
    if (grouped && result > 0) {
        squadSharedTactic_.at(squad) = result;
    }
    return result;
}

// Out-of-range indices are ignored.
void Mission::markRootTacticClaimed(int index) {
    if (inChainRange(index)) {
        tacticClaimed_.at(index) = 1;
    }
}

// Looks the ped up by its people record number, not by slot, and returns null when no mission ped
// has it.
PedInstance *Mission::resolveTacticPed(uint16_t ref) const {
    const std::optional<size_t> id = LevelData::kPeopleSection.index(ref);
    if (!id) {
        return nullptr;
    }
    for (PedInstance *ped : peds_) {
        if (ped != nullptr && ped->id() == *id) {
            return ped;
        }
    }
    return nullptr;
}

MapObject *Mission::resolveTacticVehicle(uint16_t ref) const {
    // References below the car count are taken as record numbers already; larger ones are resolved
    // through the section.
    const LevelData::Section &cars = LevelData::kCarsSection;
    const std::optional<size_t> id =
        ref < cars.count ? std::optional<size_t>(ref) : cars.index(ref);
    if (!id) {
        return nullptr;
    }
    for (Vehicle *v : vehicles_) {
        if (v != nullptr && v->id() == *id) {
            return v;
        }
    }
    return nullptr;
}

// Lists the chain of the first root belonging to the squad, following links until one leaves the
// range or repeats, then every other used record of the squad in index order. A squad with no root
// gets an empty list.
std::vector<int> Mission::getTacticChain(uint8_t squad) const {
    std::vector<int> chain;
    int root = -1;
    for (int r = kFirstRoot; r <= kTacticsLastTactic && root < 0; ++r) {
        const Tactics t = levelData_.tactic(static_cast<size_t>(r));
        if (isRoot(t) && t.squad == squad) {
            root = r;
        }
    }
    if (root < 0) {
        return chain;
    }
    std::array<bool, kMaxTactics> listed{};
    for (int current = root; inChainRange(current) && !listed[static_cast<size_t>(current)];
         current = levelData_.tactic(static_cast<size_t>(current)).next) {
        listed[static_cast<size_t>(current)] = true;
        chain.push_back(current);
    }
    for (int r = kFirstRoot; r <= kTacticsLastTactic; ++r) {
        const Tactics t = levelData_.tactic(static_cast<size_t>(r));
        if (!listed[static_cast<size_t>(r)] && t.kind != 0 && t.squad == squad) {
            chain.push_back(r);
        }
    }
    return chain;
}

// Agents of the squad without a hostile component are left alone. Hunters get an adrenaline amount
// of 100 and lose their destination and actions, so nothing planned before the change survives.
void Mission::updateSquadTactic(uint8_t squad, int tactic) {
    for (PedInstance *ped : peds_) {
        if (ped == nullptr || ped->type() != PedInstance::kPedTypeAgent ||
            squadNumberOf(*ped) != squad) {
            continue;
        }
        auto *hostile = ped->behaviour().getComponent<PlayerHostileBehaviourComponent>();
        if (hostile == nullptr) {
            continue;
        }
        hostile->initFromTactic(this, tactic);
        ped->setHunter(hostile->isHunter());
        if (hostile->isHunter()) {
            ped->setIPAAmount(IPAStim::kAdrenaline, 100);
            ped->clearDestination();
            ped->destroyAllActions(true);
        }
    }
}

} // namespace cx_knl
