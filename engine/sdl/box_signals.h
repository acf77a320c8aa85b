#pragma once

#include <csignal>
#include <thread>

namespace cx_eng {

// SDL shows a message box from a child process and waits for it, going on
// waiting through SIGINT and SIGTERM, so the program could only be killed
// while a box was up. Held around a box, this guard ends the box's process
// when either signal comes; once the box is gone, the signal is handed on to
// the handler it had before (SDL's, which asks the program to quit).
// Boxes are modal and shown from the game thread: one guard at a time.
class BoxSignalGuard {
  public:
    BoxSignalGuard();
    ~BoxSignalGuard();
    BoxSignalGuard(const BoxSignalGuard &) = delete;
    BoxSignalGuard &operator=(const BoxSignalGuard &) = delete;

  private:
    struct sigaction previousInt_ {};
    struct sigaction previousTerm_ {};
    int wake_[2] = {-1, -1};
    int previousWake_ = -1;
    std::thread watcher_;
};

} // namespace cx_eng
