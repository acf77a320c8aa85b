#pragma once

#include <cstdint>
#include <vector>

#include "kernel/missions/mod.h"
#include "utils/singleton.h"
#include "utils/vector_model.h"

namespace cx_utl {
class PortableFile;
struct FormatVersion;
} // namespace cx_utl

namespace cx_knl {

// The mod catalogue: at most one Mod per body part and version, built from
// the table in the program on first use. A mod sits either in the pool or in
// the list the company can buy from; the catalogue alone deletes mods.
class ModManager : public Singleton<ModManager> {
  public:
    // Six body parts in three versions.
    static constexpr uint32_t kMaxSavedMods = 18;

    ModManager();
    ~ModManager() override;

    ModManager(const ModManager &) = delete;
    ModManager &operator=(const ModManager &) = delete;

    // A new mod from the built-in table, owned by the caller; null outside
    // the table.
    static Mod *loadMod(Mod::EModType type, Mod::EModVersion version);

    // The one mod of that part and version, built into the pool when new;
    // null outside the table. It does not make the mod available.
    Mod *getMod(Mod::EModType type, Mod::EModVersion version);

    // Makes a mod available, keeping the list sorted by body part; mods of
    // one part stay in the order they became available.
    void enableMod(Mod::EModType type, Mod::EModVersion version);

    // A new campaign offers the first version of each body part.
    void reset();
    void cheatEnableAllMods();

    // The available mod of the part with the highest version, or null.
    Mod *getHighestVersion(Mod::EModType type) const;

    // Deletes every mod and tells the available list's listeners once.
    void destroy();

    // The saved-game section: the available mods as (type, version) pairs
    // in list order. Reading adds them to what is available; false for a
    // damaged section (a count above 18 or a file that ends early), after
    // what could be read.
    bool saveToFile(cx_utl::PortableFile &file) const;
    bool loadFromFile(cx_utl::PortableFile &file, const cx_utl::FormatVersion &version);

    VectorModel<Mod *> &availableMods() { return available_; }
    const std::vector<Mod *> &pool() const { return pool_; }

  private:
    std::vector<Mod *> pool_;      // owned
    VectorModel<Mod *> available_; // owned
};

} // namespace cx_knl
