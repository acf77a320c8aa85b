/*
 * Declares the squad screen's menu class, which overrides Menu's event hooks. The getters expose
 * the selection state and widget ids that those hooks change. The private fields hold that state,
 * plus the widget handles and ids created once in the constructor. Session and squad lookups go
 * through the game controller singleton rather than through stored pointers.
 */
#pragma once

#include <cstdint>

#include "engine/menu.h"
#include "engine/point2d.h"
#include "kernel/world/object_timer.h"

namespace cx_eng {
class ListBox;
class TeamListBox;
} // namespace cx_eng

namespace cx_knl {
class Agent;
class Mod;
class Weapon;
class WeaponInstance;
} // namespace cx_knl

class GameSession;

// Forms the squad of four and equips it: who fills each squad slot and
// goes, weapons bought, sold, reloaded and handed over, mods bought.
class SelectMenu : public cx_eng::Menu {
  public:
    // kSegmentSize is the dash length of the selector frame; dashTimer_ fires every kDashPeriodMs,
    // so 16 phases take 250 * 16 = 4000 ms per cycle.
    static constexpr int kSegmentSize = 8;
    static constexpr uint32_t kDashPeriodMs = 250;
    static constexpr int kDashPhases = 16;
    // Slots 0..3 map to the selectors left and right, top row then bottom row.
    static constexpr int kNumSquadSlots = 4;

    // Chooses which of the mod, weapon or roster lists showItemList makes visible.
    enum ListMode : int { kModeMods = 0, kModeEquipment = 1, kModeRoster = 2 };

    explicit SelectMenu(cx_eng::MenuManager *manager);
    ~SelectMenu() override;

    bool handleBeforeShow() override;
    void handleLeave() override;
    bool handleTick(unsigned int elapsedMs) override;
    void handleAction(const ActionDesc &action) override;
    void handleRender() override;
    bool handleMouseDown(cx_eng::Point2D p, int button) override;
    void handleMouseUp(cx_eng::Point2D p, int button) override;
    void handleMouseMotion(cx_eng::Point2D p, unsigned int buttons) override;

    void updateClock();
    void drawAgentSelector(cx_eng::Point2D corner);
    void drawAgent();
    void drawSelectedWeaponInfos(cx_eng::Point2D p);
    void drawSelectedModInfos(cx_eng::Point2D p);
    void showItemList();
    void showModWeaponPanel();
    void updateSelectedWeapon();
    void handleClickOnAgentSelector(int slot, int button);
    // The right-click toggle of a slot's taking-part flag.
    void toggleAgent(int slot);
    void updateAcceptEnabled();

    // Top left corner of a squad slot's selector.
    static cx_eng::Point2D selectorCorner(int slot);
    // Top left corner of an inventory cell.
    static cx_eng::Point2D inventoryCell(int index);

    int selectedSlot() const { return selectedSlot_; }
    int mode() const { return mode_; }
    bool allAgents() const { return allAgents_; }
    cx_knl::Weapon *chosenWeapon() const { return chosenWeapon_; }
    cx_knl::WeaponInstance *chosenItem() const { return chosenItem_; }
    cx_knl::Mod *chosenMod() const { return chosenMod_; }
    cx_knl::WeaponInstance *draggedItem() const { return dragged_; }
    int dashPhase() const { return dashPhase_; }

    cx_eng::TeamListBox *rosterList() const { return rosterList_; }
    cx_eng::ListBox *weaponsList() const { return weaponsList_; }
    cx_eng::ListBox *modsList() const { return modsList_; }
    int acceptId() const { return acceptId_; }
    int researchId() const { return researchId_; }
    int rosterToggleId() const { return teamId_; }
    int modsToggleId() const { return modsId_; }
    int equipToggleId() const { return equipId_; }
    int cancelId() const { return cancelId_; }
    int reloadId() const { return reloadId_; }
    int buyId() const { return purchaseId_; }
    int sellId() const { return sellId_; }
    int moneyStaticId() const { return moneyId_; }
    int subtitleStaticId() const { return subtitleId_; }

  private:
    GameSession &session() const;
    cx_knl::Agent *slotAgent(int slot) const;
    void updateMoney();
    void showSubtitle();
    void setVisible(int optionId, bool visible);
    void buyWeapon();
    void buyMod();
    void sellItem();
    void reloadItem();
    void chooseRosterAgent(cx_knl::Agent *agent, int line);
    void chooseInventoryItem(cx_eng::Point2D p, int button);
    // The dragged item's drop; the drag ends whatever happens.
    void dropDraggedItem(cx_eng::Point2D p);
    void drawInventory();
    // The three lines across the shop panel.
    void drawPanelSeparators();

    // Slot 0..3 whose agent is shown, equipped and sold from.
    int selectedSlot_ = 0;
    int mode_ = kModeEquipment;
    // When set, buyWeapon and buyMod apply to every slot with an agent instead of only the
    // selected one.
    bool allAgents_ = false;
    // Weapon type shown in the panel, taken from the weapons list or from the chosen item.
    cx_knl::Weapon *chosenWeapon_ = nullptr;
    // An instance held by the selected agent; reload and sell act on it.
    cx_knl::WeaponInstance *chosenItem_ = nullptr;
    cx_knl::Mod *chosenMod_ = nullptr;
    // Instance dragged with the right button; cleared on release, on a slot change and before its
    // sale.
    cx_knl::WeaponInstance *dragged_ = nullptr;
    cx_eng::Point2D dragPos_{0, 0};
    // Drives dashPhase_ through 0..kDashPhases-1 in handleTick.
    cx_knl::ObjectTimer dashTimer_{kDashPeriodMs};
    int dashPhase_ = 0;

    // Handles returned by the constructor's add calls; the defaulted destructor does not delete
    // them.
    cx_eng::TeamListBox *rosterList_ = nullptr;
    cx_eng::ListBox *weaponsList_ = nullptr;
    cx_eng::ListBox *modsList_ = nullptr;
    int clockId_ = 0;
    int moneyId_ = 0;
    int researchId_ = 0;
    int teamId_ = 0;
    int modsId_ = 0;
    int equipId_ = 0;
    int acceptId_ = 0;
    int mainId_ = 0;
    int cancelId_ = 0;
    int reloadId_ = 0;
    int purchaseId_ = 0;
    int sellId_ = 0;
    int subtitleId_ = 0;
};
