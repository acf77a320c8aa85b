/*
 * Implements the kinds of mission goal, each judging the world every frame and ending once through
 * endObjective. Target kinds fire TargetObjectiveStartedEvent with their object when started and
 * ignore a target of the wrong class, so such a goal never ends. Eliminate counts the peds of one
 * group outside the squad; evacuate waits for the listed peds and the living squad to reach a
 * point.
 */
#include "kernel/missions/objectives.h"

#include <string>

#include "engine/app_context.h"
#include "kernel/missions/mission.h"
#include "kernel/peds/ped_instance.h"
#include "kernel/world/map_object.h"
#include "kernel/world/squad.h"
#include "kernel/world/vehicle.h"
#include "kernel/world/weapon_instance.h"
#include "utils/event_manager.h"

namespace cx_knl {

namespace {

// The hint of the language in use; the key itself where no language is
// loaded, as in tools and tests.
std::string localised(const char *key) {
    const cx_eng::AppContext *context = cx_eng::AppContext::singletonIfAny();
    return context != nullptr ? context->getMessage(key) : std::string(key);
}

// Still on the map: alive, or dead but still showing its laser or water death.
bool isPresent(const PedInstance *ped) {
    return ped->health() > 0 || ped->isVaporizing() || ped->isSinking();
}

// The squares are summed in 64 bits and compared with a squared reach, so no root is taken;
// offsets of 3 and 4 give 25.
int64_t squaredDistance(const WorldPoint &a, const WorldPoint &b) {
    const int64_t dx = a.x - b.x;
    const int64_t dy = a.y - b.y;
    const int64_t dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}

} // namespace

TargetObjective::TargetObjective(MapObject *target, const char *messageKey) : target_(target) {
    message_ = localised(messageKey);
}

void TargetObjective::handleStart() {
    EventManager::fire<TargetObjectiveStartedEvent>(target_);
}

ObjPersuade::ObjPersuade(MapObject *target) : TargetObjective(target, "GOAL_PERSUADE") {}

void ObjPersuade::doEvaluate(Mission *) {
    const auto *ped = dynamic_cast<const PedInstance *>(target_);
    if (ped == nullptr) {
        return;
    }
    // Presence is checked first, so a target that has died and gone fails even when a persuader
    // was recorded.
    if (!isPresent(ped)) {
        endObjective(false);
    } else if (ped->persuader() != nullptr) {
        endObjective(true);
    }
}

ObjAssassinate::ObjAssassinate(MapObject *target) : TargetObjective(target, "GOAL_ASSASSINATE") {}

void ObjAssassinate::doEvaluate(Mission *mission) {
    const auto *ped = dynamic_cast<const PedInstance *>(target_);
    if (ped == nullptr) {
        return;
    }
    // A target dying by laser or water still counts as present, so success waits until that death
    // has played out.
    if (!isPresent(ped)) {
        endObjective(true);
    } else if (mission->hasEscaped(ped)) {
        endObjective(false);
    }
}

ObjProtect::ObjProtect(MapObject *target) : TargetObjective(target, "GOAL_PROTECT") {}

void ObjProtect::doEvaluate(Mission *) {
    const auto *ped = dynamic_cast<const PedInstance *>(target_);
    if (ped == nullptr) {
        return;
    }
    if (!isPresent(ped)) {
        endObjective(false);
    } else if (ped->health() > 0 && ped->currentAction() == nullptr) {
        // A killed target still dissolving has no actions left either: it
        // has not finished its route, it waits to fail.
        endObjective(true);
    }
}

ObjDestroyVehicle::ObjDestroyVehicle(MapObject *target)
    : TargetObjective(target, "GOAL_DESTROY_VEHICLE") {}

void ObjDestroyVehicle::doEvaluate(Mission *) {
    const auto *vehicle = dynamic_cast<const Vehicle *>(target_);
    if (vehicle != nullptr && vehicle->health() < 1) {
        endObjective(true);
    }
}

ObjUseVehicle::ObjUseVehicle(MapObject *target) : TargetObjective(target, "GOAL_USE_VEHICLE") {}

void ObjUseVehicle::doEvaluate(Mission *) {
    const auto *vehicle = dynamic_cast<const Vehicle *>(target_);
    if (vehicle == nullptr) {
        return;
    }
    // A destroyed vehicle fails before the driver is looked at, even with one of our agents at the
    // wheel.
    if (vehicle->health() < 1) {
        endObjective(false);
        return;
    }
    const PedInstance *driver = vehicle->getDriver();
    // The driver must also sit inside the vehicle and be one of our agents.
    if (driver != nullptr && vehicle->containsPed(driver) && driver->isOurAgent() != 0) {
        endObjective(true);
    }
}

ObjTakeWeapon::ObjTakeWeapon(MapObject *target) : TargetObjective(target, "GOAL_TAKE_WEAPON") {}

void ObjTakeWeapon::doEvaluate(Mission *) {
    const auto *weapon = dynamic_cast<const WeaponInstance *>(target_);
    if (weapon == nullptr) {
        return;
    }
    // A destroyed weapon fails even while an agent holds it.
    if (weapon->health() < 1) {
        endObjective(false);
    } else if (weapon->owner() != nullptr && weapon->owner()->isOurAgent() != 0) {
        endObjective(true);
    }
}

ObjEliminate::ObjEliminate(PedInstance::objGroupDefMasks mask) {
    // Only the police and agent masks are set up; any other mask returns with an empty message and
    // stores no mask here.
    if (mask == PedInstance::kObjGroupDefPolice) {
        message_ = localised("GOAL_ELIMINATE_POLICE");
    } else if (mask == PedInstance::kObjGroupDefAgent) {
        message_ = localised("GOAL_ELIMINATE_AGENTS");
    } else {
        return;
    }
    subIdMask_ = mask;
    // The same value serves as sub-group and group, and doEvaluate matches a ped against both.
    groupId_ = static_cast<uint16_t>(mask);
}

void ObjEliminate::doEvaluate(Mission *mission) {
    // Without a mask the loop is skipped and the first evaluation succeeds.
    if (subIdMask_ != 0) {
        const auto &peds = mission->peds();
        // The first getSquad()->size() entries are passed over as the squad's; any later present
        // ped of the group keeps the goal running.
        for (size_t i = mission->getSquad()->size(); i < peds.size(); ++i) {
            const PedInstance *p = peds[i];
            if (p != nullptr && p->groupSubId() == subIdMask_ && p->groupId() == groupId_ &&
                isPresent(p)) {
                return;
            }
        }
    }
    endObjective(true);
}

ObjEvacuate::ObjEvacuate(int x, int y, int z, const std::vector<PedInstance *> &peds)
    : point_(x, y, z), peds_(peds) {
    message_ = localised("GOAL_EVACUATE");
}

void ObjEvacuate::handleStart() {
    EventManager::fire<EvacuateObjectiveStartedEvent>(point_);
}

bool ObjEvacuate::isNear(const PedInstance *ped) const {
    // Inclusive: a ped exactly at the reach counts as arrived.
    return squaredDistance(ped->worldPosition(), point_) <= kReachSquared;
}

void ObjEvacuate::doEvaluate(Mission *mission) {
    // Listed peds in order: one still on its way hides what befell the later.
    for (const PedInstance *p : peds_) {
        if (p == nullptr) {
            continue;
        }
        // A listed ped gone from the map fails the whole evacuation at once.
        if (!isPresent(p)) {
            endObjective(false);
            return;
        }
        if (!isNear(p)) {
            return;
        }
    }
    // Only living members must arrive: with agent A at the point and agent B far away it waits,
    // and a member who dies no longer has to arrive.
    for (PedInstance *member : mission->getSquad()->aliveMembers()) {
        if (!isNear(member)) {
            return;
        }
    }
    endObjective(true);
}

} // namespace cx_knl
