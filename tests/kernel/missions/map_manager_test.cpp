/*
 * Tests MapManager on files built by cx_test::mapFile from a width, height, level count, one
 * offset per column and the tile bytes. parseMapFile takes a raw or packed file and returns its
 * tiles or a reason. createMap builds a Map from those bytes with one empty level added on top.
 * getMap and getMapFromPath find a file for a map number, cache the Map under that number and mend
 * certain numbers. Each refusal is checked four ways: the parse reason, an "ERROR: Map N: " line
 * on stdout, the log, and the error shown to the player. The file lookups depend on
 * setOriginalDataFolder and missionDir_ being set before getMap is called.
 */
#include "kernel/missions/map_manager.h"

#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "support/asset_writers.h"
#include "support/log_capture.h"
#include "support/map_writer.h"
#include "support/mutator.h"
#include "support/temp_dir.h"
#include "support/tile_fixture.h"
#include "utils/error.h"
#include "utils/file.h"
#include "utils/rnc.h"

namespace map_manager_test {

namespace {

using Bytes = std::vector<uint8_t>;
using cx_knl::MapManager;
using cx_test::MapFileSpec;

// Each test gets a fresh tile manager with typed tiles, so getTile returns the same object for a
// given id within one test.
class MapManagerTest : public ::testing::Test {
  protected:
    void SetUp() override { tiles_ = cx_test::typedTileManager(); }

    // Each call builds a throwaway MapManager, so no cache is carried between calls; the map
    // number is always 7, which is why the expected messages name "Map 7" and "map07.dat".
    std::unique_ptr<cx_knl::Map> create(const Bytes &file,
                                        const cx_knl::LevelData::MapInfos &infos = {}) {
        return MapManager(tiles_.get()).createMap(7, file.data(), file.size(), infos);
    }

    std::unique_ptr<cx_eng::TileManager> tiles_;
};

// The file's three levels become levels 0 to 2 and level 3 reads 0, so maxZ is one more than the
// file's level count. The scroll bounds come out as the MapInfos bounds halved, with the remainder
// dropped: 5, 8, 41 and 30 give 2, 4, 20 and 15.
TEST_F(MapManagerTest, ReadsColumnsAndAddsAnEmptyTopLevel) {
    // Two columns of three levels at offsets 8 and 11 of the data.
    const Bytes file = cx_test::mapFile({2, 1, 3, {8, 11}, {1, 2, 3, 4, 5, 6}});
    cx_knl::LevelData::MapInfos infos;
    infos.minX = 5;
    infos.minY = 8;
    infos.maxX = 41;
    infos.maxY = 30;
    auto map = create(file, infos);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->id(), 7);
    EXPECT_EQ(map->maxX(), 2);
    EXPECT_EQ(map->maxY(), 1);
    EXPECT_EQ(map->maxZ(), 4);
    const int expected[2][4] = {{1, 2, 3, 0}, {4, 5, 6, 0}};
    for (int x = 0; x < 2; ++x) {
        for (int z = 0; z < 4; ++z) {
            EXPECT_EQ(map->getTileAt(x, 0, z), tiles_->getTile(expected[x][z])) << x << "," << z;
        }
    }
    EXPECT_EQ(map->scrollMinimum(), (cx_eng::Point2D{2, 4}));
    EXPECT_EQ(map->scrollMaximum(), (cx_eng::Point2D{20, 15}));
}

// Six columns make a 24-byte offset table, so the tile bytes start at offset 24. Columns are
// numbered y * width + x: column (1, 1) is entry 4, which is offset 26, and its level 1 is 6.
TEST_F(MapManagerTest, ColumnsMayShareTheirBytes) {
    const Bytes file = cx_test::mapFile({3, 2, 2, {24, 24, 26, 24, 26, 24}, {9, 8, 7, 6}});
    auto map = create(file);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->getTileIdAt(1, 0, 1), 8);
    EXPECT_EQ(map->getTileIdAt(2, 0, 0), 7);
    EXPECT_EQ(map->getTileIdAt(1, 1, 1), 6);
}

// The good 2 x 2 x 3 file is 40 bytes: a 12-byte header, 16 bytes of offsets and 12 of tiles.
// Offsets count from byte 12, so columns may use 28 bytes. Sizes are range-checked one by one
// before their product is checked: 512 * 512 * (8 + 1) = 2359296 cells, which exceeds 2097152 =
// 512 * 512 * 8.
TEST_F(MapManagerTest, RefusesFilesThatAreNoMapWithTheirReason) {
    MapFileSpec good = cx_test::mapFileSpec(2, 2, 3, {});
    // Each case differs from the valid file in exactly one field of the spec.
    auto with = [&](auto change) {
        MapFileSpec spec = good;
        change(spec);
        return cx_test::mapFile(spec);
    };
    struct Case {
        const char *name;
        Bytes file;
        const char *reason;
    };
    const Bytes full = cx_test::mapFile(good);
    const Case cases[] = {
        {"empty", {}, "map header cut short: 0 bytes"},
        {"header cut", Bytes(full.begin(), full.begin() + 11), "map header cut short: 11 bytes"},
        {"no width", with([](MapFileSpec &s) { s.width = 0; }),
         "map size 0 x 2 x 3 outside 1..512 x 1..512 x 1..64"},
        {"too wide", with([](MapFileSpec &s) { s.width = 513; }),
         "map size 513 x 2 x 3 outside 1..512 x 1..512 x 1..64"},
        {"too deep", with([](MapFileSpec &s) { s.height = 0x40000000; }),
         "map size 2 x 1073741824 x 3 outside 1..512 x 1..512 x 1..64"},
        {"no levels", with([](MapFileSpec &s) { s.levels = 0; }),
         "map size 2 x 2 x 0 outside 1..512 x 1..512 x 1..64"},
        {"too many levels", with([](MapFileSpec &s) { s.levels = 65; }),
         "map size 2 x 2 x 65 outside 1..512 x 1..512 x 1..64"},
        // Each size within its range, but their product too large to navigate.
        {"too many cells", with([](MapFileSpec &s) { s.width = s.height = 512, s.levels = 8; }),
         "map size 512 x 512 x 8 is too large: its 2359296 cells (with the level on top) exceed "
         "the 2097152 a map may have"},
        {"table cut", Bytes(full.begin(), full.begin() + 12 + 15),
         "column table of 4 entries runs past the data (27 bytes)"},
        {"offset past the end", with([](MapFileSpec &s) { s.offsets[3] = 0xFFFFFFF0u; }),
         "column (1, 1) at offset 4294967280 runs past the data (40 bytes)"},
        {"column past the end", with([](MapFileSpec &s) { s.offsets[2] = 26; }),
         "column (0, 1) at offset 26 runs past the data (40 bytes)"},
        {"columns cut", Bytes(full.begin(), full.end() - 1),
         "column (1, 1) at offset 25 runs past the data (39 bytes)"},
    };
    for (const Case &c : cases) {
        // A refused parse must say why and must return no tiles at all, not a partial set.
        const auto parsed = MapManager::parseMapFile(c.file);
        EXPECT_EQ(parsed.reason, c.reason) << c.name;
        EXPECT_TRUE(parsed.tiles.empty()) << c.name;
        cx_test::LogCapture log;
        testing::internal::CaptureStdout();
        EXPECT_EQ(create(c.file), nullptr) << c.name;
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find(std::string("ERROR: Map 7: ") + c.reason), std::string::npos)
            << c.name << ": " << out;
        EXPECT_NE(log.text().find(c.reason), std::string::npos) << c.name;
        // What the player is shown says the file is damaged.
        EXPECT_EQ(cx_utl::Error::getError(),
                  std::string("The map file map07.dat is damaged: ") + c.reason);
    }
    // The last column may end exactly at the end of the data.
    EXPECT_TRUE(MapManager::parseMapFile(full).ok());
    testing::internal::CaptureStdout();
    // A null pointer must be refused even when the length it comes with is plausible.
    EXPECT_EQ(MapManager(tiles_.get()).createMap(7, nullptr, 40, {}), nullptr);
    testing::internal::GetCapturedStdout();
}

TEST_F(MapManagerTest, ReadsPackedFilesAndRefusesDamagedOnes) {
    std::vector<uint8_t> tiles;
    for (int i = 0; i < 6 * 5 * 3; ++i) {
        tiles.push_back(static_cast<uint8_t>(i * 7));
    }
    const Bytes raw = cx_test::mapFile(cx_test::mapFileSpec(6, 5, 3, tiles));
    std::vector<unsigned char> packed;
    // Packing the map must leave the tiles exactly as they are, whether the file is read raw or
    // packed.
    ASSERT_EQ(rnc::pack(raw.data(), raw.size(), packed, 1), rnc::kNoError);
    const auto fromRaw = MapManager::parseMapFile(raw);
    const auto fromPacked = MapManager::parseMapFile(packed);
    ASSERT_TRUE(fromPacked.ok()) << fromPacked.reason;
    EXPECT_EQ(fromPacked.tiles, fromRaw.tiles);
    EXPECT_EQ(fromPacked.tiles, tiles);

    Bytes damaged(packed.begin(), packed.end());
    // The flipped bits fall in the packed body, just past the packing header, and the reason must
    // start with "packed map: ".
    damaged[rnc::kHeaderSize + 3] ^= 0x55;
    EXPECT_EQ(MapManager::parseMapFile(damaged).reason.rfind("packed map: ", 0), 0u);
    Bytes huge(packed.begin(), packed.end());
    // A stated unpacked size that is far too large is refused with a reason naming the size.
    huge[4] = 0x7F; // unpacked size, big-endian
    EXPECT_NE(MapManager::parseMapFile(huge).reason.find("not a map's size"), std::string::npos);
}

// Seeded damage of raw and packed map files: each is read or refused with a
// reason, and the sanitizers see nothing read outside the bytes.
TEST_F(MapManagerTest, DamagedMapFilesAreReadOrRefused) {
    std::vector<uint8_t> tiles;
    for (int i = 0; i < 5 * 4 * 3; ++i) {
        tiles.push_back(static_cast<uint8_t>(i % 9 == 0 ? 0 : i));
    }
    const Bytes raw = cx_test::mapFile(cx_test::mapFileSpec(5, 4, 3, tiles));
    std::vector<unsigned char> packedBytes;
    ASSERT_EQ(rnc::pack(raw.data(), raw.size(), packedBytes, 1), rnc::kNoError);
    const Bytes packed(packedBytes.begin(), packedBytes.end());
    MapManager manager(tiles_.get());
    cx_test::LogCapture log;
    testing::internal::CaptureStdout();
    cx_test::Mutator m(0x3A9F11u);
    for (int round = 0; round < 400; ++round) {
        // Every fourth round damages the packed file past its header; the other rounds damage the
        // raw file past its header and the 20-entry offset table of the 5 x 4 map.
        const Bytes file = round % 4 == 3 ? m.mutate(packed, rnc::kHeaderSize)
                                          : m.mutate(raw, MapManager::kHeaderSize + 4 * 20);
        const auto parsed = MapManager::parseMapFile(file);
        auto map = manager.createMap(1, file.data(), file.size(), {});
        ASSERT_EQ(map != nullptr, parsed.ok()) << "round " << round;
        if (parsed.ok()) {
            ASSERT_EQ(parsed.tiles.size(),
                      static_cast<size_t>(parsed.width) * parsed.height * parsed.levels);
            // A map built from an accepted file always has the file's levels plus the empty top
            // level.
            ASSERT_EQ(map->maxZ(), parsed.levels + 1);
        } else {
            ASSERT_FALSE(parsed.reason.empty());
        }
    }
    // Every strict prefix of the valid file is refused; only the full length parses.
    for (size_t len = 0; len <= raw.size(); ++len) {
        EXPECT_EQ(MapManager::parseMapFile(std::span(raw.data(), len)).ok(), len == raw.size());
    }
    testing::internal::GetCapturedStdout();
}

// Only the number is set, and it selects both the file mapNN.dat and the cache slot.
cx_knl::LevelData::MapInfos reference(uint16_t map) {
    cx_knl::LevelData::MapInfos infos;
    infos.map = map;
    return infos;
}

// A map file whose cell (x, y, z) holds (x + y + z) % 50 + 1, never 0 nor 39.
Bytes numberedMap(uint32_t w, uint32_t h, uint32_t levels) {
    std::vector<uint8_t> tiles;
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            for (uint32_t z = 0; z < levels; ++z) {
                tiles.push_back(
                    static_cast<uint8_t>((x + y + z) % 50 + 1 + ((x + y + z) % 50 >= 38)));
            }
        }
    }
    return cx_test::mapFile(cx_test::mapFileSpec(w, h, levels, tiles));
}

// The second file for map 5 is written after the first load, so a cached map still shows 9 until
// clearCache is called.
TEST_F(MapManagerTest, CachesMapsByNumberUntilCleared) {
    cx_test::TempDir data("mapdata");
    cx_utl::File::setOriginalDataFolder(data.path().string() + "/");
    data.write("map05.dat", cx_test::mapFile({1, 1, 1, {4}, {9}}));
    MapManager manager(tiles_.get());
    cx_knl::Map *first = manager.getMap(reference(5));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->getTileIdAt(0, 0, 0), 9);
    data.write("map05.dat", cx_test::mapFile({1, 1, 1, {4}, {8}}));
    EXPECT_EQ(manager.getMap(reference(5)), first) << "read once";
    manager.clearCache();
    cx_knl::Map *again = manager.getMap(reference(5));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->getTileIdAt(0, 0, 0), 8) << "read again after clearing";
    EXPECT_EQ(manager.getMap(reference(6)), nullptr) << "no such file";
}

// Map 5 comes from the custom folder, where it is packed and 4 wide. Map 6 exists only in the data
// set. Map 7 exists only in the custom folder and is three bytes long.
TEST_F(MapManagerTest, CustomMissionFolderComesFirst) {
    cx_test::TempDir data("mapdata");
    cx_test::TempDir custom("mapcustom");
    cx_utl::File::setOriginalDataFolder(data.path().string() + "/");
    data.write("map05.dat", cx_test::mapFile({1, 1, 1, {4}, {9}}));
    data.write("map06.dat", cx_test::mapFile({1, 1, 1, {4}, {10}}));
    custom.write("map05.dat", cx_test::packedCopy(numberedMap(4, 4, 2)));
    custom.write("map07.dat", Bytes{1, 2, 3});
    MapManager manager(tiles_.get());
    manager.missionDir_ = custom.path().string();
    cx_knl::Map *five = manager.getMap(reference(5));
    ASSERT_NE(five, nullptr);
    EXPECT_EQ(five->maxX(), 4);
    cx_knl::Map *six = manager.getMap(reference(6));
    ASSERT_NE(six, nullptr);
    EXPECT_EQ(six->getTileIdAt(0, 0, 0), 10) << "falls back to the data set";
    cx_test::LogCapture log;
    testing::internal::CaptureStdout();
    EXPECT_EQ(manager.getMap(reference(7)), nullptr) << "a damaged custom map is not replaced";
    EXPECT_EQ(manager.getMapFromPath((custom / "none.dat").string(), reference(8)), nullptr);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Failed to open map file "), std::string::npos) << out;
}

// On this 64 x 70 x 3 map, number 91 has 3 cells set to 0, number 39 has 15 cells set to 39, and
// number 38 has none changed.
TEST_F(MapManagerTest, MendsTheKnownFaultyMapsOnly) {
    cx_test::TempDir custom("mapcustom");
    const Bytes file = numberedMap(64, 70, 3);
    struct Case {
        uint16_t number;
        int changed;
    };
    const Case cases[] = {{91, 3}, {39, 15}, {38, 0}};
    for (const Case &c : cases) {
        const auto path = custom.write(fmt::format("map{:02}.dat", c.number), file);
        MapManager manager(tiles_.get());
        cx_knl::Map *map = manager.getMapFromPath(path.string(), reference(c.number));
        ASSERT_NE(map, nullptr);
        const auto plain = MapManager::parseMapFile(file);
        int changed = 0;
        for (int y = 0; y < 70; ++y) {
            for (int x = 0; x < 64; ++x) {
                for (int z = 0; z < 3; ++z) {
                    // The index follows numberedMap's order: row y, then column x, then level z.
                    const uint8_t was = plain.tiles[(static_cast<size_t>(y) * 64 + x) * 3 + z];
                    const uint8_t now = map->getTileIdAt(x, y, z);
                    if (now != was) {
                        ++changed;
                        EXPECT_EQ(now, c.number == 91 ? 0 : 39) << x << "," << y << "," << z;
                    }
                }
            }
        }
        EXPECT_EQ(changed, c.changed) << "map " << c.number;
    }
    // A smaller map of a mended number loses nothing outside its grid.
    const auto small = custom.write("small.dat", numberedMap(10, 10, 3));
    MapManager manager(tiles_.get());
    ASSERT_NE(manager.getMapFromPath(small.string(), reference(39)), nullptr);
}

} // namespace

} // namespace map_manager_test
