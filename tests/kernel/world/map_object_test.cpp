/*
 * Checks the geometry and life rules of map objects: tile and world coordinates, tile-offset
 * arithmetic, the 256-step compass and its sectors, and screen projection of offsets. It also
 * covers nature names, death by health, the order of animation hooks, clipping of segments by a
 * blocking box, and path blocking. The last group checks DamageToInflict records. Probe and its
 * Box subclass stand in for real objects; their overrides draw nothing and refuse moves, and Probe
 * keeps the order in which its hooks are called.
 */
#include "kernel/world/map_object.h"

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/world/damage_to_inflict.h"
#include "kernel/world/shootable_map_object.h"
#include "kernel/world/shootable_movable_map_object.h"
#include "support/world_printers.h"

namespace {

using cx_knl::DamageToInflict;
using cx_knl::MapObject;
using cx_knl::ShootableMovableMapObject;
using cx_knl::TilePoint;
using cx_knl::WorldPoint;

// A mover that records the order of its hooks.
class Probe : public ShootableMovableMapObject {
  public:
    // The 7 and 256 are passed through to ShootableMovableMapObject unchanged.
    explicit Probe(ObjectNature nature = kNaturePed, const TilePoint &pos = {})
        : ShootableMovableMapObject(7, nullptr, nature, 256) {
        setPosition(pos);
    }
    void draw(const cx_eng::Point2D &) override {}
    // Records each state update with its tick length, so the order relative to animation ends can
    // be checked.
    void doUpdateState(unsigned int ms) override {
        calls.push_back("update " + std::to_string(ms));
    }
    void handleAnimationEnded() override { calls.push_back("ended"); }
    bool initMovementToDestination(cx_knl::Mission *, const TilePoint &) override { return false; }
    bool doMove(unsigned int) override { return false; }
    std::vector<std::string> calls;
};

TEST(WorldPointTest, ConvertsBothWaysWithFloorForNegatives) {
    struct Case {
        TilePoint tile;
        WorldPoint world;
    };
    // A tile is 256 world units in x and y and 128 in z. Negative world values floor, so world -1
    // is tile -1 offset 255, and -257 is tile -2 offset 255 (-512 + 255).
    const Case cases[] = {
        {{0, 0, 0, 0, 0, 0}, {0, 0, 0}},
        {{3, 5, 2, 17, 255, 127}, {3 * 256 + 17, 5 * 256 + 255, 2 * 128 + 127}},
        {{-1, -2, -1, 255, 0, 127}, {-1, -512, -1}},
        {{-2, 0, -2, 255, 0, 127}, {-257, 0, -129}},
        {{300, 400, 60, 1, 2, 3}, {300 * 256 + 1, 400 * 256 + 2, 60 * 128 + 3}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(WorldPoint(c.tile), c.world) << c.world.x << "," << c.world.y << "," << c.world.z;
        EXPECT_EQ(TilePoint(c.world), c.tile) << c.world.x << "," << c.world.y << "," << c.world.z;
    }
}

TEST(MapObjectTest, SettingAnOffsetCarriesWholeTilesBothWays) {
    struct Case {
        char axis;
        int tile;
        int value;
        int expectedTile;
        int expectedOffset;
    };
    // The offset carries into the tile by floor division. From tile 5, -257 gives 5 * 256 - 257 =
    // 1023, which is tile 3 offset 255. In z the step is 128, so -129 from tile 3 gives 384 - 129
    // = 255, which is tile 1 offset 127.
    const Case cases[] = {
        {'x', 5, -1, 4, 255},  {'x', 5, 256, 6, 0},    {'x', 5, -257, 3, 255},
        {'x', 5, 512, 7, 0},   {'x', 5, 255, 5, 255},  {'y', 2, -256, 1, 0},
        {'y', 2, 300, 3, 44},  {'z', 3, -129, 1, 127}, {'z', 3, 128, 4, 0},
        {'z', 3, 127, 3, 127},
    };
    for (const Case &c : cases) {
        Probe p;
        p.setPosition({c.tile, c.tile, c.tile});
        int tile = 0;
        int offset = 0;
        if (c.axis == 'x') {
            p.setOffX(c.value);
            tile = p.tileX();
            offset = p.offX();
        } else if (c.axis == 'y') {
            p.setOffY(c.value);
            tile = p.tileY();
            offset = p.offY();
        } else {
            p.setOffZ(c.value);
            tile = p.tileZ();
            offset = p.offZ();
        }
        EXPECT_EQ(tile, c.expectedTile) << c.axis << " " << c.value;
        EXPECT_EQ(offset, c.expectedOffset) << c.axis << " " << c.value;
    }
}

TEST(MapObjectTest, OffsetMovesReportTileChangesOnlyAndKeepTheLevel) {
    struct Case {
        int dx;
        int dy;
        bool changed;
        TilePoint expected;
    };
    // Trace for the last case: x is 4 * 256 + 100 - 612 = 512, giving tile 2 offset 0. y is 1124 +
    // 700 = 1824, giving tile 7 offset 32. The level and z offset never change.
    const Case cases[] = {
        {0, 0, false, {4, 4, 2, 100, 100, 50}},  {50, -60, false, {4, 4, 2, 150, 40, 50}},
        {156, 0, true, {5, 4, 2, 0, 100, 50}},   {0, -101, true, {4, 3, 2, 100, 255, 50}},
        {-612, 700, true, {2, 7, 2, 0, 32, 50}},
    };
    for (const Case &c : cases) {
        Probe p(MapObject::kNaturePed, TilePoint(4, 4, 2, 100, 100, 50));
        EXPECT_EQ(p.addOffsetToPosition(c.dx, c.dy), c.changed) << c.dx << "," << c.dy;
        EXPECT_EQ(p.position(), c.expected) << c.dx << "," << c.dy;
    }
}

TEST(MapObjectTest, DirectionOfAVectorFollowsTheCompass) {
    struct Case {
        int dx;
        int dy;
        int dir;
    };
    // A turn is 256 steps: +y is 0, +x is 64, -y is 128 and -x is 192. Vectors just beside an axis
    // show which side of each boundary they fall on, for example (1000, 1) gives 63 while (1000,
    // -1) gives 64.
    const Case cases[] = {
        {0, 5, 0},     {0, -5, 128}, {5, 0, 64},   {-5, 0, 192},  {1, 1, 32},      {1, -1, 96},
        {-1, -1, 160}, {-1, 1, 224}, {1, 1000, 0}, {1000, 1, 63}, {-1, 1000, 255}, {1000, -1, 64},
    };
    for (const Case &c : cases) {
        Probe p;
        int out = -1;
        p.setDirection(c.dx, c.dy, &out);
        EXPECT_EQ(out, c.dir) << c.dx << "," << c.dy;
        // When an out pointer is given, only it receives the result.
        EXPECT_EQ(p.direction(), 0) << "an out parameter leaves the object alone";
        p.setDirection(c.dx, c.dy, nullptr);
        EXPECT_EQ(p.direction(), c.dir) << c.dx << "," << c.dy;
    }
    Probe p;
    p.setDirection(77);
    int out = -1;
    // A zero vector has no direction, so neither the out value nor the object's own direction
    // changes.
    p.setDirection(0, 0, &out);
    p.setDirection(0, 0, nullptr);
    EXPECT_EQ(out, -1);
    EXPECT_EQ(p.direction(), 77);
}

TEST(MapObjectTest, TurnsTowardPointsAndObjectsIgnoringHeight) {
    Probe p(MapObject::kNaturePed, TilePoint(2, 2, 0, 128, 128, 0));
    p.setDirection(10);
    // A point straight above or below has no horizontal direction, so the heading is kept.
    p.setDirectionTowardPosition(WorldPoint(TilePoint(2, 2, 5, 128, 128, 0)));
    EXPECT_EQ(p.direction(), 10) << "its own column leaves the direction unchanged";
    p.setDirectionTowardPosition({2 * 256 + 128, 0, 0});
    EXPECT_EQ(p.direction(), 128);
    Probe east(MapObject::kNaturePed, TilePoint(9, 2, 3, 128, 128, 0));
    p.setDirectionTowardObject(east);
    EXPECT_EQ(p.direction(), 64);
}

TEST(MapObjectTest, DiscreteDirectionSectorsAreCentredOnTheirDirection) {
    struct Case {
        int n;
        int dir;
        int sector;
    };
    // With n sectors each covers 256 / n steps centred on its direction, so for 8 sectors sector 0
    // runs from 240 through 15. A direction outside 0 to 255 gives n, one past the last sector.
    const Case cases[] = {
        {8, 240, 0}, {8, 255, 0}, {8, 0, 0},   {8, 15, 0},  {8, 16, 1}, {8, 47, 1},
        {8, 48, 2},  {8, 208, 7}, {8, 239, 7}, {4, 31, 0},  {4, 32, 1}, {4, 224, 0},
        {4, 223, 3}, {8, 256, 8}, {8, -1, 8},  {4, 300, 4},
    };
    for (const Case &c : cases) {
        Probe p;
        p.setDirection(c.dir);
        EXPECT_EQ(p.getDiscreteDirection(c.n), c.sector) << c.n << " sectors, direction " << c.dir;
    }
}

TEST(MapObjectTest, OffsetsProjectIntoTheTileWithTruncation) {
    struct Case {
        int ox;
        int oy;
        int oz;
        cx_eng::Point2D expected;
    };
    // The cases fit x + (ox - oy) / 8 and y + (ox + oy) / 16 - oz / 8, each sum truncated as a
    // whole. For (255, 255, 127) this gives x = 100 and y = 50 + 31 - 15 = 66; for (0, 9, 0), -9 /
    // 8 truncates to -1, giving x 99.
    const Case cases[] = {
        {0, 0, 0, {100, 50}},       {255, 0, 0, {131, 65}}, {0, 255, 0, {69, 65}},
        {255, 255, 127, {100, 66}}, {7, 0, 7, {100, 50}},   {0, 9, 0, {99, 50}},
    };
    for (const Case &c : cases) {
        Probe p(MapObject::kNaturePed, TilePoint(1, 1, 0, c.ox, c.oy, c.oz));
        EXPECT_EQ(p.addOffs({100, 50}), c.expected) << c.ox << "," << c.oy << "," << c.oz;
    }
}

TEST(MapObjectTest, NatureNamesOnlyTheFourDrawnKinds) {
    const std::pair<MapObject::ObjectNature, const char *> cases[] = {
        {MapObject::kNaturePed, "Ped"},
        {MapObject::kNatureWeapon, "Weapon"},
        {MapObject::kNatureStatic, "Static"},
        {MapObject::kNatureVehicle, "Vehicle"},
        {MapObject::kNatureSfx, "Undefined"},
        {MapObject::kNatureUndefined, "Undefined"},
        {static_cast<MapObject::ObjectNature>(3), "Undefined"},
    };
    // Sfx, Undefined and any unnamed value all share the "Undefined" name.
    for (auto [nature, name] : cases) {
        EXPECT_STREQ(Probe(nature).natureName(), name);
    }
}

// Shots, blasts and the mission's checks skip the dead: an object with no
// health left, a fresh one included, is dead.
TEST(MapObjectTest, AnObjectWithNoHealthLeftIsDead) {
    Probe p;
    EXPECT_TRUE(p.isDead()) << "a fresh object has no health";
    for (const auto &[health, dead] :
         {std::pair{1, false}, std::pair{0, true}, std::pair{-1, true}, std::pair{255, false}}) {
        p.setHealth(health);
        EXPECT_EQ(p.isDead(), dead) << health;
    }
}

TEST(MapObjectTest, AnimateUpdatesThenTicksThenReportsTheEndOnce) {
    Probe p;
    // Only the drawn animation id 300 is checked; the other arguments are passed as they stand.
    const uint16_t once = p.animationPlayer()->addAnimation(300, cx_eng::kAnimationModeOnce, 10, 0);
    p.animationPlayer()->play(once);
    EXPECT_EQ(p.getDrawAnimation(), 300);
    p.animate(50);
    EXPECT_EQ(p.calls, (std::vector<std::string>{"update 50"}));
    p.animate(60);
    // The 60 ms tick runs its update first and then reports the end. The 100 ms tick reports no
    // second end, since the animation plays once.
    p.animate(100);
    EXPECT_EQ(p.calls, (std::vector<std::string>{"update 50", "update 60", "ended", "update 100"}));
}

// A 64 x 64 x 128 box standing at world (1000, 2000, 256).
class Box : public Probe {
  public:
    // Half-sizes 32 in x and y around the centre, and 128 upward from the base at z 256.
    Box() : Probe(kNatureStatic, TilePoint(WorldPoint(1000, 2000, 256))) { setSize(32, 32, 128); }
};

struct Segment {
    WorldPoint from;
    WorldPoint to;
};

// Gives isBlocker a unit direction per axis. A zero-length segment would divide by zero here, so
// every case passes two distinct ends.
bool clip(const MapObject &o, Segment &s) {
    const double dx = s.to.x - s.from.x;
    const double dy = s.to.y - s.from.y;
    const double dz = s.to.z - s.from.z;
    const double len = std::sqrt(dx * dx + dy * dy + dz * dz);
    // isBlocker moves from and to onto the entry and exit points when the segment crosses the box.
    double inc[3] = {dx / len, dy / len, dz / len};
    return o.isBlocker(&s.from, &s.to, inc);
}

TEST(MapObjectBlockerTest, ClipsSegmentsToTheBoxOnTheirIncomingSides) {
    struct Case {
        const char *name;
        Segment in;
        bool hit;
        Segment out;
    };
    // Entry and exit follow the direction of travel: a reversed segment gets the same points
    // swapped. The far side lands on 1031 and 383, one unit inside the box's upper bounds.
    const Case cases[] = {
        {"along x through the box",
         {{900, 2000, 300}, {1100, 2000, 300}},
         true,
         {{968, 2000, 300}, {1031, 2000, 300}}},
        {"along x, the other way",
         {{1100, 2000, 300}, {900, 2000, 300}},
         true,
         {{1031, 2000, 300}, {968, 2000, 300}}},
        {"along y",
         {{1000, 1900, 300}, {1000, 2100, 300}},
         true,
         {{1000, 1968, 300}, {1000, 2031, 300}}},
        {"straight down",
         {{1000, 2000, 600}, {1000, 2000, 0}},
         true,
         {{1000, 2000, 383}, {1000, 2000, 256}}},
        {"passes beside",
         {{900, 2100, 300}, {1100, 2100, 300}},
         false,
         {{900, 2100, 300}, {1100, 2100, 300}}},
        {"passes over",
         {{900, 2000, 400}, {1100, 2000, 400}},
         false,
         {{900, 2000, 400}, {1100, 2000, 400}}},
        {"stops short",
         {{800, 2000, 300}, {960, 2000, 300}},
         false,
         {{800, 2000, 300}, {960, 2000, 300}}},
        {"diagonal passes a corner",
         {{900, 2000, 300}, {1000, 1900, 300}},
         false,
         {{900, 2000, 300}, {1000, 1900, 300}}},
    };
    for (const Case &c : cases) {
        Box b;
        Segment s = c.in;
        EXPECT_EQ(clip(b, s), c.hit) << c.name;
        EXPECT_EQ(s.from, c.out.from) << c.name;
        EXPECT_EQ(s.to, c.out.to) << c.name;
    }
}

// A steep shot enters through the top face: the z parameters choose where
// the segment is cut, so y keeps only the part above the box.
TEST(MapObjectBlockerTest, SteepSegmentsAreCutOnTheLevelAxis) {
    Box b;
    Segment s{{1000, 1900, 600}, {1000, 2000, 300}};
    ASSERT_TRUE(clip(b, s));
    // Truncation of the products may land one unit short.
    EXPECT_EQ(s.from.x, 1000);
    EXPECT_NEAR(s.from.y, 1972, 1);
    EXPECT_NEAR(s.to.y, 2014, 1);
    EXPECT_NEAR(s.from.z, 383, 1);
    EXPECT_NEAR(s.to.z, 256, 1);
}

TEST(MapObjectBlockerTest, AnObjectThatDoesNotBlockLeavesTheSegmentAlone) {
    Box b;
    b.setBlockerFlag(false);
    Segment s{{900, 2000, 300}, {1100, 2000, 300}};
    EXPECT_FALSE(clip(b, s));
    EXPECT_EQ(s.from, WorldPoint(900, 2000, 300));
    EXPECT_EQ(s.to, WorldPoint(1100, 2000, 300));
}

TEST(MapObjectTest, DistancesDoNotWrapOnLargeMaps) {
    Probe a(MapObject::kNaturePed, TilePoint(0, 0, 0, 0, 0, 0));
    Probe b(MapObject::kNaturePed,
            TilePoint(300, 0, 0, 0, 0, 0)); // 76800 units away: its square needs more than 32 bits
    // The square of 76800 is past 2^32, so the exact result shows the squares are not wrapped.
    EXPECT_DOUBLE_EQ(a.distanceToPosition(b.worldPosition()), 76800.0);
    EXPECT_DOUBLE_EQ(a.distanceToPosition(TilePoint(0, 3, 1, 0, 0, 0)),
                     std::sqrt(768.0 * 768 + 128 * 128));
    // isCloseTo is strict: a distance of exactly the limit is not close, so an object is close to
    // itself only for a limit above zero.
    EXPECT_FALSE(a.isCloseTo(&b, 300));
    EXPECT_FALSE(a.isCloseTo(&b, 76800));
    EXPECT_TRUE(a.isCloseTo(&b, 76801));
    EXPECT_FALSE(a.isCloseTo(&a, 0));
    EXPECT_TRUE(a.isCloseTo(&a, 1));
}

TEST(MapObjectTest, PathBlockerRecordsAndReleasesTheBlocker) {
    Probe mover;
    Probe door(MapObject::kNatureStatic);
    Probe other;
    // Only tx (4), oy (1) and the permanent flag are read back from the recorded position.
    mover.blockPathWith(&door, true, 4, 5, 1, 0, 1);
    EXPECT_TRUE(mover.isBlockedBy(&door));
    EXPECT_FALSE(mover.isBlockedBy(&other));
    EXPECT_TRUE(mover.pathBlocker().permanent);
    // Releasing drops the blocker and the permanent flag but leaves the recorded position in
    // place.
    mover.unblockPath();
    EXPECT_FALSE(mover.isBlockedBy(&door));
    EXPECT_FALSE(mover.isBlockedBy(nullptr));
    EXPECT_FALSE(mover.pathBlocker().permanent);
    EXPECT_EQ(mover.pathBlocker().tx, 4) << "the position stays";
    EXPECT_EQ(mover.pathBlocker().oy, 1);

    mover.path().push_back({1, 1, 0});
    mover.setSpeed(500);
    // Clearing the destination both empties the path and stops the object.
    mover.clearDestination();
    EXPECT_TRUE(mover.path().empty());
    EXPECT_EQ(mover.speed(), 0);
}

TEST(DamageToInflictTest, ZeroRecordAndCopiesStandAlone) {
    DamageToInflict zero;
    EXPECT_EQ(zero.dtype, cx_knl::kDmgTypeNone);
    EXPECT_EQ(zero.owner, nullptr);
    EXPECT_EQ(zero.weapon, nullptr);
    Probe victim;
    victim.handleHit(zero); // the default reaction accepts any record

    Probe car(MapObject::kNatureVehicle);
    DamageToInflict crush;
    crush.dtype = cx_knl::kDmgTypeCrush;
    // kCrushValue is 1024 and the crush type is 16. The copy's later changes must not reach the
    // original record.
    crush.dvalue = DamageToInflict::kCrushValue;
    crush.owner = &car;
    DamageToInflict copy = crush;
    copy.dvalue = 5;
    copy.originPt = {1, 2, 3};
    EXPECT_EQ(crush.dvalue, 1024);
    EXPECT_EQ(crush.originPt, WorldPoint());
    EXPECT_EQ(crush.dtype, 16);
    const int kinds[] = {cx_knl::kDmgTypeBullet, cx_knl::kDmgTypeLaser,
                         cx_knl::kDmgTypeBurn,   cx_knl::kDmgTypeExplosion,
                         cx_knl::kDmgTypeCrush,  cx_knl::kDmgTypePersuade};
    int seen = 0;
    for (int kind : kinds) {
        // A nonzero kind with kind & (kind - 1) == 0 is a power of two, and the running OR shows
        // no two kinds share a bit, so the kinds can be combined as a mask.
        EXPECT_EQ(kind & (kind - 1), 0) << kind << " is a single bit";
        EXPECT_EQ(seen & kind, 0) << kind;
        seen |= kind;
    }
}

} // namespace
