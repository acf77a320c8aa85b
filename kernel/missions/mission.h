#pragma once

#include <cstdint>
#include <vector>

#include "engine/point2d.h"
#include "kernel/world/grid.h"
#include "kernel/world/spatial_grid.h"
#include "kernel/world/tile_point.h"
#include "kernel/world/world_point.h"

namespace cx_knl {

class Map;
class MapObject;
class PedInstance;
class ShootableMapObject;

// The counts the world model adds to while a mission runs.
struct MissionStats {
    int agentsShotsFired = 0; // counted shots fired by the player's agents
    int agentsHits = 0;       // objects hit by the player's agents
};

// The surface kind of a cell for the navigation graph.
using SurfaceType = uint8_t;

// One node of the navigation graph: whether a pedestrian stands in the cell
// and in which directions it may step to a node one level up, on the same
// level or one level down.
struct FloodNode {
    static constexpr uint8_t kBMaskDirSouth = 0x01;
    static constexpr uint8_t kBMaskDirSouthEast = 0x02;
    static constexpr uint8_t kBMaskDirEast = 0x04;
    static constexpr uint8_t kBMaskDirNorthEast = 0x08;
    static constexpr uint8_t kBMaskDirNorth = 0x10;
    static constexpr uint8_t kBMaskDirNorthWest = 0x20;
    static constexpr uint8_t kBMaskDirWest = 0x40;
    static constexpr uint8_t kBMaskDirSouthWest = 0x80;

    static constexpr uint8_t kFlagDefined = 0x40;
    static constexpr uint8_t kFlagNotWalkable = 0x20;
    static constexpr uint8_t kFlagWalkable = 0x08;

    uint8_t flags = 0;
    uint8_t dirUp = 0;
    uint8_t dirSame = 0;
    uint8_t dirDown = 0;
    uint16_t lvl = 0; // the path-finding's own counter

    friend bool operator==(const FloodNode &, const FloodNode &) = default;
};

// The running mission: it owns every object of the mission.
class Mission {
  public:
    enum Status { kRunning = 0, kAborted = 1, kFailed = 2, kCompleted = 3 };

    // The map is not owned; levels are read from it.
    explicit Mission(Map *map = nullptr);
    ~Mission();
    Mission(const Mission &) = delete;
    Mission &operator=(const Mission &) = delete;

    Map *getMap() const { return map_; }
    void setMap(Map *map);
    int mapLevels() const { return levels_; }

    // The player's agents first, then the others; entries may be null.
    std::vector<PedInstance *> &peds() { return peds_; }
    const std::vector<PedInstance *> &peds() const { return peds_; }
    size_t numPeds() const { return peds_.size(); }
    PedInstance *ped(size_t i) const { return i < peds_.size() ? peds_[i] : nullptr; }

    MissionStats &stats() { return stats_; }
    const MissionStats &stats() const { return stats_; }

    Status status() const { return status_; }
    // Stores the status and tells the listeners of MissionEndedEvent.
    void endWithStatus(Status status);

    void setViewport(cx_eng::Point2D corner, int width, int height, int marginX, int marginY);
    void clearViewport();
    bool isObjectInView(const MapObject *object) const;

    void setWind(int direction, int strength);
    void windDeltaPerSubstep(double &wx, double &wy) const;

  private:
    Map *map_ = nullptr;
    int levels_ = 0;
    std::vector<PedInstance *> peds_;
    MissionStats stats_;
    Status status_ = kRunning;

    bool hasView_ = false;
    cx_eng::Point2D viewCorner_{};
    int viewWidth_ = 0;
    int viewHeight_ = 0;
    int viewMarginX_ = 0;
    int viewMarginY_ = 0;

    int windDirection_ = 0;
    int windStrength_ = 0;

    // Navigation graph
  public:
    bool buildNavigationGraph();
    void clrNavigationGraph();
    void buildSurfaces();
    int getTileIndex(const TilePoint &p) const;
    SurfaceType surfaceAt(int x, int y, int z) const;
    int resolveNavigableTileZ(int x, int y, int z) const;
    void floodFillFromSeed(const TilePoint &seed);
    // The flood node of a cell, null outside the grid or before the build.
    FloodNode *floodNodeAt(int x, int y, int z);
    const FloodNode *floodNodeAt(int x, int y, int z) const;
    Grid<FloodNode> &floodGrid() { return flood_; }
    Grid<FloodNode> &floodWorkGrid() { return floodWork_; }
    const Grid<SurfaceType> &surfaceGrid() const { return surfaces_; }

  private:
    void classifyTile(int x, int rowOffset, int levelOffset, int xm, int xp, int rowOffsetM,
                      int rowOffsetP, int levelOffsetBelow, int levelOffsetAbove, SurfaceType s,
                      int n, FloodNode *node, std::vector<WorldPoint> &queue);
    void enqueueIfUndefined(FloodNode *node, int x, int rowOffset, int levelOffset,
                            std::vector<WorldPoint> &queue);

    int navW_ = 0;
    int navH_ = 0;
    int navL_ = 0;
    Grid<SurfaceType> surfaces_;
    Grid<FloodNode> flood_;
    Grid<FloodNode> floodWork_;

    // Walkable and shootable tile resolution
  public:
    // A point whose tile x is -1: nothing found.
    static TilePoint noPoint() { return TilePoint(-1, 0, 0); }
    bool findReachableTileFromBase(TilePoint &p) const;
    bool isTileReachable(int index) const;
    TilePoint adjustPositionForSurface(const TilePoint &q, int index) const;
    TilePoint tryProjectOntoLowerSlope(const TilePoint &q) const;
    TilePoint adjustForSlopeSN(const TilePoint &q) const;
    TilePoint adjustForSlopeNS(const TilePoint &q) const;
    TilePoint adjustForSlopeEW(const TilePoint &q) const;
    TilePoint adjustForSlopeWE(const TilePoint &q) const;
    TilePoint projectOntoSlopeSN(const TilePoint &q, int z) const;
    TilePoint projectOntoSlopeNS(const TilePoint &q, int z) const;
    TilePoint projectOntoSlopeEW(const TilePoint &q, int z) const;
    TilePoint projectOntoSlopeWE(const TilePoint &q, int z) const;
    TilePoint tryAdjacentTile(const TilePoint &q, int dx, int dy, int ox, int oy,
                              SurfaceType s) const;
    bool getWalkableClosestByZ(TilePoint &p) const;
    bool findShootableTileFromBase(TilePoint &p) const;
    bool tryShiftX(int &x, int y, int z, int &ox, int &oy, int dx, int newOx, int newOy,
                   SurfaceType s) const;
    bool tryShiftY(int x, int &y, int z, int &ox, int &oy, int dy, int newOx, int newOy,
                   SurfaceType s) const;
    bool tryNeighbourAdjustments(int &x, int &y, int z, int &ox, int &oy) const;
    void finalizeTile(TilePoint q, TilePoint &out) const;
    void finalizeDefault(TilePoint &q, TilePoint &out) const;

  private:
    bool isWalkableCell(int x, int y, int z) const;

    // Spatial grid and line of fire
  public:
    static constexpr uint8_t kBMaskBlockerTargetInRange = 0x01;
    static constexpr uint8_t kBMaskBlockerTargetObjectUpdated = 0x02;
    static constexpr uint8_t kBMaskBlockerTargetPosUpdated = 0x04;
    static constexpr uint8_t kBMaskBlockerTargetOutOfRange = 0x08;
    static constexpr uint8_t kBMaskBlockerBlockedByTile = 0x10;
    static constexpr uint8_t kBMaskBlockerTargetOutOfMap = 0x20;

    struct BlockerCriteria {
        uint8_t update = 0;        // 1: write the blocked end and blocker back
        uint8_t ignoreObjects = 0; // 1: test tiles only
        double range = 0.0;        // world units
        const ShootableMapObject *shooter = nullptr;
    };

    void insertIntoSpatialGrid(SpatialGrid &grid, MapObject *object) const;
    // Sizes both grids to the surface grid and empties them.
    void resetSpatialGrids();
    // Refiles the living pedestrians that sit in no vehicle.
    void buildDynamicSpatialGrid();
    SpatialGrid &staticSpatialGrid() { return staticGrid_; }
    const SpatialGrid &dynamicSpatialGrid() const { return dynamicGrid_; }
    const std::vector<MapObject *> &getObjectsAtTile(const TilePoint &p) const;

    uint8_t checkBlockedByTile(const WorldPoint &from, WorldPoint *to, bool update, double range,
                               double *distance) const;
    ShootableMapObject *checkBlockedByObject(WorldPoint *start, WorldPoint *end, double *distance,
                                             const ShootableMapObject *shooter) const;
    uint8_t checkIfBlockersInShootingLine(const WorldPoint &from, BlockerCriteria criteria,
                                          ShootableMapObject **target, WorldPoint *targetPos,
                                          double *distance) const;
    bool getPathLengthBetween(PedInstance *ped, ShootableMapObject *target, double range,
                              double *distance) const;

  private:
    bool testBlockersOfCell(const SpatialGrid &grid, int x, int y, int z, const WorldPoint &start,
                            const WorldPoint &end, const double *inc,
                            const ShootableMapObject *shooter, const MapObject *shooterVehicle,
                            double &best, ShootableMapObject *&hit, WorldPoint &hitStart,
                            WorldPoint &hitEnd) const;

    SpatialGrid staticGrid_;
    SpatialGrid dynamicGrid_;
};

// Fired when a mission ends, with its end status.
struct MissionEndedEvent {
    Mission::Status status;
};

} // namespace cx_knl
