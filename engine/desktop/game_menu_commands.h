#pragma once

#include <functional>
#include <string>

#include "engine/desktop/desktop_window.h"
#include "engine/frame_overlay.h"
#include "engine/menu_command.h"
#include "engine/system.h"

namespace cx_eng {

struct GameMenuState;

// A value the user is asked for inside the window. `text` is shown selected,
// so that typing replaces it. `apply` gets the typed text when Return is
// pressed and answers why it refuses it (the prompt stays, showing the
// reason) or nothing (the prompt closes); Esc closes it without a value.
struct ValuePromptRequest {
    std::string title;
    std::string message;
    std::string text;
    std::function<std::string(const std::string &text, const FrameOverlay::Deliver &deliver)> apply;
    // Longest text that can be typed, and how many characters the field shows.
    size_t maxLength = 24;
    size_t fieldColumns = 24;
};

// Applies the desktop menu's commands to the platform, the settings and the
// audio managers; the game gets the cheats as they came.
class GameMenuCommands {
  public:
    // What the custom size prompt offers when the display's area is unknown.
    static constexpr int kDefaultMaxWidth = 3840;
    static constexpr int kDefaultMaxHeight = 2160;

    using PromptOpener = std::function<void(ValuePromptRequest)>;

    GameMenuCommands(System &system, DesktopWindow &window, PromptOpener openPrompt);

    // The events the command leads to go to `deliver`.
    void apply(MenuCommand command, const FrameOverlay::Deliver &deliver);
    // What the items' enable and tick rules look at, read now.
    GameMenuState state() const;

  private:
    void chooseDataFolder(const FrameOverlay::Deliver &deliver);
    void askCustomSize();
    void askCustomZoom();
    void applyZoom(double zoom, const FrameOverlay::Deliver &deliver);
    void applyAudio(MenuCommand command, const FrameOverlay::Deliver &deliver);

    System &system_;
    DesktopWindow &window_;
    PromptOpener openPrompt_;
};

// Reads "W x H" ("x", "X" or "*" between, blanks allowed around the numbers)
// into a window size within the limits. Why the text is refused, or nothing.
std::string readCustomSize(const std::string &text, int minWidth, int minHeight, int maxWidth,
                           int maxHeight, int &width, int &height);
// Reads a zoom factor within kMinMapZoom..kMaxMapZoom. Why the text is
// refused, or nothing.
std::string readCustomZoom(const std::string &text, double &zoom);

} // namespace cx_eng
