/*
 * Tests of the configuration menu, driven through a ScreenHarness that shows the screen, clicks
 * options by their language key, types and presses keys. SetUp opens the configuration screen, so
 * every test starts there with no panel open. Opening a panel hides the three panel buttons, shows
 * OK and Cancel, and disables the accept and main-menu buttons until the panel closes. Panel edits
 * go to the menu's own values only when accepted, and reach the game session only when the accept
 * button is clicked.
 */
#include <string>

#include <gtest/gtest.h>

#include "engine/logo_manager.h"
#include "engine/text_field.h"
#include "game/campaign/game_session.h"
#include "game/conf_menu.h"
#include "game/game_menu_factory.h"
#include "support/screen_harness.h"

namespace {

using cx_test::ScreenHarness;

// Top left corners of the arrows of the logo panel.
constexpr cx_eng::Point2D kColourDown{405, 58};
constexpr cx_eng::Point2D kColourUp{435, 58};
constexpr cx_eng::Point2D kLogoDown{405, 94};
constexpr cx_eng::Point2D kLogoUp{435, 94};

class ConfMenuTest : public ::testing::Test {
  protected:
    // An assertion here stops the test before its body runs if the screen cannot be shown.
    void SetUp() override { ASSERT_TRUE(h_.show(kMenuIdConf)); }

    ConfMenu &menu() { return *h_.currentAs<ConfMenu>(); }
    // An option counts as visible when the harness finds it, so the tests rely on hidden buttons
    // not being found.
    bool visible(const char *label) { return h_.findOption(label) != nullptr; }
    // A missing option counts as disabled.
    bool enabled(const char *label) {
        cx_eng::Option *option = h_.findOption(label);
        return option != nullptr && option->isWidgetEnabled();
    }
    // Just inside the widget's corner: the left column is outside.
    void clickAt(cx_eng::Point2D corner) { h_.click(corner.x + 1, corner.y + 1); }
    // Returns the first of the four message keys whose static is found, or an empty string if none
    // is, so a test can tell which message the screen shows.
    std::string message() {
        for (const char *key : {"#CONF_MAIN_MSG", "#CONF_COL_LOGO_MSG", "#CONF_YOUR_NAME_MSG",
                                "#CONF_COM_NAME_MSG"}) {
            if (h_.findStatic(key) != nullptr) {
                return key;
            }
        }
        return "";
    }

    ScreenHarness h_;
};

TEST_F(ConfMenuTest, EachPanelOpensAndReturnOrEscapeClosesIt) {
    // Each panel button with the panel state it must set and the message it must show.
    const struct {
        const char *button;
        int state;
        const char *message;
    } panels[] = {
        {"#CONF_COL_LOGO_BUT", ConfMenu::kPanelLogo, "#CONF_COL_LOGO_MSG"},
        {"#CONF_YOUR_NAME_BUT", ConfMenu::kPanelUserName, "#CONF_YOUR_NAME_MSG"},
        {"#CONF_COM_NAME_BUT", ConfMenu::kPanelCompanyName, "#CONF_COM_NAME_MSG"},
    };
    for (const auto &panel : panels) {
        // Each panel is opened twice, closed once by Return and once by Escape, so both keys are
        // checked for restoring the main layout.
        for (cx_eng::CX_KeyCode closing : {cx_eng::KEY_RETURN, cx_eng::KEY_ESCAPE}) {
            SCOPED_TRACE(std::string(panel.button) + " closed by " + std::to_string(closing));
            ASSERT_TRUE(h_.clickLabel(panel.button));
            EXPECT_EQ(menu().panelState(), panel.state);
            EXPECT_EQ(message(), panel.message);
            EXPECT_TRUE(visible("#CONF_OK_BUT"));
            EXPECT_TRUE(visible("#MENU_CANCEL_BUT"));
            for (const char *button :
                 {"#CONF_COL_LOGO_BUT", "#CONF_YOUR_NAME_BUT", "#CONF_COM_NAME_BUT"}) {
                EXPECT_FALSE(visible(button)) << button;
            }
            EXPECT_FALSE(enabled("#MENU_ACC_BUT"));
            EXPECT_FALSE(enabled("#MENU_MAIN_BUT"));
            // Only the two name panels capture a text field; the logo panel shows the colour title
            // instead.
            const bool naming = panel.state != ConfMenu::kPanelLogo;
            EXPECT_EQ(menu().getCapturingField() != nullptr, naming);
            EXPECT_EQ(h_.findStatic("#CONF_COL_TITLE") != nullptr &&
                          h_.findStatic("#CONF_COL_TITLE")->isVisible(),
                      !naming);

            h_.press(closing);
            EXPECT_EQ(menu().panelState(), ConfMenu::kPanelNone);
            EXPECT_EQ(message(), "#CONF_MAIN_MSG");
            EXPECT_FALSE(visible("#CONF_OK_BUT"));
            EXPECT_TRUE(visible("#CONF_COL_LOGO_BUT"));
            EXPECT_TRUE(enabled("#MENU_ACC_BUT"));
            EXPECT_TRUE(enabled("#MENU_MAIN_BUT"));
            EXPECT_EQ(menu().getCapturingField(), nullptr);
            EXPECT_FALSE(h_.system().receivingText());
            EXPECT_FALSE(h_.findStatic("#CONF_COL_TITLE")->isVisible());
            // A closing key must end only the panel: no next menu is queued.
            EXPECT_EQ(h_.currentId(), kMenuIdConf) << "a key in a panel stays on the screen";
            EXPECT_EQ(h_.menus().nextMenuId(), cx_eng::Menu::kMenuIdNoMenu);
        }
    }
}

// The panel message is centred in its own width: a wider message of a panel
// does not push the main one to the right for good.
TEST_F(ConfMenuTest, PanelMessageStaysCentredAfterAWiderOne) {
    // French: its logo panel message is wider than the message's own width.
    h_.context().readLanguage(cx_eng::AppContext::kLangFrench);
    // Going to the main menu and back rebuilds the configuration screen with the French texts.
    ASSERT_TRUE(h_.show(kMenuIdMain));
    ASSERT_TRUE(h_.show(kMenuIdConf));
    cx_eng::MenuText *message = h_.findStatic("#CONF_MAIN_MSG");
    ASSERT_NE(message, nullptr);
    const int textX = message->getTextX();
    const int width = message->getWidth();
    EXPECT_EQ(width, 330);
    for (const char *panel : {"#CONF_COL_LOGO_BUT", "#CONF_YOUR_NAME_BUT", "#CONF_COM_NAME_BUT"}) {
        SCOPED_TRACE(panel);
        ASSERT_TRUE(h_.clickLabel(panel));
        h_.press(cx_eng::KEY_ESCAPE);
        ASSERT_EQ(h_.findStatic("#CONF_MAIN_MSG"), message);
        EXPECT_EQ(message->getTextX(), textX);
        EXPECT_EQ(message->getWidth(), width);
    }
    // The logo panel's message is the wide one the fault needs.
    ASSERT_TRUE(h_.clickLabel("#CONF_COL_LOGO_BUT"));
    // After the panel loop, opening the logo panel must widen the shared message, which shows that
    // the loop above did cover a wider message.
    EXPECT_GT(message->getWidth(), width);
}

TEST_F(ConfMenuTest, EscapeWithoutAPanelGoesToTheMainMenu) {
    h_.press(cx_eng::KEY_ESCAPE);
    EXPECT_EQ(h_.menus().nextMenuId(), kMenuIdMain);
}

TEST_F(ConfMenuTest, AcceptedNamesAndColourReachTheCampaign) {
    ASSERT_TRUE(h_.clickLabel("#CONF_COM_NAME_BUT"));
    h_.type("ACME");
    h_.press(cx_eng::KEY_RETURN);
    ASSERT_TRUE(h_.clickLabel("#CONF_YOUR_NAME_BUT"));
    h_.type("Ada");
    ASSERT_TRUE(h_.clickLabel("#CONF_OK_BUT"));
    ASSERT_TRUE(h_.clickLabel("#CONF_COL_LOGO_BUT"));
    // Starting from colour 0, one step down wraps to 7 and the next gives 6.
    clickAt(kColourDown);
    clickAt(kColourDown);
    EXPECT_EQ(menu().panelColour(), 6);
    EXPECT_EQ(menu().logoColour(), 0) << "the panel works on a copy";
    ASSERT_TRUE(h_.clickLabel("#CONF_OK_BUT"));
    EXPECT_EQ(menu().companyName(), "ACME");
    EXPECT_EQ(menu().userName(), "Ada");
    EXPECT_EQ(menu().logoColour(), 6);
    // The session stays unchanged until the accept button is clicked.
    EXPECT_EQ(h_.session().getCompanyName(), "") << "nothing is kept before the accept";

    ASSERT_TRUE(h_.clickLabel("#MENU_ACC_BUT"));
    EXPECT_EQ(h_.session().getCompanyName(), "ACME");
    EXPECT_EQ(h_.session().getUserName(), "Ada");
    EXPECT_EQ(h_.session().getLogoColour(), 6);
    EXPECT_EQ(h_.menus().nextMenuId(), kMenuIdMain);
}

// Three ways of leaving a panel, none of which may keep an edit: the Cancel button, Escape, and
// leave().
TEST_F(ConfMenuTest, CancelledOrLeftPanelsKeepNothing) {
    ASSERT_TRUE(h_.clickLabel("#CONF_COM_NAME_BUT"));
    h_.type("LOST");
    ASSERT_TRUE(h_.clickLabel("#MENU_CANCEL_BUT"));
    EXPECT_EQ(menu().companyName(), "");

    ASSERT_TRUE(h_.clickLabel("#CONF_COL_LOGO_BUT"));
    clickAt(kColourUp);
    h_.press(cx_eng::KEY_ESCAPE);
    EXPECT_EQ(menu().logoColour(), 0);

    ASSERT_TRUE(h_.clickLabel("#CONF_YOUR_NAME_BUT"));
    h_.type("GONE");
    // Calling leave() directly, as when the screen is left, must close the panel and stop text
    // input.
    menu().leave();
    EXPECT_EQ(menu().panelState(), ConfMenu::kPanelNone);
    EXPECT_EQ(menu().userName(), "");
    EXPECT_FALSE(h_.system().receivingText());
    EXPECT_TRUE(visible("#CONF_YOUR_NAME_BUT"));
}

// At least two logos are needed so that a step up from the last one and another step up are both
// seen.
TEST_F(ConfMenuTest, ColourAndLogoArrowsWrapAround) {
    const int logos = h_.menus().logos().numLogos();
    ASSERT_GT(logos, 1);
    ASSERT_TRUE(h_.clickLabel("#CONF_COL_LOGO_BUT"));
    // Colour 0 down wraps to 7, and up from 7 wraps back to 0; logo 0 down wraps to the last logo,
    // and up from there returns to 0.
    clickAt(kColourDown);
    EXPECT_EQ(menu().panelColour(), 7);
    clickAt(kColourUp);
    EXPECT_EQ(menu().panelColour(), 0);
    clickAt(kLogoDown);
    EXPECT_EQ(menu().panelLogo(), logos - 1);
    clickAt(kLogoUp);
    EXPECT_EQ(menu().panelLogo(), 0);
    clickAt(kLogoUp);
    EXPECT_EQ(menu().panelLogo(), 1);
}

TEST_F(ConfMenuTest, WithoutLogosTheLogoArrowsChangeNothing) {
    // What a logo file under one logo's size leaves.
    h_.menus().logos().copyLogosPixelsToBuffer({}, nullptr);
    ASSERT_EQ(h_.menus().logos().numLogos(), 0);
    ASSERT_TRUE(h_.clickLabel("#CONF_COL_LOGO_BUT"));
    clickAt(kLogoUp);
    clickAt(kLogoDown);
    EXPECT_EQ(menu().panelLogo(), 0);
    clickAt(kColourUp);
    // The colour arrows still work with no logos: 0 up gives 1.
    EXPECT_EQ(menu().panelColour(), 1);
    // One tick draws the logo panel while there are no logos.
    h_.tick();
}

TEST_F(ConfMenuTest, NamesAreShownAsTypedNeverAsLanguageKeys) {
    // A name that looks like a language key must be shown as it was typed, not translated.
    h_.session().setCompanyName("#MAIN_TITLE");
    h_.session().setUserName("Bo");
    ASSERT_TRUE(h_.show(kMenuIdMain));
    ASSERT_TRUE(h_.show(kMenuIdConf));
    EXPECT_EQ(menu().companyName(), "#MAIN_TITLE");
    EXPECT_EQ(menu().userName(), "Bo");
    ASSERT_TRUE(h_.clickLabel("#CONF_COM_NAME_BUT"));
    EXPECT_EQ(menu().getCapturingField()->getText(), "#MAIN_TITLE");
}

TEST_F(ConfMenuTest, NamesStopAtSixteenCharacters) {
    ASSERT_TRUE(h_.clickLabel("#CONF_YOUR_NAME_BUT"));
    // Twenty letters are typed, and only the first sixteen are kept.
    h_.type("ABCDEFGHIJKLMNOPQRST");
    h_.press(cx_eng::KEY_RETURN);
    EXPECT_EQ(menu().userName(), "ABCDEFGHIJKLMNOP");
}

} // namespace
