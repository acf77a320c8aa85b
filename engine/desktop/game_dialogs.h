#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/data_validation.h"
#include "engine/desktop/dialogs.h"

namespace cx_eng {

// The check a chosen data folder must pass (verifyDataDirectories in a run).
using DataFolderVerifier = std::function<DataValidationResult(const std::filesystem::path &)>;

// Informative text of the alert shown after a folder failed the check.
std::string dataSetupAlertText(const DataValidationResult &result);

// Asks for a data folder until one passes `verify` or the user gives up.
bool showGameDataSetup(Dialogs &dialogs, const DataFolderVerifier &verify,
                       const std::string &current, std::string &chosen);
// The same, then asks whether to reload when the folder differs from `current`.
bool chooseMacDataFolder(Dialogs &dialogs, const DataFolderVerifier &verify,
                         const std::string &current, std::string &chosen);

void showGameAboutDialog(Dialogs &dialogs);

// File extensions allowed by a ";"-separated list of patterns such as
// "game*.dat;*.dat": the text after each pattern's last dot, once each.
std::vector<std::string> fileExtensionsFromPatterns(const char *patterns);

bool browseFile(Dialogs &dialogs, const char *title, const char *filterName, const char *patterns,
                std::filesystem::path &result);

// The forms the engine calls: the process-wide dialogs (Dialogs::current())
// and verifyDataDirectories. Without installed dialogs every one answers as
// Cancel.
bool showGameDataSetup(const std::string &current, std::string &chosen);
bool chooseMacDataFolder(const std::string &current, std::string &chosen);
void showGameAboutDialog();

} // namespace cx_eng
