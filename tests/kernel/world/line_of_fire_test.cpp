/*
 * Exercises the mission's line-of-fire checks. isBlocker is tried on a single box at zero length.
 * checkBlockedByTile runs along a small two-level ASCII map. checkBlockedByObject picks among peds
 * and statics, and checkIfBlockersInShootingLine reports which object a shot meets first. Each
 * case builds a fresh Range, so no spatial grid or ped carries over between cases. Peds are added
 * after the static grid is reset, and the dynamic grid is rebuilt only after all peds stand in
 * place.
 */
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/missions/mission.h"
#include "kernel/peds/ped_instance.h"
#include "kernel/world/shootable_movable_map_object.h"
#include "support/ascii_map.h"
#include "support/scene.h"
#include "support/world_printers.h"

namespace {

using cx_knl::Mission;
using cx_knl::PedInstance;
using cx_knl::ShootableMapObject;
using cx_knl::ShootableMovableMapObject;
using cx_knl::TilePoint;
using cx_knl::WorldPoint;
using cx_test::AsciiMap;

// A shootable object that draws nothing and refuses every move, so it serves only as something
// standing in the line.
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
        // Sized 32, 32, 128 at (1000, 2000, 256), the box spans x 968 to 1032 and z 256 to 384, so
        // (1000, 2000, 300) is inside and (1100, 2000, 300) is outside.
        Solid box({1000, 2000, 256}, 32, 32, 128);
        WorldPoint from = c.p;
        WorldPoint to = c.p;
        // Every axis gets the same step, so none of them offers a direction to clip along.
        double inc[3] = {c.inc, c.inc, c.inc};
        EXPECT_EQ(box.isBlocker(&from, &to, inc), c.hit) << c.name;
        // Whether the point is inside or not, a point test must leave both ends where they were.
        EXPECT_EQ(from, c.p) << c.name;
        EXPECT_EQ(to, c.p) << c.name;
    }
}

// Row y = 1 holds a solid block at x = 1, a slope rising east at x = 3 and a
// floor at x = 4; level 1 is open. Lines run at y = 384 unless they cross rows.
class Range {
  public:
    // Level 0 holds the blocks described above; navigation is built and the spatial grids are
    // reset before any ped or static is added.
    Range() : scene_(AsciiMap({{"......", ".X.e#.", "......"}, {"......", "......", "......"}})) {
        scene_.buildNavigation();
        mission().resetSpatialGrids();
    }

    // Each ped gets a group of its own, so none protects another.
    PedInstance *addPed(const WorldPoint &w, int health = 10) {
        PedInstance *ped = scene_.addPed(PedInstance::kPedTypeCivilian, TilePoint(w));
        ped->setSize(32, 32, 96);
        ped->setHealth(health);
        // The pre-increment makes the first ped's group 101, the next 102, and so on.
        ped->setGroupId(static_cast<uint32_t>(100 + ++peds_));
        return ped;
    }
    Solid *addStatic(const WorldPoint &w, int health) {
        // Statics are owned here rather than by the scene; unique_ptr keeps each Solid at a fixed
        // address when the vector grows, so the pointer put into the spatial grid stays valid.
        statics_.push_back(std::make_unique<Solid>(w, 32, 32, 96));
        statics_.back()->setHealth(health);
        mission().insertIntoSpatialGrid(mission().staticSpatialGrid(), statics_.back().get());
        return statics_.back().get();
    }
    Mission &mission() { return scene_.mission(); }

  private:
    cx_test::Scene scene_;
    uint32_t peds_ = 0;
    std::vector<std::unique_ptr<Solid>> statics_;
};

TEST(LineOfFireTest, TilesStopTheLineWhereTheyShould) {
    struct Case {
        const char *name;
        WorldPoint from;
        WorldPoint to;
        double range;
        // The result bits seen here: 0x01 the line got through, 0x08 it was cut at the range, 0x10
        // a tile stopped it, 0x18 both, and 0x20 it left the map.
        uint8_t bits;
        WorldPoint end; // the end after an update
        // Always the full from-to length, even when the line was cut short, and left at -1 when it
        // left the map.
        double distance;
    };
    const Case cases[] = {
        {"ends coincide", {100, 384, 64}, {100, 384, 64}, 1000, 0x01, {100, 384, 64}, 0},
        {"open air", {10, 128, 64}, {1000, 128, 64}, 2000, 0x01, {1000, 128, 64}, 990},
        {"cut at the range", {10, 128, 64}, {1000, 128, 64}, 500, 0x08, {510, 128, 64}, 990},
        {"as long as the range", {10, 128, 64}, {510, 128, 64}, 500, 0x08, {510, 128, 64}, 500},
        // The last free sample is written back, one step short of the block.
        {"solid block", {128, 384, 64}, {700, 384, 64}, 2000, 0x10, {248, 384, 64}, 572},
        {"solid block past the range",
         {128, 384, 64},
         {700, 384, 64},
         300,
         0x18,
         {248, 384, 64},
         572},
        {"eight units never meet a tile",
         {250, 384, 64},
         {258, 384, 64},
         2000,
         0x01,
         {258, 384, 64},
         8},
        {"leaving a floor cell",
         {1100, 384, 64},
         {1400, 384, 64},
         2000,
         0x01,
         {1400, 384, 64},
         300},
        {"over the slope", {868, 10, 100}, {868, 700, 100}, 2000, 0x01, {868, 700, 100}, 690},
        {"into the slope", {868, 10, 40}, {868, 700, 40}, 2000, 0x10, {868, 250, 40}, 690},
        // The head of a ped on a floor of the top level is as high as a line
        // reaches; above it a line leaves the map.
        {"up to the head of a ped on the top floor",
         {10, 128, 64},
         {10, 128, 384},
         2000,
         0x01,
         {10, 128, 384},
         320},
        {"above the top level", {10, 128, 64}, {10, 128, 385}, 2000, 0x20, {10, 128, 385}, -1},
        // Squares past 2^32 must not wrap.
        {"longer than 65535", {0, 128, 0}, {70000, 128, 0}, 1e9, 0x01, {70000, 128, 0}, 70000},
        {"exactly 65536", {0, 128, 0}, {65536, 128, 0}, 1e9, 0x01, {65536, 128, 0}, 65536},
    };
    for (const Case &c : cases) {
        Range r;
        WorldPoint end = c.to;
        double distance = -1;
        // Trace for "solid block": samples fall every 8 units from x 128, and 128 + 15 * 8 = 248
        // is the last one before 256, the west edge of the block at tile x 1.
        EXPECT_EQ(r.mission().checkBlockedByTile(c.from, &end, true, c.range, &distance), c.bits)
            << c.name;
        EXPECT_EQ(end, c.end) << c.name;
        EXPECT_DOUBLE_EQ(distance, c.distance) << c.name;
    }
}

TEST(LineOfFireTest, OnlyLivingBlockersStopTheLineAndTheNearestWins) {
    Range r;
    PedInstance *shooter = r.addPed({300, 128, 0});
    PedInstance *dead = r.addPed({500, 128, 0}, 0);
    Solid *wreck = r.addStatic({700, 128, 0}, 0); // health 0 still blocks
    PedInstance *far = r.addPed({900, 128, 0});
    r.mission().buildDynamicSpatialGrid();
    // Tile x 1 covers world x 256 to 511, so it holds both the shooter at 300 and the dead ped at
    // 500; only the dead one must be missing.
    for (const cx_knl::MapObject *o : r.mission().getObjectsAtTile(TilePoint(1, 0, 0))) {
        EXPECT_NE(o, dead);
    }
    // A tile off the map yields an empty list rather than an error.
    EXPECT_TRUE(r.mission().getObjectsAtTile(TilePoint(-1, 0, 0)).empty());

    WorldPoint a(300, 128, 48);
    WorldPoint b(1200, 128, 48);
    double d = 900;
    EXPECT_EQ(r.mission().checkBlockedByObject(&a, &b, &d, shooter), wreck);
    // The start is moved to where the line meets the wreck's west face, 700 - 32 = 668, and d
    // becomes the distance from the old start, 668 - 300 = 368.
    EXPECT_EQ(a, WorldPoint(668, 128, 48));
    EXPECT_DOUBLE_EQ(d, 368);

    wreck->setBlockerFlag(false);
    a = WorldPoint(300, 128, 48);
    b = WorldPoint(1200, 128, 48);
    d = 900;
    // The living ped at 900 is found only once the wreck no longer counts as a blocker; the
    // shooter itself is skipped.
    EXPECT_EQ(r.mission().checkBlockedByObject(&a, &b, &d, shooter), far);

    // A group-mate of the shooter is protected from its fire.
    far->setGroupId(shooter->groupId());
    a = WorldPoint(300, 128, 48);
    b = WorldPoint(1200, 128, 48);
    d = 900;
    EXPECT_EQ(r.mission().checkBlockedByObject(&a, &b, &d, shooter), nullptr);
}

// With no length the line is a point: it is blocked by what stands there.
TEST(LineOfFireTest, AZeroLengthLineIsBlockedByTheObjectItStandsIn) {
    Range r;
    PedInstance *p = r.addPed({500, 128, 0});
    r.mission().buildDynamicSpatialGrid();
    WorldPoint a(500, 128, 40);
    WorldPoint b = a;
    double d = 0;
    // There is no shooter to skip, and the point (500, 128, 40) lies inside the ped's 96-high
    // body.
    EXPECT_EQ(r.mission().checkBlockedByObject(&a, &b, &d, nullptr), p);
    EXPECT_EQ(a, WorldPoint(500, 128, 40));
}

TEST(LineOfFireTest, ShootingLineReportsTheFirstBlocker) {
    struct Case {
        const char *name;
        bool aimAtNear; // else at the far ped
        uint8_t update;
        // 0x01 means the aimed-at object was met first, 0x06 that another object came before it.
        uint8_t bits;
        // True when the target pointer ends up pointing at the nearer ped.
        bool targetBecomesNear;
    };
    const Case cases[] = {
        {"aimed at the first object", true, 0, 0x01, true},
        {"another object first", false, 0, 0x06, false},
        {"another object first, updated", false, 1, 0x06, true},
    };
    for (const Case &c : cases) {
        Range r;
        PedInstance *shooter = r.addPed({300, 128, 0});
        PedInstance *nearPed = r.addPed({600, 128, 0});
        PedInstance *farPed = r.addPed({1000, 128, 0});
        r.mission().buildDynamicSpatialGrid();
        Mission::BlockerCriteria crit;
        crit.update = c.update;
        crit.range = 5000;
        crit.shooter = shooter;
        ShootableMapObject *target = c.aimAtNear ? nearPed : farPed;
        WorldPoint pos;
        double d = 0;
        const WorldPoint from(300, 128, 0);
        // With update 0 the target is left as it was; with update 1 it is replaced by the object
        // that blocks first.
        EXPECT_EQ(r.mission().checkIfBlockersInShootingLine(from, crit, &target, &pos, &d), c.bits)
            << c.name;
        EXPECT_EQ(target == nearPed, c.targetBecomesNear) << c.name;
    }
}

} // namespace
