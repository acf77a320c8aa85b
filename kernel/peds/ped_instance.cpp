/*
 * Runs a ped's per-frame update, its action-state machine, and its friendliness, accuracy and IPA
 * queries, plus the mod bitmask and scripted-record helpers. doUpdateState runs the behaviour, the
 * current action, vehicle avoidance, the weapon action and shield recharge in that order, stopping
 * once health_ reaches 0. goToState and leaveState merge walking and shooting into compound
 * states, and wake waiting actions when the state changes. Agent accuracy combines perception,
 * mods and adrenaline; other peds use a base accuracy. Both are clamped to 0.05..0.98.
 */
#include "kernel/peds/ped_instance.h"

#include <algorithm>

#include "kernel/missions/mission_manager.h"
#include "kernel/peds/action.h"
#include "kernel/world/weapon.h"
#include "kernel/world/weapon_instance.h"

namespace cx_knl {

namespace {

constexpr double kMinAccuracy = 0.05;
constexpr double kMaxAccuracy = 0.98;
// Stands in for a base accuracy the character statistics left unset.
constexpr double kFallbackAccuracy = 0.5;

// One step of each body part at version 1.
constexpr uint16_t kModsTierUnit = 2730;
constexpr uint8_t kScriptEscape = 7;
constexpr uint8_t kScriptRelease = 9;

bool isPlayerSide(const PedInstance &p) {
    return p.isOurAgent() != 0 || p.persuader() != nullptr;
}

} // namespace

PedInstance::PedInstance(uint16_t id, Map *map, PedType type, bool ourAgent, int baseSpeed)
    : ShootableMovableMapObject(id, map, kNaturePed, baseSpeed), type_(type),
      ourAgent_(ourAgent ? 1 : 0) {
    // Every animation slot starts empty until it is assigned.
    animationSlots_.fill(kNoAnimation);
    unblockPath();
}

PedInstance::~PedInstance() {
    destroyAllActions(true);
    destroyUseWeaponAction();
}

void PedInstance::doUpdateState(unsigned int ms) {
    // Counts the cooldown down without unsigned wrap: 30 with ms 50 gives 0.
    boardingCooldown_ = boardingCooldown_ > ms ? boardingCooldown_ - ms : 0;
    Mission *mission = MissionManager::currentMission();
    if (mission != nullptr) {
        // The behaviour runs only within a mission, but actions run without one too.
        behaviour_.execute(ms, mission);
    }
    executeAction(ms, mission);
    if (mission != nullptr && health_ > 0 && vehicle_ == nullptr && !isDying() &&
        !isState(kPedActionStateHit)) {
        checkAndAvoidMovingVehicles(mission, ms);
    }
    if (health_ <= 0) {
        return;
    }
    if (!isDying() && !isState(kPedActionStateHit) &&
        (currentAction_ == nullptr || !currentAction_->blocksUseOfWeapons())) {
        executeUseWeaponAction(ms, mission);
        // Using a weapon can cost the ped its life, so health is checked again before recharging.
        if (health_ <= 0) {
            return;
        }
    }
    if (isDying()) {
        return;
    }
    // A shield in hand is spending its charge, not gaining it.
    for (WeaponInstance *item : weapons_) {
        if (item != selectedWeapon_ && item->isInstanceOf(Weapon::kWeaponTypeEnergyShield)) {
            item->rechargeEnergyShield(ms);
        }
    }
}

void PedInstance::goToState(PedActionState state, bool force) {
    if (health_ <= 0) {
        return;
    }
    // Example: Walk from StandAndShoot gives WalkAndShoot; a shoot request from Walk gives
    // WalkAndShoot, and from any other state StandAndShoot.
    PedActionState next = actionState_;
    switch (state) {
    case kPedActionStateStand:
    case kPedActionStateHit:
    case kPedActionStatePickUp:
    case kPedActionStatePutDown:
        next = state;
        break;
    case kPedActionStateWalk:
        next = actionState_ == kPedActionStateStandAndShoot ? kPedActionStateWalkAndShoot
                                                            : kPedActionStateWalk;
        break;
    case kPedActionStateShootRequest:
        next = actionState_ == kPedActionStateWalk ? kPedActionStateWalkAndShoot
                                                   : kPedActionStateStandAndShoot;
        break;
    default:
        // The shooting states are reached only through a request.
        break;
    }
    const bool changed = next != actionState_;
    actionState_ = next;
    // force replays the wake-up and animation even when the state is unchanged.
    if (force || changed) {
        resumeWaitingActions(true);
        synchDrawnAnimWithActionState();
    }
}

void PedInstance::leaveState(PedActionState state) {
    // Leaving a shoot request drops only the shooting half, and leaving Walk from WalkAndShoot
    // gives StandAndShoot; any other leave falls back to Stand.
    if (health_ <= 0 || state == kPedActionStateStand) {
        return;
    }
    PedActionState next = kPedActionStateStand;
    if (state == kPedActionStateShootRequest) {
        next = actionState_ == kPedActionStateWalkAndShoot ? kPedActionStateWalk
                                                           : kPedActionStateStand;
    } else if (state == kPedActionStateWalk && actionState_ == kPedActionStateWalkAndShoot) {
        next = kPedActionStateStandAndShoot;
    }
    if (next != actionState_) {
        actionState_ = next;
        resumeWaitingActions(true);
        synchDrawnAnimWithActionState();
    }
}

void PedInstance::resumeWaitingActions(bool onlyOtherStates) {
    if (currentAction_ != nullptr && currentAction_->isWaiting() &&
        (!onlyOtherStates || currentAction_->targetState() != actionState_)) {
        currentAction_->setRunning();
    }
    if (useWeaponAction_ != nullptr && useWeaponAction_->isWaiting()) {
        useWeaponAction_->setRunning();
    }
}

bool PedInstance::isFollowing() const {
    return currentAction_ != nullptr && (currentAction_->type() == Action::kActTypeFollow ||
                                         currentAction_->type() == Action::kActTypeFollowToShoot);
}

void PedInstance::putInVehicle(Vehicle *vehicle) {
    setOnMap(false);
    vehicle_ = vehicle;
}

bool PedInstance::isFriendlyFireProtected(const PedInstance *other) const {
    if (other == nullptr) {
        return false;
    }
    if (other == this) {
        return true;
    }
    // Our agents and persuaded peds are all on one side; other peds are protected only within the
    // same groupId_. A null ped is never protected, and the ped itself always is.
    if (isPlayerSide(*this) && isPlayerSide(*other)) {
        return true;
    }
    return groupId_ == other->groupId_;
}

bool PedInstance::getAccuracy(double &out) {
    double accuracy = 0.0;
    if (groupSubId_ == kPedTypeAgent) {
        // Example: perception amount 60 with a version 1 eye mod gives 0.6 * 0.75 + 0.1 + 0.05 * 2
        // = 0.65; an adrenaline multiplier of 2 takes off 0.05.
        accuracy = std::min(perception_.amount() / 100.0, 1.0) * 0.75 + 0.1;
        // The eyes count five times any other part; the chest not at all.
        static constexpr std::pair<Mod::EModType, double> kModBonus[] = {
            {Mod::kModTypeEyes, 0.05},  {Mod::kModTypeBrain, 0.01}, {Mod::kModTypeArms, 0.01},
            {Mod::kModTypeHeart, 0.01}, {Mod::kModTypeLegs, 0.01},
        };
        for (const auto &[part, perVersion] : kModBonus) {
            if (const Mod *mod = slot(part)) {
                accuracy += perVersion * (mod->version() + 1);
            }
        }
        // Adrenaline shakes the aim.
        const double adrenalineMultiplier = adrenaline_.getMultiplier();
        if (adrenalineMultiplier > 1.0) {
            accuracy -= 0.05 * (adrenalineMultiplier - 1.0);
        }
    } else {
        if (baseAccuracy_ <= 0.0) {
            // The fallback is written back for later calls. With a perception multiplier of 1, a
            // non-agent gets 0.5 * 0.5 = 0.25.
            baseAccuracy_ = kFallbackAccuracy;
        }
        accuracy = baseAccuracy_ * (perception_.getMultiplier() * 0.5);
    }
    out = std::clamp(accuracy, kMinAccuracy, kMaxAccuracy);
    // Always returns true; the value goes through out.
    return true;
}

IPAStim *PedInstance::ipaStim(IPAStim::IPAType type) {
    switch (type) {
    case IPAStim::kAdrenaline:
        return &adrenaline_;
    case IPAStim::kPerception:
        return &perception_;
    case IPAStim::kIntelligence:
        return &intelligence_;
    }
    // An unmatched type gives null, which both callers skip.
    return nullptr;
}

void PedInstance::initAllLevelsForIPAType(IPAStim::IPAType type, uint8_t amount, uint8_t target,
                                          uint8_t effect) {
    // Scales 0..255 to 0..99: 128 gives 50 and 255 gives 99.
    const auto percent = [](uint8_t v) { return static_cast<uint8_t>(v * 100 / 256); };
    if (IPAStim *stim = ipaStim(type)) {
        stim->setLevels(percent(amount), percent(target), percent(effect));
    }
}

void PedInstance::setIPAAmount(IPAStim::IPAType type, uint8_t amount) {
    if (IPAStim *stim = ipaStim(type)) {
        stim->setAmount(amount);
    }
}

float PedInstance::getPersuadedSpeedMultiplier() const {
    if (groupSubId_ != kPedTypeAgent) {
        return 1.0f;
    }
    const float m = adrenaline_.getMultiplier();
    if (m > 1.0f) {
        // Example: an adrenaline multiplier of 2 gives 2.3, and 0.5 gives 0.75; non-agents always
        // get 1.
        return (m - 1.0f) * 1.3f + 1.0f;
    }
    if (m < 1.0f) {
        return (m - 1.0f) * 0.5f + 1.0f;
    }
    return 1.0f;
}

uint16_t PedInstance::modsBitmaskFromTier(int tier) {
    // Example: tier 2 gives 5460; a tier outside 0..3 gives 0.
    return tier >= 0 && tier <= 3 ? static_cast<uint16_t>(tier * kModsTierUnit) : 0;
}

int PedInstance::tierFromModsBitmask(uint16_t mask) {
    // The top bit is ignored, and any mask that is not exactly 1..3 units reads as tier 0.
    switch (mask & 0x7FFF) {
    case kModsTierUnit:
        return 1;
    case 2 * kModsTierUnit:
        return 2;
    case 3 * kModsTierUnit:
        return 3;
    default:
        return 0;
    }
}

uint16_t PedInstance::getModsInfoBitmask() const {
    uint16_t mask = 0;
    for (int part = 0; part < Mod::kNumModTypes; ++part) {
        if (const Mod *mod = slot(static_cast<Mod::EModType>(part))) {
            // Each part holds version + 1 in two bits starting at bit 2 * part + 1. Example: part
            // 0 at version 1 adds 2 << 1 = 4.
            mask = static_cast<uint16_t>(mask | ((mod->version() + 1) << (2 * part + 1)));
        }
    }
    return mask;
}

bool PedInstance::isScriptReleaseToWander() const {
    return !scriptedRecords_.empty() && scriptedRecords_.back().type == kScriptRelease;
}

bool PedInstance::isScriptLooping() const {
    if (scriptedRecords_.empty()) {
        return false;
    }
    const uint8_t last = scriptedRecords_.back().type;
    // A script loops unless its last record is a release or an escape.
    return last != kScriptRelease && last != kScriptEscape;
}

void PedInstance::setScriptReleaseToWander(bool release) {
    if (!release) {
        // Clearing pops every trailing release record.
        while (isScriptReleaseToWander()) {
            scriptedRecords_.pop_back();
        }
        return;
    }
    // Appending only while looping means a second call doesn't stack another release, and an
    // escaping script is never released.
    if (isScriptLooping()) {
        ScriptStep step;
        step.type = kScriptRelease;
        scriptedRecords_.push_back(step);
    }
}

} // namespace cx_knl
