/*
 * Checks that cheat codes given to the controller, whether typed directly or entered as the
 * company name, are normalised by trimming blanks and upper-casing and then compared exactly
 * before any effect applies. Each test works on a fresh campaign fixture whose money starts at a
 * distinct sum, so an applied code shows up as the jump to the cheat funds. The effects tested are
 * funds, unlocking every country, replay, the weapon catalogue, and equipping or rebuilding the
 * agents.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/missions/agent.h"
#include "kernel/world/weapon_instance.h"
#include "tests/game/campaign/campaign_fixture.h"

namespace {

using cx_knl::Mod;
using cx_knl::Weapon;
using cx_test::weaponTypesOf;

// Money that every fund-granting code sets.
constexpr int kCheatFunds = 100000000;
// A starting sum unlike the cheat funds, so a code that grants nothing leaves it visibly
// unchanged.
constexpr int kStartFunds = 1234;

// Counts the countries in g_Blocks still locked; zero means every mission is open.
int lockedCountries() {
    int locked = 0;
    for (const Block &block : g_Blocks) {
        locked += block.status == Block::kStatusLocked ? 1 : 0;
    }
    return locked;
}

class CheatCodes : public testing::Test {
  protected:
    // The fixture is built with the given weapon types before this body runs, so the starting
    // money is set after the catalogues and session have been reset.
    explicit CheatCodes(const std::vector<int> &types = cx_test::allWeaponTypes())
        : campaign_(types) {
        campaign_.session().setMoney(kStartFunds);
    }

    GameController &controller() { return campaign_.controller(); }
    GameSession &session() { return campaign_.session(); }

    cx_test::CampaignFixture campaign_;
};

TEST_F(CheatCodes, CodesAreTrimmedAndUpperCasedBeforeTheExactComparison) {
    struct Case {
        const char *typed;
        bool applies;
    };
    // Blanks at either end, including vertical tab, form feed and carriage return, are dropped,
    // but inner spacing and length must match exactly; null, empty and all-blank input change
    // nothing.
    const Case cases[] = {
        {"BUY A SHIP", true},
        {"buy a ship", true},
        {"  Buy a Ship \t\n", true},
        {"\v\fbUy A sHiP\r", true},
        {"BUY A SHIPS", false},
        {"BUY  A SHIP", false},
        {"BUYASHIP", false},
        {"BUY A SHI", false},
        {"", false},
        {nullptr, false},
        {"   ", false},
        // Bytes above 127 are neither blanks nor letters to change.
        {"\xe9"
         "buy a ship",
         false},
        {"buy a ship\xa0", false},
        {"\xff\xfe", false},
    };
    for (const Case &c : cases) {
        // Reset for every case, since an applied code leaves the cheat funds behind.
        session().setMoney(kStartFunds);
        controller().setCheatCode(c.typed);
        EXPECT_EQ(session().getMoney(), c.applies ? kCheatFunds : kStartFunds)
            << "code \"" << (c.typed != nullptr ? c.typed : "(null)") << "\"";
    }
}

// Each code on a campaign of its own: the flags it sets outlive a new campaign.
TEST(CheatCodeEffects, EachCodeHasItsOwnEffect) {
    struct Case {
        const char *code;
        bool funds;
        bool allMissions;
        bool replay;
        bool allWeapons;
    };
    // Columns are funds, all missions, replay and all weapons; "get lots" and "pause all timer"
    // are expected to touch none of these.
    const Case cases[] = {
        {"go up north", false, false, true, false}, {"merry berry", false, false, true, false},
        {"fry mobs", false, true, false, false},    {"get lots", false, false, false, false},
        {"buy a ship", true, false, false, false},  {"up and out", true, true, false, false},
        {"prism gang", true, true, false, true},    {"pause all timer", false, false, false, false},
    };
    for (const Case &c : cases) {
        // Destroyed at the end of each iteration, which puts g_Blocks and the rival colours back
        // before the next case.
        cx_test::CampaignFixture campaign;
        GameSession &state = campaign.session();
        state.setMoney(kStartFunds);
        // The baseline count, which every code but "prism gang" must leave as it is.
        const size_t availableBefore = campaign.controller().weapons().availableWeapons().size();

        campaign.controller().setCheatCode(c.code);

        EXPECT_EQ(state.getMoney(), c.funds ? kCheatFunds : kStartFunds) << c.code;
        EXPECT_EQ(state.isAllMissionsEnabled(), c.allMissions) << c.code;
        EXPECT_EQ(lockedCountries() == 0, c.allMissions) << c.code;
        EXPECT_EQ(state.isReplayEnabled(), c.replay) << c.code;
        const size_t available = campaign.controller().weapons().availableWeapons().size();
        EXPECT_EQ(available, c.allWeapons ? size_t{Weapon::kLastWeaponType} : availableBefore)
            << c.code;
    }
}

TEST_F(CheatCodes, ACompanyNameThatIsACodeAppliesIt) {
    controller().change_user_infos("Helix", "Ann", 2, 1);
    EXPECT_EQ(session().getMoney(), kStartFunds);
    // The leading blank is ignored when matching, yet the stored company name keeps it.
    controller().change_user_infos(" Buy A Ship", "Ann", 2, 1);
    EXPECT_EQ(session().getMoney(), kCheatFunds);
    EXPECT_EQ(session().getCompanyName(), " Buy A Ship");
}

TEST_F(CheatCodes, PrismGangEquipsEveryAgentWithTheFullKit) {
    // The expected items in inventory order; repeated numbers are two items of the same type.
    const std::vector<int> kit = {5, 5, 14, 11, 13, 13, 6, 6};
    controller().setCheatCode("PRISM GANG");
    int agents = 0;
    for (size_t k = 0; k < cx_knl::AgentManager::MAX_AGENT; ++k) {
        const cx_knl::Agent *agent = controller().agents().agent(k);
        if (agent == nullptr) {
            continue;
        }
        ++agents;
        EXPECT_EQ(weaponTypesOf(*agent), kit) << "agent " << k;
        // Every part slot must hold a mod of that part's own type at version 3.
        for (int type = 0; type < Mod::kNumModTypes; ++type) {
            const Mod *mod = agent->slot(static_cast<Mod::EModType>(type));
            ASSERT_NE(mod, nullptr) << "agent " << k << " part " << type;
            EXPECT_EQ(mod->type(), type);
            EXPECT_EQ(mod->version(), Mod::kModVersion3);
        }
    }
    EXPECT_EQ(agents, 8);
    // After the kit code the mod catalogue lists 18 mods.
    EXPECT_EQ(controller().mods().availableMods().size(), size_t{18});
}

TEST_F(CheatCodes, AllMissionsStayOpenThroughANewCampaign) {
    controller().setCheatCode("FRY MOBS");
    // The new campaign must reset successfully and still leave every country unlocked.
    ASSERT_TRUE(session().reset());
    EXPECT_EQ(lockedCountries(), 0);
}

TEST_F(CheatCodes, VossikCrewStartsAnAllFemaleSquadWithTheFullKit) {
    // Breaks the company first, removing agent 2 and emptying squad place 0, so the code must
    // rebuild eight agents and refill the four squad places with agents 0 to 3.
    controller().agents().destroyAgentSlot(2);
    controller().agents().setSquadMember(0, nullptr);
    controller().setCheatCode("Vossik Crew");
    for (size_t k = 0; k < cx_knl::AgentManager::MAX_AGENT; ++k) {
        const cx_knl::Agent *agent = controller().agents().agent(k);
        ASSERT_EQ(agent != nullptr, k < 8) << k;
        if (agent != nullptr) {
            EXPECT_TRUE(agent->isFemale());
            EXPECT_EQ(agent->numWeapons(), 8u);
        }
    }
    for (size_t slot = 0; slot < 4; ++slot) {
        EXPECT_EQ(controller().agents().squadMember(slot), controller().agents().agent(slot));
    }
    EXPECT_EQ(session().getMoney(), kCheatFunds);
}

// No weapon table: the catalogue has no weapon to give.
class CheatCodesWithoutWeapons : public CheatCodes {
  protected:
    // An empty type list makes the fixture write no weapon table.
    CheatCodesWithoutWeapons() : CheatCodes({}) {}
};

TEST_F(CheatCodesWithoutWeapons, KitGivesNoItemWithoutItsWeapon) {
    controller().setCheatCode("prism gang");
    // Indexes 0 to 7 rely on the eight starting agents still existing after the code.
    for (size_t k = 0; k < 8; ++k) {
        EXPECT_EQ(controller().agents().agent(k)->numWeapons(), 0u) << k;
    }
}

} // namespace
