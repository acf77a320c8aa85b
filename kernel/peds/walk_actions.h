#pragma once

#include <array>
#include <cstdint>
#include <utility>

#include "kernel/peds/action.h"
#include "kernel/peds/dir_move_type.h"
#include "kernel/peds/path_orders.h"
#include "kernel/world/tile_point.h"
#include "kernel/world/world_point.h"

namespace cx_knl {

class ShootableMapObject;
class WeaponInstance;

// Takes a ped off a cell it may not stand on (thrown, pushed, shut in by a
// gate) onto walkable ground beside it: no search can start from there, so
// every action that searches steps out first.
class StepOut {
  public:
    // Sets the ped's way out when it needs one; true when it now steps out.
    bool start(const Mission *mission, PedInstance *ped);
    bool active() const { return active_; }
    // Walks the way out for the tick; the ped is out once active() is false.
    bool walk(unsigned int elapsedMs, PedInstance *ped);
    void cancel() { active_ = false; }

  private:
    bool active_ = false;
};

// An action's order for a path (see PathOrders): answered at once, or
// waiting its turn while the ped stands.
class PathOrder {
  public:
    PathOrder() = default;
    ~PathOrder() { cancel(); }
    PathOrder(const PathOrder &) = delete;
    PathOrder &operator=(const PathOrder &) = delete;

    // Orders a path to `goal`, else to `fallback` when not null, in place of
    // any order before. True when answered at once: *answer is 0 for the
    // goal, 1 for the fallback, PathOrders::kNoPath for neither.
    bool place(Mission *mission, PedInstance *ped, const TilePoint &goal, const TilePoint *fallback,
               int *answer);
    bool waiting() const { return ticket_ != 0; }
    // True once a waiting order is answered, with *answer as for place.
    bool answered(int *answer);
    // Hands a waiting order's answer to `take` once it comes; false while
    // the order still waits.
    template <typename Take> bool takeAnswer(Take &&take) {
        int answer = PathOrders::kNoPath;
        if (!answered(&answer)) {
            return false;
        }
        take(answer);
        return true;
    }
    void cancel();

  private:
    Mission *mission_ = nullptr;
    uint32_t ticket_ = 0;
};

// Walks along a path to a tile, or to an object where it stood when the walk
// was given.
class WalkAction : public MovementAction {
  public:
    // Neighbour steps in the order the search near the destination tries them.
    static constexpr std::array<std::pair<int, int>, 8> dxy = {
        {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {1, 1}, {-1, 1}, {1, -1}, {-1, -1}}};
    // Closer than this a walk to an object with no path to it has arrived.
    static constexpr int64_t kCloseEnoughSquared = 768 * 768;

    explicit WalkAction(const TilePoint &destination);
    explicit WalkAction(ShootableMapObject *target);

    void setDestination(ShootableMapObject *target);
    ShootableMapObject *target() const { return target_; }
    const TilePoint &destination() const { return destination_; }

    bool suspend(PedInstance *ped) override;
    void resume(Mission *mission, PedInstance *ped) override;

  protected:
    void doStart(Mission *mission, PedInstance *ped) override;
    bool doExecute(unsigned int elapsedMs, Mission *mission, PedInstance *ped) override;
    bool isWalkTo(const Vehicle *vehicle) const override;

    // A reachable cell at or near `dest`; `dest` itself when none is.
    static TilePoint reachableNear(const Mission &mission, const PedInstance &ped,
                                   const TilePoint &dest);

    // The walk goes on, ends or fails by the answer of its path order.
    void takeAnswer(int answer, PedInstance *ped);

    ShootableMapObject *target_ = nullptr; // not owned
    TilePoint destination_;
    StepOut stepOut_;
    PathOrder order_;
};

// Walks straight: toward a point, a set distance in the ped's direction, or
// on without end, wandering when asked.
class WalkToDirectionAction : public MovementAction {
  public:
    // Without progress for this long a bounded walk gives up: a timed walk
    // that does not move, a walk to a point that comes no nearer.
    static constexpr uint32_t kNoProgressLimitMs = 1000;
    static constexpr uint32_t kWanderTurnPeriodMs = 50;

    explicit WalkToDirectionAction(const WorldPoint &target);
    WalkToDirectionAction();

    bool hasTarget() const { return target_.x != -1; }
    const WorldPoint &target() const { return target_; }
    void setMaxDistance(int distance) { maxDistance_ = distance; }
    int maxDistance() const { return maxDistance_; }
    int distanceWalked() const { return distanceWalked_; }
    void setWander(bool wander) { wander_ = wander ? 1 : 0; }
    bool isWander() const { return wander_ != 0; }
    uint32_t seed() const { return seed_; }
    void setSeed(uint32_t seed) { seed_ = seed; }
    const DirMoveType &moveRecord() const { return moveRecord_; }

    // The wander seed of a ped id: never 0.
    static uint32_t seedForId(uint16_t id);

    bool suspend(PedInstance *ped) override;

  protected:
    void doStart(Mission *mission, PedInstance *ped) override;
    bool doExecute(unsigned int elapsedMs, Mission *mission, PedInstance *ped) override;

    void succeed(PedInstance *ped);

    WorldPoint target_;
    DirMoveType moveRecord_;
    int distanceWalked_ = 0;
    int maxDistance_ = 0;
    uint32_t noProgressMs_ = 0;
    // Toward a point: the nearest the walker has come, -1 before it starts.
    int bestDistance_ = -1;
    uint8_t wander_ = 0;
    uint32_t wanderMs_ = 0;
    uint32_t seed_ = 0;
};

// Keeps near another ped; a persuaded follower circles its persuader.
class FollowAction : public MovementAction {
  public:
    static constexpr int kFollowDistance = 192;
    // Tile offsets of the follow point; a ped takes entry (id * 3) & 7.
    static constexpr std::array<std::pair<int, int>, 8> offsets = {
        {{0, 1}, {1, 0}, {0, -1}, {-1, 0}, {1, 1}, {1, -1}, {-1, 1}, {-1, -1}}};

    explicit FollowAction(PedInstance *target);

    PedInstance *target() const { return target_; }
    void setTarget(PedInstance *target) { target_ = target; }
    const TilePoint &destination() const { return destination_; }
    uint32_t orbitTimeMs() const { return orbitTimeMs_; }

    // The orbit point of ped `id` around `centre` after `orbitMs`.
    static TilePoint orbitPoint(uint16_t id, uint32_t orbitMs, const TilePoint &centre);
    void updateOrbitTargetPos(Mission *mission, PedInstance *ped, unsigned int elapsedMs);
    void updateLastTargetPos();
    void updateLastTargetPos(Mission *mission, PedInstance *ped);
    bool suspend(PedInstance *ped) override;

  protected:
    void doStart(Mission *mission, PedInstance *ped) override;
    bool doExecute(unsigned int elapsedMs, Mission *mission, PedInstance *ped) override;

    // What a path order of the follow is for, which decides what its
    // answer does.
    enum class Purpose { kFollow, kFollowIfAny, kOrbit };
    // Orders a path to the follow point, else to the target itself; the
    // answer then takes effect at once or when it comes.
    void orderPathToFollowPoint(Mission *mission, PedInstance *ped, Purpose purpose);
    void orderPath(Mission *mission, PedInstance *ped, Purpose purpose, const TilePoint &goal,
                   const TilePoint &fallback);
    // A follower under way whose goal moved: when the last leg of its path
    // can end at the new goal as well, it is made to, and there is no
    // search. So a crowd following one ped mostly walks on rather than
    // searching again each time the ped enters a tile.
    bool moveEndOfPath(Mission *mission, PedInstance *ped, const TilePoint &goal);
    void takeAnswer(int answer, PedInstance *ped);
    bool isTargetFar(const PedInstance *ped) const;

    PedInstance *target_; // not owned
    TilePoint destination_;
    TilePoint lastTargetPos_;
    uint32_t orbitTimeMs_ = 0;
    StepOut stepOut_;
    PathOrder order_;
    Purpose purpose_ = Purpose::kFollow;
    // The goals of the order waiting.
    TilePoint orderGoal_;
    TilePoint orderFallback_;
};

// Closes in on a ped until a shot at it is clear.
class FollowToShootAction : public MovementAction {
  public:
    static constexpr int kShotHeight = 64;

    explicit FollowToShootAction(PedInstance *target);

    PedInstance *target() const { return target_; }
    void setTarget(PedInstance *target) { target_ = target; }
    int shootingDistance() const { return shootingDistance_; }
    void updateLastTargetPos();
    bool suspend(PedInstance *ped) override;

  protected:
    void doStart(Mission *mission, PedInstance *ped) override;
    bool doExecute(unsigned int elapsedMs, Mission *mission, PedInstance *ped) override;

    // The line-of-fire answer from the ped to the target; *clear when it is
    // in range alone and the target nearer than the shooting distance.
    uint8_t testShot(Mission *mission, PedInstance *ped, bool *clear) const;
    static bool walksStraight(const PedInstance *ped);
    void stopAndFail(PedInstance *ped);

    PedInstance *target_; // not owned
    WorldPoint lastTargetPos_;
    int shootingDistance_ = 0;
    DirMoveType moveRecord_;
    StepOut stepOut_;
    PathOrder order_;
};

// Waits until a living agent comes into a box (and, with a range of its own,
// a sphere) by a point.
class TriggerAction : public MovementAction {
  public:
    // The range levels give when they name none: the box alone.
    static constexpr int kBoxOnlyRange = 1536;

    TriggerAction(int range, const WorldPoint &centre);

    bool isInside(const PedInstance *ped) const;
    int range() const { return range_; }
    const WorldPoint &centre() const { return centre_; }

  protected:
    bool doExecute(unsigned int elapsedMs, Mission *mission, PedInstance *ped) override;

    WorldPoint centre_;
    int range_;
};

// The ped leaves the mission.
class EscapeAction : public MovementAction {
  public:
    EscapeAction();

  protected:
    bool doExecute(unsigned int elapsedMs, Mission *mission, PedInstance *ped) override;
};

} // namespace cx_knl
