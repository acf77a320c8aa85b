#include <array>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/animation_manager.h"
#include "engine/logo_manager.h"
#include "kernel/missions/agent.h"
#include "kernel/world/weapon_instance.h"
#include "support/temp_dir.h"
#include "tests/game/campaign/campaign_fixture.h"

namespace {

using cx_knl::Mod;
using cx_knl::Weapon;
using cx_test::weaponTypesOf;

// Which squad slots hold an active agent, and which roster entry each is.
std::array<int, 4> squadEntries(cx_knl::AgentManager &agents) {
    std::array<int, 4> entries{};
    for (size_t slot = 0; slot < 4; ++slot) {
        entries[slot] = -1;
        const cx_knl::Agent *seated = agents.squadMember(slot);
        for (size_t k = 0; seated != nullptr && k < cx_knl::AgentManager::MAX_AGENT; ++k) {
            if (agents.agent(k) == seated && seated->isActive()) {
                entries[slot] = static_cast<int>(k);
            }
        }
    }
    return entries;
}

class SquadLoadout : public testing::Test {
  protected:
    explicit SquadLoadout(const std::vector<int> &types = cx_test::allWeaponTypes())
        : campaign_(types) {}

    bool load(const std::string &text) {
        return controller().loadSquadLoadoutFromFile(files_.write("loadout.txt", text).string());
    }

    GameController &controller() { return campaign_.controller(); }
    GameSession &session() { return campaign_.session(); }
    cx_knl::AgentManager &agents() { return controller().agents(); }
    bool available(Weapon::WeaponType type) {
        return controller().weapons().isAvailable(controller().weapons().getWeapon(type));
    }

    cx_test::CampaignFixture campaign_;
    cx_test::TempDir files_{"loadout"};
};

TEST_F(SquadLoadout, CompanyKeysAndTheirFallbacks) {
    struct Case {
        const char *text;
        std::function<void(GameSession &)> check;
    };
    const Case cases[] = {
        {"funds = 5000\nmoney = 7\n", [](GameSession &s) { EXPECT_EQ(s.getMoney(), 5000); }},
        {"money = 7\n", [](GameSession &s) { EXPECT_EQ(s.getMoney(), 7); }},
        {"funds = -5\n", [](GameSession &s) { EXPECT_EQ(s.getMoney(), 0); }},
        {"funds = lots\n", [](GameSession &s) { EXPECT_EQ(s.getMoney(), 0); }},
        {"company_name = Helix\ncompany = Other\n",
         [](GameSession &s) { EXPECT_EQ(s.getCompanyName(), "Helix"); }},
        {"company = Other\n", [](GameSession &s) { EXPECT_EQ(s.getCompanyName(), "Other"); }},
        {"color = 12\n", [](GameSession &s) { EXPECT_EQ(s.getLogoColour(), 7); }},
        {"color = -2\nlogo_colour = 5\n", [](GameSession &s) { EXPECT_EQ(s.getLogoColour(), 0); }},
        {"logo_colour = 5\n", [](GameSession &s) { EXPECT_EQ(s.getLogoColour(), 5); }},
        {"logo = 50\n", [](GameSession &s) { EXPECT_EQ(s.getLogo(), 39); }},
        {"logo = 12\nlogo_id = 3\n", [](GameSession &s) { EXPECT_EQ(s.getLogo(), 12); }},
        {"logo_id = -4\n", [](GameSession &s) { EXPECT_EQ(s.getLogo(), 0); }},
        // Keys are case-sensitive: these set nothing.
        {"FUNDS = 5000\nColor = 3\n",
         [](GameSession &s) {
             EXPECT_EQ(s.getMoney(), 30000);
             EXPECT_EQ(s.getLogoColour(), 0);
         }},
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(session().reset());
        ASSERT_TRUE(load(c.text)) << c.text;
        SCOPED_TRACE(c.text);
        c.check(session());
    }
}

TEST_F(SquadLoadout, ColourKeepsTheEightColoursDistinctAndTintsThePlayersPeds) {
    cx_eng::AnimationManager animations;
    ASSERT_TRUE(load("color = 3\n"));
    EXPECT_EQ(session().getLogoColour(), 3);
    EXPECT_EQ(g_kallorine_color_id[2], 0);
    EXPECT_EQ(animations.playerFactionColor(), cx_eng::g_Colours[3]);
}

TEST_F(SquadLoadout, ResearchLevelWordsAndNumbers) {
    struct Case {
        const char *value;
        int level;
    };
    const Case cases[] = {
        {"none", 0},    {"Shotgun", 0}, {"starting", 0},  {"DEFAULT", 0}, {"0", 0},
        {"1", 1},       {"mid", 1},     {"Mid-Level", 1}, {"uzi", 1},     {"max", 2},
        {"Maximum", 2}, {"minigun", 2}, {"full", 2},      {"2", 2},       {"7", 2},
        {"-3", 0},      {"banana", 0},  {"\t max", 2},    {"1x", 1},
    };
    for (const Case &c : cases) {
        // Everything available first, so that level 0 shows.
        controller().weapons().cheatEnableAllWeapons();
        ASSERT_TRUE(load(std::string("research_level = ") + c.value + "\n"));
        EXPECT_EQ(available(Weapon::kWeaponTypeUzi), c.level >= 1) << c.value;
        EXPECT_EQ(available(Weapon::kWeaponTypeMinigun), c.level >= 2) << c.value;
        EXPECT_FALSE(available(Weapon::kWeaponTypeLaser)) << c.value;
    }
    // No key: the weapons stay as they were.
    controller().weapons().cheatEnableAllWeapons();
    ASSERT_TRUE(load("funds = 1\n"));
    EXPECT_TRUE(available(Weapon::kWeaponTypeLaser));
}

TEST_F(SquadLoadout, SquadSlotsFromTheSizeAndEachSlotsOwnKey) {
    struct Case {
        const char *text;
        std::array<int, 4> entries;
    };
    const Case cases[] = {
        {"", {0, 1, 2, 3}},
        {"squad_size = 2\n", {0, 1, -1, -1}},
        {"active_agents = 3\n", {0, 1, 2, -1}},
        {"squad_size = 1\nactive_agents = 3\n", {0, -1, -1, -1}},
        {"squad_size = 0\n", {0, -1, -1, -1}},
        {"squad_size = 9\n", {0, 1, 2, 3}},
        {"squad_size = 1\nagent.3.active = yes\n", {0, -1, -1, 3}},
        {"agent.1.active = No\nagent.2.active = TRUE\n", {0, -1, 2, 3}},
        {"agent.2.active = maybe\n", {0, 1, -1, 3}},
        // Nobody left: roster entry 0 goes back into the first slot.
        {"squad_size = 1\nagent.0.active = no\n", {0, -1, -1, -1}},
        {"agent.0.active = 0\nagent.1.active = 0\nagent.2.active = 0\nagent.3.active = 0\n",
         {0, -1, -1, -1}},
    };
    for (const Case &c : cases) {
        agents().reset(false);
        ASSERT_TRUE(load(c.text)) << c.text;
        EXPECT_EQ(squadEntries(agents()), c.entries) << c.text;
    }
}

TEST_F(SquadLoadout, InactiveSeatedAgentsAreMarkedSoAndUnseated) {
    ASSERT_TRUE(load("squad_size = 2\n"));
    EXPECT_FALSE(agents().agent(2)->isActive());
    EXPECT_FALSE(agents().agent(3)->isActive());
    EXPECT_EQ(agents().squadMember(2), nullptr);
    // Seated again by a later file.
    ASSERT_TRUE(load("squad_size = 4\n"));
    EXPECT_EQ(squadEntries(agents()), (std::array<int, 4>{0, 1, 2, 3}));
}

TEST_F(SquadLoadout, AnAgentSeatedElsewhereIsNotSeatedTwice) {
    // Roster entry 2 sits in slot 0; slot 2, its own number, is empty.
    agents().setSquadMember(0, agents().agent(2));
    agents().setSquadMember(2, nullptr);
    ASSERT_TRUE(load("squad_size = 4\n"));
    int seats = 0;
    for (size_t slot = 0; slot < 4; ++slot) {
        seats += agents().squadMember(slot) == agents().agent(2) ? 1 : 0;
    }
    EXPECT_EQ(seats, 1);
    EXPECT_EQ(squadEntries(agents()), (std::array<int, 4>{2, 1, -1, 3}));
}

TEST_F(SquadLoadout, ModsByBodyPartWithPerAgentKeys) {
    agents().agent(4)->addMod(controller().mods().getMod(Mod::kModTypeEyes, Mod::kModVersion2));
    ASSERT_TRUE(load("mods.legs = v3\nmods.arms = 2\nmods.chest = V1\nmods.heart = 4\n"
                     "mods.eyes = three\nagent.1.mods.legs = 1\nagent.1.mods.brain = v2\n"));
    const Mod *legs3 = controller().mods().getMod(Mod::kModTypeLegs, Mod::kModVersion3);
    const Mod *arms2 = controller().mods().getMod(Mod::kModTypeArms, Mod::kModVersion2);
    const Mod *chest1 = controller().mods().getMod(Mod::kModTypeChest, Mod::kModVersion1);
    for (size_t k = 0; k < 8; ++k) {
        const cx_knl::Agent &agent = *agents().agent(k);
        SCOPED_TRACE(k);
        if (k == 1) {
            EXPECT_EQ(agent.slot(Mod::kModTypeLegs),
                      controller().mods().getMod(Mod::kModTypeLegs, Mod::kModVersion1));
            EXPECT_EQ(agent.slot(Mod::kModTypeBrain),
                      controller().mods().getMod(Mod::kModTypeBrain, Mod::kModVersion2));
        } else {
            EXPECT_EQ(agent.slot(Mod::kModTypeLegs), legs3);
            EXPECT_EQ(agent.slot(Mod::kModTypeBrain), nullptr);
        }
        EXPECT_EQ(agent.slot(Mod::kModTypeArms), arms2);
        EXPECT_EQ(agent.slot(Mod::kModTypeChest), chest1);
        EXPECT_EQ(agent.slot(Mod::kModTypeHeart), nullptr);
        EXPECT_EQ(agent.slot(Mod::kModTypeEyes), nullptr);
    }
}

TEST_F(SquadLoadout, WeaponNamesBecomeFullItemsInListOrder) {
    ASSERT_TRUE(load("weapons =  Pistol , shield,, minigun \t\nagent.2.weapons = LASER,uzi\n"));
    for (size_t k = 0; k < 8; ++k) {
        const cx_knl::Agent &agent = *agents().agent(k);
        EXPECT_EQ(weaponTypesOf(agent),
                  k == 2 ? (std::vector<int>{6, 4}) : (std::vector<int>{1, 13, 5}))
            << k;
        for (const cx_knl::WeaponInstance *item : agent.weapons()) {
            EXPECT_EQ(item->ammoRemaining(), item->getWeapon()->ammoCapacity());
        }
    }
}

TEST_F(SquadLoadout, WeaponNameTable) {
    struct Case {
        const char *names;
        std::vector<int> types;
    };
    const Case cases[] = {
        {"pistol", {1}},
        {"gauss,gaussgun", {2, 2}},
        {"shotgun", {3}},
        {"uzi", {4}},
        {"minigun", {5}},
        {"laser", {6}},
        {"flamer,plasma", {7, 7}},
        {"rifle,longrange", {8, 8}},
        {"scanner", {9}},
        {"medikit", {10}},
        {"timebomb,mine,grenade", {11, 11, 11}},
        {"accesscard", {12}},
        {"energyshield,shield", {13, 13}},
        {"persuadatron,persuadotron,persuadertron", {14, 14, 14}},
        {"bazooka, pistols, gauss gun, 1", {}},
        // The expansion's weapons need its data.
        {"airstrike,air_strike,cloneshield,clone_shield,pistol", {1}},
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(load(std::string("agent.0.weapons = ") + c.names + "\n"));
        EXPECT_EQ(weaponTypesOf(*agents().agent(0)), c.types) << c.names;
    }
}

TEST_F(SquadLoadout, ExpansionWeaponsWithTheExpansionData) {
    campaign_.withExpansion();
    ASSERT_TRUE(load("weapons = airstrike, clone_shield, pistol\n"));
    EXPECT_EQ(weaponTypesOf(*agents().agent(0)), (std::vector<int>{15, 16, 1}));
}

TEST_F(SquadLoadout, InventoryHoldsAtMostEightItems) {
    ASSERT_TRUE(
        load("weapons = pistol,pistol,uzi,uzi,laser,laser,minigun,minigun,shotgun,medikit\n"));
    EXPECT_EQ(weaponTypesOf(*agents().agent(0)), (std::vector<int>{1, 1, 4, 4, 6, 6, 5, 5}));
}

TEST_F(SquadLoadout, GearIsStrippedFromAgentsTheFileNamesNothingFor) {
    ASSERT_EQ(agents().agent(0)->numWeapons(), 1u); // the starting pistol
    agents().agent(0)->addMod(controller().mods().getMod(Mod::kModTypeArms, Mod::kModVersion1));
    ASSERT_TRUE(load("squad_size = 2\n"));
    for (size_t k = 0; k < 8; ++k) {
        EXPECT_EQ(agents().agent(k)->numWeapons(), 0u) << k;
        EXPECT_EQ(agents().agent(k)->slot(Mod::kModTypeArms), nullptr) << k;
    }
}

TEST_F(SquadLoadout, NoReadableFileChangesNothing) {
    session().setMoney(4321);
    const std::vector<std::string> paths = {
        (files_ / "missing.txt").string(),
        files_.path().string(),
        "",
    };
    for (const std::string &path : paths) {
        EXPECT_FALSE(controller().loadSquadLoadoutFromFile(path)) << path;
    }
    EXPECT_EQ(session().getMoney(), 4321);
    EXPECT_EQ(agents().agent(0)->numWeapons(), 1u);
    EXPECT_EQ(squadEntries(agents()), (std::array<int, 4>{0, 1, 2, 3}));
}

// No weapon table: the catalogue has no weapon to give.
class SquadLoadoutWithoutWeapons : public SquadLoadout {
  protected:
    SquadLoadoutWithoutWeapons() : SquadLoadout({}) {}
};

TEST_F(SquadLoadoutWithoutWeapons, NamesGiveNoItemWithoutTheirWeapon) {
    ASSERT_TRUE(load("weapons = minigun, pistol, shield, laser\n"));
    for (size_t k = 0; k < 8; ++k) {
        EXPECT_EQ(agents().agent(k)->numWeapons(), 0u) << k;
    }
}

} // namespace
