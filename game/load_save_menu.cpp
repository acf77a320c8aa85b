/*
 * Builds the load/save screen: one editable field per slot, Load, Save and Main buttons, and a
 * message line. Each show refills the fields from the saved titles and clears the message. A click
 * over a field records that slot as selected, and the Load and Save actions then pass the slot to
 * the game controller. Success clears the selection and returns to the main menu. Failure writes
 * its reason to the message line and keeps the menu and the selection.
 */
#include "game/load_save_menu.h"

#include <string>
#include <vector>

#include "engine/menu_manager.h"
#include "engine/text_field.h"
#include "game/campaign/game_controller.h"
#include "game/game_menu_factory.h"
#include "utils/file.h"

using cx_eng::FontManager;

namespace {

// Each slot row is 22 pixels tall and rows start 24 apart, leaving a 2-pixel gap; slot 3 starts at
// Y_ORIGIN + 3 * 24 = 172.
constexpr int kSlotWidth = 370;
constexpr int kSlotHeight = 22;
constexpr int kSlotStep = 24;
// Between the title and the first slot.
constexpr int kMessageY = 72;

} // namespace

LoadSaveMenu::LoadSaveMenu(cx_eng::MenuManager *manager)
    : Menu(manager, kMenuId, kMenuIdMain, true) {
    setCachable(false);
    cursorKind_ = 1;
    addStatic(0, 40, cx_eng::kScreenWidth, "#LS_TITLE", FontManager::SIZE_4, false);
    loadId_ = addOption(46, 346, 99, 25, "#LS_LOAD_BUT", FontManager::SIZE_2);
    saveId_ = addOption(147, 346, 99, 25, "#LS_SAVE_BUT", FontManager::SIZE_2);
    addOption(501, 346, 126, 25, "#MENU_MAIN_BUT", FontManager::SIZE_2, kMenuIdMain);
    messageId_ = addStatic(0, kMessageY, cx_eng::kScreenWidth, "", FontManager::SIZE_2, true);
    // emptyLbl_ is a static member, so this label is shared by every TextField instance, not only
    // this menu's.
    cx_eng::TextField::emptyLbl_ = getMessage("MENU_LB_EMPTY");
    // Slot i's field is stored at fields_[i], so the slot number doubles as the index passed to
    // load and save.
    for (int slot = 0; slot < kNumSlots; ++slot) {
        fields_[static_cast<size_t>(slot)] =
            addTextField(X_ORIGIN, Y_ORIGIN + kSlotStep * slot, kSlotWidth, kSlotHeight,
                         FontManager::SIZE_2, NAME_MAX_SIZE, true, true);
    }
}

std::vector<std::string> LoadSaveMenu::savedTitles() {
    // Presized to kNumSlots so handleBeforeShow and the save-failure path can index it by slot
    // number.
    std::vector<std::string> names(kNumSlots);
    cx_utl::File::getGameSavedNames(names);
    return names;
}

const std::string &LoadSaveMenu::message() {
    return getStatic(messageId_)->getText();
}

// Shows the stored titles again, dropping any unsaved edit from an earlier visit, and clears a
// failure message left from before.
bool LoadSaveMenu::handleBeforeShow() {
    const std::vector<std::string> names = savedTitles();
    for (size_t slot = 0; slot < fields_.size(); ++slot) {
        fields_[slot]->setText(names[slot].c_str());
    }
    getStatic(messageId_)->setText("");
    return true;
}

bool LoadSaveMenu::handleMouseDown(cx_eng::Point2D p, int) {
    // A click over no field keeps the previous selection.
    for (int slot = 0; slot < kNumSlots; ++slot) {
        if (fields_[static_cast<size_t>(slot)]->isMouseOver(p)) {
            selectedSlot_ = slot;
            break;
        }
    }
    // The field itself then takes the keyboard.
    return false;
}

void LoadSaveMenu::handleAction(const ActionDesc &action) {
    // With no slot picked, Load and Save do nothing.
    if (selectedSlot_ < 0) {
        return;
    }
    GameController *controller = GameController::singleton();
    cx_eng::MenuText *message = getStatic(messageId_);
    GameController::SavedGameError error;
    if (action.id == loadId_) {
        message->setText("");
        if (!controller->loadGameFromFile(selectedSlot_, &error)) {
            // The error's kind picks the message: an unsupported version shows the file's major
            // and minor numbers, a damaged file gets its own key, and any other kind a general
            // failure key.
            switch (error.kind) {
            case GameController::SavedGameError::kUnsupportedVersion:
                message->setTextFormated("#LS_LOAD_VERSION", error.version.major,
                                         error.version.minor);
                break;
            case GameController::SavedGameError::kDamaged:
                message->setText("#LS_LOAD_DAMAGED");
                break;
            default:
                message->setText("#LS_LOAD_FAILED");
                break;
            }
            return;
        }
    } else if (action.id == saveId_) {
        const std::string name = slotField(selectedSlot_)->getText();
        // Returning before the message is cleared leaves an earlier failure text on screen when
        // the name is empty.
        if (name.empty()) {
            return;
        }
        message->setText("");
        if (!controller->saveGameToFile(selectedSlot_, name, &error)) {
            // The slot still holds the game saved before, or nothing: its
            // field shows that title again ("EMPTY" for nothing), no longer
            // being edited.
            slotField(selectedSlot_)
                ->setText(savedTitles()[static_cast<size_t>(selectedSlot_)].c_str());
            captureInputBy(nullptr);
            message->setText("#LS_SAVE_FAILED");
            return;
        }
    } else {
        return;
    }
    // Reached only after a successful load or save; clearing the selection means a later visit
    // starts with no slot picked.
    selectedSlot_ = -1;
    manager_->gotoMenu(kMenuIdMain);
}

// Leaving by any route also drops the selection, so the next visit needs a fresh click.
void LoadSaveMenu::handleLeave() {
    // The framework has already released the keyboard, which draws the
    // field's text unhighlighted again.
    selectedSlot_ = -1;
}
