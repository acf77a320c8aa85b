#include <algorithm>

#include "kernel/missions/mod_manager.h"
#include "kernel/peds/ped_instance.h"

namespace cx_knl {

void PedInstance::applyCyberwareTier(int tier) {
    clearSlots();
    cyberwareTier_ = std::clamp(tier, 0, 3);
    if (tier < 1) {
        return;
    }
    ModManager *catalogue = ModManager::singleton();
    if (catalogue == nullptr) {
        return;
    }
    // A tier above 3 names no version: the slots stay empty.
    const auto version = static_cast<Mod::EModVersion>(tier - 1);
    for (int part = 0; part < Mod::kNumModTypes; ++part) {
        addMod(catalogue->getMod(static_cast<Mod::EModType>(part), version));
    }
}

} // namespace cx_knl
