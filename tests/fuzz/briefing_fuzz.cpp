// A briefing file ("miss01.dat", raw or RNC-packed) in the custom-mission
// folder, loaded as the briefing screen loads it, with the minimap of the
// synthetic mission 1, and read as the screen reads it.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "fuzz/fuzz_input.h"
#include "fuzz/game_world.h"
#include "kernel/missions/mission_briefing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    cx_fuzz::LevelWorld &world = cx_fuzz::LevelWorld::get();
    const auto file = world.missionFolder() / "miss01.dat";
    cx_fuzz::writeFile(file, std::span<const uint8_t>(data, size));
    std::unique_ptr<cx_knl::MissionBriefing> briefing(world.missions().loadBriefing(1));
    if (briefing == nullptr) {
        return 0;
    }
    using cx_knl::MissionBriefing;
    if (briefing->infoCount() < 0 || briefing->infoCount() > MissionBriefing::kMaxInfos ||
        briefing->enhancementCount() < 0 ||
        briefing->enhancementCount() > MissionBriefing::kMaxEnht) {
        __builtin_trap();
    }
    size_t read = 0;
    for (int i = -1; i <= MissionBriefing::kTextCount; ++i) {
        read += briefing->text(i).size();
        if (briefing->infoCost(i) < 0 || briefing->enhancementCost(i) < 0) {
            __builtin_trap(); // a briefing never pays
        }
    }
    for (int y = -1; y <= MissionBriefing::kOverlaySide; ++y) {
        for (int x = -1; x <= MissionBriefing::kOverlaySide; ++x) {
            read += static_cast<size_t>(briefing->getMinimapOverlay(x, y));
        }
    }
    return read == SIZE_MAX ? 1 : 0;
}
