/*
 * Tests that exercise MapRenderer against a FakeSystem and small maps built from ASCII levels:
 * draw order, the cell walk, tile keys, mouse and tile conversion, scroll limits, the choice
 * between drawing directly and through a stretched zoom texture, and the record pool. RenderScene
 * holds a Scene, a SquadSelection, the renderer and one shared DrawLog. Its factories wrap kernel
 * objects in Logged<>, so each draw appends the object's name and anchor, and a test can compare
 * the order of the names. Objects are added first, then start() hands the squad to the selection
 * and inits the renderer, and only then is render() called. Many tests also check that each frame
 * empties the draw lists and returns every pooled record.
 */
#include "game/map_renderer.h"

#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/system.h"
#include "game/squad_selection.h"
#include "kernel/missions/mission.h"
#include "kernel/peds/ped_instance.h"
#include "kernel/world/sfx_object.h"
#include "kernel/world/squad.h"
#include "kernel/world/static.h"
#include "kernel/world/train.h"
#include "kernel/world/vehicle.h"
#include "kernel/world/weapon.h"
#include "kernel/world/weapon_instance.h"
#include "support/ascii_map.h"
#include "support/fake_system.h"
#include "support/log_capture.h"
#include "support/scene.h"
#include "support/synthetic_dataset.h"

namespace map_renderer_test {

namespace {

using cx_eng::Point2D;
using cx_knl::MapObject;
using cx_knl::PedInstance;
using cx_knl::TilePoint;
using cx_test::AsciiMap;
using cx_test::FakeSystem;
using cx_test::Scene;

// A floor of w x h under `air` empty levels.
AsciiMap floorOf(int w, int h, int air = 2) {
    // Builds 1 + air levels of h rows, each w characters wide, then turns level 0 into solid '#'
    // floor. For example, floorOf(3, 4, 1) gives two levels: four rows of "###" under four rows of
    // "...".
    AsciiMap::Levels levels(1 + air, std::vector<std::string>(h, std::string(w, '.')));
    levels[0] = std::vector<std::string>(h, std::string(w, '#'));
    return AsciiMap(levels);
}

// One draw call as the log records it: the object's name and the screen anchor it was given.
struct Drawn {
    std::string name;
    Point2D at;
};
using DrawLog = std::vector<Drawn>;

// Any map object that writes its name and anchor to a log when drawn.
template <typename Base> class Logged : public Base {
  public:
    // The log and the name are taken off the front, and every other argument goes unchanged to
    // Base's constructor, so each factory below passes exactly what the kernel type expects.
    template <typename... Args>
    Logged(DrawLog &log, std::string name, Args &&...args)
        : Base(std::forward<Args>(args)...), log_(log), name_(std::move(name)) {}

    // Replaces Base's drawing entirely, so a logged object only records its call and issues no
    // draw operations of its own.
    void draw(const Point2D &at) override { log_.push_back({name_, at}); }

  private:
    // Held by reference, so the log must outlive the object. RenderScene declares log_ before
    // scene_ for that reason.
    DrawLog &log_;
    std::string name_;
};

// Keeps the log's order, which is the draw order the tests compare.
std::vector<std::string> namesOf(const DrawLog &log) {
    std::vector<std::string> names;
    for (const Drawn &d : log) {
        names.push_back(d.name);
    }
    return names;
}

// A running mission on the drawn map with its squad, the selection and the
// renderer on the test System.
class RenderScene {
  public:
    // Only the scene is built from the map here. The selection and renderer stay unconnected until
    // start().
    explicit RenderScene(const AsciiMap &ascii) : scene_(ascii) {}

    Scene &scene() { return scene_; }
    cx_knl::Map &map() { return scene_.map(); }
    SquadSelection &selection() { return selection_; }
    MapRenderer &renderer() { return renderer_; }
    DrawLog &log() { return log_; }
    FakeSystem &system() { return system_; }

    // The selection gets the squad before init receives it. Calling start() again re-runs init on
    // the current squad, which the leader test relies on after killing the agent.
    void start() {
        selection_.setSquad(scene_.mission().getSquad());
        renderer_.init(&scene_.mission(), &selection_);
    }

    // The new ped's id is the ped count before adoption, so peds get ids 0, 1, 2 in call order.
    // Health 0 makes it dead, and shouldDrawBefore treats dead peds differently from live ones.
    PedInstance *ped(const std::string &name, const TilePoint &at, bool alive = true) {
        auto ped = std::make_unique<Logged<PedInstance>>(
            log_, name, static_cast<uint16_t>(scene_.mission().numPeds()), &map(),
            PedInstance::kPedTypeCivilian, false, 256);
        ped->setPosition(at);
        ped->setHealth(alive ? 16 : 0);
        return scene_.adoptPed(std::move(ped));
    }
    // Like trainBody, the id is the vehicle count before it is added, so vehicle ids follow
    // creation order. The car is given health 10.
    cx_knl::Vehicle *car(const std::string &name, const TilePoint &at) {
        auto car = std::make_unique<Logged<cx_knl::GenericCar>>(
            log_, name, nextVehicleId(), cx_knl::Vehicle::kVehicleTypeRegularCar, &map(), 0, 0);
        car->setPosition(at);
        car->setHealth(10);
        return scene_.mission().addVehicle(std::move(car));
    }
    // A train body that is positioned but given no health. The train test expects its draw-list
    // key to come from its centre and its level plus one, not from its tile.
    cx_knl::Vehicle *trainBody(const std::string &name, const TilePoint &at) {
        auto car = std::make_unique<Logged<cx_knl::TrainBody>>(
            log_, name, nextVehicleId(), cx_knl::Vehicle::kVehicleTypeTrainBody, &map(), 10, true,
            0);
        car->setPosition(at);
        return scene_.mission().addVehicle(std::move(car));
    }
    // The id is the number of statics already in the mission. The tests use this with the window
    // type to stand in for a wall.
    cx_knl::Static *staticOf(const std::string &name, cx_knl::Static::StaticType type,
                             const TilePoint &at) {
        auto object = std::make_unique<Logged<cx_knl::Static>>(
            log_, name, static_cast<uint16_t>(scene_.mission().statics().size()), &map(), type);
        object->setPosition(at);
        return scene_.mission().addStatic(std::move(object));
    }
    // Every ground weapon gets the same id 900 and a pistol type. It is marked on the map before
    // being handed to the mission's ground list, and the pointer stays usable for the test.
    cx_knl::WeaponInstance *groundWeapon(const std::string &name, const TilePoint &at) {
        auto *item = new Logged<cx_knl::WeaponInstance>(
            log_, name, scene_.shippedWeapon(cx_knl::Weapon::kWeaponTypePistol), uint16_t{900},
            &map(), -1);
        item->setPosition(at);
        item->setOnMap(true);
        scene_.mission().addWeaponToGround(item);
        return item;
    }

    // The raw pointer is taken before the move, because sfx is empty afterwards. A shown value of
    // false adds an effect that the marker test expects never to be drawn.
    cx_knl::SFXObject *effect(const std::string &name, cx_knl::SFXObject::SfxType type,
                              const TilePoint &at, bool shown = true) {
        auto sfx = std::make_unique<Logged<cx_knl::SFXObject>>(log_, name, &map(), type, shown, 0u);
        sfx->setPosition(at);
        cx_knl::SFXObject *raw = sfx.get();
        scene_.mission().addSfxObject(std::move(sfx));
        return raw;
    }

    // The anchor the direct path gives objects of a cell.
    Point2D anchorOf(int x, int y, int z) {
        const Point2D scroll = renderer_.scrollPosition();
        const int maxX = scene_.map().maxX();
        const int maxZ = scene_.map().maxZ();
        return {(x - y + maxX) * 32 + 32 - scroll.x + MapRenderer::kGameplayPanelWidth,
                (x + y + maxZ - z + 2) * 16 - scroll.y};
    }

  private:
    // Counted before the vehicle is added, so the first vehicle gets 0.
    uint16_t nextVehicleId() { return static_cast<uint16_t>(scene_.mission().vehicles().size()); }

    // Members are built in declaration order and destroyed in reverse: the FakeSystem exists
    // before the scene and renderer are built and is destroyed after them, and log_ outlives every
    // logged object the scene owns.
    FakeSystem system_;
    DrawLog log_;
    Scene scene_;
    SquadSelection selection_;
    MapRenderer renderer_;
};

// Both walk modes must visit each cell of every level from -1 up to maxZ exactly once. Cells are
// grouped into planes of equal x + y + z, taken from far to near; within a plane the higher level
// comes first, then the smaller x. For example, plane 1 comes in the order (0, 0, 1), (0, 1, 0),
// (1, 0, 0).
TEST(MapRendererTest, PlaneWalkVisitsEachCellOnceFromFarToNearTopLevelFirst) {
    for (bool zoomed : {false, true}) {
        SCOPED_TRACE(zoomed ? "zoomed path" : "direct path");
        RenderScene s(floorOf(3, 4, 1));
        s.start();
        const int maxZ = s.map().maxZ();
        std::vector<std::tuple<int, int, int>> cells;
        s.renderer().forEachCellInWalk(zoomed, s.renderer().scrollPosition(),
                                       [&](int x, int y, int z) { cells.emplace_back(x, y, z); });
        std::set<std::tuple<int, int, int>> seen(cells.begin(), cells.end());
        EXPECT_EQ(seen.size(), cells.size()) << "a cell visited twice";
        // Levels -1 through maxZ make maxZ + 2 levels, each with 3 * 4 cells.
        EXPECT_EQ(cells.size(), static_cast<size_t>(3 * 4 * (maxZ + 2)))
            << "every cell, levels -1 to maxZ";
        for (size_t i = 1; i < cells.size(); ++i) {
            const auto [x0, y0, z0] = cells[i - 1];
            const auto [x1, y1, z1] = cells[i];
            const int plane0 = x0 + y0 + z0;
            const int plane1 = x1 + y1 + z1;
            ASSERT_LE(plane0, plane1) << "planes from far to near, at " << i;
            if (plane0 == plane1) {
                ASSERT_TRUE(z1 < z0 || (z1 == z0 && x1 > x0))
                    << "top level down, then left to right, at " << i;
            }
        }
    }
}

// Checks the comparator directly on pairs of objects. Depth follows the tile and the in-tile
// offsets, so "far" at (1, 1) + (10, 10) sorts before "near" at (2, 2) + (200, 200). Dead peds and
// ground weapons go before cars and live peds whatever their depth.
TEST(MapRendererTest, ShouldDrawBeforeTable) {
    RenderScene s(floorOf(4, 4));
    DrawLog &log = s.log();
    (void)log;
    struct Kind {
        const char *name;
        MapObject *object;
    };
    PedInstance *near = s.ped("near ped", TilePoint(2, 2, 1, 200, 200));
    PedInstance *far = s.ped("far ped", TilePoint(1, 1, 1, 10, 10));
    PedInstance *deadNear = s.ped("dead near", TilePoint(2, 2, 1, 220, 220), false);
    cx_knl::Vehicle *carFar = s.car("far car", TilePoint(1, 1, 1, 20, 20));
    cx_knl::WeaponInstance *weaponNear =
        s.groundWeapon("near weapon", TilePoint(2, 2, 1, 240, 240));
    PedInstance *left = s.ped("left", TilePoint(1, 2, 1, 0, 128));
    PedInstance *right = s.ped("right", TilePoint(2, 1, 1, 0, 128));
    PedInstance *twin = s.ped("twin", TilePoint(1, 2, 1, 0, 128));
    struct Case {
        const char *name;
        MapObject *a;
        MapObject *b;
        bool before;
    };
    // The last two cases use objects of equal depth, since (1, 2) and (2, 1) with the same offsets
    // have the same sum. The smaller x settles the first, and the twin pair returns false both
    // ways, as a strict ordering for sorting must.
    const Case cases[] = {
        {"smaller depth first", far, near, true},
        {"larger depth later", near, far, false},
        {"a dead ped goes before a car whatever the depth", deadNear, carFar, true},
        {"a car never before a dead ped", carFar, deadNear, false},
        {"a live ped and a car follow depth", near, carFar, false},
        {"a weapon before a car", weaponNear, carFar, true},
        {"a weapon before a live ped at smaller depth", weaponNear, far, true},
        {"a ped after a weapon", far, weaponNear, false},
        {"equal depth: smaller x first", left, right, true},
        {"equal depth and x: neither first", left, twin, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(MapRenderer::shouldDrawBefore(c.a, c.b), c.before) << c.name;
    }
}

// Each case builds a fresh 3 x 3 map and renders one frame, then checks the order in which the
// logged objects are drawn. Walls are window statics.
TEST(MapRendererTest, RenderDrawsObjectsInDepthOrder) {
    struct Object {
        enum Kind { kPed, kDeadPed, kCar, kWeapon, kWall } kind;
        const char *name;
        TilePoint at;
    };
    struct Case {
        const char *name;
        // Objects of one kind are created in list order, so ties in depth keep mission order. The
        // "two peds at one depth" case relies on this.
        std::vector<Object> objects; // in mission order within a kind
        std::vector<std::string> order;
    };
    const Case cases[] = {
        {"a ped behind and one in front of a wall",
         {{Object::kPed, "front", TilePoint(2, 1, 1, 128, 128)},
          {Object::kPed, "behind", TilePoint(0, 1, 1, 128, 128)},
          {Object::kWall, "wall", TilePoint(1, 1, 1, 128, 0)}},
         {"behind", "wall", "front"}},
        {"a dead ped under a car",
         {{Object::kCar, "car", TilePoint(1, 1, 1, 20, 20)},
          {Object::kDeadPed, "dead", TilePoint(1, 1, 1, 200, 200)}},
         {"dead", "car"}},
        {"a live ped and a car by depth",
         {{Object::kPed, "ped", TilePoint(1, 1, 1, 200, 200)},
          {Object::kCar, "car", TilePoint(1, 1, 1, 20, 20)}},
         {"car", "ped"}},
        {"a ground weapon under a ped",
         {{Object::kPed, "ped", TilePoint(1, 1, 1, 10, 10)},
          {Object::kWeapon, "weapon", TilePoint(1, 1, 1, 240, 240)}},
         {"weapon", "ped"}},
        {"two peds at one depth keep mission order",
         {{Object::kPed, "first", TilePoint(1, 1, 1, 100, 100)},
          {Object::kPed, "second", TilePoint(1, 1, 1, 100, 100)}},
         {"first", "second"}},
        {"one plane: the higher level first",
         {{Object::kPed, "down", TilePoint(1, 2, 1, 128, 128)},
          {Object::kPed, "up", TilePoint(1, 1, 2, 128, 128)}},
         {"up", "down"}},
        {"a nearer plane later, whatever the level",
         {{Object::kPed, "near", TilePoint(2, 2, 1, 128, 128)},
          {Object::kPed, "far up", TilePoint(0, 1, 2, 128, 128)}},
         {"far up", "near"}},
        {"walls above a tile with objects go before them",
         {{Object::kPed, "ped", TilePoint(1, 1, 1, 128, 128)},
          {Object::kWall, "wall above", TilePoint(1, 1, 2, 128, 0)}},
         {"wall above", "ped"}},
    };
    // Objects are added before start(), so the renderer sees them all from the first frame.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RenderScene s(floorOf(3, 3));
        for (const Object &o : c.objects) {
            switch (o.kind) {
            case Object::kPed:
                s.ped(o.name, o.at);
                break;
            case Object::kDeadPed:
                s.ped(o.name, o.at, false);
                break;
            case Object::kCar:
                s.car(o.name, o.at);
                break;
            case Object::kWeapon:
                s.groundWeapon(o.name, o.at);
                break;
            case Object::kWall:
                s.staticOf(o.name, cx_knl::Static::kStaticTypeWindow, o.at);
                break;
            }
        }
        s.start();
        s.renderer().render();
        EXPECT_EQ(namesOf(s.log()), c.order);
        // After a frame no object stays on a draw list and every pooled record is free again. A
        // leak here would grow the pool frame after frame.
        EXPECT_EQ(s.renderer().listedCount(), 0u);
        EXPECT_EQ(s.renderer().pool().available(), s.renderer().pool().created());
    }
}

// Effects that are not shown are never drawn. Among the visible objects, the peds and the bullet
// hit follow depth order, and the agent marker goes last, even though it stands on the farthest
// tile.
TEST(MapRendererTest, AgentMarkersAreDrawnAboveEverythingElseEffectsInDepthOrder) {
    RenderScene s(floorOf(3, 3));
    s.effect("marker", cx_knl::SFXObject::kSfxTypeAgentMarker1, TilePoint(0, 0, 1, 128, 128));
    s.effect("hidden marker", cx_knl::SFXObject::kSfxTypeAgentMarker2, TilePoint(0, 0, 1), false);
    s.effect("hit", cx_knl::SFXObject::kSfxTypeBulletHit, TilePoint(2, 2, 1, 200, 200));
    s.effect("hidden hit", cx_knl::SFXObject::kSfxTypeBulletHit, TilePoint(1, 1, 1), false);
    s.ped("near", TilePoint(2, 2, 1, 10, 10));
    s.ped("far", TilePoint(0, 0, 1, 10, 10));
    s.start();
    s.renderer().render();
    ASSERT_EQ(namesOf(s.log()), (std::vector<std::string>{"far", "near", "hit", "marker"}));
    // The marker is anchored at its cell's direct-path anchor, which also confirms that the direct
    // path is taken at the default zoom.
    EXPECT_EQ(s.log().back().at, s.anchorOf(0, 0, 1));
}

// The wagon stands on tile (1, 1), but its offsets (200, 100) put its centre in tile (2, 1). It
// must be filed one level up under that tile, so it is drawn after the ped standing there, yet
// still at the anchor of its own tile.
TEST(MapRendererTest, TrainCarIsFiledOneLevelUpUnderItsCentreAndDrawnAtItsOwnAnchor) {
    RenderScene s(floorOf(4, 4));
    // Its centre lies in tile (2, 1): it must go after a ped standing there.
    s.trainBody("wagon", TilePoint(1, 1, 1, 200, 100));
    s.ped("ped", TilePoint(2, 1, 1, 10, 10));
    s.start();
    const MapObject *wagon = s.scene().mission().vehicles().front();
    // Level 1 plus one gives the key's level of 2.
    EXPECT_EQ(MapRenderer::drawListKey(wagon), MapRenderer::tileHashKey(2, 1, 2));
    s.renderer().render();
    ASSERT_EQ(namesOf(s.log()), (std::vector<std::string>{"ped", "wagon"}));
    const Point2D own = s.anchorOf(1, 1, 1);
    EXPECT_EQ(s.log()[1].at.x, own.x);
    EXPECT_EQ(s.log()[1].at.y, own.y);
    // The ped, by contrast, is drawn at its own cell's anchor.
    EXPECT_EQ(s.log()[0].at.x, s.anchorOf(2, 1, 1).x);
}

// Cells include x beyond 255, negative coordinates and level -1. Every one must give a distinct
// key.
TEST(MapRendererTest, TileKeysNeverCollideOnWideMapsOrOffTheMap) {
    // Under an 8-bit packing (256, 0) met (0, 1), and negative x met everything.
    const std::vector<std::tuple<int, int, int>> cells = {
        {0, 0, 0},   {0, 1, 0}, {256, 0, 0}, {255, 0, 0},  {511, 511, 0}, {-1, 0, 0},  {0, -1, 0},
        {-1, -1, 0}, {0, 0, 1}, {0, 0, -1},  {511, 0, 12}, {0, 511, 12},  {-2, 300, 3}};
    std::set<uint64_t> keys;
    for (const auto &[x, y, z] : cells) {
        keys.insert(MapRenderer::tileHashKey(x, y, z));
    }
    EXPECT_EQ(keys.size(), cells.size());

    // An off-map object is never drawn with the cell it would have met; it
    // still goes back to the pool at the end of the frame.
    RenderScene s(floorOf(3, 3));
    s.ped("on map", TilePoint(0, 0, 1, 128, 128));
    s.ped("off map", TilePoint(-1, 0, 1, 128, 128));
    s.start();
    s.renderer().render();
    EXPECT_EQ(namesOf(s.log()), std::vector<std::string>{"on map"});
    EXPECT_EQ(s.renderer().listedCount(), 0u);
    EXPECT_EQ(s.renderer().pool().available(), s.renderer().pool().created());
}

// The round trip is checked at zoom 1, 2 and 0.5: a mouse point becomes a tile, the tile is
// projected back, and the scroll, zoom and panel width are undone. The result must land within
// about a pixel of the mouse.
TEST(MapRendererTest, MouseToTileAndBackIsTheSamePoint) {
    for (double zoom : {1.0, 2.0, 0.5}) {
        SCOPED_TRACE(zoom);
        RenderScene s(floorOf(40, 40));
        s.system().setMapZoom(zoom);
        s.start();
        s.renderer().centerMapOnTile(TilePoint(20, 20, 0));
        const Point2D scroll = s.renderer().scrollPosition();
        for (const Point2D mouse : {Point2D{130, 0}, Point2D{300, 200}, Point2D{639, 399},
                                    Point2D{400, 17}, Point2D{200, 350}}) {
            SCOPED_TRACE(testing::Message() << mouse.x << ", " << mouse.y);
            const TilePoint tile = s.renderer().getTilePointFromMouse(mouse);
            Point2D back;
            s.map().tileToScreenPoint(tile, &back);
            // Undoes the renderer's mapping: subtract the scroll, divide by the zoom, and add back
            // the panel width that offsets the view.
            const double x = (back.x - scroll.x) / zoom + MapRenderer::kGameplayPanelWidth;
            const double y = (back.y - scroll.y) / zoom;
            // Offsets keep 8 world units a pixel: a pixel of slack, two zoomed.
            EXPECT_NEAR(x, mouse.x, 1.0 / zoom + 1.0);
            EXPECT_NEAR(y, mouse.y, 1.0 / zoom + 1.0);
        }
        // The panel maps to the tile under the scroll position.
        const TilePoint corner = s.map().screenToTilePoint(scroll.x, scroll.y);
        for (const Point2D mouse : {Point2D{129, 200}, Point2D{0, 0}, Point2D{128, 399}}) {
            TilePoint t = s.renderer().getTilePointFromMouse(mouse);
            EXPECT_EQ(t, TilePoint(corner.tx, corner.ty, 0, corner.ox, corner.oy, 0));
        }
    }
}

// The hover box is half-open. With offset and size both (10, 20), the points from topLeft to
// topLeft + (9, 19) are inside, and topLeft + (10, 0), topLeft + (0, 20) and one pixel left of
// topLeft are outside.
TEST(MapRendererTest, MouseHoversOverAnObjectsBoxOutsideThePanel) {
    RenderScene s(floorOf(10, 10));
    PedInstance *ped = s.ped("ped", TilePoint(5, 5, 1, 0, 0));
    s.start();
    Point2D p;
    s.map().tileToScreenPoint(ped->position(), &p);
    const Point2D scroll = s.renderer().scrollPosition();
    // The box is (p - offset) to (p - offset + size), here 10 x 20 above-left of p.
    const Point2D offset{10, 20};
    const Point2D size{10, 20};
    // The literal 129 here is the panel's width on screen, matching the x of the zoom texture's
    // destination in the zoom test.
    const Point2D topLeft{p.x - 10 - scroll.x + 129, p.y - 20 - scroll.y};
    struct Case {
        Point2D mouse;
        bool over;
    };
    const Case cases[] = {
        {topLeft, true},
        {{topLeft.x + 9, topLeft.y + 19}, true},
        {{topLeft.x + 10, topLeft.y}, false},
        {{topLeft.x, topLeft.y + 20}, false},
        {{topLeft.x - 1, topLeft.y}, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(s.renderer().isMouseHovering(c.mouse, *ped, offset, size), c.over)
            << c.mouse.x << ", " << c.mouse.y;
    }
    // The scroll is moved and a tall, one-pixel-wide box is given. A mouse point on the panel's
    // first column must still report no hover.
    s.renderer().setScrollPosition({p.x - 20, scroll.y});
    EXPECT_FALSE(s.renderer().isMouseHovering({129, p.y - 10 - scroll.y}, *ped, {-20, 0}, {1, 40}))
        << "never over the panel";
}

// The tile under the view's top-left corner.
TilePoint scrollTile(RenderScene &s) {
    const Point2D scroll = s.renderer().scrollPosition();
    return s.map().screenToTilePoint(scroll.x, scroll.y);
}

// A fixture with a 40 x 40 map whose scroll limits are tiles 4 to 20 on both axes. The map is
// built, but start() is left to each test.
class MapScrollTest : public ::testing::Test {
  protected:
    static constexpr int kMin = 4;
    static constexpr int kMax = 20;

    // Wide enough that the view's centre stays on the map at every limit.
    MapScrollTest() : s_(floorOf(40, 40)) { s_.map().setScrollLimits({kMin, kMin}, {kMax, kMax}); }

    // Projects a tile to the screen point used as a scroll position, so a scroll can be compared
    // with a tile corner exactly.
    Point2D projection(const TilePoint &t) {
        Point2D p;
        s_.map().tileToScreenPoint(t, &p);
        return p;
    }

    RenderScene s_;
};

// centerMapOnTile sets the scroll to the projection of a tile, clipped to the limits. For example,
// from (29, 0) the wanted corner's y lies below kMin, so only ty is raised to 4 while tx stays 18.
TEST_F(MapScrollTest, CentringSnapsToATileCornerInsideTheLimits) {
    s_.start();
    struct Case {
        TilePoint target;
        int tx;
        int ty;
    };
    // The corner half a view up-left of the target, each coordinate of its
    // tile clipped on its own: from (29, 29) that corner is over (18, 26).
    const Case cases[] = {
        {TilePoint(0, 0, 0), kMin, kMin},
        {TilePoint(29, 29, 0), 18, kMax},
        {TilePoint(29, 0, 0), 18, kMin},
        {TilePoint(0, 29, 0), kMin, kMax},
    };
    for (const Case &c : cases) {
        s_.renderer().centerMapOnTile(c.target);
        const Point2D scroll = s_.renderer().scrollPosition();
        EXPECT_EQ(scroll, projection(TilePoint(c.tx, c.ty, 0)))
            << c.target.tx << ", " << c.target.ty;
    }
    // Inside the limits the target sits at the view's centre, to a tile.
    s_.renderer().centerMapOnTile(TilePoint(16, 16, 0));
    const Point2D scroll = s_.renderer().scrollPosition();
    const TilePoint centre = s_.map().screenToTilePoint(scroll.x + MapRenderer::kViewWidth / 2,
                                                        scroll.y + MapRenderer::kViewHeight / 2);
    EXPECT_LE(std::abs(centre.tx - 16), 1);
    EXPECT_LE(std::abs(centre.ty - 16), 1);
}

// With a live agent, init centres the view on it to within a tile.
TEST_F(MapScrollTest, InitCentresOnTheLeaderOrWithoutOneOnTheScrollMinimum) {
    PedInstance *agent = s_.scene().addPed(PedInstance::kPedTypeAgent, TilePoint(15, 15, 1), true);
    s_.start();
    const Point2D scroll = s_.renderer().scrollPosition();
    const TilePoint centre = s_.map().screenToTilePoint(scroll.x + MapRenderer::kViewWidth / 2,
                                                        scroll.y + MapRenderer::kViewHeight / 2);
    EXPECT_LE(std::abs(centre.tx - 15), 1);
    EXPECT_LE(std::abs(centre.ty - 15), 1);

    // The whole squad dead at the start: no leader to follow, no crash.
    agent->setHealth(0);
    s_.start();
    EXPECT_EQ(s_.selection().leader(), nullptr);
    EXPECT_EQ(s_.renderer().scrollPosition(), projection(TilePoint(kMin, kMin, 0)));
}

// Each case sets the scroll to a tile's projection, pushes once, and compares the change. A push
// that would cross a limit turns into a move along it: (16, 8) is half a tile step along +x, since
// one tile in x moves 32 right and 16 down, and (-16, 8) is half a step along +y.
TEST_F(MapScrollTest, ScrollingMovesFreelyInsideAndSlidesAlongTheLimits) {
    s_.start();
    struct Case {
        const char *name;
        TilePoint from;
        bool horizontal;
        int delta;
        Point2D moved; // scroll change
    };
    // On the top edge ty is at kMin, so a push right becomes a move along +x; on the left edge tx
    // is at kMin, so a push left becomes a move along +y. In the corner, an upward push has
    // nowhere to go, and the scroll stays put.
    const Case cases[] = {
        {"right inside", TilePoint(12, 12, 0), true, 16, {16, 0}},
        {"up inside", TilePoint(12, 12, 0), false, -16, {0, -16}},
        {"right against the top edge slides down", TilePoint(12, kMin, 0), true, 16, {16, 8}},
        {"left against the left edge slides down", TilePoint(kMin, 12, 0), true, -16, {-16, 8}},
        {"up against the top edge slides left", TilePoint(12, kMin, 0), false, -16, {-16, -8}},
        {"up against the left edge slides right", TilePoint(kMin, 12, 0), false, -16, {16, -8}},
        {"down 16 at the right edge slides left", TilePoint(kMax, 12, 0, 192), false, 16, {-16, 8}},
        {"down 8 at the right edge slides the same",
         TilePoint(kMax, 12, 0, 224),
         false,
         8,
         {-16, 8}},
        {"up at the top corner stays", TilePoint(kMin, kMin, 0), false, -16, {0, 0}},
    };
    // The scroll is set directly, not centred, so each case starts exactly on the chosen tile and
    // offsets.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Point2D start = projection(c.from);
        s_.renderer().setScrollPosition(start);
        if (c.horizontal) {
            s_.renderer().scrollOnX(c.delta);
        } else {
            s_.renderer().scrollOnY(c.delta);
        }
        const Point2D now = s_.renderer().scrollPosition();
        EXPECT_EQ(now.x - start.x, c.moved.x);
        EXPECT_EQ(now.y - start.y, c.moved.y);
    }
}

// Sixty pushes in each of eight directions, including diagonals. The scroll corner is checked
// against both limits after every single step.
TEST_F(MapScrollTest, NoScrollLeavesTheLimits) {
    s_.start();
    s_.renderer().centerMapOnTile(TilePoint(12, 12, 0));
    // A long walk pushing against every edge and corner.
    const std::vector<std::pair<int, int>> pushes = {{16, 0},  {0, 16},   {-16, 0}, {0, -16},
                                                     {16, 16}, {-16, 16}, {16, -8}, {-8, -16}};
    for (const auto &[dx, dy] : pushes) {
        for (int i = 0; i < 60; ++i) {
            if (dx != 0) {
                s_.renderer().scrollOnX(dx);
            }
            if (dy != 0) {
                s_.renderer().scrollOnY(dy);
            }
            const TilePoint t = scrollTile(s_);
            ASSERT_GE(t.tx, kMin);
            ASSERT_GE(t.ty, kMin);
            ASSERT_LE(t.tx, kMax);
            ASSERT_LE(t.ty, kMax);
        }
    }
}

// A small map without limits of its own: the map's limits let the view's
// corner reach every far edge. However long the view is pushed against an
// edge or a corner, at any zoom, its centre stays on the map.
TEST(MapRendererTest, ScrollingOnASmallMapKeepsTheMapInSight) {
    // This map sets no scroll limits, so the map's own limits apply. The test checks at three
    // zooms that pushing never loses the map.
    constexpr int kSide = 32;
    RenderScene s(floorOf(kSide, kSide));
    s.start();
    const auto onMap = [](const TilePoint &t) {
        return t.tx >= 0 && t.ty >= 0 && t.tx < kSide && t.ty < kSide;
    };
    const std::vector<std::pair<int, int>> pushes = {{16, 0},  {0, 16},   {-16, 0}, {0, -16},
                                                     {16, 16}, {-16, 16}, {16, -8}, {-8, -16}};
    for (double zoom : {1.0, 0.5, 2.0}) {
        s.system().setMapZoom(zoom);
        for (const auto &[dx, dy] : pushes) {
            SCOPED_TRACE(testing::Message() << "zoom " << zoom << " push " << dx << "," << dy);
            // Each push starts from the centre, so the 200 steps reach the edge from the same
            // place at every zoom.
            s.renderer().centerMapOnTile(TilePoint(kSide / 2, kSide / 2, 0));
            for (int i = 0; i < 200; ++i) {
                if (dx != 0) {
                    s.renderer().scrollOnX(dx);
                }
                if (dy != 0) {
                    s.renderer().scrollOnY(dy);
                }
            }
            EXPECT_TRUE(onMap(s.renderer().getTilePointFromMouse(
                {MapRenderer::kGameplayPanelWidth + MapRenderer::kViewWidth / 2,
                 MapRenderer::kViewHeight / 2})));
            // Samples over the whole view: a good share of them show the map.
            int seen = 0;
            int samples = 0;
            for (int y = 5; y < MapRenderer::kViewHeight; y += 10) {
                for (int x = MapRenderer::kGameplayPanelWidth + 6; x < 640; x += 6) {
                    ++samples;
                    seen += onMap(s.renderer().getTilePointFromMouse({x, y})) ? 1 : 0;
                }
            }
            EXPECT_GT(seen, samples / 10) << seen << " of " << samples;
        }
        // Centring on the far corner keeps the centre on the map too.
        s.renderer().centerMapOnTile(TilePoint(kSide - 1, kSide - 1, 0));
        EXPECT_TRUE(onMap(s.renderer().getTilePointFromMouse(
            {MapRenderer::kGameplayPanelWidth + MapRenderer::kViewWidth / 2,
             MapRenderer::kViewHeight / 2})));
    }
    // Puts the zoom back to 1 before the scene is torn down.
    s.system().setMapZoom(1.0);
}

// A zoom within about half a percent of 1 still draws directly, without a render target. Larger
// deviations draw into a texture of the zoom times the view size, which is then stretched once to
// the window at the view's origin. For example, 0.5 * 511 truncates to a width of 255.
TEST(MapRendererTest, ZoomChoosesTheDirectPathOrTheStretchedTexture) {
    struct Case {
        double zoom;
        bool zoomed;
    };
    for (const Case c : {Case{1.0, false}, Case{1.005, false}, Case{0.995, false}, Case{1.02, true},
                         Case{2.0, true}, Case{0.5, true}}) {
        SCOPED_TRACE(c.zoom);
        RenderScene s(floorOf(20, 20));
        s.start();
        s.system().setMapZoom(c.zoom);
        s.system().clearDrawCalls();
        s.renderer().render();
        EXPECT_EQ(s.renderer().lastFrameZoomed(), c.zoomed);
        const auto stretched = s.system().callsOf(cx_test::DrawOp::TextureStretchedDest);
        if (!c.zoomed) {
            EXPECT_TRUE(stretched.empty());
            EXPECT_EQ(s.system().countOf(cx_test::DrawOp::SetRenderTarget), 0);
            continue;
        }
        ASSERT_EQ(stretched.size(), 1u);
        EXPECT_EQ(stretched[0].p2, (Point2D{129, 0}));
        EXPECT_EQ(stretched[0].width, 511);
        EXPECT_EQ(stretched[0].height, 400);
        EXPECT_EQ(stretched[0].target, 0) << "drawn to the window";
        ASSERT_NE(stretched[0].texture, nullptr);
        EXPECT_EQ(stretched[0].texture->width(), static_cast<int>(c.zoom * 511));
        EXPECT_EQ(stretched[0].texture->height(), static_cast<int>(c.zoom * 400));
        // The next frame at the same zoom keeps the texture.
        s.renderer().render();
        EXPECT_EQ(s.system().texturesCreated(), 1);
    }
}

// Centres on tile 30 of a 60-tile map, then changes the zoom four times. Each time, the tile under
// the view's centre, measured with that zoom's view size, must move by at most one tile.
TEST(MapRendererTest, ZoomChangeKeepsTheViewCentre) {
    RenderScene s(floorOf(60, 60));
    s.start();
    s.renderer().centerMapOnTile(TilePoint(30, 30, 0));
    const auto centreTile = [&](double zoom) {
        const Point2D scroll = s.renderer().scrollPosition();
        const MapRenderer::ViewMetrics view = MapRenderer::metricsForZoom(zoom);
        return s.map().screenToTilePoint(scroll.x + view.width / 2, scroll.y + view.height / 2);
    };
    TilePoint before = centreTile(1.0);
    for (double zoom : {2.0, 0.5, 1.5, 1.0}) {
        SCOPED_TRACE(zoom);
        s.system().setMapZoom(zoom);
        s.renderer().render();
        const TilePoint after = centreTile(zoom);
        // The scroll snaps to a tile corner: a tile of slack each time.
        EXPECT_LE(std::abs(after.tx - before.tx), 1);
        EXPECT_LE(std::abs(after.ty - before.ty), 1);
        before = after;
    }
}

// With render targets failing, each of three zoom-2 frames falls back to direct drawing and still
// draws the ped. The failure is logged only once, not every frame.
TEST(MapRendererTest, FailedZoomTextureIsLoggedOnceAndTheFrameDrawnDirectly) {
    cx_test::LogCapture capture;
    RenderScene s(floorOf(10, 10));
    s.ped("ped", TilePoint(2, 2, 1, 128, 128));
    s.start();
    s.system().setMapZoom(2.0);
    s.system().failRenderTargets(true);
    for (int frame = 0; frame < 3; ++frame) {
        s.log().clear();
        s.renderer().render();
        EXPECT_FALSE(s.renderer().lastFrameZoomed());
        EXPECT_EQ(namesOf(s.log()), std::vector<std::string>{"ped"}) << "still drawn";
    }
    EXPECT_EQ(s.system().countOf(cx_test::DrawOp::TextureStretchedDest), 0);
    const std::string text = capture.text();
    const std::string message = "zoom texture";
    // The message is searched for again after its first hit to prove there is no second entry.
    const size_t first = text.find(message);
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(text.find(message, first + 1), std::string::npos) << "logged once";

    // Once the renderer accepts it again, the zoomed path returns.
    s.system().failRenderTargets(false);
    s.renderer().render();
    EXPECT_TRUE(s.renderer().lastFrameZoomed());
}

// Both agents have a one-segment path, but start() selects only the first. The path must be drawn
// with left Alt or with the debug flag; right Alt alone does not show it.
TEST(MapRendererTest, SelectedAgentsPathsShowWithLeftAltOrTheDebugFlag) {
    struct Case {
        const char *name;
        int keyMods;
        bool flag;
        bool shown;
    };
    const Case cases[] = {
        {"neither", 0, false, false},
        {"left Alt", cx_eng::KMD_LALT, false, true},
        {"right Alt", cx_eng::KMD_RALT, false, false},
        {"debug flag", 0, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RenderScene s(floorOf(10, 10));
        PedInstance *agent =
            s.scene().addPed(PedInstance::kPedTypeAgent, TilePoint(3, 3, 1, 128, 128), true);
        PedInstance *other =
            s.scene().addPed(PedInstance::kPedTypeAgent, TilePoint(4, 3, 1, 128, 128), true);
        agent->path().push_back(TilePoint(5, 5, 1, 128, 128));
        other->path().push_back(TilePoint(6, 6, 1, 128, 128));
        s.start(); // selects the first agent only
        s.system().setKeyModState(c.keyMods);
        s.system().setShowAgentPaths(c.flag);
        s.renderer().render();
        const auto lines = s.system().callsOf(cx_test::DrawOp::Line);
        // One path of one segment: five lines.
        EXPECT_EQ(lines.size(), c.shown ? 5u : 0u);
        for (const auto &line : lines) {
            EXPECT_EQ(line.colour, (cx_eng::CXColor{227, 219, 40, 255}));
        }
    }
}

// A mission of the synthetic data set, loaded as the game loads it, drawn at
// zooms on both paths and after ticks: tiles reach the window, every record
// goes back to the pool, the view stays inside the limits.
TEST(MapRendererTest, RendersALoadedMissionOnBothPaths) {
    FakeSystem system;
    std::unique_ptr<Scene> scene = Scene::forLevels(cx_test::sharedSyntheticDataSet());
    cx_knl::Mission *mission = scene->loadLevel(20);
    ASSERT_NE(mission, nullptr);
    SquadSelection selection;
    selection.setSquad(mission->getSquad());
    MapRenderer renderer;
    renderer.init(mission, &selection);
    cx_knl::Map &map = *mission->getMap();
    for (double zoom : {1.0, 2.0, 0.5, 1.0}) {
        SCOPED_TRACE(zoom);
        system.setMapZoom(zoom);
        for (int frame = 0; frame < 3; ++frame) {
            scene->tick(40);
            system.clearDrawCalls();
            renderer.render();
            // Only an exact zoom of 1 here takes the direct path; 2 and 0.5 are well past the
            // tolerance.
            EXPECT_EQ(renderer.lastFrameZoomed(), zoom != 1.0);
            EXPECT_GT(system.countOf(cx_test::DrawOp::TextureRender), 0) << "tiles drawn";
            EXPECT_EQ(renderer.listedCount(), 0u);
            EXPECT_EQ(renderer.pool().available(), renderer.pool().created());
            const Point2D scroll = renderer.scrollPosition();
            const TilePoint corner = map.screenToTilePoint(scroll.x, scroll.y);
            // The effective scroll limits are read back from the map for the bounds check, rather
            // than assumed from its size.
            const Point2D lo = map.getEffectiveMinScrollTile(-1.0);
            const Point2D hi = map.getEffectiveMaxScrollTile(-1.0);
            EXPECT_GE(corner.tx, lo.x);
            EXPECT_GE(corner.ty, lo.y);
            EXPECT_LE(corner.tx, hi.x);
            EXPECT_LE(corner.ty, hi.y);
        }
    }
}

// A fresh pool starts with 10 records and creates more on demand, so 12 takes make it 12. Only 11
// are given back, and the pool's destructor, at the end of the inner block, must report the one
// record still out.
TEST(MapRendererTest, PoolReportsRecordsNeverGivenBack) {
    cx_test::LogCapture capture;
    {
        Pool<ObjectToDraw> pool;
        EXPECT_EQ(pool.created(), 10u);
        std::vector<ObjectToDraw *> taken;
        for (int i = 0; i < 12; ++i) {
            taken.push_back(pool.take());
        }
        EXPECT_EQ(pool.created(), 12u);
        for (size_t i = 0; i + 1 < taken.size(); ++i) {
            pool.giveBack(taken[i]);
        }
    }
    EXPECT_NE(capture.text().find("There 1 unfreed resource(s)"), std::string::npos);
}

} // namespace

} // namespace map_renderer_test
