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

// The largest map the reader takes (512 x 512 columns of 64 levels) from a
// packed file of a few kilobytes whose columns share one offset: unpacking,
// checking and building its 17 million cells. Reports the heap the map keeps
// per cell.
void LargestMapLoad(benchmark::State &state) {
    constexpr uint32_t kSide = cx_knl::MapManager::kMaxMapWidth;
    constexpr uint32_t kLevels = cx_knl::MapManager::kMaxMapLevels;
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
