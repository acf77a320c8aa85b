/*
 * Checks PedInstance on its own, mostly on peds from makePed that have no mission and are driven
 * only through setters and the method under test. Table-driven cases cover accuracy from
 * perception, mods and adrenaline; friendly-fire protection; boarding a vehicle; the boarding
 * cooldown; the persuaded speed multiplier; the mods bitmask and tiers; loading IPA levels; and
 * how scripted records end. Each loop builds a fresh ped per case, so no case sees another's
 * state, and SCOPED_TRACE tags any failure with the case. Mod's second sprite and ModOwner's slots
 * are checked last.
 */
#include "kernel/peds/ped_instance.h"

#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/missions/mod.h"

namespace ped_instance_test {

namespace {

using cx_knl::Mod;
using cx_knl::PedInstance;

// Builds a ped of the given type and our-agent flag with the other constructor arguments fixed,
// nullptr among them, so every ped here starts from the same settings.
PedInstance makePed(PedInstance::PedType type, bool ourAgent = false) {
    return PedInstance(1, nullptr, type, ourAgent, 256);
}

// For group sub-id 2 the expectations fit base plus three quarters of perception out of 100, with
// perception capped at 100: 0.1 + 0.5 × 0.75 = 0.475. Eyes add 0.05 a version and legs 0.01, so
// eyes at version 3 give 0.625, and adrenaline 100 costs 0.05 while 40 costs nothing. Other
// sub-ids give base × perception / 100, so 0.6 × 50 / 100 = 0.3, with mods and adrenaline ignored.
// Results are clamped to 0.05..0.98, and a base of zero or below is read as 0.5.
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
    // Every case builds an agent of ours, so only the group sub-id set below picks which rule
    // applies.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PedInstance ped = makePed(PedInstance::kPedTypeAgent, true);
        ped.setGroupSubId(c.groupSubId);
        ped.setBaseAccuracy(c.baseAccuracy);
        ped.perception().setAmount(c.perception);
        ped.adrenaline().setAmount(c.adrenaline);
        // The ped keeps raw pointers into this vector, and reserve stops emplace_back from
        // reallocating and leaving the earlier pointers dangling.
        std::vector<Mod> mods;
        mods.reserve(c.mods.size());
        for (const ModSpec &m : c.mods) {
            mods.emplace_back("mod", m.part, m.version, 0, "", 1, 0);
            ped.addMod(&mods.back());
        }
        // Starts at -1, which no case expects, so a call that never wrote the output fails.
        double out = -1.0;
        ped.getAccuracy(out);
        // The tolerance absorbs floating-point rounding in sums such as 0.1 + 0.375.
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

// By the table, a pair is protected when both are on the player side (our agent or persuaded, in
// any mix) or when both share a group id, whatever else holds. Civilian group 5 against police
// group 4 is not protected, nor is our agent against an agent of group 2.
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
    // One persuader serves every case; the cases only use it to mark a ped as persuaded or not.
    PedInstance boss = makePed(PedInstance::kPedTypeAgent, true);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The shooter is always an agent and the target always a civilian, so the outcome rests on
        // the our-agent flag, the persuader and the group id.
        PedInstance shooter = makePed(PedInstance::kPedTypeAgent, c.shooter.ourAgent);
        PedInstance other = makePed(PedInstance::kPedTypeCivilian, c.other.ourAgent);
        shooter.setGroupId(c.shooter.group);
        other.setGroupId(c.other.group);
        shooter.setPersuader(c.shooter.persuaded ? &boss : nullptr);
        other.setPersuader(c.other.persuaded ? &boss : nullptr);
        EXPECT_EQ(shooter.isFriendlyFireProtected(&other), c.expected);
    }
}

// A null target is refused, and a ped always counts as protected from itself.
TEST(PedInstanceFriendlyFireTest, NullIsNeverProtectedAndSelfAlways) {
    PedInstance ped = makePed(PedInstance::kPedTypeCivilian);
    ped.setGroupId(5);
    EXPECT_FALSE(ped.isFriendlyFireProtected(nullptr));
    EXPECT_TRUE(ped.isFriendlyFireProtected(&ped));
}

// Boarding records the vehicle pointer and takes the ped off the map in the same call.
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

// 15000 − 4000 leaves 11000; a 20000 step stops at 0 instead of going below, and later updates
// leave it at 0.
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

// For sub-id 2 the multiplier follows adrenaline: 0 gives 0.75, 25 gives 0.875, 50 gives 1.0 and
// 100 gives 2.3, so below 50 it climbs 0.25 over 50 points. Sub-ids 4 and 1 stay at 1.0 whatever
// the adrenaline.
TEST(PedInstanceIPATest, PersuadedSpeedFollowsAnAgentsAdrenaline) {
    struct Case {
        uint32_t groupSubId;
        uint8_t adrenaline;
        float expected;
    };
    const Case cases[] = {
        {2, 50, 1.0f}, {2, 100, 2.3f}, {2, 0, 0.75f}, {2, 25, 0.875f}, {4, 100, 1.0f}, {1, 0, 1.0f},
    };
    for (const Case &c : cases) {
        // The adrenaline is cast to int because a uint8_t streams as a character rather than a
        // number.
        SCOPED_TRACE(testing::Message() << "sub-id " << c.groupSubId << " adrenaline "
                                        << static_cast<int>(c.adrenaline));
        PedInstance ped = makePed(PedInstance::kPedTypeAgent);
        ped.setGroupSubId(c.groupSubId);
        ped.setIPAAmount(cx_knl::IPAStim::kAdrenaline, c.adrenaline);
        EXPECT_NEAR(ped.getPersuadedSpeedMultiplier(), c.expected, 1e-5);
    }
}

// Each body part takes two bits holding its version, part k at bits 2k+1 and 2k+2 with bit 0 left
// clear: legs v1 gives 0x0002, arms v2 gives 2 << 3 = 0x0010 and brain v3 gives 3 << 11 = 0x1800.
// All parts at v1 sum to 2 + 8 + 32 + 128 + 512 + 2048 = 2730.
TEST(PedInstanceModsTest, BitmaskPacksTwoBitsABodyPartFromBitOne) {
    struct Case {
        const char *name;
        std::vector<std::pair<Mod::EModType, Mod::EModVersion>> mods;
        uint16_t expected;
    };
    // Builds one mod of version v for each of the kNumModTypes parts.
    const auto all = [](Mod::EModVersion v) {
        std::vector<std::pair<Mod::EModType, Mod::EModVersion>> mods;
        for (int part = 0; part < Mod::kNumModTypes; ++part) {
            mods.emplace_back(static_cast<Mod::EModType>(part), v);
        }
        return mods;
    };
    const Case cases[] = {
        {"no mods", {}, 0},
        {"legs version 1", {{Mod::kModTypeLegs, Mod::kModVersion1}}, 0x0002},
        {"arms version 2", {{Mod::kModTypeArms, Mod::kModVersion2}}, 0x0010},
        {"brain version 3", {{Mod::kModTypeBrain, Mod::kModVersion3}}, 0x1800},
        {"all version 1", all(Mod::kModVersion1), 2730},
        {"all version 3", all(Mod::kModVersion3), 8190},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PedInstance ped = makePed(PedInstance::kPedTypeAgent);
        std::vector<Mod> mods;
        mods.reserve(c.mods.size());
        for (const auto &[part, version] : c.mods) {
            mods.emplace_back("mod", part, version, 0, "", 1, 0);
            ped.addMod(&mods.back());
        }
        EXPECT_EQ(ped.getModsInfoBitmask(), c.expected);
        // Only a mask with every part at the same version maps to a tier, so the single-part masks
        // here give 0.
        EXPECT_EQ(PedInstance::tierFromModsBitmask(c.expected),
                  c.expected == 2730 ? 1 : (c.expected == 8190 ? 3 : 0));
    }
}

// Tier t is every part at version t, that is 2730 × t. Masks that mix versions, such as 2731 with
// bit 0 set or 4096 with only the brain at version 2, give 0, while bit 15 is ignored, so 0x8000 |
// 5460 still gives 2. In the other direction tiers -1 and 4 fall outside 1..3 and give mask 0, as
// tier 0 does.
TEST(PedInstanceModsTest, TiersAndMasks) {
    struct Case {
        uint16_t mask;
        int tier;
    };
    const Case toTier[] = {{0, 0},    {2730, 1},          {5460, 2}, {8190, 3},
                           {2731, 0}, {0x8000 | 5460, 2}, {4096, 0}};
    for (const Case &c : toTier) {
        SCOPED_TRACE(c.mask);
        EXPECT_EQ(PedInstance::tierFromModsBitmask(c.mask), c.tier);
    }
    const Case fromTier[] = {{0, -1}, {0, 0}, {2730, 1}, {5460, 2}, {8190, 3}, {0, 4}};
    for (const Case &c : fromTier) {
        SCOPED_TRACE(c.tier);
        EXPECT_EQ(PedInstance::modsBitmaskFromTier(c.tier), c.mask);
    }
}

// Level-file values on a 0..255 scale come out as percent, matching value × 100 / 256 truncated:
// 255 gives 99, 128 gives 50 and 3 gives 1, for the amount, target and effect in that order.
TEST(PedInstanceIPATest, LevelFileScaleBecomesPercent) {
    PedInstance ped = makePed(PedInstance::kPedTypeAgent);
    ped.initAllLevelsForIPAType(cx_knl::IPAStim::kIntelligence, 255, 128, 3);
    EXPECT_EQ(ped.intelligence().amount(), 99);
    EXPECT_EQ(ped.intelligence().target(), 50);
    EXPECT_EQ(ped.intelligence().effect(), 1);
    EXPECT_EQ(ped.adrenaline().amount(), 50) << "other levels untouched";

    // setIPAAmount stores the amount as given, with no scaling or cap at 100, and leaves the
    // target at 50.
    ped.setIPAAmount(cx_knl::IPAStim::kAdrenaline, 120);
    EXPECT_EQ(ped.adrenaline().amount(), 120);
    EXPECT_EQ(ped.adrenaline().target(), 50);

    // A type value outside the handled ones makes both calls change nothing, as the three levels
    // checked after them show.
    const auto unknown = static_cast<cx_knl::IPAStim::IPAType>(3);
    ped.initAllLevelsForIPAType(unknown, 0, 0, 0);
    ped.setIPAAmount(unknown, 0);
    EXPECT_EQ(ped.adrenaline().amount(), 120);
    EXPECT_EQ(ped.perception().amount(), 50);
    EXPECT_EQ(ped.intelligence().amount(), 99);
}

// A script loops while its last record is neither type 9 nor type 7. Releasing appends a 9 only
// when records exist and the last is neither 9 nor 7; unreleasing removes every trailing 9 but
// leaves an earlier one.
TEST(PedInstanceScriptTest, ReleaseAndLoopFollowTheLastRecord) {
    struct Case {
        const char *name;
        std::vector<uint8_t> kinds;
        bool release;
        std::vector<uint8_t> after;
    };
    const Case cases[] = {
        {"no records get no release", {}, true, {}},
        {"a looping script is released", {1, 5}, true, {1, 5, 9}},
        {"already released", {1, 9}, true, {1, 9}},
        {"an escaping script stays", {1, 7}, true, {1, 7}},
        {"every trailing release goes", {1, 9, 9}, false, {1}},
        {"an inner release stays", {9, 1}, false, {9, 1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PedInstance ped = makePed(PedInstance::kPedTypeCivilian);
        for (uint8_t kind : c.kinds) {
            cx_knl::ScriptStep step;
            step.type = kind;
            ped.scriptedRecords().push_back(step);
        }
        ped.setScriptReleaseToWander(c.release);
        std::vector<uint8_t> kinds;
        for (const cx_knl::ScriptStep &step : ped.scriptedRecords()) {
            kinds.push_back(step.type);
        }
        EXPECT_EQ(kinds, c.after);
        const bool hasRecords = !c.after.empty();
        EXPECT_EQ(ped.isScriptReleaseToWander(), hasRecords && c.after.back() == 9);
        EXPECT_EQ(ped.isScriptLooping(), hasRecords && c.after.back() != 9 && c.after.back() != 7);
    }
    // setScriptLooping(false) appends a record whose objectIndex is -1, and setScriptLooping(true)
    // then removes it again.
    PedInstance ped = makePed(PedInstance::kPedTypeCivilian);
    ped.scriptedRecords().resize(1);
    ped.scriptedRecords().back().type = 1;
    ped.setScriptLooping(false);
    ASSERT_EQ(ped.scriptedRecords().size(), 2u);
    EXPECT_EQ(ped.scriptedRecords().back().objectIndex, -1);
    ped.setScriptLooping(true);
    EXPECT_EQ(ped.scriptedRecords().size(), 1u);
}

// A second sprite of 0 makes sprite2() fall back to the first (41); a non-zero one (42) is kept.
TEST(ModTest, SecondSpriteDefaultsToTheFirst) {
    const Mod single("eyes", Mod::kModTypeEyes, Mod::kModVersion2, 3000, "", 41, 0);
    EXPECT_EQ(single.sprite2(), 41);
    const Mod pair("legs", Mod::kModTypeLegs, Mod::kModVersion1, 3000, "", 41, 42);
    EXPECT_EQ(pair.sprite2(), 42);
}

// addMod puts the pointer in the slot of the mod's own type and leaves the other slots null;
// clearSlots empties them all.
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

} // namespace ped_instance_test
