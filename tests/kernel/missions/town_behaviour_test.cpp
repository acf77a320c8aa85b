// The town's peds reacting to an agent's gun: civilians flee and calm down,
// police warn, pursue, shoot and give up.
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/tile_manager.h"
#include "kernel/missions/mission.h"
#include "kernel/missions/mission_manager.h"
#include "kernel/peds/city_behaviours.h"
#include "kernel/peds/ped_instance.h"
#include "kernel/peds/police_behaviour.h"
#include "kernel/peds/wait_actions.h"
#include "kernel/world/weapon.h"
#include "kernel/world/weapon_instance.h"
#include "support/armed_peds.h"
#include "support/combat_watch.h"
#include "support/synthetic_animations.h"
#include "support/synthetic_town.h"
#include "support/weapon_table.h"
#include "utils/event_manager.h"

namespace {

using cx_knl::PanicComponent;
using cx_knl::PedInstance;
using cx_knl::PoliceBehaviourComponent;
using cx_knl::TilePoint;
using cx_test::Invulnerable;
using cx_test::WarningRecorder;

// Milliseconds per simulated step; tick() advances the mission in steps of this size.
constexpr unsigned int kTick = 50;
constexpr uint16_t kAgentBase = 1;
// Animation bases handed to setAnimations: kAgentBase for our agents, kTownBase for every other
// ped.
constexpr uint16_t kTownBase = 1537;

class TownBehaviour : public testing::Test {
  protected:
    void SetUp() override {
        std::string failure;
        ASSERT_TRUE(cx_test::loadSyntheticTown(tiles_, map_, manager_, &failure)) << failure;
        mission_ = manager_->mission();
        // ArmedPeds is built on the loaded mission, so it is created after the load and reset
        // before the manager in TearDown.
        armedPeds_ = std::make_unique<cx_test::ArmedPeds>(*mission_);
    }
    void TearDown() override {
        // Weapon and queued actions are destroyed on each ped while the mission and map still
        // exist, before armedPeds_ and the manager go.
        for (PedInstance *ped : mission_->peds()) {
            ped->destroyUseWeaponAction();
            ped->destroyAllActions(true);
        }
        armedPeds_.reset();
        manager_.reset();
    }

    PedInstance *addPed(PedInstance::PedType type, const TilePoint &pos, bool ourAgent = false) {
        auto ped = std::make_unique<PedInstance>(static_cast<uint16_t>(mission_->numPeds()),
                                                 map_.get(), type, ourAgent, 256);
        ped->setPosition(pos);
        ped->setSize(32, 32, 256);
        // The ped's type doubles as its group sub id, so all police share one group and all
        // civilians another.
        ped->setGroupSubId(type);
        ped->setHealth(PedInstance::kAgentMaxHealth);
        ped->setStartHealth(PedInstance::kAgentMaxHealth);
        ped->setAnimations(ourAgent ? kAgentBase : kTownBase);
        mission_->peds().push_back(ped.get());
        return ped.release(); // the mission owns its peds
    }

    // Walkable cells of level 1 within `radius` tiles of (x, y), nearest rows
    // first.
    std::vector<TilePoint> walkableNear(int x, int y, int radius) const {
        std::vector<TilePoint> cells;
        for (int d = 1; d <= radius; ++d) {
            for (int dy = -d; dy <= d; ++dy) {
                for (int dx = -d; dx <= d; ++dx) {
                    // Keeps only cells on the ring at Chebyshev distance d. For radius 1 that is
                    // the 8 neighbours, never (x, y) itself, so nearer rings always come first in
                    // the result.
                    if (std::max(std::abs(dx), std::abs(dy)) == d &&
                        mission_->isTileWalkable(x + dx, y + dy, 1)) {
                        cells.emplace_back(x + dx, y + dy, 1, 128, 128);
                    }
                }
            }
        }
        return cells;
    }

    // A loaded pistol in the ped's inventory; the mission manager deletes
    // the items still held when the mission goes.
    cx_knl::WeaponInstance *give(PedInstance *ped) {
        // Every gun shares pistol_, which is declared before manager_ and so is destroyed after
        // it.
        auto *gun = new cx_knl::WeaponInstance(pistol_.get(), 900, map_.get());
        gun->setOwner(ped);
        ped->addWeapon(gun);
        return gun;
    }

    void tick(unsigned int ms) {
        // Runs ms / kTick steps, rounded up; tick(1000) is 20 calls of 50 ms.
        for (unsigned int t = 0; t < ms; t += kTick) {
            mission_->handleTick(kTick, kTick);
        }
    }

    // Declared first, so it is built before any ped is added and destroyed after all other
    // members.
    cx_test::SyntheticAnimations animations_;
    std::unique_ptr<cx_knl::Weapon> pistol_ =
        cx_test::buildWeapon(cx_knl::Weapon::kWeaponTypePistol);
    std::unique_ptr<cx_eng::TileManager> tiles_;
    std::unique_ptr<cx_knl::Map> map_;
    std::unique_ptr<cx_knl::MissionManager> manager_;
    std::unique_ptr<cx_test::ArmedPeds> armedPeds_;
    cx_knl::Mission *mission_ = nullptr;
};

TEST_F(TownBehaviour, ARaisedGunScattersCiviliansAndBringsThePoliceUntilItIsLowered) {
    Invulnerable invulnerable;
    PedInstance *agent = addPed(PedInstance::kPedTypeAgent, {11, 12, 1, 128, 128}, true);
    // Built with only the agent so walkableNear can query walkability; it is rebuilt once the
    // other peds have joined.
    ASSERT_TRUE(mission_->buildNavigationGraph());
    const std::vector<TilePoint> near = walkableNear(11, 12, 4);
    // Three civilians and one officer take the first four cells, the nearest to the agent.
    ASSERT_GE(near.size(), 5u);

    std::vector<PanicComponent *> panics;
    std::vector<PedInstance *> civilians;
    for (size_t i = 0; i < 3; ++i) {
        PedInstance *civilian = addPed(PedInstance::kPedTypeCivilian, near[i]);
        auto panic = std::make_unique<PanicComponent>();
        panics.push_back(panic.get());
        civilian->behaviour().addComponent(std::move(panic));
        civilians.push_back(civilian);
    }
    PedInstance *officer = addPed(PedInstance::kPedTypePolice, near[3]);
    auto component = std::make_unique<PoliceBehaviourComponent>();
    PoliceBehaviourComponent *police = component.get();
    officer->behaviour().addComponent(std::move(component));
    ASSERT_TRUE(mission_->buildNavigationGraph());

    cx_knl::WeaponInstance *agentGun = give(agent);
    cx_knl::WeaponInstance *officerGun = give(officer);
    // The full load is recorded so that firing later shows up as a drop in ammo.
    const int full = officerGun->ammoRemaining();

    // Created before the gun is raised so that the officer's warning is counted.
    WarningRecorder warnings;
    // Raising the gun is the only provocation; the agent never fires.
    agent->selectWeapon(agentGun);
    tick(1000);
    for (size_t i = 0; i < panics.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(panics[i]->isEnabled());
        EXPECT_EQ(panics[i]->state(), 1);
        EXPECT_GT(civilians[i]->distanceToPosition(agent->worldPosition()),
                  0.0); // still on the map
    }
    EXPECT_EQ(police->state(), PoliceBehaviourComponent::kStateEngaged);
    EXPECT_EQ(police->target(), agent);

    // Measured once the officer has engaged, so the check below expects him to close in or hold
    // his distance, never back away.
    const double start = officer->distanceToPosition(agent->worldPosition());
    tick(6000);
    // A single warning across six seconds of pursuit, followed by shots that use up ammo.
    EXPECT_EQ(warnings.count(), 1);
    EXPECT_LT(officerGun->ammoRemaining(), full);
    EXPECT_LE(officer->distanceToPosition(agent->worldPosition()), start);

    // Lowering the gun must undo the reaction: within three seconds the panic components disable
    // and the officer drops the agent as target.
    agent->deselectWeapon();
    tick(3000);
    for (size_t i = 0; i < panics.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_FALSE(panics[i]->isEnabled());
        EXPECT_EQ(panics[i]->state(), 0);
    }
    EXPECT_NE(police->state(), PoliceBehaviourComponent::kStateEngaged);
    EXPECT_EQ(police->target(), nullptr);
}

} // namespace
