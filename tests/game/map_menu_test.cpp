/*
 * Tests the world map screen, starting with which country a screen point hits, judged from the
 * opaque pixels of sprites drawn at twice their size. Other tests cover the panel of figures for
 * the selected country, tax changes held within 0 to 100 percent, arrow keys that skip locked
 * countries and the campaign clock. Blinking, the sprite texture, colour groups, the dashed
 * selector line and reading the country sprite file are tested as well. MapMenuTest locks every
 * country before the screen is shown and selects through the session plus handleBlockSelected, so
 * each case opens only the countries it needs. MapMenuFileTest builds a MapMenu itself against a
 * data folder holding at most the sprite file, and captures what it prints.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/widget.h"
#include "game/campaign/game_controller.h"
#include "game/campaign/game_session.h"
#include "game/game_menu_factory.h"
#include "game/map_menu.h"
#include "support/asset_writers.h"
#include "support/fake_system.h"
#include "support/screen_harness.h"
#include "support/synthetic_dataset.h"
#include "support/temp_dir.h"

namespace {

using cx_eng::Point2D;
using cx_test::DrawOp;
using cx_test::ScreenHarness;

constexpr int kNeutral = 20; // a country no case below clicks

class MapMenuTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Every country is locked before the screen is first shown, so the synthetic campaign's
        // own statuses do not decide which countries are open.
        for (int i = 0; i < GameSession::NB_MISSION; ++i) {
            block(i).status = Block::kStatusLocked;
        }
        ASSERT_TRUE(h_.show(kMenuIdMap));
        // Owned by the harness, which keeps the screen current for the whole test.
        map_ = h_.currentAs<MapMenu>();
        ASSERT_NE(map_, nullptr);
    }

    Block &block(int i) { return *h_.session().getBlock(i); }
    int selected() { return h_.session().getSelectedBlockId(); }
    // Sets the selection directly and has the map refresh its panel, with no click or key
    // involved.
    void select(int i) {
        h_.session().setSelectedBlockId(static_cast<uint8_t>(i));
        map_->handleBlockSelected();
    }
    std::string shown(int staticId) { return map_->getStatic(staticId)->getText(); }
    bool visible(int optionId) { return map_->getOption(optionId)->isVisible(); }
    // The middle of a country's sprite on screen, which its own sprite covers.
    static Point2D centreOf(int country) {
        // Sprites are 64 by 44 pixels drawn doubled to 128 by 88, so the offset is their middle;
        // it lands on sprite pixel (32, 22), inside the opaque columns 16 to 47 and rows 12 to 31
        // of the synthetic sprites.
        const Point2D at = g_BlocksDisplay[static_cast<size_t>(country)].sprite;
        return {at.x + 64, at.y + 44};
    }
    void clickOption(int optionId) {
        const cx_eng::Option *option = map_->getOption(optionId);
        // Clicks the option's centre, using integer halves of its size.
        h_.click(option->getX() + option->getWidth() / 2, option->getY() + option->getHeight() / 2);
    }

    ScreenHarness h_;
    MapMenu *map_ = nullptr;
};

TEST_F(MapMenuTest, ClicksHitACountryOnlyOnOpaquePixelsOfItsSprite) {
    // Sprites are drawn twice their size, pixel (c, r) of a country at
    // (x0, y0) covering x0 + 2c and x0 + 2c + 1 across, likewise down. The
    // synthetic sprites are opaque over columns 16 to 47 and rows 12 to 31
    // only. Points are picked where no other country's sprite lies.
    const struct {
        const char *what;
        Point2D at;
        int country; // -1: nothing hit
    } cases[] = {
        {"last transparent column left of 41's shape", {359, 270}, -1},
        {"first opaque column of 41", {360, 270}, 41},
        {"last opaque column of 7", {577, 74}, 7},
        {"first transparent column right of 7's shape", {578, 74}, -1},
        {"last transparent row above 2's shape", {186, 29}, -1},
        {"first opaque row of 2", {186, 30}, 2},
        {"last opaque row of 41", {392, 289}, 41},
        {"first transparent row below 41's shape", {392, 290}, -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from the neutral country, so a miss shows as an unchanged selection.
        select(kNeutral);
        // handleMouseDown returns true only when a country was hit.
        EXPECT_EQ(map_->handleMouseDown(c.at, cx_eng::Menu::kMouseLeftButton), c.country >= 0);
        EXPECT_EQ(selected(), c.country >= 0 ? c.country : kNeutral);
    }
}

TEST_F(MapMenuTest, ClickOnATransparentPixelReachesTheWidgetBelow) {
    // Country 45's sprite lies over the main menu button, transparent there.
    for (const Point2D at : {Point2D{543, 369}, Point2D{564, 359}}) {
        select(kNeutral);
        // The sprite does not take the click; the button under it does and requests the main menu.
        h_.click(at.x, at.y);
        EXPECT_EQ(selected(), kNeutral);
        EXPECT_EQ(h_.menus().nextMenuId(), kMenuIdMain);
    }
}

TEST_F(MapMenuTest, EveryCountryKeepsGroundOfItsOwnToClick) {
    // Screen pixels come in pairs over a sprite pixel: odd points cover all.
    std::vector<int> hits(50, 0);
    // countryAt returns -1 where no country is hit.
    for (int y = 1; y < cx_eng::kScreenHeight; y += 2) {
        for (int x = 1; x < cx_eng::kScreenWidth; x += 2) {
            const int country = map_->countryAt({x, y});
            if (country >= 0) {
                ++hits[static_cast<size_t>(country)];
            }
        }
    }
    // A country whose opaque pixels were all won by others would stay at zero here.
    for (int i = 0; i < 50; ++i) {
        EXPECT_GT(hits[static_cast<size_t>(i)], 0) << i;
    }
}

TEST_F(MapMenuTest, AnyButtonSelectsAnyCountryAndLeavesASingleMission) {
    select(kNeutral);
    // A custom mission is set first so the test can see that picking a country clears it.
    h_.session().setCustomMission(7, 1);
    const Point2D at = centreOf(9); // locked
    // The right button selects just as the left does, even on a locked country, and requests no
    // screen.
    h_.click(at.x, at.y, cx_eng::Menu::kMouseRightButton);
    EXPECT_EQ(selected(), 9);
    EXPECT_FALSE(h_.session().isCustomMission());
    EXPECT_EQ(shown(map_->nameStaticId()), h_.text(block(9).nameKey));
    EXPECT_EQ(h_.menus().nextMenuId(), cx_eng::Menu::kMenuIdNoMenu);
}

TEST_F(MapMenuTest, SelectedCountryShowsItsFiguresByStatus) {
    const int country = 12;
    block(country).population = 1234567;
    block(country).taxRate = 30;
    block(country).taxChange = 5;
    block(country).popularity = STAT_HAPPY;
    // The rate shown is taxRate plus taxChange, 30 + 5 = 35, and the revenue is computed from the
    // population at that rate.
    const std::string revenue = std::to_string(h_.session().getTaxRevenue(1234567, 35));
    // Locked and available countries hide the tax behind a text; owned shows revenue, popularity
    // and tax buttons; rebellion shows the rebel text and the rate but no popularity; the briefing
    // button shows for available and rebellion, and for owned only with replay on.
    const struct {
        int status;
        bool replay;
        bool briefing;
        const char *tax;
        const char *ownLabel;
        const char *popularity;
        const char *rate;
        bool taxButtons;
    } cases[] = {
        {Block::kStatusLocked, false, false, "#MAP_TAX_UNKWN", "#MAP_OWN", "", "", false},
        {Block::kStatusAvailable, false, true, "#MAP_TAX_UNKWN", "#MAP_OWN", "", "", false},
        {Block::kStatusOwned, false, false, nullptr, "#MAP_STAT", "#MAP_STAT_HAPPY", "@   35%",
         true},
        {Block::kStatusOwned, true, true, nullptr, "#MAP_STAT", "#MAP_STAT_HAPPY", "@   35%", true},
        {Block::kStatusRebellion, false, true, "#MAP_STAT_REBEL", "#MAP_OWN", "", "@   35%", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "status " << c.status << " replay " << c.replay);
        block(country).status = c.status;
        h_.session().setReplayEnabled(c.replay);
        select(kNeutral);
        const Point2D at = centreOf(country);
        h_.click(at.x, at.y);
        ASSERT_EQ(selected(), country);
        EXPECT_EQ(shown(map_->nameStaticId()), h_.text(block(country).nameKey));
        EXPECT_EQ(shown(map_->populationStaticId()), "1234567");
        // A null tax key means the computed revenue is expected instead of a text.
        EXPECT_EQ(shown(map_->taxStaticId()), c.tax != nullptr ? h_.text(c.tax) : revenue);
        EXPECT_EQ(shown(map_->ownerLabelStaticId()), h_.text(c.ownLabel));
        EXPECT_EQ(shown(map_->popularityStaticId()),
                  c.popularity[0] != '\0' ? h_.text(c.popularity) : "");
        EXPECT_EQ(shown(map_->taxRateStaticId()), c.rate);
        EXPECT_EQ(visible(map_->briefOptionId()), c.briefing);
        EXPECT_EQ(visible(map_->taxIncreaseId()), c.taxButtons);
        EXPECT_EQ(visible(map_->taxDecreaseId()), c.taxButtons);
    }
    h_.session().setReplayEnabled(false);
}

TEST_F(MapMenuTest, PopularityWordsFollowTheCountrysMood) {
    block(3).status = Block::kStatusOwned;
    const struct {
        Status_Pop popularity;
        const char *key;
    } cases[] = {
        {STAT_DISCONTENT, "#MAP_STAT_DISCTNT"}, {STAT_UNHAPPY, "#MAP_STAT_UNHAPPY"},
        {STAT_CONTENT, "#MAP_STAT_CTNT"},       {STAT_HAPPY, "#MAP_STAT_HAPPY"},
        {STAT_VERY_HAPPY, "#MAP_STAT_VHAPPY"},  {STAT_REBEL, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.popularity);
        block(3).popularity = c.popularity;
        select(3);
        // STAT_REBEL has no word, so the field stays empty.
        EXPECT_EQ(shown(map_->popularityStaticId()), c.key != nullptr ? h_.text(c.key) : "");
    }
}

TEST_F(MapMenuTest, BriefingButtonLeadsToTheBriefingOnlyForAnOpenCountry) {
    const struct {
        int status;
        int target;
    } cases[] = {
        // The request of the last case stays pending: it comes last.
        {Block::kStatusLocked, cx_eng::Menu::kMenuIdNoMenu},
        {Block::kStatusOwned, cx_eng::Menu::kMenuIdNoMenu},
        {Block::kStatusAvailable, kMenuIdBrief},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.status);
        block(4).status = c.status;
        select(4);
        clickOption(map_->briefOptionId());
        EXPECT_EQ(h_.menus().nextMenuId(), c.target);
        EXPECT_EQ(h_.findOption("#MAP_BRIEF_BUT") != nullptr, c.target == kMenuIdBrief);
    }
}

TEST_F(MapMenuTest, EscapeGoesBackToTheMainMenu) {
    h_.press(cx_eng::KEY_ESCAPE);
    EXPECT_EQ(h_.menus().nextMenuId(), kMenuIdMain);
}

TEST_F(MapMenuTest, TaxControlsChangeTheOwnedCountrysRateWithinZeroToHundred) {
    block(6).status = Block::kStatusOwned;
    block(6).taxRate = 30;
    // Ctrl makes a step of ten, and a step that would take taxRate + taxChange out of 0 to 100 is
    // refused whole, not clamped: from 65, 30 + 65 + 10 = 105, so taxChange stays 65 rather than
    // becoming 70; from -25, 5 - 10 = -5 is refused likewise.
    const struct {
        const char *what;
        int startChange;
        bool ctrl;
        bool up;
        bool byKey; // the Up / Down hot keys instead of the buttons
        int change;
    } cases[] = {
        {"up", 0, false, true, false, 1},
        {"down", 0, false, false, false, -1},
        {"ctrl up", 0, true, true, false, 10},
        {"ctrl down", 0, true, false, false, -10},
        {"Up key", 0, false, true, true, 1},
        {"ctrl Down key", 0, true, false, true, -10},
        {"up at 100", 70, false, true, false, 70},
        {"ctrl up past 100", 65, true, true, false, 65},
        {"down at 0", -30, false, false, false, -30},
        {"ctrl down below 0", -25, true, false, true, -25},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        block(6).taxChange = c.startChange;
        select(6);
        const std::string revenueBefore = shown(map_->taxStaticId());
        // Ctrl is faked through the system's key state and cleared right after, so it cannot leak
        // into the next case.
        h_.system().setKeyModState(c.ctrl ? cx_eng::KMD_LCTRL : 0);
        if (c.byKey) {
            h_.press(c.up ? cx_eng::KEY_UP : cx_eng::KEY_DOWN);
        } else {
            clickOption(c.up ? map_->taxIncreaseId() : map_->taxDecreaseId());
        }
        h_.system().setKeyModState(0);
        EXPECT_EQ(block(6).taxChange, c.change);
        EXPECT_EQ(shown(map_->taxRateStaticId()), "@   " + std::to_string(30 + c.change) + "%");
        const std::string revenue =
            std::to_string(h_.session().getTaxRevenue(block(6).population, 30 + c.change));
        EXPECT_EQ(shown(map_->taxStaticId()), revenue);
        // A refused step must leave the revenue text as it was.
        if (c.change == c.startChange) {
            EXPECT_EQ(shown(map_->taxStaticId()), revenueBefore);
        }
    }
}

TEST_F(MapMenuTest, UpAndDownDoNothingOnACountryNotOwned) {
    // A country in rebellion is not owned, so the hot keys change nothing.
    block(6).status = Block::kStatusRebellion;
    block(6).taxChange = 0;
    select(6);
    h_.press(cx_eng::KEY_UP);
    h_.press(cx_eng::KEY_DOWN);
    EXPECT_EQ(block(6).taxChange, 0);
}

TEST_F(MapMenuTest, PageKeysMoveTheTaxByTenOnOwnedCountriesOnly) {
    // PageUp and PageDown step by ten like Ctrl steps; when the step is refused or the country is
    // not owned, handleUnMappedKey returns false and the key is not consumed.
    const struct {
        int status;
        int startChange;
        cx_eng::CX_KeyCode key;
        bool consumed;
        int change;
    } cases[] = {
        {Block::kStatusOwned, 0, cx_eng::KEY_PAGEUP, true, 10},
        {Block::kStatusOwned, 0, cx_eng::KEY_PAGEDOWN, true, -10},
        {Block::kStatusOwned, 65, cx_eng::KEY_PAGEUP, false, 65},
        {Block::kStatusOwned, -25, cx_eng::KEY_PAGEDOWN, false, -25},
        {Block::kStatusRebellion, 0, cx_eng::KEY_PAGEUP, false, 0},
        {Block::kStatusAvailable, 0, cx_eng::KEY_PAGEDOWN, false, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "status " << c.status << " key " << c.key);
        block(14).status = c.status;
        block(14).taxRate = 30;
        block(14).taxChange = c.startChange;
        select(14);
        EXPECT_EQ(map_->handleUnMappedKey({c.key, 0}), c.consumed);
        EXPECT_EQ(block(14).taxChange, c.change);
        if (c.status == Block::kStatusOwned) {
            EXPECT_EQ(shown(map_->taxRateStaticId()), "@   " + std::to_string(30 + c.change) + "%");
        }
    }
}

TEST_F(MapMenuTest, ArrowsStepOverLockedCountriesAndWrapAround) {
    block(0).status = Block::kStatusAvailable;
    block(5).status = Block::kStatusOwned;
    block(30).status = Block::kStatusRebellion;
    block(49).status = Block::kStatusAvailable;
    // The open countries are 0, 5, 30 and 49, rebellion counting as open; right from 49 wraps to 0
    // and left from 0 wraps to 49, while from the locked 12, right finds 30 and left finds 5.
    const struct {
        int from;
        cx_eng::CX_KeyCode key;
        int to;
    } cases[] = {
        {0, cx_eng::KEY_RIGHT, 5},   {5, cx_eng::KEY_RIGHT, 30}, {30, cx_eng::KEY_RIGHT, 49},
        {49, cx_eng::KEY_RIGHT, 0},  {0, cx_eng::KEY_LEFT, 49},  {49, cx_eng::KEY_LEFT, 30},
        {12, cx_eng::KEY_RIGHT, 30}, {12, cx_eng::KEY_LEFT, 5},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " key " << c.key);
        select(c.from);
        // A custom mission set just before the key must be cleared by the move.
        h_.session().setCustomMission(3, 1);
        h_.press(c.key);
        EXPECT_EQ(selected(), c.to);
        EXPECT_FALSE(h_.session().isCustomMission());
        EXPECT_EQ(shown(map_->nameStaticId()), h_.text(block(c.to).nameKey));
    }
}

TEST_F(MapMenuTest, ArrowsKeepTheSelectionWhenEveryOtherCountryIsLocked) {
    block(17).status = Block::kStatusAvailable;
    select(17);
    // With no other open country, the keys are not consumed and the selection stays.
    EXPECT_FALSE(map_->handleUnMappedKey({cx_eng::KEY_RIGHT, 0}));
    EXPECT_FALSE(map_->handleUnMappedKey({cx_eng::KEY_LEFT, 0}));
    EXPECT_EQ(selected(), 17);
}

TEST_F(MapMenuTest, CampaignClockRunsWhileTheMapIsShown) {
    const std::string start = shown(map_->clockStaticId());
    std::string now;
    // At first the clock text matches the time manager's own text.
    h_.session().getTimeManager().getTimeAsStr(now);
    EXPECT_EQ(start, now);

    // Three game hours and a bit, in frames.
    h_.run(3 * cx_knl::GameTime::kDefaultHourDurationInMs + 100);
    h_.session().getTimeManager().getTimeAsStr(now);
    EXPECT_NE(now, start);
    EXPECT_EQ(shown(map_->clockStaticId()), now);
}

TEST_F(MapMenuTest, ClockPassingAnHourRefreshesTheSelectedCountry) {
    block(6).status = Block::kStatusOwned;
    select(6);
    block(6).population = 4242;
    const cx_knl::GameTime &clock = h_.session().getTimeManager();
    // Stops one millisecond short of the next game hour, computed from the hour's length minus the
    // time already spent in it, so the panel still shows the old population.
    map_->handleTick(clock.hourDuration() - clock.remainder() - 1);
    EXPECT_NE(shown(map_->populationStaticId()), "4242");
    // This millisecond crosses the hour, and the panel picks up the new figure.
    map_->handleTick(1);
    EXPECT_EQ(shown(map_->populationStaticId()), "4242");
}

TEST_F(MapMenuTest, CountriesAreDrawnDoubledAndAvailableOnesBlink) {
    block(0).status = Block::kStatusAvailable;
    block(1).status = Block::kStatusAvailable;
    block(2).status = Block::kStatusOwned;
    select(1);
    // Collects only the stretched draws of the countries texture made during one render.
    auto countriesDrawn = [&] {
        h_.system().clearDrawCalls();
        map_->handleRender();
        std::vector<cx_test::DrawCall> drawn;
        for (const cx_test::DrawCall &call : h_.system().callsOf(DrawOp::TextureStretch)) {
            if (call.texture == map_->countriesTexture()) {
                drawn.push_back(call);
            }
        }
        return drawn;
    };
    ASSERT_TRUE(map_->blinkOn());
    const std::vector<cx_test::DrawCall> all = countriesDrawn();
    // While blink is on, all 50 countries are drawn, each from a 64 by 44 source at scale 2.
    ASSERT_EQ(all.size(), 50u);
    for (const cx_test::DrawCall &call : all) {
        EXPECT_EQ(call.width, 64);
        EXPECT_EQ(call.height, 44);
        EXPECT_EQ(call.scale, 2);
    }

    // One tick longer than the blink period turns blink off.
    map_->handleTick(MapMenu::kBlinkPeriodMs + 1);
    ASSERT_FALSE(map_->blinkOn());
    const std::vector<cx_test::DrawCall> shownNow = countriesDrawn();
    ASSERT_EQ(shownNow.size(), 49u); // country 0 is hidden, the selected 1 stays
    for (const cx_test::DrawCall &call : shownNow) {
        // p2 is where a draw lands, and none lands at country 0's place.
        EXPECT_NE(call.p2, g_BlocksDisplay[0].sprite);
    }
}

TEST_F(MapMenuTest, CountriesTextureHoldsEverySpriteAtItsPlace) {
    const auto *texture = dynamic_cast<const cx_test::FakeTexture *>(map_->countriesTexture());
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->width(), 512);
    EXPECT_EQ(texture->height(), 512);
    EXPECT_TRUE(texture->colourKeySet());
    EXPECT_EQ(texture->colourKey(), 0);
    // Index 0 is the colour key and index 1 is white.
    EXPECT_EQ(texture->palette()[1], (cx_eng::CXColor{255, 255, 255, 255}));
    for (int i : {0, 7, 8, 49}) {
        SCOPED_TRACE(i);
        const Point2D at = map_->texturePositions()[static_cast<size_t>(i)];
        // Sprites sit eight per row, 64 across and 44 down: country 49 is at (1 × 64, 6 × 44) =
        // (64, 264), and seven rows take 308 of the 512 rows.
        EXPECT_EQ(at, (Point2D{(i % 8) * 64, (i / 8) * 44}));
        const cx_test::Picture expected = cx_test::countrySpritePicture(i);
        EXPECT_EQ(cx_test::Picture::crop(texture->pixels(), 512, at.x, at.y, 64, 44), expected);
    }
}

TEST_F(MapMenuTest, CountriesAreGroupedByTheirOwnersColour) {
    block(2).status = Block::kStatusOwned;
    block(3).status = Block::kStatusRebellion;
    // Shown again so that the groups reflect the statuses just set.
    ASSERT_TRUE(map_->handleBeforeShow());
    cx_eng::CXColor player{0, 0, 0, 255};
    // The player's colour is looked up in the menu palette from country 2's owner colour.
    h_.menus().getColorFromMenuPalette(h_.session().get_owner_color(block(2)), player);
    int seen = 0;
    for (const auto &[colour, countries] : map_->colourGroups()) {
        seen += static_cast<int>(countries.size());
        const bool isPlayers = colour == player;
        // A country belongs in the player's group exactly when it is 2, the rebelling 3, or shares
        // country 2's owner colour.
        for (int i : countries) {
            EXPECT_EQ(isPlayers, i == 2 || i == 3 ||
                                     h_.session().get_owner_color(block(i)) ==
                                         h_.session().get_owner_color(block(2)))
                << i;
        }
    }
    // The group sizes add up to all 50 countries.
    EXPECT_EQ(seen, 50);
}

TEST_F(MapMenuTest, DashesMoveAlongTheSelectorLine) {
    // Phase p starts the count p points before the line: dashes of five
    // points every ten, closed on their fifth point; the end point is never
    // reached and a dash still open there is dropped.
    const struct {
        int phase;
        Point2D from;
        Point2D to;
        std::vector<std::pair<Point2D, Point2D>> dashes;
    } cases[] = {
        {0, {0, 0}, {20, 0}, {{{0, 0}, {4, 0}}, {{10, 0}, {14, 0}}}},
        {0, {0, 0}, {13, 0}, {{{0, 0}, {4, 0}}}},
        {2, {0, 0}, {20, 0}, {{{2, 0}, {6, 0}}, {{12, 0}, {16, 0}}}},
        {4, {30, 10}, {30, 0}, {{{30, 6}, {30, 2}}}},
        {0, {0, 0}, {12, 12}, {{{0, 0}, {4, 4}}}},
        {0, {5, 5}, {5, 5}, {}},
    };
    // From (0, 0) to (13, 0) the dash over 0 to 4 closes and the next opens at 10, but point 13 is
    // never reached, so that dash is dropped; with phase 4 the line from y 10 down to 0 gets one
    // dash over y 6 to 2; a zero-length line gets none.
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "phase " << c.phase);
        // Ticks of more than one period step the phase until it matches the case.
        while (map_->dashPhase() != c.phase) {
            map_->handleTick(MapMenu::kDashPeriodMs + 1);
        }
        h_.system().clearDrawCalls();
        map_->drawDottedline(c.from, c.to);
        std::vector<cx_test::DrawCall> lines = h_.system().callsOf(DrawOp::Line);
        std::vector<std::pair<Point2D, Point2D>> drawn;
        // Lines come in pairs, each dash drawn once and again one pixel higher, so the dashes are
        // read from every other call.
        for (size_t i = 0; i + 1 < lines.size(); i += 2) {
            drawn.emplace_back(lines[i].p, lines[i].p2);
            EXPECT_EQ(lines[i + 1].p, (Point2D{lines[i].p.x, lines[i].p.y - 1}));
            EXPECT_EQ(lines[i + 1].p2, (Point2D{lines[i].p2.x, lines[i].p2.y - 1}));
        }
        EXPECT_EQ(lines.size() % 2, 0u);
        EXPECT_EQ(drawn, c.dashes);
    }
}

TEST_F(MapMenuTest, DashPhaseCyclesThroughFiveSteps) {
    std::vector<int> phases;
    // Each pair of ticks sums to one period plus a millisecond and moves the phase one step, so
    // six steps from any start pass 4 and wrap back to 0.
    for (int i = 0; i < 6; ++i) {
        map_->handleTick(MapMenu::kDashPeriodMs);
        map_->handleTick(1);
        phases.push_back(map_->dashPhase());
    }
    const int first = phases[0];
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(phases[static_cast<size_t>(i)], (first + i) % 5);
    }
}

// --- Country sprite file ---

class MapMenuFileTest : public ::testing::Test {
  protected:
    // A screen made while the data set's folder holds only the given file.
    void showWith(const std::vector<uint8_t> *file) {
        // A null file writes nothing, which gives the missing-file case.
        if (file != nullptr) {
            folder_.write("mmapblk.dat", *file);
        }
        // Only construction and handleBeforeShow run with the data folder replaced; it returns to
        // normal when this scope ends.
        cx_test::ScopedDataSetFolder only(folder_.path());
        map_ = std::make_unique<MapMenu>(&h_.menus());
        // The read error is printed to stdout, captured here into output_.
        testing::internal::CaptureStdout();
        map_->handleBeforeShow();
        output_ = testing::internal::GetCapturedStdout();
    }

    // Fifty synthetic country sprites in the sprite file's format.
    static std::vector<uint8_t> countriesFile() {
        std::vector<cx_test::Picture> sprites;
        for (int i = 0; i < 50; ++i) {
            sprites.push_back(cx_test::countrySpritePicture(i));
        }
        return cx_test::countrySpritesFile(sprites);
    }

    ScreenHarness h_;
    cx_test::TempDir folder_{"map-sprites"};
    std::unique_ptr<MapMenu> map_;
    std::string output_;
};

TEST_F(MapMenuFileTest, MissingOrShortFileIsRefusedAndNothingIsDrawnOrHit) {
    const std::vector<uint8_t> full = countriesFile();
    // 2816 is 64 × 44, one sprite's pixels, so a whole file has 50 × 2816 = 140800 bytes and
    // anything shorter is refused.
    const struct {
        const char *what;
        size_t size; // bytes of the full file kept; SIZE_MAX: no file
    } cases[] = {
        {"no file", SIZE_MAX},
        {"empty file", 0},
        {"one sprite", 2816},
        {"one byte short", 50 * 2816 - 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // In the no-file case the byte list is empty and is never written.
        std::vector<uint8_t> bytes(full.begin(), full.begin() + (c.size == SIZE_MAX ? 0 : c.size));
        // Removed before each case so that an earlier case's file never remains when none is
        // written.
        std::filesystem::remove(folder_ / "mmapblk.dat");
        showWith(c.size == SIZE_MAX ? nullptr : &bytes);
        EXPECT_NE(output_.find("ERROR: Could not read file: mmapblk.dat"), std::string::npos)
            << output_;
        EXPECT_FALSE(map_->hasCountries());
        EXPECT_EQ(map_->countriesTexture(), nullptr);
        // Country 0's middle is one of its own opaque pixels in a whole file.
        EXPECT_FALSE(map_->handleMouseDown({110, 62}, cx_eng::Menu::kMouseLeftButton));
        EXPECT_EQ(map_->countryAt({110, 62}), -1);
        h_.system().clearDrawCalls();
        map_->handleRender();
        // A refused file leaves no countries drawn.
        EXPECT_EQ(h_.system().countOf(DrawOp::TextureStretch), 0);
    }
}

TEST_F(MapMenuFileTest, ClicksHitACountryOnlyInsideItsSprite) {
    // Fully opaque sprites: a country at (x0, y0) is hit over the open
    // rectangle x0 < x < x0 + 128, y0 < y < y0 + 88. Points are picked where
    // no other country's sprite lies.
    const cx_test::Picture opaque(64, 44, 1);
    // One colour throughout, so every pixel is opaque.
    const std::vector<uint8_t> file =
        cx_test::countrySpritesFile(std::vector<cx_test::Picture>(50, opaque));
    showWith(&file);
    // Country 41's rectangle starts at x0 = 328, so 328 misses and 329 hits; country 2 starts at
    // (122, 6), so its top-left hit is (123, 7).
    const struct {
        const char *what;
        Point2D at;
        int country; // -1: nothing hit
    } cases[] = {
        {"left edge of 41", {328, 270}, -1},   {"first column of 41", {329, 270}, 41},
        {"last column of 7", {609, 74}, 7},    {"right edge of 7", {610, 74}, -1},
        {"top edge of 2", {186, 6}, -1},       {"first row of 2", {186, 7}, 2},
        {"last row of 41", {392, 313}, 41},    {"bottom edge of 41", {392, 314}, -1},
        {"top left corner of 2", {123, 7}, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(map_->countryAt(c.at), c.country);
    }
}

TEST_F(MapMenuFileTest, WholeOrLongerFileIsUsed) {
    std::vector<uint8_t> bytes = countriesFile();
    // The 100 extra bytes of 7 past the end are ignored.
    bytes.resize(bytes.size() + 100, 7);
    showWith(&bytes);
    EXPECT_EQ(output_.find("ERROR"), std::string::npos) << output_;
    EXPECT_TRUE(map_->hasCountries());
    EXPECT_NE(map_->countriesTexture(), nullptr);
    // Point (110, 62) hits country 0 once the file has been read.
    EXPECT_EQ(map_->countryAt({110, 62}), 0);
}

TEST_F(MapMenuFileTest, PackedFileIsUnpacked) {
    // A packed copy of the same file; a hit on country 0 shows it was unpacked.
    const std::vector<uint8_t> packed = cx_test::packedCopy(countriesFile());
    showWith(&packed);
    EXPECT_TRUE(map_->hasCountries());
    EXPECT_EQ(map_->countryAt({110, 62}), 0);
}

} // namespace
