/*
 * Tests the briefing screen on the ScreenHarness, and its minimap renderer on its own.
 * BriefMenuTest shows the briefing of the selected block, mission 1 of the synthetic data set
 * unless a test writes its own briefing into a custom mission folder. It then reads statics and
 * options back and acts on them: buying infos and enhancements against the campaign's money,
 * paging wrapped text, the read_next_word wrapper, and clicks that scroll the minimap. Purchase
 * counts live on the block, so setting them before showing shapes the screen. BriefMinimapTest
 * builds plain maps marked with agents and checks zoom, window placement, scrolling, blinking and
 * drawn squares.
 */
#include "game/brief_menu.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/font.h"
#include "engine/widget.h"
#include "game/brief_minimap_renderer.h"
#include "game/campaign/game_controller.h"
#include "game/campaign/game_session.h"
#include "game/game_menu_factory.h"
#include "kernel/missions/level_data.h"
#include "kernel/missions/mission_briefing.h"
#include "kernel/world/map.h"
#include "kernel/world/mini_map.h"
#include "support/briefing_builder.h"
#include "support/fake_system.h"
#include "support/screen_harness.h"
#include "support/temp_dir.h"
#include "support/tile_fixture.h"

namespace {

using cx_eng::Point2D;
using cx_knl::MiniMap;
using cx_knl::MissionBriefing;
using cx_test::BriefingBuilder;
using cx_test::DrawOp;
using cx_test::ScreenHarness;
namespace LevelData = cx_knl::LevelData;

// The first country of a new campaign plays mission 1.
constexpr int kMission1Block = 9;
constexpr int kMissionWithoutFiles = 0; // mission 17: not in the synthetic set

class BriefMenuTest : public ::testing::Test {
  protected:
    // The selected block holds the purchase counts; tests set them before showing the screen to
    // stand for earlier visits.
    Block &block() { return *h_.session().getSelectedBlock(); }

    bool showBriefing() {
        // False when the harness could not show the screen or the current screen is not a
        // BriefMenu.
        if (!h_.show(kMenuIdBrief)) {
            return false;
        }
        menu_ = h_.currentAs<BriefMenu>();
        return menu_ != nullptr;
    }
    // Mission 1 with this briefing in place of the data set's.
    bool showBriefing(const BriefingBuilder &briefing) {
        // The briefing is written as mission 1's file into a folder set as the custom mission
        // folder, so the selected mission reads it instead of the data set's.
        briefing.write(custom_ / "miss01.dat");
        h_.controller().setCustomMissionDir(custom_.path().string());
        return showBriefing();
    }

    cx_eng::MenuFont &font() {
        return *h_.menus().fonts().getMenuFont(cx_eng::FontManager::SIZE_2);
    }
    int width(const std::string &text) { return font().textWidth(text, false); }
    // A word of `letter`s wider than `px`.
    std::string wordWiderThan(int px, const std::string &letter = "M") {
        std::string word;
        // A letter the font draws with no width would never get there.
        for (int letters = 0; width(word) <= px && letters < 2000; ++letters) {
            word += letter;
        }
        EXPECT_GT(width(word), px) << "letter " << letter;
        return word;
    }

    std::string shown(int staticId) { return menu_->getStatic(staticId)->getText(); }
    bool visible(int optionId) { return menu_->getOption(optionId)->isVisible(); }
    bool enabled(int optionId) { return menu_->getOption(optionId)->isWidgetEnabled(); }
    void act(int optionId) { menu_->handleAction({optionId, nullptr}); }
    std::vector<std::string> page() { return {menu_->lines().begin(), menu_->lines().end()}; }
    // Every line of every page, going through the pages with the next arrow.
    std::vector<std::string> allLines() {
        std::vector<std::string> all = page();
        // Bounded at 20 pages in case the next arrow never hides.
        for (int pages = 0; visible(menu_->nextPageId()) && pages < 20; ++pages) {
            act(menu_->nextPageId());
            all.insert(all.end(), menu_->lines().begin(), menu_->lines().end());
        }
        return all;
    }
    bool anyLineHas(const std::string &text) {
        for (const std::string &line : allLines()) {
            if (line.find(text) != std::string::npos) {
                return true;
            }
        }
        return false;
    }

    ScreenHarness h_;
    cx_test::TempDir custom_{"brief-custom"};
    BriefMenu *menu_ = nullptr;
};

// Mission 1's briefing costs 2000 per info and 1000 per enhancement. Its first text fits one page,
// so both arrows are hidden, and bought text such as the north-street line is not shown yet.
TEST_F(BriefMenuTest, ShowsTheSelectedMissionsBriefingCostsMoneyAndClock) {
    ASSERT_EQ(h_.session().getSelectedBlockId(), kMission1Block);
    ASSERT_TRUE(showBriefing());
    ASSERT_NE(menu_->briefing(), nullptr);
    EXPECT_NE(h_.findStatic("#BRIEF_TITLE"), nullptr);
    EXPECT_EQ(shown(menu_->moneyStaticId()), std::to_string(h_.session().getMoney()));
    EXPECT_EQ(shown(menu_->infoCostStaticId()), "2000");
    EXPECT_EQ(shown(menu_->enhancementCostStaticId()), "1000");
    std::string clock;
    h_.session().getTimeManager().getTimeAsStr(clock);
    EXPECT_EQ(shown(menu_->clockStaticId()), clock);
    EXPECT_TRUE(anyLineHas("assassinate the target."));
    EXPECT_FALSE(anyLineHas("north street"));
    EXPECT_FALSE(visible(menu_->prevPageId()));
    EXPECT_FALSE(visible(menu_->nextPageId()));
    EXPECT_EQ(menu_->minimap().zoom(), MinimapRenderer::ZOOM_X1);
    EXPECT_FALSE(menu_->minimap().revealEnemies());
}

TEST_F(BriefMenuTest, BuyingInformationTakesItsCostAndAddsItsText) {
    // 10000 - 2000 leaves 8000, then the second info costs 4000 and leaves 4000. With both infos
    // bought, the cost text empties and the option is disabled. Each info adds its own text and no
    // later one.
    h_.session().setMoney(10000);
    ASSERT_TRUE(showBriefing());
    ASSERT_TRUE(h_.clickLabel("#BRIEF_INFO"));
    EXPECT_EQ(h_.session().getMoney(), 8000);
    EXPECT_EQ(block().infosBought, 1);
    EXPECT_EQ(shown(menu_->moneyStaticId()), "8000");
    EXPECT_EQ(shown(menu_->infoCostStaticId()), "4000");
    EXPECT_TRUE(enabled(menu_->infoOptionId()));
    EXPECT_TRUE(anyLineHas("The target walks the north street."));
    EXPECT_FALSE(anyLineHas("A guard keeps him."));

    ASSERT_TRUE(h_.clickLabel("#BRIEF_INFO"));
    EXPECT_EQ(h_.session().getMoney(), 4000);
    EXPECT_EQ(block().infosBought, 2);
    EXPECT_EQ(shown(menu_->infoCostStaticId()), "");
    EXPECT_FALSE(enabled(menu_->infoOptionId()));
    EXPECT_TRUE(anyLineHas("A guard keeps him."));

    // Nothing is left to buy: the option no longer acts.
    act(menu_->infoOptionId());
    EXPECT_EQ(h_.session().getMoney(), 4000);
    EXPECT_EQ(block().infosBought, 2);
}

TEST_F(BriefMenuTest, BuyingEnhancementsWidensTheMinimapAndFinallyRevealsEnemies) {
    // Enhancements cost 1000 then 3000, and each widens the zoom one step. Enemies show once the
    // last enhancement this briefing offers is bought, here the second at ZOOM_X3, not at a fixed
    // zoom.
    h_.session().setMoney(10000);
    ASSERT_TRUE(showBriefing());
    ASSERT_TRUE(h_.clickLabel("#BRIEF_ENH"));
    EXPECT_EQ(h_.session().getMoney(), 9000);
    EXPECT_EQ(block().enhancementsBought, 1);
    EXPECT_EQ(shown(menu_->moneyStaticId()), "9000");
    EXPECT_EQ(shown(menu_->enhancementCostStaticId()), "3000");
    EXPECT_EQ(menu_->minimap().zoom(), MinimapRenderer::ZOOM_X2);
    EXPECT_FALSE(menu_->minimap().revealEnemies());

    ASSERT_TRUE(h_.clickLabel("#BRIEF_ENH"));
    EXPECT_EQ(h_.session().getMoney(), 6000);
    EXPECT_EQ(block().enhancementsBought, 2);
    EXPECT_EQ(shown(menu_->enhancementCostStaticId()), "");
    EXPECT_FALSE(enabled(menu_->enhancementOptionId()));
    EXPECT_EQ(menu_->minimap().zoom(), MinimapRenderer::ZOOM_X3);
    EXPECT_TRUE(menu_->minimap().revealEnemies());
}

TEST_F(BriefMenuTest, TooLittleMoneyEmptiesTheFundsInsteadOfRefusing) {
    // A purchase never fails for lack of money. 1500 against a 2000 info leaves 0 and still counts
    // the purchase, and the 1000 enhancement then goes through at 0.
    h_.session().setMoney(1500);
    ASSERT_TRUE(showBriefing());
    act(menu_->infoOptionId());
    EXPECT_EQ(h_.session().getMoney(), 0);
    EXPECT_EQ(block().infosBought, 1);
    act(menu_->enhancementOptionId());
    EXPECT_EQ(h_.session().getMoney(), 0);
    EXPECT_EQ(block().enhancementsBought, 1);
    EXPECT_EQ(shown(menu_->moneyStaticId()), "0");
}

TEST_F(BriefMenuTest, PurchasesMadeOnEarlierVisitsShapeTheScreen) {
    // Counts set before showing stand for earlier visits: both options start disabled with empty
    // costs, at the zoom bought so far, with enemies shown and all bought text included.
    block().infosBought = 2;
    block().enhancementsBought = 2;
    ASSERT_TRUE(showBriefing());
    EXPECT_FALSE(enabled(menu_->infoOptionId()));
    EXPECT_FALSE(enabled(menu_->enhancementOptionId()));
    EXPECT_EQ(shown(menu_->infoCostStaticId()), "");
    EXPECT_EQ(shown(menu_->enhancementCostStaticId()), "");
    EXPECT_EQ(menu_->minimap().zoom(), MinimapRenderer::ZOOM_X3);
    EXPECT_TRUE(menu_->minimap().revealEnemies());
    EXPECT_TRUE(anyLineHas("A guard keeps him."));
}

TEST_F(BriefMenuTest, ZoomFollowsTheEnhancementsBought) {
    // Each enhancement adds one zoom step from ZOOM_X1; counts beyond three stay at ZOOM_X4.
    const struct {
        int enhancements;
        MinimapRenderer::EZoom zoom;
    } cases[] = {{0, MinimapRenderer::ZOOM_X1},
                 {1, MinimapRenderer::ZOOM_X2},
                 {2, MinimapRenderer::ZOOM_X3},
                 {3, MinimapRenderer::ZOOM_X4},
                 {9, MinimapRenderer::ZOOM_X4}};
    for (const auto &c : cases) {
        EXPECT_EQ(BriefMenu::toZoomLevel(c.enhancements), c.zoom) << c.enhancements;
    }
}

TEST_F(BriefMenuTest, AllEnhancementsBoughtOnArrivalStartWideWithEnemiesShown) {
    // Four enhancements are offered and all four bought: ZOOM_X4 at 4 pixels a tile, with enemies
    // shown because nothing is left to buy.
    BriefingBuilder briefing;
    briefing.infoCost(100);
    for (int i = 0; i < 4; ++i) {
        briefing.enhancementCost(100);
    }
    briefing.text("Brief").text("Info");
    block().enhancementsBought = 4;
    ASSERT_TRUE(showBriefing(briefing));
    EXPECT_EQ(menu_->minimap().zoom(), MinimapRenderer::ZOOM_X4);
    EXPECT_EQ(menu_->minimap().pixpertile(), 4);
    EXPECT_TRUE(menu_->minimap().revealEnemies());
}

TEST_F(BriefMenuTest, AcceptAsksForTeamSelectionAndMainForTheMainMenu) {
    ASSERT_TRUE(showBriefing());
    cx_eng::Option *main = h_.findOption("#MENU_MAIN_BUT");
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->getTargetMenu(), kMenuIdMain);
    ASSERT_TRUE(h_.clickLabel("#MENU_ACC_BUT"));
    EXPECT_EQ(h_.menus().nextMenuId(), kMenuIdSelect);
}

TEST_F(BriefMenuTest, TheMapButtonAndEscapeGoBackToTheWorldMap) {
    ASSERT_TRUE(showBriefing());
    // settle lets the screen switch finish before the current screen is read.
    ASSERT_TRUE(h_.clickLabel("#BRIEF_MAP"));
    ASSERT_TRUE(h_.settle());
    EXPECT_EQ(h_.currentId(), kMenuIdMap);

    ASSERT_TRUE(showBriefing());
    h_.press(cx_eng::KEY_ESCAPE);
    ASSERT_TRUE(h_.settle());
    EXPECT_EQ(h_.currentId(), kMenuIdMap);
}

TEST_F(BriefMenuTest, TheBriefingIsDroppedOnLeavingAndLoadedAgainOnReturn) {
    ASSERT_TRUE(showBriefing());
    BriefMenu *first = menu_;
    h_.press(cx_eng::KEY_ESCAPE);
    ASSERT_TRUE(h_.settle());
    // The screen object is kept, but its briefing is released on leaving, so a pointer held across
    // visits sees the briefing go null.
    EXPECT_EQ(first->briefing(), nullptr);
    ASSERT_TRUE(showBriefing());
    EXPECT_EQ(menu_, first); // the screen is kept between visits
    EXPECT_NE(menu_->briefing(), nullptr);
}

TEST_F(BriefMenuTest, CampaignClockRunsWhileShown) {
    ASSERT_TRUE(showBriefing());
    const unsigned hour = h_.session().getTimeManager().hour();
    const std::string before = shown(menu_->clockStaticId());
    // One hour of campaign time plus a frame crosses at least one hour boundary, so both the hour
    // and the clock text change.
    h_.run(cx_knl::GameTime::kDefaultHourDurationInMs + ScreenHarness::kFrameMs);
    EXPECT_NE(h_.session().getTimeManager().hour(), hour);
    std::string clock;
    h_.session().getTimeManager().getTimeAsStr(clock);
    EXPECT_EQ(shown(menu_->clockStaticId()), clock);
    EXPECT_NE(clock, before);
}

TEST_F(BriefMenuTest, AFailedBriefingNamesTheMissionAndLeaves) {
    // Block 0 plays a mission the synthetic set has no files for. Showing fails, the error names
    // the briefing and the mission number, an error box shows it, and logout is requested.
    h_.session().setSelectedBlockId(kMissionWithoutFiles);
    const int mission = block().missionId;
    EXPECT_FALSE(h_.show(kMenuIdBrief));
    const std::string error = ScreenHarness::lastError();
    EXPECT_NE(error.find("briefing"), std::string::npos) << error;
    EXPECT_NE(error.find(std::to_string(mission)), std::string::npos) << error;
    ASSERT_FALSE(h_.errorBoxes().empty());
    EXPECT_EQ(h_.errorBoxes().back(), error);
    EXPECT_TRUE(h_.menus().isLogoutRequested());
}

// --- Pages ---

// `lines` paragraphs of one short word each, with a paragraph of two long
// words (two lines) first: lines 0-1, then a blank line before each next one.
BriefingBuilder paragraphs(const std::string &longWord, int count) {
    std::string text = longWord + " " + longWord;
    for (int i = 1; i < count; ++i) {
        text += "\n\nP" + std::to_string(i);
    }
    BriefingBuilder b;
    b.text(text);
    return b;
}

TEST_F(BriefMenuTest, ATextEndingOnTheFourteenthLineStillOffersAnEmptyNextPage) {
    // Two lines, then six paragraphs each after a blank line: 2 + 6 * 2 = 14.
    const std::string longWord = wordWiderThan(BriefMenu::kMaxLineWidthPx / 2);
    ASSERT_TRUE(showBriefing(paragraphs(longWord, 7)));
    std::vector<std::string> lines = page();
    // The first line keeps the space after its last word.
    EXPECT_EQ(lines[0], longWord + " ");
    EXPECT_EQ(lines[1], longWord);
    EXPECT_EQ(lines[2], "");
    EXPECT_EQ(lines[13], "P6");
    EXPECT_FALSE(visible(menu_->prevPageId()));
    EXPECT_TRUE(visible(menu_->nextPageId()));

    h_.press(cx_eng::KEY_RIGHT);
    EXPECT_EQ(menu_->firstLine(), 14);
    for (const std::string &line : page()) {
        EXPECT_EQ(line, "");
    }
    EXPECT_TRUE(visible(menu_->prevPageId()));
    EXPECT_FALSE(visible(menu_->nextPageId()));
    // A hidden arrow's hot key does nothing.
    h_.press(cx_eng::KEY_RIGHT);
    EXPECT_EQ(menu_->firstLine(), 14);

    h_.press(cx_eng::KEY_LEFT);
    EXPECT_EQ(menu_->firstLine(), 0);
    EXPECT_EQ(page()[13], "P6");
    EXPECT_FALSE(visible(menu_->prevPageId()));
}

TEST_F(BriefMenuTest, ABlankLineNeverStartsAPage) {
    // Lines 0-1, then P1 on 3, ... P6 on 13; the blank line before P7 would
    // start page two and is dropped.
    const std::string longWord = wordWiderThan(BriefMenu::kMaxLineWidthPx / 2);
    ASSERT_TRUE(showBriefing(paragraphs(longWord, 9)));
    ASSERT_TRUE(visible(menu_->nextPageId()));
    act(menu_->nextPageId());
    std::vector<std::string> lines = page();
    // After the dropped blank line, page two starts at P7, with P8 two lines below.
    EXPECT_EQ(lines[0], "P7");
    EXPECT_EQ(lines[1], "");
    EXPECT_EQ(lines[2], "P8");
    EXPECT_FALSE(visible(menu_->nextPageId()));
    EXPECT_TRUE(visible(menu_->prevPageId()));
}

TEST_F(BriefMenuTest, TextsFromIndexTenOnReadAsEmpty) {
    // Brief is text 0 and Info i is text i. Only texts below index kMaxTexts are shown, so with
    // every info bought Info10 is missing while the lower ones appear.
    BriefingBuilder briefing;
    for (int i = 1; i <= MissionBriefing::kMaxInfos; ++i) {
        briefing.infoCost(10);
    }
    briefing.text("Brief");
    for (int i = 1; i <= MissionBriefing::kMaxInfos; ++i) {
        briefing.text("Info" + std::to_string(i));
    }
    block().infosBought = MissionBriefing::kMaxInfos;
    ASSERT_TRUE(showBriefing(briefing));
    const std::vector<std::string> lines = allLines();
    for (int i = 1; i < BriefMenu::kMaxTexts; ++i) {
        EXPECT_NE(std::find(lines.begin(), lines.end(), "Info" + std::to_string(i)), lines.end())
            << i;
    }
    EXPECT_EQ(std::find(lines.begin(), lines.end(), "Info10"), lines.end());
}

// --- Word wrap ---

TEST_F(BriefMenuTest, ReadNextWordMovesOneWordAtATime) {
    ASSERT_TRUE(showBriefing());
    const struct {
        const char *what;
        std::string text, line;
        bool complete;
        std::string textAfter, lineAfter;
    } cases[] = {
        {"a word and its space", "one two", "", false, "two", "one "},
        {"the last word", "two", "one ", true, "", "one two"},
        {"a line feed ends the line and is dropped", "one\ntwo", "", true, "two", "one"},
        {"a leading line feed gives an empty line", "\ntwo", "", true, "two", ""},
    };
    for (const auto &c : cases) {
        std::string text = c.text;
        std::string line = c.line;
        // True means the line is complete. A word moves from text to line with its trailing space;
        // a line feed is consumed but not copied.
        EXPECT_EQ(menu_->read_next_word(text, line), c.complete) << c.what;
        EXPECT_EQ(text, c.textAfter) << c.what;
        EXPECT_EQ(line, c.lineAfter) << c.what;
    }
}

TEST_F(BriefMenuTest, AWordThatDoesNotFitStartsTheNextLine) {
    // A line already holding one word wider than half a line has no room for another. The call
    // reports the line complete and leaves both strings untouched, so the word starts the next
    // line.
    ASSERT_TRUE(showBriefing());
    const std::string word = wordWiderThan(BriefMenu::kMaxLineWidthPx / 2);
    std::string line = word + " ";
    std::string text = word + " end";
    EXPECT_TRUE(menu_->read_next_word(text, line));
    EXPECT_EQ(line, word + " ");
    EXPECT_EQ(text, word + " end");
}

TEST_F(BriefMenuTest, AWordWiderThanALineIsCutAtTheWidestPrefixThatFits) {
    // An empty line takes as many whole letters of an over-wide word as fit and leaves the rest in
    // text. The two-byte case checks that a letter's bytes are never split.
    ASSERT_TRUE(showBriefing());
    const struct {
        const char *what;
        std::string letter;
    } cases[] = {{"plain letters", "M"}, {"letters of two bytes", "\xC3\xA9"}};
    for (const auto &c : cases) {
        const std::string word = wordWiderThan(2 * BriefMenu::kMaxLineWidthPx, c.letter);
        std::string text = word + " next";
        std::string line;
        EXPECT_TRUE(menu_->read_next_word(text, line)) << c.what;
        ASSERT_FALSE(line.empty()) << c.what;
        EXPECT_LE(width(line), BriefMenu::kMaxLineWidthPx) << c.what;
        EXPECT_GT(width(line + c.letter), BriefMenu::kMaxLineWidthPx) << c.what;
        EXPECT_EQ(line.size() % c.letter.size(), 0u) << c.what; // whole letters only
        EXPECT_EQ(line + text, word + " next") << c.what;
    }
}

TEST_F(BriefMenuTest, AWordWiderThanALineIsShownOverSeveralLines) {
    // Cutting adds no characters, so the lines joined back give the input; a word three lines wide
    // needs at least four lines.
    const std::string word = wordWiderThan(3 * BriefMenu::kMaxLineWidthPx);
    BriefingBuilder briefing;
    briefing.text(word + " after");
    ASSERT_TRUE(showBriefing(briefing));
    std::string joined;
    int used = 0;
    for (const std::string &line : page()) {
        if (!line.empty()) {
            ++used;
            EXPECT_LE(width(line), BriefMenu::kMaxLineWidthPx);
        }
        joined += line;
    }
    EXPECT_GE(used, 4);
    EXPECT_EQ(joined, word + " after");
}

// --- Minimap clicks ---

TEST_F(BriefMenuTest, LeftClicksOnTheMinimapsOuterThirdsScrollIt) {
    // Mission 1's squad stands near the top left of its 32 x 32 town: the
    // window starts at (0, 0), 12 tiles wide, scrolling by 3.
    ASSERT_TRUE(showBriefing());
    BriefMinimapRenderer &minimap = menu_->minimap();
    ASSERT_EQ(minimap.worldTileX(), 0);
    ASSERT_EQ(minimap.worldTileY(), 0);
    ASSERT_EQ(minimap.scrollStep(), 3);
    // The minimap covers x 504 to 623 and y 220 to 339, 120 pixels cut into thirds of 40. A left
    // click in an outer third scrolls one step that way on that axis. One in the middle third is
    // consumed without moving. Right clicks and points outside are not consumed. The cases run in
    // order, each starting from the window the previous one left.
    const struct {
        const char *what;
        Point2D at;
        int button;
        bool consumed;
        int x, y; // window after the click
    } cases[] = {
        {"right third", {600, 280}, 1, true, 3, 0},
        {"bottom right corner", {623, 339}, 1, true, 6, 3},
        {"middle both ways", {564, 280}, 1, true, 6, 3},
        {"left edge of the middle", {544, 260}, 1, true, 6, 3},
        {"right edge of the middle", {583, 299}, 1, true, 6, 3},
        {"right click", {504, 220}, 3, false, 6, 3},
        {"top left corner", {504, 220}, 1, true, 3, 0},
        {"left third", {510, 280}, 1, true, 0, 0},
        {"left of the minimap", {503, 280}, 1, false, 0, 0},
        {"below the minimap", {600, 340}, 1, false, 0, 0},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(menu_->handleMouseDown(c.at, c.button), c.consumed) << c.what;
        EXPECT_EQ(minimap.worldTileX(), c.x) << c.what;
        EXPECT_EQ(minimap.worldTileY(), c.y) << c.what;
    }
}

TEST_F(BriefMenuTest, ScrollingStopsAtTheMapsEdges) {
    ASSERT_TRUE(showBriefing());
    // Twenty steps of 3 would overshoot, so the window stops at 32 - 12 = 20 on each axis, then
    // comes back to 0.
    for (int i = 0; i < 20; ++i) {
        h_.click(620, 335);
    }
    EXPECT_EQ(menu_->minimap().worldTileX(), 32 - 12);
    EXPECT_EQ(menu_->minimap().worldTileY(), 32 - 12);
    for (int i = 0; i < 20; ++i) {
        h_.click(506, 222);
    }
    EXPECT_EQ(menu_->minimap().worldTileX(), 0);
    EXPECT_EQ(menu_->minimap().worldTileY(), 0);
}

TEST_F(BriefMenuTest, TheMinimapIsDrawnInItsWindow) {
    ASSERT_TRUE(showBriefing());
    h_.system().clearDrawCalls();
    h_.tick();
    int inside = 0;
    // At ZOOM_X1 the window is 12 tiles of 10 pixels, so 144 ten-wide squares fall inside it.
    for (const auto &call : h_.system().callsOf(DrawOp::FillRect)) {
        if (call.width == 10 && call.p.x >= 504 && call.p.x < 624 && call.p.y >= 220 &&
            call.p.y < 340) {
            ++inside;
        }
    }
    EXPECT_EQ(inside, 12 * 12);
}

// --- The minimap on its own ---

// A briefing whose minimap is a map of `width` x `height` plain tiles (colour
// of type 0), marked with our agents and enemy agents where asked.
class BriefMinimapTest : public ::testing::Test {
  protected:
    static constexpr int kGround = 8; // the minimap colour of tile type 0

    void build(int width, int height, const std::vector<Point2D> &ours,
               const std::vector<Point2D> &enemies = {}) {
        // The objects are dropped in the reverse of the order they are built, the briefing first,
        // since it was set up from the map and the level. The tile manager is replaced only after
        // the map made from it is gone.
        briefing_.reset();
        level_.reset();
        map_.reset();
        tiles_ = cx_test::typedTileManager();
        map_ = std::make_unique<cx_knl::Map>(tiles_.get(), 1);
        std::vector<cx_eng::Tile *> cells(static_cast<size_t>(width * height), tiles_->getTile(0));
        map_->setTiles(width, height, 1, cells.data());
        level_ = std::make_unique<LevelData::LevelDataAll>();
        for (const Point2D &p : ours) {
            // Each of our agents is a tile referring to people record 0.
            level_->setTileIndex(p.x, p.y, LevelData::kPeopleSection.reference(0));
        }
        // Record 20 stands for the enemies; every enemy tile refers to it.
        constexpr size_t kEnemy = 20;
        level_->record(LevelData::kPeopleSection, kEnemy)[28] = 2; // an agent
        for (const Point2D &p : enemies) {
            level_->setTileIndex(p.x, p.y, LevelData::kPeopleSection.reference(kEnemy));
        }
        briefing_ = std::make_unique<MissionBriefing>();
        briefing_->init_minimap(map_.get(), *level_);
    }

    std::unique_ptr<cx_eng::TileManager> tiles_;
    std::unique_ptr<cx_knl::Map> map_;
    std::unique_ptr<LevelData::LevelDataAll> level_;
    std::unique_ptr<MissionBriefing> briefing_;
    BriefMinimapRenderer minimap_{BriefMenu::kMiniMapScreenPos};
};

TEST_F(BriefMinimapTest, ZoomingOutFollowsTheZoomTable) {
    build(64, 64, {});
    minimap_.init(briefing_.get(), MinimapRenderer::ZOOM_X1, false);
    // Each zoom fills the same 120 pixels: 10 * 12, 8 * 15, 6 * 20, 4 * 30. The last row repeats
    // to check that zooming out past ZOOM_X4 stays there.
    const struct {
        MinimapRenderer::EZoom zoom;
        int pixels, tiles, step;
    } table[] = {{MinimapRenderer::ZOOM_X1, 10, 12, 3},
                 {MinimapRenderer::ZOOM_X2, 8, 15, 3},
                 {MinimapRenderer::ZOOM_X3, 6, 20, 5},
                 {MinimapRenderer::ZOOM_X4, 4, 30, 7},
                 {MinimapRenderer::ZOOM_X4, 4, 30, 7}};
    for (const auto &row : table) {
        EXPECT_EQ(minimap_.zoom(), row.zoom);
        EXPECT_EQ(minimap_.pixpertile(), row.pixels) << row.zoom;
        EXPECT_EQ(minimap_.mapWidthInTiles(), row.tiles) << row.zoom;
        EXPECT_EQ(minimap_.mapHeightInTiles(), row.tiles) << row.zoom;
        EXPECT_EQ(minimap_.scrollStep(), row.step) << row.zoom;
        minimap_.zoomOut();
    }
}

TEST_F(BriefMinimapTest, StartsCentredOnTheFirstAgentAndInsideTheMap) {
    // The window starts five tiles left of and above the agent at ZOOM_X1, and fourteen at
    // ZOOM_X4, then is clamped into the map. (20, 30) gives (15, 25), (62, 60) clamps to 64 - 12 =
    // 52, and a map no wider than the window gives 0. With two agents, the one in the lower column
    // is used, not the one listed first.
    const struct {
        const char *what;
        int side;
        std::vector<Point2D> ours;
        MinimapRenderer::EZoom zoom;
        int x, y;
    } cases[] = {
        {"agent near the corner", 64, {{3, 4}}, MinimapRenderer::ZOOM_X1, 0, 0},
        {"agent inside", 64, {{20, 30}}, MinimapRenderer::ZOOM_X1, 15, 25},
        {"first agent by column", 64, {{40, 2}, {20, 30}}, MinimapRenderer::ZOOM_X1, 15, 25},
        {"agent near the far corner", 64, {{62, 60}}, MinimapRenderer::ZOOM_X1, 52, 52},
        {"wide zoom", 64, {{40, 40}}, MinimapRenderer::ZOOM_X4, 26, 26},
        {"map smaller than the window", 8, {{7, 7}}, MinimapRenderer::ZOOM_X1, 0, 0},
        {"map smaller than the wide window", 20, {{19, 19}}, MinimapRenderer::ZOOM_X4, 0, 0},
        {"map as wide as the window", 12, {{11, 11}}, MinimapRenderer::ZOOM_X1, 0, 0},
    };
    for (const auto &c : cases) {
        build(c.side, c.side, c.ours);
        minimap_.init(briefing_.get(), c.zoom, false);
        EXPECT_EQ(minimap_.worldTileX(), c.x) << c.what;
        EXPECT_EQ(minimap_.worldTileY(), c.y) << c.what;
    }
}

TEST_F(BriefMinimapTest, WithoutAnAgentTheWindowStaysWhereItWas) {
    // An agent at (40, 40) puts the window at 35. A later map without agents keeps that position,
    // and on a 16-tile map it is clamped to 16 - 12 = 4.
    build(64, 64, {{40, 40}});
    minimap_.init(briefing_.get(), MinimapRenderer::ZOOM_X1, false);
    ASSERT_EQ(minimap_.worldTileX(), 35);
    build(64, 64, {});
    minimap_.init(briefing_.get(), MinimapRenderer::ZOOM_X1, false);
    EXPECT_EQ(minimap_.worldTileX(), 35);
    EXPECT_EQ(minimap_.worldTileY(), 35);
    // On a smaller map it is brought back inside.
    build(16, 16, {});
    minimap_.init(briefing_.get(), MinimapRenderer::ZOOM_X1, false);
    EXPECT_EQ(minimap_.worldTileX(), 4);
    EXPECT_EQ(minimap_.worldTileY(), 4);
}

TEST_F(BriefMinimapTest, OnAMapSmallerThanTheWindowNothingScrollsOrZoomsBelowZero) {
    // 8 - 12 would be a negative start, yet the window stays at 0 for scrolls either way and after
    // zooming out.
    build(8, 8, {{2, 2}});
    minimap_.init(briefing_.get(), MinimapRenderer::ZOOM_X1, false);
    minimap_.scrollRight();
    minimap_.scrollDown();
    EXPECT_EQ(minimap_.worldTileX(), 0);
    EXPECT_EQ(minimap_.worldTileY(), 0);
    minimap_.zoomOut();
    minimap_.scrollLeft();
    minimap_.scrollUp();
    EXPECT_EQ(minimap_.worldTileX(), 0);
    EXPECT_EQ(minimap_.worldTileY(), 0);
}

TEST_F(BriefMinimapTest, ScrollingMovesByTheStepAndStaysInside) {
    // 40 - 12 = 28 is as far down as ZOOM_X1 reaches. Two zoom-outs reach ZOOM_X3's 20 tiles and
    // pull the window back to 40 - 20 = 20.
    build(40, 40, {{0, 0}});
    minimap_.init(briefing_.get(), MinimapRenderer::ZOOM_X1, false);
    minimap_.scrollRight();
    EXPECT_EQ(minimap_.worldTileX(), 3);
    minimap_.scrollLeft();
    minimap_.scrollLeft();
    EXPECT_EQ(minimap_.worldTileX(), 0);
    for (int i = 0; i < 20; ++i) {
        minimap_.scrollDown();
    }
    EXPECT_EQ(minimap_.worldTileY(), 28);
    // Zooming out near the far edge brings the wider window back inside.
    minimap_.zoomOut();
    minimap_.zoomOut();
    EXPECT_EQ(minimap_.worldTileY(), 20);
}

TEST_F(BriefMinimapTest, AgentsBlinkAndEnemiesShowOnlyWhenRevealed) {
    // Without reveal, the enemy's tile shows ground. Blink turns on only once more than 500 ms
    // have gathered, and while on it paints both marks in the blink colour; another 501 ms turn it
    // off.
    build(32, 32, {{1, 1}}, {{2, 1}});
    minimap_.init(briefing_.get(), MinimapRenderer::ZOOM_X1, false);
    EXPECT_FALSE(minimap_.blinkOn());
    EXPECT_EQ(minimap_.colourIndexAt(1, 1), BriefMinimapRenderer::kColourOurAgent);
    EXPECT_EQ(minimap_.colourIndexAt(2, 1), kGround);
    EXPECT_EQ(minimap_.colourIndexAt(3, 1), kGround);

    minimap_.setRevealEnemies(true);
    EXPECT_EQ(minimap_.colourIndexAt(2, 1), BriefMinimapRenderer::kColourEnemyAgent);

    minimap_.handleTick(500);
    EXPECT_FALSE(minimap_.blinkOn()); // only past 500 ms
    minimap_.handleTick(1);
    EXPECT_TRUE(minimap_.blinkOn());
    EXPECT_EQ(minimap_.colourIndexAt(1, 1), BriefMinimapRenderer::kColourBlink);
    EXPECT_EQ(minimap_.colourIndexAt(2, 1), BriefMinimapRenderer::kColourBlink);
    minimap_.handleTick(501);
    EXPECT_FALSE(minimap_.blinkOn());
}

TEST_F(BriefMinimapTest, MarksOutsideTheMapAreNeverDrawn) {
    // The level marks columns the 8 x 8 map does not have.
    build(8, 8, {{2, 2}, {9, 2}}, {{3, 10}});
    // Enemies are revealed, so the off-map enemy is tested too; any point off the 8 x 8 map,
    // marked or not, reads 0.
    minimap_.init(briefing_.get(), MinimapRenderer::ZOOM_X1, true);
    EXPECT_EQ(minimap_.colourIndexAt(2, 2), BriefMinimapRenderer::kColourOurAgent);
    EXPECT_EQ(minimap_.colourIndexAt(9, 2), 0);
    EXPECT_EQ(minimap_.colourIndexAt(3, 10), 0);
    EXPECT_EQ(minimap_.colourIndexAt(-1, 0), 0);
    EXPECT_EQ(minimap_.colourIndexAt(200, 200), 0);
}

TEST_F(BriefMinimapTest, RendersOneSquarePerTileShownInThePalettesColours) {
    cx_test::FakeSystem system;
    build(32, 32, {{1, 1}});
    minimap_.init(briefing_.get(), MinimapRenderer::ZOOM_X4, false);
    cx_eng::CXPalette palette{};
    for (size_t i = 0; i < palette.size(); ++i) {
        palette[i] = cx_eng::CXColor{static_cast<uint8_t>(i), 0, 0, 255};
    }
    minimap_.render(palette);
    const std::vector<cx_test::DrawCall> squares = system.callsOf(DrawOp::FillRect);
    // At ZOOM_X4 the window is 30 x 30 tiles of 4 pixels, one square per tile, all within the 32 x
    // 32 map.
    ASSERT_EQ(squares.size(), 30u * 30u);
    // x outer, y inner; the window starts at (0, 0).
    const cx_test::DrawCall &agent = squares[1 * 30 + 1];
    EXPECT_EQ(agent.p, (Point2D{504 + 4, 220 + 4}));
    EXPECT_EQ(agent.width, 4);
    EXPECT_EQ(agent.height, 4);
    EXPECT_EQ(agent.colour.r, BriefMinimapRenderer::kColourOurAgent);
    EXPECT_EQ(squares[0].colour.r, kGround);
    EXPECT_EQ(squares.back().p, (Point2D{504 + 29 * 4, 220 + 29 * 4}));
}

} // namespace
