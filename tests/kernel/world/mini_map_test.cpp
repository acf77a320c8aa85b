/*
 * Tests MiniMap, which keeps one colour per map cell, chosen by the type of the level 0 tile. The
 * cases cover the colour for every type, row layout on a 300x300 map, answers outside the grid and
 * before init, and how empty cells and maps without a grid read.
 */
#include "kernel/world/mini_map.h"

#include <vector>

#include <gtest/gtest.h>

#include "kernel/world/map.h"
#include "support/tile_fixture.h"

namespace {

using cx_knl::Map;
using cx_knl::MiniMap;

TEST(MiniMapTest, ColoursFollowTheTypeOfTheGroundTile) {
    // Entry t is the expected colour for type t. Type 17, past the table, gives 0 like types 10
    // and 16.
    const int expected[17] = {8, 7, 7, 7, 7, 7, 10, 10, 10, 10, 0, 10, 15, 15, 10, 10, 0};
    std::map<int, uint8_t> types;
    for (int t = 1; t <= 16; ++t) {
        types[100 + t] = static_cast<uint8_t>(t);
    }
    auto tiles = cx_test::typedTileManager(types);
    // Column t of row 0 stands on a tile of type t; a level above holds type 12.
    Map map(tiles.get(), 1);
    std::vector<cx_eng::Tile *> cells;
    // Each column pushes level 0 then level 1, matching the z-innermost order setTiles reads.
    // Level 1 is type 12 everywhere, so every column whose expected colour is not 15 shows the
    // level 0 tile decided it.
    for (int t = 0; t <= 16; ++t) {
        cells.push_back(tiles->getTile(static_cast<unsigned char>(t == 0 ? 0 : 100 + t)));
        cells.push_back(tiles->getTile(112));
    }
    map.setTiles(17, 1, 2, cells.data());
    MiniMap mini;
    ASSERT_TRUE(mini.init(&map));
    for (int t = 0; t <= 16; ++t) {
        EXPECT_EQ(mini.getColourAt(t, 0), expected[t]) << "type " << t;
    }
    EXPECT_EQ(MiniMap::colourOfTileType(17), 0);
}

TEST(MiniMapTest, WideMapsKeepRowsApartAndAnswerZeroOutside) {
    auto tiles = cx_test::typedTileManager({{6, 6}, {12, 12}});
    Map map(tiles.get(), 1);
    // The null cell array leaves every cell reading as type 0, colour 8. (18, 299) and (0, 1)
    // check that a neighbour in x and the start of the next row stay at 8 after the writes.
    map.setTiles(300, 300, 1, nullptr);
    for (int x : {0, 17, 299}) {
        map.setTileAt(x, 299, 0, 6);
    }
    map.setTileAt(299, 0, 0, 12);
    MiniMap mini;
    ASSERT_TRUE(mini.init(&map));
    EXPECT_EQ(mini.width(), 300);
    EXPECT_EQ(mini.height(), 300);
    EXPECT_EQ(mini.getColourAt(17, 299), 10);
    EXPECT_EQ(mini.getColourAt(18, 299), 8);
    EXPECT_EQ(mini.getColourAt(299, 0), 15);
    EXPECT_EQ(mini.getColourAt(0, 1), 8) << "(299, 0) does not spill into the next row";
    EXPECT_EQ(mini.getColourAt(-1, 0), 0);
    EXPECT_EQ(mini.getColourAt(300, 0), 0);
    EXPECT_EQ(mini.getColourAt(0, 300), 0);
    EXPECT_EQ(MiniMap().getColourAt(0, 0), 0) << "no colours before init";
}

TEST(MiniMapTest, EmptyCellsAndMissingLevelsReadAsTileZero) {
    auto tiles = cx_test::typedTileManager({{0, 12}});
    Map holes(tiles.get(), 1);
    std::vector<cx_eng::Tile *> cells = {nullptr, tiles->getTile(0)};
    holes.setTiles(2, 1, 1, cells.data());
    MiniMap mini;
    ASSERT_TRUE(mini.init(&holes));
    EXPECT_EQ(mini.getColourAt(0, 0), 8) << "an empty cell has type 0";
    EXPECT_EQ(mini.getColourAt(1, 0), 15);

    // A Map never given setTiles still initialises, with width 0. Only a null map makes init fail.
    Map flat(tiles.get(), 2); // no grid at all
    ASSERT_TRUE(mini.init(&flat));
    EXPECT_EQ(mini.width(), 0);
    EXPECT_FALSE(mini.init(nullptr));
}

} // namespace
