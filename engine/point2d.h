#pragma once

namespace cx_eng {

// A position in pixels of the 640 x 400 logical picture (or inside a texture).
struct Point2D {
    int x = 0;
    int y = 0;

    friend bool operator==(const Point2D &, const Point2D &) = default;
};

} // namespace cx_eng
