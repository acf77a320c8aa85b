// The tactic layer of enemy agents: loading the level's tactic records,
// carrying them out and moving along their chains.

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

#include "kernel/missions/level_data.h"
#include "kernel/missions/mission.h"
#include "kernel/missions/mod.h"
#include "kernel/peds/hostile_behaviour.h"
#include "kernel/peds/ipa_stim.h"
#include "kernel/peds/ped_instance.h"
#include "kernel/peds/vehicle_actions.h"
#include "kernel/peds/walk_actions.h"
#include "kernel/world/damage_to_inflict.h"
#include "kernel/world/explosion.h"
#include "kernel/world/squad.h"
#include "kernel/world/train.h"
#include "kernel/world/vehicle.h"
#include "kernel/world/weapon.h"
#include "kernel/world/weapon_instance.h"
#include "kernel/world/world_point.h"

namespace cx_knl {

namespace {

using LevelData::Tactics;

// The highest tactic index; every chain walk below treats a link above it as the end of the chain.
constexpr int kHostileLastTactic = Mission::kMaxTactics - 1;
constexpr int kNearObject = 256;
constexpr int kPersuadeReach = 255;
constexpr int kPersuadeRange = 256;
constexpr int kShootWithoutLine = 512;
constexpr int kMaxTimedWait = 100;
constexpr uint16_t kKeepLevel = 0xFFFF;
constexpr uint8_t kFullPerception = 100;
constexpr int kSelfDestructRangeStep = 256;
constexpr int kSelfDestructValue = 16;
constexpr int kVehicleWreckValue = 10000;
constexpr int kSelfDestructDeathValue = PedInstance::kAgentMaxHealth + 1000;

// Index 0 is outside every chain, so a previous link of 0 marks the start of a chain and a next
// link of 0 marks its end.
bool inChain(int index) {
    return index >= 1 && index <= kHostileLastTactic;
}

// Returns the record by value, so each caller works on its own copy.
Tactics record(const Mission *mission, int index) {
    return mission->levelData().tactic(static_cast<size_t>(index));
}

// Distances are compared squared, which avoids square roots; 64-bit values keep the products of
// coordinate differences from overflowing.
int64_t squared(int64_t v) {
    return v * v;
}

// In x and y only.
int64_t distance2d2(const WorldPoint &a, const WorldPoint &b) {
    // Each coordinate is widened before the subtraction, so the difference cannot overflow either.
    return squared(int64_t{b.x} - a.x) + squared(int64_t{b.y} - a.y);
}

int64_t distance3d2(const WorldPoint &a, const WorldPoint &b) {
    return distance2d2(a, b) + squared(int64_t{b.z} - a.z);
}

// Lets callers queue a walk only when none is running, rather than adding a new one every tick.
bool isWalking(const PedInstance *ped) {
    const MovementAction *current = ped->currentAction();
    return current != nullptr && current->type() == Action::kActTypeWalk;
}

// The first item of the type in the inventory, or its index through `index`.
WeaponInstance *findItem(const PedInstance *ped, Weapon::WeaponType type, size_t *index) {
    for (size_t i = 0; i < ped->numWeapons(); ++i) {
        WeaponInstance *item = ped->weapon(i);
        if (item != nullptr && item->isInstanceOf(type)) {
            if (index != nullptr) {
                *index = i;
            }
            return item;
        }
    }
    return nullptr;
}

// Tile and offsets from three world values: 256 units a tile in x and y,
// 128 a level in z.
TilePoint pointFrom(uint16_t x, uint16_t y, uint16_t z) {
    // Example: x = 837 gives tile 3 and offset 69; z = 300 gives level 2 and offset 44.
    return {x >> 8, y >> 8, z >> 7, x & 255, y & 255, z & 127};
}

// Only the tile is compared, not the offsets, so arriving anywhere on the target tile counts.
bool onTile(const MapObject *object, const TilePoint &p) {
    return object->tileX() == p.tx && object->tileY() == p.ty && object->tileZ() == p.tz;
}

// Whether our squad has someone alive and all of them within the range.
bool playerSquadWithin(const Mission *mission, const PedInstance *ped, int range) {
    const Squad *squad = mission->getSquad();
    if (squad == nullptr) {
        return false;
    }
    bool anyAlive = false;
    int64_t farthest = 0;
    const WorldPoint me = ped->worldPosition();
    // Tracks the largest squared distance, so a single straggler outside the range is enough to
    // return false.
    for (size_t i = 0; i < Squad::kMaxSlot; ++i) {
        const PedInstance *member = squad->member(i);
        if (member == nullptr || member->health() <= 0) {
            continue;
        }
        anyAlive = true;
        farthest = std::max(farthest, distance2d2(me, member->worldPosition()));
    }
    // With every member dead or every slot empty, the result is false, so this check never moves a
    // waiting agent on.
    return anyAlive && farthest < squared(range);
}

} // namespace

uint8_t PlayerHostileBehaviourComponent::ipaPercent(uint16_t value) {
    // Rounds to the nearest percent and caps the result at 100: 255 gives 100, 200 gives 78 and
    // 128 gives 50.
    return static_cast<uint8_t>(std::min((int{value} * 100 + 127) / 255, 100));
}

void PlayerHostileBehaviourComponent::initFromTactic(Mission *mission, int index) {
    if (mission == nullptr || index < 0 || index > kHostileLastTactic) {
        return;
    }
    int found = index;
    // Index 0 is loaded as it stands; any other index follows its next links to the first active
    // record, and `seen` stops a loop of inactive records.
    if (index != 0) {
        std::array<bool, Mission::kMaxTactics> seen{};
        int current = index;
        while (true) {
            if (seen[static_cast<size_t>(current)]) {
                return;
            }
            seen[static_cast<size_t>(current)] = true;
            const Tactics t = record(mission, current);
            if (t.isActive()) {
                break;
            }
            // A link past the last index ends the chain without an active record, so nothing is
            // loaded.
            if (t.next > kHostileLastTactic) {
                return;
            }
            current = t.next;
        }
        found = current;
    }
    const Tactics t = record(mission, found);
    if (!t.isActive()) {
        return;
    }

    // True only before the first load; it decides the start delay and the extra unit of the first
    // wait.
    const bool first = tactic_ == kNoTactic;
    previousTactic_ = tactic_;
    tactic_ = found;
    rootTactic_ = found;
    // Walks the previous links back to the chain's first record, which becomes the root; if the
    // links loop, the loaded record is its own root.
    if (found != 0) {
        std::array<bool, Mission::kMaxTactics> seen{};
        seen[static_cast<size_t>(found)] = true;
        int current = found;
        while (true) {
            const int previous = record(mission, current).previous;
            if (!inChain(previous)) {
                rootTactic_ = current;
                break;
            }
            if (seen[static_cast<size_t>(previous)]) {
                rootTactic_ = found;
                break;
            }
            seen[static_cast<size_t>(previous)] = true;
            current = previous;
        }
        // Record 0 is never reported as a claimed root.
        mission->markRootTacticClaimed(rootTactic_);
    }

    kind_ = t.kind;
    agentCommand_ = t.command;
    p1_ = t.param1;
    p2_ = t.param2;
    p3_ = t.param3;
    tacticFlags_ = t.flags;
    // Cleared so that the new record's command queues its action again.
    commandIssued_ = 0;
    unreachableTargets_.clear();

    const int unit = mission->levelData().squadInfos().timeUnit;
    // A later record drops the target and returns to idle; the first load keeps the state and sets
    // a start delay only if none was set. Example: a time unit of 5 gives 480 ms.
    if (!first) {
        state_ = kStateIdle;
        target_ = nullptr;
    } else if (startDelay_ == 0) {
        startDelay_ = unit * kSearchUnitMs;
    }
    // A record for any squad leaves the agent's squad unchanged.
    if (t.squad != Tactics::kAnySquad) {
        squad_ = t.squad;
    }

    waitTime_ = 0;
    if (kind_ == kKindEngageSquad) {
        // Only squads 1..7 are taken from p1; any other value means the player's squad, 0. The
        // agent hunts only when it engages a squad other than its own: with squad 1, engaging 0
        // makes it a hunter, but engaging 1 does not.
        engagedSquad_ = p1_ >= 1 && p1_ <= 7 ? static_cast<uint8_t>(p1_) : 0;
        hunter_ = engagedSquad_ != squad_ ? 1 : 0;
    } else if (kind_ == kKindHuntPed) {
        hunter_ = 1;
    } else {
        hunter_ = 0;
        engagedSquad_ = 0;
        if (kind_ == kKindWait && p1_ >= 1 && p1_ <= kMaxTimedWait) {
            // The very first wait of an agent lasts one unit more.
            const int units = first ? p1_ + 1 : p1_;
            // A time unit of 0 counts as 1. Example: with unit 5 and p1 = 3, a first wait lasts 4
            // × 5 × 96 = 1920 ms and any later one 1440 ms.
            waitTime_ = std::max(unit, 1) * units * kSearchUnitMs;
        }
    }
}

void PlayerHostileBehaviourComponent::advanceAgentTactic(Mission *mission, PedInstance *ped,
                                                         bool grouped) {
    if (mission == nullptr || tactic_ < 0 || tactic_ > kHostileLastTactic) {
        return;
    }
    // Steps along the next links, skipping inactive records, until it reaches an active record or
    // returns to one already passed.
    std::array<bool, Mission::kMaxTactics> seen{};
    seen[static_cast<size_t>(tactic_)] = true;
    int current = tactic_;
    int taken = -1;
    while (taken < 0) {
        const int next = record(mission, current).next;
        // Past the last index there is nothing to move to, so the current tactic stays.
        if (next > kHostileLastTactic) {
            return;
        }
        if (next == 0) {
            // At the end of a chain, an agent on a chain record asks the mission for a root for
            // its squad. Failing that, it falls back to record 0, unless it is already on it.
            if (inChain(tactic_)) {
                const int root = mission->claimNextRootTactic(squad_, rootTactic_);
                if (root >= 1) {
                    taken = root;
                    break;
                }
            }
            if (tactic_ == 0) {
                return;
            }
            taken = 0;
            break;
        }
        if (seen[static_cast<size_t>(next)] || record(mission, next).isActive()) {
            // A loop closes on a record already passed: that one is taken.
            taken = next;
            break;
        }
        seen[static_cast<size_t>(next)] = true;
        current = next;
    }
    // A loop that closes on an inactive record, or a record 0 that is not active, leaves the
    // tactic as it is.
    if (!record(mission, taken).isActive()) {
        return;
    }
    // The timer restarts only when the agent really moves on.
    tacticTimer_ = kTacticTimerMs;
    // For a grouped squad, the new record goes to the mission's squad update and is not loaded
    // here.
    if (grouped && mission->isSquadGrouped(squad_)) {
        mission->updateSquadTactic(squad_, taken);
        return;
    }
    initFromTactic(mission, taken);
    if (ped != nullptr) {
        // Keeps the ped's own hunter flag in step with the one the record just set.
        ped->setHunter(hunter_ != 0);
    }
}

void PlayerHostileBehaviourComponent::takeNextTactic(Mission *mission, PedInstance *ped) {
    // Whether to move on as a group depends on the mission's grouping of this squad at the moment
    // of the call.
    advanceAgentTactic(mission, ped, mission != nullptr && mission->isSquadGrouped(squad_));
}

bool PlayerHostileBehaviourComponent::executeTactic(const Behaviour::BehaviourParam &param,
                                                    unsigned int ms) {
    // Hold ends the tick before any other check, so the ped does nothing while holding, whatever
    // kind of ped it is.
    if (kind_ == kKindHold) {
        return true;
    }
    Mission *mission = param.mission;
    PedInstance *ped = param.ped;
    if (mission == nullptr || !isEnemyAgent(ped)) {
        return false;
    }
    switch (kind_) {
    case kKindAgentCommand:
        return executeAgentCommand(param);
    case kKindPlantTimeBomb:
        return executePlantTimeBomb(mission, ped);
    case kKindGroupSquad:
        executeGroupSquad(mission, ped);
        return true;
    case kKindSelfDestruct:
        return executeSelfDestruct(mission, ped);
    case kKindWait:
        // A wait returns false, so the ped still searches and fights while it waits.
        executeWait(mission, ped, ms);
        return false;
    case kKindPersuade:
        return executePersuadeTarget(mission, ped);
    case kKindDestroyVehicle:
        return executeDestroyVehicle(mission, ped);
    // Engage-squad, hunt-ped and unknown kinds have nothing to do here and leave the tick to the
    // search.
    default:
        return false;
    }
}

void PlayerHostileBehaviourComponent::executeWait(Mission *mission, PedInstance *ped,
                                                  unsigned int ms) {
    // p1 = 0 is a wait of no length: the agent moves on at once.
    if (p1_ == 0) {
        takeNextTactic(mission, ped);
        return;
    }
    // p1 from 1 to 100 is a timed wait that counts down by the elapsed ms; a larger p1 never sets
    // a timer and waits only for the squad.
    if (waitTime_ > 0) {
        waitTime_ -= static_cast<int>(ms);
        if (waitTime_ <= 0) {
            waitTime_ = 0;
            takeNextTactic(mission, ped);
            return;
        }
    } else if (p1_ <= kMaxTimedWait) {
        // Its time is up already.
        return;
    }
    // While the agent is idle, the search throttle also paces the squad check; a timed wait can
    // end early here when the squad comes close.
    if (state_ == kStateIdle && searchHeld(mission, ms)) {
        return;
    }
    if (playerSquadWithin(mission, ped, kWaitSquadRange)) {
        takeNextTactic(mission, ped);
    }
}

void PlayerHostileBehaviourComponent::executeGroupSquad(Mission *mission, PedInstance *ped) {
    // A nonzero p1 groups the squad and moves it on as one.
    if (p1_ != 0) {
        mission->setSquadGrouped(squad_, true);
        advanceAgentTactic(mission, ped, true);
        return;
    }
    // Saved before the advance changes tactic_, so the agents still on the ungrouping record can
    // be recognised.
    const int shared = tactic_;
    mission->setSquadGrouped(squad_, false);
    advanceAgentTactic(mission, ped, false);
    // The rest of the squad, still on the ungrouping record, go their own ways.
    const int number = Mission::squadNumberOf(*ped);
    for (PedInstance *other : mission->peds()) {
        if (other == nullptr || other == ped || other->health() <= 0 || !isEnemyAgent(other) ||
            Mission::squadNumberOf(*other) != number) {
            continue;
        }
        auto *hostile = other->behaviour().getComponent<PlayerHostileBehaviourComponent>();
        if (hostile == nullptr || hostile->tactic_ != shared) {
            continue;
        }
        // Each remaining agent first tries for a new root of its own, and otherwise steps along
        // its chain alone.
        const int root = mission->claimNextRootTactic(hostile->squad_, hostile->rootTactic_);
        if (root >= 0) {
            hostile->initFromTactic(mission, root);
            other->setHunter(hostile->hunter_ != 0);
        } else {
            hostile->advanceAgentTactic(mission, other, false);
        }
    }
}

void PlayerHostileBehaviourComponent::goToPoint(Mission *mission, PedInstance *ped,
                                                const TilePoint &point) {
    Vehicle *vehicle = ped->inVehicle();
    // The first call only queues the movement, chosen by what the ped sits in: a train head, a car
    // or nothing, in which case it walks.
    if (commandIssued_ == 0) {
        if (auto *head = dynamic_cast<TrainHead *>(vehicle)) {
            ped->addMovementAction(new DriveTrainAction(head, point), false);
        } else if (auto *car = dynamic_cast<GenericCar *>(vehicle)) {
            ped->addActionDriveVehicle(car, point, false);
        } else {
            ped->addActionWalk(point, false);
        }
        commandIssued_ = 1;
        return;
    }
    // In a vehicle, arrival needs both an empty path and the right tile.
    const bool arrived =
        vehicle != nullptr ? vehicle->path().empty() && onTile(vehicle, point) : onTile(ped, point);
    // A finished or dropped action also ends the command, so an agent cannot hang on a point it
    // cannot reach.
    if (arrived || ped->currentAction() == nullptr) {
        takeNextTactic(mission, ped);
    }
}

bool PlayerHostileBehaviourComponent::executeAgentCommand(const Behaviour::BehaviourParam &param) {
    Mission *mission = param.mission;
    PedInstance *ped = param.ped;
    if (mission == nullptr || ped == nullptr) {
        return false;
    }
    switch (agentCommand_) {
    case kCmdGoToPoint:
        // p1, p2 and p3 are the x, y and z of the point; all zero means there is no point, and the
        // command is skipped.
        if (p1_ == 0 && p2_ == 0 && p3_ == 0) {
            takeNextTactic(mission, ped);
        } else {
            goToPoint(mission, ped, pointFrom(p1_, p2_, p3_));
        }
        return true;
    case kCmdGoToObject: {
        // p1 is looked up first as a ped, then as a vehicle. If neither exists, p1..p3 are used as
        // a point, but only when p2 or p3 is nonzero.
        MapObject *object = mission->resolveTacticPed(p1_);
        if (object == nullptr) {
            object = mission->resolveTacticVehicle(p1_);
        }
        if (object == nullptr) {
            if (p2_ != 0 || p3_ != 0) {
                goToPoint(mission, ped, pointFrom(p1_, p2_, p3_));
            } else {
                takeNextTactic(mission, ped);
            }
            return true;
        }
        // A dead ped counts as reached, as does any object within one tile (256 units) in x and y.
        const bool deadPed = object->nature() == MapObject::kNaturePed &&
                             static_cast<PedInstance *>(object)->health() <= 0;
        if (deadPed ||
            distance2d2(ped->worldPosition(), object->worldPosition()) <= squared(kNearObject)) {
            takeNextTactic(mission, ped);
        } else {
            goToPoint(mission, ped, object->position());
        }
        return true;
    }
    case kCmdBoardVehicle: {
        auto *vehicle = dynamic_cast<Vehicle *>(mission->resolveTacticVehicle(p1_));
        if (vehicle == nullptr) {
            takeNextTactic(mission, ped);
        } else if (vehicle->health() <= 0) {
            goToPoint(mission, ped, vehicle->position());
        } else if (ped->inVehicle() == vehicle) {
            // Once aboard, the agent moves on alone, even in a grouped squad.
            advanceAgentTactic(mission, ped, false);
        } else if (commandIssued_ == 0) {
            MovementAction *enter = ped->createActionEnterVehicle(vehicle);
            // A ped in another vehicle gets a leave action first, then the entry action.
            if (ped->inVehicle() != nullptr) {
                ped->addMovementAction(new LeaveVehicleAction(), false);
                ped->addMovementAction(enter, true);
            } else {
                ped->addMovementAction(enter, false);
            }
            commandIssued_ = 1;
        } else if (ped->currentAction() == nullptr) {
            takeNextTactic(mission, ped);
        }
        return true;
    }
    case kCmdLowerWeapon:
        ped->stopShooting();
        ped->deselectWeapon();
        takeNextTactic(mission, ped);
        return true;
    case kCmdSetAdrenaline:
    case kCmdSetIntelligence:
    case kCmdSetPerception: {
        // These three commands take their level from p2, not p1.
        const IPAStim::IPAType type = agentCommand_ == kCmdSetAdrenaline ? IPAStim::kAdrenaline
                                      : agentCommand_ == kCmdSetIntelligence
                                          ? IPAStim::kIntelligence
                                          : IPAStim::kPerception;
        ped->setIPAAmount(type, ipaPercent(p2_));
        takeNextTactic(mission, ped);
        return true;
    }
    case kCmdSetAllIpa: {
        // p1, p2 and p3 set adrenaline, intelligence and perception in that order; 0xFFFF keeps
        // the current level, and 255 gives 100 percent.
        const std::pair<IPAStim::IPAType, uint16_t> levels[] = {{IPAStim::kAdrenaline, p1_},
                                                                {IPAStim::kIntelligence, p2_},
                                                                {IPAStim::kPerception, p3_}};
        for (const auto &[type, value] : levels) {
            if (value != kKeepLevel) {
                ped->setIPAAmount(type, ipaPercent(value));
            }
        }
        takeNextTactic(mission, ped);
        return true;
    }
    case kCmdLeaveVehicle:
        // The command ends only once the ped is out of the vehicle; the leave action is queued
        // just once.
        if (ped->inVehicle() == nullptr) {
            takeNextTactic(mission, ped);
        } else if (commandIssued_ == 0) {
            ped->addMovementAction(new LeaveVehicleAction(), false);
            commandIssued_ = 1;
        }
        return true;
    default:
        // A command no level is known to use: the agent stays on it.
        return false;
    }
}

bool PlayerHostileBehaviourComponent::executePlantTimeBomb(Mission *mission, PedInstance *ped) {
    size_t index = 0;
    // Only a ped on foot drops its first time bomb and arms it; the tactic moves on either way,
    // with or without a bomb.
    if (ped->inVehicle() == nullptr &&
        findItem(ped, Weapon::kWeaponTypeTimeBomb, &index) != nullptr) {
        if (WeaponInstance *bomb = ped->dropWeapon(static_cast<uint8_t>(index))) {
            bomb->activate();
        }
    }
    takeNextTactic(mission, ped);
    return true;
}

bool PlayerHostileBehaviourComponent::executeSelfDestruct(Mission *mission, PedInstance *ped) {
    const Mod *chest = ped->slot(Mod::kModTypeChest);
    // Without a chest mod, or when dead, the tactic stays and is tried again each tick while the
    // normal search goes on.
    if (chest == nullptr || ped->health() <= 0 || mission == nullptr) {
        return false;
    }
    // A vehicle still in one piece is wrecked by an explosion hit first, and the ped is taken out
    // of it if it is still inside.
    if (Vehicle *vehicle = ped->inVehicle()) {
        if (vehicle->health() > 0) {
            DamageToInflict wreck;
            wreck.dtype = kDmgTypeExplosion;
            wreck.dvalue = kVehicleWreckValue;
            wreck.owner = ped;
            wreck.originPt = ped->worldPosition();
            wreck.aimedPt = vehicle->worldPosition();
            vehicle->handleHit(wreck);
        }
        if (ped->inVehicle() == vehicle) {
            vehicle->dropPassenger(ped);
        }
    }
    // The blast range grows with the chest mod's version: version 0 gives 256 and version 2 gives
    // 768.
    const int range = kSelfDestructRangeStep * (static_cast<int>(chest->version()) + 1);
    Explosion::createExplosion(mission, ped, range, kSelfDestructValue);
    // The blast may have seen to the death already: a ped dies once.
    if (ped->health() > 0) {
        ped->setHealth(0);
        DamageToInflict death;
        death.dtype = kDmgTypeExplosion;
        death.dvalue = kSelfDestructDeathValue;
        death.owner = ped;
        death.originPt = ped->worldPosition();
        death.aimedPt = death.originPt;
        ped->handleDeath(death);
    }
    return true;
}

bool PlayerHostileBehaviourComponent::executePersuadeTarget(Mission *mission, PedInstance *ped) {
    // The persuadatron is looked up in the inventory but is selected only once the target is in
    // reach.
    PedInstance *target = mission->resolveTacticPed(p1_);
    WeaponInstance *device = findItem(ped, Weapon::kWeaponTypePersuadatron, nullptr);
    if (target == nullptr || target->health() <= 0 || target->isDying() ||
        target->persuader() == ped || device == nullptr) {
        ped->deselectWeapon();
        takeNextTactic(mission, ped);
        return true;
    }
    // Reach is measured in three dimensions, so a target on another level counts as out of reach
    // even when it stands close in x and y.
    if (distance3d2(ped->worldPosition(), target->worldPosition()) > squared(kPersuadeReach)) {
        if (!isWalking(ped)) {
            ped->addActionWalk(target->position(), false);
        }
        return true;
    }
    ped->clearDestination();
    if (ped->selectedWeapon() != device) {
        ped->selectWeapon(device);
    }
    // Persuasion is tried each tick within reach, but it takes effect only when canPersuade allows
    // it at a range of 256.
    if (ped->canPersuade(target, kPersuadeRange)) {
        DamageToInflict persuasion;
        persuasion.dtype = kDmgTypePersuade;
        persuasion.owner = ped;
        target->insertHitAction(persuasion);
    }
    return true;
}

bool PlayerHostileBehaviourComponent::executeDestroyVehicle(Mission *mission, PedInstance *ped) {
    auto *vehicle = dynamic_cast<Vehicle *>(mission->resolveTacticVehicle(p1_));
    // A missing or wrecked vehicle ends the tactic after stopping the ped's shooting, movement and
    // weapon.
    if (vehicle == nullptr || vehicle->health() <= 0) {
        ped->stopShooting();
        ped->clearDestination();
        ped->deselectWeapon();
        takeNextTactic(mission, ped);
        return true;
    }
    // Without a usable weapon, the ped tries to select one with ammo; if that fails, it stops
    // shooting and stays on the tactic.
    if (!holdsShootingWeapon(ped)) {
        ped->selectShootingWeaponWithAmmo();
        if (!holdsShootingWeapon(ped)) {
            ped->stopShooting();
            return true;
        }
    }
    // The ped shoots only within 90 percent of its weapon's range: a range of 1000 gives 900.
    const int reach = ped->selectedWeapon()->getWeapon()->range() * 9 / 10;
    const WorldPoint me = ped->worldPosition();
    WorldPoint aim = vehicle->worldPosition();
    aim.z += vehicle->sizeZ() / 2;
    // The distance is measured to the vehicle's base point, while the shot aims at half its
    // height.
    const int64_t d2 = distance3d2(me, vehicle->worldPosition());
    if (d2 <= squared(reach)) {
        // Within 512 units the ped fires without checking the line; farther out, the tile check
        // from the ped's mid-height must report the target in range.
        bool clear = d2 <= squared(kShootWithoutLine);
        if (!clear) {
            WorldPoint from = me;
            from.z += ped->sizeZ() / 2;
            WorldPoint to = aim;
            clear = mission->checkBlockedByTile(from, &to, false, reach, nullptr) ==
                    Mission::kBMaskBlockerTargetInRange;
        }
        if (clear) {
            ped->clearDestination();
            ped->setIPAAmount(IPAStim::kPerception, kFullPerception);
            ped->setDirectionTowardPosition(aim);
            // A running weapon action only has its target updated, so a second shooting action is
            // not queued.
            if (ped->useWeaponAction() != nullptr) {
                ped->updateShootingTarget(aim);
            } else {
                ped->addActionShootAt(aim);
            }
            return true;
        }
    }
    // Out of reach or blocked, the ped stops shooting and walks toward the vehicle, queuing a walk
    // only if none is running.
    ped->stopShooting();
    if (!isWalking(ped)) {
        ped->addActionWalk(vehicle->position(), false);
    }
    return true;
}

} // namespace cx_knl
