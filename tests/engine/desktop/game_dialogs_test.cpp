/*
 * Tests the data folder setup and file browsing dialogs against ScriptedDialogs, which hands out
 * queued folder, file and button answers and records every dialog shown, with its kind, title,
 * text and options. showGameDataSetup asks for a folder, checks it with the verify callback it is
 * given, and on a failure shows a message whose buttons decide whether the chooser opens again.
 * chooseMacDataFolder asks once and takes a new folder only after a reload question. browseFile
 * turns a pattern list into extensions for the chooser.
 */
#include "engine/desktop/game_dialogs.h"

#include <gtest/gtest.h>

#include "support/scripted_dialogs.h"
#include "support/temp_dir.h"

namespace cx_eng {
namespace {

using cx_test::ScriptedDialogs;

// Builds a failed check result. ownDataOk is true by default; false switches the message to the
// text about the bundled data folder instead of the item list.
DataValidationResult failing(std::vector<AssetCheckItem> items, bool ownDataOk = true) {
    DataValidationResult r;
    r.ok = false;
    r.ownDataOk = ownDataOk;
    r.items = std::move(items);
    return r;
}

DataValidationResult passing() {
    DataValidationResult r;
    r.ok = true;
    return r;
}

// The first folder fails, button 0 ("Choose Another Folder") asks again, and the second folder
// passes. That makes three dialogs: chooser, failure message, chooser.
TEST(GameDataSetup, AsksAgainWithTheFailuresUntilAFolderPasses) {
    ScriptedDialogs dialogs;
    dialogs.folders = {"/bad", "/good"};
    dialogs.buttons = {0};
    std::vector<std::filesystem::path> checked;
    auto verify = [&](const std::filesystem::path &folder) {
        checked.push_back(folder);
        if (folder == "/good")
            return passing();
        // The middle item passed, so the message must leave it out; only the two failures are
        // listed, one "file: status" line each.
        return failing({{"Tiles", "hblk01.dat", false, "File not found"},
                        {"Palettes", "hpal01.dat", true, "Verified"},
                        {"Animations", "hele-0.ani", false, "Corrupted animation data"}});
    };
    std::string chosen;
    ASSERT_TRUE(showGameDataSetup(dialogs, verify, "/start", chosen));
    EXPECT_EQ(chosen, "/good");
    EXPECT_EQ(checked.size(), 2u);
    ASSERT_EQ(dialogs.shown.size(), 3u);
    EXPECT_EQ(dialogs.shown[0].title,
              "Choose the DATA folder from your original copy of Kallorine.");
    // The chooser is given the start folder as its only option.
    EXPECT_EQ(dialogs.shown[0].options, std::vector<std::string>{"/start"});
    EXPECT_EQ(dialogs.shown[1].kind, "message");
    EXPECT_EQ(dialogs.shown[1].title, "Could not load game data");
    EXPECT_EQ(dialogs.shown[1].text,
              "hblk01.dat: File not found\nhele-0.ani: Corrupted animation data");
    EXPECT_EQ(dialogs.shown[1].options,
              (std::vector<std::string>{"Choose Another Folder", "Cancel"}));
}

// SDL's zenity chooser answers Cancel with one empty name: no folder was
// chosen, and nothing is checked or asked again.
TEST(GameDataSetup, AnEmptyAnswerIsACancel) {
    // Each function is called once, so exactly two choosers appear, and neither one verifies a
    // folder or shows a message.
    ScriptedDialogs dialogs;
    dialogs.folders = {"", ""};
    int checks = 0;
    auto verify = [&](const std::filesystem::path &) {
        ++checks;
        return passing();
    };
    std::string chosen = "kept";
    EXPECT_FALSE(showGameDataSetup(dialogs, verify, "/start", chosen));
    EXPECT_FALSE(chooseMacDataFolder(dialogs, verify, "/start", chosen));
    EXPECT_EQ(chosen, "kept");
    EXPECT_EQ(checks, 0);
    EXPECT_EQ(dialogs.count("folder"), 2);
    EXPECT_EQ(dialogs.count("message"), 0);
}

// After a refused folder the chooser opens again only when the player asks
// for it in the refusal: Cancel, or a box closed without a button, ends.
TEST(GameDataSetup, ARefusedFolderIsChosenAgainOnlyOnRequest) {
    // When the result carries a problem text, the message shows that text instead of the list of
    // failed items.
    DataValidationResult refused = failing({{"Tiles", "hblk01.dat", false, "File not found"}});
    refused.problem = "The data folder \"/bad\" cannot be used: hblk01.dat is missing.";
    // Answer 1 is Cancel and -1 is a box closed without a button. Both must end the setup, so the
    // second and third queued folders are never asked for.
    for (int answer : {1, -1}) {
        ScriptedDialogs dialogs;
        dialogs.folders = {"/bad", "/bad", "/good"};
        dialogs.buttons = {answer};
        std::string chosen;
        EXPECT_FALSE(showGameDataSetup(
            dialogs, [&](const std::filesystem::path &) { return refused; }, "", chosen));
        EXPECT_EQ(dialogs.count("folder"), 1) << answer;
        ASSERT_EQ(dialogs.count("message"), 1);
        EXPECT_EQ(dialogs.shown[1].text, refused.problem);
    }
}

TEST(GameDataSetup, CancelLeavesTheChoiceUnchanged) {
    ScriptedDialogs dialogs;
    // The second answer is nullopt, a cancelled chooser. ownDataOk is false, so the message text
    // is the bundled-folder one.
    dialogs.folders = {"/bad", std::nullopt};
    std::string chosen = "kept";
    EXPECT_FALSE(showGameDataSetup(
        dialogs, [](const std::filesystem::path &) { return failing({}, false); }, "", chosen));
    EXPECT_EQ(chosen, "kept");
    ASSERT_EQ(dialogs.count("message"), 1);
    EXPECT_EQ(dialogs.shown[1].text, "The bundled Corvexa data folder is missing or incomplete.");
}

TEST(GameDataSetup, ForTheFolderInUseNoReloadIsAsked) {
    cx_test::TempDir dir("data");
    ScriptedDialogs dialogs;
    // The answer is the folder already in use with "/." added. It still counts as the same folder,
    // so nothing is asked and false comes back with chosen left empty.
    dialogs.folders = {dir.path().string() + "/."};
    std::string chosen;
    auto verify = [](const std::filesystem::path &) { return passing(); };
    EXPECT_FALSE(chooseMacDataFolder(dialogs, verify, dir.path().string(), chosen));
    EXPECT_TRUE(chosen.empty());
    EXPECT_EQ(dialogs.count("message"), 0);
}

TEST(GameDataSetup, ANewFolderIsTakenOnlyWithReload) {
    cx_test::TempDir current("current");
    cx_test::TempDir other("other");
    auto verify = [](const std::filesystem::path &) { return passing(); };
    // Button 1 is Cancel and 0 is Reload. Only Reload makes the call return true and fills chosen
    // with the new folder.
    for (int button : {1, 0}) {
        ScriptedDialogs dialogs;
        dialogs.folders = {other.path().string()};
        dialogs.buttons = {button};
        std::string chosen;
        EXPECT_EQ(chooseMacDataFolder(dialogs, verify, current.path().string(), chosen),
                  button == 0);
        ASSERT_EQ(dialogs.count("message"), 1);
        const auto &question = dialogs.shown.back();
        EXPECT_EQ(question.title, "Reload game data from this folder?");
        EXPECT_EQ(question.text, other.path().string());
        EXPECT_EQ(question.options, (std::vector<std::string>{"Reload", "Cancel"}));
        EXPECT_EQ(chosen, button == 0 ? other.path().string() : "");
    }
}

TEST(FilePatternFilter, KeepsEachPlainExtensionOnce) {
    // Only the part after the last dot is kept, so "game*.dat" counts as "dat", and the four
    // patterns here all give the same extension once.
    EXPECT_EQ(fileExtensionsFromPatterns("game*.dat;map*.dat;miss*.dat;*.dat"),
              std::vector<std::string>{"dat"});
    // Dropped: "*" and "noext" (no dot), "*.d*" (the extension holds a wildcard), the empty
    // segment between ";;" and "x." (empty extension). "a.b.png" gives "png", since only the text
    // after the last dot counts.
    EXPECT_EQ(fileExtensionsFromPatterns("*.cxg;*;noext;*.d*;a.b.png;;x."),
              (std::vector<std::string>{"cxg", "png"}));
    EXPECT_TRUE(fileExtensionsFromPatterns(nullptr).empty());
}

TEST(BrowseFile, HandsTheFilterToTheChooserAndKeepsTheResultOnCancel) {
    ScriptedDialogs dialogs;
    // The second queued answer, nullopt, is what the second browseFile call receives as a cancel.
    dialogs.files = {"/missions/game01.dat", std::nullopt};
    std::filesystem::path result = "unchanged";
    ASSERT_TRUE(browseFile(dialogs, "Pick a mission", "Missions", "game*.dat;*.dat", result));
    EXPECT_EQ(result, "/missions/game01.dat");
    EXPECT_EQ(dialogs.shown[0].title, "Pick a mission");
    EXPECT_EQ(dialogs.shown[0].options, std::vector<std::string>{"dat"});
    result = "unchanged";
    // With a null title, label and pattern list, the call still reaches the chooser; the cancel
    // leaves result as it was.
    EXPECT_FALSE(browseFile(dialogs, nullptr, nullptr, nullptr, result));
    EXPECT_EQ(result, "unchanged");
}

} // namespace
} // namespace cx_eng
