#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "engine/system.h"
#include "engine/tile_manager.h"
#include "kernel/missions/mission.h"
#include "kernel/peds/ped_instance.h"
#include "kernel/world/map.h"
#include "kernel/world/world_point.h"

namespace cx_knl {

namespace {

// Marks of the scratch grid.
constexpr uint8_t kMarkBase = 0x01;
constexpr uint8_t kMarkTarget = 0x02;
constexpr uint8_t kMarkMeeting = 0x04;
constexpr uint8_t kMarkDestination = 0x10;

enum ExitByte : uint8_t { kUp, kDown, kSame };

struct Exit {
    ExitByte byte;
    uint8_t bit;
    int dx;
    int dy;
    int dz;
    bool diagonal;
};

// The order every walk over a cell's exits follows.
constexpr Exit kExits[] = {
    {kUp, 0x01, 0, 1, 1, false},     {kUp, 0x04, 1, 0, 1, false},
    {kUp, 0x10, 0, -1, 1, false},    {kUp, 0x40, -1, 0, 1, false},
    {kDown, 0x01, 0, 1, -1, false},  {kDown, 0x04, 1, 0, -1, false},
    {kDown, 0x10, 0, -1, -1, false}, {kDown, 0x40, -1, 0, -1, false},
    {kSame, 0x01, 0, 1, 0, false},   {kSame, 0x02, 1, 1, 0, true},
    {kSame, 0x04, 1, 0, 0, false},   {kSame, 0x08, 1, -1, 0, true},
    {kSame, 0x10, 0, -1, 0, false},  {kSame, 0x20, -1, -1, 0, true},
    {kSame, 0x40, -1, 0, 0, false},  {kSame, 0x80, -1, 1, 0, true},
};

bool hasExit(const FloodNode &node, const Exit &e) {
    const uint8_t bits = e.byte == kUp ? node.dirUp : e.byte == kDown ? node.dirDown : node.dirSame;
    return (bits & e.bit) != 0;
}

bool isSlopeType(int type) {
    return type >= 1 && type <= 4;
}

int tileType(const Map *map, int x, int y, int z) {
    const cx_eng::Tile *tile = map != nullptr ? map->getTileAt(x, y, z) : nullptr;
    return tile != nullptr ? tile->type() : 0;
}

// Calls f(tile, neighbour, exit) for each exit the master grid allows that
// stays inside the grid.
template <typename F> void forEachExit(const Grid<FloodNode> &master, const FloodTile &t, F &&f) {
    const FloodNode &node = master.cells()[t.index];
    for (const Exit &e : kExits) {
        if (!hasExit(node, e)) {
            continue;
        }
        const int nx = t.x + e.dx;
        const int ny = t.y + e.dy;
        const int nz = t.z + e.dz;
        if (!master.contains(nx, ny, nz)) {
            continue;
        }
        f(FloodTile{nx, ny, nz, static_cast<uint32_t>(master.index(nx, ny, nz))}, e);
    }
}

FloodTile tileOf(const Grid<FloodNode> &grid, int x, int y, int z) {
    return FloodTile{x, y, z, static_cast<uint32_t>(grid.index(x, y, z))};
}

// The tiles of a side's last level are expanded; returns how many it added.
uint32_t expandSide(const Grid<FloodNode> &master, FloodNode *scratch,
                    std::vector<FloodTile> &tiles, const FloodLevelRange &last, uint8_t mark,
                    uint8_t other, bool &met) {
    const uint32_t level = scratch[tiles[last.first].index].lvl + 1;
    const size_t before = tiles.size();
    for (uint32_t i = last.first; i < last.first + last.count; ++i) {
        const FloodTile t = tiles[i];
        forEachExit(master, t, [&](const FloodTile &n, const Exit &) {
            FloodNode &sn = scratch[n.index];
            if ((master.cells()[n.index].flags & 0x0B) == FloodNode::kFlagWalkable &&
                (sn.flags & (kMarkBase | kMarkTarget)) == 0) {
                sn.flags |= mark;
                sn.lvl = level;
                tiles.push_back(n);
            } else if ((sn.flags & other) != 0) {
                sn.flags |= kMarkMeeting;
                scratch[t.index].flags |= kMarkMeeting;
                met = true;
            }
        });
    }
    return static_cast<uint32_t>(tiles.size() - before);
}

void unmark(FloodNode &node, uint8_t mark) {
    node.flags &= static_cast<uint8_t>(~mark);
    node.lvl = 0;
}

void pruneSide(const Grid<FloodNode> &master, uint32_t last, std::vector<FloodTile> &tiles,
               std::vector<FloodLevelRange> &levels, FloodNode *scratch, uint8_t mark) {
    if (last < 2 || last >= levels.size()) {
        return;
    }
    const FloodLevelRange &before = levels[last - 1];
    for (size_t i = static_cast<size_t>(before.first) + before.count - 1; i >= 1; --i) {
        const FloodTile &t = tiles[i];
        const uint32_t childLevel = scratch[t.index].lvl + 1;
        bool hasChild = false;
        forEachExit(master, t, [&](const FloodTile &n, const Exit &) {
            hasChild = hasChild || scratch[n.index].lvl == childLevel;
        });
        if (!hasChild) {
            unmark(scratch[t.index], mark);
        }
    }
}

// The two points a slope rule adds: P's offsets, then T's, for a key of 255
// and of 1.
struct SlopeRule {
    bool keyIsDx;
    int minus[4]; // P x, P y, T x, T y for key 255
    int plus[4];  // the same for key 1
};

constexpr SlopeRule kSlopeRules[5] = {
    {true, {255, 255, 0, 255}, {0, 255, 255, 255}},
    {true, {255, 0, 0, 0}, {0, 0, 255, 0}},
    {false, {255, 255, 255, 0}, {255, 0, 255, 255}},
    {false, {255, 255, 0, 255}, {0, 255, 255, 255}},
    {false, {0, 255, 0, 0}, {0, 0, 0, 255}},
};

// What to do for a step between flat ground and a slope: a rule number
// 1..5, 0 to append T, -1 to skip it.
constexpr int kAppend = 0;
constexpr int kSkip = -1;
// By the slope's type 1..4, for dz 0, 1 and 255.
constexpr int kLeaveSlope[4][3] = {
    {1, kAppend, 2}, {2, kAppend, 1}, {4, kAppend, 3}, {3, kAppend, 5}};
constexpr int kEnterSlope[4][3] = {
    {1, 2, kAppend}, {2, 1, kAppend}, {3, 3, kAppend}, {3, 5, kAppend}};

int slopeAction(const int (&table)[4][3], int slopeType, int dz) {
    const int column = dz == 0 ? 0 : dz == 1 ? 1 : dz == 255 ? 2 : -1;
    return column < 0 ? kSkip : table[slopeType - 1][column];
}

} // namespace

// Path-finding
bool Mission::isTileWalkable(int x, int y, int z) const {
    if (!flood_.contains(x, y, z)) {
        return false;
    }
    return isTileReachable(static_cast<int>(flood_.index(x, y, z)));
}

bool PedInstance::initMovementToDestination(Mission *mission, const TilePoint &destination) {
    path_.clear();
    if (health_ <= 0 || mission == nullptr || map_ == nullptr) {
        return false;
    }
    const Grid<FloodNode> &master = mission->floodGrid();
    Grid<FloodNode> &work = mission->floodWorkGrid();
    TilePoint dest = destination;
    map_->clip(&dest);
    dest.tz = mission->resolveNavigableTileZ(dest.tx, dest.ty, dest.tz);
    // A ped off the grid (thrown, or placed by a script) has no cell to
    // start from.
    if (!master.contains(pos_.tx, pos_.ty, pos_.tz) ||
        !master.contains(dest.tx, dest.ty, dest.tz) || work.size() != master.size()) {
        return false;
    }
    const int ownZ = mission->resolveNavigableTileZ(pos_.tx, pos_.ty, pos_.tz);
    if (ownZ != pos_.tz) {
        pos_.tz = ownZ;
        adjustPositionForSlope();
    }
    if (master.at(dest.tx, dest.ty, dest.tz).flags == FloodNode::kFlagNotWalkable ||
        master.at(pos_.tx, pos_.ty, pos_.tz).flags == FloodNode::kFlagNotWalkable) {
        return false;
    }
    if (dest.tx == pos_.tx && dest.ty == pos_.ty && dest.tz == pos_.tz) {
        path_.push_back(dest);
        speed_ = applySpeedModifier(baseSpeed_);
        return true;
    }

    static thread_local FloodSearch search;
    search.reset();
    FloodNode *scratch = work.cells().data();
    const bool met = floodMap(mission, dest, search);
    std::vector<TilePoint> tiles;
    if (met) {
        tiles.reserve(256);
        createPath(mission, scratch, tiles);
    }
    // Every marked cell sits in one of the tile lists.
    for (const std::vector<FloodTile> *list : {&search.baseTiles, &search.targetTiles}) {
        for (const FloodTile &t : *list) {
            scratch[t.index] = FloodNode{};
        }
    }
    if (!met) {
        return false;
    }
    if (!tiles.empty()) {
        buildFinalDestinationPath(mission, tiles, dest);
        smoothPath(mission);
    }
    speed_ = path_.empty() ? 0 : applySpeedModifier(baseSpeed_);
    return !path_.empty();
}

bool PedInstance::floodMap(Mission *mission, const TilePoint &destination, FloodSearch &search) {
    const Grid<FloodNode> &master = mission->floodGrid();
    FloodNode *scratch = mission->floodWorkGrid().cells().data();
    const FloodTile base = tileOf(master, pos_.tx, pos_.ty, pos_.tz);
    const FloodTile target = tileOf(master, destination.tx, destination.ty, destination.tz);
    scratch[base.index].flags |= kMarkBase;
    scratch[target.index].flags |= kMarkTarget | kMarkDestination;
    search.baseTiles.push_back(base);
    search.targetTiles.push_back(target);
    search.baseLevels.push_back({0, 1});
    search.targetLevels.push_back({0, 1});

    bool met = false;
    // Set when the expansion that met also added tiles: that side's newest
    // level is dropped.
    std::vector<FloodTile> *overshotTiles = nullptr;
    uint32_t overshotFirst = 0;
    uint8_t overshotMark = 0;
    bool failed = false;
    auto grow = [&](std::vector<FloodTile> &tiles, std::vector<FloodLevelRange> &levels,
                    uint8_t mark, uint8_t other) {
        const uint32_t first = static_cast<uint32_t>(tiles.size());
        const uint32_t added = expandSide(master, scratch, tiles, levels.back(), mark, other, met);
        if (added == 0) {
            failed = !met;
            return true;
        }
        if (met) {
            overshotTiles = &tiles;
            overshotFirst = first;
            overshotMark = mark;
            return true;
        }
        levels.push_back({first, added});
        return false;
    };
    while (true) {
        if (grow(search.baseTiles, search.baseLevels, kMarkBase, kMarkTarget) ||
            grow(search.targetTiles, search.targetLevels, kMarkTarget, kMarkBase)) {
            break;
        }
    }
    if (failed) {
        return false;
    }
    if (overshotTiles != nullptr) {
        for (size_t i = overshotFirst; i < overshotTiles->size(); ++i) {
            unmark(scratch[(*overshotTiles)[i].index], overshotMark);
        }
    }
    const auto trimLast = [&](std::vector<FloodTile> &tiles, std::vector<FloodLevelRange> &levels,
                              uint8_t mark) {
        if (levels.size() < 2) {
            return;
        }
        const FloodLevelRange &last = levels.back();
        for (uint32_t i = last.first; i < last.first + last.count; ++i) {
            FloodNode &n = scratch[tiles[i].index];
            if ((n.flags & kMarkMeeting) == 0) {
                unmark(n, mark);
            }
        }
    };
    trimLast(search.baseTiles, search.baseLevels, kMarkBase);
    trimLast(search.targetTiles, search.targetLevels, kMarkTarget);
    removeTilesWithNoChildsFromBase(mission, static_cast<uint32_t>(search.baseLevels.size() - 1),
                                    search.baseTiles, search.baseLevels, scratch);
    removeTilesWithNoChildsFromTarget(mission,
                                      static_cast<uint32_t>(search.targetLevels.size() - 1),
                                      search.targetTiles, search.targetLevels, scratch);
    return true;
}

void PedInstance::removeTilesWithNoChildsFromBase(Mission *mission, uint32_t lastLevel,
                                                  std::vector<FloodTile> &tiles,
                                                  std::vector<FloodLevelRange> &levels,
                                                  FloodNode *scratch) {
    pruneSide(mission->floodGrid(), lastLevel, tiles, levels, scratch, kMarkBase);
}

void PedInstance::removeTilesWithNoChildsFromTarget(Mission *mission, uint32_t lastLevel,
                                                    std::vector<FloodTile> &tiles,
                                                    std::vector<FloodLevelRange> &levels,
                                                    FloodNode *scratch) {
    pruneSide(mission->floodGrid(), lastLevel, tiles, levels, scratch, kMarkTarget);
}

void PedInstance::createPath(Mission *mission, FloodNode *scratch, std::vector<TilePoint> &tiles) {
    const Grid<FloodNode> &master = mission->floodGrid();
    FloodTile cur = tileOf(master, pos_.tx, pos_.ty, pos_.tz);
    uint8_t side = kMarkBase;
    bool mayCross = true;
    // Each step enters a marked cell; more steps than cells means the marks
    // loop.
    const size_t maxSteps = master.size();
    for (size_t step = 0; step < maxSteps; ++step) {
        const uint8_t other = side == kMarkBase ? kMarkTarget : kMarkBase;
        const uint32_t wanted =
            side == kMarkBase ? scratch[cur.index].lvl + 1 : scratch[cur.index].lvl - 1;
        int bestRank = INT_MAX;
        FloodTile best;
        bool sawDestination = false;
        forEachExit(master, cur, [&](const FloodTile &n, const Exit &e) {
            const FloodNode &sn = scratch[n.index];
            sawDestination = sawDestination || (sn.flags & kMarkDestination) != 0;
            int rank = 0;
            if ((sn.flags & side) != 0 && sn.lvl == wanted) {
                if (e.dz != 0) {
                    rank = 3;
                } else if (e.diagonal) {
                    rank = 2;
                } else {
                    rank = isSlopeType(tileType(map_, n.x, n.y, n.z)) ? 3 : 1;
                }
            } else if (mayCross && (sn.flags & other) != 0) {
                if (e.dz != 0) {
                    rank = 0;
                } else if (e.diagonal) {
                    rank = -1;
                } else {
                    rank = isSlopeType(tileType(map_, n.x, n.y, n.z)) ? -1 : -2;
                }
            } else {
                return;
            }
            if (rank < bestRank) {
                bestRank = rank;
                best = n;
            }
        });
        if (bestRank == INT_MAX) {
            tiles.clear();
            return;
        }
        tiles.emplace_back(best.x, best.y, best.z, 128, 128, 0);
        if (bestRank <= 0) {
            side = other;
            mayCross = false;
        }
        if (sawDestination) {
            // The walk may stop beside the destination after crossing onto
            // another cell of the target side: finish on the destination.
            if ((scratch[best.index].flags & kMarkDestination) == 0) {
                forEachExit(master, best, [&](const FloodTile &n, const Exit &) {
                    if ((scratch[n.index].flags & kMarkDestination) != 0 &&
                        (tiles.back().tx != n.x || tiles.back().ty != n.y ||
                         tiles.back().tz != n.z)) {
                        tiles.emplace_back(n.x, n.y, n.z, 128, 128, 0);
                    }
                });
            }
            return;
        }
        cur = best;
    }
    tiles.clear();
}

void PedInstance::buildFinalDestinationPath(Mission * /*mission*/, std::vector<TilePoint> &tiles,
                                            const TilePoint &destination) {
    TilePoint prev(pos_.tx, pos_.ty, pos_.tz, pos_.ox, pos_.oy, 0);
    bool lastAddedTwo = false;
    int lastDx = 0;
    int lastDy = 0;
    for (TilePoint &t : tiles) {
        const int dx = (prev.tx - t.tx) & 0xFF;
        const int dy = (prev.ty - t.ty) & 0xFF;
        const int dz = (prev.tz - t.tz) & 0xFF;
        lastDx = dx;
        lastDy = dy;
        const int prevType = tileType(map_, prev.tx, prev.ty, prev.tz);
        const int type = tileType(map_, t.tx, t.ty, t.tz);
        const bool prevSlope = isSlopeType(prevType);
        const bool slope = isSlopeType(type);
        int action = kAppend;
        if (prevSlope && !slope) {
            action = slopeAction(kLeaveSlope, prevType, dz);
        } else if (!prevSlope && slope) {
            action = slopeAction(kEnterSlope, type, dz);
        }
        lastAddedTwo = false;
        if (action > 0) {
            const SlopeRule &rule = kSlopeRules[action - 1];
            const int key = rule.keyIsDx ? dx : dy;
            if (key == 0) {
                action = kAppend;
            } else if (key != 1 && key != 255) {
                action = kSkip;
            } else {
                const int *o = key == 255 ? rule.minus : rule.plus;
                TilePoint p = prev;
                p.ox = o[0];
                p.oy = o[1];
                path_.push_back(p);
                t.ox = o[2];
                t.oy = o[3];
                path_.push_back(t);
                lastAddedTwo = true;
            }
        }
        if (action == kAppend) {
            path_.push_back(t);
        }
        prev = t;
    }
    if (lastAddedTwo) {
        path_.push_back(destination);
        return;
    }
    int cornerX = -1;
    int cornerY = -1;
    if (lastDx == 255 && lastDy == 255) {
        cornerX = 0, cornerY = 0;
    } else if (lastDx == 1 && lastDy == 255) {
        cornerX = 255, cornerY = 0;
    } else if (lastDx == 1 && lastDy == 1) {
        cornerX = 255, cornerY = 255;
    } else if (lastDx == 255 && lastDy == 1) {
        cornerX = 0, cornerY = 255;
    }
    if (cornerX >= 0) {
        if (!path_.empty()) {
            path_.back().ox = cornerX;
            path_.back().oy = cornerY;
        }
        TilePoint last = tiles.back();
        last.ox = destination.ox;
        last.oy = destination.oy;
        path_.push_back(last);
    } else if (!path_.empty()) {
        path_.back().ox = destination.ox;
        path_.back().oy = destination.oy;
    }
}

void PedInstance::smoothPath(Mission *mission) {
    if (path_.size() <= 1) {
        return;
    }
    std::vector<TilePoint> q;
    q.reserve(path_.size() + 1);
    q.push_back(pos_);
    q.insert(q.end(), path_.begin(), path_.end());
    const size_t n = q.size() - 1;
    std::list<TilePoint> result;
    size_t d = 0;
    while (d < n) {
        size_t next = d + 1;
        for (size_t i = n; i >= d + 2; --i) {
            if (isStraightLineWalkable(mission, q[d], q[i])) {
                next = i;
                break;
            }
        }
        result.push_back(q[next]);
        d = next;
    }
    path_ = std::move(result);
}

bool PedInstance::isStraightLineWalkable(Mission *mission, const TilePoint &from,
                                         const TilePoint &to) const {
    if (map_ == nullptr || mission == nullptr || from.tz != to.tz) {
        return false;
    }
    for (const TilePoint *p : {&from, &to}) {
        const cx_eng::Tile *tile = map_->getTileAt(*p);
        if (tile == nullptr || isSlopeType(tile->type())) {
            return false;
        }
    }
    const WorldPoint a(from);
    const WorldPoint b(to);
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    const double dist = std::sqrt(dx * dx + dy * dy);
    if (dist <= 16.0) {
        return true;
    }
    const int count = std::max(1, static_cast<int>(std::ceil(dist / 32.0)));
    const int z = from.tz;
    for (int i = 0; i <= count; ++i) {
        const int sx = static_cast<int>(a.x + dx * i / count);
        const int sy = static_cast<int>(a.y + dy * i / count);
        if (sx < 0 || sy < 0) {
            return false;
        }
        const int cx = sx / WorldPoint::kTileUnits;
        const int cy = sy / WorldPoint::kTileUnits;
        if (!mission->isTileWalkable(cx, cy, z)) {
            return false;
        }
        const SurfaceType s = mission->surfaceAt(cx, cy, z);
        if (s >= 1 && s <= 4) {
            return false;
        }
    }
    const int wz = z * WorldPoint::kLevelUnits + 32;
    WorldPoint end(b.x, b.y, wz);
    const uint8_t r =
        mission->checkBlockedByTile(WorldPoint(a.x, a.y, wz), &end, false, dist, nullptr);
    return (r & (Mission::kBMaskBlockerBlockedByTile | Mission::kBMaskBlockerTargetOutOfMap)) == 0;
}

void PedInstance::showPath(int scrollX, int scrollY, cx_eng::CXColor colour) {
    cx_eng::System *system = cx_eng::System::singleton();
    if (path_.empty() || map_ == nullptr || system == nullptr) {
        return;
    }
    const int maxX = map_->maxX();
    const int maxZ = map_->maxZ();
    auto screen = [&](const TilePoint &p) {
        return cx_eng::Point2D{(p.tx - p.ty + maxX) * 32 + (p.ox - p.oy) * 32 / 256 - scrollX + 32,
                               (p.tx + p.ty + maxZ - p.tz + 2) * 16 + (p.ox + p.oy) * 16 / 256 -
                                   p.oz * 16 / 128 - scrollY};
    };
    cx_eng::Point2D from = screen(pos_);
    for (const TilePoint &p : path_) {
        const cx_eng::Point2D to = screen(p);
        system->drawLine(from, to, colour);
        system->drawLine({from.x + 1, from.y}, {to.x + 1, to.y}, colour);
        system->drawLine({from.x - 1, from.y}, {to.x - 1, to.y}, colour);
        system->drawLine({from.x, from.y + 1}, {to.x, to.y + 1}, colour);
        system->drawLine({from.x, from.y - 1}, {to.x, to.y - 1}, colour);
        system->drawFillRect({to.x - 2, to.y - 2}, 5, 5, colour);
        from = to;
    }
}

} // namespace cx_knl
