#pragma once

#include <functional>
#include <string>
#include <vector>

namespace cx_eng {

// The modal dialogs the engine needs from the desktop, small enough to be
// implemented on any toolkit and scripted in tests. Every call blocks until
// the user answers; a cancelled dialog leaves its outputs unchanged.
class Dialogs {
  public:
    virtual ~Dialogs() = default;

    // Why a path cannot be taken, or nothing.
    using PathCheck = std::function<std::string(const std::string &path)>;

    // Folder chooser; `start` may be empty.
    virtual bool chooseFolder(const std::string &message, const std::string &start,
                              std::string &chosen) = 0;
    // The same for a folder that must pass `check`. A chooser that can check
    // as the user picks refuses a failing folder with its reason; the others
    // leave the check to the caller.
    virtual bool chooseCheckedFolder(const std::string &message, const std::string &start,
                                     const PathCheck &check, std::string &chosen) {
        (void)check;
        return chooseFolder(message, start, chosen);
    }
    // File chooser limited to `extensions` (without dots) when not empty.
    virtual bool chooseFile(const std::string &title, const std::string &filterName,
                            const std::vector<std::string> &extensions, std::string &chosen) = 0;
    // Message box with the buttons in order; the index of the pressed button,
    // or -1 when the box was closed without one.
    virtual int showMessage(const std::string &message, const std::string &informative,
                            const std::vector<std::string> &buttons) = 0;
    virtual void showAbout() = 0;

    // The process-wide dialogs, not owned; null when none was installed.
    static Dialogs *current() { return current_; }
    static void setCurrent(Dialogs *dialogs) { current_ = dialogs; }

  private:
    static inline Dialogs *current_ = nullptr;
};

} // namespace cx_eng
