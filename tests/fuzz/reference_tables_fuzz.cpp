// One of the engine's reference tables ("ref/weapons.dat", "characters.dat",
// "research.dat" or "vehicles.dat"; the input's first byte picks it) replaced
// by the rest of the input, then a new campaign read from them: the squad
// plays mission 1 for a few ticks when the table is one a mission reads (all
// but research), and research runs for two days.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>

#include "fuzz/fuzz_input.h"
#include "fuzz/game_world.h"
#include "kernel/missions/game_time.h"
#include "kernel/missions/ped_manager.h"
#include "kernel/missions/vehicle_manager.h"
#include "support/synthetic_dataset.h"
#include "support/temp_dir.h"
#include "utils/file.h"

namespace {

constexpr std::array<const char *, 4> kTables = {"ref/weapons.dat", "ref/characters.dat",
                                                 "ref/research.dat", "ref/vehicles.dat"};
// Research is read by the campaign only: a mission played on it would test
// nothing the other tables' inputs do not, at most of an input's cost.
constexpr size_t kResearchTable = 2;

// A copy of the engine's own data folder, the one in use while it lives.
struct EngineData {
    cx_test::TempDir folder{"fuzz-engine-data"};
    cx_test::ScopedEngineDataFolder inUse{folder.path()};

    EngineData() {
        std::filesystem::copy(cx_test::repoDataFolder(), folder.path(),
                              std::filesystem::copy_options::recursive |
                                  std::filesystem::copy_options::overwrite_existing);
    }
};

void reloadTables(cx_fuzz::GameWorld &world) {
    cx_knl::PedManager::clearStats();
    cx_knl::VehicleManager::clearStats();
    world.reset();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) {
        return 0;
    }
    cx_fuzz::GameWorld &world = cx_fuzz::GameWorld::get();
    static EngineData engine;
    const size_t which = data[0] % kTables.size();
    const std::filesystem::path table = engine.folder.path() / kTables[which];
    const cx_fuzz::Bytes original = cx_test::readFile(cx_test::repoDataFolder() / kTables[which]);
    cx_fuzz::writeFile(table, std::span<const uint8_t>(data + 1, size - 1));
    reloadTables(world);
    if (which != kResearchTable) {
        world.playCountry(cx_fuzz::GameWorld::countryOf(cx_fuzz::GameWorld::kMission1), 16);
    }
    world.controller().updateTime(2 * 24 * cx_knl::GameTime::kDefaultHourDurationInMs);
    // The next input reads the tables again.
    cx_test::writeBytes(table, original);
    return 0;
}
