/*
 * Paints the in-window menus from CXGameMenuController's state. The controller supplies a
 * GameMenuLayout of rectangles in window pixels, and drawGameMenuBar walks it: the strip
 * highlight, then, when a menu is open, the bar with its titles and one panel per open level, and
 * last the prompt so it lies over the menus. Painter wraps the renderer with the layout's
 * textScale: it draws SDL's debug font and the tick at that scale and sets the scale back to 1
 * after each, so fills and frames stay in window pixels. Text passes through asciiMenuText before
 * drawing.
 */
#include "engine/sdl/game_menu_bar_sdl.h"

#include <algorithm>
#include <string>

namespace cx_eng {

namespace {

struct Colour {
    Uint8 r, g, b;
};

constexpr Colour kBarColour{34, 36, 46};
constexpr Colour kPanelColour{26, 28, 36};
constexpr Colour kBorderColour{110, 114, 138};
constexpr Colour kHighlightColour{58, 92, 170};
constexpr Colour kTextColour{228, 228, 232};
constexpr Colour kDisabledColour{116, 118, 128};
constexpr Colour kFieldColour{0, 0, 0};
constexpr Colour kRefusalColour{240, 120, 110};

using Kind = GameMenuEntry::Kind;

// Holds the layout by reference, so the layout must outlive the painter.
class Painter {
  public:
    Painter(SDL_Renderer *renderer, const GameMenuLayout &layout)
        : renderer_(renderer), layout_(layout), k_(float(layout.textScale)) {}

    void fill(const MenuRect &r, Colour c) {
        SDL_SetRenderDrawColor(renderer_, c.r, c.g, c.b, 255);
        SDL_FRect rect{float(r.x), float(r.y), float(r.w), float(r.h)};
        SDL_RenderFillRect(renderer_, &rect);
    }

    // Draws textScale nested outlines, each one pixel further in, so the border is textScale
    // pixels thick: scale 2 draws at offsets 0 and 1.
    void frame(const MenuRect &r, Colour c) {
        SDL_SetRenderDrawColor(renderer_, c.r, c.g, c.b, 255);
        for (int i = 0; i < layout_.textScale; ++i) {
            SDL_FRect rect{float(r.x + i), float(r.y + i), float(r.w - 2 * i), float(r.h - 2 * i)};
            SDL_RenderRect(renderer_, &rect);
        }
    }

    // Text whose top left corner is at (x, y) in window pixels.
    void text(int x, int y, const std::string &utf8, Colour c) {
        std::string ascii = asciiMenuText(utf8);
        SDL_SetRenderDrawColor(renderer_, c.r, c.g, c.b, 255);
        // Positions are divided by the scale, so text scaled by k_ still starts at window pixel
        // (x, y).
        SDL_SetRenderScale(renderer_, k_, k_);
        SDL_RenderDebugText(renderer_, float(x) / k_, float(y) / k_, ascii.c_str());
        // Back to 1 so later fills and frames are in window pixels.
        SDL_SetRenderScale(renderer_, 1.0f, 1.0f);
    }

    // Text centred vertically in a row.
    void rowText(const MenuRect &row, int x, const std::string &utf8, Colour c) {
        // With a row 24 high and a glyph 16 high the text starts 4 pixels below the row's top.
        text(x, row.y + (row.h - layout_.glyph) / 2, utf8, c);
    }

    // A check mark in the glyph cell at (x, y).
    void tick(int x, int y, Colour c) {
        SDL_SetRenderDrawColor(renderer_, c.r, c.g, c.b, 255);
        SDL_SetRenderScale(renderer_, k_, k_);
        float cx = float(x) / k_, cy = float(y) / k_;
        // Two polylines one unit apart in the unscaled cell make a check two units thick.
        SDL_FPoint points[] = {{cx + 1, cy + 4}, {cx + 3, cy + 6}, {cx + 7, cy + 1}};
        SDL_RenderLines(renderer_, points, 3);
        SDL_FPoint lower[] = {{cx + 1, cy + 5}, {cx + 3, cy + 7}, {cx + 7, cy + 2}};
        SDL_RenderLines(renderer_, lower, 3);
        SDL_SetRenderScale(renderer_, 1.0f, 1.0f);
    }

  private:
    SDL_Renderer *renderer_;
    const GameMenuLayout &layout_;
    float k_;
};

// Entries and panel.rows are paired by index, so the layout needs a row for every entry.
// highlighted is the open level's item; a value matching no row lights nothing.
void drawPanel(Painter &paint, const GameMenuLayout &l, const GameMenuLayout::Panel &panel,
               const CXGameMenuController &menus, const GameMenuState &state, int highlighted) {
    const GameMenuNode &node = menus.nodes()[size_t(panel.node)];
    paint.fill(panel.box, kPanelColour);
    paint.frame(panel.box, kBorderColour);
    for (size_t r = 0; r < node.entries.size(); ++r) {
        const GameMenuEntry &entry = node.entries[r];
        const MenuRect &row = panel.rows[r];
        if (entry.kind == Kind::kSeparator) {
            // A separator is a line textScale thick across the row's middle, inset half a glyph at
            // each end.
            paint.fill({row.x + l.glyph / 2, row.y + row.h / 2, row.w - l.glyph, l.textScale},
                       kBorderColour);
            continue;
        }
        // Entries that are not commands keep a default-constructed state.
        GameMenuItemState item;
        if (entry.kind == Kind::kCommand)
            item = gameMenuItemState(entry.command, state);
        bool lit = static_cast<int>(r) == highlighted;
        // Inset by textScale so the highlight leaves the panel's frame visible.
        MenuRect inner{row.x + l.textScale, row.y, row.w - 2 * l.textScale, row.h};
        if (lit)
            paint.fill(inner, kHighlightColour);
        Colour colour = item.enabled ? kTextColour : kDisabledColour;
        if (item.ticked)
            paint.tick(row.x + l.glyph / 2, row.y + (row.h - l.glyph) / 2, colour);
        paint.rowText(row, row.x + 2 * l.glyph, entry.title, colour);
        std::string right = entry.kind == Kind::kSubmenu ? ">" : gameMenuShortcut(entry.key);
        if (!right.empty()) {
            // Right-aligned with one glyph of margin: a 6-character shortcut in a row 300 wide
            // with 16-pixel glyphs starts at row.x + 300 - 7 * 16 = row.x + 188.
            int x = row.x + row.w - (static_cast<int>(right.size()) + 1) * l.glyph;
            paint.rowText(row, x, right, colour);
        }
    }
}

void drawPrompt(Painter &paint, const GameMenuLayout &l, const CXGameMenuController::Prompt &p) {
    paint.fill(l.prompt, kPanelColour);
    paint.frame(l.prompt, kBorderColour);
    // Glyphs that fit inside two glyphs of margin on each side, at least 1: a prompt 400 wide with
    // 16-pixel glyphs gives (400 - 64) / 16 = 21, and a longer line keeps 18 characters plus
    // "...".
    const size_t columns = size_t(std::max(1, (l.prompt.w - 4 * l.glyph) / l.glyph));
    auto fitted = [columns](const std::string &utf8) {
        std::string ascii = asciiMenuText(utf8);
        return ascii.size() <= columns ? ascii : ascii.substr(0, columns - 3) + "...";
    };
    int x = l.prompt.x + 2 * l.glyph;
    int y = l.prompt.y + 2 * l.textScale;
    paint.rowText({x, y, 0, l.rowHeight}, x, fitted(p.title()), kTextColour);
    y += l.rowHeight;
    paint.rowText({x, y, 0, l.rowHeight}, x, fitted(p.message()), kTextColour);
    paint.fill(l.promptField, kFieldColour);
    paint.frame(l.promptField, kBorderColour);
    // A text longer than the field shows the part around the caret.
    const std::string text = asciiMenuText(p.text());
    const size_t shown = size_t(std::max(1, l.promptField.w / l.glyph - 1));
    const size_t caret = std::min(p.caret(), text.size());
    // Scrolls so the caret stays in the last visible column: 10 shown with the caret at 15 gives
    // first = 6, characters 6 to 15 shown and the caret in column 9.
    const size_t first = caret >= shown ? caret - shown + 1 : 0;
    const std::string visible = text.substr(first, shown);
    int textX = l.promptField.x + l.glyph / 2;
    // A selection lights all visible text; the caret is drawn only when nothing is selected.
    if (p.isSelected() && !visible.empty())
        paint.fill({textX, l.promptField.y + l.textScale, int(visible.size()) * l.glyph,
                    l.promptField.h - 2 * l.textScale},
                   kHighlightColour);
    paint.rowText(l.promptField, textX, visible, kTextColour);
    if (!p.isSelected()) {
        // The caret is an underline one glyph wide and textScale high near the field's bottom.
        int caretX = textX + static_cast<int>(caret - first) * l.glyph;
        paint.fill(
            {caretX, l.promptField.y + l.promptField.h - 3 * l.textScale, l.glyph, l.textScale},
            kTextColour);
    }
    // The refusal goes on the line below the field, and the key help always one row further down.
    y = l.promptField.y + l.promptField.h + l.textScale;
    if (!p.refusal().empty())
        paint.rowText({x, y, 0, l.rowHeight}, x, fitted(p.refusal()), kRefusalColour);
    paint.rowText({x, y + l.rowHeight, 0, l.rowHeight}, x, "Return: Apply    Esc: Cancel",
                  kDisabledColour);
}

} // namespace

void drawGameMenuBar(SDL_Renderer *renderer, const CXGameMenuController &menus) {
    // A local copy that the painter's reference stays valid for during the whole draw.
    GameMenuLayout l = menus.layout();
    Painter paint(renderer, l);
    // Without blending every colour replaces the pixels beneath.
    SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_NONE);
    if (menus.isStripHighlighted())
        paint.fill(l.strip, kHighlightColour);
    if (menus.isOpen()) {
        GameMenuState state = menus.menuState();
        paint.fill(l.bar, kBarColour);
        paint.fill({l.bar.x, l.bar.y + l.bar.h - l.textScale, l.bar.w, l.textScale}, kBorderColour);
        for (size_t t = 0; t < l.titles.size(); ++t) {
            const MenuRect &title = l.titles[t];
            // The open top menu's title is lit down to the bar's bottom border.
            if (static_cast<int>(t) == menus.openTopMenu())
                paint.fill({title.x, title.y, title.w, title.h - l.textScale}, kHighlightColour);
            const GameMenuNode &node = menus.nodes()[size_t(menus.topMenus()[t])];
            paint.rowText(title, title.x + l.glyph, node.title, kTextColour);
        }
        // Panels and controller levels share an index; each level's item is the entry lit in its
        // panel.
        for (size_t i = 0; i < l.panels.size(); ++i)
            drawPanel(paint, l, l.panels[i], menus, state, menus.levels()[i].item);
    }
    if (const CXGameMenuController::Prompt *prompt = menus.prompt())
        drawPrompt(paint, l, *prompt);
}

} // namespace cx_eng
