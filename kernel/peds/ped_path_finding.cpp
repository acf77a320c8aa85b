#include <algorithm>
#include <climits>
#include <cstdint>
#include <list>
#include <optional>

#include "engine/system.h"
#include "engine/tile_manager.h"
#include "kernel/missions/mission.h"
#include "kernel/peds/path_legs.h"
#include "kernel/peds/path_search.h"
#include "kernel/peds/ped_instance.h"
#include "kernel/peds/reach_bounds.h"
#include "kernel/peds/walk_cone.h"
#include "kernel/world/map.h"
#include "kernel/world/navigation_index.h"

namespace cx_knl {

namespace path_search {

bool isSlopeType(int type) {
    return type >= 1 && type <= 4;
}

// A cell's tile type, kNoTile where the map has no tile.
constexpr int kNoTile = -1;
int tileType(const Map *map, int x, int y, int z) {
    const cx_eng::Tile *tile = map != nullptr ? map->getTileAt(x, y, z) : nullptr;
    return tile != nullptr ? tile->type() : kNoTile;
}

// A straight leg never starts or ends on a slope or off the map: bit 1 of a
// point's straightening flags.
uint8_t flatFlag(int type) {
    return type != kNoTile && !isSlopeType(type) ? 1 : 0;
}

FloodTile tileOf(const Grid<FloodNode> &grid, int x, int y, int z) {
    return FloodTile{x, y, z, static_cast<uint32_t>(grid.index(x, y, z))};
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

} // namespace path_search

// Path-finding
bool Mission::isTileWalkable(int x, int y, int z) const {
    if (!flood_.contains(x, y, z)) {
        return false;
    }
    return isTileReachable(static_cast<int>(flood_.index(x, y, z)));
}

bool PedInstance::initMovementToDestination(Mission *mission, const TilePoint &destination) {
    TilePoint dest;
    switch (beginPathTo(mission, destination, FloodSearch::kNoOwner, &dest)) {
    case kPathNone:
        return false;
    case kPathSet:
        return true;
    case kPathSearching:
        break;
    }
    bool found = false;
    mission->floodSearch().run(mission->floodWorkGrid().cells().data(), SIZE_MAX, &found);
    // Nothing moves between the search and the path: built from where the
    // search began, it never needs searching again.
    return finishPath(mission, dest, found,
                      oneLegFirst(mission, dest, FloodSearch::kNoOwner) ? OneLeg::kSkip
                                                                        : OneLeg::kTry,
                      nullptr) == kPathBuilt;
}

bool PedInstance::oneLegFirst(Mission *mission, const TilePoint &dest, uint32_t owner) {
    // Orders keep their search's pace over ticks.
    return owner == FloodSearch::kNoOwner && dest.oz == 0 &&
           mission->navigationIndex().legsFollowSteps();
}

TilePoint PedInstance::oneLegEnd(const TilePoint &dest) {
    // The last point takes the destination's offsets on the level, and its
    // height offset only after some slopes: with none, every path ends alike.
    return TilePoint(dest.tx, dest.ty, dest.tz, dest.ox, dest.oy, 0);
}

void PedInstance::setOneLegPath(Mission *mission, const TilePoint &last) {
    std::list<TilePoint> &spare = mission->floodSearch().spareNodes();
    if (spare.empty()) {
        path_.push_back(last);
    } else {
        spare.front() = last;
        path_.splice(path_.end(), spare, spare.begin());
    }
    speed_ = applySpeedModifier(baseSpeed_);
}

PedInstance::PathStart PedInstance::beginPathTo(Mission *mission, const TilePoint &destination,
                                                uint32_t owner, TilePoint *resolved) {
    if (mission != nullptr) {
        mission->floodSearch().takeBackPath(path_);
    }
    path_.clear();
    if (health_ <= 0 || mission == nullptr || map_ == nullptr) {
        return kPathNone;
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
        return kPathNone;
    }
    const int ownZ = mission->resolveNavigableTileZ(pos_.tx, pos_.ty, pos_.tz);
    if (ownZ != pos_.tz) {
        pos_.tz = ownZ;
        adjustPositionForSlope();
    }
    if (master.at(dest.tx, dest.ty, dest.tz).flags == FloodNode::kFlagNotWalkable ||
        master.at(pos_.tx, pos_.ty, pos_.tz).flags == FloodNode::kFlagNotWalkable) {
        return kPathNone;
    }
    if (dest.tx == pos_.tx && dest.ty == pos_.ty && dest.tz == pos_.tz) {
        path_.push_back(dest);
        speed_ = applySpeedModifier(baseSpeed_);
        return kPathSet;
    }
    const PathStart start = beginFlood(mission, dest, owner, OneLeg::kTry);
    if (start == kPathSearching) {
        *resolved = dest;
    }
    return start;
}

PedInstance::PathBuild PedInstance::finishPathTo(Mission *mission, const TilePoint &resolved,
                                                 bool found, const TilePoint &searchedFrom) {
    return finishPath(mission, resolved, found, OneLeg::kTry, &searchedFrom);
}

PedInstance::PathBuild PedInstance::finishPath(Mission *mission, const TilePoint &resolved,
                                               bool found, OneLeg oneLeg,
                                               const TilePoint *searchedFrom) {
    const TilePoint &dest = resolved;
    FloodSearch &search = mission->floodSearch();
    FloodNode *scratch = mission->floodWorkGrid().cells().data();
    // Straightening keeps the farthest point the ped can walk to in one
    // straight leg. When that is the last point, the path is that point
    // alone, and the steps in between need never be read back.
    if (found && oneLeg == OneLeg::kTry && dest.oz == 0 &&
        isStraightLineWalkable(mission, pos_, oneLegEnd(dest))) {
        search.wipe(scratch);
        setOneLegPath(mission, oneLegEnd(dest));
        return kPathBuilt;
    }
    if (!found) {
        search.wipe(scratch);
        return kPathNotFound;
    }
    const Grid<FloodNode> &graph = mission->floodGrid();
    // Built right after its search, the walk starts where the ped stands.
    // A ped moved while its search waited (pushed, or stepping aside from a
    // car) may stand off the cells the search reached: the walk is then
    // read from where the search began, and the ped joins it by one leg.
    bool reached = true;
    TilePoint from = pos_;
    if (searchedFrom != nullptr) {
        TilePoint here = pos_;
        here.tz = mission->resolveNavigableTileZ(here.tx, here.ty, here.tz);
        reached =
            graph.contains(here.tx, here.ty, here.tz) &&
            (scratch[graph.index(here.tx, here.ty, here.tz)].flags & FloodSearch::kLabelled) != 0;
        if (reached && here.tx == dest.tx && here.ty == dest.ty && here.tz == dest.tz) {
            // It was moved into the destination's own cell.
            search.wipe(scratch);
            setOneLegPath(mission, dest);
            return kPathBuilt;
        }
        from = reached ? here : *searchedFrom;
    }
    std::vector<TilePoint> &tiles = search.stepList();
    tiles.clear();
    createPathFrom(mission, scratch, from, tiles);
    search.addWork(tiles.size());
    search.wipe(scratch);
    // A search that waited read each cell as it stood then: a gate may have
    // shut on the way since. The destination itself need not be walkable.
    const auto nodes = graph.cells();
    if (searchedFrom != nullptr && tiles.size() > 1 &&
        std::any_of(tiles.begin(), tiles.end() - 1, [&](const TilePoint &t) {
            return !path_search::isWalkable(nodes[graph.index(t.tx, t.ty, t.tz)]);
        })) {
        return kPathSearchAgain;
    }
    if (!tiles.empty()) {
        // The points go into the path only once straightened.
        std::vector<TilePoint> &q = search.pointList();
        std::vector<uint8_t> &flat = search.markList();
        q.clear();
        q.push_back(from);
        flat.assign(1,
                    path_search::flatFlag(path_search::tileType(map_, from.tx, from.ty, from.tz)));
        buildPathPoints(tiles, dest, from, q, &flat);
        search.notePathLength(q.size());
        chooseStraightLegs(mission, q, flat, true);
        if (!reached) {
            // Straight to the first point kept, else back to where the search
            // began first.
            size_t first = 1;
            while (first + 1 < q.size() && (flat[first] & 2) == 0) {
                ++first;
            }
            if (!isStraightLineWalkable(mission, pos_, q[first])) {
                if (!isStraightLineWalkable(mission, pos_, from)) {
                    return kPathSearchAgain;
                }
                path_.push_back(from);
            }
        }
        appendToPath(mission, q, 1, &flat);
    }
    speed_ = path_.empty() ? 0 : applySpeedModifier(baseSpeed_);
    return path_.empty() ? kPathNotFound : kPathBuilt;
}

bool PedInstance::floodMap(Mission *mission, const TilePoint &destination) {
    if (beginFlood(mission, destination, FloodSearch::kNoOwner, OneLeg::kSkip) != kPathSearching) {
        return false;
    }
    bool found = false;
    mission->floodSearch().run(mission->floodWorkGrid().cells().data(), SIZE_MAX, &found);
    return found;
}

PedInstance::PathStart PedInstance::beginFlood(Mission *mission, const TilePoint &destination,
                                               uint32_t owner, OneLeg oneLeg) {
    const Grid<FloodNode> &graph = mission->floodGrid();
    Grid<FloodNode> &work = mission->floodWorkGrid();
    if (!graph.contains(pos_.tx, pos_.ty, pos_.tz) ||
        !graph.contains(destination.tx, destination.ty, destination.tz) ||
        work.size() != graph.size()) {
        return kPathNone;
    }
    // A search of the orders keeps to its budget: it takes loose labels as
    // they are.
    const NavigationIndex &index = owner == FloodSearch::kNoOwner ? mission->navigationIndex()
                                                                  : mission->navigationIndexAsIs();
    const FloodTile start = path_search::tileOf(graph, pos_.tx, pos_.ty, pos_.tz);
    const FloodTile goal =
        path_search::tileOf(graph, destination.tx, destination.ty, destination.tz);
    FloodSearch &search = mission->floodSearch();
    search.wipe(work.cells().data());
    if (!path_search::mayReach(graph, index, start, goal)) {
        return kPathNone;
    }
    // Where legs over walkable flat cells follow steps, a walkable leg to the
    // destination proves it reachable: the path the search would end in is
    // that leg alone.
    if (oneLeg == OneLeg::kTry && oneLegFirst(mission, destination, owner) &&
        isStraightLineWalkable(mission, pos_, oneLegEnd(destination))) {
        setOneLegPath(mission, oneLegEnd(destination));
        return kPathSet;
    }
    const NavView view{graph.cells().data(),
                       index.entries(),
                       graph.width(),
                       graph.height(),
                       graph.depth(),
                       index.regionWithoutLoops(start.index) &&
                           index.regionWithoutLoops(goal.index) &&
                           index.region(start.index) == index.region(goal.index)};
    search.begin(view, work.cells().data(), start, goal, owner);
    return kPathSearching;
}

void PedInstance::createPath(Mission *mission, FloodNode *scratch, std::vector<TilePoint> &tiles) {
    createPathFrom(mission, scratch, pos_, tiles);
}

void PedInstance::createPathFrom(Mission *mission, FloodNode *scratch, const TilePoint &from,
                                 std::vector<TilePoint> &tiles) const {
    const Grid<FloodNode> &graph = mission->floodGrid();
    if (!graph.contains(from.tx, from.ty, from.tz)) {
        tiles.clear();
        return;
    }
    FloodTile cur = path_search::tileOf(graph, from.tx, from.ty, from.tz);
    if ((scratch[cur.index].flags & FloodSearch::kLabelled) == 0) {
        tiles.clear();
        return;
    }
    const ptrdiff_t plane = static_cast<ptrdiff_t>(graph.width()) * graph.height();
    ptrdiff_t offset[kNavSteps];
    for (int k = 0; k < kNavSteps; ++k) {
        const NavStep &s = kNavStepTable[k];
        offset[k] = s.dx + s.dy * static_cast<ptrdiff_t>(graph.width()) + s.dz * plane;
    }
    const FloodNode *nodes = graph.cells().data();
    // Every step goes one level nearer the goal, whose level is 0. Among the
    // steps that do, the first straight one on flat ground wins at once;
    // otherwise the first diagonal, then the first slope or level change.
    uint32_t lvl = scratch[cur.index].lvl;
    uint32_t prev = UINT32_MAX;
    int lastStep = -1;
    while (lvl != 0) {
        // Where the search noted the way on and it goes on by the last step,
        // the walk knows its next cell before it reads the note.
        if (lastStep >= 0 && FloodSearch::nextStep(scratch[cur.index]) == lastStep) {
            const NavStep &s = kNavStepTable[lastStep];
            const ptrdiff_t ahead = offset[lastStep];
            do {
                prev = cur.index;
                cur = FloodTile{cur.x + s.dx, cur.y + s.dy, cur.z + s.dz,
                                static_cast<uint32_t>(static_cast<ptrdiff_t>(cur.index) + ahead)};
                tiles.emplace_back(cur.x, cur.y, cur.z, 128, 128, 0);
                --lvl;
            } while (lvl != 0 && FloodSearch::nextStep(scratch[cur.index]) == lastStep);
            continue;
        }
        const uint32_t wanted = lvl - 1;
        const FloodNode &node = nodes[cur.index];
        uint32_t exits = navExitMask(node.dirUp, node.dirDown, node.dirSame);
        int bestStep = FloodSearch::nextStep(scratch[cur.index]);
        // A cell with two exits, one back where the walk came from, has one
        // way on: the neighbour that labelled it is always one to choose.
        const uint32_t rest = exits & (exits - 1);
        if (bestStep < 0 && rest != 0 && (rest & (rest - 1)) == 0) {
            const int low = __builtin_ctz(exits);
            const int high = __builtin_ctz(rest);
            const int k =
                static_cast<ptrdiff_t>(cur.index) + offset[low] == static_cast<ptrdiff_t>(prev)
                    ? high
                : static_cast<ptrdiff_t>(cur.index) + offset[high] == static_cast<ptrdiff_t>(prev)
                    ? low
                    : -1;
            if (k >= 0 && graph.contains(cur.x + kNavStepTable[k].dx, cur.y + kNavStepTable[k].dy,
                                         cur.z + kNavStepTable[k].dz)) {
                bestStep = k;
            }
        }
        int bestRank = bestStep >= 0 ? 0 : INT_MAX;
        while (exits != 0 && bestRank > 1) {
            const int k = __builtin_ctz(exits);
            exits &= exits - 1;
            const NavStep &s = kNavStepTable[k];
            const int nx = cur.x + s.dx;
            const int ny = cur.y + s.dy;
            const int nz = cur.z + s.dz;
            if (!graph.contains(nx, ny, nz)) {
                continue;
            }
            const FloodNode &sn = scratch[static_cast<ptrdiff_t>(cur.index) + offset[k]];
            if ((sn.flags & FloodSearch::kLabelled) == 0 || sn.lvl != wanted) {
                continue;
            }
            int rank = 3;
            if (s.dz == 0) {
                if (s.diagonal) {
                    rank = 2;
                } else if (bestRank > 1 &&
                           !path_search::isSlopeType(path_search::tileType(map_, nx, ny, nz))) {
                    rank = 1;
                }
            }
            if (rank < bestRank) {
                bestRank = rank;
                bestStep = k;
            }
        }
        if (bestStep < 0) {
            tiles.clear();
            return;
        }
        const NavStep &s = kNavStepTable[bestStep];
        prev = cur.index;
        cur =
            FloodTile{cur.x + s.dx, cur.y + s.dy, cur.z + s.dz,
                      static_cast<uint32_t>(static_cast<ptrdiff_t>(cur.index) + offset[bestStep])};
        tiles.emplace_back(cur.x, cur.y, cur.z, 128, 128, 0);
        lvl = wanted;
        lastStep = bestStep;
    }
}

void PedInstance::buildFinalDestinationPath(Mission *mission, std::vector<TilePoint> &tiles,
                                            const TilePoint &destination) {
    std::vector<TilePoint> own;
    std::vector<TilePoint> &points = mission != nullptr ? mission->floodSearch().pointList() : own;
    points.clear();
    buildPathPoints(tiles, destination, pos_, points, nullptr);
    if (mission != nullptr) {
        mission->floodSearch().notePathLength(path_.size() + points.size());
    }
    appendToPath(mission, points, 0, nullptr);
}

void PedInstance::appendToPath(Mission *mission, const std::vector<TilePoint> &points, size_t first,
                               const std::vector<uint8_t> *keep) {
    std::list<TilePoint> *spare =
        mission != nullptr ? &mission->floodSearch().spareNodes() : nullptr;
    for (size_t i = first; i < points.size(); ++i) {
        if (keep != nullptr && ((*keep)[i] & 2) == 0) {
            continue;
        }
        if (spare != nullptr && !spare->empty()) {
            spare->front() = points[i];
            path_.splice(path_.end(), *spare, spare->begin());
        } else {
            path_.push_back(points[i]);
        }
    }
}

void PedInstance::buildPathPoints(std::vector<TilePoint> &tiles, const TilePoint &destination,
                                  const TilePoint &from, std::vector<TilePoint> &points,
                                  std::vector<uint8_t> *flat) const {
    const size_t base = points.size();
    const auto append = [&](const TilePoint &p, int type) {
        points.push_back(p);
        if (flat != nullptr) {
            flat->push_back(path_search::flatFlag(type));
        }
    };
    // A tile adds at most two points. The lists are kept from path to path:
    // they grow as push_back would, by doubling.
    const auto makeRoom = [&](auto &list) {
        const size_t wanted = list.size() + 2 * tiles.size() + 1;
        if (list.capacity() < wanted) {
            list.reserve(std::max(wanted, 2 * list.capacity()));
        }
    };
    makeRoom(points);
    if (flat != nullptr) {
        makeRoom(*flat);
    }
    bool lastAddedTwo = false;
    int prevType = path_search::tileType(map_, from.tx, from.ty, from.tz);
    for (size_t k = 0; k < tiles.size(); ++k) {
        TilePoint &t = tiles[k];
        const int type = path_search::tileType(map_, t.tx, t.ty, t.tz);
        const bool prevSlope = path_search::isSlopeType(prevType);
        const bool slope = path_search::isSlopeType(type);
        int action = path_search::kAppend;
        lastAddedTwo = false;
        // Only a step between flat ground and a slope reads the step.
        if (prevSlope != slope) {
            // Of the previous point only the tile and height offset count.
            const TilePoint &prev = k > 0 ? tiles[k - 1] : from;
            const int prevOz = k > 0 ? prev.oz : 0;
            const int dx = (prev.tx - t.tx) & 0xFF;
            const int dy = (prev.ty - t.ty) & 0xFF;
            const int dz = (prev.tz - t.tz) & 0xFF;
            action = prevSlope ? path_search::slopeAction(path_search::kLeaveSlope, prevType, dz)
                               : path_search::slopeAction(path_search::kEnterSlope, type, dz);
            if (action > 0) {
                const path_search::SlopeRule &rule = path_search::kSlopeRules[action - 1];
                const int key = rule.keyIsDx ? dx : dy;
                if (key == 0) {
                    action = path_search::kAppend;
                } else if (key != 1 && key != 255) {
                    action = path_search::kSkip;
                } else {
                    const int *o = key == 255 ? rule.minus : rule.plus;
                    append(TilePoint(prev.tx, prev.ty, prev.tz, o[0], o[1], prevOz), prevType);
                    t.ox = o[2];
                    t.oy = o[3];
                    append(t, type);
                    lastAddedTwo = true;
                }
            }
        }
        if (action == path_search::kAppend) {
            append(t, type);
        }
        prevType = type;
    }
    if (lastAddedTwo) {
        append(destination,
               path_search::tileType(map_, destination.tx, destination.ty, destination.tz));
        return;
    }
    // The last step's direction.
    int lastDx = 0;
    int lastDy = 0;
    if (!tiles.empty()) {
        const TilePoint &prev = tiles.size() > 1 ? tiles[tiles.size() - 2] : from;
        lastDx = (prev.tx - tiles.back().tx) & 0xFF;
        lastDy = (prev.ty - tiles.back().ty) & 0xFF;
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
        if (points.size() > base) {
            points.back().ox = cornerX;
            points.back().oy = cornerY;
        }
        TilePoint last = tiles.back();
        last.ox = destination.ox;
        last.oy = destination.oy;
        // The last tile's type is the one read last.
        append(last, prevType);
    } else if (points.size() > base) {
        points.back().ox = destination.ox;
        points.back().oy = destination.oy;
    }
}

void PedInstance::smoothPath(Mission *mission) {
    if (path_.size() <= 1) {
        return;
    }
    std::vector<TilePoint> ownPoints;
    std::vector<uint8_t> ownFlat;
    std::vector<TilePoint> &q = mission != nullptr ? mission->floodSearch().pointList() : ownPoints;
    std::vector<uint8_t> &flat = mission != nullptr ? mission->floodSearch().markList() : ownFlat;
    q.clear();
    q.push_back(pos_);
    q.insert(q.end(), path_.begin(), path_.end());
    flat.clear();
    for (const TilePoint &p : q) {
        flat.push_back(path_search::flatFlag(path_search::tileType(map_, p.tx, p.ty, p.tz)));
    }
    chooseStraightLegs(mission, q, flat, false);
    std::list<TilePoint> dropped;
    std::list<TilePoint> &spare =
        mission != nullptr ? mission->floodSearch().spareNodes() : dropped;
    size_t i = 1;
    for (auto it = path_.begin(); it != path_.end(); ++i) {
        const auto here = it++;
        if ((flat[i] & 2) == 0) {
            spare.splice(spare.end(), path_, here);
        }
    }
}

void PedInstance::chooseStraightLegs(Mission *mission, const std::vector<TilePoint> &q,
                                     std::vector<uint8_t> &flat, bool shortestWalk) {
    const size_t n = q.size() - 1;
    // Along a shortest walk the points out of reach of a straight leg need
    // no look.
    const bool bounded =
        shortestWalk && mission != nullptr && mission->navigationIndexAsIs().legsFollowSteps();
    // In a region without loops a shortest walk is the one walk between
    // any two of its tiles, which bounds each leg more tightly (see
    // WalkCone). A search enters no cell off walkable ground but the goal,
    // which is never passed; the first point after the start is on the
    // walk's region unless it is the start's own tile. A leg's cells join
    // its ends by steps but where it leaves a point on a cell's corner
    // diagonally: paths with such a point keep to the reach bounds.
    bool throughTree = false;
    if (bounded && n >= 2) {
        const Grid<FloodNode> &graph = mission->floodGrid();
        const TilePoint &p = q[1];
        if (graph.contains(p.tx, p.ty, p.tz)) {
            const size_t cell = graph.index(p.tx, p.ty, p.tz);
            throughTree = path_search::isWalkable(graph.cells()[cell]) &&
                          mission->navigationIndexAsIs().regionWithoutLoops(cell) &&
                          std::none_of(q.begin(), q.end(), [](const TilePoint &point) {
                              return (point.ox & 0xFF) == 0 && (point.oy & 0xFF) == 0;
                          });
        }
    }
    // The reach bounds' store, which only grows, serves either way.
    std::optional<path_search::ReachBounds> reach;
    int32_t *ends = nullptr;
    if (throughTree) {
        std::vector<int32_t> &store = mission->floodSearch().boundList();
        if (store.size() < q.size()) {
            store.resize(q.size());
        }
        ends = store.data();
    } else if (bounded) {
        reach.emplace(q, mission->floodSearch().boundList());
    }
    std::optional<path_search::FlatLegs> legs;
    if (mission != nullptr) {
        legs.emplace(*mission);
    }
    size_t looked = 0;
    // The points kept are flagged in flat's bit 1; the rest leave the path.
    size_t d = 0;
    while (d < n) {
        size_t next = d + 1;
        if (mission != nullptr && (flat[d] & 1) != 0 && n >= d + 2) {
            legs->startAt(q[d]);
            const auto reaches = [&](size_t i) {
                ++looked;
                return (flat[i] & 1) != 0 && q[i].tz == q[d].tz && legs->walkableTo(q[i]);
            };
            if (throughTree) {
                next = std::max(next,
                                path_search::farthestThroughTree(q, flat, d, *legs, ends, looked));
            } else if (bounded) {
                size_t i = reach->lastWithin(d, n);
                while (i != 0) {
                    if (reaches(i)) {
                        next = i;
                        break;
                    }
                    // Mostly the point before is within reach too.
                    i = i > d + 2 && reach->reachesPoint(d, i - 1) ? i - 1
                                                                   : reach->lastWithin(d, i - 1);
                }
            } else {
                for (size_t i = n; i >= d + 2; --i) {
                    if (reaches(i)) {
                        next = i;
                        break;
                    }
                }
            }
        }
        flat[next] |= 2;
        d = next;
    }
    if (mission != nullptr) {
        mission->floodSearch().addWork(looked + q.size() + legs->cells());
    }
}

bool PedInstance::isStraightLineWalkable(Mission *mission, const TilePoint &from,
                                         const TilePoint &to) const {
    if (map_ == nullptr || mission == nullptr || from.tz != to.tz) {
        return false;
    }
    for (const TilePoint *p : {&from, &to}) {
        const cx_eng::Tile *tile = map_->getTileAt(*p);
        if (tile == nullptr || path_search::isSlopeType(tile->type())) {
            return false;
        }
    }
    return path_search::isFlatLegWalkable(*mission, from, to);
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
