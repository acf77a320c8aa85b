#pragma once

// What the gameplay screen does when a ped raises or lowers a shooting
// weapon: the mission's list of armed peds follows, and every other ped of
// the mission hears of it through its behaviour. Listens for its whole life.

#include "kernel/peds/ped_events.h"
#include "utils/listener_handle.h"

namespace cx_knl {
class Mission;
}

namespace cx_test {

class ArmedPeds {
  public:
    explicit ArmedPeds(cx_knl::Mission &mission);
    ~ArmedPeds();
    ArmedPeds(const ArmedPeds &) = delete;
    ArmedPeds &operator=(const ArmedPeds &) = delete;

    void onShootingWeaponSelected(cx_knl::ShootingWeaponSelectedEvent *event);

  private:
    cx_knl::Mission &mission_;
    ListenerHandle handle_;
};

} // namespace cx_test
