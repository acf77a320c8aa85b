// Where a pedestrian lands when it gets out of a vehicle.

#include <array>
#include <cstdint>

#include "kernel/missions/mission.h"
#include "kernel/missions/mission_manager.h"
#include "kernel/peds/ped_instance.h"
#include "kernel/world/vehicle.h"

namespace cx_knl {

namespace {

// Levels tried on the vehicle's own tile, nearest first.
constexpr std::array<int, 6> kColumnLevels = {1, -1, 2, -2, 3, -3};
// After the vehicle's own column, up to three rings are tried. Each ring checks the eight tiles
// `ring` steps away along axes and diagonals, at levels within kRingLevelReach of the start.
constexpr int kRings = 3;
constexpr std::array<std::array<int, 2>, 8> kRingSteps = {
    {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {1, 1}, {-1, 1}, {1, -1}, {-1, -1}}};
constexpr int kRingLevelReach = 2;
constexpr int kTileCentre = WorldPoint::kTileUnits / 2;

bool isReachable(const Mission &m, int x, int y, int z) {
    // A negative index means the tile lies off the map.
    const int index = m.getTileIndex(TilePoint(x, y, z));
    return index >= 0 && m.isTileReachable(index);
}

int64_t exitSquaredDistance(const WorldPoint &a, const WorldPoint &b) {
    // Widens to 64 bits before squaring, so large coordinates can't overflow.
    const int64_t dx = static_cast<int64_t>(a.x) - b.x;
    const int64_t dy = static_cast<int64_t>(a.y) - b.y;
    const int64_t dz = static_cast<int64_t>(a.z) - b.z;
    return dx * dx + dy * dy + dz * dz;
}

// A reachable cell next to `from`, or `from` itself when there is none.
TilePoint exitPlacement(const Mission *m, const TilePoint &from) {
    if (m == nullptr) {
        return from;
    }
    // The column search keeps the start's offsets inside the tile and changes only the level.
    if (isReachable(*m, from.tx, from.ty, from.tz)) {
        return from;
    }
    for (int dz : kColumnLevels) {
        if (isReachable(*m, from.tx, from.ty, from.tz + dz)) {
            TilePoint p = from;
            p.tz += dz;
            return p;
        }
    }
    const WorldPoint origin(from);
    for (int ring = 1; ring <= kRings; ++ring) {
        bool found = false;
        int64_t best = 0;
        TilePoint winner;
        for (const auto &step : kRingSteps) {
            const int x = from.tx + ring * step[0];
            const int y = from.ty + ring * step[1];
            for (int z = from.tz - kRingLevelReach; z <= from.tz + kRingLevelReach; ++z) {
                if (!isReachable(*m, x, y, z)) {
                    continue;
                }
                // Ring candidates sit at tile centre; the nearest to the start wins, and on a tie
                // the first found in kRingSteps order, at the lower level, stays.
                const TilePoint candidate(x, y, z, kTileCentre, kTileCentre, 0);
                const int64_t d = exitSquaredDistance(origin, WorldPoint(candidate));
                if (!found || d < best) {
                    found = true;
                    best = d;
                    winner = candidate;
                }
            }
        }
        // The first ring with any reachable tile ends the search. If all three fail, the ped keeps
        // the start tile.
        if (found) {
            return winner;
        }
    }
    return from;
}

} // namespace

void PedInstance::leaveVehicle() {
    setOnMap(true);
    // A ped in no vehicle is placed around where it stands.
    const TilePoint from = vehicle_ != nullptr ? vehicle_->position() : position();
    // The vehicle is cleared only after its position has been read.
    setPosition(exitPlacement(MissionManager::currentMission(), from));
    vehicle_ = nullptr;
}

} // namespace cx_knl
