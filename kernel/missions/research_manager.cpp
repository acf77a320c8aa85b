/*
 * Builds research projects from the research table and tracks which one runs. reset fills two
 * owned lists, weapon projects and mod projects, reading every project through one shared Table so
 * the file is opened once. process advances the running project and hands a finished one to
 * complete. complete unlocks the result in the weapon or mod catalogue, swaps in the follow-up
 * project or drops the finished one, fires ResearchEndEvent and deletes it. current_ is not owned:
 * it is cleared before the lists are freed and when its project completes. Saved games hold the
 * mod list, then the weapon list, then the running project's id, and loading reads them back in
 * that order.
 */
#include "kernel/missions/research_manager.h"

#include <algorithm>
#include <array>
#include <string>

#include <fmt/format.h>

#include "engine/app_context.h"
#include "kernel/missions/mod_manager.h"
#include "kernel/missions/weapon_manager.h"
#include "utils/config_file.h"
#include "utils/event_manager.h"
#include "utils/file.h"
#include "utils/format_version.h"
#include "utils/log.h"
#include "utils/portable_file.h"

namespace cx_knl {

namespace {

// The weapon projects a new campaign offers, in list order.
constexpr std::array<Weapon::WeaponType, 4> kFirstWeaponProjects = {
    Weapon::kWeaponTypeUzi, Weapon::kWeaponTypeLaser, Weapon::kWeaponTypeFlamer,
    Weapon::kWeaponTypeAccessCard};

// The only weapons a project can lead on to.
constexpr std::array<int, 9> kNextWeaponTypes = {2, 4, 5, 6, 7, 8, 11, 12, 13};

// Without a language loaded the key stands for the text.
std::string researchMessage(const std::string &key) {
    const cx_eng::AppContext *context = cx_eng::AppContext::singletonIfAny();
    return context != nullptr ? context->getMessage(key) : key;
}

// Linear search by id; returns the first match, or null when no project in the list has it.
Research *findById(const VectorModel<Research *> &list, int id) {
    const std::vector<Research *> &projects = list.elements();
    auto it = std::find_if(projects.begin(), projects.end(),
                           [id](const Research *r) { return r->getId() == id; });
    return it != projects.end() ? *it : nullptr;
}

} // namespace

// Neither manager is owned and either may be null; completing then skips unlocking, and loading a
// weapon project skips the head start.
ResearchManager::ResearchManager(WeaponManager *weapons, ModManager *mods)
    : weapons_(weapons), mods_(mods) {}

// Deletes every listed project, so a pointer taken from getCurrSearch or the lists is no longer
// valid afterwards.
ResearchManager::~ResearchManager() {
    destroy();
}

// Only the path is resolved here; the file itself is opened by the first config call.
ResearchManager::Table::Table() : path_(cx_utl::File::getCorvexDataFullPath(kResearchFile)) {}

ResearchManager::Table::~Table() = default;

const ConfigFile &ResearchManager::Table::config() {
    // If the ConfigFile constructor throws, config_ stays empty and the next call tries the file
    // again.
    if (!config_) {
        config_ = std::make_unique<ConfigFile>(path_, "=", "#", "");
    }
    return *config_;
}

// Frees the old projects first, then reads all of them from one Table: the four weapon projects in
// kFirstWeaponProjects order, then the mod projects.
bool ResearchManager::reset() {
    destroy();
    Table table;
    for (Weapon::WeaponType type : kFirstWeaponProjects) {
        Research *research = loadResearch(type, table);
        if (research == nullptr) {
            return false;
        }
        weaponsSearch_.add(research);
    }
    // One project per mod type from 0 to kNumModTypes - 1, each at kModVersion2; version 3 is
    // loaded only when version 2 completes.
    for (int part = 0; part < Mod::kNumModTypes; ++part) {
        Research *research = loadResearch(Mod::EModType(part), Mod::kModVersion2, table);
        if (research == nullptr) {
            return false;
        }
        modsSearch_.add(research);
    }
    return true;
}

// Opens a Table of its own, so the file is read again for this single project; complete loads
// follow-ups this way.
Research *ResearchManager::loadResearch(Weapon::WeaponType type) {
    Table table;
    return loadResearch(type, table);
}

Research *ResearchManager::loadResearch(Weapon::WeaponType type, Table &table) {
    Research *research = nullptr;
    try {
        const ConfigFile &config = table.config();
        // Every key of the type shares this prefix: for type 3 the funding key is
        // res.weap.3.minFund.
        const std::string prefix = fmt::format("res.weap.{}.", static_cast<int>(type));
        const std::string key = config.read<std::string>(prefix + "name", "");
        // A project without its funding in the table would cost nothing.
        const int baseFunding = config.read<int>(prefix + "minFund");
        // A next type outside kNextWeaponTypes is stored as 0, which complete reads as no
        // follow-up: next=3 becomes 0, while next=4 is kept.
        const int next = config.read<int>(prefix + "next", 0);
        const bool chained = std::find(kNextWeaponTypes.begin(), kNextWeaponTypes.end(), next) !=
                             kNextWeaponTypes.end();
        // A funding of zero or below leaves research null, which is reported below as a failed
        // load.
        if (baseFunding > 0) {
            // An empty name key still builds the project, with an empty name; mod projects are
            // refused for that.
            research = new Research(type, key.empty() ? std::string() : researchMessage(key),
                                    baseFunding, Weapon::WeaponType(chained ? next : 0));
        }
    } catch (const ConfigFile::file_not_found &) {
        Log::error(Log::k_FLG_IO, "ResearchManager", "loadResearch",
                   fmt::format("File {} cannot be read", table.path()));
        return nullptr;
    } catch (...) {
        delete research;
        research = nullptr;
    }
    if (research == nullptr) {
        Log::error(Log::k_FLG_GAME, "ResearchManager", "loadResearch",
                   fmt::format("Cannot load weapon research {}", static_cast<int>(type)));
        return nullptr;
    }
    // A weapon the squad already brought back gives a head start.
    const Weapon *weapon = weapons_ != nullptr ? weapons_->getWeapon(type) : nullptr;
    if (weapon != nullptr && weapon->isDiscovered()) {
        research->improve(weapon);
    }
    return research;
}

// Like the weapon overload, this opens its own Table; complete uses it to load version 3.
Research *ResearchManager::loadResearch(Mod::EModType type, Mod::EModVersion version) {
    Table table;
    return loadResearch(type, version, table);
}

Research *ResearchManager::loadResearch(Mod::EModType type, Mod::EModVersion version,
                                        Table &table) {
    std::string name;
    int baseFunding = 0;
    try {
        const ConfigFile &config = table.config();
        const std::string prefix =
            fmt::format("res.mod.{}.{}.", static_cast<int>(type), static_cast<int>(version));
        const std::string key = config.read<std::string>(prefix + "name", "");
        name = key.empty() ? std::string() : researchMessage(key);
        baseFunding = config.read<int>(prefix + "minFund", 0);
    } catch (const ConfigFile::file_not_found &) {
        Log::error(Log::k_FLG_IO, "ResearchManager", "loadResearch",
                   fmt::format("File {} cannot be read", table.path()));
        return nullptr;
    } catch (...) {
        // Any other failure zeroes the funding, so the check below refuses the project.
        baseFunding = 0;
    }
    // A negative funding would pay the company for its research.
    if (baseFunding <= 0 || name.empty()) {
        // Either condition gives null: a mod project needs both a name and a funding above zero,
        // where a weapon project needs only the funding.
        Log::error(Log::k_FLG_GAME, "ResearchManager", "loadResearch",
                   fmt::format("Cannot load mod research {}, version {}", static_cast<int>(type),
                               static_cast<int>(version)));
        return nullptr;
    }
    return new Research(type, version, name, baseFunding);
}

// Switching projects suspends the old one. Starting the running project again suspends it and then
// sets it running, so it ends up running. A null argument changes nothing.
void ResearchManager::start(Research *research) {
    if (research == nullptr) {
        return;
    }
    if (current_ != nullptr) {
        current_->setStatus(Research::kStatusSuspended);
    }
    current_ = research;
    current_->setStatus(Research::kStatusRunning);
}

int ResearchManager::process(int hours, int money) {
    // Nothing is spent without a running project: a suspended or completed current_ also returns
    // 0.
    if (current_ == nullptr || current_->getStatus() != Research::kStatusRunning) {
        return 0;
    }
    // A point holds 16-bit hours; a longer step is capped, never wrapped.
    const auto step = static_cast<short>(std::clamp(hours, 0, 32767));
    const int spent = current_->updateProgression(step, money);
    // complete deletes current_ and clears it, so current_ must not be used after this.
    if (current_->getStatus() == Research::kStatusComplete) {
        complete(current_);
    }
    return spent;
}

// research is deleted on every path, even when it is in neither list, so the caller's pointer is
// invalid on return.
void ResearchManager::complete(Research *research) {
    if (research == nullptr) {
        return;
    }
    Research *next = nullptr;
    if (research->getType() == Research::kResTypeWeapon) {
        if (weapons_ != nullptr) {
            weapons_->enableWeapon(research->getWeaponType());
        }
        // The follow-up type was filtered by loadResearch against kNextWeaponTypes; 0 means none.
        if (research->getNextWeaponType() != 0) {
            next = loadResearch(research->getNextWeaponType());
        }
    } else {
        if (mods_ != nullptr) {
            mods_->enableMod(research->getModType(), research->getModVersion());
        }
        // Only version 2 leads on, to version 3; a finished version 3 is removed from its list.
        if (research->getModVersion() == Mod::kModVersion2) {
            next = loadResearch(research->getModType(), Mod::kModVersion3);
        }
    }
    if (next != nullptr) {
        // The follow-up takes the finished project's slot only when that project is listed;
        // otherwise the follow-up is deleted and the list stays as it is.
        if (findById(listOf(research), research->getId()) != nullptr) {
            replaceSearch(research, next);
        } else {
            delete next;
        }
    } else {
        removeSearch(research);
    }
    // Listeners receive the project just before it is deleted, so they may read it but must not
    // keep the pointer.
    EventManager::fire<ResearchEndEvent>(research);
    // handleWeaponDiscovered can complete a project that is not current_, and then the running
    // project stays as it is.
    if (current_ == research) {
        current_ = nullptr;
    }
    delete research;
}

// Overwrites the slot holding done's id and notifies once. done is not deleted here, and nothing
// changes if no slot matches.
void ResearchManager::replaceSearch(Research *done, Research *next) {
    if (done == nullptr || next == nullptr) {
        return;
    }
    VectorModel<Research *> &list = listOf(done);
    for (Research *&slot : list.elements()) {
        if (slot->getId() == done->getId()) {
            slot = next;
            list.fireModelChanged();
            return;
        }
    }
}

// Erases the first project with the same id and notifies; the project is not deleted, and the
// caller keeps it.
void ResearchManager::removeSearch(Research *research) {
    if (research == nullptr) {
        return;
    }
    VectorModel<Research *> &list = listOf(research);
    std::vector<Research *> &projects = list.elements();
    auto it = std::find_if(projects.begin(), projects.end(), [research](const Research *r) {
        return r->getId() == research->getId();
    });
    if (it != projects.end()) {
        projects.erase(it);
        list.fireModelChanged();
    }
}

// The weapon is marked discovered before any project is looked for, so a second report returns
// false. True is returned even when no weapon project of its type is listed.
bool ResearchManager::handleWeaponDiscovered(Weapon *weapon) {
    if (weapon == nullptr || weapon->isDiscovered()) {
        return false;
    }
    weapon->setDiscovered(true);
    const std::vector<Research *> &projects = weaponsSearch_.elements();
    auto it = std::find_if(projects.begin(), projects.end(), [weapon](const Research *r) {
        return r->getWeaponType() == weapon->getWeaponType();
    });
    if (it == projects.end()) {
        return true;
    }
    Research *research = *it;
    // The discovery may finish the project outright; it then completes as if researched, follow-up
    // included. Otherwise only the list is told it changed.
    research->improve(weapon);
    if (research->getStatus() == Research::kStatusComplete) {
        complete(research);
    } else {
        weaponsSearch_.fireModelChanged();
    }
    return true;
}

// Deletes each project, then empties the list; destroy clears current_ before calling this.
void ResearchManager::clearList(VectorModel<Research *> &list) {
    for (Research *research : list.elements()) {
        delete research;
    }
    list.clear();
}

void ResearchManager::destroy() {
    // Cleared before the lists are freed, since it may point to a listed project.
    current_ = nullptr;
    clearList(modsSearch_);
    clearList(weaponsSearch_);
}

// Mod projects go to modsSearch_; every other type goes to weaponsSearch_.
VectorModel<Research *> &ResearchManager::listOf(const Research *research) {
    return research->getType() == Research::kResTypeMod ? modsSearch_ : weaponsSearch_;
}

bool ResearchManager::saveToFile(cx_utl::PortableFile &file) const {
    // Layout: mod count and records, weapon count and records, then the running id, or 0 when none
    // runs.
    for (const VectorModel<Research *> *list : {&modsSearch_, &weaponsSearch_}) {
        file.write32(static_cast<uint32_t>(list->elements().size()));
        for (const Research *research : list->elements()) {
            research->saveToFile(file);
        }
    }
    file.write32(current_ != nullptr ? static_cast<uint32_t>(current_->getId()) : 0);
    return static_cast<bool>(file);
}

bool ResearchManager::loadFromFile(cx_utl::PortableFile &file,
                                   const cx_utl::FormatVersion &version) {
    // One Table serves every project rebuilt here, so the table file is read once per load.
    destroy();
    Table table;

    // A damaged count reads no further than a whole list could be, and no
    // further than the file.
    const uint32_t modCount = file.read32();
    if (!file) {
        return false;
    }
    // Each mod record begins with a type word and a version word that select the table entry;
    // Research::loadFromFile then reads the rest of the record.
    for (uint32_t i = 0; i < std::min(modCount, kMaxSavedModProjects); ++i) {
        const uint32_t type = file.read32();
        const uint32_t stored = file.read32();
        if (!file) {
            return false;
        }
        // A type above kNumModTypes is clamped to kNumModTypes; loadResearch then decides whether
        // the table has it.
        const int part = static_cast<int>(std::min<uint32_t>(type, Mod::kNumModTypes));
        // Stored versions 1 and 2 are kept; any other value, 0 or 7 alike, becomes 0.
        const int level = stored == 2 ? 2 : stored == 1 ? 1 : 0;
        Research *research = loadResearch(Mod::EModType(part), Mod::EModVersion(level), table);
        if (research == nullptr) {
            return false;
        }
        if (!research->loadFromFile(file, Research::kResTypeMod, version)) {
            delete research;
            return false;
        }
        modsSearch_.add(research);
    }
    // Checked after the loop: a count of kMaxSavedModProjects + 1 first reads kMaxSavedModProjects
    // records, then fails.
    if (modCount > kMaxSavedModProjects) {
        return false;
    }

    const uint32_t weaponCount = file.read32();
    if (!file) {
        return false;
    }
    for (uint32_t i = 0; i < std::min(weaponCount, kMaxSavedWeaponProjects); ++i) {
        const uint32_t stored = file.read32();
        if (!file) {
            return false;
        }
        // Stored types 1 to 14 are kept; any other value is looked up as type 0.
        const int type = stored >= 1 && stored <= 14 ? static_cast<int>(stored) : 0;
        Research *research = loadResearch(Weapon::WeaponType(type), table);
        if (research == nullptr) {
            return false;
        }
        if (!research->loadFromFile(file, Research::kResTypeWeapon, version)) {
            delete research;
            return false;
        }
        weaponsSearch_.add(research);
    }
    // As with mods, an oversized count fails only after the capped number of records has been
    // read.
    if (weaponCount > kMaxSavedWeaponProjects) {
        return false;
    }

    const auto running = static_cast<int>(file.read32());
    if (!file) {
        return false;
    }
    // Id 0 means none was running; an id found in neither list also leaves current_ null.
    if (running != 0) {
        current_ = findById(modsSearch_, running);
        if (current_ == nullptr) {
            current_ = findById(weaponsSearch_, running);
        }
    }
    return true;
}

} // namespace cx_knl
