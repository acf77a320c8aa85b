#pragma once

#include <cstddef>
#include <span>
#include <stdexcept>
#include <vector>

namespace cx_knl {

// A width x height x depth block of cells with bounds-checked access, so that
// no grid of the world model repeats its own index arithmetic. Cells are
// stored x first, then y, then z: the order of the navigation data.
template <typename T> class Grid {
  public:
    Grid() = default;
    // Sizes below 1 make an empty grid.
    Grid(int width, int height, int depth, const T &fill = T{}) {
        if (width < 1 || height < 1 || depth < 1) {
            return;
        }
        width_ = width;
        height_ = height;
        depth_ = depth;
        cells_.assign(static_cast<size_t>(width) * static_cast<size_t>(height) *
                          static_cast<size_t>(depth),
                      fill);
    }

    int width() const { return width_; }
    int height() const { return height_; }
    int depth() const { return depth_; }
    size_t size() const { return cells_.size(); }
    bool empty() const { return cells_.empty(); }

    bool contains(int x, int y, int z = 0) const {
        return x >= 0 && x < width_ && y >= 0 && y < height_ && z >= 0 && z < depth_;
    }
    // The position of a cell that the grid contains.
    size_t index(int x, int y, int z = 0) const {
        return static_cast<size_t>(x) +
               static_cast<size_t>(width_) *
                   (static_cast<size_t>(y) + static_cast<size_t>(height_) * static_cast<size_t>(z));
    }

    struct Cell {
        int x;
        int y;
        int z;
    };
    // The cell at a position `index` gave.
    Cell cellAt(size_t index) const {
        const auto w = static_cast<size_t>(width_);
        const size_t plane = w * static_cast<size_t>(height_);
        return {static_cast<int>(index % w), static_cast<int>((index % plane) / w),
                static_cast<int>(index / plane)};
    }

    // Null outside the grid.
    T *find(int x, int y, int z = 0) {
        return contains(x, y, z) ? &cells_[index(x, y, z)] : nullptr;
    }
    const T *find(int x, int y, int z = 0) const {
        return contains(x, y, z) ? &cells_[index(x, y, z)] : nullptr;
    }
    // Throws std::out_of_range outside the grid.
    T &at(int x, int y, int z = 0) { return cells_.at(checked(x, y, z)); }
    const T &at(int x, int y, int z = 0) const { return cells_.at(checked(x, y, z)); }

    std::span<T> cells() { return cells_; }
    std::span<const T> cells() const { return cells_; }

  private:
    size_t checked(int x, int y, int z) const {
        if (!contains(x, y, z)) {
            throw std::out_of_range("grid cell outside the grid");
        }
        return index(x, y, z);
    }

    int width_ = 0;
    int height_ = 0;
    int depth_ = 0;
    std::vector<T> cells_;
};

} // namespace cx_knl
