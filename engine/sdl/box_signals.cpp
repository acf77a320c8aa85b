#include "engine/sdl/box_signals.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace cx_eng {

namespace {

// The guard's wake-up pipe and the signal it caught: written by the handler.
std::atomic<int> g_boxWakeFd{-1};
std::atomic<int> g_boxSignal{0};

constexpr char kStopWatching = 0;
constexpr char kSignalCame = 1;

void onBoxSignal(int signal) {
    const int savedErrno = errno;
    g_boxSignal.store(signal);
    const int fd = g_boxWakeFd.load();
    if (fd >= 0) {
        const char byte = kSignalCame;
        [[maybe_unused]] ssize_t written = write(fd, &byte, 1);
    }
    errno = savedErrno;
}

// The box is shown by a child of ours (SDL's own fork, or zenity), the only
// children the program has. It may ignore SIGTERM, as SDL's handlers do.
void endChildren() {
    const std::string parent = std::to_string(getpid());
    std::error_code ec;
    for (const auto &entry : std::filesystem::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) {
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
        if (stat.compare(ppidStart + 1, ppidEnd - ppidStart - 1, parent) == 0) {
            kill(static_cast<pid_t>(std::atol(name.c_str())), SIGKILL);
        }
    }
}

} // namespace

BoxSignalGuard::BoxSignalGuard() {
    if (pipe2(wake_, O_CLOEXEC) != 0) {
        wake_[0] = wake_[1] = -1;
        return;
    }
    previousWake_ = g_boxWakeFd.exchange(wake_[1]);
    g_boxSignal.store(0);
    struct sigaction action {};
    action.sa_handler = onBoxSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, &previousInt_);
    sigaction(SIGTERM, &action, &previousTerm_);
    watcher_ = std::thread([fd = wake_[0]] {
        char byte = kStopWatching;
        for (;;) {
            const ssize_t got = read(fd, &byte, 1);
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got != 1 || byte == kStopWatching) {
                return;
            }
            endChildren();
        }
    });
}

BoxSignalGuard::~BoxSignalGuard() {
    if (wake_[1] < 0) {
        return;
    }
    const char stop = kStopWatching;
    while (write(wake_[1], &stop, 1) < 0 && errno == EINTR) {
    }
    watcher_.join();
    sigaction(SIGINT, &previousInt_, nullptr);
    sigaction(SIGTERM, &previousTerm_, nullptr);
    g_boxWakeFd.store(previousWake_);
    close(wake_[0]);
    close(wake_[1]);
    // With no handler of the program's own, the caller's failure path ends
    // it; a default action now would end it by the signal instead.
    const int signal = g_boxSignal.exchange(0);
    const struct sigaction &previous = signal == SIGINT ? previousInt_ : previousTerm_;
    if (signal != 0 && previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN) {
        raise(signal);
    }
}

} // namespace cx_eng
