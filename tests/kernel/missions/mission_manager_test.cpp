/*
 * Tests the process-wide mission manager and the test Scene helper built on it. Constructing a
 * manager registers it as the singleton and destroying it clears the registration. A manager owns
 * at most one mission, and the static currentMission reports that mission or null. The Scene tests
 * draw a map from text, check that the scene installs its own manager and mission, add peds, build
 * navigation flood data and advance time. Each test must leave no manager alive, because the
 * singleton is global and a leftover one would break the next test.
 */
#include "kernel/missions/mission_manager.h"

#include <memory>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/missions/mission.h"
#include "kernel/peds/ped_instance.h"
#include "support/ascii_map.h"
#include "support/scene.h"

namespace {

using cx_knl::Mission;
using cx_knl::MissionManager;

// The singleton must be empty both before and after the scoped manager, which shows that
// destruction unregisters it.
TEST(MissionManagerTest, RegistersItselfWithNoMission) {
    EXPECT_EQ(MissionManager::singletonIfAny(), nullptr);
    // currentMission returns null rather than failing when no manager exists.
    EXPECT_EQ(MissionManager::currentMission(), nullptr) << "no manager: no mission, no fuss";
    {
        MissionManager manager(nullptr);
        EXPECT_EQ(MissionManager::singleton(), &manager);
        EXPECT_EQ(manager.mission(), nullptr);
        EXPECT_EQ(MissionManager::currentMission(), nullptr);
    }
    EXPECT_EQ(MissionManager::singletonIfAny(), nullptr);
}

TEST(MissionManagerTest, AdoptedMissionIsCurrentUntilDestroyed) {
    MissionManager manager(nullptr);
    auto owned = std::make_unique<Mission>();
    Mission *mission = owned.get();
    // setMission takes ownership and returns the raw pointer of the mission it now holds.
    EXPECT_EQ(manager.setMission(std::move(owned)), mission);
    EXPECT_EQ(manager.mission(), mission);
    EXPECT_EQ(MissionManager::currentMission(), mission);

    manager.destroyMission();
    EXPECT_EQ(manager.mission(), nullptr);
    EXPECT_EQ(MissionManager::currentMission(), nullptr);
    // A second destroy on an empty manager must change nothing.
    manager.destroyMission(); // nothing left to destroy
    EXPECT_EQ(manager.mission(), nullptr);
}

TEST(MissionManagerTest, NewMissionReplacesTheCurrentOne) {
    // The sanitizer's leak check tells whether the replaced and the last
    // missions were deleted.
    MissionManager manager(nullptr);
    manager.setMission(std::make_unique<Mission>());
    auto second = std::make_unique<Mission>();
    Mission *expected = second.get();
    // Replacing the mission deletes the previous one, and only the newest is reported.
    manager.setMission(std::move(second));
    EXPECT_EQ(manager.mission(), expected);
}

} // namespace

namespace {

using cx_knl::PedInstance;
using cx_knl::TilePoint;

TEST(SceneTest, RunsAMissionOnADrawnMap) {
    // Floor on level 0 with a gap; peds stand in the empty level above it.
    cx_test::Scene scene(cx_test::AsciiMap({{"##.#"}, {"...."}}));
    // The scene's mission becomes the current one and uses the scene's own map.
    EXPECT_EQ(MissionManager::currentMission(), &scene.mission());
    EXPECT_EQ(scene.mission().getMap(), &scene.map());

    // The last argument marks the ped as ours, which isOurAgent confirms below.
    PedInstance *agent = scene.addPed(PedInstance::kPedTypeAgent, TilePoint(0, 0, 1), true);
    ASSERT_EQ(scene.mission().peds(), std::vector<PedInstance *>{agent});
    EXPECT_TRUE(agent->isOurAgent());
    EXPECT_EQ(agent->groupSubId(), PedInstance::kPedTypeAgent);

    // floodNodeAt is only meaningful after navigation is built. The flood starts where the ped
    // stands, reaches the floor at x 1 and stops at the '.' gap at x 2 of level 0, so x 3 stays
    // unflagged.
    ASSERT_TRUE(scene.buildNavigation());
    ASSERT_NE(scene.mission().floodNodeAt(0, 0, 1), nullptr);
    EXPECT_NE(scene.mission().floodNodeAt(0, 0, 1)->flags, 0) << "where the ped stands";
    EXPECT_NE(scene.mission().floodNodeAt(1, 0, 1)->flags, 0) << "the floor next to it";
    EXPECT_EQ(scene.mission().floodNodeAt(3, 0, 1)->flags, 0) << "the floor beyond the gap";

    // Ticking 60 lowers the cooldown by 60, so 100 becomes 40.
    agent->setBoardingCooldown(100);
    scene.tick(60);
    EXPECT_EQ(agent->boardingCooldown(), 40);
}

TEST(SceneTest, NeedsTheOnlyMissionManager) {
    // While another manager is alive, Scene refuses to build with logic_error and leaves that
    // manager as the singleton.
    MissionManager other(nullptr);
    EXPECT_THROW(cx_test::Scene(cx_test::AsciiMap({{"#"}})), std::logic_error);
    EXPECT_EQ(MissionManager::singletonIfAny(), &other);
}

} // namespace
