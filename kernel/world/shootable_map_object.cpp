/*
 * Constructs a hittable map object; the base hit handler ignores every hit.
 */
#include "kernel/world/shootable_map_object.h"

namespace cx_knl {

ShootableMapObject::ShootableMapObject(uint16_t id, Map *map, ObjectNature nature)
    : MapObject(id, map, nature) {}

void ShootableMapObject::handleHit(DamageToInflict &) {}

} // namespace cx_knl
