#pragma once

#include <memory>

namespace cx_eng {

// SDL shows a message box from a child process (its own fork, or zenity) and
// waits for it, going on waiting through SIGINT and SIGTERM, so a program
// whose box was up could only be killed; SDL's zenity file chooser is such a
// child as well. Held around a box or a chooser, this guard ends its process
// when either signal comes, and goes on ending any box shown in its place
// until the guard goes. Once the box is gone the signal is raised again under
// the disposition it had before: a handler of the program's (the one that
// ends the program at once) gets it, and with none the signal ends
// the program as it would have without a box. An ignored signal stays
// ignored and leaves the box alone.
// Boxes are modal and shown from the game thread: one guard at a time.
// Where boxes are not child processes (or there is no /proc), it does nothing.
class BoxSignalGuard {
  public:
    BoxSignalGuard();
    ~BoxSignalGuard();
    BoxSignalGuard(const BoxSignalGuard &) = delete;
    BoxSignalGuard &operator=(const BoxSignalGuard &) = delete;

    // Whether a signal came while the guard was held (and ended the box).
    bool signalled() const;

  private:
    struct Watch;
    std::unique_ptr<Watch> watch_;
};

} // namespace cx_eng
