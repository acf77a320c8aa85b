#pragma once

#include "engine/animation_manager.h"

namespace cx_test {

// The synthetic data set's animation tables (fullAnimationTables) in the
// process-wide AnimationManager, read from memory and without sprites: enough
// for animation players to take their lengths from the tables, so that a
// test times a ped's hit, death or walk cycle as the game would.
// No other AnimationManager may exist meanwhile.
class SyntheticAnimations {
  public:
    SyntheticAnimations();
    SyntheticAnimations(const SyntheticAnimations &) = delete;
    SyntheticAnimations &operator=(const SyntheticAnimations &) = delete;

    cx_eng::AnimationManager &manager() { return manager_; }

  private:
    cx_eng::AnimationManager manager_;
};

} // namespace cx_test
