#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace cx_eng {

// One line of a data-set check, as the data-folder dialog shows it.
struct AssetCheckItem {
    std::string title;
    std::string file;
    bool ok = false;
    std::string message;
    // A failed item lacks a file, rather than having a damaged one.
    bool missing = false;
    // Of a failed item, the first file that did not load or is damaged; empty
    // when the failure names no single file.
    std::string problemFile;
};

struct DataValidationResult {
    // Every item passed and the engine's own data files exist.
    bool ok = false;
    std::string folder;
    std::vector<AssetCheckItem> items;
    int failedCount = 0;
    // Of the failed items, those that lack a file; the others are damaged.
    int missingCount = 0;
    // Number of mission level files found in the folder.
    int missionCount = 0;
    bool ownDataOk = true;
    bool caldrithData = false;
    // One line for the user, a check mark or a cross first.
    std::wstring summary;
    // What is wrong, in one line that names the folder and the first missing,
    // unreadable or damaged file; empty when the folder passed.
    std::string problem;
};

// Checks a folder as a Kallorine data set, item by item. Never throws on bad
// data: every problem ends up in an item's message.
DataValidationResult verifyDataDirectories(const std::filesystem::path &folder);

// Records an accepted data-set folder and its signature (computed from the
// folder when empty) in "corvex.conf". False for an empty folder or a failed save.
bool saveOriginalDataDirToCorvexConf(const std::string &folder, const std::string &signature);

} // namespace cx_eng
