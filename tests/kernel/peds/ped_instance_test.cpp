#include "kernel/peds/ped_instance.h"

#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/missions/mod.h"

namespace {

using cx_knl::Mod;
using cx_knl::PedInstance;

PedInstance makePed(PedInstance::PedType type, bool ourAgent = false) {
    return PedInstance(1, nullptr, type, ourAgent, 256);
}

TEST(PedInstanceAccuracyTest, FollowsPerceptionModsAndAdrenaline) {
    struct ModSpec {
        Mod::EModType part;
        Mod::EModVersion version;
    };
    struct Case {
        const char *name;
        uint32_t groupSubId;
        double baseAccuracy;
        uint8_t perception;
        uint8_t adrenaline;
        std::vector<ModSpec> mods;
        double expected;
    };
    const Case cases[] = {
        {"agent at mid levels", 2, 0.1, 50, 50, {}, 0.475},
        {"agent full perception", 2, 0.1, 100, 50, {}, 0.85},
        {"agent perception capped at 100", 2, 0.1, 200, 50, {}, 0.85},
        {"agent no perception", 2, 0.1, 0, 50, {}, 0.1},
        {"eyes count five hundredths a version",
         2,
         0.1,
         50,
         50,
         {{Mod::kModTypeEyes, Mod::kModVersion3}},
         0.625},
        {"legs count one hundredth a version",
         2,
         0.1,
         50,
         50,
         {{Mod::kModTypeLegs, Mod::kModVersion1}},
         0.485},
        {"chest does not count", 2, 0.1, 50, 50, {{Mod::kModTypeChest, Mod::kModVersion3}}, 0.475},
        {"every part at version 3",
         2,
         0.1,
         50,
         50,
         {{Mod::kModTypeLegs, Mod::kModVersion3},
          {Mod::kModTypeArms, Mod::kModVersion3},
          {Mod::kModTypeChest, Mod::kModVersion3},
          {Mod::kModTypeHeart, Mod::kModVersion3},
          {Mod::kModTypeEyes, Mod::kModVersion3},
          {Mod::kModTypeBrain, Mod::kModVersion3}},
         0.745},
        {"high adrenaline costs aim", 2, 0.1, 50, 100, {}, 0.425},
        {"low adrenaline costs nothing", 2, 0.1, 50, 40, {}, 0.475},
        {"agent clamped to the top",
         2,
         0.1,
         255,
         50,
         {{Mod::kModTypeEyes, Mod::kModVersion3}, {Mod::kModTypeBrain, Mod::kModVersion3}},
         0.98},
        {"other ped: base times half perception", 1, 0.6, 100, 50, {}, 0.6},
        {"other ped at mid perception", 4, 0.6, 50, 50, {}, 0.3},
        {"other ped ignores its mods",
         8,
         0.6,
         50,
         50,
         {{Mod::kModTypeEyes, Mod::kModVersion3}},
         0.3},
        {"other ped ignores adrenaline", 8, 0.6, 50, 200, {}, 0.3},
        {"other ped clamped to the bottom", 1, 0.1, 0, 50, {}, 0.05},
        {"other ped clamped to the top", 1, 0.8, 255, 50, {}, 0.98},
        {"unset base accuracy taken as one half", 1, 0.0, 50, 50, {}, 0.25},
        {"negative base accuracy taken as one half", 1, -2.0, 100, 50, {}, 0.5},
        {"the group decides, not the ped type", 0, 0.6, 50, 50, {}, 0.3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PedInstance ped = makePed(PedInstance::kPedTypeAgent, true);
        ped.setGroupSubId(c.groupSubId);
        ped.setBaseAccuracy(c.baseAccuracy);
        ped.perception().setAmount(c.perception);
        ped.adrenaline().setAmount(c.adrenaline);
        std::vector<Mod> mods;
        mods.reserve(c.mods.size());
        for (const ModSpec &m : c.mods) {
            mods.emplace_back("mod", m.part, m.version, 0, "", 1, 0);
            ped.addMod(&mods.back());
        }
        double out = -1.0;
        ped.getAccuracy(out);
        EXPECT_NEAR(out, c.expected, 1e-6);
    }
}

TEST(PedInstanceAccuracyTest, UnsetBaseAccuracyIsStoredBack) {
    PedInstance ped = makePed(PedInstance::kPedTypePolice);
    ped.setGroupSubId(PedInstance::kPedTypePolice);
    ped.setBaseAccuracy(0.0);
    double out = 0.0;
    ped.getAccuracy(out);
    EXPECT_DOUBLE_EQ(ped.baseAccuracy(), 0.5);
}

TEST(PedInstanceFriendlyFireTest, SparesSelfPlayerSideAndOwnGroup) {
    struct Side {
        bool ourAgent;
        bool persuaded;
        uint32_t group;
    };
    struct Case {
        const char *name;
        Side shooter;
        Side other;
        bool expected;
    };
    const Case cases[] = {
        {"two of our agents", {true, false, 1}, {true, false, 1}, true},
        {"our agent and a follower of another group", {true, false, 1}, {false, true, 5}, true},
        {"follower and our agent", {false, true, 5}, {true, false, 1}, true},
        {"two followers of different groups", {false, true, 4}, {false, true, 5}, true},
        {"our agent and an enemy agent", {true, false, 1}, {false, false, 2}, false},
        {"our agent and a stranger sharing its group", {true, false, 1}, {false, false, 1}, true},
        {"two civilians", {false, false, 5}, {false, false, 5}, true},
        {"civilian and police", {false, false, 5}, {false, false, 4}, false},
        {"follower and an enemy of its old group", {false, true, 2}, {false, false, 2}, true},
        {"follower and an enemy of another group", {false, true, 1}, {false, false, 2}, false},
    };
    PedInstance boss = makePed(PedInstance::kPedTypeAgent, true);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PedInstance shooter = makePed(PedInstance::kPedTypeAgent, c.shooter.ourAgent);
        PedInstance other = makePed(PedInstance::kPedTypeCivilian, c.other.ourAgent);
        shooter.setGroupId(c.shooter.group);
        other.setGroupId(c.other.group);
        shooter.setPersuader(c.shooter.persuaded ? &boss : nullptr);
        other.setPersuader(c.other.persuaded ? &boss : nullptr);
        EXPECT_EQ(shooter.isFriendlyFireProtected(&other), c.expected);
    }
}

TEST(PedInstanceFriendlyFireTest, NullIsNeverProtectedAndSelfAlways) {
    PedInstance ped = makePed(PedInstance::kPedTypeCivilian);
    ped.setGroupId(5);
    EXPECT_FALSE(ped.isFriendlyFireProtected(nullptr));
    EXPECT_TRUE(ped.isFriendlyFireProtected(&ped));
}

TEST(PedInstanceVehicleTest, BoardingTakesThePedOffTheMap) {
    PedInstance ped = makePed(PedInstance::kPedTypeCivilian);
    EXPECT_EQ(ped.inVehicle(), nullptr);
    ASSERT_TRUE(ped.isOnMap());
    // The ped only remembers the vehicle, so any address stands in for one.
    int stand = 0;
    auto *car = reinterpret_cast<cx_knl::Vehicle *>(&stand);
    ped.putInVehicle(car);
    EXPECT_EQ(ped.inVehicle(), car);
    EXPECT_FALSE(ped.isOnMap());
}

TEST(PedInstanceUpdateTest, BoardingCooldownCountsDownToZero) {
    PedInstance ped = makePed(PedInstance::kPedTypeCivilian);
    ped.setBoardingCooldown(15000);
    ped.doUpdateState(4000);
    EXPECT_EQ(ped.boardingCooldown(), 11000);
    ped.doUpdateState(20000);
    EXPECT_EQ(ped.boardingCooldown(), 0);
    ped.doUpdateState(10);
    EXPECT_EQ(ped.boardingCooldown(), 0);
}

TEST(ModTest, SecondSpriteDefaultsToTheFirst) {
    const Mod single("eyes", Mod::kModTypeEyes, Mod::kModVersion2, 3000, "", 41, 0);
    EXPECT_EQ(single.sprite2(), 41);
    const Mod pair("legs", Mod::kModTypeLegs, Mod::kModVersion1, 3000, "", 41, 42);
    EXPECT_EQ(pair.sprite2(), 42);
}

TEST(ModOwnerTest, ModGoesIntoTheSlotOfItsType) {
    cx_knl::ModOwner owner;
    const Mod brain("brain", Mod::kModTypeBrain, Mod::kModVersion3, 0, "", 1, 0);
    Mod brainCopy = brain;
    owner.addMod(&brainCopy);
    EXPECT_EQ(owner.slot(Mod::kModTypeBrain), &brainCopy);
    EXPECT_EQ(owner.slot(Mod::kModTypeLegs), nullptr);
    owner.clearSlots();
    EXPECT_EQ(owner.slot(Mod::kModTypeBrain), nullptr);
}

} // namespace
