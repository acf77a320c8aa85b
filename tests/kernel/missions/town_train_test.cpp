/*
 * Checks that a three-car train on row 26 of the synthetic town carries its riders twenty tiles
 * east to a stop, then puts the civilians down on walkable tiles beside the track while our agent
 * stays in his wagon. The fixture only loads the town. The test adds its peds to the mission first
 * and builds the navigation graph after them. It then adds the head and two wagons and couples
 * them head first. Every tick goes through the mission's handleTick, so the train moves, carries
 * riders and unloads them through the mission's own update.
 */
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/tile_manager.h"
#include "kernel/missions/level_data.h"
#include "kernel/missions/mission.h"
#include "kernel/missions/mission_manager.h"
#include "kernel/peds/ped_instance.h"
#include "kernel/world/train.h"
#include "support/synthetic_dataset.h"
#include "support/synthetic_town.h"
#include "support/temp_dir.h"
#include "support/world_printers.h"

namespace {

using cx_knl::FloodNode;
using cx_knl::PedInstance;
using cx_knl::TilePoint;
using cx_knl::TrainBody;
using cx_knl::TrainHead;
using cx_knl::Vehicle;
using cx_knl::WorldPoint;

// The data set's town as a mission loads it, with a train on its northern
// track (row 26, between the platforms of rows 25 and 28).
class TownTrain : public testing::Test {
  protected:
    static constexpr int kTrackRow = 26;

    void SetUp() override {
        std::string failure;
        ASSERT_TRUE(cx_test::loadSyntheticTown(tiles_, map_, manager_, &failure)) << failure;
        mission_ = manager_->mission();
    }
    void TearDown() override { manager_.reset(); }

    // The new ped's id is the mission's current ped count, so each added ped takes the next index.
    // ourAgent picks both the agent type and the owner flag. The mission's list takes the raw
    // pointer before release, so the ped is never without an owner.
    PedInstance *addPed(const TilePoint &pos, bool ourAgent = false) {
        auto ped = std::make_unique<PedInstance>(
            static_cast<uint16_t>(mission_->numPeds()), map_.get(),
            ourAgent ? PedInstance::kPedTypeAgent : PedInstance::kPedTypeCivilian, ourAgent, 256);
        ped->setPosition(pos);
        ped->setHealth(PedInstance::kAgentMaxHealth);
        ped->setStartHealth(PedInstance::kAgentMaxHealth);
        mission_->peds().push_back(ped.get());
        return ped.release(); // the mission owns its peds
    }

    // The position is set while the test still owns the car. The pointer that addVehicle returns
    // is cast back to the caller's type, so head and wagons keep their own interfaces.
    template <typename T> T *addCar(std::unique_ptr<T> car, const TilePoint &pos) {
        car->setPosition(pos);
        return static_cast<T *>(mission_->addVehicle(std::move(car)));
    }

    // A tile with no flood node counts as not walkable, the same as a node whose walkable flag is
    // clear.
    bool walkable(const TilePoint &p) const {
        const FloodNode *n = mission_->floodNodeAt(p.tx, p.ty, p.tz);
        return n != nullptr && (n->flags & FloodNode::kFlagWalkable) != 0;
    }

    std::unique_ptr<cx_eng::TileManager> tiles_;
    std::unique_ptr<cx_knl::Map> map_;
    std::unique_ptr<cx_knl::MissionManager> manager_;
    cx_knl::Mission *mission_ = nullptr;
};

TEST_F(TownTrain, ATrainRunsToTheNextStopAndLetsItsPassengersOutBesideTheTrack) {
    PedInstance *rider1 = addPed(TilePoint(4, 25, 1));
    PedInstance *rider2 = addPed(TilePoint(5, 25, 1));
    PedInstance *agent = addPed(TilePoint(6, 25, 1), true);
    ASSERT_TRUE(mission_->buildNavigationGraph());

    auto *head = addCar(
        std::make_unique<TrainHead>(1, Vehicle::kVehicleTypeTrainHead, map_.get(), 40, true, 1280),
        TilePoint(6, kTrackRow, 1, 128, 128));
    auto *wagon1 = addCar(
        std::make_unique<TrainBody>(2, Vehicle::kVehicleTypeTrainBody, map_.get(), 40, true, 0),
        TilePoint(5, kTrackRow, 1, 128, 128));
    auto *wagon2 = addCar(
        std::make_unique<TrainBody>(3, Vehicle::kVehicleTypeTrainBody, map_.get(), 40, true, 0),
        TilePoint(4, kTrackRow, 1, 128, 128));
    // Coupling order follows the starting tiles: wagon1 at x 5 right behind the head at x 6, then
    // wagon2 at x 4.
    ASSERT_TRUE(head->appendTrainBody(wagon1));
    ASSERT_TRUE(head->appendTrainBody(wagon2));
    wagon1->addPassenger(rider1);
    wagon1->addPassenger(rider2);
    wagon2->addPassenger(agent);

    // Twenty tiles east, in ticks of 100 ms as the mission runs.
    const TilePoint stop(26, kTrackRow, 1, 128, 128);
    ASSERT_TRUE(head->initMovementToDestination(mission_, stop));
    int ticks = 0;
    // 200 ticks of 100 ms bound the run at twenty seconds of mission time. The loop stops as soon
    // as the head's path is empty.
    while (!head->path().empty() && ticks < 200) {
        mission_->handleTick(100, 100);
        ++ticks;
        // The rider check runs only while a path remains, because on arrival the riders are moved
        // off the train.
        if (!head->path().empty()) {
            EXPECT_EQ(rider1->position(), wagon1->position()) << "riding along";
        }
    }
    ASSERT_TRUE(head->path().empty()) << "the train reaches its stop";
    // Arrival allows up to 3 world units either side of the stop's x.
    EXPECT_LE(std::abs(WorldPoint(head->position()).x - WorldPoint(stop).x), 3);
    EXPECT_EQ(head->speed(), 0);
    // Head and wagon1 started one tile apart. The test expects that gap to read 256 in world x
    // once the train has stopped.
    EXPECT_EQ(WorldPoint(head->position()).x - WorldPoint(wagon1->position()).x, 256);

    for (PedInstance *p : {rider1, rider2}) {
        EXPECT_EQ(p->inVehicle(), nullptr);
        EXPECT_TRUE(p->isOnMap());
        EXPECT_EQ(p->boardingCooldown(), TrainBody::kBoardingDelayAfterTrain);
        const TilePoint at = p->position();
        // A rider must be off row 26 but within two tiles of the wagon's x and of the track row,
        // on a tile the flood grid marks walkable.
        EXPECT_NE(at.ty, kTrackRow) << "off the track line";
        EXPECT_LE(std::abs(at.tx - wagon1->tileX()), 2);
        EXPECT_LE(std::abs(at.ty - kTrackRow), 2);
        EXPECT_TRUE(walkable(at));
    }
    EXPECT_EQ(agent->inVehicle(), wagon2) << "our agents stay aboard";
    EXPECT_EQ(agent->position(), wagon2->position());
}

} // namespace
