#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace cx_knl {

// The three files of one mission: level, map and briefing.
struct MissionTriadPaths {
    std::filesystem::path levelPath;
    std::filesystem::path mapPath;
    std::filesystem::path briefingPath;
    int32_t missionId = 0;
    int32_t mapId = 0;
};

struct TriadValidationResult {
    bool ok = false;
    bool levelOk = false;
    bool mapOk = false;
    bool briefingOk = false;
    std::wstring levelStatus;
    std::wstring mapStatus;
    std::wstring briefingStatus;
    // Empty when ok.
    std::wstring message;
};

struct OverwriteCheckResult {
    bool anyExists = false;
    bool levelExists = false;
    bool mapExists = false;
    bool briefingExists = false;
    // Empty when nothing exists.
    std::wstring message;
};

// Finds the three files of a mission from any one of them or from its number,
// checks that they look sound and whether writing them would overwrite
// anything. Nothing here fails: what cannot be read is reported in the
// results.
class MissionTriad {
  public:
    // The map number a level file names; 0 when it cannot be read.
    static uint16_t readMapIdFromGameFile(const std::filesystem::path &path);
    // False, the paths untouched, for an empty path. A relative path is taken
    // from the current folder.
    static bool resolveFromAnyFile(const std::filesystem::path &file, MissionTriadPaths &paths);
    static MissionTriadPaths resolveFromId(int missionId, const std::filesystem::path &folder);
    static TriadValidationResult validate(const MissionTriadPaths &paths);
    static OverwriteCheckResult checkOverwrite(const MissionTriadPaths &paths);

    // The triad's texts as UTF-8; a value that is no character becomes U+FFFD.
    static std::string toUtf8(const std::wstring &text);
    // UTF-8 bytes (a path's, typically) as a wide text; bytes that are no
    // UTF-8 become U+FFFD.
    static std::wstring toWide(const std::string &text);
};

} // namespace cx_knl
