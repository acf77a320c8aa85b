#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <optional>

#include "game/campaign/game_controller.h"
#include "game/campaign/game_session.h"
#include "kernel/missions/mission.h"
#include "support/asset_writers.h"
#include "support/fake_system.h"
#include "support/synthetic_dataset.h"
#include "support/temp_dir.h"

namespace cx_test {

// How many countries each rival holds.
std::array<int, GameSession::kNumRivals> countriesPerRival();

// The campaign controller over the synthetic data set (missions 1 and 20 on
// the town map) and the engine's own data folder, initialised as the game
// initialises it: tiles loaded, a new campaign. Saves go to a folder of its
// own. The countries and the rivals' colours are put back afterwards.
class SyntheticCampaign {
  public:
    enum class DataSet {
        kOriginal, // the shared synthetic data set, read only
        kExpansion // a copy of it marked as holding the Caldrith expansion
    };

    enum class Platform {
        kFakeSystem, // the platform double the screens need
        kNone        // none: tiles and palettes get no texture, which saves
                     // most of a mission's loading time (fuzzing)
    };

    explicit SyntheticCampaign(DataSet dataSet = DataSet::kOriginal,
                               Platform platform = Platform::kFakeSystem);
    ~SyntheticCampaign();
    SyntheticCampaign(const SyntheticCampaign &) = delete;
    SyntheticCampaign &operator=(const SyntheticCampaign &) = delete;

    // Whether initialize() succeeded.
    bool initialised() const { return initialised_; }

    GameController &controller() { return *controller_; }
    GameSession &session() { return controller_->gameSession(); }
    const std::filesystem::path &dataSet() const { return dataSetPath_; }
    const std::filesystem::path &saveFolder() const { return saves_.path(); }

    // Selects the country and loads its mission; null when none was made.
    cx_knl::Mission *loadCountry(int blockIndex);
    cx_knl::Mission *mission() { return controller_->missions().mission(); }

    // Ends the running mission after `playedMs` of play with `dead` squad
    // members (from slot 0 up) killed, then applies it as the debriefing does.
    void endMission(cx_knl::Mission::Status status, uint32_t playedMs, size_t dead = 0);

    // The number of agents on the roster.
    size_t rosterSize();

    // The platform double the controller runs on (Platform::kFakeSystem).
    FakeSystem &system() { return *system_; }

  private:
    std::array<Block, GameSession::NB_MISSION> savedBlocks_;
    std::array<int, GameSession::kNumRivals> savedColours_;
    std::optional<FakeSystem> system_;
    std::unique_ptr<TempDir> ownDataSet_;
    std::filesystem::path dataSetPath_;
    TempDir saves_{"campaign-saves"};
    ScopedDataSetFolder dataSetFolder_;
    ScopedEngineDataFolder engineData_;
    std::unique_ptr<GameController> controller_;
    bool initialised_ = false;
};

} // namespace cx_test
