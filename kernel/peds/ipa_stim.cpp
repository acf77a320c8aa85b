/*
 * Holds one IPA level as three bytes: amount, effect and target. processTicks scales elapsed
 * milliseconds by per-version divisors and feeds them to two timers. Each time a timer expires,
 * one level moves one unit: the effect timer serves effect and amount, the target timer serves
 * target and amount.
 */
#include "kernel/peds/ipa_stim.h"

#include <cmath>
#include <cstdlib>

namespace cx_knl {

namespace {

struct Divisors {
    double effect;
    double target;
};

// Indexed by mod version; a larger divisor slows drift, e.g. version 1 turns 100 ms into 25 ms for
// effect.
constexpr Divisors kDivisorsByVersion[] = {
    {2.0, 1.3},
    {4.0, 13.0 / 7.0},
    {64.0 / 7.0, 6.5},
};

// Stops on goal, so repeated calls never overshoot.
uint8_t stepToward(uint8_t value, int goal) {
    if (value < goal) {
        return static_cast<uint8_t>(value + 1);
    }
    if (value > goal) {
        return static_cast<uint8_t>(value - 1);
    }
    return value;
}

} // namespace

IPAStim::IPAStim(IPAType type, uint8_t amount, uint8_t target)
    : type_(type), amount_(amount), target_(target) {}

void IPAStim::setLevels(uint8_t amount, uint8_t target, uint8_t effect) {
    amount_ = amount;
    target_ = target;
    effect_ = effect;
    effectTimer_.fraction = 0.0;
    targetTimer_.fraction = 0.0;
}

float IPAStim::getMultiplier() const {
    // Amount 20 gives 0.7, 50 gives 1.0, 100 gives 2.0.
    if (amount_ < 50) {
        return static_cast<float>(amount_) / 100.0f + 0.5f;
    }
    return static_cast<float>(amount_ - 50) / 50.0f + 1.0f;
}

uint8_t IPAStim::getMagnitude() const {
    return static_cast<uint8_t>(std::abs(static_cast<int>(target_) - static_cast<int>(amount_)));
}

bool IPAStim::Timer::advance(double ms) {
    const double total = fraction + ms;
    const double whole = std::floor(total);
    fraction = total - whole;
    // On expiry the excess is dropped: elapsed 990 plus 20 restarts at 0.
    const uint64_t sum = elapsed + static_cast<uint64_t>(whole);
    if (sum > period) {
        elapsed = 0;
        return true;
    }
    elapsed = static_cast<uint32_t>(sum);
    return false;
}

void IPAStim::processTicks(unsigned int ms, int version) {
    // Any other version, including -1, uses unscaled time.
    Divisors d{1.0, 1.0};
    if (version >= 0 && version <= 2) {
        d = kDivisorsByVersion[version];
    }
    if (effectTimer_.advance(ms / d.effect)) {
        // Amount moves toward target only once effect has caught up with amount.
        if (effect_ != amount_) {
            effect_ = stepToward(effect_, amount_);
        } else if (amount_ != target_) {
            amount_ = stepToward(amount_, target_);
            effect_ = amount_;
        }
    }
    if (targetTimer_.advance(ms / d.target)) {
        if (target_ != amount_) {
            target_ = stepToward(target_, amount_);
        } else if (amount_ != 50) {
            amount_ = stepToward(amount_, 50);
            target_ = amount_;
        }
    }
}

} // namespace cx_knl
