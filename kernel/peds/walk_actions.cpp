/*
 * Walking actions for peds and the helpers they share. WalkAction, FollowAction and
 * FollowToShootAction first let StepOut walk the ped off a cell it may not stand on. They then ask
 * for a path through PathOrder, which either answers at once or holds a ticket with the mission's
 * path orders for a later tick, and the ped stands while the ticket waits. Guards and police
 * chasing a target, and WalkToDirectionAction, steer with moveToDir instead of a path.
 * TriggerAction and EscapeAction never move the ped: one watches an area for agents, the other
 * hands the ped to the mission's escape.
 */
#include "kernel/peds/walk_actions.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <list>

#include "kernel/missions/mission.h"
#include "kernel/peds/ped_instance.h"
#include "kernel/world/map.h"
#include "kernel/world/shootable_map_object.h"
#include "kernel/world/squad.h"
#include "kernel/world/vehicle.h"
#include "kernel/world/weapon.h"
#include "kernel/world/weapon_instance.h"

namespace cx_knl {

namespace {

// Works on int64_t differences, so squared world distances do not overflow int.
int64_t walkSquared(int64_t v) {
    return v * v;
}

int64_t distanceSquared3d(const WorldPoint &a, const WorldPoint &b) {
    return walkSquared(a.x - b.x) + walkSquared(a.y - b.y) + walkSquared(a.z - b.z);
}

bool sameTile(const TilePoint &a, const TilePoint &b) {
    return a.tx == b.tx && a.ty == b.ty && a.tz == b.tz;
}

TilePoint tileCentre(int x, int y, int z) {
    // The tile at offsets (128, 128, 0), used as the goal when a substitute tile is chosen.
    return TilePoint(x, y, z, 128, 128, 0);
}

bool walkIsReachable(const Mission &mission, int x, int y, int z) {
    // A negative index means the point is off the map, which counts as not reachable.
    const int index = mission.getTileIndex(TilePoint(x, y, z));
    return index >= 0 && mission.isTileReachable(index);
}

// For a ped on a cell it may not stand on (thrown or pushed there), the
// way onto the nearest walkable cell beside it: the same column a level up
// or down first, then the cells round it on its level. A search cannot start
// from such a cell, so the ped steps out before it looks for a path. The way
// keeps to the ped's own cell and the one it steps onto: toward a diagonal
// neighbour it first goes to its own cell's corner and steps over from there.
bool wayOutOfBlockedCell(const Mission &mission, const PedInstance &ped,
                         std::list<TilePoint> *way) {
    const TilePoint &p = ped.position();
    // The own-cell check uses the navigable level resolved from the ped's tile, while the tries up
    // and down below use p.tz itself. A ped already on walkable ground needs no way out.
    const int ownZ = mission.resolveNavigableTileZ(p.tx, p.ty, p.tz);
    if (mission.isTileWalkable(p.tx, p.ty, ownZ)) {
        return false;
    }
    // One level up is tried before one level down, and the ped keeps its offsets within the tile.
    for (int dz : {1, -1}) {
        if (mission.isTileWalkable(p.tx, p.ty, p.tz + dz)) {
            way->assign({TilePoint(p.tx, p.ty, p.tz + dz, p.ox, p.oy)});
            return true;
        }
    }
    // Just inside the neighbour's edge.
    constexpr int kInside = 8;
    const WorldPoint me = ped.worldPosition();
    const auto length = [](const WorldPoint &a, const WorldPoint &b) {
        return std::hypot(static_cast<double>(a.x - b.x), static_cast<double>(a.y - b.y));
    };
    bool found = false;
    double best = 0;
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            if ((dx == 0 && dy == 0) || !mission.isTileWalkable(p.tx + dx, p.ty + dy, p.tz)) {
                continue;
            }
            // Sets the target offset in the neighbour. Entering from the low side (d > 0) lands
            // kInside past the edge, and from the high side at 255 - kInside. On an unchanged axis
            // the ped's own offset is kept, held kInside away from either edge.
            const auto inside = [&](int d, int own) {
                return d == 0  ? std::clamp(own, kInside, 255 - kInside)
                       : d > 0 ? kInside
                               : 255 - kInside;
            };
            const TilePoint target(p.tx + dx, p.ty + dy, p.tz, inside(dx, p.ox), inside(dy, p.oy));
            std::list<TilePoint> candidate;
            // Example: a ped at offsets (200, 100) on tile (5, 5) reaches neighbour (6, 5) at
            // offsets (8, 100) in one step. Diagonal (6, 6) goes first to corner (255, 255) of
            // tile (5, 5), then to (8, 8), and its length is summed over both legs.
            if (dx != 0 && dy != 0) {
                candidate.emplace_back(p.tx, p.ty, p.tz, dx > 0 ? 255 : 0, dy > 0 ? 255 : 0);
            }
            candidate.push_back(target);
            double d = 0;
            WorldPoint from = me;
            for (const TilePoint &q : candidate) {
                d += length(from, WorldPoint(q));
                from = WorldPoint(q);
            }
            // The shortest summed length wins. On a tie the first cell in scan order is kept, with
            // dy and then dx running from -1.
            if (!found || d < best) {
                found = true;
                best = d;
                *way = std::move(candidate);
            }
        }
    }
    return found;
}

void walkStopPed(PedInstance *ped) {
    ped->path().clear();
    ped->setSpeed(0);
}

} // namespace

// StepOut

bool StepOut::start(const Mission *mission, PedInstance *ped) {
    // active_ is cleared first, so a failed start leaves no step-out running.
    active_ = false;
    std::list<TilePoint> way;
    // Without a mission or a flood grid no cell is judged. A ped on walkable ground also gets
    // false, and the caller then goes on to normal path finding.
    if (mission == nullptr || mission->floodGrid().empty() ||
        !wayOutOfBlockedCell(*mission, *ped, &way)) {
        return false;
    }
    ped->path() = std::move(way);
    // The way replaces the ped's path, and the ped walks it at its modified base speed.
    ped->setSpeed(ped->applySpeedModifier(ped->baseSpeed()));
    active_ = true;
    return true;
}

bool StepOut::walk(unsigned int elapsedMs, PedInstance *ped) {
    const bool moved = ped->doMove(elapsedMs);
    // The step-out stays active until doMove has used up the path.
    active_ = !ped->path().empty();
    return moved;
}

// PathOrder

bool PathOrder::place(Mission *mission, PedInstance *ped, const TilePoint &goal,
                      const TilePoint *fallback, int *answer) {
    // Any earlier ticket is cancelled first, so a PathOrder never has more than one order out.
    cancel();
    // Without a mission the path is made at once: answer 0 on success, kNoPath otherwise, and the
    // call reports it as answered.
    if (mission == nullptr) {
        *answer = ped->initMovementToDestination(nullptr, goal) ? 0 : PathOrders::kNoPath;
        return true;
    }
    ticket_ = mission->pathOrders().order(*mission, *ped, goal, fallback, answer);
    // kNoTicket makes the call report an immediate answer. Otherwise the ticket is kept together
    // with the mission that must later answer or cancel it.
    if (ticket_ == PathOrders::kNoTicket) {
        return true;
    }
    mission_ = mission;
    // Nothing to walk until the answer comes.
    walkStopPed(ped);
    return false;
}

bool PathOrder::answered(int *answer) {
    // With no ticket out there is nothing to wait for, and the answer is kNoPath.
    if (ticket_ == 0) {
        *answer = PathOrders::kNoPath;
        return true;
    }
    if (!mission_->pathOrders().answered(ticket_, answer)) {
        return false;
    }
    // Once served, the ticket is forgotten, so a later cancel() leaves it alone.
    ticket_ = 0;
    return true;
}

void PathOrder::cancel() {
    // mission_ is used only while a ticket is held, and place set it when the ticket was taken.
    if (ticket_ != 0) {
        mission_->pathOrders().cancel(ticket_);
        ticket_ = 0;
    }
}

// WalkAction

WalkAction::WalkAction(const TilePoint &destination)
    : MovementAction(kActTypeWalk, false, false), destination_(destination) {
    targetState_ = kPedActionStateWalk;
}

WalkAction::WalkAction(ShootableMapObject *target) : MovementAction(kActTypeWalk, false, false) {
    targetState_ = kPedActionStateWalk;
    setDestination(target);
}

void WalkAction::setDestination(ShootableMapObject *target) {
    target_ = target;
    if (target != nullptr) {
        destination_ = target->position();
    }
}

// Compared as MapObject pointers, so the target and the vehicle match only when they are the same
// object.
bool WalkAction::isWalkTo(const Vehicle *vehicle) const {
    return target_ != nullptr && vehicle != nullptr &&
           static_cast<const MapObject *>(target_) == static_cast<const MapObject *>(vehicle);
}

TilePoint WalkAction::reachableNear(const Mission &mission, const PedInstance &ped,
                                    const TilePoint &dest) {
    // Tries in order: the tile itself, then the same column from two levels below up to two above.
    // Then come rings 1 to 3 of the dxy offsets, each at those five levels. In the first ring with
    // any reachable tile, the centre nearest the ped in the ground plane wins; if none is found
    // the destination is returned unchanged.
    if (walkIsReachable(mission, dest.tx, dest.ty, dest.tz)) {
        return dest;
    }
    for (int dz = -2; dz <= 2; ++dz) {
        if (walkIsReachable(mission, dest.tx, dest.ty, dest.tz + dz)) {
            return tileCentre(dest.tx, dest.ty, dest.tz + dz);
        }
    }
    const WorldPoint me = ped.worldPosition();
    for (int ring = 1; ring <= 3; ++ring) {
        bool found = false;
        int64_t best = 0;
        TilePoint winner;
        for (const auto &[dx, dy] : dxy) {
            const int x = dest.tx + dx * ring;
            const int y = dest.ty + dy * ring;
            for (int dz = -2; dz <= 2; ++dz) {
                if (!walkIsReachable(mission, x, y, dest.tz + dz)) {
                    continue;
                }
                // Ground distance squared from the ped to the candidate tile's centre.
                const int64_t d = walkSquared(int64_t{x} * WorldPoint::kTileUnits + 128 - me.x) +
                                  walkSquared(int64_t{y} * WorldPoint::kTileUnits + 128 - me.y);
                if (!found || d < best) {
                    found = true;
                    best = d;
                    winner = tileCentre(x, y, dest.tz + dz);
                }
            }
        }
        if (found) {
            return winner;
        }
    }
    return dest;
}

void WalkAction::doStart(Mission *mission, PedInstance *ped) {
    // Walking to the vehicle the ped already sits in counts as done.
    if (target_ != nullptr && ped->inVehicle() != nullptr && isWalkTo(ped->inVehicle())) {
        setSucceeded();
        return;
    }
    TilePoint dest = target_ != nullptr ? target_->position() : destination_;
    const TilePoint &me = ped->position();
    // A walk to a plain point ends at once when the ped is on the destination tile and within 31
    // on both offsets. A walk to a target object always plans a path.
    if (target_ == nullptr && sameTile(me, dest) && std::abs(me.ox - dest.ox) <= 31 &&
        std::abs(me.oy - dest.oy) <= 31) {
        setSucceeded();
        return;
    }
    order_.cancel();
    // The path request is put off while a step-out runs.
    if (stepOut_.start(mission, ped)) {
        setRunning();
        return;
    }
    if (mission != nullptr && !mission->floodGrid().empty()) {
        // The destination moves to a reachable tile nearby only when a flood grid exists to judge
        // reachability.
        dest = reachableNear(*mission, *ped, dest);
    }
    int answer = PathOrders::kNoPath;
    if (!order_.place(mission, ped, dest, nullptr, &answer)) {
        // The ped stands until a later tick serves its order.
        setRunning();
        return;
    }
    takeAnswer(answer, ped);
}

void WalkAction::takeAnswer(int answer, PedInstance *ped) {
    // Any answer but kNoPath means a path was found, and the walk runs.
    if (answer != PathOrders::kNoPath) {
        setRunning();
        return;
    }
    // With no path, a walk to a target still succeeds when the ped is already within
    // kCloseEnoughSquared of it in 3D. A walk to a plain point fails.
    if (target_ != nullptr &&
        distanceSquared3d(ped->worldPosition(), target_->worldPosition()) < kCloseEnoughSquared) {
        setSucceeded();
    } else {
        setFailed();
    }
}

bool WalkAction::doExecute(unsigned int elapsedMs, Mission *mission, PedInstance *ped) {
    // While the order waits the ped does not move, and the tick also stops here if the answer just
    // ended the action.
    if (order_.waiting() &&
        (!order_.takeAnswer([&](int answer) { takeAnswer(answer, ped); }) || isFinished())) {
        return false;
    }
    if (stepOut_.active()) {
        const bool moved = stepOut_.walk(elapsedMs, ped);
        if (!stepOut_.active()) {
            // Out on walkable ground: now the walk itself.
            doStart(mission, ped);
        }
        return moved;
    }
    const bool moved = ped->doMove(elapsedMs);
    // An empty path after the move counts as arrival.
    if (ped->path().empty()) {
        setSucceeded();
    }
    return moved;
}

bool WalkAction::suspend(PedInstance *ped) {
    // The outstanding order is dropped and the ped halted, so nothing moves it while it is
    // suspended.
    order_.cancel();
    ped->setSpeed(0);
    return MovementAction::suspend(ped);
}

void WalkAction::resume(Mission *mission, PedInstance *ped) {
    if (isSuspended()) {
        // A new path from wherever the ped stands now; a walk that can no
        // longer go on (or has arrived) ends with that outcome.
        doStart(mission, ped);
        if (isFinished()) {
            // savedStatus_ takes the new outcome, and status_ is set back to suspended before
            // MovementAction::resume runs.
            savedStatus_ = status_;
        }
        status_ = kActStatusSuspended;
    }
    MovementAction::resume(mission, ped);
}

// WalkToDirectionAction

WalkToDirectionAction::WalkToDirectionAction(const WorldPoint &target)
    : MovementAction(kActTypeWalk, false, false), target_(target) {
    targetState_ = kPedActionStateWalk;
}

WalkToDirectionAction::WalkToDirectionAction()
    : MovementAction(kActTypeWalk, false, false), target_(-1, -1, -1) {
    targetState_ = kPedActionStateWalk;
}

uint32_t WalkToDirectionAction::seedForId(uint16_t id) {
    // The result is never 0, which matters because doStart treats a seed_ of 0 as not yet set.
    const uint32_t product = static_cast<uint32_t>(id) * 2654435761u;
    // The one product that would give a seed of 0.
    if (product == 2654435769u) {
        return 305419896u;
    }
    return product ^ 2654435769u;
}

bool WalkToDirectionAction::suspend(PedInstance *ped) {
    ped->setSpeed(0);
    return MovementAction::suspend(ped);
}

void WalkToDirectionAction::doStart(Mission * /*mission*/, PedInstance *ped) {
    // Each start resets the move record and the progress counters. seed_ is kept, so a wander
    // continues its sequence after a restart.
    moveRecord_.reset();
    moveRecord_.turnAtObstacles = 1;
    // A ped in panic runs off anywhere it can.
    moveRecord_.keepToDefinedCells = ped->isInPanic() ? 0 : 1;
    ped->setSpeed(ped->applySpeedModifier(ped->baseSpeed()));
    distanceWalked_ = 0;
    noProgressMs_ = 0;
    bestDistance_ = -1;
    wanderMs_ = 0;
    if (seed_ == 0) {
        seed_ = seedForId(ped->id());
    }
}

void WalkToDirectionAction::succeed(PedInstance *ped) {
    setSucceeded();
    walkStopPed(ped);
    noProgressMs_ = 0;
}

bool WalkToDirectionAction::doExecute(unsigned int elapsedMs, Mission *mission, PedInstance *ped) {
    if (hasTarget()) {
        const WorldPoint me = ped->worldPosition();
        const double dx = static_cast<double>(target_.x) - me.x;
        const double dy = static_cast<double>(target_.y) - me.y;
        // Distances are whole units in the ground plane, and anything under 1 counts as arrived.
        int d = static_cast<int>(std::sqrt(dx * dx + dy * dy));
        if (d < 1) {
            succeed(ped);
            return true;
        }
        // A bestDistance_ of -1 means no distance has been seen yet.
        if (bestDistance_ < 0 || d < bestDistance_) {
            bestDistance_ = d;
        }
        // moveToDir steers the ped toward (target_.x, target_.y) at its current speed, with d
        // passed by pointer.
        ped->moveToDir(mission, elapsedMs, moveRecord_, -1, target_.x, target_.y, &d, false,
                       ped->speed(), false, nullptr);
        const WorldPoint now = ped->worldPosition();
        if (now.x == target_.x && now.y == target_.y) {
            succeed(ped);
            return true;
        }
        // A walker held by a wall would otherwise wait for ever; one that
        // slides along the wall moves without coming any nearer.
        const double nx = static_cast<double>(target_.x) - now.x;
        const double ny = static_cast<double>(target_.y) - now.y;
        const int left = static_cast<int>(std::sqrt(nx * nx + ny * ny));
        // Any new best distance resets the no-progress timer. Going kNoProgressLimitMs without one
        // ends the walk as a success, not a failure.
        if (left < bestDistance_) {
            bestDistance_ = left;
            noProgressMs_ = 0;
        } else {
            noProgressMs_ += elapsedMs;
            if (noProgressMs_ >= kNoProgressLimitMs) {
                succeed(ped);
            }
        }
        return true;
    }

    if (maxDistance_ != 0) {
        if (distanceWalked_ >= maxDistance_) {
            succeed(ped);
            return true;
        }
        // moved goes in as the distance still allowed, and whatever moveToDir leaves in it is
        // added to distanceWalked_. Example: maxDistance_ 300 with 250 walked gives a budget of
        // 50.
        int moved = maxDistance_ - distanceWalked_;
        const uint8_t result = ped->moveToDir(mission, elapsedMs, moveRecord_, -1, -1, -1, &moved,
                                              true, 0, false, nullptr);
        // Refused walks report nothing and leave the limit in place.
        if ((result & (PedInstance::kMoveDirNoNavigation | PedInstance::kMoveDirNoDirection)) !=
            0) {
            moved = 0;
        }
        // A negative value counts as no progress, so distanceWalked_ never goes down.
        moved = std::max(moved, 0);
        distanceWalked_ += moved;
        if (moved > 0) {
            noProgressMs_ = 0;
            if (distanceWalked_ >= maxDistance_) {
                succeed(ped);
            }
        } else {
            // A ped that stops moving ends the walk after kNoProgressLimitMs, just as in the
            // target mode.
            noProgressMs_ += elapsedMs;
            if (distanceWalked_ >= maxDistance_ || noProgressMs_ >= kNoProgressLimitMs) {
                succeed(ped);
            }
        }
        return true;
    }

    // No turning happens while the move record's avoidState is non-zero. Each whole
    // kWanderTurnPeriodMs steps the seed once and turns the ped by -1, 0 or +1, and the loop
    // catches up when one tick spans several periods. The & 0xFF wraps the direction, so 0 turned
    // by -1 becomes 255.
    if (wander_ != 0 && moveRecord_.avoidState == 0) {
        wanderMs_ += elapsedMs;
        while (wanderMs_ >= kWanderTurnPeriodMs) {
            wanderMs_ -= kWanderTurnPeriodMs;
            seed_ = seed_ * 1664525u + 1013904223u;
            const int turn = static_cast<int>((seed_ >> 16) % 3) - 1;
            ped->setDirection((ped->direction() + turn) & 0xFF);
        }
    }
    // A ped with speed 0 uses its base speed. With neither a target nor a limit, this walk never
    // ends by itself.
    const int speed = ped->speed() != 0 ? ped->speed() : ped->baseSpeed();
    ped->moveToDir(mission, elapsedMs, moveRecord_, -1, -1, -1, nullptr, false, speed, false,
                   nullptr);
    return true;
}

// FollowAction

FollowAction::FollowAction(PedInstance *target)
    : MovementAction(kActTypeFollow, false, false), target_(target) {
    targetState_ = kPedActionStateWalk;
}

bool FollowAction::isTargetFar(const PedInstance *ped) const {
    // Distances at or beyond kFollowDistance, measured in 3D, count as far.
    return distanceSquared3d(ped->worldPosition(), target_->worldPosition()) >=
           walkSquared(kFollowDistance);
}

bool FollowAction::suspend(PedInstance *ped) {
    // Only a waiting order is cancelled; a path already being walked is kept.
    if (order_.waiting()) {
        order_.cancel();
        walkStopPed(ped);
    }
    return MovementAction::suspend(ped);
}

void FollowAction::orderPathToFollowPoint(Mission *mission, PedInstance *ped, Purpose purpose) {
    const TilePoint &t = target_->position();
    // (id * 3) & 7 spreads followers over eight offsets entries: ids 1, 2 and 3 take entries 3, 6
    // and 1. The goal is the target's tile shifted by that entry, and the target's tile is the
    // fallback.
    const auto &[ox, oy] = offsets[(static_cast<unsigned>(ped->id()) * 3u) & 7u];
    orderPath(mission, ped, purpose, TilePoint(t.tx + ox, t.ty + oy, t.tz, t.ox, t.oy, t.oz), t);
}

void FollowAction::orderPath(Mission *mission, PedInstance *ped, Purpose purpose,
                             const TilePoint &goal, const TilePoint &fallback) {
    purpose_ = purpose;
    orderGoal_ = goal;
    orderFallback_ = fallback;
    int answer = PathOrders::kNoPath;
    // The cheapest way comes first: stretching the current path's end to the goal needs no order
    // and counts as answer 0. Next comes an order, and a pending order leaves the ped standing.
    if (moveEndOfPath(mission, ped, goal)) {
        takeAnswer(0, ped);
    } else if (order_.place(mission, ped, goal, &orderFallback_, &answer)) {
        takeAnswer(answer, ped);
    } else {
        // Standing still while the order waits.
        targetState_ = kPedActionStateStand;
        ped->goToState(kPedActionStateStand);
    }
}

bool FollowAction::moveEndOfPath(Mission *mission, PedInstance *ped, const TilePoint &goal) {
    std::list<TilePoint> &path = ped->path();
    // Only a ped on a map that is walking a path at positive speed can have that path stretched.
    if (mission == nullptr || ped->map() == nullptr || path.empty() || ped->speed() <= 0) {
        return false;
    }
    TilePoint end = goal;
    ped->map()->clip(&end);
    // The goal is clipped to the map and put on its navigable level. The path is stretched only on
    // the same level, with no height offset on either point.
    end.tz = mission->resolveNavigableTileZ(end.tx, end.ty, end.tz);
    end.oz = 0;
    const TilePoint &last = path.back();
    if (last.oz != 0 || goal.oz != 0 || last.tz != end.tz) {
        return false;
    }
    // The straight line is tested from the point before the path's end, or from the ped when the
    // path has one point, because that leg is the one that changes.
    const TilePoint &from = path.size() > 1 ? *std::prev(path.end(), 2) : ped->position();
    if (!ped->isStraightLineWalkable(mission, from, end)) {
        return false;
    }
    path.back() = end;
    return true;
}

void FollowAction::takeAnswer(int answer, PedInstance *ped) {
    // destination_ is the goal only for answer 0; every other answer, kNoPath included, records
    // the fallback.
    destination_ = answer == 0 ? orderGoal_ : orderFallback_;
    // An orbit never fails: the ped walks if it has a path and speed, and stands otherwise.
    if (purpose_ == Purpose::kOrbit) {
        targetState_ =
            !ped->path().empty() && ped->speed() > 0 ? kPedActionStateWalk : kPedActionStateStand;
        ped->goToState(targetState_);
        return;
    }
    if (answer == PathOrders::kNoPath) {
        // With no path, kFollow fails the action, while kFollowIfAny keeps it running and leaves
        // the ped as it is.
        if (purpose_ == Purpose::kFollow) {
            setFailed();
        }
        return;
    }
    targetState_ = kPedActionStateWalk;
    ped->goToState(kPedActionStateWalk);
}

void FollowAction::doStart(Mission *mission, PedInstance *ped) {
    if (target_ == nullptr) {
        setFailed();
        return;
    }
    lastTargetPos_ = target_->position();
    PedActionState state = kPedActionStateWalk;
    // The step-out comes first. Without one, a far target starts a follow order at once and a near
    // one leaves the ped standing.
    if (stepOut_.start(mission, ped)) {
        // The follow proper begins once the ped is out.
    } else if (isTargetFar(ped)) {
        targetState_ = state;
        ped->goToState(state, true);
        orderPathToFollowPoint(mission, ped, Purpose::kFollow);
        return;
    } else {
        walkStopPed(ped);
        state = kPedActionStateStand;
    }
    targetState_ = state;
    ped->goToState(state, true);
}

bool FollowAction::doExecute(unsigned int elapsedMs, Mission *mission, PedInstance *ped) {
    // A missing or dead target fails the follow, after any order is cancelled and the ped halted.
    if (target_ == nullptr || target_->health() < 1) {
        order_.cancel();
        walkStopPed(ped);
        ped->goToState(kPedActionStateStand);
        setFailed();
        return false;
    }
    // Only one branch runs per tick, in this order: a pending order, a step-out, a target that
    // changed tile, a persuaded ped's orbit, then catching up or stopping. The ped then walks if
    // it has speed.
    if (order_.waiting()) {
        if (!order_.takeAnswer([&](int answer) { takeAnswer(answer, ped); }) || isFinished()) {
            return false;
        }
    } else if (stepOut_.active() || stepOut_.start(mission, ped)) {
        const bool moved = stepOut_.walk(elapsedMs, ped);
        if (!stepOut_.active()) {
            // Out: the next tick looks for the target afresh.
            walkStopPed(ped);
        }
        return moved;
    } else if (!sameTile(target_->position(), lastTargetPos_)) {
        // A target on a new tile restarts the orbit clock and gets a fresh follow order, which may
        // fail the action.
        orbitTimeMs_ = 0;
        lastTargetPos_ = target_->position();
        orderPathToFollowPoint(mission, ped, Purpose::kFollow);
        if (isFinished()) {
            return false;
        }
    } else if (ped->persuader() != nullptr) {
        // A persuaded ped circles its target. One avoiding a vehicle halts instead and keeps walk
        // as its target state.
        if (ped->isAvoidingVehicle()) {
            walkStopPed(ped);
            targetState_ = kPedActionStateWalk;
        } else {
            updateOrbitTargetPos(mission, ped, elapsedMs);
        }
    } else if (isTargetFar(ped)) {
        // A far target is ordered again only when the ped has stopped or left the walk state, so a
        // walk under way is not restarted each tick.
        if (ped->speed() == 0 || !ped->isState(kPedActionStateWalk)) {
            orderPathToFollowPoint(mission, ped, Purpose::kFollowIfAny);
        }
    } else if (ped->speed() != 0 || !ped->isState(kPedActionStateStand)) {
        // Near the target the ped stops and stands; once it is stopped and standing, later ticks
        // leave it alone.
        walkStopPed(ped);
        targetState_ = kPedActionStateStand;
        ped->goToState(kPedActionStateStand);
    }
    if (ped->speed() > 0) {
        return ped->doMove(elapsedMs);
    }
    return false;
}

TilePoint FollowAction::orbitPoint(uint16_t id, uint32_t orbitMs, const TilePoint &centre) {
    const int i = id;
    // Each ped traces its own ellipse around the centre. Its semi-axes are a in 110..199 and b in
    // 70..139, set by the id, and it is rotated by 0.85 * id. Even ids turn one way and odd ids
    // the other, at 1.2 + 0.15 * (id & 3) radians per second. Example: id 0 at time 0 has angle
    // 0.45, a 110 and b 70, so its point lies about (99, 30) from the centre.
    const double s = (i % 2 == 0) ? 1.0 : -1.0;
    const double t = orbitMs / 1000.0;
    const double angle = 0.45 * s + t * s * (1.2 + 0.15 * (i & 3)) + 1.73 * i;
    const double a = (43 * i) % 90 + 110;
    const double b = (61 * i) % 70 + 70;
    const double u = a * std::cos(angle);
    const double v = b * std::sin(angle);
    const double r = 0.85 * i;
    const double dx = u * std::cos(r) - v * std::sin(r);
    const double dy = u * std::sin(r) + v * std::cos(r);
    const WorldPoint c(centre);
    // Negative coordinates are clamped to 0 before being split into tile and offset.
    const long x = std::max(0L, std::lround(c.x + dx));
    const long y = std::max(0L, std::lround(c.y + dy));
    return TilePoint(static_cast<int>(x / WorldPoint::kTileUnits),
                     static_cast<int>(y / WorldPoint::kTileUnits), centre.tz,
                     static_cast<int>(x % WorldPoint::kTileUnits),
                     static_cast<int>(y % WorldPoint::kTileUnits), centre.oz);
}

void FollowAction::updateOrbitTargetPos(Mission *mission, PedInstance *ped,
                                        unsigned int elapsedMs) {
    // Each call orders a path to a new orbit point, with the target's tile as the fallback.
    orbitTimeMs_ += elapsedMs;
    lastTargetPos_ = target_->position();
    orderPath(mission, ped, Purpose::kOrbit, orbitPoint(ped->id(), orbitTimeMs_, lastTargetPos_),
              lastTargetPos_);
}

void FollowAction::updateLastTargetPos() {
    if (target_ != nullptr) {
        // Records the target's tile as both destination and last position, without ordering a
        // path.
        destination_ = target_->position();
        lastTargetPos_ = destination_;
    }
}

void FollowAction::updateLastTargetPos(Mission *mission, PedInstance *ped) {
    if (target_ != nullptr) {
        // Records the target's tile and orders a path to its follow point; a missing path here
        // fails nothing.
        lastTargetPos_ = target_->position();
        orderPathToFollowPoint(mission, ped, Purpose::kFollowIfAny);
    }
}

// FollowToShootAction

FollowToShootAction::FollowToShootAction(PedInstance *target)
    : MovementAction(kActTypeFollowToShoot, false, false), target_(target) {
    targetState_ = kPedActionStateWalk;
}

void FollowToShootAction::updateLastTargetPos() {
    if (target_ != nullptr) {
        // The target is tracked in world units, unlike FollowAction's tiles.
        lastTargetPos_ = target_->worldPosition();
    }
}

bool FollowToShootAction::walksStraight(const PedInstance *ped) {
    // Guards and police chase by steering straight at the target, with no path orders and no
    // step-out.
    return ped->type() == PedInstance::kPedTypeGuard || ped->type() == PedInstance::kPedTypePolice;
}

uint8_t FollowToShootAction::testShot(Mission *mission, PedInstance *ped, bool *clear) const {
    WorldPoint from = ped->worldPosition();
    WorldPoint to = target_->worldPosition();
    const int64_t d2 = distanceSquared3d(from, to);
    from.z += kShotHeight;
    to.z += kShotHeight;
    // The line test uses shootingDistance_ as its range. clear also needs the 3D distance, taken
    // before the height offsets, to be under shootingDistance_.
    const uint8_t answer =
        mission->checkBlockedByTile(from, &to, false, shootingDistance_, nullptr);
    *clear = answer == Mission::kBMaskBlockerTargetInRange && d2 < walkSquared(shootingDistance_);
    return answer;
}

void FollowToShootAction::stopAndFail(PedInstance *ped) {
    order_.cancel();
    walkStopPed(ped);
    setFailed();
}

void FollowToShootAction::doStart(Mission *mission, PedInstance *ped) {
    if (target_ == nullptr || mission == nullptr) {
        setFailed();
        return;
    }
    WeaponInstance *weapon = ped->selectedWeapon();
    const bool selected = weapon != nullptr;
    if (weapon == nullptr) {
        weapon = ped->getBestRankedWeaponWithAmmo();
    }
    if (weapon == nullptr) {
        setFailed();
        return;
    }
    const int range = weapon->getWeapon()->range();
    // Example: a range of 1000 gives (1000 / 3) * 2 = 666.
    shootingDistance_ = (range / 3) * 2;
    // A ped with no weapon selected draws one at once unless it is an agent. An agent draws only
    // within range + 256 of the target.
    if (!selected && (ped->type() != PedInstance::kPedTypeAgent ||
                      distanceSquared3d(ped->worldPosition(), target_->worldPosition()) <
                          walkSquared(range + 256))) {
        ped->selectShootingWeaponWithAmmo();
    }
    lastTargetPos_ = target_->worldPosition();
    bool clear = false;
    testShot(mission, ped, &clear);
    // A clear shot at the start ends the pursuit as a success, with a weapon drawn.
    if (clear) {
        if (ped->selectedWeapon() == nullptr) {
            ped->selectShootingWeaponWithAmmo();
        }
        setSucceeded();
        return;
    }
    // Path walkers step out first, and their order is placed on a later tick.
    if (!walksStraight(ped) && stepOut_.start(mission, ped)) {
        return;
    }
    if (walksStraight(ped)) {
        // Straight walkers drop any path and set off at their modified base speed; doExecute then
        // steers them.
        moveRecord_.reset();
        moveRecord_.turnAtObstacles = 1;
        moveRecord_.keepToDefinedCells = 1;
        ped->path().clear();
        ped->setSpeed(ped->applySpeedModifier(ped->baseSpeed()));
        return;
    }
    int answer = PathOrders::kNoPath;
    // Only an order answered at once with kNoPath fails here; a pending order is read in
    // doExecute.
    if (order_.place(mission, ped, target_->position(), nullptr, &answer) &&
        answer == PathOrders::kNoPath) {
        setFailed();
    }
}

bool FollowToShootAction::suspend(PedInstance *ped) {
    if (order_.waiting()) {
        order_.cancel();
        walkStopPed(ped);
    }
    return MovementAction::suspend(ped);
}

bool FollowToShootAction::doExecute(unsigned int elapsedMs, Mission *mission, PedInstance *ped) {
    if (target_ == nullptr || target_->health() <= 0 || mission == nullptr) {
        stopAndFail(ped);
        return false;
    }
    const WorldPoint me = ped->worldPosition();
    const WorldPoint there = target_->worldPosition();
    const int64_t d2 = distanceSquared3d(me, there);
    // An unarmed ped draws a weapon once within its best weapon's range plus 256, or within 1536
    // when it has no weapon with ammo.
    if (ped->selectedWeapon() == nullptr) {
        WeaponInstance *best = ped->getBestRankedWeaponWithAmmo();
        const int limit = best != nullptr ? best->getWeapon()->range() + 256 : 1536;
        if (d2 < walkSquared(limit)) {
            ped->selectShootingWeaponWithAmmo();
        }
    }
    bool clear = false;
    // inRange is the tile test alone. clear adds the distance limit and, when true, ends the
    // pursuit.
    const bool inRange = testShot(mission, ped, &clear) == Mission::kBMaskBlockerTargetInRange;
    if (clear) {
        if (ped->selectedWeapon() == nullptr) {
            ped->selectShootingWeaponWithAmmo();
        }
        order_.cancel();
        setSucceeded();
        walkStopPed(ped);
        return false;
    }
    if (!walksStraight(ped)) {
        // A pending order holds the ped until it is answered, and a missing path then fails the
        // action.
        if (order_.waiting()) {
            int answer = PathOrders::kNoPath;
            if (!order_.answered(&answer)) {
                return false;
            }
            if (answer == PathOrders::kNoPath) {
                setFailed();
                return true;
            }
            return ped->doMove(elapsedMs);
        }
        if (stepOut_.active() || stepOut_.start(mission, ped)) {
            const bool moved = stepOut_.walk(elapsedMs, ped);
            if (!stepOut_.active()) {
                walkStopPed(ped);
            }
            return moved;
        }
        // A target that moved past the squared threshold from lastTargetPos_ clears the path, and
        // a new order follows. Otherwise the ped keeps moving while it has a path or the line is
        // in range. An idle ped records the new position and orders again.
        if (distanceSquared3d(there, lastTargetPos_) > 65535) {
            lastTargetPos_ = there;
            ped->path().clear();
        } else if (!ped->path().empty() || inRange) {
            return ped->doMove(elapsedMs);
        } else {
            lastTargetPos_ = there;
        }
        ped->setSpeed(0);
        int answer = PathOrders::kNoPath;
        // A pending order ends the tick here; a path found at once is walked this same tick.
        if (!order_.place(mission, ped, target_->position(), nullptr, &answer)) {
            return false;
        }
        if (answer != PathOrders::kNoPath) {
            return ped->doMove(elapsedMs);
        }
        setFailed();
        return true;
    }
    // Straight walkers steer at the target when the line is in range or the target is past the
    // fixed squared distance. Otherwise they stop and wait.
    if (inRange || d2 > 589823) {
        const int speed = ped->speed() != 0 ? ped->speed() : ped->baseSpeed();
        ped->moveToDir(mission, elapsedMs, moveRecord_, -1, there.x, there.y, nullptr, false, speed,
                       false, nullptr);
        return true;
    }
    walkStopPed(ped);
    return false;
}

// TriggerAction

TriggerAction::TriggerAction(int range, const WorldPoint &centre)
    : MovementAction(kActTypeOther, false, true), centre_(centre), range_(range) {}

bool TriggerAction::isInside(const PedInstance *ped) const {
    const TilePoint &p = ped->position();
    // The box spans from the centre's tile x to x + 4 and y to y + 5 on the centre's level.
    // Example: a centre on tile (10, 20, 1) covers tiles 10..14 by 20..25 at level 1.
    const int x = centre_.x / WorldPoint::kTileUnits;
    const int y = centre_.y / WorldPoint::kTileUnits;
    const int z = centre_.z / WorldPoint::kLevelUnits;
    if (p.tx >= x && p.tx <= x + 4 && p.ty >= y && p.ty <= y + 5 && p.tz == z) {
        return true;
    }
    // Outside the box, a non-positive range or kBoxOnlyRange means no radius test. Otherwise the
    // 3D distance must be under range_.
    if (range_ <= 0 || range_ == kBoxOnlyRange) {
        return false;
    }
    return distanceSquared3d(ped->worldPosition(), centre_) < walkSquared(range_);
}

bool TriggerAction::doExecute(unsigned int /*elapsedMs*/, Mission *mission, PedInstance * /*ped*/) {
    if (mission == nullptr) {
        return false;
    }
    // Any living ped of agent type inside fires the trigger, not only the acting ped. The squad's
    // live members are checked first, then every ped in the mission.
    auto fires = [this](const PedInstance *p) {
        return p != nullptr && p->type() == PedInstance::kPedTypeAgent && p->health() > 0 &&
               isInside(p);
    };
    bool fired = false;
    if (const Squad *squad = mission->getSquad(); squad != nullptr) {
        for (PedInstance *p : squad->aliveMembers()) {
            if (fires(p)) {
                fired = true;
                break;
            }
        }
    }
    if (!fired) {
        fired = std::any_of(mission->peds().begin(), mission->peds().end(), fires);
    }
    if (fired) {
        setSucceeded();
    }
    return fired;
}

// EscapeAction

EscapeAction::EscapeAction() : MovementAction(kActTypeOther, false, true) {}

bool EscapeAction::doExecute(unsigned int /*elapsedMs*/, Mission *mission, PedInstance *ped) {
    // Success is set before the escape is handed to the mission, and it holds even when there is
    // no mission.
    setSucceeded();
    if (mission != nullptr) {
        mission->escape(ped);
    }
    return true;
}

} // namespace cx_knl
