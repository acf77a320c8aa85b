#pragma once

#include <functional>
#include <string>

namespace CLI {
class App;
class Validator;
} // namespace CLI

namespace cx_eng {

// The engine's command-line options and their values, parsed with CLI11.
// The game derives from it and adds its own options through addOptions, which
// runs before parsing so that they follow the engine's in the help.
// A factor, width, height or zoom of 0 means the command line did not give it.
class CliParam {
  public:
    // Results of parseCommandLine.
    static constexpr int kParseOk = 0;
    static constexpr int kParseHelp = -1;
    static constexpr int kParseError = 1;

    CliParam();
    virtual ~CliParam();

    // Called with the parser before parsing; bind the options' values to
    // members of the derived class.
    virtual void addOptions(CLI::App &app);

    // 0 accepted, -1 help asked for (the help is on standard output), 1 wrong
    // command line (what was wrong and how to get the help are on standard
    // error).
    int parseCommandLine(int argc, char **argv);

    bool showCoordinates() const { return showCoordinates_; }
    bool showAgentPaths() const { return showAgentPaths_; }
    bool showStats() const { return showStats_; }
    bool noAudio() const { return noAudio_; }
    bool fullscreen() const { return fullscreen_; }
    const std::string &logMask() const { return logMask_; }
    const std::string &confFolder() const { return confFolder_; }
    const std::string &dataFolder() const { return dataFolder_; }
    bool settingsDialog() const { return settingsDialog_; }
    const std::string &windowScaleText() const { return windowScaleText_; }
    int windowScale() const { return windowScale_; }
    int windowWidth() const { return windowWidth_; }
    int windowHeight() const { return windowHeight_; }
    double mapZoom() const { return mapZoom_; }

  protected:
    // A check of an option's value: `problem` answers what is wrong with the
    // text ("0 is not a mission number") or nothing; the command line is then
    // refused with "<option>: <problem>".
    CLI::Validator valueCheck(std::string option,
                              std::function<std::string(const std::string &)> problem);

  private:
    // Derives the scale factor or the window size from the window scale text;
    // false when it gives neither.
    bool readWindowScale();

    // The first refused value, as it will be reported.
    std::string refusal_;

    bool showCoordinates_ = false;
    bool showAgentPaths_ = false;
    bool showStats_ = false;
    bool noAudio_ = false;
    bool fullscreen_ = false;
    std::string logMask_ = "ALL";
    std::string confFolder_;
    std::string dataFolder_;
    bool settingsDialog_ = false;
    std::string windowScaleText_;
    int windowScale_ = 0;
    int windowWidth_ = 0;
    int windowHeight_ = 0;
    double mapZoom_ = 0.0;
};

} // namespace cx_eng
