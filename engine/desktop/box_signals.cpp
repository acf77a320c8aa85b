#include "engine/desktop/box_signals.h"

#ifdef __linux__

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace cx_eng {

namespace {

// The guard's wake-up pipe and the signal it caught: written by the handler.
std::atomic<int> g_boxWakeFd{-1};
std::atomic<int> g_boxSignal{0};

constexpr char kBoxStopWatching = 0;
constexpr char kBoxSignalCame = 1;
// After a signal, how often the watcher looks for a box shown in place of
// the one it ended (SDL tries another way when one fails).
constexpr int kBoxRecheckMs = 20;

constexpr int kBoxSignals[] = {SIGINT, SIGTERM};

void onBoxSignal(int signal) {
    const int savedErrno = errno;
    g_boxSignal.store(signal);
    const int fd = g_boxWakeFd.load();
    if (fd >= 0) {
        const char byte = kBoxSignalCame;
        [[maybe_unused]] ssize_t written = write(fd, &byte, 1);
    }
    errno = savedErrno;
}

bool isIgnored(const struct sigaction &action) {
    return (action.sa_flags & SA_SIGINFO) == 0 && action.sa_handler == SIG_IGN;
}

// The box is shown by a child of ours, the only children the program has
// while a modal box is up. It may ignore SIGTERM, as SDL's handlers do.
void endBoxChildren() {
    const std::string parent = std::to_string(getpid());
    std::error_code ec;
    for (const auto &entry : std::filesystem::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        std::ifstream in(entry.path() / "stat");
        std::string stat;
        std::getline(in, stat);
        // pid (comm) state ppid ...; the command name may hold blanks.
        const size_t close = stat.rfind(')');
        if (close == std::string::npos) {
            continue;
        }
        const size_t ppidStart = stat.find(' ', close + 2);
        if (ppidStart == std::string::npos) {
            continue;
        }
        const size_t ppidEnd = stat.find(' ', ppidStart + 1);
        if (ppidEnd != std::string::npos &&
            stat.compare(ppidStart + 1, ppidEnd - ppidStart - 1, parent) == 0) {
            kill(static_cast<pid_t>(std::atol(name.c_str())), SIGKILL);
        }
    }
}

void watchForBoxSignals(int fd) {
    bool ending = false;
    for (;;) {
        pollfd in{fd, POLLIN, 0};
        const int ready = poll(&in, 1, ending ? kBoxRecheckMs : -1);
        if (ready < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        if (ready == 0) {
            endBoxChildren();
            continue;
        }
        char byte = kBoxStopWatching;
        const ssize_t got = read(fd, &byte, 1);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got != 1 || byte == kBoxStopWatching) {
            return;
        }
        ending = true;
        endBoxChildren();
    }
}

} // namespace

struct BoxSignalGuard::Watch {
    struct sigaction previous[std::size(kBoxSignals)] = {};
    bool installed[std::size(kBoxSignals)] = {};
    int wake[2] = {-1, -1};
    int previousWake = -1;
    std::thread watcher;
};

BoxSignalGuard::BoxSignalGuard() {
    auto watch = std::make_unique<Watch>();
    if (pipe2(watch->wake, O_CLOEXEC) != 0) {
        return;
    }
    watch->previousWake = g_boxWakeFd.exchange(watch->wake[1]);
    g_boxSignal.store(0);
    watch->watcher = std::thread(watchForBoxSignals, watch->wake[0]);
    struct sigaction action {};
    action.sa_handler = onBoxSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < std::size(kBoxSignals); ++i) {
        sigaction(kBoxSignals[i], nullptr, &watch->previous[i]);
        // A program started with the signal ignored keeps it ignored.
        if (!isIgnored(watch->previous[i])) {
            watch->installed[i] = sigaction(kBoxSignals[i], &action, nullptr) == 0;
        }
    }
    watch_ = std::move(watch);
}

bool BoxSignalGuard::signalled() const {
    return watch_ != nullptr && g_boxSignal.load() != 0;
}

BoxSignalGuard::~BoxSignalGuard() {
    if (!watch_) {
        return;
    }
    Watch &watch = *watch_;
    const char stop = kBoxStopWatching;
    while (write(watch.wake[1], &stop, 1) < 0 && errno == EINTR) {
    }
    watch.watcher.join();
    for (size_t i = 0; i < std::size(kBoxSignals); ++i) {
        if (watch.installed[i]) {
            sigaction(kBoxSignals[i], &watch.previous[i], nullptr);
        }
    }
    g_boxWakeFd.store(watch.previousWake);
    close(watch.wake[0]);
    close(watch.wake[1]);
    // Handed on under the disposition it had: SDL's handler turns it into a
    // quit request, the default action ends the program. Keeping it back
    // would leave a program without a handler running on.
    if (const int signal = g_boxSignal.exchange(0); signal != 0) {
        raise(signal);
    }
}

} // namespace cx_eng

#else

namespace cx_eng {

struct BoxSignalGuard::Watch {};

BoxSignalGuard::BoxSignalGuard() = default;
BoxSignalGuard::~BoxSignalGuard() = default;
bool BoxSignalGuard::signalled() const {
    return false;
}

} // namespace cx_eng

#endif
