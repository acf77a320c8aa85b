#pragma once

#include <cstdint>

namespace cx_knl {

// One of the ped's three IPA levels. The player sets the amount; the effect
// follows it a step at a time and the amount drifts back to the target,
// which itself drifts toward the amount and, once they meet, both to 50.
class IPAStim {
  public:
    enum IPAType : int {
        kAdrenaline = 0,
        kPerception = 1,
        kIntelligence = 2,
    };

    static constexpr uint32_t kEffectPeriod = 1000;
    static constexpr uint32_t kTargetPeriod = 4923;

    IPAStim(IPAType type, uint8_t amount, uint8_t target);

    IPAType type() const { return type_; }
    uint8_t amount() const { return amount_; }
    uint8_t effect() const { return effect_; }
    uint8_t target() const { return target_; }
    void setAmount(uint8_t amount) { amount_ = amount; }

    void setLevels(uint8_t amount, uint8_t target, uint8_t effect);
    // 0.5..0.99 below 50, then 1 rising by 1 for every 50 above it.
    float getMultiplier() const;
    uint8_t getMagnitude() const;
    // `version` is the version index of the governing mod, -1 for none; a
    // better mod slows the drift. At most one step per timer a call.
    void processTicks(unsigned int ms, int version);

  private:
    struct Timer {
        uint32_t elapsed = 0;
        uint32_t period;
        double fraction = 0.0;
        // Adds the time; true, restarting the timer, once it exceeds the period.
        bool advance(double ms);
    };

    IPAType type_;
    uint8_t amount_;
    uint8_t effect_ = 0;
    uint8_t target_;
    Timer effectTimer_{0, kEffectPeriod, 0.0};
    Timer targetTimer_{0, kTargetPeriod, 0.0};
};

} // namespace cx_knl
