#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <span>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "game/campaign/game_controller.h"
#include "game/campaign/game_session.h"
#include "kernel/missions/agent.h"
#include "kernel/missions/research_manager.h"
#include "kernel/world/squad.h"
#include "utils/byte_reader.h"
#include "utils/file.h"
#include "utils/format_version.h"
#include "utils/log.h"
#include "utils/portable_file.h"

namespace {

constexpr uint8_t kSaveMajor = 1;
constexpr uint8_t kSaveMinor = 3;
constexpr size_t kTitleSize = 31;
constexpr size_t kTitleSizeV10 = 25;
// Written beside the slot and renamed over it once complete, so a failed
// save never damages the game already in the slot.
constexpr const char *kPartialSuffix = ".part";
// Far above the largest saved game (every project with all its points).
constexpr size_t kMaxSaveSize = 4u * 1024u * 1024u;

bool isNewer(const cx_utl::FormatVersion &version) {
    return version.major > kSaveMajor ||
           (version.major == kSaveMajor && version.minor > kSaveMinor);
}

bool isVersion10(const cx_utl::FormatVersion &version) {
    return version.major == 1 && version.minor == 0;
}

// The whole file, or nothing when it cannot be read or is far too large
// for a saved game.
bool readWholeFile(cx_utl::PortableFile &file, std::vector<uint8_t> &bytes) {
    char buffer[4096];
    while (file) {
        file.read(buffer, sizeof(buffer));
        const std::streamsize got = file.gcount();
        bytes.insert(bytes.end(), buffer, buffer + got);
        if (bytes.size() > kMaxSaveSize) {
            return false;
        }
    }
    return file.eof() && !file.bad();
}

// Walks a saved game the way the section readers will read it, keeping
// nothing, so that a damaged file is refused before the running campaign
// is touched. The walk accepts exactly what the readers accept, and nothing
// after the last section.
class SavedGameCheck {
  public:
    SavedGameCheck(std::span<const uint8_t> bytes, const cx_utl::FormatVersion &version)
        : in_(bytes), version_(version), bigEndian_(!isVersion10(version)) {}

    // Empty when the file loads whole, else what is wrong with it.
    std::string damage() {
        in_.skip(2);
        in_.skip(isVersion10(version_) ? kTitleSizeV10 : kTitleSize);
        if (!campaignState()) {
            return "the campaign state is cut short";
        }
        if (!list(cx_knl::WeaponManager::kMaxSavedWeapons, 4)) {
            return "the weapon list is damaged";
        }
        if (!list(cx_knl::ModManager::kMaxSavedMods, 8)) {
            return "the mod list is damaged";
        }
        if (!roster()) {
            return "the agents are damaged";
        }
        if (!research()) {
            return "the research is damaged";
        }
        if (in_.remaining() != 0) {
            return "it holds more than a saved game";
        }
        return {};
    }

  private:
    uint32_t u32() { return bigEndian_ ? in_.u32be() : in_.u32le(); }
    bool skip(uint64_t n) {
        if (!in_.has(n)) {
            return false;
        }
        in_.skip(static_cast<size_t>(n));
        return true;
    }

    bool campaignState() {
        const size_t names = 2 * (isVersion10(version_) ? GameSession::kSavedNameSizeV10
                                                        : GameSession::kSavedNameSize);
        return skip(GameSession::kSectionSize - 2 * GameSession::kSavedNameSize + names);
    }

    // A count of at most `max`, then that many records of `size` bytes.
    bool list(uint32_t max, size_t size) {
        const uint32_t count = u32();
        return in_.ok() && count <= max && skip(uint64_t{count} * size);
    }

    // The agents' own lists have no limit of their own: the readers read
    // every pair and drop what does not fit.
    bool roster() {
        u32(); // next name
        const size_t nameSize = cx_knl::Agent::savedNameSize(version_);
        for (size_t slot = 0; slot < cx_knl::AgentManager::MAX_AGENT; ++slot) {
            if (in_.u8() == 0) {
                continue;
            }
            // Id, name, sex, active, reserved; then the mods and the weapons.
            if (!skip(4 + nameSize + 1 + 1 + 4) || !list(UINT32_MAX, 8) || !list(UINT32_MAX, 8)) {
                return false;
            }
        }
        return skip(4 * cx_knl::Squad::kMaxSlot);
    }

    bool research() {
        // The projects are built from the reference table as they are read:
        // a type the table cannot build fails the load.
        const int ids = cx_knl::Research::researchCnt;
        cx_knl::ResearchManager builder(nullptr, nullptr);
        cx_knl::ResearchManager::Table table;
        const bool whole = projects(builder, table, cx_knl::Research::kResTypeMod) &&
                           projects(builder, table, cx_knl::Research::kResTypeWeapon) && skip(4);
        cx_knl::Research::researchCnt = ids;
        return whole;
    }

    bool projects(cx_knl::ResearchManager &builder, cx_knl::ResearchManager::Table &table,
                  cx_knl::Research::EResType type) {
        const bool mods = type == cx_knl::Research::kResTypeMod;
        const uint32_t count = u32();
        if (!in_.ok() || count > (mods ? cx_knl::ResearchManager::kMaxSavedModProjects
                                       : cx_knl::ResearchManager::kMaxSavedWeaponProjects)) {
            return false;
        }
        for (uint32_t i = 0; i < count; ++i) {
            std::unique_ptr<cx_knl::Research> built;
            if (mods) {
                const uint32_t part = u32();
                const uint32_t stored = u32();
                const int level = stored == 2 ? 2 : stored == 1 ? 1 : 0;
                built.reset(builder.loadResearch(
                    cx_knl::Mod::EModType(std::min<uint32_t>(part, cx_knl::Mod::kNumModTypes)),
                    cx_knl::Mod::EModVersion(level), table));
            } else {
                const uint32_t stored = u32();
                const int weapon = stored >= 1 && stored <= 14 ? static_cast<int>(stored) : 0;
                built.reset(builder.loadResearch(cx_knl::Weapon::WeaponType(weapon), table));
            }
            // Id, name, funding, status, level, then the points.
            if (!in_.ok() || built == nullptr ||
                !skip(4 + cx_knl::Research::kNameSize + 4 + 4 + 2)) {
                return false;
            }
            const uint32_t points = u32();
            if (!in_.ok() || points > cx_knl::Research::kMaxSavedPoints ||
                !skip(uint64_t{points} * 8)) {
                return false;
            }
        }
        return true;
    }

    cx_utl::ByteReader in_;
    cx_utl::FormatVersion version_;
    bool bigEndian_;
};

} // namespace

bool GameController::saveGameToFile(int slot, std::string title, SavedGameError *error) {
    std::string path;
    cx_utl::File::getFullPathForSaveSlot(slot, path);
    const std::string partial = path + kPartialSuffix;
    std::string why;
    auto fail = [&] {
        std::error_code ec;
        std::filesystem::remove(partial, ec);
        Log::error(Log::k_FLG_IO, "GameController", "saveGameToFile",
                   fmt::format("Cannot save file {}: {}", path, why));
        if (error != nullptr) {
            error->kind = SavedGameError::kNotWritten;
        }
        return false;
    };

    errno = 0;
    cx_utl::PortableFile file;
    file.open_to_overwrite(partial.c_str());
    if (!file.is_open()) {
        why = errno != 0 ? std::strerror(errno) : "it cannot be created";
        return fail();
    }
    file.write8(kSaveMajor);
    file.write8(kSaveMinor);
    file.write_string(title, kTitleSize);
    campaignState_->saveToFile(file);
    weapons_.saveToFile(file);
    mods_.saveToFile(file);
    agents_.saveToFile(file);
    campaignState_->researchManager().saveToFile(file);
    // A full disk may only show at the flush or the close.
    file.flush();
    bool written = static_cast<bool>(file);
    file.close();
    if (!written || file.fail()) {
        why = errno != 0 ? std::strerror(errno) : "the file cannot be written";
        return fail();
    }
    // The data reach the disk before the name does, so that a power cut
    // leaves the old game or the new one, never an empty file.
    if (!cx_utl::File::syncFile(partial, why)) {
        return fail();
    }
    std::error_code ec;
    std::filesystem::rename(partial, path, ec);
    if (ec) {
        why = ec.message();
        return fail();
    }
    if (!cx_utl::File::syncFolder(std::filesystem::path(path).parent_path(), why)) {
        // The new game is in place; only its entry may not have reached the disk.
        Log::error(Log::k_FLG_IO, "GameController", "saveGameToFile",
                   fmt::format("Cannot flush the folder of {}: {}", path, why));
    }
    return true;
}

bool GameController::loadGameFromFile(int slot, SavedGameError *error) {
    auto fail = [error](SavedGameError::Kind kind, cx_utl::FormatVersion version = {}) {
        if (error != nullptr) {
            error->kind = kind;
            error->version = version;
        }
        return false;
    };
    std::string path;
    cx_utl::File::getFullPathForSaveSlot(slot, path);
    cx_utl::PortableFile file;
    file.open_to_read(path.c_str());
    if (!file.is_open()) {
        return fail(SavedGameError::kUnreadable);
    }
    std::vector<uint8_t> bytes;
    if (!readWholeFile(file, bytes)) {
        Log::error(Log::k_FLG_IO, "GameController", "loadGameFromFile",
                   fmt::format("Cannot load file {}, it cannot be read whole", path));
        return fail(SavedGameError::kDamaged);
    }
    if (bytes.size() < 2) {
        return fail(SavedGameError::kDamaged);
    }
    cx_utl::FormatVersion version;
    version.major = bytes[0];
    version.minor = bytes[1];
    if (isNewer(version)) {
        Log::error(Log::k_FLG_IO, "GameController", "loadGameFromFile",
                   fmt::format("Cannot load file, unsupported version {}.{}", version.major,
                               version.minor));
        return fail(SavedGameError::kUnsupportedVersion, version);
    }
    if (const std::string damage = SavedGameCheck(bytes, version).damage(); !damage.empty()) {
        Log::error(Log::k_FLG_IO, "GameController", "loadGameFromFile",
                   fmt::format("Cannot load file {}, {}", path, damage));
        return fail(SavedGameError::kDamaged);
    }

    // The readers read the same open file again from its sections.
    file.clear();
    file.seek(2);
    if (isVersion10(version)) {
        file.set_system_endian();
    }
    if (!reset()) {
        return fail(SavedGameError::kDamaged);
    }
    file.read_string(static_cast<int>(isVersion10(version) ? kTitleSizeV10 : kTitleSize), false);
    bool loaded = static_cast<bool>(file);
    loaded = loaded && campaignState_->loadFromFile(file, version);
    loaded = loaded && weapons_.loadFromFile(file, version);
    loaded = loaded && mods_.loadFromFile(file, version);
    loaded = loaded && agents_.loadFromFile(file, version);
    loaded = loaded && campaignState_->researchManager().loadFromFile(file, version);
    loaded = loaded && static_cast<bool>(file);
    if (!loaded) {
        // Only a file changed on disk during the load gets here: half a
        // saved game is no campaign, start a clean one.
        reset();
        return fail(SavedGameError::kDamaged);
    }
    return true;
}
