// Editing a built mission: spawning and removing its objects, editing its
// objectives and the tactic records of its level copy. Nothing in the game
// calls these; editors and tests do, and the exporter writes the result.

#include <algorithm>
#include <array>
#include <bitset>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "engine/animation_manager.h"
#include "kernel/missions/level_data.h"
#include "kernel/missions/mission.h"
#include "kernel/missions/mission_manager.h"
#include "kernel/missions/objectives.h"
#include "kernel/missions/ped_manager.h"
#include "kernel/peds/action_markers.h"
#include "kernel/peds/item_actions.h"
#include "kernel/peds/ped_instance.h"
#include "kernel/peds/script_step.h"
#include "kernel/peds/vehicle_actions.h"
#include "kernel/peds/wait_actions.h"
#include "kernel/peds/walk_actions.h"
#include "kernel/world/projectile_shot.h"
#include "kernel/world/squad.h"
#include "kernel/world/static.h"
#include "kernel/world/train.h"
#include "kernel/world/vehicle.h"
#include "kernel/world/weapon_instance.h"
#include "utils/log.h"

namespace cx_knl {

namespace {

using LevelData::Tactics;

// Ids 0 to 7 lie below this; our agents use 0 to 3.
constexpr int kFirstLevelPedId = 8;
// Peds outside a faction prefer ids from here to kMaxPedId.
constexpr int kFirstCityPedId = 64;
constexpr int kMaxPedId = 255;
// Faction f owns ids 8f to 8f + 7, e.g. faction 1 has 8 to 15 and faction 7 has 56 to 63, so
// faction blocks fill the ids below kFirstCityPedId.
constexpr int kFactionIds = 8;
constexpr int kFirstFaction = 1;
constexpr int kLastFaction = 7;
constexpr int kMaxPlayerSlot = 3;
// New peds are 32 units square and 256 high, two tiles of 128.
constexpr int kPedSizeXY = 32;
constexpr int kPedSizeZ = 256;
constexpr uint16_t kOurAgentBaseAnim = 1;
constexpr int kLastTactic = Mission::kMaxTactics - 1;

// State, kind and orientation byte written into the record of a new static.
constexpr uint8_t kNewStaticState = 4;
constexpr uint8_t kNewStaticKind = 3;
constexpr uint8_t kStaticFacesEW = 0x40;
// An orientation of 64 is also taken as facing east-west.
constexpr uint16_t kFacingEW = 64;

using PedIds = std::bitset<kMaxPedId + 1>;

// Logs why an edit was turned down.
void refuse(const char *function, const std::string &message) {
    Log::error(Log::k_FLG_GAME, "Mission", function, message);
}

// Animations are only set up when the animation manager exists.
bool animationsAvailable() {
    return cx_eng::AnimationManager::singletonIfAny() != nullptr;
}

// The lowest id of [first, last] in no use and outside [skipFirst, skipLast].
std::optional<int> lowestFree(const PedIds &used, int first, int last, int skipFirst = 1,
                              int skipLast = 0) {
    // The default skip range [1, 0] is empty; e.g. lowestFree(used, 8, 63, 16, 23) never returns
    // 16 to 23.
    for (int id = first; id <= last; ++id) {
        if (!used.test(id) && (id < skipFirst || id > skipLast)) {
            return id;
        }
    }
    return std::nullopt;
}

// Converts any map object pointer to the base type so objects of different kinds compare by
// identity.
const MapObject *asObject(const MapObject *object) {
    return object;
}

// Whether a movement action aims at, walks to, rides or picks up `object`.
bool refersTo(const MovementAction *action, const MapObject *object);

// Walks the chain through next(); null is an empty chain.
bool chainRefersTo(const MovementAction *head, const MapObject *object) {
    for (const MovementAction *a = head; a != nullptr; a = a->next()) {
        if (refersTo(a, object)) {
            return true;
        }
    }
    return false;
}

// Each action kind is checked against its own target; ReplaceCurrentAction is searched through the
// chain it holds; any other kind refers to nothing.
bool refersTo(const MovementAction *action, const MapObject *object) {
    if (const auto *a = dynamic_cast<const WalkAction *>(action)) {
        return a->target() != nullptr && asObject(a->target()) == object;
    }
    if (const auto *a = dynamic_cast<const FollowAction *>(action)) {
        return a->target() != nullptr && asObject(a->target()) == object;
    }
    if (const auto *a = dynamic_cast<const FollowToShootAction *>(action)) {
        return a->target() != nullptr && asObject(a->target()) == object;
    }
    if (const auto *a = dynamic_cast<const WaitForPedRendezvousAction *>(action)) {
        return a->other() != nullptr && asObject(a->other()) == object;
    }
    if (const auto *a = dynamic_cast<const WaitBeforeShootingAction *>(action)) {
        return a->target() != nullptr && asObject(a->target()) == object;
    }
    if (const auto *a = dynamic_cast<const FireWeaponAction *>(action)) {
        return a->target() != nullptr && asObject(a->target()) == object;
    }
    if (const auto *a = dynamic_cast<const EnterVehicleAction *>(action)) {
        return a->vehicle() != nullptr && asObject(a->vehicle()) == object;
    }
    if (const auto *a = dynamic_cast<const DriveVehicleAction *>(action)) {
        return a->car() != nullptr && asObject(a->car()) == object;
    }
    if (const auto *a = dynamic_cast<const DriveTrainAction *>(action)) {
        return a->head() != nullptr && asObject(a->head()) == object;
    }
    if (const auto *a = dynamic_cast<const PickupWeaponAction *>(action)) {
        return a->weapon() != nullptr && asObject(a->weapon()) == object;
    }
    if (const auto *a = dynamic_cast<const ReplaceCurrentAction *>(action)) {
        return chainRefersTo(a->action(), object);
    }
    return false;
}

// The animation a new static of the type shows (offset 14 of its record,
// and offset 18 for all but trees).
uint16_t staticAnimation(uint16_t type, uint16_t anim, bool ew) {
    // Unlisted types get 0.
    switch (type) {
    case 1:
        return ew ? 619 : 618;
    case 5:
    case 6:
    case 7:
    case 8:
        return 1040;
    case 10: {
        // Signs come in pairs: the odd member faces north-south.
        const uint16_t a = anim != 0 ? anim : 1045;
        if (ew) {
            return (a & 1) != 0 ? a + 1 : a;
        }
        return (a & 1) == 0 ? a - 1 : a;
    }
    case 12:
    case 13:
    case 14:
    case 15: {
        uint16_t a = anim != 0 ? anim : 1077;
        // Snaps to the start of a group of eight; e.g. 1090 becomes 1077 + 13 / 8 * 8 = 1085, and
        // 1086 when facing east-west.
        if (a >= 1077 && a <= 1115) {
            a = static_cast<uint16_t>(1077 + (a - 1077) / 8 * 8);
        }
        return ew ? a + 1 : a;
    }
    case 18:
        return ew ? 553 : 552;
    case 19:
        return ew ? 551 : 550;
    case 21:
        return ew ? 557 : 556;
    case 25:
        return 561;
    case 26:
        return 562;
    case 31:
        // A known pair takes the member that matches the facing; any other anim is kept, and 0
        // means 570.
        if (anim == 574 || anim == 575) {
            return ew ? 575 : 574;
        }
        if (anim == 572 || anim == 573) {
            return ew ? 573 : 572;
        }
        return anim != 0 ? anim : 570;
    case 32:
        return anim != 0 ? anim : 1959;
    case 38:
        return ew ? 392 : 395;
    default:
        return 0;
    }
}

// Peds and vehicles waiting on `object` as their path blocker are released, so none keeps a
// pointer to a removed object.
void unblockMoversOf(const std::vector<PedInstance *> &peds, const std::vector<Vehicle *> &vehicles,
                     const MapObject *object) {
    const auto unblock = [object](ShootableMovableMapObject *mover) {
        if (mover != nullptr && mover->pathBlocker().blocker == object) {
            mover->unblockPath();
        }
    };
    std::for_each(peds.begin(), peds.end(), unblock);
    std::for_each(vehicles.begin(), vehicles.end(), unblock);
}

// Trees keep two animation values in their record; spawnStatic handles them apart.
constexpr uint16_t kTreeType = 22;

// Values of 200 and above are kept; below that 3 gives 233, 2 gives 230 and any other value 227.
uint16_t treeAnimation(uint16_t anim) {
    if (anim >= 200) {
        return anim;
    }
    return anim == 3 ? 233 : anim == 2 ? 230 : 227;
}

} // namespace

// --- What a ped lets go of ----------------------------------------------------

void PedInstance::forgetObject(const MapObject *object, Mission *mission) {
    // Null asks nothing to be forgotten.
    if (object == nullptr) {
        return;
    }
    // When the default chain refers to the object, every action goes and, for a live ped that is
    // not our agent, the chain is rebuilt from its script steps; otherwise only the alternative
    // and current actions that refer to it are dropped.
    if (chainRefersTo(defaultActions_, object)) {
        // The script steps have already let go of the object: rebuild from them.
        destroyAllActions(true);
        if (mission != nullptr && health_ > 0 && ourAgent_ == 0) {
            MissionManager::buildScriptedActionsForPed(mission, this);
        }
    } else {
        if (chainRefersTo(altActions_, object)) {
            cancelAltActions();
        }
        if (chainRefersTo(currentAction_, object)) {
            resetActions(Action::kActionSourceDefault);
        }
    }

    // A ped also leaves the behaviour components, the persuasion links, the friends and the group
    // lists.
    if (object->nature() == MapObject::kNaturePed) {
        const auto *gone = static_cast<const PedInstance *>(object);
        for (const auto &component : behaviour_.components()) {
            component->forgetPed(gone);
        }
        if (persuader_ == gone) {
            persuader_ = nullptr;
        }
        std::erase_if(persuadedPeds_, [gone](const PedInstance *p) { return p == gone; });
        std::erase_if(friends_, [gone](const PedInstance *p) { return p == gone; });
        std::erase_if(pedsEmulatingGroup_, [gone](const PedInstance *p) { return p == gone; });
    }
    // Hostiles seen and the vehicle held are cleared whatever kind the object is.
    std::erase_if(hostilesFound_,
                  [object](const ShootableMapObject *s) { return asObject(s) == object; });
    if (vehicle_ != nullptr && asObject(vehicle_) == object) {
        vehicle_ = nullptr;
    }
}

// --- Peds -------------------------------------------------------------------

PedInstance *Mission::spawnPed(uint32_t type, const TilePoint &pos, uint8_t direction,
                               uint16_t baseAnim, int faction) {
    // Only five ped types can be spawned; any other value gives null.
    const auto pedType = static_cast<PedInstance::PedType>(type);
    switch (pedType) {
    case PedInstance::kPedTypeCivilian:
    case PedInstance::kPedTypeAgent:
    case PedInstance::kPedTypePolice:
    case PedInstance::kPedTypeGuard:
    case PedInstance::kPedTypeCriminal:
        break;
    default:
        return nullptr;
    }
    // Null without a map or when the ped list is full.
    if (map_ == nullptr || peds_.size() >= kMaxPeds) {
        return nullptr;
    }
    const bool agent = pedType == PedInstance::kPedTypeAgent;
    // An agent with faction 1 to 7 takes an id from its faction's block; any other ped takes the
    // lowest unused id.
    const bool squadAgent = agent && faction >= kFirstFaction && faction <= kLastFaction;

    std::optional<int> id;
    if (squadAgent) {
        const int slot = allocateFactionSlot(faction, nullptr);
        if (slot >= 0) {
            id = slot;
        }
    } else {
        PedIds used;
        for (const PedInstance *p : peds_) {
            if (p != nullptr && p->id() <= kMaxPedId) {
                used.set(p->id());
            }
        }
        if (agent) {
            // An agent without faction may take any id from 8 up.
            id = lowestFree(used, kFirstLevelPedId, kMaxPedId);
        } else {
            // Other peds prefer 64 and up, then 8 to 63; e.g. with 64 to 255 all taken, a civilian
            // gets the lowest free id from 8.
            id = lowestFree(used, kFirstCityPedId, kMaxPedId);
            if (!id) {
                id = lowestFree(used, kFirstLevelPedId, kFirstCityPedId - 1);
            }
        }
    }
    if (!id) {
        return nullptr;
    }

    PedManager catalogue;
    const int speed = agent ? catalogue.getStats(PedInstance::kPedTypeAgent, true)->speed
                            : catalogue.getDefaultSpeed(pedType);
    const uint16_t base = baseAnim != 0 ? baseAnim : PedManager::getDefaultBaseAnim(pedType);
    // Health is clamped to [-1, 255].
    const int health = std::clamp(catalogue.getStats(pedType, agent)->health, -1, 255);

    auto ped =
        std::make_unique<PedInstance>(static_cast<uint16_t>(*id), map_, pedType, false, speed);
    ped->setDirection(direction);
    ped->setHealth(health);
    ped->setStartHealth(health);
    // Without the animation manager the ped gets no animations or stand state, only its base
    // animation.
    if (animationsAvailable()) {
        ped->setAnimations(base);
        ped->goToState(kPedActionStateStand, true);
    }
    ped->setBaseAnimation(base);
    ped->setSize(kPedSizeXY, kPedSizeXY, kPedSizeZ);
    ped->setPosition(pos);
    // All three stimulant kinds start at zero levels.
    for (IPAStim::IPAType kind :
         {IPAStim::kAdrenaline, IPAStim::kIntelligence, IPAStim::kPerception}) {
        ped->initAllLevelsForIPAType(kind, 0, 0, 0);
    }
    ped->setGroupSubId(pedType);

    switch (pedType) {
    case PedInstance::kPedTypeCivilian:
        catalogue.initCivilian(ped.get(), health);
        break;
    // A spawned agent is set up as an enemy agent.
    case PedInstance::kPedTypeAgent:
        catalogue.initEnemyAgent(ped.get(), 0, health, false);
        break;
    case PedInstance::kPedTypePolice:
        catalogue.initPolice(ped.get(), health);
        break;
    case PedInstance::kPedTypeGuard:
        catalogue.initGuard(ped.get(), health);
        break;
    case PedInstance::kPedTypeCriminal:
        catalogue.initCriminal(ped.get(), health);
        break;
    }
    if (squadAgent) {
        ped->setFaction(faction);
    }
    // Appended to the list before the tier check, which looks at the ped as it now stands in the
    // mission.
    PedInstance *placed = ped.release();
    peds_.push_back(placed);
    if (isHeaderControlledEnemyAgent(placed)) {
        placed->applyCyberwareTier(cyberTier_);
    }
    return placed;
}

// Enemy agents of one faction, leaving out `except`; 0 for a faction outside 1 to 7.
int Mission::countFactionAgents(int faction, const PedInstance *except) const {
    if (faction < kFirstFaction || faction > kLastFaction) {
        return 0;
    }
    return static_cast<int>(std::count_if(peds_.begin(), peds_.end(), [&](const PedInstance *p) {
        return p != nullptr && p != except && p->type() == PedInstance::kPedTypeAgent &&
               p->isOurAgent() == 0 && squadNumberOf(*p) == faction;
    }));
}

// Returns an id in the faction's block, given to `ped` when one is passed, or -1 when the faction
// is out of range, holds eight agents already, or, for a new ped, the list is full.
int Mission::allocateFactionSlot(int faction, PedInstance *ped) {
    if (faction < kFirstFaction || faction > kLastFaction ||
        countFactionAgents(faction, ped) >= kFactionIds ||
        (ped == nullptr && peds_.size() >= kMaxPeds)) {
        return -1;
    }
    // E.g. faction 3 gives ids 24 to 31.
    const int first = kFactionIds * faction;
    const int last = first + kFactionIds - 1;
    // The ped itself does not count as using its id, so its own id is free to keep.
    PedIds used;
    for (const PedInstance *p : peds_) {
        if (p != nullptr && p != ped && p->id() <= kMaxPedId) {
            used.set(p->id());
        }
    }
    const auto holder = [&](int id) -> PedInstance * {
        for (PedInstance *p : peds_) {
            if (p != nullptr && p != ped && p->id() == id) {
                return p;
            }
        }
        return nullptr;
    };

    std::optional<int> result = lowestFree(used, first, last);
    if (!result) {
        // With the block full, the first holder that is not an agent is moved out, to an id from
        // 64 up, else to one from 8 to 63 outside this block; its old id is taken; e.g. a civilian
        // holding 16 moves to 64 and faction 2 gets 16.
        for (int id = first; id <= last && !result; ++id) {
            PedInstance *occupant = holder(id);
            if (occupant == nullptr || occupant->type() == PedInstance::kPedTypeAgent) {
                continue;
            }
            std::optional<int> elsewhere = lowestFree(used, kFirstCityPedId, kMaxPedId);
            if (!elsewhere) {
                elsewhere = lowestFree(used, kFirstLevelPedId, kFirstCityPedId - 1, first, last);
            }
            if (!elsewhere) {
                return -1;
            }
            occupant->setId(static_cast<uint16_t>(*elsewhere));
            result = id;
        }
    }
    if (!result) {
        return -1;
    }
    // For a new ped only the id is returned, and spawnPed gives it to the ped it builds.
    if (ped != nullptr) {
        ped->setId(static_cast<uint16_t>(*result));
    }
    return *result;
}

// Peds marked as our agents, whatever their id.
int Mission::countPlayerAgents() const {
    return static_cast<int>(std::count_if(peds_.begin(), peds_.end(), [](const PedInstance *p) {
        return p != nullptr && p->isOurAgent() != 0;
    }));
}

// Lowest of slots 0 to 3 not used as an id by one of our agents; -1 when all four are taken.
int Mission::findNextFreePlayerSlot() const {
    for (int slot = 0; slot <= kMaxPlayerSlot; ++slot) {
        if (std::none_of(peds_.begin(), peds_.end(), [slot](const PedInstance *p) {
                return p != nullptr && p->isOurAgent() != 0 && p->id() == slot;
            })) {
            return slot;
        }
    }
    return -1;
}

// An agent already in the slot is only moved; otherwise a new one is built and placed; the slot's
// spawn point follows in both cases.
PedInstance *Mission::spawnPlayerAgent(size_t slot, const TilePoint &pos, uint8_t direction) {
    if (map_ == nullptr || slot > static_cast<size_t>(kMaxPlayerSlot)) {
        return nullptr;
    }
    auto it = std::find_if(peds_.begin(), peds_.end(), [slot](const PedInstance *p) {
        return p != nullptr && p->isOurAgent() != 0 && p->id() == slot;
    });
    PedInstance *agent = it != peds_.end() ? *it : nullptr;
    if (agent != nullptr) {
        agent->setPosition(pos);
        agent->setDirection(direction);
    } else {
        if (peds_.size() >= kMaxPeds) {
            return nullptr;
        }
        PedManager catalogue;
        const CharacterStats &stats = *catalogue.getStats(PedInstance::kPedTypeAgent, true);
        const int health = std::clamp(stats.health, -1, 255);
        auto ped = std::make_unique<PedInstance>(static_cast<uint16_t>(slot), map_,
                                                 PedInstance::kPedTypeAgent, true, stats.speed);
        ped->setDirection(direction);
        ped->setHealth(health);
        ped->setStartHealth(health);
        if (animationsAvailable()) {
            ped->setAnimations(kOurAgentBaseAnim);
            ped->goToState(kPedActionStateStand, true);
        }
        ped->setSize(kPedSizeXY, kPedSizeXY, kPedSizeZ);
        ped->setPosition(pos);
        for (IPAStim::IPAType kind :
             {IPAStim::kAdrenaline, IPAStim::kIntelligence, IPAStim::kPerception}) {
            ped->initAllLevelsForIPAType(kind, 0, 0, 0);
        }
        ped->setGroupSubId(PedInstance::kPedTypeAgent);
        // The squad's agents lead the ped list, where the casualty count and
        // every loop over the other peds expect them.
        const auto squadEnd = std::find_if(peds_.begin(), peds_.end(), [](const PedInstance *p) {
            return p == nullptr || p->isOurAgent() == 0;
        });
        // Position of the insertion, used to shift steps that name peds by position.
        const auto at = static_cast<size_t>(squadEnd - peds_.begin());
        agent = ped.release();
        peds_.insert(squadEnd, agent);
        // Rendezvous steps name peds by list position: those at or after the insertion move up by
        // one, e.g. a step naming 2 names 3 after an insertion at 2.
        for (PedInstance *p : peds_) {
            if (p == nullptr) {
                continue;
            }
            for (ScriptStep &step : p->scriptedRecords()) {
                if (step.type == ScriptStep::kTypeRendezvous && step.objectIndex >= 0 &&
                    static_cast<size_t>(step.objectIndex) >= at) {
                    ++step.objectIndex;
                }
            }
        }
        // The new agent fills the squad slot matching its id.
        squad_->setMember(slot, agent);
    }
    setSquadSpawnPoint(slot, pos, direction);
    return agent;
}

// True when a target objective aims at the object or an evacuation lists it; null is never needed.
bool Mission::isNeededByObjective(const MapObject *object) const {
    if (object == nullptr) {
        return false;
    }
    return std::any_of(objectives_.begin(), objectives_.end(), [object](const ObjectiveDesc *o) {
        if (const auto *t = dynamic_cast<const TargetObjective *>(o)) {
            return t->target() == object;
        }
        if (const auto *e = dynamic_cast<const ObjEvacuate *>(o)) {
            return std::any_of(e->peds().begin(), e->peds().end(),
                               [object](const PedInstance *p) { return asObject(p) == object; });
        }
        return false;
    });
}

// False when the ped is null, not in the list or needed by an objective; otherwise every link to
// it is cut before it is deleted.
bool Mission::removePed(PedInstance *ped) {
    const auto it = std::find(peds_.begin(), peds_.end(), ped);
    if (ped == nullptr || it == peds_.end()) {
        return false;
    }
    if (isNeededByObjective(ped)) {
        refuse(
            "removePed",
            fmt::format("Ped {} is needed by an objective: remove the objective first", ped->id()));
        return false;
    }
    // The list position, taken before erasing, lets steps that name later peds shift down.
    const auto index = static_cast<size_t>(it - peds_.begin());

    // Dropped from the armed and escaped lists.
    removeArmedPed(ped);
    std::erase(escapedPeds_, ped);
    // Its followers go to another of our agents, as when it dies.
    ped->updatePersuadedRelations(squad_.get());
    // Every squad slot holding it is emptied.
    for (size_t slot = 0; slot < Squad::kMaxSlot; ++slot) {
        if (squad_->member(slot) == ped) {
            squad_->setMember(slot, nullptr);
        }
    }
    // It leaves each car as passenger and as driver.
    for (Vehicle *v : vehicles_) {
        if (v == nullptr) {
            continue;
        }
        if (std::find(v->passengers().begin(), v->passengers().end(), ped) !=
            v->passengers().end()) {
            v->dropPassenger(ped);
        }
        if (v->getDriver() == ped) {
            v->setDriver(nullptr, true);
        }
    }
    // What it carried stays in the mission, lying where it stood.
    ped->deselectWeapon();
    // Each carried weapon goes to the ground at the ped's position, unowned.
    while (ped->numWeapons() > 0) {
        WeaponInstance *item = ped->removeWeaponAtIndex(0);
        item->setOwner(nullptr);
        item->setMap(map_);
        item->setPosition(ped->position());
        item->setOnMap(true);
        addWeaponToGround(item);
    }

    // Erased before forgetting, so the loops there do not visit it; deleted only after every
    // reference is gone.
    peds_.erase(peds_.begin() + static_cast<std::ptrdiff_t>(index));
    forgetRemovedObject(ped, EditedList::kPeds, index);
    delete ped;
    return true;
}

// Steps naming the removed position lose it and those after it shift down, e.g. with index 3 a
// step naming 3 becomes -1, 5 becomes 4 and 2 stays; then every other reference to the object is
// dropped.
void Mission::forgetRemovedObject(MapObject *object, EditedList list, size_t index) {
    // The steps whose object index points into the list.
    const uint8_t stepType = list == EditedList::kPeds       ? ScriptStep::kTypeRendezvous
                             : list == EditedList::kVehicles ? ScriptStep::kTypeEnterVehicle
                                                             : ScriptStep::kTypePickup;
    for (PedInstance *p : peds_) {
        if (p == nullptr) {
            continue;
        }
        for (ScriptStep &step : p->scriptedRecords()) {
            if (step.type != stepType || step.objectIndex < 0) {
                continue;
            }
            const auto at = static_cast<size_t>(step.objectIndex);
            if (at == index) {
                step.objectIndex = -1;
            } else if (at > index) {
                --step.objectIndex;
            }
        }
    }
    // Each ped lets go of the object in its actions, behaviour and lists.
    for (PedInstance *p : peds_) {
        if (p != nullptr) {
            p->forgetObject(object, this);
        }
    }
    // Ground weapons owned by the object lose their owner.
    for (WeaponInstance *w : weaponsOnGround_) {
        if (w->owner() != nullptr && asObject(w->owner()) == object) {
            w->setOwner(nullptr);
        }
    }
    unblockMoversOf(peds_, vehicles_, object);
    // Shots fired by it, with it, or hitting it are dropped.
    std::erase_if(projectileShots_, [object](const std::unique_ptr<ProjectileShot> &s) {
        const DamageToInflict &d = s->damage();
        return (d.owner != nullptr && asObject(d.owner) == object) ||
               (d.weapon != nullptr && asObject(d.weapon) == object) ||
               (s->hitObject() != nullptr && asObject(s->hitObject()) == object);
    });
    // The dynamic grid is rebuilt only when it exists, so it holds no removed object.
    if (dynamicGrid_.width() > 0) {
        buildDynamicSpatialGrid();
    }
}

// --- Vehicles ---------------------------------------------------------------

bool Mission::removeVehicle(Vehicle *vehicle) {
    // False when null, not listed or needed by an objective; train links, passengers and every
    // reference are cut before deletion.
    const auto it = std::find(vehicles_.begin(), vehicles_.end(), vehicle);
    if (vehicle == nullptr || it == vehicles_.end()) {
        return false;
    }
    if (isNeededByObjective(vehicle)) {
        refuse("removeVehicle",
               fmt::format("Vehicle {} is needed by an objective: remove the objective first",
                           vehicle->id()));
        return false;
    }
    const auto index = static_cast<size_t>(it - vehicles_.begin());
    // Any car coupled to the removed one is coupled to its follower instead, e.g. A to B to C
    // loses B and becomes A to C; removing something that is not a body cuts the links to it.
    auto *car = dynamic_cast<TrainBody *>(vehicle);
    TrainBody *after = car != nullptr ? car->nextCar() : nullptr;
    for (Vehicle *v : vehicles_) {
        auto *body = dynamic_cast<TrainBody *>(v);
        if (body != nullptr && body != vehicle && body->nextCar() == vehicle) {
            body->setNextCar(after);
        }
    }
    // Out beside the vehicle while it still stands there.
    while (!vehicle->passengers().empty()) {
        // Stops if a drop does not shrink the list, which would otherwise loop without end.
        const size_t aboard = vehicle->passengers().size();
        // The Vehicle base version is called, not an override.
        vehicle->Vehicle::dropPassenger(vehicle->passengers().front());
        if (vehicle->passengers().size() == aboard) {
            break;
        }
    }
    // Erased, then forgotten, then deleted, as in removePed.
    vehicles_.erase(it);
    forgetRemovedObject(vehicle, EditedList::kVehicles, index);
    delete vehicle;
    return true;
}

// Out-of-range or equal positions do nothing.
void Mission::moveVehicleToIndex(size_t from, size_t to) {
    if (from >= vehicles_.size() || to >= vehicles_.size() || from == to) {
        return;
    }
    // The vehicle at `from` lands at `to` and those between shift by one; e.g. [a, b, c, d] with 1
    // to 3 becomes [a, c, d, b].
    if (from < to) {
        std::rotate(vehicles_.begin() + static_cast<std::ptrdiff_t>(from),
                    vehicles_.begin() + static_cast<std::ptrdiff_t>(from) + 1,
                    vehicles_.begin() + static_cast<std::ptrdiff_t>(to) + 1);
    } else {
        std::rotate(vehicles_.begin() + static_cast<std::ptrdiff_t>(to),
                    vehicles_.begin() + static_cast<std::ptrdiff_t>(from),
                    vehicles_.begin() + static_cast<std::ptrdiff_t>(from) + 1);
    }
    // Steps name vehicles by position: they follow the move.
    const auto f = static_cast<int>(from);
    const auto t = static_cast<int>(to);
    for (PedInstance *p : peds_) {
        if (p == nullptr) {
            continue;
        }
        for (ScriptStep &step : p->scriptedRecords()) {
            int &i = step.objectIndex;
            if (step.type != ScriptStep::kTypeEnterVehicle || i < 0) {
                continue;
            }
            // Following the example, steps naming 1 now name 3, and those naming 2 and 3 now name
            // 1 and 2.
            if (i == f) {
                i = t;
            } else if (f < t && i > f && i <= t) {
                --i;
            } else if (t < f && i >= t && i < f) {
                ++i;
            }
        }
    }
}

// --- Statics ----------------------------------------------------------------

Static *Mission::spawnStatic(uint16_t staticType, const TilePoint &pos, uint16_t anim,
                             uint8_t orientation) {
    // The record keeps the type in one byte.
    if (map_ == nullptr || staticType > 0xFF) {
        return nullptr;
    }
    // A new static takes the lowest unused id below kMaxStatics; null when all are taken.
    std::bitset<kMaxStatics> used;
    for (const std::unique_ptr<Static> &s : statics_) {
        if (s != nullptr && s->id() < kMaxStatics) {
            used.set(s->id());
        }
    }
    int id = 0;
    while (id < kMaxStatics && used.test(static_cast<size_t>(id))) {
        ++id;
    }
    if (id == kMaxStatics) {
        return nullptr;
    }

    // Either the value 64 or the static's own east-west constant means facing east-west.
    const bool ew = orientation == kFacingEW || orientation == Static::kStaticOrientationEW;
    LevelData::Statics record;
    record.setPosition(pos);
    record.state = kNewStaticState;
    record.kind = kNewStaticKind;
    record.type = static_cast<uint8_t>(staticType);
    record.orientation = ew ? kStaticFacesEW : 0;
    // A tree shows the resolved animation and keeps its number in the first slot; e.g. anim 2
    // gives 230 and (230 - 227) / 3 + 1 = 2.
    if (staticType == kTreeType) {
        const uint16_t shown = treeAnimation(anim);
        record.anims[2] = shown;
        record.anims[0] = static_cast<uint16_t>((shown - 227) / 3 + 1);
    } else {
        const uint16_t shown = staticAnimation(staticType, anim, ew);
        record.anims[0] = shown;
        record.anims[2] = shown;
    }
    // The record is written out and loaded through the same path as a level's statics.
    std::array<uint8_t, LevelData::Statics::kSize> bytes{};
    record.write(bytes);

    std::unique_ptr<Static> made = Static::loadInstance(bytes, static_cast<uint16_t>(id), map_);
    if (made == nullptr) {
        return nullptr;
    }
    made->setPosition(pos);
    made->setAnimBase(staticType == kTreeType ? record.anims[2] : record.anims[0]);
    // addStatic takes ownership and returns the placed static.
    return addStatic(std::move(made));
}

// False when null or not listed; the static lives on in `gone` until return, while peds drop their
// links to it.
bool Mission::removeStatic(Static *object) {
    const auto it =
        std::find_if(statics_.begin(), statics_.end(),
                     [object](const std::unique_ptr<Static> &s) { return s.get() == object; });
    if (object == nullptr || it == statics_.end()) {
        return false;
    }
    std::unique_ptr<Static> gone = std::move(*it);
    statics_.erase(it);
    for (PedInstance *p : peds_) {
        if (p != nullptr) {
            p->forgetObject(object, this);
        }
    }
    // A gate holds up whoever waits for it to open.
    unblockMoversOf(peds_, vehicles_, object);
    // Only shots that hit it refer to a static.
    std::erase_if(projectileShots_, [object](const std::unique_ptr<ProjectileShot> &s) {
        return s->hitObject() != nullptr && asObject(s->hitObject()) == object;
    });
    // The static grid, when it exists, is refilled from the statics that remain.
    if (staticGrid_.width() > 0) {
        staticGrid_.clear();
        for (const std::unique_ptr<Static> &s : statics_) {
            if (s != nullptr) {
                insertIntoSpatialGrid(staticGrid_, s.get());
            }
        }
    }
    return true;
}

// --- Objectives -------------------------------------------------------------

void Mission::insertObjective(size_t index, ObjectiveDesc *objective) {
    // The mission owns the objective; a position past the end appends, and null is ignored.
    if (objective == nullptr) {
        return;
    }
    const size_t at = std::min(index, objectives_.size());
    objectives_.insert(objectives_.begin() + static_cast<std::ptrdiff_t>(at), objective);
}

void Mission::replaceObjective(size_t index, ObjectiveDesc *objective) {
    if (objective == nullptr || index >= objectives_.size()) {
        return;
    }
    // The old objective is deleted; a null or out-of-range call changes nothing.
    delete std::exchange(objectives_[index], objective);
}

void Mission::removeObjective(size_t index) {
    if (index >= objectives_.size()) {
        return;
    }
    delete objectives_[index];
    objectives_.erase(objectives_.begin() + static_cast<std::ptrdiff_t>(index));
}

void Mission::clearObjectives() {
    // Every objective is deleted and the list is left empty.
    for (ObjectiveDesc *o : std::exchange(objectives_, {})) {
        delete o;
    }
}

// --- Tactics ----------------------------------------------------------------

int Mission::addTactic(uint8_t squad, uint8_t kind, uint16_t p1, uint16_t p2, uint16_t p3,
                       int after) {
    // Takes the first record from 1 up whose kind is 0; record 0 is never handed out; -1 when none
    // is free.
    LevelData::LevelDataAll &level = levelData_;
    int index = -1;
    for (int i = 1; i <= kLastTactic && index < 0; ++i) {
        if (level.tactic(static_cast<size_t>(i)).kind == 0) {
            index = i;
        }
    }
    if (index < 0) {
        return -1;
    }
    // A previous of 0 marks a root, so a record after record 0 is one; record
    // 0, the default tactic, still goes on with it.
    const bool linked = after >= 0 && after <= kLastTactic && after != index;
    Tactics t;
    t.previous = linked ? static_cast<uint16_t>(after) : 0;
    t.squad = squad;
    t.kind = kind;
    t.param1 = p1;
    t.param2 = p2;
    t.param3 = p3;
    if (linked) {
        Tactics before = level.tactic(static_cast<size_t>(after));
        // Inserted into a chain, the new record keeps the rest of it. Every
        // root has previous 0, so behind record 0 no follower can be told.
        const uint16_t rest = before.next;
        // A follower is kept only when it links back to `after`, so a chain that does not link
        // back is left as it is; e.g. with 3 to 7 and new record 5 the chain becomes 3 to 5 to 7.
        if (after != 0 && rest >= 1 && rest <= kLastTactic &&
            level.tactic(rest).previous == static_cast<uint16_t>(after)) {
            Tactics follower = level.tactic(rest);
            follower.previous = static_cast<uint16_t>(index);
            level.setTactic(rest, follower);
            t.next = rest;
        }
        before.next = static_cast<uint16_t>(index);
        level.setTactic(static_cast<size_t>(after), before);
    }
    level.setTactic(static_cast<size_t>(index), t);
    return index;
}

// Unlinks the record from its chain, joins its neighbours and clears it; record 0 is only cleared.
bool Mission::deleteTactic(int index) {
    if (index < 0 || index > kLastTactic) {
        return false;
    }
    LevelData::LevelDataAll &level = levelData_;
    const Tactics gone = level.tactic(static_cast<size_t>(index));
    // A previous of 0 counts as none, so the follower becomes a root.
    const bool hasPrevious = gone.previous >= 1 && gone.previous <= kLastTactic;
    // A root's previous is 0: record 0 may go on with it, as addTactic links.
    if (index > 0 && gone.previous <= kLastTactic) {
        Tactics before = level.tactic(gone.previous);
        if (before.next == static_cast<uint16_t>(index)) {
            before.next = gone.next;
            level.setTactic(gone.previous, before);
        }
    }
    // E.g. deleting 5 from 3 to 5 to 7 gives 3 to 7, with 7's previous set to 3.
    if (index > 0 && gone.next >= 1 && gone.next <= kLastTactic) {
        Tactics follower = level.tactic(gone.next);
        if (follower.previous == static_cast<uint16_t>(index)) {
            follower.previous = hasPrevious ? gone.previous : 0;
            level.setTactic(gone.next, follower);
        }
    }
    // The record and its claimed and finished flags are reset.
    level.setTactic(static_cast<size_t>(index), Tactics{});
    setTacticClaimed(index, false);
    setTacticFinished(index, false);
    return true;
}

// -1 clears every record; otherwise only the squad's records.
void Mission::clearTactics(int squad) {
    for (size_t i = 0; i < LevelData::kTacticCount; ++i) {
        if (squad == -1 || levelData_.tactic(i).squad == squad) {
            levelData_.setTactic(i, Tactics{});
        }
    }
}

void Mission::initDefaultTactics() {
    // The squad infos block is zeroed before the new counts are set.
    std::span<uint8_t> settings =
        levelData_.at(LevelData::kSquadInfosOffset, LevelData::SquadInfos::kSize);
    std::fill(settings.begin(), settings.end(), uint8_t{0});
    LevelData::SquadInfos squads;
    // Five squads of eight agents each, with target mask 2.
    squads.squads = 5;
    squads.agentsPerSquad = 8;
    squads.targetMask = 2;
    levelData_.setSquadInfos(squads);
    Tactics disabled;
    disabled.flags = Tactics::kFlagDisabled;
    // Every tactic record, record 0 included, is replaced by one with only the disabled flag.
    for (size_t i = 0; i < LevelData::kTacticCount; ++i) {
        levelData_.setTactic(i, disabled);
    }
}

} // namespace cx_knl
