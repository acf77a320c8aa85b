#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "kernel/missions/mod.h"
#include "kernel/peds/ipa_stim.h"
#include "kernel/peds/script_step.h"
#include "kernel/world/shootable_movable_map_object.h"

namespace cx_knl {

class MovementAction;
class UseWeaponAction;
class Vehicle;
class WeaponInstance;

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
class PedInstance : public ShootableMovableMapObject, public ModOwner {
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
    class Mmuu32_t : public std::multimap<uint32_t, uint32_t> {};

    static constexpr int kAgentMaxHealth = 16;
    static constexpr int kDefaultShootReactionTime = 200;
    static constexpr uint32_t kPlayerGroupId = 1;
    static constexpr int kAgentMaxSpeedWithOverweight = 64;
    static constexpr int kTimeToSmokeBurn = 10000;
    static constexpr int kNumAnimationSlots = 56;
    static constexpr uint16_t kNoAnimation = 0xFFFF;
    static constexpr uint8_t kIPALevelStart = 50;

    static inline bool player_invulnerable_ = false;

    PedInstance(uint16_t id, Map *map, PedType type, bool ourAgent, int baseSpeed);
    ~PedInstance() override;

    void draw(const cx_eng::Point2D &screenPos) override;
    void doUpdateState(unsigned int ms) override;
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
    int boardingCooldown() const { return boardingCooldown_; }
    void setBoardingCooldown(int ms) { boardingCooldown_ = ms; }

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
    uint8_t levelState() const { return levelState_; }
    void setLevelState(uint8_t state) { levelState_ = state; }
    int faction() const { return faction_; }
    void setFaction(int faction) { faction_ = faction; }

  protected:
    PedType type_;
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
    int boardingCooldown_ = 0;
    uint8_t avoidingVehicle_ = 0;
    uint8_t wasAvoiding_ = 0;
    uint16_t baseAnimation_ = 1;
    int cyberwareTier_ = 0;
    uint8_t levelState_ = 0;
    int faction_ = -1;
    uint8_t hunter_ = 0;
    uint8_t scriptReleased_ = 0;
};

} // namespace cx_knl
