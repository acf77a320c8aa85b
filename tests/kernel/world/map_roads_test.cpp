/*
 * Checks the road queries of Map on small maps built from rows of tile ids: the surface each tile
 * reports, whether a car may drive a cell, which road exits a neighbour matches, and how a click
 * near a road is moved onto it. Every case builds a fresh RoadMap from the fixture's tile manager,
 * whose types come from roadTypes, so no case sees another's map.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/world/map.h"
#include "support/tile_fixture.h"
#include "support/world_printers.h"

namespace {

using cx_knl::Map;
using cx_knl::TilePoint;

// Tile ids of the test maps, each with the type the data set gives it.
std::map<int, uint8_t> roadTypes() {
    // Keys are tile ids and values their types. Several ids share a type, so a case that separates
    // two of them tests a rule keyed on the id: 30 and 119 are both type 6, yet only 30 is
    // drivable.
    return {{6, 14},   {30, 6},   {31, 7},  {32, 8},   {33, 9},  {34, 10}, {35, 11}, {36, 12},
            {37, 13},  {38, 15},  {39, 16}, {40, 5},   {41, 1},  {72, 14}, {80, 6},  {81, 6},
            {100, 15}, {101, 15}, {119, 6}, {128, 12}, {129, 1}, {143, 6}, {147, 6}, {106, 6},
            {120, 6},  {121, 6},  {122, 6}, {123, 6},  {225, 0}, {226, 0}};
}

// A one-level map from rows of tile ids (rows are y, entries x).
class RoadMap {
  public:
    // Cells are pushed with z innermost, then x, then y, the order setTiles reads them in. Only
    // level 0 takes its id from rows; every higher level holds tile 0. rows must not be empty,
    // since its first row sets the width, and each row must be at least that long.
    RoadMap(cx_eng::TileManager &tiles, const std::vector<std::vector<int>> &rows, int levels = 1)
        : map(&tiles, 1) {
        const int h = static_cast<int>(rows.size());
        const int w = static_cast<int>(rows[0].size());
        std::vector<cx_eng::Tile *> cells;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                for (int z = 0; z < levels; ++z) {
                    cells.push_back(tiles.getTile(z == 0 ? rows[y][x] : 0));
                }
            }
        }
        map.setTiles(w, h, levels, cells.data());
    }
    Map map;
};

class MapRoadsTest : public ::testing::Test {
  protected:
    void SetUp() override { tiles_ = cx_test::typedTileManager(roadTypes()); }
    std::unique_ptr<cx_eng::TileManager> tiles_;
};

TEST_F(MapRoadsTest, SurfaceOfATileFollowsItsTypeOrItsId) {
    struct Case {
        int id;
        int surface;
    };
    // Each id sits alone on a one-cell map. 30, 33 and 35 report the same surface though their
    // types differ, while 37 and 6 report 5, the same value as the ground outside the map.
    const Case cases[] = {{0, 0},    {41, 1},   {40, 5},  {30, 6}, {33, 6}, {34, 19},
                          {35, 6},   {36, 12},  {37, 5},  {6, 5},  {38, 6}, {39, 0},
                          {128, 17}, {129, 18}, {143, 0}, {147, 0}};
    for (const Case &c : cases) {
        RoadMap road(*tiles_, {{c.id}});
        EXPECT_EQ(road.map.getSurfaceTypeForTile(0, 0, 0), c.surface) << "tile " << c.id;
    }
    RoadMap road(*tiles_, {{0}});
    EXPECT_EQ(road.map.getSurfaceTypeForTile(-1, 0, 0), 5) << "the ground around the map";
}

TEST_F(MapRoadsTest, CarsDriveOnRoadsButNotOnNarrowPieces) {
    struct Case {
        const char *name;
        std::vector<std::vector<int>> rows;
        int x, y;
        bool drivable;
    };
    // The narrow pieces 81 (along x) and 80 (along y) are drivable between two roads or with the
    // map edge on one side, but not when a canal or pavement lies beside them on their axis.
    const Case cases[] = {
        {"plain road", {{30}}, 0, 0, true},
        {"type 9", {{33}}, 0, 0, true},
        {"type 11", {{35}}, 0, 0, true},
        {"junction ids", {{225, 226}}, 1, 0, true},
        {"pavement", {{38}}, 0, 0, false},
        {"type 14 alone", {{72}}, 0, 0, false},
        {"tile 119", {{119}}, 0, 0, false},
        {"x piece between roads", {{30, 81, 72}}, 1, 0, true},
        {"x piece beside a canal", {{34, 81, 30}}, 1, 0, false},
        {"x piece at the map edge", {{81, 30}}, 0, 0, true},
        {"y piece between roads", {{31}, {80}, {33}}, 0, 1, true},
        {"y piece beside pavement", {{31}, {80}, {38}}, 0, 1, false},
    };
    for (const Case &c : cases) {
        RoadMap road(*tiles_, c.rows);
        EXPECT_EQ(road.map.isTileWalkableByCar(c.x, c.y, 0), c.drivable) << c.name;
    }
}

TEST_F(MapRoadsTest, ConnexionsNeedAMatchingEntryNextDoor) {
    // 106 (0xB7) leaves south, east and west; 120 (0x82) may be entered from
    // the north, 121 (0x24) from the east, 123 (0x18) from the west only.
    struct Case {
        const char *name;
        std::vector<std::vector<int>> rows;
        int x, y;
        // exits is a bit mask. In the cases west is 0x01 and south is 0x04, so 0x07 means all
        // three exits of 106 are open.
        uint8_t exits;
    };
    // A bit is set only when the tile has that exit and the neighbour on that side has the
    // matching entry. 123 below 106 adds nothing, and 225 above 106 adds nothing because 106 has
    // no north exit.
    const Case cases[] = {
        {"alone", {{106}}, 0, 0, 0},
        {"open road all round", {{0, 225, 0}, {225, 106, 225}, {0, 225, 0}}, 1, 1, 0x07},
        {"south neighbour enters from the north", {{106}, {120}}, 0, 0, 0x04},
        {"south neighbour lacks a north entry", {{106}, {123}}, 0, 0, 0},
        {"west neighbour enters from the east", {{121, 106}}, 1, 0, 0x01},
        {"an exit the tile lacks", {{225}, {106}}, 0, 1, 0},
        {"no road", {{30, 225}}, 0, 0, 0},
    };
    for (const Case &c : cases) {
        RoadMap road(*tiles_, c.rows);
        EXPECT_EQ(road.map.getPossibleConnexionsForRoadTile({c.x, c.y, 0}), c.exits) << c.name;
    }
}

TEST_F(MapRoadsTest, ClicksNearARoadMoveOntoIt) {
    struct Case {
        const char *name;
        int id;
        int z;
        int ox, oy;
        bool result;
        TilePoint after;
    };
    // Each click starts at (1, 1, z) on a 3x3 map with three levels, with the tested tile in the
    // centre at level 0. On success the expected tz is 1. The pavement pieces move the click into
    // the neighbour its offset points to, keeping the offsets. For example, ox 59 goes west to tx
    // 0, ox 181 goes east to tx 2, oy 0 goes north to ty 0, and a middle offset fails.
    const Case cases[] = {
        {"road, ground level", 30, 0, 100, 100, true, {1, 1, 1, 100, 100}},
        {"road under a level-1 click", 30, 1, 100, 100, true, {1, 1, 1, 100, 100}},
        {"grass", 0, 0, 100, 100, false, {1, 1, 0, 100, 100}},
        {"tile 72", 72, 0, 100, 100, false, {1, 1, 1, 100, 100}},
        {"type 14", 6, 0, 100, 100, true, {1, 1, 1, 100, 100}},
        {"pavement along x, west edge", 100, 0, 59, 100, true, {0, 1, 1, 59, 100}},
        {"pavement along x, east edge", 100, 0, 181, 100, true, {2, 1, 1, 181, 100}},
        {"pavement along x, middle", 100, 0, 120, 10, false, {1, 1, 1, 120, 10}},
        {"pavement along y, north edge", 101, 0, 100, 0, true, {1, 0, 1, 100, 0}},
        {"pavement along y, south edge", 101, 0, 100, 255, true, {1, 2, 1, 100, 255}},
        {"other pavement", 38, 0, 0, 0, false, {1, 1, 1, 0, 0}},
    };
    for (const Case &c : cases) {
        RoadMap road(*tiles_, {{0, 0, 0}, {0, c.id, 0}, {0, 0, 0}}, 3);
        TilePoint p{1, 1, c.z, c.ox, c.oy};
        EXPECT_EQ(road.map.adjustClickOnRoad(p), c.result) << c.name;
        EXPECT_EQ(p, c.after) << c.name;
    }
}

} // namespace
