#include <algorithm>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/missions/map_manager.h"
#include "kernel/missions/mission.h"
#include "kernel/peds/ped_instance.h"
#include "support/ascii_map.h"
#include "support/scene.h"

namespace {

using cx_knl::FloodNode;
using cx_knl::Mission;
using cx_knl::PedInstance;
using cx_knl::TilePoint;
using cx_test::AsciiMap;
using Levels = std::vector<std::vector<std::string>>;

constexpr uint8_t kS = FloodNode::kBMaskDirSouth;
constexpr uint8_t kSE = FloodNode::kBMaskDirSouthEast;
constexpr uint8_t kE = FloodNode::kBMaskDirEast;
constexpr uint8_t kNE = FloodNode::kBMaskDirNorthEast;
constexpr uint8_t kN = FloodNode::kBMaskDirNorth;
constexpr uint8_t kNW = FloodNode::kBMaskDirNorthWest;
constexpr uint8_t kW = FloodNode::kBMaskDirWest;
constexpr uint8_t kSW = FloodNode::kBMaskDirSouthWest;

// A mission on a drawn map with pedestrians placed on it.
class Navigation {
  public:
    explicit Navigation(Levels levels) : scene_(AsciiMap(std::move(levels))) {}

    PedInstance *addPed(int x, int y, int z, int health = 10) {
        PedInstance *ped = scene_.addPed(PedInstance::kPedTypeCivilian, TilePoint(x, y, z));
        ped->setHealth(health);
        return ped;
    }
    Navigation &build() {
        EXPECT_TRUE(scene_.buildNavigation());
        return *this;
    }
    FloodNode node(int x, int y, int z) {
        const FloodNode *n = mission().floodNodeAt(x, y, z);
        EXPECT_NE(n, nullptr) << x << "," << y << "," << z;
        return n != nullptr ? *n : FloodNode{};
    }
    Mission &mission() { return scene_.mission(); }

  private:
    cx_test::Scene scene_;
};

TEST(NavigationGraph, OpenFloorLinksEveryNeighbourThatExists) {
    Navigation nav({{"####", "####", "####"}, {"....", "....", "...."}});
    nav.addPed(1, 1, 1);
    nav.build();
    struct Case {
        int x, y;
        uint8_t same;
    };
    const Case cases[] = {
        {0, 0, kE | kS | kSE},
        {3, 2, kW | kN | kNW},
        {1, 0, kW | kE | kS | kSW | kSE},
        {0, 1, kN | kS | kE | kNE | kSE},
        {1, 1, 0xFF},
        {2, 1, 0xFF},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "cell " << c.x << "," << c.y);
        const FloodNode n = nav.node(c.x, c.y, 1);
        EXPECT_EQ(n.flags, 0x48);
        EXPECT_EQ(n.dirSame, c.same);
        EXPECT_EQ(n.dirUp, 0);
        EXPECT_EQ(n.dirDown, 0);
        EXPECT_EQ(n.lvl, 0);
    }
}

TEST(NavigationGraph, WallAboveTheWestFloorCutsWestAndItsDiagonals) {
    Navigation nav({{"###", "###", "###"}, {"...", "W..", "..."}});
    nav.addPed(1, 1, 1);
    nav.build();
    EXPECT_EQ(nav.node(1, 1, 1).dirSame, kS | kSE | kE | kNE | kN);
    EXPECT_EQ(nav.node(0, 1, 1).flags, 0);
}

TEST(NavigationGraph, SecondFloorKindIsWalkableWithoutTheDefinedBit) {
    Navigation nav({{"==#"}, {"..."}});
    nav.addPed(0, 0, 1);
    nav.build();
    EXPECT_EQ(nav.node(0, 0, 1).flags, 0x08);
    EXPECT_EQ(nav.node(1, 0, 1).flags, 0x08);
    EXPECT_EQ(nav.node(2, 0, 1).flags, 0x48);
    EXPECT_EQ(nav.node(1, 0, 1).dirSame, kW | kE);
}

TEST(NavigationGraph, UnreachedCellsStayUndefined) {
    // Two floors parted by a solid block: only the seeded side is filled.
    Navigation nav({{"#X#"}, {".X."}});
    nav.addPed(0, 0, 1);
    nav.build();
    EXPECT_EQ(nav.node(0, 0, 1).flags, 0x48);
    EXPECT_EQ(nav.node(0, 0, 1).dirSame, 0);
    EXPECT_EQ(nav.node(2, 0, 1), FloodNode{});
}

TEST(NavigationGraph, SlopeLinksTheHighFloorUpAndTheLowFloorLevel) {
    // Column x = 0, north at y = 0: a floor at level 1, the slope rising
    // north at level 1, and a floor at level 0 to the south.
    Navigation nav({{"X", "X", "#"}, {"#", "n", "."}, {".", ".", "."}});
    nav.addPed(0, 2, 1);
    nav.build();
    const FloodNode slope = nav.node(0, 1, 1);
    EXPECT_EQ(slope.flags, 0x48);
    EXPECT_EQ(slope.dirUp, kN);
    EXPECT_EQ(slope.dirSame, kS);
    EXPECT_EQ(slope.dirDown, 0);
    EXPECT_EQ(nav.node(0, 1, 0).flags, 0x20);
    EXPECT_EQ(nav.node(0, 2, 1).dirSame, kN) << "climbing onto the slope";
    EXPECT_EQ(nav.node(0, 0, 2).dirDown, kS) << "descending onto the slope";
    EXPECT_EQ(nav.node(0, 0, 2).flags, 0x48);
}

TEST(NavigationGraph, PedestrianAboveTheTopOfASlopeSeedsTheSlope) {
    Navigation nav({{"X"}, {"e"}, {"."}});
    nav.addPed(0, 0, 2);
    nav.build();
    EXPECT_EQ(nav.mission().resolveNavigableTileZ(0, 0, 2), 1);
    EXPECT_EQ(nav.node(0, 0, 1).flags, 0x48);
    EXPECT_EQ(nav.node(0, 0, 0).flags, 0x20);
    EXPECT_EQ(nav.node(0, 0, 2).flags, 0);
}

TEST(NavigationGraph, SlopeRisingAwayAtTheFloorLevelIsADeadEnd) {
    Navigation nav({{"#e"}, {".."}});
    nav.addPed(0, 0, 1);
    nav.build();
    const FloodNode floor = nav.node(0, 0, 1);
    EXPECT_EQ(floor.dirSame | floor.dirUp | floor.dirDown, 0);
    EXPECT_EQ(nav.node(1, 0, 0).flags, 0x48) << "the slope is still queued";
}

TEST(NavigationGraph, ClimbingNeedsTheCellTwoLevelsUp) {
    struct Case {
        const char *name;
        std::vector<std::vector<std::string>> levels;
        uint8_t same;
    };
    const Case cases[] = {
        {"room above the slope", {{"XX"}, {"#X"}, {".e"}, {".."}}, kE},
        {"slope on the top level", {{"XX"}, {"#X"}, {".e"}}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Navigation nav(c.levels);
        nav.addPed(0, 0, 2);
        nav.build();
        EXPECT_EQ(nav.node(0, 0, 2).flags, 0x48);
        EXPECT_EQ(nav.node(0, 0, 2).dirSame, c.same);
    }
}

TEST(NavigationGraph, FloorOnTheTopLevelIsNeverWalkable) {
    Navigation nav({{"X"}, {"#"}});
    nav.addPed(0, 0, 1);
    nav.build();
    EXPECT_EQ(nav.node(0, 0, 1).flags, 0x20);
}

TEST(NavigationGraph, StepTileLeadsDownOnItsLowSide) {
    struct Case {
        const char *name;
        std::vector<std::vector<std::string>> levels;
        TilePoint low, step, high;
        uint8_t toStep, down, same;
    };
    const Case cases[] = {
        {"low side west", {{"#XX"}, {".<#"}, {"..."}}, {0, 0, 1}, {1, 0, 2}, {2, 0, 2}, kE, kW, kE},
        {"low side north",
         {{"#", "X", "X"}, {".", "^", "#"}, {".", ".", "."}},
         {0, 0, 1},
         {0, 1, 2},
         {0, 2, 2},
         kS,
         kN,
         kS},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Navigation nav(c.levels);
        nav.addPed(c.low.tx, c.low.ty, c.low.tz);
        nav.build();
        EXPECT_EQ(nav.node(c.low.tx, c.low.ty, c.low.tz).dirUp, c.toStep);
        const FloodNode step = nav.node(c.step.tx, c.step.ty, c.step.tz);
        EXPECT_EQ(step.flags, 0x48);
        EXPECT_EQ(step.dirDown, c.down);
        EXPECT_EQ(step.dirSame, c.same);
        EXPECT_EQ(nav.node(c.step.tx, c.step.ty, c.step.tz - 2).flags, 0x20);
        EXPECT_EQ(nav.node(c.high.tx, c.high.ty, c.high.tz).flags, 0x48);
    }
}

TEST(NavigationGraph, SeedsThatCannotFloodAreSkipped) {
    Navigation nav({{"##"}, {".."}});
    PedInstance *tooHigh = nav.addPed(0, 0, 7);
    nav.addPed(5, 0, 1);
    nav.addPed(-1, 0, 1);
    nav.addPed(1, 0, 1, 0); // dead
    nav.mission().peds().push_back(nullptr);
    nav.build();
    EXPECT_EQ(tooHigh->tileZ(), 1);
    for (int x = 0; x < 2; ++x) {
        for (int z = 0; z < 2; ++z) {
            EXPECT_EQ(nav.node(x, 0, z), FloodNode{}) << x << "," << z;
        }
    }
}

TEST(NavigationGraph, LookupsOutsideTheGridAnswerNotFound) {
    Navigation nav({{"##", "##"}, {"..", ".."}});
    Mission &m = nav.mission();
    EXPECT_EQ(m.surfaceAt(0, 0, 0), 20) << "no surface grid yet";
    nav.build();
    struct Case {
        int x, y, z;
        int index;
        int surface;
    };
    const Case cases[] = {
        {0, 0, 0, 0, 5},    {1, 0, 0, 1, 5},    {0, 1, 0, 2, 5},   {1, 1, 1, 7, 0},
        {2, 0, 0, -1, 20},  {0, 2, 0, -1, 20},  {0, 0, 2, -1, 20}, {-1, 0, 0, -1, 20},
        {0, -1, 0, -1, 20}, {0, 0, -1, -1, 20},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << "," << c.z);
        EXPECT_EQ(m.getTileIndex(TilePoint(c.x, c.y, c.z)), c.index);
        EXPECT_EQ(m.surfaceAt(c.x, c.y, c.z), c.surface);
        EXPECT_EQ(m.resolveNavigableTileZ(c.x, c.y, c.z), c.z);
    }
    EXPECT_EQ(m.staticSpatialGrid().width(), 2) << "the static grid spans the map";
    EXPECT_EQ(m.staticSpatialGrid().levels(), 2);
    m.clrNavigationGraph();
    EXPECT_EQ(m.staticSpatialGrid().width(), 0);
    EXPECT_EQ(m.getTileIndex(TilePoint(0, 0, 0)), -1);
    EXPECT_EQ(m.floodNodeAt(0, 0, 0), nullptr);
}

TEST(DrawnMap, TheMapAndItsFileHoldTheSameCells) {
    AsciiMap ascii(Levels{{"#n", "W<"}, {".X", "^."}});
    auto tiles = ascii.tileManager();
    auto drawn = ascii.map(tiles.get());
    const std::vector<uint8_t> file = ascii.mapFile();
    auto loaded = cx_knl::MapManager(tiles.get()).createMap(3, file.data(), file.size(), {});
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->maxZ(), 3) << "loading adds an empty top level";
    for (int z = 0; z < 2; ++z) {
        for (int y = 0; y < 2; ++y) {
            for (int x = 0; x < 2; ++x) {
                SCOPED_TRACE(testing::Message() << x << "," << y << "," << z);
                EXPECT_EQ(drawn->getTileIdAt(x, y, z), ascii.idAt(x, y, z));
                EXPECT_EQ(loaded->getTileIdAt(x, y, z), ascii.idAt(x, y, z));
                EXPECT_EQ(loaded->getSurfaceTypeForTile(x, y, z),
                          drawn->getSurfaceTypeForTile(x, y, z));
            }
        }
    }
    const int surfaces[] = {
        drawn->getSurfaceTypeForTile(0, 0, 0), drawn->getSurfaceTypeForTile(1, 0, 0),
        drawn->getSurfaceTypeForTile(0, 1, 0), drawn->getSurfaceTypeForTile(1, 1, 0),
        drawn->getSurfaceTypeForTile(0, 1, 1), drawn->getSurfaceTypeForTile(1, 0, 1)};
    const int expected[] = {5, 1, 12, 17, 18, 19};
    EXPECT_TRUE(std::equal(std::begin(surfaces), std::end(surfaces), std::begin(expected)));
}

TEST(DrawnMap, MalformedDrawingsAreRefused) {
    EXPECT_THROW(AsciiMap(Levels{{"##", "#"}}), std::invalid_argument);
    EXPECT_THROW(AsciiMap(Levels{{"##"}, {"##", "##"}}), std::invalid_argument);
    EXPECT_THROW(AsciiMap(Levels{{"#?"}}), std::invalid_argument);
}

} // namespace
