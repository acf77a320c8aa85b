/*
 * Tests applyCyberwareTier, which throws away whatever mods a ped wears and refits it for a tier.
 * With a ModManager alive, every slot ends up pointing at the manager's own shared Mod for that
 * tier's version; with none, the tier is stored but every slot is left empty.
 */
#include <gtest/gtest.h>

#include "kernel/missions/mod_manager.h"
#include "kernel/peds/ped_instance.h"

namespace {

using cx_knl::Mod;
using cx_knl::ModManager;
using cx_knl::PedInstance;

PedInstance makePed() {
    return PedInstance(1, nullptr, PedInstance::kPedTypeCivilian, false, 256);
}

// Tiers below 0 store 0 and above 3 store 3. Tier t fills every slot with version index t − 1,
// giving bitmask 2730 × t, and tier 0 leaves the slots empty.
TEST(PedCyberwareTierTest, RefitsEverySlotWithTheCataloguesMods) {
    ModManager mods;
    struct Case {
        int tier;
        int storedTier;
        int version; // -1: slots empty
        uint16_t bitmask;
    };
    const Case cases[] = {
        {0, 0, -1, 0},
        {1, 1, 0, 2730},
        {2, 2, 1, 5460},
        // Above the top tier: the top tier, worn as well as stored.
        {3, 3, 2, 8190},
        {-2, 0, -1, 0},
        {7, 3, 2, 8190},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tier);
        PedInstance ped = makePed();
        // Whatever the ped wore before goes.
        ped.addMod(mods.getMod(Mod::kModTypeLegs, Mod::kModVersion1));
        // The legs mod added just before is gone afterwards, including at tier 0, where the
        // bitmask falls to 0.
        ped.applyCyberwareTier(c.tier);
        EXPECT_EQ(ped.cyberwareTier(), c.storedTier);
        EXPECT_EQ(ped.getModsInfoBitmask(), c.bitmask);
        for (int part = 0; part < Mod::kNumModTypes; ++part) {
            const auto type = static_cast<Mod::EModType>(part);
            if (c.version < 0) {
                EXPECT_EQ(ped.slot(type), nullptr);
            } else {
                // The very object the catalogue hands out, shared by all.
                EXPECT_EQ(ped.slot(type), mods.getMod(type, Mod::EModVersion(c.version)));
            }
        }
    }
}

TEST(PedCyberwareTierTest, WithoutCatalogueKeepsTheTierAndEmptiesTheSlots) {
    // Needs no ModManager to exist at this point; the manager in the earlier test is destroyed
    // when that test ends.
    ASSERT_EQ(ModManager::singletonIfAny(), nullptr);
    Mod legs("MOD_LEGS_V2", Mod::kModTypeLegs, Mod::kModVersion2, 30000, "", 34, 38);
    PedInstance ped = makePed();
    ped.addMod(&legs);
    ped.applyCyberwareTier(2);
    EXPECT_EQ(ped.cyberwareTier(), 2);
    EXPECT_EQ(ped.getModsInfoBitmask(), 0);
}

} // namespace
