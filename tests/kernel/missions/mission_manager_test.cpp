#include "kernel/missions/mission_manager.h"

#include <memory>

#include <gtest/gtest.h>

#include "kernel/missions/mission.h"

namespace {

using cx_knl::Mission;
using cx_knl::MissionManager;

TEST(MissionManagerTest, RegistersItselfWithNoMission) {
    EXPECT_EQ(MissionManager::singletonIfAny(), nullptr);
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
    EXPECT_EQ(manager.setMission(std::move(owned)), mission);
    EXPECT_EQ(manager.mission(), mission);
    EXPECT_EQ(MissionManager::currentMission(), mission);

    manager.destroyMission();
    EXPECT_EQ(manager.mission(), nullptr);
    EXPECT_EQ(MissionManager::currentMission(), nullptr);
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
    manager.setMission(std::move(second));
    EXPECT_EQ(manager.mission(), expected);
}

} // namespace
