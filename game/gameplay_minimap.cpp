/*
 * Draws the gameplay minimap: a window onto the mission's minimap colours, scrolled to follow one
 * object and drawn from a 512-pixel texture stretched by pixpertile_. Marks for peds, ground
 * weapons, vehicles and air-strike planes are drawn over it, along with a cross-hair and a ring
 * signal. handleTick flips the two blink phases, moves the window and then advances the ring, and
 * render draws from that state inside a viewport at screenPos_. The objective event handlers set
 * the signal state, while the end events, init and clearSignalState wipe it. init binds the
 * mission, sets the zoom and rebuilds both textures.
 */
#include "game/gameplay_minimap.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "engine/sound_manager.h"
#include "engine/system.h"
#include "game/line_steps.h"
#include "kernel/missions/mission.h"
#include "kernel/missions/mission_manager.h"
#include "kernel/missions/objective_desc.h"
#include "kernel/missions/objectives.h"
#include "kernel/peds/ped_instance.h"
#include "kernel/world/air_strike_shot.h"
#include "kernel/world/map.h"
#include "kernel/world/mini_map.h"
#include "kernel/world/vehicle.h"
#include "kernel/world/weapon_instance.h"
#include "utils/event_manager.h"
#include "utils/log.h"

using cx_eng::CXColor;
using cx_eng::CXPalette;
using cx_eng::Point2D;
using cx_knl::MapObject;
using cx_knl::PedInstance;
using cx_knl::TilePoint;

namespace {

// Palette index passed as the colour key when surfaces are created, and used to fill every texture
// pixel that holds no map colour or sprite pixel.
constexpr uint8_t kTransparent = 255;
// Where the cross-hair sits before the followed agent is first drawn.
constexpr Point2D kMinimapCentre{MinimapRenderer::kMiniMapSizePx / 2,
                                 MinimapRenderer::kMiniMapSizePx / 2};
// A plane is drawn while its point lies within these bounds (map pixels of
// the window, 256 units each): a little beyond the 128 pixels on each side.
constexpr int kPlaneMin = -1791;
// After the division by 256 in drawAirStrikes, these bounds give -6 and 134 pixels. A plane partly
// outside the window still draws those of its lines that reach into the 1..127 draw area.
constexpr int kPlaneMax = 34559;

// 0 transparent, 1 ring, 2 inner.
constexpr uint8_t kPedCircleMask[7][7] = {
    {0, 0, 1, 1, 1, 0, 0}, {0, 1, 2, 2, 2, 1, 0}, {1, 2, 2, 2, 2, 2, 1}, {1, 2, 2, 2, 2, 2, 1},
    {1, 2, 2, 2, 2, 2, 1}, {0, 1, 2, 2, 2, 1, 0}, {0, 0, 1, 1, 1, 0, 0},
};

// Palette indices for one mark sprite. The inner fill is fixed, and the ring takes
// ring[pedBlink_], so it changes colour with the ped blink phase.
struct SpriteColours {
    uint8_t inner;
    uint8_t ring[2]; // by blink phase
};
// Indexed by MarkSprite. In phase 0 the first three sprites show a ring of index 0, while guards
// swap the pattern, with ring 12 in phase 0 and 0 in phase 1.
constexpr SpriteColours kSpriteColours[4] = {
    {11, {0, 3}}, // ours
    {14, {0, 6}}, // enemy agents
    {15, {0, 7}}, // police
    {4, {12, 0}}, // guards
};

// Every caller checks this for null, so texture creation and all drawing are skipped when no
// System exists.
cx_eng::System *minimapSystem() {
    return cx_eng::System::singletonIfAny();
}

// Row and column 0 and everything from 128 out are dropped. This clips the signal circle and the
// air-strike lines to the window one pixel at a time.
bool inDrawArea(const Point2D &p) {
    return p.x >= 1 && p.x <= 127 && p.y >= 1 && p.y <= 127;
}

// Loads an 8-bit picture into a texture; each step only after the previous one worked.
void loadPicture(cx_eng::CXTexture *texture, const uint8_t *pixels, int width, int height,
                 const CXPalette &palette) {
    // A null texture, as left by a constructor that ran without a System, skips all three steps.
    if (texture != nullptr &&
        texture->create8bitsSurfaceFromData(pixels, width, height, kTransparent) &&
        texture->setPalette(palette)) {
        texture->loadTextureFromSurface();
    }
}

} // namespace

// Both textures exist only if a System exists at construction; otherwise they stay null and every
// draw that uses them is skipped.
GamePlayMinimapRenderer::GamePlayMinimapRenderer(const Point2D &screenPos)
    : MinimapRenderer(screenPos) {
    if (cx_eng::System *system = minimapSystem()) {
        minimapTexture_ = system->createTexture();
        circleTexture_ = system->createTexture();
    }
    // Each handle is kept so the destructor can remove exactly these four callbacks.
    handles_[0] = EventManager::listen(this, &GamePlayMinimapRenderer::onObjectiveEndedEvent);
    handles_[1] = EventManager::listen(this, &GamePlayMinimapRenderer::onMissionEndedEvent);
    handles_[2] =
        EventManager::listen(this, &GamePlayMinimapRenderer::onEvacuateObjectiveStartedEvent);
    handles_[3] =
        EventManager::listen(this, &GamePlayMinimapRenderer::onTargetObjectiveStartedEvent);
}

GamePlayMinimapRenderer::~GamePlayMinimapRenderer() {
    // The screen that owns us is rebuilt on a data-folder reload; the events
    // must not reach the old one.
    for (const ListenerHandle &handle : handles_) {
        EventManager::remove_callback(handle);
    }
}

// Rebinds the renderer to a mission and resets everything tied to the previous one. With a null
// mission, initMinimapTexture returns early, and the map texture keeps its earlier picture.
void GamePlayMinimapRenderer::init(cx_knl::Mission *mission, bool scanner,
                                   const CXPalette &palette) {
    mission_ = mission;
    minimap_ = mission != nullptr ? mission->miniMap() : nullptr;
    // The last mission's peds are gone; the screen names the new leader.
    followed_ = nullptr;
    setScannerEnabled(scanner);
    initMinimapTexture(palette);
    initCircleTexture(palette);
    // With followed_ null, updateWorldPosition does nothing, so the window stays at the map's
    // top-left until the screen sets a followed object.
    worldTileX_ = 0;
    worldTileY_ = 0;
    offX_ = 0;
    offY_ = 0;
    // Only the weapon timer restarts; pedBlinkTimer_ keeps running across missions.
    weaponBlinkTimer_.reset();
    clearSignalState();
    // The cross-hair stays at the centre until drawPedestrians finds the followed agent inside the
    // window.
    cross_ = kMinimapCentre;
}

void GamePlayMinimapRenderer::setScannerEnabled(bool enabled) {
    // The scanner shows twice the tiles: 4 pixels a tile instead of 8.
    setZoom(enabled ? ZOOM_X4 : ZOOM_X2);
}

// Window size in tiles is the 128-pixel window divided by pixels per tile: 8 pixels a tile gives
// 16 tiles, and 4 gives 32. The window is square, so the height copies the width. A zero
// pixpertile_ gives an empty window instead of a division by zero.
void GamePlayMinimapRenderer::updateRenderingInfos() {
    mmapWidth_ = pixpertile_ == 0 ? 0 : kMiniMapSizePx / pixpertile_;
    mmapHeight_ = mmapWidth_;
}

// Stores one palette index per map tile, row-major with rows 512 wide, and render scales each tile
// up to pixpertile_ pixels. Any part of the texture that the map doesn't reach stays transparent,
// and a map larger than 512 is cut at 512.
std::vector<uint8_t> GamePlayMinimapRenderer::buildMinimapImage(const cx_knl::MiniMap &minimap) {
    std::vector<uint8_t> image(size_t(kMinimapTextureSize) * kMinimapTextureSize, kTransparent);
    // Columns past the texture stay transparent.
    const int width = std::min(minimap.width(), kMinimapTextureSize);
    const int height = std::min(minimap.height(), kMinimapTextureSize);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            image[size_t(y) * kMinimapTextureSize + x] = minimap.getColourAt(x, y);
        }
    }
    return image;
}

// Builds a 32×16 sheet. The four 7×7 sprites sit at x = 8·sprite, one row of them per blink phase
// at y = 8·phase, with a one-pixel transparent gap between them. For example, guard pixel (row 2,
// col 0) in phase 1 lands at row 10, column 24 and takes colour ring[1] = 0.
std::array<uint8_t, GamePlayMinimapRenderer::kCircleTextureWidth *
                        GamePlayMinimapRenderer::kCircleTextureHeight>
GamePlayMinimapRenderer::buildCircleImage() {
    std::array<uint8_t, kCircleTextureWidth * kCircleTextureHeight> image;
    image.fill(kTransparent);
    for (int phase = 0; phase < 2; ++phase) {
        for (int sprite = 0; sprite < 4; ++sprite) {
            for (int row = 0; row < kCircleSpriteSize; ++row) {
                for (int col = 0; col < kCircleSpriteSize; ++col) {
                    const uint8_t mask = kPedCircleMask[row][col];
                    // Mask 0 marks the corners, which stay transparent so the mark reads as a
                    // round dot.
                    if (mask == 0) {
                        continue;
                    }
                    const SpriteColours &colours = kSpriteColours[sprite];
                    image[size_t(8 * phase + row) * kCircleTextureWidth + 8 * sprite + col] =
                        mask == 2 ? colours.inner : colours.ring[phase];
                }
            }
        }
    }
    return image;
}

void GamePlayMinimapRenderer::initMinimapTexture(const CXPalette &palette) {
    if (minimap_ == nullptr) {
        return;
    }
    // An oversized map is only logged; buildMinimapImage still cuts it down to the texture.
    if (minimap_->width() > kMinimapTextureSize || minimap_->height() > kMinimapTextureSize) {
        Log::error(Log::k_FLG_GFX, "GamePlayMinimapRenderer", "initMinimapTexture",
                   fmt::format("Map size is bigger than texture size : {}, {}", minimap_->width(),
                               minimap_->height()));
    }
    const std::vector<uint8_t> image = buildMinimapImage(*minimap_);
    loadPicture(minimapTexture_.get(), image.data(), kMinimapTextureSize, kMinimapTextureSize,
                palette);
}

// The sheet doesn't depend on the mission, but it is rebuilt at every init so it takes the current
// palette.
void GamePlayMinimapRenderer::initCircleTexture(const CXPalette &palette) {
    const auto image = buildCircleImage();
    loadPicture(circleTexture_.get(), image.data(), kCircleTextureWidth, kCircleTextureHeight,
                palette);
}

// Whole tiles from the window origin are multiplied by pixpertile_, and the difference in sub-tile
// offsets is divided by units per pixel. At 8 pixels a tile (u = 32), tile 10 offset 64 against
// origin 6 offset 0 gives 4·8 + 64/32 = 34. Objects outside the window give coordinates outside
// 0..127.
Point2D GamePlayMinimapRenderer::mapToScreenPosition(const TilePoint &tile) const {
    const int u = unitsPerPixel();
    return Point2D{(tile.tx - worldTileX_) * pixpertile_ + (tile.ox - offX_) / u,
                   (tile.ty - worldTileY_) * pixpertile_ + (tile.oy - offY_) / u};
}

// Inverse of mapToScreenPosition on whole pixels: the tile is pixel / pixpertile_ + origin, and
// the offset is the remainder × u. The window's offX_ and offY_ don't enter the result. At 4
// pixels a tile (u = 64), pixel 10 gives origin + 2 and offset 128.
TilePoint GamePlayMinimapRenderer::minimapToMapPoint(const Point2D &point) const {
    // Zero pixels per tile would divide by zero, so the window origin is returned.
    if (pixpertile_ == 0) {
        return TilePoint(worldTileX_, worldTileY_, 0);
    }
    const int u = unitsPerPixel();
    return TilePoint(point.x / pixpertile_ + worldTileX_, point.y / pixpertile_ + worldTileY_, 0,
                     u * (point.x % pixpertile_), u * (point.y % pixpertile_), 0);
}

// The window moves before the signal update, so the ring measures from the followed object's
// current tile and the evacuation test uses the new window.
void GamePlayMinimapRenderer::handleTick(unsigned elapsedMs) {
    if (pedBlinkTimer_.advance(elapsedMs)) {
        // pedBlink_ stays 0 or 1 because it is the row index into the circle sheet.
        pedBlink_ = 1 - pedBlink_;
    }
    if (weaponBlinkTimer_.advance(elapsedMs)) {
        weaponBlink_ = weaponBlink_ == 0 ? 1 : 0;
    }
    updateWorldPosition();
    if (signalKind_ != kSignalNone) {
        updateSignal(elapsedMs);
    }
}

// Centres the window on the followed object, one axis at a time, and clamps it to the map. The
// object's sub-tile offset is carried only in the middle case, which makes scrolling smooth there.
// With a 16-tile window on a 64-tile axis, tile 5 gives origin 0, tile 30 gives 22, and tile 60
// gives 48.
void GamePlayMinimapRenderer::updateWorldPosition() {
    if (followed_ == nullptr || mission_ == nullptr || mission_->getMap() == nullptr) {
        return;
    }
    const int half = mmapWidth_ / 2;
    // On a map narrower than the window the window starts at 0.
    auto follow = [half, n = mmapWidth_](int tile, int offset, int mapSize, int &origin,
                                         int &originOffset) {
        if (tile < half) {
            origin = 0;
            originOffset = 0;
        } else if (tile + half < mapSize) {
            origin = tile - half;
            originOffset = offset;
        } else {
            origin = std::max(mapSize - n, 0);
            originOffset = 0;
        }
    };
    const cx_knl::Map *map = mission_->getMap();
    follow(followed_->tileX(), followed_->offX(), map->maxX(), worldTileX_, offX_);
    follow(followed_->tileY(), followed_->offY(), map->maxY(), worldTileY_, offY_);
}

// True when the point lies more than 15 pixels inside every edge of the window's pixel square; the
// signal is then drawn as a fixed circle of radius 15. Setting expanding_ back to 1 and reached_
// to 0 means that if the point later leaves that zone, updateSignal restarts a fresh ring from
// distance 0.
bool GamePlayMinimapRenderer::applySteadyEvacuationCircle() {
    const Point2D e = mapToScreenPosition(signalPoint_);
    const int side = mmapWidth_ * pixpertile_;
    if (e.x > kEvacuationRadius && e.y > kEvacuationRadius && e.x + kEvacuationRadius < side &&
        e.y + kEvacuationRadius < side) {
        signalColour_ = kEvacuationColour;
        signalRadius_ = kEvacuationRadius;
        ringDistance_ = 0.0f;
        expanding_ = 1;
        reached_ = 0;
        pingTimer_ = 0.0f;
        return true;
    }
    return false;
}

// While expanding, the ring grows from the followed object toward signalPoint_. Once it covers the
// distance it is marked reached, runs kRingOvershoot further and then vanishes. The ping countdown
// starts from the moment it is reached, and after kPingDelayMs a new ring begins. The overshoot
// takes 20 / 0.064 = 312.5 ms, so about 188 ms pass with no ring before the next ping.
void GamePlayMinimapRenderer::updateSignal(unsigned elapsedMs) {
    if (signalKind_ == kSignalEvacuation && applySteadyEvacuationCircle()) {
        return;
    }
    signalColour_ = kSignalColour;
    if (expanding_ != 0) {
        // A 16 ms tick adds about 1.02 quarter tiles.
        ringDistance_ += static_cast<float>(elapsedMs) * kRingSpeed;
        // The ring starts at the followed agent; with none, at the window's centre.
        float fromX = static_cast<float>(worldTileX_ + mmapWidth_ / 2);
        float fromY = static_cast<float>(worldTileY_ + mmapHeight_ / 2);
        if (followed_ != nullptr) {
            fromX = static_cast<float>(followed_->tileX()) + followed_->offX() / 256.0f;
            fromY = static_cast<float>(followed_->tileY()) + followed_->offY() / 256.0f;
        }
        const float dx = static_cast<float>(signalPoint_.tx) + signalPoint_.ox / 256.0f - fromX;
        const float dy = static_cast<float>(signalPoint_.ty) + signalPoint_.oy / 256.0f - fromY;
        // The distance is in quarter tiles, the ring's unit. A point 3 tiles across and 4 down is
        // 5 tiles away, which gives a target of 20.
        const float target = 4.0f * std::sqrt(dx * dx + dy * dy);
        if (reached_ == 0 && ringDistance_ >= target) {
            reached_ = 1;
            pingTimer_ = 0.0f;
        }
        // Radius 0 makes drawSignalCircle draw nothing.
        if (ringDistance_ >= target + kRingOvershoot) {
            expanding_ = 0;
            signalRadius_ = 0;
        } else {
            // Each quarter tile is pixpertile_/4 pixels: 20 quarter tiles is 40 pixels at 8 pixels
            // a tile and 20 at 4.
            signalRadius_ = static_cast<uint16_t>(
                std::lround(static_cast<float>(pixpertile_) * 0.25f * ringDistance_));
        }
        if (reached_ == 0) {
            return;
        }
    } else {
        // A ring that has stopped shows nothing; only a reached ring's ping countdown continues.
        signalRadius_ = 0;
        if (reached_ == 0) {
            return;
        }
    }
    // The countdown runs during the same ticks as the overshoot.
    pingTimer_ += static_cast<float>(elapsedMs);
    if (pingTimer_ >= kPingDelayMs) {
        ringDistance_ = 0.0f;
        expanding_ = 1;
        reached_ = 0;
        pingTimer_ = 0.0f;
        const cx_knl::MiniMap *minimap = liveMiniMap();
        // Only target signals follow their object on each ping; an evacuation point stays where it
        // was set.
        if (signalKind_ == kSignalTarget && minimap != nullptr && minimap->target() != nullptr) {
            signalPoint_ = minimap->target()->position();
        }
        if (auto *sounds = cx_eng::SoundManager::singletonIfAny()) {
            sounds->play(kPingSound, -1, 0);
        }
    }
}

// Compares whole tiles only. An object on the last tile of the window can still be drawn partly
// past the edge once its offset is applied.
bool GamePlayMinimapRenderer::inWindow(const MapObject &object) const {
    return object.tileX() >= worldTileX_ && object.tileX() < worldTileX_ + mmapWidth_ &&
           object.tileY() >= worldTileY_ && object.tileY() < worldTileY_ + mmapHeight_;
}

// Layers are drawn in order, each over the last: texture, cross-hair, peds, weapons, vehicles, air
// strikes, signal. The extra tile in each direction and the negative sub-tile shift fill the
// partly visible edge tiles while the window scrolls.
void GamePlayMinimapRenderer::render(const CXPalette &palette) {
    cx_eng::System *system = minimapSystem();
    if (system == nullptr) {
        return;
    }
    system->setViewport(screenPos_.x, screenPos_.y, kMiniMapSizePx, kMiniMapSizePx);
    const int u = unitsPerPixel();
    if (minimapTexture_ != nullptr) {
        minimapTexture_->renderStretch(Point2D{worldTileX_, worldTileY_},
                                       Point2D{-offX_ / u, -offY_ / u}, mmapWidth_ + 1,
                                       mmapHeight_ + 1, pixpertile_);
    }
    // The cross-hair uses the cross_ stored on the previous frame, because drawPedestrians updates
    // it only after these lines are drawn.
    system->drawHLine(Point2D{0, cross_.y}, kMiniMapSizePx, palette[0]);
    system->drawVLine(Point2D{cross_.x, 0}, kMiniMapSizePx, palette[0]);
    // The texture and cross-hair need no mission, but every mark reads the mission's lists.
    if (mission_ != nullptr) {
        drawPedestrians(palette);
        drawWeapons(palette);
        drawVehicles(palette);
        drawAirStrikes(palette);
    }
    if (signalKind_ != kSignalNone) {
        drawSignalCircle(mapToScreenPosition(signalPoint_), palette);
    }
    system->resetViewport();
}

// Takes column 8·sprite and row 8·pedBlink_ from the sheet, then shifts by 3 so the 7×7 sprite is
// centred on the point. Unlike drawPixel, this does no clipping of its own.
void GamePlayMinimapRenderer::drawPedCircle(const Point2D &point, int sprite) {
    if (sprite < 0 || sprite > 3 || circleTexture_ == nullptr) {
        return;
    }
    circleTexture_->render(Point2D{8 * sprite, 8 * pedBlink_}, Point2D{point.x - 3, point.y - 3},
                           kCircleSpriteSize, kCircleSpriteSize);
}

void GamePlayMinimapRenderer::drawPixel(const Point2D &point, CXColor colour) {
    if (!inDrawArea(point)) {
        return;
    }
    if (cx_eng::System *system = minimapSystem()) {
        system->drawPoint(point, colour);
    }
}

// Dead peds and peds inside a vehicle are skipped; a vehicle with our agents gets our circle from
// drawVehicles. A ped with a persuader takes our mark whatever its type. cross_ moves only for the
// followed ped when it is one of our agents inside the window.
void GamePlayMinimapRenderer::drawPedestrians(const CXPalette &palette) {
    cx_eng::System *system = minimapSystem();
    for (PedInstance *ped : mission_->peds()) {
        if (ped == nullptr || !ped->isAlive() || ped->inVehicle() != nullptr || !inWindow(*ped)) {
            continue;
        }
        const Point2D p = mapToScreenPosition(ped->position());
        if (ped->persuader() != nullptr) {
            drawPedCircle(p, kSpriteOurs);
            continue;
        }
        switch (ped->type()) {
        case PedInstance::kPedTypeAgent:
            if (ped->isOurAgent() != 0) {
                drawPedCircle(p, kSpriteOurs);
                if (ped == followed_) {
                    cross_ = p;
                }
            } else {
                drawPedCircle(p, kSpriteEnemyAgent);
            }
            break;
        case PedInstance::kPedTypePolice:
            drawPedCircle(p, kSpritePolice);
            break;
        case PedInstance::kPedTypeGuard:
            drawPedCircle(p, kSpriteGuard);
            break;
        case PedInstance::kPedTypeCivilian:
        case PedInstance::kPedTypeCriminal:
            // Civilians and criminals have no sprite, only a 2×2 dot that shows in blink phase 1.
            if (pedBlink_ == 1 && system != nullptr) {
                system->drawFillRect(p, 2, 2, palette[12]);
            }
            break;
        default:
            break;
        }
    }
}

void GamePlayMinimapRenderer::drawWeapons(const CXPalette &palette) {
    cx_eng::System *system = minimapSystem();
    // Every ground weapon blinks together: while weaponBlink_ is 0, none is drawn.
    if (weaponBlink_ == 0 || system == nullptr) {
        return;
    }
    for (cx_knl::WeaponInstance *weapon : mission_->weaponsOnGround()) {
        if (weapon != nullptr && weapon->isOnMap() && inWindow(*weapon)) {
            system->drawFillRect(mapToScreenPosition(weapon->position()), 2, 2, palette[4]);
        }
    }
}

void GamePlayMinimapRenderer::drawVehicles(const CXPalette &palette) {
    cx_eng::System *system = minimapSystem();
    // A 2-pixel square at 4 pixels a tile and a 4-pixel square at 8 both cover half a tile.
    const int side = zoom_ == ZOOM_X4 ? 2 : 4;
    for (cx_knl::Vehicle *vehicle : mission_->vehicles()) {
        if (vehicle == nullptr || !inWindow(*vehicle)) {
            continue;
        }
        const Point2D p = mapToScreenPosition(vehicle->position());
        if (vehicle->containsOurAgents()) {
            drawPedCircle(p, kSpriteOurs);
        } else if (system != nullptr) {
            system->drawFillRect(p, side, side, palette[12]);
        }
    }
}

void GamePlayMinimapRenderer::drawClippedLine(Point2D from, Point2D to, CXColor colour) {
    // Clipping happens per pixel in drawPixel, so a line that crosses the edge keeps its visible
    // part.
    forEachLineStep(from, to, [&](Point2D p) { drawPixel(p, colour); });
    drawPixel(to, colour);
}

void GamePlayMinimapRenderer::drawAirStrikes(const CXPalette &palette) {
    // The origin is in world units (256 per tile) so it can be subtracted from plane positions. At
    // 8 pixels a tile, a plane 1024 units right of it gives d = 8192 and p.x = 32.
    const int originX = worldTileX_ * 256 + offX_;
    const int originY = worldTileY_ * 256 + offY_;
    for (const auto &shot : mission_->projectileShots()) {
        if (shot == nullptr || !shot->isAirStrike() || shot->isLifeOver()) {
            continue;
        }
        // The isAirStrike check above is what allows this downcast.
        const auto &strike = static_cast<const cx_knl::AirStrikeShot &>(*shot);
        const double a = strike.dirX();
        const double b = strike.dirY();
        auto corner = [](double x, double y, Point2D plane) {
            return Point2D{plane.x + static_cast<int>(std::lround(x)),
                           plane.y + static_cast<int>(std::lround(y))};
        };
        for (const cx_knl::WorldPoint &plane : strike.getPlanePositions()) {
            const int d = (plane.x - originX) * pixpertile_;
            const int e = (plane.y - originY) * pixpertile_;
            if (d < kPlaneMin || d > kPlaneMax || e < kPlaneMin || e > kPlaneMax) {
                continue;
            }
            const Point2D p{d / 256, e / 256};
            // An arrow outline turned to the strike direction (a, b). The nose is 4 ahead, the
            // wing tips are 3 back and 3.5 out on either side along the perpendicular (b, -a), and
            // the tail notch is 1.5 back. Sizes scale with the direction vector's length.
            const Point2D nose = corner(4 * a, 4 * b, p);
            const Point2D wing1 = corner(-3 * a + 3.5 * b, -3 * b - 3.5 * a, p);
            const Point2D wing2 = corner(-3 * a - 3.5 * b, 3.5 * a - 3 * b, p);
            const Point2D tail = corner(-1.5 * a, -1.5 * b, p);
            drawClippedLine(nose, wing1, palette[12]);
            drawClippedLine(nose, wing2, palette[12]);
            drawClippedLine(wing1, tail, palette[12]);
            drawClippedLine(wing2, tail, palette[12]);
        }
    }
}

// Midpoint circle. After the four axis points, one octant is stepped while x < y and mirrored
// eight ways, with decision tracking whether the midpoint lies outside. For r = 3 it starts at d =
// -2, draws (1,3) with d = 1, then (2,2), and stops. drawPixel clips every point.
void GamePlayMinimapRenderer::drawSignalCircle(const Point2D &centre, const CXPalette &palette) {
    const int r = signalRadius_;
    if (r == 0) {
        return;
    }
    const CXColor colour = palette[signalColour_];
    drawPixel(Point2D{centre.x, centre.y + r}, colour);
    drawPixel(Point2D{centre.x, centre.y - r}, colour);
    drawPixel(Point2D{centre.x + r, centre.y}, colour);
    drawPixel(Point2D{centre.x - r, centre.y}, colour);
    int x = 0;
    int y = r;
    int decision = 1 - r;
    while (x < y) {
        if (decision < 0) {
            decision += 2 * x + 3;
        } else {
            decision += 2 * (x - y) + 5;
            --y;
        }
        ++x;
        drawPixel(Point2D{centre.x + x, centre.y + y}, colour);
        drawPixel(Point2D{centre.x - x, centre.y + y}, colour);
        drawPixel(Point2D{centre.x + x, centre.y - y}, colour);
        drawPixel(Point2D{centre.x - x, centre.y - y}, colour);
        drawPixel(Point2D{centre.x + y, centre.y + x}, colour);
        drawPixel(Point2D{centre.x - y, centre.y + x}, colour);
        drawPixel(Point2D{centre.x + y, centre.y - x}, colour);
        drawPixel(Point2D{centre.x - y, centre.y - x}, colour);
    }
}

// kSignalNone stops both updateSignal and drawSignalCircle; the other fields are reset so the next
// signal starts from zero.
void GamePlayMinimapRenderer::clearSignalState() {
    signalRadius_ = 0;
    ringDistance_ = 0.0f;
    expanding_ = 0;
    reached_ = 0;
    pingTimer_ = 0.0f;
    signalColour_ = kSignalColour;
    signalPoint_ = TilePoint{};
    signalKind_ = kSignalNone;
}

void GamePlayMinimapRenderer::handleClearSignal() {
    clearSignalState();
}

cx_knl::MiniMap *GamePlayMinimapRenderer::liveMiniMap() const {
    // Between two missions the last one may be gone while we still name it.
    const auto *missions = cx_knl::MissionManager::singletonIfAny();
    // With no MissionManager, the minimap of mission_ is returned whenever mission_ is set.
    if (mission_ == nullptr || (missions != nullptr && missions->mission() != mission_)) {
        return nullptr;
    }
    return mission_->miniMap();
}

// Both end events drop the target, but only while this mission is still current, and then stop the
// signal.
void GamePlayMinimapRenderer::onObjectiveEndedEvent(cx_knl::ObjectiveEndedEvent *) {
    if (cx_knl::MiniMap *minimap = liveMiniMap()) {
        minimap->clearTarget();
    }
    clearSignalState();
}

void GamePlayMinimapRenderer::onMissionEndedEvent(cx_knl::MissionEndedEvent *) {
    if (cx_knl::MiniMap *minimap = liveMiniMap()) {
        minimap->clearTarget();
    }
    clearSignalState();
}

// Clearing first means a new target replaces any earlier signal, and a null event or target leaves
// no signal at all. The ring then expands from distance 0.
void GamePlayMinimapRenderer::onTargetObjectiveStartedEvent(
    cx_knl::TargetObjectiveStartedEvent *event) {
    clearSignalState();
    if (event == nullptr || event->target == nullptr) {
        return;
    }
    if (cx_knl::MiniMap *minimap = liveMiniMap()) {
        minimap->setTarget(event->target);
    }
    signalPoint_ = event->target->position();
    signalKind_ = kSignalTarget;
    expanding_ = 1;
}

void GamePlayMinimapRenderer::onEvacuateObjectiveStartedEvent(
    cx_knl::EvacuateObjectiveStartedEvent *event) {
    // A null event leaves any earlier signal in place.
    if (event == nullptr) {
        return;
    }
    const cx_knl::WorldPoint &w = event->point;
    signalColour_ = kSignalColour;
    // Horizontal tiles are 256 units and vertical levels 128, with the remainders kept as offsets:
    // x = 1300 gives tile 5 offset 20.
    signalPoint_ = TilePoint(w.x / 256, w.y / 256, w.z / 128, w.x % 256, w.y % 256, w.z % 128);
    signalKind_ = kSignalEvacuation;
    ringDistance_ = 0.0f;
    signalRadius_ = 0;
    expanding_ = 1;
    reached_ = 0;
    // If the point already sits well inside the window, the steady circle shows at once; otherwise
    // the ring starts on the next tick. The minimap's target is left as it was.
    applySteadyEvacuationCircle();
}
