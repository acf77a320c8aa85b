#pragma once

#include "engine/cx_color.h"
#include "engine/point2d.h"
#include "game/minimap_renderer.h"
#include "kernel/world/object_timer.h"

namespace cx_knl {
class MissionBriefing;
}

// The briefing screen's minimap: a window of the mission map's colours with
// the squad's agents blinking, and the enemy agents too once every
// enhancement is bought. It scrolls by clicks; enhancements widen it.
class BriefMinimapRenderer : public MinimapRenderer {
  public:
    static constexpr int kSizePx = 120;
    static constexpr int kScrollPx = 30;
    static constexpr uint32_t kBlinkMs = 500;
    static constexpr int kColourBlink = 14;
    static constexpr int kColourOurAgent = 12;
    static constexpr int kColourEnemyAgent = 5;

    explicit BriefMinimapRenderer(const cx_eng::Point2D &screenPos);

    // Shows the briefing's minimap at that zoom, centred on the first of our
    // agents found.
    void init(const cx_knl::MissionBriefing *briefing, EZoom zoom, bool revealEnemies);
    void initMinimapLocation();
    void clipMinimapToRightAndDown();
    // Each call shows more tiles, down to the widest zoom.
    void zoomOut();
    void scrollLeft();
    void scrollRight();
    void scrollUp();
    void scrollDown();

    void handleTick(unsigned elapsedMs) override;
    void render(const cx_eng::CXPalette &palette) override;

    void setRevealEnemies(bool reveal) { revealEnemies_ = reveal; }
    bool revealEnemies() const { return revealEnemies_; }
    bool blinkOn() const { return blink_; }
    int scrollStep() const { return scrollStep_; }
    // The whole map in tiles; 0 without a briefing minimap.
    int mapWidth() const;
    int mapHeight() const;
    // The palette entry drawn for tile (x, y) of the map.
    int colourIndexAt(int x, int y) const;

  protected:
    void updateRenderingInfos() override;

  private:
    // Whether the tile is on the map and so has an overlay to read.
    bool onMap(int x, int y) const;

    cx_knl::ObjectTimer blinkTimer_{kBlinkMs};
    bool blink_ = false;
    int scrollStep_ = 0;
    const cx_knl::MissionBriefing *briefing_ = nullptr; // not owned
    bool revealEnemies_ = false;
};
