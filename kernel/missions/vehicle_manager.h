#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace cx_knl {

// The statistics of one kind of road vehicle or train car.
struct VehicleStats {
    std::string name;
    uint8_t subtype = 0;
    int health = 30;
    int speed = 1024;
    int acceleration = 1400;
    int dwellTime = 10000;
    uint16_t baseAnim = 446;
};

// The vehicle catalogue: built-in statistics per level-file subtype, which
// "ref/vehicles.dat" may override. The records are shared by every manager
// and built once per run.
class VehicleManager {
  public:
    static constexpr const char *kVehiclesFile = "ref/vehicles.dat";

    VehicleManager();

    // The record of the subtype, or a copy of the built-in regular car for a
    // subtype without one.
    const VehicleStats &getStats(uint8_t subtype) const;
    const std::vector<VehicleStats> &getAllStats() const;

    // Rebuilds the records from the built-in table and the file. A file that
    // cannot be read leaves the built-in values, and is not tried again.
    static void loadVehicleStats();
    // Forgets the records, so the next use builds them again (a test that
    // changes the file needs this).
    static void clearStats();

  private:
    static void ensureBuilt();

    static inline std::map<uint8_t, VehicleStats> s_stats;
    static inline std::vector<VehicleStats> s_allStats;
    static inline VehicleStats s_defaultStats;
    static inline bool s_built = false;
};

} // namespace cx_knl
