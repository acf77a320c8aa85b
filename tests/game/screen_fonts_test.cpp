// Every text of every screen in the menu font size its screen's layout gives
// (0 smallest to 3 largest): a wrong size is a title or a button drawn
// smaller or larger than on the other screens.

#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/font_manager.h"
#include "engine/menu.h"
#include "engine/text_field.h"
#include "engine/widget.h"
#include "game/game_menu_factory.h"
#include "support/screen_harness.h"

namespace screen_fonts_test {

using cx_eng::FontManager;
using cx_test::ScreenHarness;

// A text of a screen, found by where the screen puts it.
struct Placed {
    // The text's top-left corner, matched exactly against the widget's position; size indexes the
    // four fonts, 0 for SIZE_1 through 3 for SIZE_4.
    int x;
    int y;
    int size;
};

struct Layout {
    int menuId;
    const char *name;
    // The texts of the screen, listed by position; every text widget the screen has must appear
    // here.
    std::vector<Placed> texts;
};

// The statics, the labelled options and toggles, and the text fields of each
// screen; picture-only buttons have no text.
std::vector<Layout> layouts() {
    std::vector<Layout> all;
    all.push_back({kMenuIdMain,
                   "main",
                   {{0, 40, 3},
                    {174, 306, 1},
                    {206, 130, 2},
                    {206, 164, 2},
                    {206, 198, 2},
                    {206, 232, 2},
                    {206, 266, 2},
                    {206, 300, 2}}});
    all.push_back({kMenuIdBrief,
                   "briefing",
                   {{85, 35, 3},
                    {500, 9, 1},
                    {17, 347, 1},
                    {148, 347, 1},
                    {500, 347, 1},
                    {500, 87, 1},
                    {500, 118, 1},
                    {500, 140, 1},
                    {500, 169, 1},
                    {500, 195, 1}}});
    all.push_back({kMenuIdConf,
                   "configuration",
                   {{280, 32, 1},
                    {325, 65, 1},
                    {325, 90, 1},
                    {325, 115, 1},
                    {17, 347, 1},
                    {500, 347, 1},
                    {475, 60, 1},
                    {475, 96, 1},
                    {312, 79, 1},
                    {291, 122, 1},
                    {476, 122, 1},
                    {32, 93, 0},
                    {32, 115, 0}}});
    // The statistics rows are added in the loop below rather than written out.
    Layout debrief{kMenuIdDebrief,
                   "debriefing",
                   {{85, 35, 3},
                    {20, 100, 1},
                    {20, 278, 1},
                    {20, 298, 1},
                    {20, 312, 1},
                    {16, 346, 1},
                    {500, 347, 1}}};
    for (int row = 0; row < 11; ++row) {
        // Eleven rows 14 pixels apart in two columns at x 20 and 310: row 0 sits at y 118 and row
        // 10 at y 258.
        debrief.texts.push_back({20, 118 + 14 * row, 1});
        debrief.texts.push_back({310, 118 + 14 * row, 1});
    }
    all.push_back(debrief);
    // The loading and logout screens each show a single large line.
    all.push_back({kMenuIdLoading, "loading", {{0, 180, 3}}});
    all.push_back({cx_eng::Menu::kMenuIdLogout, "logout", {{0, 180, 3}}});
    all.push_back({kMenuIdResearch,
                   "research",
                   {{228, 35, 3},
                    {500, 9, 1},
                    {500, 87, 1},
                    {16, 290, 1},
                    {16, 318, 1},
                    {16, 346, 1},
                    {500, 347, 1},
                    {500, 320, 1},
                    {16, 158, 1},
                    {16, 184, 1},
                    {20, 86, 0},
                    {20, 105, 0},
                    {20, 117, 0},
                    {20, 130, 0},
                    {20, 143, 0},
                    {16, 210, 1},
                    {16, 260, 1},
                    {16, 242, 1},
                    {158, 86, 1}}});
    all.push_back({kMenuIdSelect,
                   "team selection",
                   {{85, 35, 3},
                    {500, 9, 1},
                    {500, 87, 1},
                    {16, 234, 1},
                    {16, 262, 1},
                    {16, 290, 1},
                    {16, 318, 1},
                    {16, 346, 1},
                    {500, 347, 1},
                    {500, 270, 1},
                    {500, 295, 1},
                    {500, 320, 1},
                    {158, 86, 1}}});
    // The screen's own line for a load or a save that failed sits at 0, 72.
    Layout loadSave{kMenuIdLdSave,
                    "load and save",
                    {{0, 40, 3}, {46, 346, 1}, {147, 346, 1}, {501, 346, 1}, {0, 72, 1}}};
    for (int slot = 0; slot < 10; ++slot) {
        // Slots 24 pixels apart: slot 0 at y 100 and slot 9 at y 316.
        loadSave.texts.push_back({165, 100 + 24 * slot, 1});
    }
    all.push_back(loadSave);
    all.push_back({kMenuIdMap,
                   "world map",
                   {{17, 347, 1},
                    {500, 347, 1},
                    {188, 312, 0},
                    {194, 332, 1},
                    {268, 332, 0},
                    {194, 346, 1},
                    {268, 346, 0},
                    {194, 360, 1},
                    {268, 360, 0},
                    {500, 9, 1},
                    {350, 346, 0}}});
    return all;
}

// A text widget of a screen with the font it is drawn in.
struct Found {
    int x;
    int y;
    cx_eng::MenuFont *font;
    std::string what;
};

std::vector<Found> textsOf(cx_eng::Menu &menu) {
    std::vector<Found> found;
    // Every widget id up to widgetCnt is tried. An id found as a static is not checked as an
    // option or a text field, and an id found as an option is not checked as a field.
    for (int id = 1; id <= cx_eng::Widget::widgetCnt; ++id) {
        if (cx_eng::MenuText *text = menu.getStatic(id)) {
            found.push_back({text->getX(), text->getY(), text->getFont(), "static"});
        } else if (cx_eng::Option *option = menu.getOption(id)) {
            // A button counts as a picture only when it has a dark sprite and empty label text; a
            // sprite button that has a label still needs its font checked.
            const bool pictureOnly =
                option->getDarkSprite() != 0 && option->getLabel().getText().empty();
            if (!pictureOnly) {
                found.push_back(
                    {option->getX(), option->getY(), option->getLabel().getFont(), "option"});
            }
        } else if (auto *field = dynamic_cast<cx_eng::TextField *>(menu.getActionWidget(id))) {
            found.push_back(
                {field->getX(), field->getY(), field->getLabel().getFont(), "text field"});
        }
    }
    return found;
}

TEST(ScreenFontsTest, EveryScreensTextsUseTheirLayoutsFontSizes) {
    ScreenHarness h;
    std::vector<cx_eng::MenuFont *> fonts;
    for (auto size :
         {FontManager::SIZE_1, FontManager::SIZE_2, FontManager::SIZE_3, FontManager::SIZE_4}) {
        fonts.push_back(h.menus().fonts().getMenuFont(size));
        ASSERT_NE(fonts.back(), nullptr);
    }
    // The four fonts must be distinct objects, or a text in the wrong size could still pass by
    // sharing a font.
    ASSERT_EQ(std::set<cx_eng::MenuFont *>(fonts.begin(), fonts.end()).size(), 4u);

    for (const Layout &layout : layouts()) {
        SCOPED_TRACE(layout.name);
        cx_eng::Menu *screen = h.menus().getMenu(layout.menuId);
        ASSERT_NE(screen, nullptr);
        // Screens that are not kept belong to whoever asked for them.
        std::unique_ptr<cx_eng::Menu> owned(screen->isCachable() ? nullptr : screen);

        // Marks which layout entries matched a widget, so entries with no widget can be reported
        // after the scan.
        std::vector<bool> listed(layout.texts.size(), false);
        for (const Found &text : textsOf(*screen)) {
            bool known = false;
            // The loop does not stop at the first match, so entries that share a position are all
            // marked and checked.
            for (size_t i = 0; i < layout.texts.size(); ++i) {
                const Placed &p = layout.texts[i];
                if (p.x != text.x || p.y != text.y) {
                    continue;
                }
                known = true;
                listed[i] = true;
                EXPECT_EQ(text.font, fonts[size_t(p.size)])
                    << text.what << " at " << p.x << ", " << p.y << " wants size " << p.size;
            }
            // A text at a position the layout lacks fails the test as well.
            EXPECT_TRUE(known) << "a " << text.what << " at " << text.x << ", " << text.y
                               << " the layout does not have";
        }
        for (size_t i = 0; i < layout.texts.size(); ++i) {
            // A layout entry that matched no widget means a text expected there was not found.
            EXPECT_TRUE(listed[i])
                << "no text at " << layout.texts[i].x << ", " << layout.texts[i].y;
        }
    }
}

} // namespace screen_fonts_test
