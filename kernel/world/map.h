#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/point2d.h"
#include "engine/tile_manager.h"
#include "kernel/world/grid.h"
#include "kernel/world/tile_point.h"

namespace cx_knl {

// The tactical map of a mission: columns x, rows y and levels z of tiles of
// the tile manager, which it does not own. Lookups outside the grid never
// fail: they answer with the tiles the map is thought to stand among.
class Map {
  public:
    // Tile read outside the map in x or y on the two lowest levels, 0 above.
    static constexpr uint8_t kOutsideGroundTile = 6;
    static constexpr int kOutsideGroundLevels = 2;

    // Road connexion masks: entry bits say from which side a car may come
    // in, exit bits to which side it may leave. North is -y, east +x.
    static constexpr uint8_t kConnexionMaskEntryNorth = 0x80;
    static constexpr uint8_t kConnexionMaskEntrySouth = 0x40;
    static constexpr uint8_t kConnexionMaskEntryEast = 0x20;
    static constexpr uint8_t kConnexionMaskEntryWest = 0x10;
    static constexpr uint8_t kConnexionMaskExitNorth = 0x08;
    static constexpr uint8_t kConnexionMaskExitSouth = 0x04;
    static constexpr uint8_t kConnexionMaskExitEast = 0x02;
    static constexpr uint8_t kConnexionMaskExitWest = 0x01;

    Map(cx_eng::TileManager *tileManager, unsigned short id);
    ~Map();
    Map(const Map &) = delete;
    Map &operator=(const Map &) = delete;

    unsigned short id() const { return id_; }
    int maxX() const { return cells_.width(); }
    int maxY() const { return cells_.height(); }
    int maxZ() const { return cells_.depth(); }
    void mapDimensions(int *width, int *height, int *levels) const;
    cx_eng::TileManager *tileManager() const { return tileManager_; }

    // Cell (x, y, z) of `tiles` is element z + levels * (x + width * y); with
    // no tiles every cell holds tile 0. Sizes below 1 leave the map empty.
    void setTiles(int width, int height, int levels, cx_eng::Tile *const *tiles);
    // The same from tile ids, each the tile manager's tile of that id; cells
    // past the ids given hold tile 0.
    void setTileIds(int width, int height, int levels, std::span<const uint8_t> ids);
    void setScrollLimits(cx_eng::Point2D minimum, cx_eng::Point2D maximum);
    cx_eng::Point2D scrollMinimum() const { return scrollMin_; }
    cx_eng::Point2D scrollMaximum() const { return scrollMax_; }

    // Built-in fixes of known maps; a cell outside the grid is left alone.
    void patchMap(int x, int y, int z, unsigned char id);
    // The same, false when the cell is outside the grid.
    bool setTileAt(int x, int y, int z, unsigned char id);

    cx_eng::Tile *getTileAt(int x, int y, int z) const {
        return cells_.contains(x, y, z) ? tileSet_[cells_.cells()[cells_.index(x, y, z)]]
                                        : tileOutside(x, y, z);
    }
    cx_eng::Tile *getTileAt(const TilePoint &p) const { return getTileAt(p.tx, p.ty, p.tz); }
    // A cell that holds no tile reads as tile 0 of type 0.
    uint8_t getTileIdAt(int x, int y, int z) const;
    cx_eng::Tile::EType getTileTypeAt(int x, int y, int z) const;
    int maxZAt(int, int) const { return maxZ() - 1; }
    bool isWithinMapBounds(const TilePoint &p) const;
    void clip(TilePoint *p) const;
    // Clamps into 0..width and 0..height, the sizes themselves included.
    void clip(cx_eng::Point2D *p) const;
    void adjXYZ(int &x, int &y, int &z) const;
    // Where the vertical of a ground-level point meets level z.
    TilePoint projectToZLevel(const TilePoint &p, int z) const;

    // Map pixels of a point's ground position; the level plays no part.
    void tileToScreenPoint(const TilePoint &p, cx_eng::Point2D *out) const;
    TilePoint screenToTilePoint(int x, int y) const;

    // The tile rows and columns the view's scroll tile may take; a negative
    // zoom stands for the current map zoom.
    cx_eng::Point2D getEffectiveMinScrollTile(double zoom) const;
    cx_eng::Point2D getEffectiveMaxScrollTile(double zoom) const;
    void clipToScrollLimits(TilePoint &p) const;

    // The surface kind of a cell for the navigation graph.
    int getSurfaceTypeForTile(int x, int y, int z) const;
    bool isTileWalkableByCar(int x, int y, int z) const;
    // The exit bits of the point's road tile that lead into a neighbour
    // which may be entered from that side.
    uint8_t getPossibleConnexionsForRoadTile(const TilePoint &p) const;
    // Moves a clicked point onto the road under it, for a squad that drives.
    bool adjustClickOnRoad(TilePoint &p) const;

    // Writes the map as a map file, RNC-packed when packing succeeds. False
    // when the map is empty or the file cannot be written whole.
    bool exportBinary(const std::string &path) const;

  private:
    cx_eng::Tile *managerTile(uint8_t id) const;
    // getTileAt for a cell outside the grid.
    cx_eng::Tile *tileOutside(int x, int y, int z) const;
    uint8_t connexionsAt(int x, int y, int z) const;
    // Makes an empty grid of that size, every cell tile 0; false for sizes
    // below 1.
    bool resetCells(int width, int height, int levels);
    // The index of the tile in the map's set, the tile added when new.
    uint16_t tileIndex(cx_eng::Tile *tile);

    unsigned short id_;
    // A cell holds the index of its tile in tileSet_: two bytes a cell
    // rather than a pointer, as a map may have millions of cells and a set
    // of a few hundred tiles.
    Grid<uint16_t> cells_;
    std::vector<cx_eng::Tile *> tileSet_;
    cx_eng::TileManager *tileManager_; // not owned
    cx_eng::Point2D scrollMin_;
    cx_eng::Point2D scrollMax_;
};

} // namespace cx_knl
