/*
 * Declares the research menu, whose four selection pointers (chosen project, graphed project,
 * shown weapon and shown mod) decide which widgets are visible and what handleRender draws. The
 * widget ids returned at construction are kept so actions can be matched and visibility switched,
 * and getters expose them along with the list boxes.
 */
#pragma once

#include <cstdint>

#include "engine/menu.h"
#include "engine/point2d.h"
#include "utils/listener_handle.h"

namespace cx_eng {
class ListBox;
} // namespace cx_eng

namespace cx_knl {
class Mod;
class Research;
class Weapon;
struct ResearchEndEvent;
} // namespace cx_knl

class GameSession;

// The company's research: projects on weapons and mods started and funded,
// the running one's progress on a graph, and the data of what is on sale.
class ResearchMenu : public cx_eng::Menu {
  public:
    // Selects which list of each pair is visible; mode_ holds it as a plain int.
    enum Mode : int { kModeMods = 0, kModeWeapons = 1 };

    // The graph: its origin, and pixels per percent of progress.
    static constexpr cx_eng::Point2D kGraphOrigin{205, 350};
    // At this scale 100 percent spans 240 pixels, from y 350 up to kGraphTop.
    static constexpr double kGraphPixelsPerPercent = 2.4;
    // The y where each projection line ends, which is the height of full progress.
    static constexpr int kGraphTop = 110;

    explicit ResearchMenu(cx_eng::MenuManager *manager);
    ~ResearchMenu() override;

    bool handleBeforeShow() override;
    void handleLeave() override;
    bool handleTick(unsigned int elapsedMs) override;
    void handleAction(const ActionDesc &action) override;
    void handleRender() override;

    // Reached through the listener registered in the constructor.
    void onResearchEndEvent(cx_knl::ResearchEndEvent *event);
    void updateClock();
    void showFieldList();
    void hideFieldList();
    void showDetailsList();
    void hideDetailsList();
    void showResInfo();
    void showResGraph(cx_knl::Research *research);
    void drawSelectedWeaponInfos(cx_eng::Point2D p);
    void drawSelectedModInfos(cx_eng::Point2D p);

    int mode() const { return mode_; }
    cx_knl::Research *chosenProject() const { return chosen_; }
    cx_knl::Research *graphProject() const { return graph_; }
    cx_knl::Weapon *shownWeapon() const { return weapon_; }
    cx_knl::Mod *shownMod() const { return mod_; }

    cx_eng::ListBox *weaponProjects() const { return weaponProjects_; }
    cx_eng::ListBox *modProjects() const { return modProjects_; }
    cx_eng::ListBox *weaponsOnSale() const { return weaponsOnSale_; }
    cx_eng::ListBox *modsOnSale() const { return modsOnSale_; }
    int modsToggleId() const { return modsId_; }
    int weaponsToggleId() const { return weaponsId_; }
    int shopCancelId() const { return shopCancelId_; }
    int startId() const { return startId_; }
    int projectCancelId() const { return projectCancelId_; }
    int fundingUpId() const { return incrId_; }
    int fundingDownId() const { return decrId_; }
    int nameStaticId() const { return nameId_; }
    int minFundingStaticId() const { return minFundId_; }
    int maxFundingStaticId() const { return maxFundId_; }
    int minLabelStaticId() const { return minLabelId_; }
    int maxLabelStaticId() const { return maxLabelId_; }
    int fundingStaticId() const { return fundingId_; }
    int graphTitleStaticId() const { return graphTitleId_; }
    int moneyStaticId() const { return moneyId_; }

  private:
    GameSession &session() const;
    void setOptionVisible(int optionId, bool visible);
    void setStaticVisible(int staticId, bool visible);
    void setMode(int mode);
    void changeFunding(bool up);
    void drawSeparator(cx_eng::Point2D p, int width);
    void drawGraph();

    // Not reset by handleLeave, so the menu reopens on the last tab.
    int mode_ = kModeWeapons;
    // Set while the item's data replaces the sale list; null otherwise.
    cx_knl::Weapon *weapon_ = nullptr;
    cx_knl::Mod *mod_ = nullptr;
    // The project whose details replace the project list; null while that list is shown.
    cx_knl::Research *chosen_ = nullptr;
    // The project whose graph and funding controls are shown. It can differ from chosen_ and
    // survives a return to the project list.
    cx_knl::Research *graph_ = nullptr;
    ListenerHandle researchEnd_;

    cx_eng::ListBox *weaponProjects_ = nullptr;
    cx_eng::ListBox *modProjects_ = nullptr;
    cx_eng::ListBox *weaponsOnSale_ = nullptr;
    cx_eng::ListBox *modsOnSale_ = nullptr;
    int clockId_ = 0;
    int moneyId_ = 0;
    int modsId_ = 0;
    int weaponsId_ = 0;
    // These options lead to the select and main menus named when they were created.
    int acceptId_ = 0;
    int mainId_ = 0;
    int shopCancelId_ = 0;
    int startId_ = 0;
    int projectCancelId_ = 0;
    int nameId_ = 0;
    int minLabelId_ = 0;
    int minFundId_ = 0;
    int maxLabelId_ = 0;
    int maxFundId_ = 0;
    int incrId_ = 0;
    int decrId_ = 0;
    int fundingId_ = 0;
    int graphTitleId_ = 0;
};
