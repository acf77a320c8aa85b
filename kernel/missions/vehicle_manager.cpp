/*
 * Keeps one process-wide vehicle table keyed by level-file subtype. The eight built-in rows are
 * loaded first, and then each row's keys in the vehicles file may override its fields. Building is
 * lazy through ensureBuilt, shared by every instance through the static members, and redone only
 * after clearStats or an explicit loadVehicleStats.
 */
#include "kernel/missions/vehicle_manager.h"

#include <array>

#include "utils/config_file.h"
#include "utils/file.h"

namespace cx_knl {

namespace {

// A built-in record and the prefix of its keys in the vehicles file.
struct BuiltInRow {
    VehicleStats stats;
    const char *keyPrefix;
};

// The subtypes are the level file's vehicle types.
const std::array<BuiltInRow, 8> &builtInRows() {
    // Fields follow VehicleStats order: name, subtype, health, speed, acceleration, dwell time,
    // base animation. The regular car is subtype 13, with health 30 and animation 446.
    static const std::array<BuiltInRow, 8> kRows = {{
        {{"Regular Car", 13, 30, 1024, 1400, 0, 446}, "vehicle.regular_car"},
        {{"Armored Car", 28, 10, 768, 1000, 0, 534}, "vehicle.small_armored"},
        {{"Large Armored", 1, 600, 640, 800, 0, 400}, "vehicle.large_armored"},
        {{"Police Car", 36, 120, 1280, 1800, 0, 470}, "vehicle.police"},
        {{"Ambulance", 40, 115, 1150, 1400, 0, 494}, "vehicle.ambulance"},
        {{"Firetruck", 17, 40, 1024, 1000, 0, 518}, "vehicle.firetruck"},
        {{"Train Locomotive", 5, 100, 1280, 1600, 10000, 416}, "vehicle.train_head"},
        {{"Train Carriage", 9, 80, 0, 0, 10000, 428}, "vehicle.train_carriage"},
    }};
    return kRows;
}

// Each key falls back to the field's current value, so an absent key keeps the built-in one.
void applyKeys(const ConfigFile &file, const std::string &prefix, VehicleStats &s) {
    s.name = file.valueAs<std::string>(prefix + ".name", s.name);
    s.health = file.valueAs<int>(prefix + ".health", s.health);
    s.speed = file.valueAs<int>(prefix + ".speed", s.speed);
    s.acceleration = file.valueAs<int>(prefix + ".acceleration", s.acceleration);
    s.dwellTime = file.valueAs<int>(prefix + ".dwell_time", s.dwellTime);
    // Only the low 16 bits make an animation id.
    s.baseAnim = static_cast<uint16_t>(file.valueAs<long long>(prefix + ".base_anim", s.baseAnim));
}

} // namespace

VehicleManager::VehicleManager() {
    ensureBuilt();
}

void VehicleManager::ensureBuilt() {
    if (!s_built) {
        loadVehicleStats();
    }
}

// The reference points into static storage and stays valid until loadVehicleStats or clearStats
// rebuilds it.
const VehicleStats &VehicleManager::getStats(uint8_t subtype) const {
    ensureBuilt();
    const auto it = s_stats.find(subtype);
    return it != s_stats.end() ? it->second : s_defaultStats;
}

const std::vector<VehicleStats> &VehicleManager::getAllStats() const {
    ensureBuilt();
    return s_allStats;
}

void VehicleManager::loadVehicleStats() {
    s_stats.clear();
    s_allStats.clear();
    for (const BuiltInRow &row : builtInRows()) {
        s_stats[row.stats.subtype] = row.stats;
        s_allStats.push_back(row.stats);
    }
    // Taken before the file is read: the file's regular car does not change
    // what unknown subtypes get.
    s_defaultStats = builtInRows()[0].stats;
    try {
        ConfigFile file(cx_utl::File::getCorvexDataFullPath(kVehiclesFile), "=", "#", "");
        // The file's values go into a copy that is committed at the end, so a throw partway keeps
        // the built-in records whole.
        std::map<uint8_t, VehicleStats> read = s_stats;
        for (const BuiltInRow &row : builtInRows()) {
            applyKeys(file, row.keyPrefix, read[row.stats.subtype]);
        }
        // The list is rebuilt from the map, so with a readable file getAllStats is in subtype
        // order (1, 5, 9, 13, ...) rather than the built-in table's order.
        std::vector<VehicleStats> all;
        for (const auto &[subtype, stats] : read) {
            all.push_back(stats);
        }
        s_stats = std::move(read);
        s_allStats = std::move(all);
    } catch (...) {
        // A missing or unreadable table keeps the built-in values.
    }
    // Set even after a failed read, so the file is not tried again until clearStats.
    s_built = true;
}

void VehicleManager::clearStats() {
    s_stats.clear();
    s_allStats.clear();
    // The fallback record returns to the VehicleStats defaults until the next build.
    s_defaultStats = VehicleStats();
    s_built = false;
}

} // namespace cx_knl
