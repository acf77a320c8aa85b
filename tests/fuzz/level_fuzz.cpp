// A level file ("game01.dat", raw or RNC-packed) in the custom-mission folder,
// read and created on the synthetic town as the mission loader does, started
// and played for a few ticks.

#include <cstddef>
#include <cstdint>
#include <span>

#include "fuzz/fuzz_input.h"
#include "fuzz/game_world.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    cx_fuzz::LevelWorld &world = cx_fuzz::LevelWorld::get();
    cx_fuzz::writeFile(world.missionFolder() / "game01.dat", std::span<const uint8_t>(data, size));
    world.playLevel(1, 16);
    return 0;
}
