/*
 * Draws a window of a briefing's mission map, one palette-coloured square per tile. Agents come
 * from the briefing's overlay and blink by a timer. init stores the lent briefing and places the
 * window near our first agent. updateRenderingInfos derives the window size and scroll step from
 * pixels per tile, and zoomOut, the scroll methods and clipMinimapToRightAndDown keep the window
 * inside the map.
 */
#include "game/brief_minimap_renderer.h"

#include <algorithm>

#include "engine/system.h"
#include "kernel/missions/mission_briefing.h"
#include "kernel/world/mini_map.h"

using cx_knl::MiniMap;

BriefMinimapRenderer::BriefMinimapRenderer(const cx_eng::Point2D &screenPos)
    : MinimapRenderer(screenPos) {}

void BriefMinimapRenderer::init(const cx_knl::MissionBriefing *briefing, EZoom zoom,
                                bool revealEnemies) {
    briefing_ = briefing;
    setZoom(zoom);
    revealEnemies_ = revealEnemies;
    blinkTimer_.reset();
    // The window is placed after the zoom is set, because its tile size depends on the zoom.
    initMinimapLocation();
}

int BriefMinimapRenderer::mapWidth() const {
    return briefing_ != nullptr && briefing_->minimap() != nullptr ? briefing_->minimap()->width()
                                                                   : 0;
}

int BriefMinimapRenderer::mapHeight() const {
    return briefing_ != nullptr && briefing_->minimap() != nullptr ? briefing_->minimap()->height()
                                                                   : 0;
}

bool BriefMinimapRenderer::onMap(int x, int y) const {
    return x >= 0 && y >= 0 && x < mapWidth() && y < mapHeight() &&
           x < cx_knl::MissionBriefing::kOverlaySide && y < cx_knl::MissionBriefing::kOverlaySide;
}

void BriefMinimapRenderer::initMinimapLocation() {
    const int width = mapWidth();
    const int height = mapHeight();
    bool found = false;
    // The scan goes column by column, so the agent chosen has the lowest x, then the lowest y.
    for (int x = 0; x < width && !found; ++x) {
        for (int y = 0; y < height; ++y) {
            if (onMap(x, y) && briefing_->getMinimapOverlay(x, y) == MiniMap::kOverlayOurAgent) {
                worldTileX_ = x;
                worldTileY_ = y;
                found = true;
                break;
            }
        }
    }
    if (found) {
        const int half = mmapWidth_ / 2;
        // With a 30-tile window (half = 15), an agent at x 40 gives 26, which puts it at window
        // column 14. An agent at x 10 gives 0.
        worldTileX_ = worldTileX_ < half ? 0 : worldTileX_ - half + 1;
        worldTileY_ = worldTileY_ < half ? 0 : worldTileY_ - half + 1;
    }
    clipMinimapToRightAndDown();
}

void BriefMinimapRenderer::clipMinimapToRightAndDown() {
    // A map narrower than the window starts at its first column, not before.
    if (worldTileX_ + mmapWidth_ >= mapWidth()) {
        // For example, a 100-tile map with a 30-tile window stopped at x 80 moves back to 70.
        worldTileX_ = std::max(0, mapWidth() - mmapWidth_);
    }
    if (worldTileY_ + mmapHeight_ >= mapHeight()) {
        worldTileY_ = std::max(0, mapHeight() - mmapHeight_);
    }
}

void BriefMinimapRenderer::updateRenderingInfos() {
    if (pixpertile_ == 0) {
        scrollStep_ = 0;
        mmapWidth_ = 0;
    } else {
        scrollStep_ = kScrollPx / pixpertile_;
        // At 4 pixels per tile, the window is 120/4 = 30 tiles and a step is 30/4 = 7 tiles.
        mmapWidth_ = kSizePx / pixpertile_;
    }
    mmapHeight_ = mmapWidth_;
}

void BriefMinimapRenderer::zoomOut() {
    switch (zoom_) {
    case ZOOM_X1:
        setZoom(ZOOM_X2);
        break;
    case ZOOM_X2:
        setZoom(ZOOM_X3);
        break;
    case ZOOM_X3:
    case ZOOM_X4:
        setZoom(ZOOM_X4);
        break;
    }
    // A wider window may now run past the map's right or bottom edge.
    clipMinimapToRightAndDown();
}

void BriefMinimapRenderer::scrollLeft() {
    // The window stops at 0 instead of going negative. Right and down are clipped to the map's far
    // edge instead.
    worldTileX_ = worldTileX_ < scrollStep_ ? 0 : worldTileX_ - scrollStep_;
}

void BriefMinimapRenderer::scrollUp() {
    worldTileY_ = worldTileY_ < scrollStep_ ? 0 : worldTileY_ - scrollStep_;
}

void BriefMinimapRenderer::scrollRight() {
    worldTileX_ += scrollStep_;
    clipMinimapToRightAndDown();
}

void BriefMinimapRenderer::scrollDown() {
    worldTileY_ += scrollStep_;
    clipMinimapToRightAndDown();
}

void BriefMinimapRenderer::handleTick(unsigned elapsedMs) {
    if (blinkTimer_.advance(elapsedMs)) {
        blink_ = !blink_;
    }
}

int BriefMinimapRenderer::colourIndexAt(int x, int y) const {
    if (briefing_ == nullptr) {
        return 0;
    }
    if (onMap(x, y)) {
        const int overlay = briefing_->getMinimapOverlay(x, y);
        if (overlay == MiniMap::kOverlayOurAgent) {
            // The agent overlays take priority over the map's own colours. Enemy agents are shown
            // only once revealed.
            return blink_ ? kColourBlink : kColourOurAgent;
        }
        if (overlay == MiniMap::kOverlayEnemyAgent && revealEnemies_) {
            return blink_ ? kColourBlink : kColourEnemyAgent;
        }
    }
    const MiniMap *minimap = briefing_->minimap();
    // A missing map gives palette entry 0.
    return minimap != nullptr ? minimap->getColourAt(x, y) : 0;
}

void BriefMinimapRenderer::render(const cx_eng::CXPalette &palette) {
    if (briefing_ == nullptr || !cx_eng::System::exists()) {
        return;
    }
    cx_eng::System &system = *cx_eng::System::singleton();
    for (int x = worldTileX_; x < worldTileX_ + mmapWidth_; ++x) {
        for (int y = worldTileY_; y < worldTileY_ + mmapHeight_; ++y) {
            // Tile (worldTileX_ + 3, y) lands 3 × pixpertile pixels right of the window's corner.
            const cx_eng::Point2D at{screenPos_.x + pixpertile_ * (x - worldTileX_),
                                     screenPos_.y + pixpertile_ * (y - worldTileY_)};
            system.drawFillRect(at, pixpertile_, pixpertile_,
                                palette[static_cast<size_t>(colourIndexAt(x, y))]);
        }
    }
}
