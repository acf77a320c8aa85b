/*
 * Tests the debug overlay that describes a map object under the mouse. statsLines turns a ped,
 * vehicle, static or ground weapon into text lines, and pedLabel and factionName give peds their
 * titles. layout places those lines in a box beside the mouse and gives each line a position and a
 * palette colour, while render draws the same box that layout returns. The fixture builds objects
 * in a Scene over a small ASCII map, and a FakeSystem records draw calls so render can be checked
 * against layout. The last test runs the same functions over every object of a level loaded from
 * the synthetic data set.
 */
#include "game/debug_overlay.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/missions/mission.h"
#include "kernel/missions/mod.h"
#include "kernel/peds/ped_instance.h"
#include "kernel/world/squad.h"
#include "kernel/world/static.h"
#include "kernel/world/vehicle.h"
#include "kernel/world/weapon.h"
#include "kernel/world/weapon_instance.h"
#include "support/ascii_map.h"
#include "support/fake_system.h"
#include "support/scene.h"
#include "support/synthetic_dataset.h"

namespace {

using cx_eng::CXColor;
using cx_eng::Point2D;
using cx_knl::Mod;
using cx_knl::PedInstance;
using cx_knl::TilePoint;
using cx_knl::Weapon;
using cx_test::AsciiMap;
using cx_test::FakeSystem;
using cx_test::Scene;
using Lines = std::vector<std::string>;

// Two layers of six six-character rows, which is room enough for the few tiles the tests place
// objects on.
AsciiMap openGround() {
    return AsciiMap({std::vector<std::string>(6, "######"), std::vector<std::string>(6, "......")});
}

TilePoint tile(int x, int y) {
    return TilePoint(x, y, 1, 128, 128);
}

// Static's draw is overridden with a no-op so that statics of any type can be built on the stack
// and described without drawing anything.
class BareStatic : public cx_knl::Static {
  public:
    using Static::Static;
    void draw(const Point2D &) override {}
};

class DebugOverlayTest : public ::testing::Test {
  protected:
    // Every fixture test describes objects against the scene mission's squad, and that squad is
    // what gives our agents their slot titles.
    Lines linesOf(cx_knl::MapObject &object) {
        return DebugOverlay::statsLines(object, scene_.mission().getSquad());
    }
    // With all three values at 0 the IPA line disappears, and setting any one of them again brings
    // it back, as the guard shows.
    static void zeroIPA(PedInstance *ped) {
        ped->intelligence().setAmount(0);
        ped->perception().setAmount(0);
        ped->adrenaline().setAmount(0);
    }

    // Declared before scene_, so it is built before the scene and destroyed after it.
    FakeSystem system_;
    Scene scene_{openGround()};
};

// Agents of ours: slot title, mods in two groups, no weapons line.
TEST_F(DebugOverlayTest, OurAgentShowsSlotModsAndIPA) {
    Mod legs("legs", Mod::kModTypeLegs, Mod::kModVersion2, 0, "", 0, 0);
    Mod chest("chest", Mod::kModTypeChest, Mod::kModVersion1, 0, "", 0, 0);
    Mod eyes("eyes", Mod::kModTypeEyes, Mod::kModVersion3, 0, "", 0, 0);
    Mod brain("brain", Mod::kModTypeBrain, Mod::kModVersion1, 0, "", 0, 0);
    PedInstance *agents[3] = {};
    for (int i = 0; i < 3; ++i) {
        // Our agents, added in this order, fill slots 1 to 3 and are titled Agent 1 to Agent 3.
        agents[i] = scene_.addPed(PedInstance::kPedTypeAgent, tile(i, 0), true);
    }
    scene_.arm(agents[2], {Weapon::kWeaponTypePistol});
    agents[2]->addMod(&legs);
    agents[2]->addMod(&chest);
    agents[2]->addMod(&eyes);
    // Speed 0 fixes the current speed in the line; the maximum of 256 is the agent's own value.
    agents[2]->setSpeed(0);
    // Perception 50 gives 0.1 + 0.75 / 2, eyes V3 and legs V2 add 0.17.
    EXPECT_EQ(linesOf(*agents[2]),
              (Lines{"Agent 3", "Health: 16 / 16", "Speed: 0 (max: 256)", "Accuracy: 64.5%",
                     "State: Idle", "Mods: Legs V2, Chest V1", "      Eyes V3",
                     "IPA: I:50% P:50% A:50%"}));

    // Mods print two to a line, and the rest continue under an indent as wide as "Mods: ". One mod
    // fits on the first line, and with no mods the line reads None.
    agents[1]->addMod(&brain);
    const Lines second = linesOf(*agents[1]);
    ASSERT_GE(second.size(), 7u);
    EXPECT_EQ(second[0], "Agent 2");
    EXPECT_EQ(second[5], "Mods: Brain V1");

    const Lines first = linesOf(*agents[0]);
    ASSERT_GE(first.size(), 7u);
    EXPECT_EQ(first[5], "Mods: None");

    // An agent of ours outside the squad has no slot to show.
    PedInstance stray(40, &scene_.map(), PedInstance::kPedTypeAgent, true, 256);
    // Id 40 is not a squad member, so the label falls back to Player Agent, as it also does when
    // the squad is null.
    EXPECT_EQ(DebugOverlay::pedLabel(stray, scene_.mission().getSquad()), "Player Agent");
    EXPECT_EQ(DebugOverlay::pedLabel(*agents[0], nullptr), "Player Agent");
}

TEST_F(DebugOverlayTest, OtherPedsShowMovementWeaponsAndIPAOnlyWhenSet) {
    PedInstance *guard = scene_.addPed(PedInstance::kPedTypeGuard, tile(1, 1));
    PedInstance *civilian = scene_.addPed(PedInstance::kPedTypeCivilian, tile(2, 1));
    const auto items = scene_.arm(guard, {Weapon::kWeaponTypePistol, Weapon::kWeaponTypeUzi});
    guard->setLevelState(0x10);
    guard->setBaseAccuracy(0.6);
    zeroIPA(guard);
    guard->adrenaline().setAmount(7);
    zeroIPA(civilian);

    const Lines guardLines = linesOf(*guard);
    ASSERT_EQ(guardLines.size(), 8u);
    // Ids come from the scene in the order peds were added: the guard is 0 and the civilian is 1.
    EXPECT_EQ(guardLines[0], "Guard 0");
    EXPECT_EQ(guardLines[4], "Movement: Wander");
    // The weapons line lists every held weapon in the order arm received them, and the last line
    // shows IPA because adrenaline was set to 7.
    EXPECT_EQ(guardLines[6], "Weapons: " + items[0]->getWeapon()->getName() + ", " +
                                 items[1]->getWeapon()->getName());
    EXPECT_EQ(guardLines[7], "IPA: I:0% P:0% A:7%");

    const Lines civilianLines = linesOf(*civilian);
    EXPECT_EQ(civilianLines.size(), 7u) << "no IPA line when all three are 0";
    EXPECT_EQ(civilianLines[0], "Civilian 1");
    EXPECT_EQ(civilianLines[4], "Movement: Sentry");
    EXPECT_EQ(civilianLines[6], "Weapons: Unarmed");
}

TEST_F(DebugOverlayTest, PedLabelsByType) {
    const struct {
        PedInstance::PedType type;
        uint16_t id;
        const char *label;
    } cases[] = {
        {PedInstance::kPedTypePolice, 5, "Police 5"},
        {PedInstance::kPedTypeGuard, 12, "Guard 12"},
        {PedInstance::kPedTypeCriminal, 3, "Criminal 3"},
        {PedInstance::kPedTypeCivilian, 44, "Civilian 44"},
        {PedInstance::kPedTypeAgent, 17, "Enemy Agent 17"},
    };
    for (const auto &c : cases) {
        // Peds that are not ours are titled by type and id, and an agent that is not ours becomes
        // an Enemy Agent.
        PedInstance ped(c.id, &scene_.map(), c.type, false, 256);
        EXPECT_EQ(DebugOverlay::pedLabel(ped, scene_.mission().getSquad()), c.label);
    }
}

TEST_F(DebugOverlayTest, EnemyAgentFactionFromSlotOrId) {
    const struct {
        uint16_t id;
        int faction;
        bool persuaded;
        const char *name;
    } cases[] = {
        {17, -1, false, "Orange"},    {80, -1, false, "Faction 10"}, {63, -1, false, "Pink"},
        {64, -1, false, "Faction 8"}, {80, -1, true, "Player"},      {0, 3, false, "Yellow"},
        {0, 4, false, "Yellow"},      {0, 7, false, "Pink"},         {0, 8, false, "Faction 8"},
        {200, 1, false, "Blue"},
    };
    // With faction -1 the name comes from the id, and the cases fit id / 8: 17 gives 2 (Orange)
    // and 63 gives 7 (Pink), while 64 and 80 give 8 and 10, which have no colour name and print as
    // Faction N. A faction that is set outranks the id, as id 200 with faction 1 shows, and
    // persuasion outranks both.
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "id " << c.id << " faction " << c.faction);
        PedInstance ped(c.id, &scene_.map(), PedInstance::kPedTypeAgent, false, 256);
        ped.setFaction(c.faction);
        ped.setPersuaded(c.persuaded);
        EXPECT_EQ(DebugOverlay::factionName(ped), c.name);
    }
    PedInstance enemy(17, &scene_.map(), PedInstance::kPedTypeAgent, false, 256);
    enemy.setHealth(10);
    enemy.setStartHealth(10);
    const Lines lines = DebugOverlay::statsLines(enemy, nullptr);
    ASSERT_GE(lines.size(), 5u);
    // An enemy agent's title carries its faction in brackets, even when no squad is given.
    EXPECT_EQ(lines[0], "Enemy Agent 17 [Orange]");
    EXPECT_EQ(lines[4], "Tactical: Sentry (Sentry)");
}

TEST_F(DebugOverlayTest, PedStateTakesTheFirstThatApplies) {
    PedInstance *ped = scene_.addPed(PedInstance::kPedTypeCivilian, tile(1, 1));
    cx_knl::GenericCar *car = scene_.addCar(tile(3, 3));
    ASSERT_NE(car, nullptr);
    // Index 5 is the state line. Each step adds a condition while the earlier ones still hold, so
    // each new expectation shows that the later state outranks the ones before it.
    const auto state = [&] { return linesOf(*ped).at(5); };
    EXPECT_EQ(state(), "State: Idle");
    ped->goToState(cx_knl::kPedActionStateWalk);
    EXPECT_EQ(state(), "State: Walking");
    ped->putInVehicle(car);
    EXPECT_EQ(state(), "State: In Vehicle");
    ped->setPersuaded(true);
    EXPECT_EQ(state(), "State: Persuaded");
    ped->setHealth(0);
    EXPECT_EQ(state(), "State: Dead");
}

TEST_F(DebugOverlayTest, StaticsVehiclesAndGroundWeapons) {
    const struct {
        cx_knl::Static::StaticType type;
        int health;
        int startHealth;
        Lines lines;
    } statics[] = {
        {cx_knl::Static::kStaticTypeWindow, 0, 4, {"Window", "Health: 0 / 4", "State: Destroyed"}},
        {cx_knl::Static::kStaticTypeAnimWindow, 4, 4, {"Window", "Health: 4 / 4", "State: Intact"}},
        {cx_knl::Static::kStaticTypeSemaphore, 1, 0, {"Traffic Light", "State: Intact"}},
        {cx_knl::Static::kStaticTypeAnimated, 1, 0, {"Advertisement", "State: Intact"}},
        {cx_knl::Static::kStaticTypeNeonSign, 1, 0, {"Neon Sign", "State: Intact"}},
        {cx_knl::Static::kStaticTypePlain, 1, 0, {"Object", "State: Intact"}},
    };
    // A health line appears only when start health is above 0, so types with 0 have none, and a
    // window at 0 health reads Destroyed. Both window types share the title Window.
    for (const auto &c : statics) {
        BareStatic object(1, &scene_.map(), c.type);
        object.setHealth(c.health);
        object.setStartHealth(c.startHealth);
        EXPECT_EQ(linesOf(object), c.lines);
    }

    PedInstance *agent = scene_.addPed(PedInstance::kPedTypeAgent, tile(0, 0), true);
    cx_knl::GenericCar *car = scene_.addCar(tile(3, 3), 0, cx_knl::Vehicle::kVehicleTypePolice);
    ASSERT_NE(car, nullptr);
    car->setHealth(5);
    car->setStartHealth(20);
    car->setSpeed(0);
    car->setBaseSpeed(900);
    // Vehicles are titled by type and id, so the expected title is built from this car's own id.
    const std::string title = "Police Car " + std::to_string(car->id());
    EXPECT_EQ(linesOf(*car), (Lines{title, "Health: 5 / 20", "Speed: 0 (max: 900)",
                                    "State: Stationary", "Driver: None"}));
    // The driver is named the way pedLabel names peds, which is why our agent appears by its slot
    // title, Agent 1.
    car->setDriver(agent, true);
    car->setSpeed(300);
    EXPECT_EQ(linesOf(*car).at(3), "State: Moving");
    EXPECT_EQ(linesOf(*car).at(4), "Driver: Agent 1");
    // Health 0 outranks movement, so the car reads Destroyed even at speed 300.
    car->setHealth(0);
    EXPECT_EQ(linesOf(*car).at(3), "State: Destroyed");

    Weapon *uzi = scene_.shippedWeapon(Weapon::kWeaponTypeUzi);
    // The expected Ammo line needs a weapon that uses ammo, so the Uzi's flag is asserted first.
    ASSERT_TRUE(uzi->hasFlag(Weapon::kFlagUsesAmmo));
    cx_knl::WeaponInstance *item = scene_.addGroundWeapon(uzi, tile(2, 2), 7);
    // Start health 0 drops the health line, which leaves only the title and the ammo line.
    item->setStartHealth(0);
    EXPECT_EQ(linesOf(*item),
              (Lines{uzi->getName(), "Ammo: 7 / " + std::to_string(uzi->ammoCapacity())}));
}

// Box placement: beside the mouse, flipped at the right and bottom edges,
// never over the panel or the top edge.
TEST(DebugOverlayLayoutTest, BoxPlacement) {
    const Lines two{"Abcd", "Ef"}; // widest: int(4 * 8.5) = 34
    const struct {
        Point2D mouse;
        Lines lines;
        int x;
        int y;
    } cases[] = {
        {{300, 100}, two, 315, 115},
        {{561, 100}, two, 576, 115}, // ends at 630
        {{562, 100}, two, 498, 115}, // flipped to the left
        {{150, 100}, Lines{std::string(50, 'x')}, 165, 115},
        {{200, 100}, Lines{std::string(50, 'x')}, 135, 115}, // flipped, held at 135
        {{300, 350}, two, 315, 354},                         // flipped up
        {{300, 339}, two, 315, 354},                         // ends at 390
        {{300, 338}, two, 315, 353},
        {{300, -20}, two, 315, 10},
        {{300, 300}, Lines(40, "x"), 315, 10}, // too tall: flipped, held at 10
    };
    // The two-line box is 54 wide (34 + 20) and 36 high (2 * 13 + 10), and it sits 15 to the right
    // of and below the mouse. From x 561 it spans 576 to 630; from 562 it would pass 630, so it
    // goes left to 498. The 50-character line is 445 wide, so from 200 it is held at 135. From y
    // 339 the box ends at 390; from 350 it would end at 401, so it is set at 354 with its bottom
    // on 390.
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.mouse.x << "," << c.mouse.y);
        const DebugOverlay::Box box = DebugOverlay::layout(c.mouse, c.lines);
        EXPECT_EQ(box.x, c.x);
        EXPECT_EQ(box.y, c.y);
    }
}

TEST(DebugOverlayLayoutTest, BoxSizeAndLinePositions) {
    const DebugOverlay::Box box =
        DebugOverlay::layout({300, 100}, {"Agent 1", "Health: 16 / 16", "State: Idle"});
    // The longest line, "Health: 16 / 16", has 15 characters: 15 * 8.5 truncates to 127, and 127 +
    // 20 gives 147.
    EXPECT_EQ(box.width, static_cast<int>(15 * 8.5) + 20);
    EXPECT_EQ(box.height, 3 * 13 + 10);
    ASSERT_EQ(box.lines.size(), 3u);
    const struct {
        Point2D at;
        int colour;
    } expected[] = {{{323, 120}, 11}, {{323, 133}, 204}, {{323, 146}, 204}};
    for (size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(box.lines[k].at.x, expected[k].at.x) << k;
        EXPECT_EQ(box.lines[k].at.y, expected[k].at.y) << k;
        EXPECT_EQ(box.lines[k].colour, expected[k].colour) << k;
    }
    EXPECT_EQ(box.lines[1].text, "Health: 16 / 16");
}

TEST_F(DebugOverlayTest, RenderDrawsTheBoxInMenuColoursAndNothingWithoutAnObject) {
    PedInstance *agent = scene_.addPed(PedInstance::kPedTypeAgent, tile(0, 0), true);
    // The red channel carries the palette index, so each drawn colour shows which index render
    // asked for.
    const auto colour = [](int index) { return CXColor{static_cast<uint8_t>(index), 1, 2, 255}; };
    system_.clearDrawCalls();
    // With no object, no draw call at all is recorded.
    DebugOverlay::render(nullptr, scene_.mission().getSquad(), {300, 100}, nullptr, colour);
    EXPECT_TRUE(system_.drawCalls().empty());

    DebugOverlay::render(agent, scene_.mission().getSquad(), {300, 100}, nullptr, colour);
    const DebugOverlay::Box box = DebugOverlay::layout({300, 100}, linesOf(*agent));
    // Render records exactly two calls, a filled rectangle and then its outline, both on the box
    // that layout returns.
    ASSERT_EQ(system_.drawCalls().size(), 2u);
    const cx_test::DrawCall &fill = system_.drawCalls()[0];
    const cx_test::DrawCall &outline = system_.drawCalls()[1];
    EXPECT_EQ(fill.op, cx_test::DrawOp::FillRect);
    EXPECT_EQ(outline.op, cx_test::DrawOp::Rect);
    for (const cx_test::DrawCall *call : {&fill, &outline}) {
        EXPECT_EQ(call->p.x, box.x);
        EXPECT_EQ(call->p.y, box.y);
        EXPECT_EQ(call->width, box.width);
        EXPECT_EQ(call->height, box.height);
    }
    EXPECT_EQ(fill.colour, colour(0));
    // The fill uses palette index 0, and the outline uses 11, the same index as the title line.
    EXPECT_EQ(outline.colour, colour(11));
}

// Every object of a mission loaded as the game loads it gets a titled box on
// screen, right of the panel, wherever the mouse is.
TEST(DebugOverlayMissionTest, EveryObjectOfALoadedMissionGetsABoxOnScreen) {
    FakeSystem system;
    // Level 20 is loaded the way the game loads levels, so the peds, vehicles, statics and ground
    // weapons all come from real mission data.
    std::unique_ptr<Scene> scene = Scene::forLevels(cx_test::sharedSyntheticDataSet());
    cx_knl::Mission *mission = scene->loadLevel(20);
    ASSERT_NE(mission, nullptr);
    std::vector<cx_knl::MapObject *> objects;
    for (PedInstance *ped : mission->peds()) {
        objects.push_back(ped);
    }
    for (cx_knl::Vehicle *v : mission->vehicles()) {
        objects.push_back(v);
    }
    for (const auto &s : mission->statics()) {
        objects.push_back(s.get());
    }
    for (cx_knl::WeaponInstance *w : mission->weaponsOnGround()) {
        objects.push_back(w);
    }
    ASSERT_GT(mission->peds().size(), 4u);
    // The mouse positions sit at the panel edge and at screen corners, where a box is pushed
    // hardest against the panel and the screen edges.
    const Point2D mice[] = {{129, 0}, {639, 399}, {400, 200}, {639, 0}};
    for (cx_knl::MapObject *object : objects) {
        const Lines lines = DebugOverlay::statsLines(*object, mission->getSquad());
        ASSERT_FALSE(lines.empty());
        EXPECT_FALSE(lines[0].empty());
        for (const Point2D &mouse : mice) {
            const DebugOverlay::Box box = DebugOverlay::layout(mouse, lines);
            // Wherever the mouse is, the box starts at x 135 or more and at y 10 or more.
            EXPECT_GE(box.x, 135);
            EXPECT_GE(box.y, 10);
        }
    }
    // Our agents lead the ped list and are titled by slot.
    EXPECT_EQ(DebugOverlay::statsLines(*mission->peds()[0], mission->getSquad())[0], "Agent 1");
}

} // namespace
