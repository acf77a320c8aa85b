#include <cmath>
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
        if (std::abs(dx) <= kArrivalWindow && std::abs(dy) <= kArrivalWindow) {
            pos_.tx = next.tx;
            pos_.ty = next.ty;
            pos_.tz = next.tz;
            pos_.ox = next.ox;
            pos_.oy = next.oy;
            path_.pop_front();
        } else {
            // A ped with no speed (a zero in the character table) stays put
            // rather than divide by it.
            if (speed_ <= 0) {
                return moved;
            }
            const double dist =
                std::sqrt(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy);
            const double t = std::min(dist / speed_ * 1000.0, static_cast<double>(ms));
            const int stepX = static_cast<int>(t * speed_ * dx / dist / 1000.0);
            const int stepY = static_cast<int>(t * speed_ * dy / dist / 1000.0);
            if (stepX == 0 && stepY == 0) {
                ms = 0;
            } else {
                const int step = stepX != 0 ? stepX : stepY;
                const int d = stepX != 0 ? dx : dy;
                const long used =
                    static_cast<long>(dist * step * 1000.0 / (static_cast<double>(speed_) * d));
                const long left = static_cast<long>(ms) - used;
                ms = used == 0 || left < 0 ? 0 : static_cast<unsigned int>(left);
                addOffsetToPosition(stepX, stepY);
                if (pos_.tx == next.tx && pos_.ty == next.ty) {
                    pos_.tz = next.tz;
                    if (pos_.ox == next.ox && pos_.oy == next.oy) {
                        path_.pop_front();
                    }
                }
            }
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
