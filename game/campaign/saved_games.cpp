#include <filesystem>
#include <system_error>

#include <fmt/format.h>

#include "game/campaign/game_controller.h"
#include "game/campaign/game_session.h"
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

bool isNewer(const cx_utl::FormatVersion &version) {
    return version.major > kSaveMajor ||
           (version.major == kSaveMajor && version.minor > kSaveMinor);
}

} // namespace

bool GameController::saveGameToFile(int slot, std::string title) {
    std::string path;
    cx_utl::File::getFullPathForSaveSlot(slot, path);
    const std::string partial = path + kPartialSuffix;
    std::error_code ec;

    cx_utl::PortableFile file;
    file.open_to_overwrite(partial.c_str());
    if (!file.is_open()) {
        return false;
    }
    file.write8(kSaveMajor);
    file.write8(kSaveMinor);
    file.write_string(title, kTitleSize);
    campaignState_->saveToFile(file);
    weapons_.saveToFile(file);
    mods_.saveToFile(file);
    agents_.saveToFile(file);
    campaignState_->researchManager().saveToFile(file);
    file.flush();
    bool written = static_cast<bool>(file);
    file.close();
    written = written && !file.fail();
    if (written) {
        std::filesystem::rename(partial, path, ec);
        written = !ec;
    }
    if (!written) {
        std::filesystem::remove(partial, ec);
    }
    return written;
}

bool GameController::loadGameFromFile(int slot) {
    std::string path;
    cx_utl::File::getFullPathForSaveSlot(slot, path);
    cx_utl::PortableFile file;
    file.open_to_read(path.c_str());
    if (!file.is_open()) {
        return false;
    }
    cx_utl::FormatVersion version;
    version.major = file.read8();
    version.minor = file.read8();
    if (!file) {
        return false;
    }
    if (isNewer(version)) {
        Log::error(Log::k_FLG_IO, "GameController", "loadGameFromFile",
                   fmt::format("Cannot load file, unsupported version {}.{}", version.major,
                               version.minor));
        return false;
    }
    if (version.major == 1 && version.minor == 0) {
        file.set_system_endian();
    }

    if (!reset()) {
        return false;
    }
    const bool v10 = version.major == 1 && version.minor == 0;
    file.read_string(static_cast<int>(v10 ? kTitleSizeV10 : kTitleSize), false);
    bool loaded = static_cast<bool>(file);
    loaded = loaded && campaignState_->loadFromFile(file, version);
    loaded = loaded && weapons_.loadFromFile(file, version);
    loaded = loaded && mods_.loadFromFile(file, version);
    loaded = loaded && agents_.loadFromFile(file, version);
    loaded = loaded && campaignState_->researchManager().loadFromFile(file, version);
    loaded = loaded && static_cast<bool>(file);
    if (!loaded) {
        // Half a saved game is no campaign: start a clean one.
        reset();
    }
    return loaded;
}
