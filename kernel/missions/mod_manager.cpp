/*
 * Keeps one shared Mod per body part and version, built on demand from a fixed table with a
 * localised name and description. A mod lives either in pool_, after getMod, or in available_,
 * after enableMod moves it out of the pool. destroy deletes the mods of both lists, and reset
 * rebuilds the starting offer. The saved game stores the available list as type and version pairs,
 * which loading replays through enableMod.
 */
#include "kernel/missions/mod_manager.h"

#include <algorithm>
#include <array>
#include <string>

#include "engine/app_context.h"
#include "utils/format_version.h"
#include "utils/portable_file.h"

namespace cx_knl {

namespace {

// One table entry: the message key, whose _DESC variant gives the description, then the price and
// the two sprite numbers.
struct ModRecord {
    const char *key;
    int cost;
    int sprite1;
    int sprite2;
};

constexpr int kNumVersions = 3;

// Indexed by body part, then version.
constexpr std::array<std::array<ModRecord, kNumVersions>, Mod::kNumModTypes> kModTable{{
    {{{"MOD_LEGS_V1", 6000, 33, 37},
      {"MOD_LEGS_V2", 30000, 34, 38},
      {"MOD_LEGS_V3", 60000, 35, 39}}},
    {{{"MOD_ARMS_V1", 5000, 41, 45},
      {"MOD_ARMS_V2", 25000, 42, 46},
      {"MOD_ARMS_V3", 50000, 43, 47}}},
    {{{"MOD_CHEST_V1", 8000, 48, 51},
      {"MOD_CHEST_V2", 40000, 49, 52},
      {"MOD_CHEST_V3", 80000, 50, 53}}},
    {{{"MOD_HEART_V1", 4500, 54, 0},
      {"MOD_HEART_V2", 22500, 55, 0},
      {"MOD_HEART_V3", 45000, 56, 0}}},
    {{{"MOD_EYES_V1", 4500, 60, 0}, {"MOD_EYES_V2", 22500, 61, 0}, {"MOD_EYES_V3", 45000, 62, 0}}},
    {{{"MOD_BRAIN_V1", 4500, 57, 0},
      {"MOD_BRAIN_V2", 22500, 58, 0},
      {"MOD_BRAIN_V3", 45000, 59, 0}}},
}};

// Guards every table lookup against values cast from saved data; type 6 from loadFromFile, for
// example, gives false.
bool inTable(Mod::EModType type, Mod::EModVersion version) {
    return type >= 0 && type < Mod::kNumModTypes && version >= 0 && version < kNumVersions;
}

// Without a language loaded the key stands for the text.
std::string message(const std::string &key) {
    const cx_eng::AppContext *context = cx_eng::AppContext::singletonIfAny();
    return context != nullptr ? context->getMessage(key) : key;
}

Mod *findIn(const std::vector<Mod *> &mods, Mod::EModType type, Mod::EModVersion version) {
    for (Mod *mod : mods) {
        if (mod->type() == type && mod->version() == version) {
            return mod;
        }
    }
    return nullptr;
}

} // namespace

ModManager::ModManager() = default;

ModManager::~ModManager() {
    destroy();
}

Mod *ModManager::loadMod(Mod::EModType type, Mod::EModVersion version) {
    if (!inTable(type, version)) {
        return nullptr;
    }
    const ModRecord &record = kModTable[type][version];
    const std::string key = record.key;
    // Both texts are fixed when the mod is built, as copies of the messages of the language loaded
    // then.
    return new Mod(message(key), type, version, record.cost, message(key + "_DESC"), record.sprite1,
                   record.sprite2);
}

Mod *ModManager::getMod(Mod::EModType type, Mod::EModVersion version) {
    if (!inTable(type, version)) {
        return nullptr;
    }
    // Pool first, then the available list, so a mod already built is returned again rather than
    // built twice; one found in the list stays there.
    if (Mod *mod = findIn(pool_, type, version)) {
        return mod;
    }
    if (Mod *mod = findIn(available_.elements(), type, version)) {
        return mod;
    }
    Mod *mod = loadMod(type, version);
    pool_.push_back(mod);
    return mod;
}

void ModManager::enableMod(Mod::EModType type, Mod::EModVersion version) {
    // Enabling a mod twice does nothing, which keeps duplicates out of the list and the save.
    if (findIn(available_.elements(), type, version) != nullptr) {
        return;
    }
    Mod *mod = getMod(type, version);
    if (mod == nullptr) {
        return;
    }
    // The mod moves from the pool into the list, so destroy deletes it exactly once.
    pool_.erase(std::remove(pool_.begin(), pool_.end(), mod), pool_.end());
    const std::vector<Mod *> &list = available_.elements();
    // Insert before the first mod of a higher part: in [Legs1, Arms1, Chest1], enabling Arms2
    // finds Chest1 at index 2, giving [Legs1, Arms1, Arms2, Chest1].
    auto after = std::find_if(list.begin(), list.end(),
                              [mod](const Mod *other) { return other->type() > mod->type(); });
    if (after == list.end()) {
        available_.add(mod);
    } else {
        available_.insertAt(static_cast<uint32_t>(after - list.begin()), mod);
    }
}

void ModManager::reset() {
    // destroy empties both lists, so the six version-1 mods are built anew and make up the whole
    // list.
    destroy();
    for (int type = 0; type < Mod::kNumModTypes; ++type) {
        enableMod(Mod::EModType(type), Mod::kModVersion1);
    }
}

void ModManager::cheatEnableAllMods() {
    // From an empty or reset list this leaves all 18 mods, each part's versions in the order 1, 2,
    // 3; mods already available are skipped.
    enableMod(Mod::kModTypeLegs, Mod::kModVersion1);
    for (int type = 0; type < Mod::kNumModTypes - 1; ++type) {
        enableMod(Mod::EModType(type), Mod::kModVersion2);
        enableMod(Mod::EModType(type), Mod::kModVersion3);
        enableMod(Mod::EModType(type + 1), Mod::kModVersion1);
    }
    enableMod(Mod::kModTypeBrain, Mod::kModVersion2);
    enableMod(Mod::kModTypeBrain, Mod::kModVersion3);
}

Mod *ModManager::getHighestVersion(Mod::EModType type) const {
    Mod *best = nullptr;
    for (Mod *mod : available_.elements()) {
        if (mod->type() == type && (best == nullptr || mod->version() > best->version())) {
            best = mod;
        }
    }
    return best;
}

// Clearing pool_ after the deletes means a later destroy, such as the destructor's after reset,
// deletes nothing twice.
void ModManager::destroy() {
    for (Mod *mod : pool_) {
        delete mod;
    }
    pool_.clear();
    for (Mod *mod : available_.elements()) {
        delete mod;
    }
    // clear() notifies the listeners once.
    available_.clear();
}

bool ModManager::saveToFile(cx_utl::PortableFile &file) const {
    const std::vector<Mod *> &list = available_.elements();
    // The count comes first, then a type and a version for each mod; after reset this is 6
    // followed by (0,0) through (5,0).
    file.write32(static_cast<uint32_t>(list.size()));
    for (const Mod *mod : list) {
        file.write32(static_cast<uint32_t>(mod->type()));
        file.write32(static_cast<uint32_t>(mod->version()));
    }
    return static_cast<bool>(file);
}

bool ModManager::loadFromFile(cx_utl::PortableFile &file, const cx_utl::FormatVersion &) {
    const uint32_t count = file.read32();
    if (!file) {
        return false;
    }
    // A damaged count reads no further than a whole list could be.
    const uint32_t stored = std::min(count, kMaxSavedMods);
    // A count of 25 reads 18 pairs and, through the final check, still returns false.
    for (uint32_t i = 0; i < stored; ++i) {
        const uint32_t type = file.read32();
        const uint32_t version = file.read32();
        if (!file) {
            return false;
        }
        // Type 6 stands for any unknown part and makes no mod.
        const int part = static_cast<int>(std::min<uint32_t>(type, Mod::kNumModTypes));
        // Stored 1 and 2 are kept; any other value, 7 for example, falls back to index 0, version
        // 1.
        const int level = version == 2 ? 2 : version == 1 ? 1 : 0;
        // enableMod skips duplicates and part 6, and nothing is cleared first, so mods already
        // available stay.
        enableMod(Mod::EModType(part), Mod::EModVersion(level));
    }
    return count <= kMaxSavedMods;
}

} // namespace cx_knl
