#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "engine/text_field.h"
#include "game/campaign/game_session.h"
#include "game/game_menu_factory.h"
#include "game/load_save_menu.h"
#include "support/screen_harness.h"
#include "utils/file.h"

namespace {

using cx_test::ScreenHarness;

class LoadSaveMenuTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(h_.show(kMenuIdLdSave)); }

    LoadSaveMenu &menu() { return *h_.currentAs<LoadSaveMenu>(); }
    static int slotY(int slot) { return LoadSaveMenu::Y_ORIGIN + 24 * slot; }
    void clickSlot(int slot) { h_.click(LoadSaveMenu::X_ORIGIN + 40, slotY(slot) + 10); }
    static std::filesystem::path slotFile(int slot) {
        std::string path;
        cx_utl::File::getFullPathForSaveSlot(slot, path);
        return path;
    }

    ScreenHarness h_;
};

TEST_F(LoadSaveMenuTest, AClickOnAFieldSelectsItsSlotAndOthersKeepTheSelection) {
    const struct {
        int x;
        int y;
        int selected; // after the click, starting from slot 5
    } cases[] = {
        {LoadSaveMenu::X_ORIGIN + 40, slotY(0), 0},
        {LoadSaveMenu::X_ORIGIN + 40, slotY(9) + 21, 9},
        {LoadSaveMenu::X_ORIGIN + 369, slotY(3) + 5, 3},
        {LoadSaveMenu::X_ORIGIN + 40, slotY(2) + 22, 5}, // the gap below slot 2
        {LoadSaveMenu::X_ORIGIN, slotY(2) + 5, 5},       // left of the fields
        {LoadSaveMenu::X_ORIGIN + 40, slotY(10) + 5, 5}, // below the last
        {LoadSaveMenu::X_ORIGIN + 370, slotY(4) + 5, 5}, // right of the fields
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.x << "," << c.y);
        clickSlot(5);
        ASSERT_EQ(menu().selectedSlot(), 5);
        h_.click(c.x, c.y);
        EXPECT_EQ(menu().selectedSlot(), c.selected);
    }
}

TEST_F(LoadSaveMenuTest, ASavedGameIsListedAndLoadedBack) {
    const int money = h_.session().getMoney();
    clickSlot(2);
    EXPECT_EQ(menu().getCapturingField(), menu().slotField(2)) << "the field takes the keyboard";
    h_.type("FIRST");
    ASSERT_TRUE(h_.clickLabel("#LS_SAVE_BUT"));
    EXPECT_TRUE(std::filesystem::exists(slotFile(2)));
    EXPECT_EQ(menu().selectedSlot(), -1);
    EXPECT_EQ(h_.menus().nextMenuId(), kMenuIdMain);

    h_.session().setMoney(money + 12345);
    ASSERT_TRUE(h_.show(kMenuIdMain));
    ASSERT_TRUE(h_.show(kMenuIdLdSave));
    EXPECT_EQ(menu().slotField(2)->getText(), "FIRST");
    EXPECT_EQ(menu().slotField(1)->getText(), "");
    clickSlot(2);
    ASSERT_TRUE(h_.clickLabel("#LS_LOAD_BUT"));
    EXPECT_EQ(h_.session().getMoney(), money);
    EXPECT_EQ(menu().selectedSlot(), -1);
    EXPECT_EQ(h_.menus().nextMenuId(), kMenuIdMain);
}

TEST_F(LoadSaveMenuTest, NothingHappensWithoutASlotOrAName) {
    ASSERT_TRUE(h_.clickLabel("#LS_SAVE_BUT"));
    ASSERT_TRUE(h_.clickLabel("#LS_LOAD_BUT"));
    EXPECT_EQ(h_.menus().nextMenuId(), cx_eng::Menu::kMenuIdNoMenu);

    clickSlot(4);
    ASSERT_TRUE(h_.clickLabel("#LS_SAVE_BUT"));
    EXPECT_FALSE(std::filesystem::exists(slotFile(4)));
    EXPECT_EQ(menu().selectedSlot(), 4);
    EXPECT_EQ(h_.menus().nextMenuId(), cx_eng::Menu::kMenuIdNoMenu);
}

TEST_F(LoadSaveMenuTest, AFailedLoadKeepsTheScreenAndTheSelection) {
    clickSlot(7);
    ASSERT_TRUE(h_.clickLabel("#LS_LOAD_BUT"));
    EXPECT_EQ(menu().selectedSlot(), 7);
    EXPECT_EQ(h_.menus().nextMenuId(), cx_eng::Menu::kMenuIdNoMenu);
}

TEST_F(LoadSaveMenuTest, EmptySlotsShowTheEmptyLabelAndLeavingClearsTheSelection) {
    EXPECT_EQ(cx_eng::TextField::emptyLbl_, h_.text("MENU_LB_EMPTY"));
    clickSlot(3);
    menu().leave();
    EXPECT_EQ(menu().selectedSlot(), -1);
    EXPECT_FALSE(menu().slotField(3)->getLabel().isHighlighted());
    EXPECT_FALSE(menu().slotField(3)->isCapturing());
}

} // namespace
