#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "kernel/world/shootable_movable_map_object.h"
#include "support/world_printers.h"

namespace {

using cx_knl::ShootableMovableMapObject;
using cx_knl::TilePoint;
using cx_knl::WorldPoint;

class Solid : public ShootableMovableMapObject {
  public:
    Solid(const WorldPoint &w, int sx, int sy, int sz)
        : ShootableMovableMapObject(1, nullptr, kNatureStatic, 256) {
        setPosition(TilePoint(w));
        setSize(sx, sy, sz);
    }
    void draw(const cx_eng::Point2D &) override {}
    bool initMovementToDestination(cx_knl::Mission *, const TilePoint &) override { return false; }
    bool doMove(unsigned int) override { return false; }
};

// A zero-length segment has no direction: a step of 0 or one divided by zero
// must both be a point test, never a cast of NaN to an int.
TEST(BlockerPointTest, AZeroLengthSegmentIsAPointTestWhateverItsStep) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char *name;
        WorldPoint p;
        double inc;
        bool hit;
    };
    const Case cases[] = {
        {"inside, step 0", {1000, 2000, 300}, 0.0, true},
        {"inside, step NaN", {1000, 2000, 300}, nan, true},
        {"inside, step infinite", {1000, 2000, 300}, inf, true},
        {"outside, step 0", {1100, 2000, 300}, 0.0, false},
        {"outside, step NaN", {1100, 2000, 300}, nan, false},
    };
    for (const Case &c : cases) {
        Solid box({1000, 2000, 256}, 32, 32, 128);
        WorldPoint from = c.p;
        WorldPoint to = c.p;
        double inc[3] = {c.inc, c.inc, c.inc};
        EXPECT_EQ(box.isBlocker(&from, &to, inc), c.hit) << c.name;
        EXPECT_EQ(from, c.p) << c.name;
        EXPECT_EQ(to, c.p) << c.name;
    }
}

} // namespace
