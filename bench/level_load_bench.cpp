#include <benchmark/benchmark.h>
#include <malloc.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "kernel/missions/level_data.h"
#include "kernel/missions/map_manager.h"
#include "kernel/missions/mission.h"
#include "kernel/missions/mission_file_reader.h"
#include "kernel/missions/mission_manager.h"
#include "kernel/peds/ped_instance.h"
#include "support/asset_writers.h"
#include "support/fake_system.h"
#include "support/level_fixtures.h"
#include "support/map_writer.h"
#include "support/scene.h"
#include "support/synthetic_dataset.h"
#include "support/temp_dir.h"
#include "support/tile_fixture.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kLevelFileCap = 1u << 20;

// The full level (every table full) from its packed file on the synthetic
// town: read and unpack, the level record, the mission with all its objects,
// and the navigation graph; the map comes from the cache after the first
// load, as it does between missions. Reports levels per second and how much
// longer a whole load takes than reading and unpacking the file alone.
void LevelLoad(benchmark::State &state) {
    cx_test::TempDir files("level-bench");
    const auto path = cx_test::fullLevel().write(files / "game40.dat", true);
    // The tiles' texture wants a System.
    cx_test::FakeSystem system;
    auto scene = cx_test::Scene::forLevels(cx_test::sharedSyntheticDataSet());
    cx_knl::MissionManager &manager = scene->missionManager();

    // The file alone, timed apart.
    constexpr int kReads = 200;
    const auto readStart = Clock::now();
    for (int i = 0; i < kReads; ++i) {
        cx_knl::MissionFile file = cx_knl::readMissionFile(path, kLevelFileCap);
        benchmark::DoNotOptimize(file.data.get());
    }
    const double readSeconds =
        std::chrono::duration<double>(Clock::now() - readStart).count() / kReads;

    size_t peds = 0;
    Clock::duration loading{};
    for (auto _ : state) {
        const auto start = Clock::now();
        cx_knl::LevelData::LevelDataAll level;
        if (!manager.load_level_data(40, level, path.string(), true)) {
            state.SkipWithError("the level file was refused");
            return;
        }
        cx_knl::Mission *mission = manager.create_mission(level, "");
        if (mission == nullptr) {
            state.SkipWithError("the level made no mission");
            return;
        }
        manager.setMission(std::unique_ptr<cx_knl::Mission>(mission));
        mission->buildNavigationGraph();
        peds = mission->numPeds();
        manager.destroyMission();
        loading += Clock::now() - start;
    }
    const double levelSeconds =
        std::chrono::duration<double>(loading).count() / static_cast<double>(state.iterations());
    state.counters["levels/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["peds"] = static_cast<double>(peds);
    state.counters["file_us"] = readSeconds * 1e6;
    state.counters["load/file"] = readSeconds > 0 ? levelSeconds / readSeconds : 0;
}
BENCHMARK(LevelLoad)->Unit(benchmark::kMillisecond);

} // namespace

namespace {

// The largest map the reader takes (512 x 512 columns) from a
// packed file of a few kilobytes whose columns share one offset: unpacking,
// checking and building its 17 million cells. Reports the heap the map keeps
// per cell.
void LargestMapLoad(benchmark::State &state) {
    constexpr uint32_t kSide = cx_knl::MapManager::largestMapSize().width;
    constexpr uint32_t kLevels = cx_knl::MapManager::largestMapSize().levels;
    const std::vector<uint8_t> column(kLevels, 1);
    // Offsets count from byte 12: the one column follows the offset table.
    const size_t columns = size_t{kSide} * kSide;
    const std::vector<uint8_t> packed = cx_test::packedCopy(cx_test::mapFile(
        {kSide, kSide, kLevels, std::vector<uint32_t>(columns, static_cast<uint32_t>(4 * columns)),
         column}));
    auto tiles = cx_test::typedTileManager();
    cx_knl::MapManager maps(tiles.get());
    size_t kept = 0;
    for (auto _ : state) {
        const size_t before = mallinfo2().uordblks;
        std::unique_ptr<cx_knl::Map> map = maps.createMap(1, packed.data(), packed.size(), {});
        kept = mallinfo2().uordblks - before;
        benchmark::DoNotOptimize(map.get());
    }
    state.counters["heap bytes/cell"] =
        static_cast<double>(kept) / (double{kSide} * kSide * (kLevels + 1));
}

} // namespace

BENCHMARK(LargestMapLoad)->Unit(benchmark::kMillisecond);

namespace {

// Heap in use, large blocks that malloc maps on their own included.
size_t heapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// The hardest map a small file can name: the largest size the reader takes,
// every column a floor on every other level, and a pedestrian on each floor,
// so that the navigation graph floods every floor. Reads, builds the map and
// its graph and the path search's index, as a mission load and its first
// walk order do. Reports the heap all of it keeps, map included.
void LargestMapWithNavigation(benchmark::State &state) {
    const cx_knl::MapManager::Size size = cx_knl::MapManager::largestMapSize();
    constexpr int kFloor = 20;
    std::vector<uint8_t> column(static_cast<size_t>(size.levels), 0);
    for (size_t z = 0; z < column.size(); z += 2) {
        column[z] = kFloor;
    }
    const size_t columns = static_cast<size_t>(size.width) * size.height;
    const std::vector<uint8_t> packed = cx_test::packedCopy(cx_test::mapFile(
        {static_cast<uint32_t>(size.width), static_cast<uint32_t>(size.height),
         static_cast<uint32_t>(size.levels),
         std::vector<uint32_t>(columns, static_cast<uint32_t>(4 * columns)), column}));
    auto tiles = cx_test::typedTileManager({{kFloor, 5}});
    cx_knl::MapManager maps(tiles.get());
    size_t kept = 0;
    size_t walkable = 0;
    for (auto _ : state) {
        const size_t before = heapInUse();
        std::unique_ptr<cx_knl::Map> map = maps.createMap(1, packed.data(), packed.size(), {});
        if (!map) {
            state.SkipWithError("the largest map was refused");
            return;
        }
        cx_knl::Mission mission(map.get());
        std::vector<std::unique_ptr<cx_knl::PedInstance>> peds;
        for (int z = 1; z < size.levels; z += 2) {
            auto ped = std::make_unique<cx_knl::PedInstance>(
                z, map.get(), cx_knl::PedInstance::kPedTypeCivilian, false, 256);
            ped->setTileX(size.width / 2);
            ped->setTileY(size.height / 2);
            ped->setTileZ(z);
            ped->setHealth(10);
            mission.peds().push_back(ped.get());
            peds.push_back(std::move(ped));
        }
        mission.buildNavigationGraph();
        benchmark::DoNotOptimize(mission.navigationIndex().entries());
        kept = heapInUse() - before;
        walkable = 0;
        for (const cx_knl::FloodNode &node : mission.floodGrid().cells()) {
            walkable += (node.flags & 0x08) != 0 ? 1 : 0;
        }
        mission.peds().clear();
    }
    state.counters["cells"] = static_cast<double>(columns) * static_cast<double>(size.levels + 1);
    state.counters["walkable"] = static_cast<double>(walkable);
    state.counters["heap MB"] = static_cast<double>(kept) / 1e6;
}

} // namespace

BENCHMARK(LargestMapWithNavigation)->Unit(benchmark::kMillisecond)->Iterations(2);
