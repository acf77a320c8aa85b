#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/point2d.h"
#include "kernel/missions/level_data.h"
#include "kernel/peds/flood_search.h"
#include "kernel/peds/path_orders.h"
#include "kernel/world/grid.h"
#include "kernel/world/navigation_index.h"
#include "kernel/world/spatial_grid.h"
#include "kernel/world/tile_point.h"
#include "kernel/world/weapon.h"
#include "kernel/world/world_point.h"

namespace cx_knl {

class Map;
class MapObject;
class MiniMap;
class ObjectiveDesc;
class PedInstance;
class ProjectileShot;
class SFXObject;
class ShootableMapObject;
class Squad;
class Static;
class Vehicle;
class WeaponInstance;
class WeaponManager;

// What the debriefing shows of a mission; the world model adds the shots and
// hits while it runs, the end of the mission the casualties.
struct MissionStats {
    uint64_t agents = 0;      // squad size at the start
    uint32_t missionTime = 0; // ms played while running
    uint64_t recruits = 0;    // enemy agents persuaded
    uint32_t agentsKilled = 0;
    uint32_t criminalsKilled = 0;
    uint32_t civiliansKilled = 0;
    uint32_t policeKilled = 0;
    uint32_t guardsKilled = 0;
    uint32_t othersPersuaded = 0;
    uint32_t agentsShotsFired = 0; // counted shots fired by the player's agents
    uint32_t agentsHits = 0;       // objects hit by the player's agents

    friend bool operator==(const MissionStats &, const MissionStats &) = default;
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
    // The path search's own counter: 32 bits, as one search can reach more
    // than 65535 cells.
    uint32_t lvl = 0;

    friend bool operator==(const FloodNode &, const FloodNode &) = default;
};

// The running mission: it owns every object of the mission.
class Mission {
  public:
    enum Status { kRunning = 0, kAborted = 1, kFailed = 2, kCompleted = 3 };

    static constexpr int kMaxEnemySquads = 8;
    static constexpr int kMaxTactics = 128;
    static constexpr int kSquadSpawnSlots = 4;

    // The map is not owned; levels are read from it. A mission built without
    // one gets it through init.
    explicit Mission(Map *map = nullptr);
    virtual ~Mission();
    Mission(const Mission &) = delete;
    Mission &operator=(const Mission &) = delete;

    // False, logged, for a null map; else the minimap's own result.
    bool init(Map *map);
    // Once, when the mission is first shown.
    void start(WeaponManager &weapons);
    void resetSquadTacticState();

    Map *getMap() const { return map_; }
    void setMap(Map *map);
    int mapLevels() const { return levels_; }
    MiniMap *miniMap() const { return miniMap_.get(); }
    Squad *getSquad() const { return squad_.get(); }

    // Every frame while running: starts, evaluates and passes the current
    // objective, ending the mission when it fails or the last one completes.
    void checkObjectives();
    // Advances every object by `elapsed` ms; the frame time is not used.
    void handleTick(unsigned int frameTime, unsigned int elapsed);

    Status status() const { return status_; }
    // Stores the status, tells the listeners of MissionEndedEvent and counts
    // the casualties; only while the mission runs, so a late death cannot
    // turn a won mission into a lost one nor count twice.
    void endWithStatus(Status status);
    // Adds the casualties of the ped list to the statistics.
    void updateStats();
    MissionStats &stats() { return stats_; }
    const MissionStats &stats() const { return stats_; }

    // Each list's owner adds its operations in its own block below. The
    // squad's agents come first in the ped list; the ped list holds no null,
    // but readers still skip one.
    std::vector<Vehicle *> &vehicles() { return vehicles_; }
    const std::vector<Vehicle *> &vehicles() const { return vehicles_; }
    std::vector<PedInstance *> &peds() { return peds_; }
    const std::vector<PedInstance *> &peds() const { return peds_; }
    size_t numPeds() const { return peds_.size(); }
    PedInstance *ped(size_t i) const { return i < peds_.size() ? peds_[i] : nullptr; }
    std::vector<WeaponInstance *> &weaponsOnGround() { return weaponsOnGround_; }
    const std::vector<WeaponInstance *> &weaponsOnGround() const { return weaponsOnGround_; }
    std::vector<std::unique_ptr<Static>> &statics() { return statics_; }
    const std::vector<std::unique_ptr<Static>> &statics() const { return statics_; }
    std::vector<std::unique_ptr<SFXObject>> &sfxObjects() { return sfxObjects_; }
    const std::vector<std::unique_ptr<SFXObject>> &sfxObjects() const { return sfxObjects_; }
    std::vector<std::unique_ptr<ProjectileShot>> &projectileShots() { return projectileShots_; }
    const std::vector<std::unique_ptr<ProjectileShot>> &projectileShots() const {
        return projectileShots_;
    }
    const std::vector<PedInstance *> &armedPeds() const { return armedPeds_; }
    std::vector<ObjectiveDesc *> &objectives() { return objectives_; }
    const std::vector<ObjectiveDesc *> &objectives() const { return objectives_; }
    const std::vector<PedInstance *> &escapedPeds() const { return escapedPeds_; }
    uint16_t currentObjectiveIndex() const { return currentObjective_; }

    // Once each; removing takes every copy.
    void addArmedPed(PedInstance *ped);
    void removeArmedPed(PedInstance *ped);
    void escape(PedInstance *ped);
    bool hasEscaped(const PedInstance *ped) const;
    // The message of the current objective, empty past the last one.
    void objectiveMsg(std::string &out) const;
    // From *index on, the first ped (nature 1) or vehicle (nature 8) on the
    // tile; *index then points past it, so repeated calls find the next.
    MapObject *findObjectWithNatureAtPos(int x, int y, int z, int nature, size_t *index) const;

    // A slot above 3 is ignored, or answered with the defaults.
    void setSquadSpawnPoint(size_t slot, const TilePoint &p, uint8_t direction);
    TilePoint getSquadSpawnPoint(size_t slot) const;
    uint8_t getSquadSpawnOrientation(size_t slot) const;

    // The loader's copy of the level record.
    LevelData::LevelDataAll &levelData() { return levelData_; }
    const LevelData::LevelDataAll &levelData() const { return levelData_; }
    int cyberTier() const { return cyberTier_; }
    void setCyberTier(int tier) { cyberTier_ = tier; }

    void setViewport(cx_eng::Point2D corner, int width, int height, int marginX, int marginY);
    void clearViewport();
    bool isObjectInView(const MapObject *object) const;
    bool isObjectInView(const MapObject *object, int marginX, int marginY) const;

    void setWind(int direction, int strength);
    uint8_t windDirection() const { return windDirection_; }
    uint8_t windSpeed() const { return windSpeed_; }
    void windDeltaPerSubstep(double &wx, double &wy) const;

    // Tactic state of the enemy squads.
    // Squads outside 0..7 count as grouped and cannot be ungrouped.
    bool isSquadGrouped(int squad) const {
        return squad < 0 || squad >= kMaxEnemySquads || squadGrouped_.at(squad) != 0;
    }
    void setSquadGrouped(int squad, bool grouped);
    int squadSharedTactic(int squad) const { return squadSharedTactic_.at(squad); }
    void setSquadSharedTactic(int squad, int tactic) { squadSharedTactic_.at(squad) = tactic; }
    bool isTacticClaimed(int tactic) const { return tacticClaimed_.at(tactic) != 0; }
    void setTacticClaimed(int tactic, bool on) { tacticClaimed_.at(tactic) = on ? 1 : 0; }
    bool isTacticFinished(int tactic) const { return tacticFinished_.at(tactic) != 0; }
    void setTacticFinished(int tactic, bool on) { tacticFinished_.at(tactic) = on ? 1 : 0; }

  private:
    // Counts the casualties after the squad into the statistics.
    void countCasualties();
    // One line on how the mission ended: the status, why it failed, the
    // agents left alive and the time played.
    std::string describeEnd() const;
    // Moves and animates the effects, dropping those whose life is over.
    void tickEffects(unsigned int elapsed);

    Map *map_ = nullptr;
    int levels_ = 0;
    std::vector<Vehicle *> vehicles_;
    std::vector<PedInstance *> peds_;
    std::vector<WeaponInstance *> weaponsOnGround_;
    std::vector<std::unique_ptr<Static>> statics_;
    std::vector<std::unique_ptr<SFXObject>> sfxObjects_;
    std::vector<std::unique_ptr<ProjectileShot>> projectileShots_;
    std::vector<PedInstance *> armedPeds_;    // not owned
    std::vector<ObjectiveDesc *> objectives_; // in the order they must be met
    std::vector<PedInstance *> escapedPeds_;  // not owned; a ped may repeat
    uint16_t currentObjective_ = 0;
    Status status_ = kRunning;
    MissionStats stats_;
    std::unique_ptr<MiniMap> miniMap_;
    std::unique_ptr<Squad> squad_;

    std::array<TilePoint, kSquadSpawnSlots> spawnPoints_{};
    std::array<uint8_t, kSquadSpawnSlots> spawnDirections_{};
    LevelData::LevelDataAll levelData_;
    int cyberTier_ = 0;

    bool hasView_ = false;
    cx_eng::Point2D viewCorner_{};
    int viewWidth_ = 0;
    int viewHeight_ = 0;
    int viewMarginX_ = 256;
    int viewMarginY_ = 384;

    uint8_t windDirection_ = 16;
    uint8_t windSpeed_ = 16;
    uint32_t windTimer_ = 0;

    std::array<uint8_t, kMaxEnemySquads> squadGrouped_{};
    std::array<int, kMaxEnemySquads> squadSharedTactic_{};
    std::array<uint8_t, kMaxTactics> tacticClaimed_{};
    std::array<uint8_t, kMaxTactics> tacticFinished_{};

    // Vehicles (kernel/world/mission_vehicles.cpp)
  public:
    // Builds a vehicle of the level file's subtype from its statistics,
    // plays its normal animation and appends it, with the lowest free id.
    // Type 254 builds a whole train, four wagons and a rear locomotive laid
    // out behind the front one, which is returned.
    Vehicle *spawnVehicle(uint8_t type, const TilePoint &pos, uint8_t direction,
                          uint16_t animation);
    // Appends a vehicle built elsewhere; the mission owns it from now on. A
    // vehicle's destructor drops its passengers, so the vehicles must be
    // deleted before the peds.
    Vehicle *addVehicle(std::unique_ptr<Vehicle> vehicle);

  private:
    // Ground weapons
  public:
    // Appends an item not yet on the ground and starts its ground animation;
    // the mission owns it from now on.
    void addWeaponToGround(WeaponInstance *weapon);
    // Takes the item off the ground and rewinds its animation; whoever took
    // it owns it from now on.
    void removeWeaponOnGround(WeaponInstance *weapon);
    // A fully loaded item of the weapon at the point, on the ground; null for
    // no weapon.
    WeaponInstance *spawnGroundWeapon(Weapon *weapon, const TilePoint &pos);
    // The same for the catalogue's weapon of the type; null without a
    // catalogue or a weapon of that type.
    WeaponInstance *spawnGroundWeapon(Weapon::WeaponType type, const TilePoint &pos);
    // Deletes an item lying on the ground; false for any other.
    bool removeGroundWeapon(WeaponInstance *weapon);

  private:
    // Statics and effects
    // (kernel/world/mission_statics.cpp)
  public:
    // Starts a drawn effect's animation at its start frame, then keeps the
    // effect until its life is over.
    void addSfxObject(std::unique_ptr<SFXObject> sfx);
    // The mission owns the static from now on.
    Static *addStatic(std::unique_ptr<Static> object);

  private:
    // Shots
  public:
    // The list owns the shot from now on.
    void addProjectileShot(std::unique_ptr<ProjectileShot> shot);
    // Animates every shot once and deletes each right after its life ends;
    // shots added meanwhile wait for the next tick.
    void tickProjectileShots(unsigned int elapsed);

  private:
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
    const Grid<FloodNode> &floodGrid() const { return flood_; }
    Grid<FloodNode> &floodWorkGrid() { return floodWork_; }
    const Grid<SurfaceType> &surfaceGrid() const { return surfaces_; }
    // The steps into each cell and the region labels, brought up to date.
    const NavigationIndex &navigationIndex();
    // The same without making loose region labels afresh (see
    // refreshNavigationLabels).
    const NavigationIndex &navigationIndexAsIs();
    // Goes on making loose labels afresh for at most `limit` work; the work
    // done.
    size_t refreshNavigationLabels(size_t limit);
    // Whoever changes which cells are walkable after the build (the gates)
    // names them here, so that the index follows.
    void navigationChanged(const std::vector<int> &cells) {
        navIndex_.cellsChanged(flood_, surfaces_, cells);
        floodSearch_.cellsChanged(floodWork_.cells().data(), cells);
    }
    // The path search's state, which goes with the scratch grid.
    FloodSearch &floodSearch() { return floodSearch_; }
    // The paths the peds' actions ask for, within a budget of work per tick.
    PathOrders &pathOrders() { return pathOrders_; }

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
    NavigationIndex navIndex_;
    FloodSearch floodSearch_;
    PathOrders pathOrders_;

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

    // Path-finding
  public:
    // False outside the grid, else whether the seed flood reached the cell.
    bool isTileWalkable(int x, int y, int z) const;

  private:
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
    // Refiles the living pedestrians that sit in no vehicle, every vehicle and
    // the weapon items nobody holds.
    void buildDynamicSpatialGrid();
    SpatialGrid &staticSpatialGrid() { return staticGrid_; }
    const SpatialGrid &dynamicSpatialGrid() const { return dynamicGrid_; }
    const std::vector<MapObject *> &getObjectsAtTile(const TilePoint &p) const;

    // The highest world z a line of fire may reach: the head of a ped standing
    // on a floor of the top level, in the empty level the map reader adds.
    int lineOfFireCeiling() const;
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

    // Enemy squads: what mission creation asks (kernel/missions/mission_tactics.cpp)
  public:
    // The faction slot when set; else 0 for our agents and persuaded peds,
    // else the id divided by 8.
    static int squadNumberOf(const PedInstance &ped);
    // Active tactic records (kind set, not disabled) among all 128.
    int numTactics() const;
    bool hasCustomTactics() const { return numTactics() > 0; }
    // Whether an objective asks to eliminate the police or the enemy agents.
    bool isCombatSweep() const;
    // The enemy agents the squad settings control, squad 1 first, the lowest
    // ids of each squad.
    std::vector<PedInstance *> collectHeaderControlledEnemyAgents() const;
    bool isHeaderControlledEnemyAgent(const PedInstance *ped) const;

    // Enemy squads: what their tactics ask during play
    // (kernel/missions/mission_tactics.cpp)
    // The tactic the agents of a squad start with, or -1.
    int getRootTacticIndex(uint8_t squad) const;
    // The next tactic for an agent of the squad that finished the chain of
    // root `previous`, or -1.
    int claimNextRootTactic(uint8_t squad, int previous);
    void markRootTacticClaimed(int index);
    // Level references: 2 + 92 i names ped i; 23554 + 42 i or i itself names
    // vehicle i.
    PedInstance *resolveTacticPed(uint16_t ref) const;
    MapObject *resolveTacticVehicle(uint16_t ref) const;
    // The chain of the squad's first root, then its other records.
    std::vector<int> getTacticChain(uint8_t squad) const;
    // Gives every enemy agent of the squad the tactic; a hunter drops what
    // it was doing and gets full adrenaline.
    void updateSquadTactic(uint8_t squad, int tactic);
    // Gives the controlled agents the weapons the squad settings choose
    // (kernel/missions/mission_loadouts.cpp).
    void assignSquadLoadoutsFromHeader(WeaponManager &weapons);
    // Reseeds this thread's engine of random loadouts, for tests.
    static void seedLoadoutEngine(uint32_t seed);

  private:
    // Mission editing: what editors and tests change in a built mission
    // (kernel/missions/mission_editing.cpp). Every spawn gives null and
    // changes nothing without a map. An object that an objective targets or
    // lists for evacuation cannot be removed: remove the objective first.
  public:
    static constexpr size_t kMaxPeds = 256;
    static constexpr int kMaxStatics = 400;

    // A level ped of the type (a PedInstance::PedType), equipped as the
    // loader equips one; an agent of faction 1..7 takes an id of that enemy
    // squad. Null with 256 peds or no free id.
    PedInstance *spawnPed(uint32_t type, const TilePoint &pos, uint8_t direction, uint16_t baseAnim,
                          int faction);
    // Places our agent of squad slot 0..3 there, creating it when missing;
    // null for a slot above 3.
    PedInstance *spawnPlayerAgent(size_t slot, const TilePoint &pos, uint8_t direction);
    // Deletes the ped after every list, vehicle and other ped has let go of
    // it; what it held lies at its feet. False for a ped not in the list or
    // one an objective needs.
    bool removePed(PedInstance *ped);
    // An id of enemy squad `faction` (1..7) for an agent, moving a ped that
    // is no agent out of the squad's block if need be; -1 when none. `ped`
    // is not counted and takes the id.
    int allocateFactionSlot(int faction, PedInstance *ped);
    int countFactionAgents(int faction, const PedInstance *except) const;
    int countPlayerAgents() const;
    // The lowest of 0..3 that is no agent of ours' id, else -1.
    int findNextFreePlayerSlot() const;

    // False for a vehicle not in the list or one an objective needs; a
    // train car's neighbours close up behind it.
    bool removeVehicle(Vehicle *vehicle);
    void moveVehicleToIndex(size_t from, size_t to);

    // The static a level record of the type would give, with the lowest
    // free id below 400; `orientation` 64 or Static::kStaticOrientationEW
    // faces it east-west.
    Static *spawnStatic(uint16_t staticType, const TilePoint &pos, uint16_t anim,
                        uint8_t orientation);
    bool removeStatic(Static *object);

    // Whether an objective targets the object or lists it for evacuation.
    bool isNeededByObjective(const MapObject *object) const;
    // None of these moves the current objective. The mission owns what it
    // takes; a replacement out of range stays the caller's.
    void insertObjective(size_t index, ObjectiveDesc *objective);
    void replaceObjective(size_t index, ObjectiveDesc *objective);
    void removeObjective(size_t index);
    void clearObjectives();

    // Tactic records of the level copy. A neighbour is relinked only when
    // its link names the record; a previous of 0 marks a root.
    int addTactic(uint8_t squad, uint8_t kind, uint16_t p1, uint16_t p2, uint16_t p3, int after);
    bool deleteTactic(int index);
    // -1 clears the whole table.
    void clearTactics(int squad);
    void initDefaultTactics();

  private:
    // Every ped and vehicle lets go of an object leaving one of the lists,
    // and the script steps pointing into that list follow the removal.
    enum class EditedList { kPeds, kVehicles, kGroundWeapons };
    void forgetRemovedObject(MapObject *object, EditedList list, size_t index);

  private:
};

// Fired when a mission ends, with its end status.
struct MissionEndedEvent {
    Mission::Status status;
};

} // namespace cx_knl
