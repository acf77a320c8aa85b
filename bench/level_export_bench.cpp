#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "kernel/missions/level_data.h"
#include "kernel/missions/mission.h"
#include "kernel/missions/mission_manager.h"
#include "support/fake_system.h"
#include "support/level_fixtures.h"
#include "support/scene.h"
#include "support/synthetic_dataset.h"
#include "support/temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;

// Writing the full level (every table full) back as a packed level file:
// the record rebuilt from the mission's objects, packed, and written through
// its temporary file. Reports exports per second and how long one export
// takes against loading the same level (file, record, mission, navigation).
void LevelExport(benchmark::State &state) {
    cx_test::TempDir files("export-bench");
    const auto source = cx_test::fullLevel().write(files / "game40.dat", true);
    const std::string target = (files / "exported.dat").string();
    cx_test::FakeSystem system;
    auto scene = cx_test::Scene::forLevels(cx_test::sharedSyntheticDataSet());
    cx_knl::MissionManager &manager = scene->missionManager();

    // A few loads of the same level, timed apart.
    constexpr int kLoads = 5;
    Clock::duration loading{};
    for (int i = 0; i < kLoads; ++i) {
        const auto start = Clock::now();
        auto level = std::make_unique<cx_knl::LevelData::LevelDataAll>();
        cx_knl::Mission *mission = nullptr;
        if (manager.load_level_data(40, *level, source.string(), true)) {
            mission = manager.create_mission(*level, "");
        }
        if (mission == nullptr) {
            state.SkipWithError("the level made no mission");
            return;
        }
        manager.setMission(std::unique_ptr<cx_knl::Mission>(mission));
        mission->buildNavigationGraph();
        loading += Clock::now() - start;
    }
    const double loadSeconds = std::chrono::duration<double>(loading).count() / kLoads;

    cx_knl::Mission *mission = manager.mission();
    Clock::duration exporting{};
    for (auto _ : state) {
        const auto start = Clock::now();
        if (!manager.exportMissionToBinary(mission, 40, target)) {
            state.SkipWithError("the export failed");
            return;
        }
        exporting += Clock::now() - start;
    }
    const double exportSeconds =
        std::chrono::duration<double>(exporting).count() / static_cast<double>(state.iterations());
    state.counters["exports/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["load_ms"] = loadSeconds * 1e3;
    state.counters["export/load"] = loadSeconds > 0 ? exportSeconds / loadSeconds : 0;
    manager.destroyMission();
}
BENCHMARK(LevelExport)->Unit(benchmark::kMillisecond);

} // namespace
