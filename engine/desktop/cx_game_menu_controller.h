#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/desktop/desktop_window.h"
#include "engine/desktop/game_menu_commands.h"
#include "engine/frame_overlay.h"
#include "engine/menu_command.h"
#include "engine/system.h"
#include "engine/text_field.h"

namespace cx_eng {

// The command of a separator row.
inline constexpr MenuCommand kNoCommand{};

// One entry of the game's menus. `menu` is the path of the menu that holds
// the item, parts joined by '/' ("View/Window Size"); a separator has
// kNoCommand.
struct GameMenuItem {
    const char *menu;
    const char *title;
    MenuCommand command;
    const char *key;
};

// What the enable and tick rules look at, read when a menu is shown.
struct GameMenuState {
    struct Audio {
        bool available = false; // manager exists and is not disabled
        bool muted = false;
        int volumePercent = 0;
    };

    int windowWidth = 0;
    int windowHeight = 0;
    bool fullscreen = false;
    bool scaleAllowed[5] = {false, false, false, false, false}; // by scale 1..4
    bool invulnerability = false;
    bool showCoordinates = false;
    bool showAgentPaths = false;
    bool showStats = false;
    bool allowPausePanning = false;
    double mapZoom = 1.0;
    Audio sound;
    Audio music;
};

struct GameMenuItemState {
    bool enabled = true;
    bool ticked = false;
};

// Every menu item in the order the menus are built.
std::span<const GameMenuItem> gameMenuTable();

// The scale of a window whose size is an exact multiple of 640 × 400 (1..4),
// or 0.
int exactWindowScale(int width, int height);

GameMenuItemState gameMenuItemState(MenuCommand command, const GameMenuState &state);

// A menu text as the bar's ASCII font shows it: "x" for "×", "..." for "…",
// "?" for anything else beyond ASCII.
std::string asciiMenuText(const std::string &text);

// How the shortcut of an item with key equivalent `key` is shown ("Ctrl+Q");
// empty for none.
std::string gameMenuShortcut(const std::string &key);

// The menus as a tree: top menus, their items and submenus.
struct GameMenuEntry {
    enum class Kind { kCommand, kSeparator, kSubmenu };
    Kind kind = Kind::kCommand;
    std::string title;
    MenuCommand command = kNoCommand;
    std::string key;  // shortcut letter, pressed with Control
    int submenu = -1; // node index of a kSubmenu entry
};

struct GameMenuNode {
    std::string title;
    std::vector<GameMenuEntry> entries;
};

// A rectangle in window pixels.
struct MenuRect {
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
    bool contains(int px, int py) const { return px >= x && px < x + w && py >= y && py < y + h; }
};

// Where everything of the bar lies in the window's pixels, for a given
// output size. Glyphs are 8 × 8 pixels times `textScale`.
struct GameMenuLayout {
    struct Panel {
        int node = 0;
        MenuRect box;
        std::vector<MenuRect> rows; // one per entry
    };

    int textScale = 1;
    int glyph = 8;
    int rowHeight = 12;
    MenuRect strip; // clicking it opens the bar
    MenuRect bar;
    std::vector<MenuRect> titles; // one per top menu
    std::vector<Panel> panels;    // one per open level
    MenuRect prompt;
    MenuRect promptField;
};

// The game's menus inside the window: a menu bar opened with F10 or a click
// on the strip along the window's top edge, worked with the arrow keys,
// Return and Esc or with the mouse, and the prompts for the two values the
// menus ask for. While either is open it holds the screens. Choices go to
// the platform as EVENT_MENU_COMMAND; those events come back through the
// frame and are applied here, the cheats handed on to the game.
class CXGameMenuController : public FrameOverlay {
  public:
    // An open menu and its highlighted entry (-1 for none).
    struct Level {
        int node = 0;
        int item = -1;
    };

    // The prompt being shown.
    class Prompt {
      public:
        explicit Prompt(ValuePromptRequest request);
        ~Prompt();
        Prompt(const Prompt &) = delete;
        Prompt &operator=(const Prompt &) = delete;

        const std::string &title() const { return request_.title; }
        const std::string &message() const { return request_.message; }
        const std::string &text() const { return field_.getText(); }
        size_t caret() const { return field_.getCaretPosition(); }
        size_t fieldColumns() const { return request_.fieldColumns; }
        // The whole text is selected (the value it was opened with, or one
        // that was refused): typing replaces it, as in a desktop dialog.
        bool isSelected() const { return selected_; }
        // Why the last value was refused; empty when none was.
        const std::string &refusal() const { return refusal_; }

        // True when the prompt is done (applied or cancelled).
        bool handleKey(CX_Key key, const Deliver &deliver);

      private:
        // Typing over a selection starts from an empty field.
        void replaceSelection();

        ValuePromptRequest request_;
        TextField field_;
        bool selected_ = false;
        std::string refusal_;
    };

    CXGameMenuController(System &system, DesktopWindow &window);
    ~CXGameMenuController() override;

    // FrameOverlay
    void handleEvent(const CX_Event &event, const Deliver &deliver) override;
    bool holdsScreens() const override { return open_ || prompt_ != nullptr; }

    // The table item of Control plus `key` ("q", ","): chosen when enabled.
    // False when no item has that key.
    bool performKeyEquivalent(const std::string &key);

    // Posts the command as the item's action does.
    void runCommand(MenuCommand command);
    // Whether the item is enabled; `ticked` receives its check mark.
    bool validateMenuItem(MenuCommand command, bool &ticked) const;
    GameMenuState menuState() const { return commands_.state(); }

    // The items this controller put in place, in creation order.
    const std::vector<const GameMenuItem *> &installed() const { return installed_; }
    const std::vector<GameMenuNode> &nodes() const { return nodes_; }
    const std::vector<int> &topMenus() const { return topMenus_; }

    bool isOpen() const { return open_; }
    int openTopMenu() const { return top_; }
    const std::vector<Level> &levels() const { return levels_; }
    // The mouse rests on the strip that opens the bar.
    bool isStripHighlighted() const { return !open_ && stripHover_; }
    const Prompt *prompt() const { return prompt_.get(); }
    // Whether anything of the controller shows in the window now.
    bool isVisible() const { return open_ || prompt_ != nullptr || stripHover_; }

    GameMenuLayout layout() const;
    static GameMenuLayout layoutFor(const std::vector<GameMenuNode> &nodes,
                                    const std::vector<int> &topMenus, int top,
                                    const std::vector<Level> &levels, const Prompt *prompt,
                                    int outputWidth, int outputHeight);

    void openBar(int topMenu, bool highlightFirst);
    void close();
    // Shows a prompt in place of any open menu or prompt.
    void openPrompt(ValuePromptRequest request);
    // Closes the prompt without a value.
    void cancelPrompt() { prompt_.reset(); }

  private:
    void buildTree();
    int findOrAddNode(std::vector<GameMenuEntry> *parent, const std::string &title);
    void handleBarKey(CX_Key key);
    // True when the controller took the event.
    bool handleMouse(const CX_Event &event);
    void hover(const GameMenuLayout &layout, int x, int y);
    void click(const GameMenuLayout &layout, int x, int y);
    void switchTop(int topMenu, bool highlightFirst);
    void moveHighlight(int step);
    void activate();
    void choose(MenuCommand command);
    bool isEnabled(MenuCommand command) const;
    void toWindow(int x, int y, int &windowX, int &windowY) const;
    // An entry the keys may rest on: no separator, no greyed-out command.
    bool isSelectable(const GameMenuEntry &entry) const;
    int firstSelectable(int node) const;

    System &system_;
    DesktopWindow &window_;
    GameMenuCommands commands_;
    std::vector<const GameMenuItem *> installed_;
    std::vector<GameMenuNode> nodes_;
    std::vector<int> topMenus_;
    bool open_ = false;
    int top_ = 0;
    std::vector<Level> levels_;
    bool stripHover_ = false;
    // The release of a press the controller took is its too.
    bool swallowRelease_ = false;
    std::unique_ptr<Prompt> prompt_;
};

// Builds the controller and makes it the frame's overlay.
std::unique_ptr<CXGameMenuController> installMacGameMenus(System &system, DesktopWindow &window);
void removeMacGameMenus(std::unique_ptr<CXGameMenuController> &handle);

} // namespace cx_eng
