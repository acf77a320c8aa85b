// Level scripts: the scenario chains of the level file become step lists on
// the peds, and the step lists their default action chains.

#include <algorithm>
#include <bitset>
#include <optional>
#include <vector>

#include "kernel/missions/level_data.h"
#include "kernel/missions/mission.h"
#include "kernel/missions/mission_manager.h"
#include "kernel/peds/action_markers.h"
#include "kernel/peds/ped_instance.h"
#include "kernel/peds/script_step.h"
#include "kernel/peds/vehicle_actions.h"
#include "kernel/peds/wait_actions.h"
#include "kernel/peds/walk_actions.h"
#include "kernel/world/train.h"
#include "kernel/world/vehicle.h"
#include "kernel/world/weapon_instance.h"
#include "kernel/world/world_point.h"

namespace cx_knl {

namespace {

using LevelData::Scenarios;

// Object index of a step whose target could not be found; the builder's range checks turn it into
// a skipped or substituted action.
constexpr int kNoObject = -1;
// Trigger range used when a trigger record gives 0.
constexpr unsigned int kScriptTriggerRange = 1536;
constexpr unsigned int kLongWaitMs = 10000;
constexpr unsigned int kShortWaitMs = 400;
// Fallback for a plain wait whose parameter is 0, that is, a record with reference 0.
constexpr unsigned int kDefaultWaitMs = 5000;
// Stands in for a weapon that is no longer on the ground.
constexpr unsigned int kMissingWeaponWaitMs = 400;
// Bit of the ped's level state that lets a ped with an empty script wander.
constexpr uint8_t kWandersWithoutScript = 0x10;

// A car reference is checked for its section only: the record number comes
// from the division, as the level files have always been read.
constexpr uint16_t kCarsSectionSize = LevelData::kCarsSection.size();

int vehicleIndexOf(uint16_t reference, const MissionManager::DataIndex &index,
                   const Mission &mission) {
    // The subtraction wraps in 16 bits, so a reference below the section start becomes large and
    // fails the size check: one below the start gives 65535.
    const auto rest = static_cast<uint16_t>(reference - LevelData::kCarsSection.firstReference());
    if (rest >= kCarsSectionSize) {
        return kNoObject;
    }
    // Only the quotient is used, so a reference anywhere inside a record selects that record. A
    // slot past the mission's vehicle list gives kNoObject.
    const uint16_t slot = index.carSlots.at(rest / LevelData::kCarsSection.recordSize);
    return slot < mission.vehicles().size() ? slot : kNoObject;
}

// The step keeps the weapon's position in the mission's ground list as it stands when the script
// is read, not the weapon itself. A weapon that is not on the ground gives kNoObject.
int groundWeaponIndexOf(uint16_t reference, const MissionManager::DataIndex &index,
                        const Mission &mission) {
    const std::optional<size_t> record = LevelData::kWeaponsSection.index(reference);
    if (!record) {
        return kNoObject;
    }
    const WeaponInstance *weapon = index.weapons.at(*record);
    if (weapon == nullptr) {
        return kNoObject;
    }
    const auto &ground = mission.weaponsOnGround();
    const auto it = std::find(ground.begin(), ground.end(), weapon);
    return it != ground.end() ? static_cast<int>(it - ground.begin()) : kNoObject;
}

// Rendezvous targets resolve to a ped slot, which is checked against the number of peds.
int pedIndexOf(uint16_t reference, const MissionManager::DataIndex &index, const Mission &mission) {
    const std::optional<size_t> record = LevelData::kPeopleSection.index(reference);
    if (!record) {
        return kNoObject;
    }
    const uint16_t slot = index.pedSlots.at(*record);
    return slot < mission.numPeds() ? slot : kNoObject;
}

// The reference means something different for each step type. It names an object for the vehicle,
// pickup and rendezvous steps and is a number for waits, triggers and explosions; other types keep
// only their type and point.
ScriptStep makeStep(const Scenarios &entry, const MissionManager::DataIndex &index,
                    const Mission &mission) {
    ScriptStep step;
    step.type = entry.type;
    step.point = MissionManager::scriptStepPoint(entry);
    const uint16_t r = entry.reference;
    switch (entry.type) {
    case ScriptStep::kTypeEnterVehicle:
        step.objectIndex = vehicleIndexOf(r, index, mission);
        break;
    case ScriptStep::kTypePickup:
        step.objectIndex = groundWeaponIndexOf(r, index, mission);
        break;
    case ScriptStep::kTypeRendezvous:
        step.objectIndex = pedIndexOf(r, index, mission);
        break;
    case ScriptStep::kTypeWait:
        // Wait references count tenths of a second: 50 gives 5000 ms. A reference of 0 stays 0, so
        // the builder falls back to its default.
        step.parameter = r * 100u;
        break;
    case ScriptStep::kTypeTrigger:
        step.parameter = r != 0 ? r : kScriptTriggerRange;
        break;
    // Long and short waits ignore the reference.
    case ScriptStep::kTypeLongWait:
        step.parameter = kLongWaitMs;
        break;
    case ScriptStep::kTypeShortWait:
        step.parameter = kShortWaitMs;
        break;
    case ScriptStep::kTypeExplosion:
        step.parameter = r;
        break;
    default:
        break;
    }
    return step;
}

bool standsOn(const MapObject &object, const TilePoint &p) {
    // Only the tile column and row are compared; height and position within the tile are not.
    return object.tileX() == p.tx && object.tileY() == p.ty;
}

// The vehicle the ped starts its script in: the one it sits in, else the
// first it drives and is inside of.
Vehicle *startingVehicle(const Mission &mission, const PedInstance &ped) {
    if (ped.inVehicle() != nullptr) {
        return ped.inVehicle();
    }
    // With no seat recorded, the ped gets the first vehicle in mission order that names it as
    // driver and holds it.
    for (Vehicle *v : mission.vehicles()) {
        if (v != nullptr && v->getDriver() == &ped && v->containsPed(&ped)) {
            return v;
        }
    }
    return nullptr;
}

// A ped's movement toward a step's point: a drive when it has a vehicle.
void addDriveOrWalk(Mission &mission, PedInstance &ped, Vehicle *vehicle, const ScriptStep &step,
                    bool loopsWithOneDrive) {
    if (vehicle == nullptr) {
        ped.addToDefaultActions(new WalkAction(step.point));
        return;
    }
    // A train head is driven directly. A body car is driven through the head that holds it, and
    // nothing is added when no head holds it. Vehicle kinds that are neither trains nor cars add
    // no movement.
    if (vehicle->getType() == Vehicle::kVehicleTypeTrainHead) {
        ped.addToDefaultActions(
            new DriveTrainAction(static_cast<TrainHead *>(vehicle), step.point));
    } else if (vehicle->getType() == Vehicle::kVehicleTypeTrainBody) {
        if (TrainHead *head = TrainHead::findTrainHolding(&mission, vehicle)) {
            ped.addToDefaultActions(new DriveTrainAction(head, step.point));
        }
    } else if (auto *car = dynamic_cast<GenericCar *>(vehicle)) {
        ped.addToDefaultActions(new DriveVehicleAction(car, step.point));
        // A single drive that repeats comes back to where the car started,
        // so each pass starts from the same place.
        if (loopsWithOneDrive) {
            // The return point is the car's position at the moment the chain is built.
            ped.addToDefaultActions(new DriveVehicleAction(car, car->position()));
        }
    }
}

// Whether the chain starts again after its last step: an escape or a
// release ends it, but a release while in a vehicle restarts it.
bool restarts(const std::vector<ScriptStep> &steps, Vehicle *vehicle,
              const std::vector<Vehicle *> &vehicles) {
    // Replays the builder's vehicle tracking. Leaving clears it, entering a listed vehicle sets it
    // (even to null), and entering an unresolved one leaves it unchanged. The step list must not
    // be empty, which the caller ensures. A list ending in a walk gives true; one ending in
    // end-of-script after a leave gives false.
    for (const ScriptStep &step : steps) {
        if (step.type == ScriptStep::kTypeLeaveVehicle) {
            vehicle = nullptr;
        } else if (step.type == ScriptStep::kTypeEnterVehicle && step.objectIndex >= 0 &&
                   static_cast<size_t>(step.objectIndex) < vehicles.size()) {
            vehicle = vehicles[step.objectIndex];
        }
    }
    const uint8_t last = steps.back().type;
    return last != ScriptStep::kTypeEscape &&
           (last != ScriptStep::kTypeEndOfScript || vehicle != nullptr);
}

// A parameter of 0 takes the fallback, so a wait of 0 ms is never made.
MovementAction *makeWait(unsigned int parameter, unsigned int fallbackMs) {
    return new WaitAction(WaitAction::kWaitTime, parameter != 0 ? parameter : fallbackMs);
}

} // namespace

// Replaces the ped's step list with the scenario chain that starts at the offset in its people
// record. A ped id outside the people records gets an empty list. A chain that loops or points
// outside the table throws LoadMissionException and leaves the steps read so far on the ped.
void MissionManager::createScriptedActionsForPed(Mission *mission, DataIndex &index,
                                                 const LevelData::LevelDataAll &level,
                                                 PedInstance *ped) {
    if (mission == nullptr || ped == nullptr) {
        return;
    }
    const uint16_t first =
        ped->id() < LevelData::kPeopleSection.count ? level.people(ped->id()).script : uint16_t{0};
    std::vector<ScriptStep> &steps = ped->scriptedRecords();
    steps.clear();
    ped->setScriptReleased(false);

    std::bitset<LevelData::kScenarioCount> passed;
    // Offset 0 ends the chain.
    for (unsigned offset = first; offset != 0;) {
        // An offset past the table would read whatever follows it.
        const std::optional<Scenarios> entry = level.scenario(offset);
        // Offsets are counted by entry, so two offsets inside the same entry count as a revisit.
        const size_t entryNumber = offset / LevelData::kScenarioSize;
        if (!entry || passed.test(entryNumber)) {
            throw LoadMissionException("Bad scenario offset");
        }
        passed.set(entryNumber);
        // A link back to the chain's first offset is refused, even before that entry could be
        // reached twice.
        if (entry->next == first) {
            throw LoadMissionException("Bad scenario offset");
        }
        steps.push_back(makeStep(*entry, index, *mission));
        offset = entry->next;
    }
    // The actions are rebuilt from the new steps right away.
    buildScriptedActionsForPed(mission, ped);
}

void MissionManager::buildScriptedActionsForPed(Mission *mission, PedInstance *ped) {
    if (mission == nullptr || ped == nullptr) {
        return;
    }
    // All earlier actions are destroyed first, so calling this again replaces the chain rather
    // than adding to it.
    ped->destroyAllActions(true);
    // Enemy agents that the level header controls are left with no actions here.
    if (ped->type() == PedInstance::kPedTypeAgent && ped->isOurAgent() == 0 &&
        mission->isHeaderControlledEnemyAgent(ped)) {
        return;
    }
    const std::vector<ScriptStep> &steps = ped->scriptedRecords();
    if (steps.empty()) {
        // A ped without a script wanders only when it is alive and its level state carries the
        // wander bit; otherwise it gets no actions.
        if (ped->health() >= 1 && (ped->levelState() & kWandersWithoutScript) != 0) {
            auto *wander = new WalkToDirectionAction();
            wander->setWander(true);
            ped->addToDefaultActions(wander);
            ped->addMovementAction(ped->defaultActions(), false);
        }
        return;
    }

    const auto &vehicles = mission->vehicles();
    const auto &ground = mission->weaponsOnGround();
    // The vehicle the ped is in at each step; the ped is "in a vehicle"
    // exactly while there is one.
    Vehicle *vehicle = startingVehicle(*mission, *ped);
    // A driver whose one drive repeats, by a reset or a restart at the end,
    // comes back each time.
    const bool loopsWithOneDrive =
        restarts(steps, vehicle, vehicles) &&
        std::count_if(steps.begin(), steps.end(),
                      [](const ScriptStep &s) { return s.type == ScriptStep::kTypeWalk; }) == 1;

    for (const ScriptStep &step : steps) {
        const int i = step.objectIndex;
        switch (step.type) {
        case ScriptStep::kTypeWalk:
            // A single walk followed by a leave and an end-of-script does not restart, so it gets
            // no return drive.
            addDriveOrWalk(*mission, *ped, vehicle, step, loopsWithOneDrive);
            break;
        case ScriptStep::kTypeEnterVehicle:
            // An unresolved vehicle index adds nothing and keeps the tracked vehicle; a null list
            // entry clears it.
            if (i < 0 || static_cast<size_t>(i) >= vehicles.size()) {
                break;
            }
            if (vehicles[i] == nullptr) {
                vehicle = nullptr;
                break;
            }
            // The check is against where the ped sits now, not against the tracked vehicle, so a
            // ped that is already seated gets no enter action.
            if (ped->inVehicle() != vehicles[i]) {
                ped->addToDefaultActions(ped->createActionEnterVehicle(vehicles[i]));
            }
            vehicle = vehicles[i];
            break;
        case ScriptStep::kTypePickup:
            // A pickup whose weapon was not on the ground becomes a short wait; a null list entry
            // adds nothing.
            if (i < 0 || static_cast<size_t>(i) >= ground.size()) {
                ped->addToDefaultActions(
                    new WaitAction(WaitAction::kWaitTime, kMissingWeaponWaitMs));
            } else if (ground[i] != nullptr) {
                ped->addToDefaultActions(ped->createActionPickup(ground[i]));
            }
            break;
        case ScriptStep::kTypeRendezvous:
            // An unresolved rendezvous target adds nothing.
            if (i >= 0 && static_cast<size_t>(i) < mission->numPeds()) {
                ped->addToDefaultActions(new WaitForPedRendezvousAction(mission->ped(i)));
            }
            break;
        case ScriptStep::kTypeWait:
            ped->addToDefaultActions(makeWait(step.parameter, kDefaultWaitMs));
            break;
        case ScriptStep::kTypeLeaveVehicle:
            ped->addToDefaultActions(new LeaveVehicleAction());
            vehicle = nullptr;
            break;
        case ScriptStep::kTypeEscape:
            ped->addToDefaultActions(new EscapeAction());
            break;
        case ScriptStep::kTypeTrigger:
            ped->addToDefaultActions(new TriggerAction(
                static_cast<int>(step.parameter != 0 ? step.parameter : kScriptTriggerRange),
                WorldPoint(step.point)));
            break;
        case ScriptStep::kTypeEndOfScript:
            // Ending inside a vehicle restarts the chain; a ped on foot is released to wander.
            if (vehicle != nullptr) {
                ped->addToDefaultActions(new ResetScriptedAction(Action::kActionSourceDefault));
            } else {
                ped->addToDefaultActions(new ReleaseToWanderAction());
            }
            break;
        case ScriptStep::kTypeLongWait:
            ped->addToDefaultActions(makeWait(step.parameter, kLongWaitMs));
            break;
        case ScriptStep::kTypeShortWait:
            ped->addToDefaultActions(makeWait(step.parameter, kShortWaitMs));
            break;
        case ScriptStep::kTypeExplosion:
            ped->addToDefaultActions(new TriggerExplosionAction(step.point));
            break;
        default:
            break;
        }
    }
    // Any other last step gets a reset appended, so the chain loops; a chain ending in an escape
    // ends with the escape itself.
    const uint8_t lastType = steps.back().type;
    if (lastType != ScriptStep::kTypeEscape && lastType != ScriptStep::kTypeEndOfScript) {
        ped->addToDefaultActions(new ResetScriptedAction(Action::kActionSourceDefault));
    }

    MovementAction *start = ped->defaultActions();
    // There is nothing to start when every step was skipped.
    if (start == nullptr) {
        return;
    }
    MovementAction *second = start->next();
    // The first walk is skipped only when something other than a reset or a release follows it, so
    // a chain of one walk and its reset is kept whole.
    if (second != nullptr && second->type() != Action::kActTypeResetScripted &&
        second->type() != Action::kActTypeReleaseToWander &&
        steps.front().type == ScriptStep::kTypeWalk) {
        // Already at the first point: the walk there would end at once.
        const MapObject &where =
            vehicle != nullptr ? static_cast<const MapObject &>(*vehicle) : *ped;
        // The position checked is that of the vehicle still tracked after the last step, or else
        // the ped's own.
        if (standsOn(where, steps.front().point)) {
            start = second;
        }
    }
    ped->addMovementAction(start, false);
}

// Walk, escape, end-of-script and unknown types take the point only when both x and y are nonzero.
// A trigger always takes it, an explosion takes it when either is nonzero, and steps that act on
// an object or wait have none. For example, x 0 and y 5 gives an empty point for a walk but the
// record's position for an explosion.
TilePoint MissionManager::scriptStepPoint(const LevelData::Scenarios &entry) {
    const bool anyXY = entry.x != 0 || entry.y != 0;
    const bool bothXY = entry.x != 0 && entry.y != 0;
    switch (entry.type) {
    case ScriptStep::kTypeWalk:
    case ScriptStep::kTypeEscape:
    case ScriptStep::kTypeEndOfScript:
        return bothXY ? entry.position() : TilePoint();
    case ScriptStep::kTypeTrigger:
        return entry.position();
    case ScriptStep::kTypeExplosion:
        return anyXY ? entry.position() : TilePoint();
    case ScriptStep::kTypeEnterVehicle:
    case ScriptStep::kTypePickup:
    case ScriptStep::kTypeRendezvous:
    case ScriptStep::kTypeWait:
    case ScriptStep::kTypeLeaveVehicle:
    case ScriptStep::kTypeLongWait:
    case ScriptStep::kTypeShortWait:
        return TilePoint();
    default:
        return bothXY ? entry.position() : TilePoint();
    }
}

} // namespace cx_knl
