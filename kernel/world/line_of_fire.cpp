// The mission's spatial grids and its line-of-fire queries.

#include <cmath>
#include <cstdint>

#include "kernel/missions/mission.h"
#include "kernel/peds/ped_instance.h"
#include "kernel/world/map_object.h"
#include "kernel/world/shootable_map_object.h"
#include "kernel/world/vehicle.h"
#include "kernel/world/weapon_instance.h"

namespace cx_knl {

namespace {

// Sample length shared by the tile and object walks. A line no longer than this samples no tile at
// all.
constexpr int kStep = 8;

// Codes 1 to 4 are slopes, where whether a line passes depends on where in the tile it crosses.
bool isSlopeSurface(SurfaceType s) {
    return s >= 1 && s <= 4;
}

// Squares in 64 bits: a line longer than 65535 units wraps a 32-bit square.
uint64_t squaredLength(const WorldPoint &a, const WorldPoint &b) {
    const int64_t dx = static_cast<int64_t>(b.x) - a.x;
    const int64_t dy = static_cast<int64_t>(b.y) - a.y;
    const int64_t dz = static_cast<int64_t>(b.z) - a.z;
    return static_cast<uint64_t>(dx * dx + dy * dy + dz * dz);
}

double lengthBetween(const WorldPoint &a, const WorldPoint &b) {
    return std::sqrt(static_cast<double>(squaredLength(a, b)));
}

} // namespace

void Mission::insertIntoSpatialGrid(SpatialGrid &grid, MapObject *object) const {
    grid.insert(object);
}

void Mission::resetSpatialGrids() {
    // Both grids take the surface grid's size. The static grid is only rebuilt here, while the
    // dynamic one is refilled by buildDynamicSpatialGrid.
    staticGrid_.reset(surfaces_.width(), surfaces_.height(), surfaces_.depth());
    dynamicGrid_.reset(surfaces_.width(), surfaces_.height(), surfaces_.depth());
}

void Mission::buildDynamicSpatialGrid() {
    // Storage is reallocated only when the sizes differ from the surface grid; otherwise the grid
    // is cleared in place for each rebuild.
    if (dynamicGrid_.width() != surfaces_.width() || dynamicGrid_.height() != surfaces_.height() ||
        dynamicGrid_.levels() != surfaces_.depth()) {
        dynamicGrid_.reset(surfaces_.width(), surfaces_.height(), surfaces_.depth());
    } else {
        dynamicGrid_.clear();
    }
    for (PedInstance *p : peds_) {
        if (p != nullptr && p->health() > 0 && p->inVehicle() == nullptr) {
            insertIntoSpatialGrid(dynamicGrid_, p);
        }
    }
    // Vehicles go in whatever their health; testBlockersOfCell drops dead ones when the grid is
    // queried.
    for (Vehicle *v : vehicles_) {
        insertIntoSpatialGrid(dynamicGrid_, v);
    }
    for (WeaponInstance *w : weaponsOnGround_) {
        // An item that left the map (a bomb gone off) must stop no shot.
        if (w->owner() == nullptr && w->isOnMap()) {
            insertIntoSpatialGrid(dynamicGrid_, w);
        }
    }
}

const std::vector<MapObject *> &Mission::getObjectsAtTile(const TilePoint &p) const {
    // Only the dynamic grid is read, so static objects on the tile are not returned.
    return dynamicGrid_.objectsAt(p.tx, p.ty, p.tz);
}

int Mission::lineOfFireCeiling() const {
    // A ped is two levels tall and aims and is aimed at half its height, so
    // on the top floor its shots leave above the map's last level.
    return (levels_ + 1) * WorldPoint::kLevelUnits;
}

uint8_t Mission::checkBlockedByTile(const WorldPoint &from, WorldPoint *to, bool update,
                                    double range, double *distance) const {
    // Either end above the ceiling returns out of map at once, without writing the distance or
    // moving `to`.
    const int top = lineOfFireCeiling();
    if (from.z > top || to->z > top) {
        return kBMaskBlockerTargetOutOfMap;
    }
    // The distance written is the full line length, taken before any clipping to the range.
    const uint64_t squared = squaredLength(from, *to);
    const double len = std::sqrt(static_cast<double>(squared));
    if (distance != nullptr) {
        *distance = len;
    }
    if (squared == 0) {
        return kBMaskBlockerTargetInRange;
    }

    uint8_t result = kBMaskBlockerTargetInRange;
    double walk = len;
    WorldPoint end = *to;
    // Example: from (0,0,0) to (400,0,0) with range 100 ends at (100,0,0) with the result out of
    // range, and the walk covers only those 100 units.
    if (len >= range) {
        result = kBMaskBlockerTargetOutOfRange;
        walk = range;
        end = WorldPoint(
            from.x + static_cast<int>((to->x - static_cast<double>(from.x)) * range / len),
            from.y + static_cast<int>((to->y - static_cast<double>(from.y)) * range / len),
            from.z + static_cast<int>((to->z - static_cast<double>(from.z)) * range / len));
        if (update) {
            *to = end;
        }
    }
    if (surfaces_.empty() || walk <= kStep) {
        return result;
    }

    const double step[3] = {(end.x - static_cast<double>(from.x)) * kStep / walk,
                            (end.y - static_cast<double>(from.y)) * kStep / walk,
                            (end.z - static_cast<double>(from.z)) * kStep / walk};
    double pt[3] = {static_cast<double>(from.x), static_cast<double>(from.y),
                    static_cast<double>(from.z)};
    int prev[3] = {from.x / WorldPoint::kTileUnits, from.y / WorldPoint::kTileUnits,
                   from.z / WorldPoint::kLevelUnits};
    // Samples lie at from, from+8 and so on while more than 8 units remain. A walk of 100 samples
    // at 0 to 88, so the last stretch before the end is not tested.
    for (double left = walk; left > kStep; left -= kStep) {
        const int px = static_cast<int>(pt[0]);
        const int py = static_cast<int>(pt[1]);
        const int pz = static_cast<int>(pt[2]);
        const int cx = px / WorldPoint::kTileUnits;
        const int cy = py / WorldPoint::kTileUnits;
        const int cz = pz / WorldPoint::kLevelUnits;
        // Cells are bounded per axis so that a point past the east edge never
        // wraps onto the next row.
        // Above the map is open air, which a line from the top floor may
        // cross on its way down; off its sides the walk ends.
        const bool aboveMap = cz >= surfaces_.depth() && surfaces_.contains(cx, cy, 0);
        if (px < -255 || py < -255 || pz < -127 || (!aboveMap && !surfaces_.contains(cx, cy, cz))) {
            return result;
        }
        const SurfaceType m = aboveMap ? SurfaceType{0} : surfaces_.at(cx, cy, cz);
        // A repeat sample in the same cell is skipped, unless the cell is a slope, whose pass
        // height changes within the cell.
        const bool sameCell = cx == prev[0] && cy == prev[1] && cz == prev[2];
        if (!(sameCell && !isSlopeSurface(m))) {
            prev[0] = cx;
            prev[1] = cy;
            prev[2] = cz;
            // Surface codes 0 and 12 never block.
            bool passes = m == 0 || m == 12;
            if (!passes && isSlopeSurface(m)) {
                // h is the height above the level's base, and mx and my are the offsets inside the
                // tile. Example: code 2 with my 100 gives a limit of 50, so the line passes only
                // where h is above 50.
                const int h = pz - WorldPoint::kLevelUnits * cz;
                const int mx = px % WorldPoint::kTileUnits;
                const int my = py % WorldPoint::kTileUnits;
                int limit = 0;
                switch (m) {
                case 1:
                    limit = 127 - (my >> 1);
                    break;
                case 2:
                    limit = my >> 1;
                    break;
                case 3:
                    limit = mx >> 1;
                    break;
                default:
                    limit = 127 - (mx >> 1);
                    break;
                }
                passes = h > limit;
            }
            if (!passes) {
                // A line stopped after being clipped to the range keeps the out-of-range bit as
                // well.
                result = len < range ? kBMaskBlockerBlockedByTile
                                     : kBMaskBlockerBlockedByTile | kBMaskBlockerTargetOutOfRange;
                // `to` is moved back one step, to the last sample that passed.
                if (update) {
                    *to = WorldPoint(static_cast<int>(pt[0] - step[0]),
                                     static_cast<int>(pt[1] - step[1]),
                                     static_cast<int>(pt[2] - step[2]));
                }
                return result;
            }
        }
        for (int a = 0; a < 3; ++a) {
            pt[a] += step[a];
        }
    }
    // The walk ended without a blocking surface, so the in-range or out-of-range result from the
    // clip stands.
    return result;
}

bool Mission::testBlockersOfCell(const SpatialGrid &grid, int x, int y, int z,
                                 const WorldPoint &start, const WorldPoint &end, const double *inc,
                                 const ShootableMapObject *shooter, const MapObject *shooterVehicle,
                                 double &best, ShootableMapObject *&hit, WorldPoint &hitStart,
                                 WorldPoint &hitEnd) const {
    // The shooting ped is needed only for the friendly-fire test below.
    const auto *shooterPed = shooter != nullptr && shooter->nature() == MapObject::kNaturePed
                                 ? static_cast<const PedInstance *>(shooter)
                                 : nullptr;
    bool found = false;
    for (MapObject *o : grid.objectsAt(x, y, z)) {
        // The shooter and the vehicle it sits in never block its own line.
        if (o == shooter || o == shooterVehicle) {
            continue;
        }
        auto *s = dynamic_cast<ShootableMapObject *>(o);
        if (s == nullptr) {
            continue;
        }
        if (o->nature() == MapObject::kNaturePed) {
            const auto *p = static_cast<const PedInstance *>(s);
            if (p->health() < 1 ||
                (shooterPed != nullptr && shooterPed->isFriendlyFireProtected(p))) {
                continue;
            }
        } else if (o->nature() == MapObject::kNatureVehicle && s->health() < 1) {
            continue;
        }
        WorldPoint a = start;
        WorldPoint b = end;
        // isBlocker may rewrite the points and the step, so it gets copies; the caller's inc stays
        // the same for the other objects.
        double step[3] = {inc[0], inc[1], inc[2]};
        if (!o->isBlocker(&a, &b, step)) {
            continue;
        }
        // e is the distance from the line's start to the point where the line enters the object.
        // Only an object nearer than the best so far replaces the hit.
        const double e = lengthBetween(start, a);
        // A zero-length line keeps the first object its point stands in.
        if (e < best || (hit == nullptr && best == 0.0)) {
            best = e;
            hit = s;
            hitStart = a;
            hitEnd = b;
            found = true;
        }
    }
    return found;
}

ShootableMapObject *Mission::checkBlockedByObject(WorldPoint *start, WorldPoint *end,
                                                  double *distance,
                                                  const ShootableMapObject *shooter) const {
    const double dist = *distance;
    double inc[3] = {};
    // A zero-length segment has no direction: its objects get a point test.
    if (dist > 0.0) {
        inc[0] = (end->x - static_cast<double>(start->x)) / dist;
        inc[1] = (end->y - static_cast<double>(start->y)) / dist;
        inc[2] = (end->z - static_cast<double>(start->z)) / dist;
    }
    const MapObject *shooterVehicle = nullptr;
    if (shooter != nullptr && shooter->nature() == MapObject::kNaturePed) {
        shooterVehicle = static_cast<const PedInstance *>(shooter)->inVehicle();
    }
    // best starts at the full length, so only objects the line enters before its end count.
    double best = dist;
    ShootableMapObject *hit = nullptr;
    WorldPoint hitStart;
    WorldPoint hitEnd;
    bool visited = false;
    int last[3] = {};
    // Each cell along the line is tested once, against both the static and the dynamic grid.
    const auto visit = [&](double x, double y, double z) {
        const int px = static_cast<int>(x);
        const int py = static_cast<int>(y);
        const int pz = static_cast<int>(z);
        const int c[3] = {px / WorldPoint::kTileUnits, py / WorldPoint::kTileUnits,
                          pz / WorldPoint::kLevelUnits};
        if (visited && c[0] == last[0] && c[1] == last[1] && c[2] == last[2]) {
            return;
        }
        visited = true;
        last[0] = c[0];
        last[1] = c[1];
        last[2] = c[2];
        // Objects taller than the room above the top level are filed in the
        // top level's cells: a line above the map meets them there.
        const int top = surfaces_.depth() - 1;
        // Example: a sample one level above the top on a tile inside the map is tested against the
        // top level's cell.
        const int cz = c[2] > top && surfaces_.contains(c[0], c[1], top) ? top : c[2];
        if (px < -255 || py < -255 || pz < -127 || !surfaces_.contains(c[0], c[1], cz)) {
            return;
        }
        testBlockersOfCell(staticGrid_, c[0], c[1], cz, *start, *end, inc, shooter, shooterVehicle,
                           best, hit, hitStart, hitEnd);
        testBlockersOfCell(dynamicGrid_, c[0], c[1], cz, *start, *end, inc, shooter, shooterVehicle,
                           best, hit, hitStart, hitEnd);
    };
    double pt[3] = {static_cast<double>(start->x), static_cast<double>(start->y),
                    static_cast<double>(start->z)};
    for (double left = dist; left > kStep; left -= kStep) {
        visit(pt[0], pt[1], pt[2]);
        for (int a = 0; a < 3; ++a) {
            pt[a] += inc[a] * kStep;
        }
    }
    // The end's own cell is always visited, which covers the final stretch the loop does not
    // reach.
    visit(end->x, end->y, end->z);
    // start, end and distance are rewritten only on a hit; otherwise the caller's values stay as
    // given.
    if (hit != nullptr) {
        *start = hitStart;
        *end = hitEnd;
        *distance = best;
    }
    return hit;
}

uint8_t Mission::checkIfBlockersInShootingLine(const WorldPoint &from, BlockerCriteria criteria,
                                               ShootableMapObject **target, WorldPoint *targetPos,
                                               double *distance) const {
    // With neither a target nor a position, the line has zero length and ends at `from`.
    WorldPoint end = target != nullptr && *target != nullptr ? (*target)->worldPosition()
                     : targetPos != nullptr                  ? *targetPos
                                                             : from;
    const uint8_t r = checkBlockedByTile(from, &end, true, criteria.range, distance);
    // Out of map returns before any output is written.
    if (r == kBMaskBlockerTargetOutOfMap) {
        return r;
    }
    // With update, the position becomes the tile walk's end: the range limit or the last free
    // point.
    if (criteria.update == 1 && targetPos != nullptr) {
        *targetPos = end;
    }
    if (criteria.ignoreObjects == 1) {
        return r;
    }
    WorldPoint a = from;
    WorldPoint b = end;
    double d = lengthBetween(a, b);
    // Objects are searched only along the segment the tile walk left open.
    ShootableMapObject *blocker = checkBlockedByObject(&a, &b, &d, criteria.shooter);
    if (blocker != nullptr) {
        // The in-range result drops to no bits, while tile bits such as out of range are kept
        // alongside the update flags.
        uint8_t m = r == kBMaskBlockerTargetInRange ? 0 : r;
        if (criteria.update == 1) {
            if (targetPos != nullptr) {
                *targetPos = a;
                m |= kBMaskBlockerTargetPosUpdated;
            }
            if (target != nullptr) {
                *target = blocker;
                m |= kBMaskBlockerTargetObjectUpdated;
            }
            return m;
        }
        // Without update, a blocker that is the target itself means the target is in clear sight.
        if (target != nullptr && *target == blocker) {
            return kBMaskBlockerTargetInRange;
        }
        return m | kBMaskBlockerTargetObjectUpdated | kBMaskBlockerTargetPosUpdated;
    }
    // With update, a target that the tile walk did not leave in range is cleared.
    if (target != nullptr && r != kBMaskBlockerTargetInRange && criteria.update == 1) {
        *target = nullptr;
    }
    return r;
}

bool Mission::getPathLengthBetween(PedInstance *ped, ShootableMapObject *target, double range,
                                   double *distance) const {
    // The line starts at the ped's mid-height.
    WorldPoint from = ped->worldPosition();
    from.z += ped->sizeZ() / 2;
    BlockerCriteria c;
    c.update = 0;
    c.ignoreObjects = 1;
    c.range = range;
    c.shooter = ped;
    ShootableMapObject *t = target;
    // Only tiles are checked. The call returns true when the line is blocked or out of range, and
    // it writes the full line length to distance.
    return checkIfBlockersInShootingLine(from, c, &t, nullptr, distance) !=
           kBMaskBlockerTargetInRange;
}

} // namespace cx_knl
