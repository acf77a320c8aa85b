#pragma once

#include <cstdint>
#include <vector>

#include "kernel/world/grid.h"

namespace cx_knl {

class MapObject;

// For every map cell, the objects whose boxes touch it. An empty cell costs a
// slot index only; lists live in a pool that only cells in use draw from, so
// clearing the grid visits last fill's cells and keeps their capacity for the
// next one.
class SpatialGrid {
  public:
    using ObjectList = std::vector<MapObject *>;

    SpatialGrid() = default;
    SpatialGrid(int width, int height, int levels);

    int width() const { return slots_.width(); }
    int height() const { return slots_.height(); }
    int levels() const { return slots_.depth(); }

    // Resizes to the map and empties every cell.
    void reset(int width, int height, int levels);
    // Empties the cells filled since the last clear.
    void clear();

    // Files the object in every cell of its box: the box reaches one unit
    // further than the blocker box, so an object on a cell edge is listed in
    // both cells.
    void insert(MapObject *object);
    // The objects of the cell, or an empty list outside the grid.
    const ObjectList &objectsAt(int x, int y, int z) const;

    size_t usedCells() const { return used_.size(); }
    // The bytes the grid keeps for one empty cell.
    static constexpr size_t kEmptyCellBytes = sizeof(uint32_t);

  private:
    ObjectList &listAt(int x, int y, int z);

    // 0 for an empty cell, else 1 + the index of its list in the pool.
    Grid<uint32_t> slots_;
    std::vector<ObjectList> pool_;
    // Cell indices in use, in the order they were first filled.
    std::vector<size_t> used_;
};

} // namespace cx_knl
