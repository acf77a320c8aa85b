/*
 * Exercises the load/save screen through the harness: slot selection by clicking, saving a named
 * slot and loading it back, and refusals when no slot or name is given. It also checks the
 * messages shown when a load or save fails. Each test starts on the screen shown by SetUp. Slots
 * are clicked by their computed positions, and the slot files are read and written on disk at the
 * paths cx_utl::File gives for each slot. Failing saves are forced by a directory standing where
 * the slot's ".part" file would be written. Failing loads are forced by writing truncated,
 * newer-layout or missing slot files.
 */
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/text_field.h"
#include "game/campaign/game_session.h"
#include "game/game_menu_factory.h"
#include "game/load_save_menu.h"
#include "kernel/missions/agent.h"
#include "support/log_capture.h"
#include "support/save_writer.h"
#include "support/screen_harness.h"
#include "support/temp_dir.h"
#include "utils/file.h"

namespace {

using cx_test::ScreenHarness;

// Every test begins on the load/save screen; menu() assumes that screen is still current.
class LoadSaveMenuTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(h_.show(kMenuIdLdSave)); }

    LoadSaveMenu &menu() { return *h_.currentAs<LoadSaveMenu>(); }
    // Slot fields are 24 pixels apart from Y_ORIGIN, so slot 3 starts at Y_ORIGIN + 72.
    static int slotY(int slot) { return LoadSaveMenu::Y_ORIGIN + 24 * slot; }
    // Clicks 40 pixels in and 10 down, inside the field of the given slot.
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
    // Each case first selects slot 5, so a click that misses every field must leave 5 selected.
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
    // A successful save clears the selection and asks for the main menu next.
    EXPECT_EQ(menu().selectedSlot(), -1);
    EXPECT_EQ(h_.menus().nextMenuId(), kMenuIdMain);

    // The money is changed after saving, so a correct load must bring back the saved amount.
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
    // With no slot selected, neither button leads anywhere.
    ASSERT_TRUE(h_.clickLabel("#LS_SAVE_BUT"));
    ASSERT_TRUE(h_.clickLabel("#LS_LOAD_BUT"));
    EXPECT_EQ(h_.menus().nextMenuId(), cx_eng::Menu::kMenuIdNoMenu);

    clickSlot(4);
    // A selected slot with an empty name writes no file and keeps the selection.
    ASSERT_TRUE(h_.clickLabel("#LS_SAVE_BUT"));
    EXPECT_FALSE(std::filesystem::exists(slotFile(4)));
    EXPECT_EQ(menu().selectedSlot(), 4);
    EXPECT_EQ(h_.menus().nextMenuId(), cx_eng::Menu::kMenuIdNoMenu);
}

TEST_F(LoadSaveMenuTest, AFailedLoadKeepsTheScreenAndTheSelection) {
    // A load that fails here leaves the selection and does not switch screens.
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

// A slot that cannot be loaded leaves the running campaign as it was and
// says why on the screen, which stays open with the slot still selected.
TEST_F(LoadSaveMenuTest, AFailedLoadKeepsTheCampaignAndSaysWhy) {
    // The truncated case keeps the bytes up to 40 past the end of the kMods section, which cuts
    // into the agents.
    const cx_test::SaveWriter whole(cx_test::fullCampaignRecord(4));
    cx_test::SaveRecord newer = cx_test::fullCampaignRecord(4);
    // Same record with a layout the loader does not accept.
    newer.layout = cx_test::saveLayout(1, 4);
    const struct {
        const char *name;
        std::vector<uint8_t> bytes; // none: no file in the slot
        std::string message;
    } cases[] = {
        {"cut in the agents",
         std::vector<uint8_t>(
             whole.bytes().begin(),
             whole.bytes().begin() +
                 static_cast<std::ptrdiff_t>(whole.end(cx_test::SaveWriter::kMods) + 40)),
         h_.text("LS_LOAD_DAMAGED")},
        {"newer version", cx_test::SaveWriter(newer).bytes(),
         "Cannot load file, unsupported version 1.4"},
        {"empty slot", {}, h_.text("LS_LOAD_FAILED")},
    };
    h_.session().setCompanyName("Running Corp");
    h_.session().setMoney(777);
    const std::string firstAgent = h_.controller().agents().agent(0)->getName();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The slot file is removed each round, so the empty-slot case finds no file at all.
        std::filesystem::remove(slotFile(5));
        if (!c.bytes.empty()) {
            cx_test::SaveWriter::writeSlot(5, c.bytes);
        }
        // Showing the screen again starts each case with no message.
        ASSERT_TRUE(h_.show(kMenuIdMain));
        ASSERT_TRUE(h_.show(kMenuIdLdSave));
        EXPECT_EQ(menu().message(), "");
        clickSlot(5);
        ASSERT_TRUE(h_.clickLabel("#LS_LOAD_BUT"));
        EXPECT_EQ(menu().message(), c.message);
        EXPECT_EQ(menu().selectedSlot(), 5);
        EXPECT_EQ(h_.menus().nextMenuId(), cx_eng::Menu::kMenuIdNoMenu);
        EXPECT_EQ(h_.session().getCompanyName(), "Running Corp");
        EXPECT_EQ(h_.session().getMoney(), 777);
        ASSERT_NE(h_.controller().agents().agent(0), nullptr);
        EXPECT_EQ(h_.controller().agents().agent(0)->getName(), firstAgent);
    }
    // A load that works clears the message.
    cx_test::SaveWriter(cx_test::fullCampaignRecord(4)).writeSlot(6);
    clickSlot(6);
    ASSERT_TRUE(h_.clickLabel("#LS_LOAD_BUT"));
    EXPECT_EQ(menu().message(), "");
    EXPECT_EQ(h_.session().getCompanyName(), "Full Roster Inc");
}

// A save that cannot be written says so, and the slot shows the title of
// the game it still holds.
TEST_F(LoadSaveMenuTest, AFailedSaveSaysSoAndKeepsTheSlotsTitle) {
    clickSlot(2);
    h_.type("FIRST");
    ASSERT_TRUE(h_.clickLabel("#LS_SAVE_BUT"));
    const std::vector<uint8_t> first = cx_test::readFile(slotFile(2));
    ASSERT_TRUE(h_.show(kMenuIdMain));
    ASSERT_TRUE(h_.show(kMenuIdLdSave));

    // The file written beside the slot cannot be made.
    std::filesystem::path partial = slotFile(2);
    partial += ".part";
    // A directory where the ".part" file would go makes the write fail before the slot file is
    // touched.
    std::filesystem::create_directories(partial / "busy");
    cx_test::LogCapture log;
    clickSlot(2);
    menu().slotField(2)->setText("SECOND");
    ASSERT_TRUE(h_.clickLabel("#LS_SAVE_BUT"));
    EXPECT_EQ(menu().message(), h_.text("LS_SAVE_FAILED"));
    EXPECT_EQ(menu().slotField(2)->getText(), "FIRST");
    EXPECT_EQ(menu().selectedSlot(), 2);
    EXPECT_EQ(h_.menus().nextMenuId(), cx_eng::Menu::kMenuIdNoMenu);
    // The slot file still holds the bytes of the first save.
    EXPECT_EQ(cx_test::readFile(slotFile(2)), first);
    EXPECT_NE(log.text().find("Cannot save file"), std::string::npos);

    // Once the directory is gone, the same save succeeds and clears the message.
    std::filesystem::remove_all(partial);
    ASSERT_TRUE(h_.clickLabel("#LS_SAVE_BUT"));
    EXPECT_EQ(menu().message(), "");
    EXPECT_EQ(h_.menus().nextMenuId(), kMenuIdMain);
}

// After a save that failed, the slot's field shows what the slot holds, the
// empty-slot title for a slot that holds nothing, and is no longer edited.
TEST_F(LoadSaveMenuTest, AFailedSaveShowsTheSlotsOwnTitleAgain) {
    clickSlot(2);
    h_.type("FIRST");
    ASSERT_TRUE(h_.clickLabel("#LS_SAVE_BUT"));
    ASSERT_TRUE(h_.show(kMenuIdMain));
    ASSERT_TRUE(h_.show(kMenuIdLdSave));
    const struct {
        int slot;
        const char *title;
    } cases[] = {{4, ""}, {2, "FIRST"}};
    // Slot 4 holds nothing and slot 2 holds FIRST; after the failed save each field must show that
    // again, not the typed SECOND.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.slot);
        std::filesystem::path partial = slotFile(c.slot);
        partial += ".part";
        // Blocks the save of this slot only; the directory is removed at the end of the round.
        std::filesystem::create_directories(partial / "busy");
        clickSlot(c.slot);
        ASSERT_TRUE(menu().slotField(c.slot)->isCapturing());
        h_.type("SECOND");
        ASSERT_TRUE(h_.clickLabel("#LS_SAVE_BUT"));
        EXPECT_EQ(menu().message(), h_.text("LS_SAVE_FAILED"));
        EXPECT_EQ(menu().slotField(c.slot)->getText(), c.title);
        EXPECT_FALSE(menu().slotField(c.slot)->isCapturing());
        EXPECT_FALSE(menu().slotField(c.slot)->getLabel().isHighlighted());
        EXPECT_EQ(menu().selectedSlot(), c.slot);
        std::filesystem::remove_all(partial);
    }
}

} // namespace
