/*
 * Builds and runs the pre-mission squad screen. The constructor lays out static texts, toggle
 * buttons, shop buttons and three overlapping list boxes, and keeps their ids. Mouse and action
 * handlers change a small set of selection fields: the selected slot, list mode, chosen weapon,
 * item or mod, and dragged item. They also spend or credit the session's money through the
 * GameController singleton. handleRender only reads those fields to draw selectors, activity bars,
 * the selected agent's body with its mods, the inventory and the shop panel. showItemList is the
 * common reset that drops every choice and shows the one list matching mode_.
 */
#include "game/select_menu.h"

#include <algorithm>
#include <memory>
#include <string>

#include <fmt/format.h>

#include "engine/app_context.h"
#include "engine/font.h"
#include "engine/list_box.h"
#include "engine/logo_manager.h"
#include "engine/menu_manager.h"
#include "engine/sprite.h"
#include "engine/sprite_manager.h"
#include "engine/system.h"
#include "game/campaign/game_controller.h"
#include "game/campaign/game_session.h"
#include "game/game_menu_factory.h"
#include "kernel/missions/agent.h"
#include "kernel/missions/agent_manager.h"
#include "kernel/missions/game_time.h"
#include "kernel/missions/mod.h"
#include "kernel/missions/mod_manager.h"
#include "kernel/missions/weapon_manager.h"
#include "kernel/world/weapon.h"
#include "kernel/world/weapon_instance.h"

using cx_eng::FontManager;
using cx_eng::Point2D;
using cx_knl::Agent;
using cx_knl::Mod;
using cx_knl::Weapon;
using cx_knl::WeaponInstance;

namespace {

constexpr Point2D kSelectLogoPos{18, 14};
constexpr int kSelectorColour = 16;
constexpr int kActiveBarColour = 204;
constexpr int kInactiveBarColour = 10;
constexpr int kAllAgentsSprite = 77;
constexpr Point2D kAllAgentsSpritePos{20, 152};
// Eight matches the inventory grid of two rows of kCellsPerRow cells; buyWeapon and
// dropDraggedItem refuse an agent already holding this many.
constexpr int kMaxWeapons = 8;

// The selectors and the all-agents strip between them.
constexpr int kSelectorsLeft = 20;
constexpr int kSelectorsRight = 140;
// A click at x 20..81 lands in the left column and one at 82..140 in the right; y 151..161 lies
// between the rows and toggles allAgents_.
constexpr int kSelectorsSplitX = 82;
constexpr int kTopSelectorsTop = 84;
constexpr int kTopSelectorsBottom = 150;
constexpr int kStripBottom = 161;
constexpr int kBottomSelectorsTop = 162;
constexpr int kBottomSelectorsBottom = 228;
// A drop counts the right column from one pixel earlier than a click does.
constexpr int kDropSplitX = 81;

// The inventory box is four 32-pixel cells wide and two high: 366 + 4*32 - 1 = 493 and 308 + 2*32
// - 1 = 371.
constexpr int kInventoryLeft = 366;
constexpr int kInventoryTop = 308;
constexpr int kInventoryRight = 493;
constexpr int kInventoryBottom = 371;
constexpr int kCellSize = 32;
constexpr int kCellsPerRow = 4;
// Ammo bar placed inside each cell, reaching its full width for a full weapon.
constexpr Point2D kAmmoBarOffset{4, 22};
constexpr int kAmmoBarWidth = 24;
constexpr int kAmmoBarHeight = 6;

constexpr Point2D kWeaponPanelPos{504, 194};
constexpr Point2D kModPanelPos{504, 108};
constexpr Point2D kSeparators[] = {{502, 268}, {502, 292}, {502, 318}};
constexpr int kSeparatorWidth = 124;
constexpr Point2D kSelectWeaponIconPos{502, 106};
constexpr int kInfoLineHeight = 12;
constexpr int kInfoValueOffset = 52;

// One activity bar per squad slot, indexed by slot, filled in the active or inactive bar colour.
constexpr Point2D kBars[] = {{68, 88}, {132, 88}, {68, 166}, {132, 166}};
constexpr int kBarWidth = 6;
constexpr int kBarHeight = 36;

// The body picture: name position, sprite without a mod (male, female) and
// sprite position (male, female) per body part.
struct BodyPart {
    Point2D name;
    int bareMale;
    int bareFemale;
    Point2D male;
    Point2D female;
};

// A bare sprite of 0 means nothing is drawn for that part without a mod; only legs and arms have a
// bare picture.
constexpr BodyPart kLegs{{366, 250}, 36, 32, {224, 214}, {224, 218}};
constexpr BodyPart kArms{{366, 226}, 44, 40, {198, 158}, {188, 152}};
constexpr BodyPart kChest{{366, 202}, 0, 0, {224, 148}, {216, 146}};
constexpr BodyPart kHeart{{366, 160}, 0, 0, {254, 166}, {254, 166}};
constexpr BodyPart kEyes{{366, 136}, 0, 0, {240, 116}, {238, 116}};
constexpr BodyPart kBrain{{366, 112}, 0, 0, {240, 114}, {238, 114}};
constexpr int kBodyMale = 31;
constexpr int kBodyFemale = 30;
constexpr Point2D kBodyMalePos{224, 118};
constexpr Point2D kBodyFemalePos{224, 116};

// A thin rectangle copied back from the background after the body is drawn; every strip uses
// kStripHeight.
struct Strip {
    Point2D p;
    int width;
};
constexpr Strip kBackgroundStrips[] = {{{254, 124}, 30}, {{264, 132}, 30}, {{266, 174}, 36},
                                       {{252, 210}, 56}, {{302, 232}, 10}, {{264, 256}, 30}};
constexpr int kStripHeight = 2;

// The mod's body sprite: the first is the female one.
int modSprite(const Mod &mod, bool female) {
    return female ? mod.sprite1() : mod.sprite2();
}

// An item counts as full once its remaining ammo reaches or passes the weapon's capacity; both the
// reload button and the reload info line depend on this.
bool isFull(const WeaponInstance &item) {
    return item.ammoRemaining() >= item.getWeapon()->ammoCapacity();
}

// Linear search by pointer identity in the agent's weapon list; used to confirm a chosen or
// dragged item still belongs to the agent before acting on it.
bool holds(const Agent &agent, const WeaponInstance *item) {
    const auto &weapons = agent.weapons();
    return std::find(weapons.begin(), weapons.end(), item) != weapons.end();
}

} // namespace

// Several widgets share a place: the weapons and mods lists lie over the roster list, and buy and
// sell use one button rectangle; the show and hide calls elsewhere keep only one of each group
// visible.
SelectMenu::SelectMenu(cx_eng::MenuManager *manager)
    : Menu(manager, kMenuIdSelect, kMenuIdBrief, true) {
    cursorKind_ = 1;
    setCachable(true);
    addStatic(85, 35, 545, "#SELECT_TITLE", FontManager::SIZE_4, false);
    clockId_ = addStatic(500, 9, "", FontManager::SIZE_2, true);
    moneyId_ = addStatic(500, 87, 128, "0", FontManager::SIZE_2, true);

    researchId_ =
        addOption(16, 234, 129, 25, "#SELECT_RES_BUT", FontManager::SIZE_2, kMenuIdResearch);
    teamId_ = addToggleAction(16, 262, 129, 25, "#SELECT_TEAM_BUT", FontManager::SIZE_2, false);
    modsId_ = addToggleAction(16, 290, 129, 25, "#MENU_MODS_BUT", FontManager::SIZE_2, false);
    equipId_ = addToggleAction(16, 318, 129, 25, "#MENU_EQUIP_BUT", FontManager::SIZE_2, true);
    acceptId_ = addOption(16, 346, 129, 25, "#MENU_ACC_BUT", FontManager::SIZE_2, kMenuIdLoading);
    mainId_ = addOption(500, 347, 128, 25, "#MENU_MAIN_BUT", FontManager::SIZE_2, kMenuIdMain);

    // The list boxes are given pointers to the controller's agent, weapon and mod containers as
    // their models.
    GameController &controller = *GameController::singleton();
    rosterList_ = addTeamListBox(502, 106, 124, 236, false);
    rosterList_->setModel(&controller.agents().agents());
    weaponsList_ = addListBox(504, 110, 122, 230, true);
    weaponsList_->setModel(&controller.weapons().availableWeapons());
    modsList_ = addListBox(504, 110, 122, 230, false);
    modsList_->setModel(&controller.mods().availableMods());

    cancelId_ =
        addOption(500, 270, 127, 22, "#MENU_CANCEL_BUT", FontManager::SIZE_2, kMenuIdNoMenu, false);
    reloadId_ = addOption(500, 295, 127, 22, "#SELECT_RELOAD_BUT", FontManager::SIZE_2,
                          kMenuIdNoMenu, false);
    purchaseId_ =
        addOption(500, 320, 127, 22, "#SELECT_BUY_BUT", FontManager::SIZE_2, kMenuIdNoMenu, false);
    sellId_ =
        addOption(500, 320, 127, 22, "#SELECT_SELL_BUT", FontManager::SIZE_2, kMenuIdNoMenu, false);
    subtitleId_ = addStatic(158, 86, "", FontManager::SIZE_2, true);
}

SelectMenu::~SelectMenu() = default;

GameSession &SelectMenu::session() const {
    return GameController::singleton()->gameSession();
}

// A slot outside 0..3 gives nullptr; callers also treat a nullptr result as an empty slot.
Agent *SelectMenu::slotAgent(int slot) const {
    if (slot < 0 || slot >= kNumSquadSlots) {
        return nullptr;
    }
    return GameController::singleton()->agents().squadMember(static_cast<size_t>(slot));
}

// Even slots are the left column and slots below 2 the top row, so slot 3 gives (82, 162).
Point2D SelectMenu::selectorCorner(int slot) {
    return {slot % 2 == 0 ? 20 : 82, slot < 2 ? 84 : 162};
}

// Cells fill left to right, four per row: index 5 gives (366 + 32, 308 + 32) = (398, 340).
Point2D SelectMenu::inventoryCell(int index) {
    return {kInventoryLeft + kCellSize * (index % kCellsPerRow),
            kInventoryTop + kCellSize * (index / kCellsPerRow)};
}

void SelectMenu::setVisible(int optionId, bool visible) {
    getOption(optionId)->setVisible(visible);
}

void SelectMenu::updateMoney() {
    getStatic(moneyId_)->setTextFormated("%d", session().getMoney());
}

// Every clock refresh also redraws the money text.
void SelectMenu::updateClock() {
    std::string time;
    session().getTimeManager().getTimeAsStr(time);
    getStatic(clockId_)->setText(time.c_str(), false);
    updateMoney();
}

// Shows the selected agent's name in the subtitle, or clears it when the slot is empty.
void SelectMenu::showSubtitle() {
    Agent *agent = slotAgent(selectedSlot_);
    if (agent != nullptr) {
        getStatic(subtitleId_)->setTextFormated("#SELECT_SUBTITLE", agent->getName());
    } else {
        getStatic(subtitleId_)->setText("", false);
    }
}

// Accept is enabled only while at least one squad slot is active.
void SelectMenu::updateAcceptEnabled() {
    const cx_knl::AgentManager &agents = GameController::singleton()->agents();
    bool active = false;
    for (size_t slot = 0; slot < kNumSquadSlots; ++slot) {
        active = active || agents.isSquadSlotActive(slot);
    }
    getOption(acceptId_)->setWidgetEnabled(active);
}

bool SelectMenu::handleBeforeShow() {
    updateClock();
    showSubtitle();
    cx_knl::AgentManager &agents = GameController::singleton()->agents();
    // A slot emptied since the last visit (a dead agent) must not keep the
    // number of its old line.
    for (unsigned long slot = 0; slot < kNumSquadSlots; ++slot) {
        rosterList_->setSquadLine(slot, cx_eng::TeamListBox::kNoLine);
    }
    // Each agent's line is then written at its squad slot; the line number is the agent's index in
    // the manager.
    for (size_t i = 0; i < cx_knl::AgentManager::MAX_AGENT; ++i) {
        rosterList_->setSquadLine(agents.getSquadSlotForAgent(agents.agent(i)),
                                  static_cast<int>(i));
    }
    // Drops any choice left from the previous visit and shows the list for the current mode.
    showItemList();
    updateAcceptEnabled();
    manager_->resetMouseDown();
    // Restarts the selector's dash animation from its first phase.
    dashPhase_ = 0;
    return true;
}

// Leaving returns the menu to equipment mode, slot 0, single-agent buying and no drag; the chosen
// weapon, item and mod are cleared by showItemList on the next show.
void SelectMenu::handleLeave() {
    mode_ = kModeEquipment;
    getGroup().selectButton(equipId_);
    selectedSlot_ = 0;
    allAgents_ = false;
    dragged_ = nullptr;
}

// The clock and money are redrawn only when updateTime returns true.
bool SelectMenu::handleTick(unsigned int elapsedMs) {
    if (dashTimer_.advance(elapsedMs)) {
        dashPhase_ = (dashPhase_ + 1) % kDashPhases;
    }
    if (GameController::singleton()->updateTime(elapsedMs)) {
        updateClock();
    }
    return true;
}

// Common reset after a toggle, cancel, sale, mod purchase or drop: forgets the weapon, item and
// mod choices, hides all four shop buttons, and shows only the list matching mode_.
void SelectMenu::showItemList() {
    chosenWeapon_ = nullptr;
    chosenItem_ = nullptr;
    chosenMod_ = nullptr;
    setVisible(cancelId_, false);
    setVisible(reloadId_, false);
    setVisible(purchaseId_, false);
    setVisible(sellId_, false);
    // The choice is forgotten, so its line is no longer shown as chosen.
    modsList_->clearSelection();
    weaponsList_->clearSelection();
    modsList_->setVisible(mode_ == kModeMods);
    weaponsList_->setVisible(mode_ == kModeEquipment);
    rosterList_->setVisible(mode_ == kModeRoster);
}

// Replaces the current list with the buy panel for the weapon or mod just chosen; handleRender
// draws the panel from chosenWeapon_ or chosenMod_.
void SelectMenu::showModWeaponPanel() {
    setVisible(purchaseId_, true);
    setVisible(cancelId_, true);
    if (mode_ == kModeMods) {
        modsList_->setVisible(false);
    } else {
        weaponsList_->setVisible(false);
    }
}

// Called before selectedSlot_ changes, so it tests the agent being left. If that agent exists and
// the item's weapon is on sale, the panel becomes a buy offer for the same weapon: chosenWeapon_
// stays and chosenItem_ is dropped. Otherwise the panel closes back to the equipment list.
void SelectMenu::updateSelectedWeapon() {
    if (chosenItem_ == nullptr) {
        return;
    }
    GameController &controller = *GameController::singleton();
    if (slotAgent(selectedSlot_) != nullptr &&
        controller.weapons().isAvailable(chosenItem_->getWeapon())) {
        setVisible(sellId_, false);
        setVisible(purchaseId_, true);
        setVisible(reloadId_, false);
        setVisible(cancelId_, true);
        chosenItem_ = nullptr;
    } else {
        mode_ = kModeEquipment;
        showItemList();
    }
}

void SelectMenu::handleAction(const ActionDesc &action) {
    // The three toggles only change which list is shown.
    if (action.id == teamId_ || action.id == modsId_ || action.id == equipId_) {
        mode_ = action.id == teamId_   ? kModeRoster
                : action.id == modsId_ ? kModeMods
                                       : kModeEquipment;
        showItemList();
        return;
    }
    // For the list boxes, ctx carries the clicked line (first) and its object (second); ctx may be
    // null, and a null object means the line holds nothing to choose.
    auto *selection = static_cast<cx_eng::ListBox::Selection *>(action.ctx);
    if (action.id == rosterList_->getId()) {
        if (selection != nullptr) {
            chooseRosterAgent(static_cast<Agent *>(selection->second), selection->first);
        }
    } else if (action.id == modsList_->getId()) {
        if (selection != nullptr && selection->second != nullptr) {
            chosenMod_ = static_cast<Mod *>(selection->second);
            showModWeaponPanel();
        }
    } else if (action.id == weaponsList_->getId()) {
        if (selection != nullptr && selection->second != nullptr) {
            chosenWeapon_ = static_cast<Weapon *>(selection->second);
            showModWeaponPanel();
        }
    } else if (action.id == cancelId_) {
        showItemList();
    } else if (action.id == reloadId_) {
        reloadItem();
    } else if (action.id == purchaseId_) {
        // A weapon choice takes priority when both are set.
        if (chosenWeapon_ != nullptr) {
            buyWeapon();
        } else if (chosenMod_ != nullptr) {
            buyMod();
        }
    } else if (action.id == sellId_) {
        sellItem();
    }
}

// An agent already in any squad slot (slot index below 4) cannot be picked again; the picked agent
// replaces whoever holds the selected slot.
void SelectMenu::chooseRosterAgent(Agent *agent, int line) {
    cx_knl::AgentManager &agents = GameController::singleton()->agents();
    if (agent == nullptr || agents.getSquadSlotForAgent(agent) < kNumSquadSlots) {
        return;
    }
    agents.setSquadMember(static_cast<size_t>(selectedSlot_), agent);
    showSubtitle();
    rosterList_->setSquadLine(static_cast<unsigned long>(selectedSlot_), line);
    updateAcceptEnabled();
}

// Charges the reload cost for the current ammo and fills the item to capacity; with too little
// money nothing changes and the button stays.
void SelectMenu::reloadItem() {
    if (chosenItem_ == nullptr) {
        return;
    }
    const Weapon *weapon = chosenItem_->getWeapon();
    const int cost = weapon->calculateReloadingCost(chosenItem_->ammoRemaining());
    if (session().getMoney() < cost) {
        return;
    }
    session().setMoney(session().getMoney() - cost);
    chosenItem_->setAmmoRemaining(weapon->ammoCapacity());
    setVisible(reloadId_, false);
    updateMoney();
}

// Buys one instance for each eligible slot: only the selected slot, or every slot when allAgents_
// is set. Money is checked slot by slot. With cost 100, 250 money and four eligible agents, slots
// 0 and 1 each get one and 50 remains. The panel stays open, so the same weapon can be bought
// again.
void SelectMenu::buyWeapon() {
    for (int slot = 0; slot < kNumSquadSlots; ++slot) {
        if (!allAgents_ && slot != selectedSlot_) {
            continue;
        }
        Agent *agent = slotAgent(slot);
        if (agent == nullptr || agent->numWeapons() >= kMaxWeapons ||
            session().getMoney() < chosenWeapon_->cost()) {
            continue;
        }
        // Money is taken only after the instance exists, and release() passes it to the agent only
        // on success.
        std::unique_ptr<WeaponInstance> item = WeaponInstance::createInstance(chosenWeapon_, -1);
        if (!item) {
            continue;
        }
        session().setMoney(session().getMoney() - chosenWeapon_->cost());
        agent->addWeapon(item.release());
        updateMoney();
    }
}

// A mod is bought only where the agent's slot of that type is empty or holds a lower version, and
// where the money covers it; the panel closes afterwards.
void SelectMenu::buyMod() {
    for (int slot = 0; slot < kNumSquadSlots; ++slot) {
        if (!allAgents_ && slot != selectedSlot_) {
            continue;
        }
        Agent *agent = slotAgent(slot);
        if (agent == nullptr) {
            continue;
        }
        const Mod *current = agent->slot(chosenMod_->type());
        if ((current == nullptr || current->version() < chosenMod_->version()) &&
            session().getMoney() >= chosenMod_->cost()) {
            agent->addMod(chosenMod_);
            session().setMoney(session().getMoney() - chosenMod_->cost());
            updateMoney();
        }
    }
    showItemList();
}

// Only an item the selected agent still holds can be sold; it is credited at the weapon's full
// cost.
void SelectMenu::sellItem() {
    Agent *agent = slotAgent(selectedSlot_);
    if (chosenItem_ == nullptr || agent == nullptr || !holds(*agent, chosenItem_)) {
        return;
    }
    WeaponInstance *item = chosenItem_;
    // The item is about to be freed: no drag may keep it.
    if (dragged_ == item) {
        dragged_ = nullptr;
    }
    // removeWeapon runs before delete, so the agent never keeps a freed pointer, and the cost is
    // read before the delete. showItemList then clears chosenItem_, which still points at the
    // freed item.
    agent->removeWeapon(item);
    session().setMoney(session().getMoney() + item->getWeapon()->cost());
    updateMoney();
    delete item;
    showItemList();
}

// A click on a selector goes to handleClickOnAgentSelector, and the strip between the rows toggles
// buying for all. Every press is also tested against the inventory, and the method always returns
// false.
bool SelectMenu::handleMouseDown(Point2D p, int button) {
    if (p.x >= kSelectorsLeft && p.x <= kSelectorsRight) {
        const int column = p.x < kSelectorsSplitX ? 0 : 1;
        if (p.y >= kTopSelectorsTop && p.y <= kTopSelectorsBottom) {
            handleClickOnAgentSelector(column, button);
        } else if (p.y > kTopSelectorsBottom && p.y <= kStripBottom) {
            allAgents_ = !allAgents_;
        } else if (p.y >= kBottomSelectorsTop && p.y <= kBottomSelectorsBottom) {
            handleClickOnAgentSelector(2 + column, button);
        }
    }
    chooseInventoryItem(p, button);
    return false;
}

void SelectMenu::chooseInventoryItem(Point2D p, int button) {
    Agent *agent = slotAgent(selectedSlot_);
    if (agent == nullptr || p.x < kInventoryLeft || p.x > kInventoryRight || p.y < kInventoryTop ||
        p.y > kInventoryBottom) {
        return;
    }
    // Cell index from the press: x 400, y 345 gives (400-366)/32 = 1, plus 4 for the second row,
    // so index 5.
    const int index =
        (p.x - kInventoryLeft) / kCellSize + (p.y - kInventoryTop >= kCellSize ? 4 : 0);
    WeaponInstance *item = agent->weapon(static_cast<size_t>(index));
    // A press on an empty cell finds no item and is ignored.
    if (item == nullptr) {
        return;
    }
    // Picking an item forces equipment mode and drops any mod choice, so the weapon panel is
    // drawn.
    mode_ = kModeEquipment;
    chosenMod_ = nullptr;
    getGroup().selectButton(equipId_);
    // A right press also starts a drag, even on the item already chosen.
    if (button == kMouseRightButton) {
        dragged_ = item;
        dragPos_ = p;
    }
    if (item == chosenItem_) {
        return;
    }
    chosenItem_ = item;
    chosenWeapon_ = item->getWeapon();
    setVisible(reloadId_,
               !isFull(*item) && GameController::singleton()->weapons().isAvailable(chosenWeapon_));
    setVisible(purchaseId_, false);
    setVisible(cancelId_, true);
    setVisible(sellId_, true);
    rosterList_->setVisible(false);
    weaponsList_->setVisible(false);
    modsList_->setVisible(false);
}

// A right click toggles whether the slot takes part, without selecting it; a left click on another
// slot moves the selection there.
void SelectMenu::handleClickOnAgentSelector(int slot, int button) {
    if (button == kMouseRightButton) {
        toggleAgent(slot);
        return;
    }
    if (slot == selectedSlot_) {
        return;
    }
    updateSelectedWeapon();
    // The dragged item belongs to the agent being left.
    dragged_ = nullptr;
    selectedSlot_ = slot;
    showSubtitle();
}

// Deactivating is refused when no other slot is active, so at least one slot stays active;
// activating is always allowed.
void SelectMenu::toggleAgent(int slot) {
    Agent *agent = slotAgent(slot);
    if (agent == nullptr) {
        return;
    }
    if (agent->isActive()) {
        const cx_knl::AgentManager &agents = GameController::singleton()->agents();
        bool another = false;
        for (int other = 0; other < kNumSquadSlots; ++other) {
            another = another || (other != slot && agents.isSquadSlotActive(size_t(other)));
        }
        if (!another) {
            return;
        }
    }
    agent->setActive(!agent->isActive());
}

void SelectMenu::handleMouseMotion(Point2D p, unsigned int) {
    if (dragged_ != nullptr) {
        dragPos_ = p;
    }
}

// Only the right button, which started the drag, ends it.
void SelectMenu::handleMouseUp(Point2D p, int button) {
    if (button != kMouseRightButton) {
        return;
    }
    dropDraggedItem(p);
}

// Hands the dragged item to the agent of the selector it is dropped on, provided that agent
// differs from the giver and has a free place.
void SelectMenu::dropDraggedItem(Point2D p) {
    WeaponInstance *item = dragged_;
    dragged_ = nullptr;
    Agent *from = slotAgent(selectedSlot_);
    if (item == nullptr || from == nullptr || p.x < kSelectorsLeft || p.x > kSelectorsRight) {
        return;
    }
    const bool top = p.y >= kTopSelectorsTop && p.y <= kTopSelectorsBottom;
    const bool bottom = p.y >= kBottomSelectorsTop && p.y <= kBottomSelectorsBottom;
    if (!top && !bottom) {
        return;
    }
    // x 90, y 170 gives 1 + 2 = slot 3.
    const int target = (p.x > kDropSplitX ? 1 : 0) + (bottom ? 2 : 0);
    Agent *to = slotAgent(target);
    if (target == selectedSlot_ || to == nullptr || to == from || to->numWeapons() >= kMaxWeapons) {
        return;
    }
    const size_t before = from->numWeapons();
    from->removeWeapon(item);
    // Only an item the agent really gave up may change hands.
    if (from->numWeapons() == before) {
        return;
    }
    to->addWeapon(item);
    showItemList();
}

// Draws in layers: logo, selector sprites of active slots, activity bars, the all-agents mark, the
// dashed frame of the selected slot, the shop panel, and finally the agent picture with the
// inventory.
void SelectMenu::handleRender() {
    GameSession &campaign = session();
    manager_->logos().draw(kSelectLogoPos, campaign.getLogo(), campaign.getLogoColour(), true);
    cx_eng::System *system = cx_eng::System::singleton();
    cx_eng::CXColor active;
    cx_eng::CXColor inactive;
    manager_->getColorFromMenuPalette(kActiveBarColour, active);
    manager_->getColorFromMenuPalette(kInactiveBarColour, inactive);
    for (int slot = 0; slot < kNumSquadSlots; ++slot) {
        Agent *agent = slotAgent(slot);
        if (agent == nullptr) {
            continue;
        }
        if (agent->isActive()) {
            const Point2D corner = selectorCorner(slot);
            // Selector sprite ids run consecutively from MSPR_SELECT_1, one per slot.
            manager_->menuSprites().drawSprite(cx_eng::Sprite::MSPR_SELECT_1 + slot, corner.x,
                                               corner.y);
        }
        if (system != nullptr) {
            system->drawFillRect(kBars[slot], kBarWidth, kBarHeight,
                                 agent->isActive() ? active : inactive);
        }
    }
    if (allAgents_) {
        manager_->menuSprites().drawSprite(kAllAgentsSprite, kAllAgentsSpritePos.x,
                                           kAllAgentsSpritePos.y);
    }
    drawAgentSelector(selectorCorner(selectedSlot_));
    // The weapon panel wins over the mod panel when both choices are set.
    if (chosenWeapon_ != nullptr) {
        drawSelectedWeaponInfos(kWeaponPanelPos);
    } else if (chosenMod_ != nullptr) {
        drawSelectedModInfos(kModPanelPos);
    }
    drawAgent();
}

// Draws a two-pixel dashed frame around the selector. The top and right edges use dashPhase_, and
// the bottom and left use kDashPhases - phase, so their offsets move in opposite directions as the
// phase grows.
void SelectMenu::drawAgentSelector(Point2D p) {
    cx_eng::System *system = cx_eng::System::singleton();
    if (system == nullptr) {
        return;
    }
    cx_eng::CXColor colour;
    manager_->getColorFromMenuPalette(kSelectorColour, colour);
    const int phase = dashPhase_;
    const int back = kDashPhases - phase;
    system->drawDashedHLine(p, 57, kSegmentSize, phase, colour);
    system->drawDashedHLine({p.x, p.y + 1}, 57, kSegmentSize, phase, colour);
    system->drawDashedVLine({p.x + 59, p.y}, 65, kSegmentSize, phase, colour);
    system->drawDashedVLine({p.x + 58, p.y}, 65, kSegmentSize, phase, colour);
    system->drawDashedHLine({p.x, p.y + 64}, 57, kSegmentSize, back, colour);
    system->drawDashedHLine({p.x, p.y + 65}, 57, kSegmentSize, back, colour);
    system->drawDashedVLine(p, 65, kSegmentSize, back, colour);
    system->drawDashedVLine({p.x + 1, p.y}, 65, kSegmentSize, back, colour);
}

// Draws the selected agent's body with each mod's sprite and name, then the inventory; nothing is
// drawn for an empty slot.
void SelectMenu::drawAgent() {
    Agent *agent = slotAgent(selectedSlot_);
    if (agent == nullptr) {
        return;
    }
    cx_eng::MenuFont *font = getMenuFont(FontManager::SIZE_1);
    cx_eng::SpriteManager &sprites = manager_->menuSprites();
    const bool female = agent->isFemale();
    auto name = [&](const BodyPart &part, const Mod *mod) {
        if (mod != nullptr && font != nullptr) {
            font->drawText(part.name.x, part.name.y, mod->name(), false, false);
        }
    };
    auto sprite = [&](const BodyPart &part, const Mod *mod) {
        // With a mod, its sex-specific sprite is used; without one, the part's bare sprite, where
        // 0 means draw nothing.
        const int n =
            mod != nullptr ? modSprite(*mod, female) : (female ? part.bareFemale : part.bareMale);
        if (n != 0) {
            const Point2D at = female ? part.female : part.male;
            sprites.drawSprite(n, at.x, at.y);
        }
    };
    const Mod *legs = agent->slot(Mod::kModTypeLegs);
    const Mod *arms = agent->slot(Mod::kModTypeArms);
    name(kLegs, legs);
    name(kArms, arms);
    // Because of this order, the body sprite covers the arms and the legs are drawn over the body.
    sprite(kArms, arms);
    const Point2D body = female ? kBodyFemalePos : kBodyMalePos;
    sprites.drawSprite(female ? kBodyFemale : kBodyMale, body.x, body.y);
    sprite(kLegs, legs);
    const std::pair<const BodyPart *, Mod::EModType> upper[] = {{&kChest, Mod::kModTypeChest},
                                                                {&kHeart, Mod::kModTypeHeart},
                                                                {&kEyes, Mod::kModTypeEyes},
                                                                {&kBrain, Mod::kModTypeBrain}};
    for (const auto &[part, type] : upper) {
        if (const Mod *mod = agent->slot(type)) {
            name(*part, mod);
            sprite(*part, mod);
        }
    }
    // After all sprites, thin background strips are copied back over the picture.
    for (const Strip &strip : kBackgroundStrips) {
        manager_->copyFromBackground(strip.p, strip.width, kStripHeight);
    }
    drawInventory();
}

// Only called from drawAgent after its null check, so agent is non-null here.
void SelectMenu::drawInventory() {
    Agent *agent = slotAgent(selectedSlot_);
    cx_eng::SpriteManager &sprites = manager_->menuSprites();
    cx_eng::System *system = cx_eng::System::singleton();
    cx_eng::CXColor ammoColour;
    manager_->getColorFromMenuPalette(kActiveBarColour, ammoColour);
    // A drag shows the item under the mouse until the press is over.
    const bool dragging =
        dragged_ != nullptr && !(manager_->simpleMouseDown() && manager_->isButtonReleased());
    for (size_t i = 0; i < agent->numWeapons(); ++i) {
        WeaponInstance *item = agent->weapon(i);
        if (dragging && item == dragged_) {
            continue;
        }
        const Weapon *weapon = item->getWeapon();
        const Point2D cell = inventoryCell(static_cast<int>(i));
        sprites.drawSprite(weapon->iconSmall(), cell.x, cell.y);
        // The bar width scales with remaining ammo: 5 of 20 gives 5*24/20 = 6 pixels. The clamp
        // keeps it within 0..24, and the capacity test avoids dividing by zero.
        if (weapon->usesAmmo() && weapon->ammoCapacity() >= 1 && system != nullptr) {
            const int width = std::clamp(item->ammoRemaining(), 0, weapon->ammoCapacity()) *
                              kAmmoBarWidth / weapon->ammoCapacity();
            system->drawFillRect({cell.x + kAmmoBarOffset.x, cell.y + kAmmoBarOffset.y}, width,
                                 kAmmoBarHeight, ammoColour);
        }
    }
    // The dragged icon follows the mouse only while the selected agent still holds the item.
    if (dragging && holds(*agent, dragged_)) {
        sprites.drawSprite(dragged_->getWeapon()->iconSmall(), dragPos_.x, dragPos_.y);
    }
}

void SelectMenu::drawPanelSeparators() {
    cx_eng::System *system = cx_eng::System::singleton();
    cx_eng::CXColor colour;
    manager_->getColorFromMenuPalette(kSelectorColour, colour);
    if (system != nullptr) {
        for (const Point2D &at : kSeparators) {
            system->drawRect(at, kSeparatorWidth, 2, colour);
        }
    }
}

// Lists cost, ammo, range, shot cost and reload cost one under another. A line skipped for this
// weapon leaves no gap, because y advances only inside line.
void SelectMenu::drawSelectedWeaponInfos(Point2D p) {
    drawPanelSeparators();
    const Weapon *weapon = chosenWeapon_;
    manager_->menuSprites().drawSprite(weapon->iconBig(), kSelectWeaponIconPos.x, kSelectWeaponIconPos.y);
    cx_eng::MenuFont *font = getMenuFont(FontManager::SIZE_1);
    // Without a font, only the big icon is drawn.
    if (font == nullptr) {
        return;
    }
    font->drawText(p.x, p.y, weapon->getName(), true, false);
    int y = p.y + kInfoLineHeight;
    auto line = [&](const char *key, int value) {
        font->drawText(p.x, y, getMessage(key), true, false);
        font->drawText(p.x + kInfoValueOffset, y, fmt::format(":{}", value), true, false);
        y += kInfoLineHeight;
    };
    line("SELECT_WPN_COST", weapon->cost());
    if (weapon->usesAmmo()) {
        line("SELECT_WPN_AMMO", weapon->ammoCapacity());
    }
    if (weapon->range() > 0) {
        line("SELECT_WPN_RANGE", weapon->range());
    }
    if (weapon->usesAmmo()) {
        line("SELECT_WPN_SHOT", weapon->ammoUnitCost());
    }
    // Same condition as the reload button in chooseInventoryItem.
    if (chosenItem_ != nullptr && GameController::singleton()->weapons().isAvailable(weapon) &&
        !isFull(*chosenItem_)) {
        line("SELECT_WPN_RELOAD", weapon->calculateReloadingCost(chosenItem_->ammoRemaining()));
    }
}

void SelectMenu::drawSelectedModInfos(Point2D p) {
    drawPanelSeparators();
    cx_eng::MenuFont *font = getMenuFont(FontManager::SIZE_1);
    if (font == nullptr) {
        return;
    }
    font->drawText(p.x, p.y, chosenMod_->name(), true, false);
    font->drawText(504, p.y + 14, "COST   :" + std::to_string(chosenMod_->cost()), true, false);
    font->drawText(504, p.y + 28, chosenMod_->description(), true, false);
}
