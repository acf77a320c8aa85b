// Each screen's keys and mouse through the real program on the platform
// double: what a player sees change when pressing or clicking. The screens'
// own tests go into depth; here every route is taken once from the main loop.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/fli_menu.h"
#include "engine/list_box.h"
#include "engine/system.h"
#include "game/brief_menu.h"
#include "game/campaign/game_controller.h"
#include "game/campaign/game_session.h"
#include "game/game_menu_factory.h"
#include "game/gameplay_menu.h"
#include "game/map_menu.h"
#include "game/map_renderer.h"
#include "game/research_menu.h"
#include "game/select_menu.h"
#include "kernel/missions/agent.h"
#include "kernel/missions/agent_manager.h"
#include "kernel/missions/mission.h"
#include "kernel/missions/mission_manager.h"
#include "kernel/missions/research.h"
#include "kernel/peds/ped_instance.h"
#include "kernel/world/weapon_instance.h"
#include "support/briefing_builder.h"
#include "support/playthrough.h"
#include "support/synthetic_dataset.h"
#include "support/temp_dir.h"

namespace {

using cx_eng::Point2D;
using cx_test::Playthrough;

constexpr unsigned int kScreenBoundMs = 60000;
constexpr int kCountryNine = 9;
constexpr int kLeft = cx_eng::Menu::kMouseLeftButton;
constexpr int kRight = cx_eng::Menu::kMouseRightButton;
// More than the gameplay screen's double-press window.
constexpr unsigned int kAfterDoublePressMs = 500;

void expectCleanEnd(Playthrough &p) {
    EXPECT_EQ(p.finish(), 0);
    EXPECT_NE(p.logText(), "");
    EXPECT_EQ(p.logErrors(), "");
}

// From the title to the world map with country 9 selected.
void reachWorldMap(Playthrough &p) {
    ASSERT_TRUE(p.waitFor(kMenuIdMain, kScreenBoundMs)) << "at screen " << p.currentId();
    ASSERT_TRUE(p.clickLabel("#MAIN_BEGIN"));
    ASSERT_TRUE(p.waitFor(kMenuIdMap, kScreenBoundMs)) << "at screen " << p.currentId();
    std::optional<Point2D> country = p.countryOnScreen(kCountryNine);
    ASSERT_TRUE(country.has_value());
    p.click(country->x, country->y);
    ASSERT_EQ(p.session().getSelectedBlockId(), kCountryNine);
}

void reachBriefing(Playthrough &p) {
    ASSERT_NO_FATAL_FAILURE(reachWorldMap(p));
    ASSERT_TRUE(p.clickLabel("#MAP_BRIEF_BUT"));
    ASSERT_TRUE(p.waitFor(kMenuIdBrief, kScreenBoundMs)) << "at screen " << p.currentId();
}

void reachEquipment(Playthrough &p) {
    ASSERT_NO_FATAL_FAILURE(reachBriefing(p));
    ASSERT_TRUE(p.clickLabel("#MENU_ACC_BUT"));
    ASSERT_TRUE(p.waitFor(kMenuIdSelect, kScreenBoundMs)) << "at screen " << p.currentId();
}

void reachGameplay(Playthrough &p) {
    ASSERT_NO_FATAL_FAILURE(reachEquipment(p));
    ASSERT_TRUE(p.clickLabel("#MENU_ACC_BUT"));
    ASSERT_TRUE(p.waitFor(kMenuIdGameplay, kScreenBoundMs)) << "at screen " << p.currentId();
    ASSERT_NE(p.currentAs<GameplayMenu>(), nullptr);
}

// F3 asks for a custom mission file; F5 starts a new campaign; F6 quits.
TEST(PlaythroughKeys, MainMenuF3AsksForAMissionF5ResetsTheCampaignF6Quits) {
    cx_test::TempDir custom("custom-mission");
    cx_test::writeMissionFiles(custom.path());
    // A name that points at mission 77, which no folder holds.
    cx_test::TempDir stray("stray-file");
    stray.write("notes77.txt", "not a mission");

    Playthrough p;
    ASSERT_TRUE(p.waitFor(kMenuIdMain, kScreenBoundMs)) << "at screen " << p.currentId();
    const int freshMoney = p.session().getMoney();

    struct Case {
        const char *name;
        std::function<void()> before;
        cx_eng::CX_KeyCode key;
        int screen; // -1: the program ends
        std::function<void()> check;
    };
    const std::vector<Case> cases = {
        {"F3, the dialog cancelled", [&] { p.system().setBrowseResult(std::nullopt); },
         cx_eng::KEY_F3, kMenuIdMain,
         [&] {
             ASSERT_EQ(p.system().browseCalls().size(), 1u);
             EXPECT_EQ(p.system().browseCalls()[0].title, "Select Custom Kallorine Mission");
             EXPECT_TRUE(p.system().errors().empty());
         }},
        {"F3, a file of no mission", [&] { p.system().setBrowseResult(stray / "notes77.txt"); },
         cx_eng::KEY_F3, kMenuIdMain,
         [&] {
             EXPECT_EQ(p.system().browseCalls().size(), 2u);
             EXPECT_EQ(p.system().errors().size(), 1u) << "the controller's error in a box";
             EXPECT_FALSE(p.session().isCustomMission());
         }},
        {"F3, a mission's level file", [&] { p.system().setBrowseResult(custom / "game01.dat"); },
         cx_eng::KEY_F3, kMenuIdBrief,
         [&] {
             EXPECT_TRUE(p.session().isCustomMission());
             // Back on the main menu the campaign's own missions are played again.
             p.press(cx_eng::KEY_ESCAPE);
             ASSERT_TRUE(p.waitFor(kMenuIdMap, kScreenBoundMs)) << "at " << p.currentId();
             p.press(cx_eng::KEY_ESCAPE);
             ASSERT_TRUE(p.waitFor(kMenuIdMain, kScreenBoundMs)) << "at " << p.currentId();
             EXPECT_FALSE(p.session().isCustomMission());
         }},
        {"F5", [&] { p.session().setMoney(freshMoney + 12345); }, cx_eng::KEY_F5, kMenuIdMain,
         [&] { EXPECT_EQ(p.session().getMoney(), freshMoney); }},
        {"F6", [] {}, cx_eng::KEY_F6, -1, [&] { EXPECT_TRUE(p.ended()); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.before();
        p.press(c.key);
        if (c.screen >= 0) {
            ASSERT_TRUE(p.waitFor(c.screen, kScreenBoundMs)) << "at screen " << p.currentId();
        } else {
            p.run(kScreenBoundMs);
        }
        c.check();
    }
    expectCleanEnd(p);
}

// The next country with a status other than locked, from `from` forwards
// (+1) or backwards (-1), wrapping round.
int nextOpenCountry(GameSession &session, int from, int step) {
    for (int i = 1; i < GameSession::NB_MISSION; ++i) {
        const int c = (from + step * i + GameSession::NB_MISSION) % GameSession::NB_MISSION;
        if (session.getBlock(c)->status != Block::kStatusLocked) {
            return c;
        }
    }
    return from;
}

// Right and Left walk through the open countries; PgUp and PgDn change the
// tax of one of the player's countries by 10, the tax buttons' hot keys Up
// and Down by 1 (10 with Ctrl). None of them taxes a country not ours.
TEST(PlaythroughKeys, WorldMapArrowsSelectCountriesAndTaxKeysChangeTheRateOfOurs) {
    Playthrough p;
    ASSERT_NO_FATAL_FAILURE(reachWorldMap(p));
    GameSession &session = p.session();
    auto *map = p.currentAs<MapMenu>();
    ASSERT_NE(map, nullptr);
    // A new campaign opens country 9 alone; country 4 is opened here as
    // winning 9 would, so that Right wraps round to it and Left back.
    constexpr int kCountryFour = 4;
    ASSERT_EQ(nextOpenCountry(session, kCountryNine, 1), kCountryNine);
    Block *nine = session.getBlock(kCountryNine);
    const int availableStatus = nine->status;
    const auto rate = [nine] { return nine->taxRate + nine->taxChange; };

    struct Case {
        const char *name;
        cx_eng::CX_KeyCode key;
        int mods;
        bool fourOpen;
        bool ours;
        int selected;
        int taxDelta;
    };
    const Case cases[] = {
        {"Right, no other country open", cx_eng::KEY_RIGHT, 0, false, false, kCountryNine, 0},
        {"Left, no other country open", cx_eng::KEY_LEFT, 0, false, false, kCountryNine, 0},
        {"Right", cx_eng::KEY_RIGHT, 0, true, false, kCountryFour, 0},
        {"Left", cx_eng::KEY_LEFT, 0, true, false, kCountryNine, 0},
        {"PgUp on a country not ours", cx_eng::KEY_PAGEUP, 0, true, false, kCountryNine, 0},
        {"Up on a country not ours", cx_eng::KEY_UP, 0, true, false, kCountryNine, 0},
        // The country is made ours here: winning it is another run's work.
        {"PgUp", cx_eng::KEY_PAGEUP, 0, true, true, kCountryNine, 10},
        {"PgDn", cx_eng::KEY_PAGEDOWN, 0, true, true, kCountryNine, -10},
        {"Up", cx_eng::KEY_UP, 0, true, true, kCountryNine, 1},
        {"Down", cx_eng::KEY_DOWN, 0, true, true, kCountryNine, -1},
        {"Ctrl+Up", cx_eng::KEY_UP, cx_eng::KMD_LCTRL, true, true, kCountryNine, 10},
        {"Ctrl+Down", cx_eng::KEY_DOWN, cx_eng::KMD_LCTRL, true, true, kCountryNine, -10},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.fourOpen) {
            session.getBlock(kCountryFour)->status = Block::kStatusAvailable;
        }
        if (c.ours != (nine->status == Block::kStatusOwned)) {
            nine->status = c.ours ? Block::kStatusOwned : availableStatus;
            // Any key shows the selected country again: its tax buttons with it.
            p.press(cx_eng::KEY_a);
        }
        const int before = rate();
        p.holdModifiers(c.mods);
        p.press(c.key, c.mods);
        p.holdModifiers(0);
        EXPECT_EQ(session.getSelectedBlockId(), c.selected);
        EXPECT_EQ(rate(), before + c.taxDelta);
        EXPECT_EQ(p.currentId(), kMenuIdMap);
        if (c.ours) {
            EXPECT_EQ(map->getStatic(map->taxRateStaticId())->getText(),
                      fmt::format("@   {}%", rate()));
        }
    }
    expectCleanEnd(p);
}

// A briefing of three pages: Right and Left turn them, and neither goes past
// the first or the last. Left clicks on the minimap's outer thirds scroll it
// by the step of its zoom towards that side; its middle and right clicks do not.
TEST(PlaythroughKeys, BriefingPageArrowsTurnThePagesAndMinimapClicksScrollIt) {
    // Mission 1's briefing from a mission folder: twenty paragraphs, a line
    // and an empty line each, 39 lines on three pages.
    cx_test::TempDir folder("long-briefing");
    cx_test::BriefingBuilder briefing;
    briefing.infoCost(2000).enhancementCost(1000);
    std::string text;
    for (int line = 1; line <= 20; ++line) {
        text += fmt::format("Line {}\n\n", line);
    }
    briefing.text(text).text("More.");
    for (const int language : {0, 1, 2, 3}) {
        briefing.write(folder / fmt::format("miss{:02}.dat", 1 + 100 * language));
    }
    Playthrough p({"-D", folder.path().string()});
    ASSERT_NO_FATAL_FAILURE(reachBriefing(p));
    auto *brief = p.currentAs<BriefMenu>();
    ASSERT_NE(brief, nullptr);

    struct Page {
        const char *name;
        cx_eng::CX_KeyCode key;
        int firstLine;
    };
    const Page pages[] = {
        {"Right", cx_eng::KEY_RIGHT, 14},
        {"Right to the last", cx_eng::KEY_RIGHT, 28},
        {"Right on the last", cx_eng::KEY_RIGHT, 28},
        {"Left", cx_eng::KEY_LEFT, 14},
        {"Left to the first", cx_eng::KEY_LEFT, 0},
        {"Left on the first", cx_eng::KEY_LEFT, 0},
    };
    for (const Page &c : pages) {
        SCOPED_TRACE(c.name);
        p.press(c.key);
        EXPECT_EQ(brief->firstLine(), c.firstLine);
        EXPECT_EQ(brief->lines()[0], fmt::format("Line {}", c.firstLine / 2 + 1));
        EXPECT_EQ(brief->getOption(brief->prevPageId())->isVisible(), c.firstLine > 0);
        EXPECT_EQ(brief->getOption(brief->nextPageId())->isVisible(), c.firstLine < 28);
    }

    BriefMinimapRenderer &minimap = brief->minimap();
    const int shown = BriefMenu::kMiniMapWidth / minimap.pixpertile();
    const int step = minimap.scrollStep();
    ASSERT_GT(step, 0);
    ASSERT_GT(minimap.mapWidth(), shown + step) << "the map is wider than the minimap";
    ASSERT_GT(minimap.mapHeight(), shown + step);
    const auto scrolled = [&](int at, int dir, int size) {
        if (dir > 0) {
            return at + step + shown >= size ? size - shown : at + step;
        }
        if (dir < 0) {
            return at < step ? 0 : at - step;
        }
        return at;
    };
    struct Click {
        const char *name;
        Point2D point;
        int button;
        int dx;
        int dy;
    };
    const Click clicks[] = {
        {"right third", {610, 280}, kLeft, 1, 0},
        {"bottom third", {564, 330}, kLeft, 0, 1},
        {"bottom right corner", {620, 336}, kLeft, 1, 1},
        {"left third", {506, 280}, kLeft, -1, 0},
        {"top third", {564, 222}, kLeft, 0, -1},
        {"top left corner", {506, 222}, kLeft, -1, -1},
        {"middle", {564, 280}, kLeft, 0, 0},
        {"right third, right button", {610, 280}, kRight, 0, 0},
    };
    for (const Click &c : clicks) {
        SCOPED_TRACE(c.name);
        const int x = minimap.worldTileX();
        const int y = minimap.worldTileY();
        p.click(c.point.x, c.point.y, c.button);
        EXPECT_EQ(minimap.worldTileX(), scrolled(x, c.dx, minimap.mapWidth()));
        EXPECT_EQ(minimap.worldTileY(), scrolled(y, c.dy, minimap.mapHeight()));
        EXPECT_EQ(p.currentId(), kMenuIdBrief);
    }
    expectCleanEnd(p);
}

// A project started, Up and Down change its funding a level at a time
// through the funding buttons' hot keys.
TEST(PlaythroughKeys, ResearchUpAndDownChangeTheFundingOfTheProjectOnTheGraph) {
    Playthrough p;
    ASSERT_NO_FATAL_FAILURE(reachEquipment(p));
    ASSERT_TRUE(p.clickLabel("#SELECT_RES_BUT"));
    ASSERT_TRUE(p.waitFor(kMenuIdResearch, kScreenBoundMs)) << "at screen " << p.currentId();
    auto *research = p.currentAs<ResearchMenu>();
    ASSERT_NE(research, nullptr);
    cx_eng::ListBox *projects = research->weaponProjects();
    ASSERT_GT(projects->getModel()->size(), 0u);
    // The first line of the project list, then the start button.
    p.click(projects->getX() + 10, projects->getY() + cx_eng::ListBox::kLineHeight / 2);
    ASSERT_NE(research->chosenProject(), nullptr);
    ASSERT_TRUE(p.clickLabel("#RES_RES_BUT"));
    cx_knl::Research *project = research->graphProject();
    ASSERT_NE(project, nullptr);

    struct Case {
        cx_eng::CX_KeyCode key;
        int delta;
    };
    const Case cases[] = {{cx_eng::KEY_UP, 1}, {cx_eng::KEY_UP, 1}, {cx_eng::KEY_DOWN, -1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key == cx_eng::KEY_UP ? "Up" : "Down");
        const int level = project->getFundingLevel();
        p.press(c.key);
        EXPECT_EQ(project->getFundingLevel(), level + c.delta);
        EXPECT_EQ(research->getStatic(research->fundingStaticId())->getText(),
                  std::to_string(project->getCurrFunding()));
    }
    expectCleanEnd(p);
}

// The title film waits on its last frame; a key or a click leads on to the
// main menu.
TEST(PlaythroughKeys, AKeyOrAClickEndsTheTitleFilm) {
    struct Case {
        const char *name;
        bool click;
    };
    for (const Case c : {Case{"a key", false}, Case{"a click", true}}) {
        SCOPED_TRACE(c.name);
        Playthrough p;
        ASSERT_TRUE(p.waitFor(kMenuIdFliTitle, kScreenBoundMs, false))
            << "at screen " << p.currentId();
        p.run(3000);
        ASSERT_EQ(p.currentId(), kMenuIdFliTitle) << "the film waits for the player";
        if (c.click) {
            p.click(320, 200);
        } else {
            p.press(cx_eng::KEY_RETURN);
        }
        EXPECT_TRUE(p.waitFor(kMenuIdMain, 2000, false)) << "at screen " << p.currentId();
        expectCleanEnd(p);
    }
}

// A right-drag of a weapon from the selected agent's inventory onto another
// agent's box hands it over.
TEST(PlaythroughKeys, EquipmentRightDragGivesAWeaponToAnotherAgent) {
    Playthrough p;
    ASSERT_NO_FATAL_FAILURE(reachEquipment(p));
    auto *select = p.currentAs<SelectMenu>();
    ASSERT_NE(select, nullptr);
    cx_knl::AgentManager &agents = p.app().controller().agents();
    cx_knl::Agent *giver = agents.squadMember(0);
    cx_knl::Agent *taker = agents.squadMember(1);
    ASSERT_NE(giver, nullptr);
    ASSERT_NE(taker, nullptr);
    ASSERT_EQ(select->selectedSlot(), 0);
    ASSERT_GT(giver->numWeapons(), 0u);
    cx_knl::WeaponInstance *item = giver->weapon(0);
    const size_t given = giver->numWeapons();
    const size_t taken = taker->numWeapons();

    const Point2D cell = SelectMenu::inventoryCell(0);
    p.drag({cell.x + 10, cell.y + 10}, {110, 110}, kRight);
    EXPECT_EQ(select->draggedItem(), nullptr);
    EXPECT_EQ(giver->numWeapons(), given - 1);
    ASSERT_EQ(taker->numWeapons(), taken + 1);
    EXPECT_EQ(taker->weapon(static_cast<uint8_t>(taken)), item);
    expectCleanEnd(p);
}

} // namespace
