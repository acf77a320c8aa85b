#pragma once

#include <cstdint>

#include "kernel/world/grid.h"

namespace cx_knl {

class Map;
class MapObject;

// One colour byte per map column, from the type of its ground tile, and the
// object a minimap follows.
class MiniMap {
  public:
    // The overlay kinds of the briefing's agent overlay.
    static constexpr uint8_t kOverlayNone = 0;
    static constexpr uint8_t kOverlayOurAgent = 1;
    static constexpr uint8_t kOverlayEnemyAgent = 2;

    MiniMap() = default;
    MiniMap(const MiniMap &) = delete;
    MiniMap &operator=(const MiniMap &) = delete;

    // Sizes the minimap like the map and colours it; false, logged, when the
    // colours cannot be allocated.
    bool init(Map *map);
    // The palette index of column (x, y); 0 outside or before init.
    uint8_t getColourAt(int x, int y) const;
    int width() const { return colours_.width(); }
    int height() const { return colours_.height(); }

    void setTarget(MapObject *target) { target_ = target; }
    void clearTarget() { target_ = nullptr; }
    MapObject *target() const { return target_; }

    static uint8_t colourOfTileType(int type);

  private:
    // Column (x, y) at y * width + x.
    Grid<uint8_t> colours_;
    MapObject *target_ = nullptr; // not owned
};

} // namespace cx_knl
