#pragma once

#include <functional>
#include <string>

#include "engine/desktop/desktop_window.h"
#include "engine/frame_overlay.h"
#include "engine/menu_command.h"
#include "engine/system.h"

namespace cx_eng {

struct GameMenuState;

// A value the user is asked for inside the window. `apply` gets the typed
// text when Return is pressed; Esc closes the prompt without it.
struct ValuePromptRequest {
    std::string title;
    std::string message;
    std::string text;
    std::function<void(const std::string &text, const FrameOverlay::Deliver &deliver)> apply;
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

// Reads "W x H" ("x", "X" or "*" between) as two fields: each side is its
// integer value (0 when it is not a number), raised to the minimum when below
// the smaller limit, then cut to the maximum.
void readCustomSize(const std::string &text, int minWidth, int minHeight, int maxWidth,
                    int maxHeight, int &width, int &height);
// A finite number above 0, limited to 0.5..4; anything else gives 1.0.
double readCustomZoom(const std::string &text);

} // namespace cx_eng
