/*
 * Drives the data-folder and file dialogs through a Dialogs object. A folder is asked for and run
 * through the verifier; on failure, an alert built from the verification result explains why, and
 * the player may choose again. chooseMacDataFolder adds a reload confirmation, and file browsing
 * turns pattern lists into bare extensions. The argument-less forms reach the process-wide Dialogs
 * and answer as Cancel when none is installed.
 */
#include "engine/desktop/game_dialogs.h"

#include <algorithm>
#include <string_view>

namespace cx_eng {

namespace {

constexpr const char *kDataFolderMessage =
    "Choose the DATA folder from your original copy of Kallorine.";
constexpr const char *kChooseAnotherFolder = "Choose Another Folder";

bool isExtensionChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-';
}

} // namespace

// Picks one source in order: the folder-level problem, then the bundled-data failure, then one
// "file: message" line per failed item, joined by newlines. A result with none of these gives an
// empty string.
std::string dataSetupAlertText(const DataValidationResult &result) {
    // The same line start-up says about a folder it cannot use.
    if (!result.problem.empty())
        return result.problem;
    if (!result.ownDataOk)
        return "The bundled Corvexa data folder is missing or incomplete.";
    std::string text;
    for (const AssetCheckItem &item : result.items) {
        if (item.ok)
            continue;
        if (!text.empty())
            text += '\n';
        text += item.file + ": " + item.message;
    }
    return text;
}

bool showGameDataSetup(Dialogs &dialogs, const DataFolderVerifier &verify,
                       const std::string &current, std::string &chosen) {
    const std::string &start = current;
    // The first failed check, which a prompt can show under the typed folder.
    auto check = [&verify](const std::string &folder) {
        DataValidationResult result = verify(folder);
        if (result.ok)
            return std::string();
        std::string text = dataSetupAlertText(result);
        return text.substr(0, text.find('\n'));
    };
    for (;;) {
        std::string folder;
        // An empty answer is how some choosers say Cancel.
        if (!dialogs.chooseCheckedFolder(kDataFolderMessage, start, check, folder) ||
            folder.empty())
            return false;
        // Checked again here because choosers that cannot check while the user picks return the
        // folder unverified.
        DataValidationResult result = verify(folder);
        if (result.ok) {
            chosen = folder;
            return true;
        }
        // The chooser opens again only when the player asks for it.
        if (dialogs.showMessage("Could not load game data", dataSetupAlertText(result),
                                {kChooseAnotherFolder, "Cancel"}) != 0)
            return false;
    }
}

bool chooseMacDataFolder(Dialogs &dialogs, const DataFolderVerifier &verify,
                         const std::string &current, std::string &chosen) {
    std::string folder;
    if (!showGameDataSetup(dialogs, verify, current, folder))
        return false;
    std::error_code error;
    // A folder that is the same as `current` needs no reload. When the comparison itself fails,
    // for instance because a path does not exist, `error` is set and the folder counts as
    // different.
    if (std::filesystem::equivalent(folder, current, error) && !error)
        return false;
    if (dialogs.showMessage("Reload game data from this folder?", folder, {"Reload", "Cancel"}) !=
        0)
        return false;
    chosen = folder;
    return true;
}

void showGameAboutDialog(Dialogs &dialogs) {
    dialogs.showAbout();
}

std::vector<std::string> fileExtensionsFromPatterns(const char *patterns) {
    std::vector<std::string> extensions;
    if (patterns == nullptr)
        return extensions;
    std::string_view rest(patterns);
    while (!rest.empty()) {
        size_t end = rest.find(';');
        std::string_view pattern = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
        // For "game*.dat;*.DAT;*.*" this yields "dat" and "DAT", since the duplicate test is
        // case-sensitive. "*.*" is skipped because '*' is no extension character, and a pattern
        // without a dot adds nothing.
        size_t dot = pattern.rfind('.');
        if (dot == std::string_view::npos)
            continue;
        std::string_view extension = pattern.substr(dot + 1);
        // Wildcards in an extension name no file type.
        if (extension.empty() || !std::all_of(extension.begin(), extension.end(), isExtensionChar))
            continue;
        if (std::find(extensions.begin(), extensions.end(), extension) == extensions.end())
            extensions.emplace_back(extension);
    }
    return extensions;
}

bool browseFile(Dialogs &dialogs, const char *title, const char *filterName, const char *patterns,
                std::filesystem::path &result) {
    std::string chosen;
    // A null title or filter name is passed on as empty text.
    if (!dialogs.chooseFile(title != nullptr ? title : "", filterName != nullptr ? filterName : "",
                            fileExtensionsFromPatterns(patterns), chosen))
        return false;
    result = chosen;
    return true;
}

namespace {

DataValidationResult verifyChosenFolder(const std::filesystem::path &folder) {
    return verifyDataDirectories(folder);
}

} // namespace

bool showGameDataSetup(const std::string &current, std::string &chosen) {
    Dialogs *dialogs = Dialogs::current();
    return dialogs != nullptr && showGameDataSetup(*dialogs, verifyChosenFolder, current, chosen);
}

bool chooseMacDataFolder(const std::string &current, std::string &chosen) {
    Dialogs *dialogs = Dialogs::current();
    return dialogs != nullptr && chooseMacDataFolder(*dialogs, verifyChosenFolder, current, chosen);
}

void showGameAboutDialog() {
    if (Dialogs *dialogs = Dialogs::current())
        dialogs->showAbout();
}

} // namespace cx_eng
