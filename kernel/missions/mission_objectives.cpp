// The mission's objectives from the level's six objective records.

#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "kernel/missions/level_data.h"
#include "kernel/missions/mission.h"
#include "kernel/missions/mission_manager.h"
#include "kernel/missions/objectives.h"
#include "kernel/peds/ped_instance.h"
#include "kernel/world/vehicle.h"
#include "kernel/world/weapon_instance.h"
#include "utils/log.h"

namespace cx_knl {

namespace {

using LevelData::Objectives;

// References of the ped kinds: below 2 no record can start, past the last
// ped record the cars begin.
constexpr uint16_t kFirstPedReference = LevelData::kPeopleSection.firstReference();
// Ped references run from the first people reference up to the one just before the cars section,
// so any reference in that span maps to a people record.
constexpr uint16_t kLastPedReference = LevelData::kCarsSection.firstReference() - 1;

// Every objective error is logged under the game flag as coming from createObjectives, whichever
// helper found it.
void logObjectiveError(const std::string &message) {
    Log::error(Log::k_FLG_GAME, "MissionManager", "createObjectives", message);
}

// The ped a target reference names, or null after logging why not.
PedInstance *targetPed(uint16_t reference, uint16_t type, const MissionManager::DataIndex &index,
                       const Mission &mission) {
    // An out-of-range reference is reported with the objective's type, not with the reference
    // itself.
    if (reference < kFirstPedReference || reference > kLastPedReference) {
        logObjectiveError(fmt::format("0x{:02X} type not matched", type));
        return nullptr;
    }
    // A reference that points inside a record rounds down to that record: the first reference plus
    // 2 records and 3 bytes gives record 2.
    const size_t record = (reference - kFirstPedReference) / LevelData::kPeopleSection.recordSize;
    const uint16_t slot = index.pedSlots.at(record);
    // The slot is the ped's place in the mission's ped list. A slot past the list's end yields
    // null just as a missing ped does, and both are logged as an incorrect offset.
    PedInstance *ped = slot < mission.numPeds() ? mission.ped(slot) : nullptr;
    if (ped == nullptr) {
        logObjectiveError(fmt::format("0x{:02X} incorrect offset", type));
    }
    return ped;
}

Vehicle *targetVehicle(uint16_t reference, uint16_t type, const MissionManager::DataIndex &index,
                       const Mission &mission) {
    // The cars section's own index() decides whether the reference belongs to it. A reference
    // outside it, a slot past the vehicle list and a null vehicle all end in the same "type not
    // matched" log.
    const std::optional<size_t> record = LevelData::kCarsSection.index(reference);
    Vehicle *vehicle = nullptr;
    if (record) {
        const uint16_t slot = index.carSlots.at(*record);
        if (slot < mission.vehicles().size()) {
            vehicle = mission.vehicles()[slot];
        }
    }
    if (vehicle == nullptr) {
        logObjectiveError(fmt::format("0x{:02X} type not matched", type));
    }
    return vehicle;
}

// The weapon table holds the instances themselves rather than slots, so after the section check a
// null entry is the only failure, and it is logged with the record number.
WeaponInstance *targetWeapon(uint16_t reference, const MissionManager::DataIndex &index) {
    const std::optional<size_t> record = LevelData::kWeaponsSection.index(reference);
    if (!record) {
        logObjectiveError(fmt::format("Error creating Take Weapon objective(0x05) : type not matched {:X}",
                             reference));
        return nullptr;
    }
    WeaponInstance *weapon = index.weapons.at(*record);
    if (weapon == nullptr) {
        logObjectiveError(fmt::format("Error creating Take Weapon objective(0x05) : incorrect offset {}",
                             *record));
    }
    return weapon;
}

} // namespace

// Objective records are read in order, and each yields at most one objective. The first record
// that yields none, from an unknown type or a target that cannot be found, ends the reading, and
// the objectives already added stay on the mission. A null mission adds nothing.
void MissionManager::createObjectives(const LevelData::LevelDataAll &level, DataIndex &index,
                                      Mission *mission) {
    if (mission == nullptr) {
        return;
    }
    // The persuaded must be brought along to a later evacuation.
    std::vector<PedInstance *> toEvacuate;
    for (size_t i = 0; i < LevelData::kObjectiveCount; ++i) {
        const Objectives record = level.objective(i);
        ObjectiveDesc *objective = nullptr;
        switch (record.type) {
        case Objectives::kPersuade:
        case Objectives::kAssassinate:
        case Objectives::kProtect:
            if (PedInstance *ped = targetPed(record.reference, record.type, index, *mission)) {
                if (record.type == Objectives::kPersuade) {
                    objective = new ObjPersuade(ped);
                    // An evacuation record receives only the peds persuaded by earlier records; a
                    // persuade record after it adds to a list that no evacuation reads.
                    toEvacuate.push_back(ped);
                } else if (record.type == Objectives::kAssassinate) {
                    objective = new ObjAssassinate(ped);
                } else {
                    objective = new ObjProtect(ped);
                }
            }
            break;
        case Objectives::kTakeWeapon:
            if (WeaponInstance *weapon = targetWeapon(record.reference, index)) {
                objective = new ObjTakeWeapon(weapon);
            }
            break;
        // Elimination objectives name a group, so the record's reference is not read.
        case Objectives::kEliminatePolice:
            objective = new ObjEliminate(PedInstance::kObjGroupDefPolice);
            break;
        case Objectives::kEliminateAgents:
            objective = new ObjEliminate(PedInstance::kObjGroupDefAgent);
            break;
        case Objectives::kDestroyVehicle:
        case Objectives::kUseVehicle:
            if (Vehicle *vehicle = targetVehicle(record.reference, record.type, index, *mission)) {
                if (record.type == Objectives::kDestroyVehicle) {
                    objective = new ObjDestroyVehicle(vehicle);
                } else {
                    objective = new ObjUseVehicle(vehicle);
                }
            }
            break;
        case Objectives::kEvacuate:
            // The evacuation point is taken from the record's own coordinates.
            objective = new ObjEvacuate(record.x, record.y, record.z, toEvacuate);
            break;
        default:
            break;
        }
        if (objective == nullptr) {
            return;
        }
        mission->objectives().push_back(objective);
    }
}

} // namespace cx_knl
