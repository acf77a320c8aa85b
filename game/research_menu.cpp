/*
 * Runs the research screen: project lists for weapons and mods on the left, on-sale lists for
 * weapons and mods on the right, and mode toggles that decide which list of each pair is shown.
 * Picking a project hides its list and shows its name and funding bounds, with either a start
 * button or, if the project already runs, the progress graph and funding controls. Picking a sale
 * item hides the sale list and shows that item's data with a cancel button. The graphed project
 * survives a return to the project list and is dropped only on leaving the menu or when a
 * research-end event names it.
 */
#include "game/research_menu.h"

#include <string>

#include "engine/font.h"
#include "engine/list_box.h"
#include "engine/logo_manager.h"
#include "engine/menu_manager.h"
#include "engine/sprite_manager.h"
#include "engine/system.h"
#include "game/campaign/game_controller.h"
#include "game/campaign/game_session.h"
#include "game/game_menu_factory.h"
#include "kernel/missions/game_time.h"
#include "kernel/missions/mod.h"
#include "kernel/missions/mod_manager.h"
#include "kernel/missions/research.h"
#include "kernel/missions/research_manager.h"
#include "kernel/missions/weapon_manager.h"
#include "kernel/world/weapon.h"
#include "utils/event_manager.h"

using cx_eng::FontManager;
using cx_eng::Point2D;
using cx_knl::Research;

namespace {

// Screen positions and palette indices for rendering; kMaxFundingFactor turns base funding into
// the maximum shown, so a base of 50 shows a maximum of 5000.
constexpr Point2D kResearchLogoPos{18, 14};
constexpr int kLineColour = 16;
constexpr int kHistoryColour = 252;
constexpr int kMaxFundingFactor = 100;
constexpr Point2D kShopSeparator{502, 318};
constexpr int kShopSeparatorWidth = 124;
constexpr Point2D kWeaponIconPos{502, 108};
constexpr Point2D kWeaponDataPos{504, 196};
constexpr Point2D kModDataPos{504, 108};
// Drawn every frame while a project is chosen, each kProjectSeparatorWidth wide.
constexpr Point2D kProjectSeparators[] = {{18, 102}, {18, 158}, {18, 182}};
constexpr int kProjectSeparatorWidth = 126;
constexpr int kDataLineHeight = 12;

} // namespace

// Builds every widget up front and keeps the returned ids, so handleAction can match actions and
// the show and hide helpers can switch visibility later.
ResearchMenu::ResearchMenu(cx_eng::MenuManager *manager)
    : Menu(manager, kMenuIdResearch, kMenuIdSelect, true) {
    cursorKind_ = 1;
    setCachable(true);
    addStatic(228, 35, "#RES_TITLE", FontManager::SIZE_4, false);
    clockId_ = addStatic(500, 9, "", FontManager::SIZE_2, true);
    moneyId_ = addStatic(500, 87, 128, "0", FontManager::SIZE_2, true);
    modsId_ = addToggleAction(16, 290, 129, 25, "#MENU_MODS_BUT", FontManager::SIZE_2, false);
    weaponsId_ = addToggleAction(16, 318, 129, 25, "#MENU_EQUIP_BUT", FontManager::SIZE_2, true);
    acceptId_ = addOption(16, 346, 129, 25, "#MENU_ACC_BUT", FontManager::SIZE_2, kMenuIdSelect);
    mainId_ = addOption(500, 347, 128, 25, "#MENU_MAIN_BUT", FontManager::SIZE_2, kMenuIdMain);

    GameController &controller = *GameController::singleton();
    cx_knl::ResearchManager &research = controller.gameSession().researchManager();
    // Each pair of list boxes shares one rectangle, so only the one matching mode_ may be visible;
    // showFieldList and showDetailsList keep that rule.
    weaponProjects_ = addListBox(20, 84, 122, 120, true);
    // The list entries come back through handleAction as the selection's element and are cast to
    // Research there.
    weaponProjects_->setModel(&research.getAvailableWeaponsSearch());
    modProjects_ = addListBox(20, 84, 122, 120, false);
    modProjects_->setModel(&research.getAvailableModsSearch());
    weaponsOnSale_ = addListBox(504, 110, 122, 230, true);
    weaponsOnSale_->setModel(&controller.weapons().availableWeapons());
    modsOnSale_ = addListBox(504, 110, 122, 230, false);
    modsOnSale_->setModel(&controller.mods().availableMods());

    shopCancelId_ =
        addOption(500, 320, 127, 22, "#MENU_CANCEL_BUT", FontManager::SIZE_2, kMenuIdNoMenu, false);
    startId_ =
        addOption(16, 158, 129, 25, "#RES_RES_BUT", FontManager::SIZE_2, kMenuIdNoMenu, false);
    projectCancelId_ =
        addOption(16, 184, 129, 25, "#MENU_CANCEL_BUT", FontManager::SIZE_2, kMenuIdNoMenu, false);
    nameId_ = addStatic(20, 86, "", FontManager::SIZE_1, true);
    minLabelId_ = addStatic(20, 105, "#RES_MIN_FUND_LBL", FontManager::SIZE_1, false);
    setStaticVisible(minLabelId_, false);
    minFundId_ = addStatic(20, 117, "", FontManager::SIZE_1, true);
    maxLabelId_ = addStatic(20, 130, "#RES_MAX_FUND_LBL", FontManager::SIZE_1, false);
    setStaticVisible(maxLabelId_, false);
    maxFundId_ = addStatic(20, 143, "", FontManager::SIZE_1, true);
    incrId_ =
        addOption(16, 210, 129, 25, "#RES_INC_FUND_BUT", FontManager::SIZE_2, kMenuIdNoMenu, false);
    // The arrow keys press the funding buttons; changeFunding ignores them while those buttons are
    // hidden.
    registerHotKey(cx_eng::KEY_UP, incrId_);
    decrId_ =
        addOption(16, 260, 129, 25, "#RES_DEC_FUND_BUT", FontManager::SIZE_2, kMenuIdNoMenu, false);
    registerHotKey(cx_eng::KEY_DOWN, decrId_);
    fundingId_ = addStatic(16, 242, 129, "", FontManager::SIZE_2, true);
    graphTitleId_ = addStatic(158, 86, "", FontManager::SIZE_2, true);

    // The handle is kept for the destructor to unregister; without that, a research ending later
    // would call into a destroyed menu.
    researchEnd_ =
        EventManager::listen<cx_knl::ResearchEndEvent>(this, &ResearchMenu::onResearchEndEvent);
}

ResearchMenu::~ResearchMenu() {
    EventManager::remove_callback(researchEnd_);
}

// Looked up on every call rather than stored in the menu.
GameSession &ResearchMenu::session() const {
    return GameController::singleton()->gameSession();
}

void ResearchMenu::setOptionVisible(int optionId, bool visible) {
    getOption(optionId)->setVisible(visible);
}

void ResearchMenu::setStaticVisible(int staticId, bool visible) {
    getStatic(staticId)->setVisible(visible);
}

// Rewrites both labels together, because money and time both change as game time advances.
void ResearchMenu::updateClock() {
    std::string time;
    session().getTimeManager().getTimeAsStr(time);
    getStatic(clockId_)->setText(time.c_str(), false);
    getStatic(moneyId_)->setTextFormated("%d", session().getMoney());
}

// Restores the graph of the research manager's current project, so a reopened menu shows it again
// even though handleLeave cleared graph_.
bool ResearchMenu::handleBeforeShow() {
    updateClock();
    if (Research *current = session().researchManager().getCurrSearch()) {
        showResGraph(current);
    }
    return true;
}

// graph_ is cleared before showFieldList so that call also hides the funding controls; mode_ is
// kept, so the next visit opens on the same tab.
void ResearchMenu::handleLeave() {
    graph_ = nullptr;
    showFieldList();
    setOptionVisible(shopCancelId_, false);
    weapon_ = nullptr;
    mod_ = nullptr;
    modsOnSale_->setVisible(mode_ == kModeMods);
    weaponsOnSale_->setVisible(mode_ == kModeWeapons);
    getStatic(graphTitleId_)->setText("", false);
}

bool ResearchMenu::handleTick(unsigned int elapsedMs) {
    if (GameController::singleton()->updateTime(elapsedMs)) {
        updateClock();
    }
    return true;
}

// Goes back to the current mode's project list and hides the chosen project's details. The funding
// controls stay while a graph is shown, so the running project's funding can still be changed.
void ResearchMenu::showFieldList() {
    // The chosen project is forgotten, so its line is no longer shown as chosen.
    modProjects_->clearSelection();
    weaponProjects_->clearSelection();
    modProjects_->setVisible(mode_ == kModeMods);
    weaponProjects_->setVisible(mode_ == kModeWeapons);
    chosen_ = nullptr;
    setOptionVisible(startId_, false);
    setOptionVisible(projectCancelId_, false);
    setStaticVisible(nameId_, false);
    setStaticVisible(minFundId_, false);
    setStaticVisible(maxFundId_, false);
    setStaticVisible(minLabelId_, false);
    setStaticVisible(maxLabelId_, false);
    if (graph_ == nullptr) {
        setOptionVisible(incrId_, false);
        setOptionVisible(decrId_, false);
        setStaticVisible(fundingId_, false);
    }
}

// Frees the list area for the chosen project's name and funding labels, which sit at almost the
// same position.
void ResearchMenu::hideFieldList() {
    modProjects_->setVisible(false);
    weaponProjects_->setVisible(false);
}

// Goes back to the current mode's sale list; clearing weapon_ and mod_ stops handleRender from
// drawing their data.
void ResearchMenu::showDetailsList() {
    setOptionVisible(shopCancelId_, false);
    weapon_ = nullptr;
    mod_ = nullptr;
    modsOnSale_->clearSelection();
    weaponsOnSale_->clearSelection();
    modsOnSale_->setVisible(mode_ == kModeMods);
    weaponsOnSale_->setVisible(mode_ == kModeWeapons);
}

void ResearchMenu::hideDetailsList() {
    modsOnSale_->setVisible(false);
    weaponsOnSale_->setVisible(false);
}

// Requires chosen_ to be non-null. The maximum is base funding times kMaxFundingFactor, so a base
// of 20 shows 2000. A running project shows its graph in place of the start button, and the cancel
// button appears in both cases.
void ResearchMenu::showResInfo() {
    getStatic(minFundId_)->setTextFormated("%d", chosen_->getBaseFunding());
    getStatic(maxFundId_)->setTextFormated("%d", chosen_->getBaseFunding() * kMaxFundingFactor);
    getStatic(nameId_)->setText(chosen_->getName().c_str(), false);
    setStaticVisible(minFundId_, true);
    setStaticVisible(maxFundId_, true);
    setStaticVisible(nameId_, true);
    setStaticVisible(minLabelId_, true);
    setStaticVisible(maxLabelId_, true);
    if (chosen_->getStatus() == Research::kStatusRunning) {
        showResGraph(chosen_);
    } else {
        setOptionVisible(startId_, true);
    }
    setOptionVisible(projectCancelId_, true);
}

// Makes research the graphed project and swaps the start button for the funding buttons and the
// current funding label.
void ResearchMenu::showResGraph(Research *research) {
    graph_ = research;
    setOptionVisible(startId_, false);
    setOptionVisible(incrId_, true);
    setOptionVisible(decrId_, true);
    getStatic(fundingId_)->setTextFormated("%d", research->getCurrFunding());
    setStaticVisible(fundingId_, true);
    getStatic(graphTitleId_)->setTextFormated("#RES_GRAP_TITLE", research->getName());
}

// A tab switch resets both sides, dropping the chosen project and any sale item shown; choosing
// the current tab again does nothing.
void ResearchMenu::setMode(int mode) {
    if (mode_ == mode) {
        return;
    }
    mode_ = mode;
    showFieldList();
    showDetailsList();
}

// Visibility is checked because the hotkeys can fire hidden buttons; the label is rewritten only
// when the research accepts the change.
void ResearchMenu::changeFunding(bool up) {
    const int optionId = up ? incrId_ : decrId_;
    if (graph_ == nullptr || !getOption(optionId)->isVisible()) {
        return;
    }
    if (up ? graph_->incrFunding() : graph_->decrFunding()) {
        getStatic(fundingId_)->setTextFormated("%d", graph_->getCurrFunding());
    }
}

// The context is read as a list-box selection whose second member is the picked element; element
// is only used by the list branches, which ignore a null one.
void ResearchMenu::handleAction(const ActionDesc &action) {
    auto *selection = static_cast<cx_eng::ListBox::Selection *>(action.ctx);
    void *element = selection != nullptr ? selection->second : nullptr;
    if (action.id == weaponProjects_->getId() || action.id == modProjects_->getId()) {
        if (element != nullptr) {
            chosen_ = static_cast<Research *>(element);
            hideFieldList();
            showResInfo();
        }
    } else if (action.id == weaponsOnSale_->getId() || action.id == modsOnSale_->getId()) {
        if (element != nullptr) {
            if (action.id == weaponsOnSale_->getId()) {
                weapon_ = static_cast<cx_knl::Weapon *>(element);
            } else {
                mod_ = static_cast<cx_knl::Mod *>(element);
            }
            hideDetailsList();
            setOptionVisible(shopCancelId_, true);
        }
    } else if (action.id == modsId_) {
        setMode(kModeMods);
    } else if (action.id == weaponsId_) {
        setMode(kModeWeapons);
    } else if (action.id == shopCancelId_) {
        showDetailsList();
    } else if (action.id == projectCancelId_) {
        showFieldList();
    } else if (action.id == startId_) {
        // Shows the graph at once after starting, rather than waiting for the manager to report
        // the project as running.
        if (chosen_ != nullptr) {
            session().researchManager().start(chosen_);
            showResGraph(chosen_);
        }
    } else if (action.id == incrId_) {
        changeFunding(true);
    } else if (action.id == decrId_) {
        changeFunding(false);
    }
}

// Matches by id, not by pointer. A finished graphed project loses its funding label and title, and
// a finished chosen project sends the view back to its list. The graph check must come first:
// showFieldList hides the funding buttons only once graph_ is null.
void ResearchMenu::onResearchEndEvent(cx_knl::ResearchEndEvent *event) {
    if (event == nullptr || event->research == nullptr) {
        return;
    }
    const int id = event->research->getId();
    if (graph_ != nullptr && graph_->getId() == id) {
        graph_ = nullptr;
        setStaticVisible(fundingId_, false);
        getStatic(graphTitleId_)->setText("", false);
    }
    if (chosen_ != nullptr && chosen_->getId() == id) {
        showFieldList();
    }
}

// Draws a bar two pixels high and width pixels wide in the palette's line colour; it draws nothing
// without a system.
void ResearchMenu::drawSeparator(Point2D p, int width) {
    cx_eng::System *system = cx_eng::System::singleton();
    if (system == nullptr) {
        return;
    }
    cx_eng::CXColor colour;
    manager_->getColorFromMenuPalette(kLineColour, colour);
    system->drawRect(p, width, 2, colour);
}

// The logo is always drawn; the sale item's data and the project separators follow the state that
// handleAction set, and the graph comes last.
void ResearchMenu::handleRender() {
    GameSession &campaign = session();
    manager_->logos().draw(kResearchLogoPos, campaign.getLogo(), campaign.getLogoColour(), true);
    if (weapon_ != nullptr) {
        drawSeparator(kShopSeparator, kShopSeparatorWidth);
        manager_->menuSprites().drawSprite(weapon_->iconBig(), kWeaponIconPos.x, kWeaponIconPos.y);
        drawSelectedWeaponInfos(kWeaponDataPos);
    }
    if (mod_ != nullptr) {
        drawSeparator(kShopSeparator, kShopSeparatorWidth);
        drawSelectedModInfos(kModDataPos);
    }
    if (chosen_ != nullptr) {
        for (const Point2D &p : kProjectSeparators) {
            drawSeparator(p, kProjectSeparatorWidth);
        }
    }
    drawGraph();
}

// Each progress point maps hours to x and percent to height: from origin (205, 350), 10 hours at
// 50 percent lands at (215, 230). Every line is doubled one pixel to the left for thickness. The
// projection to kGraphTop at the projected hour is drawn only while the funding is non-zero.
void ResearchMenu::drawGraph() {
    cx_eng::System *system = cx_eng::System::singleton();
    if (graph_ == nullptr || system == nullptr) {
        return;
    }
    cx_eng::CXColor history;
    cx_eng::CXColor projection;
    manager_->getColorFromMenuPalette(kHistoryColour, history);
    manager_->getColorFromMenuPalette(kLineColour, projection);
    auto doubleLine = [system](Point2D from, Point2D to, const cx_eng::CXColor &colour) {
        system->drawLine(from, to, colour);
        system->drawLine({from.x - 1, from.y}, {to.x - 1, to.y}, colour);
    };
    Point2D last = kGraphOrigin;
    for (const Research::ProgressPoint &point : graph_->getProgressList()) {
        // The cast truncates, so 33 percent rises 79 pixels rather than 79.2.
        const Point2D next{kGraphOrigin.x + point.hours,
                           kGraphOrigin.y -
                               static_cast<int>(point.percent * kGraphPixelsPerPercent)};
        doubleLine(last, next, history);
        last = next;
    }
    if (graph_->getCurrFunding() != 0) {
        doubleLine(last, {kGraphOrigin.x + graph_->getProjectedHour(), kGraphTop}, projection);
    }
}

// Lines stack kDataLineHeight apart from p.y. A negative ammo or range hides that line, and damage
// per shot is shown only when ammo capacity is not negative either.
void ResearchMenu::drawSelectedWeaponInfos(Point2D p) {
    cx_eng::MenuFont *font = getMenuFont(FontManager::SIZE_1);
    if (font == nullptr) {
        return;
    }
    const cx_knl::Weapon &weapon = *weapon_;
    int y = p.y;
    auto line = [&](const std::string &text) {
        font->drawText(p.x, y, text, false, false);
        y += kDataLineHeight;
    };
    line(weapon.getName());
    line("COST   :" + std::to_string(weapon.cost()));
    if (weapon.ammoCapacity() >= 0) {
        line("AMMO   :" + std::to_string(weapon.ammoCapacity()));
    }
    if (weapon.range() >= 0) {
        line("RANGE  :" + std::to_string(weapon.range()));
    }
    if (weapon.damagePerShot() >= 0 && weapon.ammoCapacity() >= 0) {
        line("SHOT   :" + std::to_string(weapon.damagePerShot()));
    }
}

// The cost and description use a fixed x of 504 and steps of 14 pixels, so p.x moves only the
// name.
void ResearchMenu::drawSelectedModInfos(Point2D p) {
    cx_eng::MenuFont *font = getMenuFont(FontManager::SIZE_1);
    if (font == nullptr) {
        return;
    }
    font->drawText(p.x, p.y, mod_->name(), false, false);
    font->drawText(504, p.y + 14, "COST   :" + std::to_string(mod_->cost()), false, false);
    font->drawText(504, p.y + 28, mod_->description(), false, false);
}
