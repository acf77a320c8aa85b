// Reading a mission's briefing file in the player's language, from the
// custom mission folder or the data set, and completing its minimap.

#include <climits>
#include <cstring>
#include <memory>
#include <string>

#include <fmt/format.h>

#include "engine/app_context.h"
#include "kernel/missions/mission_briefing.h"
#include "kernel/missions/mission_file_reader.h"
#include "kernel/missions/mission_manager.h"
#include "utils/error.h"
#include "utils/log.h"

namespace cx_knl {

namespace {

// A briefing is a few kilobytes of text; anything far larger is not one.
constexpr size_t kMaxBriefingFileSize = 1u << 20;

int currentLanguage() {
    return cx_eng::AppContext::exists() ? cx_eng::AppContext::singleton()->language()
                                        : cx_eng::AppContext::kLangEnglish;
}

// The parser overwrites the last byte it is given, so it gets the decoded
// bytes and one spare zero.
std::unique_ptr<MissionBriefing> parseBriefing(const MissionFile &file) {
    if (!file.ok() || file.size == 0 || file.size >= static_cast<size_t>(INT_MAX)) {
        return nullptr;
    }
    auto buffer = std::make_unique<unsigned char[]>(file.size + 1);
    std::memcpy(buffer.get(), file.data.get(), file.size);
    buffer[file.size] = 0;
    auto briefing = std::make_unique<MissionBriefing>();
    if (!briefing->loadBriefing(buffer.get(), static_cast<int>(file.size + 1))) {
        return nullptr;
    }
    return briefing;
}

// The briefing of a file read under `name` (its path, or its name in the data
// set), or null with the reason logged and kept for the player.
std::unique_ptr<MissionBriefing> briefingOf(const MissionFile &file, const std::string &name,
                                            const std::string &notFound) {
    std::string why;
    std::unique_ptr<MissionBriefing> briefing;
    if (!file.ok()) {
        why = file.found ? fmt::format("The briefing file is damaged: {}", file.reason) : notFound;
    } else if (briefing = parseBriefing(file); briefing == nullptr) {
        why = fmt::format("The briefing file {} is damaged: it holds no briefing.", name);
    }
    if (!why.empty()) {
        if (file.found) {
            Log::error(Log::k_FLG_IO, "MissionManager", "loadBriefing", why);
        }
        cx_utl::Error::errorMsg_ = why;
    }
    return briefing;
}

} // namespace

std::string MissionManager::briefingFileName(int missionId, int language) {
    const bool translated =
        language >= cx_eng::AppContext::kLangFrench && language <= cx_eng::AppContext::kLangGerman;
    return fmt::format("miss{}{:02}.dat", translated ? std::to_string(language) : std::string(),
                       missionId);
}

std::unique_ptr<MissionBriefing> MissionManager::loadBriefing(int missionId) {
    const std::string localised = briefingFileName(missionId, currentLanguage());
    std::unique_ptr<MissionBriefing> briefing;
    auto found = findMissionFile(mapManager_.missionDir_, localised);
    if (!found) {
        found = findMissionFile(mapManager_.missionDir_,
                                briefingFileName(missionId, cx_eng::AppContext::kLangEnglish));
    }
    if (found) {
        // A folder's briefing is final: the data set's is never tried for it.
        briefing = loadBriefingFromPath(found->string());
    } else {
        // Only the language's own file: an English text in its place would
        // read as a bug to the player.
        briefing = briefingOf(
            readDataSetFile(localised), localised,
            fmt::format("The briefing file {} was not found in the data folder{}.", localised,
                        mapManager_.missionDir_.empty() ? "" : " or the mission folder"));
    }
    if (briefing == nullptr) {
        return nullptr;
    }
    auto level = std::make_unique<LevelData::LevelDataAll>();
    if (!load_level_data(missionId, *level, "", true)) {
        return nullptr;
    }
    Map *map = mapManager_.getMap(level->mapInfos());
    if (map == nullptr) {
        return nullptr;
    }
    briefing->init_minimap(map, *level);
    return briefing;
}

std::unique_ptr<MissionBriefing> MissionManager::loadBriefingFromPath(const std::string &path) {
    return briefingOf(readMissionFile(path, kMaxBriefingFileSize), path,
                      fmt::format("Failed to open briefing file {}", path));
}

} // namespace cx_knl
