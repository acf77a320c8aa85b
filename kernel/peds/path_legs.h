#pragma once

#include <cstddef>
#include <cstdint>

#include "kernel/missions/mission.h"
#include "kernel/peds/path_search.h"
#include "kernel/world/tile_point.h"
#include "kernel/world/world_point.h"

namespace cx_knl {

namespace path_search {

// The straight line test once both ends are known to stand on flat ground
// of one level, for any number of legs over one mission's grids.
class FlatLegs {
  public:
    explicit FlatLegs(Mission &mission)
        : mission_(mission), nodes_(mission.floodGrid().cells().data()),
          surfaces_(mission.surfaceGrid().cells().data()), width_(mission.floodGrid().width()),
          height_(mission.floodGrid().height()), depth_(mission.floodGrid().depth()),
          valid_(mission.surfaceGrid().size() == mission.floodGrid().size()) {}

    // Legs from one start to many ends: the start's share of the work is
    // done once, by startAt. `from` must outlive the legs from it.
    void startAt(const TilePoint &from) {
        from_ = &from;
        ax_ = int64_t{from.tx} * WorldPoint::kTileUnits + from.ox;
        ay_ = int64_t{from.ty} * WorldPoint::kTileUnits + from.oy;
        levelInside_ = static_cast<uint64_t>(from.tz) < static_cast<uint64_t>(depth_);
        level_ = levelInside_ ? static_cast<size_t>(width_) * static_cast<size_t>(height_) *
                                    static_cast<size_t>(from.tz)
                              : 0;
    }
    bool walkableTo(const TilePoint &to) {
        if (!valid_) {
            return false;
        }
        // Smoothing asks about many legs that cross a wall: the cell of the
        // leg's middle, which the full walk meets too, turns most of them
        // down at once, and costs little enough to look at here.
        const int64_t bx = int64_t{to.tx} * WorldPoint::kTileUnits + to.ox;
        const int64_t by = int64_t{to.ty} * WorldPoint::kTileUnits + to.oy;
        static_assert(WorldPoint::kTileUnits == 256);
        bool solid = false;
        if (!clearOnLevel((ax_ + bx) >> 9, (ay_ + by) >> 9, solid)) {
            return false;
        }
        return walkablePastMiddle(to, bx - ax_, by - ay_, solid);
    }
    bool walkable(const TilePoint &from, const TilePoint &to) {
        startAt(from);
        return walkableTo(to);
    }
    // The same answer as walkableTo without looking at the leg's middle,
    // quarter and eighth cells first: for legs that are mostly walkable.
    bool walkableWholeTo(const TilePoint &to) { return valid_ && walkableWhole(*from_, to, false); }
    // Every cell looked at counts as path work.
    size_t cells() const { return cells_; }

  private:
    // Legs at least this long in world units are sampled at eighths.
    static constexpr int64_t kEighthsFrom = 4 * WorldPoint::kTileUnits;
    // Whether the cell is walkable flat ground of level z; `solid` is set
    // when it holds anything.
    bool clearCell(int64_t cx, int64_t cy, int z, bool &solid) {
        ++cells_;
        // Negative coordinates wrap to large ones.
        const auto x = static_cast<uint64_t>(cx);
        const auto y = static_cast<uint64_t>(cy);
        const auto level = static_cast<uint64_t>(z);
        if (x >= static_cast<uint64_t>(width_) || y >= static_cast<uint64_t>(height_) ||
            level >= static_cast<uint64_t>(depth_)) {
            return false;
        }
        return clearAt(x + static_cast<uint64_t>(width_) *
                               (y + static_cast<uint64_t>(height_) * level),
                       solid);
    }
    // The same on the start's level.
    bool clearOnLevel(int64_t cx, int64_t cy, bool &solid) {
        ++cells_;
        const auto x = static_cast<uint64_t>(cx);
        const auto y = static_cast<uint64_t>(cy);
        if (!levelInside_ || x >= static_cast<uint64_t>(width_) ||
            y >= static_cast<uint64_t>(height_)) {
            return false;
        }
        return clearAt(level_ + x + static_cast<uint64_t>(width_) * y, solid);
    }
    // The same for a cell inside the grids, by its index.
    bool clearAt(size_t cell, bool &solid) const {
        const SurfaceType surface = surfaces_[cell];
        if (!isWalkable(nodes_[cell]) || (surface >= 1 && surface <= 4)) {
            return false;
        }
        solid = solid || surface != 0;
        return true;
    }
    // The rest of walkableTo once the middle's cell is clear, for a leg of
    // lx, ly world units.
    bool walkablePastMiddle(const TilePoint &to, int64_t lx, int64_t ly, bool solid);
    // The rest of walkable: `solid` tells whether a cell looked at already
    // holds anything.
    bool walkableWhole(const TilePoint &from, const TilePoint &to, bool solid);

    Mission &mission_;
    const FloodNode *nodes_;
    const SurfaceType *surfaces_;
    int width_;
    int height_;
    int depth_;
    bool valid_;
    size_t cells_ = 0;
    // The start of the legs asked about, from startAt.
    const TilePoint *from_ = nullptr;
    int64_t ax_ = 0;
    int64_t ay_ = 0;
    bool levelInside_ = false;
    size_t level_ = 0;
};

// One leg by FlatLegs, its cells counted as the mission's path work.
bool isFlatLegWalkable(Mission &mission, const TilePoint &from, const TilePoint &to);

} // namespace path_search

} // namespace cx_knl
