/*
 * Drives GameController through a synthetic campaign data set: reset and rival quotas, loading and
 * ending missions, time and research on the world map, rival moves, saves, cheats and custom
 * mission folders. Each GameControllerTest holds a SyntheticCampaign, which must report
 * initialised before a test runs. Mission tests load a country through the campaign and end it
 * with endMission. That applies the outcome: the time played, the dead and their gear, the
 * countries and the rivals' moves. RandReplay follows the rand() draws, so a test can both predict
 * a drawn count and check that nothing else drew.
 */
#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/campaign/game_controller.h"
#include "game/campaign/game_session.h"
#include "kernel/missions/agent.h"
#include "kernel/missions/mission.h"
#include "kernel/missions/mod.h"
#include "kernel/peds/ped_instance.h"
#include "kernel/world/squad.h"
#include "kernel/world/weapon_instance.h"
#include "support/byte_writer.h"
#include "support/campaign_fixture.h"
#include "support/rand_replay.h"
#include "support/temp_dir.h"

namespace game_controller_test {

namespace {

namespace fs = std::filesystem;
using cx_knl::Mission;
using cx_knl::PedInstance;
using cx_test::countriesPerRival;
using cx_test::RandReplay;
using cx_test::SyntheticCampaign;

// The first country's mission, whose win opens kSecondCountry.
constexpr int kFirstCountry = 9;  // mission 1
constexpr int kSecondCountry = 4; // mission 20, opened by the first
// Game time runs at 4000 ms per hour: 3999 ms pass no hour and one more ms passes one.
constexpr uint32_t kMsPerHour = 4000;

// Each country's owner, in g_Blocks order, so the map before and after a step can be compared.
std::vector<uint8_t> owners() {
    std::vector<uint8_t> out;
    for (const Block &block : g_Blocks) {
        out.push_back(block.owner);
    }
    return out;
}

// Each country's status, in g_Blocks order.
std::vector<int32_t> statuses() {
    std::vector<int32_t> out;
    for (const Block &block : g_Blocks) {
        out.push_back(block.status);
    }
    return out;
}

// Every country held by the player, but for the listed ones, open and held
// by the given rivals.
void onlyListedCountriesHeldByRivals(const std::vector<std::pair<int, uint8_t>> &held) {
    // Every country starts owned with owner 0, so only the listed countries are open to rivals.
    for (Block &block : g_Blocks) {
        block.status = Block::kStatusOwned;
        block.owner = 0;
    }
    for (const auto &[index, rival] : held) {
        g_Blocks[static_cast<size_t>(index)].status = Block::kStatusAvailable;
        g_Blocks[static_cast<size_t>(index)].owner = rival;
    }
}

// A seed whose first rand() draw passes the test.
template <typename Wanted> unsigned seedWhoseFirstDraw(Wanted wanted) {
    // Tries seeds from 1 upwards and returns the first whose first draw passes; it loops for ever
    // if none does.
    for (unsigned seed = 1;; ++seed) {
        if (wanted(RandReplay(seed, 1).at(0))) {
            return seed;
        }
    }
}

class GameControllerTest : public testing::Test {
  protected:
    // A campaign that failed to build stops each test here before it runs.
    void SetUp() override { ASSERT_TRUE(campaign_.initialised()); }

    GameController &controller() { return campaign_.controller(); }
    GameSession &session() { return campaign_.session(); }

    SyntheticCampaign campaign_;
};

TEST_F(GameControllerTest, ResetGivesEveryRivalItsQuotaAndOpensTheFirstCountry) {
    std::vector<std::vector<uint8_t>> draws;
    for (int round = 0; round < 2; ++round) {
        // Resetting twice checks that a reset does not depend on the campaign before it.
        ASSERT_TRUE(controller().reset());
        // Six rivals get seven countries and the last gets eight.
        EXPECT_EQ(countriesPerRival(), (std::array<int, 7>{7, 7, 7, 7, 7, 7, 8}));
        draws.push_back(owners());
        std::vector<int32_t> expected(GameSession::NB_MISSION, Block::kStatusLocked);
        expected[kFirstCountry] = Block::kStatusAvailable;
        EXPECT_EQ(statuses(), expected);
        EXPECT_EQ(session().getSelectedBlockId(), kFirstCountry);
        EXPECT_EQ(session().getMoney(), 30000);
        EXPECT_EQ(campaign_.rosterSize(), cx_knl::AgentManager::kStartingAgents);
        EXPECT_EQ(controller().missions().mission(), nullptr);
    }
    // The owners are drawn again on each reset, so the two maps differ.
    EXPECT_NE(draws[0], draws[1]) << "owners are drawn anew";
}

TEST(GameControllerExpansionTest, ExpansionStartsWithTheConqueredWestAndEveryItem) {
    SyntheticCampaign campaign(SyntheticCampaign::DataSet::kExpansion);
    ASSERT_TRUE(campaign.initialised());
    // In the expansion the countries listed start owned, 0 to 3 and 8 are open and the rest stay
    // locked.
    const std::vector<int> owned = {4,  5,  6,  7,  9,  10, 11, 12, 13, 14, 20, 21, 22, 23, 24,
                                    28, 29, 30, 31, 32, 35, 36, 37, 41, 42, 43, 44, 45, 49};
    std::vector<int32_t> expected(GameSession::NB_MISSION, Block::kStatusLocked);
    for (int i : owned) {
        expected[static_cast<size_t>(i)] = Block::kStatusOwned;
        EXPECT_EQ(g_Blocks[static_cast<size_t>(i)].owner, 0) << i;
    }
    for (int i : {0, 1, 2, 3, 8}) {
        expected[static_cast<size_t>(i)] = Block::kStatusAvailable;
    }
    EXPECT_EQ(statuses(), expected);
    EXPECT_EQ(campaign.session().getSelectedBlockId(), 0);
    GameController &controller = campaign.controller();
    // Every weapon in the catalogue is on sale, along with three versions of each mod type.
    EXPECT_EQ(controller.weapons().availableWeapons().elements().size(),
              controller.weapons().catalogueSize());
    EXPECT_EQ(controller.mods().availableMods().elements().size(),
              static_cast<size_t>(cx_knl::Mod::kNumModTypes * 3));
}

TEST_F(GameControllerTest, EmptySquadIsFilledFromTheRosterBeforeTheMissionLoads) {
    // With the squad empty, loading fills slot i with roster agent i for every slot.
    controller().agents().clearSquad();
    ASSERT_NE(campaign_.loadCountry(kFirstCountry), nullptr);
    for (size_t slot = 0; slot < cx_knl::Squad::kMaxSlot; ++slot) {
        EXPECT_EQ(controller().agents().squadMember(slot), controller().agents().agent(slot));
    }

    // A squad of one stays a squad of one.
    controller().agents().clearSquad();
    // A squad holding one agent in slot 2 is kept as it is: loading does not fill the empty slots.
    controller().agents().setSquadMember(2, controller().agents().agent(5));
    ASSERT_NE(campaign_.loadCountry(kFirstCountry), nullptr);
    EXPECT_EQ(controller().agents().squadMember(0), nullptr);
    EXPECT_EQ(controller().agents().squadMember(2), controller().agents().agent(5));
}

// Every end keeps the survivors' gear and buries the dead; only a win
// changes the map.
TEST_F(GameControllerTest, WonLostAndAbortedMissionsEnd) {
    struct Case {
        Mission::Status status;
        bool won;
    };
    for (const Case c : {Case{Mission::kCompleted, true}, Case{Mission::kFailed, false},
                         Case{Mission::kAborted, false}}) {
        SCOPED_TRACE(c.status);
        ASSERT_TRUE(controller().reset());
        Mission *mission = campaign_.loadCountry(kFirstCountry);
        ASSERT_NE(mission, nullptr);
        // Loading moves the squad's weapons into the mission's peds, so each agent holds none
        // while its ped carries them.
        std::array<size_t, 4> carried{};
        for (size_t slot = 0; slot < carried.size(); ++slot) {
            carried[slot] = mission->getSquad()->member(slot)->numWeapons();
            EXPECT_EQ(controller().agents().squadMember(slot)->numWeapons(), 0u);
        }
        const cx_knl::Agent *survivor = controller().agents().squadMember(1);
        const std::vector<uint8_t> ownersBefore = owners();

        RandReplay replay(7);
        // With a third argument of 1, slot 0's agent is gone afterwards and the roster is one
        // agent smaller.
        campaign_.endMission(c.status, 2 * kMsPerHour, 1);

        // The mission took 2 * 4000 ms, which is two game hours.
        EXPECT_EQ(session().getTimeManager().hour(), 2u);
        EXPECT_EQ(campaign_.rosterSize(), cx_knl::AgentManager::kStartingAgents - 1);
        EXPECT_EQ(controller().agents().squadMember(0), nullptr) << "the dead leave the squad";
        EXPECT_EQ(controller().agents().squadMember(1), survivor);
        // Surviving agents get back the weapons their peds carried.
        for (size_t slot = 1; slot < carried.size(); ++slot) {
            EXPECT_EQ(controller().agents().squadMember(slot)->numWeapons(), carried[slot]);
        }
        const Block &first = g_Blocks[kFirstCountry];
        const Block &second = g_Blocks[kSecondCountry];
        if (c.won) {
            EXPECT_EQ(first.status, Block::kStatusOwned);
            EXPECT_EQ(first.popularity, STAT_VERY_HAPPY);
            EXPECT_EQ(first.owner, 0);
            EXPECT_EQ(second.status, Block::kStatusAvailable);
            // Seven active rivals make 2 to 10 moves, each giving one other
            // country a new owner; no day passed, so that was the only draw.
            int moved = 0;
            // Counts the countries other than the won one that changed owner.
            for (size_t i = 0; i < g_Blocks.size(); ++i) {
                moved += i != kFirstCountry && g_Blocks[i].owner != ownersBefore[i] ? 1 : 0;
            }
            EXPECT_EQ(moved, replay.next() % 9 + 2);
            EXPECT_TRUE(replay.drewAsReplayed());
        } else {
            EXPECT_EQ(first.status, Block::kStatusAvailable);
            EXPECT_EQ(second.status, Block::kStatusLocked);
            // A lost or aborted mission leaves every owner as it was and makes no draw.
            EXPECT_EQ(owners(), ownersBefore);
            EXPECT_TRUE(replay.drewAsReplayed()) << "no rival moved";
        }
    }
}

// A squad wiped out after the last objective was met does not undo the
// win: the mission is applied once, as won.
TEST_F(GameControllerTest, WonMissionEndedAgainWhenTheSquadDiesIsAppliedOnceAsWon) {
    Mission *mission = campaign_.loadCountry(kFirstCountry);
    ASSERT_NE(mission, nullptr);
    mission->stats().missionTime = 3 * kMsPerHour;
    // Winning first sets the status and the stats.
    mission->endWithStatus(Mission::kCompleted);
    const cx_knl::MissionStats afterWin = mission->stats();
    for (size_t slot = 0; slot < cx_knl::Squad::kMaxSlot; ++slot) {
        mission->getSquad()->member(slot)->setHealth(0);
    }
    // A second end, after the whole squad died, changes neither status nor stats.
    mission->endWithStatus(Mission::kFailed);
    EXPECT_EQ(mission->status(), Mission::kCompleted);
    EXPECT_EQ(mission->stats(), afterWin) << "casualties are counted once";

    // Applied once as won: three hours pass from missionTime, the first country is owned, the
    // second opens and all four dead agents leave the roster.
    controller().handle_mission_end(mission);
    EXPECT_EQ(session().getTimeManager().hour(), 3u);
    EXPECT_EQ(g_Blocks[kFirstCountry].status, Block::kStatusOwned);
    EXPECT_EQ(g_Blocks[kSecondCountry].status, Block::kStatusAvailable);
    EXPECT_EQ(campaign_.rosterSize(), cx_knl::AgentManager::kStartingAgents - 4);
}

TEST_F(GameControllerTest, PersuadedLivingEnemyAgentsJoinTheCompanyWithTheirGear) {
    for (bool fullRoster : {false, true}) {
        SCOPED_TRACE(fullRoster);
        ASSERT_TRUE(controller().reset());
        Mission *mission = campaign_.loadCountry(kFirstCountry);
        ASSERT_NE(mission, nullptr);
        PedInstance *leader = mission->getSquad()->member(0);
        std::vector<PedInstance *> others;
        // The peds after the squad's are the mission's others, and an enemy agent is searched for
        // among them.
        for (size_t i = mission->getSquad()->size(); i < mission->numPeds(); ++i) {
            others.push_back(mission->ped(i));
        }
        auto enemyAgent = std::find_if(others.begin(), others.end(), [](PedInstance *p) {
            return p->groupSubId() == PedInstance::kPedTypeAgent;
        });
        ASSERT_NE(enemyAgent, others.end());
        PedInstance *recruit = *enemyAgent;
        const size_t recruitWeapons = recruit->numWeapons();
        ASSERT_GT(recruitWeapons, 0u);
        // An eyes mod on the recruit shows that mods come along with the weapons.
        cx_knl::Mod *eyes =
            controller().mods().getMod(cx_knl::Mod::kModTypeEyes, cx_knl::Mod::kModVersion2);
        ASSERT_NE(eyes, nullptr);
        recruit->addMod(eyes);
        recruit->setPersuader(leader);
        // Another enemy agent, persuaded too, but killed.
        PedInstance *fallen = others.front() == recruit ? others.back() : others.front();
        // Made an agent and persuaded but dead, so it must not join.
        fallen->setGroupSubId(PedInstance::kPedTypeAgent);
        fallen->setPersuader(leader);
        fallen->setHealth(0);
        if (fullRoster) {
            // createAgent returns null once the roster is full, so this fills it.
            while (controller().agents().createAgent(false) != nullptr) {
            }
        }
        const size_t before = campaign_.rosterSize();

        campaign_.endMission(Mission::kCompleted, kMsPerHour);
        // The recruit is counted even when the full roster cannot take it.
        EXPECT_EQ(mission->stats().recruits, 1u);
        if (fullRoster) {
            EXPECT_EQ(campaign_.rosterSize(), before);
            continue;
        }
        ASSERT_EQ(campaign_.rosterSize(), before + 1);
        // The recruit fills the next roster slot, at the old size.
        const cx_knl::Agent *joined = controller().agents().agent(before);
        ASSERT_NE(joined, nullptr);
        EXPECT_EQ(joined->numWeapons(), recruitWeapons);
        EXPECT_EQ(joined->slot(cx_knl::Mod::kModTypeEyes), eyes);
        // The weapons were moved to the new agent, not copied.
        EXPECT_EQ(recruit->numWeapons(), 0u);
    }
}

// 400000 ms of play are 100 game hours: four days from midnight, five from
// 20:00, each drawing the two population draws of every country (no country
// is owned, so nothing else draws).
TEST_F(GameControllerTest, FourHundredSecondsArePlayedAsAHundredHours) {
    struct Case {
        unsigned startHour;
        unsigned days;
        unsigned endHour;
    };
    // 400000 ms at 4000 ms per hour is 100 hours. From hour 0 that is four days and four hours.
    // From hour 20 it is 120 hours, five whole days, ending at hour 0.
    for (const Case c : {Case{0, 4, 4}, Case{20, 5, 0}}) {
        SCOPED_TRACE(c.startHour);
        ASSERT_TRUE(controller().reset());
        session().getTimeManager().setTime(85, 1, c.startHour);
        ASSERT_NE(campaign_.loadCountry(kFirstCountry), nullptr);
        RandReplay replay(11, 2000);
        campaign_.endMission(Mission::kAborted, 400000);
        EXPECT_EQ(session().getTimeManager().hour(), c.endHour);
        EXPECT_EQ(session().getTimeManager().day(), 1 + c.days);
        // Each day draws twice for every country, and nothing else draws because no country is
        // owned.
        for (unsigned draw = 0; draw < c.days * 2 * GameSession::NB_MISSION; ++draw) {
            replay.next();
        }
        EXPECT_TRUE(replay.drewAsReplayed());
    }
}

// The hundred hours find 50 in the till: the project advances by the hours
// that money pays for, at its hourly cost, and no further.
TEST_F(GameControllerTest, ResearchOfThoseHoursIsPaidOnlyWithTheMoneyThereIs) {
    cx_knl::ResearchManager &research = session().researchManager();
    ASSERT_FALSE(research.getAvailableWeaponsSearch().elements().empty());
    cx_knl::Research *project = research.getAvailableWeaponsSearch().elements().front();
    research.start(project);
    // The funding is taken as a daily cost split over 24 hours. Example: funding of 240 costs 10
    // an hour, so 50 pays for 5 hours and leaves 0.
    const int hourly = project->getCurrFunding() / 24;
    ASSERT_GT(hourly, 0);
    ASSERT_LT(hourly, 50) << "the money must pay for some hours but not all";
    const int paidHours = 50 / hourly;
    ASSERT_LT(paidHours, 100);
    session().setMoney(50);
    ASSERT_NE(campaign_.loadCountry(kFirstCountry), nullptr);
    campaign_.endMission(Mission::kAborted, 400000);

    EXPECT_EQ(session().getMoney(), 50 - hourly * paidHours);
    ASSERT_EQ(research.getCurrSearch(), project);
    ASSERT_EQ(project->getProgressList().size(), 1u);
    const cx_knl::Research::ProgressPoint &point = project->getProgressList().back();
    EXPECT_EQ(point.hours, paidHours);
    EXPECT_EQ(point.level, 0);
    // A single progress point at level 0 whose percent is the first coefficient times the hours
    // paid.
    EXPECT_FLOAT_EQ(point.percent,
                    cx_knl::Research::g_CoeffsProg[0] * static_cast<float>(paidHours));
}

// New campaigns, loaded games and data reloads all reset the catalogue: the
// records of the campaigns before go once no item uses them.
TEST_F(GameControllerTest, NewCampaignsAndLoadsDoNotPileUpWeaponCatalogues) {
    // Slot 1 gives the loads below a game to read, and the rounds alternate between reset and
    // load.
    ASSERT_TRUE(controller().saveGameToFile(1, "Again"));
    for (int round = 0; round < 40; ++round) {
        ASSERT_TRUE(round % 2 == 0 ? controller().reset() : controller().loadGameFromFile(1));
    }
    // Retired catalogue records stay bounded by twice the catalogue instead of growing with each
    // round.
    EXPECT_LE(controller().weapons().retiredCount(), 2 * controller().weapons().catalogueSize());
    // The agents' items point into the live catalogue.
    const cx_knl::Agent *agent = controller().agents().agent(0);
    ASSERT_NE(agent, nullptr);
    ASSERT_GT(agent->numWeapons(), 0u);
    // An agent's item resolves to the same entry that the live catalogue returns for its type.
    EXPECT_EQ(agent->weapons().front()->getWeapon(),
              controller().weapons().getWeapon(agent->weapons().front()->getWeaponType()));
}

// The debug menu's cheats during a mission: the peds carry the squad's gear,
// so the roster may change only once the mission's outcome is applied.
TEST_F(GameControllerTest, RosterCheatsDuringAMissionWaitForItsEnd) {
    Mission *mission = campaign_.loadCountry(kFirstCountry);
    ASSERT_NE(mission, nullptr);
    ASSERT_TRUE(controller().isMissionInPlay());
    std::vector<cx_knl::Agent *> roster;
    for (size_t slot = 0; slot < cx_knl::AgentManager::MAX_AGENT; ++slot) {
        roster.push_back(controller().agents().agent(slot));
    }
    const cx_knl::Agent *survivor = controller().agents().squadMember(1);
    ASSERT_NE(survivor, nullptr);
    const PedInstance *survivorPed = mission->getSquad()->member(1);
    ASSERT_NE(survivorPed, nullptr);
    const size_t carried = survivorPed->numWeapons();
    ASSERT_GT(carried, 0u);

    controller().cheatFemaleRecruits();
    controller().cheatFunds();
    controller().cheatEquipAllMods();
    controller().cheatEquipFancyWeapons();
    // The funds take effect at once, even during a mission.
    EXPECT_EQ(session().getMoney(), 100000000) << "the funds do not wait";
    // The roster itself is not changed while the mission runs.
    for (size_t slot = 0; slot < cx_knl::AgentManager::MAX_AGENT; ++slot) {
        EXPECT_EQ(controller().agents().agent(slot), roster[slot]) << slot;
    }
    // The survivor's weapons are still with its ped, so its agent holds none yet.
    EXPECT_EQ(survivor->numWeapons(), 0u) << "its gear is in the mission";

    campaign_.endMission(Mission::kAborted, kMsPerHour, 1);
    EXPECT_FALSE(controller().isMissionInPlay());
    // Then the cheats: a new roster, every agent in the cheats' gear.
    EXPECT_EQ(campaign_.rosterSize(), cx_knl::AgentManager::kStartingAgents);
    for (size_t slot = 0; slot < cx_knl::AgentManager::kStartingAgents; ++slot) {
        const cx_knl::Agent *agent = controller().agents().agent(slot);
        ASSERT_NE(agent, nullptr);
        EXPECT_TRUE(agent->isFemale());
        EXPECT_EQ(agent->numWeapons(), cx_knl::WeaponHolder::kMaxHoldedWeapons);
        EXPECT_NE(agent->slot(cx_knl::Mod::kModTypeBrain), nullptr);
    }
    // The new squad is filled from roster slots 0 onwards.
    for (size_t s = 0; s < cx_knl::Squad::kMaxSlot; ++s) {
        EXPECT_EQ(controller().agents().squadMember(s), controller().agents().agent(s));
    }

    // Outside a mission they apply at once.
    controller().agents().agent(0)->destroyAllWeapons();
    controller().cheatEquipFancyWeapons();
    EXPECT_EQ(controller().agents().agent(0)->numWeapons(),
              cx_knl::WeaponHolder::kMaxHoldedWeapons);
}

TEST_F(GameControllerTest, TimeOnTheWorldMapTellsWhenAnHourPassedAndCollectsTaxes) {
    // updateTime tells whether an hour passed: 3999 ms do not pass one, and the next ms does.
    EXPECT_FALSE(controller().updateTime(kMsPerHour - 1));
    EXPECT_TRUE(controller().updateTime(1));
    EXPECT_EQ(session().getTimeManager().hour(), 1u);

    g_Blocks[kFirstCountry].status = Block::kStatusOwned;
    const int money = session().getMoney();
    // Twenty-three more hours reach day 2, and the new day pays one day's tax from the owned first
    // country at rate 30.
    EXPECT_TRUE(controller().updateTime(23 * kMsPerHour));
    EXPECT_EQ(session().getTimeManager().day(), 2u);
    EXPECT_EQ(session().getMoney(),
              money + session().getTaxRevenue(g_Blocks[kFirstCountry].population, 30));
}

TEST_F(GameControllerTest, ConfirmedUserInfosTakeTheColourFromItsRivalAndActAsACheat) {
    // Picks the colour that rival 3 uses.
    const int rivalColour = g_kallorine_color_id[3];
    controller().change_user_infos("ACME", "Ilse", 12, rivalColour);
    EXPECT_EQ(session().getCompanyName(), "ACME");
    EXPECT_EQ(session().getUserName(), "Ilse");
    EXPECT_EQ(session().getLogo(), 12);
    EXPECT_EQ(session().getLogoColour(), rivalColour);
    // The rival takes the player's previous colour, which is 0 here.
    EXPECT_EQ(g_kallorine_color_id[3], 0) << "the rival took the player's old colour";
    EXPECT_EQ(session().getMoney(), 30000);

    // This particular company name works as the funds cheat.
    controller().change_user_infos("buy a ship", "Ilse", 12, rivalColour);
    EXPECT_EQ(session().getMoney(), 100000000);
}

TEST_F(GameControllerTest, RivalMovesFollowTheNumberOfActiveRivals) {
    struct Case {
        int active;
        int range;
        int least;
    };
    // Below two or above seven active rivals there are no moves and no draw. Otherwise a move
    // count is r % range + least. Example: seven rivals give r % 9 + 2, that is 2 to 10, and three
    // rivals give 1 to 4.
    const Case cases[] = {{-1, 0, 0}, {0, 0, 0}, {1, 0, 0}, {2, 2, 1}, {3, 4, 1},
                          {4, 5, 1},  {5, 6, 2}, {6, 7, 2}, {7, 9, 2}, {8, 0, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.active);
        RandReplay replay(static_cast<unsigned>(40 + c.active));
        const int moves = controller().get_nb_mvt_for_active_kalos(c.active);
        if (c.range == 0) {
            EXPECT_EQ(moves, 0);
        } else {
            EXPECT_EQ(moves, replay.next() % c.range + c.least);
        }
        // The cases with no moves drew nothing.
        EXPECT_TRUE(replay.drewAsReplayed());
    }
}

TEST_F(GameControllerTest, FewerThanTwoActiveRivalsMoveNothing) {
    // No rival at all, then one rival holding three countries: neither case counts two active
    // rivals.
    for (const auto &held : {std::vector<std::pair<int, uint8_t>>{},
                             std::vector<std::pair<int, uint8_t>>{{3, 5}, {17, 5}, {30, 5}}}) {
        onlyListedCountriesHeldByRivals(held);
        const std::vector<uint8_t> before = owners();
        RandReplay replay(3);
        controller().simulate_enemy_moves();
        EXPECT_EQ(owners(), before);
        EXPECT_TRUE(replay.drewAsReplayed());
    }
}

// Four moves among three countries: the turn ends once all three have
// moved, each to another of the three rivals.
TEST_F(GameControllerTest, RivalsTurnWithMoreMovesThanCountriesEnds) {
    onlyListedCountriesHeldByRivals({{10, 0}, {20, 1}, {30, 2}});
    // The seed's first draw, through draw % 4 + 1, asks for four moves, one more than the
    // countries open to rivals.
    RandReplay replay(seedWhoseFirstDraw([](int draw) { return draw % 4 + 1 == 4; }), 1);
    controller().simulate_enemy_moves();
    // Each of the three countries now belongs to one of the other two rivals.
    for (const auto &[index, rival] : {std::pair<int, int>{10, 0}, {20, 1}, {30, 2}}) {
        const int owner = g_Blocks[static_cast<size_t>(index)].owner;
        EXPECT_NE(owner, rival) << index;
        EXPECT_LE(owner, 2) << index;
    }
}

// The campaign as a player starts it: the first country won opens the
// second, and a saved game brings all of it back.
TEST_F(GameControllerTest, WinningTheFirstCountryOpensTheSecondAndSurvivesASavedGame) {
    ASSERT_TRUE(controller().reset());
    ASSERT_NE(campaign_.loadCountry(kFirstCountry), nullptr);
    // Thirty hours played from day 1, hour 0, which lands on day 2.
    campaign_.endMission(Mission::kCompleted, 30 * kMsPerHour);
    EXPECT_EQ(g_Blocks[kFirstCountry].status, Block::kStatusOwned);
    ASSERT_EQ(g_Blocks[kSecondCountry].status, Block::kStatusAvailable);
    // The opened country carries mission 20.
    EXPECT_EQ(g_Blocks[kSecondCountry].missionId, 20);
    session().setSelectedBlockId(kSecondCountry);
    EXPECT_TRUE(controller().loadSelectedMission()) << "mission 20 loads";

    const std::vector<uint8_t> ownersWon = owners();
    const std::vector<int32_t> statusesWon = statuses();
    ASSERT_TRUE(controller().saveGameToFile(2, "first country"));
    // Slot 2 is stored as the file 02.cxg in the save folder.
    const fs::path slot = campaign_.saveFolder() / "02.cxg";
    ASSERT_TRUE(controller().reset());
    // The reset must have changed the map, or the load would prove nothing.
    ASSERT_NE(statuses(), statusesWon);
    ASSERT_TRUE(controller().loadGameFromFile(2));
    EXPECT_EQ(owners(), ownersWon);
    EXPECT_EQ(statuses(), statusesWon);
    EXPECT_EQ(session().getTimeManager().day(), 2u);
    // Saving the loaded game again must give the same bytes, so load and save lose nothing between
    // them.
    ASSERT_TRUE(controller().saveGameToFile(3, "first country"));
    EXPECT_EQ(cx_test::readFile(campaign_.saveFolder() / "03.cxg"), cx_test::readFile(slot))
        << "nothing saved was lost";
}

// Changes the process's current folder for one test.
class ScopedCurrentFolder {
  public:
    // Remembers the current folder before changing it and puts it back in the destructor. Copying
    // is deleted so that the folder is restored only once.
    explicit ScopedCurrentFolder(const fs::path &folder) : saved_(fs::current_path()) {
        fs::current_path(folder);
    }
    ~ScopedCurrentFolder() { fs::current_path(saved_); }
    ScopedCurrentFolder(const ScopedCurrentFolder &) = delete;
    ScopedCurrentFolder &operator=(const ScopedCurrentFolder &) = delete;

  private:
    fs::path saved_;
};

// A mission the data set does not have, in a folder of its own, its files
// named in capitals: mission 20's files as mission 7.
class CustomMissionTest : public GameControllerTest {
  protected:
    // Mission 20's files are copied in as mission 7, with capitalised names. A second folder
    // stands as the default custom mission folder that failures must leave in place.
    void SetUp() override {
        GameControllerTest::SetUp();
        folder_.write("GAME07.DAT", cx_test::readFile(campaign_.dataSet() / "game20.dat"));
        folder_.write("MAP01.DAT", cx_test::readFile(campaign_.dataSet() / "map01.dat"));
        folder_.write("MISS07.DAT", cx_test::readFile(campaign_.dataSet() / "miss20.dat"));
        controller().setDefaultCustomMissionDir(defaultFolder_.path().string());
    }

    // The folder that the map manager is currently set to load missions from.
    std::string missionFolder() { return controller().missions().mapManager().missionDir_; }

    // A failed preparation leaves the folder and the campaign as they were.
    void expectNothingChanged() {
        EXPECT_EQ(missionFolder(), defaultFolder_.path().string());
        EXPECT_FALSE(session().isCustomMission());
        EXPECT_EQ(session().getSelectedBlock(), &g_Blocks[kFirstCountry]);
    }

    cx_test::TempDir folder_{"custom-mission"};
    cx_test::TempDir defaultFolder_{"custom-default"};
};

TEST_F(CustomMissionTest, CapitalisedFilesPickedByARelativePathArePlayed) {
    std::string message;
    {
        // The relative name is resolved against this folder, and only while the scope lasts.
        ScopedCurrentFolder here(folder_.path());
        ASSERT_TRUE(controller().prepareCustomMissionFromFile("MISS07.DAT", message)) << message;
    }
    EXPECT_TRUE(message.empty());
    // Compared with fs::equivalent because the stored path may differ in form from the one the
    // test built.
    EXPECT_TRUE(fs::equivalent(missionFolder(), folder_.path()));
    ASSERT_TRUE(session().isCustomMission());
    // The mission number comes from the file's name.
    EXPECT_EQ(session().getSelectedBlock()->missionId, 7);
    EXPECT_EQ(session().getSelectedBlock()->status, Block::kStatusAvailable);
    EXPECT_TRUE(controller().loadSelectedMission()) << "the folder's level is found";

    // Back on the main menu: the default folder again.
    session().endCustomMission();
    // Setting the default folder again leaves the custom folder behind.
    controller().setCustomMissionDir(controller().defaultCustomMissionDir());
    EXPECT_EQ(missionFolder(), defaultFolder_.path().string());
}

TEST_F(CustomMissionTest, UnsoundFilesAreReportedAndChangeNothing) {
    // A briefing that cannot be parsed, while its header check still lets loading start.
    folder_.write("MISS07.DAT", std::string("no separator here"));
    std::string message;
    EXPECT_FALSE(controller().prepareCustomMissionFromFile(folder_ / "GAME07.DAT", message));
    EXPECT_EQ(message.rfind("Cannot load mission because", 0), 0u) << message;
    EXPECT_NE(message.find("\xE2\x80\xA2 Briefing File (miss07.dat): INVALID - Unrecognized "
                           "briefing structure"),
              std::string::npos)
        << message;
    expectNothingChanged();

    // An empty path is refused by its name alone.
    EXPECT_FALSE(controller().prepareCustomMissionFromFile({}, message));
    EXPECT_EQ(message, "Invalid or unrecognized mission file name.\n\n"
                       "Expected format: gameXX.dat, mapXX.dat, or missXX.dat.");
    expectNothingChanged();
}

// Files whose headers look sound but that do not load: the box names the
// file and what is wrong with it.
TEST_F(CustomMissionTest, FilesThatFailToLoadAreNamedAndPutThePreviousFolderBack) {
    // A sound header over a town of columns that are not there.
    cx_test::ByteWriter w;
    // The header values plus 16 fill bytes make 28 bytes in all. Thirty-two by thirty-two makes a
    // column table of 1024 entries that runs past those 28 bytes, as the expected message says.
    w.u32le(32).u32le(32).u32le(4).fill(16);
    const std::vector<uint8_t> goodMap = cx_test::readFile(folder_ / "MAP01.DAT");
    const std::vector<uint8_t> goodBriefing = cx_test::readFile(folder_ / "MISS07.DAT");
    struct Case {
        const char *file;
        std::vector<uint8_t> bytes;
        std::string message;
    };
    const Case cases[] = {
        {"MAP01.DAT", w.take(),
         "Failed to load mission map or environment palette.\n\nThe map file " +
             (folder_ / "MAP01.DAT").string() +
             " is damaged: column table of 1024 entries runs past the data (28 bytes)"},
        {"MISS07.DAT",
         {'|'},
         "Failed to validate mission briefing data.\n\nThe briefing file (missXX.dat) may be "
         "corrupted or unreadable.\n\nThe briefing file " +
             (folder_ / "MISS07.DAT").string() + " is damaged: it holds no briefing."},
    };
    for (const Case &c : cases) {
        // Every case starts from the good files and then damages one of them.
        folder_.write("MAP01.DAT", goodMap);
        folder_.write("MISS07.DAT", goodBriefing);
        folder_.write(c.file, c.bytes);
        std::string message;
        EXPECT_FALSE(controller().prepareCustomMissionFromFile(folder_ / "GAME07.DAT", message));
        // The message names the damaged file by its full path.
        EXPECT_EQ(message, c.message);
        expectNothingChanged();
    }
}

} // namespace

} // namespace game_controller_test
