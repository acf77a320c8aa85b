#pragma once

namespace cx_utl {

// Attaches the help text of the command line to the parent console on
// platforms that need it; on this one a process already has its terminal.
class WinParentConsole {
  public:
    WinParentConsole() = default;
    ~WinParentConsole();
    WinParentConsole(const WinParentConsole &) = delete;
    WinParentConsole &operator=(const WinParentConsole &) = delete;

    void attach();
    void detach();
};

} // namespace cx_utl
