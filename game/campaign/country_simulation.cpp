// The daily life of the world map's countries: population drift, popularity
// following the tax rate, rebellion, and the day's tax revenue.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>

#include "game/campaign/game_session.h"

namespace {

// Above this rate the people grow unhappy; the rate itself is bearable.
constexpr int kHighTaxRate = 30;
// From this rate on popularity falls every day or two.
constexpr int kCrushingTaxRate = 90;
constexpr int kCalmPeriodDays = 15;
// How far a population may drift from its base.
constexpr int64_t kDriftBelow = 1000;
constexpr int64_t kDriftAbove = 2000;

bool isHighTax(int rate) {
    return rate > kHighTaxRate;
}

int clampToInt(int64_t value) {
    return static_cast<int>(std::clamp<int64_t>(value, std::numeric_limits<int>::min(),
                                                std::numeric_limits<int>::max()));
}

} // namespace

int GameSession::getNewPopulation(int basePopulation, int population) {
    const int m = std::rand() % 200;
    const int s = std::rand() % 5;
    const int64_t step = s >= 2 ? m + 100 : -(m + 100);
    // 64 bits: a population from a damaged save may sit at the end of the range.
    const int64_t candidate = int64_t{population} + step;
    if (candidate < basePopulation - kDriftBelow || candidate > basePopulation + kDriftAbove) {
        return clampToInt(int64_t{population} - step);
    }
    return clampToInt(candidate);
}

int GameSession::getDaysBeforeChange(Status_Pop popularity, int rate) {
    if (!isHighTax(rate)) {
        return kCalmPeriodDays;
    }
    const int a = std::rand() % 2;
    if (rate >= kCrushingTaxRate) {
        return a + 1;
    }
    const int days = (300 - 3 * rate) / 25 - a;
    if (popularity == STAT_CONTENT) {
        const int b = std::rand() % 2;
        return days + b + 2;
    }
    return days + 1;
}

int GameSession::getTaxRevenue(int population, int rate) {
    const int revenue = rate * ((population / 1000000) * 1375 + 1375) / 1000;
    // A negative population out of a damaged save would otherwise take money
    // away through the unsigned day's total.
    return std::max(revenue, 0);
}

bool GameSession::addToTaxRate(int delta) {
    if (selectedBlock_ >= NB_MISSION) {
        return false;
    }
    Block &block = g_Blocks[selectedBlock_];
    const int64_t rate = int64_t{block.taxRate} + block.taxChange + delta;
    if (rate < 0 || rate > 100) {
        return false;
    }
    block.taxChange += delta;
    return true;
}

uint32_t GameSession::updateCountries() {
    uint32_t revenue = 0;
    for (Block &block : g_Blocks) {
        block.population = getNewPopulation(block.basePopulation, block.population);
        if (block.status != Block::kStatusOwned) {
            continue;
        }

        // No period runs while both are 0: the country stays as it is.
        if (block.dayCounter < block.daysBeforeChange) {
            ++block.dayCounter;
            if (block.dayCounter == block.daysBeforeChange) {
                block.dayCounter = 0;
                block.daysBeforeChange = getDaysBeforeChange(block.popularity, block.taxRate);
                const bool high = isHighTax(block.taxRate);
                switch (block.popularity) {
                case STAT_VERY_HAPPY:
                    if (high) {
                        block.popularity = STAT_HAPPY;
                    }
                    break;
                case STAT_HAPPY:
                    if (high) {
                        block.popularity = STAT_CONTENT;
                    } else {
                        block.popularity = STAT_VERY_HAPPY;
                        block.daysBeforeChange = 0;
                    }
                    break;
                case STAT_CONTENT:
                    block.popularity = high ? STAT_UNHAPPY : STAT_HAPPY;
                    break;
                case STAT_UNHAPPY:
                    block.popularity = high ? STAT_DISCONTENT : STAT_CONTENT;
                    break;
                case STAT_DISCONTENT:
                    if (high) {
                        block.status = Block::kStatusRebellion;
                        block.popularity = STAT_REBEL;
                        block.daysBeforeChange = 0;
                    } else {
                        block.popularity = STAT_UNHAPPY;
                    }
                    break;
                default:
                    break;
                }
            }
        }

        if (block.status == Block::kStatusOwned) {
            revenue += static_cast<uint32_t>(getTaxRevenue(block.population, block.taxRate));
        }

        // Still applied on the day of a rebellion.
        if (block.taxChange != 0) {
            const int newRate = block.taxRate + block.taxChange;
            if (!isHighTax(newRate)) {
                if (isHighTax(block.taxRate)) {
                    block.daysBeforeChange = kCalmPeriodDays;
                    block.dayCounter = 0;
                }
            } else {
                block.daysBeforeChange = getDaysBeforeChange(block.popularity, newRate);
                if (!isHighTax(block.taxRate)) {
                    block.dayCounter = 0;
                } else if (block.dayCounter >= block.daysBeforeChange) {
                    block.dayCounter = block.daysBeforeChange - 1;
                }
            }
            block.taxRate = newRate;
            block.taxChange = 0;
        }
    }
    return revenue;
}
