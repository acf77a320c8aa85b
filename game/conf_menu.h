/*
 * Declares the settings screen, its panel states and the id of every widget it creates, so
 * handlers can tell which widget an action came from.
 */
#pragma once

#include <initializer_list>
#include <string>

#include "engine/menu.h"

namespace cx_eng {
class TextField;
}

// The company settings: logo and colour, the player's name and the company's
// name, each edited in a panel of its own and kept only when accepted.
class ConfMenu : public cx_eng::Menu {
  public:
    static constexpr int kMenuId = 2;

    // Which panel is open.
    enum PanelState { kPanelNone = 0, kPanelLogo = 1, kPanelUserName = 2, kPanelCompanyName = 3 };

    explicit ConfMenu(cx_eng::MenuManager *manager);

    bool handleBeforeShow() override;
    void handleLeave() override;
    void handleAction(const ActionDesc &action) override;
    void handleRender() override;
    bool handleUnMappedKey(cx_eng::CX_Key key) override;

    void createPanels();
    void showMainPanel();
    void hideMainPanel();
    void showLogoPanel();
    void showUserNamePanel();
    void showCompanyNamePanel();

    // Read-only accessors expose the open panel and both the committed and the draft values.
    int panelState() const { return panelState_; }
    int logo() const { return logo_; }
    int logoColour() const { return logoColour_; }
    int panelLogo() const { return panelLogo_; }
    int panelColour() const { return panelColour_; }
    const std::string &companyName();
    const std::string &userName();

  private:
    void showNamePanel(PanelState state, const char *message, int textId, cx_eng::TextField *field);
    void takePanelValues();
    void setPanelWidgetsVisible(std::initializer_list<int> ids, bool visible);

    // Holds a PanelState value; kPanelNone means the main panel is shown.
    int panelState_ = kPanelNone;
    // logo_ and logoColour_ are the committed choice, drawn top left and sent on Accept.
    int logo_ = 0;
    int logoColour_ = 0;
    // Draft logo and colour changed by the arrows while the logo panel is open.
    int panelLogo_ = 0;
    int panelColour_ = 0;

    // Widget ids returned by the add calls in the constructor and createPanels; handleAction
    // compares each action's id against them.
    int messageId_;
    int logoButtonId_;
    int companyButtonId_;
    int userButtonId_;
    int acceptId_;
    int mainMenuId_;
    int colourTitleId_ = 0;
    int colourDownId_ = 0;
    int colourUpId_ = 0;
    int logoDownId_ = 0;
    int logoUpId_ = 0;
    int logoTitleId_ = 0;
    int okId_ = 0;
    int cancelId_ = 0;
    int companyNameTextId_ = 0;
    int userNameTextId_ = 0;
    // Text fields returned by addTextField; each is visible only while its own name panel is open.
    cx_eng::TextField *userNameField_ = nullptr;
    cx_eng::TextField *companyNameField_ = nullptr;
};
