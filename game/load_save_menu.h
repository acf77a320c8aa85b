#pragma once

#include <array>
#include <string>
#include <vector>

#include "engine/menu.h"

namespace cx_eng {
class TextField;
}

// Ten saved-game slots: a slot is picked by clicking its name, then loaded,
// or saved under the name typed in it.
class LoadSaveMenu : public cx_eng::Menu {
  public:
    static constexpr int kMenuId = 9;
    static constexpr int kNumSlots = 10;
    static constexpr int X_ORIGIN = 165;
    static constexpr int Y_ORIGIN = 100;
    static constexpr int NAME_MAX_SIZE = 31;

    explicit LoadSaveMenu(cx_eng::MenuManager *manager);

    bool handleBeforeShow() override;
    void handleLeave() override;
    void handleAction(const ActionDesc &action) override;
    bool handleMouseDown(cx_eng::Point2D p, int button) override;

    // -1 when no slot is selected.
    int selectedSlot() const { return selectedSlot_; }
    // Why the last load or save failed; empty after a success or a new show.
    const std::string &message();
    cx_eng::TextField *slotField(int slot) const { return fields_[static_cast<size_t>(slot)]; }

  private:
    // The saved titles, one per slot, as the folder holds them.
    static std::vector<std::string> savedTitles();

    std::array<cx_eng::TextField *, kNumSlots> fields_{};
    int selectedSlot_ = -1;
    int loadId_;
    int saveId_;
    int messageId_;
};
