#include "kernel/peds/behaviour_tools.h"

namespace cx_knl {

void startFleeFromThreat(PedInstance *, Mission *, PedInstance *) {}

bool isHeadingTowardThreat(const PedInstance *, const PedInstance *) {
    return false;
}

void setupFollowAndShootAltActions(PedInstance *, PedInstance *, bool) {}

double scoutingRadius(const PedInstance *, double fallback) {
    return fallback;
}

PedInstance *findNearbyArmedPed(Mission *, PedInstance *, double) {
    return nullptr;
}

} // namespace cx_knl
