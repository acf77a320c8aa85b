/*
 * Checks IPAStim in two ways: the multiplier it reports for an amount measured against a middle of
 * 50, and how processTicks moves amount, target and effect by elapsed milliseconds and a version
 * argument. Each table row runs under SCOPED_TRACE, so a failure names the row that broke.
 */
#include "kernel/peds/ipa_stim.h"

#include <gtest/gtest.h>

namespace {

using cx_knl::IPAStim;

TEST(IPAStimTest, MultiplierBelowAndAboveTheMiddle) {
    struct Case {
        uint8_t amount;
        float expected;
    };
    // Below 50 the rows fit 0.5 plus amount/100: 0 gives 0.5 and 49 gives 0.99. From 50 up they
    // fit amount/50: 100 gives 2.0 and 255 gives 5.1.
    const Case cases[] = {{0, 0.5f}, {49, 0.99f}, {50, 1.0f}, {100, 2.0f}, {255, 5.1f}};
    for (const Case &c : cases) {
        SCOPED_TRACE(static_cast<int>(c.amount));
        const IPAStim stim(IPAStim::kPerception, c.amount, 50);
        EXPECT_NEAR(stim.getMultiplier(), c.expected, 1e-5);
    }
}

struct Levels {
    int amount;
    int target;
    int effect;
    // The defaulted equality lets one EXPECT_EQ compare all three levels, and PrintTo makes gtest
    // print a failed Levels by name.
    friend bool operator==(const Levels &, const Levels &) = default;
};

void PrintTo(const Levels &l, std::ostream *os) {
    *os << "amount " << l.amount << " target " << l.target << " effect " << l.effect;
}

Levels levelsOf(const IPAStim &s) {
    return {s.amount(), s.target(), s.effect()};
}

TEST(IPAStimTest, DriftTakesOneStepPerTimerAndCall) {
    struct Case {
        const char *name;
        Levels start;
        unsigned int ms;
        int version;
        Levels expected;
    };
    // The version field holds the number in each case name minus one. Rows with -1 and 7 both
    // expect the full pace, where 1001 ms moves a level and 1000 ms does not.
    const Case cases[] = {
        {"effect rises toward the amount", {80, 80, 0}, 1001, -1, {80, 80, 1}},
        {"the period itself is not enough", {80, 80, 0}, 1000, -1, {80, 80, 0}},
        {"a long call still takes one step", {80, 80, 0}, 4000, -1, {80, 80, 1}},
        {"effect falls toward the amount", {30, 30, 40}, 1001, -1, {30, 30, 39}},
        {"amount returns to the target, effect along", {70, 50, 70}, 1001, -1, {69, 50, 69}},
        {"target drifts toward the amount", {80, 50, 80}, 4924, -1, {79, 51, 79}},
        {"settled levels fall toward 50 together", {60, 60, 60}, 4924, -1, {59, 59, 60}},
        {"settled at 50 nothing moves", {50, 50, 50}, 9999, -1, {50, 50, 50}},
        {"version 1 halves the effect pace", {80, 80, 0}, 2000, 0, {80, 80, 0}},
        {"version 1 steps past twice the period", {80, 80, 0}, 2004, 0, {80, 80, 1}},
        {"version 3 slows the effect most", {80, 80, 0}, 9000, 2, {80, 80, 0}},
        {"an unknown version drifts at full pace", {80, 80, 0}, 1001, 7, {80, 80, 1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The constructor's amount and target do not matter here, because setLevels overwrites
        // them before any tick.
        IPAStim stim(IPAStim::kAdrenaline, 0, 0);
        stim.setLevels(c.start.amount, c.start.target, c.start.effect);
        stim.processTicks(c.ms, c.version);
        EXPECT_EQ(levelsOf(stim), c.expected);
    }
}

TEST(IPAStimTest, FractionsOfMillisecondsCarryOver) {
    // With version 2 each ms counts 0.5 on the effect timer: 2001 calls of
    // 1 ms add up to 1000.5, which only a carried half can push past 1000.
    IPAStim stim(IPAStim::kAdrenaline, 80, 80);
    for (int i = 0; i < 2001; ++i) {
        stim.processTicks(1, 0);
    }
    EXPECT_EQ(stim.effect(), 0);
    // Two more milliseconds finish the carried step, so the effect moves by exactly one.
    stim.processTicks(2, 0);
    EXPECT_EQ(stim.effect(), 1);
}

} // namespace
