/*
 * Tests how static map objects are built from a serialised record and how they then behave. Each
 * test writes a StaticRecord to bytes, loads it through Static::loadInstance, and checks the
 * resulting kind, box size, health, blocking flag and displayed animation. Later tests cover
 * turning objects, the random light cycle of animated windows, damage by kind, and the timed
 * colour change, bobbing and falling of semaphores. Most tests pass a null map. Only the tests
 * that need tiles build one from an ASCII drawing, through a Scene or a tile manager.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/world/door.h"
#include "kernel/world/map.h"
#include "kernel/world/static.h"
#include "support/ascii_map.h"
#include "support/rand_replay.h"
#include "support/scene.h"
#include "support/static_record_writer.h"
#include "support/world_printers.h"

namespace {

using cx_knl::AnimWindow;
using cx_knl::DamageToInflict;
using cx_knl::Semaphore;
using cx_knl::Static;
using cx_knl::TilePoint;
using cx_knl::WorldPoint;
using cx_test::AsciiMap;
using cx_test::RandReplay;
using cx_test::StaticRecord;

// Serialises the record with the test writer and hands the bytes to the loader with the given id
// (5 unless stated) and no map. The tests below expect a null result whenever no kind is built.
std::unique_ptr<Static> load(const StaticRecord &r, uint16_t id = 5) {
    return Static::loadInstance(cx_test::writeStaticRecord(r), id, nullptr);
}

// Reads the animation the player is showing now, which can differ from the record's current
// animation and from what getDrawAnimation reports.
uint16_t shown(const Static &s) {
    return s.animationPlayer()->currentAnimation();
}

// Every field of a well-formed record comes back through its accessor unchanged. The id comes from
// the load call, not the record.
TEST(StaticRecordTest, TheRecordGivesPositionDirectionSubtypeAndBaseAnimation) {
    StaticRecord r;
    r.subtype = 25;
    r.pos = TilePoint(17, 42, 3, 200, 9, 101);
    r.direction = 0x93;
    r.firstAnim = 612;
    r.currentAnim = 613;
    r.filler = 0xA5; // bytes the loader must not read
    const auto s = load(r, 77);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->id(), 77);
    EXPECT_EQ(s->nature(), cx_knl::MapObject::kNatureStatic);
    EXPECT_EQ(s->position(), TilePoint(17, 42, 3, 200, 9, 101));
    EXPECT_EQ(s->direction(), 0x93);
    EXPECT_EQ(s->subtype(), 25);
    EXPECT_EQ(s->animBase(), 612);
    EXPECT_EQ(shown(*s), 613);

    // With a zero first animation, the base animation falls back to the current one, so the result
    // is 613 rather than 0.
    r.firstAnim = 0;
    EXPECT_EQ(load(r)->animBase(), 613);
}

// Each listed subtype must yield null even though the rest of the record is valid.
TEST(StaticRecordTest, SubtypesWithoutAKindAndShortRecordsGiveNothing) {
    for (int subtype : {0, 2, 3, 4, 9, 11, 16, 17, 20, 23, 24, 27, 30, 34, 39, 40, 255}) {
        StaticRecord r;
        r.subtype = static_cast<uint8_t>(subtype);
        r.currentAnim = 600;
        EXPECT_EQ(load(r), nullptr) << subtype;
    }
    // Subtype 1 builds a plain object when the record is whole, so a null here is caused only by
    // the length.
    std::vector<uint8_t> bytes = cx_test::writeStaticRecord({.subtype = 1, .currentAnim = 600});
    // Drops the last byte, so the record is one byte short.
    bytes.pop_back();
    EXPECT_EQ(Static::loadInstance(bytes, 1, nullptr), nullptr);
}

// One row per subtype, checked against a record with current animation 600 and direction 0. Some
// kinds ignore that animation and show their own: windows 18, 19 and 21 show 552, 550 and 556.
// Semaphores show 1040. Lit windows 35 and 36 show 1965 and 1975. The table also fixes which kinds
// block and start with health 1.
TEST(StaticRecordTest, EachSubtypeBuildsItsKind) {
    constexpr auto kOnce = cx_eng::kAnimationModeOnce;
    constexpr auto kLoop = cx_eng::kAnimationModeLoop;
    struct Case {
        int subtype;
        Static::StaticType type;
        int sx, sy, sz;
        int health;
        bool blocks;
        uint16_t anim; // on display
        cx_eng::AnimationMode mode;
    };
    // Records with current animation 600, direction 0 (north-south).
    const Case cases[] = {
        {1, Static::kStaticTypePlain, 128, 128, 128, 0, true, 600, kOnce},
        {25, Static::kStaticTypePlain, 64, 64, 96, 0, true, 600, kOnce},
        {26, Static::kStaticTypePlain, 64, 64, 96, 0, true, 600, kOnce},
        {31, Static::kStaticTypeAnimated, 1, 1, 2, 0, false, 600, kLoop},
        {5, Static::kStaticTypeSemaphore, 48, 48, 48, 1, true, 1040, kOnce},
        {8, Static::kStaticTypeSemaphore, 48, 48, 48, 1, true, 1040, kOnce},
        {10, Static::kStaticTypeNeonSign, 32, 1, 48, 0, false, 600, kLoop},
        {18, Static::kStaticTypeWindow, 96, 4, 96, 1, true, 552, kOnce},
        {19, Static::kStaticTypeWindow, 96, 4, 96, 1, true, 550, kOnce},
        {21, Static::kStaticTypeWindow, 96, 4, 96, 0, false, 556, kOnce},
        {22, Static::kStaticTypeTree, 64, 64, 256, 1, true, 600, kOnce},
        {32, Static::kStaticTypeAnimWindow, 1, 1, 2, 0, false, 600, kOnce},
        {33, Static::kStaticTypeAnimWindow, 1, 1, 2, 0, false, 600, kOnce},
        {35, Static::kStaticTypeAnimWindow, 1, 1, 2, 0, false, 1959 + 6, kOnce},
        {36, Static::kStaticTypeAnimWindow, 1, 1, 2, 0, false, 1967 + 8, kOnce},
        {37, Static::kStaticTypeAnimWindow, 1, 1, 2, 0, false, 600, kOnce},
        {12, Static::kStaticTypeDoor, 256, 1, 196, 0, true, 600, kOnce},
        {15, Static::kStaticTypeDoor, 256, 1, 196, 0, true, 602, kOnce},
        {38, Static::kStaticTypeLargeDoor, 384, 64, 192, 0, true, 395, kOnce},
    };
    // Each case loads a fresh object, so one subtype's state cannot leak into the next.
    for (const Case &c : cases) {
        StaticRecord r;
        r.subtype = static_cast<uint8_t>(c.subtype);
        // The large door needs current animation 395. Every other subtype gets 600.
        r.currentAnim = c.subtype == 38 ? 395 : 600;
        // Only doors 12 and 15 get a first animation. Every other subtype gets zero, so its base
        // falls back to the current animation.
        r.firstAnim = c.subtype == 12 || c.subtype == 15 ? 600 : 0;
        const auto s = load(r);
        const std::string what = "subtype " + std::to_string(c.subtype);
        ASSERT_NE(s, nullptr) << what;
        EXPECT_EQ(s->staticType(), c.type) << what;
        EXPECT_EQ(s->sizeX(), c.sx) << what;
        EXPECT_EQ(s->sizeY(), c.sy) << what;
        EXPECT_EQ(s->sizeZ(), c.sz) << what;
        EXPECT_EQ(s->health(), c.health) << what;
        EXPECT_EQ(s->blockerFlag(), c.blocks) << what;
        EXPECT_EQ(shown(*s), c.anim) << what;
        EXPECT_EQ(s->animationPlayer()->mode(), c.mode) << what;
        // Every kind, including the ones that play once, is already playing straight after
        // loading.
        EXPECT_TRUE(s->animationPlayer()->isPlaying()) << what;
    }
}

// Subtypes 5 to 8 give colours 0 to 3, and the draw animation is 1040 plus the colour. Subtype 8,
// for example, gives colour 3 and animation 1043, while its animation player still shows 1040, as
// the table above shows.
TEST(StaticRecordTest, TrafficLightsStartAtTheColourOfTheirSubtype) {
    for (int subtype = 5; subtype <= 8; ++subtype) {
        const auto s = load({.subtype = static_cast<uint8_t>(subtype)});
        // The cast relies on every subtype from 5 to 8 building a Semaphore.
        const auto &light = static_cast<const Semaphore &>(*s);
        EXPECT_EQ(light.colour(), subtype - 5);
        EXPECT_EQ(light.getDrawAnimation(), 1040 + subtype - 5);
    }
}

// The case table fixes the mapping, whatever the test's name says. 0x40, 0x41, 0x7F and 0xC0 give
// 2, while 0x7E and 0xFE give 0 although their bit six is set.
TEST(StaticRecordTest, OrientationComesFromBitSixOfTheDirectionByte) {
    struct Case {
        uint8_t direction;
        int orientation;
    };
    const Case cases[] = {{0x00, 0}, {0x40, 2}, {0x41, 2}, {0x7E, 0}, {0xFE, 0},
                          {0x7F, 2}, {0xC0, 2}, {0x80, 0}, {0x3F, 0}, {0xBF, 0}};
    for (const Case &c : cases) {
        EXPECT_EQ(Static::orientationFromDirection(c.direction), c.orientation) << +c.direction;
        // Kinds that take the record's orientation show it in their box.
        const bool ew = c.orientation == Static::kStaticOrientationEW;
        // A window that faces east-west swaps its 96 by 4 box to 4 by 96 and shows the next
        // animation, 551 instead of 550.
        const auto window = load({.subtype = 19, .direction = c.direction, .currentAnim = 550});
        EXPECT_EQ(window->orientation(), c.orientation) << +c.direction;
        EXPECT_EQ(window->sizeX(), ew ? 4 : 96) << +c.direction;
        EXPECT_EQ(window->sizeY(), ew ? 96 : 4) << +c.direction;
        EXPECT_EQ(shown(*window), ew ? 551 : 550) << +c.direction;
        // A door shows its first animation plus one when it faces east-west, and its length of 256
        // moves from x to y.
        const auto door = load({.subtype = 13, .direction = c.direction, .firstAnim = 1093});
        EXPECT_EQ(door->orientation(), c.orientation) << +c.direction;
        EXPECT_EQ(door->sizeX(), ew ? 1 : 256) << +c.direction;
        EXPECT_EQ(shown(*door), ew ? 1094 : 1093) << +c.direction;
        // The large door also swaps its 384 by 64 box.
        const auto gate = load({.subtype = 38, .direction = c.direction, .currentAnim = 395});
        EXPECT_EQ(gate->orientation(), c.orientation) << +c.direction;
        EXPECT_EQ(gate->sizeX(), ew ? 64 : 384) << +c.direction;
        EXPECT_EQ(gate->sizeY(), ew ? 384 : 64) << +c.direction;
    }
}

// Turning after loading changes each kind differently. A plain object and an east-west neon sign
// step their animation up by one. An animated object steps 574 to 575 but leaves 573 and 580
// alone. A lit window turned to 0 steps 1962 down to 1961, yet leaves 1970 unchanged. The neon
// sign's box also becomes 1 by 32.
TEST(StaticRecordTest, ObjectsTurnWithTheirOrientation) {
    struct Case {
        const char *name;
        StaticRecord record;
        int orientation;
        uint16_t anim; // on display afterwards
        int sx, sy;
    };
    const Case cases[] = {
        {"plain object", {.subtype = 1, .currentAnim = 618}, 2, 619, 128, 128},
        {"animated 574", {.subtype = 31, .currentAnim = 574}, 2, 575, 1, 1},
        {"animated 573", {.subtype = 31, .currentAnim = 573}, 2, 573, 1, 1},
        {"animated other", {.subtype = 31, .currentAnim = 580}, 2, 580, 1, 1},
        {"neon sign east-west", {.subtype = 10, .currentAnim = 700}, 2, 701, 1, 32},
        {"lit window", {.subtype = 32, .currentAnim = 1962}, 0, 1961, 1, 1},
        {"lit window outside its range", {.subtype = 32, .currentAnim = 1970}, 0, 1970, 1, 1},
    };
    for (const Case &c : cases) {
        const auto s = load(c.record);
        // The orientation is set directly here, not read from the record's direction byte.
        s->setOrientation(c.orientation);
        EXPECT_EQ(s->orientation(), c.orientation) << c.name;
        EXPECT_EQ(shown(*s), c.anim) << c.name;
        EXPECT_EQ(s->sizeX(), c.sx) << c.name;
        EXPECT_EQ(s->sizeY(), c.sy) << c.name;
    }
    // Turning a neon sign back makes its picture even again.
    const auto sign = load({.subtype = 10, .currentAnim = 700});
    sign->setOrientation(2);
    sign->setOrientation(0);
    EXPECT_EQ(shown(*sign), 700);
    EXPECT_EQ(sign->sizeX(), 32);
}

// Trees choose their picture from both the current and the first animation in the record. The
// cases pin the choice: a current of 250 or 200 is kept, while the other pairs give 227, 230 or
// 233.
TEST(StaticRecordTest, TreesPickTheirPictureFromTheRecord) {
    struct Case {
        uint16_t current;
        uint16_t first;
        uint16_t anim;
    };
    const Case cases[] = {{2, 0, 230}, {250, 0, 250}, {200, 1, 200}, {1, 0, 227},  {0, 3, 233},
                          {3, 2, 230}, {5, 0, 227},   {0, 0, 227},   {199, 2, 230}};
    for (const Case &c : cases) {
        const auto tree = load({.subtype = 22, .firstAnim = c.first, .currentAnim = c.current});
        EXPECT_EQ(shown(*tree), c.anim) << c.current << "/" << c.first;
    }
}

// Lit windows 35 and 36 pick their displayed animation from the direction and start in their own
// extra slot. Window 37 starts with the light off for directions 128 and 64, and with the light on
// for 65 and 0.
TEST(StaticRecordTest, LitWindowsPickTheirAnimationsFromSubtypeAndDirection) {
    struct Case {
        int subtype;
        uint8_t direction;
        uint16_t anim;
        AnimWindow::Slot slot;
    };
    const Case cases[] = {
        {32, 0, 1000, AnimWindow::kSlotLightOff},
        {33, 0, 1000, AnimWindow::kSlotSwitching},
        {35, 0x40, 1960 + 6, AnimWindow::kSlotExtra2},
        {35, 0, 1959 + 6, AnimWindow::kSlotExtra2},
        {36, 0x40, 1968 + 8, AnimWindow::kSlotExtra3},
        {36, 0x3F, 1967 + 8, AnimWindow::kSlotExtra3},
        {37, 128, 1000, AnimWindow::kSlotLightOff},
        {37, 64, 1000, AnimWindow::kSlotLightOff},
        {37, 65, 1000, AnimWindow::kSlotLightOn},
        {37, 0, 1000, AnimWindow::kSlotLightOn},
    };
    for (const Case &c : cases) {
        const auto s = load({.subtype = static_cast<uint8_t>(c.subtype),
                             .direction = c.direction,
                             .currentAnim = 1000});
        // The cast relies on each subtype in the table building an AnimWindow.
        const auto &w = static_cast<const AnimWindow &>(*s);
        EXPECT_EQ(shown(w), c.anim) << c.subtype << "/" << +c.direction;
        // The slot is identified by the player's position, which slotPosition gives for each slot.
        EXPECT_EQ(w.animationPlayer()->currentPosition(), w.slotPosition(c.slot))
            << c.subtype << "/" << +c.direction;
    }
}

// Each ended animation leads to the next by the draws of rand.
TEST(AnimWindowTest, TheLightCycleFollowsItsDraws) {
    using Slot = AnimWindow::Slot;
    // The slot expected to play after an animation ends, together with its expected duration.
    struct Next {
        Slot slot;
        unsigned int duration;
    };
    // Every draw the test makes must match, in order, a draw the window makes. A single extra or
    // missing draw shifts every later expectation.
    RandReplay replay(21, 4096);
    // Light off and light on last 30000 to 59999 ms. Switching lasts 1000 to 1999 ms, and extra 2
    // lasts 15000 to 19999 ms. Each of these draws once for its duration.
    const auto lightOff = [&] {
        return Next{AnimWindow::kSlotLightOff, 30000u + replay.next() % 30000u};
    };
    const auto switching = [&] {
        return Next{AnimWindow::kSlotSwitching, 1000u + replay.next() % 1000u};
    };
    const auto lightOn = [&] {
        return Next{AnimWindow::kSlotLightOn, 30000u + replay.next() % 30000u};
    };
    const auto extra2 = [&] {
        return Next{AnimWindow::kSlotExtra2, 15000u + replay.next() % 5000u};
    };
    // Computes the slot that follows the one that ended, drawing first for the choice and then for
    // the duration.
    const auto expectedAfter = [&](Slot ended) -> Next {
        switch (ended) {
        case AnimWindow::kSlotLightOff:
            // From light off, a draw of 0 to 60 (61 of 100 values) leads to switching. Any other
            // draw stays on light off.
            return replay.next() % 100 <= 60 ? switching() : lightOff();
        case AnimWindow::kSlotSwitching:
            return lightOn();
        case AnimWindow::kSlotExtra1:
            return extra2();
        case AnimWindow::kSlotExtra2:
            // Extra 3 is expected with duration 0 and takes no duration draw.
            return replay.next() % 100 <= 50 ? Next{AnimWindow::kSlotExtra3, 0} : extra2();
        case AnimWindow::kSlotExtra3:
            return lightOn();
        // Covers light on and any slot not listed above. From there, 81 to 99 leads to light on,
        // 61 to 80 to extra 1, 0 to 10 to switching, and 11 to 60 to light off.
        default: {
            const int h = replay.next() % 100;
            if (h > 80) {
                return lightOn();
            }
            if (h > 60) {
                return Next{AnimWindow::kSlotExtra1, 0};
            }
            return h <= 10 ? switching() : lightOff();
        }
        }
    };

    // Built directly rather than loaded. Starting extra animation 1 makes the first ended slot
    // extra 1, which the test records as its starting point.
    AnimWindow window(1, nullptr, 1000);
    window.playExtraAnimation(1, 0);
    Slot current = AnimWindow::kSlotExtra1;
    int seen[AnimWindow::kNumSlots] = {};
    for (int step = 0; step < 300; ++step) {
        // The expectation is drawn before the window is told that its animation ended, keeping the
        // test's draws in step with the window's.
        const Next expected = expectedAfter(current);
        window.handleAnimationEnded();
        ASSERT_EQ(window.animationPlayer()->currentPosition(), window.slotPosition(expected.slot))
            << "step " << step;
        ASSERT_EQ(window.animationPlayer()->duration(), expected.duration) << "step " << step;
        current = expected.slot;
        ++seen[current];
    }
    // 300 steps must reach every slot at least once, so each branch of the cycle has been
    // exercised.
    for (int slot = 0; slot < AnimWindow::kNumSlots; ++slot) {
        EXPECT_GT(seen[slot], 0) << "slot " << slot << " never reached";
    }
    EXPECT_TRUE(replay.drewAsReplayed());
}

// A window built directly with animation 1960 faces east-west and does not block.
TEST(AnimWindowTest, ALitWindowIsNotDrawnOverItsTile) {
    AnimWindow window(1, nullptr, 1960);
    EXPECT_EQ(window.orientation(), Static::kStaticOrientationEW);
    EXPECT_FALSE(window.blockerFlag());
    window.playLightOnAnimation();
    // Playing light on selects the light-on slot by player position, even though the picture stays
    // the same.
    EXPECT_EQ(window.animationPlayer()->currentPosition(),
              window.slotPosition(AnimWindow::kSlotLightOn));
    // Light-on and light-off share one picture; only the entry tells them apart.
    EXPECT_EQ(shown(window), 1960);
    window.playLightOffAnimation();
    EXPECT_EQ(shown(window), 1960);
}

// Sets only the damage type and value, leaving the other fields at their defaults.
DamageToInflict hitOf(int kind, int value) {
    DamageToInflict d;
    d.dtype = kind;
    d.dvalue = value;
    return d;
}

// For each damage kind, the table says whether it breaks the light, the window and the tree. Each
// object starts with health 1 and is hit for 5. Objects that break drop to health 0, stop blocking
// and change picture: the light goes from colour 1 to 4, the window from 550 to 554, and the tree
// from 300 to 301.
TEST(StaticDamageTest, EachKindBreaksOnlyWhatItCanBreak) {
    struct Case {
        int kind;
        bool light;
        bool window;
        bool tree;
    };
    const Case cases[] = {
        {cx_knl::kDmgTypeBullet, false, true, true},
        {cx_knl::kDmgTypeLaser, true, true, true},
        {cx_knl::kDmgTypeBurn, false, false, true},
        {cx_knl::kDmgTypeExplosion, true, true, true},
        {cx_knl::kDmgTypeCrush, false, false, false},
        {cx_knl::kDmgTypePersuade, false, false, false},
        {cx_knl::kDmgTypeNone, false, false, false},
    };
    // New objects for each kind, so damage from one row cannot carry into the next.
    for (const Case &c : cases) {
        const auto light = load({.subtype = 6});
        const auto window = load({.subtype = 19, .currentAnim = 550});
        const auto tree = load({.subtype = 22, .currentAnim = 300});
        for (Static *s : {light.get(), window.get(), tree.get()}) {
            DamageToInflict d = hitOf(c.kind, 5);
            s->handleHit(d);
        }
        EXPECT_EQ(light->health() == 0, c.light) << c.kind;
        EXPECT_EQ(light->blockerFlag(), !c.light) << c.kind;
        EXPECT_EQ(static_cast<const Semaphore &>(*light).colour(), c.light ? 4 : 1) << c.kind;
        EXPECT_EQ(window->health() == 0, c.window) << c.kind;
        EXPECT_EQ(window->blockerFlag(), !c.window) << c.kind;
        EXPECT_EQ(shown(*window), c.window ? 554 : 550) << c.kind;
        EXPECT_EQ(tree->health() == 0, c.tree) << c.kind;
        EXPECT_EQ(tree->blockerFlag(), !c.tree) << c.kind;
        EXPECT_EQ(shown(*tree), c.tree ? 301 : 300) << c.kind;
    }
    // Doors and gates cannot be destroyed, whatever hits them.
    for (int subtype : {12, 38}) {
        // Both door kinds get 395 as their current animation, which the large door needs to load.
        const auto door = load({.subtype = static_cast<uint8_t>(subtype), .currentAnim = 395});
        door->setHealth(3);
        DamageToInflict d = hitOf(cx_knl::kDmgTypeExplosion, 50);
        door->handleHit(d);
        EXPECT_EQ(door->health(), 3) << subtype;
    }
}

// Health drops by exactly the damage value. A hit larger than the remaining health stops at 0
// rather than going negative. The object keeps blocking until its health reaches 0.
TEST(StaticDamageTest, HealthDropsByTheValueAndBrokenThingsTakeNoMoreHits) {
    const auto window = load({.subtype = 18, .currentAnim = 552});
    window->setHealth(10);
    DamageToInflict small = hitOf(cx_knl::kDmgTypeBullet, 4);
    window->handleHit(small);
    EXPECT_EQ(window->health(), 6);
    EXPECT_TRUE(window->blockerFlag());
    DamageToInflict big = hitOf(cx_knl::kDmgTypeBullet, 40);
    window->handleHit(big);
    EXPECT_EQ(window->health(), 0);
    EXPECT_FALSE(window->blockerFlag());

    // The breaking picture plays once (20 frames a second), then the broken one.
    window->animate(50);
    // After 50 ms the breaking picture has ended and the broken picture 556 shows. A further hit
    // does not restart the breaking.
    EXPECT_EQ(shown(*window), 556);
    window->handleHit(big);
    EXPECT_EQ(shown(*window), 556);

    // A tree burns for ten seconds, then shows its burnt picture.
    const auto tree = load({.subtype = 22, .currentAnim = 300});
    DamageToInflict fire = hitOf(cx_knl::kDmgTypeBurn, 1);
    tree->handleHit(fire);
    // At exactly 10000 ms the tree is still burning. The burnt picture 302 appears only after one
    // more millisecond.
    tree->animate(10000);
    EXPECT_EQ(shown(*tree), 301);
    tree->animate(1);
    EXPECT_EQ(shown(*tree), 302);
}

// A window across a street stops shots until a laser breaks it; fire does
// not break it.
TEST(StaticDamageTest, ABrokenWindowNoLongerStopsShots) {
    // Three levels, five cells wide and three rows deep. Level 0 is solid and levels 1 and 2 are
    // empty, so a line at level 1 runs clear except for the window.
    cx_test::Scene scene(AsciiMap(AsciiMap::Levels{std::vector<std::string>(3, "#####"),
                                                   std::vector<std::string>(3, "....."),
                                                   std::vector<std::string>(3, ".....")}));
    scene.buildNavigation();
    cx_knl::Mission &m = scene.mission();
    // The window stands on level 1, in the middle row, in column 2. Direction 0x40 turns it to
    // face east-west, across the line of fire. Health 3 lets the weak burn hit be tested.
    Static *window = scene.addStatic(
        {.subtype = 19, .pos = {2, 1, 1, 128, 128, 0}, .direction = 0x40, .currentAnim = 550});
    ASSERT_NE(window, nullptr);
    window->setHealth(3);
    // The window is put into the mission's static spatial grid before any shooting-line check
    // runs.
    m.insertIntoSpatialGrid(m.staticSpatialGrid(), window);
    const auto blocked = [&] {
        cx_knl::Mission::BlockerCriteria criteria;
        criteria.range = 2000;
        // Both ends are at the centre of the middle row, y 384 = 256 + 128, and at z 160, which is
        // 32 above the level 1 floor. The line runs from x 128 to x 1152, through column 2.
        WorldPoint target(4 * 256 + 128, 384, 160);
        cx_knl::ShootableMapObject *hit = nullptr;
        const uint8_t r = m.checkIfBlockersInShootingLine(WorldPoint(128, 384, 160), criteria, &hit,
                                                          &target, nullptr);
        // The line counts as blocked when the returned mask has the target-object-updated bit set.
        return (r & cx_knl::Mission::kBMaskBlockerTargetObjectUpdated) != 0;
    };
    EXPECT_TRUE(blocked());
    // Burning does not break windows, so the line stays blocked even with 10 damage against health
    // 3.
    DamageToInflict fire = hitOf(cx_knl::kDmgTypeBurn, 10);
    window->handleHit(fire);
    EXPECT_TRUE(blocked());
    DamageToInflict laser = hitOf(cx_knl::kDmgTypeLaser, 10);
    window->handleHit(laser);
    EXPECT_FALSE(blocked());
}

// The light starts at the colour given to its constructor. An update of exactly 700 ms does not
// change it, and one more millisecond does. Colours run 3, then 0, then 1, so after 3 the count
// starts again at 0.
TEST(SemaphoreTest, ColoursChangeEachTimeSevenHundredMillisecondsHavePassed) {
    Semaphore light(1, nullptr, 3);
    light.setHealth(1);
    light.setPosition(TilePoint(0, 0, 0, 0, 0, 64));
    light.doUpdateState(700);
    EXPECT_EQ(light.colour(), 3);
    light.doUpdateState(1);
    EXPECT_EQ(light.colour(), 0);
    light.doUpdateState(700);
    EXPECT_EQ(light.colour(), 0);
    light.doUpdateState(1);
    EXPECT_EQ(light.colour(), 1);
    // The draw animation follows the colour: colour 1 gives 1041.
    EXPECT_EQ(light.getDrawAnimation(), 1041);
}

// Over 400 updates of 33 ms, the light never leaves level 1. Its offset stays within 64 to 127 and
// covers a span of more than 40.
TEST(SemaphoreTest, AWorkingLightBobsWithinTheUpperHalfOfItsLevel) {
    Semaphore light(1, nullptr, 0);
    light.setHealth(1);
    light.setPosition(TilePoint(2, 2, 1, 128, 128, 64));
    // Both extremes start at the opposite end of the allowed range, so the first reading replaces
    // them.
    int lowest = 127;
    int highest = 64;
    for (int i = 0; i < 400; ++i) {
        light.doUpdateState(33);
        ASSERT_EQ(light.tileZ(), 1);
        lowest = std::min(lowest, light.offZ());
        highest = std::max(highest, light.offZ());
    }
    EXPECT_GE(lowest, 64);
    EXPECT_LE(highest, 127);
    EXPECT_GT(highest - lowest, 40) << "it moves";
}

// A light destroyed on level 3 of a column: it comes to rest on the nearest
// tile of type 15 below, or stays where it is when there is none.
TEST(SemaphoreTest, ADestroyedLightFallsOntoTheNearestTileOfTypeFifteenBelow) {
    // Tiles drawn as T are given type 15 in the legend.
    auto legend = AsciiMap::defaultLegend();
    legend['T'] = {40, 15};
    // Levels run from 0 at the top of the list. Column 0 has a T on level 0. Column 1 has a T on
    // level 2, above the solid tile on level 0. Column 2 has no T.
    const AsciiMap ascii({{"T#.", "...", "..."},
                          {"...", "...", "..."},
                          {".T.", "...", "..."},
                          {"...", "...", "..."}},
                         legend);
    const auto tiles = ascii.tileManager();
    const auto map = ascii.map(tiles.get());
    struct Case {
        int x;
        int oz;
        int restZ; // world z at rest
        int fall;
    };
    // Column 0 falls from z 484 (3 × 128 + 100) to 128, which is 356. Column 1 falls from 404 to
    // 384, which is 20. Column 2 has nothing below it, so it does not fall.
    const Case cases[] = {
        {0, 100, 128, 356},   // onto level 0: on top of it is z 128
        {1, 20, 3 * 128, 20}, // onto level 2: the light stands on level 3's floor
        {2, 50, 3 * 128 + 50, 0},
    };
    for (const Case &c : cases) {
        Semaphore light(1, map.get(), 0);
        light.setHealth(2);
        light.setPosition(TilePoint(c.x, 0, 3, 128, 128, c.oz));
        // A bullet leaves the light's health unchanged. The explosion that follows then destroys
        // it.
        DamageToInflict bullet = hitOf(cx_knl::kDmgTypeBullet, 5);
        light.handleHit(bullet);
        EXPECT_EQ(light.health(), 2) << "bullets do not harm lights";
        DamageToInflict blast = hitOf(cx_knl::kDmgTypeExplosion, 5);
        light.handleHit(blast);
        EXPECT_EQ(light.colour(), Semaphore::kSemaphoreDamagedOffset) << c.x;
        EXPECT_EQ(light.fallDistance(), c.fall) << c.x;
        EXPECT_FALSE(light.blockerFlag());
        // 100 updates of 33 ms sink at least 1650 units, more than the longest fall of 356.
        for (int i = 0; i < 100; ++i) {
            light.doUpdateState(33);
        }
        EXPECT_EQ(WorldPoint(light.position()).z, c.restZ) << c.x;
        EXPECT_EQ(light.fallDistance(), 0) << c.x;
        EXPECT_EQ(light.colour(), Semaphore::kSemaphoreDamagedOffset) << "a dead light stays dark";
    }
}

// The light falls from z 320 (2 × 128 + 64) to the top of the level 0 tile at 128, a distance of
// 192. The odd millisecond left over from each update is carried into the next one, so no fall
// time is lost.
TEST(SemaphoreTest, AFallingLightSinksHalfAUnitPerMillisecond) {
    auto legend = AsciiMap::defaultLegend();
    legend['T'] = {40, 15};
    const AsciiMap ascii({{"T"}, {"."}, {"."}}, legend);
    const auto tiles = ascii.tileManager();
    const auto map = ascii.map(tiles.get());
    Semaphore light(1, map.get(), 0);
    light.setHealth(1);
    // The offsets are 0, 0, 64, so the light starts at z 320.
    light.setPosition(TilePoint(0, 0, 2, 0, 0, 64));
    DamageToInflict laser = hitOf(cx_knl::kDmgTypeLaser, 1);
    light.handleHit(laser);
    ASSERT_EQ(light.fallDistance(), 64 + 128);
    light.doUpdateState(33); // 16 units, 1 ms left over
    EXPECT_EQ(WorldPoint(light.position()).z, 2 * 128 + 64 - 16);
    light.doUpdateState(33); // (1 + 33) / 2
    EXPECT_EQ(WorldPoint(light.position()).z, 2 * 128 + 64 - 33);
    EXPECT_EQ(light.fallDistance(), 64 + 128 - 33);
}

} // namespace
