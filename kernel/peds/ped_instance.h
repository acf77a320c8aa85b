#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "engine/cx_color.h"
#include "kernel/missions/mod.h"
#include "kernel/peds/action.h"
#include "kernel/peds/behaviour.h"
#include "kernel/peds/flood_search.h"
#include "kernel/peds/ipa_stim.h"
#include "kernel/peds/script_step.h"
#include "kernel/world/shootable_movable_map_object.h"
#include "kernel/world/weapon_holder.h"

namespace cx_knl {

struct DirMoveType;
class MovementAction;
class Squad;
class UseWeaponAction;
class GenericCar;
class Vehicle;
class WalkAction;
class WeaponInstance;
struct FloodNode;

// What the body is doing; the actions move the ped between these.
enum PedActionState : int {
    kPedActionStateStand = 0,
    kPedActionStateStandAndShoot = 1,
    kPedActionStateWalk = 2,
    kPedActionStateWalkAndShoot = 3,
    kPedActionStateHit = 4,
    kPedActionStatePickUp = 5,
    kPedActionStatePutDown = 6,
    // Only ever asked for: it becomes one of the two shooting states.
    kPedActionStateShootRequest = 7,
};

// Every person on a mission map: the player's agents, enemy agents, police,
// guards, criminals and civilians.
class PedInstance : public ShootableMovableMapObject, public WeaponHolder, public ModOwner {
  public:
    // Bit values, so that rules can take a set of kinds.
    enum PedType : uint32_t {
        kPedTypeCivilian = 1,
        kPedTypeAgent = 2,
        kPedTypePolice = 4,
        kPedTypeGuard = 8,
        kPedTypeCriminal = 16,
    };

    // Group id to sub-id, equal ids in insertion order; sub-id 0 means any.
    class Mmuu32_t : public std::multimap<uint32_t, uint32_t> {
      public:
        // Sub-id 0 replaces every entry of the id; another sub-id goes
        // behind the id's entries unless already there.
        void add(uint32_t id, uint32_t sub);
        // Sub-id 0 removes the whole id; another, its first entry.
        void rm(uint32_t id, uint32_t sub);
        // Whether the entry matches: sub 0 or the id's first entry being 0
        // match any sub-id.
        bool holds(uint32_t id, uint32_t sub) const;
        bool isIn_All(const Mmuu32_t &other) const;
    };

    // The group sub-ids an elimination objective can aim at: the ped types'
    // values, which the mission gives the peds as their sub-ids.
    enum objGroupDefMasks : uint32_t {
        kObjGroupDefNone = 0,
        kObjGroupDefCivilian = 1,
        kObjGroupDefAgent = 2,
        kObjGroupDefPolice = 4,
        kObjGroupDefGuard = 8,
        kObjGroupDefCriminal = 16,
    };

    static constexpr int kAgentMaxHealth = 16;
    static constexpr int kDefaultShootReactionTime = 200;
    static constexpr uint32_t kPlayerGroupId = 1;
    static constexpr int kAgentMaxSpeedWithOverweight = 64;
    // Whatever its base speed, a ped in panic runs at this.
    static constexpr int kPanicSpeed = 256;
    static constexpr int kTimeToSmokeBurn = 10000;
    static constexpr int kNumAnimationSlots = 56;
    static constexpr uint16_t kNoAnimation = 0xFFFF;

    // The animation slots: four weapon tables of one slot per weapon
    // animation group, then one slot each.
    static constexpr int kNumWeaponGroups = 11;
    enum AnimationSlot : int {
        kSlotStand = 0,
        kSlotWalk = 11,
        kSlotStandAndShoot = 22,
        kSlotWalkAndShoot = 33,
        kSlotPickupOrDrop = 44,
        kSlotHit = 45,
        kSlotDying = 46,
        kSlotDead = 47,
        kSlotVaporize = 48,
        kSlotSink = 49,
        kSlotDeadAgent = 50,
        kSlotWalkBurning = 51,
        kSlotDyingBurning = 52,
        kSlotSmoking = 53,
        kSlotDeadBurnt = 54,
        kSlotPersuaded = 55,
    };
    // Weapon animation groups the ped knows by name.
    static constexpr int kWeaponGroupEnergyShield = 5;
    static constexpr int kWeaponGroupCloneShield = 10;
    static constexpr std::array<uint16_t, 6> kDisguiseBases = {626, 833, 1744, 1330, 1537, 1123};
    static constexpr uint8_t kIPALevelStart = 50;

    static inline bool player_invulnerable_ = false;

    PedInstance(uint16_t id, Map *map, PedType type, bool ourAgent, int baseSpeed);
    ~PedInstance() override;

    void draw(const cx_eng::Point2D &screenPos) override;
    uint16_t getDrawAnimation() const override;
    uint8_t getDrawFrame() const override;
    void doUpdateState(unsigned int ms) override;
    void handleAnimationEnded() override;

    // Weapon selection hooks; they switch the drawn animation to the new
    // weapon group.
    void handleWeaponSelected(WeaponInstance *selected, WeaponInstance *old) override;
    void handleWeaponDeselected(WeaponInstance *old) override;
    void handleWeaponRemoved(WeaponInstance *removed) override;

    // Body state. Both do nothing for a dead ped.
    void goToState(PedActionState state, bool force = false);
    void leaveState(PedActionState state);
    bool isState(PedActionState state) const { return actionState_ == state; }
    bool pickupWeapon() const { return actionState_ == kPedActionStatePickUp; }

    Behaviour &behaviour() { return behaviour_; }
    const Behaviour &behaviour() const { return behaviour_; }
    bool isFollowing() const;
    bool isInPanic() const { return behaviour_.isInPanic(); }

    // Animations: the slots filled from a base animation id; agents (base 1)
    // use fixed ids for their weapons.
    void setAnimations(uint16_t base);
    // Index into the animation player of a slot, kNoAnimation when unset.
    uint16_t animationSlot(int slot) const { return animationSlots_.at(static_cast<size_t>(slot)); }
    // The selected weapon's animation group, 0..10; 0 with nothing selected.
    int weaponAnimationGroup() const;
    // Draws one of the clone shield's disguises for the group's stand and
    // walk slots.
    void pickCloneShieldDisguise();
    void synchDrawnAnimWithActionState();
    void playStandOrWalkAnimation();
    void playStandAndShootAnimation();
    void playWalkAndShootAnimation();
    void playPickupOrDropAnimation();
    void playHitAnimation();
    void playDyingAnimation();
    void playDeadAnimation();
    void playVaporizeAnimation();
    void playSinkAnimation();
    void playDeadAgentAnimation();
    void playWalkBurnAnimation();
    void playDyingBurnAnimation();
    void playSmokeBurnAnimation();
    void playDeadBurnAnimation();
    void playPersuadedAnimation();
    // True while a death animation plays, or with no health left.
    bool isDying() const;
    bool isVaporizing() const;
    bool isSinking() const;
    // The picture of draw() at `pos`, for the agent selector.
    void drawSelectorAnim(const cx_eng::Point2D &pos);
    bool isAvoidingVehicle() const { return avoidingVehicle_ != 0; }
    void setAvoidingVehicle(bool avoiding) { avoidingVehicle_ = avoiding ? 1 : 0; }
    bool initMovementToDestination(Mission *mission, const TilePoint &destination) override;
    bool doMove(unsigned int ms) override;

    PedType type() const { return type_; }
    // Vehicles read the flag as a byte, so keep it one.
    uint8_t isOurAgent() const { return ourAgent_; }

    Vehicle *inVehicle() const { return vehicle_; }
    // Takes the ped off the map into the vehicle; the vehicle keeps its own
    // passenger list.
    void putInVehicle(Vehicle *vehicle);

    // True when this ped's shots must spare `other`.
    bool isFriendlyFireProtected(const PedInstance *other) const;
    // The hit accuracy, 0.05..0.98; an unset base accuracy becomes 0.5 for good.
    bool getAccuracy(double &out);

    // The level file gives the levels on a 0..255 scale; nothing for an
    // unknown type.
    void initAllLevelsForIPAType(IPAStim::IPAType type, uint8_t amount, uint8_t target,
                                 uint8_t effect);
    void setIPAAmount(IPAStim::IPAType type, uint8_t amount);
    // Null for an unknown type.
    IPAStim *ipaStim(IPAStim::IPAType type);

    // An agent's adrenaline, as it speeds the peds it has persuaded: boosts
    // count 1.3 times, slowdowns half.
    float getPersuadedSpeedMultiplier() const;

    // Mods as two bits a body part, version + 1, legs from bit 1 up; a
    // uniform tier sets every part alike.
    static uint16_t modsBitmaskFromTier(int tier);
    static int tierFromModsBitmask(uint16_t mask);
    uint16_t getModsInfoBitmask() const;

    // --- Cyberware tier (ped_mods.cpp) ---
    // Refits the six slots with the catalogue's mods of version tier - 1;
    // tier 0, or no catalogue, leaves them empty. The tier is kept clamped
    // to 0..3.
    void applyCyberwareTier(int tier);
    // --- end cyberware tier ---

    // Scripts end in a release (kind 9) or an escape (kind 7), or else loop.
    bool isScriptReleaseToWander() const;
    bool isScriptLooping() const;
    void setScriptReleaseToWander(bool release);
    void setScriptLooping(bool on) { setScriptReleaseToWander(!on); }

    IPAStim &adrenaline() { return adrenaline_; }
    IPAStim &perception() { return perception_; }
    IPAStim &intelligence() { return intelligence_; }
    const IPAStim &adrenaline() const { return adrenaline_; }
    const IPAStim &perception() const { return perception_; }
    const IPAStim &intelligence() const { return intelligence_; }

    uint32_t groupId() const { return groupId_; }
    void setGroupId(uint32_t id) { groupId_ = id; }
    uint32_t groupSubId() const { return groupSubId_; }
    void setGroupSubId(uint32_t id) { groupSubId_ = id; }

    // The ped that persuaded this one, or null.
    PedInstance *persuader() const { return persuader_; }
    void setPersuader(PedInstance *persuader) { persuader_ = persuader; }
    bool isPersuaded() const { return persuaded_ != 0; }
    void setPersuaded(bool persuaded) { persuaded_ = persuaded ? 1 : 0; }
    uint16_t persuasionPoints() const { return persuasionPoints_; }
    void setPersuasionPoints(uint16_t points) { persuasionPoints_ = points; }
    std::set<PedInstance *> &persuadedPeds() { return persuadedPeds_; }

    // While above 0 the ped does not board vehicles by itself.
    uint32_t boardingCooldown() const { return boardingCooldown_; }
    void setBoardingCooldown(uint32_t ms) { boardingCooldown_ = ms; }

    std::vector<ScriptStep> &scriptedRecords() { return scriptedRecords_; }
    const std::vector<ScriptStep> &scriptedRecords() const { return scriptedRecords_; }
    bool isScriptReleased() const { return scriptReleased_ != 0; }
    void setScriptReleased(bool released) { scriptReleased_ = released ? 1 : 0; }

    MovementAction *currentAction() const { return currentAction_; }
    MovementAction *defaultActions() const { return defaultActions_; }
    MovementAction *altActions() const { return altActions_; }

    double baseAccuracy() const { return baseAccuracy_; }
    void setBaseAccuracy(double accuracy) { baseAccuracy_ = accuracy; }
    int timeBeforeCheck() const { return timeBeforeCheck_; }
    void setTimeBeforeCheck(int ms) { timeBeforeCheck_ = ms; }
    int sightRange() const { return sightRange_; }
    void setSightRange(int range) { sightRange_ = range; }

    uint32_t objectGroupMask() const { return objectGroupMask_; }
    void setObjectGroupMask(uint32_t mask) { objectGroupMask_ = mask; }
    uint32_t hostileMask() const { return hostileMask_; }
    void setHostileMask(uint32_t mask) { hostileMask_ = mask; }
    Mmuu32_t &enemyGroupDefs() { return enemyGroupDefs_; }
    Mmuu32_t &emulatedGroupDefs() { return emulatedGroupDefs_; }
    std::set<uint32_t> &friendPedTypes() { return friendPedTypes_; }
    std::set<PedInstance *> &friends() { return friends_; }

    PedActionState actionState() const { return actionState_; }
    uint16_t baseAnimation() const { return baseAnimation_; }
    void setBaseAnimation(uint16_t anim) { baseAnimation_ = anim; }
    int cyberwareTier() const { return cyberwareTier_; }
    // The tier alone, the mods as they are (a level gives both apart).
    void setCyberwareTier(int tier) { cyberwareTier_ = tier; }
    uint8_t levelState() const { return levelState_; }
    void setLevelState(uint8_t state) { levelState_ = state; }
    int faction() const { return faction_; }
    void setFaction(int faction) { faction_ = faction; }

  protected:
    PedType type_;
    Behaviour behaviour_{this};
    // Chains of actions; the ped owns them. Null until the action code gives
    // the ped some.
    MovementAction *currentAction_ = nullptr;
    MovementAction *defaultActions_ = nullptr;
    MovementAction *altActions_ = nullptr;
    std::vector<ScriptStep> scriptedRecords_;
    UseWeaponAction *useWeaponAction_ = nullptr;
    std::array<uint16_t, kNumAnimationSlots> animationSlots_;
    PedActionState actionState_ = kPedActionStateStand;
    uint32_t objectGroupMask_ = 0;
    uint32_t hostileMask_ = 0;
    Mmuu32_t enemyGroupDefs_;
    Mmuu32_t emulatedGroupDefs_;
    std::set<uint32_t> friendPedTypes_;
    std::set<ShootableMapObject *> hostilesFound_;
    std::set<PedInstance *> friends_;
    std::set<PedInstance *> pedsEmulatingGroup_;
    uint32_t groupSubId_ = 0;
    uint32_t groupId_ = 0;
    int timeBeforeCheck_ = 1000;
    double baseAccuracy_ = 0.1;
    int sightRange_ = 0;
    Vehicle *vehicle_ = nullptr; // not owned
    uint8_t ourAgent_;
    PedInstance *persuader_ = nullptr;
    uint16_t persuasionPoints_ = 0;
    std::set<PedInstance *> persuadedPeds_;
    uint8_t persuaded_ = 0;
    WeaponInstance *weaponToReselect_ = nullptr;
    IPAStim adrenaline_{IPAStim::kAdrenaline, kIPALevelStart, kIPALevelStart};
    IPAStim perception_{IPAStim::kPerception, kIPALevelStart, kIPALevelStart};
    IPAStim intelligence_{IPAStim::kIntelligence, kIPALevelStart, kIPALevelStart};
    uint32_t boardingCooldown_ = 0;
    uint8_t avoidingVehicle_ = 0;
    uint8_t wasAvoiding_ = 0;
    uint16_t baseAnimation_ = 1;
    int cyberwareTier_ = 0;
    uint8_t levelState_ = 0;
    int faction_ = -1;
    uint8_t hunter_ = 0;
    uint8_t scriptReleased_ = 0;

  private:
    // Sets running the current movement action and the use-weapon action
    // that wait for the body; with `onlyOtherStates`, a movement action
    // only when it waits for a state other than the present one.
    void resumeWaitingActions(bool onlyOtherStates);
    // Stops any shooting and drops the use-weapon action, then plays `slot`
    // from its first frame.
    void playSingleAnimation(int slot, bool stopsShooting);
    // Whether the player shows `slot` (a set slot within its list).
    // The index in the player's queue of what it plays, kNoAnimation when
    // it plays nothing.
    uint16_t playingIndex() const;
    bool isPlayingSlot(int slot) const;
    // Whether one of the stand, walk or shoot slots of the weapon group shows.
    bool isPlayingDirectionalSlot() const;
    void drawAt(const cx_eng::Point2D &pos, bool checkLimits);
    // Player indexes of the disguises' stand and walk animations, in
    // kDisguiseBases order; added once, on the first disguise.
    std::vector<uint16_t> disguiseAnimations_;

    // Action queues (ped_actions.cpp)
  public:
    // Runs the current chain for one tick; true when an action that ran
    // said so.
    bool executeAction(unsigned int ms, Mission *mission);
    void executeUseWeaponAction(unsigned int ms, Mission *mission);
    // Takes the action (and any chain behind it). Without `append` it
    // replaces the running chain, or waits behind an action that may not be
    // interrupted.
    void addMovementAction(MovementAction *action, bool append);
    // Puts the action in front of everything, as a hit reaction goes: the
    // current action is asked to suspend whatever it answers.
    void putInFrontOfCurrent(MovementAction *action);
    // Take the chain and append it to the scripted chain of that source.
    void addToDefaultActions(MovementAction *chain);
    void addToAltActions(MovementAction *chain);
    void setCurrentActionWithSource(Action::ActionSource source);
    void resetActions(Action::ActionSource source);
    void cancelAltActions();
    void destroyAltActions();
    void destroyAllActions(bool all);
    // A null item means the selected one.
    bool canAddUseWeaponAction(WeaponInstance *item = nullptr);
    // Whether the body may start using a weapon now: not dying, hit or held by
    // a blocking action, and no use still running (a finished one is dropped).
    bool isFreeToUseWeapon();
    UseWeaponAction *useWeaponAction() const { return useWeaponAction_; }
    // Takes the action into the use-weapon slot, dropping any former one.
    void setUseWeaponAction(UseWeaponAction *action);
    void destroyUseWeaponAction();
    void stopUsingWeapon();
    bool canTakeAction(Action::ActionType type) const;
    // The selected item ran dry in a use-weapon action: take up another.
    void handleSelectedWeaponHasNoAmmo();
    // Drops every chain and leaves the ped wandering in its direction.
    void releaseScriptToWander();
    void addActionWalk(const TilePoint &destination, bool append);
    void addActionFollowPed(PedInstance *ped);

    // Weapon and vehicle orders (ped_item_orders.cpp)
    void addActionPutdown(uint8_t slot, bool append);
    void addActionDriveVehicle(GenericCar *car, const TilePoint &destination, bool append);
    // Walk-then-act chains, built for the caller to add or script.
    WalkAction *createActionPickup(WeaponInstance *weapon);
    WalkAction *createActionEnterVehicle(Vehicle *vehicle);
    // On the way into a vehicle: its current action (or, with none, its
    // first scripted one) is the entering or the walk to it.
    bool isEnteringVehicle() const;

  private:
    // Makes the scripted chain of `source` current, every action of it reset.
    void makeScriptedChainCurrent(Action::ActionSource source);
    // Deletes every one-off action from `from` to the end of its chain,
    // leaving scripted actions in their chains.
    void deleteOneOffActions(MovementAction *from);
    // Deletes a scripted chain: its own actions and the one-off actions
    // linked among them that the running chain does not hold.
    void deleteScriptedChain(MovementAction *&head, Action::ActionSource source);
    void appendToScriptedChain(MovementAction *&head, MovementAction *chain,
                               Action::ActionSource source);

    // Combat, damage and death (ped_combat.cpp, ped_damage.cpp)
  public:
    bool canSelectWeapon(WeaponInstance *weapon) override;
    // Takes the item out of the inventory and lays it at the ped's feet, in
    // the running mission's ground list; null when the slot is empty or no
    // mission runs (the item then stays held).
    WeaponInstance *dropWeapon(uint8_t index);
    // Drops everything, each item somewhere in the ped's cell.
    void dropAllWeapons();
    // A shield protects only while selected and switched on: one that ran
    // empty or was stopped by a hit does not.
    bool isEnergyShieldActivated() const;
    bool isCloneShieldActivated() const;
    // Ends an automatic burst, the ped's own and its followers'.
    void stopShooting();
    // Moves the aim of a running shot.
    void updateShootingTarget(const WorldPoint &aimed);
    int getTimeBetweenShoots(WeaponInstance *weapon) const;
    // Pulls the aimed point onto the weapon's range, then spreads it by the
    // ped's accuracy.
    void adjustAimedPtWithRangeAndAccuracy(Weapon *weapon, WorldPoint *aimed);
    bool inSightRange(const MapObject *object) const;

    void handleHit(DamageToInflict &damage) override;
    // True when the hit left the ped with no health.
    bool takeDamage(DamageToInflict &damage);
    void handleDeath(const DamageToInflict &damage);
    // False when the ped does not fall (an invulnerable agent of ours) or
    // cannot show it.
    bool startVoidFall();
    void handleVoidFall();
    void finalizeDeathState();
    // A suicide kills, whatever armour the ped wears, unless invulnerable.
    void commitSuicide();

    // Getting out of a vehicle (ped_exit_placement.cpp)
  public:
    // Shows the ped again on a reachable cell beside its vehicle (around its
    // own position when it sits in none) and forgets the vehicle.
    void leaveVehicle();

    // Path-finding and path walking (ped_path_finding.cpp, ped_movement.cpp)
  public:
    // The search from the ped's cell to the destination's over the
    // mission's scratch grid; true when the destination can be reached. The
    // labels stay in the scratch grid for createPath until the mission's
    // search wipes them.
    bool floodMap(Mission *mission, const TilePoint &destination);
    // initMovementToDestination in two parts, so that its search may run
    // over several ticks. The first does the checks and begins the search
    // (for `owner`, kPathSearching) or answers at once; after the search has
    // answered, the second makes the path to `resolved`.
    enum PathStart { kPathNone, kPathSet, kPathSearching };
    PathStart beginPathTo(Mission *mission, const TilePoint &destination, uint32_t owner,
                          TilePoint *resolved);
    // What became of a path built after its search: set, none (the search
    // found no way), or to be searched again from where the ped now stands,
    // as the way found no longer serves: a cell on it shut since, or the ped
    // was moved off the cells the search reached to where no straight leg
    // joins it to them.
    enum PathBuild { kPathBuilt, kPathNotFound, kPathSearchAgain };
    // `searchedFrom`: where the ped stood when its search began.
    PathBuild finishPathTo(Mission *mission, const TilePoint &resolved, bool found,
                           const TilePoint &searchedFrom);
    // The cells from the ped (not included) to the destination along the
    // labels of floodMap, at each cell the first best kind of step: straight,
    // diagonal, then slopes and level changes; empty when they lead nowhere.
    void createPath(Mission *mission, FloodNode *scratch, std::vector<TilePoint> &tiles);
    void buildFinalDestinationPath(Mission *mission, std::vector<TilePoint> &tiles,
                                   const TilePoint &destination);
    void smoothPath(Mission *mission);
    bool isStraightLineWalkable(Mission *mission, const TilePoint &from, const TilePoint &to) const;
    void showPath(int scrollX, int scrollY, cx_eng::CXColor colour);

  private:
    // Whether a path that is one straight leg is looked for (kTry), or was
    // already and is not (kSkip).
    enum class OneLeg { kTry, kSkip };
    // Begins the search, or answers at once: with `oneLeg` kTry it may find
    // the path one leg before any search (oneLegFirst).
    PathStart beginFlood(Mission *mission, const TilePoint &destination, uint32_t owner,
                         OneLeg oneLeg);
    // Whether beginFlood looks for the one-leg path before the search, which
    // the path built after it then need not look for again.
    static bool oneLegFirst(Mission *mission, const TilePoint &dest, uint32_t owner);
    static TilePoint oneLegEnd(const TilePoint &dest);
    void setOneLegPath(Mission *mission, const TilePoint &last);
    // `searchedFrom` is null when nothing moved or changed since the search.
    PathBuild finishPath(Mission *mission, const TilePoint &resolved, bool found, OneLeg oneLeg,
                         const TilePoint *searchedFrom);
    // createPath as if the ped stood at `from`.
    void createPathFrom(Mission *mission, FloodNode *scratch, const TilePoint &from,
                        std::vector<TilePoint> &tiles) const;
    // The points of buildFinalDestinationPath for a walk from `from`,
    // appended to `points`, and their flat-ground flags (bit 1, as
    // chooseStraightLegs takes them) to `flat` when given.
    void buildPathPoints(std::vector<TilePoint> &tiles, const TilePoint &destination,
                         const TilePoint &from, std::vector<TilePoint> &points,
                         std::vector<uint8_t> *flat) const;
    // Appends points from `first` on to the path, only those whose `keep`
    // flags have bit 2 when given, reusing spare nodes.
    void appendToPath(Mission *mission, const std::vector<TilePoint> &points, size_t first,
                      const std::vector<uint8_t> *keep);
    // smoothPath's choice over the ped's position and the points after it
    // (q), whose flags tell with bit 1 which are on flat ground: it sets
    // bit 2 of the points kept. A path straight from a search is a shortest
    // walk, which lets it pass over points out of one leg's reach unlooked
    // at.
    void chooseStraightLegs(Mission *mission, const std::vector<TilePoint> &q,
                            std::vector<uint8_t> &flat, bool shortestWalk);
    // The leg of the path being walked. Steps are taken along the line from
    // where the leg began, with the distance covered kept to the fraction,
    // so that every position the ped passes lies on a cell the line crosses
    // and short ticks still move it.
    struct WalkLeg {
        bool active = false;
        TilePoint to;
        int fromX = 0;
        int fromY = 0;
        // Where the last step put the ped: anything else moved it meanwhile.
        int atX = 0;
        int atY = 0;
        double along = 0.0;
    };
    WalkLeg walkLeg_;

    // Straight walking and stepping aside from vehicles
    // (ped_straight_walk.cpp, ped_vehicle_avoidance.cpp)
  public:
    // Result bits of moveToDir.
    static constexpr uint8_t kMoveDirWalked = 0x01;
    static constexpr uint8_t kMoveDirTurned = 0x02;
    static constexpr uint8_t kMoveDirBlocked = 0x04;
    static constexpr uint8_t kMoveDirNoNavigation = 0x08;
    static constexpr uint8_t kMoveDirNoDirection = 0x10;
    static constexpr uint8_t kMoveDirGaveUp = 0x40;

    // Walks the ped straight over the navigation grid: in `direction`
    // (0..255), or with -1 toward the world point (x, y), or with -1 and x
    // or y -1 on in its own direction. A non-zero *distance caps the walk;
    // with `reportDistance` it receives the distance walked. A speed of 0 or
    // less is the ped's own. With `mayDrop` the ped may go down off an edge,
    // which sets *dropped. Returns kMoveDir* bits.
    uint8_t moveToDir(Mission *mission, unsigned int ms, DirMoveType &record, int direction, int x,
                      int y, int *distance, bool reportDistance, int speed, bool mayDrop,
                      bool *dropped);
    // Steps the ped out of the way of the first moving vehicle that threatens
    // it; true when it stepped aside this tick.
    bool checkAndAvoidMovingVehicles(Mission *mission, unsigned int ms);
    bool wasAvoidingVehicle() const { return wasAvoiding_ != 0; }

    // Hit reactions and use-weapon factories (hit_actions.cpp,
    // use_weapon_actions.cpp)
  public:
    // Stops any shooting and puts the reaction the hit calls for in front of
    // everything; a hit of a kind without a reaction adds nothing.
    void insertHitAction(DamageToInflict &d);
    // 0 when the ped may not shoot its selected weapon now; else 1 for a
    // burst, 2 for a single shot. The persuaded peds shoot at `aimed` too.
    uint8_t addActionShootAt(const WorldPoint &aimed);
    void addActionUseMedikit(WeaponInstance *item);
    void addActionUseEnergyShield(WeaponInstance *item);

    // Relations, persuasion and level effects (ped_relations.cpp)
  public:
    void addEnemyGroupDef(uint32_t id, uint32_t sub) { enemyGroupDefs_.add(id, sub); }
    void rmEnemyGroupDef(uint32_t id, uint32_t sub) { enemyGroupDefs_.rm(id, sub); }
    void addEmulatedGroupDef(uint32_t id, uint32_t sub) { emulatedGroupDefs_.add(id, sub); }
    void rmEmulatedGroupDef(uint32_t id, uint32_t sub) { emulatedGroupDefs_.rm(id, sub); }
    bool isInEnemyGroupDef(uint32_t id, uint32_t sub) const {
        return enemyGroupDefs_.holds(id, sub);
    }
    bool isInEmulatedGroupDef(uint32_t id, uint32_t sub) const {
        return emulatedGroupDefs_.holds(id, sub);
    }
    // With `idsOnly` the sub-ids are not compared.
    bool isInEmulatedGroupDef(const Mmuu32_t &other, bool idsOnly) const;
    // A police officer on its own remembers who passed for one of its group.
    bool isFriendWith(PedInstance *other);
    // A mask of 0 means the ped's own hostile mask.
    bool isHostileTo(ShootableMapObject *target, uint32_t mask);
    bool hasAccessCard() const;
    const std::set<PedInstance *> &pedsEmulatingGroup() const { return pedsEmulatingGroup_; }
    std::set<ShootableMapObject *> &hostilesFound() { return hostilesFound_; }

    // Points this ped needs to persuade a ped of `type`; saturates at 65535.
    uint16_t getRequiredPointsToPersuade(PedType type) const;
    bool canPersuade(PedInstance *target, int range) const;
    void handlePersuadedBy(PedInstance *persuader);
    void addPersuaded(PedInstance *p);
    void removePersuaded(PedInstance *p) { persuadedPeds_.erase(p); }
    void setNewOwner(PedInstance *owner);
    // Followers board with their persuader and get out with it.
    void informPersuadedToEnterVehicle(Vehicle *vehicle);
    void dropPersuadedFromCar(Vehicle *vehicle);
    // On death: a follower leaves its persuader, an agent of ours hands its
    // followers to the first live squad member.
    void updatePersuadedRelations(Squad *squad);

    int applySpeedModifier(int speed) override;
    bool isHunter() const { return hunter_ != 0; }
    void setHunter(bool hunter) { hunter_ = hunter ? 1 : 0; }

    // Mission editing (kernel/missions/mission_editing.cpp)
  public:
    // Lets go of an object that leaves the mission: a chain naming it is
    // dropped (the scripted one rebuilt from the steps), and so are the
    // behaviours' targets, the relations and the vehicle that name it.
    void forgetObject(const MapObject *object, Mission *mission);
};

} // namespace cx_knl
