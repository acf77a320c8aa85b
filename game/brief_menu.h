#pragma once

#include <array>
#include <memory>
#include <string>

#include "engine/menu.h"
#include "engine/point2d.h"
#include "game/brief_minimap_renderer.h"

namespace cx_knl {
class MissionBriefing;
}

class GameSession;

// The briefing of the selected mission: its text in pages, the information
// and minimap enhancements the company can buy, its money and the campaign
// clock, which runs while the screen is shown.
class BriefMenu : public cx_eng::Menu {
  public:
    static constexpr int kMaxLinePerPage = 14;
    // Texts past the briefing and nine informations are never shown.
    static constexpr int kMaxTexts = 10;
    static constexpr int kMaxLineWidthPx = 470;
    static constexpr int kTextX = 24;
    static constexpr int kTextY = 88;
    static constexpr int kLineHeight = 16;
    static constexpr cx_eng::Point2D kMiniMapScreenPos{504, 220};
    static constexpr int kMiniMapWidth = 120;
    static constexpr int kMiniMapHeight = 120;
    static constexpr cx_eng::Point2D kLogoPos{18, 14};

    explicit BriefMenu(cx_eng::MenuManager *manager);
    ~BriefMenu() override;

    bool handleBeforeShow() override;
    void handleLeave() override;
    bool handleTick(unsigned int elapsedMs) override;
    void handleAction(const ActionDesc &action) override;
    void handleRender() override;
    bool handleMouseDown(cx_eng::Point2D p, int button) override;

    void updateClock();
    // Zoom of the minimap for that many enhancements bought.
    static MinimapRenderer::EZoom toZoomLevel(int enhancements);
    // Lays the texts bought so far out from the first line shown.
    void update_briefing_text();
    void render_briefing_text();
    // Moves the next word of `text` onto `line`; true when the line is
    // complete (full, or ended by a line feed or by the text).
    bool read_next_word(std::string &text, std::string &line);

    const std::array<std::string, kMaxLinePerPage> &lines() const { return lines_; }
    int firstLine() const { return startLine_; }
    const cx_knl::MissionBriefing *briefing() const { return briefing_.get(); }
    BriefMinimapRenderer &minimap() { return minimapRenderer_; }

    int nextPageId() const { return nextButId_; }
    int prevPageId() const { return prevButId_; }
    int infoOptionId() const { return infosButId_; }
    int enhancementOptionId() const { return enhButId_; }
    int moneyStaticId() const { return moneyTxtId_; }
    int infoCostStaticId() const { return infoCostTxtId_; }
    int enhancementCostStaticId() const { return enhCostTxtId_; }
    int clockStaticId() const { return txtTimeId_; }

  private:
    GameSession &session() const;
    void updateMoney();
    // The cost static shows item `bought`'s cost and the option is enabled
    // while items are left.
    void updatePurchase(int optionId, int costStaticId, int bought, int count, bool info);
    void buyInformation();
    void buyEnhancement();
    int textWidth(const std::string &text);

    int startLine_ = 0;
    std::array<std::string, kMaxLinePerPage> lines_;
    std::unique_ptr<cx_knl::MissionBriefing> briefing_;
    BriefMinimapRenderer minimapRenderer_{kMiniMapScreenPos};

    int txtTimeId_ = 0;
    int nextButId_ = 0;
    int prevButId_ = 0;
    int acceptId_ = 0;
    int mapId_ = 0;
    int mainId_ = 0;
    int moneyTxtId_ = 0;
    int infosButId_ = 0;
    int infoCostTxtId_ = 0;
    int enhButId_ = 0;
    int enhCostTxtId_ = 0;
};
