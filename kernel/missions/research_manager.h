#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "kernel/missions/research.h"
#include "utils/vector_model.h"

class ConfigFile;

namespace cx_knl {

class ModManager;
class WeaponManager;

// The company's research: the mod and weapon projects on offer, the one that
// runs, and the hourly advance that spends money and makes results available
// in the catalogues. It owns every listed project.
class ResearchManager {
  public:
    static constexpr const char *kResearchFile = "ref/research.dat";
    // One project per body part; one per weapon type.
    static constexpr uint32_t kMaxSavedModProjects = Mod::kNumModTypes;
    static constexpr uint32_t kMaxSavedWeaponProjects = Weapon::kLastWeaponType;

    ResearchManager(WeaponManager *weapons, ModManager *mods);
    ~ResearchManager();

    ResearchManager(const ResearchManager &) = delete;
    ResearchManager &operator=(const ResearchManager &) = delete;

    // The projects of a new campaign; false at the first that cannot be
    // built, keeping those built before it.
    bool reset();

    // The research table, read on first use and kept while it lives: a new
    // campaign or a saved game builds up to twenty projects from it.
    class Table {
      public:
        Table();
        ~Table();
        Table(const Table &) = delete;
        Table &operator=(const Table &) = delete;

        // Throws ConfigFile::file_not_found while the file cannot be read.
        const ConfigFile &config();
        const std::string &path() const { return path_; }

      private:
        std::string path_;
        std::unique_ptr<ConfigFile> config_;
    };

    // A project from the table, owned by the caller; null when it cannot be
    // built. Without a table the file is read for this project alone.
    Research *loadResearch(Weapon::WeaponType type);
    Research *loadResearch(Weapon::WeaponType type, Table &table);
    Research *loadResearch(Mod::EModType type, Mod::EModVersion version);
    Research *loadResearch(Mod::EModType type, Mod::EModVersion version, Table &table);

    void start(Research *research);
    // Runs the running project for that many hours; returns the money spent.
    int process(int hours, int money);
    void complete(Research *research);
    void replaceSearch(Research *done, Research *next);
    void removeSearch(Research *research);
    // A weapon the squad brought back: false when null or already found.
    bool handleWeaponDiscovered(Weapon *weapon);
    void destroy();

    VectorModel<Research *> &getAvailableModsSearch() { return modsSearch_; }
    VectorModel<Research *> &getAvailableWeaponsSearch() { return weaponsSearch_; }
    Research *getCurrSearch() const { return current_; }

    // The saved-game section. Reading stops at the first damaged record and
    // returns false, keeping the projects read before it.
    bool saveToFile(cx_utl::PortableFile &file) const;
    bool loadFromFile(cx_utl::PortableFile &file, const cx_utl::FormatVersion &version);

  private:
    VectorModel<Research *> &listOf(const Research *research);
    void clearList(VectorModel<Research *> &list);

    WeaponManager *weapons_;                // not owned
    ModManager *mods_;                      // not owned
    VectorModel<Research *> modsSearch_;    // owned
    VectorModel<Research *> weaponsSearch_; // owned
    Research *current_ = nullptr;           // one of the listed projects
};

} // namespace cx_knl
