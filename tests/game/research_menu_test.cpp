/*
 * Drives the research screen through a ScreenHarness, sending its actions straight to handleAction
 * with the ids the menu exposes. SetUp shows the screen and keeps a pointer to it. The tests check
 * two separate states. A chosen project has a panel with start and cancel buttons. A graph project
 * is a running project, plotted and given funding controls. The tests cover how starting,
 * cancelling, a ResearchEndEvent, a mode switch and leaving then reshowing move between these
 * states. The session's research manager is shared state: what runs there decides what the graph
 * shows on reshow.
 */
#include "game/research_menu.h"

#include <string>

#include <gtest/gtest.h>

#include "engine/list_box.h"
#include "game/campaign/game_controller.h"
#include "game/campaign/game_session.h"
#include "game/game_menu_factory.h"
#include "kernel/missions/research.h"
#include "kernel/missions/research_manager.h"
#include "support/fake_system.h"
#include "support/screen_harness.h"
#include "utils/event_manager.h"

namespace {

using cx_eng::ListBox;
using cx_knl::Research;
using cx_test::DrawOp;
using cx_test::ScreenHarness;

// Google Test builds a new fixture for each test, so each test starts from a freshly shown
// research screen with no project started.
class ResearchMenuTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(h_.show(kMenuIdResearch));
        menu_ = h_.currentAs<ResearchMenu>();
        ASSERT_NE(menu_, nullptr);
        ASSERT_GT(menu_->weaponProjects()->getModel()->size(), 0u);
    }

    cx_knl::ResearchManager &research() { return h_.session().researchManager(); }
    // Buttons send no context; a list sends a pointer to a Selection, as choose does.
    void act(int id, void *ctx = nullptr) { menu_->handleAction({id, ctx}); }
    Research *choose(ListBox *list, int line) {
        // The pair holds the line number first and the model's element for that line second, as a
        // click on that line would deliver it.
        ListBox::Selection selection{line, list->getModel()->getElement(uint32_t(line))};
        act(list->getId(), &selection);
        // The element given to the menu is returned, so the test can compare it with what the menu
        // then reports.
        return static_cast<Research *>(selection.second);
    }
    bool optionShown(int id) { return menu_->getOption(id)->isVisible(); }
    bool staticShown(int id) { return menu_->getStatic(id)->isVisible(); }
    std::string text(int id) { return menu_->getStatic(id)->getText(); }
    // Chooses the first weapon project and starts it.
    Research *startFirst() {
        Research *project = choose(menu_->weaponProjects(), 0);
        act(menu_->startId());
        return project;
    }
    int linesDrawn() {
        // Clearing first makes the count cover this one render only, not calls left over from
        // earlier frames.
        h_.system().clearDrawCalls();
        menu_->handleRender();
        return h_.system().countOf(DrawOp::Line);
    }

    ScreenHarness h_;
    ResearchMenu *menu_ = nullptr;
};

TEST_F(ResearchMenuTest, ChoosingAndStartingAProject) {
    EXPECT_FALSE(optionShown(menu_->fundingUpId()));
    // With nothing running there is no graph, so the funding buttons are hidden and the funding
    // text is empty.
    EXPECT_EQ(text(menu_->fundingStaticId()), "");

    Research *project = choose(menu_->weaponProjects(), 0);
    ASSERT_EQ(menu_->chosenProject(), project);
    EXPECT_FALSE(menu_->weaponProjects()->isVisible());
    EXPECT_TRUE(optionShown(menu_->startId()));
    EXPECT_TRUE(optionShown(menu_->projectCancelId()));
    EXPECT_TRUE(staticShown(menu_->minLabelStaticId()));
    EXPECT_EQ(text(menu_->nameStaticId()), project->getName());
    EXPECT_EQ(text(menu_->minFundingStaticId()), std::to_string(project->getBaseFunding()));
    // The maximum shown is a hundred times the base funding: a base of 150 is shown as "15000".
    EXPECT_EQ(text(menu_->maxFundingStaticId()), std::to_string(project->getBaseFunding() * 100));
    // Choosing a project does not plot it; only starting does.
    EXPECT_EQ(menu_->graphProject(), nullptr);

    act(menu_->startId());
    EXPECT_EQ(research().getCurrSearch(), project);
    EXPECT_EQ(menu_->graphProject(), project);
    EXPECT_FALSE(optionShown(menu_->startId()));
    EXPECT_TRUE(optionShown(menu_->fundingUpId()));
    EXPECT_TRUE(optionShown(menu_->fundingDownId()));
    EXPECT_EQ(text(menu_->fundingStaticId()), std::to_string(project->getCurrFunding()));
    EXPECT_NE(text(menu_->graphTitleStaticId()).find(project->getName()), std::string::npos);

    // The project cancel closes the project but keeps the graph.
    act(menu_->projectCancelId());
    EXPECT_EQ(menu_->chosenProject(), nullptr);
    EXPECT_TRUE(menu_->weaponProjects()->isVisible());
    EXPECT_TRUE(optionShown(menu_->fundingUpId()));
    EXPECT_EQ(menu_->graphProject(), project);
}

TEST_F(ResearchMenuTest, ARunningProjectIsOnTheGraphWhenShown) {
    Research *project = static_cast<Research *>(menu_->weaponProjects()->getModel()->getElement(0));
    research().start(project);
    // Leaving clears the graph; handleBeforeShow is expected to put back the project the research
    // manager is running.
    menu_->handleLeave();
    EXPECT_EQ(menu_->graphProject(), nullptr);
    ASSERT_TRUE(menu_->handleBeforeShow());
    EXPECT_EQ(menu_->graphProject(), project);
    // Choosing the running project shows its graph, not the start button.
    choose(menu_->weaponProjects(), 0);
    // The project already runs, so its panel offers no start.
    EXPECT_FALSE(optionShown(menu_->startId()));
}

TEST_F(ResearchMenuTest, UpAndDownChangeTheFunding) {
    Research *project = startFirst();
    const int level = project->getFundingLevel();
    h_.press(cx_eng::KEY_UP);
    EXPECT_EQ(project->getFundingLevel(), level + 1);
    EXPECT_EQ(text(menu_->fundingStaticId()), std::to_string(project->getCurrFunding()));
    h_.press(cx_eng::KEY_DOWN);
    EXPECT_EQ(project->getFundingLevel(), level);

    // Twenty presses go past the top, and the level must stop at kMaxLevel rather than keep
    // rising; the same holds for kMinLevel below.
    for (int i = 0; i < 20; ++i) {
        h_.press(cx_eng::KEY_UP);
    }
    EXPECT_EQ(project->getFundingLevel(), Research::kMaxLevel);
    EXPECT_EQ(text(menu_->fundingStaticId()), std::to_string(project->getCurrFunding()));
    for (int i = 0; i < 20; ++i) {
        h_.press(cx_eng::KEY_DOWN);
    }
    EXPECT_EQ(project->getFundingLevel(), Research::kMinLevel);
    // At the lowest level the current funding is zero, drawn as "0".
    EXPECT_EQ(text(menu_->fundingStaticId()), "0");
}

TEST_F(ResearchMenuTest, FundingKeysDoNothingWithoutAGraph) {
    // The project is only chosen, not started, so there is no graph, and both the key and the
    // button must leave its level alone.
    Research *project = choose(menu_->weaponProjects(), 0);
    const int level = project->getFundingLevel();
    h_.press(cx_eng::KEY_UP);
    act(menu_->fundingUpId());
    EXPECT_EQ(project->getFundingLevel(), level);
}

TEST_F(ResearchMenuTest, GraphLines) {
    Research *project = startFirst();
    const size_t points = project->getProgressList().size();
    // Each segment is drawn twice, one pixel apart; the projection too
    // while the project is funded.
    const int projection = project->getCurrFunding() != 0 ? 2 : 0;
    EXPECT_EQ(linesDrawn(), int(2 * points) + projection);

    // decrFunding is called until it returns false, which takes the funding down to its lowest
    // level.
    while (project->decrFunding()) {
    }
    ASSERT_EQ(project->getCurrFunding(), 0);
    EXPECT_EQ(linesDrawn(), int(2 * points));
}

TEST_F(ResearchMenuTest, AnEndedProjectLeavesTheGraph) {
    Research *project = startFirst();
    ASSERT_EQ(menu_->chosenProject(), project);
    // The checks follow the fire call at once, so the menu must handle the event before fire
    // returns.
    EventManager::fire<cx_knl::ResearchEndEvent>(project);
    EXPECT_EQ(menu_->graphProject(), nullptr);
    EXPECT_EQ(menu_->chosenProject(), nullptr);
    EXPECT_FALSE(staticShown(menu_->fundingStaticId()));
    EXPECT_EQ(text(menu_->graphTitleStaticId()), "");
    EXPECT_EQ(linesDrawn(), 0);
    // Its buttons may still show; they change nothing.
    const int level = project->getFundingLevel();
    act(menu_->fundingUpId());
    EXPECT_EQ(project->getFundingLevel(), level);
}

TEST_F(ResearchMenuTest, AnotherProjectEndingKeepsTheGraph) {
    Research *project = startFirst();
    ASSERT_GT(menu_->modProjects()->getModel()->size(), 0u);
    // A mod project is used so the ending project is not the one on the graph.
    auto *other = static_cast<Research *>(menu_->modProjects()->getModel()->getElement(0));
    EventManager::fire<cx_knl::ResearchEndEvent>(other);
    EXPECT_EQ(menu_->graphProject(), project);
    EXPECT_EQ(menu_->chosenProject(), project);
}

TEST_F(ResearchMenuTest, SwitchingModeClosesTheProjectAndShopData) {
    choose(menu_->weaponProjects(), 0);
    ListBox::Selection weapon{0, menu_->weaponsOnSale()->getModel()->getElement(0)};
    ASSERT_NE(weapon.second, nullptr);
    act(menu_->weaponsOnSale()->getId(), &weapon);
    EXPECT_NE(menu_->shownWeapon(), nullptr);
    EXPECT_TRUE(optionShown(menu_->shopCancelId()));
    EXPECT_FALSE(menu_->weaponsOnSale()->isVisible());

    // The mode switch must drop both the chosen project and the shown shop weapon, and show only
    // the mod lists.
    act(menu_->modsToggleId());
    EXPECT_EQ(menu_->mode(), ResearchMenu::kModeMods);
    EXPECT_EQ(menu_->chosenProject(), nullptr);
    EXPECT_EQ(menu_->shownWeapon(), nullptr);
    EXPECT_FALSE(optionShown(menu_->shopCancelId()));
    EXPECT_FALSE(optionShown(menu_->startId()));
    EXPECT_TRUE(menu_->modProjects()->isVisible());
    EXPECT_FALSE(menu_->weaponProjects()->isVisible());
    EXPECT_TRUE(menu_->modsOnSale()->isVisible());
    EXPECT_FALSE(menu_->weaponsOnSale()->isVisible());
}

// A clicked line stays chosen only while its panel is open.
TEST_F(ResearchMenuTest, ListsForgetTheChosenLineWhenItsPanelCloses) {
    const auto clickFirstLine = [&](ListBox *list) {
        // A point 10 pixels right of and 4 below the list's corner falls on its first line; tick
        // lets the harness deliver the click.
        h_.click(list->getX() + 10, list->getY() + 4);
        h_.tick();
    };
    struct Case {
        const char *name;
        ListBox *list;
        int cancelId;
    };
    // Each list is paired with the cancel button of the panel that a click on it opens.
    const Case cases[] = {
        {"project", menu_->weaponProjects(), menu_->projectCancelId()},
        {"shop", menu_->weaponsOnSale(), menu_->shopCancelId()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.list->isVisible());
        clickFirstLine(c.list);
        EXPECT_EQ(c.list->getSelectedLine(), 0);
        EXPECT_FALSE(c.list->isVisible());
        act(c.cancelId);
        ASSERT_TRUE(c.list->isVisible());
        // After the panel closes, -1 means that no line is selected.
        EXPECT_EQ(c.list->getSelectedLine(), -1);
    }
}

TEST_F(ResearchMenuTest, EscapeGoesBackToTheEquipment) {
    h_.press(cx_eng::KEY_ESCAPE);
    EXPECT_EQ(h_.menus().nextMenuId(), kMenuIdSelect);
}

TEST_F(ResearchMenuTest, AcceptGoesBackToTheEquipment) {
    // The accept button is found by its label key rather than by an id.
    ASSERT_TRUE(h_.clickLabel("#MENU_ACC_BUT"));
    EXPECT_EQ(h_.menus().nextMenuId(), kMenuIdSelect);
}

} // namespace
