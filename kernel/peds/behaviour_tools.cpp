/*
 * Helpers for fleeing and fighting that components share. startFleeFromThreat turns the ped away
 * from a threat, tries the away heading and four offsets around it, drops any that still point
 * toward the threat or, when a flood grid exists, lead into an unwalkable cell, and then walks in
 * the alternative chain. setupFollowAndShootAltActions retargets or builds a follow, optional
 * wait, fire chain. findNearbyArmedPed picks the nearest live armed ped within scoutingRadius.
 * Both chains end with a ResetScriptedAction.
 */
#include "kernel/peds/behaviour_tools.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <numbers>

#include "kernel/missions/mission.h"
#include "kernel/missions/mission_manager.h"
#include "kernel/peds/action_markers.h"
#include "kernel/peds/ped_instance.h"
#include "kernel/peds/wait_actions.h"
#include "kernel/peds/walk_actions.h"
#include "kernel/world/world_point.h"

namespace cx_knl {

namespace {

constexpr int kFleeDistance = 3000;
// Perception above its target level stretches the notice range up to this.
constexpr double kPerceptionScoutRange = 2560.0;

struct Vec2 {
    double x;
    double y;
};

// Directions run 0..255 clockwise from +y.
Vec2 unitVector(int direction) {
    // A full turn is 256 steps, so each step is pi/128 radians: direction 0 gives (0, 1) and
    // direction 64 gives (1, 0).
    const double angle = static_cast<double>(direction) * std::numbers::pi / 128.0;
    return {std::sin(angle), std::cos(angle)};
}

bool pointsToward(int direction, const WorldPoint &from, const WorldPoint &to) {
    const Vec2 u = unitVector(direction);
    // A positive dot product means the target lies in the half-plane ahead; zero or negative means
    // square to it or behind.
    const double dot = u.x * (to.x - from.x) + u.y * (to.y - from.y);
    // sin(pi) is not quite 0: a way square to the threat must not count as
    // toward it.
    constexpr double kSquare = 1e-6;
    return dot > kSquare;
}

// Whether a step from the ped's cell in `direction` lands on a cell the
// flood reached: a flight into a wall would end at once.
bool isDirectionWalkable(const Mission &mission, const PedInstance &ped, int direction) {
    static constexpr std::array<uint8_t, 8> bitmasks = {0x01, 0x02, 0x04, 0x08,
                                                        0x10, 0x20, 0x40, 0x80};
    static constexpr std::array<int, 8> dxTable = {0, 1, 1, 1, 0, -1, -1, -1};
    static constexpr std::array<int, 8> dyTable = {1, 1, 0, -1, -1, -1, 0, 1};

    const Grid<FloodNode> &grid = mission.floodGrid();
    const WorldPoint w = ped.worldPosition();
    // Tile and level of the ped's cell; any negative coordinate rejects the direction.
    const int x = w.x / WorldPoint::kTileUnits;
    const int y = w.y / WorldPoint::kTileUnits;
    const int z = w.z / WorldPoint::kLevelUnits;
    if (w.x < 0 || w.y < 0 || w.z < 0) {
        return false;
    }
    const FloodNode *node = grid.find(x, y, z);
    if (node == nullptr || (node->flags & FloodNode::kFlagNotWalkable) != 0) {
        return false;
    }
    // Splits 0..255 into 8 sectors of 32 steps, each centred on its compass point by the +16:
    // direction 20 gives (36 >> 5) & 7 = 1, the (+1, +1) step; direction 250 gives (266 >> 5) & 7
    // = 0, the +y step.
    const size_t s = static_cast<size_t>(((direction + 16) >> 5) & 7);
    const uint8_t bit = bitmasks[s];
    // The three masks hold the ways open upward, on the level and downward; a bit missing from all
    // three means no way out on that side.
    if (((node->dirUp | node->dirSame | node->dirDown) & bit) == 0) {
        return false;
    }
    const int nx = x + dxTable[s];
    const int ny = y + dyTable[s];
    // Only the plane is bounded here; the neighbour's level is chosen next.
    if (!grid.contains(nx, ny, 0)) {
        return false;
    }
    int nz = z;
    // An upward link wins over a downward one, each taken only when the level above exists or the
    // ped stands at least one level up.
    if ((node->dirUp & bit) != 0 && z + 1 < grid.depth()) {
        nz = z + 1;
    } else if ((node->dirDown & bit) != 0 && w.z >= WorldPoint::kLevelUnits) {
        nz = z - 1;
    }
    const FloodNode *next = grid.find(nx, ny, nz);
    return next != nullptr && (next->flags & FloodNode::kFlagNotWalkable) == 0;
}

// The list holds armed peds already; this only drops the ped itself and anyone dead or dying.
bool isArmedThreat(const PedInstance *candidate, const PedInstance *ped) {
    return candidate != nullptr && candidate != ped && candidate->health() > 0 &&
           !candidate->isDying();
}

} // namespace

void startFleeFromThreat(PedInstance *ped, Mission *mission, PedInstance *threat) {
    // Tried in order: straight away, then an eighth of a turn to either side, then a quarter turn
    // to either side.
    static constexpr std::array<int, 5> offsets = {0, 32, -32, 64, -64};

    if (ped == nullptr || threat == nullptr) {
        return;
    }
    if (mission == nullptr) {
        mission = MissionManager::currentMission();
    }
    const WorldPoint here = ped->worldPosition();
    const WorldPoint there = threat->worldPosition();
    int dx = here.x - there.x;
    int dy = here.y - there.y;
    // Standing on the threat's spot gives no away vector, so each axis gets a random -1, 0 or 1;
    // both can still come out 0.
    if (dx == 0 && dy == 0) {
        dx = std::rand() % 3 - 1;
        dy = std::rand() % 3 - 1;
    }
    int away = ped->direction();
    // away starts as the current facing and is passed to take the direction set from dx, dy.
    ped->setDirection(dx, dy, &away);

    // Without a flood grid every heading that does not face the threat is accepted.
    const bool hasGrid = mission != nullptr && !mission->floodGrid().empty();
    int chosen = -1;
    for (int offset : offsets) {
        // The mask wraps the sum: away 240 plus 32 gives 16.
        const int candidate = (away + offset) & 0xFF;
        if (pointsToward(candidate, here, there)) {
            continue;
        }
        if (hasGrid && !isDirectionWalkable(*mission, *ped, candidate)) {
            continue;
        }
        chosen = candidate;
        break;
    }

    if (chosen < 0) {
        // Cornered: it cowers facing away.
        ped->setDirection(away);
        ped->setSpeed(0);
        ped->cancelAltActions();
        return;
    }

    ped->setDirection(chosen);
    // An existing alternative chain is reused rather than stacked with a second walk.
    if (ped->altActions() == nullptr) {
        auto *walk = new WalkToDirectionAction();
        walk->setMaxDistance(kFleeDistance);
        walk->setNotifyOnEnd(true);
        // notifyOnEnd lets components hear kBehvEvtActionEnded when the walk stops, and the reset
        // after it hands the ped back to its default chain.
        walk->insertNext(new ResetScriptedAction(Action::kActionSourceDefault));
        ped->addToAltActions(walk);
    }
    ped->setCurrentActionWithSource(Action::kActionSourceAlternative);
}

bool isHeadingTowardThreat(const PedInstance *ped, const PedInstance *threat) {
    if (ped == nullptr || threat == nullptr) {
        return false;
    }
    return pointsToward(ped->direction(), ped->worldPosition(), threat->worldPosition());
}

void setupFollowAndShootAltActions(PedInstance *ped, PedInstance *target, bool wait) {
    if (ped == nullptr) {
        return;
    }
    bool retargeted = false;
    // Walks the whole chain so every wait, follow and fire step aims at the new target.
    for (MovementAction *a = ped->altActions(); a != nullptr; a = a->next()) {
        if (auto *pause = dynamic_cast<WaitBeforeShootingAction *>(a)) {
            pause->setTarget(target);
        } else if (auto *follow = dynamic_cast<FollowToShootAction *>(a)) {
            follow->setTarget(target);
            retargeted = true;
        } else if (auto *fire = dynamic_cast<FireWeaponAction *>(a)) {
            fire->setTarget(target);
        }
    }
    // A chain of another kind (a flight) would send a ped told to shoot
    // running away instead.
    if (!retargeted) {
        if (ped->altActions() != nullptr) {
            ped->cancelAltActions();
        }
        MovementAction *head = nullptr;
        if (wait) {
            head = new WaitBeforeShootingAction(target);
        }
        auto *follow = new FollowToShootAction(target);
        if (head == nullptr) {
            head = follow;
        } else {
            head->insertNext(follow);
        }
        follow->insertNext(new FireWeaponAction(target));
        // Appended after the last action, so with or without the wait the chain ends fire then
        // reset.
        head->last()->insertNext(new ResetScriptedAction(Action::kActionSourceAlternative));
        ped->addToAltActions(head);
    }
    ped->setCurrentActionWithSource(Action::kActionSourceAlternative);
}

double scoutingRadius(const PedInstance *ped, double fallback) {
    if (ped == nullptr) {
        return fallback;
    }
    const IPAStim &perception = ped->perception();
    const int a = perception.amount();
    const int b = perception.target();
    // Perception above its target scales linearly: target 20 and amount 60 give 40 / 80 of 2560,
    // 1280 units; amount 100 reaches 2560. The b < 100 test keeps the divisor positive.
    if (a > b && b < 100) {
        return static_cast<double>(a - b) / static_cast<double>(100 - b) * kPerceptionScoutRange;
    }
    return ped->sightRange() > 0 ? static_cast<double>(ped->sightRange()) : fallback;
}

PedInstance *findNearbyArmedPed(Mission *mission, PedInstance *ped, double fallback) {
    if (ped == nullptr) {
        return nullptr;
    }
    if (mission == nullptr) {
        mission = MissionManager::currentMission();
        if (mission == nullptr) {
            return nullptr;
        }
    }
    // Squared distances in 64-bit integers avoid square roots and overflow; the limit is strict,
    // so a ped exactly at the radius is not found.
    const int64_t radius = std::llround(scoutingRadius(ped, fallback));
    const int64_t limit = radius * radius;
    const WorldPoint here = ped->worldPosition();
    PedInstance *nearest = nullptr;
    int64_t best = 0;
    for (PedInstance *armed : mission->armedPeds()) {
        if (!isArmedThreat(armed, ped)) {
            continue;
        }
        const WorldPoint there = armed->worldPosition();
        const int64_t dx = there.x - here.x;
        const int64_t dy = there.y - here.y;
        const int64_t dz = there.z - here.z;
        const int64_t d = dx * dx + dy * dy + dz * dz;
        // On equal distances the first ped in the list is kept.
        if (d < limit && (nearest == nullptr || d < best)) {
            nearest = armed;
            best = d;
        }
    }
    return nearest;
}

bool runsDefaultChain(const PedInstance *ped) {
    // The ped must not be null; a ped with no current action does not count as running its script.
    const MovementAction *current = ped->currentAction();
    if (current == nullptr) {
        return false;
    }
    if (current->source() == Action::kActionSourceDefault) {
        return true;
    }
    const auto *reset = dynamic_cast<const ResetScriptedAction *>(current);
    // A reset counts only when it restarts the default chain.
    return reset != nullptr && reset->restartsDefaultChain();
}

} // namespace cx_knl
