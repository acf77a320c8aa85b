#pragma once

#include "kernel/world/damage_to_inflict.h"
#include "kernel/world/map_object.h"

namespace cx_knl {

// A map object that can be hit: statics, weapons on the ground, movers.
class ShootableMapObject : public MapObject {
  public:
    ShootableMapObject(uint16_t id, Map *map, ObjectNature nature);

    // Applies one hit; the record is only read, never kept.
    virtual void handleHit(DamageToInflict &damage);

    int health() const { return health_; }
    void setHealth(int health) { health_ = health; }
    int startHealth() const { return startHealth_; }
    void setStartHealth(int health) { startHealth_ = health; }
    // Health 0 or below counts as dead or destroyed.
    bool isDead() const { return health_ <= 0; }
    bool isAlive() const { return health_ > 0; }

  protected:
    int health_ = 0;
    int startHealth_ = 0;
};

} // namespace cx_knl
