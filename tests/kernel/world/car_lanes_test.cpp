/*
 * Tests laneWaypoints, which turns a route of tiles into waypoints whose in-tile offsets keep a
 * car on the lane of its direction. Straight legs give one waypoint per tile; a turn replaces the
 * corner tile by six points on a curve from the incoming lane's edge to the outgoing one; routes
 * that start off the road or are one tile long take their lane from the direction they leave by,
 * or from a one-way piece under them. RoadWorld draws the map, and Offsets compares only the
 * in-tile x and y.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/world/car_lanes.h"
#include "kernel/world/map.h"
#include "support/ascii_map.h"
#include "support/world_printers.h"

namespace car_lanes_test {

namespace {

using cx_knl::TilePoint;

// A drawn road map with its tiles.
struct RoadWorld {
    // Members are initialised in declaration order, so ascii must stay before tiles and tiles
    // before map, which is built from tiles.get().
    explicit RoadWorld(cx_test::AsciiMap::Levels levels)
        : ascii(std::move(levels), cx_test::AsciiMap::roadLegend()), tiles(ascii.tileManager()),
          map(ascii.map(tiles.get())) {}
    cx_test::AsciiMap ascii;
    std::unique_ptr<cx_eng::TileManager> tiles;
    std::unique_ptr<cx_knl::Map> map;
};

// Compares waypoints by in-tile offset alone; the operator<< lets failures print them.
struct Offsets {
    int ox;
    int oy;
    friend bool operator==(const Offsets &, const Offsets &) = default;
};

std::ostream &operator<<(std::ostream &os, const Offsets &o) {
    return os << "(" << o.ox << ", " << o.oy << ")";
}

std::vector<Offsets> offsetsOf(const std::vector<TilePoint> &points) {
    std::vector<Offsets> out;
    for (const TilePoint &p : points) {
        out.push_back({p.ox, p.oy});
    }
    return out;
}

// Route tiles on level 0 with centred offsets, as a route would give them.
std::vector<TilePoint> tiles(std::initializer_list<std::pair<int, int>> xy) {
    std::vector<TilePoint> out;
    for (const auto &[x, y] : xy) {
        out.emplace_back(x, y, 0, 128, 128, 0);
    }
    return out;
}

// Plain floor with no road pieces, so lanes follow only the route's direction.
const cx_test::AsciiMap::Levels kOpenGround = {{
    "#####",
    "#####",
    "#####",
    "#####",
    "#####",
}};

TEST(CarLanes, StraightRoutesKeepToTheLaneOfTheirDirection) {
    RoadWorld world(kOpenGround);
    struct Case {
        const char *name;
        TilePoint car;
        std::vector<TilePoint> path;
        Offsets lane;
    };
    // Along the direction of travel the offset stays at the centre, 128; across it the lane sits
    // at 32 or 200 by direction, east and north at 32, west and south at 200.
    const Case cases[] = {
        {"east", {0, 2, 0}, tiles({{1, 2}, {2, 2}, {3, 2}}), {128, 32}},
        {"west", {4, 2, 0}, tiles({{3, 2}, {2, 2}, {1, 2}}), {128, 200}},
        {"south", {2, 0, 0}, tiles({{2, 1}, {2, 2}, {2, 3}}), {200, 128}},
        {"north", {2, 4, 0}, tiles({{2, 3}, {2, 2}, {2, 1}}), {32, 128}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<TilePoint> out = cx_knl::laneWaypoints(*world.map, c.car, c.path, false);
        ASSERT_EQ(out.size(), c.path.size());
        for (size_t i = 0; i < out.size(); ++i) {
            EXPECT_EQ(out[i], TilePoint(c.path[i].tx, c.path[i].ty, 0, c.lane.ox, c.lane.oy, 0));
        }
    }
}

TEST(CarLanes, ATurnRunsFromTheIncomingLaneToTheOutgoingOneOnACurve) {
    RoadWorld world(kOpenGround);
    // Entering (2, 2) going east and leaving it going south.
    const std::vector<TilePoint> out = cx_knl::laneWaypoints(
        *world.map, TilePoint(0, 2, 3), tiles({{1, 2}, {2, 2}, {2, 3}}), false);
    // 1 + 6 + 1 = 8 waypoints: the corner tile (2, 2) is replaced by six points from its west edge
    // (20, 32) to its south edge (200, 236).
    const std::vector<Offsets> expected = {
        {128, 32},                                                           // (1, 2) straight east
        {20, 32},   {85, 40}, {135, 65}, {171, 105}, {193, 163}, {200, 236}, // the corner
        {200, 128}, // (2, 3) straight south
    };
    EXPECT_EQ(offsetsOf(out), expected);
    for (size_t i = 1; i <= 6; ++i) {
        EXPECT_EQ(out[i].tx, 2);
        EXPECT_EQ(out[i].ty, 2);
    }
    // The route's tiles are on level 0, yet every waypoint takes level 3 from the car.
    for (const TilePoint &p : out) {
        EXPECT_EQ(p.tz, 3) << "waypoints keep the car's level";
        EXPECT_EQ(p.oz, 0);
    }
}

TEST(CarLanes, EveryTurnEntersOnItsLaneAtTheEdgeItComesThrough) {
    RoadWorld world(kOpenGround);
    struct Case {
        const char *name;
        std::pair<int, int> before; // the car's tile
        std::pair<int, int> after;  // the tile after the corner (2, 2)
        Offsets entry;
        Offsets exit;
    };
    // Each turn enters at 20 or 236 on the axis it comes along, on the incoming lane, and its last
    // corner point lies on the outgoing lane at the edge it leaves by.
    const Case cases[] = {
        {"east to south", {1, 2}, {2, 3}, {20, 32}, {200, 236}},
        {"east to north", {1, 2}, {2, 1}, {20, 32}, {32, 20}},
        {"west to south", {3, 2}, {2, 3}, {236, 200}, {200, 236}},
        {"west to north", {3, 2}, {2, 1}, {236, 200}, {32, 20}},
        {"south to east", {2, 1}, {3, 2}, {200, 20}, {236, 32}},
        {"south to west", {2, 1}, {1, 2}, {200, 20}, {20, 200}},
        {"north to east", {2, 3}, {3, 2}, {32, 236}, {236, 32}},
        {"north to west", {2, 3}, {1, 2}, {32, 236}, {20, 200}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The first tile of a route is entered from the car's own tile.
        const std::vector<TilePoint> out =
            cx_knl::laneWaypoints(*world.map, TilePoint(c.before.first, c.before.second, 0),
                                  tiles({{2, 2}, {c.after.first, c.after.second}}), false);
        // Six corner points plus the tile after; out[5] is the last corner point.
        ASSERT_EQ(out.size(), 7u);
        EXPECT_EQ((Offsets{out[0].ox, out[0].oy}), c.entry);
        EXPECT_EQ((Offsets{out[5].ox, out[5].oy}), c.exit);
    }
}

TEST(CarLanes, RoutesFromOffTheRoadStartOnTheLaneTheyLeaveBy) {
    RoadWorld world({{
        "#####",
        "#####",
        "##r##",
        "#####",
        "#####",
    }});
    struct Case {
        const char *name;
        TilePoint car;
        std::vector<TilePoint> path;
        std::vector<Offsets> expected;
    };
    // The road piece at (2, 2) sets its lane whatever the car's approach: from (2, 4), moving
    // north, it still gets the east lane (128, 32). Without a piece the larger of dx and dy wins:
    // (1, 0) to (1, 3) is south, (4, 1) to (1, 2) is west.
    const Case cases[] = {
        // The first tile takes the direction it is left by, not the
        // diagonal step onto it.
        {"first tile of several", {1, 1, 0}, tiles({{2, 2}, {3, 2}}), {{128, 32}, {128, 32}}},
        {"one tile of one-way type 7", {2, 4, 0}, tiles({{2, 2}}), {{128, 32}}},
        {"one tile: mainly south", {1, 0, 0}, tiles({{1, 3}}), {{200, 128}}},
        {"one tile: mainly west", {4, 1, 0}, tiles({{1, 2}}), {{128, 200}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(offsetsOf(cx_knl::laneWaypoints(*world.map, c.car, c.path, true)), c.expected);
    }
}

TEST(CarLanes, AOneTileRouteReadsTheOneWayPieceUnderACarStandingAboveIt) {
    // The road piece is on level 0 and the car stands on level 1 above it; the lane is read from
    // the piece below, while the waypoint keeps level 1.
    RoadWorld world(cx_test::AsciiMap::Levels{{"##r##"}, {"....."}});
    const std::vector<TilePoint> out =
        cx_knl::laneWaypoints(*world.map, TilePoint(0, 0, 1), {TilePoint(2, 0, 0)}, true);
    EXPECT_EQ(offsetsOf(out), (std::vector<Offsets>{{128, 32}}));
    EXPECT_EQ(out[0].tz, 1);
}

TEST(CarLanes, AnEmptyRouteStaysEmpty) {
    RoadWorld world(kOpenGround);
    // No route tiles give no waypoints, whatever the car's tile.
    EXPECT_TRUE(cx_knl::laneWaypoints(*world.map, TilePoint(1, 1, 0), {}, false).empty());
}

} // namespace

} // namespace car_lanes_test
