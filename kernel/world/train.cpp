/*
 * Moves trains along a straight track and gets their passengers off beside it. A TrainHead is
 * given a stop and, in doMove, moves itself and each TrainBody linked through next_ by the same
 * offset, settling every passenger onto its car; the cars never move on their own. Every walk of
 * the chain is capped by chainWalkLimit and ends if it comes back to the locomotive, so a looping
 * chain still ends. At a stop or a wreck, dropAllPassengers picks a platform cell with
 * findWalkablePlatformTile, which ranks nearby cells by getReachableAreaSize, and sends those who
 * may leave walking away from the track.
 */
#include "kernel/world/train.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

#include "kernel/missions/mission.h"
#include "kernel/missions/mission_manager.h"
#include "kernel/peds/ped_instance.h"
#include "kernel/peds/walk_actions.h"

namespace cx_knl {

namespace {

// Platform candidates lie within 2 tiles of the car on either axis: a 5 by 5 square minus the five
// cells on the track line, 20 cells in all.
constexpr int kPlatformReach = 2;
// A candidate's room is the number of walkable cells in the 5 by 5 square around it, 25 at most.
constexpr int kRoomReach = 2;
// The area count stops once it holds at least this many cells; each cell's neighbours are all
// added before the check, so it can end at up to 99 + 3 × 8 = 123.
constexpr size_t kReachableAreaEnough = 100;
// Half a tile, so that a walk goal lies at the centre of its tile.
constexpr int kTrainTileCentre = WorldPoint::kTileUnits / 2;

// The steps of the navigation grid's direction bits 0..7.
constexpr std::array<std::array<int, 2>, 8> kDirSteps = {
    {{0, 1}, {1, 1}, {1, 0}, {1, -1}, {0, -1}, {-1, -1}, {-1, 0}, {-1, 1}}};

// A null node from grid.find counts as not walkable.
bool isWalkable(const FloodNode *node) {
    return node != nullptr && (node->flags & FloodNode::kFlagWalkable) != 0;
}

// The cells one area count has seen. The count stops near 100 cells, so a
// small open-addressed table does where a mark per grid cell would have to
// be cleared over the whole grid.
class SmallCellSet {
  public:
    // Returns false when the cell was in already.
    bool insert(size_t cell) {
        // Fibonacci hashing: the product's top bits mix every bit of the
        // cell, where its low bits would repeat every 256 cells.
        size_t slot = static_cast<size_t>((static_cast<uint64_t>(cell) * kMix) >> kShift);
        // Linear probing; an empty slot is always found, since a count holds at most 123 cells in
        // 256 slots.
        while (slots_[slot] != kEmpty) {
            if (slots_[slot] == cell) {
                return false;
            }
            // The mask wraps past the last slot, which needs kSlots to be a power of two; the
            // static_assert ties it to kShift.
            slot = (slot + 1) & (kSlots - 1);
        }
        slots_[slot] = cell;
        return true;
    }

  private:
    // Twice the most cells a count can hold.
    static constexpr size_t kSlots = 256;
    static constexpr size_t kEmpty = std::numeric_limits<size_t>::max();
    static constexpr uint64_t kMix = 0x9E3779B97F4A7C15ull;
    static constexpr int kShift = 64 - 8; // keeps the top 8 bits: a slot
    static_assert(kSlots == size_t{1} << (64 - kShift));
    std::array<size_t, kSlots> slots_ = filled();
    static constexpr std::array<size_t, kSlots> filled() {
        std::array<size_t, kSlots> a{};
        a.fill(kEmpty);
        return a;
    }
};

Mission *currentMission() {
    return MissionManager::currentMission();
}

} // namespace

// Breadth-first search: list is both the queue, with next as its read position, and the result, so
// its size is the count. For each cell, bit k of dirDown, dirSame or dirUp allows a step of
// kDirSteps[k] to the level below, the same level or the level above.
int getReachableAreaSize(const Mission &mission, int x, int y, int z, int trackX, int trackY,
                         bool movesAlongX) {
    struct Cell {
        int x;
        int y;
        int z;
    };
    const Grid<FloodNode> &grid = mission.floodGrid();
    // A start outside the grid counts as no area; the start cell is counted without a walkability
    // test.
    if (!grid.contains(x, y, z)) {
        return 0;
    }
    SmallCellSet visited;
    std::vector<Cell> list;
    list.reserve(kReachableAreaEnough + 3 * kDirSteps.size());
    visited.insert(grid.index(x, y, z));
    list.push_back({x, y, z});
    for (size_t next = 0; next < list.size();) {
        const Cell c = list[next++];
        const FloodNode &node = *grid.find(c.x, c.y, c.z);
        const std::array<std::pair<int, uint8_t>, 3> masks = {
            {{-1, node.dirDown}, {0, node.dirSame}, {1, node.dirUp}}};
        for (const auto &[dz, mask] : masks) {
            const int nz = c.z + dz;
            // Only the level is range-checked here; x and y are accepted only if grid.find returns
            // a walkable node.
            if (nz < 0 || nz >= grid.depth()) {
                continue;
            }
            for (size_t k = 0; k < kDirSteps.size(); ++k) {
                if ((mask & (1u << k)) == 0) {
                    continue;
                }
                const int nx = c.x + kDirSteps[k][0];
                const int ny = c.y + kDirSteps[k][1];
                // Cells on the track line are never entered, and every step changes a coordinate
                // by at most 1, so on one level the count cannot cross to the far side of the
                // track.
                if (movesAlongX ? ny == trackY : nx == trackX) {
                    continue;
                }
                const FloodNode *n = grid.find(nx, ny, nz);
                // The walkability test runs first, so grid.index is only asked for walkable cells;
                // insert then refuses cells already queued.
                if (!isWalkable(n) || !visited.insert(grid.index(nx, ny, nz))) {
                    continue;
                }
                list.push_back({nx, ny, nz});
            }
        }
        // Checked only after a whole cell is expanded, which is how the count can run past 100.
        if (list.size() >= kReachableAreaEnough) {
            break;
        }
    }
    return static_cast<int>(list.size());
}

// TrainBody

TrainBody::TrainBody(uint16_t id, uint8_t type, Map *map, int health, bool movesAlongX,
                     int baseSpeed)
    : Vehicle(id, type, map, baseSpeed), movesAlongX_(movesAlongX) {
    // 300 is stored as 255 and -5 as -1; startHealth_ keeps the clamped value.
    health_ = std::clamp(health, -1, 255);
    startHealth_ = health_;
}

size_t TrainBody::chainWalkLimit() {
    const Mission *m = currentMission();
    // One step per vehicle of the mission: a chain without a loop cannot have more links than
    // there are vehicles.
    return m != nullptr ? m->vehicles().size() : kChainLimitWithoutMission;
}

// A car refuses every destination and never moves itself; only TrainHead::doMove offsets it.
bool TrainBody::initMovementToDestination(Mission * /*mission*/,
                                          const TilePoint & /*destination*/) {
    return false;
}

bool TrainBody::doMove(unsigned int /*ms*/) {
    return false;
}

// Run after every offset so that the passengers travel with the car.
void TrainBody::settlePassengers() {
    for (PedInstance *p : passengers_) {
        p->setPosition(pos_);
    }
}

// The walk is added as a default action, and default actions are started only when the ped has no
// current action, so a busy ped keeps what it is doing.
void TrainBody::sendPassengerAway(PedInstance *ped, const WorldPoint &goal) {
    ped->addToDefaultActions(new WalkToDirectionAction(goal));
    if (ped->currentAction() == nullptr) {
        ped->setCurrentActionWithSource(Action::kActionSourceDefault);
    }
}

void TrainBody::changeTrainAndPassengersPosition(int dx, int dy) {
    size_t steps = chainWalkLimit();
    for (TrainBody *car = this; car != nullptr; car = car->next_) {
        car->addOffsetToPosition(dx, dy);
        car->settlePassengers();
        // The count is tested before it is decremented, so the walk breaks after limit + 1 cars:
        // with a limit of 3, this car and three more; with a limit of 0, this car only.
        if (steps-- == 0) {
            break;
        }
    }
}

TilePoint TrainBody::findWalkablePlatformTile(const Mission &mission,
                                              const TilePoint &where) const {
    const Grid<FloodNode> &grid = mission.floodGrid();
    // The level above the track is searched first, and the first level with any candidate wins,
    // even if the other level has better cells.
    for (const int level : {where.tz + 1, where.tz}) {
        bool found = false;
        int bestArea = 0;
        int bestRoom = 0;
        double bestDist = 0.0;
        int bestX = 0;
        int bestY = 0;
        for (int i = -kPlatformReach; i <= kPlatformReach; ++i) {
            for (int j = -kPlatformReach; j <= kPlatformReach; ++j) {
                // The track line through `where` is skipped: for a train along x, that is the row
                // j == 0.
                if (movesAlongX_ ? j == 0 : i == 0) {
                    continue;
                }
                const int x = where.tx + i;
                const int y = where.ty + j;
                if (!isWalkable(grid.find(x, y, level))) {
                    continue;
                }
                const int area =
                    getReachableAreaSize(mission, x, y, level, where.tx, where.ty, movesAlongX_);
                int room = 0;
                for (int ry = y - kRoomReach; ry <= y + kRoomReach; ++ry) {
                    for (int rx = x - kRoomReach; rx <= x + kRoomReach; ++rx) {
                        room += isWalkable(grid.find(rx, ry, level)) ? 1 : 0;
                    }
                }
                const double dist = std::sqrt(static_cast<double>(i * i + j * j));
                // Ranks by reachable area, then by nearby walkable cells, then by closeness, and
                // full ties keep the earlier cell. Two cells that each reach 100 cells, one with
                // room 10 at distance 1 and the other with room 12 at distance 2.83, give the
                // second.
                const bool better = !found || area > bestArea ||
                                    (area == bestArea &&
                                     (room > bestRoom || (room == bestRoom && dist < bestDist)));
                if (better) {
                    found = true;
                    bestArea = area;
                    bestRoom = room;
                    bestDist = dist;
                    bestX = x;
                    bestY = y;
                }
            }
        }
        if (found) {
            // The offsets within the tile are carried over from `where`.
            return TilePoint(bestX, bestY, level, where.ox, where.oy, where.oz);
        }
    }
    return where;
}

void TrainBody::dropAllPassengers(const Mission &mission, const TilePoint &where) {
    const TilePoint platform = findWalkablePlatformTile(mission, where);
    const Grid<FloodNode> &grid = mission.floodGrid();
    // The walk goal is bounded by the grid size, else by the map size, else by 1, so the clamp
    // below always has a range.
    const int width = grid.empty() ? (map_ != nullptr ? map_->maxX() : 1) : grid.width();
    const int height = grid.empty() ? (map_ != nullptr ? map_->maxY() : 1) : grid.height();
    // The walk direction is the step from the track to the platform, scaled by how far away the
    // platform is.
    int dx = platform.tx - where.tx;
    int dy = platform.ty - where.ty;
    // When no platform was found, the step is one tile off the track: toward +y for a train along
    // x, toward +x otherwise.
    if (dx == 0 && dy == 0) {
        (movesAlongX_ ? dy : dx) = 1;
    }
    // For example, a track at tx 10 and a platform at 12 give dx 2 and a goal at 12 + 3 × 2 = 18,
    // clamped into 0..width-1.
    const int goalX = std::clamp(platform.tx + kWalkAwayTiles * dx, 0, std::max(0, width - 1));
    const int goalY = std::clamp(platform.ty + kWalkAwayTiles * dy, 0, std::max(0, height - 1));
    const WorldPoint goal(goalX * WorldPoint::kTileUnits + kTrainTileCentre,
                          goalY * WorldPoint::kTileUnits + kTrainTileCentre,
                          platform.tz * WorldPoint::kLevelUnits);

    // Let out in boarding order; agents and persuaded peds stay aboard.
    std::vector<PedInstance *> leaving;
    // Collected first, so the loop that lets peds out does not walk passengers_ while leaveVehicle
    // and letOut run.
    for (PedInstance *p : passengers_) {
        if (p->isOurAgent() == 0 && p->persuader() == nullptr) {
            leaving.push_back(p);
        }
    }
    for (PedInstance *p : leaving) {
        if (p == driver_) {
            driver_ = nullptr;
        }
        p->leaveVehicle();
        p->setPosition(platform);
        p->setBoardingCooldown(kBoardingDelayAfterTrain);
        sendPassengerAway(p, goal);
        letOut(p);
    }
}

void TrainBody::dropPassenger(PedInstance *ped) {
    const Mission *m = currentMission();
    // Without a mission there is no grid to search, so only the base drop runs.
    if (m == nullptr || ped == nullptr) {
        Vehicle::dropPassenger(ped);
        return;
    }
    // Only a ped that was aboard is moved onto the platform.
    const bool aboard = Vehicle::containsPed(ped);
    // Both the platform search and the aboard test come before the base drop.
    const TilePoint platform = findWalkablePlatformTile(*m, pos_);
    Vehicle::dropPassenger(ped);
    if (aboard) {
        ped->setBoardingCooldown(kBoardingDelayAfterTrain);
        ped->setPosition(platform);
    }
}

void TrainBody::handleHit(DamageToInflict &damage) {
    // Only the hit that takes health from 1 or more to below 1 lets passengers out; later hits on
    // the wreck do not.
    const bool wasIntact = health_ >= 1;
    Vehicle::handleHit(damage);
    const Mission *m = currentMission();
    if (wasIntact && health_ < 1 && m != nullptr) {
        dropAllPassengers(*m, pos_);
    }
}

// TrainHead

TrainHead::TrainHead(uint16_t id, uint8_t type, Map *map, int health, bool movesAlongX,
                     int baseSpeed)
    : TrainBody(id, type, map, health, movesAlongX, baseSpeed) {}

// The walk starts after the locomotive and ends at a null link, at a link back to the locomotive,
// or after chainWalkLimit cars.
template <typename F> void TrainHead::forEachCar(F f) const {
    size_t steps = chainWalkLimit();
    for (TrainBody *car = next_; car != nullptr && car != this && steps > 0; car = car->next_) {
        --steps;
        if (!f(car)) {
            return;
        }
    }
}

bool TrainHead::holdsInChain(const Vehicle *car) const {
    bool held = false;
    // held is rewritten for each car, so it is true at the end only when the walk stopped on
    // `car`; an empty chain gives false.
    forEachCar([&](TrainBody *c) {
        held = c == car;
        return !held;
    });
    return held;
}

bool TrainHead::appendTrainBody(TrainBody *car) {
    if (car == nullptr || car == this || holdsInChain(car)) {
        return false;
    }
    // The car brings its own chain along: none of it may lead back here.
    size_t steps = chainWalkLimit();
    // The new car's own tail is walked as well; reaching this locomotive, the car itself, a car of
    // this chain or the walk limit refuses the append.
    for (const TrainBody *c = car->next_; c != nullptr; c = c->next_) {
        if (c == this || c == car || holdsInChain(c) || steps-- == 0) {
            return false;
        }
    }
    TrainBody *last = this;
    // Finds the last car, which is the locomotive when the chain is empty.
    forEachCar([&](TrainBody *c) {
        last = c;
        return true;
    });
    if (last->next_ != nullptr) {
        // The walk limit ended before the chain did.
        return false;
    }
    last->next_ = car;
    return true;
}

bool TrainHead::isChainIntact() const {
    if (health_ < 1) {
        return false;
    }
    bool intact = true;
    // Stops at the first wreck, leaving intact false.
    forEachCar([&](TrainBody *c) {
        intact = c->health() >= 1;
        return intact;
    });
    return intact;
}

int TrainHead::distanceAlongTrack(const WorldPoint &target) const {
    const WorldPoint me = worldPosition();
    // Positive when the target lies ahead in increasing x, or in increasing y for a train along y.
    return movesAlongX_ ? target.x - me.x : target.y - me.y;
}

bool TrainHead::initMovementToDestination(Mission * /*mission*/, const TilePoint &destination) {
    if (!isChainIntact()) {
        return false;
    }
    // The route becomes this one stop; routeLength_ and distanceTravelled_ are measured from here
    // and drive the ramps in doMove.
    path_.clear();
    speed_ = 0;
    path_.push_back(destination);
    routeLength_ = std::abs(distanceAlongTrack(WorldPoint(destination)));
    distanceTravelled_ = 0;
    speed_ = 0;
    return true;
}

bool TrainHead::doMove(unsigned int ms) {
    if (!isChainIntact()) {
        speed_ = 0;
        path_.clear();
        // It will never reach a stop: nobody may stay aboard waiting for one.
        if (const Mission *m = currentMission()) {
            letOutAtWreck(*m);
        }
        return false;
    }
    if (path_.empty() || ms == 0) {
        return false;
    }
    // left is the time budget in ms; a move that reaches a stop with time to spare goes on to the
    // next stop, if there is one.
    double left = ms;
    for (;;) {
        const WorldPoint target(path_.front());
        const int x = distanceAlongTrack(target);
        const int h = std::abs(x);
        // Within 3 units the stop counts as reached, which also absorbs the rounding of step.
        if (h <= kArrivalDistance) {
            stopIfDestinationReached(target);
            return true;
        }
        // accel and decel are the fractions of the two 1280-unit ramps covered so far; the smaller
        // one sets the speed.
        const double accel = distanceTravelled_ < kTrainRampDistance
                                 ? static_cast<double>(distanceTravelled_) / kTrainRampDistance
                                 : 1.0;
        int rest = routeLength_ > 0 ? routeLength_ - distanceTravelled_ : h;
        rest = std::max(rest, 0);
        const double decel =
            rest < kTrainRampDistance ? static_cast<double>(rest) / kTrainRampDistance : 1.0;
        int u = static_cast<int>(std::min(decel, accel) * baseSpeed_);
        // At the start accel is 0, so without this floor u would be 0 and the train could never
        // leave. The floor also keeps the divisions below off zero, as h is above 3 here.
        if (u <= kTrainMinRampSpeed) {
            u = kTrainMinRampSpeed;
        }
        // speed_ reports at most baseSpeed_, while the step itself uses u.
        speed_ = std::min(u, baseSpeed_);
        // Example: a base speed of 512, 640 units into a 5000-unit route, with h at 4360, gives
        // accel 0.5, decel 1 and u 256. With 100 ms, time is min(17031, 100) = 100 and step is 100
        // × 256 / 1000 = 25 units toward the target.
        const double time = std::min(static_cast<double>(h) / u * 1000.0, left);
        int step = static_cast<int>(time * u * x / h / 1000.0);
        if (std::abs(step) > h) {
            step = x > 0 ? h : -h;
        }
        distanceTravelled_ += std::abs(step);
        const int dx = movesAlongX_ ? step : 0;
        const int dy = movesAlongX_ ? 0 : step;
        // The locomotive and every car move by the same offset, each taking its passengers along.
        addOffsetToPosition(dx, dy);
        settlePassengers();
        forEachCar([&](TrainBody *c) {
            c->addOffsetToPosition(dx, dy);
            c->settlePassengers();
            return true;
        });
        // This may pop the stop and let the cars' passengers out.
        stopIfDestinationReached(target);
        if (path_.empty()) {
            return true;
        }
        // Only whole milliseconds are spent. The loop ends when the budget is gone, or when a pass
        // moved nothing and used no time, so it cannot spin.
        left -= std::trunc(time);
        if (left <= 0.0 || (step == 0 && std::trunc(time) == 0.0)) {
            return true;
        }
    }
}

void TrainHead::letOutAtWreck(const Mission &mission) {
    // A car has someone who may leave when a passenger is neither our agent nor persuaded. Cars
    // without one skip dropAllPassengers and its platform search, which doMove would otherwise
    // repeat on every move of the wreck.
    auto mayLeave = [](const TrainBody *car) {
        return std::any_of(car->passengers().begin(), car->passengers().end(),
                           [](const PedInstance *p) {
                               return p->isOurAgent() == 0 && p->persuader() == nullptr;
                           });
    };
    if (mayLeave(this)) {
        dropAllPassengers(mission, pos_);
    }
    forEachCar([&](TrainBody *c) {
        if (mayLeave(c)) {
            c->dropAllPassengers(mission, c->position());
        }
        return true;
    });
}

void TrainHead::stopIfDestinationReached(const WorldPoint &target) {
    if (std::abs(distanceAlongTrack(target)) > kArrivalDistance) {
        return;
    }
    if (!path_.empty()) {
        path_.pop_front();
    }
    speed_ = 0;
    const Mission *m = currentMission();
    if (m == nullptr) {
        return;
    }
    // A rear locomotive and the cars after it keep their people, like the
    // front one.
    forEachCar([&](TrainBody *c) {
        // The first car that is itself a locomotive ends the walk, so it and every car behind it
        // keep their passengers.
        if (c->getType() == kVehicleTypeTrainHead) {
            return false;
        }
        c->dropAllPassengers(*m, c->position());
        return true;
    });
}

bool TrainHead::containsPed(const PedInstance *ped) const {
    if (ped == nullptr) {
        return false;
    }
    if (Vehicle::containsPed(ped)) {
        return true;
    }
    // Each car answers for its own passengers only: a rear locomotive's
    // chain is empty, and this keeps a bad chain from recursing.
    bool found = false;
    forEachCar([&](TrainBody *c) {
        found = c->Vehicle::containsPed(ped);
        return !found;
    });
    return found;
}

void TrainHead::handleHit(DamageToInflict &damage) {
    // A wreck takes no further damage; Vehicle::handleHit is not called, so here the hit only
    // lowers health.
    if (health_ < 1) {
        return;
    }
    const int left = health_ - damage.dvalue;
    // Health does not go below 0: 20 health and a 30-point hit leave 0 and destroy the locomotive.
    health_ = std::max(0, left);
    if (left > 0) {
        return;
    }
    path_.clear();
    // 0 for any base speed that is not negative.
    speed_ = std::min(baseSpeed_, 0);
    playBurningAnimation();
    const Mission *m = currentMission();
    if (m == nullptr) {
        return;
    }
    dropAllPassengers(*m, pos_);
    // Each car is stopped and emptied; its health is left as it is.
    forEachCar([&](TrainBody *c) {
        c->setSpeed(std::min(c->baseSpeed(), 0));
        c->dropAllPassengers(*m, c->position());
        return true;
    });
}

void TrainHead::checkRunOverPedsOfChain(Mission *mission) {
    // Only the cars after the locomotive are checked here.
    forEachCar([&](TrainBody *c) {
        c->checkRunOverPeds(mission);
        return true;
    });
}

TrainHead *TrainHead::findTrainHolding(const Mission *mission, const Vehicle *car) {
    if (mission == nullptr || car == nullptr) {
        return nullptr;
    }
    // The first match in vehicle order wins. The type test filters before the dynamic_cast, which
    // still guards against a vehicle typed as a locomotive that is not a TrainHead; a locomotive
    // is never found holding itself.
    for (Vehicle *v : mission->vehicles()) {
        if (v == nullptr || v->getType() != kVehicleTypeTrainHead) {
            continue;
        }
        auto *head = dynamic_cast<TrainHead *>(v);
        if (head != nullptr && head->holdsInChain(car)) {
            return head;
        }
    }
    return nullptr;
}

} // namespace cx_knl
