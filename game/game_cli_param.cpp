/*
 * Registers the game's four command-line options on a CLI11 app, binding each to a field of
 * GameCliParam that the getters later read. Only the mission option is checked: its text must be a
 * positive whole number of at most nine digits.
 */
#include "game/game_cli_param.h"

#include <CLI/CLI.hpp>

void GameCliParam::addOptions(CLI::App &app) {
    app.add_option("-m,--mission", mission_, "Jump directly to the specified mission.")
        ->option_text("<id>")
        ->check(valueCheck("-m", [](const std::string &text) {
            // Whole digits only, so that "1x" or "2.5" do not slip through as 1 or 2.
            bool digits = !text.empty() && text.size() <= 9 &&
                          text.find_first_not_of("0123456789") == std::string::npos;
            // Nine digits at most keeps std::stoi inside int range, since 999999999 is below 2^31.
            // An empty result means the value is accepted: "12" passes, while "0" is refused with
            // "0 is not a mission number".
            return digits && std::stoi(text) > 0 ? std::string()
                                                 : text + " is not a mission number";
        }));
    // The codes are stored as one string; nothing here splits them at the colons.
    app.add_option("-c,--cheat", cheatCodes_, "Set the list of cheatcodes separated by colon.")
        ->option_text("<codes>");
    app.add_option("-L,--loadout", loadoutFile_,
                   "Specify descriptor file to set agent weapons and mods.")
        ->option_text("<path>");
    app.add_option("-D,--mission-dir", missionFolder_,
                   "Specify custom directory containing mission triad files (gameXX.dat, "
                   "mapXX.dat, missXX.dat).")
        ->option_text("<path>");
}
