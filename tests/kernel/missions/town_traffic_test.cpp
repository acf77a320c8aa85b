#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/tile_manager.h"
#include "kernel/missions/level_data.h"
#include "kernel/missions/mission.h"
#include "kernel/missions/mission_manager.h"
#include "kernel/peds/ped_instance.h"
#include "kernel/world/vehicle.h"
#include "support/synthetic_dataset.h"
#include "support/synthetic_town.h"
#include "support/temp_dir.h"
#include "support/world_printers.h"

namespace {

using cx_knl::GenericCar;
using cx_knl::PedInstance;
using cx_knl::TilePoint;
using cx_knl::Vehicle;

using Tiles = std::vector<std::pair<int, int>>;

// The data set's town with a car on the eastbound lane of its northern
// street, at the north-west corner of the block it will drive round.
class TownTraffic : public testing::Test {
  protected:
    static constexpr unsigned int kTick = 60;

    void SetUp() override {
        std::string failure;
        ASSERT_TRUE(cx_test::loadSyntheticTown(tiles_, map_, manager_, &failure)) << failure;
        mission_ = manager_->mission();
        walker_ = addPed(TilePoint(11, 12, 1, 128, 128));
        ASSERT_TRUE(mission_->buildNavigationGraph());
        car_ = static_cast<GenericCar *>(mission_->spawnVehicle(
            Vehicle::kVehicleTypeRegularCar, TilePoint(10, 9, 1, 128, 128), 0, 0));
        ASSERT_NE(car_, nullptr);
    }
    void TearDown() override { manager_.reset(); }

    PedInstance *addPed(const TilePoint &pos) {
        auto ped =
            std::make_unique<PedInstance>(static_cast<uint16_t>(mission_->numPeds()), map_.get(),
                                          PedInstance::kPedTypeCivilian, false, 256);
        ped->setPosition(pos);
        ped->setHealth(PedInstance::kAgentMaxHealth);
        ped->setStartHealth(PedInstance::kAgentMaxHealth);
        mission_->peds().push_back(ped.get());
        return ped.release(); // the mission owns its peds
    }

    // Ticks until the car stands, at most `limit` ticks, appending the tiles
    // it enters to `tiles`.
    void driveUntilStanding(int limit, Tiles &tiles) {
        for (int i = 0; i < limit; ++i) {
            mission_->handleTick(kTick, kTick);
            const std::pair<int, int> t(car_->tileX(), car_->tileY());
            if (tiles.empty() || tiles.back() != t) {
                tiles.push_back(t);
            }
            if (car_->speed() == 0 && car_->rampSpeed() == 0) {
                return;
            }
        }
    }

    void driveTo(const TilePoint &to, Tiles &tiles) {
        ASSERT_TRUE(car_->initMovementToDestination(mission_, to));
        driveUntilStanding(1000, tiles);
        ASSERT_TRUE(car_->path().empty());
        ASSERT_EQ(car_->tileX(), to.tx);
        ASSERT_EQ(car_->tileY(), to.ty);
    }

    bool drivable(int x, int y) const { return map_->isTileWalkableByCar(x, y, 0); }

    std::unique_ptr<cx_eng::TileManager> tiles_;
    std::unique_ptr<cx_knl::Map> map_;
    std::unique_ptr<cx_knl::MissionManager> manager_;
    cx_knl::Mission *mission_ = nullptr;
    PedInstance *walker_ = nullptr;
    GenericCar *car_ = nullptr;
};

// One lap, keeping right: east along the north street, south down the east
// one, west along the south one and north up the west one, back to the start.
const TilePoint kLap[] = {
    {12, 15, 1},
    {10, 22, 1},
    {9, 15, 1},
    {10, 9, 1},
};

TEST_F(TownTraffic, TheStreetsAreRoadsACarCanEnterOnlyAlongItsLane) {
    struct Case {
        const char *name;
        TilePoint tile;
        uint8_t exits;
    };
    const Case cases[] = {
        {"eastbound lane",
         {10, 9, 0},
         cx_knl::Map::kConnexionMaskExitEast | cx_knl::Map::kConnexionMaskExitNorth},
        {"westbound lane",
         {10, 8, 0},
         cx_knl::Map::kConnexionMaskExitWest | cx_knl::Map::kConnexionMaskExitSouth},
        {"southbound lane",
         {12, 15, 0},
         cx_knl::Map::kConnexionMaskExitSouth | cx_knl::Map::kConnexionMaskExitEast},
        {"northbound lane",
         {9, 15, 0},
         cx_knl::Map::kConnexionMaskExitNorth | cx_knl::Map::kConnexionMaskExitWest},
        {"two-way piece between lanes",
         {3, 8, 0},
         cx_knl::Map::kConnexionMaskExitEast | cx_knl::Map::kConnexionMaskExitWest},
        // Not up the southbound lane that runs into it.
        {"junction",
         {12, 22, 0},
         cx_knl::Map::kConnexionMaskExitSouth | cx_knl::Map::kConnexionMaskExitEast |
             cx_knl::Map::kConnexionMaskExitWest},
        {"pavement inside the block", {10, 15, 0}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(drivable(c.tile.tx, c.tile.ty), c.exits != 0);
        EXPECT_EQ(map_->getPossibleConnexionsForRoadTile(c.tile), c.exits);
    }
}

TEST_F(TownTraffic, ACarDrivesRoundTheBlockOnItsOwnLanes) {
    Tiles tiles;
    for (const TilePoint &corner : kLap) {
        driveTo(corner, tiles);
    }
    // Every tile of the lap is one of the block's four lanes or a corner
    // junction, and the car has passed along all four sides.
    bool north = false, east = false, south = false, west = false;
    for (const auto &[x, y] : tiles) {
        SCOPED_TRACE(testing::Message() << "tile " << x << "," << y);
        EXPECT_TRUE(drivable(x, y));
        const bool onRing = (y == 9 && x >= 9 && x <= 12) || (x == 12 && y >= 9 && y <= 22) ||
                            (y == 22 && x >= 9 && x <= 12) || (x == 9 && y >= 9 && y <= 22);
        EXPECT_TRUE(onRing);
        north = north || (y == 9 && x == 11);
        east = east || (x == 12 && y == 18);
        south = south || (y == 22 && x == 10);
        west = west || (x == 9 && y == 12);
    }
    EXPECT_TRUE(north && east && south && west);
    EXPECT_EQ(tiles.back(), std::make_pair(10, 9));
    EXPECT_EQ(walker_->health(), PedInstance::kAgentMaxHealth);
}

TEST_F(TownTraffic, ACarRoundTheBlockWaitsForAPedInItsLaneAndGoesOnWhenHeLeaves) {
    Tiles tiles;
    driveTo(kLap[0], tiles);
    // The walker steps into the southbound lane ahead of the car.
    walker_->setPosition(TilePoint(12, 19, 1, 128, 128));
    ASSERT_TRUE(car_->initMovementToDestination(mission_, kLap[1]));
    driveUntilStanding(1000, tiles);
    EXPECT_EQ(car_->pathBlocker().blocker, walker_);
    EXPECT_FALSE(car_->path().empty());
    EXPECT_EQ(car_->tileX(), 12);
    EXPECT_LT(car_->tileY(), 19);
    EXPECT_GT(car_->distanceToPosition(walker_->position()), 64) << "not run over";
    EXPECT_EQ(walker_->health(), PedInstance::kAgentMaxHealth);

    for (int i = 0; i < 20; ++i) {
        mission_->handleTick(kTick, kTick);
    }
    EXPECT_EQ(car_->speed(), 0) << "waiting while he stands there";

    // Back inside the block: the car drives on and finishes its lap.
    walker_->setPosition(TilePoint(11, 12, 1, 128, 128));
    mission_->handleTick(kTick, kTick);
    EXPECT_GT(car_->speed(), 0);
    driveUntilStanding(1000, tiles);
    ASSERT_TRUE(car_->path().empty());
    EXPECT_EQ(car_->tileX(), kLap[1].tx);
    EXPECT_EQ(car_->tileY(), kLap[1].ty);
    driveTo(kLap[2], tiles);
    driveTo(kLap[3], tiles);
    EXPECT_EQ(walker_->health(), PedInstance::kAgentMaxHealth);
}

} // namespace
