#pragma once

namespace cx_knl {

class Mission;
class PedInstance;

// Conduct shared by the civilian, criminal and police components.

// Faces away from the threat and runs 3000 units through the alternative
// chain; a ped with no open direction cowers where it is. A null mission
// means the running one.
void startFleeFromThreat(PedInstance *ped, Mission *mission, PedInstance *threat);

// Whether the ped faces toward the threat rather than away.
bool isHeadingTowardThreat(const PedInstance *ped, const PedInstance *threat);

// Follow, optionally wait, shoot, and start over: retargets an existing
// alternative chain, else builds one, and makes it current.
void setupFollowAndShootAltActions(PedInstance *ped, PedInstance *target, bool wait);

// How far the ped notices armed peds: from its perception level, else its
// sight range, else `fallback`.
double scoutingRadius(const PedInstance *ped, double fallback);

// The nearest armed ped of the mission within the ped's scouting radius.
PedInstance *findNearbyArmedPed(Mission *mission, PedInstance *ped, double fallback);

// Whether the ped runs its script: an action of the default chain, or the
// reset that restarts it.
bool runsDefaultChain(const PedInstance *ped);

} // namespace cx_knl
