/*
 * Adds sound-effect objects and statics to the mission's owning lists, ignoring nulls; an on-map
 * effect starts playing its animation from its start frame as it is added, and addStatic returns
 * the stored object.
 */
#include "kernel/missions/mission.h"
#include "kernel/world/sfx_object.h"
#include "kernel/world/static.h"

namespace cx_knl {

void Mission::addSfxObject(std::unique_ptr<SFXObject> sfx) {
    if (sfx == nullptr) {
        return;
    }
    if (sfx->isOnMap()) {
        sfx->animationPlayer()->play(sfx->animIndex(), sfx->startFrame());
    }
    sfxObjects_.push_back(std::move(sfx));
}

Static *Mission::addStatic(std::unique_ptr<Static> object) {
    if (object == nullptr) {
        return nullptr;
    }
    statics_.push_back(std::move(object));
    return statics_.back().get();
}

} // namespace cx_knl
