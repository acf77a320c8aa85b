// Pedestrians stepping out of the way of moving vehicles.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <list>
#include <numbers>

#include "kernel/missions/mission.h"
#include "kernel/peds/ped_instance.h"
#include "kernel/world/map.h"
#include "kernel/world/vehicle.h"

namespace cx_knl {

namespace {

// The zone ahead of a vehicle in which a ped steps aside.
constexpr int kDangerHeight = 128;
constexpr int64_t kDangerRadiusSquared = 448 * 448;
constexpr double kDangerBehind = -48.0;
constexpr double kDangerAhead = 384.0;
constexpr double kDangerAcross = 256.0;
// Close in front, the ped also steps forward, out of the bonnet's way.
constexpr double kForwardPushBelow = 96.0;
constexpr double kForwardPush = 0.35;
constexpr int kSideStepSpeedFloor = 160;
constexpr int kMinSideStep = 6;
// Only the landing cell is tested, so the step must stay shorter than a
// tile, however long the tick was.
constexpr int kMaxSideStep = 128;
constexpr double kMinLength = 0.001;

struct Vec {
    double x = 0.0;
    double y = 0.0;

    double length() const { return std::sqrt(x * x + y * y); }
};

Vec normalised(Vec v) {
    const double len = v.length();
    if (len > kMinLength) {
        v.x /= len;
        v.y /= len;
    }
    return v;
}

Vec fromDirection(int dir) {
    const double a = dir * std::numbers::pi / 128.0;
    return {std::sin(a), std::cos(a)};
}

// Where the vehicle is heading: its next path point, or the one after when
// it is nearly on the next; its own direction without a path.
Vec heading(const Vehicle &v) {
    const WorldPoint here = v.worldPosition();
    const std::list<TilePoint> &path = v.path();
    if (!path.empty()) {
        auto it = path.begin();
        WorldPoint target(*it);
        if (path.size() > 1) {
            const double dx = target.x - here.x;
            const double dy = target.y - here.y;
            const double reach = std::max(v.sizeX(), v.sizeY());
            if (dx * dx + dy * dy < reach * reach) {
                target = WorldPoint(*std::next(it));
            }
        }
        const Vec h{static_cast<double>(target.x - here.x), static_cast<double>(target.y - here.y)};
        if (h.x != 0.0 || h.y != 0.0) {
            return normalised(h);
        }
    }
    return normalised(fromDirection(v.direction()));
}

// Whether a ped at level z may stand at the world point.
bool canStandAt(const Mission &mission, int wx, int wy, int z) {
    if (wx < 0 || wy < 0) {
        return false;
    }
    const Map *map = mission.getMap();
    if (map == nullptr) {
        return true;
    }
    const int tx = wx / WorldPoint::kTileUnits;
    const int ty = wy / WorldPoint::kTileUnits;
    return tx < map->maxX() && ty < map->maxY() && mission.isTileWalkable(tx, ty, z);
}

} // namespace

bool PedInstance::checkAndAvoidMovingVehicles(Mission *mission, unsigned int ms) {
    if (mission == nullptr || vehicle_ != nullptr || health_ < 1 || isDying()) {
        avoidingVehicle_ = 0;
        wasAvoiding_ = 0;
        return false;
    }
    // An agent under a direct order goes where it is sent.
    if (ourAgent_ != 0 && currentAction_ != nullptr &&
        currentAction_->source() == Action::kActionSourceNone) {
        avoidingVehicle_ = 0;
        if (wasAvoiding_ != 0) {
            wasAvoiding_ = 0;
            playStandOrWalkAnimation();
        }
        return false;
    }

    const WorldPoint me = worldPosition();
    const int64_t stepLength = std::clamp<int64_t>(
        static_cast<int64_t>(ms) * std::max(baseSpeed_, kSideStepSpeedFloor) / 1000, kMinSideStep,
        kMaxSideStep);
    for (Vehicle *v : mission->vehicles()) {
        if (v == nullptr || v->health() <= 0 || (v->speed() == 0 && v->path().empty())) {
            continue;
        }
        const int dz = pos_.oz + (pos_.tz - v->tileZ()) * WorldPoint::kLevelUnits - v->offZ();
        if (std::abs(dz) > kDangerHeight) {
            continue;
        }
        const WorldPoint there = v->worldPosition();
        const int64_t ux = static_cast<int64_t>(me.x) - there.x;
        const int64_t uy = static_cast<int64_t>(me.y) - there.y;
        if (ux * ux + uy * uy > kDangerRadiusSquared) {
            continue;
        }
        const Vec h = heading(*v);
        const double along = static_cast<double>(ux) * h.x + static_cast<double>(uy) * h.y;
        const double across = static_cast<double>(ux) * h.y - static_cast<double>(uy) * h.x;
        if (along < kDangerBehind || along > kDangerAhead || std::abs(across) > kDangerAcross) {
            continue;
        }
        Vec e = across >= 0.0 ? Vec{h.y, -h.x} : Vec{-h.y, h.x};
        if (along < kForwardPushBelow) {
            e.x += kForwardPush * h.x;
            e.y += kForwardPush * h.y;
        }
        e = normalised(e);
        // std::lround takes halves away from zero.
        int sx = static_cast<int>(std::lround(e.x * static_cast<double>(stepLength)));
        int sy = static_cast<int>(std::lround(e.y * static_cast<double>(stepLength)));
        if (!canStandAt(*mission, me.x + sx, me.y + sy, pos_.tz)) {
            sx = -sx;
            sy = -sy;
            if (!canStandAt(*mission, me.x + sx, me.y + sy, pos_.tz)) {
                continue;
            }
        }
        clearDestination();
        setDirection(sx, sy, nullptr);
        addOffsetToPosition(sx, sy);
        avoidingVehicle_ = 1;
        wasAvoiding_ = 1;
        playStandOrWalkAnimation();
        return true;
    }

    avoidingVehicle_ = 0;
    if (wasAvoiding_ != 0) {
        wasAvoiding_ = 0;
        speed_ = applySpeedModifier(baseSpeed_);
        playStandOrWalkAnimation();
    }
    return false;
}

} // namespace cx_knl
