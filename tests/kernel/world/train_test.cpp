/*
 * Tests the train vehicles. A TrainHead locomotive pulls a singly linked chain of TrainBody cars,
 * built with appendTrainBody and read with nextCar. The tests cover its speed ramp and stopping
 * rule along one axis, the wreck rule that halts the whole chain, and the platform search that
 * decides where let-out passengers stand. The factory helpers build loose locomotives and wagons
 * with no map. The TrainScene fixture instead puts a locomotive, a recording wagon and five peds
 * into a scene mission, so boarding, dropping, crushing and wrecking go through that mission's
 * vehicles and ticks. The platform count is checked against a whole-grid breadth-first reference
 * over a flood grid drawn as text.
 */
#include <cmath>
#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/missions/mission.h"
#include "kernel/peds/ped_instance.h"
#include "kernel/world/map.h"
#include "kernel/world/train.h"
#include "support/ascii_map.h"
#include "support/recording_target.h"
#include "support/scene.h"
#include "support/world_printers.h"

namespace {

using cx_knl::FloodNode;
using cx_knl::Grid;
using cx_knl::Mission;
using cx_knl::PedInstance;
using cx_knl::TilePoint;
using cx_knl::TrainBody;
using cx_knl::TrainHead;
using cx_knl::Vehicle;
using cx_knl::WorldPoint;

// Base speed of every locomotive built here; the ramp test expects the cruising speed to equal it,
// 1280 units a second.
constexpr int kBaseSpeed = 1280;
// Full health of every car built here; a hit of this many points takes a car to 0, as the scene
// tests check.
constexpr int kHealth = 20;

// A locomotive with id 1 and no map, placed at pos; alongX picks the axis its track runs along,
// which is also the only axis its route is measured on.
std::unique_ptr<TrainHead> locomotive(const TilePoint &pos, bool alongX = true,
                                      int baseSpeed = kBaseSpeed) {
    auto head = std::make_unique<TrainHead>(1, Vehicle::kVehicleTypeTrainHead, nullptr, kHealth,
                                            alongX, baseSpeed);
    head->setPosition(pos);
    return head;
}

// A wagon with the given id and no map; it passes 0 where the locomotive passes its base speed.
std::unique_ptr<TrainBody> wagon(uint16_t id, const TilePoint &pos, bool alongX = true) {
    auto car = std::make_unique<TrainBody>(id, Vehicle::kVehicleTypeTrainBody, nullptr, kHealth,
                                           alongX, 0);
    car->setPosition(pos);
    return car;
}

// The world x of a point `units` along x from p.
TilePoint aheadAlongX(const TilePoint &p, int units) {
    // Adding in world units lets the offset cross tiles: 1000 units from tile x 10 at offset 0
    // gives world x 3560, which is tile 13 at offset 232.
    WorldPoint w(p);
    w.x += units;
    return TilePoint(w);
}

// The steps run in order on the same chain, so each row depends on those before it. The second
// append of w1 fails because w1 is already linked. b may take a as its next car, since a's chain
// ends at w2 without reaching b. a may not then take b, because b already leads back to a.
TEST(TrainChain, AppendingRefusesWhatWouldBreakOrLoopTheChain) {
    auto a = locomotive(TilePoint(10, 5, 1));
    auto b = locomotive(TilePoint(20, 5, 1));
    auto w1 = wagon(2, TilePoint(9, 5, 1));
    auto w2 = wagon(3, TilePoint(8, 5, 1));
    struct Step {
        const char *name;
        TrainHead *head;
        TrainBody *car;
        bool accepted;
    };
    const Step steps[] = {
        {"nothing", a.get(), nullptr, false},
        {"the locomotive itself", a.get(), a.get(), false},
        {"a wagon", a.get(), w1.get(), true},
        {"the same wagon again", a.get(), w1.get(), false},
        {"a second wagon", a.get(), w2.get(), true},
        {"the first wagon behind the second", a.get(), w1.get(), false},
        {"a locomotive whose chain does not lead back", b.get(), a.get(), true},
        {"a locomotive whose chain leads back", a.get(), b.get(), false},
    };
    for (const Step &s : steps) {
        EXPECT_EQ(s.head->appendTrainBody(s.car), s.accepted) << s.name;
    }
    // After the table the links are a -> w1 -> w2 and b -> a; no refused step left a link behind.
    EXPECT_EQ(a->nextCar(), w1.get());
    EXPECT_EQ(w1->nextCar(), w2.get());
    EXPECT_EQ(w2->nextCar(), nullptr);
    EXPECT_EQ(b->nextCar(), a.get());
    // holdsInChain reaches the cars behind the locomotive but not the locomotive itself.
    EXPECT_TRUE(a->holdsInChain(w2.get()));
    EXPECT_FALSE(a->holdsInChain(a.get()));
}

TEST(TrainChain, ACouplingThatLoopsBuildsAFiniteTrainThatStillRuns) {
    // Couplings as a level could give them: wagon 1 to 2, 2 back to 1.
    auto head = locomotive(TilePoint(10, 5, 1, 0, 128));
    auto w1 = wagon(2, TilePoint(9, 5, 1, 0, 128));
    auto w2 = wagon(3, TilePoint(8, 5, 1, 0, 128));
    TrainBody *coupling[] = {w1.get(), w2.get(), w1.get()};
    for (TrainBody *car : coupling) {
        head->appendTrainBody(car);
    }
    // The third append, w1 after w2, was refused, so w2 stays last and the chain has no loop for
    // the moves below to follow.
    ASSERT_EQ(w2->nextCar(), nullptr);
    ASSERT_TRUE(head->initMovementToDestination(nullptr, aheadAlongX(head->position(), 1000)));
    EXPECT_TRUE(head->doMove(100));
    // Both wagons shift by the locomotive's first step of 6 units, as in the ramp test.
    EXPECT_EQ(WorldPoint(w1->position()).x, 9 * 256 + 6);
    EXPECT_EQ(WorldPoint(w2->position()).x, 8 * 256 + 6);
    // A null ped is reported as not aboard.
    EXPECT_FALSE(head->containsPed(nullptr));
}

// The speed the locomotive moves at, from what it has covered of its route.
TEST(TrainMovement, ATrainRampsUpFromAStopAndBrakesBeforeItsDestination) {
    // The speed follows the smaller of the distance covered and the distance left, capped at the
    // base speed and never below kTrainMinRampSpeed. For example, at 5000 of 5640 units, 640
    // remain, so the speed is 640.
    auto head = locomotive(TilePoint(2, 5, 1, 0, 128));
    auto car = wagon(2, TilePoint(1, 5, 1, 0, 128));
    ASSERT_TRUE(head->appendTrainBody(car.get()));
    ASSERT_TRUE(head->initMovementToDestination(nullptr, aheadAlongX(head->position(), 5640)));
    // Only the x distance counts toward the route, and the destination is on the same row.
    EXPECT_EQ(head->routeLength(), 5640);

    // From a stop: 64 units per second, 6 units in 100 ms, the wagon along.
    EXPECT_TRUE(head->doMove(100));
    // 64 units a second for 100 ms is 6.4 units, and the position moves by the whole 6.
    EXPECT_EQ(head->speed(), TrainHead::kTrainMinRampSpeed);
    EXPECT_EQ(head->distanceTravelled(), 6);
    EXPECT_EQ(WorldPoint(head->position()).x, 2 * 256 + 6);
    EXPECT_EQ(WorldPoint(car->position()).x, 1 * 256 + 6);

    struct Case {
        int travelled;
        int speed;
    };
    const Case cases[] = {
        {320, 320},   // a quarter of the ramp
        {640, 640},   // half of it
        {1280, 1280}, // the base speed
        {4000, 1280}, // cruising
        {5000, 640},  // 640 units before the destination
        {5600, 64},   // never below the least speed
    };
    for (const Case &c : cases) {
        // Steps of one unit, so the distance lands on each mark.
        while (head->distanceTravelled() < c.travelled) {
            // (1000 + v - 1) / v is 1000 / v rounded up, for example 2 ms at v = 640; taking the
            // max with the least ramp speed keeps the divisor above zero.
            const int v = std::max(head->speed(), TrainHead::kTrainMinRampSpeed);
            head->doMove(static_cast<unsigned int>((1000 + v - 1) / v));
        }
        // ASSERT ends the test if a step overshot a mark, since every later case reads the speed
        // at an exact distance.
        ASSERT_EQ(head->distanceTravelled(), c.travelled);
        head->doMove(1);
        EXPECT_EQ(head->speed(), c.speed) << "after " << c.travelled << " units";
    }
    // After the whole run the wagon still trails exactly one tile, 256 units, behind the
    // locomotive.
    EXPECT_EQ(WorldPoint(car->position()).x - WorldPoint(head->position()).x, -256);
}

// A stop 3 or fewer units along the track finishes the route in the first move without moving. At
// 4 units the locomotive covers the full 4 in one 100 ms move, forward or back. An offset only
// across the track gives a route of length 0.
TEST(TrainMovement, AStopWithinThreeUnitsAlongTheTrackIsReachedAtOnce) {
    struct Case {
        const char *name;
        int alongX; // units along the track
        int acrossY;
        int moved; // before it stops
    };
    const Case cases[] = {
        {"3 ahead", 3, 0, 0},    {"3 behind", -3, 0, 0},     {"4 ahead", 4, 0, 4},
        {"4 behind", -4, 0, -4}, {"only across", 0, 700, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto head = locomotive(TilePoint(10, 5, 1, 128, 128));
        const WorldPoint start(head->position());
        WorldPoint dest = start;
        dest.x += c.alongX;
        dest.y += c.acrossY;
        ASSERT_TRUE(head->initMovementToDestination(nullptr, TilePoint(dest)));
        // routeLength ignores acrossY: 700 units across adds nothing.
        EXPECT_EQ(head->routeLength(), std::abs(c.alongX));
        EXPECT_TRUE(head->doMove(100));
        EXPECT_EQ(WorldPoint(head->position()).x - start.x, c.moved);
        EXPECT_EQ(head->distanceTravelled(), std::abs(c.moved));
        // In every case this single move ends the route and resets the speed.
        EXPECT_TRUE(head->path().empty());
        EXPECT_EQ(head->speed(), 0);
    }
}

TEST(TrainMovement, ATrainAlongYMovesItsChainAlongY) {
    // alongX false: the track runs along y, so the route counts the 2000 units along y and drops
    // the 500 across x.
    auto head = locomotive(TilePoint(5, 10, 1, 128, 0), false);
    auto car = wagon(2, TilePoint(5, 11, 1, 128, 0), false);
    ASSERT_TRUE(head->appendTrainBody(car.get()));
    WorldPoint dest(head->position());
    dest.y -= 2000;
    dest.x += 500; // across the track: no part of the route
    ASSERT_TRUE(head->initMovementToDestination(nullptr, TilePoint(dest)));
    EXPECT_EQ(head->routeLength(), 2000);
    head->doMove(100);
    // Head and wagon both move 6 units toward -y (64 units a second for 100 ms), and x is
    // unchanged.
    EXPECT_EQ(WorldPoint(head->position()), WorldPoint(5 * 256 + 128, 10 * 256 - 6, 128));
    EXPECT_EQ(WorldPoint(car->position()), WorldPoint(5 * 256 + 128, 11 * 256 - 6, 128));
}

TEST(TrainMovement, ABrokenTrainNeverMovesAgain) {
    auto head = locomotive(TilePoint(10, 5, 1));
    auto car = wagon(2, TilePoint(9, 5, 1));
    ASSERT_TRUE(head->appendTrainBody(car.get()));
    ASSERT_TRUE(head->initMovementToDestination(nullptr, TilePoint(20, 5, 1)));
    ASSERT_TRUE(head->doMove(100));
    // Only the wagon is wrecked, and that alone is enough to stop the locomotive.
    car->setHealth(0);
    EXPECT_FALSE(head->doMove(100));
    EXPECT_EQ(head->speed(), 0);
    EXPECT_TRUE(head->path().empty());
    EXPECT_FALSE(head->initMovementToDestination(nullptr, TilePoint(20, 5, 1)));
    EXPECT_FALSE(car->initMovementToDestination(nullptr, TilePoint(20, 5, 1)));
    EXPECT_FALSE(car->doMove(100));
}

// A navigation grid drawn as text: '#' a walkable cell, anything else not;
// walkable neighbours on the same level are linked in all eight directions.
Grid<FloodNode> drawnFloodGrid(const std::vector<std::vector<std::string>> &levels) {
    // Bit k of a direction mask links a cell to its neighbour at kSteps[k]; referenceArea reads
    // the masks with the same table, so the two tables must stay in this order.
    static constexpr int kSteps[8][2] = {{0, 1},  {1, 1},   {1, 0},  {1, -1},
                                         {0, -1}, {-1, -1}, {-1, 0}, {-1, 1}};
    // Every level takes the size of the first one: levels[z][y] is a row and its characters are
    // the columns.
    const int h = static_cast<int>(levels[0].size());
    const int w = static_cast<int>(levels[0][0].size());
    const int l = static_cast<int>(levels.size());
    Grid<FloodNode> grid(w, h, l);
    // Cells off the grid count as not walkable, so edge cells get no links that leave the grid.
    auto walkable = [&](int x, int y, int z) {
        return x >= 0 && y >= 0 && x < w && y < h && levels[z][y][x] == '#';
    };
    for (int z = 0; z < l; ++z) {
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                if (!walkable(x, y, z)) {
                    continue;
                }
                FloodNode &n = grid.at(x, y, z);
                // Only walkable cells get flags and same-level links here; dirUp and dirDown are
                // set afterwards by the two-level test.
                n.flags = FloodNode::kFlagWalkable;
                for (int k = 0; k < 8; ++k) {
                    if (walkable(x + kSteps[k][0], y + kSteps[k][1], z)) {
                        n.dirSame |= static_cast<uint8_t>(1u << k);
                    }
                }
            }
        }
    }
    return grid;
}

TEST(TrainPlatform, TheReachableAreaStaysOffTheTrackAndStopsNearAHundredCells) {
    struct Case {
        const char *name;
        std::vector<std::string> rows;
        int x, y;
        int trackX, trackY;
        bool alongX;
        int area;
    };
    const std::vector<std::string> open(16, std::string(16, '#'));
    // In the first two rows the track lies on row 2 of a 5 x 4 grid: above it there are 2 rows x 5
    // = 10 cells, below it 1 row = 5. In "across a track along y", column 3 leaves 3 columns x 3
    // rows = 9. In the pocket, the walls close off 4 cells.
    const Case cases[] = {
        {"one side of the track", {"#####", "#####", "#####", "#####"}, 1, 0, 2, 2, true, 10},
        {"the other side", {"#####", "#####", "#####", "#####"}, 1, 3, 2, 2, true, 5},
        {"across a track along y", {"#####", "#####", "#####"}, 0, 0, 3, 1, false, 9},
        {"a walled pocket", {"##.##", "##.##", "...##", "#####"}, 0, 0, 4, 4, true, 4},
        // 16 x 16 cells less the track row: the count stops after the cell
        // that takes it to 100.
        {"an open square", open, 3, 3, 0, 15, true, 100},
    };
    for (const Case &c : cases) {
        Mission mission;
        mission.floodGrid() = drawnFloodGrid({c.rows});
        const int area =
            cx_knl::getReachableAreaSize(mission, c.x, c.y, 0, c.trackX, c.trackY, c.alongX);
        // The count stops once 100 cells are listed, but only after it finishes the cell it is on.
        // That cell can add up to 8 neighbours on each of three levels, so from 99 the count can
        // reach 99 + 24 = 123.
        if (c.area >= 100) {
            EXPECT_GE(area, 100) << c.name;
            EXPECT_LE(area, 123) << c.name;
        } else {
            EXPECT_EQ(area, c.area) << c.name;
        }
    }
}

// The area count as a plain breadth-first search with a mark per cell of the
// grid: the small visited set must give the same counts.
int referenceArea(const Grid<FloodNode> &grid, int x, int y, int z, int trackX, int trackY,
                  bool alongX) {
    // Same direction table as drawnFloodGrid, so bit k of each mask means the same neighbour.
    static constexpr int kSteps[8][2] = {{0, 1},  {1, 1},   {1, 0},  {1, -1},
                                         {0, -1}, {-1, -1}, {-1, 0}, {-1, 1}};
    // One mark per grid cell, indexed as the Grid indexes it; the start is marked before the loop
    // so it is never listed twice.
    std::vector<bool> seen(grid.size(), false);
    std::vector<std::array<int, 3>> list{{x, y, z}};
    seen[grid.index(x, y, z)] = true;
    // list serves as the queue: i walks it front to back while new cells are appended. No cell is
    // expanded once 100 are listed, which gives the same cap as the kernel count.
    for (size_t i = 0; i < list.size() && list.size() < 100; ++i) {
        const auto [cx, cy, cz] = list[i];
        const FloodNode &n = grid.at(cx, cy, cz);
        // dz of -1, 0 and +1 pairs with the down, same-level and up masks, so a stair link changes
        // level while taking the same x, y step.
        const std::pair<int, uint8_t> masks[] = {{-1, n.dirDown}, {0, n.dirSame}, {1, n.dirUp}};
        for (const auto &[dz, mask] : masks) {
            for (int k = 0; k < 8; ++k) {
                const int nx = cx + kSteps[k][0];
                const int ny = cy + kSteps[k][1];
                const int nz = cz + dz;
                // A neighbour is skipped when its link bit is clear or it lies on the track line.
                // The track line is row y == trackY when the track runs along x, and column x ==
                // trackX otherwise. A neighbour is also skipped when it is off the grid, already
                // seen, or not walkable.
                if ((mask & (1 << k)) == 0 || (alongX ? ny == trackY : nx == trackX) ||
                    !grid.contains(nx, ny, nz) || seen[grid.index(nx, ny, nz)] ||
                    (grid.at(nx, ny, nz).flags & FloodNode::kFlagWalkable) == 0) {
                    continue;
                }
                seen[grid.index(nx, ny, nz)] = true;
                list.push_back({nx, ny, nz});
            }
        }
    }
    return static_cast<int>(list.size());
}

TEST(TrainPlatform, TheSmallVisitedSetCountsAsAWholeGridMarkWould) {
    // Two levels of streets and blocks, joined by stairs every few cells.
    const int w = 40;
    const int h = 30;
    std::vector<std::vector<std::string>> levels(2,
                                                 std::vector<std::string>(h, std::string(w, '#')));
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // Level 0 walls are the columns with x % 7 == 3, broken on rows divisible by 5, plus
            // short runs on rows with y % 9 == 4.
            if ((x % 7 == 3 && y % 5 != 0) || (y % 9 == 4 && x % 11 > 6)) {
                levels[0][y][x] = '.';
            }
            if ((x * 3 + y * 5) % 13 == 0) {
                levels[1][y][x] = '.';
            }
        }
    }
    Grid<FloodNode> grid = drawnFloodGrid(levels);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // Stairs stand wherever (x + y) % 6 == 0 and both levels are walkable. Each sets all
            // eight up links on level 0 and all eight down links on level 1, so a search can
            // change level in any direction there.
            if ((x + y) % 6 == 0 && levels[0][y][x] == '#' && levels[1][y][x] == '#') {
                grid.at(x, y, 0).dirUp = 0xFF;
                grid.at(x, y, 1).dirDown = 0xFF;
            }
        }
    }
    Mission mission;
    mission.floodGrid() = grid;
    int compared = 0;
    for (int z = 0; z < 2; ++z) {
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                if ((grid.at(x, y, z).flags & FloodNode::kFlagWalkable) == 0) {
                    continue;
                }
                // Each start is tried with both track axes, the track line one cell past the
                // start, so the line cuts through the searched area.
                for (bool alongX : {true, false}) {
                    ASSERT_EQ(cx_knl::getReachableAreaSize(mission, x, y, z, x + 1, y + 1, alongX),
                              referenceArea(grid, x, y, z, x + 1, y + 1, alongX))
                        << x << "," << y << "," << z << (alongX ? " along x" : " along y");
                    ++compared;
                }
            }
        }
    }
    // More than 1000 comparisons means more than 500 walkable start cells were checked.
    EXPECT_GT(compared, 1000);
}

TEST(TrainPlatform, ThePlatformLeadsToTheLargestAreaThenHasMostRoomThenIsNearest) {
    struct Case {
        const char *name;
        std::vector<std::vector<std::string>> levels;
        TilePoint where;
        bool alongX;
        TilePoint platform;
    };
    const std::vector<std::string> symmetric = {
        "#########", "#########", "#########", "#########", "#########",
    };
    const Case cases[] = {
        // The south leads to 22 cells, the north to 18; of the south's cells
        // (2, 3) has 24 walkable cells around it, (3, 3) only 23.
        {"area, then room, before distance",
         {{"#########", "#########", "#########", "####.....", "#########", "#########"}},
         {4, 2, 0, 10, 20, 30},
         true,
         {2, 3, 0, 10, 20, 30}},
        // Both sides alike: the nearest, the first in scan order on a tie.
        {"a full tie", {symmetric}, {4, 2, 0}, true, {4, 1, 0}},
        {"along y", {symmetric}, {4, 2, 0}, false, {3, 2, 0}},
        // Only the far corner of the 5 x 5 window is walkable.
        {"the window's corner",
         {{"#......#.", "#......#.", "#........", "#........", "#.....#.."}},
         {4, 2, 0},
         true,
         {6, 4, 0}},
        {"nothing walkable",
         {{".....", ".....", "....."}},
         {2, 1, 0, 5, 6, 7},
         true,
         {2, 1, 0, 5, 6, 7}},
        {"the level above first",
         {{"#####", "#####", "#####"}, {"#####", ".....", "....."}},
         {2, 2, 0},
         true,
         {2, 0, 1}},
    };
    // Where a case's tile carries offsets, the platform keeps them ("area, then room" and "nothing
    // walkable"). "The level above first" answers on level 1 although level 0 is fully open.
    // "Along y" picks column 3, the nearest one west of the track.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Mission mission;
        mission.floodGrid() = drawnFloodGrid(c.levels);
        auto car = wagon(2, c.where, c.alongX);
        EXPECT_EQ(car->findWalkablePlatformTile(mission, c.where), c.platform);
    }
}

// A wagon that keeps the walking goals it gives its passengers.
class RecordingWagon : public TrainBody {
  public:
    RecordingWagon(uint16_t id, cx_knl::Map *map)
        : TrainBody(id, Vehicle::kVehicleTypeTrainBody, map, kHealth, true, 0) {}
    // One (ped id, goal) pair per call, in call order.
    std::vector<std::pair<uint16_t, WorldPoint>> sentAway;

  protected:
    void sendPassengerAway(PedInstance *ped, const WorldPoint &goal) override {
        sentAway.emplace_back(ped->id(), goal);
    }
};

// A floor of 12 x 7 cells with a train along row 3: the locomotive at x 6,
// a wagon at x 4; every ped stands one level up, on the floor.
class TrainScene : public ::testing::Test {
  protected:
    TrainScene()
        : scene_(cx_test::AsciiMap(
              cx_test::AsciiMap::Levels{std::vector<std::string>(7, std::string(12, '#')),
                                        std::vector<std::string>(7, std::string(12, '.'))})) {}

    void SetUp() override {
        civilian1_ = scene_.addPed(PedInstance::kPedTypeCivilian, TilePoint(1, 1, 1));
        civilian2_ = scene_.addPed(PedInstance::kPedTypeCivilian, TilePoint(2, 1, 1));
        agent_ = scene_.addPed(PedInstance::kPedTypeAgent, TilePoint(3, 1, 1), true);
        persuaded_ = scene_.addPed(PedInstance::kPedTypeCivilian, TilePoint(4, 1, 1));
        // persuaded_ has the agent as its persuader, which is what keeps it aboard when the wagon
        // lets civilians out in the stop test.
        persuaded_->setPersuader(agent_);
        driver_ = scene_.addPed(PedInstance::kPedTypeCivilian, TilePoint(5, 1, 1));
        ASSERT_TRUE(scene_.buildNavigation());

        Mission &m = scene_.mission();
        auto head = std::make_unique<TrainHead>(100, Vehicle::kVehicleTypeTrainHead, &scene_.map(),
                                                kHealth, true, kBaseSpeed);
        head->setPosition(TilePoint(6, 3, 1, 128, 128));
        // The mission owns each vehicle from here; the fixture keeps only raw pointers to them.
        head_ = static_cast<TrainHead *>(m.addVehicle(std::move(head)));
        auto car = std::make_unique<RecordingWagon>(101, &scene_.map());
        car->setPosition(TilePoint(4, 3, 1, 128, 128));
        wagon_ = static_cast<RecordingWagon *>(m.addVehicle(std::move(car)));
        ASSERT_TRUE(head_->appendTrainBody(wagon_));

        // Four peds ride the wagon; the fifth, driver_, rides the locomotive.
        for (PedInstance *p : {civilian1_, civilian2_, agent_, persuaded_}) {
            wagon_->addPassenger(p);
        }
        head_->addPassenger(driver_);
    }

    // Checks that a ped was let out. The cooldown check tells it apart from a ped that was never
    // aboard, which keeps a cooldown of 0, as the bystander case shows.
    void expectOnPlatform(const PedInstance *p, const TilePoint &platform) {
        EXPECT_EQ(p->inVehicle(), nullptr);
        EXPECT_TRUE(p->isOnMap());
        EXPECT_EQ(p->position(), platform);
        EXPECT_EQ(p->boardingCooldown(), TrainBody::kBoardingDelayAfterTrain);
    }

    enum class Wreck { kLocomotive, kWagonBehind };
    // A second wagon behind the first; the wreck, then 20 s: past the
    // boarding delay of those let out.
    void expectWreckEmptiesTheTrain(Wreck wreck) {
        Mission &m = scene_.mission();
        auto behind = std::make_unique<TrainBody>(102, Vehicle::kVehicleTypeTrainBody,
                                                  &scene_.map(), kHealth, true, 0);
        // The third car stands at tile x 2, one tile behind the wagon at 4, so the chain is head,
        // wagon_, last.
        behind->setPosition(TilePoint(2, 3, 1, 128, 128));
        auto *last = static_cast<TrainBody *>(m.addVehicle(std::move(behind)));
        ASSERT_TRUE(head_->appendTrainBody(last));

        cx_knl::DamageToInflict hit;
        hit.dtype = cx_knl::kDmgTypeExplosion;
        hit.dvalue = kHealth;
        (wreck == Wreck::kLocomotive ? static_cast<TrainBody *>(head_) : last)->handleHit(hit);
        // Waiting beside the intact wagon, free to board.
        PedInstance *waiting = scene_.addPed(PedInstance::kPedTypeCivilian, TilePoint(5, 2, 1));
        // The predicate never holds, so the scene runs the full 20000 ms in 100 ms ticks.
        scene_.tickUntil([] { return false; }, 20000, 100);

        for (PedInstance *p : {civilian1_, civilian2_, driver_, waiting}) {
            EXPECT_EQ(p->inVehicle(), nullptr) << "ped " << p->id();
        }
        // Only the agent is checked to stay; persuaded_ is not checked here.
        EXPECT_EQ(agent_->inVehicle(), wagon_) << "our agents get out by order";
    }

    cx_test::Scene scene_;
    PedInstance *civilian1_ = nullptr;
    PedInstance *civilian2_ = nullptr;
    PedInstance *agent_ = nullptr;
    PedInstance *persuaded_ = nullptr;
    PedInstance *driver_ = nullptr;
    TrainHead *head_ = nullptr;
    RecordingWagon *wagon_ = nullptr;
};

TEST_F(TrainScene, AtItsStopTheWagonsLetTheirPassengersOutOntoThePlatform) {
    ASSERT_TRUE(head_->containsPed(civilian1_)) << "the locomotive answers for its chain";
    // The stop is 3 units ahead, within the distance reached at once, so one move ends the route
    // and sets off the let-out.
    ASSERT_TRUE(head_->initMovementToDestination(&scene_.mission(), TilePoint(6, 3, 1, 131, 128)));
    EXPECT_TRUE(head_->doMove(100));
    EXPECT_TRUE(head_->path().empty());

    // The north and south sides lead to the same area and room: the
    // nearest cell north of the wagon, the first in scan order.
    const TilePoint platform(4, 2, 1, 128, 128, 0);
    expectOnPlatform(civilian1_, platform);
    expectOnPlatform(civilian2_, platform);
    // Three tiles on from the platform, away from the track, within the grid.
    const WorldPoint goal(4 * 256 + 128, 0 * 256 + 128, 1 * 128);
    EXPECT_EQ(wagon_->sentAway, (std::vector<std::pair<uint16_t, WorldPoint>>{
                                    {civilian1_->id(), goal}, {civilian2_->id(), goal}}));
    EXPECT_FALSE(head_->containsPed(civilian1_));

    // Our agents, the peds they persuaded and the locomotive's driver stay.
    EXPECT_EQ(wagon_->passengers(), (std::vector<PedInstance *>{agent_, persuaded_}));
    EXPECT_TRUE(head_->containsPed(persuaded_));
    EXPECT_EQ(driver_->inVehicle(), head_);
}

TEST_F(TrainScene, PassengersRideAlongAndADestroyedWagonStopsTheTrain) {
    ASSERT_TRUE(head_->initMovementToDestination(&scene_.mission(), TilePoint(11, 3, 1)));
    // A single 1000 ms move; passengers take the position of the car they ride in.
    ASSERT_TRUE(head_->doMove(1000));
    EXPECT_EQ(civilian1_->position(), wagon_->position());
    EXPECT_EQ(driver_->position(), head_->position());

    cx_knl::DamageToInflict hit;
    hit.dtype = cx_knl::kDmgTypeExplosion;
    hit.dvalue = kHealth;
    // A hit equal to full health wrecks the wagon: its civilians are let out, but the agent stays.
    wagon_->handleHit(hit);
    EXPECT_EQ(wagon_->health(), 0);
    EXPECT_EQ(civilian1_->inVehicle(), nullptr);
    EXPECT_EQ(civilian2_->inVehicle(), nullptr);
    EXPECT_EQ(agent_->inVehicle(), wagon_);

    // With a wrecked wagon in its chain, the locomotive refuses to move and clears its route and
    // speed.
    EXPECT_FALSE(head_->doMove(100));
    EXPECT_EQ(head_->speed(), 0);
    EXPECT_TRUE(head_->path().empty());
}

TEST_F(TrainScene, ADestroyedLocomotiveLetsEveryCarsPassengersOut) {
    cx_knl::DamageToInflict hit;
    hit.dtype = cx_knl::kDmgTypeExplosion;
    // Five points past full health still leaves the health at 0.
    hit.dvalue = kHealth + 5;
    head_->handleHit(hit);
    EXPECT_EQ(head_->health(), 0);
    // The driver lands on the tile north of the locomotive, and the wagon's riders land north of
    // the wagon.
    expectOnPlatform(driver_, TilePoint(6, 2, 1, 128, 128, 0));
    expectOnPlatform(civilian1_, TilePoint(4, 2, 1, 128, 128, 0));
    EXPECT_EQ(wagon_->health(), kHealth) << "the cars are not damaged";
    EXPECT_EQ(agent_->inVehicle(), wagon_);
}

// Once the locomotive or any car is a wreck the train never moves again:
// whoever may leave gets out of every car, and no standing wagon takes
// anyone in, or they would stay aboard for good.
TEST_F(TrainScene, AWreckedLocomotiveLeavesNobodyAboardButOurs) {
    expectWreckEmptiesTheTrain(Wreck::kLocomotive);
}

TEST_F(TrainScene, AWreckedWagonLeavesNobodyAboardButOurs) {
    expectWreckEmptiesTheTrain(Wreck::kWagonBehind);
}

TEST_F(TrainScene, DroppingOnePassengerPutsItOnThePlatformAndNobodyElse) {
    wagon_->dropPassenger(civilian2_);
    expectOnPlatform(civilian2_, TilePoint(4, 2, 1, 128, 128, 0));
    EXPECT_FALSE(wagon_->containsPed(civilian2_));

    // A ped that is not aboard stays where it is.
    PedInstance *bystander = scene_.addPed(PedInstance::kPedTypeCivilian, TilePoint(9, 6, 1));
    wagon_->dropPassenger(bystander);
    EXPECT_EQ(bystander->position(), TilePoint(9, 6, 1));
    EXPECT_EQ(bystander->boardingCooldown(), 0);
}

TEST_F(TrainScene, ChainWalksStopAfterAsManyStepsAsTheMissionHasVehicles) {
    // The mission counts two vehicles, so walks from the locomotive follow
    // two links: the wagon and the first extra car, never the second.
    auto extra1 = wagon(102, TilePoint(3, 3, 1, 128, 128));
    auto extra2 = wagon(103, TilePoint(2, 3, 1, 128, 128));
    auto extra3 = wagon(104, TilePoint(1, 3, 1, 128, 128));
    ASSERT_TRUE(head_->appendTrainBody(extra1.get()));
    ASSERT_TRUE(head_->appendTrainBody(extra2.get()));
    // extra3 is refused because the walk to the end of the chain ran out of steps before it could
    // reach the last car.
    EXPECT_FALSE(head_->appendTrainBody(extra3.get())) << "the walk to the end ran out";
    PedInstance *near = scene_.addPed(PedInstance::kPedTypeCivilian, TilePoint(8, 5, 1));
    PedInstance *far = scene_.addPed(PedInstance::kPedTypeCivilian, TilePoint(9, 5, 1));
    extra1->addPassenger(near);
    extra2->addPassenger(far);
    EXPECT_TRUE(head_->containsPed(near));
    EXPECT_FALSE(head_->containsPed(far));
    EXPECT_TRUE(head_->holdsInChain(extra1.get()));
    EXPECT_FALSE(head_->holdsInChain(extra2.get()));
    ASSERT_TRUE(head_->initMovementToDestination(&scene_.mission(), TilePoint(11, 3, 1)));
    head_->doMove(100);
    EXPECT_EQ(WorldPoint(wagon_->position()).x, 4 * 256 + 128 + 6);
    EXPECT_EQ(WorldPoint(extra1->position()).x, 3 * 256 + 128 + 6);
    // extra2 lies past the walk's two links, so it is not pulled and keeps its x.
    EXPECT_EQ(WorldPoint(extra2->position()).x, 2 * 256 + 128);
}

TEST_F(TrainScene, AMovingTrainRunsOverPedsBesideAnyOfItsCars) {
    EXPECT_FALSE(wagon_->isTrainMoving(&scene_.mission()));
    ASSERT_TRUE(head_->initMovementToDestination(&scene_.mission(), TilePoint(11, 3, 1)));
    // On the track, 42 units ahead of the wagon's centre, and 3 tiles ahead
    // of the locomotive. (A standing wagon would take them in.)
    auto *onTrack = cx_test::addRecordingPed(scene_, WorldPoint(4 * 256 + 170, 3 * 256 + 128, 128));
    auto *farAhead =
        cx_test::addRecordingPed(scene_, WorldPoint(9 * 256 + 128, 3 * 256 + 128, 128));
    // One 100 ms tick of the whole scene moves the train and runs the crush check.
    scene_.tick(100);
    EXPECT_TRUE(wagon_->isTrainMoving(&scene_.mission())) << "a wagon moves with its locomotive";
    ASSERT_EQ(onTrack->hitCount(), 1);
    EXPECT_EQ(onTrack->hits()[0].dtype, cx_knl::kDmgTypeCrush);
    // The crush is owned by the wagon beside the ped, not by the locomotive.
    EXPECT_EQ(onTrack->hits()[0].owner, wagon_);
    EXPECT_EQ(farAhead->hitCount(), 0);
    EXPECT_EQ(onTrack->inVehicle(), nullptr) << "nobody boards a moving train";
}

} // namespace
