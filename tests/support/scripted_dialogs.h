#pragma once

// The dialogs test double: answers come from scripts filled by the test, and
// every dialog shown is recorded. An empty script answers as Cancel.

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "engine/desktop/dialogs.h"

namespace cx_test {

class ScriptedDialogs : public cx_eng::Dialogs {
  public:
    struct Shown {
        std::string kind; // "folder", "file", "message", "about"
        std::string title;
        std::string text;
        std::vector<std::string> options; // buttons, start folder or extensions
    };

    // Answers, taken in order; std::nullopt cancels.
    std::deque<std::optional<std::string>> folders;
    std::deque<std::optional<std::string>> files;
    std::deque<int> buttons;
    std::vector<Shown> shown;

    bool chooseFolder(const std::string &message, const std::string &start,
                      std::string &chosen) override {
        shown.push_back({"folder", message, "", {start}});
        return take(folders, chosen);
    }
    bool chooseFile(const std::string &title, const std::string &filterName,
                    const std::vector<std::string> &extensions, std::string &chosen) override {
        shown.push_back({"file", title, filterName, extensions});
        return take(files, chosen);
    }
    int showMessage(const std::string &message, const std::string &informative,
                    const std::vector<std::string> &labels) override {
        shown.push_back({"message", message, informative, labels});
        if (buttons.empty())
            return -1;
        int pressed = buttons.front();
        buttons.pop_front();
        return pressed;
    }
    void showAbout() override { shown.push_back({"about", "", "", {}}); }

    int count(const std::string &kind) const {
        int n = 0;
        for (const Shown &s : shown)
            n += s.kind == kind ? 1 : 0;
        return n;
    }

  private:
    static bool take(std::deque<std::optional<std::string>> &script, std::string &chosen) {
        if (script.empty())
            return false;
        std::optional<std::string> answer = script.front();
        script.pop_front();
        if (!answer)
            return false;
        chosen = *answer;
        return true;
    }
};

// Installs dialogs as the process-wide ones for one scope.
class CurrentDialogs {
  public:
    explicit CurrentDialogs(cx_eng::Dialogs *dialogs) : saved_(cx_eng::Dialogs::current()) {
        cx_eng::Dialogs::setCurrent(dialogs);
    }
    ~CurrentDialogs() { cx_eng::Dialogs::setCurrent(saved_); }
    CurrentDialogs(const CurrentDialogs &) = delete;
    CurrentDialogs &operator=(const CurrentDialogs &) = delete;

  private:
    cx_eng::Dialogs *saved_;
};

} // namespace cx_test
