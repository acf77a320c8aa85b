/*
 * Checks that the synthetic town loads into a map of the expected size with every tile type
 * mapped. It also checks that flooding the navigation grid from a single street ped marks as
 * walkable every cell the test judges standable, while solid and wall cells stay unwalkable. The
 * fixture loads tiles, map and mission manager in SetUp. Each test then adds a ped with addPed and
 * calls buildNavigationGraph before querying flood nodes through reached.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/tile_manager.h"
#include "kernel/missions/mission.h"
#include "kernel/missions/mission_manager.h"
#include "kernel/peds/ped_instance.h"
#include "support/synthetic_dataset.h"
#include "support/synthetic_town.h"
#include "support/temp_dir.h"

namespace {

using cx_knl::FloodNode;
using cx_knl::PedInstance;
using cx_knl::TilePoint;

// Surface codes the test counts as flat floors; a ped stands on top of one, one level up, but only
// when the cell above is empty.
constexpr int kFlat[] = {5, 6};
// Step surfaces are treated like flat floors: the walk level is the one above, and it needs
// headroom.
constexpr int kStepSurfaces[] = {17, 18};

bool isFlatSurface(int s) {
    return s == kFlat[0] || s == kFlat[1];
}
bool isStepSurface(int s) {
    return s == kStepSurfaces[0] || s == kStepSurfaces[1];
}
// Slopes are walked at their own level rather than the one above, and no headroom check is made
// for them.
bool isSlopeSurface(int s) {
    return s >= 1 && s <= 4;
}

// The data set's town, loaded as a mission would load it, with one
// pedestrian on a street and the navigation grid flooded from him.
class SyntheticTown : public testing::Test {
  protected:
    void SetUp() override {
        std::string failure;
        // A fatal failure here stops SetUp and gtest skips the test body, so no test runs with a
        // null mission_.
        ASSERT_TRUE(cx_test::loadSyntheticTown(tiles_, map_, manager_, &failure)) << failure;
        mission_ = manager_->mission();
    }
    // The manager is ended explicitly while map_ and tiles_ are still alive.
    void TearDown() override { manager_.reset(); }

    void addPed(const TilePoint &pos) {
        // The ped's id is the current ped count, so successive peds get ids 0, 1, 2 in the order
        // they are added.
        auto ped =
            std::make_unique<PedInstance>(static_cast<uint16_t>(mission_->numPeds()), map_.get(),
                                          PedInstance::kPedTypeCivilian, false, 256);
        ped->setPosition(pos);
        ped->setHealth(PedInstance::kAgentMaxHealth);
        ped->setStartHealth(PedInstance::kAgentMaxHealth);
        // Pushing before release keeps the unique_ptr as owner if push_back throws.
        mission_->peds().push_back(ped.get());
        ped.release(); // the mission owns its peds
    }
    bool reached(int x, int y, int z) const {
        const FloodNode *n = mission_->floodNodeAt(x, y, z);
        // A null node means the flood never touched the cell; a node without the walkable flag
        // means it was visited but cannot be stood on.
        return n != nullptr && (n->flags & FloodNode::kFlagWalkable) != 0;
    }

    std::unique_ptr<cx_eng::TileManager> tiles_;
    std::unique_ptr<cx_knl::Map> map_;
    std::unique_ptr<cx_knl::MissionManager> manager_;
    cx_knl::Mission *mission_ = nullptr;
};

TEST_F(SyntheticTown, LoadsWithTheFileLevelsAndAnEmptyTop) {
    EXPECT_EQ(map_->maxX(), cx_test::kSyntheticTownWidth);
    EXPECT_EQ(map_->maxY(), cx_test::kSyntheticTownHeight);
    // The map has one level more than the file holds: the empty top level named in the test.
    EXPECT_EQ(map_->maxZ(), cx_test::kSyntheticTownLevels + 1);
    // Every type the type table can hold reaches the tiles.
    for (int t = 1; t <= cx_test::kSyntheticLastTileType; ++t) {
        // Tile index kSyntheticFirstTypeTile + t must report type t; for example t = 3 reads the
        // tile three past the first type tile.
        EXPECT_EQ(tiles_->getTile(static_cast<unsigned char>(cx_test::kSyntheticFirstTypeTile + t))
                      ->type(),
                  t);
    }
}

TEST_F(SyntheticTown, EveryStreetAndFloorIsReachableFromOneStreet) {
    // This street cell is the only seed, so every standable cell checked below must connect to it.
    addPed(TilePoint(2, 2, 1));
    ASSERT_TRUE(mission_->buildNavigationGraph());
    int cells = 0;
    // Indexed by walk level, which runs up to kSyntheticTownLevels, hence one extra slot.
    int levelsReached[cx_test::kSyntheticTownLevels + 1] = {};
    // Stops one below maxZ because each cell also reads z + 1. With maxZ = levels + 1, z runs 0 to
    // levels - 1 and z + 1 stays on the map.
    for (int z = 0; z < map_->maxZ() - 1; ++z) {
        for (int y = 0; y < map_->maxY(); ++y) {
            for (int x = 0; x < map_->maxX(); ++x) {
                const int surface = map_->getSurfaceTypeForTile(x, y, z);
                const bool openAbove = map_->getSurfaceTypeForTile(x, y, z + 1) == 0;
                int walkZ = -1;
                // Example: a flat surface at z = 1 with an empty cell at z = 2 gives walkZ = 2, a
                // terrace floor; the same surface under a roof is skipped.
                if ((isFlatSurface(surface) || isStepSurface(surface)) && openAbove) {
                    walkZ = z + 1;
                } else if (isSlopeSurface(surface)) {
                    walkZ = z;
                }
                if (walkZ < 0) {
                    continue;
                }
                ++cells;
                ++levelsReached[walkZ];
                EXPECT_TRUE(reached(x, y, walkZ))
                    << "cell " << x << "," << y << "," << walkZ << " of surface " << surface;
            }
        }
    }
    // The town's floors lie on three levels: the streets, the terrace and
    // the upper storey.
    EXPECT_GT(levelsReached[1], 0);
    EXPECT_GT(levelsReached[2], 0);
    EXPECT_GT(levelsReached[3], 0);
    // More than half the footprint must count as standable (summed over levels), so a town that
    // loaded nearly empty cannot pass the loop above vacuously.
    EXPECT_GT(cells, cx_test::kSyntheticTownWidth * cx_test::kSyntheticTownHeight / 2);
}

TEST_F(SyntheticTown, SolidAndWallCellsStayUnwalkable) {
    addPed(TilePoint(2, 2, 1));
    ASSERT_TRUE(mission_->buildNavigationGraph());
    struct Case {
        const char *name;
        TilePoint cell;
    };
    const Case cases[] = {
        {"inside the building's base", {20, 16, 0}},
        {"on the terrace's wall", {17, 12, 1}},
        {"under the upper storey", {24, 16, 1}},
    };
    for (const Case &c : cases) {
        // Tags any failure with the case's name, since all three cases share one assertion.
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(reached(c.cell.tx, c.cell.ty, c.cell.tz));
    }
}

} // namespace
