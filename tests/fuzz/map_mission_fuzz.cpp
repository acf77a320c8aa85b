// A custom mission of a map file and a level file (two parts) with the
// synthetic briefing beside them: checked together as the game checks a
// mission file the player opens, then the level created on that map and
// played for a few ticks.

#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_input.h"
#include "fuzz/game_world.h"
#include "kernel/missions/mission_triad.h"
#include "support/synthetic_dataset.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    cx_fuzz::LevelWorld &world = cx_fuzz::LevelWorld::get();
    const auto parts = cx_fuzz::split(data, size, 2);
    const auto &folder = world.missionFolder();
    cx_fuzz::writeFile(folder / "map01.dat", parts[0]);
    cx_fuzz::writeFile(folder / "game01.dat", parts[1]);
    static const bool briefed = [&] {
        cx_test::syntheticBriefing(1, 0).write(folder / "miss01.dat");
        return true;
    }();
    (void)briefed;
    cx_knl::MissionTriadPaths paths;
    if (cx_knl::MissionTriad::resolveFromAnyFile(folder / "game01.dat", paths)) {
        const cx_knl::TriadValidationResult checked = cx_knl::MissionTriad::validate(paths);
        if (checked.ok != checked.message.empty()) {
            __builtin_trap(); // a refused mission must say why
        }
    }
    // The map read afresh from the folder.
    world.missions().mapManager().clearCache();
    world.playLevel(1, 8);
    return 0;
}
