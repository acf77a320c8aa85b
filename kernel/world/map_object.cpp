/*
 * Holds a map object's position as tile plus offsets, a direction in 256 steps and an animation
 * player made in the constructor. animate runs doUpdateState first and then ticks the player,
 * calling handleAnimationEnded when the tick reports an end; both default to doing nothing. The
 * offset setters carry any overflow into the tile, setDirection turns a delta into one of 256
 * headings, isBlocker clips a segment to the object's box, and distances are squared in 64 bits.
 */
#include "kernel/world/map_object.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "kernel/world/map.h"

namespace cx_knl {

namespace {

// Adds floor(value / unit) to the tile and keeps the rest as the offset.
void carry(int value, int unit, int &tile, int &offset) {
    offset = value;
    if (value >= 0 && value < unit) {
        return;
    }
    // Floor division for negative values: with a unit of 256, -1 gives tile -1 and offset 255, and
    // 600 gives tile +2 and offset 88.
    int tiles = value / unit;
    if (value % unit != 0 && value < 0) {
        --tiles;
    }
    tile += tiles;
    offset = value - unit * tiles;
}

// Squares in 64 bits: a 32-bit sum wraps past 65535 world units.
int64_t objectSquaredDistance(const WorldPoint &a, const WorldPoint &b) {
    // Each coordinate is widened before subtracting, so the difference cannot overflow.
    const int64_t dx = static_cast<int64_t>(a.x) - b.x;
    const int64_t dy = static_cast<int64_t>(a.y) - b.y;
    const int64_t dz = static_cast<int64_t>(a.z) - b.z;
    return dx * dx + dy * dy + dz * dz;
}

} // namespace

MapObject::MapObject(uint16_t id, Map *map, ObjectNature nature)
    : id_(id), map_(map), nature_(nature), player_(MapObject::createAnimationPlayer()) {}

MapObject::~MapObject() = default;

void MapObject::animate(unsigned int ms) {
    // The state is updated before the animation moves on.
    doUpdateState(ms);
    if (player_ && player_->handleTick(ms)) {
        handleAnimationEnded();
    }
}

uint16_t MapObject::getDrawAnimation() const {
    return player_ ? player_->currentAnimation() : 0;
}

uint8_t MapObject::getDrawFrame() const {
    return player_ ? player_->currentFrame() : 0;
}

void MapObject::doUpdateState(unsigned int) {}

void MapObject::handleAnimationEnded() {}

std::unique_ptr<cx_eng::AnimationPlayer> MapObject::createAnimationPlayer() const {
    return std::make_unique<cx_eng::AnimationPlayer>();
}

const char *MapObject::natureName() const {
    switch (nature_) {
    case kNaturePed:
        return "Ped";
    case kNatureWeapon:
        return "Weapon";
    case kNatureStatic:
        return "Static";
    case kNatureVehicle:
        return "Vehicle";
    default:
        return "Undefined";
    }
}

void MapObject::setOffX(int x) {
    // x is taken relative to the current tile, so a value past either edge moves the tile.
    carry(x, WorldPoint::kTileUnits, pos_.tx, pos_.ox);
}

void MapObject::setOffY(int y) {
    carry(y, WorldPoint::kTileUnits, pos_.ty, pos_.oy);
}

void MapObject::setOffZ(int z) {
    carry(z, WorldPoint::kLevelUnits, pos_.tz, pos_.oz);
}

void MapObject::setDirection(int dx, int dy, int *out) {
    // A zero delta leaves dir_ and *out untouched.
    if (dx == 0 && dy == 0) {
        return;
    }
    // Headings run 0 to 255: +y is 0, +x 64, -y 128, -x 192. dx = dy = 5 gives atan(1) * 128 / pi
    // = 32; dx = 5, dy = -5 gives 96.
    constexpr double kScale = 128.0 / std::numbers::pi;
    int dir = 0;
    if (dx == 0) {
        dir = dy > 0 ? 0 : 128;
    } else if (dy == 0) {
        dir = dx > 0 ? 64 : 192;
    } else if (dx > 0 && dy > 0) {
        dir = static_cast<int>(std::atan(static_cast<double>(dx) / dy) * kScale);
    } else if (dx > 0) {
        dir = static_cast<int>(std::atan(static_cast<double>(-dy) / dx) * kScale) + 64;
    } else if (dy < 0) {
        dir = static_cast<int>(std::atan(static_cast<double>(dx) / dy) * kScale) + 128;
    } else {
        dir = static_cast<int>(std::atan(static_cast<double>(dy) / -dx) * kScale) + 192;
    }
    // With out given the heading goes there and dir_ stays as it was.
    if (out != nullptr) {
        *out = dir;
    } else {
        dir_ = dir;
    }
}

void MapObject::setDirectionTowardPosition(const WorldPoint &target) {
    const WorldPoint here = worldPosition();
    setDirection(target.x - here.x, target.y - here.y, nullptr);
}

void MapObject::setDirectionTowardObject(const MapObject &other) {
    setDirectionTowardPosition(other.worldPosition());
}

int MapObject::getDiscreteDirection(int n) const {
    // A bad n or heading returns n, which is also the answer when no sector matches.
    if (n <= 0 || dir_ < 0 || dir_ > 255) {
        return n;
    }
    const int step = 256 / n;
    const int half = step / 2;
    // Sector 0 is centred on heading 0 and wraps past 255. For n = 8, headings 0 to 15 and 240 to
    // 255 give 0, and 40 gives 1.
    if (dir_ >= 256 - half || dir_ < half) {
        return 0;
    }
    for (int i = 1; i < n; ++i) {
        if (dir_ >= i * step - half && dir_ <= i * step + half - 1) {
            return i;
        }
    }
    return n;
}

cx_eng::Point2D MapObject::addOffs(const cx_eng::Point2D &p) const {
    // 32 pixels across and 16 down per 256 units of offset, and 16 pixels up per 128 of height: ox
    // = 128 moves 16 right and 8 down.
    return {p.x + (pos_.ox - pos_.oy) * 32 / 256,
            p.y + (pos_.ox + pos_.oy) * 16 / 256 - pos_.oz * 16 / 128};
}

bool MapObject::isBlocker(WorldPoint *from, WorldPoint *to, double *inc) const {
    if (!blocker_) {
        return false;
    }
    const WorldPoint w = worldPosition();
    // The box spans sizeX_ and sizeY_ on each side of the position and rises sizeZ_ from its base.
    const int low[3] = {w.x - sizeX_, w.y - sizeY_, w.z};
    const int high[3] = {w.x + sizeX_ - 1, w.y + sizeY_ - 1, w.z + sizeZ_ - 1};
    const int a[3] = {from->x, from->y, from->z};
    const int b[3] = {to->x, to->y, to->z};
    for (int axis = 0; axis < 3; ++axis) {
        // A segment whose range misses the box on any axis cannot cross it.
        if (std::max(a[axis], b[axis]) < low[axis] || std::min(a[axis], b[axis]) > high[axis]) {
            return false;
        }
    }

    // A step with no finite direction (a zero-length segment) tests the
    // point, so no NaN reaches a cast to int.
    double step[3] = {};
    for (int axis = 0; axis < 3; ++axis) {
        step[axis] = std::isfinite(inc[axis]) ? inc[axis] : 0.0;
    }
    double t0[3] = {};
    double t1[3] = {};
    double m[3] = {};
    for (int axis = 0; axis < 3; ++axis) {
        if (step[axis] != 0.0) {
            // t0 and t1 are where the segment along inc meets the two faces on each axis; an axis
            // with no step keeps 0.
            t0[axis] = (low[axis] - a[axis]) / step[axis];
            t1[axis] = (high[axis] - a[axis]) / step[axis];
        }
        m[axis] = std::min(t0[axis], t1[axis]);
    }
    // The axis whose box face the segment crosses last is where it enters.
    const auto zOr = [&](double other, int fallback) {
        return other < m[2] && m[2] != 0.0 ? 2 : fallback;
    };
    int k = 2;
    if (m[0] == 0.0) {
        k = m[1] == 0.0 ? 2 : zOr(m[1], 1);
    } else if (m[1] == 0.0) {
        k = 0;
    } else if (m[0] <= m[1]) {
        k = zOr(m[1], 1);
    } else {
        k = zOr(m[0], 0);
    }

    int lo[3] = {};
    int hi[3] = {};
    for (int axis = 0; axis < 3; ++axis) {
        // The points at the chosen axis's two parameters bound the part of the segment inside the
        // box; missing the box on any axis means no hit.
        const int p = static_cast<int>(a[axis] + t0[k] * step[axis]);
        const int q = static_cast<int>(a[axis] + t1[k] * step[axis]);
        lo[axis] = std::min(p, q);
        hi[axis] = std::max(p, q);
        if (lo[axis] > high[axis] || hi[axis] < low[axis]) {
            return false;
        }
    }
    int *fromOut[3] = {&from->x, &from->y, &from->z};
    int *toOut[3] = {&to->x, &to->y, &to->z};
    for (int axis = 0; axis < 3; ++axis) {
        const int l = std::max(lo[axis], low[axis]);
        const int h = std::min(hi[axis], high[axis]);
        // On a hit, from and to are overwritten with the part inside the box, still running from a
        // toward b on each axis.
        if (a[axis] > b[axis]) {
            *fromOut[axis] = h;
            *toOut[axis] = l;
        } else {
            *fromOut[axis] = l;
            *toOut[axis] = h;
        }
    }
    return true;
}

void MapObject::adjustPositionForSlope() {
    if (map_ == nullptr) {
        pos_.oz = 0;
        return;
    }
    switch (static_cast<int>(map_->getTileTypeAt(pos_.tx, pos_.ty, pos_.tz))) {
    case 1:
        // Slope types take height from the offset across the tile: type 1 falls as oy grows, so oy
        // = 100 gives 77; type 2 rises with oy, 3 rises with ox, and 4 falls with ox.
        pos_.oz = 127 - (pos_.oy >> 1);
        break;
    case 2:
        pos_.oz = pos_.oy >> 1;
        break;
    case 3:
        pos_.oz = pos_.ox >> 1;
        break;
    case 4:
        pos_.oz = 127 - (pos_.ox >> 1);
        break;
    default:
        pos_.oz = 0;
        break;
    }
}

double MapObject::distanceToPosition(const TilePoint &p) const {
    return distanceToPosition(WorldPoint(p));
}

double MapObject::distanceToPosition(const WorldPoint &p) const {
    return std::sqrt(static_cast<double>(objectSquaredDistance(worldPosition(), p)));
}

bool MapObject::isCloseTo(const MapObject *other, int distance) const {
    // Squares are compared instead of taking a root, with the distance widened so its square
    // cannot overflow; the test is strict, and other must not be null.
    const int64_t d = distance;
    return objectSquaredDistance(worldPosition(), other->worldPosition()) < d * d;
}

} // namespace cx_knl
