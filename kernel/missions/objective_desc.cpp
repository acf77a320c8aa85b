/*
 * Moves an objective from not started to running, then once to completed or failed. Each step
 * checks the status first, so repeated calls do nothing and ObjectiveEndedEvent fires at most once
 * per objective.
 */
#include "kernel/missions/objective_desc.h"

#include "kernel/missions/mission.h"
#include "kernel/world/squad.h"
#include "utils/event_manager.h"

namespace cx_knl {

ObjectiveDesc::~ObjectiveDesc() = default;

void ObjectiveDesc::start() {
    // An ended objective never runs again.
    if (status_ != kNotStarted) {
        return;
    }
    // The status is set before handleStart, so a kind that ends itself there finds itself running.
    status_ = kRunning;
    handleStart();
}

void ObjectiveDesc::evaluate(Mission *mission) {
    if (status_ != kRunning || mission == nullptr) {
        return;
    }
    if (mission->getSquad()->isAllDead()) {
        endObjective(false);
    } else {
        doEvaluate(mission);
    }
}

void ObjectiveDesc::endObjective(bool success) {
    if (status_ != kRunning) {
        return;
    }
    status_ = success ? kCompleted : kFailed;
    EventManager::fire<ObjectiveEndedEvent>(success);
}

} // namespace cx_knl
