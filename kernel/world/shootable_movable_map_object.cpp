/*
 * Keeps a mover's path, speeds and the single object blocking it. Subclasses plan and walk the
 * path, while these methods record, test and drop the block.
 */
#include "kernel/world/shootable_movable_map_object.h"

namespace cx_knl {

ShootableMovableMapObject::ShootableMovableMapObject(uint16_t id, Map *map, ObjectNature nature,
                                                     int baseSpeed)
    : ShootableMapObject(id, map, nature), baseSpeed_(baseSpeed) {}

ShootableMovableMapObject::~ShootableMovableMapObject() {
    path_.clear();
}

// The base class leaves the speed unchanged; overrides can scale it.
int ShootableMovableMapObject::applySpeedModifier(int baseSpeed) {
    return baseSpeed;
}

void ShootableMovableMapObject::blockPathWith(MapObject *blocker, bool permanent, int tx, int ty,
                                              int tz, int ox, int oy) {
    // Overwrites any earlier block, so only the latest blocker is remembered.
    pathBlocker_ = PathBlocker{blocker, permanent, tx, ty, tz, ox, oy};
}

bool ShootableMovableMapObject::isBlockedBy(const MapObject *o) const {
    // With no blocker recorded this is false, even for a null argument.
    return pathBlocker_.blocker != nullptr && pathBlocker_.blocker == o;
}

void ShootableMovableMapObject::unblockPath() {
    pathBlocker_.blocker = nullptr;
    pathBlocker_.permanent = false;
}

bool ShootableMovableMapObject::addOffsetToPosition(int dx, int dy) {
    const int oldX = pos_.tx;
    const int oldY = pos_.ty;
    setOffX(pos_.ox + dx);
    setOffY(pos_.oy + dy);
    // Compares tiles before and after, so a move that stays inside one tile returns false.
    return pos_.tx != oldX || pos_.ty != oldY;
}

void ShootableMovableMapObject::clearDestination() {
    path_.clear();
    speed_ = 0;
}

} // namespace cx_knl
