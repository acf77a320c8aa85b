/*
 * Adds engine globals to the state guard on top of the foundation ones: each entry reads the
 * current value when run and returns a lambda that sets it back.
 */
#include "engine/platform_hooks.h"
#include "engine/system.h"
#include "engine/termination.h"
#include "support/state_guard.h"

void cx_test::guardEngineState(StateGuard &guard) {
    guardFoundationState(guard);
    guard.add([] { return [zoom = cx_eng::g_mapZoom] { cx_eng::g_mapZoom = zoom; }; });
    guard.add(
        [] { return [hooks = cx_eng::platformHooks()] { cx_eng::installPlatformHooks(hooks); }; });
    guard.add([] {
        return [signal = cx_eng::terminationSignal()] { cx_eng::requestTermination(signal); };
    });
}
