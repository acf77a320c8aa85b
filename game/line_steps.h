#pragma once

#include <cstdlib>

#include "engine/point2d.h"

// Calls visit(p) for each pixel of the straight line from `from` toward
// `to`, in order, stopping before `to` itself (Bresenham's steps).
template <typename Visit>
void forEachLineStep(cx_eng::Point2D from, cx_eng::Point2D to, Visit &&visit) {
    const int dx = std::abs(to.x - from.x);
    const int dy = -std::abs(to.y - from.y);
    const int sx = from.x < to.x ? 1 : -1;
    const int sy = from.y < to.y ? 1 : -1;
    int error = dx + dy;
    cx_eng::Point2D p = from;
    while (!(p == to)) {
        visit(p);
        const int twice = 2 * error;
        if (twice >= dy) {
            error += dy;
            p.x += sx;
        }
        if (twice <= dx) {
            error += dx;
            p.y += sy;
        }
    }
}
