/*
 * Indexes map objects by the cells their boxes touch. Each cell's slot in slots_ points into
 * pool_, and used_ records which cells were given a list, so clear undoes just those. reset
 * rebuilds everything for a new size; insert files through listAt, and objectsAt only reads.
 */
#include "kernel/world/spatial_grid.h"

#include <algorithm>

#include "kernel/world/map_object.h"

namespace cx_knl {

SpatialGrid::SpatialGrid(int width, int height, int levels) {
    reset(width, height, levels);
}

void SpatialGrid::reset(int width, int height, int levels) {
    slots_ = Grid<uint32_t>(width, height, levels, 0);
    // Dropping the pool here frees list capacity, unlike clear.
    pool_.clear();
    used_.clear();
}

void SpatialGrid::clear() {
    std::span<uint32_t> cells = slots_.cells();
    for (size_t i : used_) {
        cells[i] = 0;
    }
    // Lists are emptied but kept, so listAt hands them out again in the same order.
    for (ObjectList &list : pool_) {
        list.clear();
    }
    used_.clear();
}

SpatialGrid::ObjectList &SpatialGrid::listAt(int x, int y, int z) {
    const size_t i = slots_.index(x, y, z);
    uint32_t &slot = slots_.cells()[i];
    if (slot == 0) {
        // A new list is made only when every pooled list is already in use.
        if (used_.size() == pool_.size()) {
            pool_.emplace_back();
        }
        used_.push_back(i);
        // The slot is 1 + pool index: the third cell filled gets slot 3 and pool_[2].
        slot = static_cast<uint32_t>(used_.size());
    }
    return pool_[slot - 1];
}

void SpatialGrid::insert(MapObject *object) {
    if (object == nullptr || slots_.empty()) {
        return;
    }
    const WorldPoint w = object->worldPosition();
    // Integer division truncates toward zero, as the box rule wants.
    const int z0 = std::max(0, w.z / WorldPoint::kLevelUnits);
    // Clamping leaves a start past the end for a box wholly outside the grid, so nothing is filed.
    // The z range starts at the base; x and y reach the size on either side.
    const int z1 = std::min(levels() - 1, (w.z + object->sizeZ()) / WorldPoint::kLevelUnits);
    const int x0 = std::max(0, (w.x - object->sizeX()) / WorldPoint::kTileUnits);
    const int x1 = std::min(width() - 1, (w.x + object->sizeX()) / WorldPoint::kTileUnits);
    const int y0 = std::max(0, (w.y - object->sizeY()) / WorldPoint::kTileUnits);
    const int y1 = std::min(height() - 1, (w.y + object->sizeY()) / WorldPoint::kTileUnits);
    for (int z = z0; z <= z1; ++z) {
        for (int y = y0; y <= y1; ++y) {
            for (int x = x0; x <= x1; ++x) {
                // There is no duplicate check: inserting an object twice lists it twice in each
                // cell.
                listAt(x, y, z).push_back(object);
            }
        }
    }
}

const SpatialGrid::ObjectList &SpatialGrid::objectsAt(int x, int y, int z) const {
    static const ObjectList kEmptyObjects;
    const uint32_t *slot = slots_.find(x, y, z);
    // The static empty list gives callers a reference even for unfilled cells or points outside
    // the grid.
    return slot == nullptr || *slot == 0 ? kEmptyObjects : pool_[*slot - 1];
}

} // namespace cx_knl
