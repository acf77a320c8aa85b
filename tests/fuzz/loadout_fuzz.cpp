// A squad loadout file applied to a new campaign as the command line applies
// it, then the squad it made plays mission 1 for a few ticks.

#include <cstddef>
#include <cstdint>
#include <span>

#include "fuzz/fuzz_input.h"
#include "fuzz/game_world.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // Applied to a new campaign: the one the input before left.
    cx_fuzz::GameWorld &world = cx_fuzz::GameWorld::get();
    const cx_fuzz::GameWorld::NewCampaignAfterwards newCampaign;
    const auto file = world.missionFolder() / "loadout.txt";
    cx_fuzz::writeFile(file, std::span<const uint8_t>(data, size));
    if (!world.controller().loadSquadLoadoutFromFile(file.string())) {
        return 0;
    }
    world.playCountry(cx_fuzz::GameWorld::countryOf(cx_fuzz::GameWorld::kMission1), 12);
    return 0;
}
