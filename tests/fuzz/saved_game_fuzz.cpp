// A saved game ("03.cxg") loaded into the campaign as the load screen loads it.
// A game that loads is then saved and loaded again, and must come back the
// same; three days pass on it and its squad plays mission 1 for a few ticks.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "fuzz/fuzz_input.h"
#include "fuzz/game_world.h"
#include "kernel/missions/game_time.h"
#include "support/temp_dir.h"
#include "utils/file.h"

namespace {

cx_fuzz::Bytes slotBytes(int slot) {
    std::string path;
    cx_utl::File::getFullPathForSaveSlot(slot, path);
    return cx_test::readFile(path);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // A load that gets past the file's check starts a new campaign itself;
    // one that does not changes nothing.
    cx_fuzz::GameWorld &world = cx_fuzz::GameWorld::get();
    GameController &controller = world.controller();
    std::string path;
    cx_utl::File::getFullPathForSaveSlot(3, path);
    cx_fuzz::writeFile(path, std::span<const uint8_t>(data, size));
    if (!controller.loadGameFromFile(3)) {
        return 0;
    }
    // What loads saves whole, and what that save loads is the same game.
    if (!controller.saveGameToFile(4, "first") || !controller.loadGameFromFile(4) ||
        !controller.saveGameToFile(5, "first") || slotBytes(4) != slotBytes(5)) {
        __builtin_trap();
    }
    controller.updateTime(3 * 24 * cx_knl::GameTime::kDefaultHourDurationInMs);
    world.playCountry(cx_fuzz::GameWorld::countryOf(cx_fuzz::GameWorld::kMission1), 12);
    return 0;
}
