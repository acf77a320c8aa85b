/*
 * Gives each agent a unique id from a class-wide counter and writes an agent's record to a file.
 * The record holds the id, the name, the sex flag, the active flag, a reserved word, the mod list
 * and the weapon list. Loading reads the record back only up to the reserved word. It also raises
 * the counter past the id it loaded, so agents created afterwards get higher ids.
 */
#include "kernel/missions/agent.h"

#include <climits>

#include "kernel/world/weapon_instance.h"
#include "utils/format_version.h"
#include "utils/portable_file.h"

namespace cx_knl {

int Agent::takeNextId() {
    const int id = agentCnt;
    // At INT_MAX the counter stops moving, so every later agent shares that id.
    if (agentCnt < INT_MAX) {
        ++agentCnt;
    }
    return id;
}

Agent::Agent(const char *name, bool female) : id_(takeNextId()), name_(name), female_(female) {}

Agent::~Agent() = default;

void Agent::destroyAllWeapons() {
    deselectWeapon();
    while (numWeapons() > 0) {
        // Always removes index 0, so the loop ends once the holder is empty.
        delete removeWeaponAtIndex(0);
    }
}

size_t Agent::savedNameSize(const cx_utl::FormatVersion &version) {
    // Only 1.0 files use the longer name field.
    return version.major == 1 && version.minor == 0 ? kSavedNameSizeV10 : kSavedNameSize;
}

bool Agent::saveToFile(cx_utl::PortableFile &file) const {
    file.write32(static_cast<uint32_t>(id_));
    file.write_string(name_, kSavedNameSize);
    file.write8b(female_);
    file.write8b(active_);
    file.write32(0); // reserved

    uint32_t mods = 0;
    // The count is written before the pairs, so the mod slots are walked twice: once to count,
    // once to write.
    for (int type = 0; type < Mod::kNumModTypes; ++type) {
        mods += slot(static_cast<Mod::EModType>(type)) != nullptr ? 1 : 0;
    }
    file.write32(mods);
    for (int type = 0; type < Mod::kNumModTypes; ++type) {
        if (const Mod *mod = slot(static_cast<Mod::EModType>(type)); mod != nullptr) {
            file.write32(static_cast<uint32_t>(mod->type()));
            file.write32(static_cast<uint32_t>(mod->version()));
        }
    }

    file.write32(static_cast<uint32_t>(numWeapons()));
    for (const WeaponInstance *weapon : weapons()) {
        file.write32(static_cast<uint32_t>(weapon->getWeaponType()));
        file.write32(static_cast<uint32_t>(weapon->ammoRemaining()));
    }
    return true;
}

bool Agent::loadFromFile(cx_utl::PortableFile &file, const cx_utl::FormatVersion &version) {
    clearSlots();
    destroyAllWeapons();

    id_ = file.reads32();
    if (id_ >= agentCnt) {
        // Agents made later never reuse a loaded id; the largest id stays the
        // largest instead of wrapping.
        agentCnt = id_ < INT_MAX ? id_ + 1 : INT_MAX;
    }
    name_ = file.read_string(static_cast<int>(savedNameSize(version)), true);
    // The reader keeps a name of zero bytes only whole.
    name_.erase(name_.find_last_not_of('\0') + 1);
    female_ = file.read8b();
    active_ = file.read8b();
    // Consumes the reserved word that saveToFile writes as 0.
    file.read32(); // reserved
    return true;
}

} // namespace cx_knl
