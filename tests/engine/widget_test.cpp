/*
 * Tests the menu widgets: Option, MenuText, ToggleAction, ListBox, TeamListBox and TextField. They
 * run on a fake system and use a glyph bank whose font makes text widths easy to work out by hand.
 * Widgets report to a RecordingMenu, which stores every action id and any list selection passed
 * with it. The MenuManager, built on a factory that makes no custom menus, shows requested screen
 * switches through nextMenuId and isSwitching. Derived fixtures add three named list elements for
 * model tests and a key helper for text-field tests.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/app_context.h"
#include "engine/font.h"
#include "engine/list_box.h"
#include "engine/menu.h"
#include "engine/menu_manager.h"
#include "engine/sprite_manager.h"
#include "engine/text_field.h"
#include "engine/widget.h"
#include "support/fake_system.h"
#include "support/synthetic_dataset.h"
#include "support/temp_dir.h"
#include "utils/vector_model.h"

namespace widget_test {

namespace {

using namespace cx_eng;

// A bank of 128 glyphs, 8 x 1 pixels, where code c is sprite c: every
// character advances 7 pixels (14 doubled) and the text height is 2 doubled.
class GlyphBank {
  public:
    // The palette is zero-initialised. bank_ is declared before font_, so the sprites exist when
    // the MenuFont is built over a pointer to them.
    GlyphBank() {
        auto tab = cx_test::spriteTable(cx_test::syntheticMenuSpriteEntries(128));
        auto dat = cx_test::syntheticMenuSpriteData(128);
        CXPalette palette{};
        bank_.loadSprites(tab, dat, palette);
        font_ = std::make_unique<MenuFont>(&bank_, 65, 65, 'A', "0x21-0x7e");
    }
    MenuFont *font() { return font_.get(); }

  private:
    SpriteManager bank_{true, 512};
    std::unique_ptr<MenuFont> font_;
};

// List element type. The labels read back from list boxes are these names.
struct Named {
    std::string name;
};

// Records what widgets report to their screen.
class RecordingMenu : public Menu {
  public:
    explicit RecordingMenu(MenuManager *manager) : Menu(manager, 1, 0, false) {}
    // Every reported id is recorded. A non-null ctx is read as a ListBox::Selection and copied, so
    // only list boxes may pass a context to this menu.
    void handleAction(const ActionDesc &desc) override {
        actions.push_back(desc.id);
        if (desc.ctx != nullptr) {
            selections.push_back(*static_cast<ListBox::Selection *>(desc.ctx));
        }
    }
    std::vector<int> actions;
    std::vector<ListBox::Selection> selections;
};

class NullFactory : public MenuFactory {
  public:
    // No custom screens exist in these tests, so any request for one gets nullptr.
    Menu *createCustomMenu(int) override { return nullptr; }
};

// menu_ is declared after manager_ and is built from a pointer to it. system_ and glyphs_ exist
// before either of them.
class WidgetTest : public ::testing::Test {
  protected:
    cx_test::FakeSystem system_;
    AppContext context_;
    GlyphBank glyphs_;
    MenuManager manager_{new NullFactory};
    RecordingMenu menu_{&manager_};
};

// A '&' before a letter marks the hot key and is removed, and the letter is shown upper-case. "&&"
// shows a single '&'. A '&' before a digit or at the end stays as written and gives no key. Only
// the first mark counts, so "&a&b" shows "A&b".
TEST_F(WidgetTest, OptionLabelMarksItsHotKey) {
    struct Case {
        const char *label;
        int hotKey;
        const char *shown;
    };
    const Case cases[] = {
        {"&Load", KEY_l, "Load"}, {"Save && &Quit", KEY_q, "Save & Quit"},
        {"&1st", 0, "&1st"},      {"&a&b", KEY_a, "A&b"},
        {"End&", 0, "End&"},      {"\xff&Ok", KEY_o, "Ok"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        Option option(&menu_, 0, 0, 100, 20, c.label, glyphs_.font(), -1, true);
        EXPECT_EQ(option.getHotKey(), c.hotKey);
        EXPECT_EQ(option.getLabel().getText(), c.shown);
    }
}

// Widget ids come from one shared counter. An Option takes one id for itself and the next for its
// label, so the widget after it is two higher. Ids start at 1 or above.
TEST_F(WidgetTest, IdsComeFromOneCounterAndOptionsTakeTwo) {
    MenuText text(&menu_, 0, 0, "A", glyphs_.font(), false, true);
    Option option(&menu_, 0, 0, 10, 10, "B", glyphs_.font(), -1, true);
    MenuText after(&menu_, 0, 0, "C", glyphs_.font(), false, true);
    EXPECT_EQ(option.getId(), text.getId() + 1);
    EXPECT_EQ(option.getLabel().getId(), option.getId() + 1);
    EXPECT_EQ(after.getId(), option.getId() + 2);
    EXPECT_GE(text.getId(), 1);
}

// For an Option at (10, 20) sized 30 × 40, x 10 is outside, y 20 is inside, y 60 is outside and x
// 40 is outside.
TEST_F(WidgetTest, MouseOverExcludesLeftColumnAndIncludesTopRow) {
    Option option(&menu_, 10, 20, 30, 40, "X", glyphs_.font(), -1, true);
    EXPECT_FALSE(option.isMouseOver({10, 30}));
    EXPECT_TRUE(option.isMouseOver({11, 20}));
    EXPECT_FALSE(option.isMouseOver({11, 60}));
    EXPECT_FALSE(option.isMouseOver({40, 30}));
}

// A wider text is shown from the widget's left edge; after it, a shorter one
// is centred in the width the widget was built with again.
TEST_F(WidgetTest, CentredTextStaysCentredInItsOwnWidth) {
    // The widget sits at x 100 with width 40, and "AB" is 2 × 14 = 28 wide, so centred is 120 - 14
    // = 106, the same as 100 + (40 - 28) / 2. Moving to x 110 shifts it to 116, even after another
    // widen-and-shrink.
    MenuText text(&menu_, 100, 0, 40, "AB", glyphs_.font(), false, true, true);
    EXPECT_EQ(text.getWidth(), 40);
    const int centred = (40 + 200) / 2 - 28 / 2;
    EXPECT_EQ(text.getTextX(), centred);
    text.setText("ABCD", false);
    EXPECT_EQ(text.getWidth(), 56); // widened to 4 x 14 while shown
    EXPECT_EQ(text.getTextX(), 100);
    text.setText("AB", false);
    EXPECT_EQ(text.getWidth(), 40);
    EXPECT_EQ(text.getTextX(), centred);
    text.setLocation(110, 5);
    EXPECT_EQ(text.getTextX(), centred + 10);
    EXPECT_EQ(text.getTextY(), 5);
    text.setText("ABCD", false);
    text.setText("AB", false);
    EXPECT_EQ(text.getTextX(), centred + 10);
}

// Language 4 is read from stub data in a temporary engine folder. A text starting with '#' is
// looked up as a key, and an unknown key shows "?". setText with false stores the text as written.
TEST_F(WidgetTest, LanguageKeysShowTheirText) {
    cx_test::TempDir own("own");
    cx_test::writeOwnDataStubs(own.path());
    cx_test::ScopedEngineDataFolder folder(own.path());
    context_.readLanguage(4);
    MenuText text(&menu_, 0, 0, "#LGOUT_TITLE", glyphs_.font(), false, true);
    EXPECT_EQ(text.getText(), "Goodbye");
    text.setText("#NO_SUCH_KEY");
    EXPECT_EQ(text.getText(), "?");
    text.setText("#LGOUT_TITLE", false);
    EXPECT_EQ(text.getText(), "#LGOUT_TITLE");
}

// Formatting is done without handing the text to printf. A conversion with no argument left stays
// as written, %n produces nothing, and a string given to %d is printed as that string. The '*'
// width and l modifiers take their arguments in order.
TEST_F(WidgetTest, FormattedTextsNeverReachPrintfAsFormats) {
    MenuText text(&menu_, 0, 0, "", glyphs_.font(), false, true);
    text.setTextFormated("%d agents, %s", 4, "ready");
    EXPECT_EQ(text.getText(), "4 agents, ready");
    text.setTextFormated("%05.1f%% %-3d|%x %c", 2.5, 7, 255u, 'Z');
    EXPECT_EQ(text.getText(), "002.5% 7  |ff Z");
    // Language texts that do not match their arguments.
    text.setTextFormated("%s and %s", 12);
    EXPECT_EQ(text.getText(), "12 and %s");
    text.setTextFormated("%n%d%n", 3);
    EXPECT_EQ(text.getText(), "3");
    text.setTextFormated("%d", "text");
    EXPECT_EQ(text.getText(), "text");
    text.setTextFormated("%*d|%ld|%lu", 4, 5, -1L, 7UL);
    EXPECT_EQ(text.getText(), "   5|-1|7");
    // Longer than the old 200-byte buffer: kept whole.
    std::string longName(300, 'N');
    text.setTextFormated("%s!", longName.c_str());
    EXPECT_EQ(text.getText(), longName + "!");
}

// Executing b selects it and deselects a, which also loses its highlight. A selected toggle stays
// highlighted after losing focus, and an unselected one does not. Only b's execution is reported
// as an action, and no screen switch is requested.
TEST_F(WidgetTest, ToggleActionSelectsItselfInItsGroup) {
    Group group;
    ToggleAction a(&menu_, 0, 0, 50, 20, "A", glyphs_.font(), true, &group);
    ToggleAction b(&menu_, 0, 30, 50, 20, "B", glyphs_.font(), false, &group);
    group.addButton(&a);
    group.addButton(&b);
    EXPECT_TRUE(a.getLabel().isHighlighted());
    b.executeAction();
    EXPECT_FALSE(a.isSelected());
    EXPECT_FALSE(a.getLabel().isHighlighted());
    EXPECT_TRUE(b.isSelected());
    b.handleFocusLost();
    EXPECT_TRUE(b.getLabel().isHighlighted());
    a.handleFocusGained();
    a.handleFocusLost();
    EXPECT_FALSE(a.getLabel().isHighlighted());
    EXPECT_EQ(menu_.actions, (std::vector<int>{b.getId()}));
    EXPECT_EQ(manager_.nextMenuId(), Menu::kMenuIdNoMenu);
}

// With target menu 7, a right-button press also runs the action. It reports the option's id and
// starts a switch to screen 7.
TEST_F(WidgetTest, OptionWithTargetAsksForItsScreen) {
    Option option(&menu_, 0, 0, 10, 10, "Go", glyphs_.font(), 7, true);
    option.handleMouseDown({1, 1}, Menu::kMouseRightButton);
    EXPECT_EQ(menu_.actions, (std::vector<int>{option.getId()}));
    EXPECT_EQ(manager_.nextMenuId(), 7);
    EXPECT_TRUE(manager_.isSwitching());
}

class ListBoxTest : public WidgetTest {
  protected:
    Named a_{"ALPHA"};
    Named b_{"BETA"};
    Named c_{"GAMMA"};
};

TEST_F(ListBoxTest, NullElementsAreNotHoveredOrClicked) {
    VectorModel<Named *> model;
    model.add(&a_);
    model.add(nullptr);
    model.add(&b_);
    ListBox box(&menu_, 0, 100, 200, 60, glyphs_.font(), true);
    box.setModel(&model);
    EXPECT_EQ(box.getLabels(), (std::vector<std::string>{"ALPHA", "", "BETA"}));

    box.handleMouseMotion({5, 100 + 12 + 3}, 0);
    EXPECT_EQ(box.getHoveredLine(), -1);
    box.handleMouseDown({5, 115}, 1);
    EXPECT_TRUE(menu_.actions.empty());

    box.handleMouseMotion({5, 100 + 24}, 0);
    EXPECT_EQ(box.getHoveredLine(), 2);
    box.handleMouseDown({5, 124}, 1);
    EXPECT_EQ(box.getSelectedLine(), 2);
    ASSERT_EQ(menu_.selections.size(), 1u);
    EXPECT_EQ(menu_.selections[0].first, 2);
    EXPECT_EQ(menu_.selections[0].second, &b_);
    box.handleFocusLost();
    EXPECT_EQ(box.getHoveredLine(), -1);
}

// The box is destroyed while the model lives on, so the model's later add must notify nobody. A
// second setModel with the same model must therefore not leave a second subscription behind.
TEST_F(ListBoxTest, SameModelTwiceSubscribesOnce) {
    auto model = std::make_unique<VectorModel<Named *>>();
    model->add(&a_);
    {
        ListBox box(&menu_, 0, 0, 100, 50, glyphs_.font(), true);
        box.setModel(model.get());
        box.setModel(model.get());
        model->add(&b_);
        EXPECT_EQ(box.getLabels(), (std::vector<std::string>{"ALPHA", "BETA"}));
    }
    // A second subscription would now point at the destroyed box.
    model->add(&c_);
    EXPECT_EQ(model->size(), 3u);
}

// The model is destroyed while the box still shows it. The box must drop the pointer: afterwards
// there are no labels and no hover, and clicks report nothing.
TEST_F(ListBoxTest, ModelDestroyedFirstIsForgotten) {
    ListBox box(&menu_, 0, 0, 100, 50, glyphs_.font(), true);
    {
        VectorModel<Named *> model;
        model.add(&a_);
        box.setModel(&model);
        box.handleMouseMotion({5, 3}, 0);
        EXPECT_EQ(box.getHoveredLine(), 0);
    }
    EXPECT_EQ(box.getModel(), nullptr);
    EXPECT_TRUE(box.getLabels().empty());
    EXPECT_EQ(box.getHoveredLine(), -1);
    box.handleMouseDown({5, 3}, 1);
    EXPECT_TRUE(menu_.actions.empty());
}

TEST_F(ListBoxTest, ClickOnALineGoneSinceHoverIsIgnored) {
    VectorModel<Named *> model;
    model.add(&a_);
    model.add(&b_);
    ListBox box(&menu_, 0, 0, 100, 50, glyphs_.font(), true);
    box.setModel(&model);
    box.handleMouseMotion({5, 13}, 0);
    ASSERT_EQ(box.getHoveredLine(), 1);
    model.clear();
    EXPECT_NO_THROW(box.handleMouseDown({5, 13}, 1));
    EXPECT_TRUE(menu_.actions.empty());
    EXPECT_EQ(box.getSelectedLine(), -1);
}

TEST_F(ListBoxTest, TeamListSquadLinesAndHoverAboveFirstLine) {
    std::vector<Named> agents(7, Named{"AGENT"});
    VectorModel<Named *> model;
    for (auto &agent : agents) {
        model.add(&agent);
    }
    TeamListBox box(&menu_, 10, 50, 200, 150, glyphs_.font(), true);
    box.setModel(&model);
    box.setSquadLine(4, 0);
    box.setSquadLine(0, 7);
    EXPECT_EQ(box.squadLines(), (std::array<int, 4>{0, 1, 2, 3}));
    box.setSquadLine(1, 6);
    EXPECT_EQ(box.squadLines(), (std::array<int, 4>{0, 6, 2, 3}));

    int first = box.firstLineY();
    EXPECT_EQ(first, 50 + 2 + 2);
    box.handleMouseMotion({20, first - 11}, 0);
    EXPECT_EQ(box.getHoveredLine(), 0);
    box.handleMouseMotion({20, first - 12}, 0);
    EXPECT_EQ(box.getHoveredLine(), -1);
    box.handleMouseMotion({20, first + 12 * 6}, 0);
    EXPECT_EQ(box.getHoveredLine(), 6);
    box.draw();
}

class TextFieldTest : public WidgetTest {
  protected:
    // The unicode value is 0 for keys that type no character.
    static CX_Key key(CX_KeyCode code, uint32_t unicode = 0) { return CX_Key{code, unicode}; }
};

TEST_F(TextFieldTest, EditingKeysFollowTheCaret) {
    // The field holds at most 3 characters, so 'D' is consumed but dropped.
    TextField field(&menu_, 100, 50, 200, 20, glyphs_.font(), 3, true, true);
    menu_.captureInputBy(&field);
    EXPECT_TRUE(field.isCapturing());
    EXPECT_TRUE(system_.receivingText());
    for (char c : std::string("ABC")) {
        // Traced from here: the caret is at 3 after "ABC". Backspace leaves "AB" at 2, and Right
        // and Delete at the end change nothing. Home moves to 0, where Left and Backspace change
        // nothing and Delete removes 'A'. A space then goes in at 0.
        EXPECT_TRUE(field.handleKey(key(KEY_UNICODE, uint32_t(c))));
    }
    EXPECT_TRUE(field.handleKey(key(KEY_UNICODE, 'D')));
    EXPECT_EQ(field.getText(), "ABC");
    EXPECT_TRUE(field.handleKey(key(KEY_BACKSPACE)));
    EXPECT_EQ(field.getText(), "AB");
    EXPECT_EQ(field.getCaretPosition(), 2u);
    EXPECT_TRUE(field.handleKey(key(KEY_RIGHT)));
    EXPECT_TRUE(field.handleKey(key(KEY_DELETE)));
    EXPECT_EQ(field.getText(), "AB");
    EXPECT_TRUE(field.handleKey(key(KEY_HOME)));
    EXPECT_TRUE(field.handleKey(key(KEY_LEFT)));
    EXPECT_TRUE(field.handleKey(key(KEY_BACKSPACE)));
    EXPECT_EQ(field.getCaretPosition(), 0u);
    EXPECT_EQ(field.getText(), "AB");
    EXPECT_TRUE(field.handleKey(key(KEY_DELETE)));
    EXPECT_EQ(field.getText(), "B");
    EXPECT_TRUE(field.handleKey(key(KEY_UNICODE, ' ')));
    EXPECT_EQ(field.getText(), " B");
    // No glyph for it: used up, text unchanged.
    EXPECT_TRUE(field.handleKey(key(KEY_UNICODE, 0x4E2D)));
    EXPECT_EQ(field.getText(), " B");
    EXPECT_TRUE(field.handleKey(key(KEY_END)));
    EXPECT_EQ(field.getCaretPosition(), 2u);
    // Escape and Return are not consumed, so they return false and are left for the screen to
    // handle.
    EXPECT_FALSE(field.handleKey(key(KEY_ESCAPE)));
    EXPECT_FALSE(field.handleKey(key(KEY_RETURN)));
    field.draw();
    // While capturing, drawing the field issues exactly one fill, the caret.
    EXPECT_EQ(system_.countOf(cx_test::DrawOp::FillRect), 1); // the caret

    menu_.captureInputBy(nullptr);
    EXPECT_FALSE(field.isCapturing());
    EXPECT_FALSE(system_.receivingText());
}

// While the field captures input, key codes for typed characters fire no hot keys and do not start
// the volume overlay, and KEY_1 is even registered to an option. Only the unicode events add text.
// Return and Escape still reach the screen: Return runs Accept and Escape sets the next menu to 0.
// Once capture ends, 'a' runs Accept again through its "&Accept" hot key.
TEST_F(TextFieldTest, TypedKeysGoToTheCapturingFieldAlone) {
    int accept = menu_.addOption(10, 10, 100, 20, "&Accept", FontManager::SIZE_1);
    int one = menu_.addOption(10, 40, 100, 20, "Option", FontManager::SIZE_1);
    menu_.registerHotKey(KEY_1, one);
    TextField field(&menu_, 100, 50, 200, 20, glyphs_.font(), 10, true, true);
    menu_.captureInputBy(&field);
    // A typed character arrives twice: its key, then the character itself.
    struct Typed {
        CX_KeyCode code;
        char32_t character;
    };
    for (Typed t : {Typed{KEY_a, 'a'}, Typed{KEY_1, '1'}, Typed{KEY_SPACE, ' '},
                    Typed{KEY_PLUS, '+'}, Typed{KEY_MINUS, '-'}, Typed{KEY_UNKNOWN, '7'}}) {
        menu_.keyEvent(key(t.code));
        menu_.keyEvent(key(KEY_UNICODE, t.character));
    }
    EXPECT_EQ(field.getText(), "a1 +-7");
    EXPECT_TRUE(menu_.actions.empty());
    EXPECT_EQ(manager_.audioOverlayTimeLeft(), 0u);

    // Keys that type nothing still reach the screen.
    menu_.registerHotKey(KEY_RETURN, accept);
    menu_.keyEvent(key(KEY_RETURN));
    EXPECT_EQ(menu_.actions, (std::vector<int>{accept}));
    menu_.keyEvent(key(KEY_ESCAPE));
    EXPECT_EQ(manager_.nextMenuId(), 0);

    menu_.captureInputBy(nullptr);
    menu_.keyEvent(key(KEY_a));
    EXPECT_EQ(menu_.actions, (std::vector<int>{accept, accept}));
}

// "ABCD" is 56 pixels wide, so a click at x 161 is past the end and puts the caret at 4. A click
// 17 pixels in puts it at 1. Clicking another field moves the capture there and resets the first
// field's caret to 0. leave() ends the capture and turns text input off.
TEST_F(TextFieldTest, ClickPlacesTheCaret) {
    TextField field(&menu_, 100, 50, 200, 20, glyphs_.font(), 10, true, true);
    field.setText("ABCD");
    field.handleMouseDown({100 + 4 * 14 + 5, 55}, 1);
    EXPECT_EQ(menu_.getCapturingField(), &field);
    EXPECT_EQ(field.getCaretPosition(), 4u);
    field.handleMouseDown({100 + 14 + 3, 55}, 1);
    EXPECT_EQ(field.getCaretPosition(), 1u);
    TextField other(&menu_, 100, 80, 200, 20, glyphs_.font(), 10, true, true);
    other.handleMouseDown({101, 85}, 1);
    EXPECT_FALSE(field.isCapturing());
    EXPECT_EQ(field.getCaretPosition(), 0u);
    EXPECT_TRUE(other.isCapturing());
    menu_.leave();
    EXPECT_FALSE(other.isCapturing());
    EXPECT_FALSE(system_.receivingText());
}

} // namespace

} // namespace widget_test
