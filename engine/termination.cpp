/*
 * Records SIGINT or SIGTERM in an atomic that the rest of the program polls through
 * terminationSignal. Installing skips any signal whose current disposition is ignore, and
 * requestTermination stores a value the same way the handler does.
 */
#include "engine/termination.h"

#include <atomic>
#include <csignal>
#include <iterator>

namespace cx_eng {

namespace {

std::atomic<int> g_terminationSignal{0};

constexpr int kTerminationSignals[] = {SIGINT, SIGTERM};

extern "C" void onTerminationSignal(int signal) {
    g_terminationSignal.store(signal);
}

} // namespace

void installTerminationHandlers() {
    for (int signal : kTerminationSignals) {
        struct sigaction previous {};
        if (sigaction(signal, nullptr, &previous) != 0) {
            continue;
        }
        if ((previous.sa_flags & SA_SIGINFO) == 0 && previous.sa_handler == SIG_IGN) {
            continue;
        }
        struct sigaction action {};
        action.sa_handler = onTerminationSignal;
        sigemptyset(&action.sa_mask);
        // SA_RESTART makes system calls interrupted by the signal resume instead of failing with
        // EINTR.
        action.sa_flags = SA_RESTART;
        sigaction(signal, &action, nullptr);
    }
}

int terminationSignal() {
    return g_terminationSignal.load();
}

void requestTermination(int signal) {
    g_terminationSignal.store(signal);
}

} // namespace cx_eng
