/*
 * Builds an in-window menu bar, laid over the game picture, from one static table of menu paths,
 * titles, commands and shortcut letters, and routes keyboard and mouse input through it before the
 * game sees any. The constructor splits each table path at '/' into a tree of nodes held by index
 * in nodes_, with the top-level nodes listed in topMenus_. The open state is levels_, one node and
 * highlighted row per open panel; layoutFor turns it, with any value prompt, into rectangles in
 * output pixels that hover and click test against. Choosing an item only posts its command to the
 * window; the command comes back as an EVENT_MENU_COMMAND event that handleEvent hands to
 * commands_, which may in turn open a prompt through the callback given at construction.
 */
#include "engine/desktop/cx_game_menu_controller.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace cx_eng {

namespace {

using C = MenuCommand;

// Order matters: entries appear in table order, and a submenu takes its place in its parent at the
// first item naming it, so "Sound Volume" comes before "Mute Sound" under Audio. An item with
// kNoCommand and an empty title becomes a separator.
constexpr std::array kMenuTable = {
    GameMenuItem{"Corvexa", "About Corvexa", C::kAbout, ""},
    GameMenuItem{"Corvexa", "Quit Corvexa", C::kQuit, "q"},
    GameMenuItem{"File", "Settings\u2026", C::kSettings, ","},
    GameMenuItem{"View/Window Size", "1\u00d7 (640 \u00d7 400)", C::kWindowScale1, ""},
    GameMenuItem{"View/Window Size", "2\u00d7 (1280 \u00d7 800)", C::kWindowScale2, ""},
    GameMenuItem{"View/Window Size", "3\u00d7 (1920 \u00d7 1200)", C::kWindowScale3, ""},
    GameMenuItem{"View/Window Size", "4\u00d7 (2560 \u00d7 1600)", C::kWindowScale4, ""},
    GameMenuItem{"View/Window Size", "Custom Size\u2026", C::kCustomSize, ""},
    GameMenuItem{"View/Map Zoom", "0.5\u00d7", C::kZoom0_5, ""},
    GameMenuItem{"View/Map Zoom", "1\u00d7", C::kZoom1, ""},
    GameMenuItem{"View/Map Zoom", "1.5\u00d7", C::kZoom1_5, ""},
    GameMenuItem{"View/Map Zoom", "2\u00d7", C::kZoom2, ""},
    GameMenuItem{"View/Map Zoom", "Custom Zoom\u2026", C::kCustomZoom, ""},
    GameMenuItem{"View", "Full Screen", C::kFullScreen, ""},
    GameMenuItem{"Audio/Sound Volume", "Increase (+10%)", C::kSoundIncrease, ""},
    GameMenuItem{"Audio/Sound Volume", "Decrease (-10%)", C::kSoundDecrease, ""},
    GameMenuItem{"Audio/Sound Volume", "", kNoCommand, ""},
    GameMenuItem{"Audio/Sound Volume", "100%", C::kSound100, ""},
    GameMenuItem{"Audio/Sound Volume", "75%", C::kSound75, ""},
    GameMenuItem{"Audio/Sound Volume", "50%", C::kSound50, ""},
    GameMenuItem{"Audio/Sound Volume", "25%", C::kSound25, ""},
    GameMenuItem{"Audio/Sound Volume", "0%", C::kSound0, ""},
    GameMenuItem{"Audio", "Mute Sound", C::kSoundMute, ""},
    GameMenuItem{"Audio", "", kNoCommand, ""},
    GameMenuItem{"Audio/Music Volume", "Increase (+10%)", C::kMusicIncrease, ""},
    GameMenuItem{"Audio/Music Volume", "Decrease (-10%)", C::kMusicDecrease, ""},
    GameMenuItem{"Audio/Music Volume", "", kNoCommand, ""},
    GameMenuItem{"Audio/Music Volume", "100%", C::kMusic100, ""},
    GameMenuItem{"Audio/Music Volume", "75%", C::kMusic75, ""},
    GameMenuItem{"Audio/Music Volume", "50%", C::kMusic50, ""},
    GameMenuItem{"Audio/Music Volume", "25%", C::kMusic25, ""},
    GameMenuItem{"Audio/Music Volume", "0%", C::kMusic0, ""},
    GameMenuItem{"Audio", "Mute Music", C::kMusicMute, ""},
    GameMenuItem{"Debug", "Show Tile Coordinates", C::kShowCoordinates, ""},
    GameMenuItem{"Debug", "Show Agent Paths", C::kShowAgentPaths, ""},
    GameMenuItem{"Debug", "Show Stats", C::kShowStats, ""},
    GameMenuItem{"Debug", "Allow Panning While Paused", C::kAllowPausePanning, ""},
    GameMenuItem{"Debug/Cheats", "Invulnerability", C::kInvulnerability, ""},
    GameMenuItem{"Debug/Cheats", "", kNoCommand, ""},
    GameMenuItem{"Debug/Cheats", "Apply All Campaign Cheats", C::kCheatAll, ""},
    GameMenuItem{"Debug/Cheats", "Play Any Mission", C::kCheatAnyMission, ""},
    GameMenuItem{"Debug/Cheats", "Add Max Funds ($100M)", C::kCheatFunds, ""},
    GameMenuItem{"Debug/Cheats", "Unlock All Weapons & Upgrades", C::kCheatWeaponsAndMods, ""},
    GameMenuItem{"Debug/Cheats", "Equip All V3 Upgrades", C::kCheatEquipAllMods, ""},
    GameMenuItem{"Debug/Cheats", "Equip Top Weapons & Items", C::kCheatEquipFancyWeapons, ""},
};

// Values count as equal within 0.01, so a zoom of 1.004 still ticks the 1× item.
bool near(double a, double b) {
    return std::fabs(a - b) < 0.01;
}

// Returns the preset item to tick for a zoom, or kCustomZoom when no preset is within 0.01, so
// exactly one zoom item ticks.
MenuCommand tickedZoomCommand(double zoom) {
    if (near(zoom, 1.0))
        return C::kZoom1;
    if (near(zoom, 1.5))
        return C::kZoom1_5;
    if (near(zoom, 2.0))
        return C::kZoom2;
    if (near(zoom, 0.5))
        return C::kZoom0_5;
    return C::kCustomZoom;
}

// Shared rule of the sound and music items.
GameMenuItemState audioItemState(MenuCommand command, MenuCommand mute, MenuCommand zeroPercent,
                                 const GameMenuState::Audio &audio) {
    // With no audio every item of the group, mute included, is disabled and unticked.
    if (!audio.available)
        return {false, false};
    if (command == mute)
        return {true, audio.muted};
    // The five percent commands are taken as consecutive from zeroPercent, offsets 0 to 4 standing
    // for 0% to 100% in 25% steps: kSound75 gives step 3 and ticks only when the volume is exactly
    // 75 and sound is not muted. A command whose offset falls outside 0..4 is enabled and never
    // ticked.
    int step = toInt(command) - toInt(zeroPercent);
    if (step >= 0 && step <= 4)
        return {true, !audio.muted && 25 * step == audio.volumePercent};
    return {true, false};
}

} // namespace

// The table is constexpr at namespace scope, so this span and pointers into it stay valid for the
// whole run.
std::span<const GameMenuItem> gameMenuTable() {
    return kMenuTable;
}

// Returns the scale when the window is exactly that many times 640 × 400, else 0. 1920 × 1200
// gives 3; 1920 × 1080 gives 0, and so does 3200 × 2000, which is past the 3199 limit.
int exactWindowScale(int width, int height) {
    if (width < 640 || width > 3199 || width % 640 != 0)
        return 0;
    int scale = width / 640;
    return height == scale * 400 ? scale : 0;
}

// Window-size items: a numbered scale is enabled by scaleAllowed at that number and ticked when
// the window is exactly that scale; Custom Size ticks whenever no exact scale matches.
GameMenuItemState gameMenuItemState(MenuCommand command, const GameMenuState &state) {
    if (inRange(command, C::kWindowScale1, C::kCustomSize)) {
        int scale = exactWindowScale(state.windowWidth, state.windowHeight);
        if (command == C::kFullScreen)
            return {true, state.fullscreen};
        if (command == C::kCustomSize)
            return {true, scale == 0};
        // n counts from 1 at kWindowScale1, so scaleAllowed is indexed by the scale number itself.
        int n = toInt(command) - toInt(C::kWindowScale1) + 1;
        return {state.scaleAllowed[n], scale == n};
    }
    switch (command) {
    case C::kInvulnerability:
        return {true, state.invulnerability};
    case C::kShowCoordinates:
        return {true, state.showCoordinates};
    case C::kShowAgentPaths:
        return {true, state.showAgentPaths};
    case C::kShowStats:
        return {true, state.showStats};
    case C::kAllowPausePanning:
        return {true, state.allowPausePanning};
    default:
        break;
    }
    // The zoom item whose value matches ticks; Custom Zoom ticks only when no preset does.
    if (inRange(command, C::kZoom1, C::kZoom0_5))
        return {true, tickedZoomCommand(state.mapZoom) == command};
    if (inRange(command, C::kSoundIncrease, C::kSoundMute) ||
        inRange(command, C::kSound0, C::kSound100))
        return audioItemState(command, C::kSoundMute, C::kSound0, state.sound);
    if (inRange(command, C::kMusicIncrease, C::kMusicMute) ||
        inRange(command, C::kMusic0, C::kMusic100))
        return audioItemState(command, C::kMusicMute, C::kMusic0, state.music);
    // Any other command is enabled and unticked.
    return {true, false};
}

// Upper-cases a leading lower-case letter: "q" shows as "Ctrl+Q", "," as "Ctrl+,". An empty key
// means no shortcut and shows nothing.
std::string gameMenuShortcut(const std::string &key) {
    if (key.empty())
        return "";
    std::string shown = key;
    if (shown[0] >= 'a' && shown[0] <= 'z')
        shown[0] = static_cast<char>(shown[0] - 'a' + 'A');
    return "Ctrl+" + shown;
}

// Maps UTF-8 text to the bar font's ASCII: "Settings…" becomes "Settings..." and "1× (640 × 400)"
// becomes "1x (640 x 400)"; any other non-ASCII character becomes one '?'.
std::string asciiMenuText(const std::string &text) {
    std::string out;
    for (size_t i = 0; i < text.size();) {
        auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x80) {
            out += text[i++];
            continue;
        }
        // The lead byte gives the sequence length; a stray continuation byte counts as one and
        // becomes '?'. substr stops at the string's end, so a cut-off sequence at the end reads no
        // further.
        size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
        std::string point = text.substr(i, length);
        if (point == "\u00d7")
            out += 'x';
        else if (point == "\u2026")
            out += "...";
        else
            out += '?';
        i += length;
    }
    return out;
}

namespace {

constexpr int kGlyph = 8; // the debug font's glyph side

using Kind = GameMenuEntry::Kind;

// Counts columns after the ASCII mapping, so "…" takes three columns.
int textColumns(const std::string &text) {
    return static_cast<int>(asciiMenuText(text).size());
}

// Moves a rectangle back inside the output without resizing it; one larger than the output on an
// axis is pinned at 0 there.
MenuRect keepInside(MenuRect r, int width, int height) {
    r.x = std::max(0, std::min(r.x, width - r.w));
    r.y = std::max(0, std::min(r.y, height - r.h));
    return r;
}

// Width is in glyph columns, at least 8: "Quit Corvexa" with "Ctrl+Q" needs 2 + 12 + 3 + 6 + 1 =
// 24 columns. Height is 4k of padding plus one row per entry, half a row per separator.
GameMenuLayout::Panel panelFor(const GameMenuNode &node, int nodeIndex, int x, int y,
                               const GameMenuLayout &l) {
    int k = l.textScale;
    int columns = 8;
    for (const GameMenuEntry &entry : node.entries) {
        int suffix =
            entry.kind == Kind::kSubmenu ? 1 : static_cast<int>(gameMenuShortcut(entry.key).size());
        // Tick column, title, gap, shortcut or arrow, margin.
        columns = std::max(columns, 2 + textColumns(entry.title) + 3 + suffix + 1);
    }
    GameMenuLayout::Panel panel;
    panel.node = nodeIndex;
    panel.box = {x, y, columns * l.glyph, 4 * k};
    for (const GameMenuEntry &entry : node.entries)
        panel.box.h += entry.kind == Kind::kSeparator ? l.rowHeight / 2 : l.rowHeight;
    return panel;
}

// Rows start 2k below the box top, leaving 2k of padding above and below, and must be placed once
// the box is final, since keepInside may have moved it.
void placeRows(const GameMenuNode &node, GameMenuLayout::Panel &panel, const GameMenuLayout &l) {
    int y = panel.box.y + 2 * l.textScale;
    panel.rows.clear();
    for (const GameMenuEntry &entry : node.entries) {
        int h = entry.kind == Kind::kSeparator ? l.rowHeight / 2 : l.rowHeight;
        panel.rows.push_back({panel.box.x, y, panel.box.w, h});
        y += h;
    }
}

} // namespace

// The field is built with the request's length limit and takes text capture at once; the
// destructor gives it back, so text input is on exactly while a Prompt exists.
CXGameMenuController::Prompt::Prompt(ValuePromptRequest request)
    : request_(std::move(request)),
      field_(nullptr, 0, 0, 0, 0, nullptr, request_.maxLength, false, true) {
    field_.setText(request_.text.c_str());
    field_.handleCaptureGained();
    // A starting value is shown selected, so the first typed character replaces it rather than
    // appending.
    selected_ = !request_.text.empty();
}

CXGameMenuController::Prompt::~Prompt() {
    field_.handleCaptureLost();
}

// Runs before each edit: a selected value is wiped whole, and a shown refusal goes away as soon as
// the user types.
void CXGameMenuController::Prompt::replaceSelection() {
    if (selected_)
        field_.setText("");
    selected_ = false;
    refusal_.clear();
}

// Returns true when the prompt is finished and should be destroyed. Escape ends it without calling
// apply; Return ends it when apply gives an empty refusal, or when there is no apply at all.
bool CXGameMenuController::Prompt::handleKey(CX_Key key, const Deliver &deliver) {
    switch (key.keyCode) {
    case KEY_ESCAPE:
        return true;
    case KEY_RETURN: {
        std::string refusal = request_.apply ? request_.apply(text(), deliver) : std::string();
        if (refusal.empty())
            return true;
        // The reason shows and the value stays, selected, to be typed over.
        refusal_ = std::move(refusal);
        selected_ = !text().empty();
        return false;
    }
    case KEY_UNICODE:
        // The bar's font has ASCII only.
        if (key.unicode >= 0x20 && key.unicode < 0x7F) {
            replaceSelection();
            field_.handleCharacter(key);
        }
        return false;
    case KEY_BACKSPACE:
    case KEY_DELETE:
        // With the value selected, Backspace or Delete clears it all instead of one character.
        if (selected_)
            replaceSelection();
        else
            field_.handleKey(key);
        return false;
    case KEY_LEFT:
    case KEY_RIGHT:
    case KEY_HOME:
    case KEY_END:
        // Moving the cursor drops the selection, so later typing inserts at the cursor.
        selected_ = false;
        field_.handleKey(key);
        return false;
    default:
        // A key that also arrives as a typed character changes nothing here.
        field_.handleKey(key);
        return false;
    }
}

// The commands_ callback is how a command opens a value prompt in this controller.
CXGameMenuController::CXGameMenuController(System &system, DesktopWindow &window)
    : system_(system), window_(window),
      commands_(system, window,
                [this](ValuePromptRequest request) { openPrompt(std::move(request)); }) {
    // installed_ keeps pointers into the static table for every item with a command, separators
    // left out, for shortcut lookup.
    for (const GameMenuItem &item : kMenuTable)
        if (item.command != kNoCommand)
            installed_.push_back(&item);
    buildTree();
}

// The overlay is cleared only if it still points here, so an overlay set since then stays.
CXGameMenuController::~CXGameMenuController() {
    if (system_.frameOverlay() == this)
        system_.setFrameOverlay(nullptr);
}

// Returns the node index for title under parent, making the node when absent: among the top menus
// for a null parent, otherwise among parent's submenu entries. Nodes are referred to by index
// because nodes_ grows and moves while the tree is built.
int CXGameMenuController::findOrAddNode(std::vector<GameMenuEntry> *parent,
                                        const std::string &title) {
    if (parent == nullptr) {
        for (int index : topMenus_)
            if (nodes_[size_t(index)].title == title)
                return index;
        nodes_.push_back({title, {}});
        topMenus_.push_back(static_cast<int>(nodes_.size() - 1));
        return topMenus_.back();
    }
    for (const GameMenuEntry &entry : *parent)
        if (entry.kind == Kind::kSubmenu && entry.title == title)
            return entry.submenu;
    int index = static_cast<int>(nodes_.size());
    GameMenuEntry entry;
    entry.kind = Kind::kSubmenu;
    entry.title = title;
    entry.submenu = index;
    parent->push_back(entry);
    nodes_.push_back({title, {}}); // may move `parent`: used no more
    return index;
}

void CXGameMenuController::buildTree() {
    for (const GameMenuItem &item : kMenuTable) {
        std::string path = item.menu;
        int node = -1;
        size_t start = 0;
        // "Debug/Cheats" walks to the top node "Debug", then to its submenu "Cheats", and the item
        // goes into that last node; a path with no '/' stops at its top node.
        while (start <= path.size()) {
            size_t end = path.find('/', start);
            std::string part = path.substr(start, end == std::string::npos ? end : end - start);
            node = findOrAddNode(node < 0 ? nullptr : &nodes_[size_t(node)].entries, part);
            if (end == std::string::npos)
                break;
            start = end + 1;
        }
        GameMenuEntry entry;
        // Items with no command become separators, which nothing can highlight or choose.
        entry.kind = item.command == kNoCommand ? Kind::kSeparator : Kind::kCommand;
        entry.title = item.title;
        entry.command = item.command;
        entry.key = item.key;
        nodes_[size_t(node)].entries.push_back(entry);
    }
}

// A closed bar gets no panels, only the strip, bar and titles. The size starts from the game
// screen size before the window is asked.
GameMenuLayout CXGameMenuController::layout() const {
    int width = kScreenWidth, height = kScreenHeight;
    window_.outputSize(width, height);
    return layoutFor(nodes_, topMenus_, top_, open_ ? levels_ : std::vector<Level>{}, prompt_.get(),
                     width, height);
}

// Depends only on its arguments, so it is rebuilt fresh for each event. Every rectangle is in
// output pixels.
GameMenuLayout CXGameMenuController::layoutFor(const std::vector<GameMenuNode> &nodes,
                                               const std::vector<int> &topMenus, int top,
                                               const std::vector<Level> &levels,
                                               const Prompt *prompt, int outputWidth,
                                               int outputHeight) {
    GameMenuLayout l;
    // Whole steps of the picture's scale keep the glyphs sharp.
    int k = std::max(1, std::min(outputWidth / kScreenWidth, outputHeight / kScreenHeight));
    l.textScale = k;
    l.glyph = kGlyph * k;
    // With k = 3 a glyph is 24 pixels and a row 24 + 12 = 36.
    l.rowHeight = l.glyph + 4 * k;
    // The strip, the thin band along the top edge, is what opens the bar while it is closed; the
    // bar is the whole first row.
    l.strip = {0, 0, outputWidth, 4 * k};
    l.bar = {0, 0, outputWidth, l.rowHeight};
    // Titles start one glyph in, each two glyphs wider than its text.
    int x = l.glyph;
    for (int index : topMenus) {
        int w = (textColumns(nodes[size_t(index)].title) + 2) * l.glyph;
        l.titles.push_back({x, 0, w, l.rowHeight});
        x += w;
    }
    for (size_t i = 0; i < levels.size(); ++i) {
        const GameMenuNode &node = nodes[size_t(levels[i].node)];
        GameMenuLayout::Panel panel;
        if (i == 0) {
            const MenuRect &title = l.titles[size_t(top)];
            // The first panel hangs just under its title.
            panel = panelFor(node, levels[i].node, title.x, l.rowHeight, l);
        } else {
            const GameMenuLayout::Panel &parent = l.panels.back();
            // A child panel starts k left of its parent's right edge and 2k above the highlighted
            // row, so its first row, 2k below its top, lines up with that row; with no highlight
            // it lines up with the parent's first row.
            const MenuRect &row = parent.rows[size_t(std::max(0, levels[i - 1].item))];
            panel =
                panelFor(node, levels[i].node, parent.box.x + parent.box.w - k, row.y - 2 * k, l);
            // No room on the right: open to the left of the parent.
            if (panel.box.x + panel.box.w > outputWidth)
                panel.box.x = parent.box.x - panel.box.w + k;
        }
        // Clamping comes before placing rows so the rows follow a moved box.
        panel.box = keepInside(panel.box, outputWidth, outputHeight);
        placeRows(node, panel, l);
        l.panels.push_back(std::move(panel));
    }
    if (prompt != nullptr) {
        // As wide as its texts, but never wider than the window.
        const int most = std::max(8, outputWidth / l.glyph - 6);
        // The field is two columns wider than fieldColumns, but no wider than the prompt may be.
        const int field = std::min(static_cast<int>(prompt->fieldColumns()) + 2, most);
        int columns = std::max({textColumns(prompt->title()), textColumns(prompt->message()),
                                textColumns(prompt->refusal()), field, 28});
        columns = std::min(columns, most);
        // Two glyphs of margin on each side; the height holds five rows plus 4k.
        int w = (columns + 4) * l.glyph;
        int h = 5 * l.rowHeight + 4 * k;
        l.prompt = keepInside({(outputWidth - w) / 2, (outputHeight - h) / 2, w, h}, outputWidth,
                              outputHeight);
        // The field sits two glyphs in, below the top margin and two rows (title and message), k
        // lower still, and 2k shorter than a row.
        l.promptField = {l.prompt.x + 2 * l.glyph, l.prompt.y + 2 * k + 2 * l.rowHeight + k,
                         field * l.glyph, l.rowHeight - 2 * k};
    }
    return l;
}

// Maps a point of the game picture into output pixels. With an output 2 × kScreenWidth + 100 wide
// and 2 × kScreenHeight high, scale is 2 and left is 50, so picture x 10 lands at 70.
void CXGameMenuController::toWindow(int x, int y, int &windowX, int &windowY) const {
    int width = kScreenWidth, height = kScreenHeight;
    window_.outputSize(width, height);
    // The letterboxed picture: scaled to fit, centred.
    double scale = std::min(double(width) / kScreenWidth, double(height) / kScreenHeight);
    double left = (width - kScreenWidth * scale) / 2;
    double topEdge = (height - kScreenHeight * scale) / 2;
    windowX = static_cast<int>(std::lround(left + x * scale));
    windowY = static_cast<int>(std::lround(topEdge + y * scale));
}

// Submenus can always be selected; commands only while enabled.
bool CXGameMenuController::isSelectable(const GameMenuEntry &entry) const {
    if (entry.kind == Kind::kSeparator)
        return false;
    return entry.kind != Kind::kCommand || isEnabled(entry.command);
}

// Returns -1 when no entry of the node can be selected.
int CXGameMenuController::firstSelectable(int node) const {
    const std::vector<GameMenuEntry> &entries = nodes_[size_t(node)].entries;
    for (size_t i = 0; i < entries.size(); ++i)
        if (isSelectable(entries[i]))
            return static_cast<int>(i);
    return -1;
}

// The bar closes first, so it is never open under a prompt.
void CXGameMenuController::openPrompt(ValuePromptRequest request) {
    close();
    prompt_.reset(); // the old field stops text input before the new one starts it
    prompt_ = std::make_unique<Prompt>(std::move(request));
}

void CXGameMenuController::openBar(int topMenu, bool highlightFirst) {
    open_ = true;
    stripHover_ = false;
    switchTop(topMenu, highlightFirst);
}

void CXGameMenuController::close() {
    open_ = false;
    levels_.clear();
}

void CXGameMenuController::switchTop(int topMenu, bool highlightFirst) {
    int count = static_cast<int>(topMenus_.size());
    // Wraps both ways: with the table's five top menus, -1 becomes 4 and 5 becomes 0. Switching
    // always drops any open submenus.
    top_ = ((topMenu % count) + count) % count;
    int node = topMenus_[size_t(top_)];
    levels_ = {{node, highlightFirst ? firstSelectable(node) : -1}};
}

bool CXGameMenuController::isEnabled(MenuCommand command) const {
    return gameMenuItemState(command, commands_.state()).enabled;
}

// Same rule as the in-window bar: returns whether the item is enabled and writes whether it is
// ticked.
bool CXGameMenuController::validateMenuItem(MenuCommand command, bool &ticked) const {
    GameMenuItemState item = gameMenuItemState(command, commands_.state());
    ticked = item.ticked;
    return item.enabled;
}

void CXGameMenuController::runCommand(MenuCommand command) {
    // Posts rather than applies: the command returns as EVENT_MENU_COMMAND, and handleEvent passes
    // it to commands_ then.
    window_.postMenuCommand(command);
}

void CXGameMenuController::choose(MenuCommand command) {
    // The bar is closed before the command is posted, so it is down by the time the command is
    // applied.
    close();
    runCommand(command);
}

// A key that belongs to an item is consumed even when that item is disabled; only a key of no item
// returns false.
bool CXGameMenuController::performKeyEquivalent(const std::string &key) {
    for (const GameMenuItem *item : installed_) {
        if (key != item->key)
            continue;
        if (isEnabled(item->command))
            choose(item->command);
        return true;
    }
    return false;
}

// With nothing highlighted, down starts at the first entry and up at the last. Wraps and skips
// entries that can't be selected: with three entries, item 2 and step 1 move to 0. With none
// selectable the highlight stays as it was.
void CXGameMenuController::moveHighlight(int step) {
    Level &level = levels_.back();
    const std::vector<GameMenuEntry> &entries = nodes_[size_t(level.node)].entries;
    int count = static_cast<int>(entries.size());
    int item = level.item >= 0 ? level.item : (step > 0 ? -1 : count);
    for (int tries = 0; tries < count; ++tries) {
        item = ((item + step) % count + count) % count;
        if (isSelectable(entries[size_t(item)])) {
            level.item = item;
            return;
        }
    }
}

void CXGameMenuController::activate() {
    // Copied, not referenced, because push_back below may reallocate levels_.
    Level level = levels_.back();
    if (level.item < 0)
        return;
    const GameMenuEntry &entry = nodes_[size_t(level.node)].entries[size_t(level.item)];
    if (entry.kind == Kind::kSubmenu) {
        levels_.push_back({entry.submenu, firstSelectable(entry.submenu)});
    } else if (entry.kind == Kind::kCommand && isEnabled(entry.command)) {
        choose(entry.command);
    }
}

// Escape and Left step back one panel, and only from the first panel close the bar or move to the
// previous top menu; Right opens a highlighted submenu, else moves to the next top menu with its
// first item highlighted.
void CXGameMenuController::handleBarKey(CX_Key key) {
    switch (key.keyCode) {
    case KEY_ESCAPE:
        if (levels_.size() > 1)
            levels_.pop_back();
        else
            close();
        break;
    case KEY_F10:
        close();
        break;
    case KEY_LEFT:
        if (levels_.size() > 1)
            levels_.pop_back();
        else
            switchTop(top_ - 1, true);
        break;
    case KEY_RIGHT: {
        const Level &level = levels_.back();
        const std::vector<GameMenuEntry> &entries = nodes_[size_t(level.node)].entries;
        if (level.item >= 0 && entries[size_t(level.item)].kind == Kind::kSubmenu)
            activate();
        else
            switchTop(top_ + 1, true);
        break;
    }
    case KEY_UP:
        moveHighlight(-1);
        break;
    case KEY_DOWN:
        moveHighlight(1);
        break;
    case KEY_RETURN:
    case KEY_SPACE:
        activate();
        break;
    default:
        break;
    }
}

// Over a title the pointer switches top menu without highlighting. Panels are searched from the
// deepest, which lies over its parents; the pointer's panel becomes the last open one with its row
// highlighted, and a submenu row opens its child unhighlighted. Elsewhere nothing changes.
void CXGameMenuController::hover(const GameMenuLayout &layout, int x, int y) {
    for (size_t t = 0; t < layout.titles.size(); ++t) {
        if (layout.titles[t].contains(x, y)) {
            if (static_cast<int>(t) != top_)
                switchTop(static_cast<int>(t), false);
            return;
        }
    }
    for (size_t i = layout.panels.size(); i-- > 0;) {
        const GameMenuLayout::Panel &panel = layout.panels[i];
        if (!panel.box.contains(x, y))
            continue;
        levels_.resize(i + 1);
        // Over a separator or the padding nothing stays highlighted.
        levels_[i].item = -1;
        for (size_t r = 0; r < panel.rows.size(); ++r) {
            const GameMenuEntry &entry = nodes_[size_t(panel.node)].entries[r];
            if (!panel.rows[r].contains(x, y) || entry.kind == Kind::kSeparator)
                continue;
            levels_[i].item = static_cast<int>(r);
            if (entry.kind == Kind::kSubmenu)
                levels_.push_back({entry.submenu, -1});
        }
        return;
    }
}

// Clicking a title only switches to it; the menu stays open.
void CXGameMenuController::click(const GameMenuLayout &layout, int x, int y) {
    for (size_t t = 0; t < layout.titles.size(); ++t) {
        if (layout.titles[t].contains(x, y)) {
            if (static_cast<int>(t) != top_)
                switchTop(static_cast<int>(t), false);
            return;
        }
    }
    for (size_t i = layout.panels.size(); i-- > 0;) {
        if (!layout.panels[i].box.contains(x, y))
            continue;
        // hover first brings levels_ in line with the pointer, so levels_[i] holds the clicked
        // panel and row.
        hover(layout, x, y);
        const Level &level = levels_[i];
        if (level.item < 0)
            return;
        const GameMenuEntry &entry = nodes_[size_t(level.node)].entries[size_t(level.item)];
        // A click on a submenu row only keeps it open; hover has already opened it.
        if (entry.kind == Kind::kCommand && isEnabled(entry.command))
            choose(entry.command);
        return;
    }
    // A click outside every panel and the bar closes it; one on the bar away from titles leaves it
    // open.
    if (!layout.bar.contains(x, y))
        close();
}

// Returns true when the menu uses the event, keeping it from the game.
bool CXGameMenuController::handleMouse(const CX_Event &event) {
    bool release = event.type == EVENT_MOUSE_UP;
    // The release after a press the menu took is swallowed too, so the game never gets a release
    // without its press.
    if (release && swallowRelease_) {
        swallowRelease_ = false;
        return true;
    }
    // While a prompt is up, the mouse reaches neither the menu nor the game.
    if (prompt_ != nullptr)
        return true;
    int x = 0, y = 0;
    toWindow(event.x, event.y, x, y);
    GameMenuLayout l = layout();
    if (!open_) {
        if (event.type == EVENT_MOUSE_MOTION)
            stripHover_ = l.strip.contains(x, y);
        if (event.type != EVENT_MOUSE_DOWN || event.button != kMouseButtonLeft ||
            !l.strip.contains(x, y))
            return false;
        // A press in the strip opens the title above the pointer, the first one when the pointer
        // is past the titles.
        int title = 0;
        for (size_t t = 0; t < l.titles.size(); ++t)
            if (x >= l.titles[t].x && x < l.titles[t].x + l.titles[t].w)
                title = static_cast<int>(t);
        openBar(title, false);
        swallowRelease_ = true;
        return true;
    }
    if (event.type == EVENT_MOUSE_MOTION) {
        hover(l, x, y);
    } else if (event.type == EVENT_MOUSE_DOWN) {
        swallowRelease_ = true;
        click(l, x, y);
    }
    // With the bar open every mouse event is the menu's.
    return true;
}

void CXGameMenuController::handleEvent(const CX_Event &event, const Deliver &deliver) {
    switch (event.type) {
    case EVENT_MENU_COMMAND:
        // Commands posted by runCommand come back here and are applied with the game's deliver.
        commands_.apply(static_cast<MenuCommand>(event.command), deliver);
        return;
    case EVENT_KEY:
        // Keys go to the prompt first, then to the open bar, then F10 opens the bar; only a key
        // none of these takes reaches the game.
        if (prompt_ != nullptr) {
            if (prompt_->handleKey(event.key, deliver))
                prompt_.reset();
        } else if (open_) {
            handleBarKey(event.key);
        } else if (event.key.keyCode == KEY_F10) {
            // Return works at once, as in a desktop menu opened by key.
            openBar(0, true);
        } else {
            deliver(event);
        }
        return;
    case EVENT_MOUSE_MOTION:
    case EVENT_MOUSE_DOWN:
    case EVENT_MOUSE_UP:
        if (!handleMouse(event))
            deliver(event);
        return;
    case EVENT_QUIT:
        // Quit takes down the bar and the prompt, which gives back text capture, and still reaches
        // the game.
        close();
        prompt_.reset();
        deliver(event);
        return;
    default:
        deliver(event);
        return;
    }
}

// The caller owns the controller; it is set as the system's frame overlay, and destroying it
// clears that overlay when still set.
std::unique_ptr<CXGameMenuController> installMacGameMenus(System &system, DesktopWindow &window) {
    auto controller = std::make_unique<CXGameMenuController>(system, window);
    system.setFrameOverlay(controller.get());
    return controller;
}

void removeMacGameMenus(std::unique_ptr<CXGameMenuController> &handle) {
    // Destroying the controller clears the frame overlay if it still points at it.
    handle.reset();
}

} // namespace cx_eng
