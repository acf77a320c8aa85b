#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include <fmt/format.h>

#include "engine/cx_texture.h"
#include "engine/point2d.h"
#include "kernel/world/tile_point.h"
#include "utils/log.h"

namespace cx_knl {
class Map;
class MapObject;
class Mission;
class PedInstance;
} // namespace cx_knl

class SquadSelection;

// A record a Pool lends out and takes back.
class PoolableResource {
  public:
    virtual ~PoolableResource() = default;
    // Called when the record goes back to its pool.
    virtual void handleRelease() = 0;
};

// One map object filed in a tile's draw list.
class ObjectToDraw : public PoolableResource {
  public:
    void handleRelease() override {
        object = nullptr;
        next = nullptr;
    }

    uint8_t pooled = 1;
    cx_knl::MapObject *object = nullptr; // not owned
    ObjectToDraw *next = nullptr;        // not owned
};

// Lends records out so that a frame allocates nothing once the pool has grown
// to what it draws. The pool keeps every record it made; a record not given
// back by the time the pool goes is reported.
template <typename T> class Pool {
  public:
    explicit Pool(size_t initial = 10) {
        for (size_t i = 0; i < initial; ++i) {
            free_.push_back(create());
        }
    }
    ~Pool() {
        const size_t unfreed = all_.size() - free_.size();
        if (unfreed > 0) {
            Log::error(Log::k_FLG_MEM, "Pool", "~Pool",
                       fmt::format("There {} unfreed resource(s)", unfreed));
        }
    }
    Pool(const Pool &) = delete;
    Pool &operator=(const Pool &) = delete;

    T *take() {
        if (free_.empty()) {
            return create();
        }
        T *record = free_.back();
        free_.pop_back();
        return record;
    }
    void giveBack(T *record) { free_.push_back(record); }

    size_t created() const { return all_.size(); }
    size_t available() const { return free_.size(); }

  private:
    T *create() {
        all_.push_back(std::make_unique<T>());
        return all_.back().get();
    }

    std::vector<std::unique_ptr<T>> all_;
    std::vector<T *> free_;
};

// Draws the running mission's map into the gameplay screen's map view, right
// of the control panel: tiles level by level and the objects on them in
// isometric depth order, then the agent markers. It owns the view's scroll
// position and follows the map zoom through an off-screen texture.
class MapRenderer {
  public:
    static constexpr int kGameplayPanelWidth = 129;
    static constexpr int kViewWidth = 511;
    static constexpr int kViewHeight = 400;

    // The view's size and the margins around it in map pixels at a zoom.
    struct ViewMetrics {
        int width;
        int height;
        int marginX;
        int marginY;
    };
    static ViewMetrics metricsForZoom(double zoom);

    MapRenderer();
    ~MapRenderer();
    MapRenderer(const MapRenderer &) = delete;
    MapRenderer &operator=(const MapRenderer &) = delete;

    // Centres on the leader, or, with no alive squad member, on the
    // scroll minimum.
    void init(cx_knl::Mission *mission, SquadSelection *selection);
    void centerMapOnPed(cx_knl::PedInstance *ped);
    void centerMapOnTile(const cx_knl::TilePoint &tile);

    void render();

    void listObjectsToDraw(const cx_eng::Point2D &scroll);
    void addObjectToDraw(cx_knl::MapObject *object);
    int drawWallStaticsOnTile(const cx_knl::TilePoint &tile, const cx_eng::Point2D &anchor);
    int drawWallStaticsForTile(const cx_knl::TilePoint &tile, const cx_eng::Point2D &anchor);
    int drawObjectsOnTile(const cx_knl::TilePoint &tile, const cx_eng::Point2D &anchor);
    void freeUnreleasedResources();
    void drawAgentMarkersOverlay(int xOffset);

    void scrollOnX(int dx);
    void scrollOnY(int dy);
    cx_knl::TilePoint getTilePointFromMouse(const cx_eng::Point2D &mouse) const;
    bool isMouseHovering(const cx_eng::Point2D &mouse, const cx_knl::MapObject &object,
                         const cx_eng::Point2D &offset, const cx_eng::Point2D &size) const;
    bool isObjectInsideDrawingArea(const cx_knl::MapObject *object,
                                   const cx_eng::Point2D &scroll) const;
    static bool shouldDrawBefore(const cx_knl::MapObject *a, const cx_knl::MapObject *b);

    // The key of a tile's lists: 21 bits each for x and y and 22 for z, all
    // biased, so cells left of or above the map never meet a real cell.
    static uint64_t tileHashKey(int x, int y, int z);
    static uint64_t tileHashKey(const cx_knl::MapObject *object);
    // The key an object is filed under: its tile, except that a train car
    // goes to the tile nearest its centre, one level up.
    static uint64_t drawListKey(const cx_knl::MapObject *object);

    // The cells the frame's plane walk visits, in drawing order, before
    // culling: far planes first, each from the top level down.
    void forEachCellInWalk(bool zoomed, const cx_eng::Point2D &scroll,
                           const std::function<void(int x, int y, int z)> &visit) const;

    const cx_eng::Point2D &scrollPosition() const { return scroll_; }
    void setScrollPosition(const cx_eng::Point2D &scroll) { scroll_ = scroll; }
    const Pool<ObjectToDraw> &pool() const { return pool_; }
    // Records waiting in the lists.
    size_t listedCount() const;
    // Whether the last render went through the zoom texture.
    bool lastFrameZoomed() const { return lastFrameZoomed_; }

  private:
    using DrawLists = std::unordered_map<uint64_t, ObjectToDraw *>;

    struct WalkBounds {
        int firstColumn;
        int yLow;
        int yHigh;
        int rowStart; // row of plane 0 at level 0
        int lastPlane;
    };
    WalkBounds walkBounds(bool zoomed, const cx_eng::Point2D &scroll) const;
    template <typename Visit>
    void walkCells(const WalkBounds &bounds, int maxX, int maxY, int maxZ, Visit visit) const;

    // Culls and draws one visited cell; `zoomView` is null on the direct path.
    void drawCell(const ViewMetrics *zoomView, const cx_eng::Point2D &scroll, int x, int y, int z);
    // The lowest and highest tile of the view's corner: the map's scroll
    // limits, kept such that the view's centre stays on the map.
    void scrollLimits(cx_eng::Point2D &lowest, cx_eng::Point2D &highest) const;
    // The snapped scroll position nearest `corner`, inside the scroll limits.
    cx_eng::Point2D snapScroll(cx_eng::Point2D corner) const;
    // False, logged once until it works again, when no target can be used.
    bool prepareZoomTexture(const ViewMetrics &view);
    void release(ObjectToDraw *record);
    int drawList(DrawLists &lists, uint64_t key, const cx_knl::TilePoint &tile,
                 const cx_eng::Point2D &anchor, bool correctAnchor);
    int sceneLevels() const;

    cx_knl::Mission *mission_ = nullptr;  // not owned
    cx_knl::Map *map_ = nullptr;          // not owned
    SquadSelection *selection_ = nullptr; // not owned
    Pool<ObjectToDraw> pool_;
    DrawLists objectLists_;
    DrawLists wallLists_;
    cx_eng::Point2D scroll_{};
    std::unique_ptr<cx_eng::CXTexture> zoomTexture_;
    int zoomTextureWidth_ = 0;
    int zoomTextureHeight_ = 0;
    double lastZoom_ = 1.0;
    bool zoomFailureLogged_ = false;
    bool lastFrameZoomed_ = false;
};
