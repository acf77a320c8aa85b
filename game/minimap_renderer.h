#pragma once

#include "engine/cx_color.h"
#include "engine/point2d.h"

// The window geometry shared by the briefing and the gameplay minimaps: how
// many screen pixels one map tile takes, how many tiles are shown and which
// tile is at the top left.
class MinimapRenderer {
  public:
    // The larger the zoom, the more tiles are shown.
    enum EZoom { ZOOM_X1 = 0, ZOOM_X2 = 2, ZOOM_X3 = 4, ZOOM_X4 = 6 };

    // The side of the gameplay minimap in pixels.
    static constexpr int kMiniMapSizePx = 128;

    explicit MinimapRenderer(const cx_eng::Point2D &screenPos) : screenPos_(screenPos) {}
    virtual ~MinimapRenderer() = default;
    MinimapRenderer(const MinimapRenderer &) = delete;
    MinimapRenderer &operator=(const MinimapRenderer &) = delete;

    virtual void handleTick(unsigned elapsedMs) = 0;
    virtual void render(const cx_eng::CXPalette &palette) = 0;

    // Sets the zoom and its pixels per tile, then the tiles shown.
    void setZoom(EZoom zoom);

    EZoom zoom() const { return zoom_; }
    int pixpertile() const { return pixpertile_; }
    int mapWidthInTiles() const { return mmapWidth_; }
    int mapHeightInTiles() const { return mmapHeight_; }
    int worldTileX() const { return worldTileX_; }
    int worldTileY() const { return worldTileY_; }
    const cx_eng::Point2D &screenPos() const { return screenPos_; }

    static int pixelsPerTileForZoom(EZoom zoom) { return 10 - static_cast<int>(zoom); }

  protected:
    // Recomputes the tiles shown from the pixels per tile.
    virtual void updateRenderingInfos() = 0;

    int pixpertile_ = 0;
    int mmapWidth_ = 0;
    int mmapHeight_ = 0;
    EZoom zoom_ = ZOOM_X1;
    int worldTileX_ = 0;
    int worldTileY_ = 0;
    cx_eng::Point2D screenPos_;
};
