#pragma once

#include <SDL3/SDL.h>

#include <functional>
#include <string>

#include "engine/desktop/dialogs.h"

namespace cx_eng {

// The path in a chooser's answer list; false for no path, and for the one
// empty name SDL's zenity back end answers Cancel with.
bool chooserAnswerPath(const char *const *filelist, std::string &path);

// The desktop dialogs on SDL3: folder and file choosers, message boxes and
// the About box. Values are asked for inside the window (CXGameMenuController).
// Where the desktop offers no chooser (SDL needs a desktop portal or zenity),
// a path is typed into a prompt inside the window instead.
class DialogsSDL : public Dialogs {
  public:
    // Asks for a path inside the window: true with a path that passed
    // `check`, false when the user cancelled. When no prompt can be shown it
    // answers false with the reason in `failure`.
    using PathPrompt = std::function<bool(const std::string &title, const std::string &message,
                                          const std::string &start, const PathCheck &check,
                                          std::string &chosen, std::string &failure)>;

    DialogsSDL() = default;

    void setPathPrompt(PathPrompt prompt) { pathPrompt_ = std::move(prompt); }
    // Whether SDL can show a chooser of the desktop: a session bus (for the
    // portal) or zenity on the PATH.
    static bool desktopChooserExpected();

    // The window the dialogs are placed over; may be null before it exists.
    void setWindow(SDL_Window *window) { window_ = window; }

    bool chooseFolder(const std::string &message, const std::string &start,
                      std::string &chosen) override;
    bool chooseCheckedFolder(const std::string &message, const std::string &start,
                             const PathCheck &check, std::string &chosen) override;
    bool chooseFile(const std::string &title, const std::string &filterName,
                    const std::vector<std::string> &extensions, std::string &chosen) override;
    int showMessage(const std::string &message, const std::string &informative,
                    const std::vector<std::string> &buttons) override;
    void showAbout() override;

    // Why the last chooser could not be shown at all; empty when it was shown,
    // whatever the user answered. A chooser that fails answers false like a
    // Cancel, and only this tells the two apart.
    const std::string &chooserFailure() const { return chooserFailure_; }

  private:
    // The desktop's chooser, or the prompt when it cannot be shown.
    bool runChooser(int type, const std::string &title, const std::string &start,
                    const SDL_DialogFileFilter *filter, const PathCheck &check,
                    const char *function, std::string &chosen);
    bool runDesktopChooser(int type, const std::string &title, const std::string &start,
                           const SDL_DialogFileFilter *filter, const char *function,
                           std::string &chosen);

    SDL_Window *window_ = nullptr;
    PathPrompt pathPrompt_;
    std::string chooserFailure_;
};

} // namespace cx_eng
