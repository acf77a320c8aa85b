// Each screen's keys and mouse through the real program on the platform
// double: what a player sees change when pressing or clicking. The screens'
// own tests go into depth; here every route is taken once from the main loop.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/fli_menu.h"
#include "engine/list_box.h"
#include "engine/system.h"
#include "game/agent_selector.h"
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
#include "support/playthrough_routes.h"
#include "support/synthetic_dataset.h"
#include "support/temp_dir.h"

namespace playthrough_keys_test {

namespace {

using cx_eng::Point2D;
using cx_test::Playthrough;

using cx_test::expectCleanEnd;
using cx_test::kCountryNine;
using cx_test::killSquad;
using cx_test::kScreenBoundMs;
using cx_test::reachBriefing;
using cx_test::reachEquipment;
using cx_test::reachGameplay;
using cx_test::reachWorldMap;
using cx_test::waitForScreen;

constexpr int kLeft = cx_eng::Menu::kMouseLeftButton;
constexpr int kRight = cx_eng::Menu::kMouseRightButton;
// More than the gameplay screen's double-press window.
constexpr unsigned int kAfterDoublePressMs = 500;

// F3 asks for a custom mission file; F5 starts a new campaign; F6 quits.
TEST(PlaythroughKeys, MainMenuF3AsksForAMissionF5ResetsTheCampaignF6Quits) {
    cx_test::TempDir custom("custom-mission");
    cx_test::writeMissionFiles(custom.path());
    // A name that points at mission 77, which no folder holds.
    cx_test::TempDir stray("stray-file");
    stray.write("notes77.txt", "not a mission");

    Playthrough p;
    ASSERT_NO_FATAL_FAILURE(waitForScreen(p, kMenuIdMain));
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
             ASSERT_NO_FATAL_FAILURE(waitForScreen(p, kMenuIdMap));
             p.press(cx_eng::KEY_ESCAPE);
             ASSERT_NO_FATAL_FAILURE(waitForScreen(p, kMenuIdMain));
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
            ASSERT_NO_FATAL_FAILURE(waitForScreen(p, c.screen));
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
    ASSERT_NO_FATAL_FAILURE(waitForScreen(p, kMenuIdResearch));
    auto *research = p.currentAs<ResearchMenu>();
    ASSERT_NE(research, nullptr);
    cx_eng::ListBox *projects = research->weaponProjects();
    ASSERT_GT(projects->getModel()->size(), 0u);
    // The first line of the project list, then the start button.
    p.click(projects->getX() + 10, projects->getY() + cx_eng::ListBox::kLineHeight / 2);
    cx_knl::Research *project = research->chosenProject();
    ASSERT_NE(project, nullptr);
    // Not started, it is not on the graph: the funding keys do nothing.
    const int16_t idle = project->getFundingLevel();
    p.press(cx_eng::KEY_UP);
    EXPECT_EQ(project->getFundingLevel(), idle);
    ASSERT_TRUE(p.clickLabel("#RES_RES_BUT"));
    ASSERT_EQ(research->graphProject(), project);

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
        ASSERT_NO_FATAL_FAILURE(waitForScreen(p, kMenuIdFliTitle, false));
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

// With the intro flag set, the first start plays the intro, the settings
// already saying it was played; a key at its first frames starts the title
// film at once.
TEST(PlaythroughKeys, AKeyDuringTheIntroStartsTheTitleFilm) {
    const auto introOn = [](Playthrough &self) {
        const std::filesystem::path conf = self.userFolder() / "corvex.conf";
        std::string text = cx_test::readText(conf);
        const size_t at = text.find("play_intro=false");
        ASSERT_NE(at, std::string::npos);
        text.replace(at, std::string_view("play_intro=false").size(), "play_intro=true");
        std::ofstream(conf, std::ios::binary | std::ios::trunc) << text;
    };
    Playthrough p(cx_test::sharedSyntheticDataSet(), {}, introOn);
    ASSERT_NO_FATAL_FAILURE(waitForScreen(p, kMenuIdFliIntro, false));
    EXPECT_NE(cx_test::readText(p.userFolder() / "corvex.conf").find("play_intro=false"),
              std::string::npos);
    auto *films = p.currentAs<cx_eng::FliMenu>();
    ASSERT_NE(films, nullptr);
    // Its first frame shown: the film is under way.
    p.frame();
    ASSERT_EQ(films->nextFli(), 1u);
    ASSERT_TRUE(films->isPlaying());
    ASSERT_EQ(films->fliList()[films->nextFli() - 1].name, "intro.dat");
    p.press(cx_eng::KEY_RETURN);
    EXPECT_EQ(p.currentId(), kMenuIdFliIntro);
    ASSERT_EQ(films->nextFli(), 2u);
    EXPECT_EQ(films->fliList()[films->nextFli() - 1].name, "mtitle.dat");
    p.run(3000);
    p.press(cx_eng::KEY_RETURN);
    EXPECT_TRUE(p.waitFor(kMenuIdMain, 2000, false)) << "at screen " << p.currentId();
    expectCleanEnd(p);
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

// The squad slots selected, one bit a slot.
uint64_t selectedSlots(GameplayMenu &gameplay) {
    return gameplay.selection().mask() & 0xF;
}

// Number keys, alone and with Ctrl, and clicks on the agent panel's boxes
// and select-all bar choose the agents; the leader is the one whose weapons
// the panel shows. Rows are more than a double press apart.
TEST(PlaythroughKeys, GameplayNumberKeysAndAgentPanelClicksSelectTheSquad) {
    Playthrough p;
    ASSERT_NO_FATAL_FAILURE(reachGameplay(p));
    auto &gameplay = *p.currentAs<GameplayMenu>();
    ASSERT_EQ(selectedSlots(gameplay), 0b0001u);
    const auto key = [&p](cx_eng::CX_KeyCode code, int mods = 0) {
        return [&p, code, mods] {
            p.holdModifiers(mods);
            p.press(code, mods);
            p.holdModifiers(0);
        };
    };
    const auto click = [&p](Point2D at, int mods = 0) {
        return [&p, at, mods] {
            p.holdModifiers(mods);
            p.click(at.x, at.y, kLeft, mods);
            p.holdModifiers(0);
        };
    };
    constexpr int kCtrl = cx_eng::KMD_LCTRL;
    const Point2D box0{10, 20};
    const Point2D box3{70, 110};
    const Point2D selectAll{64, 95};
    struct Case {
        const char *name;
        std::function<void()> input;
        uint64_t selected;
        size_t leader;
    };
    const Case cases[] = {
        {"0 selects all", key(cx_eng::KEY_0), 0b1111, 0},
        {"0 again keeps the leader alone", key(cx_eng::KEY_0), 0b0001, 0},
        {"2", key(cx_eng::KEY_2), 0b0010, 1},
        {"3", key(cx_eng::KEY_3), 0b0100, 2},
        {"Ctrl+4 adds the fourth", key(cx_eng::KEY_4, kCtrl), 0b1100, 2},
        {"Ctrl+3 on the leader changes nothing", key(cx_eng::KEY_3, kCtrl), 0b1100, 2},
        {"Ctrl+2 adds the second", key(cx_eng::KEY_2, kCtrl), 0b1110, 2},
        {"Ctrl+4 drops the fourth", key(cx_eng::KEY_4, kCtrl), 0b0110, 2},
        {"1", key(cx_eng::KEY_1), 0b0001, 0},
        {"the fourth agent's box", click(box3), 0b1000, 3},
        {"Ctrl and the first agent's box", click(box0, kCtrl), 0b1001, 3},
        {"the select-all bar", click(selectAll), 0b1111, 3},
        {"the select-all bar again", click(selectAll), 0b1000, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        p.run(kAfterDoublePressMs);
        c.input();
        EXPECT_EQ(selectedSlots(gameplay), c.selected);
        EXPECT_EQ(gameplay.selection().leaderSlot(), c.leader);
        EXPECT_EQ(gameplay.isSelectAll(), c.selected == 0b1111);
    }

    // An IPA meter dragged: the amount of its agent (not selected here) is
    // where the mouse let go, the selected agent's stays.
    cx_knl::PedInstance *first = gameplay.selection().member(0);
    cx_knl::PedInstance *fourth = gameplay.selection().member(3);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(fourth, nullptr);
    const int top = AgentSelectorRenderer::ipaBarTop(0, cx_knl::IPAStim::kAdrenaline) + 5;
    const int left = AgentSelectorRenderer::ipaBarLeft(0);
    struct Drag {
        const char *name;
        int toX;
        int amount;
    };
    const Drag drags[] = {
        {"to the meter's middle", left + AgentSelectorRenderer::kIpaBarWidth / 2, 50},
        {"past the meter's end", left + AgentSelectorRenderer::kIpaBarWidth + 20, 100},
    };
    for (const Drag &d : drags) {
        SCOPED_TRACE(d.name);
        const int untouched = fourth->adrenaline().amount();
        p.drag({left + 2, top}, {d.toX, top});
        EXPECT_NEAR(first->adrenaline().amount(), d.amount, 2);
        EXPECT_NEAR(fourth->adrenaline().amount(), untouched, 2);
        EXPECT_EQ(selectedSlots(gameplay), 0b1000u);
    }
    expectCleanEnd(p);
}

// The view: a double press of the leader's number centres it on the leader,
// two presses further apart do not; arrow keys held and the mouse at the
// screen's edges scroll it; a right click on the minimap centres it there.
// Paused, only the minimap answers.
TEST(PlaythroughKeys, GameplayDoublePressArrowsEdgesAndMinimapMoveTheView) {
    Playthrough p;
    ASSERT_NO_FATAL_FAILURE(reachGameplay(p));
    auto &gameplay = *p.currentAs<GameplayMenu>();
    MapRenderer &view = gameplay.mapRenderer();
    cx_knl::PedInstance *lead = gameplay.selection().leader();
    ASSERT_NE(lead, nullptr);
    ASSERT_EQ(gameplay.selection().leaderSlot(), 0u);
    const Point2D middle{MapRenderer::kGameplayPanelWidth + 255, 200};

    struct Press {
        const char *name;
        unsigned int gapMs;
        bool centres;
    };
    const Press presses[] = {
        {"1 twice 100 ms apart", 100, true},
        {"1 twice 600 ms apart", 600, false},
        {"1 twice 350 ms apart", 350, true},
    };
    for (const Press &c : presses) {
        SCOPED_TRACE(c.name);
        p.moveMouse(middle.x, middle.y);
        p.holdKey(cx_eng::KEY_DOWN, 400);
        p.holdKey(cx_eng::KEY_RIGHT, 400);
        p.run(kAfterDoublePressMs);
        const Point2D away = view.scrollPosition();
        p.press(cx_eng::KEY_1);
        p.run(c.gapMs);
        p.press(cx_eng::KEY_1);
        const Point2D after = view.scrollPosition();
        if (c.centres) {
            EXPECT_NE(after, away);
            view.centerMapOnPed(lead);
            EXPECT_EQ(view.scrollPosition(), after) << "centred on the leader";
        } else {
            EXPECT_EQ(after, away);
        }
        EXPECT_EQ(selectedSlots(gameplay), 0b0001u);
    }

    struct Scroll {
        const char *name;
        std::optional<cx_eng::CX_KeyCode> key; // else the mouse at `at`
        Point2D at;
        int dx;
        int dy;
    };
    const Scroll scrolls[] = {
        {"Right", cx_eng::KEY_RIGHT, middle, 1, 0},
        {"Left", cx_eng::KEY_LEFT, middle, -1, 0},
        {"Down", cx_eng::KEY_DOWN, middle, 0, 1},
        {"Up", cx_eng::KEY_UP, middle, 0, -1},
        {"mouse at the right edge", std::nullopt, {635, 200}, 1, 0},
        {"mouse at the bottom edge", std::nullopt, {400, 395}, 0, 1},
        {"mouse at the left edge", std::nullopt, {5, 200}, -1, 0},
        {"mouse at the top edge", std::nullopt, {400, 5}, 0, -1},
        {"mouse at the top left corner", std::nullopt, {5, 5}, -1, -1},
        {"mouse at the bottom right corner", std::nullopt, {635, 395}, 1, 1},
    };
    const auto sign = [](int v) { return (v > 0) - (v < 0); };
    const cx_knl::TilePoint middleTile(cx_test::kSyntheticTownWidth / 2,
                                       cx_test::kSyntheticTownHeight / 2, 0);
    for (const Scroll &c : scrolls) {
        SCOPED_TRACE(c.name);
        // Away from the map's edges, where the view slides along them.
        view.centerMapOnTile(middleTile);
        const Point2D before = view.scrollPosition();
        p.moveMouse(c.at.x, c.at.y);
        if (c.key) {
            p.holdKey(*c.key, 300);
        } else {
            p.run(300);
        }
        p.moveMouse(middle.x, middle.y);
        EXPECT_EQ(sign(view.scrollPosition().x - before.x), c.dx);
        EXPECT_EQ(sign(view.scrollPosition().y - before.y), c.dy);
    }

    // The minimap's right button centres the view on the tile under it,
    // paused or not.
    struct MinimapClick {
        const char *name;
        bool paused;
        Point2D at;
    };
    const MinimapClick minimapClicks[] = {
        {"running", false, {100, 380}},
        {"paused", true, {20, 290}},
    };
    for (const MinimapClick &c : minimapClicks) {
        SCOPED_TRACE(c.name);
        view.centerMapOnTile(middleTile);
        if (c.paused) {
            p.press(cx_eng::KEY_p);
        }
        const cx_knl::TilePoint tile =
            gameplay.minimap().minimapToMapPoint({c.at.x - GameplayMenu::kMiniMapScreenPos.x,
                                                  c.at.y - GameplayMenu::kMiniMapScreenPos.y});
        const Point2D before = view.scrollPosition();
        p.click(c.at.x, c.at.y, kRight);
        const Point2D after = view.scrollPosition();
        EXPECT_NE(after, before);
        view.centerMapOnTile(tile);
        EXPECT_EQ(view.scrollPosition(), after);
    }

    // Paused, every other key and click is swallowed.
    ASSERT_TRUE(gameplay.isPaused());
    struct Swallowed {
        const char *name;
        std::function<void()> input;
    };
    const Swallowed swallowed[] = {
        {"2", [&] { p.press(cx_eng::KEY_2); }},
        {"0", [&] { p.press(cx_eng::KEY_0); }},
        {"F1", [&] { p.press(cx_eng::KEY_F1); }},
        {"Right held", [&] { p.holdKey(cx_eng::KEY_RIGHT, 300); }},
        {"the third agent's box", [&] { p.click(10, 110); }},
        {"the select-all bar", [&] { p.click(64, 95); }},
        {"Space", [&] { p.press(cx_eng::KEY_SPACE); }},
    };
    for (const Swallowed &c : swallowed) {
        SCOPED_TRACE(c.name);
        const Point2D before = view.scrollPosition();
        c.input();
        EXPECT_EQ(selectedSlots(gameplay), 0b0001u);
        EXPECT_EQ(lead->selectedWeapon(), nullptr);
        EXPECT_EQ(view.scrollPosition(), before);
        EXPECT_EQ(p.currentId(), kMenuIdGameplay);
    }
    p.press(cx_eng::KEY_p);
    EXPECT_FALSE(gameplay.isPaused());
    expectCleanEnd(p);
}

// F1 to F8 select and drop the leader's weapons by inventory slot; a left
// click on the minimap walks the squad there; at the mission's end the
// failed film goes on to its screen-up film at a key, which no key skips.
TEST(PlaythroughKeys, GameplayWeaponKeysMinimapWalkAndTheFailedFilmSkipped) {
    Playthrough p;
    ASSERT_NO_FATAL_FAILURE(reachGameplay(p));
    auto &gameplay = *p.currentAs<GameplayMenu>();
    cx_knl::PedInstance *lead = gameplay.selection().leader();
    ASSERT_NE(lead, nullptr);
    ASSERT_GT(lead->numWeapons(), 0u);
    ASSERT_EQ(lead->selectedWeapon(), nullptr);
    for (uint8_t i = 0; i < 8; ++i) {
        SCOPED_TRACE(fmt::format("F{}", i + 1));
        const auto key = static_cast<cx_eng::CX_KeyCode>(cx_eng::KEY_F1 + i);
        p.press(key);
        if (i < lead->numWeapons()) {
            EXPECT_EQ(lead->selectedWeapon(), lead->weapon(i));
            p.press(key);
        }
        EXPECT_EQ(lead->selectedWeapon(), nullptr);
    }

    // A point of the minimap over the tile three east of the leader.
    const cx_knl::TilePoint start = lead->position();
    std::optional<Point2D> target;
    for (int y = 272; y < cx_eng::kScreenHeight && !target; ++y) {
        for (int x = 0; x <= MapRenderer::kGameplayPanelWidth && !target; ++x) {
            const cx_knl::TilePoint t = gameplay.minimap().minimapToMapPoint(
                {x - GameplayMenu::kMiniMapScreenPos.x, y - GameplayMenu::kMiniMapScreenPos.y});
            if (t.tx == start.tx + 3 && t.ty == start.ty) {
                target = Point2D{x, y};
            }
        }
    }
    ASSERT_TRUE(target.has_value());
    p.click(target->x, target->y);
    p.run(8000);
    EXPECT_LE(std::abs(lead->tileX() - (start.tx + 3)), 1);
    EXPECT_LE(std::abs(lead->tileY() - start.ty), 1);

    // Space while the mission runs does nothing.
    p.press(cx_eng::KEY_SPACE);
    p.frame();
    EXPECT_EQ(p.currentId(), kMenuIdGameplay);
    EXPECT_EQ(gameplay.mission()->status(), cx_knl::Mission::kRunning);

    // The squad killed, Space: the failed film; a key ends it.
    ASSERT_NO_FATAL_FAILURE(killSquad(p));
    p.press(cx_eng::KEY_SPACE);
    ASSERT_NO_FATAL_FAILURE(waitForScreen(p, kMenuIdFliFailedMission, false));
    auto *film = p.currentAs<cx_eng::FliMenu>();
    ASSERT_NE(film, nullptr);
    p.frame();
    ASSERT_EQ(film->nextFli(), 1u);
    ASSERT_TRUE(film->isPlaying());
    p.press(cx_eng::KEY_RETURN);
    EXPECT_EQ(film->nextFli(), 2u) << "on to the screen-up film";
    p.press(cx_eng::KEY_RETURN);
    EXPECT_EQ(film->nextFli(), 2u) << "the screen-up film plays out";
    EXPECT_TRUE(p.waitFor(kMenuIdDebrief, kScreenBoundMs, false)) << "at screen " << p.currentId();
    expectCleanEnd(p);
}

} // namespace

} // namespace playthrough_keys_test
