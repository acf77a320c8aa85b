#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "game/campaign/game_controller.h"
#include "support/campaign_fixture.h"
#include "support/save_writer.h"
#include "support/temp_dir.h"
#include "utils/file.h"
#include "utils/portable_file.h"

namespace {

using Clock = std::chrono::steady_clock;

// Progress points of every research project: a campaign years into its
// research.
constexpr size_t kHistoryPoints = 600;
constexpr int kSlot = 1;

// The synthetic campaign holding a late game: 18 agents with 8 weapons and
// 6 mods each, every catalogue entry available, long research histories.
class LateCampaign {
  public:
    LateCampaign() {
        cx_test::SaveWriter(cx_test::fullCampaignRecord(kHistoryPoints)).writeSlot(kSlot);
        ready_ = campaign_.initialised() && controller().loadGameFromFile(kSlot);
    }

    bool ready() const { return ready_; }
    GameController &controller() { return campaign_.controller(); }
    std::filesystem::path slotPath() const {
        std::string path;
        cx_utl::File::getFullPathForSaveSlot(kSlot, path);
        return path;
    }
    std::filesystem::path rawPath() const { return campaign_.saveFolder() / "raw.bin"; }

  private:
    cx_test::SyntheticCampaign campaign_;
    bool ready_ = false;
};

// The same bytes in one call each way, the floor a saved game is held to.
double rawWriteSeconds(const std::filesystem::path &path, const std::vector<uint8_t> &bytes) {
    constexpr int kRounds = 50;
    const auto start = Clock::now();
    for (int i = 0; i < kRounds; ++i) {
        cx_utl::PortableFile file;
        file.open_to_overwrite(path.c_str());
        file.write(reinterpret_cast<const char *>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        file.close();
    }
    return std::chrono::duration<double>(Clock::now() - start).count() / kRounds;
}

double rawReadSeconds(const std::filesystem::path &path, size_t size) {
    constexpr int kRounds = 50;
    std::vector<char> buffer(size);
    const auto start = Clock::now();
    for (int i = 0; i < kRounds; ++i) {
        cx_utl::PortableFile file;
        file.open_to_read(path.c_str());
        file.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        benchmark::DoNotOptimize(buffer.data());
    }
    return std::chrono::duration<double>(Clock::now() - start).count() / kRounds;
}

void report(benchmark::State &state, Clock::duration spent, double rawSeconds, size_t bytes,
            const char *rateName) {
    const double seconds =
        std::chrono::duration<double>(spent).count() / static_cast<double>(state.iterations());
    state.counters[rateName] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["bytes"] = static_cast<double>(bytes);
    state.counters["vs_one_call"] = rawSeconds > 0 ? seconds / rawSeconds : 0;
}

// Saving the late campaign to its slot: every section written field by
// field into the file beside the slot, then renamed over it.
void CampaignSave(benchmark::State &state) {
    LateCampaign campaign;
    if (!campaign.ready()) {
        state.SkipWithError("the late campaign did not load");
        return;
    }
    GameController &controller = campaign.controller();
    Clock::duration spent{};
    for (auto _ : state) {
        const auto start = Clock::now();
        if (!controller.saveGameToFile(kSlot, "Benchmark")) {
            state.SkipWithError("the save failed");
            return;
        }
        spent += Clock::now() - start;
    }
    const std::vector<uint8_t> bytes = cx_test::readFile(campaign.slotPath());
    report(state, spent, rawWriteSeconds(campaign.rawPath(), bytes), bytes.size(), "saves/s");
}
BENCHMARK(CampaignSave)->Unit(benchmark::kMicrosecond);

// Loading it back: a new campaign first, then every section read.
void CampaignLoad(benchmark::State &state) {
    LateCampaign campaign;
    if (!campaign.ready() || !campaign.controller().saveGameToFile(kSlot, "Benchmark")) {
        state.SkipWithError("the late campaign did not load");
        return;
    }
    GameController &controller = campaign.controller();
    Clock::duration spent{};
    for (auto _ : state) {
        const auto start = Clock::now();
        if (!controller.loadGameFromFile(kSlot)) {
            state.SkipWithError("the load failed");
            return;
        }
        spent += Clock::now() - start;
    }
    const size_t size = std::filesystem::file_size(campaign.slotPath());
    report(state, spent, rawReadSeconds(campaign.slotPath(), size), size, "loads/s");
    // The new campaign a load starts from, timed apart: the catalogues and
    // research tables read afresh.
    constexpr int kResets = 5;
    const auto start = Clock::now();
    for (int i = 0; i < kResets; ++i) {
        controller.reset();
    }
    const double resetSeconds =
        std::chrono::duration<double>(Clock::now() - start).count() / kResets;
    const double loadSeconds =
        std::chrono::duration<double>(spent).count() / static_cast<double>(state.iterations());
    state.counters["reset_share"] = loadSeconds > 0 ? resetSeconds / loadSeconds : 0;
}
BENCHMARK(CampaignLoad)->Unit(benchmark::kMicrosecond);

} // namespace
