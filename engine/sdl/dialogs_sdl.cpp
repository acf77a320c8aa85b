/*
 * Shows the desktop's folder and file choosers and its message boxes through SDL3. Every chooser
 * goes through runChooser: it clears the last failure, gives up once termination was requested,
 * makes sure video is initialised, and tries the desktop chooser when a session bus or zenity is
 * found. When that fails, or no desktop chooser exists, it falls back to the in-window path prompt
 * if one was set. The desktop chooser answers into a shared ChooserAnswer that the caller polls
 * while pumping events. chooserFailure_ carries the reason between these steps, and VisibleCursor
 * and BoxSignalGuard span each modal call.
 */
#include "engine/sdl/dialogs_sdl.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "engine/desktop/box_signals.h"
#include "engine/termination.h"
#include "utils/log.h"

namespace cx_eng {

namespace {

// Class name given to the log for every error and info line this file writes.
constexpr const char *kDialogsClass = "DialogsSDL";

// The SDL cursor stays visible while a modal dialog runs, whatever the game
// chose, and is put back afterwards.
class VisibleCursor {
  public:
    // Reads the visibility before forcing the cursor on, so the destructor can restore only what
    // the game had chosen.
    VisibleCursor() : wasVisible_(SDL_CursorVisible()) { SDL_ShowCursor(); }
    // Hides again only a cursor that was hidden before; one the game showed stays shown.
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
    // Guards chosen, failed, path and error, which the callback writes and the waiting thread
    // reads.
    std::mutex mutex;
    // Set after the lock is released, so a waiter that sees true then finds every other field
    // complete under the lock.
    std::atomic<bool> done{false};
    // False with failed also false means the user cancelled.
    bool chosen = false;
    bool failed = false;
    std::string path;
    std::string error;
};

// The filter index SDL passes last is ignored. A null list is SDL's error report; otherwise
// chooserAnswerPath tells a path from a Cancel.
void SDLCALL chooserCallback(void *userdata, const char *const *filelist, int) {
    auto *answer = static_cast<ChooserAnswer *>(userdata);
    {
        std::lock_guard lock(answer->mutex);
        if (filelist == nullptr) {
            answer->failed = true;
            answer->error = SDL_GetError();
        } else {
            answer->chosen = chooserAnswerPath(filelist, answer->path);
        }
    }
    // Set last and outside the lock; waitForChooser stops polling on it.
    answer->done = true;
}

// The reason a chooser could not be shown, logged; returns it.
std::string chooserFailed(const char *function, const std::string &reason) {
    // Returns the reason unchanged, so a caller can log it and store it in chooserFailure_ in one
    // step.
    Log::error(Log::k_FLG_UI, kDialogsClass, function,
               fmt::format("Cannot show the chooser : {}", reason));
    return reason;
}

// After a signal ended the chooser's process, how long its answer may take
// to come back. A chooser of another process (a desktop portal) cannot be
// ended: it is left behind.
constexpr Uint64 kSignalledChooserGraceMs = 500;

// Answers whose chooser was left behind: the callback may still come, so
// they live as long as the program.
std::vector<std::shared_ptr<ChooserAnswer>> &abandonedAnswers() {
    // A function-local static keeps these shared pointers alive; the callback only holds the raw
    // pointer from answer.get(), so the answer must outlive any late callback.
    static std::vector<std::shared_ptr<ChooserAnswer>> answers;
    return answers;
}

// Polls every 10 ms, pumping events so the chooser can deliver its answer. The grace time starts
// at the first poll that sees a signal: signalled at 1000 ms of ticks and still unanswered at 1510
// ms gives 510 > 500, so the answer is parked and false returned with failure untouched. True only
// with a path; false for a Cancel, a failure (failure set) or an abandoned chooser.
bool waitForChooser(const std::shared_ptr<ChooserAnswer> &answer, const BoxSignalGuard &signals,
                    const char *function, std::string &chosen, std::string &failure) {
    // Zero stands for no signal seen yet.
    Uint64 signalledAt = 0;
    while (!answer->done) {
        if (signals.signalled()) {
            const Uint64 now = SDL_GetTicks();
            if (signalledAt == 0)
                signalledAt = now;
            else if (now - signalledAt > kSignalledChooserGraceMs) {
                abandonedAnswers().push_back(answer);
                return false;
            }
        }
        // The chooser's answer can only arrive while events are pumped on this thread.
        SDL_PumpEvents();
        SDL_Delay(10);
    }
    std::lock_guard lock(answer->mutex);
    if (answer->failed) {
        // An empty SDL error becomes "unknown error", so the stored and logged reason is never
        // blank.
        failure = chooserFailed(function, answer->error.empty() ? "unknown error" : answer->error);
        return false;
    }
    if (!answer->chosen)
        return false;
    chosen = answer->path;
    return true;
}

// Dialogs need the video subsystem to pump their events, also before the
// game window exists.
bool videoReady(const char *function, std::string &failure) {
    // True when video was already up or starts now; SDL3's SDL_InitSubSystem returns true on
    // success. Nothing here shuts video down again.
    if (SDL_WasInit(SDL_INIT_VIDEO) != 0 || SDL_InitSubSystem(SDL_INIT_VIDEO))
        return true;
    failure = chooserFailed(function, fmt::format("no video: {}", SDL_GetError()));
    return false;
}

} // namespace

// Takes only the first entry of the list. A null list, an empty list (first pointer null) and an
// empty first name all count as no path.
bool chooserAnswerPath(const char *const *filelist, std::string &path) {
    if (filelist == nullptr || filelist[0] == nullptr || filelist[0][0] == '\0')
        return false;
    path = filelist[0];
    return true;
}

// Decides from the environment alone. A non-empty DBUS_SESSION_BUS_ADDRESS is enough; otherwise
// each PATH entry is searched for a regular file named zenity. For "/usr/bin::/bin" the empty
// middle entry is skipped and /usr/bin/zenity, then /bin/zenity, are tried. A filesystem error
// counts as not found.
bool DialogsSDL::desktopChooserExpected() {
    const char *bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (bus != nullptr && *bus != '\0')
        return true;
    const char *path = std::getenv("PATH");
    // An unset PATH reads as empty, so the loop never runs and the answer is false.
    std::string_view rest(path != nullptr ? path : "");
    while (!rest.empty()) {
        size_t colon = rest.find(':');
        std::filesystem::path folder(rest.substr(0, colon));
        std::error_code error;
        if (!folder.empty() && std::filesystem::is_regular_file(folder / "zenity", error))
            return true;
        // The last entry has no colon; npos empties rest and ends the loop after it.
        rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    }
    return false;
}

bool DialogsSDL::chooseFolder(const std::string &message, const std::string &start,
                              std::string &chosen) {
    // A null check leaves only the existence and folder checks.
    return chooseCheckedFolder(message, start, nullptr, chosen);
}

bool DialogsSDL::chooseCheckedFolder(const std::string &message, const std::string &start,
                                     const PathCheck &check, std::string &chosen) {
    // The caller's check is copied into the lambda and runs only on paths that exist and are
    // folders; an empty string accepts. Only the in-window prompt applies this check; a path from
    // the desktop chooser is returned as SDL gave it.
    PathCheck folderCheck = [check](const std::string &path) {
        std::error_code error;
        // Errors go into error instead of throwing, so an unreadable path reads as missing.
        if (!std::filesystem::exists(path, error))
            return std::string("There is no such folder.");
        if (!std::filesystem::is_directory(path, error))
            return std::string("This is not a folder.");
        return check ? check(path) : std::string();
    };
    return runChooser(SDL_FILEDIALOG_OPENFOLDER, message, start, nullptr, folderCheck,
                      "chooseFolder", chosen);
}

bool DialogsSDL::chooseFile(const std::string &title, const std::string &filterName,
                            const std::vector<std::string> &extensions, std::string &chosen) {
    // Joins the extensions with ';': {"sav", "dat"} gives "sav;dat", the one pattern of the single
    // filter.
    std::string pattern;
    for (const std::string &extension : extensions)
        pattern += (pattern.empty() ? "" : ";") + extension;
    std::string name = filterName.empty() ? "Files" : filterName;
    // Points into name and pattern, which live until runChooser returns.
    SDL_DialogFileFilter filter{name.c_str(), pattern.c_str()};
    // Compares the extension without its dot and ignoring case: "GAME.SAV" gives "SAV", which
    // matches "sav". The refusal names only the first extension; an empty list accepts any regular
    // file.
    PathCheck fileCheck = [extensions](const std::string &path) {
        std::error_code error;
        if (!std::filesystem::exists(path, error))
            return std::string("There is no such file.");
        if (!std::filesystem::is_regular_file(path, error))
            return std::string("This is not a file.");
        std::string extension = std::filesystem::path(path).extension().string();
        if (!extension.empty())
            extension.erase(0, 1);
        auto same = [&extension](const std::string &allowed) {
            return extension.size() == allowed.size() &&
                   std::equal(allowed.begin(), allowed.end(), extension.begin(),
                              [](char a, char b) { return std::tolower(a) == std::tolower(b); });
        };
        if (!extensions.empty() && std::none_of(extensions.begin(), extensions.end(), same))
            return fmt::format("Choose a .{} file.", extensions.front());
        return std::string();
    };
    // No filter without extensions, so the desktop chooser lists every file; no start location is
    // passed.
    return runChooser(SDL_FILEDIALOG_OPENFILE, title, "", extensions.empty() ? nullptr : &filter,
                      fileCheck, "chooseFile", chosen);
}

// True with chosen set; false with chooserFailure_ empty for a Cancel or a program that is ending,
// and false with it set when nothing could be shown.
bool DialogsSDL::runChooser(int type, const std::string &title, const std::string &start,
                            const SDL_DialogFileFilter *filter, const PathCheck &check,
                            const char *function, std::string &chosen) {
    // Cleared first so an earlier call's failure is never reported for this one.
    chooserFailure_.clear();
    // A program that is ending asks nobody anything.
    if (terminationRequested())
        return false;
    if (!videoReady(function, chooserFailure_))
        return false;
    // Without a portal or zenity SDL can only fail: the prompt at once.
    if (desktopChooserExpected()) {
        // On false, an empty chooserFailure_ means the user answered, since waitForChooser only
        // sets it on an SDL error.
        if (runDesktopChooser(type, title, start, filter, function, chosen))
            return true;
        if (chooserFailure_.empty())
            return false; // cancelled
    } else {
        chooserFailure_ = "neither a desktop session bus nor zenity was found";
    }
    // Without a prompt the reason is logged and stays in chooserFailure_.
    if (!pathPrompt_) {
        chooserFailed(function, chooserFailure_);
        return false;
    }
    Log::info(Log::k_FLG_UI, kDialogsClass, function,
              fmt::format("No chooser of the desktop ({}): the path is asked for in the window",
                          chooserFailure_));
    const std::string what = type == SDL_FILEDIALOG_OPENFOLDER ? "folder" : "file";
    std::string failure;
    // The title defaults to "Choose a folder" or "Choose a file"; the path check is applied here.
    bool answered =
        pathPrompt_(title.empty() ? "Choose a " + what : title,
                    "Type the path of the " + what + ".", start, check, chosen, failure);
    if (!failure.empty()) {
        chooserFailure_ = chooserFailed(function, failure);
        return false;
    }
    // A prompt was shown, so the desktop chooser's earlier failure no longer counts.
    chooserFailure_.clear();
    return answered;
}

// The properties carry the window, title, start location and at most one filter, and are destroyed
// once the wait ends. The signal guard spans only the show and the wait.
bool DialogsSDL::runDesktopChooser(int type, const std::string &title, const std::string &start,
                                   const SDL_DialogFileFilter *filter, const char *function,
                                   std::string &chosen) {
    VisibleCursor cursor;
    auto answer = std::make_shared<ChooserAnswer>();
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
    bool result = false;
    {
        BoxSignalGuard signals;
        SDL_ShowFileDialogWithProperties(static_cast<SDL_FileDialogType>(type), chooserCallback,
                                         answer.get(), props);
        result = waitForChooser(answer, signals, function, chosen, chooserFailure_);
        // Any signal during the wait makes the result false and clears the failure, whether or not
        // an answer arrived.
        if (signals.signalled()) {
            // Ended by the guard, not refused by the desktop: a Cancel.
            chooserFailure_.clear();
            result = false;
        }
    }
    SDL_DestroyProperties(props);
    return result;
}

int DialogsSDL::showMessage(const std::string &message, const std::string &informative,
                            const std::vector<std::string> &buttons) {
    // Each button's id is its index, so the return is the index pressed. The first button answers
    // Return; the last answers Escape only when there are two or more: {"Save", "Discard",
    // "Cancel"} gives 0 on Return and 2 on Escape.
    std::vector<SDL_MessageBoxButtonData> data;
    for (size_t i = 0; i < buttons.size(); ++i) {
        SDL_MessageBoxButtonFlags flags = 0;
        if (i == 0)
            flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
        if (i + 1 == buttons.size() && buttons.size() > 1)
            flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
        data.push_back({flags, static_cast<int>(i), buttons[i].c_str()});
    }
    // title, message and the button texts point into strings that outlive the SDL call.
    SDL_MessageBoxData box{};
    box.flags = SDL_MESSAGEBOX_WARNING | SDL_MESSAGEBOX_BUTTONS_LEFT_TO_RIGHT;
    box.window = window_;
    box.title = message.c_str();
    // The informative text follows after a blank line when there is one.
    std::string text = informative.empty() ? message : message + "\n\n" + informative;
    box.message = text.c_str();
    box.numbuttons = static_cast<int>(data.size());
    box.buttons = data.data();
    // Checked only once the box is built; a program that is ending gets -1, the same as a failure.
    if (terminationRequested())
        return -1;
    VisibleCursor cursor;
    BoxSignalGuard signals;
    // Stays -1 when SDL reports no button.
    int pressed = -1;
    if (!SDL_ShowMessageBox(&box, &pressed)) {
        Log::error(Log::k_FLG_UI, kDialogsClass, "showMessage",
                   fmt::format("Cannot show message box : {}", SDL_GetError()));
        return -1;
    }
    return pressed;
}

// Cursor and signal guards as for showMessage; the box's result is not checked.
void DialogsSDL::showAbout() {
    VisibleCursor cursor;
    BoxSignalGuard signals;
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, "About Corvexa", "Corvexa - 1.2.0",
                             window_);
}

} // namespace cx_eng
