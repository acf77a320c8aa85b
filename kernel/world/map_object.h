#pragma once

#include <cstdint>
#include <memory>

#include "engine/animation_player.h"
#include "engine/point2d.h"
#include "kernel/world/tile_point.h"
#include "kernel/world/world_point.h"

namespace cx_knl {

class Map;

// Everything that stands or moves on a mission map. The mission owns every
// object and advances it each tick through animate().
class MapObject {
  public:
    // Bit values, so that queries can take a set of natures.
    enum ObjectNature : int {
        kNatureUndefined = 0,
        kNaturePed = 1,
        kNatureWeapon = 2,
        kNatureStatic = 4,
        kNatureVehicle = 8,
        kNatureSfx = 16,
    };

    MapObject(uint16_t id, Map *map, ObjectNature nature);
    virtual ~MapObject();
    MapObject(const MapObject &) = delete;
    MapObject &operator=(const MapObject &) = delete;

    // The object's update, then its animation, then the end-of-animation hook
    // when the animation has just finished.
    virtual void animate(unsigned int ms);
    // Draws the object; `screenPos` is the screen point of its tile.
    virtual void draw(const cx_eng::Point2D &screenPos) = 0;
    virtual uint16_t getDrawAnimation() const;
    virtual uint8_t getDrawFrame() const;
    virtual void doUpdateState(unsigned int ms);
    virtual void handleAnimationEnded();
    virtual std::unique_ptr<cx_eng::AnimationPlayer> createAnimationPlayer() const;

    uint16_t id() const { return id_; }
    // Ids are unique within their mission list: whoever renumbers keeps that.
    void setId(uint16_t id) { id_ = id; }
    Map *map() const { return map_; }
    void setMap(Map *map) { map_ = map; }
    ObjectNature nature() const { return nature_; }
    const char *natureName() const;

    const TilePoint &position() const { return pos_; }
    void setPosition(const TilePoint &p) { pos_ = p; }
    WorldPoint worldPosition() const { return WorldPoint(pos_); }
    int tileX() const { return pos_.tx; }
    int tileY() const { return pos_.ty; }
    int tileZ() const { return pos_.tz; }
    int offX() const { return pos_.ox; }
    int offY() const { return pos_.oy; }
    int offZ() const { return pos_.oz; }
    void setTileX(int x) { pos_.tx = x; }
    void setTileY(int y) { pos_.ty = y; }
    void setTileZ(int z) { pos_.tz = z; }
    // Store the offset and carry whole tiles (levels for z) into the tile
    // coordinate, borrowing for negative values.
    void setOffX(int x);
    void setOffY(int y);
    void setOffZ(int z);

    // Half-extents along x and y, height along z, in world units.
    int sizeX() const { return sizeX_; }
    int sizeY() const { return sizeY_; }
    int sizeZ() const { return sizeZ_; }
    void setSize(int x, int y, int z) {
        sizeX_ = x;
        sizeY_ = y;
        sizeZ_ = z;
    }

    int direction() const { return dir_; }
    void setDirection(int dir) { dir_ = dir; }
    // The direction of (dx, dy), into *out when given, else into the object;
    // nothing is written for the zero vector.
    void setDirection(int dx, int dy, int *out);
    void setDirectionTowardPosition(const WorldPoint &target);
    void setDirectionTowardObject(const MapObject &other);
    // The sector 0..n-1 of the direction, sector 0 centred on direction 0; n
    // for a direction outside 0..255.
    int getDiscreteDirection(int n) const;

    // The screen point of the object inside its tile, `p` being the tile's.
    cx_eng::Point2D addOffs(const cx_eng::Point2D &p) const;

    // Clips the segment from..to (inc: its direction per world unit) to the
    // object's box; false, with both ends unchanged, when they do not meet or
    // the object does not block.
    bool isBlocker(WorldPoint *from, WorldPoint *to, double *inc) const;

    // Sets offset z from the slope of the tile underfoot; 0 off the slopes.
    void adjustPositionForSlope();

    double distanceToPosition(const TilePoint &p) const;
    double distanceToPosition(const WorldPoint &p) const;
    bool isCloseTo(const MapObject *other, int distance) const;

    cx_eng::AnimationPlayer *animationPlayer() const { return player_.get(); }

    bool isOnMap() const { return onMap_; }
    void setOnMap(bool onMap) { onMap_ = onMap; }
    bool blockerFlag() const { return blocker_; }
    void setBlockerFlag(bool blocker) { blocker_ = blocker; }

  protected:
    uint16_t id_;
    Map *map_; // not owned
    ObjectNature nature_;
    TilePoint pos_;
    int sizeX_ = 1;
    int sizeY_ = 1;
    int sizeZ_ = 2;
    int dir_ = 0;
    std::unique_ptr<cx_eng::AnimationPlayer> player_;
    bool onMap_ = true;
    bool blocker_ = true;
};

} // namespace cx_knl
