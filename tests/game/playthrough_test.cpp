// The whole program as a player drives it, through the main loop on the
// platform double and the synthetic data set: the campaign's first screens
// and each screen's keys. Every run ends with the window closed, exit code 0
// and no error in the log.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "engine/list_box.h"
#include "engine/system.h"
#include "game/brief_menu.h"
#include "game/campaign/game_controller.h"
#include "game/campaign/game_session.h"
#include "game/debrief_menu.h"
#include "game/game_menu_factory.h"
#include "game/gameplay_menu.h"
#include "game/load_save_menu.h"
#include "game/map_menu.h"
#include "game/select_menu.h"
#include "kernel/missions/agent.h"
#include "kernel/missions/agent_manager.h"
#include "kernel/missions/mission.h"
#include "kernel/missions/mission_manager.h"
#include "kernel/missions/weapon_manager.h"
#include "kernel/peds/ped_instance.h"
#include "kernel/world/squad.h"
#include "kernel/world/weapon.h"
#include "kernel/world/weapon_instance.h"
#include "support/mission_peds.h"
#include "support/playthrough.h"
#include "support/playthrough_routes.h"

namespace {

using cx_test::Playthrough;

using cx_test::expectCleanEnd;
using cx_test::kCountryNine;
using cx_test::killSquad;
using cx_test::kScreenBoundMs;
using cx_test::reachEquipment;
using cx_test::reachGameplay;
using cx_test::rosterSize;
using cx_test::waitForScreen;
// Opened by winning country 9.
constexpr int kCountryFour = 4;

// From the main menu: the company's name typed anew ("ACME") and its colour
// changed, accepted, back on the main menu.
void configureCompany(Playthrough &p) {
    ASSERT_TRUE(p.clickLabel("#MAIN_CONF"));
    ASSERT_NO_FATAL_FAILURE(waitForScreen(p, kMenuIdConf));
    const int colourBefore = p.session().getLogoColour();
    ASSERT_TRUE(p.clickLabel("#CONF_COL_LOGO_BUT"));
    // The colour's right arrow.
    p.click(440, 63);
    ASSERT_TRUE(p.clickLabel("#CONF_OK_BUT"));
    ASSERT_TRUE(p.clickLabel("#CONF_COM_NAME_BUT"));
    for (int i = 0; i < 20; ++i) {
        p.press(cx_eng::KEY_BACKSPACE);
    }
    p.type("ACME");
    p.press(cx_eng::KEY_RETURN);
    ASSERT_TRUE(p.clickLabel("#MENU_ACC_BUT"));
    ASSERT_NO_FATAL_FAILURE(waitForScreen(p, kMenuIdMain));
    EXPECT_EQ(p.session().getCompanyName(), "ACME");
    EXPECT_NE(p.session().getLogoColour(), colourBefore);
}

// Each screen's way in from the main menu, then Escape to its parent.
TEST(Playthrough, EscapeLeadsEachScreenToItsParentAndMainMenuKeysOpenTheirScreens) {
    struct Case {
        const char *name;
        cx_eng::CX_KeyCode mainKey; // the main menu's key to the first screen
        int first;
        bool toBriefing; // then country 9's briefing from the world map
        int escapeTo;
    };
    const Case cases[] = {
        {"configuration", cx_eng::KEY_F1, kMenuIdConf, false, kMenuIdMain},
        {"world map", cx_eng::KEY_F2, kMenuIdMap, false, kMenuIdMain},
        {"load and save", cx_eng::KEY_F4, kMenuIdLdSave, false, kMenuIdMain},
        {"briefing", cx_eng::KEY_F2, kMenuIdMap, true, kMenuIdMap},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Playthrough p;
        ASSERT_NO_FATAL_FAILURE(waitForScreen(p, kMenuIdMain));
        p.press(c.mainKey);
        ASSERT_NO_FATAL_FAILURE(waitForScreen(p, c.first));
        if (c.toBriefing) {
            auto *map = p.currentAs<MapMenu>();
            ASSERT_NE(map, nullptr);
            std::optional<cx_eng::Point2D> country = p.countryOnScreen(kCountryNine);
            ASSERT_TRUE(country.has_value());
            p.click(country->x, country->y);
            ASSERT_TRUE(p.clickLabel("#MAP_BRIEF_BUT"));
            ASSERT_NO_FATAL_FAILURE(waitForScreen(p, kMenuIdBrief));
        }
        p.press(cx_eng::KEY_ESCAPE);
        EXPECT_TRUE(p.waitFor(c.escapeTo, kScreenBoundMs)) << "at screen " << p.currentId();
        expectCleanEnd(p);
    }
}

// In a configuration panel Escape closes the panel and leaves the name as
// it was; Return keeps what was typed. The screen stays.
TEST(Playthrough, ConfigurationPanelReturnKeepsAndEscapeDropsTheTypedName) {
    Playthrough p;
    ASSERT_NO_FATAL_FAILURE(waitForScreen(p, kMenuIdMain));
    ASSERT_TRUE(p.clickLabel("#MAIN_CONF"));
    ASSERT_NO_FATAL_FAILURE(waitForScreen(p, kMenuIdConf));
    const std::string before = p.session().getCompanyName();

    ASSERT_TRUE(p.clickLabel("#CONF_COM_NAME_BUT"));
    p.type("XYZ");
    p.press(cx_eng::KEY_ESCAPE);
    p.run(300);
    EXPECT_EQ(p.currentId(), kMenuIdConf);
    ASSERT_NE(p.findOption("#CONF_COM_NAME_BUT"), nullptr) << "the panel is still open";
    ASSERT_TRUE(p.clickLabel("#MENU_ACC_BUT"));
    ASSERT_NO_FATAL_FAILURE(waitForScreen(p, kMenuIdMain));
    EXPECT_EQ(p.session().getCompanyName(), before);

    ASSERT_TRUE(p.clickLabel("#MAIN_CONF"));
    ASSERT_NO_FATAL_FAILURE(waitForScreen(p, kMenuIdConf));
    ASSERT_TRUE(p.clickLabel("#CONF_COM_NAME_BUT"));
    for (int i = 0; i < 20; ++i) {
        p.press(cx_eng::KEY_BACKSPACE);
    }
    p.type("ZED");
    p.press(cx_eng::KEY_RETURN);
    p.run(300);
    EXPECT_EQ(p.currentId(), kMenuIdConf);
    ASSERT_TRUE(p.clickLabel("#MENU_ACC_BUT"));
    ASSERT_NO_FATAL_FAILURE(waitForScreen(p, kMenuIdMain));
    EXPECT_EQ(p.session().getCompanyName(), "ZED");
    expectCleanEnd(p);
}

cx_knl::AgentManager &roster(Playthrough &p) {
    return p.app().controller().agents();
}

// The status row of the debriefing, as shown.
std::string debriefStatus(Playthrough &p) {
    auto *debrief = p.currentAs<DebriefMenu>();
    return debrief != nullptr ? debrief->value(DebriefMenu::kRowStatus)->getText() : "";
}

// Clicks the middle of a list box's line; `firstLineY` is where line 0 starts.
void clickListLine(Playthrough &p, const cx_eng::ListBox &list, int firstLineY, int line) {
    p.click(list.getX() + list.getWidth() / 2,
            firstLineY + line * cx_eng::ListBox::kLineHeight + cx_eng::ListBox::kLineHeight / 2);
}

// On the world map, as the player sees them: country 9, clicked, shows its
// owner's figures and tax controls; country 4, clicked, offers its briefing.
void expectCountryNineOwnedAndFourOpen(Playthrough &p) {
    auto *map = p.currentAs<MapMenu>();
    ASSERT_NE(map, nullptr);
    for (int country : {kCountryNine, kCountryFour}) {
        SCOPED_TRACE(country);
        std::optional<cx_eng::Point2D> at = p.countryOnScreen(country);
        ASSERT_TRUE(at.has_value());
        p.click(at->x, at->y);
        ASSERT_EQ(p.session().getSelectedBlockId(), country);
        const bool nine = country == kCountryNine;
        EXPECT_EQ(map->getStatic(map->ownerLabelStaticId())->getText(),
                  p.text(nine ? "#MAP_STAT" : "#MAP_OWN"));
        EXPECT_EQ(map->getOption(map->taxIncreaseId())->isVisible(), nine);
        EXPECT_EQ(p.session().getBlock(country)->status,
                  nine ? Block::kStatusOwned : Block::kStatusAvailable);
    }
    EXPECT_TRUE(map->getOption(map->briefOptionId())->isVisible());
}

// Escape aborts the mission: the aborted film, then the debriefing of an
// aborted mission, and the squad has the weapons it went in with.
TEST(Playthrough, EscapeInGameplayAbortsThroughTheFilmToTheDebriefing) {
    Playthrough p;
    ASSERT_NO_FATAL_FAILURE(reachEquipment(p));
    std::vector<cx_knl::WeaponInstance *> carried[SelectMenu::kNumSquadSlots];
    for (size_t slot = 0; slot < SelectMenu::kNumSquadSlots; ++slot) {
        ASSERT_NE(roster(p).squadMember(slot), nullptr) << slot;
        carried[slot] = roster(p).squadMember(slot)->weapons();
        ASSERT_FALSE(carried[slot].empty()) << slot;
    }
    ASSERT_TRUE(p.clickLabel("#MENU_ACC_BUT"));
    ASSERT_NO_FATAL_FAILURE(waitForScreen(p, kMenuIdGameplay));
    // The weapons went into the mission with the agents' peds.
    for (size_t slot = 0; slot < SelectMenu::kNumSquadSlots; ++slot) {
        EXPECT_EQ(roster(p).squadMember(slot)->numWeapons(), 0u) << slot;
    }
    p.run(500);
    p.press(cx_eng::KEY_ESCAPE);
    EXPECT_EQ(p.app().controller().missions().mission()->status(), cx_knl::Mission::kAborted);
    ASSERT_NO_FATAL_FAILURE(waitForScreen(p, kMenuIdFliMissionAborted, false));
    ASSERT_NO_FATAL_FAILURE(waitForScreen(p, kMenuIdDebrief));
    ASSERT_NE(p.app().controller().missions().mission(), nullptr);
    EXPECT_EQ(p.app().controller().missions().mission()->status(), cx_knl::Mission::kAborted);
    EXPECT_EQ(debriefStatus(p), p.text("#DEBRIEF_MIS_ABORT"));
    for (size_t slot = 0; slot < SelectMenu::kNumSquadSlots; ++slot) {
        ASSERT_NE(roster(p).squadMember(slot), nullptr) << slot;
        EXPECT_EQ(roster(p).squadMember(slot)->weapons(), carried[slot]) << slot;
    }
    expectCleanEnd(p);
}

// All agents selected, Ctrl+D until the squad is dead: the mission fails,
// Space plays the failed film, then the debriefing of a failed mission. Back
// on the equipment screen the squad's slots are empty and the roster's
// other agents fill them.
TEST(Playthrough, SquadKilledWithCtrlDFailsTheMissionThenOtherRecruitsFillTheEmptySlots) {
    Playthrough p;
    ASSERT_NO_FATAL_FAILURE(reachGameplay(p));
    const size_t rosterBefore = rosterSize(p);
    ASSERT_NO_FATAL_FAILURE(killSquad(p));
    EXPECT_EQ(p.currentId(), kMenuIdGameplay) << "the screen waits for Space";
    p.press(cx_eng::KEY_SPACE);
    ASSERT_NO_FATAL_FAILURE(waitForScreen(p, kMenuIdFliFailedMission, false));
    ASSERT_NO_FATAL_FAILURE(waitForScreen(p, kMenuIdDebrief));
    EXPECT_EQ(debriefStatus(p), p.text("#DEBRIEF_MIS_FAILED"));
    // The four dead agents are gone from the roster once the mission is handed over.
    EXPECT_EQ(rosterSize(p), rosterBefore - 4);

    ASSERT_TRUE(p.clickLabel("#MENU_ACC_BUT"));
    ASSERT_NO_FATAL_FAILURE(waitForScreen(p, kMenuIdMap));
    ASSERT_EQ(p.session().getSelectedBlockId(), kCountryNine);
    ASSERT_TRUE(p.clickLabel("#MAP_BRIEF_BUT"));
    ASSERT_NO_FATAL_FAILURE(waitForScreen(p, kMenuIdBrief));
    ASSERT_TRUE(p.clickLabel("#MENU_ACC_BUT"));
    ASSERT_NO_FATAL_FAILURE(waitForScreen(p, kMenuIdSelect));
    auto *select = p.currentAs<SelectMenu>();
    ASSERT_NE(select, nullptr);
    for (size_t slot = 0; slot < SelectMenu::kNumSquadSlots; ++slot) {
        EXPECT_EQ(roster(p).squadMember(slot), nullptr) << slot;
    }

    // The roster list offers the survivors; a click on an empty slot, then on
    // a line, puts that agent there.
    ASSERT_TRUE(p.clickLabel("#SELECT_TEAM_BUT"));
    cx_eng::TeamListBox *list = select->rosterList();
    ASSERT_TRUE(list->isVisible());
    std::vector<int> offered;
    for (uint32_t line = 0; line < list->getModel()->size(); ++line) {
        if (list->getModel()->getElement(line) != nullptr) {
            offered.push_back(static_cast<int>(line));
        }
    }
    ASSERT_EQ(offered.size(), rosterSize(p));
    ASSERT_GE(offered.size(), 2u);
    const cx_eng::Point2D selectors[] = {{50, 110}, {110, 110}};
    for (int slot = 0; slot < 2; ++slot) {
        SCOPED_TRACE(slot);
        p.click(selectors[slot].x, selectors[slot].y);
        ASSERT_EQ(select->selectedSlot(), slot);
        const int line = offered[static_cast<size_t>(slot)];
        clickListLine(p, *list, list->firstLineY(), line);
        auto *recruit = static_cast<cx_knl::Agent *>(list->getModel()->getElement(line));
        EXPECT_EQ(roster(p).squadMember(static_cast<size_t>(slot)), recruit);
        EXPECT_EQ(list->squadLines()[static_cast<size_t>(slot)], line);
        EXPECT_NE(select->getStatic(select->subtitleStaticId())->getText().find(recruit->getName()),
                  std::string::npos);
    }

    // The new squad goes on the mission.
    ASSERT_TRUE(p.clickLabel("#MENU_ACC_BUT"));
    ASSERT_NO_FATAL_FAILURE(waitForScreen(p, kMenuIdGameplay));
    const cx_knl::Squad *squad = p.app().controller().missions().mission()->getSquad();
    ASSERT_NE(squad, nullptr);
    EXPECT_NE(squad->member(0), nullptr);
    EXPECT_NE(squad->member(1), nullptr);
    EXPECT_EQ(squad->member(2), nullptr);
    expectCleanEnd(p);
}

// The campaign's first mission as a player wins it. The company configured,
// country 9's briefing buys information; a pistol bought for the first agent
// goes with it into the mission, after a look at research. The squad
// selected, its leader's gun drawn, it follows the target across the map and
// shoots it: the objective completes, Space plays the won film, the
// debriefing follows and then the world map with country 9 ours and country 4
// open. Saved, reset and loaded, the campaign is as it was.
TEST(Playthrough, ConfiguredCompanyBuysInformationAndAPistolShootsTheTargetWinsSavesAndLoads) {
    Playthrough p;
    ASSERT_NO_FATAL_FAILURE(waitForScreen(p, kMenuIdMain));
    ASSERT_NO_FATAL_FAILURE(configureCompany(p));
    const int colour = p.session().getLogoColour();
    ASSERT_NO_FATAL_FAILURE(cx_test::reachBriefing(p));
    const int moneyAtBriefing = p.session().getMoney();
    const int infosBought = p.session().getBlock(kCountryNine)->infosBought;
    ASSERT_TRUE(p.clickLabel("#BRIEF_INFO"));
    p.frame();
    EXPECT_EQ(p.session().getBlock(kCountryNine)->infosBought, infosBought + 1);
    EXPECT_LT(p.session().getMoney(), moneyAtBriefing);
    ASSERT_TRUE(p.clickLabel("#MENU_ACC_BUT"));
    ASSERT_NO_FATAL_FAILURE(waitForScreen(p, kMenuIdSelect));
    EXPECT_EQ(p.session().getBlock(kCountryFour)->status, Block::kStatusLocked);
    auto *select = p.currentAs<SelectMenu>();
    ASSERT_NE(select, nullptr);
    cx_knl::Weapon *pistol =
        p.app().controller().weapons().getAvailable(cx_knl::Weapon::kWeaponTypePistol);
    ASSERT_NE(pistol, nullptr) << "the pistol is on sale from the start";
    cx_knl::Agent *buyer = roster(p).squadMember(static_cast<size_t>(select->selectedSlot()));
    ASSERT_NE(buyer, nullptr);
    const size_t held = buyer->numWeapons();
    const int moneyBefore = p.session().getMoney();
    const int line = select->weaponsList()->getModel()->getLineForElement(pistol);
    ASSERT_GE(line, 0);
    clickListLine(p, *select->weaponsList(), select->weaponsList()->getY(), line);
    ASSERT_EQ(select->chosenWeapon(), pistol);
    ASSERT_TRUE(p.clickLabel("#SELECT_BUY_BUT"));
    ASSERT_EQ(buyer->numWeapons(), held + 1);
    cx_knl::WeaponInstance *bought = buyer->weapons().back();
    EXPECT_EQ(bought->getWeapon(), pistol);
    EXPECT_EQ(p.session().getMoney(), moneyBefore - pistol->cost());
    // Research and back to the equipment, the purchase kept.
    ASSERT_TRUE(p.clickLabel("#SELECT_RES_BUT"));
    ASSERT_NO_FATAL_FAILURE(waitForScreen(p, kMenuIdResearch));
    p.press(cx_eng::KEY_ESCAPE);
    ASSERT_NO_FATAL_FAILURE(waitForScreen(p, kMenuIdSelect));
    ASSERT_EQ(p.currentAs<SelectMenu>(), select);
    ASSERT_EQ(buyer->weapons().back(), bought);
    ASSERT_TRUE(p.clickLabel("#MENU_ACC_BUT"));
    ASSERT_NO_FATAL_FAILURE(waitForScreen(p, kMenuIdGameplay));
    ASSERT_NE(p.app().controller().missions().mission(), nullptr);
    const cx_knl::Squad *squad = p.app().controller().missions().mission()->getSquad();
    ASSERT_NE(squad, nullptr);
    ASSERT_NE(squad->member(static_cast<size_t>(select->selectedSlot())), nullptr);
    const std::vector<cx_knl::WeaponInstance *> &inMission =
        squad->member(static_cast<size_t>(select->selectedSlot()))->weapons();
    EXPECT_NE(std::find(inMission.begin(), inMission.end(), bought), inMission.end());

    auto *gameplay = p.currentAs<GameplayMenu>();
    ASSERT_NE(gameplay, nullptr);
    cx_knl::Mission *mission = p.app().controller().missions().mission();
    cx_knl::PedInstance *target = cx_test::enemyAgent(*mission);
    ASSERT_NE(target, nullptr);
    p.press(cx_eng::KEY_0);
    ASSERT_EQ(gameplay->selection().size(), 4u);
    cx_knl::PedInstance *lead = gameplay->selection().leader();
    ASSERT_NE(lead, nullptr);
    if (const std::optional<size_t> gun = cx_test::firstShootingWeapon(*lead)) {
        p.press(static_cast<cx_eng::CX_KeyCode>(cx_eng::KEY_F1 + *gun));
    }
    ASSERT_NE(lead->selectedWeapon(), nullptr);

    const auto near = [&] {
        const int dx = target->tileX() - lead->tileX();
        const int dy = target->tileY() - lead->tileY();
        return dx * dx + dy * dy <= 25;
    };
    for (int round = 0; round < 120 && mission->status() == cx_knl::Mission::kRunning; ++round) {
        if (target->isDead()) {
            p.frame();
            continue;
        }
        std::optional<cx_eng::Point2D> at = p.objectOnScreen(target);
        ASSERT_TRUE(at.has_value()) << "round " << round;
        if (!near()) {
            p.click(at->x, at->y);
            p.run(1000);
            continue;
        }
        p.system().setMousePos(*at);
        p.system().pushMouseDown(at->x, at->y, cx_eng::kMouseButtonRight);
        p.run(600);
        p.system().pushMouseUp(at->x, at->y, cx_eng::kMouseButtonRight);
        p.frame();
    }
    ASSERT_EQ(mission->status(), cx_knl::Mission::kCompleted);
    p.press(cx_eng::KEY_SPACE);
    ASSERT_NO_FATAL_FAILURE(waitForScreen(p, kMenuIdFliSuccess, false));
    ASSERT_NO_FATAL_FAILURE(waitForScreen(p, kMenuIdDebrief));
    EXPECT_EQ(debriefStatus(p), p.text("#DEBRIEF_MIS_COMP"));
    ASSERT_TRUE(p.clickLabel("#MENU_ACC_BUT"));
    ASSERT_NO_FATAL_FAILURE(waitForScreen(p, kMenuIdMap));
    ASSERT_NO_FATAL_FAILURE(expectCountryNineOwnedAndFourOpen(p));

    // Saved in slot 0, the campaign reset, slot 0 loaded: the world map as saved.
    const int money = p.session().getMoney();
    ASSERT_TRUE(p.clickLabel("#MENU_MAIN_BUT"));
    ASSERT_NO_FATAL_FAILURE(waitForScreen(p, kMenuIdMain));
    ASSERT_TRUE(p.clickLabel("#MAIN_LOAD_SAVE"));
    ASSERT_NO_FATAL_FAILURE(waitForScreen(p, kMenuIdLdSave));
    const cx_eng::Point2D slot0{LoadSaveMenu::X_ORIGIN + 40, LoadSaveMenu::Y_ORIGIN + 10};
    p.click(slot0.x, slot0.y);
    p.type("WON");
    ASSERT_TRUE(p.clickLabel("#LS_SAVE_BUT"));
    ASSERT_NO_FATAL_FAILURE(waitForScreen(p, kMenuIdMain));

    ASSERT_TRUE(p.clickLabel("#MAIN_RESET"));
    ASSERT_NO_FATAL_FAILURE(waitForScreen(p, kMenuIdMain));
    ASSERT_NE(p.session().getBlock(kCountryNine)->status, Block::kStatusOwned);

    ASSERT_TRUE(p.clickLabel("#MAIN_LOAD_SAVE"));
    ASSERT_NO_FATAL_FAILURE(waitForScreen(p, kMenuIdLdSave));
    p.click(slot0.x, slot0.y);
    ASSERT_TRUE(p.clickLabel("#LS_LOAD_BUT"));
    ASSERT_NO_FATAL_FAILURE(waitForScreen(p, kMenuIdMain));
    EXPECT_EQ(p.session().getBlock(kCountryNine)->status, Block::kStatusOwned);
    EXPECT_EQ(p.session().getMoney(), money);
    EXPECT_EQ(p.session().getCompanyName(), "ACME");
    EXPECT_EQ(p.session().getLogoColour(), colour);
    ASSERT_TRUE(p.clickLabel("#MAIN_BEGIN"));
    ASSERT_NO_FATAL_FAILURE(waitForScreen(p, kMenuIdMap));
    ASSERT_NO_FATAL_FAILURE(expectCountryNineOwnedAndFourOpen(p));
    expectCleanEnd(p);
}

// A click on a tile of the map walks the selected squad there; while P has
// the game paused nobody moves.
TEST(Playthrough, ClickOnATileWalksTheSquadAndPauseHoldsIt) {
    Playthrough p;
    ASSERT_NO_FATAL_FAILURE(reachGameplay(p));
    auto *gameplay = p.currentAs<GameplayMenu>();
    ASSERT_NE(gameplay, nullptr);
    p.press(cx_eng::KEY_0);
    cx_knl::PedInstance *lead = gameplay->selection().leader();
    ASSERT_NE(lead, nullptr);
    const cx_knl::TilePoint start = lead->position();

    p.press(cx_eng::KEY_p);
    cx_knl::TilePoint there(start.tx + 3, start.ty, start.tz);
    ASSERT_TRUE(p.clickTile(there));
    p.run(3000);
    EXPECT_EQ(lead->tileX(), start.tx);
    EXPECT_EQ(lead->tileY(), start.ty);
    p.press(cx_eng::KEY_p);

    ASSERT_TRUE(p.clickTile(there));
    p.run(8000);
    EXPECT_LE(std::abs(lead->tileX() - there.tx), 1);
    EXPECT_LE(std::abs(lead->tileY() - there.ty), 1);
    expectCleanEnd(p);
}

} // namespace
