#pragma once

// Small helpers the shots share: rounding, effects and sounds.

#include <cmath>
#include <cstdint>

#include "kernel/world/world_point.h"

namespace cx_knl {

class Mission;

namespace shot_effects {

// Halves away from zero.
inline int nearest(double v) {
    return static_cast<int>(std::lround(v));
}

// Squares in 64 bits: map distances overflow a 32-bit square.
inline int64_t squaredDistance(const WorldPoint &a, const WorldPoint &b) {
    const int64_t dx = static_cast<int64_t>(a.x) - b.x;
    const int64_t dy = static_cast<int64_t>(a.y) - b.y;
    const int64_t dz = static_cast<int64_t>(a.z) - b.z;
    return dx * dx + dy * dy + dz * dz;
}

// A drawn effect of `type` at `at` handed to the mission; smoke is lifted
// to where it shows. Type 0 is no effect.
void addEffect(Mission &mission, int type, const WorldPoint &at, unsigned int durationMs = 0);

// Plays a sound of the in-game bank when there is a sound manager.
void playSound(unsigned long id);

} // namespace shot_effects
} // namespace cx_knl
