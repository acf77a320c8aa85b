/*
 * Checks how Grid sizes, bounds-checks and lays out its cells. A grid built as 4 x 3 x 2 with fill
 * 7 holds 24 cells. A coordinate outside any axis fails each lookup in its own way. Cells are
 * stored with x varying fastest. Any size below one gives an empty grid.
 */
#include "kernel/world/grid.h"

#include <stdexcept>

#include <gtest/gtest.h>

namespace {

using cx_knl::Grid;

TEST(GridTest, CellsLieInsideTheirSizesOnly) {
    Grid<int> grid(4, 3, 2, 7);
    EXPECT_EQ(grid.size(), 24u);
    struct Case {
        int x, y, z;
        bool inside;
    };
    const Case cases[] = {{0, 0, 0, true},   {3, 2, 1, true},  {4, 0, 0, false},
                          {0, 3, 0, false},  {0, 0, 2, false}, {-1, 0, 0, false},
                          {0, -1, 0, false}, {0, 0, -1, false}};
    for (const Case &c : cases) {
        EXPECT_EQ(grid.contains(c.x, c.y, c.z), c.inside) << c.x << "," << c.y << "," << c.z;
        EXPECT_EQ(grid.find(c.x, c.y, c.z) != nullptr, c.inside);
        if (c.inside) {
            EXPECT_EQ(grid.at(c.x, c.y, c.z), 7);
        } else {
            // contains and find answer a miss with false or null, but at throws std::out_of_range.
            EXPECT_THROW(grid.at(c.x, c.y, c.z), std::out_of_range);
        }
    }
}

TEST(GridTest, StoresXFirstThenYThenZ) {
    Grid<int> grid(4, 3, 2);
    grid.at(1, 0, 0) = 1;
    grid.at(0, 1, 0) = 2;
    grid.at(0, 0, 1) = 3;
    grid.at(3, 2, 1) = 4;
    EXPECT_EQ(grid.cells()[1], 1);
    // The cases fit index = x + y * width + z * width * height: (0,1,0) gives 4, (0,0,1) gives 4 *
    // 3 = 12, and (3,2,1) gives 3 + 8 + 12 = 23, the last of 24 cells.
    EXPECT_EQ(grid.cells()[4], 2);
    EXPECT_EQ(grid.cells()[12], 3);
    EXPECT_EQ(grid.cells()[23], 4);
    EXPECT_EQ(grid.index(3, 2, 1), 23u);
}

TEST(GridTest, SizesBelowOneMakeAnEmptyGrid) {
    for (auto [w, h, d] : {std::tuple{0, 3, 1}, {3, -1, 1}, {3, 3, 0}, {-5, -5, -5}}) {
        Grid<char> grid(w, h, d);
        EXPECT_TRUE(grid.empty());
        EXPECT_EQ(grid.width(), 0);
        EXPECT_FALSE(grid.contains(0, 0, 0));
        EXPECT_EQ(grid.find(0, 0), nullptr);
    }
}

} // namespace
