// Road cars: driving along lane waypoints, blockers, damage and passengers.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>

#include "kernel/missions/mission.h"
#include "kernel/missions/mission_manager.h"
#include "kernel/peds/action_markers.h"
#include "kernel/peds/ped_instance.h"
#include "kernel/peds/vehicle_actions.h"
#include "kernel/peds/walk_actions.h"
#include "kernel/world/vehicle.h"

namespace cx_knl {

namespace {

// 64-bit squares, as in vehicle.cpp, so summed squares of coordinate differences cannot overflow
// int.
int64_t carSquared(int64_t v) {
    return v * v;
}

// Horizontal distance only; height is ignored.
double distanceBetween(const WorldPoint &a, const WorldPoint &b) {
    return std::sqrt(static_cast<double>(carSquared(b.x - a.x) + carSquared(b.y - a.y)));
}

// World x and y only: cars drive on one level.
WorldPoint flat(const TilePoint &p) {
    // A tile index times kTileUnits plus the offset inside the tile gives the world coordinate; z
    // is set to 0.
    return WorldPoint(p.tx * WorldPoint::kTileUnits + p.ox, p.ty * WorldPoint::kTileUnits + p.oy,
                      0);
}

bool carIsAgent(const PedInstance *p) {
    // Only isOurAgent() == 1 counts here, whereas wagon boarding tests bit 1 of the same value.
    return p != nullptr && p->isOurAgent() == 1;
}

} // namespace

GenericCar::GenericCar(uint16_t id, uint8_t type, Map *map, int baseSpeed, int acceleration)
    : Vehicle(id, type, map, baseSpeed), acceleration_(acceleration) {
    // The car starts with no recorded blocker.
    unblockPath();
}

// Tells whether the driver keeps driving after the current action. If so, the car neither slows
// for the end of the path nor stops when the path runs out.
bool GenericCar::hasSubsequentDrivingAction() const {
    if (driver_ == nullptr || driver_->health() < 1 || driver_->currentAction() == nullptr) {
        return false;
    }
    const MovementAction *next = driver_->currentAction()->next();
    if (dynamic_cast<const DriveVehicleAction *>(next) != nullptr) {
        return true;
    }
    // A looping script starts over with its first drive.
    return dynamic_cast<const ResetScriptedAction *>(next) != nullptr &&
           dynamic_cast<const DriveVehicleAction *>(driver_->defaultActions()) != nullptr;
}

int GenericCar::targetSpeedAhead() const {
    // Example: base 1000 with 128 units of path left and no further drive gives 120 + 880 * 128 /
    // 256 = 560; a diagonal within look-ahead then lowers it to 480 through the min.
    int target = baseSpeed_;
    double corner = 0.0;
    if (isUpcomingWaypointCorner(corner)) {
        target = kCornerSpeed;
    }
    if (!hasSubsequentDrivingAction()) {
        WorldPoint prev = flat(pos_);
        double length = 0.0;
        for (const TilePoint &q : path_) {
            const WorldPoint w = flat(q);
            length += distanceBetween(prev, w);
            prev = w;
        }
        if (length <= kLookAhead) {
            const int v =
                static_cast<int>(kEndSpeed + (baseSpeed_ - kEndSpeed) * length / kLookAhead);
            target = std::min(target, v);
        }
    }
    return target;
}

// A corner is a path segment where both x and y change. distance receives the path length to its
// end and is only written when such a segment is found; the scan stops once the summed length
// passes kLookAhead.
bool GenericCar::isUpcomingWaypointCorner(double &distance) const {
    WorldPoint prev = flat(pos_);
    double sum = 0.0;
    for (const TilePoint &q : path_) {
        const WorldPoint w = flat(q);
        sum += distanceBetween(prev, w);
        if (w.x != prev.x && w.y != prev.y) {
            distance = sum;
            return sum <= kLookAhead;
        }
        if (sum > kLookAhead) {
            return false;
        }
        prev = w;
    }
    return false;
}

void GenericCar::arriveAt(const TilePoint &waypoint) {
    // Only x and y are copied, so the car keeps its level.
    pos_.tx = waypoint.tx;
    pos_.ty = waypoint.ty;
    pos_.ox = waypoint.ox;
    pos_.oy = waypoint.oy;
}

void GenericCar::settlePassengers() {
    // Passengers are moved to the car's position each tick, so they travel with it.
    for (PedInstance *p : passengers_) {
        p->setPosition(pos_);
    }
}

// Returns true only when the car advanced along its path during this call, which is what makes the
// vehicle check for peds to run over.
bool GenericCar::doMove(unsigned int ms) {
    if (path_.empty()) {
        rampSpeed_ = 0;
        targetSpeed_ = 0;
        speed_ = 0;
        return false;
    }
    // A speed set elsewhere becomes the starting point of the ramp.
    if (rampSpeed_ == 0 && speed_ >= 1) {
        rampSpeed_ = speed_;
    }
    // A still-valid recorded blocker spares a fresh scan of the tile and the peds.
    const bool blocked = isBlocked() || checkForBlockers(true);
    if (blocked) {
        targetSpeed_ = 0;
        if (pathBlocker_.blocker != nullptr) {
            const WorldPoint me = flat(pos_);
            const WorldPoint at(pathBlocker_.tx * WorldPoint::kTileUnits + pathBlocker_.ox,
                                pathBlocker_.ty * WorldPoint::kTileUnits + pathBlocker_.oy, 0);
            // A blocker within 110 units stops the car at once, with no braking ramp; a farther
            // one only lowers the target to 0, so the car brakes.
            if (carSquared(at.x - me.x) + carSquared(at.y - me.y) <= kStopDistanceSquared) {
                rampSpeed_ = 0;
                speed_ = std::min(baseSpeed_, 0);
                return false;
            }
        }
    } else {
        targetSpeed_ = targetSpeedAhead();
    }

    const double dt = ms / 1000.0;
    // Example: acceleration 600 over 50 ms adds 30, while braking removes 2800 * 0.05 = 140. The
    // cast truncates, so at 600 a 1 ms tick adds nothing.
    if (rampSpeed_ < targetSpeed_) {
        rampSpeed_ = std::min(targetSpeed_, rampSpeed_ + static_cast<int>(dt * acceleration_));
    } else if (rampSpeed_ > targetSpeed_) {
        rampSpeed_ = std::max(targetSpeed_, rampSpeed_ - static_cast<int>(dt * kBraking));
    }
    // The reported speed stays between 0 and the base speed, while the ramp value drives the
    // motion.
    speed_ = std::min(std::max(rampSpeed_, 0), baseSpeed_);
    if (rampSpeed_ < 1) {
        return false;
    }

    bool moved = false;
    bool routeEnded = path_.empty();
    // A zero-length tick only keeps the passengers on the car.
    if (!routeEnded && ms == 0) {
        settlePassengers();
        return false;
    }
    double remaining = ms;
    // A tick's time can be spent over several waypoints; the loop ends when time, path or speed
    // runs out.
    while (!routeEnded && !path_.empty() && remaining > 0 && rampSpeed_ >= 1) {
        moved = true;
        const TilePoint w = path_.front();
        const WorldPoint wp = flat(w);
        WorldPoint me = flat(pos_);
        const int dx = wp.x - me.x;
        const int dy = wp.y - me.y;
        // Already within 7 units: snap to the waypoint and go on to the next without spending
        // time.
        if (std::abs(dx) <= kArrivalTolerance && std::abs(dy) <= kArrivalTolerance) {
            arriveAt(w);
            path_.pop_front();
            routeEnded = path_.empty();
            continue;
        }

        // Aim a little ahead along the path, so corners are cut smoothly.
        double cx = me.x;
        double cy = me.y;
        // Walks the path polyline, reducing t by each segment, for the point 64 units ahead; a
        // path shorter than that aims at its last waypoint.
        double t = kSteeringLookAhead;
        WorldPoint aim = flat(path_.back());
        for (const TilePoint &q : path_) {
            const WorldPoint qw = flat(q);
            const double f = std::hypot(qw.x - cx, qw.y - cy);
            if (f >= t && f > 0.000001) {
                aim = WorldPoint(static_cast<int>(std::lround(cx + (qw.x - cx) * t / f)),
                                 static_cast<int>(std::lround(cy + (qw.y - cy) * t / f)), 0);
                break;
            }
            t -= f;
            cx = qw.x;
            cy = qw.y;
        }
        // When the aim point is the car's own point, it heads for the current waypoint instead.
        if (aim.x == me.x && aim.y == me.y) {
            setDirection(dx, dy, nullptr);
        } else {
            setDirection(aim.x - me.x, aim.y - me.y, nullptr);
        }

        const double dist = std::sqrt(static_cast<double>(carSquared(dx) + carSquared(dy)));
        // Example: dist 100, speed 500 and 50 ms left give time min(200, 50) = 50; with dx 60 and
        // dy 80 the step is sx 15, sy 20.
        const double time = std::min(dist / rampSpeed_ * 1000.0, remaining);
        const int sx = dx == 0 ? 0 : static_cast<int>(time * rampSpeed_ * dx / dist / 1000.0);
        const int sy = dy == 0 ? 0 : static_cast<int>(time * rampSpeed_ * dy / dist / 1000.0);
        // A step truncated to nothing ends the tick, so the loop cannot spin without progress.
        if (sx == 0 && sy == 0) {
            remaining = 0;
        } else {
            // The time actually used is worked back from the integer step: 100 * 15 * 1000 / (500
            // * 60) = 50 ms in the example above.
            const double used =
                sx != 0 ? std::trunc(dist * sx * 1000.0 / (static_cast<double>(rampSpeed_) * dx))
                        : std::trunc(dist * sy * 1000.0 / (static_cast<double>(rampSpeed_) * dy));
            remaining = used <= 0 ? 0 : std::max(0.0, remaining - used);
            addOffsetToPosition(sx, sy);
        }
        me = flat(pos_);
        // After a driven step the wider tolerance of 13 counts a truncated step that stopped just
        // short as arrival.
        if (std::abs(wp.x - me.x) <= kDrivenArrivalTolerance &&
            std::abs(wp.y - me.y) <= kDrivenArrivalTolerance) {
            arriveAt(w);
            path_.pop_front();
            routeEnded = path_.empty();
        }
    }
    // With no further drive the car comes to a full stop at the route's end; otherwise it keeps
    // its speed for the next drive.
    if (routeEnded && speed_ != 0 && !hasSubsequentDrivingAction()) {
        speed_ = 0;
        rampSpeed_ = 0;
        targetSpeed_ = 0;
    }
    settlePassengers();
    return moved;
}

bool GenericCar::checkForBlockers(bool /*unused*/) {
    Mission *m = MissionManager::currentMission();
    if (m == nullptr || path_.empty()) {
        return false;
    }
    const WorldPoint me = flat(pos_);
    TilePoint w = path_.front();
    // When the first waypoint lies within the car's larger size of its position it counts as
    // reached, and the second waypoint is checked.
    if (path_.size() >= 2) {
        const WorldPoint first = flat(w);
        const int64_t r = std::max(sizeX_, sizeY_);
        if (carSquared(first.x - me.x) + carSquared(first.y - me.y) < r * r) {
            w = *std::next(path_.begin());
        }
    }
    for (MapObject *o : m->getObjectsAtTile(w)) {
        if (o == this || o->nature() != kNatureVehicle) {
            continue;
        }
        auto *other = static_cast<Vehicle *>(o);
        // It already waits for us: waiting for it too would lock both.
        if (other->isBlockedBy(this)) {
            continue;
        }
        // A vehicle standing on the checked waypoint's tile blocks; the second argument records
        // whether it is a wreck.
        if (o->tileX() == w.tx && o->tileY() == w.ty) {
            blockPathWith(o, other->health() < 1, o->tileX(), o->tileY(), w.tz, 0, 0);
            return true;
        }
        // Of two cars on one tile, the larger id waits.
        if (o->tileX() == tileX() && o->tileY() == tileY() && o->id() < id_) {
            blockPathWith(o, other->health() < 1, o->tileX(), o->tileY(), tileZ(), 0, 0);
            return true;
        }
    }
    // A car driven by one of our agents aboard stops only for vehicles, never for pedestrians.
    if (carIsAgent(driver_) && containsPed(driver_)) {
        return false;
    }
    for (PedInstance *p : m->peds()) {
        if (p == nullptr || p->health() < 1 || p->inVehicle() != nullptr) {
            continue;
        }
        // The first ped in the corridor is recorded with its exact offsets.
        if (isPedInDrivingPath(p, w)) {
            blockPathWith(p, false, p->tileX(), p->tileY(), p->tileZ(), p->offX(), p->offY());
            return true;
        }
    }
    return false;
}

// Re-checks the recorded blocker. A permanent one drops the route and stops the car for good. A
// ped still blocks while it is alive, on foot and in the corridor; a vehicle blocks while it stays
// on the recorded tile, and any other object keeps blocking.
bool GenericCar::isBlocked() {
    MapObject *blocker = pathBlocker_.blocker;
    if (blocker == nullptr) {
        return false;
    }
    if (pathBlocker_.permanent) {
        path_.clear();
        speed_ = 0;
        return true;
    }
    if (path_.empty()) {
        unblockPath();
        return false;
    }
    if (blocker->nature() == kNaturePed) {
        // Once one of our agents drives, a ped blocker is dropped, matching checkForBlockers.
        if (carIsAgent(driver_) && containsPed(driver_)) {
            unblockPath();
            return false;
        }
        auto *p = static_cast<PedInstance *>(blocker);
        if (p->health() >= 1 && p->inVehicle() == nullptr && isPedInDrivingPath(p, path_.front())) {
            return true;
        }
        unblockPath();
        return false;
    }
    if (blocker->nature() == kNatureVehicle) {
        if (blocker->tileX() == pathBlocker_.tx && blocker->tileY() == pathBlocker_.ty) {
            return true;
        }
        unblockPath();
        return false;
    }
    return true;
}

bool GenericCar::isPedInDrivingPath(const PedInstance *ped, const TilePoint &waypoint) const {
    if (ped == nullptr || ped->health() < 1 || ped->inVehicle() != nullptr) {
        return false;
    }
    // The corridor is 160 units high and starts with a 768-unit circle, before the direction test.
    const int dz = (tileZ() - ped->tileZ()) * WorldPoint::kLevelUnits + offZ() - ped->offZ();
    if (std::abs(dz) > kCorridorHeight) {
        return false;
    }
    const WorldPoint me = flat(pos_);
    const WorldPoint pw = flat(ped->position());
    const double dx = pw.x - me.x;
    const double dy = pw.y - me.y;
    if (carSquared(pw.x - me.x) + carSquared(pw.y - me.y) > carSquared(kCorridorLength)) {
        return false;
    }
    const WorldPoint w = flat(waypoint);
    double ux = 0.0;
    double uy = 0.0;
    if (w.x == me.x && w.y == me.y) {
        // On the waypoint itself, the heading dir_ is used: 256 units make a full turn, with sin
        // giving x and cos giving y.
        const double a = dir_ * std::numbers::pi / 128.0;
        ux = std::sin(a);
        uy = std::cos(a);
    } else {
        const double len = distanceBetween(me, w);
        ux = (w.x - me.x) / len;
        uy = (w.y - me.y) / len;
    }
    // along is the projection onto the heading and the cross product gives the side distance.
    // Example: heading (1, 0) and a ped at (300, 50) give along 300 and side 50, so it is in the
    // path.
    const double along = dx * ux + dy * uy;
    if (along < kCorridorBehind || along > kCorridorLength) {
        return false;
    }
    return std::abs(dx * uy - dy * ux) <= kCorridorHalfWidth;
}

void GenericCar::throwOut(PedInstance *ped) {
    // The ped is dropped first, then its orders and script are wiped and it is sent walking away.
    dropPassenger(ped);
    ped->destroyAllActions(true);
    ped->scriptedRecords().clear();
    ped->setScriptReleased(false);
    ped->addToDefaultActions(new WalkToDirectionAction());
    ped->addMovementAction(ped->defaultActions(), false);
}

void GenericCar::tellCivilian(PedInstance *ped, PedInstance *armed, DamageToInflict *damage) {
    // Only civilians react, and each event is sent only when its argument is non-null.
    if (ped->type() != PedInstance::kPedTypeCivilian) {
        return;
    }
    if (armed != nullptr) {
        ped->behaviour().handleBehaviourEvent(Behaviour::kBehvEvtPedArmed, armed);
    }
    if (damage != nullptr) {
        ped->behaviour().handleBehaviourEvent(Behaviour::kBehvEvtHit, damage);
    }
}

void GenericCar::handleHit(DamageToInflict &damage) {
    if (health_ < 1) {
        return;
    }
    const int left = health_ - damage.dvalue;
    health_ = std::max(0, left);
    // The shooter counts only when the damage's owner is a ped.
    PedInstance *shooter = damage.owner != nullptr && damage.owner->nature() == kNaturePed
                               ? static_cast<PedInstance *>(damage.owner)
                               : nullptr;
    if (left > 0) {
        // A car that survives loses only a non-agent driver, and only when one of our agents
        // fired.
        if (driver_ != nullptr && !carIsAgent(driver_) && carIsAgent(shooter)) {
            PedInstance *driver = driver_;
            throwOut(driver);
            tellCivilian(driver, shooter, &damage);
        }
        return;
    }
    path_.clear();
    speed_ = 0;
    playBurningAnimation();
    // With driver_ cleared first, dropPassenger never promotes a passenger to driver during the
    // loop below.
    driver_ = nullptr;
    // Each throwOut removes the front entry through letOut, so the loop ends; passengers hear of
    // the hit only when a ped fired.
    while (!passengers_.empty()) {
        PedInstance *p = passengers_.front();
        throwOut(p);
        if (shooter != nullptr) {
            tellCivilian(p, shooter, &damage);
        }
    }
}

void GenericCar::addPassenger(PedInstance *ped) {
    if (ped == nullptr) {
        return;
    }
    // A boarding agent evicts a non-agent driver and takes the wheel, unless another agent already
    // drives.
    if (carIsAgent(ped)) {
        if (driver_ != nullptr && driver_ != ped && !carIsAgent(driver_)) {
            PedInstance *driver = driver_;
            throwOut(driver);
            tellCivilian(driver, ped, nullptr);
        }
        if (driver_ == nullptr || !carIsAgent(driver_)) {
            driver_ = ped;
        }
    }
    if (!containsPed(ped)) {
        takeIn(ped);
    }
    // Example: a persuaded ped boarding an empty car rides as a passenger, and the car has no
    // driver.
    if (driver_ == nullptr && ped->persuader() == nullptr) {
        driver_ = ped;
    }
}

void GenericCar::dropPassenger(PedInstance *ped) {
    if (ped == nullptr) {
        return;
    }
    const bool wasDriver = ped == driver_;
    if (wasDriver) {
        driver_ = nullptr;
    }
    if (containsPed(ped)) {
        ped->leaveVehicle();
        letOut(ped);
    }
    // When the driver leaves, the route is dropped and the car stops. The first passenger with no
    // persuader drives next, or no one does.
    if (wasDriver) {
        path_.clear();
        speed_ = 0;
        const auto next =
            std::find_if(passengers_.begin(), passengers_.end(),
                         [](const PedInstance *p) { return p->persuader() == nullptr; });
        driver_ = next != passengers_.end() ? *next : nullptr;
    }
}

} // namespace cx_knl
