/*
 * Tests GameSession, the campaign state behind the global country table g_Blocks and the rivals'
 * colour indexes g_kallorine_color_id. The fixture writes weapon and research tables into a
 * temporary engine folder and keeps a separate data set folder, where a test may place the
 * expansion marker before calling reset. The first tests cover what reset builds: a new campaign,
 * the rivals' quotas, the expansion's opening map and the all-missions cheat. They then cover
 * colour swapping and single custom missions. The rest feed the saved section back through
 * loadFromFile: round trips, name truncation, clamping of stored indexes, conversion of older
 * versions and refusal of truncated sections. The globals outlive each session, so the fixture
 * copies them first and restores them when it is destroyed.
 */
#include <algorithm>
#include <array>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/logo_manager.h"
#include "game/campaign/game_session.h"
#include "kernel/missions/mod_manager.h"
#include "kernel/missions/weapon_manager.h"
#include "support/campaign_fixture.h"
#include "support/campaign_sections.h"
#include "support/save_writer.h"
#include "support/synthetic_dataset.h"
#include "support/temp_dir.h"
#include "support/weapon_table.h"
#include "utils/file.h"
#include "utils/portable_file.h"

namespace {

using cx_test::CampaignStateRecord;
using cx_test::countriesPerRival;
using cx_test::SaveLayout;
using cx_test::SectionFile;

// Countries the expansion's reset hands to the player (owner 0). There are 29 of them, which is
// why the cheat test expects 50 - 29 = 21 available countries once the expansion is present.
constexpr int kCaldrithOwned[] = {4,  5,  6,  7,  9,  10, 11, 12, 13, 14, 20, 21, 22, 23, 24,
                                  28, 29, 30, 31, 32, 35, 36, 37, 41, 42, 43, 44, 45, 49};

// The player's and the rivals' colour indexes, all eight.
std::set<int> colourIndexes(const GameSession &session) {
    // A set drops duplicates, so a size of 8 shows that the seven rival indexes and the player's
    // index are all different.
    std::set<int> colours(g_kallorine_color_id.begin(), g_kallorine_color_id.end());
    colours.insert(session.getLogoColour());
    return colours;
}

// A campaign state over its own data folders: engine data with the weapon
// and research tables, and a data set folder that may hold the expansion.
class GameSessionTest : public testing::Test {
  protected:
    // Member initialisers have already run at this point. The body writes a weapon table naming
    // every type from first to last, plus the research table. Only after both files exist are the
    // two managers reset, so they can see the tables.
    GameSessionTest() {
        std::vector<int> types;
        for (int t = cx_knl::Weapon::kFirstWeaponType; t <= cx_knl::Weapon::kLastWeaponType; ++t) {
            types.push_back(t);
        }
        engineData_.write("ref/weapons.dat", cx_test::weaponTableText(types));
        engineData_.write("ref/research.dat", cx_test::researchTableText());
        cx_utl::File::setOriginalDataFolder(dataSet_.path().string());
        weapons_.reset();
        mods_.reset();
    }
    // Each test writes to these globals, and the next test's fixture would otherwise start from
    // the state this one left.
    ~GameSessionTest() override {
        g_Blocks = savedBlocks_;
        g_kallorine_color_id = savedColours_;
    }

    // Takes effect only at the next reset, and the marker stays in the folder for the rest of the
    // test.
    void withExpansion() { cx_test::writeCaldrithMarker(dataSet_.path()); }

    // Declared ahead of every other member, so in declaration order these copy the globals before
    // session_ is built.
    std::array<Block, GameSession::NB_MISSION> savedBlocks_ = g_Blocks;
    std::array<int, GameSession::kNumRivals> savedColours_ = g_kallorine_color_id;
    cx_test::TempDir engineData_{"engine"};
    cx_test::TempDir dataSet_{"dataset"};
    // Declared after engineData_, whose path it needs, so that folder already exists when this
    // member is built.
    cx_test::ScopedEngineDataFolder folder_{engineData_.path()};
    cx_knl::WeaponManager weapons_;
    cx_knl::ModManager mods_;
    // Last member, so weapons_ and mods_, which it points to, are built before it and destroyed
    // after it.
    GameSession session_{&weapons_, &mods_};
};

TEST_F(GameSessionTest, ResetStartsANewCampaignAtTheFirstCountry) {
    session_.setCompanyName("Old");
    session_.setMoney(5);
    session_.setLogoColour(4);
    // Country 3 is dirtied so the checks below show reset clearing the pending tax change and the
    // status.
    g_Blocks[3].taxChange = 12;
    g_Blocks[3].status = Block::kStatusRebellion;

    ASSERT_TRUE(session_.reset());

    EXPECT_EQ(session_.getMoney(), 30000);
    EXPECT_EQ(session_.getCompanyName(), "");
    EXPECT_EQ(session_.getLogoColour(), 0);
    EXPECT_EQ(g_kallorine_color_id, (std::array<int, 7>{1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(session_.getSelectedBlockId(), 9);
    EXPECT_EQ(session_.getSelectedBlock()->missionId, 1);
    EXPECT_EQ(session_.getTimeManager().year(), 85u);
    EXPECT_EQ(session_.getTimeManager().day(), 1u);
    for (int i = 0; i < GameSession::NB_MISSION; ++i) {
        const Block &block = g_Blocks[i];
        EXPECT_EQ(block.status, i == 9 ? Block::kStatusAvailable : Block::kStatusLocked) << i;
        EXPECT_EQ(block.population, block.basePopulation);
        EXPECT_EQ(block.taxRate, 30);
        EXPECT_EQ(block.taxChange, 0);
        EXPECT_EQ(block.popularity, STAT_VERY_HAPPY);
    }
    // The list is filled from the research table the fixture wrote, so it can only be non-empty if
    // reset rebuilds research.
    EXPECT_FALSE(session_.researchManager().getAvailableWeaponsSearch().elements().empty());
}

TEST_F(GameSessionTest, EveryResetFillsEachRivalsQuotaWithAFreshDraw) {
    std::set<std::vector<uint8_t>> distributions;
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(session_.reset());
        // Six quotas of 7 plus one of 8 add up to all 50 countries.
        EXPECT_EQ(countriesPerRival(), (std::array<int, 7>{7, 7, 7, 7, 7, 7, 8}));
        std::vector<uint8_t> owners;
        for (const Block &block : g_Blocks) {
            owners.push_back(block.owner);
        }
        distributions.insert(owners);
    }
    // Three resets that all gave the same owners would mean the draw is not redone. The check
    // relies on chance and expects at least two different maps.
    EXPECT_GT(distributions.size(), 1u);
}

TEST_F(GameSessionTest, TheExpansionStartsWithItsCountriesOwnedAndFiveToAttack) {
    withExpansion();
    ASSERT_TRUE(session_.reset());
    EXPECT_EQ(session_.getSelectedBlockId(), 0);
    for (int i = 0; i < GameSession::NB_MISSION; ++i) {
        // std::ranges::find works directly on the C array. Reaching std::end means the country is
        // not in the owned list.
        const bool owned = std::ranges::find(kCaldrithOwned, i) != std::end(kCaldrithOwned);
        const int expected = owned              ? Block::kStatusOwned
                             : i <= 3 || i == 8 ? Block::kStatusAvailable
                                                : Block::kStatusLocked;
        EXPECT_EQ(g_Blocks[i].status, expected) << i;
        if (owned) {
            EXPECT_EQ(g_Blocks[i].owner, 0) << i;
        }
    }
}

TEST_F(GameSessionTest, TheAllMissionsCheatOutlivesAReset) {
    struct Case {
        bool expansion;
        int available;
    };
    // The base case must run first because withExpansion leaves its marker behind. With the
    // expansion, the 29 owned countries stay owned and 21 remain available.
    for (const Case c : {Case{false, 50}, Case{true, 21}}) {
        SCOPED_TRACE(c.expansion);
        if (c.expansion) {
            withExpansion();
        }
        ASSERT_TRUE(session_.reset());
        session_.cheatEnableAllMission();
        EXPECT_TRUE(std::ranges::none_of(
            g_Blocks, [](const Block &b) { return b.status == Block::kStatusLocked; }));
        // The second reset must keep the cheat flag and reopen every country that is not owned.
        ASSERT_TRUE(session_.reset());
        EXPECT_TRUE(session_.isAllMissionsEnabled());
        EXPECT_EQ(std::ranges::count_if(
                      g_Blocks, [](const Block &b) { return b.status == Block::kStatusAvailable; }),
                  c.available);
    }
}

TEST_F(GameSessionTest, ChoosingARivalsColourSwapsItWithThePlayers) {
    ASSERT_TRUE(session_.reset());
    // Rival 5 held colour 6 and receives the player's old colour, 0.
    session_.setLogoColour(6);
    EXPECT_EQ(g_kallorine_color_id[5], 0);
    // Rival 3 held colour 4 and now receives the player's current colour, 6.
    session_.setLogoColour(4);
    EXPECT_EQ(g_kallorine_color_id[3], 6);
    EXPECT_EQ(session_.getLogoColour(), 4);
    EXPECT_EQ(colourIndexes(session_).size(), 8u);

    // The player's colour for owned countries, the rival's for the others.
    Block &owned = g_Blocks[0];
    owned.status = Block::kStatusOwned;
    // An owned country takes the player's colour, 4. The held country's owner, 3, indexes
    // g_kallorine_color_id directly, and entry 3 is now 6, which gives g_Colours[6].
    EXPECT_EQ(session_.get_owner_color(owned), cx_eng::g_Colours[4]);
    Block &held = g_Blocks[1];
    held.status = Block::kStatusAvailable;
    held.owner = 3;
    EXPECT_EQ(session_.get_owner_color(held), cx_eng::g_Colours[6]);
}

TEST_F(GameSessionTest, ASingleMissionUsesItsOwnCountryAndTakesNothing) {
    ASSERT_TRUE(session_.reset());
    // Selects a separate customBlock instead of a country, built with mission 20, palette 4, a
    // population of 50000000 and no unlock list.
    session_.setCustomMission(20, 4);
    const Block *custom = session_.getSelectedBlock();
    EXPECT_EQ(custom, &session_.customBlock());
    EXPECT_EQ(custom->missionId, 20);
    EXPECT_EQ(custom->paletteId, 4);
    EXPECT_EQ(custom->population, 50000000);
    EXPECT_EQ(custom->status, Block::kStatusAvailable);
    EXPECT_EQ(custom->unlockList, nullptr);

    // While the custom mission is selected, completing it changes neither country 9 nor the custom
    // block.
    session_.mark_selected_block_completed();
    EXPECT_EQ(g_Blocks[9].status, Block::kStatusAvailable);
    EXPECT_EQ(custom->status, Block::kStatusAvailable);

    // Ending the custom mission returns the selection to country 9, so the next completion marks
    // that country owned by the player.
    session_.endCustomMission();
    session_.mark_selected_block_completed();
    EXPECT_EQ(g_Blocks[9].status, Block::kStatusOwned);
    EXPECT_EQ(g_Blocks[9].owner, 0);
}

// --- The saved section --------------------------------------------------------

// A state unlike a reset's in every saved field.
void makeDistinctive(GameSession &session) {
    session.setCompanyName("Kestrel Holdings");
    session.setUserName("Ada");
    session.setLogo(23);
    session.setLogoColour(5);
    session.setMoney(1234567);
    session.getTimeManager().setTime(87, 200, 13);
    for (int i = 0; i < GameSession::NB_MISSION; ++i) {
        Block &b = g_Blocks[i];
        // Since 100 is not a multiple of 7, the offset i * 7 - 100 is never zero, so every
        // population differs from its base value.
        b.population = b.basePopulation + i * 7 - 100;
        b.taxRate = i * 2;
        b.popularity = static_cast<Status_Pop>(i % 6);
        b.daysBeforeChange = i % 9;
        b.dayCounter = i % 4;
        // status spans 0 to 3 and owner spans 0 to 6, the ranges the loader keeps, so the round
        // trip goes through unchanged.
        b.status = i % 4;
        b.owner = static_cast<uint8_t>(i % 7);
        b.infosBought = static_cast<uint8_t>(i % 3);
        b.enhancementsBought = static_cast<uint8_t>(i % 5);
    }
}

TEST_F(GameSessionTest, TheSectionRoundTripsEverySavedField) {
    ASSERT_TRUE(session_.reset());
    makeDistinctive(session_);
    const std::array<Block, GameSession::NB_MISSION> saved = g_Blocks;
    const std::array<int, 7> rivals = g_kallorine_color_id;

    SectionFile out(SaveLayout::current());
    ASSERT_TRUE(session_.saveToFile(out.file()));
    const std::vector<uint8_t> bytes = out.bytes();
    // The section has a fixed size, and the second check pins it to 1406 bytes.
    EXPECT_EQ(bytes.size(), GameSession::kSectionSize);
    EXPECT_EQ(bytes.size(), 1406u);

    // Resetting before the load means any field the loader skipped would show its reset value and
    // fail the checks below.
    ASSERT_TRUE(session_.reset());
    SectionFile in(bytes, SaveLayout::current());
    ASSERT_TRUE(session_.loadFromFile(in.file(), in.version()));
    // The reader must consume exactly the bytes the writer produced.
    EXPECT_EQ(in.offset(), 1406);

    EXPECT_EQ(session_.getCompanyName(), "Kestrel Holdings");
    EXPECT_EQ(session_.getUserName(), "Ada");
    EXPECT_EQ(session_.getLogo(), 23);
    EXPECT_EQ(session_.getLogoColour(), 5);
    EXPECT_EQ(g_kallorine_color_id, rivals);
    EXPECT_EQ(session_.getMoney(), 1234567);
    EXPECT_EQ(session_.getTimeManager().year(), 87u);
    EXPECT_EQ(session_.getTimeManager().day(), 200u);
    EXPECT_EQ(session_.getTimeManager().hour(), 13u);
    for (int i = 0; i < GameSession::NB_MISSION; ++i) {
        SCOPED_TRACE(i);
        const Block &b = g_Blocks[i];
        const Block &s = saved[i];
        EXPECT_EQ(b.population, s.population);
        EXPECT_EQ(b.taxRate, s.taxRate);
        EXPECT_EQ(b.popularity, s.popularity);
        EXPECT_EQ(b.daysBeforeChange, s.daysBeforeChange);
        EXPECT_EQ(b.dayCounter, s.dayCounter);
        EXPECT_EQ(b.status, s.status);
        EXPECT_EQ(b.owner, s.owner);
        EXPECT_EQ(b.infosBought, s.infosBought);
        EXPECT_EQ(b.enhancementsBought, s.enhancementsBought);
    }
}

TEST_F(GameSessionTest, ALongNameIsSavedAsItsFirstSixteenBytes) {
    ASSERT_TRUE(session_.reset());
    // The name is 21 characters long. Only its first 16 bytes come back.
    session_.setCompanyName("Twenty-two characters");
    SectionFile out(SaveLayout::current());
    session_.saveToFile(out.file());
    const std::vector<uint8_t> bytes = out.bytes();
    ASSERT_TRUE(session_.reset());
    SectionFile in(bytes, SaveLayout::current());
    ASSERT_TRUE(session_.loadFromFile(in.file(), in.version()));
    EXPECT_EQ(session_.getCompanyName(), "Twenty-two chara");
}

// Stored values the reader must not trust, and what country 0 becomes.
TEST_F(GameSessionTest, StoredValuesUsedAsIndexesAreKeptInRange) {
    struct Case {
        const char *name;
        cx_test::CountryRecord stored;
        int32_t taxRate;
        Status_Pop popularity;
        int32_t status;
        uint8_t owner;
    };
    // Out-of-range popularity becomes STAT_VERY_HAPPY, status and owner fall to 0, and tax is
    // clamped to 0 to 100; e.g. 250 gives 100 and -40 gives 0.
    const Case cases[] = {
        {"valid", {1, 45, 2, 3, 1, 1, 4, 1, 2}, 45, STAT_UNHAPPY, 1, 4},
        {"popularity 7", {1, 30, 7, 0, 0, 1, 0, 0, 0}, 30, STAT_VERY_HAPPY, 1, 0},
        {"popularity -1", {1, 30, -1, 0, 0, 1, 0, 0, 0}, 30, STAT_VERY_HAPPY, 1, 0},
        {"status 4", {1, 30, 5, 0, 0, 4, 2, 0, 0}, 30, STAT_VERY_HAPPY, 0, 2},
        {"status -3", {1, 30, 5, 0, 0, -3, 2, 0, 0}, 30, STAT_VERY_HAPPY, 0, 2},
        {"owner 7", {1, 30, 5, 0, 0, 1, 7, 0, 0}, 30, STAT_VERY_HAPPY, 1, 0},
        {"owner 255", {1, 30, 5, 0, 0, 0, 255, 0, 0}, 30, STAT_VERY_HAPPY, 0, 0},
        {"tax 250", {1, 250, 5, 0, 0, 2, 0, 0, 0}, 100, STAT_VERY_HAPPY, 2, 0},
        {"tax -40", {1, -40, 5, 0, 0, 2, 0, 0, 0}, 0, STAT_VERY_HAPPY, 2, 0},
        {"tax huge", {1, 0x7FFFFFFF, 5, 0, 0, 2, 0, 0, 0}, 100, STAT_VERY_HAPPY, 2, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(session_.reset());
        CampaignStateRecord state;
        // Only country 0 gets the case's values. Every other country keeps the record's defaults.
        state.countries[0] = c.stored;
        SectionFile in(cx_test::campaignStateSectionBytes(state, SaveLayout::current()),
                       SaveLayout::current());
        ASSERT_TRUE(session_.loadFromFile(in.file(), in.version()));
        EXPECT_EQ(g_Blocks[0].taxRate, c.taxRate);
        EXPECT_EQ(g_Blocks[0].popularity, c.popularity);
        EXPECT_EQ(g_Blocks[0].status, c.status);
        EXPECT_EQ(g_Blocks[0].owner, c.owner);
    }
}

TEST_F(GameSessionTest, AColourIndexOutsideTheEightIsIgnored) {
    // Eight or more, and any negative index, fall outside the eight colours. The colour set by the
    // test, 3, must survive the load.
    for (const int32_t colour : {8, -1, 1000}) {
        SCOPED_TRACE(colour);
        ASSERT_TRUE(session_.reset());
        session_.setLogoColour(3);
        CampaignStateRecord state;
        state.colour = colour;
        SectionFile in(cx_test::campaignStateSectionBytes(state, SaveLayout::current()),
                       SaveLayout::current());
        ASSERT_TRUE(session_.loadFromFile(in.file(), in.version()));
        EXPECT_EQ(session_.getLogoColour(), 3);
        EXPECT_EQ(colourIndexes(session_).size(), 8u);
    }
}

// Colour values before 1.3, colour-index owners before 1.2, 17-byte names
// and little-endian numbers in 1.0.
TEST_F(GameSessionTest, OlderVersionsAreConverted) {
    struct Case {
        int major;
        int minor;
        uint8_t ownerOfAvailable; // stored for country 0, status 1
        uint8_t ownerOfOwned;     // stored for country 1, status 2
        uint8_t availableOwner;   // what country 0 gets
        uint8_t ownedOwner;
    };
    // Rival 5's colour index is 6; rival 3 takes the player's old 0.
    const Case cases[] = {
        {1, 0, 6, 6, 5, 0}, {1, 1, 6, 6, 5, 0}, {1, 1, 0, 3, 3, 0},
        {1, 2, 5, 4, 5, 4}, {1, 3, 5, 4, 5, 4}, {0, 9, 5, 4, 5, 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.major << "." << c.minor << " owner " << int(c.ownerOfAvailable));
        ASSERT_TRUE(session_.reset());
        const SaveLayout layout = cx_test::saveLayout(c.major, c.minor);
        // Versions 1.0 to 1.2 store a colour value, not an index. The loader must map g_Colours[4]
        // back to index 4.
        const bool colourValues = c.major == 1 && c.minor < 3;
        CampaignStateRecord state;
        // Version 1.0 stores names in 17 bytes. The other versions use 16.
        state.companyName = c.major == 1 && c.minor == 0 ? "Seventeen chars!!" : "Sixteen chars!!!";
        state.colour = colourValues ? cx_eng::g_Colours[4] : 4;
        state.money = 77777;
        state.countries[0].status = 1;
        state.countries[0].owner = c.ownerOfAvailable;
        state.countries[1].status = 2;
        state.countries[1].owner = c.ownerOfOwned;
        SectionFile in(cx_test::campaignStateSectionBytes(state, layout), layout);
        ASSERT_TRUE(session_.loadFromFile(in.file(), in.version()));
        EXPECT_EQ(session_.getCompanyName(), state.companyName);
        EXPECT_EQ(session_.getMoney(), 77777);
        EXPECT_EQ(session_.getLogoColour(), 4);
        // Loading colour 4 swaps it with rival 3, which held 4 after the reset and now holds 0.
        EXPECT_EQ(g_kallorine_color_id[3], 0);
        EXPECT_EQ(colourIndexes(session_).size(), 8u);
        EXPECT_EQ(g_Blocks[0].owner, c.availableOwner);
        EXPECT_EQ(g_Blocks[1].owner, c.ownedOwner);
    }
}

TEST_F(GameSessionTest, AColourValueNoIndexHasLeavesTheColour) {
    ASSERT_TRUE(session_.reset());
    CampaignStateRecord state;
    state.colour = 200;
    // The test relies on 200 matching no entry of g_Colours, so the loader leaves the player's
    // colour and the rivals' colours as reset made them.
    const SaveLayout layout = cx_test::saveLayout(1, 2);
    SectionFile in(cx_test::campaignStateSectionBytes(state, layout), layout);
    ASSERT_TRUE(session_.loadFromFile(in.file(), in.version()));
    EXPECT_EQ(session_.getLogoColour(), 0);
    EXPECT_EQ(g_kallorine_color_id, (std::array<int, 7>{1, 2, 3, 4, 5, 6, 7}));
}

TEST_F(GameSessionTest, ASectionCutShortFailsWithoutReadingPastIt) {
    const std::vector<uint8_t> whole =
        cx_test::campaignStateSectionBytes(CampaignStateRecord{}, SaveLayout::current());
    for (const size_t size : {size_t{0}, size_t{20}, size_t{40}, size_t{55}, size_t{56},
                              size_t{56 + 27 * 17 + 5}, whole.size() - 1}) {
        SCOPED_TRACE(size);
        ASSERT_TRUE(session_.reset());
        SectionFile in(std::vector<uint8_t>(whole.begin(), whole.begin() + size),
                       SaveLayout::current());
        EXPECT_FALSE(session_.loadFromFile(in.file(), in.version()));
    }
}

} // namespace
