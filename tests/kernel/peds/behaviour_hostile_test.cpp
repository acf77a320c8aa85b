/*
 * Checks that Behaviour::engageHostileTarget reaches every PlayerHostileBehaviourComponent on a
 * ped, setting each to engaged with the given target, and that hasHostileEngaged then reports it.
 * The enemy carries a PanicComponent and two hostile components, so the call has to pass over a
 * non-hostile component and reach both hostile ones. A civilian with no hostile component must
 * stay unengaged.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/peds/behaviour.h"
#include "kernel/peds/city_behaviours.h"
#include "kernel/peds/hostile_behaviour.h"
#include "kernel/peds/ped_instance.h"
#include "support/ascii_map.h"
#include "support/scene.h"

namespace {

using cx_knl::PedInstance;
using cx_knl::PlayerHostileBehaviourComponent;
using cx_knl::TilePoint;
using cx_test::AsciiMap;
using cx_test::Scene;

AsciiMap flatFloor() {
    return AsciiMap({std::vector<std::string>(3, std::string(8, '#')),
                     std::vector<std::string>(3, std::string(8, '.'))});
}

TEST(BehaviourHostile, EngagingReachesEveryHostileComponentAndIsSeen) {
    Scene scene(flatFloor());
    PedInstance *ours = scene.addPed(PedInstance::kPedTypeAgent, {1, 1, 1, 128, 128}, true);
    PedInstance *enemy = scene.addPed(PedInstance::kPedTypeAgent, {5, 1, 1, 128, 128});
    // Removing the ped's own components leaves only the three added below, so the expected states
    // come from these alone.
    enemy->behaviour().destroyComponents();
    enemy->behaviour().addComponent(std::make_unique<cx_knl::PanicComponent>());
    auto first = std::make_unique<PlayerHostileBehaviourComponent>();
    auto second = std::make_unique<PlayerHostileBehaviourComponent>();
    PlayerHostileBehaviourComponent *a = first.get();
    PlayerHostileBehaviourComponent *b = second.get();
    enemy->behaviour().addComponent(std::move(first));
    enemy->behaviour().addComponent(std::move(second));

    EXPECT_FALSE(enemy->behaviour().hasHostileEngaged());
    enemy->behaviour().engageHostileTarget(ours);
    EXPECT_EQ(a->state(), PlayerHostileBehaviourComponent::kStateEngaged);
    EXPECT_EQ(a->target(), ours);
    EXPECT_EQ(b->state(), PlayerHostileBehaviourComponent::kStateEngaged);
    EXPECT_EQ(b->target(), ours);
    EXPECT_TRUE(enemy->behaviour().hasHostileEngaged());

    // A ped without a hostile component is never engaged and ignores the call.
    PedInstance *civilian = scene.addPed(PedInstance::kPedTypeCivilian, {3, 1, 1, 128, 128});
    civilian->behaviour().engageHostileTarget(ours);
    EXPECT_FALSE(civilian->behaviour().hasHostileEngaged());
}

} // namespace
