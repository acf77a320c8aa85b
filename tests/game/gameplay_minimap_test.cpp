/*
 * Checks the gameplay minimap renderer against a fake system. The tests cover how its window
 * follows a leader and clamps at the map's edges, the scanner zoom, point conversions, the
 * contents of the map and circle-sprite textures, and signal rings driven by objective events.
 * They also cover blinking marks and the drawing of peds, cars and air-strike planes. The fixture
 * builds a fresh Scene for each mission and locates the renderer's two textures by their creation
 * index. It uses a palette whose red channel equals the entry's index, so every drawn colour names
 * its palette entry. Most tests call makeMission, then follow or init, then handleTick and render,
 * in that order. The last test drives the whole gameplay screen through a harness, using a custom
 * mission file.
 */
#include "game/gameplay_minimap.h"

#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "game/game_menu_factory.h"
#include "game/gameplay_menu.h"
#include "kernel/missions/mission.h"
#include "kernel/missions/objective_desc.h"
#include "kernel/missions/objectives.h"
#include "kernel/peds/ped_instance.h"
#include "kernel/world/air_strike_shot.h"
#include "kernel/world/damage_to_inflict.h"
#include "kernel/world/mini_map.h"
#include "kernel/world/vehicle.h"
#include "kernel/world/weapon.h"
#include "kernel/world/weapon_instance.h"
#include "kernel/world/world_point.h"
#include "support/ascii_map.h"
#include "support/fake_system.h"
#include "support/log_capture.h"
#include "support/recorded_sounds.h"
#include "support/scene.h"
#include "support/screen_harness.h"
#include "support/take_weapon_mission.h"
#include "support/temp_dir.h"
#include "utils/event_manager.h"

namespace gameplay_minimap_test {

namespace {

using cx_eng::Point2D;
using cx_knl::PedInstance;
using cx_knl::TilePoint;
using cx_test::AsciiMap;
using cx_test::DrawCall;
using cx_test::DrawOp;
using cx_test::FakeTexture;
using cx_test::Scene;

// Screen position of the minimap's 128-pixel square; the render test expects the viewport to start
// here.
constexpr Point2D kScreenPos{0, 271};

// Builds one solid '#' floor level under `air` levels of '.', each h rows of w characters; with
// the default this gives two levels.
AsciiMap floorOf(int w, int h, int air = 1) {
    // Each level starts as an all-'.' grid of h rows of w characters; the total level count is 1 +
    // air.
    AsciiMap::Levels levels(1 + air, std::vector<std::string>(h, std::string(w, '.')));
    // Only level 0 becomes solid ground, so peds placed at z 1 stand on it.
    levels[0] = std::vector<std::string>(h, std::string(w, '#'));
    return AsciiMap(levels);
}

// Entry i has red i, so a drawn colour tells its palette index.
cx_eng::CXPalette indexPalette() {
    cx_eng::CXPalette palette{};
    for (int i = 0; i < 256; ++i) {
        // Green and blue only keep entries distinct; every test reads back the red channel alone.
        palette[i] = cx_eng::CXColor{uint8_t(i), uint8_t(255 - i), 1, 255};
    }
    return palette;
}

class GamePlayMinimapTest : public ::testing::Test, protected cx_test::RecordedSounds {
  protected:
    // RecordedSounds is built with 16 here; the fixture only reads its plays and its in-game sound
    // list.
    GamePlayMinimapTest() : RecordedSounds(16) {}

    // A mission on a w x h floor with its minimap colours, and a fresh minimap.
    void makeMission(int w, int h) {
        // The renderer is destroyed before the scene that owns the mission it points at, so it
        // never outlives that mission.
        minimap_.reset();
        scene_.reset();
        // Maps wider than 100 tiles get only the floor level, so the 200- and 600-wide maps carry
        // no air level.
        scene_ = std::make_unique<Scene>(floorOf(w, h, w > 100 ? 0 : 1));
        ASSERT_TRUE(mission().init(&scene_->map()));
        // The two textures created after this count are taken as the minimap's and the circle
        // sprites', in that order, by minimapTexture and circleTexture.
        texturesBefore_ = system_.textures().size();
        minimap_ = std::make_unique<GamePlayMinimapRenderer>(kScreenPos);
    }
    // Same order as makeMission: renderer first, then the scene.
    void TearDown() override {
        minimap_.reset();
        scene_.reset();
    }

    cx_knl::Mission &mission() { return scene_->mission(); }
    GamePlayMinimapRenderer &minimap() { return *minimap_; }
    // Valid only after the renderer has created its textures; the index depends on texturesBefore_
    // being recorded just before construction.
    FakeTexture *minimapTexture() { return system_.textures()[texturesBefore_]; }
    FakeTexture *circleTexture() { return system_.textures()[texturesBefore_ + 1]; }

    PedInstance *agentAt(const TilePoint &at) {
        return scene_->addPed(PedInstance::kPedTypeAgent, at, true);
    }
    PedInstance *pedAt(PedInstance::PedType type, const TilePoint &at) {
        return scene_->addPed(type, at, false);
    }
    // The leader followed from the start, as the screen sets it.
    PedInstance *follow(const TilePoint &at, bool scanner = false) {
        PedInstance *leader = agentAt(at);
        minimap().init(&mission(), scanner, palette_);
        minimap().setFollowedObject(leader);
        minimap().handleTick(0);
        return leader;
    }

    // Counts recorded plays of the in-game sound at kPingSound; the size check keeps the index
    // inside the sound list when fewer sounds are loaded.
    int pings() const {
        int count = 0;
        for (const auto &p : audio_.plays) {
            if (sounds_.inGameSounds().size() > GamePlayMinimapRenderer::kPingSound &&
                sounds_.inGameSounds()[GamePlayMinimapRenderer::kPingSound].get() == p.sound) {
                ++count;
            }
        }
        return count;
    }

    // The circle sprites drawn by the last render: (sprite, phase) at a point.
    struct Mark {
        int sprite;
        int phase;
        Point2D at;
        // Defaulted equality lets whole vectors of marks be compared in one EXPECT_EQ.
        friend bool operator==(const Mark &, const Mark &) = default;
    };
    // Clears earlier calls first, so the result holds only this render's circle sprites, in draw
    // order.
    std::vector<Mark> renderMarks() {
        circleTexture()->clearRenderCalls();
        system_.clearDrawCalls();
        minimap().render(palette_);
        std::vector<Mark> marks;
        for (const auto &call : circleTexture()->renderCalls()) {
            // A source of (16, 8) reads back as sprite 2 in phase 1.
            marks.push_back({call.source.x / 8, call.source.y / 8, call.destination});
        }
        return marks;
    }
    // Keeps the filled rectangles whose red channel, and thus palette index, matches; used for
    // civilians, weapons and cars.
    std::vector<DrawCall> squares(int paletteIndex) const {
        std::vector<DrawCall> out;
        for (const DrawCall &call : system_.callsOf(DrawOp::FillRect)) {
            if (call.colour.r == paletteIndex) {
                out.push_back(call);
            }
        }
        return out;
    }

    cx_eng::CXPalette palette_ = indexPalette();
    std::unique_ptr<Scene> scene_;
    std::unique_ptr<GamePlayMinimapRenderer> minimap_;
    size_t texturesBefore_ = 0;
};

// The 128-pixel window shows 16 tiles at 8 pixels a tile (16 * 8 = 128) and 32 tiles at 4 pixels
// with the scanner (32 * 4 = 128). Toggling changes the sizes at once, and init with the scanner
// flag set starts at 4.
TEST_F(GamePlayMinimapTest, TheScannerWidensTheWindowOnTheNextFrame) {
    makeMission(64, 64);
    minimap().init(&mission(), false, palette_);
    EXPECT_EQ(minimap().pixpertile(), 8);
    EXPECT_EQ(minimap().mapWidthInTiles(), 16);
    EXPECT_EQ(minimap().zoom(), MinimapRenderer::ZOOM_X2);
    minimap().setScannerEnabled(true);
    EXPECT_EQ(minimap().pixpertile(), 4);
    EXPECT_EQ(minimap().mapWidthInTiles(), 32);
    EXPECT_EQ(minimap().mapHeightInTiles(), 32);
    EXPECT_EQ(minimap().zoom(), MinimapRenderer::ZOOM_X4);
    minimap().setScannerEnabled(false);
    EXPECT_EQ(minimap().mapWidthInTiles(), 16);
    minimap().init(&mission(), true, palette_);
    EXPECT_EQ(minimap().pixpertile(), 4);
}

// The window follows the agent, sliding by its offset in the middle and
// stopping at the map's edges; a map narrower than the window shows from 0.
TEST_F(GamePlayMinimapTest, TheWindowFollowsTheLeaderAndStopsAtTheEdges) {
    struct Case {
        int mapSize;
        bool scanner;
        int tile;
        int expectedOrigin;
        int expectedOffset;
    };
    // For a 40-tile map without the scanner, tile 20 gives origin 12 (20 - 8) with the ped's 100
    // offset. Tile 7 would give -1, so the window clamps to 0 with no offset. From tile 32 on, the
    // origin stops at 24 (40 - 16) and the offset is dropped. With the scanner the half-width is
    // 16: tile 20 gives 4, and tile 24 reaches the maximum 8 (40 - 32). Maps of 10 or 20 tiles are
    // narrower than their window and always start at 0.
    const Case cases[] = {
        {40, false, 5, 0, 0},     {40, false, 7, 0, 0},     {40, false, 8, 0, 100},
        {40, false, 20, 12, 100}, {40, false, 31, 23, 100}, {40, false, 32, 24, 0},
        {40, false, 39, 24, 0},   {40, true, 15, 0, 0},     {40, true, 20, 4, 100},
        {40, true, 24, 8, 0},     {10, false, 9, 0, 0},     {10, false, 3, 0, 0},
        {20, true, 17, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "map " << c.mapSize << " scanner " << c.scanner << " tile " << c.tile);
        makeMission(c.mapSize, c.mapSize);
        // The last two arguments are the in-tile offsets; the expected offsets of 100 come from
        // them.
        follow(TilePoint(c.tile, c.tile, 1, 100, 100), c.scanner);
        EXPECT_EQ(minimap().worldTileX(), c.expectedOrigin);
        EXPECT_EQ(minimap().worldTileY(), c.expectedOrigin);
        EXPECT_EQ(minimap().offX(), c.expectedOffset);
        EXPECT_EQ(minimap().offY(), c.expectedOffset);
    }
}

TEST_F(GamePlayMinimapTest, MinimapPointsAndMapPointsConvertAtTheWindow) {
    makeMission(64, 64);
    // Leader at (28, 38) puts the window origin 8 tiles back on each axis, at (20, 30).
    follow(TilePoint(28, 38, 1));
    ASSERT_EQ(minimap().worldTileX(), 20);
    ASSERT_EQ(minimap().worldTileY(), 30);
    // At 8 pixels a tile, each pixel spans 32 of a tile's 256 units. Pixel 13 is tile 20 + 1, with
    // 5 * 32 = 160 left over, and pixel 7 gives offset 224; the z level comes back as 0.
    EXPECT_EQ(minimap().minimapToMapPoint(Point2D{13, 7}), TilePoint(21, 30, 0, 160, 224, 0));
    EXPECT_EQ(minimap().minimapToMapPoint(Point2D{0, 0}), TilePoint(20, 30, 0, 0, 0, 0));
    EXPECT_EQ(minimap().mapToScreenPosition(TilePoint(21, 30, 0, 160, 224)), (Point2D{13, 7}));
    // A tile one step before the origin on each axis lands a whole tile, 8 pixels, off the
    // top-left corner.
    EXPECT_EQ(minimap().mapToScreenPosition(TilePoint(19, 29, 0)), (Point2D{-8, -8}));

    // With a sliding window the in-tile offset moves the marks, not the clicks.
    makeMission(64, 64);
    follow(TilePoint(28, 38, 1, 64, 128));
    // The leader's 64-unit x offset adds 2 pixels (64 / 32) to 8 * 8, and the window's own 2-pixel
    // slide takes them away again, giving 64.
    EXPECT_EQ(minimap().mapToScreenPosition(TilePoint(28, 38, 1, 64, 128)), (Point2D{64, 64}));
    EXPECT_EQ(minimap().minimapToMapPoint(Point2D{64, 64}), TilePoint(28, 38, 0));
}

// One texel per tile in a 512 by 512 texture, with colour key 255. Tiles past the map's width or
// height keep the key.
TEST_F(GamePlayMinimapTest, TheMinimapTextureHoldsOneTexelPerColumnAndStopsAt512) {
    makeMission(20, 12);
    minimap().init(&mission(), false, palette_);
    FakeTexture *texture = minimapTexture();
    ASSERT_EQ(texture->width(), 512);
    ASSERT_EQ(texture->height(), 512);
    EXPECT_TRUE(texture->textureLoaded());
    EXPECT_EQ(texture->colourKey(), 255);
    const cx_knl::MiniMap &colours = *mission().miniMap();
    EXPECT_EQ(texture->pixelAt(0, 0), colours.getColourAt(0, 0));
    EXPECT_EQ(texture->pixelAt(19, 11), colours.getColourAt(19, 11));
    EXPECT_NE(texture->pixelAt(19, 11), 255);
    EXPECT_EQ(texture->pixelAt(20, 0), 255) << "past the map";
    EXPECT_EQ(texture->pixelAt(0, 12), 255);

    cx_test::LogCapture log;
    // A 600-wide map is wider than the texture: the renderer logs the size and copies only the
    // first 512 columns.
    makeMission(600, 3);
    minimap().init(&mission(), false, palette_);
    EXPECT_NE(log.text().find("Map size is bigger than texture size : 600, 3"), std::string::npos)
        << log.text();
    texture = minimapTexture();
    ASSERT_EQ(texture->pixels().size(), 512u * 512u);
    EXPECT_EQ(texture->pixelAt(511, 2), mission().miniMap()->getColourAt(511, 2));
    EXPECT_EQ(texture->pixelAt(0, 3), 255) << "the row after the map's last is untouched";
}

TEST_F(GamePlayMinimapTest, TheCircleTextureHoldsFourSpritesInTwoPhases) {
    const auto image = GamePlayMinimapRenderer::buildCircleImage();
    // The image is row-major, 32 texels per row: four sprites of 8 columns each.
    auto at = [&image](int x, int y) { return int(image[size_t(y) * 32 + x]); };
    struct Case {
        int sprite;
        int inner;
        int ring0;
        int ring1;
    };
    // Each sprite has one inner colour, drawn in both phases, and a ring colour that differs
    // between phase 0 (rows 0-7) and phase 1 (rows 8-15). Column 7 of each cell and row 7 are left
    // at 255.
    const Case cases[] = {{0, 11, 0, 3}, {1, 14, 0, 6}, {2, 15, 0, 7}, {3, 4, 12, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sprite);
        const int x = 8 * c.sprite;
        EXPECT_EQ(at(x + 3, 3), c.inner);
        EXPECT_EQ(at(x + 3, 8 + 3), c.inner);
        EXPECT_EQ(at(x + 2, 0), c.ring0);
        EXPECT_EQ(at(x + 0, 8 + 3), c.ring1);
        EXPECT_EQ(at(x + 0, 0), 255) << "corner";
        EXPECT_EQ(at(x + 6, 8 + 6), 255) << "corner";
        EXPECT_EQ(at(x + 7, 3), 255) << "gap column";
    }
    EXPECT_EQ(at(3, 7), 255) << "gap row";
}

// Re-initialising drops the followed leader and the target signal. It resets the window to 0 and
// the cross point to (64, 64), the centre of the 128-pixel window.
TEST_F(GamePlayMinimapTest, InitClearsTheFollowedObjectAndTheSignal) {
    makeMission(40, 40);
    PedInstance *leader = follow(TilePoint(20, 20, 1));
    EventManager::fire<cx_knl::TargetObjectiveStartedEvent>(leader);
    ASSERT_EQ(minimap().signalKind(), GamePlayMinimapRenderer::kSignalTarget);
    minimap().init(&mission(), false, palette_);
    EXPECT_EQ(minimap().followedObject(), nullptr);
    EXPECT_EQ(minimap().signalKind(), GamePlayMinimapRenderer::kSignalNone);
    EXPECT_EQ(minimap().worldTileX(), 0);
    EXPECT_EQ(minimap().crossPoint(), (Point2D{64, 64}));
}

// With no alive squad member the screen names no leader: the window stays
// and the signal's ring still grows, from the window's centre.
TEST_F(GamePlayMinimapTest, FollowingNothingKeepsTheWindow) {
    makeMission(40, 40);
    follow(TilePoint(20, 20, 1));
    PedInstance *target = pedAt(PedInstance::kPedTypeCivilian, TilePoint(25, 20, 1));
    minimap().setFollowedObject(nullptr);
    EventManager::fire<cx_knl::TargetObjectiveStartedEvent>(target);
    for (int i = 0; i < 8; ++i) {
        minimap().handleTick(50);
    }
    // The origin stays at 12, where following the leader at tile 20 put it.
    EXPECT_EQ(minimap().worldTileX(), 12);
    EXPECT_EQ(minimap().worldTileY(), 12);
    // The ring starts from the window's centre, tile 20. After 8 ticks of 50 ms it has grown 400 *
    // 0.064 = 25.6 quarter tiles, past the target's 20.
    EXPECT_TRUE(minimap().isReached()) << "5 tiles from the centre: 20 quarter tiles";
}

// The objective's target lives in the kernel's minimap, the followed leader in
// the renderer; the ring grows at 0.064 quarter tiles per ms, reaches a target
// 10 tiles away after 625 ms, runs on 312.5 ms and pings 500 ms after reaching.
TEST_F(GamePlayMinimapTest, TheTargetSignalRingsAndPings) {
    makeMission(64, 64);
    PedInstance *leader = follow(TilePoint(20, 20, 1));
    PedInstance *target = pedAt(PedInstance::kPedTypeCivilian, TilePoint(30, 20, 1));
    EventManager::fire<cx_knl::TargetObjectiveStartedEvent>(target);
    // Firing the event hands the target to the kernel's minimap, while the renderer keeps its own
    // leader.
    EXPECT_EQ(mission().miniMap()->target(), target);
    EXPECT_EQ(minimap().followedObject(), leader);
    EXPECT_EQ(minimap().signalPoint(), target->position());
    EXPECT_TRUE(minimap().isExpanding());

    unsigned now = 0;
    // Advances in 5 ms ticks up to `until`; `now` carries over between calls, so the steps below
    // are cumulative times.
    auto runTo = [&](unsigned until) {
        for (; now < until; now += 5) {
            minimap().handleTick(5);
        }
    };
    runTo(100);
    // After 100 ms: 6.4 quarter tiles, each 0.25 tile at 8 pixels, gives 12.8 pixels, expected as
    // 13.
    EXPECT_EQ(minimap().signalRadius(), 13) << "8 * 0.25 * 6.4";
    // 40 quarter tiles (10 tiles) / 0.064 = 625 ms, so the ring is short of the target at 620 and
    // past it at 630.
    runTo(620);
    EXPECT_FALSE(minimap().isReached());
    runTo(630);
    EXPECT_TRUE(minimap().isReached());
    // 625 + 312.5 = 937.5 ms, so the ring still grows at 935 and has stopped, with radius 0, at
    // 940.
    runTo(935);
    EXPECT_TRUE(minimap().isExpanding());
    runTo(940);
    EXPECT_FALSE(minimap().isExpanding());
    EXPECT_EQ(minimap().signalRadius(), 0);
    // Moving the target before the ping checks that the next ring heads for its current position.
    target->setPosition(TilePoint(31, 22, 1));
    // The ping is due at 625 + 500 = 1125 ms, between these two checks.
    runTo(1115);
    EXPECT_EQ(pings(), 0);
    runTo(1130);
    EXPECT_EQ(pings(), 1);
    EXPECT_TRUE(minimap().isExpanding());
    EXPECT_FALSE(minimap().isReached());
    EXPECT_LT(minimap().ringDistance(), 2.0f);
    EXPECT_EQ(minimap().signalPoint(), target->position()) << "the ring heads for the target anew";

    // Ending the objective clears the kernel's target and the signal but keeps the leader; no ring
    // runs, so no further ping follows by 3000 ms.
    EventManager::fire<cx_knl::ObjectiveEndedEvent>(true);
    EXPECT_EQ(mission().miniMap()->target(), nullptr);
    EXPECT_EQ(minimap().signalKind(), GamePlayMinimapRenderer::kSignalNone);
    EXPECT_EQ(minimap().followedObject(), leader);
    runTo(3000);
    EXPECT_EQ(pings(), 1);
}

// Window origin (12, 12) at 8 pixels a tile: 16 pixels inside the edges is a
// steady circle, 10 pixels inside rings like a target.
TEST_F(GamePlayMinimapTest, AnEvacuationPointWellInsideShowsASteadyCircle) {
    struct Case {
        cx_knl::WorldPoint point;
        bool steady;
    };
    // With origin 12: tile 14 is (14 - 12) * 8 = 16 pixels in, and tile 26 is (26 - 12) * 8 = 112,
    // 16 pixels from the far edge, so both are steady. Tile 13 plus 64 units is 10 pixels in, and
    // 27 plus 192 units is 126 pixels, so both ring.
    const Case cases[] = {
        {{14 * 256, 26 * 256, 128}, true},
        {{26 * 256, 14 * 256, 0}, true},
        {{13 * 256 + 64, 20 * 256, 0}, false},
        {{20 * 256, 27 * 256 + 192, 0}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.point.x << ", " << c.point.y);
        makeMission(40, 40);
        follow(TilePoint(20, 20, 1));
        EventManager::fire<cx_knl::EvacuateObjectiveStartedEvent>(c.point);
        EXPECT_EQ(minimap().signalKind(), GamePlayMinimapRenderer::kSignalEvacuation);
        // World coordinates split into tiles of 256 units in x and y and levels of 128 in z, with
        // the remainders as offsets.
        EXPECT_EQ(minimap().signalPoint(),
                  TilePoint(c.point.x / 256, c.point.y / 256, c.point.z / 128, c.point.x % 256,
                            c.point.y % 256, c.point.z % 128));
        // 10 ticks of 50 ms grow a ringing signal by 500 * 0.064 = 32 quarter tiles, which is 64
        // pixels at 8 pixels a tile.
        for (int i = 0; i < 10; ++i) {
            minimap().handleTick(50);
        }
        if (c.steady) {
            EXPECT_EQ(minimap().signalColour(), 6);
            EXPECT_EQ(minimap().signalRadius(), 15);
        } else {
            EXPECT_EQ(minimap().signalColour(), 12);
            EXPECT_EQ(minimap().signalRadius(), 64) << "8 * 0.25 * 32 quarter tiles";
        }
    }
}

// The renderer subscribes for its whole life and no longer: a screen rebuilt
// after a data-folder reload leaves no listener behind on freed memory.
TEST_F(GamePlayMinimapTest, ADestroyedMinimapHearsNoMoreEvents) {
    makeMission(40, 40);
    PedInstance *target = pedAt(PedInstance::kPedTypeCivilian, TilePoint(25, 20, 1));
    minimap().init(&mission(), false, palette_);
    // Events fired after the reset must reach no renderer; the kernel target stays unset, which
    // shows only the renderer sets it.
    minimap_.reset();
    EventManager::fire<cx_knl::TargetObjectiveStartedEvent>(target);
    EventManager::fire<cx_knl::EvacuateObjectiveStartedEvent>(cx_knl::WorldPoint(256, 256, 0));
    EventManager::fire<cx_knl::ObjectiveEndedEvent>(true);
    EventManager::fire<cx_knl::MissionEndedEvent>(cx_knl::Mission::kCompleted);
    EXPECT_EQ(mission().miniMap()->target(), nullptr) << "no one set it";

    // A new renderer on the same mission hears the target event. Mission end clears both its
    // signal and the kernel's target.
    auto rebuilt = std::make_unique<GamePlayMinimapRenderer>(kScreenPos);
    rebuilt->init(&mission(), false, palette_);
    EventManager::fire<cx_knl::TargetObjectiveStartedEvent>(target);
    EXPECT_EQ(rebuilt->signalKind(), GamePlayMinimapRenderer::kSignalTarget);
    EXPECT_EQ(mission().miniMap()->target(), target);
    EventManager::fire<cx_knl::MissionEndedEvent>(cx_knl::Mission::kFailed);
    EXPECT_EQ(rebuilt->signalKind(), GamePlayMinimapRenderer::kSignalNone);
    EXPECT_EQ(mission().miniMap()->target(), nullptr);
}

// Between two missions the screen's minimap still names the last one, which
// the debriefing has deleted; events then leave it alone.
TEST_F(GamePlayMinimapTest, EventsAfterTheMissionWentTouchNoMinimap) {
    makeMission(40, 40);
    follow(TilePoint(20, 20, 1));
    // A ped made on the stack and not added to the scene; it only serves as an event payload.
    PedInstance stray(99, &scene_->map(), PedInstance::kPedTypeCivilian, false, 256);
    stray.setPosition(TilePoint(25, 20, 1));
    PedInstance *target = &stray;
    auto next = std::make_unique<cx_knl::Mission>(&scene_->map());
    ASSERT_TRUE(next->init(&scene_->map()));
    // The manager's mission is swapped for a new one. The returned mission is the one whose
    // minimap must stay untouched until the renderer is initialised on it.
    cx_knl::Mission *current = scene_->missionManager().setMission(std::move(next));
    ASSERT_NE(current, nullptr);
    EventManager::fire<cx_knl::TargetObjectiveStartedEvent>(target);
    EventManager::fire<cx_knl::ObjectiveEndedEvent>(true);
    EventManager::fire<cx_knl::MissionEndedEvent>(cx_knl::Mission::kAborted);
    EXPECT_EQ(current->miniMap()->target(), nullptr);
    // Once the renderer is initialised on that mission, the same event sets its kernel target.
    minimap().init(current, false, palette_);
    EventManager::fire<cx_knl::TargetObjectiveStartedEvent>(target);
    EXPECT_EQ(current->miniMap()->target(), target);
}

TEST_F(GamePlayMinimapTest, RenderDrawsTheWindowTheCrossHairAndTheMarks) {
    makeMission(40, 40);
    // The leader's 64-unit x offset slides the window by 64 / 32 = 2 pixels.
    PedInstance *leader = follow(TilePoint(20, 20, 1, 64, 0));
    PedInstance *enemy = pedAt(PedInstance::kPedTypeAgent, TilePoint(22, 20, 1));
    pedAt(PedInstance::kPedTypePolice, TilePoint(20, 22, 1));
    pedAt(PedInstance::kPedTypeGuard, TilePoint(18, 18, 1));
    PedInstance *persuaded = pedAt(PedInstance::kPedTypeCivilian, TilePoint(21, 21, 1));
    persuaded->setPersuader(leader);
    PedInstance *dead = pedAt(PedInstance::kPedTypePolice, TilePoint(21, 19, 1));
    dead->setHealth(0);
    // Alive but at tile 2, outside the window starting at 12, so it gets no mark.
    pedAt(PedInstance::kPedTypeAgent, TilePoint(2, 2, 1))->setHealth(10); // outside the window
    (void)enemy;

    // Each mark's corner is its pixel minus 3. Our agents and the persuaded civilian use sprite 0,
    // the enemy agent sprite 1, police sprite 2 and the guard sprite 3. The dead police officer is
    // not drawn, and marks come in the order the peds were added.
    const std::vector<Mark> marks = renderMarks();
    // Window origin (12, 12) with offset 64 along x: 2 pixels.
    const std::vector<Mark> expected = {
        {0, 0, {8 * 8 - 0 - 3, 64 - 3}}, {1, 0, {10 * 8 - 2 - 3, 64 - 3}},
        {2, 0, {8 * 8 - 2 - 3, 80 - 3}}, {3, 0, {6 * 8 - 2 - 3, 48 - 3}},
        {0, 0, {9 * 8 - 2 - 3, 72 - 3}},
    };
    EXPECT_EQ(marks, expected);
    EXPECT_EQ(minimap().crossPoint(), (Point2D{64, 64}));

    const DrawCall viewport = system_.callsOf(DrawOp::SetViewport).at(0);
    EXPECT_EQ(viewport.p, kScreenPos);
    EXPECT_EQ(viewport.width, 128);
    EXPECT_EQ(viewport.height, 128);
    EXPECT_EQ(system_.drawCalls().back().op, DrawOp::ResetViewport);
    ASSERT_EQ(minimapTexture()->renderCalls().size(), 1u);
    const auto &stretch = minimapTexture()->renderCalls()[0];
    EXPECT_EQ(stretch.op, DrawOp::TextureStretch);
    // The stretch starts at the window origin and is shifted left by the 2-pixel slide. It copies
    // 17 tiles so the slid window stays covered, scaled by 8.
    EXPECT_EQ(stretch.source, (Point2D{12, 12}));
    EXPECT_EQ(stretch.destination, (Point2D{-2, 0}));
    EXPECT_EQ(stretch.width, 17);
    EXPECT_EQ(stretch.height, 17);
    EXPECT_EQ(stretch.scale, 8);
    const auto hlines = system_.callsOf(DrawOp::HLine);
    const auto vlines = system_.callsOf(DrawOp::VLine);
    ASSERT_EQ(hlines.size(), 1u);
    ASSERT_EQ(vlines.size(), 1u);
    // One horizontal and one vertical line form the cross hair; the horizontal one spans the full
    // 128 pixels in palette colour 0.
    EXPECT_EQ(hlines[0].length, 128);
    EXPECT_EQ(hlines[0].colour.r, 0);
}

TEST_F(GamePlayMinimapTest, CiviliansBlinkEvery260MsAndGroundWeaponsEvery300) {
    makeMission(40, 40);
    follow(TilePoint(20, 20, 1));
    pedAt(PedInstance::kPedTypeCivilian, TilePoint(21, 20, 1));
    pedAt(PedInstance::kPedTypeCriminal, TilePoint(22, 20, 1));
    scene_->addGroundWeapon(scene_->weapon(cx_knl::Weapon::kWeaponTypePistol),
                            TilePoint(23, 20, 1));
    struct Step {
        unsigned ms;
        size_t civilians;
        size_t weapons;
    };
    // Timers fire once strictly past their period.
    const Step steps[] = {{0, 0, 0}, {260, 0, 0}, {1, 2, 0}, {40, 2, 1}, {260, 0, 1}, {41, 0, 0}};
    for (const Step &s : steps) {
        minimap().handleTick(s.ms);
        renderMarks();
        EXPECT_EQ(squares(12).size(), s.civilians) << s.ms;
        EXPECT_EQ(squares(4).size(), s.weapons) << s.ms;
    }
    for (const DrawCall &square : squares(12)) {
        // Civilians are drawn as 2-pixel squares at 8 pixels a tile.
        EXPECT_EQ(square.width, 2);
    }
}

TEST_F(GamePlayMinimapTest, APedInACarIsHiddenAndACarWithOurAgentIsMarked) {
    for (bool scanner : {false, true}) {
        SCOPED_TRACE(scanner);
        makeMission(40, 40);
        PedInstance *leader = follow(TilePoint(20, 20, 1), scanner);
        PedInstance *rider = agentAt(TilePoint(22, 20, 1));
        cx_knl::Vehicle *ours = scene_->addCar(TilePoint(22, 20, 1));
        ours->addPassenger(rider);
        rider->putInVehicle(ours);
        PedInstance *civilian = pedAt(PedInstance::kPedTypePolice, TilePoint(20, 23, 1));
        cx_knl::Vehicle *theirs = scene_->addCar(TilePoint(20, 23, 1));
        theirs->addPassenger(civilian);
        civilian->putInVehicle(theirs);

        // The rider in our car is replaced by one sprite-0 mark at the car's tile. The police
        // officer in the other car gets no circle; the car becomes a colour-12 square instead.
        const std::vector<Mark> marks = renderMarks();
        const int pix = scanner ? 4 : 8;
        // Origin is the leader's tile minus the half-window: 20 - 8 without the scanner, 20 - 16
        // with it.
        const int origin = scanner ? 4 : 12;
        const std::vector<Mark> expected = {
            {0, 0, {(20 - origin) * pix - 3, (20 - origin) * pix - 3}},
            {0, 0, {(22 - origin) * pix - 3, (20 - origin) * pix - 3}},
        };
        EXPECT_EQ(marks, expected) << "the leader, then the car; the riders not";
        const auto cars = squares(12);
        ASSERT_EQ(cars.size(), 1u);
        EXPECT_EQ(cars[0].p, (Point2D{(20 - origin) * pix, (23 - origin) * pix}));
        // The car square is half a tile: 4 pixels at 8 a tile and 2 at 4.
        EXPECT_EQ(cars[0].width, scanner ? 2 : 4);
        (void)leader;
    }
}

// Five planes flying east, the leading one over the followed agent: each an
// arrowhead in colour 12 with its nose toward the flight.
TEST_F(GamePlayMinimapTest, AirStrikePlanesAreArrowheadsAlongTheirFlight) {
    makeMission(200, 40);
    follow(TilePoint(20, 20, 1));
    cx_knl::DamageToInflict damage;
    // The aim point lies kApproachDistance east of the leader.
    damage.aimedPt = cx_knl::WorldPoint(
        20 * 256 + static_cast<int>(cx_knl::AirStrikeShot::kApproachDistance), 20 * 256, 128);
    mission().addProjectileShot(std::make_unique<cx_knl::AirStrikeShot>(damage, 0.0));
    renderMarks();
    std::set<std::pair<int, int>> drawn;
    for (const DrawCall &point : system_.callsOf(DrawOp::Point)) {
        EXPECT_EQ(point.colour.r, 12);
        // Every plane point must fall inside the frame, 1 to 127 on each axis.
        EXPECT_TRUE(point.p.x >= 1 && point.p.x <= 127 && point.p.y >= 1 && point.p.y <= 127);
        drawn.insert({point.p.x, point.p.y});
    }
    // The leader at (64, 64): nose (68, 64), wings (61, 60) and (61, 68), tail (62, 64).
    for (std::pair<int, int> corner : {std::pair{68, 64}, {61, 60}, {61, 68}, {62, 64}, {65, 62}}) {
        EXPECT_EQ(drawn.count(corner), 1u) << corner.first << "," << corner.second;
    }
    EXPECT_EQ(drawn.count({69, 64}), 0u) << "nothing ahead of the nose";
    // The wingmen 550 and 1100 units behind, to either side.
    for (std::pair<int, int> nose : {std::pair{50, 46}, {50, 81}, {33, 29}, {33, 98}}) {
        EXPECT_EQ(drawn.count(nose), 1u) << nose.first << "," << nose.second;
    }

    // Moved away from the window, the planes are not drawn.
    follow(TilePoint(190, 20, 1));
    renderMarks();
    EXPECT_EQ(system_.countOf(DrawOp::Point), 0);
}

TEST_F(GamePlayMinimapTest, PixelsAndCirclesStayInsideTheFrame) {
    makeMission(40, 40);
    follow(TilePoint(20, 20, 1));
    struct Case {
        Point2D p;
        bool drawn;
    };
    // Pixels are drawn only when x and y both lie in 1..127; row or column 0 and 128 are rejected.
    const Case cases[] = {{{1, 1}, true},  {{127, 127}, true}, {{0, 5}, false},
                          {{5, 0}, false}, {{128, 5}, false},  {{5, 128}, false}};
    for (const Case &c : cases) {
        system_.clearDrawCalls();
        minimap().drawPixel(c.p, palette_[3]);
        EXPECT_EQ(system_.countOf(DrawOp::Point), c.drawn ? 1 : 0) << c.p.x << "," << c.p.y;
    }
    circleTexture()->clearRenderCalls();
    // Sprite indices 4 and -1 lie outside the four sprites, so neither call renders anything.
    minimap().drawPedCircle(Point2D{10, 10}, 4);
    minimap().drawPedCircle(Point2D{10, 10}, -1);
    EXPECT_TRUE(circleTexture()->renderCalls().empty());

    // A steady evacuation circle of radius 15 around (16, 16): every point
    // 15 away, those at x or y 0 left out.
    EventManager::fire<cx_knl::EvacuateObjectiveStartedEvent>(
        cx_knl::WorldPoint(14 * 256, 14 * 256, 0));
    ASSERT_EQ(minimap().signalRadius(), 15);
    system_.clearDrawCalls();
    minimap().render(palette_);
    const auto points = system_.callsOf(DrawOp::Point);
    ASSERT_FALSE(points.empty());
    for (const DrawCall &point : points) {
        const int dx = point.p.x - 16;
        const int dy = point.p.y - 16;
        // Squared distance 225 is radius 15; the tolerance of 16 allows for rounding to whole
        // pixels.
        EXPECT_NEAR(dx * dx + dy * dy, 225, 16) << point.p.x << "," << point.p.y;
        EXPECT_GE(point.p.x, 1);
        EXPECT_GE(point.p.y, 1);
        EXPECT_EQ(point.colour.r, 6);
    }
}

} // namespace

namespace {

// A custom mission 1 whose enemy agent (squad 2) the squad settings arm, and
// whose first objective is to take the pistol that agent holds: the gameplay
// screen starts the mission, the loadout runs, and the objective's start
// shows its target on the minimap.
TEST(GamePlayMinimapTarget, TheTakeWeaponTargetOfAnArmedEnemyAgentIsShown) {
    cx_test::ScreenHarness h;
    cx_test::TempDir folder{"minimap-custom"};
    // Writes the custom mission file into the temporary folder, which the controller is then
    // pointed at.
    cx_test::takeTheControlledAgentsPistol().write(folder / "game17.dat");
    h.controller().setCustomMissionDir(folder.path().string());

    constexpr int kMission17Country = 0;
    cx_knl::Mission *mission = h.campaign().loadCountry(kMission17Country);
    ASSERT_NE(mission, nullptr);
    // The mission must hold exactly one header-controlled enemy agent with exactly one weapon,
    // whose instance is kept for the checks after the screen runs.
    const std::vector<PedInstance *> armed = mission->collectHeaderControlledEnemyAgents();
    ASSERT_EQ(armed.size(), 1u);
    ASSERT_EQ(armed[0]->numWeapons(), 1u);
    cx_knl::WeaponInstance *pistol = armed[0]->weapon(0);

    ASSERT_TRUE(h.show(kMenuIdGameplay));
    auto *menu = h.currentAs<GameplayMenu>();
    ASSERT_NE(menu, nullptr);
    // After the screen has run, the agent still owns the same pistol instance. The kernel's target
    // is that weapon rather than the ped, and the renderer shows a target signal.
    h.run(300);
    ASSERT_EQ(menu->mission(), mission);
    ASSERT_GE(armed[0]->numWeapons(), 1u);
    EXPECT_EQ(armed[0]->weapon(0), pistol);
    EXPECT_EQ(pistol->owner(), armed[0]);
    EXPECT_EQ(menu->minimap().signalKind(), GamePlayMinimapRenderer::kSignalTarget);
    ASSERT_NE(mission->miniMap(), nullptr);
    EXPECT_EQ(mission->miniMap()->target(), pistol);
    EXPECT_EQ(mission->status(), cx_knl::Mission::kRunning);
}

} // namespace

} // namespace gameplay_minimap_test
