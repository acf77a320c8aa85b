#include "engine/cli_param.h"

#include <cctype>
#include <cstdint>
#include <iostream>
#include <limits>
#include <optional>

#include <CLI/CLI.hpp>

namespace cx_eng {

namespace {

// Window sizes that stand for a scale factor (4:3 screens, so 480 and not 400).
struct ScaleSize {
    int width;
    int height;
    int scale;
};
constexpr ScaleSize kScaleSizes[] = {
    {640, 480, 1}, {1280, 960, 2}, {1920, 1440, 3}, {2560, 1920, 4}};

// One whole number as a text scan reads it: optional blanks, an optional sign,
// decimal digits. `pos` moves past it. nullopt when there are no digits; a
// number beyond the int range reads but is flagged by `overflow`, so that no
// huge argument ends up as a wrapped or undefined value.
std::optional<int64_t> scanInt(const std::string &text, size_t &pos, bool &overflow) {
    size_t p = pos;
    while (p < text.size() && std::isspace(static_cast<unsigned char>(text[p]))) {
        ++p;
    }
    bool negative = false;
    if (p < text.size() && (text[p] == '+' || text[p] == '-')) {
        negative = text[p] == '-';
        ++p;
    }
    size_t digitsStart = p;
    int64_t value = 0;
    while (p < text.size() && std::isdigit(static_cast<unsigned char>(text[p]))) {
        if (value <= int64_t(std::numeric_limits<int>::max())) {
            value = value * 10 + (text[p] - '0');
        }
        ++p;
    }
    if (p == digitsStart) {
        return std::nullopt;
    }
    if (value > int64_t(std::numeric_limits<int>::max())) {
        overflow = true;
    }
    pos = p;
    return negative ? -value : value;
}

// Two numbers joined by `separator`, as "%dx%d" would read them.
bool scanPair(const std::string &text, char separator, int64_t &width, int64_t &height,
              bool &overflow) {
    size_t pos = 0;
    auto first = scanInt(text, pos, overflow);
    if (!first || pos >= text.size() || text[pos] != separator) {
        return false;
    }
    ++pos;
    auto second = scanInt(text, pos, overflow);
    if (!second) {
        return false;
    }
    width = *first;
    height = *second;
    return true;
}

} // namespace

CliParam::CliParam() = default;

CliParam::~CliParam() = default;

void CliParam::addOptions(CLI::App &) {}

int CliParam::parseCommandLine(int argc, char **argv) {
    CLI::App app("", "");
    app.set_help_flag("-h,--help", "Display command line options and exit.");
    app.add_flag("-n,--noaudio", noAudio_, "Disable all sound and music playback.");
    app.add_flag("-f,--fullscreen", fullscreen_, "Start the game in fullscreen mode.");
    app.add_option("-d,--data", dataFolder_,
                   "Specify the path to the original Kallorine data files.")
        ->option_text("<path>");
    app.add_flag("--settings", settingsDialog_, "Open settings dialog to configure data path.");
    app.add_option("-u,--conf", confFolder_,
                   "Specify the directory where to find the corvex.conf file. (default: .corvex "
                   "in your home directory)")
        ->option_text("<path>");
    app.add_option("-w,--window-scale", windowScaleText_,
                   "Set initial window scale factor (1, 2, 3, 4) or dimensions (WxH).")
        ->option_text("<scale>");
    app.add_option("-z,--map-zoom", mapZoom_, "Set initial map zoom factor (e.g. 1.0, 1.5, 2.0).")
        ->option_text("<factor>");
    app.add_flag("--show-coords", showCoordinates_, "Display tile coordinates in game viewport.");
    app.add_flag("--show-paths", showAgentPaths_, "Display agent movement path vectors.");
    app.add_flag("--show-stats", showStats_, "Display ped and target health stats overlay.");

    addOptions(app);

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError &e) {
        // Only the help is shown, never the library's own error text.
        std::cout << app.help("") << std::endl;
        std::cout.flush();
        return e.get_name() == "CallForHelp" ? kParseHelp : kParseError;
    }

    if (!windowScaleText_.empty()) {
        readWindowScale();
    }
    return kParseOk;
}

void CliParam::readWindowScale() {
    const std::string &text = windowScaleText_;
    int64_t width = 0;
    int64_t height = 0;
    bool overflow = false;
    if (scanPair(text, 'x', width, height, overflow) ||
        scanPair(text, 'X', width, height, overflow)) {
        if (overflow) {
            return;
        }
        for (const ScaleSize &size : kScaleSizes) {
            if (width == size.width && height == size.height) {
                windowScale_ = size.scale;
                return;
            }
        }
        if (width >= 1 && height >= 1) {
            windowWidth_ = int(width);
            windowHeight_ = int(height);
        }
        return;
    }

    overflow = false;
    size_t pos = 0;
    int64_t number = scanInt(text, pos, overflow).value_or(0);
    if (overflow || number <= 0) {
        return;
    }
    if (number <= 4) {
        windowScale_ = int(number);
    } else {
        windowWidth_ = int(number);
        windowHeight_ = int(number * 3 / 4);
    }
}

} // namespace cx_eng
