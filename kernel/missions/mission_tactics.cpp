// The mission's enemy squads and tactics: the queries of mission creation.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "kernel/missions/mission.h"
#include "kernel/peds/ped_instance.h"

namespace cx_knl {

namespace {

bool isEnemyAgent(const PedInstance &ped) {
    return ped.type() == PedInstance::kPedTypeAgent && ped.isOurAgent() == 0;
}

} // namespace

int Mission::squadNumberOf(const PedInstance &ped) {
    if (ped.faction() >= 0) {
        return ped.faction();
    }
    if (ped.isOurAgent() != 0 || ped.isPersuaded()) {
        return 0;
    }
    return ped.id() / 8;
}

int Mission::numTactics() const {
    int active = 0;
    for (size_t i = 0; i < LevelData::kTacticCount; ++i) {
        const LevelData::Tactics t = levelData_.tactic(i);
        if (t.kind != 0 && (t.flags & LevelData::Tactics::kFlagDisabled) == 0) {
            ++active;
        }
    }
    return active;
}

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
    if (squads < 2 || perSquad == 0) {
        return controlled;
    }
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
    const std::vector<PedInstance *> controlled = collectHeaderControlledEnemyAgents();
    return std::find(controlled.begin(), controlled.end(), ped) != controlled.end();
}

} // namespace cx_knl
