#include <malloc.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/missions/map_manager.h"
#include "support/asset_writers.h"
#include "support/log_capture.h"
#include "support/map_writer.h"
#include "support/mutator.h"
#include "support/temp_dir.h"
#include "support/tile_fixture.h"
#include "utils/error.h"
#include "utils/rnc.h"

namespace map_files_test {

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's own allocator, which the C library's counts do not see.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

using Bytes = std::vector<uint8_t>;

// The bytes the program's heap holds now.
size_t heapInUse() {
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}
using cx_knl::MapManager;

cx_knl::LevelData::MapInfos reference(uint16_t map) {
    cx_knl::LevelData::MapInfos infos;
    infos.map = map;
    return infos;
}

// A one-column map whose only stored tile is `tile`.
Bytes oneTile(uint8_t tile) {
    return cx_test::mapFile({1, 1, 1, {4}, {tile}});
}

// The 2 x 1 x 3 map: columns at 8 and 11, tiles 1 2 3 and 4 5 6.
Bytes twoColumns() {
    return cx_test::mapFile({2, 1, 3, {8, 11}, {1, 2, 3, 4, 5, 6}});
}

class MapFilesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        tiles_ = cx_test::typedTileManager();
        manager_ = std::make_unique<MapManager>(tiles_.get());
    }
    cx_knl::Map *get(uint16_t number) {
        testing::internal::CaptureStdout();
        cx_knl::Map *map = manager_->getMap(reference(number));
        stdout_ = testing::internal::GetCapturedStdout();
        return map;
    }

    cx_test::TempDir dataSet_{"maps-data"};
    cx_test::TempDir custom_{"maps-custom"};
    cx_test::ScopedDataSetFolder folder_{dataSet_.path()};
    cx_test::LogCapture log_;
    std::unique_ptr<cx_eng::TileManager> tiles_;
    std::unique_ptr<MapManager> manager_;
    std::string stdout_;
};

// The folder is searched under the data set's spellings; a map file found
// there is final, even when it cannot be read.
TEST_F(MapFilesTest, CustomFolderMapsComeFirstUnderEverySpelling) {
    for (const char *name : {"map05.dat", "map06.dat", "map07.dat", "map08.dat"}) {
        cx_test::writeBytes(dataSet_ / name, oneTile(9));
    }
    custom_.write("MAP05.DAT", cx_test::packedCopy(twoColumns()));
    custom_.write("map06.dat", oneTile(12));
    custom_.write("MAP07.DAT", Bytes{1, 2, 3});
    manager_->missionDir_ = custom_.path().string();

    cx_knl::Map *five = get(5);
    ASSERT_NE(five, nullptr) << stdout_;
    EXPECT_EQ(five->maxX(), 2);
    EXPECT_EQ(five->getTileIdAt(1, 0, 2), 6);
    EXPECT_EQ(five->getTileIdAt(1, 0, 3), 0);
    ASSERT_NE(get(6), nullptr);
    EXPECT_EQ(get(6)->getTileIdAt(0, 0, 0), 12);
    EXPECT_EQ(get(7), nullptr) << "the data set's map 7 must not stand in for the folder's";
    EXPECT_NE(stdout_.find("ERROR: Map 7: map header cut short: 3 bytes"), std::string::npos)
        << stdout_;
    ASSERT_NE(get(8), nullptr);
    EXPECT_EQ(get(8)->getTileIdAt(0, 0, 0), 9) << "no file in the folder: the data set's";
}

// Damaged map files by every path (folder, data set, a given path): each is
// refused with its reason logged, nothing is cached, and nothing outside the
// file's bytes is read.
TEST_F(MapFilesTest, DamagedMapFilesAreRefusedOnEveryPath) {
    const Bytes good = twoColumns();
    const Bytes packed = cx_test::packedCopy(good);
    Bytes columnPast = good;
    columnPast[16] = 12; // column (1, 0) at offset 12: its three tiles end past the file
    struct Case {
        const char *name;
        Bytes file;
        const char *reason;
    };
    const Case cases[] = {
        {"column past the end", columnPast, "column (1, 0) at offset 12 runs past the data"},
        {"raw, cut", Bytes(good.begin(), good.end() - 2), "runs past the data (24 bytes)"},
        {"packed, cut", Bytes(packed.begin(), packed.end() - 4), "Packed data truncated"},
        {"packed header only", Bytes(packed.begin(), packed.begin() + 18), "Packed data truncated"},
        {"empty", {}, "is empty"},
    };
    manager_->missionDir_ = custom_.path().string();
    for (const Case &c : cases) {
        custom_.write("map03.dat", c.file);
        cx_test::writeBytes(dataSet_ / "map04.dat", c.file);
        const auto path = custom_.write("given.dat", c.file);
        manager_->clearCache();
        EXPECT_EQ(get(3), nullptr) << c.name;
        EXPECT_NE(stdout_.find(c.reason), std::string::npos) << c.name << ": " << stdout_;
        EXPECT_NE(log_.text().find(c.reason), std::string::npos) << c.name;
        if (!c.file.empty()) { // the data set's empty file is refused as a map header
            EXPECT_EQ(get(4), nullptr) << c.name;
            EXPECT_NE(stdout_.find(c.reason), std::string::npos) << c.name << ": " << stdout_;
        }
        testing::internal::CaptureStdout();
        EXPECT_EQ(manager_->getMapFromPath(path.string(), reference(11)), nullptr) << c.name;
        stdout_ = testing::internal::GetCapturedStdout();
        EXPECT_NE(stdout_.find(c.reason), std::string::npos) << c.name << ": " << stdout_;
    }
    // Nothing was cached: good files now load under the same numbers.
    custom_.write("map03.dat", good);
    cx_test::writeBytes(dataSet_ / "map04.dat", good);
    EXPECT_NE(get(3), nullptr);
    EXPECT_NE(get(4), nullptr);
}

TEST_F(MapFilesTest, GivenPathReplacesTheCachedMapOfItsNumber) {
    cx_test::writeBytes(dataSet_ / "map05.dat", oneTile(9));
    cx_knl::Map *first = get(5);
    ASSERT_NE(first, nullptr);
    const auto path = custom_.write("other.dat", oneTile(14));
    cx_knl::Map *replaced = manager_->getMapFromPath(path.string(), reference(5));
    ASSERT_NE(replaced, nullptr);
    EXPECT_EQ(replaced->getTileIdAt(0, 0, 0), 14);
    EXPECT_EQ(get(5), replaced);

    testing::internal::CaptureStdout();
    EXPECT_EQ(manager_->getMapFromPath((custom_ / "none.dat").string(), reference(5)), nullptr);
    stdout_ = testing::internal::GetCapturedStdout();
    EXPECT_NE(stdout_.find("ERROR: Failed to open map file " + (custom_ / "none.dat").string()),
              std::string::npos)
        << stdout_;
    EXPECT_EQ(get(5), replaced) << "a file that cannot be opened leaves the cache alone";
}

// A mission may stand on the cached map: a reload that fails part way, after
// the file was read, must leave that map in place and whole.
TEST_F(MapFilesTest, FailedReloadKeepsTheCachedMapOfItsNumber) {
    cx_test::writeBytes(dataSet_ / "map05.dat", twoColumns());
    cx_knl::Map *inUse = get(5);
    ASSERT_NE(inUse, nullptr);
    Bytes columnPast = twoColumns();
    columnPast[16] = 12;
    for (const Bytes &damaged : {columnPast, Bytes{1, 2, 3}}) {
        const auto path = custom_.write("damaged.dat", damaged);
        testing::internal::CaptureStdout();
        EXPECT_EQ(manager_->getMapFromPath(path.string(), reference(5)), nullptr);
        stdout_ = testing::internal::GetCapturedStdout();
        EXPECT_NE(stdout_.find("ERROR: Map 5:"), std::string::npos) << stdout_;
        EXPECT_EQ(get(5), inUse);
        EXPECT_EQ(inUse->getTileIdAt(1, 0, 2), 6) << "the map in use was freed";
    }
}

// Damaged map files, raw and packed, through the folder reader: each gives a
// map or nothing, and the sanitizers see nothing read outside the bytes.
TEST_F(MapFilesTest, DamagedFolderMapsGiveAMapOrNothing) {
    std::vector<uint8_t> tiles;
    for (int i = 0; i < 6 * 5 * 3; ++i) {
        tiles.push_back(static_cast<uint8_t>(i % 7 == 0 ? 0 : i));
    }
    const Bytes raw = cx_test::mapFile(cx_test::mapFileSpec(6, 5, 3, tiles));
    const Bytes packed = cx_test::packedCopy(raw);
    manager_->missionDir_ = custom_.path().string();
    cx_test::Mutator m(0x0A11CE5u);
    int loaded = 0;
    int refused = 0;
    for (int round = 0; round < 160; ++round) {
        const Bytes file = round % 2 == 1 ? m.mutate(packed, rnc::kHeaderSize)
                                          : m.mutate(raw, MapManager::kHeaderSize + 4 * 30);
        custom_.write("map02.dat", file);
        manager_->clearCache();
        cx_knl::Map *map = get(2);
        if (map != nullptr) {
            ++loaded;
            ASSERT_GE(map->maxZ(), 2) << "round " << round;
        } else {
            ++refused;
            ASSERT_NE(stdout_.find("ERROR: "), std::string::npos) << "round " << round;
        }
    }
    EXPECT_GT(loaded, 0);
    EXPECT_GT(refused, 0);
}

// A file whose columns all share one offset: packed, a few kilobytes can
// name any size.
Bytes sharedColumnMap(uint32_t side, uint32_t levels, bool packed = true) {
    Bytes column(levels);
    for (uint32_t z = 0; z < levels; ++z) {
        column[z] = static_cast<uint8_t>(z % 3 + 1);
    }
    // Offsets count from byte 12: the one column follows the offset table.
    const size_t columns = static_cast<size_t>(side) * side;
    const Bytes file = cx_test::mapFile(
        {side, side, levels, std::vector<uint32_t>(columns, static_cast<uint32_t>(4 * columns)),
         column});
    return packed ? cx_test::packedCopy(file) : file;
}

// The largest map the reader takes at its greatest width: its cells stay
// compact, not a pointer each.
TEST_F(MapFilesTest, TheLargestMapKeepsItsCellsCompact) {
    constexpr MapManager::Size kLargest = MapManager::largestMapSize();
    static_assert(kLargest.width == 512 && kLargest.height == 512 && kLargest.levels == 7);
    const Bytes packed = sharedColumnMap(512, kLargest.levels);
    ASSERT_LT(packed.size(), 64u * 1024);

    const size_t before = heapInUse();
    std::unique_ptr<cx_knl::Map> map =
        manager_->createMap(3, packed.data(), packed.size(), reference(3));
    const size_t kept = heapInUse() - before;
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->maxX(), 512);
    EXPECT_EQ(map->maxY(), 512);
    EXPECT_EQ(map->maxZ(), 8);
    EXPECT_EQ(map->getTileIdAt(511, 511, 6), 1);
    EXPECT_EQ(map->getTileIdAt(300, 7, 4), 2);
    EXPECT_EQ(map->getTileIdAt(0, 0, 7), 0) << "the empty level on top";
    const size_t cells = MapManager::kMaxMapCells;
    EXPECT_LE(kept, 2 * cells + 1024 * 1024) << kept / cells << " bytes a cell";
}

// A tiny file naming the widest and tallest map at once would cost half a
// gigabyte and seconds to navigate: it is refused before anything is built,
// with the reason, and so is one level more than the largest map has.
TEST_F(MapFilesTest, MapsWithMoreCellsThanTheLargestAreRefused) {
    struct Case {
        uint32_t side;
        uint32_t levels;
        const char *reason;
    };
    const Case cases[] = {
        {512, 64,
         "map size 512 x 512 x 64 is too large: its 17039360 cells (with the level on top) exceed "
         "the 2097152 a map may have"},
        {512, 8,
         "map size 512 x 512 x 8 is too large: its 2359296 cells (with the level on top) exceed "
         "the 2097152 a map may have"},
    };
    for (const Case &c : cases) {
        // Unpacked: the reader refuses it the same way, and packing a
        // megabyte of offsets is slow under the sanitizers.
        const Bytes file = sharedColumnMap(c.side, c.levels, false);
        const size_t before = heapInUse();
        testing::internal::CaptureStdout();
        EXPECT_EQ(manager_->createMap(3, file.data(), file.size(), reference(3)), nullptr);
        testing::internal::GetCapturedStdout();
        EXPECT_LT(heapInUse(), before + 1024u * 1024) << c.reason;
        EXPECT_EQ(cx_utl::Error::getError(),
                  std::string("The map file map03.dat is damaged: ") + c.reason);
    }
}

} // namespace

} // namespace map_files_test
