#include "engine/system.h"
#include "support/state_guard.h"

void cx_test::guardLayerState(StateGuard &guard) {
    guardFoundationState(guard);
    guard.add([] { return [zoom = cx_eng::g_mapZoom] { cx_eng::g_mapZoom = zoom; }; });
}
