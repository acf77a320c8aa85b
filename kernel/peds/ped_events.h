#pragma once

namespace cx_knl {

class PedInstance;

// A ped raised (true) or lowered (false) a shooting weapon.
struct ShootingWeaponSelectedEvent {
    PedInstance *ped;
    bool selected;
};

// An agent of the player's squad died.
struct AgentDiedEvent {
    PedInstance *ped;
};

} // namespace cx_knl
