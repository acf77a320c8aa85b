#include "support/state_guard.h"

// The foundation's tests reach no state above it.
void cx_test::guardLayerState(StateGuard &guard) {
    guardFoundationState(guard);
}
