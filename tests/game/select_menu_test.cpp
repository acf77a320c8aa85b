/*
 * Exercises the squad equipment menu through a screen harness. Each test starts with that menu
 * shown and drives it in one of two ways: it calls handleAction directly with an option id, or it
 * pushes mouse events and runs a tick. It then checks the squad's agents, the session's money, and
 * which options or lists are visible. Buying, selling, reloading, mods, drag and drop between
 * squad slots, slot selection and taking part, the roster, the drawn selector frame and bars, and
 * the menus reached by buttons or Escape are covered.
 */
#include "game/select_menu.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/list_box.h"
#include "engine/sprite.h"
#include "engine/sprite_manager.h"
#include "game/campaign/game_controller.h"
#include "game/campaign/game_session.h"
#include "game/game_menu_factory.h"
#include "kernel/missions/agent.h"
#include "kernel/missions/agent_manager.h"
#include "kernel/missions/mod_manager.h"
#include "kernel/missions/weapon_manager.h"
#include "kernel/world/weapon.h"
#include "kernel/world/weapon_instance.h"
#include "support/screen_harness.h"

namespace select_menu_test {

namespace {

using cx_eng::ListBox;
using cx_eng::Point2D;
using cx_eng::TeamListBox;
using cx_knl::Agent;
using cx_knl::Weapon;
using cx_knl::WeaponInstance;
using cx_test::ScreenHarness;

// Button ids the harness receives as uint8_t, both for pushed events and for click().
constexpr int kRight = cx_eng::Menu::kMouseRightButton;
constexpr int kLeft = cx_eng::Menu::kMouseLeftButton;
// The middle of each squad slot's selector, and of the all-agents strip.
constexpr Point2D kSelector[] = {{50, 110}, {110, 110}, {50, 190}, {110, 190}};
constexpr Point2D kStrip{60, 156};

// Every test starts from the select menu being shown. SetUp stops the test if the harness cannot
// show it or if the current menu is not a SelectMenu; menu_ points into the harness and is not
// owned.
class SelectMenuTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(h_.show(kMenuIdSelect));
        menu_ = h_.currentAs<SelectMenu>();
        ASSERT_NE(menu_, nullptr);
    }

    cx_knl::AgentManager &agents() { return h_.controller().agents(); }
    // Returns null for an empty squad slot, which holders() and several tests rely on.
    Agent *agent(int slot) { return agents().squadMember(size_t(slot)); }
    int money() { return h_.session().getMoney(); }
    // Skips the mouse entirely, so the option does not need to be visible or clickable for the
    // action to run.
    void act(int id, void *ctx = nullptr) { menu_->handleAction({id, ctx}); }
    // Builds the same Selection a click on the list line would deliver, with the line and its
    // model element, and passes its address as context. The pointer lives only for the duration of
    // the call.
    void choose(ListBox *list, int line) {
        ListBox::Selection selection{line, list->getModel()->getElement(uint32_t(line))};
        act(list->getId(), &selection);
    }
    // Offsets the point 10 pixels right and down from the cell's corner given by inventoryCell, so
    // presses land inside the cell rather than on its edge.
    Point2D cell(int index) {
        Point2D p = SelectMenu::inventoryCell(index);
        return {p.x + 10, p.y + 10};
    }
    // The motion is pushed before the press so the pointer is already at the point when the button
    // goes down. The tick lets the menu consume both events before the next call.
    void mouseDown(Point2D p, int button) {
        h_.system().pushMouseMotion(p.x, p.y);
        h_.system().pushMouseDown(p.x, p.y, uint8_t(button));
        h_.tick();
    }
    void mouseUp(Point2D p, int button) {
        h_.system().pushMouseMotion(p.x, p.y);
        h_.system().pushMouseUp(p.x, p.y, uint8_t(button));
        h_.tick();
    }
    // Right-drags the item of the selected agent's cell to the point.
    void drag(int index, Point2D to) {
        mouseDown(cell(index), kRight);
        mouseUp(to, kRight);
    }
    bool holds(Agent *a, WeaponInstance *item) {
        const auto &w = a->weapons();
        return std::find(w.begin(), w.end(), item) != w.end();
    }
    // Counts the squad slots whose agent holds the item, skipping empty slots; a correct move or
    // refused drop leaves exactly 1.
    int holders(WeaponInstance *item) {
        int n = 0;
        for (int slot = 0; slot < SelectMenu::kNumSquadSlots; ++slot) {
            n += agent(slot) != nullptr && holds(agent(slot), item) ? 1 : 0;
        }
        return n;
    }
    bool visible(int optionId) { return menu_->getOption(optionId)->isVisible(); }

    ScreenHarness h_;
    SelectMenu *menu_ = nullptr;
};

// Choosing a weapon line swaps the list for the buy panel, and the all-agents strip makes one buy
// serve every slot in turn.
TEST_F(SelectMenuTest, BuyingForAllAgentsStopsWhenTheMoneyRunsOut) {
    ASSERT_GT(menu_->weaponsList()->getModel()->size(), 0u);
    choose(menu_->weaponsList(), 0);
    Weapon *weapon = menu_->chosenWeapon();
    ASSERT_NE(weapon, nullptr);
    ASSERT_GT(weapon->cost(), 0);
    EXPECT_TRUE(visible(menu_->buyId()));
    EXPECT_FALSE(menu_->weaponsList()->isVisible());

    h_.click(kStrip.x, kStrip.y);
    ASSERT_TRUE(menu_->allAgents());
    size_t before[4];
    for (int slot = 0; slot < 4; ++slot) {
        ASSERT_NE(agent(slot), nullptr);
        before[slot] = agent(slot)->numWeapons();
    }
    // With cost c, money 3c-1 pays for slots 0 and 1 and leaves c-1, too little for slot 2; with c
    // = 100 that is 299, then 199, then 99. Slots 2 and 3 therefore get nothing.
    h_.session().setMoney(3 * weapon->cost() - 1);
    act(menu_->buyId());

    EXPECT_EQ(agent(0)->numWeapons(), before[0] + 1);
    EXPECT_EQ(agent(1)->numWeapons(), before[1] + 1);
    EXPECT_EQ(agent(2)->numWeapons(), before[2]);
    EXPECT_EQ(agent(3)->numWeapons(), before[3]);
    EXPECT_EQ(money(), weapon->cost() - 1);
    EXPECT_EQ(menu_->getStatic(menu_->moneyStaticId())->getText(),
              std::to_string(weapon->cost() - 1));
    // A bought weapon is appended to the end of the agent's list and starts with full ammo.
    WeaponInstance *bought = agent(0)->weapons().back();
    EXPECT_EQ(bought->getWeapon(), weapon);
    EXPECT_EQ(bought->ammoRemaining(), weapon->ammoCapacity());
    // The panel stays open for the next purchase.
    EXPECT_TRUE(visible(menu_->buyId()));
}

// A line clicked in a shop list opens its panel; once the panel closes, the
// list shows no line as chosen.
TEST_F(SelectMenuTest, ShopListForgetsTheChosenLineWhenItsPanelCloses) {
    // A point 10 pixels in and 4 pixels down from the list's corner falls on its first line.
    const auto clickFirstLine = [&](ListBox *list) {
        mouseDown({list->getX() + 10, list->getY() + 4}, kLeft);
        mouseUp({list->getX() + 10, list->getY() + 4}, kLeft);
    };
    ListBox *weapons = menu_->weaponsList();
    clickFirstLine(weapons);
    ASSERT_NE(menu_->chosenWeapon(), nullptr);
    EXPECT_EQ(weapons->getSelectedLine(), 0);
    // Cancel closes the panel and brings the list back, with its selection reset to -1.
    ASSERT_TRUE(h_.clickLabel("#MENU_CANCEL_BUT"));
    ASSERT_TRUE(weapons->isVisible());
    EXPECT_EQ(weapons->getSelectedLine(), -1);

    ASSERT_TRUE(h_.clickLabel("#MENU_MODS_BUT"));
    ListBox *mods = menu_->modsList();
    ASSERT_TRUE(mods->isVisible());
    clickFirstLine(mods);
    ASSERT_NE(menu_->chosenMod(), nullptr);
    EXPECT_EQ(mods->getSelectedLine(), 0);
    // Enough money that the purchase is not refused, so the close comes from the buy itself.
    h_.session().setMoney(1000000);
    ASSERT_TRUE(h_.clickLabel("#SELECT_BUY_BUT")); // a mod bought closes its panel
    ASSERT_TRUE(mods->isVisible());
    EXPECT_EQ(mods->getSelectedLine(), -1);
}

// Only the selected slot, slot 0 by default, receives the purchases. Money for 100 copies rules
// out the wallet as the limit, so ten buys stop at the cap of eight, and agent 1 keeps the single
// weapon the fixture starts it with.
TEST_F(SelectMenuTest, BuyingStopsAtEightWeapons) {
    choose(menu_->weaponsList(), 0);
    Weapon *weapon = menu_->chosenWeapon();
    h_.session().setMoney(100 * weapon->cost() + 1000);
    for (int i = 0; i < 10; ++i) {
        act(menu_->buyId());
    }
    EXPECT_EQ(agent(0)->numWeapons(), size_t(8));
    EXPECT_EQ(agent(1)->numWeapons(), size_t(1));
}

// The level-2 legs mod is enabled so it appears in the mods list. The money covers exactly both
// mods, so any charge for the refused second purchase would show in the balance.
TEST_F(SelectMenuTest, AModReplacesOnlyALowerVersion) {
    cx_knl::ModManager &mods = h_.controller().mods();
    cx_knl::Mod *v1 = mods.getMod(cx_knl::Mod::kModTypeLegs, cx_knl::Mod::kModVersion1);
    cx_knl::Mod *v2 = mods.getMod(cx_knl::Mod::kModTypeLegs, cx_knl::Mod::kModVersion2);
    ASSERT_NE(v1, nullptr);
    ASSERT_NE(v2, nullptr);
    mods.enableMod(cx_knl::Mod::kModTypeLegs, cx_knl::Mod::kModVersion2);
    // Switches the shop from weapons to mods.
    act(menu_->modsToggleId());
    ASSERT_TRUE(menu_->modsList()->isVisible());
    auto chooseMod = [&](cx_knl::Mod *mod) {
        int line = menu_->modsList()->getModel()->getLineForElement(mod);
        ASSERT_GE(line, 0);
        choose(menu_->modsList(), line);
        ASSERT_EQ(menu_->chosenMod(), mod);
        EXPECT_TRUE(visible(menu_->buyId()));
    };
    h_.session().setMoney(v1->cost() + v2->cost());

    chooseMod(v2);
    act(menu_->buyId());
    EXPECT_EQ(agent(0)->slot(cx_knl::Mod::kModTypeLegs), v2);
    EXPECT_EQ(money(), v1->cost());
    // Buying closes the panel.
    EXPECT_EQ(menu_->chosenMod(), nullptr);
    EXPECT_TRUE(menu_->modsList()->isVisible());

    // v1 is a lower version than the v2 already fitted: the slot keeps v2 and the money is not
    // touched.
    chooseMod(v1);
    act(menu_->buyId());
    EXPECT_EQ(agent(0)->slot(cx_knl::Mod::kModTypeLegs), v2);
    EXPECT_EQ(money(), v1->cost());
}

// Agent 2 is taken out of the mission and slot 3 is selected before rendering. The frame must be 8
// dashed lines, none starting above or left of slot 3's selector corner.
TEST_F(SelectMenuTest, SelectorFrameAndBarsAreDrawn) {
    agent(2)->setActive(false);
    h_.click(kSelector[3].x, kSelector[3].y);
    // Clearing first leaves only the calls made by this render.
    h_.system().clearDrawCalls();
    menu_->handleRender();
    const Point2D corner = SelectMenu::selectorCorner(3);
    int frameLines = 0;
    for (cx_test::DrawOp op : {cx_test::DrawOp::DashedHLine, cx_test::DrawOp::DashedVLine}) {
        for (const auto &call : h_.system().callsOf(op)) {
            EXPECT_GE(call.p.x, corner.x);
            EXPECT_GE(call.p.y, corner.y);
            ++frameLines;
        }
    }
    EXPECT_EQ(frameLines, 8);
    // One bar per agent, whether it takes part or not; the one that stays
    // behind has its own colour.
    std::vector<cx_test::DrawCall> bars;
    // The bars are picked out by their 6 x 36 size. The checks below assume they are drawn in slot
    // order.
    for (const auto &call : h_.system().callsOf(cx_test::DrawOp::FillRect)) {
        if (call.width == 6 && call.height == 36) {
            bars.push_back(call);
        }
    }
    ASSERT_EQ(bars.size(), size_t(4));
    EXPECT_EQ(bars[2].p, (Point2D{68, 166}));
    EXPECT_FALSE(bars[2].colour == bars[0].colour);
    EXPECT_TRUE(bars[1].colour == bars[0].colour);
}

// Agent 0 gets the level-2 legs mod, and one render per sex must show the right sprite at its own
// point. Female uses sprite1 at (224, 218) and male uses sprite2 at (224, 214).
TEST_F(SelectMenuTest, ModSpritesFollowTheAgentsSex) {
    cx_knl::Mod *legs =
        h_.controller().mods().getMod(cx_knl::Mod::kModTypeLegs, cx_knl::Mod::kModVersion2);
    ASSERT_NE(legs, nullptr);
    agent(0)->addMod(legs);
    struct Case {
        bool female;
        int sprite;
        Point2D at;
    };
    for (const Case &c :
         {Case{true, legs->sprite1(), {224, 218}}, Case{false, legs->sprite2(), {224, 214}}}) {
        SCOPED_TRACE(c.female);
        agent(0)->setFemale(c.female);
        cx_eng::Sprite *sprite = h_.menus().menuSprites().sprite(c.sprite);
        ASSERT_NE(sprite, nullptr);
        h_.system().clearDrawCalls();
        menu_->handleRender();
        bool drawn = false;
        for (const auto &call : h_.system().callsOf(cx_test::DrawOp::TextureExtended)) {
            // A match needs a textured call whose p is the sprite's own x() and y() and whose p2
            // is the case's point.
            drawn = drawn || (call.p2 == c.at && call.p == Point2D{sprite->x(), sprite->y()});
        }
        EXPECT_TRUE(drawn);
    }
}

// The ammo is emptied first, so the refund of the full cost cannot be put down to unused ammo.
TEST_F(SelectMenuTest, SellingGivesTheFullCostBack) {
    WeaponInstance *item = agent(0)->weapon(0);
    ASSERT_NE(item, nullptr);
    item->setAmmoRemaining(0);
    const int cost = item->getWeapon()->cost();
    const int start = money();
    // Clicking the cell chooses the item, which makes the sell option appear.
    h_.click(cell(0).x, cell(0).y);
    ASSERT_EQ(menu_->chosenItem(), item);
    EXPECT_TRUE(visible(menu_->sellId()));
    act(menu_->sellId());
    EXPECT_EQ(money(), start + cost);
    EXPECT_EQ(agent(0)->numWeapons(), size_t(0));
    EXPECT_EQ(menu_->chosenItem(), nullptr);
}

// The reload price for an empty item comes from calculateReloadingCost(0). One unit short refuses
// the reload and changes nothing; the exact price fills the item, spends everything, and hides the
// option since the item is full.
TEST_F(SelectMenuTest, ReloadFillsTheItemWhenTheMoneyIsThere) {
    WeaponInstance *item = agent(0)->weapon(0);
    const Weapon *weapon = item->getWeapon();
    ASSERT_TRUE(weapon->usesAmmo());
    item->setAmmoRemaining(0);
    const int cost = weapon->calculateReloadingCost(0);
    h_.click(cell(0).x, cell(0).y);
    ASSERT_TRUE(visible(menu_->reloadId()));

    h_.session().setMoney(cost - 1);
    act(menu_->reloadId());
    EXPECT_EQ(item->ammoRemaining(), 0);
    EXPECT_EQ(money(), cost - 1);

    h_.session().setMoney(cost);
    act(menu_->reloadId());
    EXPECT_EQ(item->ammoRemaining(), weapon->ammoCapacity());
    EXPECT_EQ(money(), 0);
    EXPECT_FALSE(visible(menu_->reloadId()));
}

// Each case right-drags slot 0's first item to a point and expects the drag to end with exactly
// one holder. Points off the selectors, or on slot 0's own selector or the strip, leave the item
// with slot 0. (139, 228) still lands in slot 3, and (82, 84) still lands in slot 1.
TEST_F(SelectMenuTest, DropTargets) {
    struct Case {
        const char *name;
        Point2D drop;
        int receiver; // -1: the item stays with slot 0
    };
    const Case cases[] = {
        {"own selector", {50, 110}, -1},
        {"all-agents strip", {60, 155}, -1},
        {"slot 1", {110, 110}, 1},
        {"slot 2", {30, 200}, 2},
        {"slot 3", {139, 228}, 3},
        {"slot 1 from its first column", {82, 84}, 1},
        {"left of the selectors", {19, 110}, -1},
        {"below the selectors", {50, 229}, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        WeaponInstance *item = agent(0)->weapon(0);
        ASSERT_NE(item, nullptr);
        // Slot 0 stays selected throughout, so cell 0 is always slot 0's first item.
        drag(0, c.drop);
        EXPECT_EQ(menu_->draggedItem(), nullptr);
        EXPECT_EQ(holders(item), 1);
        if (c.receiver < 0) {
            EXPECT_TRUE(holds(agent(0), item));
        } else {
            EXPECT_TRUE(holds(agent(c.receiver), item));
            // Back to slot 0 for the next case.
            agent(c.receiver)->removeWeapon(item);
            agent(0)->addWeapon(item);
        }
        h_.click(cell(7).x, cell(7).y); // an empty cell: nothing chosen
    }
}

// Slot 1 is selected and filled to the cap of eight before slot 0 is selected again to drag from.
// The drop is refused: the item stays with agent 0 and agent 1's count is unchanged.
TEST_F(SelectMenuTest, DropOnAFullAgentKeepsTheItem) {
    choose(menu_->weaponsList(), 0);
    h_.session().setMoney(100 * menu_->chosenWeapon()->cost());
    h_.click(kSelector[1].x, kSelector[1].y);
    for (int i = 0; i < 8; ++i) {
        act(menu_->buyId());
    }
    ASSERT_EQ(agent(1)->numWeapons(), size_t(8));
    h_.click(kSelector[0].x, kSelector[0].y);
    WeaponInstance *item = agent(0)->weapon(0);
    drag(0, kSelector[1]);
    EXPECT_TRUE(holds(agent(0), item));
    EXPECT_EQ(agent(1)->numWeapons(), size_t(8));
}

// Selling the item being dragged freed it while the drag still drew it.
TEST_F(SelectMenuTest, SellingTheDraggedItemEndsTheDrag) {
    // A right press without a release starts a drag that is still in progress.
    mouseDown(cell(0), kRight);
    ASSERT_NE(menu_->draggedItem(), nullptr);
    act(menu_->sellId());
    EXPECT_EQ(menu_->draggedItem(), nullptr);
    h_.tick(); // draws: nothing may touch the sold item
    // Releasing over slot 1 must deliver nothing, so agent 1 keeps its single weapon.
    mouseUp(kSelector[1], kRight);
    EXPECT_EQ(agent(1)->numWeapons(), size_t(1));
}

// A drag carried over to another slot's agent gave one item to two agents.
TEST_F(SelectMenuTest, SelectingAnotherSlotEndsTheDrag) {
    WeaponInstance *item = agent(0)->weapon(0);
    // The right button stays down while the left press selects slot 1.
    mouseDown(cell(0), kRight);
    ASSERT_EQ(menu_->draggedItem(), item);
    mouseDown(kSelector[1], kLeft);
    EXPECT_EQ(menu_->selectedSlot(), 1);
    EXPECT_EQ(menu_->draggedItem(), nullptr);
    // The release over slot 2 hands over nothing: the item stays with agent 0 and agent 2 keeps
    // one weapon.
    mouseUp(kSelector[2], kRight);
    EXPECT_EQ(holders(item), 1);
    EXPECT_TRUE(holds(agent(0), item));
    EXPECT_EQ(agent(2)->numWeapons(), size_t(1));
}

// A right click flips whether the agent takes part without changing the selected slot. Once slots
// 1 to 3 are out, the right click on slot 0 is refused so one agent still takes part.
TEST_F(SelectMenuTest, RightClickTogglesTakingPartButKeepsTheLastAgent) {
    h_.click(kSelector[1].x, kSelector[1].y, kRight);
    EXPECT_FALSE(agent(1)->isActive());
    EXPECT_EQ(menu_->selectedSlot(), 0);
    h_.click(kSelector[1].x, kSelector[1].y, kRight);
    EXPECT_TRUE(agent(1)->isActive());

    for (int slot : {1, 2, 3}) {
        h_.click(kSelector[slot].x, kSelector[slot].y, kRight);
    }
    h_.click(kSelector[0].x, kSelector[0].y, kRight);
    EXPECT_TRUE(agent(0)->isActive());
}

// A right click on an empty slot read its missing agent.
TEST_F(SelectMenuTest, RightClickOnAnEmptySlotDoesNothing) {
    // Slot 3 is emptied; the right click on it must neither select it nor change any other agent.
    agents().setSquadMember(3, nullptr);
    h_.click(kSelector[3].x, kSelector[3].y, kRight);
    EXPECT_EQ(agent(3), nullptr);
    EXPECT_EQ(menu_->selectedSlot(), 0);
    for (int slot = 0; slot < 3; ++slot) {
        EXPECT_TRUE(agent(slot)->isActive());
    }
}

// The roster toggle shows the roster list in place of the shop.
TEST_F(SelectMenuTest, SquadSelectionFromTheRoster) {
    act(menu_->rosterToggleId());
    TeamListBox *roster = menu_->rosterList();
    ASSERT_TRUE(roster->isVisible());
    Agent *first = agent(0);

    // An agent already in the squad changes nothing.
    int line1 = roster->getModel()->getLineForElement(agent(1));
    choose(roster, line1);
    EXPECT_EQ(agent(0), first);

    h_.click(kSelector[2].x, kSelector[2].y);
    ASSERT_EQ(menu_->selectedSlot(), 2);
    Agent *newcomer = agents().agent(5);
    ASSERT_NE(newcomer, nullptr);
    ASSERT_EQ(agents().getSquadSlotForAgent(newcomer), size_t(4));
    choose(roster, 5);
    EXPECT_EQ(agent(2), newcomer);
    EXPECT_EQ(roster->squadLines()[2], 5);
    EXPECT_NE(menu_->getStatic(menu_->subtitleStaticId())->getText().find(newcomer->getName()),
              std::string::npos);
}

// A squad slot emptied between visits kept the number of its old line.
TEST_F(SelectMenuTest, AnEmptiedSlotLosesItsRosterNumber) {
    TeamListBox *roster = menu_->rosterList();
    EXPECT_EQ(roster->squadLines()[1], 1);
    agents().setSquadMember(1, nullptr);
    menu_->handleLeave();
    ASSERT_TRUE(menu_->handleBeforeShow());
    EXPECT_EQ(roster->squadLines()[1], TeamListBox::kNoLine);
    EXPECT_EQ(roster->squadLines()[0], 0);
    EXPECT_EQ(roster->squadLines()[2], 2);
}

// The squad is cut down to slot 0 and that agent is taken out. updateAcceptEnabled is called so
// the menu rechecks after changes made straight on the agents.
TEST_F(SelectMenuTest, AcceptNeedsAnAgentTakingPart) {
    EXPECT_TRUE(menu_->getOption(menu_->acceptId())->isWidgetEnabled());
    for (int slot = 1; slot < 4; ++slot) {
        agents().setSquadMember(size_t(slot), nullptr);
    }
    agent(0)->setActive(false);
    menu_->updateAcceptEnabled();
    EXPECT_FALSE(menu_->getOption(menu_->acceptId())->isWidgetEnabled());
}

// Moving to another slot drops the chosen item but keeps its weapon type chosen. The buy option is
// then offered and sell is not.
TEST_F(SelectMenuTest, ChoosingAnItemThenAnotherSlotOffersItsTypeToBuy) {
    h_.click(cell(0).x, cell(0).y);
    ASSERT_NE(menu_->chosenItem(), nullptr);
    Weapon *weapon = menu_->chosenWeapon();
    h_.click(kSelector[1].x, kSelector[1].y);
    EXPECT_EQ(menu_->chosenItem(), nullptr);
    EXPECT_EQ(menu_->chosenWeapon(), weapon);
    EXPECT_TRUE(visible(menu_->buyId()));
    EXPECT_FALSE(visible(menu_->sellId()));
}

TEST_F(SelectMenuTest, ResearchButtonLeadsToResearch) {
    ASSERT_TRUE(h_.clickLabel("#SELECT_RES_BUT"));
    // nextMenuId is the menu the select menu asked for; the switch itself is not made here.
    EXPECT_EQ(h_.menus().nextMenuId(), kMenuIdResearch);
}

TEST_F(SelectMenuTest, AcceptLeadsToLoading) {
    ASSERT_TRUE(h_.clickLabel("#MENU_ACC_BUT"));
    EXPECT_EQ(h_.menus().nextMenuId(), kMenuIdLoading);
}

TEST_F(SelectMenuTest, EscapeLeadsToTheBriefing) {
    h_.press(cx_eng::KEY_ESCAPE);
    EXPECT_EQ(h_.menus().nextMenuId(), kMenuIdBrief);
}

} // namespace

} // namespace select_menu_test
