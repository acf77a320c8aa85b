// The first country's mission played at the kernel's level, as a new player
// would: buy a pistol in the briefing's country, walk one agent towards the
// target and shoot it until the mission is won.

#include <cmath>
#include <cstdlib>
#include <memory>

#include <gtest/gtest.h>

#include "kernel/missions/agent.h"
#include "kernel/missions/mission.h"
#include "kernel/missions/mission_briefing.h"
#include "kernel/missions/objective_desc.h"
#include "kernel/missions/objectives.h"
#include "kernel/peds/ped_instance.h"
#include "kernel/world/squad.h"
#include "kernel/world/weapon.h"
#include "kernel/world/weapon_instance.h"
#include "support/campaign_fixture.h"

namespace first_mission_test {

namespace {

using cx_knl::Mission;
using cx_knl::PedInstance;
using cx_knl::TilePoint;
using cx_knl::Weapon;

constexpr int kFirstCountry = 9; // mission 1
constexpr unsigned int kFrameMs = 34;

// One frame of the running mission, in the gameplay screen's order.
void frame(Mission &mission) {
    mission.stats().missionTime += kFrameMs;
    mission.checkObjectives();
    mission.handleTick(kFrameMs, kFrameMs);
}

double tilesBetween(const PedInstance &a, const cx_knl::MapObject &b) {
    const double dx = a.tileX() - b.tileX();
    const double dy = a.tileY() - b.tileY();
    return std::sqrt(dx * dx + dy * dy);
}

TEST(FirstMissionTest, BriefingSellsInformationAndEnhancementAndAPistolIsOnSale) {
    cx_test::SyntheticCampaign campaign;
    ASSERT_TRUE(campaign.initialised());
    std::unique_ptr<cx_knl::MissionBriefing> briefing =
        campaign.controller().missions().loadBriefing(1);
    ASSERT_NE(briefing, nullptr);
    EXPECT_GE(briefing->infoCount(), 1);
    EXPECT_GE(briefing->enhancementCount(), 1);
    EXPECT_FALSE(briefing->text(0).empty());

    const Weapon *pistol = campaign.controller().weapons().getAvailable(Weapon::kWeaponTypePistol);
    ASSERT_NE(pistol, nullptr) << "on sale from the start";
    EXPECT_LE(pistol->cost(), campaign.session().getMoney());
    EXPECT_TRUE(pistol->canShoot());
}

// Walk into pistol range of the target on open ground, then shoot: the
// objective completes and the mission is won, whatever the seed.
TEST(FirstMissionTest, WalkingAndShootingTheTargetWinsTheMission) {
    for (const unsigned seed : {1u, 7u, 2024u}) {
        SCOPED_TRACE(seed);
        std::srand(seed);
        cx_test::SyntheticCampaign campaign;
        ASSERT_TRUE(campaign.initialised());

        // Bought in the equipment screen: the agent of slot 0 carries it in.
        Weapon *pistol = campaign.controller().weapons().getAvailable(Weapon::kWeaponTypePistol);
        ASSERT_NE(pistol, nullptr);
        cx_knl::Agent *agent = campaign.controller().agents().squadMember(0);
        ASSERT_NE(agent, nullptr);
        while (agent->numWeapons() > 0) {
            cx_knl::WeaponInstance *old = agent->removeWeaponAtIndex(0);
            delete old;
        }
        // Pistols are cheap and hit seldom: a player buys a few.
        constexpr size_t kPistols = 4;
        for (size_t i = 0; i < kPistols; ++i) {
            agent->addWeapon(cx_knl::WeaponInstance::createInstance(pistol).release());
        }

        Mission *mission = campaign.loadCountry(kFirstCountry);
        ASSERT_NE(mission, nullptr);
        mission->start(campaign.controller().weapons());
        ASSERT_EQ(mission->objectives().size(), 1u);
        auto *objective = dynamic_cast<cx_knl::TargetObjective *>(mission->objectives()[0]);
        ASSERT_NE(objective, nullptr);
        auto *target = dynamic_cast<PedInstance *>(objective->target());
        ASSERT_NE(target, nullptr);
        EXPECT_EQ(target->tileX(), cx_test::kSyntheticMission1TargetX);
        EXPECT_EQ(target->tileY(), cx_test::kSyntheticMission1TargetY);

        PedInstance *shooter = mission->getSquad()->member(0);
        ASSERT_NE(shooter, nullptr);
        ASSERT_EQ(shooter->numWeapons(), kPistols);
        ASSERT_EQ(shooter->weapon(0)->getWeapon(), pistol);
        const double range = pistol->range() / 256.0;
        EXPECT_LE(tilesBetween(*shooter, *target), 10.0) << "a few tiles away";
        EXPECT_GT(tilesBetween(*shooter, *target), range) << "a walk is needed";
        shooter->selectWeapon(size_t{0});

        // Walk towards the target until it is well within reach.
        shooter->addActionWalk(TilePoint(target->tileX() - 3, target->tileY(), 1, 128, 128), false);
        int frames = 0;
        while (tilesBetween(*shooter, *target) > range - 1.5 && frames < 1500) {
            frame(*mission);
            ++frames;
        }
        ASSERT_LE(tilesBetween(*shooter, *target), range - 1.5) << "walked " << frames;
        ASSERT_TRUE(shooter->isAlive());

        // Shoot until it falls, closing in again whenever it runs off: a
        // pistol hits seldom near the end of its range.
        for (frames = 0; target->isAlive() && shooter->isAlive() && frames < 3000; ++frames) {
            if (shooter->currentAction() == nullptr && tilesBetween(*shooter, *target) > 3.0) {
                shooter->addActionWalk(target->position(), false);
            }
            if (shooter->selectedWeapon() != nullptr &&
                shooter->selectedWeapon()->ammoRemaining() == 0) {
                for (size_t i = 0; i < shooter->numWeapons(); ++i) {
                    if (shooter->weapon(i)->ammoRemaining() > 0) {
                        shooter->selectWeapon(i);
                        break;
                    }
                }
            }
            if (shooter->useWeaponAction() == nullptr && shooter->isFreeToUseWeapon()) {
                cx_knl::WorldPoint aim = target->worldPosition();
                aim.z += target->sizeZ() / 2;
                shooter->addActionShootAt(aim);
            }
            frame(*mission);
        }
        EXPECT_TRUE(target->isDead())
            << "target health " << target->health() << ", shooter's " << shooter->health()
            << ", ammunition left " << shooter->selectedWeapon()->ammoRemaining();
        for (int i = 0; i < 100 && mission->status() == Mission::kRunning; ++i) {
            frame(*mission);
        }
        EXPECT_EQ(objective->status(), cx_knl::ObjectiveDesc::kCompleted);
        EXPECT_EQ(mission->status(), Mission::kCompleted);

        campaign.endMission(mission->status(), mission->stats().missionTime);
        EXPECT_EQ(g_Blocks[kFirstCountry].status, Block::kStatusOwned);
        // Left in place: the campaign's tear-down must end it before the roster.
    }
}

} // namespace

} // namespace first_mission_test
