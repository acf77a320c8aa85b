/*
 * Tests Map on patterned grids: tile lookups inside and around the grid, empty cells, slope
 * heights, clipping, projection between tile points and map pixels, scroll limits, edits, level
 * projection and binary export. MapTest builds each map from the patterned layout over a small
 * typed tile set, so each expected id follows from the coordinates. The export tests read the
 * written file back through MapManager or the rnc helpers.
 */
#include "kernel/world/map.h"

#include <filesystem>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "engine/system.h"
#include "kernel/missions/map_manager.h"
#include "kernel/world/shootable_movable_map_object.h"
#include "support/temp_dir.h"
#include "support/tile_fixture.h"
#include "support/world_printers.h"
#include "utils/rnc.h"

namespace {

using cx_eng::Point2D;
using cx_eng::Tile;
using cx_knl::Map;
using cx_knl::TilePoint;

// A map whose cell (x, y, z) holds tile (x + 3 y + 5 z) % 200 + 10 below the
// top level and tile 0 in the top one, as a map file leaves it.
std::vector<Tile *> patterned(cx_eng::TileManager &tiles, int w, int h, int levels) {
    std::vector<Tile *> cells;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            for (int z = 0; z < levels; ++z) {
                // The top level is always tile 0. Below it the id wraps at 200 and is shifted by
                // 10, so (4, 3, 1) gives (4 + 9 + 5) % 200 + 10 = 28.
                const int id = z == levels - 1 ? 0 : (x + 3 * y + 5 * z) % 200 + 10;
                cells.push_back(tiles.getTile(static_cast<unsigned char>(id)));
            }
        }
    }
    return cells;
}

class MapTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Tiles 10 to 13 carry types 1 to 4, the slopes of the slope test. Tile 6 has type 14; it
        // is also the tile read outside the grid.
        tiles_ = cx_test::typedTileManager({{6, 14}, {10, 1}, {11, 2}, {12, 3}, {13, 4}});
    }
    std::unique_ptr<Map> makeMap(int w, int h, int levels) {
        auto map = std::make_unique<Map>(tiles_.get(), 12);
        auto cells = patterned(*tiles_, w, h, levels);
        map->setTiles(w, h, levels, cells.data());
        return map;
    }
    std::unique_ptr<cx_eng::TileManager> tiles_;
};

TEST_F(MapTest, CellsInsideAndTheTilesAroundTheMap) {
    auto map = makeMap(5, 4, 3);
    struct Case {
        int x, y, z;
        int id;
    };
    // Outside the grid in x or y, any level below the top reads tile 6 and the top level reads 0.
    // A z outside 0..2 reads 0 whatever x and y are. No lookup returns null, which the loop
    // asserts before using the pointer.
    const Case cases[] = {
        {0, 0, 0, 10}, {4, 3, 1, (4 + 9 + 5) + 10},
        {2, 1, 2, 0},  {-1, 0, 0, 6},
        {0, -1, 1, 6}, {5, 0, 0, 6},
        {0, 4, 1, 6},  {-1, 0, 2, 0},
        {5, 3, 7, 0},  {0, 0, 3, 0},
        {0, 0, -1, 0},
    };
    for (const Case &c : cases) {
        const Tile *tile = map->getTileAt(c.x, c.y, c.z);
        ASSERT_NE(tile, nullptr) << c.x << "," << c.y << "," << c.z;
        EXPECT_EQ(tile->id(), c.id) << c.x << "," << c.y << "," << c.z;
        // The TilePoint overload ignores the offsets and must return the very same pointer.
        EXPECT_EQ(map->getTileAt(TilePoint(c.x, c.y, c.z, 200, 10, 100)), tile);
        EXPECT_EQ(map->getTileIdAt(c.x, c.y, c.z), c.id);
    }
}

TEST_F(MapTest, AnEmptyCellReadsAsTileZeroOfTypeZero) {
    Map map(tiles_.get(), 3);
    std::vector<Tile *> cells(2 * 2, tiles_->getTile(12));
    // Cells run with z innermost, so index 1 of a 1x2x2 grid is (0, 0, 1).
    cells[1] = nullptr; // (0, 0, 1)
    map.setTiles(1, 2, 2, cells.data());
    EXPECT_EQ(map.getTileIdAt(0, 0, 1), 0);
    EXPECT_EQ(map.getTileTypeAt(0, 0, 1), Tile::kNone);
    EXPECT_EQ(map.getTileTypeAt(0, 0, 0), 3);

    // Nothing is read through the empty cell.
    class Walker : public cx_knl::ShootableMovableMapObject {
      public:
        explicit Walker(Map *m) : ShootableMovableMapObject(1, m, kNaturePed, 0) {}
        void draw(const Point2D &) override {}
        bool initMovementToDestination(cx_knl::Mission *, const TilePoint &) override {
            return false;
        }
        bool doMove(unsigned int) override { return false; }
    } walker(&map);
    // Standing in the empty cell with oz 99, the walker is brought to height 0, so the null cell
    // acts as flat ground.
    walker.setPosition({0, 0, 1, 40, 60, 99});
    walker.adjustPositionForSlope();
    EXPECT_EQ(walker.offZ(), 0);

    // With no tile manager and a null cell array, lookups inside the grid return null yet report
    // id 0. Outside the grid the id is still 6, with no type.
    Map bare(nullptr, 4);
    bare.setTiles(2, 2, 1, nullptr);
    EXPECT_EQ(bare.getTileAt(0, 0, 0), nullptr);
    EXPECT_EQ(bare.getTileAt(-1, 0, 0), nullptr);
    EXPECT_EQ(bare.getTileIdAt(1, 1, 0), 0);
    EXPECT_EQ(bare.getTileIdAt(-1, 0, 0), 6);
    EXPECT_EQ(bare.getTileTypeAt(-1, 0, 0), Tile::kNone);
}

TEST_F(MapTest, SlopesSetTheHeightInsideTheTile) {
    Map map(tiles_.get(), 3);
    // Columns of slope types 1..4 and a flat tile, one level each.
    std::vector<Tile *> cells = {tiles_->getTile(10), tiles_->getTile(11), tiles_->getTile(12),
                                 tiles_->getTile(13), tiles_->getTile(6)};
    map.setTiles(5, 1, 1, cells.data());
    struct Case {
        int x, ox, oy;
        int oz;
    };
    // The expected heights are half the offset along the slope, rounded down. Type 1 gives (255 -
    // oy) / 2, so oy 0 gives 127. Type 2 gives oy / 2, so oy 3 gives 1. Type 4 with ox 200 gives
    // (255 - 200) / 2 = 27. The flat tile and column 9, outside the map, give 0.
    const Case cases[] = {{0, 9, 0, 127},   {0, 9, 255, 0},  {1, 0, 255, 127}, {1, 0, 3, 1},
                          {2, 200, 7, 100}, {3, 200, 7, 27}, {4, 100, 100, 0}, {9, 100, 100, 0}};
    class Body : public cx_knl::ShootableMovableMapObject {
      public:
        explicit Body(Map *m) : ShootableMovableMapObject(1, m, kNaturePed, 0) {}
        void draw(const Point2D &) override {}
        bool initMovementToDestination(cx_knl::Mission *, const TilePoint &) override {
            return false;
        }
        bool doMove(unsigned int) override { return false; }
    };
    for (const Case &c : cases) {
        Body body(&map);
        body.setPosition({c.x, 0, 0, c.ox, c.oy, 50});
        body.adjustPositionForSlope();
        EXPECT_EQ(body.offZ(), c.oz) << "column " << c.x << " offsets " << c.ox << "," << c.oy;
    }
    // A body with no map drops its oz of 50 to 0.
    Body lost(nullptr);
    lost.setPosition({0, 0, 0, 9, 0, 50});
    lost.adjustPositionForSlope();
    EXPECT_EQ(lost.offZ(), 0);
}

TEST_F(MapTest, ClipKeepsPointsOnTheGrid) {
    auto map = makeMap(6, 5, 3);
    struct Case {
        TilePoint in;
        TilePoint out;
    };
    // x and y are clamped to 0..w-1 and 0..h-1 while the offsets survive. A z outside 0..levels-1
    // becomes 0 from either side, as (3, -1, 3) ending at z 0 shows.
    const Case cases[] = {
        {{-4, 2, 1, 7, 8, 9}, {0, 2, 1, 7, 8, 9}},
        {{9, 9, 2}, {5, 4, 2}},
        {{3, -1, 3}, {3, 0, 0}},
        {{3, 3, -1}, {3, 3, 0}},
        {{5, 4, 0, 255, 255, 127}, {5, 4, 0, 255, 255, 127}},
    };
    for (const Case &c : cases) {
        TilePoint p = c.in;
        map->clip(&p);
        EXPECT_EQ(p, c.out) << c.in.tx << "," << c.in.ty << "," << c.in.tz;
        EXPECT_TRUE(map->isWithinMapBounds(p));
    }
    EXPECT_FALSE(map->isWithinMapBounds({6, 0, 0}));
    EXPECT_FALSE(map->isWithinMapBounds({0, 0, 3}));
    // The Point2D overload clamps to 0..size rather than size-1, so x 7 on a width-6 map becomes
    // 6, a value isWithinMapBounds rejects for a TilePoint.
    Point2D q{7, -2};
    map->clip(&q);
    EXPECT_EQ(q, (Point2D{6, 0})) << "the size itself is kept";
}

TEST_F(MapTest, ProjectsTilePointsToMapPixelsAndBack) {
    auto map = makeMap(10, 8, 4);
    struct Case {
        TilePoint tile;
        Point2D screen;
    };
    // Each step in tx moves the pixel by (+32, +16) and each step in ty by (-32, +16), starting
    // from (352, 80) at the origin.
    const Case cases[] = {
        {{0, 0, 0}, {352, 80}},
        {{1, 0, 0}, {384, 96}},
        {{0, 1, 0}, {320, 96}},
        {{3, 2, 3, 128, 64, 100}, {392, 172}},
        {{9, 7, 0, 255, 255, 0}, {416, 367}},
    };
    for (const Case &c : cases) {
        Point2D out;
        map->tileToScreenPoint(c.tile, &out);
        EXPECT_EQ(out, c.screen) << c.tile.tx << "," << c.tile.ty;
    }
    const TilePoint back = map->screenToTilePoint(352, 80);
    EXPECT_EQ(back, TilePoint(0, 0, 0, 0, 0, 0));
    // Half of the (+32, +16) step past tile 1 lands at ox 128, the middle of the 0..255 offset
    // range.
    const TilePoint mid = map->screenToTilePoint(384 + 16, 96 + 8);
    EXPECT_EQ(mid, TilePoint(1, 0, 0, 128, 0, 0)) << "half a tile along x";
    const TilePoint left = map->screenToTilePoint(0, 80);
    EXPECT_LT(left.ox, 0) << "left of the map the offsets turn negative";
}

TEST_F(MapTest, ScrollLimitsWidenBelowNormalZoomAndNarrowAbove) {
    auto map = makeMap(40, 30, 2);
    // Without limits the range is the whole grid at any zoom. At 1.005 the set limits come back
    // unchanged, so a zoom this close to 1 counts as normal. The 4.0 case checks that the maximum
    // is not pushed below the minimum.
    EXPECT_EQ(map->getEffectiveMinScrollTile(0.5), (Point2D{0, 0}));
    EXPECT_EQ(map->getEffectiveMaxScrollTile(2.0), (Point2D{39, 29})) << "no limits";
    map->setScrollLimits({10, 10}, {25, 20});
    EXPECT_EQ(map->getEffectiveMinScrollTile(0.5), (Point2D{1, 7}));
    EXPECT_EQ(map->getEffectiveMinScrollTile(1.005), (Point2D{10, 10}));
    EXPECT_EQ(map->getEffectiveMinScrollTile(2.0), (Point2D{4, 7}));
    EXPECT_EQ(map->getEffectiveMaxScrollTile(0.5), (Point2D{39, 27}));
    EXPECT_EQ(map->getEffectiveMaxScrollTile(1.5), (Point2D{15, 22}));
    EXPECT_EQ(map->getEffectiveMaxScrollTile(4.0), (Point2D{4, 24})) << "never below the minimum";
    // g_mapZoom is global state. It is fixed at 1.0 before clipping, and at that zoom (3, 29) is
    // pulled to the set limits, min x 10 and max y 20.
    cx_eng::g_mapZoom = 1.0;
    TilePoint p{3, 29, 0};
    map->clipToScrollLimits(p);
    EXPECT_EQ(p, TilePoint(10, 20, 0));
}

TEST_F(MapTest, PatchesAndSetsOnlyCellsOfTheGrid) {
    auto map = makeMap(3, 3, 2);
    // setTileAt returns false for x 3 or z 2 on this 3x3x2 map. A patch at x -1 leaves the
    // surrounding tile 6 as it was. maxZAt answers levels minus one even for coordinates off the
    // map.
    map->patchMap(1, 2, 0, 39);
    EXPECT_EQ(map->getTileIdAt(1, 2, 0), 39);
    EXPECT_TRUE(map->setTileAt(2, 2, 1, 40));
    EXPECT_EQ(map->getTileIdAt(2, 2, 1), 40);
    EXPECT_FALSE(map->setTileAt(3, 0, 0, 40));
    EXPECT_FALSE(map->setTileAt(0, 0, 2, 40));
    map->patchMap(-1, 0, 0, 40);
    EXPECT_EQ(map->getTileIdAt(-1, 0, 0), 6);
    EXPECT_EQ(map->maxZAt(77, -3), 1);
}

TEST_F(MapTest, ProjectsAGroundPointToALevel) {
    auto map = makeMap(4, 4, 4);
    // Projecting to level 1 keeps the offsets and resets oz to 0. Going to level 2 adds 128 to ox
    // and oy, so oy 200 + 128 = 328 carries into ty 3 with oy 72. Going to level 0 subtracts 128,
    // so ox 10 - 128 borrows from tx, leaving tx 1 with ox 138.
    EXPECT_EQ(map->projectToZLevel({2, 2, 0, 10, 20, 5}, 1), TilePoint(2, 2, 1, 10, 20, 0));
    EXPECT_EQ(map->projectToZLevel({2, 2, 0, 10, 200, 5}, 2), TilePoint(2, 3, 2, 138, 72, 0));
    EXPECT_EQ(map->projectToZLevel({2, 2, 0, 10, 200, 5}, 0), TilePoint(1, 2, 0, 138, 72, 0));
}

// exportBinary writes what createMap reads: the levels below the empty top one.
TEST_F(MapTest, ExportedMapsReadBackTheSame) {
    cx_test::TempDir dir("mapexport");
    cx_knl::MapManager manager(tiles_.get());
    struct Case {
        int w, h, levels;
        bool packed;
    };
    // The smallest record is too short to pack and is written as it is.
    const Case cases[] = {{1, 1, 2, false}, {7, 5, 4, true}, {20, 16, 9, true}};
    for (const Case &c : cases) {
        auto map = makeMap(c.w, c.h, c.levels);
        const auto path = dir.path() / "map.dat";
        ASSERT_TRUE(map->exportBinary(path.string()));
        const auto bytes = cx_test::readFile(path);
        EXPECT_EQ(rnc::isRncCompressed(bytes.data(), bytes.size()), c.packed) << c.w;
        // manager was built on the same tile manager, so the read-back map must resolve each id to
        // the very same Tile object, which the pointer comparison below requires.
        auto back = manager.createMap(12, bytes.data(), bytes.size(), {});
        ASSERT_NE(back, nullptr);
        int w = 0, h = 0, l = 0;
        back->mapDimensions(&w, &h, &l);
        ASSERT_EQ(w, c.w);
        ASSERT_EQ(h, c.h);
        ASSERT_EQ(l, c.levels);
        for (int y = 0; y < c.h; ++y) {
            for (int x = 0; x < c.w; ++x) {
                for (int z = 0; z < c.levels; ++z) {
                    ASSERT_EQ(back->getTileAt(x, y, z), map->getTileAt(x, y, z))
                        << x << "," << y << "," << z;
                }
            }
        }
    }
}

TEST_F(MapTest, ExportSharesEqualColumns) {
    cx_test::TempDir dir("mapexport");
    Map map(tiles_.get(), 1);
    map.setTiles(30, 30, 3, nullptr); // every column the same
    const auto path = dir.path() / "flat.dat";
    ASSERT_TRUE(map.exportBinary(path.string()));
    auto bytes = cx_test::readFile(path);
    unsigned long length = 0;
    ASSERT_EQ(rnc::unpackedLength(bytes.data(), bytes.size(), length), 0);
    // The expected unpacked length is 12 bytes, plus 4 bytes for each of the 30 x 30 = 900
    // columns, plus 2. That leaves no room for separate data per column, so the equal columns are
    // stored once.
    EXPECT_EQ(length, 12u + 4u * 900u + 2u);
}

TEST_F(MapTest, ExportFailsWhenTheFileCannotBeWrittenWhole) {
    auto map = makeMap(4, 4, 3);
    cx_test::TempDir dir("mapexport");
    // The cases are a path under folders that do not exist, a Map never given a grid, and a device
    // that fails only on flush; the last runs only where that device exists.
    EXPECT_FALSE(map->exportBinary((dir.path() / "no" / "such" / "folder.dat").string()));
    EXPECT_FALSE(Map(tiles_.get(), 2).exportBinary((dir.path() / "empty.dat").string()));
    if (std::filesystem::exists("/dev/full")) {
        // The device takes the bytes into the buffer and refuses them on flush.
        EXPECT_FALSE(map->exportBinary("/dev/full"));
    }
}

} // namespace
