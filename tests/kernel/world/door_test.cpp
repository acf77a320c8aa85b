/*
 * Tests small doors and large gates in a 9 by 9 scene whose walkers stand on level 1. Door tests
 * cover the close timer, opening for live peds in the three cells along the door, holding it open,
 * the whole cycle on mission ticks, and which sound each door picture plays and when it is heard.
 * LargeDoor tests cover how a gate switches its cells in the flood grid as its state changes,
 * which cells it lists, crushing peds as it closes, opening for cars, clearing surfaces under its
 * span and tearing down a mission. The fixtures rebuild the dynamic spatial grid before each door
 * update, the same order a mission tick uses.
 */
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/app_context.h"
#include "engine/sound_manager.h"
#include "kernel/missions/mission.h"
#include "kernel/peds/ped_instance.h"
#include "kernel/world/door.h"
#include "support/ascii_map.h"
#include "support/audio_writers.h"
#include "support/fake_audio.h"
#include "support/fake_system.h"
#include "support/recorded_sounds.h"
#include "support/recording_target.h"
#include "support/scene.h"
#include "support/static_record_writer.h"
#include "support/temp_dir.h"
#include "support/world_printers.h"
#include "utils/file.h"

namespace door_test {

namespace {

using cx_knl::Door;
using cx_knl::LargeDoor;
using cx_knl::Mission;
using cx_knl::PedInstance;
using cx_knl::Static;
using cx_knl::TilePoint;
using cx_knl::WorldPoint;
using cx_test::AsciiMap;
using cx_test::Scene;

// Short names for the four door states the tests step through.
constexpr auto kClosed = Static::kStateDoorsClosed;
constexpr auto kClosing = Static::kStateDoorsClosing;
constexpr auto kOpen = Static::kStateDoorsOpen;
constexpr auto kOpening = Static::kStateDoorsOpening;

// A floor of 9 x 9 cells; walkers stand on level 1.
AsciiMap floorMap() {
    // Level 0 is solid floor and level 1 is air, so peds on level 1 stand on the floor.
    const std::vector<std::string> floor(9, "#########");
    const std::vector<std::string> air(9, ".........");
    return AsciiMap(AsciiMap::Levels{floor, air});
}

class DoorTest : public ::testing::Test {
  protected:
    // Navigation is built before any door exists; doors are added to the mission afterwards.
    DoorTest() : scene_(floorMap()) { scene_.buildNavigation(); }

    Mission &mission() { return scene_.mission(); }

    // Door pictures 1093 (north-south) and 1094 (east-west).
    Door *addDoor(const TilePoint &at, bool eastWest, Static::StateDoors state = kClosed) {
        // The id is the current count of statics, so each added door gets the next index; the
        // eastWest flag picks picture 1094 or 1093.
        auto door = std::make_unique<Door>(static_cast<uint16_t>(mission().statics().size()),
                                           &scene_.map(), eastWest ? 1094 : 1093, state);
        door->setPosition(at);
        // addStatic takes ownership and returns the stored static, cast back to Door; the pointer
        // stays valid only while the door is in the list.
        return static_cast<Door *>(mission().addStatic(std::move(door)));
    }
    PedInstance *addPed(int x, int y, int health = 10) {
        // Peds stand on level 1 at offsets 128, 128; health 0 gives a dead ped.
        PedInstance *ped =
            scene_.addPed(PedInstance::kPedTypeCivilian, TilePoint(x, y, 1, 128, 128, 0));
        ped->setHealth(health);
        return ped;
    }
    // What a mission tick does before it moves the statics.
    void update(Door *door, unsigned int ms) {
        // Rebuilding the grid first lets the door find peds where they stand now, as the doorway
        // test shows after it moves a ped.
        mission().buildDynamicSpatialGrid();
        door->doUpdateState(ms);
    }

    Scene scene_;
};

TEST(DoorTimerTest, AnOpenDoorClosesOnceEightHundredMillisecondsHavePassed) {
    struct Case {
        std::vector<unsigned int> updates;
        Static::StateDoors state;
        int timerLeft;
    };
    // Traced: the timer starts at 800 when the door opens, and each update takes its milliseconds
    // off; 799 leaves 1, and one more closes it. 801 closes with the timer at 0, not below, and
    // updates of 0 ms change nothing.
    const Case cases[] = {
        {{800}, kClosing, 0},    {{799}, kOpen, 1},         {{799, 1}, kClosing, 0},
        {{400, 399}, kOpen, 1},  {{400, 400}, kClosing, 0}, {{801}, kClosing, 0},
        {{0, 0, 0}, kOpen, 800},
    };
    // No mission: nobody can stand in the way.
    for (const Case &c : cases) {
        // With a null map there is no mission, so no ped can hold the door.
        Door door(1, nullptr, 1093, kClosed);
        // Opening the door through setStateTo is what starts the timer, as the case of three 0 ms
        // updates, which ends at 800, shows.
        door.setStateTo(kOpen);
        EXPECT_FALSE(door.blockerFlag());
        for (unsigned int ms : c.updates) {
            door.doUpdateState(ms);
        }
        EXPECT_EQ(door.doorState(), c.state) << c.updates.size() << " updates";
        EXPECT_EQ(door.closeTimer(), c.timerLeft) << c.updates.size() << " updates";
        // The door blocks in every state except open.
        EXPECT_TRUE(door.blockerFlag() || c.state == kOpen);
    }
}

TEST_F(DoorTest, ALivePedInOneOfTheThreeCellsOpensTheDoorAndWaits) {
    struct Case {
        bool eastWest;
        int dx;
        int dy;
        bool opens;
    };
    // A north-south door opens only for a ped at dx 0 and dy −1 to 1, an east-west door only for
    // dy 0 and dx −1 to 1; two cells away, or beside the other axis, does nothing.
    const Case cases[] = {
        {false, 0, -1, true}, {false, 0, 0, true},  {false, 0, 1, true},  {false, -1, 0, false},
        {false, 1, 0, false}, {false, 0, 2, false}, {true, -1, 0, true},  {true, 1, 0, true},
        {true, 0, 0, true},   {true, 0, 1, false},  {true, 0, -1, false}, {true, 2, 0, false},
    };
    int column = 0;
    for (const Case &c : cases) {
        // Each case on its own spot, far enough from the others.
        const int x = 2 + 5 * (column % 2);
        const int y = 2 + 5 * (column / 2 % 2);
        ++column;
        Door *door = addDoor(TilePoint(x, y, 1), c.eastWest);
        PedInstance *ped = addPed(x + c.dx, y + c.dy);
        // One 30 ms update is enough to start opening.
        update(door, 30);
        const std::string what = std::string(c.eastWest ? "east-west" : "north-south") + " +(" +
                                 std::to_string(c.dx) + ", " + std::to_string(c.dy) + ")";
        EXPECT_EQ(door->doorState(), c.opens ? kOpening : kClosed) << what;
        // A closed or opening door blocks either way.
        EXPECT_TRUE(door->blockerFlag()) << what;
        EXPECT_EQ(ped->isBlockedBy(door), c.opens) << what;
        if (c.opens) {
            // The ped waits at the door's tile rather than giving up.
            EXPECT_FALSE(ped->pathBlocker().permanent) << what;
            EXPECT_EQ(ped->pathBlocker().tx, x) << what;
            EXPECT_EQ(ped->pathBlocker().ty, y) << what;
        }
        // Removes this case's door so later updates see only their own; the ped is killed because
        // dead peds no longer open doors.
        mission().statics().pop_back();
        ped->setHealth(0); // out of the next cases
    }
}

TEST_F(DoorTest, ADeadPedNeitherOpensNorHoldsTheDoor) {
    Door *closed = addDoor(TilePoint(2, 2, 1), false);
    Door *open = addDoor(TilePoint(6, 6, 1), false, kOpen);
    // Dead ped a stands beside the closed door and dead ped b in the open door's own tile.
    PedInstance *a = addPed(2, 3, 0);
    PedInstance *b = addPed(6, 6, 0);
    update(closed, 30);
    // 800 ms closes the open door even with b in it.
    update(open, 800);
    EXPECT_EQ(closed->doorState(), kClosed);
    EXPECT_EQ(open->doorState(), kClosing);
    EXPECT_FALSE(a->isBlockedBy(closed));
    EXPECT_FALSE(b->isBlockedBy(open));
}

TEST_F(DoorTest, APedInTheDoorwayHoldsItOpenAndEveryTickWithOneRestartsTheDelay) {
    Door *door = addDoor(TilePoint(4, 4, 1), true, kOpen);
    PedInstance *ped = addPed(5, 4);
    // Marks the ped as waiting on the door before the update, so the test can see the block
    // lifted.
    ped->blockPathWith(door, false, 4, 4, 1, 0, 0);
    // A ped in one of the door's cells resets the timer to kCloseDelayMs, so 700 ms is not
    // counted.
    update(door, 700);
    EXPECT_EQ(door->doorState(), kOpen);
    EXPECT_EQ(door->closeTimer(), Door::kCloseDelayMs);
    EXPECT_FALSE(ped->isBlockedBy(door)) << "an open door lets its peds through";

    ped->setPosition(TilePoint(7, 7, 1, 128, 128, 0));
    // With the ped gone, the count starts over: 799 ms keeps it open and 1 more ms closes it.
    update(door, 799);
    EXPECT_EQ(door->doorState(), kOpen);
    update(door, 1);
    EXPECT_EQ(door->doorState(), kClosing);
}

// The whole cycle on mission ticks: without animation tables every
// animation lasts one frame, 125 ms at 8 frames a second.
TEST_F(DoorTest, OnMissionTicksADoorOpensForAPedAndClosesAfterItLeft) {
    Door *door = addDoor(TilePoint(4, 4, 1), false);
    PedInstance *ped = addPed(4, 5);
    // The ped at (4, 5) is just south of the north-south door, so the first tick starts it
    // opening.
    scene_.tick(30);
    EXPECT_EQ(door->doorState(), kOpening);
    // Five more ticks are 150 ms, past one 125 ms frame, so the opening animation ends.
    for (int i = 0; i < 5; ++i) {
        scene_.tick(30);
    }
    EXPECT_EQ(door->doorState(), kOpen);
    EXPECT_FALSE(door->blockerFlag());

    ped->setPosition(TilePoint(8, 8, 1, 128, 128, 0));
    int waited = 0;
    // The 2000 ms cap stops the loop if the door never closes; 16 ticks of 50 ms reach 800.
    while (door->doorState() == kOpen && waited < 2000) {
        scene_.tick(50);
        waited += 50;
    }
    EXPECT_EQ(waited, 800) << "the tick that reaches 800 ms closes it";
    EXPECT_EQ(door->doorState(), kClosing);
    // Another 150 ms runs the closing frame to its end.
    for (int i = 0; i < 5; ++i) {
        scene_.tick(30);
    }
    EXPECT_EQ(door->doorState(), kClosed);
    EXPECT_TRUE(door->blockerFlag());
    EXPECT_EQ(door->closeTimer(), 0);
}

TEST(DoorSoundTest, GroupsFromOneOhSevenSevenAndElevenOhOneSoundEighteen) {
    struct Case {
        uint16_t anim;
        int sound;
    };
    // The table holds the group edges: 1084 against 1085 and 1108 against 1109; 600 lies outside
    // both groups.
    const Case cases[] = {{1077, 18}, {1080, 18}, {1084, 18}, {1085, 16}, {1093, 16}, {1100, 16},
                          {1101, 18}, {1108, 18}, {1109, 16}, {1116, 16}, {600, 16}};
    for (const Case &c : cases) {
        EXPECT_EQ(Door::soundForAnimation(c.anim), c.sound) << c.anim;
        EXPECT_EQ(Door(1, nullptr, c.anim, kClosed).doorSound(), c.sound) << c.anim;
    }
    // Turning a door keeps it in its group.
    Door door(1, nullptr, 1101, kClosed);
    door.setOrientation(Static::kStaticOrientationEW);
    // Turning from 1101 gives 1102, still in the group of 18.
    EXPECT_EQ(door.animationPlayer()->currentAnimation(), 1102);
    EXPECT_EQ(door.doorSound(), 18);
}

// A sound manager over a bank of 20 samples whose plays the fake device keeps.
class DoorSoundPlayTest : public ::testing::Test, protected cx_test::RecordedSounds {
  protected:
    // A bank of 20 in-game sounds, so the sound numbers 16 and 18 are in range.
    DoorSoundPlayTest() : RecordedSounds(20) {}

    // The sound numbers played so far.
    std::vector<int> played() const {
        // Each play is matched to its bank index by pointer, in play order; a play of a sound
        // outside the bank adds nothing.
        std::vector<int> ids;
        for (const auto &p : audio_.plays) {
            for (size_t i = 0; i < sounds_.inGameSounds().size(); ++i) {
                if (sounds_.inGameSounds()[i].get() == p.sound) {
                    ids.push_back(static_cast<int>(i));
                }
            }
        }
        return ids;
    }
};

TEST_F(DoorSoundPlayTest, ADoorSoundsWhenItStartsToMoveAndOnlyInView) {
    Scene scene(floorMap());
    Door door(1, &scene.map(), 1077, kClosed);
    door.setPosition(TilePoint(4, 4, 1));
    ASSERT_TRUE(audio_.plays.empty()) << "a door built closed is silent";

    // Setting the same state twice plays once, since only a change of state sounds.
    door.setStateTo(kOpening);
    door.setStateTo(kOpening);
    EXPECT_EQ(played(), std::vector<int>({18})) << "once, when the state changes";
    door.setStateTo(kOpen);
    door.setStateTo(kClosing);
    door.setStateTo(kClosed);
    EXPECT_EQ(played(), std::vector<int>({18, 18})) << "only opening and closing sound";
    // The end of an animation moves the door on without a sound.
    door.setStateTo(kOpening);
    // Opening reaches open on its own here, with no new sound, leaving the count at 3.
    door.handleAnimationEnded();
    EXPECT_EQ(door.doorState(), kOpen);
    EXPECT_EQ(played().size(), 3u);

    // A view far from the door: the door is not heard.
    scene.mission().setViewport({100000, 100000}, 640, 400, 0, 0);
    door.setStateTo(kClosing);
    door.setStateTo(kClosed);
    door.setStateTo(kOpening);
    EXPECT_EQ(played().size(), 3u);
    scene.mission().clearViewport();
    // With the viewport cleared the door is heard again, making 4.
    door.setStateTo(kClosing);
    EXPECT_EQ(played().size(), 4u);
}

TEST_F(DoorSoundPlayTest, WithoutAMissionEveryDoorIsHeard) {
    Door door(1, nullptr, 1085, kClosed);
    // With a null map no viewport applies, so the door is heard.
    door.setStateTo(kOpening);
    EXPECT_EQ(played(), std::vector<int>({16}));
}

// ------------------------------------------------------------ large doors

class LargeDoorTest : public ::testing::Test {
  protected:
    LargeDoorTest() : scene_(floorMap()) {
        // Every test starts with one civilian at (0, 0), away from the gates used.
        scene_.addPed(PedInstance::kPedTypeCivilian, TilePoint(0, 0, 1, 128, 128, 0));
    }

    Mission &mission() { return scene_.mission(); }

    bool walkable(int x, int y, int z) {
        // Reads the flood grid at x, y, z and tests kFlagWalkable.
        return (mission().floodGrid().at(x, y, z).flags & cx_knl::FloodNode::kFlagWalkable) != 0;
    }
    // Every walker's cell of the map but the three given.
    int otherWalkableCells(const std::vector<TilePoint> &except) {
        // Counts walkable level 1 cells of the 9 by 9 map outside the given cells; 81 − 3 = 78
        // means the gate touched only its span.
        int n = 0;
        for (int y = 0; y < 9; ++y) {
            for (int x = 0; x < 9; ++x) {
                bool skip = false;
                for (const TilePoint &p : except) {
                    skip = skip || (p.tx == x && p.ty == y);
                }
                n += !skip && walkable(x, y, 1) ? 1 : 0;
            }
        }
        return n;
    }
    void update(LargeDoor *gate) {
        mission().buildDynamicSpatialGrid();
        // Each update advances the gate by 30 ms.
        gate->doUpdateState(30);
    }

    Scene scene_;
};

TEST_F(LargeDoorTest, GateCellsAreWalkableExactlyWhileTheGateIsOpen) {
    LargeDoor *gate = scene_.addGate(TilePoint(4, 4, 1), false);
    ASSERT_TRUE(scene_.buildNavigation());
    // A north-south gate at (4, 4) spans x = 3 to 5 along row 4.
    const std::vector<TilePoint> span = {{3, 4, 1}, {4, 4, 1}, {5, 4, 1}};
    ASSERT_EQ(gate->blockedCells().size(), 3u);
    EXPECT_EQ(otherWalkableCells(span), 81 - 3);

    struct Step {
        Static::StateDoors state;
        bool walkable;
    };
    // Only kOpen makes the span walkable, and setStateTo changes the grid at once, whichever state
    // came before.
    const Step steps[] = {{kClosed, false}, {kOpening, false}, {kOpen, true}, {kClosing, false},
                          {kOpen, true},    {kClosed, false},  {kOpen, true}, {kOpening, false}};
    for (const Step &s : steps) {
        gate->setStateTo(s.state);
        for (const TilePoint &p : span) {
            EXPECT_EQ(walkable(p.tx, p.ty, p.tz), s.walkable) << "state " << s.state;
        }
        EXPECT_EQ(gate->blockerFlag(), s.state != kOpen);
        EXPECT_EQ(otherWalkableCells(span), 81 - 3);
    }
    // The end of the opening animation opens the gate's cells too.
    gate->setStateTo(kOpening);
    // Finishing the opening animation moves the gate to open and its cells with it, as setStateTo
    // does.
    gate->handleAnimationEnded();
    EXPECT_EQ(gate->gateState(), kOpen);
    EXPECT_TRUE(walkable(4, 4, 1));
    gate->setStateTo(kClosing);
    gate->handleAnimationEnded();
    EXPECT_EQ(gate->gateState(), kClosed);
    EXPECT_FALSE(walkable(4, 4, 1));

    // Destroyed, a shut gate gives its cells back.
    mission().statics().clear();
    for (const TilePoint &p : span) {
        EXPECT_TRUE(walkable(p.tx, p.ty, p.tz));
    }
}

TEST_F(LargeDoorTest, RebuildingTheGraphBlocksTheGateAgainAndAnOpenGateStaysOpen) {
    // The east-west gate at (2, 2) spans y = 1 to 3; the north-south gate at (6, 6) spans x = 5 to
    // 7.
    LargeDoor *shut = scene_.addGate(TilePoint(2, 2, 1), true);
    LargeDoor *open = scene_.addGate(TilePoint(6, 6, 1), false);
    open->setStateTo(kOpen);
    // Building twice shows that a rebuild ties the gates to the mission again and blocks the shut
    // gate's cells again, while the open gate's cells stay walkable.
    for (int build = 0; build < 2; ++build) {
        ASSERT_TRUE(scene_.buildNavigation());
        EXPECT_EQ(shut->gateMission(), &mission());
        EXPECT_EQ(shut->blockedCells().size(), 3u);
        EXPECT_FALSE(walkable(2, 1, 1));
        EXPECT_FALSE(walkable(2, 3, 1));
        EXPECT_TRUE(walkable(6, 6, 1));
        EXPECT_TRUE(walkable(5, 6, 1));
    }
    // Clearing the graph detaches each gate: no mission and no listed cells.
    mission().clrNavigationGraph();
    EXPECT_EQ(shut->gateMission(), nullptr);
    EXPECT_TRUE(shut->blockedCells().empty());
}

TEST_F(LargeDoorTest, TheGateListsItsWalkableCellsInsideTheGridOnItsLevelAndTheOneBelow) {
    ASSERT_TRUE(scene_.buildNavigation());
    auto &grid = mission().floodGrid();
    const int w = grid.width();
    const int s = grid.width() * grid.height();
    // Flat index of a cell, x first, then rows, then levels.
    const auto index = [&](int x, int y, int z) { return x + w * y + s * z; };
    struct Case {
        const char *name;
        TilePoint at;
        bool eastWest;
        std::vector<int> cells;
    };
    // Traced: each gate lists the level below its own, then its own level, in order along its
    // span; cells beyond the grid are left out, so the west edge drops x = −1. Level 0 has no
    // level below, level 2 is above the grid and lists only level 1, and x = −2 lists nothing.
    const Case cases[] = {
        {"middle, north-south",
         {4, 4, 1},
         false,
         {index(3, 4, 0), index(4, 4, 0), index(5, 4, 0), index(3, 4, 1), index(4, 4, 1),
          index(5, 4, 1)}},
        {"middle, east-west",
         {4, 4, 1},
         true,
         {index(4, 3, 0), index(4, 4, 0), index(4, 5, 0), index(4, 3, 1), index(4, 4, 1),
          index(4, 5, 1)}},
        {"west edge",
         {0, 4, 1},
         false,
         {index(0, 4, 0), index(1, 4, 0), index(0, 4, 1), index(1, 4, 1)}},
        {"south edge",
         {4, 8, 1},
         true,
         {index(4, 7, 0), index(4, 8, 0), index(4, 7, 1), index(4, 8, 1)}},
        {"level 0", {4, 4, 0}, false, {index(3, 4, 0), index(4, 4, 0), index(5, 4, 0)}},
        {"above the top", {4, 4, 2}, false, {index(3, 4, 1), index(4, 4, 1), index(5, 4, 1)}},
        {"beyond the map", {-2, 4, 1}, false, {}},
    };
    for (const Case &c : cases) {
        // Every cell walkable but one column, which is never listed.
        for (auto &node : grid.cells()) {
            // All cells are reset each case, so one case's gate does not change the next; (2, 2,
            // 1) is set to 0x20, a cell no case's span reaches.
            node.flags = 0x48;
        }
        grid.at(2, 2, 1).flags = 0x20;
        LargeDoor gate(1, &scene_.map(), c.eastWest ? LargeDoor::kAnimEW : LargeDoor::kAnimNS);
        gate.setPosition(c.at);
        gate.initNavigationBlocker(&mission());
        EXPECT_EQ(gate.blockedCells(), c.cells) << c.name;
        for (int cell : c.cells) {
            // Each listed cell's flags go from 0x48 to 0x40.
            EXPECT_EQ(grid.cells()[static_cast<size_t>(cell)].flags, 0x40) << c.name;
        }
    }
    LargeDoor gate(1, &scene_.map(), LargeDoor::kAnimNS);
    gate.setPosition(TilePoint(2, 3, 1));
    // Inside this gate's span, (2, 3, 1) gets 0x20 and is the one cell left out of the list.
    grid.at(2, 3, 1).flags = 0x20;
    gate.initNavigationBlocker(&mission());
    EXPECT_EQ(gate.blockedCells(), std::vector<int>({index(1, 3, 0), index(2, 3, 0), index(3, 3, 0),
                                                     index(1, 3, 1), index(3, 3, 1)}))
        << "cells not walkable are left out";
}

TEST_F(LargeDoorTest, AClosingGateCrushesThePedsInItsMiddleRowOnce) {
    LargeDoor *gate = scene_.addGate(TilePoint(4, 4, 1), false);
    ASSERT_TRUE(scene_.buildNavigation());
    // North-south: the crush cells run along y through x = 4.
    const auto at = [](int x, int y) { return WorldPoint(x * 256 + 128, y * 256 + 128, 128); };
    auto *middle = cx_test::addRecordingPed(scene_, at(4, 4));
    auto *north = cx_test::addRecordingPed(scene_, at(4, 3));
    auto *south = cx_test::addRecordingPed(scene_, at(4, 5));
    auto *west = cx_test::addRecordingPed(scene_, at(3, 4));
    auto *eastCorner = cx_test::addRecordingPed(scene_, at(5, 5));
    auto *outside = cx_test::addRecordingPed(scene_, at(4, 6));
    // The car at (3, 2) is what keeps the open gate from closing on the first update.
    auto *car = scene_.addCar(TilePoint(3, 2, 1, 128, 128, 0));
    ASSERT_NE(car, nullptr);
    gate->setStateTo(kOpen);

    update(gate);
    EXPECT_EQ(gate->gateState(), kOpen) << "a car still waits to pass";
    for (auto *p : {middle, north, south, west, eastCorner}) {
        EXPECT_EQ(p->hitCount(), 0);
        EXPECT_EQ(p->pathBlocker().blocker, nullptr);
    }

    // Once the car is off at (0, 8), the next update starts closing and crushes at once.
    car->setPosition(TilePoint(0, 8, 1, 128, 128, 0)); // the last car has passed
    update(gate);
    EXPECT_EQ(gate->gateState(), kClosing);
    for (auto *p : {middle, north, south}) {
        ASSERT_EQ(p->hitCount(), 1);
        EXPECT_EQ(p->hits()[0].dtype, cx_knl::kDmgTypeCrush);
        // Each crushed ped takes one crush hit of 1024, with no owner, weapon or range.
        EXPECT_EQ(p->hits()[0].dvalue, 1024);
        EXPECT_EQ(p->hits()[0].owner, nullptr);
        EXPECT_EQ(p->hits()[0].weapon, nullptr);
        EXPECT_EQ(p->hits()[0].range, 0.0);
    }
    // Peds in the span but off the crush line are not hit; they wait for good, offset 1, 0 for a
    // north-south gate.
    for (auto *p : {west, eastCorner}) {
        EXPECT_EQ(p->hitCount(), 0);
        EXPECT_TRUE(p->isBlockedBy(gate));
        EXPECT_TRUE(p->pathBlocker().permanent);
        EXPECT_EQ(p->pathBlocker().ox, 1) << "north-south gate";
        EXPECT_EQ(p->pathBlocker().oy, 0);
    }
    EXPECT_EQ(outside->hitCount(), 0);
    EXPECT_FALSE(outside->isBlockedBy(gate));

    // Further updates while closing add no hits.
    update(gate);
    update(gate);
    EXPECT_EQ(middle->hitCount(), 1) << "a closing gate crushes once";
}

TEST_F(LargeDoorTest, ACarOpensAShutGateAndEverythingAroundItWaits) {
    // An east-west gate at (4, 4) spans y = 3 to 5 in column 4.
    LargeDoor *gate = scene_.addGate(TilePoint(4, 4, 1), true);
    ASSERT_TRUE(scene_.buildNavigation());
    const auto at = [](int x, int y) { return WorldPoint(x * 256 + 128, y * 256 + 128, 128); };
    auto *inGate = cx_test::addRecordingPed(scene_, at(3, 3));

    update(gate);
    EXPECT_EQ(gate->gateState(), kClosed);
    EXPECT_TRUE(inGate->isBlockedBy(gate));
    // With no car to open it, the ped's wait is permanent, offset 0, 1 for an east-west gate.
    EXPECT_TRUE(inGate->pathBlocker().permanent) << "no car: the ped gives up";
    EXPECT_EQ(inGate->pathBlocker().ox, 0);
    EXPECT_EQ(inGate->pathBlocker().oy, 1) << "east-west gate";

    // East-west: cars come along y, from the rows above and below.
    auto *car = scene_.addCar(TilePoint(6, 5, 1, 128, 128, 0));
    ASSERT_NE(car, nullptr);
    update(gate);
    EXPECT_EQ(gate->gateState(), kOpening);
    // Opening is not yet open, so the cells stay blocked.
    EXPECT_FALSE(walkable(4, 4, 1));
    EXPECT_TRUE(car->isBlockedBy(gate));
    EXPECT_FALSE(car->pathBlocker().permanent);
    // Once the gate opens for the car, the ped's wait becomes temporary.
    EXPECT_FALSE(inGate->pathBlocker().permanent) << "the gate opens: the ped waits";

    gate->handleAnimationEnded();
    EXPECT_EQ(gate->gateState(), kOpen);
    EXPECT_TRUE(walkable(4, 4, 1));
    // With the gate open, the next update lifts both blocks.
    update(gate);
    EXPECT_FALSE(car->isBlockedBy(gate));
    EXPECT_FALSE(inGate->isBlockedBy(gate));
}

TEST_F(LargeDoorTest, TurningAGateMovesItsBlockedCells) {
    LargeDoor *gate = scene_.addGate(TilePoint(4, 4, 1), false);
    ASSERT_TRUE(scene_.buildNavigation());
    ASSERT_FALSE(walkable(3, 4, 1));
    // Turning the gate swaps its size and moves its three blocked cells from row 4 to column 4,
    // freeing (3, 4) and (5, 4).
    gate->setOrientation(Static::kStaticOrientationEW);
    EXPECT_EQ(gate->sizeX(), 64);
    EXPECT_EQ(gate->sizeY(), 384);
    EXPECT_TRUE(walkable(3, 4, 1));
    EXPECT_TRUE(walkable(5, 4, 1));
    EXPECT_FALSE(walkable(4, 3, 1));
    EXPECT_FALSE(walkable(4, 4, 1));
    EXPECT_FALSE(walkable(4, 5, 1));
    EXPECT_EQ(gate->blockedCells().size(), 3u);
}

// The tiles a gate stands in stop nobody: the graph sees open ground there,
// and only the gate's own blocking keeps walkers out.
TEST(LargeDoorSurfaceTest, AGateEmptiesTheSurfacesOfItsSpan) {
    const std::vector<std::string> floor(5, "#####");
    // Level 1 holds a cross of X tiles: all of row 2 and all of column 2.
    Scene scene(AsciiMap(AsciiMap::Levels{floor,
                                          {".....", "..X..", "XXXXX", "..X..", "....."},
                                          std::vector<std::string>(5, ".....")}));
    scene.addStatic({.subtype = 38, .pos = {2, 2, 1}, .currentAnim = LargeDoor::kAnimNS});
    // The second gate at (0, 2) spans x = −1 to 1, clipped to 0 and 1; with the first at x = 1 to
    // 3, x = 0 to 3 is emptied and x = 4 is not.
    scene.addStatic({.subtype = 38, .pos = {0, 2, 1}, .currentAnim = LargeDoor::kAnimNS});
    ASSERT_TRUE(scene.buildNavigation());
    const Mission &m = scene.mission();
    for (int x = 0; x < 4; ++x) {
        EXPECT_EQ(m.surfaceAt(x, 2, 1), 0) << x;
    }
    EXPECT_NE(m.surfaceAt(4, 2, 1), 0) << "beyond the spans the tiles stay";
    EXPECT_NE(m.surfaceAt(2, 1, 1), 0) << "across the span the tiles stay";
    EXPECT_NE(m.surfaceAt(2, 3, 1), 0);
    EXPECT_NE(m.surfaceAt(2, 2, 0), 0) << "the road under the gate stays";
}

// A mission is torn down with one gate open and one shut: the gates are
// deleted while the navigation graph still exists and are gone from the list
// before the graph is cleared, so no freed gate is touched.
TEST(LargeDoorMissionTest, DestroyingAMissionWithAnOpenAndAShutGateIsClean) {
    Scene scene(floorMap());
    scene.addPed(PedInstance::kPedTypeCivilian, TilePoint(0, 0, 1, 128, 128, 0));
    // Scene statics of subtype 38 come back as LargeDoor, so the casts hold.
    auto *open = static_cast<LargeDoor *>(
        scene.addStatic({.subtype = 38, .pos = {2, 2, 1}, .currentAnim = LargeDoor::kAnimNS}));
    auto *shut = static_cast<LargeDoor *>(scene.addStatic(
        {.subtype = 38, .pos = {6, 6, 1}, .direction = 0x40, .currentAnim = LargeDoor::kAnimEW}));
    ASSERT_NE(open, nullptr);
    ASSERT_NE(shut, nullptr);
    ASSERT_TRUE(scene.buildNavigation());
    open->setStateTo(kOpen);
    // One tick with one gate open and one shut before the teardown.
    scene.tick(30);
    // A new mission replaces the old one, which is destroyed with its gates.
    const Mission *old = &scene.mission();
    // Replacing the mission destroys the old one with both gates; the test passes if this
    // completes, and checks only that the mission changed.
    scene.missionManager().setMission(std::make_unique<Mission>(&scene.map()));
    EXPECT_NE(&scene.mission(), old);
}

} // namespace

} // namespace door_test
