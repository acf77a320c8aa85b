/*
 * Runs the briefing screen for the session's selected mission. handleBeforeShow loads the
 * briefing, lays out the first page, points the minimap at it and fills in the clock, money and
 * purchase options. handleAction and handleMouseDown then buy information and enhancements, page
 * through the text and scroll the minimap. The loaded briefing is owned here and lent to the
 * minimap renderer until handleLeave drops both. read_next_word and update_briefing_text wrap the
 * bought texts by pixel width into the fixed page of lines that render_briefing_text draws.
 */
#include "game/brief_menu.h"

#include <algorithm>
#include <cstdint>

#include "engine/font.h"
#include "engine/logo_manager.h"
#include "engine/menu_manager.h"
#include "engine/sprite.h"
#include "game/campaign/game_controller.h"
#include "game/campaign/game_session.h"
#include "game/game_menu_factory.h"
#include "kernel/missions/game_time.h"
#include "kernel/missions/mission_briefing.h"
#include "utils/error.h"
#include "utils/log.h"

using cx_eng::FontManager;
using cx_eng::Point2D;
using cx_eng::Sprite;

namespace {

// The minimap's click areas: its left, middle and right thirds (and the
// same downwards), in pixels from its corner.
constexpr int kScrollBand = 40;
// With a 120-pixel map this gives columns 0–39, 40–79 and 80–119.
constexpr int kMiddleBandEnd = 79;

// UTF-8 continuation bytes have the bit pattern 10xxxxxx, so a cut must never land before one.
bool isContinuationByte(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// The byte length of the first code point of `text`.
size_t firstCodePointLength(const std::string &text) {
    // A two-byte letter such as "é" gives 2. An empty string gives 0, through the min below.
    size_t end = 1;
    while (end < text.size() && isContinuationByte(text[end])) {
        ++end;
    }
    return std::min(end, text.size());
}

// The subtraction is done in 64 bits so that a large cost cannot overflow int.
int64_t payFrom(int money, int32_t cost) {
    // A purchase is never refused: too little money leaves none.
    return std::max<int64_t>(0, static_cast<int64_t>(money) - cost);
}

} // namespace

// Options given a menu id lead to that menu. The info and enhancement options have none and are
// handled in handleAction.
BriefMenu::BriefMenu(cx_eng::MenuManager *manager) : Menu(manager, kMenuIdBrief, kMenuIdMap, true) {
    cursorKind_ = 1;
    setCachable(true);
    addStatic(85, 35, 545, "#BRIEF_TITLE", FontManager::SIZE_4, false);
    txtTimeId_ = addStatic(500, 9, "", FontManager::SIZE_2, true);

    nextButId_ = addImageOption(461, 316, Sprite::MSPR_RIGHT_ARROW2_D, Sprite::MSPR_RIGHT_ARROW2_L);
    // The arrow keys work the page buttons even while the buttons are hidden.
    registerHotKey(cx_eng::KEY_RIGHT, nextButId_);
    prevButId_ = addImageOption(427, 316, Sprite::MSPR_LEFT_ARROW2_D, Sprite::MSPR_LEFT_ARROW2_L);
    registerHotKey(cx_eng::KEY_LEFT, prevButId_);

    acceptId_ = addOption(17, 347, 128, 25, "#MENU_ACC_BUT", FontManager::SIZE_2, kMenuIdSelect);
    mapId_ = addOption(148, 347, 99, 25, "#BRIEF_MAP", FontManager::SIZE_2, kMenuIdMap);
    mainId_ = addOption(500, 347, 128, 25, "#MENU_MAIN_BUT", FontManager::SIZE_2, kMenuIdMain);

    moneyTxtId_ = addStatic(500, 87, 127, "0", FontManager::SIZE_2, true);
    infosButId_ = addOption(500, 118, 127, 10, "#BRIEF_INFO", FontManager::SIZE_2);
    infoCostTxtId_ = addStatic(500, 140, 127, "0", FontManager::SIZE_2, true);
    enhButId_ = addOption(500, 169, 127, 10, "#BRIEF_ENH", FontManager::SIZE_2);
    enhCostTxtId_ = addStatic(500, 195, 127, "0", FontManager::SIZE_2, true);
}

BriefMenu::~BriefMenu() = default;

GameSession &BriefMenu::session() const {
    return GameController::singleton()->gameSession();
}

// Each enhancement doubles the enum value: 0 gives 0, 1 gives 2 and 2 gives 4. Three or more give
// ZOOM_X4, and a negative count is treated as 0.
MinimapRenderer::EZoom BriefMenu::toZoomLevel(int enhancements) {
    if (enhancements < 3) {
        return static_cast<MinimapRenderer::EZoom>(std::max(0, enhancements) * 2);
    }
    return MinimapRenderer::ZOOM_X4;
}

bool BriefMenu::handleBeforeShow() {
    Block *block = session().getSelectedBlock();
    const int missionId = block != nullptr ? block->missionId : -1;
    // This is cleared first so that any error read below comes from this load only.
    cx_utl::Error::errorMsg_.clear();
    if (block != nullptr) {
        briefing_.reset(GameController::singleton()->loadBriefing(missionId));
    }
    if (!briefing_) {
        // The screen manager shows this text as it gives up; the loader's
        // reason names the file that failed, which need not be the briefing's.
        const std::string why = cx_utl::Error::getError();
        cx_utl::Error::setError(Log::k_FLG_UI, "BriefMenu", "handleBeforeShow",
                                "Could not load the briefing of mission {}.{}{}", missionId,
                                why.empty() ? "" : "\n\n", why);
        // Returning false keeps the screen from showing, both when no block is selected and when
        // the load fails.
        return false;
    }

    startLine_ = 0;
    // The arrows are hidden here, and update_briefing_text shows the ones that apply.
    getOption(prevButId_)->setVisible(false);
    getOption(nextButId_)->setVisible(false);
    update_briefing_text();

    const int enhancements = block->enhancementsBought;
    minimapRenderer_.init(briefing_.get(), toZoomLevel(enhancements),
                          enhancements == briefing_->enhancementCount());
    updateClock();
    updatePurchase(infosButId_, infoCostTxtId_, block->infosBought, briefing_->infoCount(), true);
    updatePurchase(enhButId_, enhCostTxtId_, enhancements, briefing_->enhancementCount(), false);
    return true;
}

void BriefMenu::handleLeave() {
    // The renderer keeps only a non-owning pointer, so it is detached before the briefing it
    // points to is destroyed.
    minimapRenderer_.init(nullptr, minimapRenderer_.zoom(), false);
    briefing_.reset();
}

void BriefMenu::updatePurchase(int optionId, int costStaticId, int bought, int count, bool info) {
    const bool left = bought < count;
    if (left) {
        // `bought` indexes the next item. With 2 of 3 bought, the cost shown is cost(2). With 3 of
        // 3, the text is blank and the option is disabled.
        const int32_t cost =
            info ? briefing_->infoCost(bought) : briefing_->enhancementCost(bought);
        getStatic(costStaticId)->setTextFormated("%d", cost);
    } else {
        getStatic(costStaticId)->setText("", false);
    }
    getOption(optionId)->setWidgetEnabled(left);
}

void BriefMenu::updateMoney() {
    getStatic(moneyTxtId_)->setTextFormated("%d", session().getMoney());
}

void BriefMenu::updateClock() {
    std::string time;
    session().getTimeManager().getTimeAsStr(time);
    getStatic(txtTimeId_)->setText(time.c_str(), false);
    updateMoney();
}

bool BriefMenu::handleTick(unsigned int elapsedMs) {
    // The clock and money are redrawn only when the controller reports that time moved. The
    // minimap still ticks every frame for its blinking.
    if (GameController::singleton()->updateTime(elapsedMs)) {
        updateClock();
    }
    minimapRenderer_.handleTick(elapsedMs);
    return true;
}

int BriefMenu::textWidth(const std::string &text) {
    cx_eng::MenuFont *font = getMenuFont(FontManager::SIZE_2);
    // Without a font every width is 0, so every word fits.
    return font != nullptr ? font->textWidth(text, false) : 0;
}

// A word taken with its trailing space stays on the line. A word ended by a line feed drops the
// feed and ends the line. For example, line "the quick" with text "brown fox" tries "the
// quickbrown ". If that is too wide, true is returned with text untouched, and the caller starts a
// new line with "brown".
bool BriefMenu::read_next_word(std::string &text, std::string &line) {
    const size_t stop = text.find_first_of(" \n");
    std::string copy = line;
    size_t taken = text.size();
    bool lineFeed = false;
    bool space = false;
    if (stop == std::string::npos) {
        copy += text;
    } else if (text[stop] == '\n') {
        copy.append(text, 0, stop);
        taken = stop + 1;
        lineFeed = true;
    } else {
        copy.append(text, 0, stop + 1);
        taken = stop + 1;
        space = true;
    }

    bool full = false;
    if (textWidth(copy) > kMaxLineWidthPx) {
        if (space) {
            copy.pop_back();
            // The word fits only without its space: nothing more goes on
            // this line, or the next word would be glued to it.
            full = true;
        }
        if (!space || textWidth(copy) > kMaxLineWidthPx) {
            if (!line.empty()) {
                // The word starts the next line.
                return true;
            }
            // A word wider than a whole line is cut at the widest prefix that
            // fits (at least one letter), so the text always moves on.
            size_t cut = firstCodePointLength(copy);
            // The loop only tries ends at code-point boundaries, so no letter is ever split.
            for (size_t end = cut + 1; end <= copy.size(); ++end) {
                if (end < copy.size() && isContinuationByte(copy[end])) {
                    continue;
                }
                if (textWidth(copy.substr(0, end)) > kMaxLineWidthPx) {
                    break;
                }
                cut = end;
            }
            line = copy.substr(0, cut);
            text.erase(0, cut);
            return true;
        }
    }
    line = std::move(copy);
    text.erase(0, taken);
    // False means the word was added and the line can take more.
    return full || lineFeed || text.empty();
}

void BriefMenu::update_briefing_text() {
    // Only the visible page is kept. Text is laid out from the start each time, and only lines
    // first..first+13 are stored.
    lines_.fill(std::string());
    if (!briefing_) {
        return;
    }
    const Block *block = session().getSelectedBlock();
    const int bought = block != nullptr ? block->infosBought : 0;
    const int first = startLine_;
    int n = 0;
    std::string line;
    // Text 0 is the briefing itself, and each bought information adds one more text.
    for (int j = 0; j <= bought; ++j) {
        std::string text;
        if (j < kMaxTexts && j <= briefing_->infoCount()) {
            text = briefing_->text(j);
        }
        // Counting stops just past this page. That is enough to tell whether a next page exists.
        while (!text.empty() && n <= first + kMaxLinePerPage) {
            if (!read_next_word(text, line)) {
                // The line is not complete yet, so the loop reads the next word onto it.
                continue;
            }
            // An empty line never starts a page.
            if (n % kMaxLinePerPage != 0 || !line.empty()) {
                if (first <= n && n < first + kMaxLinePerPage) {
                    lines_[static_cast<size_t>(n - first)] = line;
                }
                ++n;
            }
            line.clear();
        }
    }
    getOption(prevButId_)->setVisible(first != 0);
    // For example, with first = 14 and n reaching 28, the next arrow shows.
    getOption(nextButId_)->setVisible(n >= first + kMaxLinePerPage);
}

void BriefMenu::render_briefing_text() {
    cx_eng::MenuFont *font = getMenuFont(FontManager::SIZE_2);
    if (font == nullptr) {
        return;
    }
    for (int k = 0; k < kMaxLinePerPage; ++k) {
        const std::string &line = lines_[static_cast<size_t>(k)];
        if (!line.empty()) {
            font->drawText(kTextX, kTextY + kLineHeight * k, line, true, false);
        }
    }
}

void BriefMenu::handleRender() {
    GameSession &campaign = session();
    // The logo, the text and then the minimap are drawn in order, so later items paint over
    // earlier ones.
    manager_->logos().draw(kLogoPos, campaign.getLogo(), campaign.getLogoColour(), true);
    render_briefing_text();
    minimapRenderer_.render(manager_->menuPalette());
}

void BriefMenu::buyInformation() {
    Block *block = session().getSelectedBlock();
    if (block == nullptr || block->infosBought >= briefing_->infoCount()) {
        return;
    }
    session().setMoney(
        static_cast<int>(payFrom(session().getMoney(), briefing_->infoCost(block->infosBought))));
    // The bought count is raised after paying, so the next cost shown is the next item's cost.
    ++block->infosBought;
    updateMoney();
    updatePurchase(infosButId_, infoCostTxtId_, block->infosBought, briefing_->infoCount(), true);
    // The text is laid out again so that the new information appears on the current page.
    update_briefing_text();
}

void BriefMenu::buyEnhancement() {
    Block *block = session().getSelectedBlock();
    if (block == nullptr || block->enhancementsBought >= briefing_->enhancementCount()) {
        return;
    }
    session().setMoney(static_cast<int>(
        payFrom(session().getMoney(), briefing_->enhancementCost(block->enhancementsBought))));
    ++block->enhancementsBought;
    // Each purchase widens the window. Buying the last enhancement also reveals enemies, the same
    // rule handleBeforeShow applies.
    minimapRenderer_.zoomOut();
    if (block->enhancementsBought == briefing_->enhancementCount()) {
        minimapRenderer_.setRevealEnemies(true);
    }
    updateMoney();
    updatePurchase(enhButId_, enhCostTxtId_, block->enhancementsBought,
                   briefing_->enhancementCount(), false);
}

void BriefMenu::handleAction(const ActionDesc &action) {
    // Clicks are ignored if the briefing failed to load.
    if (!briefing_) {
        return;
    }
    if (action.id == infosButId_) {
        buyInformation();
    } else if (action.id == enhButId_) {
        buyEnhancement();
    } else if (action.id == nextButId_) {
        startLine_ += kMaxLinePerPage;
        update_briefing_text();
    } else if (action.id == prevButId_ && startLine_ >= kMaxLinePerPage) {
        startLine_ -= kMaxLinePerPage;
        update_briefing_text();
    }
}

bool BriefMenu::handleMouseDown(Point2D p, int button) {
    // Coordinates are made relative to the minimap's corner.
    const int x = p.x - kMiniMapScreenPos.x;
    const int y = p.y - kMiniMapScreenPos.y;
    if (button != kMouseLeftButton || x < 0 || x >= kMiniMapWidth || y < 0 || y >= kMiniMapHeight) {
        return false;
    }
    // Both axes are checked, so a corner click scrolls diagonally and a middle click does nothing.
    if (x < kScrollBand) {
        minimapRenderer_.scrollLeft();
    } else if (x > kMiddleBandEnd) {
        minimapRenderer_.scrollRight();
    }
    if (y < kScrollBand) {
        minimapRenderer_.scrollUp();
    } else if (y > kMiddleBandEnd) {
        minimapRenderer_.scrollDown();
    }
    // True means the left click landed on the minimap and was used.
    return true;
}
