/*
 * Decodes the tables into manager_ as elements, then frames, then animations, throwing on the
 * first step that fails.
 */
#include "support/synthetic_animations.h"

#include <stdexcept>

#include "engine/animation_loader.h"
#include "support/synthetic_dataset.h"

namespace cx_test {

SyntheticAnimations::SyntheticAnimations() {
    // Built once per program and shared by every instance.
    static const AnimationFiles tables = fullAnimationTables();
    using Loader = cx_eng::OriginalFilesAnimationLoader;
    if (!Loader::readElements(tables.elements, manager_) ||
        !Loader::readFrames(tables.frames, manager_) ||
        !Loader::readAnimations(tables.animations, manager_)) {
        throw std::logic_error("the synthetic animation tables do not decode");
    }
}

} // namespace cx_test
