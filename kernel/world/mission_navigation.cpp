/*
 * Builds the mission's walk graph over every map cell. buildNavigationGraph clears the old graph,
 * sizes the surface and flood grids to the map, and copies each tile's surface type, with gate
 * tiles opened up. It then flood-fills from the tile of each living ped: floodFillFromSeed pops
 * cells off a stack and hands floors to classifyTile, which sets the node's flags, records links
 * to neighbours in the dirSame, dirUp and dirDown bit masks, and pushes those neighbours. A node
 * whose flags are 0 has not been reached. Afterwards statics are indexed, gates register blockers
 * and the navigation index is refreshed.
 */
#include <algorithm>
#include <array>
#include <vector>

#include "kernel/missions/mission.h"
#include "kernel/peds/ped_instance.h"
#include "kernel/world/door.h"
#include "kernel/world/map.h"

namespace cx_knl {

namespace {

// Off-grid reads through surfaceAt yield kOutside, which passes no empty, flat or slope test, so
// map edges and the space above the top level act as solid.
constexpr SurfaceType kEmpty = 0;
constexpr SurfaceType kOutside = 20;

bool isFlat(SurfaceType s) {
    return s == 5 || s == 6 || s == 17 || s == 18;
}
bool navIsSlope(SurfaceType s) {
    return s >= 1 && s <= 4;
}

enum Dir { kW, kE, kN, kS };

struct DirInfo {
    int dx;
    int dy;
    uint8_t bit;
    SurfaceType rising;  // slope that climbs away in this direction
    SurfaceType falling; // slope that descends away in this direction
    SurfaceType stepUp;  // step tile whose low side faces us
};

// Indexed by Dir. Worked row: moving west, a type 4 slope rises away (risingDir(4) is kW), type 3
// falls away, and a type 18 tile can be climbed as a step.
constexpr std::array<DirInfo, 4> kNavDirs = {{
    {-1, 0, FloodNode::kBMaskDirWest, 4, 3, 18},
    {1, 0, FloodNode::kBMaskDirEast, 3, 4, 17},
    {0, -1, FloodNode::kBMaskDirNorth, 1, 2, 17},
    {0, 1, FloodNode::kBMaskDirSouth, 2, 1, 18},
}};

Dir opposite(Dir d) {
    switch (d) {
    case kW:
        return kE;
    case kE:
        return kW;
    case kN:
        return kS;
    default:
        return kN;
    }
}

// The direction in which a slope rises.
Dir risingDir(SurfaceType t) {
    switch (t) {
    case 1:
        return kN;
    case 2:
        return kS;
    case 3:
        return kE;
    default:
        return kW;
    }
}

// A diagonal between the orthogonal moves a and b; it is linked only when both are plain flat
// moves.
struct Diagonal {
    Dir a;
    Dir b;
    uint8_t bit;
};

// Tried in this order.
constexpr std::array<Diagonal, 4> kDiagonals = {{
    {kN, kW, FloodNode::kBMaskDirNorthWest},
    {kS, kW, FloodNode::kBMaskDirSouthWest},
    {kN, kE, FloodNode::kBMaskDirNorthEast},
    {kS, kE, FloodNode::kBMaskDirSouthEast},
}};

} // namespace

void Mission::clrNavigationGraph() {
    // Empty grids and zeroed dimensions make every cell lookup miss until the next build.
    surfaces_ = Grid<SurfaceType>();
    flood_ = Grid<FloodNode>();
    floodWork_ = Grid<FloodNode>();
    navIndex_.clear();
    floodSearch_ = FloodSearch();
    pathOrders_.clear();
    navW_ = navH_ = navL_ = 0;
    // The gates forget the cells of the freed grid.
    for (const std::unique_ptr<Static> &s : statics_) {
        if (s != nullptr && s->staticType() == Static::kStaticTypeLargeDoor) {
            static_cast<LargeDoor *>(s.get())->initNavigationBlocker(nullptr);
        }
    }
    resetSpatialGrids();
}

bool Mission::buildNavigationGraph() {
    // Always starts from a cleared graph, so old flood flags never mix with new ones.
    clrNavigationGraph();
    if (map_ == nullptr) {
        return true;
    }
    navW_ = map_->maxX();
    navH_ = map_->maxY();
    navL_ = map_->maxZ();
    surfaces_ = Grid<SurfaceType>(navW_, navH_, navL_);
    flood_ = Grid<FloodNode>(navW_, navH_, navL_);
    floodWork_ = Grid<FloodNode>(navW_, navH_, navL_);
    if (surfaces_.empty()) {
        navW_ = navH_ = navL_ = 0;
        return true;
    }
    buildSurfaces();

    // Only peds seed the fill, so an area no living ped reaches keeps flags 0 and counts as not
    // walkable.
    for (PedInstance *ped : peds_) {
        if (ped == nullptr || ped->health() < 1) {
            continue;
        }
        // A ped outside the level range is moved to the top level but seeds nothing in this build.
        if (ped->tileZ() < 0 || ped->tileZ() >= navL_) {
            ped->setTileZ(navL_ - 1);
            continue;
        }
        if (ped->tileX() < 0 || ped->tileX() >= navW_ || ped->tileY() < 0 ||
            ped->tileY() >= navH_) {
            continue;
        }
        TilePoint seed = ped->position();
        // Slope nodes live in the slope cell itself, not the empty cell above it, so the seed is
        // moved there.
        seed.tz = resolveNavigableTileZ(seed.tx, seed.ty, seed.tz);
        // A cell an earlier fill already reached would add nothing, so only unreached cells start
        // a fill.
        if (flood_.at(seed.tx, seed.ty, seed.tz).flags == 0) {
            floodFillFromSeed(seed);
        }
    }
    resetSpatialGrids();
    for (const std::unique_ptr<Static> &s : statics_) {
        if (s == nullptr) {
            continue;
        }
        insertIntoSpatialGrid(staticGrid_, s.get());
        // A gate keeps its cells out of the walkable set until it opens.
        if (s->staticType() == Static::kStaticTypeLargeDoor) {
            static_cast<LargeDoor *>(s.get())->initNavigationBlocker(this);
        }
    }
    navIndex_.update(flood_, surfaces_);
    floodSearch_.makeRoom(static_cast<size_t>(
        std::count_if(flood_.cells().begin(), flood_.cells().end(), [](const FloodNode &n) {
            return (n.flags & FloodNode::kFlagWalkable) != 0;
        })));
    return true;
}

void Mission::buildSurfaces() {
    for (int z = 0; z < navL_; ++z) {
        for (int y = 0; y < navH_; ++y) {
            for (int x = 0; x < navW_; ++x) {
                surfaces_.at(x, y, z) =
                    static_cast<SurfaceType>(map_->getSurfaceTypeForTile(x, y, z));
            }
        }
    }
    // The tiles a gate stands in count as open ground: only the gate's own
    // blocking keeps walkers out, and only while it is not open.
    for (const std::unique_ptr<Static> &s : statics_) {
        if (s == nullptr || s->staticType() != Static::kStaticTypeLargeDoor) {
            continue;
        }
        const TilePoint &p = s->position();
        if (!surfaces_.contains(p.tx, p.ty, p.tz)) {
            continue;
        }
        // An NS gate clears x-1..x+1 on its row, any other orientation y-1..y+1 on its column;
        // e.g. an NS gate at (10, 5, 2) empties (9,5,2), (10,5,2) and (11,5,2). Tiles off the grid
        // are skipped.
        const bool ns = s->orientation() == Static::kStaticOrientationNS;
        for (int i = -1; i <= 1; ++i) {
            const int x = ns ? p.tx + i : p.tx;
            const int y = ns ? p.ty : p.ty + i;
            if (surfaces_.contains(x, y, p.tz)) {
                surfaces_.at(x, y, p.tz) = kEmpty;
            }
        }
    }
}

// -1 outside the grid, else the flat cell index that isTileReachable and adjustPositionForSurface
// take.
int Mission::getTileIndex(const TilePoint &p) const {
    if (!surfaces_.contains(p.tx, p.ty, p.tz)) {
        return -1;
    }
    return static_cast<int>(surfaces_.index(p.tx, p.ty, p.tz));
}

SurfaceType Mission::surfaceAt(int x, int y, int z) const {
    const SurfaceType *s = surfaces_.find(x, y, z);
    return s != nullptr ? *s : kOutside;
}

int Mission::resolveNavigableTileZ(int x, int y, int z) const {
    // Only an empty cell with a slope directly below moves down; e.g. (4, 7, 3) empty over a slope
    // at (4, 7, 2) gives 2. Level 0 and every other cell keep z.
    if (z >= 1 && surfaces_.contains(x, y, z) && surfaceAt(x, y, z) == kEmpty &&
        navIsSlope(surfaceAt(x, y, z - 1))) {
        return z - 1;
    }
    return z;
}

const NavigationIndex &Mission::navigationIndex() {
    navIndex_.update(flood_, surfaces_);
    return navIndex_;
}

const NavigationIndex &Mission::navigationIndexAsIs() {
    navIndex_.update(flood_, surfaces_, NavigationIndex::Labels::kAsTheyAre);
    return navIndex_;
}

// Relabels only when the index reports loose regions or loops worth relearning; returns the work
// relabel reports, 0 when it did not run.
size_t Mission::refreshNavigationLabels(size_t limit) {
    navIndex_.update(flood_, surfaces_, NavigationIndex::Labels::kAsTheyAre);
    size_t work = 0;
    // Searches cross regions without loops faster: after a gate changed,
    // which regions those are is learnt again along with the labels.
    if (navIndex_.regionsLoose() || navIndex_.loopsWorthRelearning()) {
        navIndex_.relabel(flood_, limit, &work);
    }
    return work;
}

FloodNode *Mission::floodNodeAt(int x, int y, int z) {
    return flood_.find(x, y, z);
}

const FloodNode *Mission::floodNodeAt(int x, int y, int z) const {
    return flood_.find(x, y, z);
}

// Row and level come as premultiplied offsets (navW_ * y and navW_ * navH_ * z) and are divided
// back out for the queue; e.g. with navW_ 10 and navH_ 8, x 3, rowOffset 20 and levelOffset 160
// queue (3, 2, 2).
void Mission::enqueueIfUndefined(FloodNode *node, int x, int rowOffset, int levelOffset,
                                 std::vector<WorldPoint> &queue) {
    const int s = navW_ * navH_;
    const int n = s * navL_;
    if (node == nullptr || x < 0 || x >= navW_ || rowOffset < 0 || rowOffset >= s ||
        levelOffset < 0 || levelOffset >= n || x + rowOffset + levelOffset >= n) {
        return;
    }
    // A node already queued or classified is never queued again, so the fill visits each cell at
    // most once.
    if (node->flags != 0) {
        return;
    }
    node->flags = FloodNode::kFlagDefined;
    queue.emplace_back(x, rowOffset / navW_, levelOffset / s);
}

void Mission::floodFillFromSeed(const TilePoint &seed) {
    if (!flood_.contains(seed.tx, seed.ty, seed.tz)) {
        return;
    }
    const int s = navW_ * navH_;
    const int n = s * navL_;
    std::vector<WorldPoint> stack;
    flood_.at(seed.tx, seed.ty, seed.tz).flags = FloodNode::kFlagDefined;
    stack.emplace_back(seed.tx, seed.ty, seed.tz);

    // Converts the cell into the premultiplied offsets classifyTile expects; a neighbour column at
    // -1 is left for its inside checks.
    auto classify = [&](int x, int y, int z, SurfaceType surface, FloodNode *node) {
        classifyTile(x, navW_ * y, s * z, x - 1, x + 1, navW_ * (y - 1), navW_ * (y + 1),
                     s * (z - 1), s * (z + 1), surface, n, node, stack);
    };

    while (!stack.empty()) {
        const WorldPoint p = stack.back();
        stack.pop_back();
        const int x = p.x;
        const int y = p.y;
        const int z = p.z;
        FloodNode *node = flood_.find(x, y, z);
        if (node == nullptr) {
            continue;
        }
        const SurfaceType surface = surfaceAt(x, y, z);
        if (surface == kEmpty) {
            // An empty cell is the space a walker stands in, decided by what lies below; on level
            // 0 there is nothing to stand on.
            if (z == 0) {
                node->flags = FloodNode::kFlagNotWalkable;
                continue;
            }
            const SurfaceType below = surfaceAt(x, y, z - 1);
            if (isFlat(below)) {
                // The floor below is classified, but its flags and links go to this empty cell's
                // node.
                classify(x, y, z - 1, below, node);
            } else if (navIsSlope(below)) {
                // The empty cell above a slope is closed and the slope cell classified instead,
                // unless it already was: flags exactly kFlagDefined means queued but not
                // classified.
                node->flags = FloodNode::kFlagNotWalkable;
                FloodNode &belowNode = flood_.at(x, y, z - 1);
                if (belowNode.flags == 0 || belowNode.flags == FloodNode::kFlagDefined) {
                    classify(x, y, z - 1, below, &belowNode);
                }
            }
        } else if (surface == 5 || surface == 6 || navIsSlope(surface)) {
            // A floor or slope reached at its own cell counts only with an empty cell above; on
            // the top level there is none, so it is closed.
            if (z + 1 < navL_ && surfaceAt(x, y, z + 1) == kEmpty) {
                classify(x, y, z, surface, node);
            } else {
                node->flags = FloodNode::kFlagNotWalkable;
            }
        } else if (surface == 17 || surface == 18) {
            // A step's node is the cell above it; a step on the top level or under a solid cell
            // closes that node.
            FloodNode *upper = flood_.find(x, y, z + 1);
            if (upper == nullptr) {
                node->flags = FloodNode::kFlagNotWalkable;
            } else if (surfaceAt(x, y, z + 1) == kEmpty) {
                classify(x, y, z, surface, upper);
            } else {
                upper->flags = FloodNode::kFlagNotWalkable;
            }
        } else {
            node->flags = FloodNode::kFlagNotWalkable;
        }
    }
}

// Classifies the walker node over floor `surface` at level c: sets its flags, then for each
// neighbour decides whether and how a walker can move there, sets the matching bit in dirSame,
// dirUp or dirDown and queues the neighbour's node.
void Mission::classifyTile(int x, int rowOffset, int levelOffset, int xm, int xp, int rowOffsetM,
                           int rowOffsetP, int levelOffsetBelow, int levelOffsetAbove,
                           SurfaceType surface, int n, FloodNode *node,
                           std::vector<WorldPoint> &queue) {
    // These surfaces close the node; any other surface that is neither floor nor slope leaves it
    // untouched.
    if (surface == 0 || surface == 12 || surface == 19) {
        node->flags = FloodNode::kFlagNotWalkable;
        return;
    }
    if (!isFlat(surface) && !navIsSlope(surface)) {
        return;
    }
    const int s = navW_ * navH_;
    const int c = levelOffset / s;
    (void)levelOffsetBelow;
    (void)levelOffsetAbove;

    // Neighbour columns from the precomputed terms; -1 marks a column outside the map.
    auto columnX = [&](Dir d) { return d == kW ? xm : (d == kE ? xp : x); };
    auto columnRow = [&](Dir d) {
        return d == kN ? rowOffsetM : (d == kS ? rowOffsetP : rowOffset);
    };
    auto inside = [&](Dir d) {
        const int cx = columnX(d);
        const int row = columnRow(d);
        return cx >= 0 && cx < navW_ && row >= 0 && row < s;
    };
    auto surf = [&](Dir d, int level) {
        return surfaceAt(columnX(d), columnRow(d) / navW_, level);
    };
    // Levels below 0 or past the grid are dropped, e.g. c + 1 on the top level.
    auto enqueueAt = [&](int cx, int row, int level) {
        const int idx = cx + row + s * level;
        if (level < 0 || idx < 0 || idx >= n) {
            return;
        }
        enqueueIfUndefined(&flood_.cells()[static_cast<size_t>(idx)], cx, row, s * level, queue);
    };
    auto enqueue = [&](Dir d, int level) { enqueueAt(columnX(d), columnRow(d), level); };
    auto markNotWalkable = [&](int cx, int row, int level) {
        FloodNode *target = flood_.find(cx, row / navW_, level);
        if (target != nullptr) {
            target->flags = FloodNode::kFlagNotWalkable;
        }
    };

    // The floor rules; `stepUp` allows the climb onto a step tile. True for a plain step.
    auto floorRules = [&](Dir d, bool stepUp) {
        // Returns 1 for a plain flat neighbour, the only result diagonals accept, 2 for any other
        // link and 0 for none. Checked in order: a floor at c with room above; a slope at c + 1
        // that does not fall away; a step at c + 1 when allowed; a slope at c that does not rise
        // away, linked downward; a slope at c rising away, queued without a link from here.
        const DirInfo &info = kNavDirs[d];
        const SurfaceType at = surf(d, c);
        const SurfaceType above = surf(d, c + 1);
        const SurfaceType above2 = surf(d, c + 2);
        if (isFlat(at) && above == kEmpty) {
            node->dirSame |= info.bit;
            enqueue(d, c + 1);
            return 1;
        }
        if (navIsSlope(above) && above != info.falling && above2 == kEmpty) {
            node->dirSame |= info.bit;
            enqueue(d, c + 1);
            return 2;
        }
        if (stepUp && above == info.stepUp && above2 == kEmpty) {
            node->dirUp |= info.bit;
            enqueue(d, c + 1);
            return 2;
        }
        if (navIsSlope(at) && at != info.rising && above == kEmpty) {
            node->dirDown |= info.bit;
            enqueue(d, c);
            return 2;
        }
        if (at == info.rising && above == kEmpty) {
            enqueue(d, c);
            return 2;
        }
        return 0;
    };

    auto diagonals = [&](const std::array<int, 4> &rule) {
        // The corner column takes x from direction b and the row from direction a, e.g. NW checks
        // (x - 1, y - 1), and must be flat at c with room above.
        for (const Diagonal &diag : kDiagonals) {
            if (rule[diag.a] != 1 || rule[diag.b] != 1) {
                continue;
            }
            const int dx = columnX(diag.b);
            const int row = columnRow(diag.a);
            const int dy = row / navW_;
            if (isFlat(surfaceAt(dx, dy, c)) && surfaceAt(dx, dy, c + 1) == kEmpty) {
                node->dirSame |= diag.bit;
                enqueueAt(dx, row, c + 1);
            }
        }
    };

    // Surfaces 5 and 6 differ only in whether kFlagDefined stays set beside kFlagWalkable; both
    // may climb steps.
    if (surface == 5 || surface == 6) {
        node->flags = surface == 5 ? FloodNode::kFlagDefined | FloodNode::kFlagWalkable
                                   : FloodNode::kFlagWalkable;
        std::array<int, 4> rule{};
        for (Dir d : {kW, kE, kN, kS}) {
            if (inside(d)) {
                rule[d] = floorRules(d, true);
            }
        }
        diagonals(rule);
        return;
    }

    node->flags = FloodNode::kFlagDefined | FloodNode::kFlagWalkable;
    // The cell under a step or slope node is closed so it never counts as a separate walking
    // place.
    if (c >= 1) {
        markNotWalkable(x, rowOffset, c - 1);
    }

    if (surface == 17 || surface == 18) {
        // Step 17's low side is west and 18's is north; the side opposite, far, gets no drop test.
        const Dir low = surface == 17 ? kW : kN;
        const Dir far = opposite(low);
        std::array<int, 4> rule{};
        // Off the low side, a floor one level down with room at c, or a slope at c that does not
        // rise back, is a downward link.
        if (c >= 1 && inside(low)) {
            const DirInfo &info = kNavDirs[low];
            const SurfaceType at = surf(low, c);
            if (isFlat(surf(low, c - 1))) {
                if (at == kEmpty) {
                    node->dirDown |= info.bit;
                    enqueue(low, c);
                }
            } else if (navIsSlope(at) && at != info.rising && surf(low, c + 1) == kEmpty) {
                node->dirDown |= info.bit;
                enqueue(low, c);
            }
        }
        const std::array<Dir, 3> rest =
            surface == 17 ? std::array<Dir, 3>{kE, kN, kS} : std::array<Dir, 3>{kW, kE, kS};
        // The other three directions use the floor rules without step climbing; except toward far,
        // one with no rule may still drop to a floor one level down.
        for (Dir d : rest) {
            if (!inside(d)) {
                continue;
            }
            rule[d] = floorRules(d, false);
            if (d != far && rule[d] == 0 && c >= 1 && isFlat(surf(d, c - 1)) &&
                surf(d, c) == kEmpty) {
                node->dirDown |= kNavDirs[d].bit;
                enqueue(d, c);
            }
        }
        diagonals(rule);
        return;
    }

    // Slopes.
    const Dir up = risingDir(surface);
    const Dir down = opposite(up);
    // Slopes 1 and 2 rise along y, so their sides are west and east; 3 and 4 rise along x, with
    // sides north and south.
    const std::array<Dir, 2> sides =
        (surface == 1 || surface == 2) ? std::array<Dir, 2>{kW, kE} : std::array<Dir, 2>{kN, kS};
    // At the low end, the same slope continuing one level down links downward when clear above and
    // is closed when not; a floor one level down with room at c links level.
    if (c >= 1 && inside(down)) {
        const SurfaceType lower = surf(down, c - 1);
        if (lower == surface) {
            if (surf(down, c) == kEmpty) {
                node->dirDown |= kNavDirs[down].bit;
                enqueue(down, c - 1);
            } else {
                markNotWalkable(columnX(down), columnRow(down), c - 1);
            }
        } else if (isFlat(lower) && surf(down, c) == kEmpty) {
            node->dirSame |= kNavDirs[down].bit;
            enqueue(down, c);
        }
    }
    // Beside the slope one level down, another slope is queued without a link and a floor with
    // room above links level.
    if (c >= 1) {
        for (Dir side : sides) {
            if (!inside(side)) {
                continue;
            }
            const SurfaceType lower = surf(side, c - 1);
            if (navIsSlope(lower)) {
                enqueue(side, c - 1);
            } else if (isFlat(lower) && surf(side, c) == kEmpty) {
                node->dirSame |= kNavDirs[side].bit;
                enqueue(side, c);
            }
        }
    }
    // At the high end, the same slope one level up links upward when clear above and is closed
    // when blocked, unless c + 2 is off the grid; a floor at c with room above also links upward.
    if (inside(up)) {
        if (surf(up, c + 1) == surface) {
            const SurfaceType top = surf(up, c + 2);
            if (top == kEmpty) {
                node->dirUp |= kNavDirs[up].bit;
                enqueue(up, c + 1);
            } else if (c + 2 < navL_) {
                markNotWalkable(columnX(up), columnRow(up), c + 1);
            }
        } else if (isFlat(surf(up, c)) && surf(up, c + 1) == kEmpty) {
            node->dirUp |= kNavDirs[up].bit;
            enqueue(up, c + 1);
        }
    }
    // Alongside at the same level, a matching slope links level when clear above and is closed
    // when not; a floor at c links upward.
    for (Dir side : sides) {
        if (!inside(side)) {
            continue;
        }
        const SurfaceType level = surf(side, c);
        if (level == surface) {
            if (surf(side, c + 1) == kEmpty) {
                node->dirSame |= kNavDirs[side].bit;
                enqueue(side, c);
            } else {
                markNotWalkable(columnX(side), columnRow(side), c);
            }
        } else if (isFlat(level) && surf(side, c + 1) == kEmpty) {
            node->dirUp |= kNavDirs[side].bit;
            enqueue(side, c + 1);
        }
    }
}

} // namespace cx_knl
