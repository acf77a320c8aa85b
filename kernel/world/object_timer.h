#pragma once

#include <cstdint>

namespace cx_knl {

// A countdown that map objects advance by the elapsed time of each tick. It
// fires only once the sum is strictly past the duration, then starts over.
struct ObjectTimer {
    uint32_t elapsed = 0;
    uint32_t duration = 0;

    ObjectTimer() = default;
    explicit ObjectTimer(uint32_t period) : duration(period) {}

    // True when the timer fired on this advance.
    bool advance(uint32_t ms) {
        elapsed += ms;
        if (elapsed > duration) {
            elapsed = 0;
            return true;
        }
        return false;
    }
    void reset() { elapsed = 0; }
};

} // namespace cx_knl
