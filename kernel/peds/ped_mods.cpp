#include <algorithm>

#include "kernel/missions/mod_manager.h"
#include "kernel/peds/ped_instance.h"

namespace cx_knl {

void PedInstance::applyCyberwareTier(int tier) {
    clearSlots();
    cyberwareTier_ = std::clamp(tier, 0, 3);
    if (cyberwareTier_ < 1) {
        return;
    }
    ModManager *catalogue = ModManager::singleton();
    if (catalogue == nullptr) {
        return;
    }
    // The mods worn are those of the tier kept, so the two never disagree.
    const auto version = static_cast<Mod::EModVersion>(cyberwareTier_ - 1);
    for (int part = 0; part < Mod::kNumModTypes; ++part) {
        addMod(catalogue->getMod(static_cast<Mod::EModType>(part), version));
    }
}

} // namespace cx_knl
