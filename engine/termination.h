#pragma once

namespace cx_eng {

// SIGINT and SIGTERM end the program at once, whatever is up: the main loop
// and every modal wait look at this, and the quit screen's pause is skipped.
// The handler only records the signal; a program started with a signal
// ignored keeps it ignored.
void installTerminationHandlers();
// The signal that asked the program to end, 0 when none came.
int terminationSignal();
inline bool terminationRequested() {
    return terminationSignal() != 0;
}
// What the handler does; also for a caller that caught the signal itself.
void requestTermination(int signal);

} // namespace cx_eng
