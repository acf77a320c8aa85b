/*
 * Sets up the campaign controller over a chosen data set and sends its saves to a temporary
 * folder. The global country blocks and rival colours are copied at construction and written back
 * at destruction. Members initialise in declaration order, so the data set path exists before the
 * scoped folders that point at it, and the controller is made last, in the constructor body. Tests
 * then load a country, end its mission and count the roster, all through the controller.
 */
#include "support/campaign_fixture.h"

#include "kernel/peds/ped_instance.h"
#include "kernel/world/squad.h"
#include "utils/file.h"

namespace cx_test {

namespace {

std::filesystem::path chosenDataSet(SyntheticCampaign::DataSet kind,
                                    std::unique_ptr<TempDir> &own) {
    // The original set is shared and never written here; only the expansion gets a private copy
    // with the marker, owned through `own`.
    if (kind == SyntheticCampaign::DataSet::kOriginal) {
        return sharedSyntheticDataSet();
    }
    own = std::make_unique<TempDir>("campaign-dataset");
    writeSyntheticDataSet(own->path());
    writeCaldrithMarker(own->path());
    return own->path();
}

} // namespace

std::array<int, GameSession::kNumRivals> countriesPerRival() {
    std::array<int, GameSession::kNumRivals> count{};
    for (const Block &block : g_Blocks) {
        // at() throws for an owner outside the rival range rather than writing past the array.
        ++count.at(block.owner);
    }
    return count;
}

SyntheticCampaign::SyntheticCampaign(DataSet dataSet, Platform platform)
    : savedBlocks_(g_Blocks), savedColours_(g_kallorine_color_id),
      dataSetPath_(chosenDataSet(dataSet, ownDataSet_)), dataSetFolder_(dataSetPath_),
      engineData_(repoDataFolder()) {
    if (platform == Platform::kFakeSystem) {
        // With any other platform system_ stays empty, and system() must not be called.
        system_.emplace();
    }
    // Done before the controller is created, so its saves land in saves_.
    cx_utl::File::upsertSaveDataFolder(saves_.path().string());
    controller_ = std::make_unique<GameController>();
    initialised_ = controller_->initialize();
}

SyntheticCampaign::~SyntheticCampaign() {
    controller_->destroy();
    controller_.reset();
    // The globals are written back only after the controller has been destroyed and released.
    g_Blocks = savedBlocks_;
    g_kallorine_color_id = savedColours_;
}

cx_knl::Mission *SyntheticCampaign::loadCountry(int blockIndex) {
    session().setSelectedBlockId(static_cast<uint8_t>(blockIndex));
    // Null when the load fails, not the previous mission.
    return controller_->loadSelectedMission() ? mission() : nullptr;
}

void SyntheticCampaign::endMission(cx_knl::Mission::Status status, uint32_t playedMs, size_t dead) {
    cx_knl::Mission *running = mission();
    if (running == nullptr) {
        return;
    }
    running->stats().missionTime = playedMs;
    const cx_knl::Squad *squad = running->getSquad();
    // Kills from slot 0 up, skipping empty slots, until `dead` reaches 0 or the slots run out. For
    // example, dead = 2 with slot 0 empty kills slots 1 and 2.
    for (size_t slot = 0; squad != nullptr && slot < cx_knl::Squad::kMaxSlot && dead > 0; ++slot) {
        if (cx_knl::PedInstance *ped = squad->member(slot)) {
            ped->setHealth(0);
            --dead;
        }
    }
    running->endWithStatus(status);
    controller_->handle_mission_end(running);
}

size_t SyntheticCampaign::rosterSize() {
    size_t count = 0;
    for (size_t slot = 0; slot < cx_knl::AgentManager::MAX_AGENT; ++slot) {
        count += controller_->agents().agent(slot) != nullptr ? 1 : 0;
    }
    return count;
}

} // namespace cx_test
