#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/missions/mission.h"
#include "kernel/peds/ped_instance.h"
#include "support/ascii_map.h"
#include "support/scene.h"

namespace walk_search_budget_test {
namespace {

using cx_knl::PedInstance;
using cx_knl::TilePoint;
using cx_test::AsciiMap;
using cx_test::Scene;

constexpr int kSide = 81;

// A floor of kSide x kSide whose walls on level 1 make one winding corridor:
// every odd row is a wall with a gap at alternate ends, so that a search from
// the top row to the bottom one goes through nearly every cell.
AsciiMap windingCorridor() {
    std::vector<std::string> walls(kSide, std::string(kSide, '.'));
    for (int y = 1; y < kSide; y += 2) {
        std::string &row = walls[static_cast<size_t>(y)];
        row.assign(kSide, 'X');
        row[(y / 2) % 2 == 0 ? kSide - 1 : 0] = '.';
    }
    const std::vector<std::string> floor(kSide, std::string(kSide, '#'));
    const std::vector<std::string> air(kSide, std::string(kSide, '.'));
    return AsciiMap(AsciiMap::Levels{floor, walls, air});
}

// A crowd ordered at once down the whole corridor: the tick's search budget
// lets some start at once; the others stand still and start on later ticks.
TEST(WalkSearchBudget, OrdersBeyondTheTickBudgetWaitForALaterTick) {
    Scene scene(windingCorridor());
    std::vector<PedInstance *> crowd;
    for (int i = 0; i < 30; ++i) {
        crowd.push_back(
            scene.addPed(PedInstance::kPedTypeCivilian, TilePoint(i % 10, 0, 1, 128, 128)));
    }
    ASSERT_TRUE(scene.buildNavigation());
    const TilePoint dest(kSide / 2, kSide - 1, 1, 128, 128);
    for (PedInstance *ped : crowd) {
        ped->addActionWalk(dest, false);
    }

    scene.tick(30);
    int started = 0;
    for (PedInstance *ped : crowd) {
        if (!ped->path().empty()) {
            ++started;
            continue;
        }
        // Still thinking: where it stood, with its order waiting.
        EXPECT_EQ(ped->speed(), 0);
        EXPECT_EQ(ped->tileY(), 0);
        ASSERT_NE(ped->currentAction(), nullptr);
        EXPECT_FALSE(ped->currentAction()->isFinished());
    }
    EXPECT_GT(started, 0);
    EXPECT_LT(started, 30);

    for (int tick = 0; tick < 10; ++tick) {
        scene.tick(30);
    }
    for (PedInstance *ped : crowd) {
        EXPECT_FALSE(ped->path().empty()) << "ped " << ped->id() << " never started";
    }
}

} // namespace
} // namespace walk_search_budget_test
