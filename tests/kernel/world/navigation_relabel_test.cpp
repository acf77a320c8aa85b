#include <functional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/missions/mission.h"
#include "kernel/world/door.h"
#include "kernel/world/navigation_index.h"
#include "support/ascii_map.h"
#include "support/scene.h"

namespace {

using cx_knl::FloodNode;
using cx_knl::Grid;
using cx_knl::LargeDoor;
using cx_knl::NavigationIndex;
using cx_knl::Static;
using cx_knl::TilePoint;
using cx_test::AsciiMap;

// Four rooms parted by two walls that cross in the middle, each wall with
// two gaps, each gap shut by a gate: the rooms join only through the gates
// that are open. An index of its own follows the gates the way the
// mission's does, so that a test can make its labels afresh a step at a
// time.
class GatedRooms {
  public:
    static constexpr size_t kGates = 4;

    GatedRooms() : scene_(drawing()) {
        scene_.addPed(cx_knl::PedInstance::kPedTypeCivilian, TilePoint(1, 1, 1, 128, 128));
        gates_ = {scene_.addGate(TilePoint(4, 8, 1)), scene_.addGate(TilePoint(12, 8, 1)),
                  scene_.addGate(TilePoint(8, 4, 1), true),
                  scene_.addGate(TilePoint(8, 12, 1), true)};
        EXPECT_TRUE(scene_.buildNavigation());
        index_.update(graph(), surfaces());
        // With every gate shut the four rooms are apart.
        const std::vector<size_t> rooms = {graph().index(1, 1, 1), graph().index(15, 1, 1),
                                           graph().index(1, 15, 1), graph().index(15, 15, 1)};
        for (size_t a = 0; a < rooms.size(); ++a) {
            for (size_t b = a + 1; b < rooms.size(); ++b) {
                EXPECT_NE(index_.region(rooms[a]), index_.region(rooms[b]));
            }
        }
    }

    const Grid<FloodNode> &graph() { return scene_.mission().floodGrid(); }
    const Grid<uint8_t> &surfaces() { return scene_.mission().surfaceGrid(); }
    NavigationIndex &index() { return index_; }
    cx_knl::Mission &mission() { return scene_.mission(); }

    bool open(size_t gate) const { return gates_[gate]->gateState() == Static::kStateDoorsOpen; }
    // Opens a shut gate, shuts an open one.
    void toggle(size_t gate) {
        gates_[gate]->setStateTo(open(gate) ? Static::kStateDoorsClosed : Static::kStateDoorsOpen);
        index_.cellsChanged(graph(), surfaces(), gates_[gate]->blockedCells());
    }
    // Makes the labels afresh `limit` work at a time; after each call that
    // left them unfinished, `between(calls so far)`. The calls it took, or
    // kEndless past a bound no relabel of this map comes near.
    static constexpr int kEndless = 100000;
    int relabel(size_t limit, const std::function<void(int)> &between = {}) {
        size_t work = 0;
        for (int calls = 1; calls < kEndless; ++calls) {
            if (index_.relabel(graph(), limit, &work)) {
                return calls;
            }
            if (between) {
                between(calls);
            }
        }
        return kEndless;
    }

  private:
    static AsciiMap drawing() {
        constexpr int kSide = 17;
        const std::vector<std::string> floor(kSide, std::string(kSide, '#'));
        const std::vector<std::string> air(kSide, std::string(kSide, '.'));
        std::vector<std::string> walls(kSide, std::string(kSide, '.'));
        for (int i = 0; i < kSide; ++i) {
            const bool gap = (i >= 3 && i <= 5) || (i >= 11 && i <= 13);
            if (!gap) {
                walls[8][static_cast<size_t>(i)] = 'X';
                walls[static_cast<size_t>(i)][8] = 'X';
            }
        }
        return AsciiMap(AsciiMap::Levels{floor, walls, air});
    }

    cx_test::Scene scene_;
    std::vector<LargeDoor *> gates_;
    NavigationIndex index_;
};

// Every walkable cell has a label, and every step between two walkable
// cells joins their labels: then no two cells that can reach each other are
// parted, whatever the labels join besides.
testing::AssertionResult labelsJoinEveryStep(const NavigationIndex &index,
                                             const Grid<FloodNode> &graph) {
    const auto walkable = [&](int x, int y, int z) {
        return graph.contains(x, y, z) && (graph.at(x, y, z).flags & FloodNode::kFlagWalkable) != 0;
    };
    for (int z = 0; z < graph.depth(); ++z) {
        for (int y = 0; y < graph.height(); ++y) {
            for (int x = 0; x < graph.width(); ++x) {
                if (!walkable(x, y, z)) {
                    continue;
                }
                const size_t cell = graph.index(x, y, z);
                if (index.region(cell) == 0) {
                    return testing::AssertionFailure()
                           << "walkable cell " << x << "," << y << "," << z << " has no label";
                }
                const uint16_t exits = cx_knl::navExitMask(graph.at(x, y, z));
                for (int k = 0; k < cx_knl::kNavSteps; ++k) {
                    const cx_knl::NavStep &s = cx_knl::kNavStepTable[k];
                    if ((exits & (1u << k)) == 0 || !walkable(x + s.dx, y + s.dy, z + s.dz)) {
                        continue;
                    }
                    if (index.region(graph.index(x + s.dx, y + s.dy, z + s.dz)) !=
                        index.region(cell)) {
                        return testing::AssertionFailure() << "step " << k << " from " << x << ","
                                                           << y << "," << z << " leaves its region";
                    }
                }
            }
        }
    }
    return testing::AssertionSuccess();
}

// Whenever during the relabel a gate moves, the relabel goes on rather than
// begin again, and the labels it ends with still join every step: a gate
// that opens after the seeds passed its cells, or whose cells a fresh seed
// labels apart from the room labelled before, is joined to both rooms.
TEST(NavigationRelabel, AGateMovingAtAnyPointOfARelabelNeitherRestartsItNorPartsItsLabels) {
    struct Case {
        const char *name;
        bool opens;
    };
    const Case cases[] = {{"the gate opens", true}, {"the gate shuts", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GatedRooms rooms;
        // A relabel with the gate open has the most cells to label.
        rooms.toggle(0);
        const int callsOpen = rooms.relabel(1);
        if (c.opens) {
            rooms.toggle(0);
            rooms.relabel(SIZE_MAX);
        }
        for (int at = 1; at < callsOpen; ++at) {
            SCOPED_TRACE("moved after call " + std::to_string(at));
            bool moved = false;
            const int calls = rooms.relabel(1, [&](int call) {
                if (call == at) {
                    rooms.toggle(0);
                    moved = true;
                }
            });
            if (!moved) {
                // The gate's cells were all it had left to label.
                break;
            }
            EXPECT_LE(calls, callsOpen + 1) << "the relabel began again";
            EXPECT_TRUE(labelsJoinEveryStep(rooms.index(), rooms.graph()));
            EXPECT_EQ(rooms.index().regionsLoose(), !c.opens);
            EXPECT_TRUE(rooms.index().loopsUnknown());
            if (testing::Test::HasFailure()) {
                return;
            }
            rooms.toggle(0);
            rooms.relabel(SIZE_MAX);
        }
    }
}

// Gates opened and shut at random between the steps of relabels of a few
// sizes: every relabel ends within a bound however often they move, and the
// labels join every step after each call and each move.
TEST(NavigationRelabel, LabelsNeverPartCellsThatReachEachOtherAsGatesMoveDuringRelabels) {
    struct Case {
        unsigned int seed;
        size_t limit;
        unsigned int movePercent;
    };
    const Case cases[] = {{1, 1, 100}, {2, 3, 30}, {3, 25, 50}, {4, 200, 100}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "seed " << c.seed << ", limit " << c.limit);
        GatedRooms rooms;
        for (size_t gate = 0; gate < GatedRooms::kGates; ++gate) {
            rooms.toggle(gate);
        }
        // The most a relabel of this map takes, with room for what the
        // moves add.
        const int bound = 2 * rooms.relabel(c.limit) + 2;
        std::mt19937 random(c.seed);
        for (int round = 0; round < 20; ++round) {
            SCOPED_TRACE("round " + std::to_string(round));
            const int calls = rooms.relabel(c.limit, [&](int) {
                EXPECT_TRUE(labelsJoinEveryStep(rooms.index(), rooms.graph()));
                if (random() % 100 < c.movePercent) {
                    rooms.toggle(random() % GatedRooms::kGates);
                    EXPECT_TRUE(labelsJoinEveryStep(rooms.index(), rooms.graph()));
                }
            });
            EXPECT_LE(calls, bound);
            EXPECT_TRUE(labelsJoinEveryStep(rooms.index(), rooms.graph()));
            if (testing::Test::HasFailure()) {
                return;
            }
        }
    }
}

// A search spread over ticks begins again when the index is rebuilt, not
// whenever a gate moves.
TEST(NavigationRelabel, OnlyARebuildChangesTheIndexVersion) {
    GatedRooms rooms;
    cx_knl::Mission &mission = rooms.mission();
    const uint32_t built = mission.navigationIndexAsIs().version();
    for (size_t gate = 0; gate < GatedRooms::kGates; ++gate) {
        rooms.toggle(gate);
        mission.refreshNavigationLabels(3);
    }
    rooms.toggle(0);
    mission.refreshNavigationLabels(SIZE_MAX);
    EXPECT_EQ(mission.navigationIndexAsIs().version(), built);
    ASSERT_TRUE(mission.buildNavigationGraph());
    EXPECT_NE(mission.navigationIndexAsIs().version(), built);
}

} // namespace
