#pragma once

#include <SDL3/SDL.h>

#include <string>

#include "engine/desktop/dialogs.h"

namespace cx_eng {

// The desktop dialogs on SDL3: folder and file choosers, message boxes and
// the About box. Values are asked for inside the window (CXGameMenuController).
class DialogsSDL : public Dialogs {
  public:
    DialogsSDL() = default;

    // The window the dialogs are placed over; may be null before it exists.
    void setWindow(SDL_Window *window) { window_ = window; }

    bool chooseFolder(const std::string &message, const std::string &start,
                      std::string &chosen) override;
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
    bool runChooser(int type, const std::string &title, const std::string &start,
                    const SDL_DialogFileFilter *filter, const char *function, std::string &chosen);

    SDL_Window *window_ = nullptr;
    std::string chooserFailure_;
};

} // namespace cx_eng
