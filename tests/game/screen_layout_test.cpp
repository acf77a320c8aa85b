// The screens' rows of text on the synthetic data set: no two rows of one
// list or panel run into each other, and no value is drawn over its label.
// What is measured is what is drawn: the opaque pixels of each glyph.

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/list_box.h"
#include "engine/menu.h"
#include "engine/text_field.h"
#include "engine/widget.h"
#include "game/campaign/game_session.h"
#include "game/game_menu_factory.h"
#include "game/load_save_menu.h"
#include "game/research_menu.h"
#include "game/select_menu.h"
#include "kernel/missions/mission.h"
#include "support/screen_harness.h"

namespace screen_layout_test {

namespace {

using cx_test::InkBox;
using cx_test::ScreenHarness;

// One row of text: its name for the messages and the box of its glyphs.
struct Row {
    std::string name;
    InkBox box;
};

InkBox unite(const std::vector<InkBox> &glyphs) {
    InkBox all;
    for (const InkBox &g : glyphs) {
        all = all.united(g);
    }
    return all;
}

// Every pair of rows whose glyphs touch the same pixels.
void expectApart(const std::vector<Row> &rows) {
    size_t drawn = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        drawn += rows[i].box.empty() ? 0 : 1;
        for (size_t j = i + 1; j < rows.size(); ++j) {
            const InkBox &a = rows[i].box;
            const InkBox &b = rows[j].box;
            EXPECT_FALSE(a.intersects(b))
                << "\"" << rows[i].name << "\" (x " << a.left << ".." << a.right << ", y " << a.top
                << ".." << a.bottom << ") runs into \"" << rows[j].name << "\" (x " << b.left
                << ".." << b.right << ", y " << b.top << ".." << b.bottom << ")";
        }
    }
    // A panel whose texts draw nothing would pass without showing anything.
    EXPECT_GE(drawn, 2u);
}

// The visible statics of the current screen inside the area, each one row.
std::vector<Row> staticRows(ScreenHarness &h, int top, int bottom) {
    std::vector<Row> rows;
    cx_eng::Menu *menu = h.current();
    for (int id = 1; id <= cx_eng::Widget::widgetCnt; ++id) {
        cx_eng::MenuText *text = menu->getStatic(id);
        if (text == nullptr || !text->isVisible() || text->getText().empty() ||
            text->getY() < top || text->getY() >= bottom) {
            continue;
        }
        rows.push_back({text->getText(), unite(h.menuInkOf([text] { text->draw(); }))});
    }
    return rows;
}

// The lines of a list box, from its first line down, `pitch` apart; glyphs
// sit at most a few pixels below their line's top.
std::vector<Row> listRows(ScreenHarness &h, cx_eng::ListBox &list, int firstLineY, int pitch) {
    std::vector<Row> rows;
    for (const InkBox &glyph : h.menuInkOf([&list] { list.draw(); })) {
        const int line = glyph.origin.y < firstLineY ? -1 : (glyph.origin.y - firstLineY) / pitch;
        const std::string name = line < 0 ? "title" : "line " + std::to_string(line);
        auto row = std::find_if(rows.begin(), rows.end(),
                                [&name](const Row &r) { return r.name == name; });
        if (row == rows.end()) {
            rows.push_back({name, glyph});
        } else {
            row->box = row->box.united(glyph);
        }
    }
    return rows;
}

} // namespace

// The world map's country panel: its name, the population, tax and owner
// rows with their values, and the tax rate, for each kind of country.
TEST(ScreenLayoutTest, WorldMapCountryRowsStayApart) {
    ScreenHarness h;
    const struct {
        const char *name;
        int status;
        size_t texts; // name, labels, values and tax rate shown
    } cases[] = {
        {"available", Block::kStatusAvailable, 6},
        {"ours", Block::kStatusOwned, 8},
        {"in revolt", Block::kStatusRebellion, 7},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Block &block = *h.session().getBlock(h.session().getSelectedBlockId());
        block.status = static_cast<decltype(block.status)>(c.status);
        block.population = 12345678;
        ASSERT_TRUE(h.show(kMenuIdMain));
        ASSERT_TRUE(h.show(kMenuIdMap));
        const std::vector<Row> rows = staticRows(h, 300, 380);
        EXPECT_EQ(rows.size(), c.texts);
        expectApart(rows);
    }
}

// The debriefing's statistics, with every line of the messages below them.
TEST(ScreenLayoutTest, DebriefingRowsStayApart) {
    ScreenHarness h;
    cx_knl::Mission *mission = h.campaign().loadCountry(h.session().getSelectedBlockId());
    ASSERT_NE(mission, nullptr);
    mission->stats().missionTime = 123456789;
    mission->stats().agentsShotsFired = 3;
    mission->stats().agentsHits = 2;
    mission->endWithStatus(cx_knl::Mission::kCompleted);
    ASSERT_TRUE(h.show(kMenuIdDebrief));
    // The research and find messages, as long as the screen shows them.
    for (int id = 1; id <= cx_eng::Widget::widgetCnt; ++id) {
        cx_eng::MenuText *text = h.current()->getStatic(id);
        if (text != nullptr && text->getY() >= 278 && text->getY() < 330) {
            text->setText("#DEBRIEF_WEAP_FOUND1");
        }
    }
    const std::vector<Row> rows = staticRows(h, 90, 340);
    EXPECT_EQ(rows.size(), 1u + 2 * 11 + 3);
    expectApart(rows);
}

// The equipment screen's lists: weapons and mods for sale, and the roster.
TEST(ScreenLayoutTest, EquipmentListRowsStayApart) {
    ScreenHarness h;
    ASSERT_TRUE(h.show(kMenuIdSelect));
    auto *select = h.currentAs<SelectMenu>();
    ASSERT_NE(select, nullptr);
    for (cx_eng::ListBox *list : {select->weaponsList(), select->modsList()}) {
        SCOPED_TRACE(list == select->weaponsList() ? "weapons" : "mods");
        ASSERT_GE(list->getLabels().size(), 2u);
        expectApart(listRows(h, *list, list->getY(), cx_eng::ListBox::kLineHeight));
    }
    SCOPED_TRACE("roster");
    cx_eng::TeamListBox *roster = select->rosterList();
    expectApart(listRows(h, *roster, roster->firstLineY(), cx_eng::ListBox::kLineHeight));
}

// The research screen's project and shop lists, and the project's panel.
TEST(ScreenLayoutTest, ResearchRowsStayApart) {
    ScreenHarness h;
    ASSERT_TRUE(h.show(kMenuIdResearch));
    auto *research = h.currentAs<ResearchMenu>();
    ASSERT_NE(research, nullptr);
    for (cx_eng::ListBox *list : {research->weaponProjects(), research->modProjects(),
                                  research->weaponsOnSale(), research->modsOnSale()}) {
        SCOPED_TRACE(list->getY());
        ASSERT_GE(list->getLabels().size(), 2u);
        expectApart(listRows(h, *list, list->getY(), cx_eng::ListBox::kLineHeight));
    }
    // A project's panel as a chosen project shows it: its name and the
    // funding rows at 86, 105, 117, 130 and 143.
    std::vector<Row> rows;
    for (int id = 1; id <= cx_eng::Widget::widgetCnt; ++id) {
        cx_eng::MenuText *text = h.current()->getStatic(id);
        if (text != nullptr && text->getY() >= 80 && text->getY() < 150 && text->getX() < 150) {
            text->setVisible(true);
            if (text->getText().empty()) {
                text->setText("#RES_MAX_FUND_LBL");
            }
            rows.push_back({text->getText(), unite(h.menuInkOf([text] { text->draw(); }))});
        }
    }
    EXPECT_EQ(rows.size(), 5u);
    expectApart(rows);
}

// The ten save slots.
TEST(ScreenLayoutTest, SaveSlotsStayApart) {
    ScreenHarness h;
    ASSERT_TRUE(h.show(kMenuIdLdSave));
    auto *menu = h.currentAs<LoadSaveMenu>();
    ASSERT_NE(menu, nullptr);
    std::vector<Row> rows;
    for (int slot = 0; slot < LoadSaveMenu::kNumSlots; ++slot) {
        cx_eng::TextField *field = menu->slotField(slot);
        if (slot % 2 == 0) {
            field->setText("QUITE A LONG SAVE NAME");
        }
        rows.push_back(
            {"slot " + std::to_string(slot), unite(h.menuInkOf([field] { field->draw(); }))});
    }
    expectApart(rows);
}

} // namespace screen_layout_test
