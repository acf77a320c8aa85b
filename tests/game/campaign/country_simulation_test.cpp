/*
 * Checks GameSession's daily country simulation (population drift, tax revenue, popularity periods
 * and rebellion) against the rand() draws it makes. The fixture locks every country at its base
 * population with a rate of 30, so a day only drifts populations and pays nothing. TearDown
 * restores g_Blocks, so no test's changes reach the next. Tests that follow the draws use
 * RandReplay, whose next() gives in order the values the simulation draws. They skip the drift
 * draws that updateCountries makes for every country first, then predict the owned country's own
 * draws, and drewAsReplayed confirms that nothing else drew.
 */
#include <array>
#include <climits>

#include <gtest/gtest.h>

#include "game/campaign/game_session.h"
#include "support/rand_replay.h"

namespace {

// Index of the last country, the one owned() changes, so its draws follow the drift of every other
// country.
constexpr int kLast = GameSession::NB_MISSION - 1;
// Every country drifts first: two draws each.
constexpr size_t kDriftDraws = 2;

// A quiet world: nobody owns anything, so a day only drifts populations;
// the test then gives the player the last country, whose own draws come
// after the drift of all fifty.
class CountrySimulation : public ::testing::Test {
  protected:
    // Locked status keeps a country from paying or running a period, and a daysBeforeChange of 0
    // means no period is pending, so each test starts from a quiet world.
    void SetUp() override {
        for (Block &block : g_Blocks) {
            block.population = block.basePopulation;
            block.taxRate = 30;
            block.taxChange = 0;
            block.popularity = STAT_VERY_HAPPY;
            block.daysBeforeChange = 0;
            block.dayCounter = 0;
            block.status = Block::kStatusLocked;
        }
    }
    // saved_ was copied when the fixture was built, before SetUp changed anything, so this puts
    // back the globals as the test found them.
    void TearDown() override { g_Blocks = saved_; }

    // The defaults of 0 for daysBeforeChange and dayCounter stand for "no period running", which
    // several tests rely on.
    Block &owned(int rate, Status_Pop popularity, int daysBeforeChange = 0, int dayCounter = 0) {
        Block &block = g_Blocks[kLast];
        block.status = Block::kStatusOwned;
        block.taxRate = rate;
        block.popularity = popularity;
        block.daysBeforeChange = daysBeforeChange;
        block.dayCounter = dayCounter;
        return block;
    }

    // Skips the drift draws of the whole day in the replay: the owned
    // country's own draws follow them.
    static void skipDrift(cx_test::RandReplay &replay) {
        // Two draws for each country, in the order updateCountries makes them.
        for (size_t i = 0; i < kDriftDraws * GameSession::NB_MISSION; ++i) {
            replay.next();
        }
    }

    std::array<Block, GameSession::NB_MISSION> saved_ = g_Blocks;
    // Built with null collaborators; only its country and tax methods are called here.
    GameSession session_{nullptr, nullptr};
};

TEST_F(CountrySimulation, DriftStepsFollowTheTwoDrawsAndTurnBackAtTheBounds) {
    cx_test::RandReplay replay(7);
    for (int day = 0; day < 200; ++day) {
        // Each drift uses two draws: m = r % 200 sets the size and s = r % 5 the sign. The step is
        // +(m + 100) when s >= 2, which is three of five values, and -(m + 100) otherwise, so it
        // is 100 to 299 either way. Example: draws giving m = 57 and s = 3 make a step of +157.
        const int m = replay.next() % 200;
        const int s = replay.next() % 5;
        const int step = s >= 2 ? m + 100 : -(m + 100);
        // base + 1900 lies 100 below the upper bound base + 2000. A step of +157 would reach base
        // + 2057, so the expected value turns it back to base + 1743.
        const int base = 40000000;
        // At the upper bound an upward step turns back, and below it a
        // downward one.
        EXPECT_EQ(session_.getNewPopulation(base, base + 1900),
                  base + 1900 + (step > 0 && 1900 + step > 2000 ? -step : step));
        const int m2 = replay.next() % 200;
        const int s2 = replay.next() % 5;
        const int step2 = s2 >= 2 ? m2 + 100 : -(m2 + 100);
        // At base - 950 every downward step, being at least 100, would pass below base - 1000, so
        // the expected value always takes the step upward.
        EXPECT_EQ(session_.getNewPopulation(base, base - 950),
                  base - 950 + (step2 < 0 ? -step2 : step2));
    }
    // Each getNewPopulation call drew exactly its two values and no more.
    EXPECT_TRUE(replay.drewAsReplayed());
}

// The range asserted is base - 1000 to base + 2000, the same bounds the drift turns back at.
// Owned, rebellion, available and locked countries all drift the same way.
TEST_F(CountrySimulation, PopulationsStayNearTheirBaseWhateverTheirStatus) {
    srand(11);
    g_Blocks[3].status = Block::kStatusOwned;
    g_Blocks[4].status = Block::kStatusRebellion;
    g_Blocks[5].status = Block::kStatusAvailable;
    for (int day = 0; day < 1500; ++day) {
        session_.updateCountries();
        for (const Block &block : g_Blocks) {
            ASSERT_GE(block.population, block.basePopulation - 1000) << block.nameKey;
            ASSERT_LE(block.population, block.basePopulation + 2000) << block.nameKey;
        }
    }
}

// A step is at most 299, so the result stays within 299 of the input. At INT_MAX and INT_MIN the
// bounds also catch a result that wrapped past the end of int.
TEST_F(CountrySimulation, DriftOfADamagedPopulationStaysInRange) {
    // Out of a damaged save: far from the base, at the ends of the range.
    srand(3);
    for (int i = 0; i < 200; ++i) {
        const int high = session_.getNewPopulation(40000000, INT_MAX);
        EXPECT_GE(high, INT_MAX - 299);
        const int low = session_.getNewPopulation(40000000, INT_MIN);
        EXPECT_LE(low, INT_MIN + 299);
    }
}

TEST_F(CountrySimulation, PeriodLengthsByRateAndPopularity) {
    struct Case {
        int rate;
        Status_Pop popularity;
        size_t draws;
        // Indexed by a % 2 and b % 2 of the draws.
        int days[2][2];
    };
    // Rates up to 30 draw nothing and last 15 days, and rates of 90 and above draw once for 1 or 2
    // days. In between, content draws twice and the other popularities once. Example: the row {31,
    // STAT_CONTENT, 2, {{10, 11}, {9, 10}}} with an odd first draw and an even second one gives
    // days[1][0] = 9.
    const Case cases[] = {
        {0, STAT_HAPPY, 0, {{15, 15}, {15, 15}}},   {30, STAT_CONTENT, 0, {{15, 15}, {15, 15}}},
        {31, STAT_HAPPY, 1, {{9, 9}, {8, 8}}},      {31, STAT_CONTENT, 2, {{10, 11}, {9, 10}}},
        {40, STAT_VERY_HAPPY, 1, {{8, 8}, {7, 7}}}, {50, STAT_UNHAPPY, 1, {{7, 7}, {6, 6}}},
        {50, STAT_CONTENT, 2, {{8, 9}, {7, 8}}},    {89, STAT_DISCONTENT, 1, {{2, 2}, {1, 1}}},
        {89, STAT_CONTENT, 2, {{3, 4}, {2, 3}}},    {90, STAT_CONTENT, 1, {{1, 1}, {2, 2}}},
        {100, STAT_HAPPY, 1, {{1, 1}, {2, 2}}},
    };
    for (const Case &c : cases) {
        for (unsigned seed = 1; seed <= 8; ++seed) {
            cx_test::RandReplay replay(seed);
            // A draw the case does not make reads as 0, so it picks the first index.
            const int a = c.draws >= 1 ? replay.next() % 2 : 0;
            const int b = c.draws >= 2 ? replay.next() % 2 : 0;
            EXPECT_EQ(session_.getDaysBeforeChange(c.popularity, c.rate), c.days[a][b])
                << "rate " << c.rate << " popularity " << c.popularity;
            // getDaysBeforeChange drew exactly the case's count of values.
            EXPECT_TRUE(replay.drewAsReplayed()) << "rate " << c.rate;
        }
    }
}

TEST_F(CountrySimulation, TaxRevenueOfOneDay) {
    struct Case {
        int population;
        int rate;
        int revenue;
    };
    // A rate of 0 or a negative population pays nothing, while an empty country at 30 still pays
    // 41.
    const Case cases[] = {
        {46000000, 30, 1938}, {0, 30, 41},           {999999, 100, 137},
        {58000000, 0, 0},     {58002000, 100, 8112}, {-5000000, 30, 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(session_.getTaxRevenue(c.population, c.rate), c.revenue)
            << c.population << " at " << c.rate;
    }
}

// addToTaxRate adds to the selected country's pending taxChange and refuses any change that would
// take taxRate + taxChange outside 0..100. Trace from 30: +50 reaches 80 and +20 reaches 100
// (change 70). +1 would reach 101 and is refused. -100 reaches 0 (change -30), and -1 is refused.
TEST_F(CountrySimulation, TaxChangesStayWithinZeroAndHundred) {
    session_.setSelectedBlockId(7);
    Block &block = g_Blocks[7];
    EXPECT_TRUE(session_.addToTaxRate(50));
    EXPECT_TRUE(session_.addToTaxRate(20));
    EXPECT_EQ(block.taxChange, 70);
    EXPECT_FALSE(session_.addToTaxRate(1));
    EXPECT_EQ(block.taxChange, 70);
    EXPECT_TRUE(session_.addToTaxRate(-100));
    EXPECT_EQ(block.taxChange, -30);
    EXPECT_FALSE(session_.addToTaxRate(-1));
    // Extreme changes are refused too, without wrapping into the range, and leave taxChange as it
    // was.
    EXPECT_FALSE(session_.addToTaxRate(INT_MIN));
    EXPECT_FALSE(session_.addToTaxRate(INT_MAX));
    EXPECT_EQ(block.taxChange, -30);
    // Only a day applies the pending change, so the rate itself is still 30.
    EXPECT_EQ(block.taxRate, 30);

    // A single mission still changes the selected campaign country.
    session_.setCustomMission(5, 1);
    EXPECT_TRUE(session_.addToTaxRate(5));
    EXPECT_EQ(block.taxChange, -25);
    // The custom mission's own block is left untouched.
    EXPECT_EQ(session_.customBlock().taxChange, 0);
}

TEST_F(CountrySimulation, CountryWithoutAPeriodChangesNothingAndDrawsNothing) {
    // With both at 0 no period runs, at a high rate too: a day neither ends
    // a period nor draws the length of the next.
    constexpr int kDays = 20;
    for (int rate : {30, 60, 95}) {
        Block &block = owned(rate, STAT_HAPPY);
        cx_test::RandReplay replay(5, kDays * kDriftDraws * GameSession::NB_MISSION + 1);
        for (int day = 0; day < kDays; ++day) {
            skipDrift(replay);
            const uint32_t revenue = session_.updateCountries();
            // Locked countries pay nothing, so the day's revenue is exactly the owned country's
            // tax at its unchanged rate.
            EXPECT_EQ(revenue,
                      static_cast<uint32_t>(session_.getTaxRevenue(block.population, rate)));
        }
        EXPECT_TRUE(replay.drewAsReplayed()) << "rate " << rate;
        EXPECT_EQ(block.popularity, STAT_HAPPY);
        // Nothing started a period: both fields remain 0.
        EXPECT_EQ(block.daysBeforeChange, 0);
        EXPECT_EQ(block.dayCounter, 0);
        EXPECT_EQ(block.status, Block::kStatusOwned);
    }
}

TEST_F(CountrySimulation, RaisedTaxStartsAPeriodThatEndsInLessPopularity) {
    Block &block = owned(30, STAT_VERY_HAPPY);
    session_.setSelectedBlockId(kLast);
    ASSERT_TRUE(session_.addToTaxRate(10));

    // The day's draws are predicted from seed 21.
    cx_test::RandReplay replay(21);
    skipDrift(replay);
    // The change is the day's last step: its period length is drawn then.
    const int length = 8 - replay.next() % 2;
    const uint32_t firstDay = session_.updateCountries();
    ASSERT_TRUE(replay.drewAsReplayed());
    // The first day still pays at the old rate of 30, then the change applies.
    EXPECT_EQ(firstDay, static_cast<uint32_t>(session_.getTaxRevenue(block.population, 30)));
    EXPECT_EQ(block.taxRate, 40);
    EXPECT_EQ(block.taxChange, 0);
    EXPECT_EQ(block.daysBeforeChange, length);
    EXPECT_EQ(block.dayCounter, 0);

    // Days before the last only advance dayCounter, and popularity holds.
    for (int day = 1; day < length; ++day) {
        session_.updateCountries();
        EXPECT_EQ(block.popularity, STAT_VERY_HAPPY) << "day " << day;
        EXPECT_EQ(block.dayCounter, day);
    }
    // The last day of the period draws the next one at the old popularity.
    replay = cx_test::RandReplay(22);
    skipDrift(replay);
    const int next = 8 - replay.next() % 2;
    const uint32_t lastDay = session_.updateCountries();
    // From now on the country pays at the new rate of 40.
    EXPECT_EQ(lastDay, static_cast<uint32_t>(session_.getTaxRevenue(block.population, 40)));
    EXPECT_TRUE(replay.drewAsReplayed());
    // Ending the period lowers popularity one step, from very happy to happy.
    EXPECT_EQ(block.popularity, STAT_HAPPY);
    EXPECT_EQ(block.daysBeforeChange, next);
    EXPECT_EQ(block.dayCounter, 0);
}

TEST_F(CountrySimulation, LoweredTaxRaisesPopularityEachCalmPeriodUpToVeryHappy) {
    // Unhappy, with two days of a six-day period gone.
    Block &block = owned(50, STAT_UNHAPPY, 6, 2);
    session_.setSelectedBlockId(kLast);
    ASSERT_TRUE(session_.addToTaxRate(-20));
    // Only drift draws happen here, because a rate of 30 draws nothing, so any seed gives the same
    // periods.
    srand(9);
    session_.updateCountries();
    EXPECT_EQ(block.taxRate, 30);
    // Lowering the rate to 30 restarts the period as a 15-day one with no draw, and the counter
    // goes back to 0.
    EXPECT_EQ(block.daysBeforeChange, 15);
    EXPECT_EQ(block.dayCounter, 0);

    // Each full 15-day period raises popularity one step, until it reaches very happy.
    for (Status_Pop expected : {STAT_CONTENT, STAT_HAPPY, STAT_VERY_HAPPY}) {
        for (int day = 0; day < 15; ++day) {
            session_.updateCountries();
        }
        EXPECT_EQ(block.popularity, expected);
    }
    // Very happy again: the periods stop.
    EXPECT_EQ(block.daysBeforeChange, 0);
    for (int day = 0; day < 40; ++day) {
        session_.updateCountries();
    }
    EXPECT_EQ(block.popularity, STAT_VERY_HAPPY);
    EXPECT_EQ(block.dayCounter, 0);
}

TEST_F(CountrySimulation, CrushingTaxEndsInRebellionThatPaysNothing) {
    // A one-day period that ends on the first update.
    Block &block = owned(95, STAT_UNHAPPY, 1, 0);
    srand(13);
    // That day still pays, while popularity drops from unhappy to discontent.
    EXPECT_GT(session_.updateCountries(), 0u);
    EXPECT_EQ(block.popularity, STAT_DISCONTENT);
    // At rate 95 the next period lasts 1 or 2 days.
    ASSERT_GE(block.daysBeforeChange, 1);
    ASSERT_LE(block.daysBeforeChange, 2);

    // The period's last day, with a lower rate pending: it still applies on
    // the day of the rebellion.
    block.dayCounter = block.daysBeforeChange - 1;
    block.taxChange = -60;
    // The day of the rebellion pays nothing.
    EXPECT_EQ(session_.updateCountries(), 0u);
    EXPECT_EQ(block.status, Block::kStatusRebellion);
    EXPECT_EQ(block.popularity, STAT_REBEL);
    // The pending -60 is applied on the day of the rebellion, taking 95 to 35, and then cleared.
    EXPECT_EQ(block.taxRate, 35);
    EXPECT_EQ(block.taxChange, 0);

    // Frozen from then on, whatever its period fields say.
    block.daysBeforeChange = 1;
    block.dayCounter = 0;
    for (int day = 0; day < 10; ++day) {
        EXPECT_EQ(session_.updateCountries(), 0u);
    }
    EXPECT_EQ(block.status, Block::kStatusRebellion);
    EXPECT_EQ(block.popularity, STAT_REBEL);
    EXPECT_EQ(block.dayCounter, 0);
}

TEST_F(CountrySimulation, RaisingAHighRateKeepsTheRunningPeriodShortEnough) {
    // Already high: the counter stays unless the new period is shorter.
    Block &block = owned(50, STAT_HAPPY, 7, 5);
    session_.setSelectedBlockId(kLast);
    ASSERT_TRUE(session_.addToTaxRate(45));
    cx_test::RandReplay replay(17);
    skipDrift(replay);
    // Rate 95 gives 1 or 2 days from a single draw.
    const int length = replay.next() % 2 + 1;
    session_.updateCountries();
    EXPECT_TRUE(replay.drewAsReplayed());
    EXPECT_EQ(block.taxRate, 95);
    EXPECT_EQ(block.daysBeforeChange, length);
    // The old counter of 5 is past the new length, so it is set to length - 1 and the period ends
    // on the next day. Example: a length of 2 leaves the counter at 1.
    EXPECT_EQ(block.dayCounter, length - 1);
}

TEST_F(CountrySimulation, OnlyOwnedCountriesPay) {
    // Countries 0 and 1 are owned at different rates, 2 is available, 3 is in rebellion and the
    // rest stay locked. Only the first two should add to the revenue.
    g_Blocks[0].status = Block::kStatusOwned;
    g_Blocks[1].status = Block::kStatusOwned;
    g_Blocks[1].taxRate = 60;
    g_Blocks[2].status = Block::kStatusAvailable;
    g_Blocks[3].status = Block::kStatusRebellion;
    srand(2);
    const uint32_t revenue = session_.updateCountries();
    EXPECT_EQ(revenue, static_cast<uint32_t>(session_.getTaxRevenue(g_Blocks[0].population, 30) +
                                             session_.getTaxRevenue(g_Blocks[1].population, 60)));
}

} // namespace
