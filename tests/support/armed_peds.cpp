#include "support/armed_peds.h"

#include <vector>

#include "kernel/missions/mission.h"
#include "kernel/peds/ped_instance.h"
#include "utils/event_manager.h"

namespace cx_test {

ArmedPeds::ArmedPeds(cx_knl::Mission &mission)
    : mission_(mission), handle_(EventManager::listen(this, &ArmedPeds::onShootingWeaponSelected)) {
}

ArmedPeds::~ArmedPeds() {
    EventManager::remove_callback(handle_);
}

void ArmedPeds::onShootingWeaponSelected(cx_knl::ShootingWeaponSelectedEvent *event) {
    cx_knl::PedInstance *armed = event->ped;
    if (event->selected) {
        mission_.addArmedPed(armed);
    } else {
        mission_.removeArmedPed(armed);
    }
    const auto type = event->selected ? cx_knl::Behaviour::kBehvEvtPedArmed
                                      : cx_knl::Behaviour::kBehvEvtPedDisarmed;
    // Dead peds hear it too, as on the gameplay screen; their behaviours
    // decide what it means to them. A copy, since a handler may arm a ped.
    const std::vector<cx_knl::PedInstance *> peds = mission_.peds();
    for (cx_knl::PedInstance *ped : peds) {
        if (ped != nullptr && ped != armed) {
            ped->behaviour().handleBehaviourEvent(type, armed);
        }
    }
}

} // namespace cx_test
