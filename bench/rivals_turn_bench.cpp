#include <benchmark/benchmark.h>

#include <array>
#include <cstdlib>

#include "game/campaign/game_controller.h"
#include "game/campaign/game_session.h"
#include "support/campaign_fixture.h"

namespace {

// The rivals' turn after a won mission. Argument 0: a new campaign, every
// country but the first held by one of the seven rivals. Argument 1: a late
// campaign, the player holding all but six countries, which three rivals
// share, so most draws land on a country that has already moved. Each turn
// starts from the same map; putting the countries back is part of the time.
void RivalsTurn(benchmark::State &state) {
    cx_test::SyntheticCampaign campaign;
    if (!campaign.initialised()) {
        state.SkipWithError("the campaign did not start");
        return;
    }
    if (state.range(0) == 1) {
        for (Block &block : g_Blocks) {
            block.status = Block::kStatusOwned;
            block.owner = 0;
        }
        constexpr std::array<int, 6> kLeft = {3, 11, 19, 27, 35, 43};
        for (size_t i = 0; i < kLeft.size(); ++i) {
            g_Blocks[static_cast<size_t>(kLeft[i])].status = Block::kStatusAvailable;
            g_Blocks[static_cast<size_t>(kLeft[i])].owner = static_cast<uint8_t>(i % 3);
        }
    }
    const auto start = g_Blocks;
    GameController &controller = campaign.controller();
    std::srand(1);
    for (auto _ : state) {
        g_Blocks = start;
        controller.simulate_enemy_moves();
        benchmark::DoNotOptimize(g_Blocks.data());
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(state.range(0) == 1 ? "late campaign" : "new campaign");
}
BENCHMARK(RivalsTurn)->Arg(0)->Arg(1);

} // namespace
