/*
 * Holds the game's own option values. Each field keeps its default, kNoMission or an empty string,
 * when its option is not given.
 */
#pragma once

#include <string>

#include "engine/cli_param.h"

// The game's own command-line options, after the engine's.
class GameCliParam : public cx_eng::CliParam {
  public:
    // The mission check accepts only numbers above zero, so a parsed value can never equal this
    // default.
    static constexpr int kNoMission = -1;

    ~GameCliParam() override = default;
    void addOptions(CLI::App &app) override;

    int mission() const { return mission_; }
    const std::string &cheatCodes() const { return cheatCodes_; }
    const std::string &loadoutFile() const { return loadoutFile_; }
    const std::string &missionFolder() const { return missionFolder_; }

  private:
    int mission_ = kNoMission;
    std::string cheatCodes_;
    std::string loadoutFile_;
    std::string missionFolder_;
};
