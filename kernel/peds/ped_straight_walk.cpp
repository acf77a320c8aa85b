// Walking a ped straight over the navigation grid, without a path: in a
// direction or toward a point, turning at obstacles and dropping off edges.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <numbers>

#include "kernel/missions/mission.h"
#include "kernel/peds/dir_move_type.h"
#include "kernel/peds/ped_instance.h"

namespace cx_knl {

namespace {

constexpr int kTileUnits = WorldPoint::kTileUnits;
constexpr int kAxisMask = 0xC0;
constexpr int kDirMask = 0xFF;
// A ped boxed in on every side would otherwise turn for ever: after this many
// blocked sub-walks in a row without a single unit walked, every way has been
// tried twice.
constexpr int kMaxIdleSubWalks = 8;

bool isSlope(SurfaceType s) {
    return s >= 1 && s <= 4;
}

bool isWalkableFlat(SurfaceType s) {
    return s == 5 || s == 6 || s == 17 || s == 18;
}

struct UnitStep {
    double x;
    double y;
};

// Exact along the four axes, so that a walk along an axis stays on its line.
UnitStep unitStep(int dir) {
    switch (dir & kDirMask) {
    case 0:
        return {0.0, 1.0};
    case 64:
        return {1.0, 0.0};
    case 128:
        return {0.0, -1.0};
    case 192:
        return {-1.0, 0.0};
    default: {
        const double a = (dir & kDirMask) * std::numbers::pi / 128.0;
        return {std::sin(a), std::cos(a)};
    }
    }
}

// The exit bit of a move to the neighbour (dx, dy), each -1..1.
uint8_t exitBit(int dx, int dy) {
    if (dx == 0) {
        return dy > 0 ? FloodNode::kBMaskDirSouth : FloodNode::kBMaskDirNorth;
    }
    if (dy == 0) {
        return dx > 0 ? FloodNode::kBMaskDirEast : FloodNode::kBMaskDirWest;
    }
    if (dx > 0) {
        return dy > 0 ? FloodNode::kBMaskDirSouthEast : FloodNode::kBMaskDirNorthEast;
    }
    return dy > 0 ? FloodNode::kBMaskDirSouthWest : FloodNode::kBMaskDirNorthWest;
}

// The level of the neighbour that the node's exits lead to: straight moves
// prefer a level up, then down, then the same; diagonals exist only on the
// same level. False when no exit leads there.
bool exitLevel(const FloodNode &node, int dx, int dy, int z, int &level) {
    const uint8_t bit = exitBit(dx, dy);
    if (dx != 0 && dy != 0) {
        level = z;
        return (node.dirSame & bit) != 0;
    }
    if ((node.dirUp & bit) != 0) {
        level = z + 1;
    } else if ((node.dirDown & bit) != 0) {
        level = z - 1;
    } else if ((node.dirSame & bit) != 0) {
        level = z;
    } else {
        return false;
    }
    return true;
}

enum class Edge { kBlocked, kStepDown, kDrop };

// Going over an edge from level z of (cx, cy) to (nx, ny): blocked, a step
// down onto the empty cell above lower flat ground (`level`), or a drop.
Edge edgeRule(const Mission &m, int cx, int cy, int z, int nx, int ny, int &level) {
    if (m.surfaceAt(nx, ny, z) != 0) {
        return Edge::kBlocked;
    }
    if (nx != cx && ny != cy && (m.surfaceAt(nx, cy, z) != 0 || m.surfaceAt(cx, ny, z) != 0)) {
        return Edge::kBlocked;
    }
    if (z == 0) {
        return Edge::kDrop;
    }
    const SurfaceType below = m.surfaceAt(nx, ny, z - 1);
    if (below != 0) {
        if (z == 1 && !isSlope(below) && !isWalkableFlat(below)) {
            return Edge::kDrop;
        }
        return Edge::kBlocked;
    }
    if (z == 1) {
        return Edge::kDrop;
    }
    const int top = m.floodGrid().depth();
    for (int l = z - 2; l >= 0; --l) {
        const SurfaceType s = m.surfaceAt(nx, ny, l);
        if (s == 0) {
            continue;
        }
        if (isWalkableFlat(s) && (l + 1 >= top || m.surfaceAt(nx, ny, l + 1) == 0)) {
            level = l + 1;
            return Edge::kStepDown;
        }
        return Edge::kDrop;
    }
    return Edge::kDrop;
}

bool sameExits(const FloodNode &a, const FloodNode &b) {
    return a.dirUp == b.dirUp && a.dirSame == b.dirSame && a.dirDown == b.dirDown;
}

// The next way round an obstacle on the way to a point; true when the ped
// gives up and heads for the point again.
bool turnTowardPoint(DirMoveType &rec, int &walkDir) {
    auto axisTurn = [&](int nextState) {
        walkDir = rec.avoidDir = (walkDir + rec.turnStep) & kAxisMask;
        rec.avoidState = nextState;
    };
    switch (rec.avoidState) {
    case 0: {
        const int v = rec.desiredDir & kDirMask;
        const int axis = v & kAxisMask;
        int first = axis;
        if ((v & 63) == 0) {
            first = (axis + 64) & kDirMask;
            rec.otherSide = (axis - 64) & kDirMask;
            rec.turnStep = 64;
        } else if ((v & 63) >= 32) {
            first = (axis + 64) & kDirMask;
            rec.otherSide = axis;
            rec.turnStep = 64;
        } else {
            rec.otherSide = (axis + 64) & kDirMask;
            rec.turnStep = -64;
        }
        walkDir = rec.avoidDir = first;
        rec.tileChanged = 0;
        rec.avoidState = 1;
        return false;
    }
    case 1:
        if (rec.tileChanged == 1) {
            axisTurn(3);
        } else {
            rec.turnStep = -rec.turnStep;
            walkDir = rec.avoidDir = rec.otherSide;
            rec.avoidState = 4;
        }
        return false;
    case 2:
        walkDir = rec.avoidDir = rec.otherSide;
        rec.avoidState = 4;
        return false;
    case 3:
    case 4:
    case 5:
    case 6:
        axisTurn(rec.avoidState + 2);
        return false;
    case 8:
        axisTurn(10);
        return false;
    default:
        rec.avoidState = 0;
        rec.avoidDir = -1;
        walkDir = rec.desiredDir;
        return true;
    }
}

// The next way round an obstacle when walking in a direction.
void turnInDirection(DirMoveType &rec, int &walkDir) {
    switch (rec.avoidState) {
    case 0:
        walkDir = rec.avoidDir = (walkDir + 64) & kDirMask;
        rec.avoidState = 1;
        break;
    case 2:
        walkDir = rec.avoidDir = (rec.avoidDir + 64) & kDirMask;
        rec.avoidState = 1;
        break;
    case 3:
        walkDir = rec.avoidDir = (rec.avoidDir + 192) & kDirMask;
        rec.avoidState = 2;
        break;
    default:
        walkDir = rec.avoidDir;
        rec.avoidState -= 1;
        break;
    }
}

// After a free sub-walk in a direction while avoiding: the ped works its way
// back round the obstacle to its first heading.
void advanceDirectionAvoidance(DirMoveType &rec, int &walkDir) {
    switch (rec.avoidState) {
    case 1:
        rec.avoidState = 2;
        rec.avoidDir = (rec.avoidDir + 192) & kDirMask;
        walkDir = rec.avoidDir;
        break;
    case 2:
        rec.avoidState = 3;
        rec.avoidDir = (rec.avoidDir + 128) & kDirMask;
        walkDir = rec.avoidDir;
        break;
    case 3:
        rec.avoidState = 0;
        walkDir = (rec.avoidDir + 192) & kDirMask;
        rec.avoidDir = -1;
        break;
    default:
        walkDir = rec.avoidDir;
        break;
    }
}

// A world coordinate reached by unit steps, back on the integer grid: up
// for a step that grows it, down for one that shrinks it, and never out of
// the tile the walk entered (rounding up from x.9 at a tile's last unit
// would otherwise land on offset 0 of the same tile, a tile behind).
int settle(double w, double step, int tile) {
    const double r = step >= 0.0 ? std::ceil(w) : std::floor(w);
    const int lo = tile * kTileUnits;
    return std::clamp(static_cast<int>(r), lo, lo + kTileUnits - 1) - lo;
}

} // namespace

uint8_t PedInstance::moveToDir(Mission *mission, unsigned int ms, DirMoveType &rec, int direction,
                               int x, int y, int *distance, bool reportDistance, int speed,
                               bool mayDrop, bool *dropped) {
    if (dropped != nullptr) {
        *dropped = false;
    }
    if (mission == nullptr || mission->floodGrid().empty()) {
        return kMoveDirNoNavigation;
    }
    const int level = mission->resolveNavigableTileZ(pos_.tx, pos_.ty, pos_.tz);
    if (level != pos_.tz) {
        pos_.tz = level;
        adjustPositionForSlope();
    }
    const FloodNode *start = mission->floodNodeAt(pos_.tx, pos_.ty, pos_.tz);
    // Off the grid there is nothing to walk on.
    if (start == nullptr) {
        return kMoveDirNoNavigation;
    }
    if (start->flags == FloodNode::kFlagNotWalkable) {
        std::printf("==== unwalk pos: x %i; y %i; z %i, ox %i, oy %i, oz %i\n", pos_.tx, pos_.ty,
                    pos_.tz, pos_.ox, pos_.oy, pos_.oz);
        std::printf("moveToDir, Movement from nonwalkable postion\n");
        std::fflush(stdout);
        return kMoveDirNoNavigation;
    }

    bool pointMode = false;
    int walkDir = direction & kDirMask;
    if (direction == -1) {
        if (x == -1 || y == -1) {
            walkDir = dir_;
            rec.desiredDir = dir_;
        } else {
            int d = -1;
            const WorldPoint here(pos_);
            setDirection(x - here.x, y - here.y, &d);
            if (d == -1) {
                return kMoveDirNoDirection;
            }
            pointMode = true;
            walkDir = d;
            if (rec.avoidState == 0) {
                rec.desiredDir = d;
            }
        }
    }

    const int pace = speed > 0 ? speed : speed_;
    double remaining =
        pace > 0 ? static_cast<uint32_t>(static_cast<uint32_t>(pace) * ms) / 1000.0 : 0.0;
    if (distance != nullptr && *distance != 0 && *distance < static_cast<int64_t>(remaining)) {
        remaining = *distance;
    }
    if (rec.avoidState != 0) {
        walkDir = rec.avoidDir;
    }

    uint8_t result = kMoveDirWalked;
    int walkedTotal = 0;
    const bool keepDefined =
        rec.keepToDefinedCells != 0 && (start->flags & FloodNode::kFlagDefined) != 0;
    const int width = mission->floodGrid().width();
    const int height = mission->floodGrid().height();
    int idleSubWalks = 0;

    while (static_cast<int64_t>(remaining) > 0) {
        const UnitStep u = unitStep(walkDir);
        const WorldPoint origin(pos_);
        double wx = origin.x;
        double wy = origin.y;
        int cx = pos_.tx;
        int cy = pos_.ty;
        int cz = pos_.tz;
        int walked = 0;
        bool blocked = false;
        bool fell = false;

        for (;;) {
            const double nx = wx + u.x;
            const double ny = wy + u.y;
            if (nx < 0.0 || ny < 0.0) {
                blocked = true;
                break;
            }
            const int ntx = static_cast<int>(nx) / kTileUnits;
            const int nty = static_cast<int>(ny) / kTileUnits;
            if (ntx >= width || nty >= height) {
                blocked = true;
                break;
            }
            if (ntx == cx && nty == cy) {
                wx = nx;
                wy = ny;
                if (++walked >= remaining) {
                    break;
                }
                continue;
            }

            const FloodNode &here = *mission->floodNodeAt(cx, cy, cz);
            int nz = cz;
            bool drop = false;
            if (!exitLevel(here, ntx - cx, nty - cy, cz, nz)) {
                if (!mayDrop) {
                    blocked = true;
                    break;
                }
                switch (edgeRule(*mission, cx, cy, cz, ntx, nty, nz)) {
                case Edge::kBlocked:
                    blocked = true;
                    break;
                case Edge::kStepDown:
                    break;
                case Edge::kDrop:
                    nz = 1;
                    drop = true;
                    break;
                }
                if (blocked) {
                    break;
                }
            }
            const FloodNode *next = mission->floodNodeAt(ntx, nty, nz);
            if (next == nullptr || (keepDefined && (next->flags & FloodNode::kFlagDefined) == 0)) {
                blocked = true;
                break;
            }
            cx = ntx;
            cy = nty;
            cz = nz;
            wx = nx;
            wy = ny;
            ++walked;
            if (drop) {
                fell = true;
                if (dropped != nullptr) {
                    *dropped = true;
                }
            }
            if (rec.avoidState == 0) {
                if (walked >= remaining) {
                    break;
                }
                continue;
            }
            // While avoiding, every new tile is a chance to head back.
            if (pointMode) {
                rec.tileChanged = 1;
                if (!sameExits(here, *next)) {
                    if (rec.avoidState > 2) {
                        rec.avoidState -= 2;
                        walkDir = rec.avoidDir = (walkDir - rec.turnStep) & kAxisMask;
                    } else {
                        rec.avoidState = 0;
                        rec.avoidDir = -1;
                        walkDir = rec.desiredDir;
                    }
                }
            } else {
                const int r = std::rand();
                if ((r & 0xE0) == 0) {
                    rec.avoidDir = -1;
                    rec.avoidState = 0;
                    walkDir = (walkDir + (r & kDirMask) + 224) & kDirMask;
                }
            }
            break;
        }

        pos_.tx = cx;
        pos_.ty = cy;
        pos_.tz = cz;
        pos_.ox = settle(wx, u.x, cx);
        pos_.oy = settle(wy, u.y, cy);
        if (fell) {
            pos_.oz = 0;
        }
        walkedTotal += walked;
        if (dropped != nullptr && *dropped) {
            break;
        }

        if (blocked && walked == 0) {
            if (++idleSubWalks >= kMaxIdleSubWalks) {
                result = static_cast<uint8_t>((result & ~kMoveDirWalked) | kMoveDirBlocked);
                break;
            }
        } else {
            idleSubWalks = 0;
        }

        if (blocked && rec.turnAtObstacles != 0) {
            result |= kMoveDirTurned;
            const bool gaveUp =
                pointMode ? turnTowardPoint(rec, walkDir) : (turnInDirection(rec, walkDir), false);
            dir_ = walkDir & kDirMask;
            if (gaveUp) {
                result |= kMoveDirGaveUp | kMoveDirTurned;
                break;
            }
            remaining -= walked;
            continue;
        }
        dir_ = walkDir & kDirMask;
        if (rec.avoidState == 0 || pointMode) {
            if (blocked) {
                result = static_cast<uint8_t>((result & ~kMoveDirWalked) | kMoveDirBlocked);
                break;
            }
        } else {
            advanceDirectionAvoidance(rec, walkDir);
        }
        remaining -= walked;
    }

    adjustPositionForSlope();
    if (reportDistance && distance != nullptr) {
        *distance = walkedTotal;
    }
    return result;
}

} // namespace cx_knl
