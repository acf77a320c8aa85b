#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "kernel/peds/ped_instance.h"

namespace cx_knl {

namespace {

// Within this many world units of a path point in x and in y, the ped is put
// on it.
constexpr int kArrivalWindow = 15;

bool within(int v, int lo, int hi) {
    return v >= lo && v <= hi;
}

// Whether the blocker's box stops a step from the ped's tile to the next.
bool blocksStep(const ShootableMovableMapObject::PathBlocker &b, int px, int py, int pz,
                const TilePoint &next) {
    if (b.blocker == nullptr || !b.blocker->blockerFlag() || (b.tz != next.tz && b.tz != pz)) {
        return false;
    }
    // The record's last two values are the box's half-extents in tiles.
    const int rx = b.ox;
    const int ry = b.oy;
    const int nx = next.tx;
    const int ny = next.ty;
    if (std::abs(b.tx - nx) <= rx && std::abs(b.ty - ny) <= ry) {
        return true;
    }
    if (!within(px, b.tx - rx - 1, b.tx + rx + 1) || !within(py, b.ty - ry - 1, b.ty + ry + 1)) {
        return false;
    }
    const bool entersX = (px < b.tx - rx && b.tx - rx <= nx) || (nx <= b.tx + rx && b.tx + rx < px);
    const bool entersY = (py < b.ty - ry && b.ty - ry <= ny) || (ny <= b.ty + ry && b.ty + ry < py);
    return (entersX && within(py, b.ty - ry, b.ty + ry)) ||
           (entersY && within(px, b.tx - rx, b.tx + rx));
}

// How far along a leg the ped stands, as a fraction of the leg in these
// units: whole numbers keep the positions exact.
constexpr int64_t kLegScale = int64_t{1} << 20;

// The offset along one axis of a leg of length `l` at `part` of kLegScale:
// the whole unit just behind the exact point, so that a point on a cell's
// edge counts in the cell the line comes from.
int legOffset(int l, int64_t part) {
    if (l == 0 || part == 0) {
        return 0;
    }
    const int64_t exact = int64_t{l} * part;
    if (l > 0) {
        return static_cast<int>((exact + kLegScale - 1) / kLegScale - 1);
    }
    // Floor division of a negative value.
    return static_cast<int>(-((-exact + kLegScale - 1) / kLegScale));
}

} // namespace

bool PedInstance::doMove(unsigned int ms) {
    bool moved = false;
    while (!path_.empty() && ms != 0) {
        const TilePoint next = path_.front();
        if (blocksStep(pathBlocker_, pos_.tx, pos_.ty, pos_.tz, next)) {
            speed_ = 0;
            if (pathBlocker_.permanent) {
                path_.clear();
            }
            return moved;
        }
        unblockPath();
        speed_ = applySpeedModifier(baseSpeed_);

        const WorldPoint here(pos_);
        const WorldPoint there(next);
        const int dx = there.x - here.x;
        const int dy = there.y - here.y;
        if (dx != 0 || dy != 0) {
            setDirection(dx, dy, nullptr);
        }
        // A new point, or a ped moved by something else, starts a new leg
        // from where it stands.
        if (!walkLeg_.active || !(walkLeg_.to == next) || walkLeg_.atX != here.x ||
            walkLeg_.atY != here.y) {
            walkLeg_ = WalkLeg{true, next, here.x, here.y, here.x, here.y, 0.0};
        }
        bool arrived = std::abs(dx) <= kArrivalWindow && std::abs(dy) <= kArrivalWindow;
        if (!arrived) {
            // A ped with no speed (a zero in the character table) stays put
            // rather than divide by it.
            if (speed_ <= 0) {
                return moved;
            }
            const int lx = there.x - walkLeg_.fromX;
            const int ly = there.y - walkLeg_.fromY;
            const double length =
                std::sqrt(static_cast<double>(lx) * lx + static_cast<double>(ly) * ly);
            const double left = length - walkLeg_.along;
            const double reach = static_cast<double>(speed_) * ms / 1000.0;
            if (reach >= left) {
                // The rest of the time goes on to the next point.
                const auto used = static_cast<unsigned int>(left * 1000.0 / speed_);
                ms = used >= ms ? 0 : ms - used;
                arrived = true;
            } else {
                ms = 0;
                walkLeg_.along += reach;
                const auto part = static_cast<int64_t>(walkLeg_.along / length * kLegScale);
                const int x = walkLeg_.fromX + legOffset(lx, part);
                const int y = walkLeg_.fromY + legOffset(ly, part);
                addOffsetToPosition(x - here.x, y - here.y);
                walkLeg_.atX = x;
                walkLeg_.atY = y;
                if (pos_.tx == next.tx && pos_.ty == next.ty) {
                    pos_.tz = next.tz;
                }
            }
        }
        if (arrived) {
            pos_.tx = next.tx;
            pos_.ty = next.ty;
            pos_.tz = next.tz;
            pos_.ox = next.ox;
            pos_.oy = next.oy;
            path_.pop_front();
            walkLeg_.active = false;
        }
        if (path_.empty()) {
            speed_ = 0;
        }
        adjustPositionForSlope();
        moved = true;
    }
    return moved;
}

} // namespace cx_knl
