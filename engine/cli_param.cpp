/*
 * Reads the engine's command line with CLI11 into CliParam's members and turns its two free-form
 * values into checked numbers. parseCommandLine registers the engine's options, lets the derived
 * class add its own, then parses. The window scale and zoom options carry checks built by
 * valueCheck, which keep the first refusal so that it is reported as one line instead of the
 * library's message. The window scale text goes through readWindowScaleText twice: in its check,
 * and after a successful parse to fill the factor or size members. Help goes to standard output,
 * and any error goes to standard error with a pointer to --help.
 */
#include "engine/cli_param.h"

#include <cctype>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <limits>
#include <optional>

#include <CLI/CLI.hpp>

#include "engine/system.h"

namespace cx_eng {

namespace {

// Window sizes that stand for a scale factor (4:3 screens, so 480 and not 400).
struct ScaleSize {
    int width;
    int height;
    int scale;
};
// Exact matches become a factor instead of a size: "1920x1440" gives scale 3, while "1920x1080"
// stays a 1920 by 1080 window.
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
        // Digits stop accumulating once the value passes the int maximum but are still consumed.
        // The value then stays below eleven times that maximum, well within int64_t, so
        // "99999999999" reads without wrapping and only sets overflow.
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
    // The caller's position moves only on success, so a failed scan leaves it where it was.
    pos = p;
    return negative ? -value : value;
}

// Two numbers joined by `separator`, as "%dx%d" would read them.
bool scanPair(const std::string &text, char separator, int64_t &width, int64_t &height,
              bool &overflow) {
    size_t pos = 0;
    auto first = scanInt(text, pos, overflow);
    // The separator must follow the first number directly. Text after the second number is not
    // looked at, so "640x480abc" reads as 640 and 480.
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

// What a window scale text asks for; all 0 when it makes no sense.
struct WindowScaleValue {
    int scale = 0;
    int width = 0;
    int height = 0;
};

WindowScaleValue readWindowScaleText(const std::string &text) {
    WindowScaleValue value;
    int64_t width = 0;
    int64_t height = 0;
    bool overflow = false;
    if (scanPair(text, 'x', width, height, overflow) ||
        scanPair(text, 'X', width, height, overflow)) {
        if (overflow) {
            return value;
        }
        // "1280x960" gives scale 2 with width and height left 0, "800x600" gives width 800 and
        // height 600, and "0x600" gives all 0.
        for (const ScaleSize &size : kScaleSizes) {
            if (width == size.width && height == size.height) {
                value.scale = size.scale;
                return value;
            }
        }
        if (width >= 1 && height >= 1) {
            value.width = int(width);
            value.height = int(height);
        }
        return value;
    }

    // A failed pair scan may have set overflow on its first number, so overflow is cleared before
    // the single number is read.
    overflow = false;
    size_t pos = 0;
    // A text with no leading number counts as 0 and is refused. Anything after the number is
    // ignored, so "2px" asks for scale 2.
    int64_t number = scanInt(text, pos, overflow).value_or(0);
    if (overflow || number <= 0) {
        return value;
    }
    // Numbers up to 4 are factors, and larger ones are a width with a 4:3 height: "3" gives scale
    // 3, and "1000" gives a 1000 by 750 window.
    if (number <= 4) {
        value.scale = int(number);
    } else {
        value.width = int(number);
        value.height = int(number * 3 / 4);
    }
    return value;
}

std::string zoomProblem(const std::string &text) {
    double zoom = 0.0;
    size_t used = 0;
    try {
        // stod throws on text that holds no number or is out of double range, and both cases end
        // with used at 0 and so as a refusal. Requiring the whole text to be used refuses "1.5x",
        // and the finiteness test refuses "inf" and "nan", which stod does read.
        zoom = std::stod(text, &used);
    } catch (const std::exception &) {
        used = 0;
    }
    if (used == 0 || used != text.size() || !std::isfinite(zoom) || zoom < kMinMapZoom ||
        zoom > kMaxMapZoom) {
        return text + " is not a zoom factor from 0.5 to 4";
    }
    return "";
}

// The option a library message names: the text before its first ": ".
std::string optionOfMessage(const std::string &message) {
    size_t colon = message.find(": ");
    return colon == std::string::npos ? std::string() : message.substr(0, colon);
}

std::string describeParseError(const CLI::App &app, const CLI::ParseError &e) {
    // The first leftover argument is named: "-q" is reported as not an option and "foo" as not
    // expected. With no leftover argument the quoted name is empty.
    if (dynamic_cast<const CLI::ExtrasError *>(&e) != nullptr) {
        std::vector<std::string> extras = app.remaining();
        std::string first = extras.empty() ? std::string() : extras.front();
        if (!first.empty() && first[0] == '-') {
            return first + " is not an option";
        }
        return "\"" + first + "\" was not expected";
    }
    if (dynamic_cast<const CLI::ArgumentMismatch *>(&e) != nullptr) {
        // The option name is taken from the library message. When the message has no ": ", the
        // message itself is printed.
        std::string option = optionOfMessage(e.what());
        if (!option.empty()) {
            return option + " needs a value";
        }
    }
    return e.what();
}

std::string programName(int argc, char **argv) {
    // Falls back to a fixed name so that the hint always names a command. Only '/' is treated as a
    // directory separator.
    if (argc < 1 || argv == nullptr || argv[0] == nullptr || *argv[0] == '\0') {
        return "corvexa";
    }
    std::string name = argv[0];
    size_t slash = name.find_last_of('/');
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

} // namespace

CliParam::CliParam() = default;

CliParam::~CliParam() = default;

void CliParam::addOptions(CLI::App &) {}

CLI::Validator CliParam::valueCheck(std::string option,
                                    std::function<std::string(const std::string &)> problem) {
    // The lambda holds this, so the validator must not outlive the CliParam that made it. CLI11
    // takes a non-empty returned string as a failed check. Only the first refusal is stored, and
    // parseCommandLine prefers it over the library's message.
    return CLI::Validator(
        [this, option = std::move(option), problem = std::move(problem)](std::string &value) {
            std::string why = problem(value);
            if (!why.empty() && refusal_.empty()) {
                refusal_ = option + ": " + why;
            }
            return why;
        },
        "");
}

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
        ->option_text("<scale>")
        ->check(valueCheck("-w", [](const std::string &text) {
            WindowScaleValue value = readWindowScaleText(text);
            return value.scale == 0 && value.width == 0
                       ? text + " is neither a scale factor (1 to 4) nor a size (WxH)"
                       : std::string();
        }));
    app.add_option("-z,--map-zoom", mapZoom_,
                   "Set initial map zoom factor from 0.5 to 4 (e.g. 1.0, 1.5, 2.0); a larger "
                   "factor zooms out and shows more of the map.")
        ->option_text("<factor>")
        ->check(valueCheck("-z", zoomProblem));
    app.add_flag("--show-coords", showCoordinates_, "Display tile coordinates in game viewport.");
    app.add_flag("--show-paths", showAgentPaths_, "Display agent movement path vectors.");
    app.add_flag("--show-stats", showStats_, "Display ped and target health stats overlay.");

    addOptions(app);

    // Cleared before every parse so that a refusal kept from an earlier call is not reported for
    // this command line.
    refusal_.clear();
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp &) {
        std::cout << app.help("") << std::endl;
        std::cout.flush();
        return kParseHelp;
    } catch (const CLI::ParseError &e) {
        // One line on what was wrong, not the whole help, which would bury it.
        std::string why = refusal_;
        if (why.empty()) {
            why = describeParseError(app, e);
        }
        std::cerr << why << "\nRun \"" << programName(argc, argv) << " --help\" to see the options."
                  << std::endl;
        return kParseError;
    }

    // The option's check has already refused any text that gives neither factor nor size, so
    // readWindowScale's result is not needed here.
    if (!windowScaleText_.empty()) {
        readWindowScale();
    }
    return kParseOk;
}

bool CliParam::readWindowScale() {
    WindowScaleValue value = readWindowScaleText(windowScaleText_);
    // readWindowScaleText sets either the factor or the size and leaves the other at 0, so callers
    // can tell which was asked for.
    windowScale_ = value.scale;
    windowWidth_ = value.width;
    windowHeight_ = value.height;
    return value.scale != 0 || value.width != 0;
}

} // namespace cx_eng
