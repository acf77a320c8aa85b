/*
 * This layer's state guard is the engine's, with nothing added.
 */
#include "support/state_guard.h"

void cx_test::guardLayerState(StateGuard &guard) {
    guardEngineState(guard);
}
