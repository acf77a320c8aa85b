#include "kernel/missions/ped_manager.h"
#include "kernel/missions/research.h"
#include "kernel/missions/vehicle_manager.h"
#include "support/state_guard.h"

void cx_test::guardLayerState(StateGuard &guard) {
    guardEngineState(guard);
    // The character and vehicle tables are read once per run; each test reads
    // its own data folder's afresh.
    guard.add([] {
        return [] {
            cx_knl::PedManager::clearStats();
            cx_knl::VehicleManager::clearStats();
        };
    });
    // Project ids count on across a run; a test must not see another's.
    guard.add([] {
        const int saved = cx_knl::Research::researchCnt;
        return [saved] { cx_knl::Research::researchCnt = saved; };
    });
}
