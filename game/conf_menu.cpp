/*
 * Runs the company settings screen: a main panel of three buttons opens one of three edit panels
 * (logo and colour, company name, user name), and OK, Return, Cancel or Escape closes it again.
 * handleBeforeShow copies the session's logo, colour and names into the menu. Each edit panel
 * works on a draft: panelLogo_ and panelColour_, or a text field. takePanelValues copies that
 * draft back only on OK or Return, while showMainPanel closes any panel and drops the draft.
 * panelState_ is the shared switch that decides which widgets showMainPanel hides, what
 * handleRender frames and whether keys are taken. Accept hands the committed values to the game
 * controller.
 */
#include "game/conf_menu.h"

#include "engine/logo_manager.h"
#include "engine/menu_manager.h"
#include "engine/sprite.h"
#include "engine/text_field.h"
#include "game/campaign/game_controller.h"
#include "game/campaign/game_session.h"
#include "game/game_menu_factory.h"

using cx_eng::FontManager;
using cx_eng::Sprite;

namespace {

// Menu palette index of the colour handleRender uses for the frames around the text field and the
// OK and Cancel buttons.
constexpr int kFramePaletteEntry = 16;
constexpr cx_eng::Point2D kLogoAt{28, 22};
constexpr cx_eng::Point2D kPanelLogoAt{336, 55};

// Down from 0 wraps to the last value, up from the last to 0; with no values
// at all nothing changes.
int stepWithin(int value, int count, bool up) {
    if (count <= 0) {
        return value;
    }
    if (up) {
        // For count 5, up from 4 gives (4 + 1) % 5 = 0, and down from 0 gives 4.
        return (value + 1) % count;
    }
    return value > 0 ? value - 1 : count - 1;
}

} // namespace

ConfMenu::ConfMenu(cx_eng::MenuManager *manager) : Menu(manager, kMenuId, kMenuIdMain, true) {
    setCachable(false);
    cursorKind_ = 1;
    messageId_ = addStatic(280, 32, 330, "#CONF_MAIN_MSG", FontManager::SIZE_2, true);
    // The three main-panel buttons lead to no other menu (kMenuIdNoMenu); handleAction opens the
    // matching edit panel instead.
    logoButtonId_ =
        addOption(325, 65, 240, 20, "#CONF_COL_LOGO_BUT", FontManager::SIZE_2, kMenuIdNoMenu, true,
                  false, Sprite::MSPR_BULLET_D, Sprite::MSPR_BULLET_L);
    companyButtonId_ =
        addOption(325, 90, 240, 20, "#CONF_COM_NAME_BUT", FontManager::SIZE_2, kMenuIdNoMenu, true,
                  false, Sprite::MSPR_BULLET_D, Sprite::MSPR_BULLET_L);
    userButtonId_ =
        addOption(325, 115, 240, 20, "#CONF_YOUR_NAME_BUT", FontManager::SIZE_2, kMenuIdNoMenu,
                  true, false, Sprite::MSPR_BULLET_D, Sprite::MSPR_BULLET_L);
    // Accept and Main Menu both go to the main menu; Accept also has handleAction store the
    // settings.
    acceptId_ = addOption(17, 347, 128, 25, "#MENU_ACC_BUT", FontManager::SIZE_2, kMenuIdMain);
    mainMenuId_ = addOption(500, 347, 128, 25, "#MENU_MAIN_BUT", FontManager::SIZE_2, kMenuIdMain);
    createPanels();
    // These two statics hold the committed names that companyName and userName return; they start
    // empty until handleBeforeShow fills them.
    companyNameTextId_ = addStatic(32, 93, "", FontManager::SIZE_1, false);
    userNameTextId_ = addStatic(32, 115, "", FontManager::SIZE_1, false);
}

// Creates every edit-panel widget hidden, either by its visibility flag or by setVisible(false);
// showLogoPanel and showNamePanel reveal the subset they need.
void ConfMenu::createPanels() {
    colourTitleId_ = addStatic(475, 60, "#CONF_COL_TITLE", FontManager::SIZE_2, true);
    getStatic(colourTitleId_)->setVisible(false);
    colourDownId_ =
        addImageOption(405, 58, Sprite::MSPR_LEFT_ARROW_D, Sprite::MSPR_LEFT_ARROW_L, false);
    colourUpId_ =
        addImageOption(435, 58, Sprite::MSPR_RIGHT_ARROW_D, Sprite::MSPR_RIGHT_ARROW_L, false);
    logoDownId_ =
        addImageOption(405, 94, Sprite::MSPR_LEFT_ARROW_D, Sprite::MSPR_LEFT_ARROW_L, false);
    logoUpId_ =
        addImageOption(435, 94, Sprite::MSPR_RIGHT_ARROW_D, Sprite::MSPR_RIGHT_ARROW_L, false);
    logoTitleId_ = addStatic(475, 96, "#CONF_LOGO_TITLE", FontManager::SIZE_2, true);
    getStatic(logoTitleId_)->setVisible(false);

    // Both text fields share one position because at most one name panel is open at a time; their
    // length is limited by GameSession::kNameMaxSize.
    userNameField_ = addTextField(312, 79, 255, 21, FontManager::SIZE_2, GameSession::kNameMaxSize,
                                  false, false);
    companyNameField_ = addTextField(312, 79, 255, 21, FontManager::SIZE_2,
                                     GameSession::kNameMaxSize, false, false);
    okId_ = addOption(291, 122, 125, 23, "#CONF_OK_BUT", FontManager::SIZE_2, kMenuIdNoMenu, false);
    cancelId_ =
        addOption(476, 122, 123, 23, "#MENU_CANCEL_BUT", FontManager::SIZE_2, kMenuIdNoMenu, false);
}

const std::string &ConfMenu::companyName() {
    return getStatic(companyNameTextId_)->getText();
}

const std::string &ConfMenu::userName() {
    return getStatic(userNameTextId_)->getText();
}

// Reloads from the session on every show, so names changed with OK but never accepted last time
// are dropped.
bool ConfMenu::handleBeforeShow() {
    GameSession &session = GameController::singleton()->gameSession();
    logo_ = session.getLogo();
    logoColour_ = session.getLogoColour();
    // Names are shown as typed, never looked up as language keys.
    getStatic(companyNameTextId_)->updateText(session.getCompanyName().c_str(), false);
    getStatic(userNameTextId_)->updateText(session.getUserName().c_str(), false);
    return true;
}

void ConfMenu::handleLeave() {
    // Closing any open panel here means the screen reopens on its main panel, with no field
    // holding input capture.
    showMainPanel();
}

// Each id is looked up first as an action widget and otherwise as a static text, so one list may
// mix buttons, arrows and titles; ids found as neither are skipped.
void ConfMenu::setPanelWidgetsVisible(std::initializer_list<int> ids, bool visible) {
    for (int id : ids) {
        if (cx_eng::ActionWidget *widget = getActionWidget(id)) {
            widget->setVisible(visible);
        } else if (cx_eng::MenuText *text = getStatic(id)) {
            text->setVisible(visible);
        }
    }
}

void ConfMenu::showLogoPanel() {
    panelState_ = kPanelLogo;
    getStatic(messageId_)->setText("#CONF_COL_LOGO_MSG");
    setPanelWidgetsVisible({colourDownId_, colourUpId_, logoDownId_, logoUpId_, okId_, cancelId_,
                            colourTitleId_, logoTitleId_},
                           true);
    // The arrows edit these copies; logo_ and logoColour_ change only when takePanelValues commits
    // them.
    panelLogo_ = logo_;
    panelColour_ = logoColour_;
    hideMainPanel();
}

void ConfMenu::showNamePanel(PanelState state, const char *message, int textId,
                             cx_eng::TextField *field) {
    panelState_ = state;
    getStatic(messageId_)->setText(message);
    // The field starts from the committed name, so OK without typing keeps the name unchanged.
    field->setText(getStatic(textId)->getText().c_str());
    field->setVisible(true);
    // Typed keys go to the field until showMainPanel releases the capture.
    captureInputBy(field);
    setPanelWidgetsVisible({okId_, cancelId_}, true);
    hideMainPanel();
}

void ConfMenu::showUserNamePanel() {
    showNamePanel(kPanelUserName, "#CONF_YOUR_NAME_MSG", userNameTextId_, userNameField_);
}

void ConfMenu::showCompanyNamePanel() {
    showNamePanel(kPanelCompanyName, "#CONF_COM_NAME_MSG", companyNameTextId_, companyNameField_);
}

void ConfMenu::hideMainPanel() {
    setPanelWidgetsVisible({logoButtonId_, companyButtonId_, userButtonId_}, false);
    // Accept and Main Menu stay visible but disabled while a panel is open, so they cannot be
    // pressed with a draft pending.
    getActionWidget(acceptId_)->setWidgetEnabled(false);
    getActionWidget(mainMenuId_)->setWidgetEnabled(false);
}

void ConfMenu::showMainPanel() {
    setPanelWidgetsVisible({logoButtonId_, companyButtonId_, userButtonId_}, true);
    getStatic(messageId_)->setText("#CONF_MAIN_MSG");
    setPanelWidgetsVisible({okId_, cancelId_}, false);
    getActionWidget(acceptId_)->setWidgetEnabled(true);
    getActionWidget(mainMenuId_)->setWidgetEnabled(true);
    // panelState_ still names the panel being closed and is reset only at the end, so the right
    // field or arrows are hidden first.
    if (panelState_ == kPanelUserName || panelState_ == kPanelCompanyName) {
        cx_eng::TextField *field =
            panelState_ == kPanelUserName ? userNameField_ : companyNameField_;
        field->setVisible(false);
        // Emptying the field drops the draft; showNamePanel seeds it again the next time the panel
        // opens.
        field->setText("");
        // Capture is released only if this field still holds it, which leaves any other capturer
        // in place.
        if (getCapturingField() == field) {
            captureInputBy(nullptr);
        }
    } else if (panelState_ == kPanelLogo) {
        setPanelWidgetsVisible(
            {colourDownId_, colourUpId_, logoDownId_, logoUpId_, colourTitleId_, logoTitleId_},
            false);
    }
    panelState_ = kPanelNone;
}

// Copies the open panel's draft into the committed values, then closes the panel through
// showMainPanel; the final branch covers the company name panel.
void ConfMenu::takePanelValues() {
    if (panelState_ == kPanelUserName) {
        getStatic(userNameTextId_)->updateText(userNameField_->getText().c_str(), false);
    } else if (panelState_ == kPanelLogo) {
        logo_ = panelLogo_;
        logoColour_ = panelColour_;
    } else {
        getStatic(companyNameTextId_)->updateText(companyNameField_->getText().c_str(), false);
    }
    showMainPanel();
}

void ConfMenu::handleAction(const ActionDesc &action) {
    const int id = action.id;
    if (id == logoButtonId_) {
        showLogoPanel();
    } else if (id == companyButtonId_) {
        showCompanyNamePanel();
    } else if (id == userButtonId_) {
        showUserNamePanel();
    } else if (id == colourDownId_ || id == colourUpId_) {
        // LogoManager::kMaxColour and numLogos() are the wrap ranges; with 8 logos, for example,
        // stepping left from logo 0 gives 7.
        panelColour_ = stepWithin(panelColour_, cx_eng::LogoManager::kMaxColour, id == colourUpId_);
    } else if (id == logoDownId_ || id == logoUpId_) {
        panelLogo_ = stepWithin(panelLogo_, manager_->logos().numLogos(), id == logoUpId_);
    } else if (id == okId_) {
        takePanelValues();
    } else if (id == cancelId_) {
        showMainPanel();
    } else if (id == acceptId_) {
        // Only Accept writes to the game, passing the committed names, logo and colour; an open
        // panel's draft is never included because Accept is disabled then.
        GameController::singleton()->change_user_infos(companyName().c_str(), userName().c_str(),
                                                       logo_, logoColour_);
    }
}

bool ConfMenu::handleUnMappedKey(cx_eng::CX_Key key) {
    // With no panel open, no key is taken here.
    if (panelState_ == kPanelNone) {
        return false;
    }
    // Return acts as OK and Escape as Cancel for whichever panel is open.
    if (key.keyCode == cx_eng::KEY_RETURN) {
        takePanelValues();
        return true;
    }
    if (key.keyCode == cx_eng::KEY_ESCAPE) {
        showMainPanel();
        return true;
    }
    return false;
}

void ConfMenu::handleRender() {
    cx_eng::LogoManager &logos = manager_->logos();
    // The committed logo is always drawn top left; the logo panel draws its preview from the draft
    // values.
    logos.draw(kLogoAt, logo_, logoColour_, true);
    cx_eng::System *system = cx_eng::System::singleton();
    cx_eng::CXColor frame{};
    manager_->getColorFromMenuPalette(kFramePaletteEntry, frame);
    if (panelState_ == kPanelUserName || panelState_ == kPanelCompanyName) {
        // Two nested rectangles one pixel apart give a two-pixel frame around the text field.
        system->drawRect({300, 77}, 272, 26, frame);
        system->drawRect({301, 78}, 270, 24, frame);
    }
    if (panelState_ == kPanelLogo) {
        logos.draw(kPanelLogoAt, panelLogo_, panelColour_, true);
    }
    if (panelState_ != kPanelNone) {
        // Frames the OK and Cancel buttons, which are visible whenever any panel is open.
        system->drawRect({284, 122}, 136, 26, frame);
        system->drawRect({285, 123}, 134, 24, frame);
        system->drawRect({468, 122}, 136, 26, frame);
        system->drawRect({469, 123}, 134, 24, frame);
    }
}
