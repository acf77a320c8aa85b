/*
 * Tests MinimapRenderer's shared state through a subclass that draws nothing and counts its
 * rendering-info updates. Construction fixes the screen position and starts at tile 0,0; each
 * setZoom sets the pixels per tile and calls updateRenderingInfos, whose square tile count is
 * checked.
 */
#include "game/minimap_renderer.h"

#include <gtest/gtest.h>

namespace {

// The smallest minimap: its tiles shown follow the pixels per tile.
class SquareMinimap : public MinimapRenderer {
  public:
    SquareMinimap() : MinimapRenderer(cx_eng::Point2D{5, 7}) {}
    void handleTick(unsigned) override {}
    void render(const cx_eng::CXPalette &) override {}
    int infoUpdates = 0;

  protected:
    void updateRenderingInfos() override {
        ++infoUpdates;
        // Integer division: at 6 pixels per tile this gives 21 tiles, dropping the remainder; a
        // pixpertile_ of 0 gives 0 instead of dividing by zero.
        mmapWidth_ = pixpertile_ == 0 ? 0 : kMiniMapSizePx / pixpertile_;
        mmapHeight_ = mmapWidth_;
    }
};

TEST(MinimapRendererTest, StartsAtTheTopLeftTileOfItsScreenPosition) {
    SquareMinimap minimap;
    EXPECT_EQ(minimap.screenPos(), (cx_eng::Point2D{5, 7}));
    EXPECT_EQ(minimap.worldTileX(), 0);
    EXPECT_EQ(minimap.worldTileY(), 0);
    EXPECT_EQ(minimap.infoUpdates, 0);
}

TEST(MinimapRendererTest, SetZoomGivesPixelsPerTileAndRecomputesTheTilesShown) {
    struct Case {
        MinimapRenderer::EZoom zoom;
        int pixels;
        int tiles;
    };
    const Case cases[] = {
        {MinimapRenderer::ZOOM_X1, 10, 12},
        {MinimapRenderer::ZOOM_X2, 8, 16},
        {MinimapRenderer::ZOOM_X3, 6, 21},
        {MinimapRenderer::ZOOM_X4, 4, 32},
    };
    SquareMinimap minimap;
    int updates = 0;
    for (const Case &c : cases) {
        minimap.setZoom(c.zoom);
        ++updates;
        EXPECT_EQ(minimap.zoom(), c.zoom);
        EXPECT_EQ(minimap.pixpertile(), c.pixels) << c.zoom;
        EXPECT_EQ(minimap.mapWidthInTiles(), c.tiles) << c.zoom;
        // One update per setZoom call, so a skipped or repeated update shows here.
        EXPECT_EQ(minimap.infoUpdates, updates);
    }
}

} // namespace
