// The mission's list of projectile shots.

#include <utility>

#include "kernel/missions/mission.h"
#include "kernel/world/projectile_shot.h"

namespace cx_knl {

void Mission::addProjectileShot(std::unique_ptr<ProjectileShot> shot) {
    if (shot != nullptr) {
        projectileShots_.push_back(std::move(shot));
    }
}

void Mission::tickProjectileShots(unsigned int elapsed) {
    // By index and count: a shot may add another while it acts.
    const size_t count = projectileShots_.size();
    size_t kept = 0;
    for (size_t i = 0; i < count; ++i) {
        projectileShots_[i]->animate(elapsed, this);
        if (!projectileShots_[i]->isLifeOver()) {
            if (kept != i) {
                projectileShots_[kept] = std::move(projectileShots_[i]);
            }
            ++kept;
        }
    }
    // Shots added during the tick move up behind the survivors.
    for (size_t i = count; i < projectileShots_.size(); ++i) {
        projectileShots_[kept++] = std::move(projectileShots_[i]);
    }
    projectileShots_.resize(kept);
}

} // namespace cx_knl
