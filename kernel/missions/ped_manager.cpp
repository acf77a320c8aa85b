#include "kernel/missions/ped_manager.h"

#include <string>

#include "utils/config_file.h"
#include "utils/file.h"

namespace cx_knl {

namespace {

struct KeyRow {
    const char *prefix;
    CharacterStats defaults;
};

// In reading order; a key the table lacks keeps the row's value.
constexpr KeyRow kKeyRows[] = {
    {"character.agent", {178, 16, 1792, 0.5f, 400, 8}},
    {"character.enemy_agent", {178, 16, 1500, 0.5f, 400, 8}},
    {"character.guard", {128, 1, 1500, 0.45f, 300, 2}},
    {"character.police", {128, 1, 1500, 0.4f, 400, 4}},
    {"character.civilian", {128, 1, 1500, 0.2f, 600, 1}},
    {"character.criminal", {128, 1, 1500, 0.2f, 500, 1}},
};

CharacterStats readKind(const ConfigFile &file, const KeyRow &row) {
    const std::string p = row.prefix;
    const CharacterStats &d = row.defaults;
    CharacterStats s;
    s.speed = file.valueAs<int>(p + ".speed", d.speed);
    s.health = file.valueAs<int>(p + ".health", d.health);
    s.sightRange = file.valueAs<int>(p + ".sight_range", d.sightRange);
    s.baseAccuracy = static_cast<float>(file.valueAs<double>(p + ".base_accuracy", d.baseAccuracy));
    s.timeBeforeCheck = file.valueAs<int>(p + ".time_before_check", d.timeBeforeCheck);
    s.persuasionCost = file.valueAs<int>(p + ".persuasion_cost", d.persuasionCost);
    return s;
}

} // namespace

PedManager::PedManager() {
    loadStats();
}

void PedManager::loadStats() {
    if (s_statsLoaded) {
        return;
    }
    try {
        ConfigFile file(cx_utl::File::getCorvexDataFullPath(kCharactersFile), "=", "#", "");
        for (int kind = 0; kind < kNumKinds; ++kind) {
            s_stats[kind] = readKind(file, kKeyRows[kind]);
        }
        s_statsLoaded = true;
    } catch (...) {
        // No table: the built-in records stay, and the next use tries again.
    }
}

void PedManager::clearStats() {
    for (CharacterStats &s : s_stats) {
        s = CharacterStats();
    }
    s_statsLoaded = false;
}

CharacterStats *PedManager::getStats(PedInstance::PedType type, bool enemyAgent) {
    loadStats();
    switch (type) {
    case PedInstance::kPedTypeAgent:
        return &s_stats[enemyAgent ? kEnemyAgent : kAgent];
    case PedInstance::kPedTypePolice:
        return &s_stats[kPolice];
    case PedInstance::kPedTypeGuard:
        return &s_stats[kGuard];
    case PedInstance::kPedTypeCriminal:
        return &s_stats[kCriminal];
    default:
        return &s_stats[kCivilian];
    }
}

} // namespace cx_knl
