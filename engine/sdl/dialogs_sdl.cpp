#include "engine/sdl/dialogs_sdl.h"

#include <atomic>
#include <mutex>
#include <string>

#include <fmt/format.h>

#include "utils/log.h"

namespace cx_eng {

namespace {

constexpr const char *kClass = "DialogsSDL";

// The SDL cursor stays visible while a modal dialog runs, whatever the game
// chose, and is put back afterwards.
class VisibleCursor {
  public:
    VisibleCursor() : wasVisible_(SDL_CursorVisible()) { SDL_ShowCursor(); }
    ~VisibleCursor() {
        if (!wasVisible_)
            SDL_HideCursor();
    }

  private:
    bool wasVisible_;
};

// SDL's choosers answer through a callback, possibly from another thread;
// the caller pumps events until it has come.
struct ChooserAnswer {
    std::mutex mutex;
    std::atomic<bool> done{false};
    bool chosen = false;
    bool failed = false;
    std::string path;
    std::string error;
};

void SDLCALL chooserCallback(void *userdata, const char *const *filelist, int) {
    auto *answer = static_cast<ChooserAnswer *>(userdata);
    {
        std::lock_guard lock(answer->mutex);
        if (filelist == nullptr) {
            answer->failed = true;
            answer->error = SDL_GetError();
        } else if (filelist[0] != nullptr) {
            answer->chosen = true;
            answer->path = filelist[0];
        }
    }
    answer->done = true;
}

// The reason a chooser could not be shown, logged; returns it.
std::string chooserFailed(const char *function, const std::string &reason) {
    Log::error(Log::k_FLG_UI, kClass, function,
               fmt::format("Cannot show the chooser : {}", reason));
    return reason;
}

bool waitForChooser(ChooserAnswer &answer, const char *function, std::string &chosen,
                    std::string &failure) {
    while (!answer.done) {
        SDL_PumpEvents();
        SDL_Delay(10);
    }
    std::lock_guard lock(answer.mutex);
    if (answer.failed) {
        failure = chooserFailed(function, answer.error.empty() ? "unknown error" : answer.error);
        return false;
    }
    if (!answer.chosen)
        return false;
    chosen = answer.path;
    return true;
}

// Dialogs need the video subsystem to pump their events, also before the
// game window exists.
bool videoReady(const char *function, std::string &failure) {
    if (SDL_WasInit(SDL_INIT_VIDEO) != 0 || SDL_InitSubSystem(SDL_INIT_VIDEO))
        return true;
    failure = chooserFailed(function, fmt::format("no video: {}", SDL_GetError()));
    return false;
}

} // namespace

bool DialogsSDL::chooseFolder(const std::string &message, const std::string &start,
                              std::string &chosen) {
    return runChooser(SDL_FILEDIALOG_OPENFOLDER, message, start, nullptr, "chooseFolder", chosen);
}

bool DialogsSDL::chooseFile(const std::string &title, const std::string &filterName,
                            const std::vector<std::string> &extensions, std::string &chosen) {
    std::string pattern;
    for (const std::string &extension : extensions)
        pattern += (pattern.empty() ? "" : ";") + extension;
    std::string name = filterName.empty() ? "Files" : filterName;
    SDL_DialogFileFilter filter{name.c_str(), pattern.c_str()};
    return runChooser(SDL_FILEDIALOG_OPENFILE, title, "", extensions.empty() ? nullptr : &filter,
                      "chooseFile", chosen);
}

bool DialogsSDL::runChooser(int type, const std::string &title, const std::string &start,
                            const SDL_DialogFileFilter *filter, const char *function,
                            std::string &chosen) {
    chooserFailure_.clear();
    if (!videoReady(function, chooserFailure_))
        return false;
    VisibleCursor cursor;
    ChooserAnswer answer;
    SDL_PropertiesID props = SDL_CreateProperties();
    SDL_SetPointerProperty(props, SDL_PROP_FILE_DIALOG_WINDOW_POINTER, window_);
    if (!title.empty())
        SDL_SetStringProperty(props, SDL_PROP_FILE_DIALOG_TITLE_STRING, title.c_str());
    if (!start.empty())
        SDL_SetStringProperty(props, SDL_PROP_FILE_DIALOG_LOCATION_STRING, start.c_str());
    if (filter != nullptr) {
        SDL_SetPointerProperty(props, SDL_PROP_FILE_DIALOG_FILTERS_POINTER,
                               const_cast<SDL_DialogFileFilter *>(filter));
        SDL_SetNumberProperty(props, SDL_PROP_FILE_DIALOG_NFILTERS_NUMBER, 1);
    }
    SDL_ShowFileDialogWithProperties(static_cast<SDL_FileDialogType>(type), chooserCallback,
                                     &answer, props);
    bool result = waitForChooser(answer, function, chosen, chooserFailure_);
    SDL_DestroyProperties(props);
    return result;
}

int DialogsSDL::showMessage(const std::string &message, const std::string &informative,
                            const std::vector<std::string> &buttons) {
    std::vector<SDL_MessageBoxButtonData> data;
    for (size_t i = 0; i < buttons.size(); ++i) {
        SDL_MessageBoxButtonFlags flags = 0;
        if (i == 0)
            flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
        if (i + 1 == buttons.size() && buttons.size() > 1)
            flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
        data.push_back({flags, static_cast<int>(i), buttons[i].c_str()});
    }
    SDL_MessageBoxData box{};
    box.flags = SDL_MESSAGEBOX_WARNING | SDL_MESSAGEBOX_BUTTONS_LEFT_TO_RIGHT;
    box.window = window_;
    box.title = message.c_str();
    std::string text = informative.empty() ? message : message + "\n\n" + informative;
    box.message = text.c_str();
    box.numbuttons = static_cast<int>(data.size());
    box.buttons = data.data();
    VisibleCursor cursor;
    int pressed = -1;
    if (!SDL_ShowMessageBox(&box, &pressed)) {
        Log::error(Log::k_FLG_UI, kClass, "showMessage",
                   fmt::format("Cannot show message box : {}", SDL_GetError()));
        return -1;
    }
    return pressed;
}

void DialogsSDL::showAbout() {
    VisibleCursor cursor;
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, "About Corvexa", "Corvexa - 1.2.0",
                             window_);
}

} // namespace cx_eng
