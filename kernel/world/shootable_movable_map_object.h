#pragma once

#include <list>

#include "kernel/world/shootable_map_object.h"

namespace cx_knl {

class Mission;

// A shootable object that moves along a path: pedestrians and vehicles.
class ShootableMovableMapObject : public ShootableMapObject {
  public:
    // What stops the mover, and where it stood when the block began. The last
    // two ints are what the blocker passes: offsets for cars, the half-extents
    // in tiles of a gate's span for doors.
    struct PathBlocker {
        MapObject *blocker = nullptr; // not owned
        // Set: the mover gives up its path instead of waiting.
        bool permanent = false;
        int tx = 0;
        int ty = 0;
        int tz = 0;
        int ox = 0;
        int oy = 0;
    };

    ShootableMovableMapObject(uint16_t id, Map *map, ObjectNature nature, int baseSpeed);
    ~ShootableMovableMapObject() override;

    // Plans the path to the destination.
    virtual bool initMovementToDestination(Mission *mission, const TilePoint &destination) = 0;
    // Moves along the path for the elapsed time.
    virtual bool doMove(unsigned int ms) = 0;
    // The speed to use for a base speed.
    virtual int applySpeedModifier(int baseSpeed);

    void blockPathWith(MapObject *blocker, bool permanent, int tx, int ty, int tz, int ox, int oy);
    bool isBlockedBy(const MapObject *o) const;
    // Frees the mover; the recorded position stays.
    void unblockPath();
    const PathBlocker &pathBlocker() const { return pathBlocker_; }

    // Moves by (dx, dy) world units within the level; true when the tile changed.
    bool addOffsetToPosition(int dx, int dy);
    void clearDestination();

    std::list<TilePoint> &path() { return path_; }
    const std::list<TilePoint> &path() const { return path_; }
    int speed() const { return speed_; }
    void setSpeed(int speed) { speed_ = speed; }
    int baseSpeed() const { return baseSpeed_; }
    void setBaseSpeed(int speed) { baseSpeed_ = speed; }
    int moveDistanceLimit() const { return moveDistanceLimit_; }
    void setMoveDistanceLimit(int limit) { moveDistanceLimit_ = limit; }

  protected:
    PathBlocker pathBlocker_;
    int moveDistanceLimit_ = 0;
    // Front: the next waypoint; back: the destination.
    std::list<TilePoint> path_;
    int speed_ = 0;
    int baseSpeed_;
};

} // namespace cx_knl
