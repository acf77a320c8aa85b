/*
 * Draws a mission's isometric map each frame and turns mouse positions and scroll requests back
 * into map terms. render files the objects near the view into per-cell draw lists, keyed by packed
 * tile coordinates, then walks the cells from back to front. Each visited cell draws its wall
 * statics, its objects and the tile of the level above, and every list record goes back to a pool
 * by the end of the frame. Away from zoom 1 the frame is drawn into an off-screen texture sized by
 * metricsForZoom and stretched onto the view to the right of the gameplay panel. init sets the
 * mission, map and selection that every other method reads, and methods return early while the map
 * is null.
 */
#include "game/map_renderer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "engine/system.h"
#include "engine/tile_manager.h"
#include "game/squad_selection.h"
#include "kernel/missions/mission.h"
#include "kernel/peds/ped_instance.h"
#include "kernel/world/map.h"
#include "kernel/world/map_object.h"
#include "kernel/world/sfx_object.h"
#include "kernel/world/static.h"
#include "kernel/world/vehicle.h"
#include "kernel/world/weapon_instance.h"

namespace {

// Adding the bias maps -2^20 to 2^20-1 onto 0 to 2^21-1, so negative cells get keys too. For
// example, x = -1 becomes 1048575.
constexpr int64_t kKeyBias = int64_t{1} << 20;
// x and y take 21 bits each and z takes the remaining 22. Values outside the biased range are cut
// by the mask and can share a key with another cell.
constexpr uint64_t kKeyMaskXY = (uint64_t{1} << 21) - 1;
constexpr uint64_t kKeyMaskZ = (uint64_t{1} << 22) - 1;

// A zoom change smaller than this does not move the view to keep its centre.
constexpr double kZoomChangeTolerance = 0.001;
// Within this distance of zoom 1 the frame is drawn straight to the screen, without the zoom
// texture.
constexpr double kDirectPathTolerance = 0.01;
constexpr cx_eng::CXColor kPathColour{227, 219, 40, 255};

// Statics drawn on walls go to lists of their own.
bool isWallStatic(const cx_knl::MapObject *object) {
    if (object->nature() != cx_knl::MapObject::kNatureStatic) {
        return false;
    }
    // The cast holds because the nature was checked just above.
    switch (static_cast<const cx_knl::Static *>(object)->staticType()) {
    case cx_knl::Static::kStaticTypeAnimated:
    case cx_knl::Static::kStaticTypeDoor:
    case cx_knl::Static::kStaticTypeLargeDoor:
    case cx_knl::Static::kStaticTypeWindow:
    case cx_knl::Static::kStaticTypeAnimWindow:
    case cx_knl::Static::kStaticTypeNeonSign:
        return true;
    default:
        return false;
    }
}

bool isTrainCar(const cx_knl::MapObject *object) {
    return object->nature() == cx_knl::MapObject::kNatureVehicle &&
           cx_knl::Vehicle::isTrainType(static_cast<const cx_knl::Vehicle *>(object)->getType());
}

// Markers fall in the sfx type range from selection to agent marker 4. They are kept out of the
// cell lists and drawn by drawAgentMarkersOverlay after the map, so they stay on top.
bool isMarkerEffect(const cx_knl::SFXObject &effect) {
    return effect.sfxType() >= cx_knl::SFXObject::kSfxTypeSelection &&
           effect.sfxType() <= cx_knl::SFXObject::kSfxTypeAgentMarker4;
}

// Weapons on the ground and the dead lie under everything else.
bool liesOnGround(const cx_knl::MapObject *object) {
    // A weapon counts as lying on the ground whatever its state; a ped counts only once its health
    // is zero or less.
    if (object->nature() == cx_knl::MapObject::kNatureWeapon) {
        return true;
    }
    return object->nature() == cx_knl::MapObject::kNaturePed &&
           static_cast<const cx_knl::ShootableMapObject *>(object)->health() <= 0;
}

// This can be null when no System exists, so every caller checks the result.
cx_eng::System *rendererSystem() {
    return cx_eng::System::singletonIfAny();
}

} // namespace

// Width and height scale with the zoom, while the margins never drop below 256 and 384. At zoom
// 0.5 the margins stay 256 and 384; at zoom 2 they become 512 and 768.
MapRenderer::ViewMetrics MapRenderer::metricsForZoom(double zoom) {
    return {static_cast<int>(zoom * kViewWidth), static_cast<int>(zoom * kViewHeight),
            std::max(static_cast<int>(zoom * 256), 256),
            std::max(static_cast<int>(zoom * 384), 384)};
}

MapRenderer::MapRenderer() = default;

MapRenderer::~MapRenderer() {
    // The texture is freed before any list record still filed goes back to the pool.
    zoomTexture_.reset();
    freeUnreleasedResources();
}

int MapRenderer::sceneLevels() const {
    // 0 when there is no map. Scroll positions are computed with this level as the tile's z.
    return map_ != nullptr ? map_->maxZ() + 1 : 0;
}

void MapRenderer::init(cx_knl::Mission *mission, SquadSelection *selection) {
    mission_ = mission;
    map_ = mission != nullptr ? mission->getMap() : nullptr;
    selection_ = selection;
    // Recording the current zoom stops the first render from treating it as a zoom change and
    // moving the view.
    lastZoom_ = cx_eng::g_mapZoom;
    // The view opens on the selection's leader, or failing that on the lowest scroll tile. With
    // neither a leader nor a map, the scroll stays as it was.
    cx_knl::PedInstance *leader = selection != nullptr ? selection->leader() : nullptr;
    if (leader != nullptr) {
        centerMapOnPed(leader);
    } else if (map_ != nullptr) {
        const cx_eng::Point2D lowest = map_->getEffectiveMinScrollTile(-1.0);
        centerMapOnTile(cx_knl::TilePoint(lowest.x, lowest.y, 0));
    }
}

void MapRenderer::scrollLimits(cx_eng::Point2D &lowest, cx_eng::Point2D &highest) const {
    lowest = map_->getEffectiveMinScrollTile(-1.0);
    highest = map_->getEffectiveMaxScrollTile(-1.0);
    // The limits are for the view's corner. On a map smaller than they allow
    // for, the corner could reach the far edges and the view show nothing of
    // the map: draw the highest corner in so that the view's centre, at most
    // this many tiles from the corner, stays on the map.
    const ViewMetrics view = metricsForZoom(cx_eng::g_mapZoom);
    const int halfWidth = view.width / 2;
    const int halfHeight = view.height / 2;
    // Adding 255 rounds up. For a 512 by 384 view: halfWidth 256 and halfHeight 192 give (1024 +
    // 1536 + 255) / 256 = 10 tiles across and (1536 - 1024 + 255) / 256 = 2 tiles down.
    const int toCentreX = (4 * halfWidth + 8 * halfHeight + 255) / 256;
    // A wide, short view can make the numerator negative; the max keeps the distance at zero or
    // more.
    const int toCentreY = std::max(0, (8 * halfHeight - 4 * halfWidth + 255) / 256);
    // Keeping highest at or above lowest matters because std::clamp in snapScroll requires lo <=
    // hi.
    highest.x = std::max(lowest.x, std::min(highest.x, map_->maxX() - 1 - toCentreX));
    highest.y = std::max(lowest.y, std::min(highest.y, map_->maxY() - 1 - toCentreY));
}

// The result always lies on a tile's screen point. The corner is clamped to non-negative pixels,
// turned into a tile, clamped to the scroll limits and turned back into pixels.
cx_eng::Point2D MapRenderer::snapScroll(cx_eng::Point2D corner) const {
    corner.x = std::max(corner.x, 0);
    corner.y = std::max(corner.y, 0);
    cx_knl::TilePoint tile = map_->screenToTilePoint(corner.x, corner.y);
    cx_eng::Point2D lowest;
    cx_eng::Point2D highest;
    scrollLimits(lowest, highest);
    tile.tx = std::clamp(tile.tx, lowest.x, highest.x);
    tile.ty = std::clamp(tile.ty, lowest.y, highest.y);
    cx_eng::Point2D snapped;
    map_->tileToScreenPoint(cx_knl::TilePoint(tile.tx, tile.ty, sceneLevels()), &snapped);
    return snapped;
}

void MapRenderer::centerMapOnPed(cx_knl::PedInstance *ped) {
    if (ped == nullptr || map_ == nullptr) {
        return;
    }
    // The view's corner is put half a view up and left of the ped's tile, so the tile lands at the
    // centre before snapping. The mission's viewport is only updated by the next render here,
    // unlike centerMapOnTile.
    const ViewMetrics view = metricsForZoom(cx_eng::g_mapZoom);
    cx_eng::Point2D p;
    map_->tileToScreenPoint(cx_knl::TilePoint(ped->tileX(), ped->tileY(), sceneLevels()), &p);
    scroll_ = snapScroll({p.x - view.width / 2, p.y - view.height / 2});
}

void MapRenderer::centerMapOnTile(const cx_knl::TilePoint &tile) {
    if (map_ == nullptr) {
        return;
    }
    const ViewMetrics view = metricsForZoom(cx_eng::g_mapZoom);
    cx_eng::Point2D p;
    map_->tileToScreenPoint(cx_knl::TilePoint(tile.tx, tile.ty, sceneLevels()), &p);
    scroll_ = snapScroll({p.x - view.width / 2, p.y - view.height / 2});
    if (mission_ != nullptr) {
        // The viewport is set at once, so the mission sees the new view before the next frame.
        mission_->setViewport(scroll_, view.width, view.height, view.marginX, view.marginY);
    }
}

// Keys

uint64_t MapRenderer::tileHashKey(int x, int y, int z) {
    const auto field = [](int v, uint64_t mask) {
        return static_cast<uint64_t>(static_cast<int64_t>(v) + kKeyBias) & mask;
    };
    // Example: cell (0, 0, 0) gives 2^20 in each field, so the key is 2^20 | 2^41 | 2^62.
    return field(x, kKeyMaskXY) | field(y, kKeyMaskXY) << 21 | field(z, kKeyMaskZ) << 42;
}

uint64_t MapRenderer::tileHashKey(const cx_knl::MapObject *object) {
    return tileHashKey(object->tileX(), object->tileY(), object->tileZ());
}

uint64_t MapRenderer::drawListKey(const cx_knl::MapObject *object) {
    // Every object except a train car is filed under its own cell.
    if (!isTrainCar(object)) {
        return tileHashKey(object);
    }
    // Division truncating toward zero, as for every other tile position.
    const int x = (object->tileX() * 256 + object->offX() + 128) / 256;
    const int y = (object->tileY() * 256 + object->offY() + 128) / 256;
    // A car is filed under the cell nearest its offset position, one level up. For example, tileX
    // 5 with offX 200 gives (1280 + 200 + 128) / 256 = 6. drawList moves the anchor back to the
    // car's own cell.
    return tileHashKey(x, y, object->tileZ() + 1);
}

// Depth order

bool MapRenderer::shouldDrawBefore(const cx_knl::MapObject *a, const cx_knl::MapObject *b) {
    // The rules are tried in order: vehicles go after anything lying on the ground, weapons go
    // before everything else, and after that comes isometric depth. Example: tile (2, 3) with
    // offsets (10, 20) has depth 10 + 1280 + 20 = 1310.
    const bool aVehicle = a->nature() == cx_knl::MapObject::kNatureVehicle;
    const bool bVehicle = b->nature() == cx_knl::MapObject::kNatureVehicle;
    if (aVehicle && liesOnGround(b)) {
        return false;
    }
    if (liesOnGround(a) && bVehicle) {
        return true;
    }
    const bool aWeapon = a->nature() == cx_knl::MapObject::kNatureWeapon;
    const bool bWeapon = b->nature() == cx_knl::MapObject::kNatureWeapon;
    if (aWeapon != bWeapon) {
        return aWeapon;
    }
    const int depthA = a->offX() + (a->tileX() + a->tileY()) * 256 + a->offY();
    const int depthB = b->offX() + (b->tileX() + b->tileY()) * 256 + b->offY();
    if (depthA != depthB) {
        return depthA < depthB;
    }
    // On equal depth, the object farther left along x goes first.
    return a->tileX() * 256 + a->offX() < b->tileX() * 256 + b->offX();
}

// Lists

bool MapRenderer::isObjectInsideDrawingArea(const cx_knl::MapObject *object,
                                            const cx_eng::Point2D &scroll) const {
    // The bounds are inclusive, and the margins stretch the view on each side so that objects near
    // an edge are still drawn.
    if (object == nullptr || map_ == nullptr) {
        return false;
    }
    const ViewMetrics view = metricsForZoom(cx_eng::g_mapZoom);
    cx_eng::Point2D p;
    map_->tileToScreenPoint(object->position(), &p);
    return scroll.x - view.marginX <= p.x && p.x <= scroll.x + view.marginX + view.width &&
           scroll.y - view.marginY <= p.y && p.y <= scroll.y + view.marginY + view.height;
}

void MapRenderer::listObjectsToDraw(const cx_eng::Point2D &scroll) {
    if (mission_ == nullptr || map_ == nullptr) {
        return;
    }
    // Peds, ground weapons and effects must also be on the map. Vehicles and statics are taken on
    // position alone.
    const auto take = [&](cx_knl::MapObject *object, bool needsVisible) {
        if (object != nullptr && (!needsVisible || object->isOnMap()) &&
            isObjectInsideDrawingArea(object, scroll)) {
            addObjectToDraw(object);
        }
    };
    for (cx_knl::PedInstance *ped : mission_->peds()) {
        take(ped, true);
    }
    for (cx_knl::Vehicle *vehicle : mission_->vehicles()) {
        take(vehicle, false);
    }
    for (cx_knl::WeaponInstance *item : mission_->weaponsOnGround()) {
        take(item, true);
    }
    for (const auto &object : mission_->statics()) {
        take(object.get(), false);
    }
    for (const auto &effect : mission_->sfxObjects()) {
        // Markers are left out here because drawAgentMarkersOverlay draws them.
        if (effect && !isMarkerEffect(*effect)) {
            take(effect.get(), true);
        }
    }
}

void MapRenderer::addObjectToDraw(cx_knl::MapObject *object) {
    if (object == nullptr) {
        return;
    }
    // Clearing pooled marks the record as in use, so that release gives it back exactly once.
    ObjectToDraw *record = pool_.take();
    record->object = object;
    record->next = nullptr;
    record->pooled = 0;
    // Wall statics go in their own lists so that drawWallStaticsForTile can draw them before the
    // cell's objects.
    DrawLists &lists = isWallStatic(object) ? wallLists_ : objectLists_;
    // The first object filed under a key becomes the head of that cell's list.
    auto [it, inserted] = lists.try_emplace(drawListKey(object), record);
    if (inserted) {
        return;
    }
    // Before the first element the new object goes in front of; equal
    // elements keep their arrival order.
    ObjectToDraw **link = &it->second;
    while (*link != nullptr) {
        const cx_knl::MapObject *other = (*link)->object;
        if (other != nullptr && shouldDrawBefore(object, other)) {
            break;
        }
        link = &(*link)->next;
    }
    // The record is linked in front of the element found, or at the tail when none should come
    // after it.
    record->next = *link;
    *link = record;
}

void MapRenderer::release(ObjectToDraw *record) {
    // A record already back in the pool is skipped, so releasing it twice does not put it in the
    // pool twice.
    if (record->pooled != 0) {
        return;
    }
    record->handleRelease();
    record->pooled = 1;
    pool_.giveBack(record);
}

int MapRenderer::drawList(DrawLists &lists, uint64_t key, const cx_knl::TilePoint &tile,
                          const cx_eng::Point2D &anchor, bool correctAnchor) {
    auto it = lists.find(key);
    if (it == lists.end()) {
        return 0;
    }
    ObjectToDraw *record = it->second;
    // The list leaves the map before it is drawn, so a cell's list is drawn at most once per
    // frame. freeUnreleasedResources then only finds the lists that were never visited.
    lists.erase(it);
    int drawn = 0;
    while (record != nullptr) {
        ObjectToDraw *next = record->next;
        cx_knl::MapObject *object = record->object;
        if (object != nullptr) {
            cx_eng::Point2D at = anchor;
            if (correctAnchor) {
                // Train cars filed under another cell go back to their own.
                const int dx = object->tileX() - tile.tx;
                const int dy = object->tileY() - tile.ty;
                // One cell along x moves the anchor 32 pixels right and 16 down, and one along y
                // moves it 32 left and 16 down. A train car filed one level up gets (tile.tz -
                // tileZ) * 16 = +16, which sets it back down a level.
                at.x += (dx - dy) * 32;
                at.y += (dx + dy) * 16;
                at.y += (tile.tz - object->tileZ()) * 16;
            }
            object->draw(at);
            ++drawn;
        }
        // The record is released whether or not its object was drawn.
        release(record);
        record = next;
    }
    return drawn;
}

int MapRenderer::drawWallStaticsOnTile(const cx_knl::TilePoint &tile,
                                       const cx_eng::Point2D &anchor) {
    return drawList(wallLists_, tileHashKey(tile.tx, tile.ty, tile.tz), tile, anchor, false);
}

int MapRenderer::drawWallStaticsForTile(const cx_knl::TilePoint &tile,
                                        const cx_eng::Point2D &anchor) {
    int drawn = drawWallStaticsOnTile(tile, anchor);
    // Walls of the levels above are only brought forward when this cell has objects for them to
    // hide.
    if (!objectLists_.contains(tileHashKey(tile.tx, tile.ty, tile.tz))) {
        return drawn;
    }
    // Walls of the three levels above go before the objects they hide.
    for (int up = 1; up <= 3; ++up) {
        cx_knl::TilePoint above = tile;
        above.tz += up;
        // Each level up raises the anchor by 16 pixels.
        drawn += drawWallStaticsOnTile(above, {anchor.x, anchor.y - 16 * up});
    }
    return drawn;
}

int MapRenderer::drawObjectsOnTile(const cx_knl::TilePoint &tile, const cx_eng::Point2D &anchor) {
    return drawList(objectLists_, tileHashKey(tile.tx, tile.ty, tile.tz), tile, anchor, true);
}

void MapRenderer::freeUnreleasedResources() {
    // This releases every record of the cells the walk did not reach, then empties both maps so
    // the next frame starts with no lists.
    for (DrawLists *lists : {&objectLists_, &wallLists_}) {
        for (auto &[key, head] : *lists) {
            ObjectToDraw *record = head;
            while (record != nullptr) {
                ObjectToDraw *next = record->next;
                release(record);
                record = next;
            }
        }
        lists->clear();
    }
}

// This counts the records still filed across both kinds of list; after a render it is zero.
size_t MapRenderer::listedCount() const {
    size_t count = 0;
    for (const DrawLists *lists : {&objectLists_, &wallLists_}) {
        for (const auto &[key, head] : *lists) {
            for (const ObjectToDraw *record = head; record != nullptr; record = record->next) {
                ++count;
            }
        }
    }
    return count;
}

// The frame

MapRenderer::WalkBounds MapRenderer::walkBounds(bool zoomed, const cx_eng::Point2D &scroll) const {
    // The walk starts from the tile under the scroll corner. Its reach grows with maxZ, because
    // higher levels shift cells up the screen.
    const cx_knl::TilePoint corner = map_->screenToTilePoint(scroll.x, scroll.y);
    const int tx0 = corner.tx;
    const int ty0 = corner.ty;
    const int maxZ = map_->maxZ();
    if (!zoomed) {
        return {tx0, std::max(ty0 - 8, 0), ty0 + 2 * maxZ + 39, ty0 - 10, 3 * maxZ + ty0 + 39};
    }
    const ViewMetrics view = metricsForZoom(cx_eng::g_mapZoom);
    // When zoomed, the walk is widened on every side by at least 32 cells, more at larger zooms,
    // and by the view's size in cells.
    const int g = std::max(static_cast<int>(cx_eng::g_mapZoom * 32), 32);
    const int across = (view.width + 2 * view.marginX) / 32;
    const int down = (view.height + 2 * view.marginX) / 16;
    return {tx0 - g - 10, std::max(ty0 - g - 10, 0), ty0 + across + down + 4 * maxZ + g + 10,
            ty0 - g - 12, ty0 + 5 * maxZ + g + across + down + 10};
}

template <typename Visit>
void MapRenderer::walkCells(const WalkBounds &bounds, int maxX, int maxY, int maxZ,
                            Visit visit) const {
    // Cells are visited plane by plane from the back. Within a plane they go from the top level
    // down to -1; level -1 exists only so that drawCell draws the level-0 tiles.
    for (int v = 0; v <= bounds.lastPlane; ++v) {
        for (int z = maxZ; z >= -1; --z) {
            // Each level shifts the diagonal by one, so a higher level is read from an earlier
            // row.
            const int j = v + bounds.rowStart - z;
            if (j < bounds.yLow || j >= bounds.yHigh) {
                continue;
            }
            // Each diagonal runs with x rising and y falling, and stops on leaving the map's x
            // range or the bounds' lower y.
            for (int x = bounds.firstColumn, y = j; y >= bounds.yLow && x < maxX; ++x, --y) {
                if (x >= 0 && y < maxY) {
                    visit(x, y, z);
                }
            }
        }
    }
}

void MapRenderer::forEachCellInWalk(bool zoomed, const cx_eng::Point2D &scroll,
                                    const std::function<void(int, int, int)> &visit) const {
    if (map_ == nullptr) {
        return;
    }
    walkCells(walkBounds(zoomed, scroll), map_->maxX(), map_->maxY(), map_->maxZ(), visit);
}

void MapRenderer::drawCell(const ViewMetrics *zoomView, const cx_eng::Point2D &scroll, int x, int y,
                           int z) {
    const int maxX = map_->maxX();
    const int maxZ = map_->maxZ();
    // These are the cell's pixels in map space. Example: x 3, y 1, maxX 10 gives sx = 12 * 32 =
    // 384; with maxZ 4 and z 0, sy = (3 + 1 + 4) * 16 = 128.
    const int sx = (x - y + maxX) * 32;
    const int sy = (x + y + maxZ - z) * 16;
    // Drawn unzoomed, the map sits right of the panel on the screen; in the zoom texture it starts
    // at 0.
    int left = kGameplayPanelWidth;
    if (zoomView != nullptr) {
        const ViewMetrics &view = *zoomView;
        if (sx < scroll.x - view.marginX || sx >= scroll.x + view.marginX + view.width ||
            sy < scroll.y - view.marginX || sy >= scroll.y + view.marginX + view.height) {
            return;
        }
        left = 0;
    } else if (sx < scroll.x - 128 || sx + 128 >= scroll.x + 639 || sy < scroll.y - 96 ||
               sy + 96 >= scroll.y + 528) {
        return;
    }
    if (z >= 0) {
        const cx_eng::Point2D anchor{sx + 32 - scroll.x + left,
                                     (x + y + maxZ - z + 2) * 16 - scroll.y};
        const cx_knl::TilePoint tile(x, y, z, 128, 128, 0);
        // Walls go before the objects of the same cell, and both go before the tile of the level
        // above.
        drawWallStaticsForTile(tile, anchor);
        drawObjectsOnTile(tile, anchor);
    }
    // The tile of level z + 1 is drawn after level z's objects, so it can cover them.
    if (z + 1 < maxZ && sx > scroll.x - 64 && sy > scroll.y - 48) {
        const cx_eng::Tile *tile = map_->getTileAt(x, y, z + 1);
        if (tile != nullptr && tile->drawn() && map_->tileManager() != nullptr) {
            map_->tileManager()->drawTile(tile, sx - scroll.x + left, sy - scroll.y);
        }
    }
}

bool MapRenderer::prepareZoomTexture(const ViewMetrics &view) {
    cx_eng::System *system = rendererSystem();
    bool ready = system != nullptr;
    if (ready &&
        (!zoomTexture_ || zoomTextureWidth_ != view.width || zoomTextureHeight_ != view.height)) {
        zoomTexture_.reset();
        zoomTextureWidth_ = 0;
        zoomTextureHeight_ = 0;
        std::unique_ptr<cx_eng::CXTexture> texture = system->createTexture();
        ready = texture != nullptr && texture->createRenderTargetTexture(view.width, view.height);
        if (ready) {
            zoomTexture_ = std::move(texture);
            zoomTextureWidth_ = view.width;
            zoomTextureHeight_ = view.height;
        }
    }
    ready = ready && zoomTexture_->setAsRenderTarget();
    if (!ready) {
        // Once, not every frame, while it keeps failing.
        if (!zoomFailureLogged_) {
            Log::error(Log::k_FLG_GFX, "MapRenderer", "render",
                       fmt::format("Could not prepare the {} x {} zoom texture, drawing unzoomed",
                                   view.width, view.height));
            zoomFailureLogged_ = true;
        }
        // Returning false makes render draw this frame unzoomed.
        return false;
    }
    // The flag is cleared after a success, so a later run of failures is logged again.
    zoomFailureLogged_ = false;
    // Clearing the screen here clears the texture just made the render target.
    system->clearScreen();
    return true;
}

void MapRenderer::render() {
    const double zoom = cx_eng::g_mapZoom;
    // Example: with a view width of 500, going from zoom 1 to zoom 2 moves the corner by 250 -
    // 500, that is 250 pixels left.
    if (std::fabs(lastZoom_ - zoom) > kZoomChangeTolerance && lastZoom_ > 0 && map_ != nullptr) {
        // Keep the view's centre where it was.
        const cx_eng::Point2D keep{scroll_.x + static_cast<int>(lastZoom_ * kViewWidth) / 2 -
                                       static_cast<int>(zoom * kViewWidth) / 2,
                                   scroll_.y + static_cast<int>(lastZoom_ * kViewHeight) / 2 -
                                       static_cast<int>(zoom * kViewHeight) / 2};
        scroll_ = snapScroll(keep);
    }
    lastZoom_ = zoom;
    const ViewMetrics view = metricsForZoom(zoom);
    if (mission_ != nullptr) {
        // The mission gets the viewport every frame, including frames without a map.
        mission_->setViewport(scroll_, view.width, view.height, view.marginX, view.marginY);
    }
    lastFrameZoomed_ = false;
    if (map_ == nullptr) {
        return;
    }
    // The texture is only prepared when the zoom is far enough from 1.
    const bool zoomed = std::fabs(zoom - 1.0) > kDirectPathTolerance && prepareZoomTexture(view);
    lastFrameZoomed_ = zoomed;
    // The local copy pins the scroll used for this whole frame.
    const cx_eng::Point2D scroll = scroll_;
    listObjectsToDraw(scroll);
    walkCells(walkBounds(zoomed, scroll), map_->maxX(), map_->maxY(), map_->maxZ(),
              [&](int x, int y, int z) { drawCell(zoomed ? &view : nullptr, scroll, x, y, z); });
    // Records of cells the walk skipped, such as those culled in drawCell, are released here.
    freeUnreleasedResources();

    // Drawn unzoomed, the offset also takes in the panel so that paths and markers land right of
    // it.
    const int xOffset = zoomed ? scroll.x : scroll.x - kGameplayPanelWidth;
    cx_eng::System *system = rendererSystem();
    if (system != nullptr && selection_ != nullptr &&
        (system->getShowAgentPaths() || system->isKeyModStatePressed(cx_eng::KMD_LALT))) {
        for (cx_knl::PedInstance *agent : selection_->selectedAgents()) {
            agent->showPath(xOffset, scroll.y, kPathColour);
        }
    }
    drawAgentMarkersOverlay(xOffset);
    if (zoomed) {
        // Drawing goes back to the screen, and the zoomed frame is stretched over the view beside
        // the panel.
        system->resetRenderTarget();
        zoomTexture_->renderStretchedDest({kGameplayPanelWidth, 0}, kViewWidth, kViewHeight);
    }
}

// Markers are drawn after the map, with the same anchor formula as drawCell, so nothing covers
// them.
void MapRenderer::drawAgentMarkersOverlay(int xOffset) {
    if (mission_ == nullptr || map_ == nullptr) {
        return;
    }
    const int maxX = map_->maxX();
    const int maxZ = map_->maxZ();
    for (const auto &effect : mission_->sfxObjects()) {
        if (!effect || !effect->isOnMap() || !isMarkerEffect(*effect) ||
            !isObjectInsideDrawingArea(effect.get(), scroll_)) {
            continue;
        }
        const int x = effect->tileX();
        const int y = effect->tileY();
        const int z = effect->tileZ();
        effect->draw({(x - y + maxX) * 32 - xOffset + 32, (x + y + maxZ - z + 2) * 16 - scroll_.y});
    }
}

// Scrolling

void MapRenderer::scrollOnX(int dx) {
    // When the moved corner would leave the limits on one axis, the move is tried diagonally along
    // that map edge instead. y shifts by half of dx, which follows the 2:1 tile slope, and the
    // move is dropped unless the new corner's tile still fits.
    if (map_ == nullptr) {
        return;
    }
    cx_eng::Point2D lo;
    cx_eng::Point2D hi;
    scrollLimits(lo, hi);
    const int c = scroll_.x + dx;
    const cx_knl::TilePoint t = map_->screenToTilePoint(c, scroll_.y);
    // Example: dx 16 tries a y change of 8.
    const int h = dx / 2;
    const auto tryMove = [&](int x, int y, bool rightward) {
        const cx_knl::TilePoint u = map_->screenToTilePoint(x, y);
        const bool fits =
            rightward ? (u.ty >= lo.y && u.tx <= hi.x) : (u.tx >= lo.x && u.ty <= hi.y);
        if (fits) {
            scroll_ = {x, y};
        }
    };
    if (dx >= 1) {
        if (t.ty < lo.y) {
            tryMove(c, scroll_.y + h, true);
        } else if (t.tx > hi.x) {
            tryMove(c, scroll_.y - h, true);
        } else {
            scroll_.x = c;
        }
    } else {
        if (t.tx < lo.x) {
            tryMove(c, scroll_.y - h, false);
        } else if (t.ty > hi.y) {
            tryMove(c, scroll_.y + h, false);
        } else {
            scroll_.x = c;
        }
    }
}

void MapRenderer::scrollOnY(int dy) {
    // Like scrollOnX, a blocked move is redirected along the map edge and dropped if it still does
    // not fit.
    if (map_ == nullptr) {
        return;
    }
    cx_eng::Point2D lo;
    cx_eng::Point2D hi;
    scrollLimits(lo, hi);
    const int c = scroll_.y + dy;
    const cx_knl::TilePoint t = map_->screenToTilePoint(scroll_.x, c);
    // Steps of up to 8 pixels are kept whole and bigger ones are halved; the x shift is twice
    // that. Example: dy 20 gives s 10 and k 20.
    const int s = (dy >= -8 && dy <= 8) ? dy : dy / 2;
    const int k = 2 * std::abs(s);
    const auto tryMove = [&](int x, int y, bool downward) {
        const cx_knl::TilePoint u = map_->screenToTilePoint(x, y);
        const bool fits =
            downward ? (u.ty <= hi.y && u.tx <= hi.x) : (u.ty >= lo.y && u.tx >= lo.x);
        if (fits) {
            scroll_ = {x, y};
        }
    };
    if (dy >= 1) {
        if (t.tx > hi.x) {
            tryMove(scroll_.x - k, scroll_.y + s, true);
        } else if (t.ty > hi.y) {
            tryMove(scroll_.x + k, scroll_.y + s, true);
        } else {
            scroll_.y = c;
        }
    } else {
        if (t.tx < lo.x) {
            tryMove(scroll_.x + k, scroll_.y + s, false);
        } else if (t.ty < lo.y) {
            tryMove(scroll_.x - k, scroll_.y + s, false);
        } else {
            scroll_.y = c;
        }
    }
}

// Mouse

cx_knl::TilePoint MapRenderer::getTilePointFromMouse(const cx_eng::Point2D &mouse) const {
    // A default tile point is returned without a map.
    if (map_ == nullptr) {
        return {};
    }
    cx_eng::Point2D pixel = scroll_;
    // A mouse over the panel leaves the pixel at the scroll corner, so the corner's tile is
    // returned.
    if (mouse.x > kGameplayPanelWidth) {
        // Screen pixels are scaled by the zoom to get map pixels, matching the stretched texture.
        pixel.x += static_cast<int>(cx_eng::g_mapZoom * (mouse.x - kGameplayPanelWidth));
        pixel.y += static_cast<int>(cx_eng::g_mapZoom * mouse.y);
    }
    cx_knl::TilePoint tile = map_->screenToTilePoint(pixel.x, pixel.y);
    // The level is always reported as 0.
    tile.tz = 0;
    return tile;
}

bool MapRenderer::isMouseHovering(const cx_eng::Point2D &mouse, const cx_knl::MapObject &object,
                                  const cx_eng::Point2D &offset,
                                  const cx_eng::Point2D &size) const {
    // The mouse over the panel never hovers anything.
    if (mouse.x <= kGameplayPanelWidth || map_ == nullptr) {
        return false;
    }
    const int px =
        scroll_.x + static_cast<int>(cx_eng::g_mapZoom * (mouse.x - kGameplayPanelWidth));
    const int py = scroll_.y + static_cast<int>(cx_eng::g_mapZoom * mouse.y);
    cx_eng::Point2D p;
    map_->tileToScreenPoint(object.position(), &p);
    // The object's box starts offset pixels up and left of its screen point and spans size pixels.
    // The box is half-open, so its right and bottom edges are outside.
    return p.x - offset.x <= px && px < p.x - offset.x + size.x && p.y - offset.y <= py &&
           py < p.y - offset.y + size.y;
}
