/*
 * Tests that loading a squad loadout text file through the game controller sets company money,
 * name and logo, weapon research level, which roster agents sit in the four squad slots, and each
 * agent's mods and weapons. Each test writes its text to one file in a temporary directory through
 * the fixture's load helper, then checks the session, the weapon catalogue or the agent manager.
 * squadEntries turns the four seats into roster indices so whole squads compare as arrays.
 * warningsOf captures standard error and the log around a load and returns the warning lines,
 * checking that both outputs agree.
 */
#include <algorithm>
#include <array>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/animation_manager.h"
#include "engine/logo_manager.h"
#include "kernel/missions/agent.h"
#include "kernel/world/weapon_instance.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "tests/game/campaign/campaign_fixture.h"

namespace {

using cx_knl::Mod;
using cx_knl::Weapon;
using cx_test::weaponTypesOf;

// Which squad slots hold an active agent, and which roster entry each is.
std::array<int, 4> squadEntries(cx_knl::AgentManager &agents) {
    // Each slot starts at -1, which stays when the seat is empty or its agent is inactive.
    std::array<int, 4> entries{};
    for (size_t slot = 0; slot < 4; ++slot) {
        entries[slot] = -1;
        const cx_knl::Agent *seated = agents.squadMember(slot);
        // Searches the roster for the seated pointer; a null seat skips the loop, so the slot
        // keeps -1.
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
    // Defaults to every weapon type; SquadLoadoutWithoutWeapons passes an empty list instead.
    explicit SquadLoadout(const std::vector<int> &types = cx_test::allWeaponTypes())
        : campaign_(types) {}

    bool load(const std::string &text) {
        // Every load overwrites the same "loadout.txt", so the warning tests can predict the path
        // printed in each message.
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
    // The cases fix precedence and clamping: funds beats money (5000 over 7), and negative or
    // non-numeric funds read as 0. color 12 clamps to 7, and color -2 clamps to 0 while still
    // beating logo_colour 5. logo 50 clamps to 39, and logo beats logo_id.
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
             // 30000 is the money a reset session holds, because the upper-case key is not read.
             EXPECT_EQ(s.getMoney(), 30000);
             EXPECT_EQ(s.getLogoColour(), 0);
         }},
    };
    for (const Case &c : cases) {
        // Resetting before each case keeps one case's values out of the next.
        ASSERT_TRUE(session().reset());
        ASSERT_TRUE(load(c.text)) << c.text;
        // Placed after the load so the assertion names its text with its own message.
        SCOPED_TRACE(c.text);
        c.check(session());
    }
}

TEST_F(SquadLoadout, ColourKeepsTheEightColoursDistinctAndTintsThePlayersPeds) {
    cx_eng::AnimationManager animations;
    ASSERT_TRUE(load("color = 3\n"));
    EXPECT_EQ(session().getLogoColour(), 3);
    EXPECT_EQ(g_kallorine_color_id[2], 0);
    // The animation manager is built before the load, yet reports table entry 3, so it reads the
    // session colour when asked.
    EXPECT_EQ(animations.playerFactionColor(), cx_eng::g_Colours[3]);
}

TEST_F(SquadLoadout, ResearchLevelWordsAndNumbers) {
    struct Case {
        const char *value;
        int level;
    };
    // Words are matched without regard to case and after leading whitespace is skipped: none,
    // shotgun, starting and default give 0; mid and uzi give 1; max, minigun and full give 2.
    // Numbers above 2 clamp to 2 and negatives to 0. "1x" reads as 1, and an unknown word reads as
    // 0.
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
    // A file without research_level must leave availability alone, so the laser enabled just
    // before stays available.
    ASSERT_TRUE(load("funds = 1\n"));
    EXPECT_TRUE(available(Weapon::kWeaponTypeLaser));
}

TEST_F(SquadLoadout, SquadSlotsFromTheSizeAndEachSlotsOwnKey) {
    struct Case {
        const char *text;
        std::array<int, 4> entries;
    };
    // With no key all four seats stay filled. squad_size beats active_agents, 0 clamps up to one
    // seat and 9 down to four. agent.N.active then overrides the size for its slot, yes, no and
    // true match without regard to case, and "maybe" reads as no.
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
        // Restores the roster between cases so earlier deactivations do not carry over.
        agents().reset(false);
        ASSERT_TRUE(load(c.text)) << c.text;
        EXPECT_EQ(squadEntries(agents()), c.entries) << c.text;
    }
}

TEST_F(SquadLoadout, InactiveSeatedAgentsAreMarkedSoAndUnseated) {
    ASSERT_TRUE(load("squad_size = 2\n"));
    // Agents outside the size are marked inactive as well as losing their seat.
    EXPECT_FALSE(agents().agent(2)->isActive());
    EXPECT_FALSE(agents().agent(3)->isActive());
    EXPECT_EQ(agents().squadMember(2), nullptr);
    // Seated again by a later file.
    ASSERT_TRUE(load("squad_size = 4\n"));
    // A later file with a larger size reactivates and reseats them in their own slots.
    EXPECT_EQ(squadEntries(agents()), (std::array<int, 4>{0, 1, 2, 3}));
}

TEST_F(SquadLoadout, AnAgentSeatedElsewhereIsNotSeatedTwice) {
    // Roster entry 2 sits in slot 0; slot 2, its own number, is empty.
    agents().setSquadMember(0, agents().agent(2));
    // Slot 2 is emptied so that roster entry 2 is seated only in slot 0.
    agents().setSquadMember(2, nullptr);
    ASSERT_TRUE(load("squad_size = 4\n"));
    int seats = 0;
    for (size_t slot = 0; slot < 4; ++slot) {
        seats += agents().squadMember(slot) == agents().agent(2) ? 1 : 0;
    }
    EXPECT_EQ(seats, 1);
    // Entry 2 keeps slot 0 and slot 2 stays empty rather than seating it twice; entry 0 loses its
    // seat.
    EXPECT_EQ(squadEntries(agents()), (std::array<int, 4>{2, 1, -1, 3}));
}

TEST_F(SquadLoadout, ModsByBodyPartWithPerAgentKeys) {
    // Agent 4's existing eyes mod must vanish, because "three" is no version and leaves the slot
    // empty.
    agents().agent(4)->addMod(controller().mods().getMod(Mod::kModTypeEyes, Mod::kModVersion2));
    ASSERT_TRUE(load("mods.legs = v3\nmods.arms = 2\nmods.chest = V1\nmods.heart = 4\n"
                     "mods.eyes = three\nagent.1.mods.legs = 1\nagent.1.mods.brain = v2\n"));
    const Mod *legs3 = controller().mods().getMod(Mod::kModTypeLegs, Mod::kModVersion3);
    const Mod *arms2 = controller().mods().getMod(Mod::kModTypeArms, Mod::kModVersion2);
    const Mod *chest1 = controller().mods().getMod(Mod::kModTypeChest, Mod::kModVersion1);
    // All eight roster entries get the shared mods; agent.1 keys replace only its legs and add a
    // brain. heart = 4 is no version, so that slot stays empty.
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
    // Names are trimmed and matched without regard to case, and empty entries are skipped;
    // agent.2's own list replaces the shared list rather than adding to it.
    ASSERT_TRUE(load("weapons =  Pistol , shield,, minigun \t\nagent.2.weapons = LASER,uzi\n"));
    for (size_t k = 0; k < 8; ++k) {
        const cx_knl::Agent &agent = *agents().agent(k);
        EXPECT_EQ(weaponTypesOf(agent),
                  k == 2 ? (std::vector<int>{6, 4}) : (std::vector<int>{1, 13, 5}))
            << k;
        for (const cx_knl::WeaponInstance *item : agent.weapons()) {
            // Every item is created with a full magazine.
            EXPECT_EQ(item->ammoRemaining(), item->getWeapon()->ammoCapacity());
        }
    }
}

TEST_F(SquadLoadout, WeaponNameTable) {
    struct Case {
        const char *names;
        std::vector<int> types;
    };
    // Several aliases map to one type. Names with blanks, plurals, unknown names and bare numbers
    // give nothing.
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
        // Each case replaces agent 0's weapons, so the types come from that case's names alone.
        EXPECT_EQ(weaponTypesOf(*agents().agent(0)), c.types) << c.names;
    }
}

TEST_F(SquadLoadout, ExpansionWeaponsWithTheExpansionData) {
    // The expansion data must be in place before the load for types 15 and 16 to exist.
    campaign_.withExpansion();
    ASSERT_TRUE(load("weapons = airstrike, clone_shield, pistol\n"));
    EXPECT_EQ(weaponTypesOf(*agents().agent(0)), (std::vector<int>{15, 16, 1}));
}

TEST_F(SquadLoadout, InventoryHoldsAtMostEightItems) {
    ASSERT_TRUE(
        load("weapons = pistol,pistol,uzi,uzi,laser,laser,minigun,minigun,shotgun,medikit\n"));
    // Items past the eighth are dropped, here the shotgun and the medikit.
    EXPECT_EQ(weaponTypesOf(*agents().agent(0)), (std::vector<int>{1, 1, 4, 4, 6, 6, 5, 5}));
}

TEST_F(SquadLoadout, GearIsStrippedFromAgentsTheFileNamesNothingFor) {
    ASSERT_EQ(agents().agent(0)->numWeapons(), 1u); // the starting pistol
    agents().agent(0)->addMod(controller().mods().getMod(Mod::kModTypeArms, Mod::kModVersion1));
    // The file names no weapons or mods, so every roster entry, seated or not, loses its pistol
    // and arms mod.
    ASSERT_TRUE(load("squad_size = 2\n"));
    for (size_t k = 0; k < 8; ++k) {
        EXPECT_EQ(agents().agent(k)->numWeapons(), 0u) << k;
        EXPECT_EQ(agents().agent(k)->slot(Mod::kModTypeArms), nullptr) << k;
    }
}

TEST_F(SquadLoadout, NoReadableFileChangesNothing) {
    session().setMoney(4321);
    // A missing file, a directory and an empty path each make the load return false before
    // anything is changed.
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

// The warning lines a load said on standard error and in the log; both must
// hold the same lines, one per problem.
std::vector<std::string> warningsOf(const std::function<void()> &load) {
    // The capture starts before the load so it sees every log line the load writes.
    cx_test::LogCapture log;
    testing::internal::CaptureStderr();
    load();
    const std::string errors = testing::internal::GetCapturedStderr();
    std::vector<std::string> said;
    std::istringstream lines(errors);
    for (std::string line; std::getline(lines, line);) {
        // Each stderr line must start with "WARNING: "; substr drops those nine characters, and
        // min guards lines shorter than that.
        EXPECT_EQ(line.rfind("WARNING: ", 0), 0u) << line;
        said.push_back(line.substr(std::min(line.size(), size_t{9})));
        // The same text must appear as a whole log line with this fixed prefix.
        EXPECT_NE(log.text().find("[WARN ] [IO   ] [GameController] [loadSquadLoadoutFromFile]: " +
                                  said.back() + "\n"),
                  std::string::npos)
            << log.text();
    }
    return said;
}

// Mistakes are read as the file format reads them, but each is named with its
// line, so that a player can find the typo.
TEST_F(SquadLoadout, MistakesAreWarnedAboutOnceEachWithTheirLine) {
    // The two comment lines and the trailing blank after "7" produce no warning. Active flags
    // exist only for slots 0 to 3, so agent.4.active is unknown, and the zero-padded "01" is not
    // read as 1.
    const std::string text = "# my squad\n"
                             "funds = lots\n"
                             "fundz = 5000\n"
                             "weapons = pistol, gaus, minigun\n"
                             "# a line of its own, not a value's continuation:\n"
                             "squad size 3\n"
                             "mods.legs = v4\n"
                             "agent.1.active = ja\n"
                             "agent.4.active = yes\n"
                             "agent.01.weapons = uzi\n"
                             "research_level = lots\n"
                             "logo = 7 \n"
                             "weapons.extra = uzi\n";
    const std::string path = (files_ / "loadout.txt").string();
    session().setMoney(4321);
    const std::vector<std::string> said = warningsOf([&] { ASSERT_TRUE(load(text)); });
    const std::string at = "Loadout file " + path + ", line ";
    EXPECT_EQ(said, (std::vector<std::string>{
                        at + "2: funds = \"lots\" is not a whole number: read as 0",
                        at + "3: unknown key \"fundz\": left out",
                        at + "4: weapons: \"gaus\" is no weapon: left out",
                        at + "6: \"squad size 3\" is no key = value line: left out",
                        at + "7: mods.legs = \"v4\" is no mod version (1, 2, 3, v1, v2, v3): the "
                             "slot stays empty",
                        at + "8: agent.1.active = \"ja\" is neither yes nor no: read as no",
                        at + "9: unknown key \"agent.4.active\": left out",
                        at + "10: unknown key \"agent.01.weapons\": left out",
                        at + "11: research_level = \"lots\" is no research level: read as 0",
                        at + "13: unknown key \"weapons.extra\": left out",
                    }));
    // Read as the format reads it all the same.
    EXPECT_EQ(session().getMoney(), 0);
    // Despite the warnings the values are applied: funds read as 0, "gaus" is dropped leaving
    // pistol and minigun.
    EXPECT_EQ(weaponTypesOf(*agents().agent(0)), (std::vector<int>{1, 5}));
    // The malformed size line sets nothing, and "ja" reads as no, which empties slot 1.
    EXPECT_EQ(squadEntries(agents()), (std::array<int, 4>{0, -1, 2, 3}));
    EXPECT_EQ(session().getLogo(), 7);

    // A sound file says nothing.
    EXPECT_TRUE(warningsOf([&] {
                    // Only "Gauss Gun" warns: agent.17.weapons is accepted, the company value
                    // keeps everything after the first '=', and "none" leaves the eyes slot empty
                    // without a warning.
                    ASSERT_TRUE(load("funds = 100\nagent.17.weapons = uzi, Gauss Gun\n"
                                     "agent.3.active = No\nmods.brain = V2\nresearch_level = max\n"
                                     "company = A = B\nmods.eyes = none\n"));
                }).size() == 1u)
        << "only the gun with a blank in its name";
}

// Random bytes are no loadout: whatever they happen to hold is warned about,
// and nothing unprintable reaches the terminal.
TEST_F(SquadLoadout, RandomBytesAreWarnedAboutInPrintableLines) {
    // A fixed seed makes the bytes, and thus the warnings, the same on every run.
    std::mt19937 random(45);
    std::string bytes(3000, '\0');
    for (char &c : bytes) {
        c = static_cast<char>(random() & 0xFF);
    }
    // A few keys for sure, between the noise.
    bytes += "\n\x01\x02 = 3\nmoney = \xFF\xFE\n";
    const std::vector<std::string> said = warningsOf([&] { ASSERT_TRUE(load(bytes)); });
    ASSERT_GE(said.size(), 2u);
    for (const std::string &line : said) {
        for (char c : line) {
            // Only printable ASCII may reach the terminal; raw bytes are shown escaped, as
            // "\xFF\xFE" below.
            EXPECT_TRUE(c >= 0x20 && c < 0x7F) << line;
        }
        // Each warning line is kept to at most 400 characters, however long the noisy input line.
        EXPECT_LE(line.size(), 400u) << line;
    }
    EXPECT_NE(std::find(said.begin(), said.end(),
                        "Loadout file " + (files_ / "loadout.txt").string() + ", line " +
                            std::to_string(std::count(bytes.begin(), bytes.end(), '\n')) +
                            ": money = \"\\xFF\\xFE\" is not a whole number: read as 0"),
              said.end());
}

// No weapon table: the catalogue has no weapon to give.
class SquadLoadoutWithoutWeapons : public SquadLoadout {
  protected:
    // An empty type list leaves the catalogue with no weapons to hand out.
    SquadLoadoutWithoutWeapons() : SquadLoadout({}) {}
};

TEST_F(SquadLoadoutWithoutWeapons, NamesGiveNoItemWithoutTheirWeapon) {
    // Known names still give nothing, because each needs its weapon in the catalogue.
    ASSERT_TRUE(load("weapons = minigun, pistol, shield, laser\n"));
    for (size_t k = 0; k < 8; ++k) {
        EXPECT_EQ(agents().agent(k)->numWeapons(), 0u) << k;
    }
}

} // namespace
